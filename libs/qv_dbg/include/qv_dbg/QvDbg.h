// Exported interface of the debug-output library and the record it writes to a console viewer.
#pragma once

#include <stdint.h>
#include <wchar.h>

#define QDBGSDK_EXPORT __attribute__((visibility("default")))

// Output modes of a debug object.
enum {
    QDBG_MODE_DEBUGGER = 0,
    QDBG_MODE_LOG_FILE = 1,
    QDBG_MODE_SHARED_CONSOLE = 2,
    QDBG_MODE_OWN_CONSOLE = 3,
};

// One record on a console pipe: this header, then the UTF-16LE line without its terminating zero.
#pragma pack(push, 1)
struct QDBG_CONSOLE_RECORD_HEADER {
    uint32_t magic;  // QDBG_CONSOLE_MAGIC
    uint16_t length; // bytes of the line including its terminating zero: (characters + 1) x 2
    uint16_t colour; // by level: 0, 1, 2, 4
};
#pragma pack(pop)

#define QDBG_CONSOLE_MAGIC 0x00025156u

#ifdef __cplusplus
static_assert(sizeof(QDBG_CONSOLE_RECORD_HEADER) == 8, "console record header");
extern "C" {
#endif

typedef void* QDBG_HANDLE;

QDBGSDK_EXPORT QDBG_HANDLE QDBGSDK_CreateObject(const wchar_t* name, int mode, int format, const wchar_t* logName);
QDBGSDK_EXPORT void QDBGSDK_DeleteObject(QDBG_HANDLE handle);
QDBGSDK_EXPORT int QDBGSDK_SetOutputMode(QDBG_HANDLE handle, int mode);
QDBGSDK_EXPORT int QDBGSDK_GetOutputMode(QDBG_HANDLE handle);
QDBGSDK_EXPORT int QDBGSDK_SetOutputFormat(QDBG_HANDLE handle, int format);
QDBGSDK_EXPORT int QDBGSDK_GetOutputFormat(QDBG_HANDLE handle);
QDBGSDK_EXPORT int QDBGSDK_DebugOutputMessage(QDBG_HANDLE handle, uint32_t level, const wchar_t* text);
QDBGSDK_EXPORT int QDBGSDK_DebugOutputFormat(QDBG_HANDLE handle, uint32_t level, const wchar_t* format, ...);
QDBGSDK_EXPORT int QDBGSDK_DebugOutputTraceInfo(QDBG_HANDLE handle, uint32_t level, const wchar_t* className,
                                                const wchar_t* function, int line, const wchar_t* format, ...);
// The system's text for an error code; allocate != 0 stores a malloc'ed text's address in *(wchar_t**)out.
QDBGSDK_EXPORT int QDBGSDK_GerneralFormatMessage(uint32_t code, int allocate, int size, wchar_t* out);
QDBGSDK_EXPORT int QDBGSDK_WinsockFormatMessage(uint32_t code, int allocate, int size, wchar_t* out);
QDBGSDK_EXPORT int QDBGSDK_IsReadableMemory(const void* address);
QDBGSDK_EXPORT int QDBGSDK_IsWritableMemory(const void* address);

#ifdef __cplusplus
}
#endif
