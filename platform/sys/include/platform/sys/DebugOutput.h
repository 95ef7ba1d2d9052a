// The debugger output: trace lines go to stderr, one write per line; tests can capture them.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Writes the text in one piece. A text that does not end in a line feed gets one, so every
// call shows as its own line.
void DebugOutput(std::string_view text);

// DebugOutput for the libraries, which stay quiet unless someone listens: a debugger is attached
// or QV_DEBUG_TRACE is set (looked up once).
void LibraryDebugOutput(std::string_view text);

// Sends every DebugOutput text (exactly as passed) to `sink` instead of stderr; an empty
// function restores stderr. The sink may be called from any thread, never concurrently.
void SetDebugOutputSinkForTesting(std::function<void(std::string_view)> sink);

} // namespace platform
