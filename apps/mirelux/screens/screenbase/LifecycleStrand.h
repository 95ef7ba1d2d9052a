// One worker per screen that runs the screen's waiting steps (close, camera close, reconnection,
// loss handling) one after another, so the GUI thread never waits for them.
#pragma once

#include "common/ThreadSafety.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CLifecycleStrand {
public:
    explicit CLifecycleStrand(std::string name);
    // Runs what is queued, then joins.
    ~CLifecycleStrand();
    CLifecycleStrand(const CLifecycleStrand&) = delete;
    CLifecycleStrand& operator=(const CLifecycleStrand&) = delete;

    // Any thread. False once the strand has been told to finish.
    bool Post(std::function<void()> task);
    // From a task: no task is taken after this one.
    void Finish();
    // Waits for the thread to end (after Finish); never call from the strand itself.
    void Join();
    // After Finish: true once the last task has run (the thread is ending), within `timeoutMs`.
    bool WaitDone(std::uint32_t timeoutMs);
    [[nodiscard]] bool OnStrand() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void Loop();

    std::string m_name;
    qv::Mutex m_lock;
    std::condition_variable_any m_cv;
    std::deque<std::function<void()>> m_tasks QV_GUARDED_BY(m_lock);
    bool m_bFinish QV_GUARDED_BY(m_lock) = false;
    bool m_bDone QV_GUARDED_BY(m_lock) = false;
    std::thread m_thread;
};
