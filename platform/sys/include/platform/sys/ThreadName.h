// Names the calling thread so traces and debuggers show it.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The system keeps at most 15 bytes; the name is cut there (never inside a UTF-8 character).
void SetCurrentThreadName(std::string_view name);

// The name the system holds for the calling thread.
std::string CurrentThreadName();

// The cut SetCurrentThreadName applies.
std::string ShortThreadName(std::string_view name);

} // namespace platform
