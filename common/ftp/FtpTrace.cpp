/*
 * Formats a message and writes it as one line to standard error.
 */
#include "common/ftp/FtpTrace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace ftp {

void Trace(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    va_list ap2;
    va_copy(ap2, ap);
    // This pass just measures and uses up `ap`; the second needs the copy.
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string line(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(line.data(), line.size() + 1, format, ap2);
    va_end(ap2);
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace ftp
