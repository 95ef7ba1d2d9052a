// Trace lines of the database code: to the debugger output, and to a test sink when one is set.
#pragma once

#include <functional>
#include <string>

void DbTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Tests watch the trace lines through this; an empty function removes the sink.
void SetDbTraceSinkForTesting(std::function<void(const std::string&)> sink);
