/*
 * Post appends closures under m_lock and one thread takes them in order. m_bFinish shuts the queue
 * to new work but lets what is already queued run; m_bDone then tells WaitDone that the queue has
 * drained. The thread and the waiters share m_cv, hence notify_all.
 */
#include "screens/screenbase/LifecycleStrand.h"

#include <chrono>

#include <pthread.h>

CLifecycleStrand::CLifecycleStrand(std::string name) : m_name(std::move(name)) {
    m_thread = std::thread([this] { Loop(); });
}

CLifecycleStrand::~CLifecycleStrand() {
    {
        qv::MutexLock lock(m_lock);
        m_bFinish = true;
    }
    m_cv.notify_all();
    Join();
}

bool CLifecycleStrand::Post(std::function<void()> task) {
    {
        qv::MutexLock lock(m_lock);
        if (m_bFinish)
            return false;
        m_tasks.push_back(std::move(task));
    }
    m_cv.notify_all();
    return true;
}

void CLifecycleStrand::Finish() {
    qv::MutexLock lock(m_lock);
    m_bFinish = true;
    m_cv.notify_all();
}

void CLifecycleStrand::Join() {
    if (m_thread.joinable() && !OnStrand())
        m_thread.join();
}

bool CLifecycleStrand::WaitDone(std::uint32_t timeoutMs) {
    qv::MutexLock lock(m_lock);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this]() QV_REQUIRES(m_lock) { return m_bDone; });
}

void CLifecycleStrand::Loop() {
    // Linux limits a thread name to 15 characters plus the terminator; a longer one is refused.
    const std::string shortName = m_name.substr(0, 15);
    pthread_setname_np(pthread_self(), shortName.c_str());
    for (;;) {
        std::function<void()> task;
        {
            qv::MutexLock lock(m_lock);
            m_cv.wait(lock, [this]() QV_REQUIRES(m_lock) { return m_bFinish || !m_tasks.empty(); });
            // The wait ended with nothing queued, so m_bFinish is set: tasks posted before Finish
            // still run first.
            if (m_tasks.empty()) {
                m_bDone = true;
                m_cv.notify_all();
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Runs with m_lock released, so a task may itself call Post or Finish.
        task();
    }
}
