// Periodic timers behind the keep-alive.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace qvlink {

// Calls fn after due and then every period on the timer thread; the timer's id, 0 when none could be
// made (then `error`, given, holds the system's code).
std::uint64_t TimerCreate(std::function<void()> fn, std::chrono::milliseconds due, std::chrono::milliseconds period,
                          int* error = nullptr);
// Stops a timer without waiting for a call already running.
void TimerDelete(std::uint64_t id);

} // namespace qvlink
