#include "TimerBackend.h"

#include "platform/sys/PeriodicTimer.h"

namespace qvlink {

std::uint64_t TimerCreate(std::function<void()> fn, std::chrono::milliseconds due, std::chrono::milliseconds period) {
    return platform::PeriodicTimer::Shared().create(std::move(fn), due, period);
}

void TimerDelete(std::uint64_t id) {
    if (id != 0)
        platform::PeriodicTimer::Shared().remove(id);
}

} // namespace qvlink
