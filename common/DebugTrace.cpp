/*
 * Formats printf-style text into strings and sends trace lines to the debugger output; the
 * variadic functions all pass their arguments to FormatStringV.
 */
#include "common/DebugTrace.h"

#include "platform/sys/DebugOutput.h"

#include <cstdio>

std::string FormatStringV(const char* format, std::va_list args) {
    if (!format)
        return {};
    // A va_list can be walked only once, so measuring and filling each take their own copy.
    std::va_list measure;
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n <= 0)
        return {};
    // One byte more for the terminating NUL: "abc" measures 3, needs 4, and the resize drops the
    // NUL again.
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::va_list fill;
    va_copy(fill, args);
    int m = std::vsnprintf(text.data(), text.size(), format, fill);
    va_end(fill);
    if (m < 0)
        return {};
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::string FormatString(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    return text;
}

std::string& FormatString(std::string& out, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    out = FormatStringV(format, args);
    va_end(args);
    return out;
}

void DebugTrace(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string line = FormatStringV(format, args);
    va_end(args);
    line += "\r\n";
    platform::DebugOutput(line);
}

std::string OneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not count as negative and turn into '?'.
        const auto u = static_cast<unsigned char>(c);
        if (u == '\r' || u == '\n')
            c = ' ';
        else if ((u < 0x20 && u != '\t') || u == 0x7F)
            c = '?';
    }
    return out;
}
