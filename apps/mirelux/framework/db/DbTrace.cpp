/*
 * Formats a trace line of any length, hands it to the test sink if one is set, then prints it to
 * stderr.
 */
#include "db/DbTrace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {
std::mutex g_sinkLock;
std::function<void(const std::string&)> g_sink;
} // namespace

void DbTrace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // Measuring uses up a va_list, so it works on a copy and args stays fresh for the real pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        line.assign(buffer.data(), static_cast<std::size_t>(n));
    }
    va_end(args);

    {
        // Held while the sink runs, so a sink must not trace or replace itself.
        std::lock_guard lock(g_sinkLock);
        if (g_sink)
            g_sink(line);
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

void SetDbTraceSinkForTesting(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(g_sinkLock);
    g_sink = std::move(sink);
}
