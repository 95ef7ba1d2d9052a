/*
 * Runs posted jobs one at a time on a thread that the first Post starts. Post appends under the
 * lock and wakes Run, which takes from the front until Stop was called and the queue is empty.
 */
#include "common/SerialQueue.h"

#include "platform/sys/ThreadName.h"

#include <utility>

bool CSerialQueue::Post(std::function<void()> job) {
    {
        qv::MutexLock lock(m_lock);
        if (m_stopped)
            return false;
        m_jobs.push_back(std::move(job));
        if (!m_thread.joinable())
            m_thread = std::thread([this] {
                platform::SetCurrentThreadName(m_name);
                Run();
            });
    }
    m_wake.notify_all();
    return true;
}

void CSerialQueue::Stop() {
    std::thread thread;
    {
        qv::MutexLock lock(m_lock);
        m_stopped = true;
        // Moved out so the join happens unlocked; Run needs the lock to drain the queue.
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable())
        thread.join();
}

void CSerialQueue::Run() {
    qv::MutexLock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this]() QV_REQUIRES(m_lock) { return m_stopped || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopped, and nothing left
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        // Destroys the job's captures while unlocked, since their destructors may call Post.
        job = nullptr;
        lock.lock();
    }
}
