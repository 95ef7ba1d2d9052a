// The handful of message-parameter types and wait constants the program's interfaces use.
#pragma once

#include "platform/sys/Event.h"

#include <cstdint>

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

inline constexpr std::uint32_t INFINITE = platform::kInfinite;
inline constexpr std::uint32_t WAIT_OBJECT_0 = platform::kWaitObject0;
inline constexpr std::uint32_t WAIT_TIMEOUT = platform::kWaitTimeout;
inline constexpr std::uint32_t WAIT_FAILED = platform::kWaitFailed;
