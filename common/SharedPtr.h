// Counted pointer for the program's list and vector elements; the count is atomic because the
// records it holds are handed between threads.
#pragma once

#include <atomic>
#include <utility>

template <class T>
class CSharedPtr {
public:
    CSharedPtr() noexcept = default;

    // Takes ownership of p; null holds neither count nor object.
    explicit CSharedPtr(T* p) : m_ptr(p) {
        if (m_ptr)
            m_count = new std::atomic<int>(1);
    }

    CSharedPtr(const CSharedPtr& other) noexcept : m_count(other.m_count), m_ptr(other.m_ptr) {
        if (m_ptr)
            m_count->fetch_add(1, std::memory_order_relaxed);
    }

    CSharedPtr(CSharedPtr&& other) noexcept
        : m_count(std::exchange(other.m_count, nullptr)), m_ptr(std::exchange(other.m_ptr, nullptr)) {}

    CSharedPtr& operator=(const CSharedPtr& other) noexcept {
        if (this != &other) {
            CSharedPtr copy(other);
            swap(copy);
        }
        return *this;
    }

    CSharedPtr& operator=(CSharedPtr&& other) noexcept {
        if (this != &other) {
            CSharedPtr taken(std::move(other));
            swap(taken);
        }
        return *this;
    }

    ~CSharedPtr() { Release(); }

    // Drops this reference; the last one destroys the object and the count.
    void Release() noexcept {
        if (!m_ptr)
            return;
        T* p = std::exchange(m_ptr, nullptr);
        std::atomic<int>* c = std::exchange(m_count, nullptr);
        if (c->fetch_sub(1, std::memory_order_acq_rel) == 1)
            Destroy(p, c);
    }

    void swap(CSharedPtr& other) noexcept {
        std::swap(m_count, other.m_count);
        std::swap(m_ptr, other.m_ptr);
    }

    T* get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

    // References held to the object; 0 for an empty pointer.
    int UseCount() const noexcept { return m_count ? m_count->load(std::memory_order_relaxed) : 0; }

    friend bool operator==(const CSharedPtr& a, const CSharedPtr& b) noexcept { return a.m_ptr == b.m_ptr; }

private:
    // Out of line: inlined into copy loops it makes the compiler suspect a use after free.
    [[gnu::noinline]] static void Destroy(T* p, std::atomic<int>* c) noexcept {
        delete p;
        delete c;
    }

    std::atomic<int>* m_count = nullptr;
    T* m_ptr = nullptr;
};
