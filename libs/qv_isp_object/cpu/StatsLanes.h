// Whether the measurements may take their eight-lane paths: the processor must have them, and tests
// turn them off to check the four-lane paths on processors that have both.
#pragma once

#include <atomic>

namespace ispcpu {

inline std::atomic<bool>& WideLanesAllowed() {
    static std::atomic<bool> allowed{true};
    return allowed;
}

inline bool UseWideLanes() {
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has && WideLanesAllowed().load(std::memory_order_relaxed);
#else
    return false;
#endif
}

} // namespace ispcpu
