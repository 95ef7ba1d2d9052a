// The library's debug-output object "qv_ispcl_sdk" (daily log file); every diagnostic line goes to it.
#include "ClDebugObject.h"

#include "ClDiag.h"
#include "platform/sys/DebugOutput.h"
#include "qv_dbg/QvDbg.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace qvcl {
namespace {

// Carries the engine's diagnostic lines to a log-file debug object. OpenDebugObject creates the
// object and installs a sink that widens each line and passes it on; CloseDebugObject takes the
// sink away and then deletes the object. The handle is atomic and may be null, in which case the
// sink drops the line.
std::atomic<QDBG_HANDLE> g_debug{nullptr};

// UTF-8 to wide text; a malformed byte becomes U+FFFD.
std::wstring Widen(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        if (b >= 0x80 && (extra == 0 || b >= 0xF8 || i + extra >= text.size())) {
            out.push_back(L'\uFFFD');
            ++i;
            continue;
        }
        // The lead byte keeps its low payload bits: C3 A9 has extra 1, so C3 gives 3, and (3 << 6)
        // | 0x29 is E9.
        char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char n = static_cast<unsigned char>(text[i + k]);
            if ((n & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (n & 0x3F);
        }
        out.push_back(ok ? static_cast<wchar_t>(c) : L'\uFFFD');
        i += ok ? extra + 1 : 1;
    }
    return out;
}

} // namespace

void OpenDebugObject() {
    QDBG_HANDLE debug = QDBGSDK_CreateObject(L"qv_ispcl_sdk", QDBG_MODE_LOG_FILE, 0, L"qv_ispcl_sdk");
    g_debug.store(debug);
    SetDiagSink([](unsigned level, const std::string& line) {
        if (QDBG_HANDLE h = g_debug.load())
            QDBGSDK_DebugOutputMessage(h, level, Widen(line).c_str());
    });
    if (!debug)
        platform::LibraryDebugOutput("[IOS] Error Create Debug Object.");
}

void CloseDebugObject() {
    // Remove the sink before deleting the object: SetDiagSink takes the lock that writers hold, so
    // no line is still using the handle.
    SetDiagSink(nullptr);
    if (QDBG_HANDLE debug = g_debug.exchange(nullptr))
        QDBGSDK_DeleteObject(debug);
}

} // namespace qvcl
