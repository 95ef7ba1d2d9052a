// One worker thread that runs the jobs given to it one at a time, in the order they came: a camera's
// commands leave the window thread at once and still reach the camera in order.
#pragma once

#include "common/ThreadSafety.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <utility>

class CSerialQueue {
public:
    // The thread carries `name` (cut to 15 bytes), so traces and debuggers show whose it is.
    explicit CSerialQueue(std::string name) : m_name(std::move(name)) {}
    ~CSerialQueue() { Stop(); }
    CSerialQueue(const CSerialQueue&) = delete;
    CSerialQueue& operator=(const CSerialQueue&) = delete;

    // Queues the job; the thread starts with the first one. Jobs posted after Stop do not run.
    void Post(std::function<void()> job) QV_EXCLUDES(m_lock);
    // Returns once every job posted before it has run (or was dropped by Stop).
    void Drain() QV_EXCLUDES(m_lock);
    // Runs what is queued to its end and joins the thread. Not from a job.
    void Stop() QV_EXCLUDES(m_lock);

private:
    void Run() QV_EXCLUDES(m_lock);

    const std::string m_name;
    qv::Mutex m_lock;
    std::condition_variable_any m_wake;
    std::deque<std::function<void()>> m_jobs QV_GUARDED_BY(m_lock);
    bool m_running QV_GUARDED_BY(m_lock) = false; // a job is under way
    bool m_stopped QV_GUARDED_BY(m_lock) = false;
    std::thread m_thread QV_GUARDED_BY(m_lock);
};
