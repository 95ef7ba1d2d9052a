// Diagnostics of the CPU engine: one debug-output object for the library's lifetime.
#include "IspDebug.h"

#include "ImageSignalProcessingBuffer.h"
#include "platform/sys/DebugOutput.h"
#include "qv_dbg/QvDbg.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace ispcpu {
namespace {

// Keeps one debug-output object from library load to unload and sends formatted lines to it. The
// variadic functions hand their arguments to Print, which formats, widens and passes the line on.
// They share g_debug, and while it is null Print drops the line.
constexpr std::size_t kLineLimit = 4096;

std::atomic<QDBG_HANDLE> g_debug{nullptr};

// Decodes UTF-8 and puts U+FFFD in place of malformed sequences. The bytes C3 A9 give extra = 1
// and c = 3, then (3 << 6) | 0x29 = 0xE9.
std::wstring Widen(const char* text) {
    std::wstring out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        char32_t c = *p;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && extra == 0) {
            out.push_back(L'\uFFFD');
            ++p;
            continue;
        }
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        ++p;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++p) {
            // Leaves p on the offending byte, so it is read again as a new start. The terminating
            // zero fails this test too, which keeps a cut-off sequence from running past the end.
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        out.push_back(ok ? static_cast<wchar_t>(c) : L'\uFFFD');
    }
    return out;
}

void Print(unsigned level, const char* format, va_list args) {
    const QDBG_HANDLE debug = g_debug.load();
    if (!debug)
        return;
    // vsnprintf never writes past the buffer; a longer line is cut here and then dropped by qv_dbg
    // when it passes its own limit.
    char line[kLineLimit + 1];
    std::vsnprintf(line, sizeof line, format, args);
    QDBGSDK_DebugOutputMessage(debug, level, Widen(line).c_str());
}

void PrintLevel(unsigned level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintLevel(unsigned level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Print(level, format, args);
    va_end(args);
}

// Runs when the library is loaded. The handle is stored before the first PrintLevel, which would
// otherwise find null and write nothing.
__attribute__((constructor)) void LibraryLoad() {
    QDBG_HANDLE debug = QDBGSDK_CreateObject(L"qv_ispcpu_sdk", QDBG_MODE_LOG_FILE, 0, L"qv_ispcpu_sdk");
    g_debug.store(debug);
    PrintLevel(1, "Process Attach");
    if (!debug)
        platform::LibraryDebugOutput("[IOS] Error Create Debug Object.");
}

__attribute__((destructor)) void LibraryUnload() {
    PrintLevel(1, "Process Detach");
    // The detach line goes out before this exchange, since Print drops lines once g_debug is null.
    if (QDBG_HANDLE debug = g_debug.exchange(nullptr))
        QDBGSDK_DeleteObject(debug);
}

} // namespace

void DebugPrint(unsigned level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Print(level, format, args);
    va_end(args);
}

} // namespace ispcpu

// For a float buffer the place reads __image_signal_processing_buffer__<float>::SetData, followed
// by the caller's line number.
void ReportBufferCopyFailure(const char* elementName, const char* method, int line) {
    const std::string where = std::string("__image_signal_processing_buffer__<") + elementName + ">::" + method;
    ::ispcpu::DebugPrint(3, "Error: %s %s %d", std::strerror(EFAULT), where.c_str(), line);
}
