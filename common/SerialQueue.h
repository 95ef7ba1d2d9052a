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

    // Queues the job; the thread starts with the first one. Any thread, a job's own included. False,
    // and the job is dropped unrun, once Stop has begun.
    bool Post(std::function<void()> job) QV_EXCLUDES(m_lock);
    // Runs what was queued before it to the end, in order, and joins the thread; what is posted from
    // then on, by a job too, is dropped. Not from a job.
    void Stop() QV_EXCLUDES(m_lock);

private:
    void Run() QV_EXCLUDES(m_lock);

    const std::string m_name;
    qv::Mutex m_lock;
    std::condition_variable_any m_wake;
    std::deque<std::function<void()>> m_jobs QV_GUARDED_BY(m_lock);
    bool m_stopped QV_GUARDED_BY(m_lock) = false;
    std::thread m_thread QV_GUARDED_BY(m_lock);
};
