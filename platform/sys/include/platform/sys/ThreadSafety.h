// Lock annotations for clang's thread-safety analysis (-Wthread-safety): a field says which lock guards
// it, a function which lock it needs, a guard which lock it holds, and the compiler checks every read
// and write of the sources that scripts/check-thread-safety.py checks. Other compilers see nothing.
// Every lock of our code is annotated: one of the types below, or a lock class of its own marked
// QV_CAPABILITY. std::lock_guard and std::unique_lock hold them out of the analysis' sight (their
// guarded fields then read as unlocked), so take them with the guards below.
#pragma once

#include <mutex>
#include <shared_mutex>

#if defined(__clang__)
#define QV_TSA(x) __attribute__((x))
#else
#define QV_TSA(x)
#endif

#define QV_CAPABILITY(name) QV_TSA(capability(name))
#define QV_SCOPED_CAPABILITY QV_TSA(scoped_lockable)
#define QV_GUARDED_BY(lock) QV_TSA(guarded_by(lock))
#define QV_PT_GUARDED_BY(lock) QV_TSA(pt_guarded_by(lock))
#define QV_REQUIRES(...) QV_TSA(requires_capability(__VA_ARGS__))
#define QV_REQUIRES_SHARED(...) QV_TSA(requires_shared_capability(__VA_ARGS__))
#define QV_ACQUIRE(...) QV_TSA(acquire_capability(__VA_ARGS__))
#define QV_ACQUIRE_SHARED(...) QV_TSA(acquire_shared_capability(__VA_ARGS__))
#define QV_RELEASE(...) QV_TSA(release_capability(__VA_ARGS__))
#define QV_RELEASE_SHARED(...) QV_TSA(release_shared_capability(__VA_ARGS__))
#define QV_RELEASE_GENERIC(...) QV_TSA(release_generic_capability(__VA_ARGS__))
#define QV_TRY_ACQUIRE(...) QV_TSA(try_acquire_capability(__VA_ARGS__))
#define QV_TRY_ACQUIRE_SHARED(...) QV_TSA(try_acquire_shared_capability(__VA_ARGS__))
#define QV_EXCLUDES(...) QV_TSA(locks_excluded(__VA_ARGS__))
#define QV_RETURN_CAPABILITY(x) QV_TSA(lock_returned(x))
#define QV_ASSERT_CAPABILITY(x) QV_TSA(assert_capability(x))
#define QV_ASSERT_SHARED_CAPABILITY(x) QV_TSA(assert_shared_capability(x))
// For the few functions whose locking the analysis cannot follow; the comment beside it says why.
#define QV_NO_THREAD_SAFETY_ANALYSIS QV_TSA(no_thread_safety_analysis)

namespace qv {

// std::mutex the analysis knows.
class QV_CAPABILITY("mutex") Mutex {
public:
    void lock() QV_ACQUIRE() { m_mutex.lock(); }
    void unlock() QV_RELEASE() { m_mutex.unlock(); }
    bool try_lock() QV_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    std::mutex m_mutex;
};

// std::recursive_mutex the analysis knows. The analysis does not know it may be taken twice: it looks
// at one function at a time, so the second take sits in a function of its own.
class QV_CAPABILITY("mutex") RecursiveMutex {
public:
    void lock() QV_ACQUIRE() { m_mutex.lock(); }
    void unlock() QV_RELEASE() { m_mutex.unlock(); }
    bool try_lock() QV_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// std::shared_mutex the analysis knows.
class QV_CAPABILITY("mutex") SharedMutex {
public:
    void lock() QV_ACQUIRE() { m_mutex.lock(); }
    void unlock() QV_RELEASE() { m_mutex.unlock(); }
    bool try_lock() QV_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }
    void lock_shared() QV_ACQUIRE_SHARED() { m_mutex.lock_shared(); }
    void unlock_shared() QV_RELEASE_SHARED() { m_mutex.unlock_shared(); }
    bool try_lock_shared() QV_TRY_ACQUIRE_SHARED(true) { return m_mutex.try_lock_shared(); }

private:
    std::shared_mutex m_mutex;
};

// Holds a Mutex or RecursiveMutex for its scope. unlock() and lock() let go of it and take it again
// inside the scope; with std::defer_lock it starts unheld (then try_lock()). It is what
// std::condition_variable_any waits with; the wait's predicate states the lock it runs under:
//   m_cv.wait(lock, [this]() QV_REQUIRES(m_lock) { return m_done; });
template <class M>
class QV_SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(M& m) QV_ACQUIRE(m) : m_mutex(m) {
        m_mutex.lock();
        m_owns = true;
    }
    MutexLock(M& m, std::defer_lock_t) QV_EXCLUDES(m) : m_mutex(m) {}
    ~MutexLock() QV_RELEASE() {
        if (m_owns)
            m_mutex.unlock();
    }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    void lock() QV_ACQUIRE() {
        m_mutex.lock();
        m_owns = true;
    }
    void unlock() QV_RELEASE() {
        m_owns = false;
        m_mutex.unlock();
    }
    bool try_lock() QV_TRY_ACQUIRE(true) {
        m_owns = m_mutex.try_lock();
        return m_owns;
    }
    [[nodiscard]] bool owns_lock() const { return m_owns; }

private:
    M& m_mutex;
    bool m_owns = false;
};

template <class M>
MutexLock(M&) -> MutexLock<M>;
template <class M>
MutexLock(M&, std::defer_lock_t) -> MutexLock<M>;

// Holds a SharedMutex exclusively for its scope.
class QV_SCOPED_CAPABILITY WriteLock {
public:
    explicit WriteLock(SharedMutex& m) QV_ACQUIRE(m) : m_mutex(m) { m_mutex.lock(); }
    ~WriteLock() QV_RELEASE() { m_mutex.unlock(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    SharedMutex& m_mutex;
};

// Holds a SharedMutex shared for its scope.
class QV_SCOPED_CAPABILITY ReadLock {
public:
    explicit ReadLock(SharedMutex& m) QV_ACQUIRE_SHARED(m) : m_mutex(m) { m_mutex.lock_shared(); }
    ~ReadLock() QV_RELEASE() { m_mutex.unlock_shared(); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    SharedMutex& m_mutex;
};

} // namespace qv
