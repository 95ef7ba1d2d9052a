/*
 * Sends debug text to stderr, or to a sink when one is set, one message at a time under a single
 * lock. The library entry forwards to the plain one only if tracing was asked for or a tracer was
 * attached at its first call.
 */
#include "platform/sys/DebugOutput.h"
#include "platform/sys/ThreadSafety.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace platform {

namespace {
qv::Mutex g_outputLock;
std::function<void(std::string_view)> g_sink QV_GUARDED_BY(g_outputLock);

// A short write goes round again: 4 of 10 bytes written leaves 6. An error other than EINTR drops
// the rest.
void WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}
} // namespace

void DebugOutput(std::string_view text) {
    qv::MutexLock lock(g_outputLock);
    if (g_sink) {
        g_sink(text);
        return;
    }
    std::string line(text);
    if (line.empty() || line.back() != '\n')
        line.push_back('\n');
    WriteAll(STDERR_FILENO, line.data(), line.size());
}

void LibraryDebugOutput(std::string_view text) {
    // Worked out once, on the first call; attaching a debugger later changes nothing.
    static const bool listening = [] {
        if (std::getenv("QV_DEBUG_TRACE"))
            return true;
        FILE* f = std::fopen("/proc/self/status", "r");
        if (!f)
            return false;
        char line[256];
        bool traced = false;
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "TracerPid:", 10) == 0) {
                traced = std::atoi(line + 10) != 0;
                break;
            }
        }
        std::fclose(f);
        return traced;
    }();
    if (listening)
        DebugOutput(text);
}

void SetDebugOutputSinkForTesting(std::function<void(std::string_view)> sink) {
    qv::MutexLock lock(g_outputLock);
    g_sink = std::move(sink);
}

} // namespace platform
