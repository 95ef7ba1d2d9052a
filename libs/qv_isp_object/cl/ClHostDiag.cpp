// The CPU engine's host code built into this library writes its lines through this library's debug object.
#include "ClDiag.h"
#include "IspDebug.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace ispcpu {

void DebugPrint(unsigned level, const char* format, ...) {
    char line[4097];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    qvcl::DiagReport(line, level);
}

} // namespace ispcpu

void ReportBufferCopyFailure(const char* elementName, const char* method, int line) {
    const std::string where = std::string("__image_signal_processing_buffer__<") + elementName + ">::" + method;
    ::ispcpu::DebugPrint(3, "Error: %s %s %d", std::strerror(errno ? errno : EFAULT), where.c_str(), line);
}
