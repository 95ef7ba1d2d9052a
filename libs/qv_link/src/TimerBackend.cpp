/*
 * Hands timer creation and removal to the one shared PeriodicTimer, turning a system_error or
 * bad_alloc from creation into an error code and id 0.
 */
#include "TimerBackend.h"

#include "platform/sys/PeriodicTimer.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace qvlink {

std::uint64_t TimerCreate(std::function<void()> fn, std::chrono::milliseconds due, std::chrono::milliseconds period,
                          int* error) {
    // Takes the code when the caller passed no error pointer, so the handlers need no null check.
    int ignored = 0;
    int& why = error ? *error : ignored;
    try {
        return platform::PeriodicTimer::Shared().create(std::move(fn), due, period);
    } catch (const std::system_error& e) {
        // The timer thread could not be started.
        why = e.code().value();
    } catch (const std::bad_alloc&) {
        why = ENOMEM;
    }
    return 0;
}

void TimerDelete(std::uint64_t id) {
    if (id != 0)
        platform::PeriodicTimer::Shared().remove(id);
}

} // namespace qvlink
