// printf-style trace lines to the debugger output, and printf-style formatting to a string.
#pragma once

#include <cstdarg>
#include <string>

// Formats the text, adds CR LF and writes it to the debugger output in one piece. No length
// limit; a bad format writes only the line end.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The formatted text without a line end; empty when the format cannot be applied.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string& FormatString(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string FormatStringV(const char* format, std::va_list args);

// Text from outside (server replies, downloaded files) made fit for one line of a log or trace: line
// breaks become spaces, other control characters (but tab) '?', so it can neither start a line of its
// own nor steer a terminal.
std::string OneLine(const std::string& text);
