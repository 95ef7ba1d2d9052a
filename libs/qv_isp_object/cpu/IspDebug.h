// Diagnostics of the CPU engine: lines go to the library's debug-output object.
#pragma once

namespace ispcpu {

// Formats up to 4096 characters and passes the line to the debug object at the given level;
// writes nothing while there is no debug object.
void DebugPrint(unsigned level, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace ispcpu

// "MSG: text function line", "Error: text function line", "Error: text value function line".
#define ISP_LOG_MSG(text, function) ::ispcpu::DebugPrint(3, "MSG: %s %s %d", (text), (function), __LINE__)
#define ISP_LOG_ERROR(text, function) ::ispcpu::DebugPrint(3, "Error: %s %s %d", (text), (function), __LINE__)
#define ISP_LOG_ERROR_VALUE(text, value, function)                                                                     \
    ::ispcpu::DebugPrint(3, "Error: %s %d %s %d", (text), static_cast<int>(value), (function), __LINE__)
