// Diagnostic lines of the OpenCL engine, written through the library's debug object.
#pragma once

#include <functional>
#include <string>

namespace qvcl {

// "MSG: %s %s %d" at level 3.
void DiagMsg(const std::string& text, const char* func, int line);
// "Error: %s %s %d" at level 3.
void DiagErr(const std::string& text, const char* func, int line);
// "Error: %s %d %s %d" at level 3: a failing call (or "empty"), its code, the operation, the line.
void DiagClErr(const char* call, int code, const char* func, int line);
// A plain line: load, unload and the platform report at level 1, others at level 3.
void DiagReport(const std::string& text, unsigned level = 1);

// Where the lines go; the library points it at its debug object. Tests capture lines here.
using DiagSink = std::function<void(unsigned level, const std::string& line)>;
void SetDiagSink(DiagSink sink);

} // namespace qvcl
