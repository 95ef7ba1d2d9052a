// Timer service: callbacks at a due time and then periodically, run by one thread with a schedule.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class PeriodicTimer {
public:
    using TimerId = std::uint64_t;
    using Callback = std::function<void()>;

    PeriodicTimer();
    // Removes every timer, waits for a running callback, stops the thread.
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // The process-wide service, started on first use.
    static PeriodicTimer& Shared();

    // Calls fn first after `due`, then every `period` (0: once). Returns a non-zero id.
    TimerId create(Callback fn, std::chrono::milliseconds due, std::chrono::milliseconds period);

    // Removes the timer; a callback already running goes on and is not waited for.
    // Returns false when the id is unknown (already removed, or a one-shot that has run).
    bool remove(TimerId id);

    // Removes the timer and waits until a running callback of it has returned. Called from
    // inside that callback it does not wait (that could never end).
    bool removeAndWait(TimerId id);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
