/*
 * Appends time-stamped lines to a daily log in the Log directory beside the executable. The step
 * and error calls build their text and share one append routine, which reads the local time once
 * for both file name and stamp, then opens, writes and closes the file under a lock. If the file
 * cannot be opened, the line is dropped.
 */
#include "NetLog.h"

#include "platform/sys/ExeDir.h"
#include "platform/sys/ThreadSafety.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace qvlink {
namespace {

qv::Mutex g_logLock; // keeps lines of concurrent connections whole

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

std::filesystem::path PathFor(const std::tm& tm) {
    char name[64];
    std::snprintf(name, sizeof name, "net_%04d%02d%02d.log", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return platform::ExecutableDir() / "Log" / name;
}

void AppendLine(const std::string& line) {
    std::tm tm = LocalNow();
    auto path = PathFor(tm);
    qv::MutexLock lock(g_logLock);
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f)
        return;
    std::fprintf(f, "[%04d/%02d/%02d %02d:%02d:%02d]%s", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                 tm.tm_min, tm.tm_sec, line.c_str());
    std::fclose(f);
}

} // namespace

std::filesystem::path NetLogPath() {
    return PathFor(LocalNow());
}

void NetLogStep(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut. No newline is added, so the format must bring its own.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    AppendLine(std::string(" ") + text);
}

void NetLogError(const char* tag, int error) {
    char buf[256];
    // This form returns the text's address, which need not be buf.
    const char* text = strerror_r(error, buf, sizeof buf);
    AppendLine(std::string("\t") + tag + "\t" + text + "\n");
}

} // namespace qvlink
