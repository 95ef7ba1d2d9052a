// Lock annotations for clang's thread-safety analysis (-Wthread-safety): a field says which lock guards
// it, a function which lock it needs, a guard which lock it holds, and the compiler checks every read
// and write of the sources that scripts/check-thread-safety.sh builds. Other compilers see nothing.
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

// std::shared_mutex the analysis knows. It meets the standard's SharedMutex requirements, so
// std::unique_lock and std::shared_lock hold it too (unchecked); the guards below are checked.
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

// Holds the lock exclusively for its scope.
class QV_SCOPED_CAPABILITY WriteLock {
public:
    explicit WriteLock(SharedMutex& m) QV_ACQUIRE(m) : m_mutex(m) { m_mutex.lock(); }
    ~WriteLock() QV_RELEASE() { m_mutex.unlock(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    SharedMutex& m_mutex;
};

// Holds the lock shared for its scope.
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
