// Fields read and written under their locks, a lock let go of and taken again, a try-lock and a
// condition-variable wait: the analysis lets them through.
#include "common/ThreadSafety.h"

#include <condition_variable>

// Reads share the lock and the write takes it exclusively; ReadHeld takes none and relies on the
// one its caller holds.
class Records {
public:
    int Read() {
        qv::ReadLock lock(m_lock);
        return m_value;
    }
    void Write(int v) {
        qv::WriteLock lock(m_lock);
        m_value = v;
    }
    int ReadHeld() QV_REQUIRES_SHARED(m_lock) { return m_value; }
    int Caller() {
        qv::ReadLock lock(m_lock);
        return ReadHeld();
    }

private:
    qv::SharedMutex m_lock;
    int m_value QV_GUARDED_BY(m_lock) = 0;
};

class Queue {
public:
    void Push(int v) {
        qv::MutexLock lock(m_lock);
        m_items = v;
        lock.unlock();
        m_ready.notify_one();
        // The increment needs the lock again; a waiter that gets in between sees 1, a later one 2.
        lock.lock();
        ++m_items;
    }
    int Wait() {
        qv::MutexLock lock(m_lock);
        // The predicate carries its own annotation because the analysis checks a lambda as a
        // separate function, blind to the locks held around it.
        m_ready.wait(lock, [this]() QV_REQUIRES(m_lock) { return m_items != 0; });
        return m_items;
    }
    int TryRead() {
        qv::MutexLock lock(m_lock, std::defer_lock);
        if (!lock.try_lock())
            return -1;
        return m_items;
    }
    int Nested() {
        qv::MutexLock lock(m_nestLock);
        return m_nested;
    }

private:
    qv::Mutex m_lock;
    std::condition_variable_any m_ready;
    int m_items QV_GUARDED_BY(m_lock) = 0;
    qv::RecursiveMutex m_nestLock;
    int m_nested QV_GUARDED_BY(m_nestLock) = 0;
};

int main() {
    Records r;
    r.Write(1);
    Queue q;
    q.Push(1);
    // Push has left 2, so Wait returns without blocking, and the exit code is 1 + 1 - 2 + 2 + 2 +
    // 0 - 4 = 0.
    return r.Read() + r.Caller() - 2 + q.Wait() + q.TryRead() + q.Nested() - 4;
}
