// The frame lock held through the standard library's guards: the analysis cannot see them hold it, so
// both guarded reads are refused, and so is one after a lock let go of, a failed try-lock and a wait
// whose predicate does not say it runs under the lock.
#include "common/ThreadSafety.h"

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

class Frames {
public:
    int Exclusive() {
        std::unique_lock<qv::SharedMutex> lock(m_frameLock);
        return m_width;
    }
    int Shared() {
        std::shared_lock<qv::SharedMutex> lock(m_frameLock);
        return m_height;
    }
    int AfterUnlock() {
        qv::MutexLock lock(m_queueLock);
        lock.unlock();
        return m_queued;
    }
    int TryFailed() {
        qv::MutexLock lock(m_queueLock, std::defer_lock);
        if (lock.try_lock())
            return 0;
        return m_queued + 1;
    }
    void Wait() {
        qv::MutexLock lock(m_queueLock);
        m_ready.wait(lock, [this] { return m_queued != 0; });
    }

private:
    qv::SharedMutex m_frameLock;
    int m_width QV_GUARDED_BY(m_frameLock) = 0;
    int m_height QV_GUARDED_BY(m_frameLock) = 0;
    qv::Mutex m_queueLock;
    std::condition_variable_any m_ready;
    int m_queued QV_GUARDED_BY(m_queueLock) = 0;
};

int main() {
    Frames f;
    return f.Exclusive() + f.Shared() + f.AfterUnlock() + f.TryFailed();
}
