// Formats the engine's diagnostic lines and hands them to the current sink.
#include "ClDiag.h"
#include "platform/sys/ThreadSafety.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace qvcl {
namespace {

// Never destroyed: lines are still written while the library unloads.
qv::Mutex& SinkLock() {
    static auto* lock = new qv::Mutex;
    return *lock;
}
DiagSink& Sink() QV_REQUIRES(SinkLock()) {
    static auto* sink = new DiagSink;
    return *sink;
}

// Lines are cut at 4096 characters rather than overrunning or failing.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

void Write(unsigned level, const std::string& line) {
    qv::MutexLock lock(SinkLock());
    if (Sink())
        Sink()(level, line);
}

} // namespace

void DiagMsg(const std::string& text, const char* func, int line) {
    Write(3, Format("MSG: %s %s %d", text.c_str(), func, line));
}

void DiagErr(const std::string& text, const char* func, int line) {
    Write(3, Format("Error: %s %s %d", text.c_str(), func, line));
}

void DiagClErr(const char* call, int code, const char* func, int line) {
    Write(3, Format("Error: %s %d %s %d", (call && *call) ? call : "empty", code, func, line));
}

void DiagReport(const std::string& text, unsigned level) {
    Write(level, text.size() > 4095 ? text.substr(0, 4095) : text);
}

void SetDiagSink(DiagSink sink) {
    qv::MutexLock lock(SinkLock());
    Sink() = std::move(sink);
}

} // namespace qvcl
