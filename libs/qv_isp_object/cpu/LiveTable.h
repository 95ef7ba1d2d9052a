// The handle -> object table of an engine library, shared by the CPU and the OpenCL engine.
//
// Locking: the table lock guards the list alone (look-up, insert, erase) and is never held for engine
// work. Each object carries its own lock, which a call holds for the whole of its work on it: the calls
// of one object run one after another while different objects (one per camera) run side by side.
// A call holds a reference to the object from its look-up (taken under the table lock) to its end, so
// an Erase that races it only unlinks the object; the last reference frees it (the Erase itself when
// no call holds one).
#pragma once

#include "platform/sys/ThreadSafety.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace ispcpu {

template <class T>
class LiveTable {
    struct Entry {
        explicit Entry(std::uint64_t h, std::unique_ptr<T> o) : handle(h), object(std::move(o)) {}
        std::uint64_t handle;
        std::unique_ptr<T> object QV_GUARDED_BY(lock);
        qv::Mutex lock; // held for a call's work on the object
        // The table's own reference while the entry is listed, and one for each hold, taken under the
        // table lock while listed. Whoever drops the last one frees the entry.
        std::atomic<int> references{1};
    };

    static void Release(Entry* e) {
        if (e->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete e;
    }

public:
    // A call's hold on one object, with the object's lock taken. Empty when the handle is unknown.
    // The hold has the lock for its whole life, which the analysis cannot follow from one member
    // function to the next: the object is reached only through operator*.
    class Hold {
    public:
        Hold() = default;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() {
            if (!m_entry)
                return;
            m_entry->lock.unlock();
            Release(m_entry);
        }
        explicit operator bool() const { return m_entry != nullptr; }
        T& operator*() const QV_NO_THREAD_SAFETY_ANALYSIS { return *m_entry->object; }

    private:
        friend class LiveTable;
        explicit Hold(Entry* entry) : m_entry(entry) { m_entry->lock.lock(); }
        Entry* m_entry = nullptr;
    };

    LiveTable() = default;
    LiveTable(const LiveTable&) = delete;
    LiveTable& operator=(const LiveTable&) = delete;
    ~LiveTable() {
        for (Entry* e : m_entries)
            Release(e);
    }

    // Finds the object and waits for its lock. Guaranteed copy elision: a Hold is never moved.
    Hold Find(std::uint64_t handle) {
        Entry* found = nullptr;
        {
            qv::MutexLock lock(m_lock);
            for (Entry* e : m_entries)
                if (e->handle == handle) {
                    found = e;
                    found->references.fetch_add(1, std::memory_order_relaxed);
                    break;
                }
        }
        if (!found)
            return Hold();
        return Hold(found);
    }

    // Adds the object under the handle choose(handles) gives, asked under the table lock with the
    // handles of the live objects in creation order; returns that handle.
    template <class Choose>
    std::uint64_t Insert(std::unique_ptr<T> object, Choose&& choose) {
        qv::MutexLock lock(m_lock);
        std::vector<std::uint64_t> handles;
        handles.reserve(m_entries.size());
        for (const Entry* e : m_entries)
            handles.push_back(e->handle);
        const std::uint64_t handle = choose(handles);
        object->m_nHandle = handle;
        m_entries.push_back(new Entry(handle, std::move(object)));
        return handle;
    }

    // Unlinks the object; false when the handle is unknown. Frees it here unless a call holds it.
    bool Erase(std::uint64_t handle) {
        Entry* unlinked = nullptr;
        {
            qv::MutexLock lock(m_lock);
            const auto it =
                std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry* e) { return e->handle == handle; });
            if (it == m_entries.end())
                return false;
            unlinked = *it;
            m_entries.erase(it);
        }
        Release(unlinked); // freeing the tables takes a while: not under the table lock
        return true;
    }

private:
    qv::Mutex m_lock;
    std::vector<Entry*> m_entries QV_GUARDED_BY(m_lock); // creation order; each holds the table's reference
};

} // namespace ispcpu
