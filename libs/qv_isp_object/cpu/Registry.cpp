// Registry of the engine objects.
#include "Registry.h"

#include <algorithm>
#include <ctime>
#include <utility>

namespace ispcpu {
namespace {

std::uint64_t g_lastHandle = 0; // under the registry's lock

std::uint64_t TickCountLow32() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms =
        static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return ms & 0xFFFFFFFFu;
}

} // namespace

LiveTable<ISPVAR>& Registry() {
    static LiveTable<ISPVAR> table;
    return table;
}

std::uint64_t RegisterObject(std::unique_ptr<ISPVAR> object) {
    const std::uint64_t tick = TickCountLow32();
    return Registry().Insert(std::move(object), [tick](const std::vector<std::uint64_t>&) {
        // Handles look like the tick count but never repeat: within one tick (or after the tick wraps)
        // the next handle is one past the last one issued, so a stale handle never names a new object.
        g_lastHandle = std::max(tick, g_lastHandle + 1);
        return g_lastHandle;
    });
}

bool UnregisterObject(std::uint64_t handle) {
    return Registry().Erase(handle);
}

} // namespace ispcpu
