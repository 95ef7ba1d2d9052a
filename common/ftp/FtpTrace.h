// Debugger trace lines of the FTP client and the update code.
#pragma once

namespace ftp {

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace ftp
