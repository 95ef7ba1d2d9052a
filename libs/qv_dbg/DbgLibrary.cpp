// Debug-output library: debug objects, line formats, daily log files and console pipes.
#include "qv_dbg/QvDbg.h"

#include "ConsolePipe.h"
#include "TextCodec.h"
#include "platform/sys/DebugOutput.h"
#include "platform/sys/ThreadSafety.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qvdbg {
namespace {

constexpr std::size_t kMaxName = 127;
constexpr std::size_t kMaxLogName = 259;
// Counted in wide characters, like the name limits. The longest line, format 3, needs 26 for date
// and time, 130 for a full name in brackets, 512 for text and 2 for the line end: 670, well within
// the line buffer.
constexpr std::size_t kMaxText = 512;
constexpr std::size_t kLineBuffer = 1024; // 1023 characters and the terminating zero

// One output target with its own settings. An open sink is either logFd or pipe, depending on
// mode, and the other modes leave both unset. Nothing closes logFd when the object is destroyed,
// so CloseSink has to run first.
struct DebugObject {
    std::uint64_t handle = 0;
    std::wstring name;
    std::uint32_t mode = 0;
    std::uint32_t format = 0;
    std::wstring logName;
    int logFd = -1;
    std::unique_ptr<ConsolePipe> pipe;
};

// The process-wide state behind the exported functions. The two folder strings carry no guard:
// OnLoad fills them before the pointer to this object is published, and they do not change
// afterwards.
struct Library {
    qv::Mutex lock; // guards the list and every write, so records and lines stay whole
    std::vector<std::unique_ptr<DebugObject>> objects QV_GUARDED_BY(lock);
    std::string workingDirectory;
    std::string logFolder;
    ConsolePipe sharedPipe;
    // Handle of the library's own log object; zero means that it could not be created, and
    // FindLocked finds nothing for zero.
    std::uint64_t ownHandle QV_GUARDED_BY(lock) = 0;
    std::uint64_t lastHandle QV_GUARDED_BY(lock) = 0;
};

// Null until OnLoad has finished and again after OnUnload, so the exported functions that use it
// test it first and report failure.
Library* g_library = nullptr;

// Debugger output: standard error while someone listens (the platform's rule), one line a call.
void DebuggerWrite(const std::string& utf8) {
    std::string_view line = utf8;
    if (line.ends_with("\r\n"))
        line.remove_suffix(2);
    platform::LibraryDebugOutput(line);
}

void DebuggerPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebuggerPrintf(const char* format, ...) {
    // Longer text is cut to 1023 bytes by vsnprintf, not refused.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    DebuggerWrite(buffer);
}

// Milliseconds of the monotonic clock reduced to 32 bits, so the value starts again from zero
// after 4294967296 ms, about 49.7 days.
std::uint64_t TickCount32() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u) &
           0xFFFFFFFFu;
}

// Handles look like the tick count but never repeat, even for objects made within one tick.
std::uint64_t NextHandle(Library& lib) QV_REQUIRES(lib.lock) {
    // Two objects made at tick 5000 get 5000 and 5001. After the tick count wraps, the values go
    // on upwards from lastHandle. As lastHandle starts at 0, even tick 0 yields 1, so zero stays
    // free to mean no object.
    std::uint64_t h = TickCount32();
    if (h <= lib.lastHandle)
        h = lib.lastHandle + 1;
    lib.lastHandle = h;
    return h;
}

DebugObject* FindLocked(Library& lib, QDBG_HANDLE handle) QV_REQUIRES(lib.lock) {
    const auto h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
    if (h == 0)
        return nullptr;
    for (auto& o : lib.objects)
        if (o->handle == h)
            return o.get();
    return nullptr;
}

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};

LocalTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    localtime_r(&ts.tv_sec, &t);
    return {t.tm_year + 1900,
            t.tm_mon + 1,
            t.tm_mday,
            t.tm_hour,
            t.tm_min,
            t.tm_sec,
            static_cast<int>(ts.tv_nsec / 1000000)};
}

bool OpenLogFile(Library& lib, DebugObject& o) {
    const LocalTime t = Now();
    char date[40];
    // The date is read when the sink opens and becomes part of the path: the log name "app" opened
    // on 2 January 2024 gives LOG/app_20240102.log under the working directory at load.
    std::snprintf(date, sizeof date, "%04d%02d%02d", t.year, t.month, t.day);
    const std::string path = lib.logFolder + "/" + ToUtf8(o.logName) + "_" + date + ".log";
    // Only the process that creates the file writes the byte-order mark; others append.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        // Marks the file as little-endian UTF-16, the byte order in which WriteLocked stores its
        // lines.
        const unsigned char bom[2] = {0xFF, 0xFE};
        if (::write(fd, bom, sizeof bom) != 2) {
            ::close(fd);
            return false;
        }
    } else if (errno == EEXIST) {
        fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0)
        return false;
    // Set only on success, so a failed open leaves the object with nothing to close.
    o.logFd = fd;
    return true;
}

bool OpenOwnPipe(DebugObject& o) {
    // Kept in a local until Open succeeds; on failure it is destroyed here and the object keeps no
    // half-open pipe. The tick count in the name tells apart pipes of objects with the same name.
    auto pipe = std::make_unique<ConsolePipe>();
    const std::string pipeName = ToUtf8(o.name) + "_" + std::to_string(static_cast<unsigned>(TickCount32()));
    if (!pipe->Open(pipeName, ToUtf8(o.name)))
        return false;
    o.pipe = std::move(pipe);
    return true;
}

bool OpenSink(Library& lib, DebugObject& o) {
    if (o.mode == QDBG_MODE_OWN_CONSOLE)
        return OpenOwnPipe(o);
    if (o.mode == QDBG_MODE_LOG_FILE)
        return OpenLogFile(lib, o);
    // The remaining modes need nothing of their own: debugger output has no descriptor, and the
    // shared console uses the pipe that OnLoad opened.
    return true;
}

void CloseSink(DebugObject& o) {
    if (o.pipe) {
        o.pipe->Close();
        o.pipe.reset();
    }
    if (o.logFd >= 0) {
        ::close(o.logFd);
        o.logFd = -1;
    }
}

// The line of an object's format, or empty when it does not fit in 1023 characters.
std::wstring FormatLine(const DebugObject& o, const wchar_t* text) {
    const LocalTime t = Now();
    wchar_t line[kLineBuffer];
    const wchar_t* name = o.name.c_str();
    // Stays negative for an unknown format. Unlike snprintf, swprintf also returns a negative
    // value when the text does not fit, so one test after the switch catches both cases.
    int n = -1;
    switch (o.format) {
    case 0:
        n = std::swprintf(line, kLineBuffer, L"[%04d/%02d/%02d %02d:%02d:%02d.%03d] %ls\r\n", t.year, t.month, t.day,
                          t.hour, t.minute, t.second, t.millisecond, text);
        break;
    case 1: n = std::swprintf(line, kLineBuffer, L"[%04d/%02d/%02d] %ls\r\n", t.year, t.month, t.day, text); break;
    case 2:
        n = std::swprintf(line, kLineBuffer, L"[%02d:%02d:%02d.%03d] %ls\r\n", t.hour, t.minute, t.second,
                          t.millisecond, text);
        break;
    case 3:
        n = std::swprintf(line, kLineBuffer, L"[%04d/%02d/%02d %02d:%02d:%02d.%03d] <%ls> %ls\r\n", t.year, t.month,
                          t.day, t.hour, t.minute, t.second, t.millisecond, name, text);
        break;
    case 4:
        n = std::swprintf(line, kLineBuffer, L"[%04d/%02d/%02d] <%ls> %ls\r\n", t.year, t.month, t.day, name, text);
        break;
    case 5:
        n = std::swprintf(line, kLineBuffer, L"[%02d:%02d:%02d.%03d] <%ls> %ls\r\n", t.hour, t.minute, t.second,
                          t.millisecond, name, text);
        break;
    case 6: n = std::swprintf(line, kLineBuffer, L"<%ls> %ls\r\n", name, text); break;
    case 7: n = std::swprintf(line, kLineBuffer, L"%ls\r\n", text); break;
    default: break;
    }
    if (n < 0)
        return {};
    return std::wstring(line, static_cast<std::size_t>(n));
}

std::uint16_t ColourOfLevel(std::uint32_t level) {
    static constexpr std::uint16_t kColours[4] = {0, 1, 2, 4};
    // Levels from 4 upwards are accepted and share the value of level 0.
    return level < 4 ? kColours[level] : 0;
}

// Builds the message for one line: an 8-byte header, then the UTF-16 text without a terminator.
// The length field counts the bytes that follow it, that is the 2 colour bytes and the text:
// "ab\r\n" has 4 units, so length is 10 and the record 16 bytes. A line has at most 1023
// characters, hence at most 2046 units, so the 16-bit length cannot overflow.
std::vector<unsigned char> ConsoleRecord(std::uint32_t level, const std::wstring& line) {
    const std::u16string units = ToUtf16(line);
    QDBG_CONSOLE_RECORD_HEADER header{};
    header.magic = QDBG_CONSOLE_MAGIC;
    header.length = static_cast<std::uint16_t>((units.size() + 1) * 2);
    header.colour = ColourOfLevel(level);
    std::vector<unsigned char> record(sizeof header + units.size() * 2);
    // Little-endian on the wire.
    unsigned char* p = record.data();
    // Shifting the values out byte by byte gives the same record on a host of either byte order;
    // the struct only holds the values and is not copied.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(header.magic >> (8 * i));
    p[4] = static_cast<unsigned char>(header.length);
    p[5] = static_cast<unsigned char>(header.length >> 8);
    p[6] = static_cast<unsigned char>(header.colour);
    p[7] = static_cast<unsigned char>(header.colour >> 8);
    for (std::size_t i = 0; i < units.size(); ++i) {
        p[8 + 2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
        p[9 + 2 * i] = static_cast<unsigned char>(units[i] >> 8);
    }
    return record;
}

// Declared ahead because WriteLocked and ReportPipeFailure call each other.
bool WriteLocked(Library& lib, DebugObject& o, std::uint32_t level, const wchar_t* text) QV_REQUIRES(lib.lock);

void ReportPipeFailure(Library& lib, const char* what, int error) QV_REQUIRES(lib.lock) {
    wchar_t text[64];
    // The error is printed as eight hexadecimal digits: EPIPE, 32 on Linux, gives "ERROR : write
    // console. 00000020". The longer of the two messages needs 38 characters, so 64 is enough.
    std::swprintf(text, 64, L"%s %08X", what, static_cast<unsigned>(error));
    DebugObject* own = FindLocked(lib, reinterpret_cast<QDBG_HANDLE>(static_cast<std::uintptr_t>(lib.ownHandle)));
    // The own object is used only while its mode is below the console modes. Its write then cannot
    // reach a pipe and fail back into this function, which ends the recursion after one step.
    if (own && own->mode < QDBG_MODE_SHARED_CONSOLE)
        WriteLocked(lib, *own, 1, text);
    else
        DebuggerWrite(ToUtf8(text) + "\r\n");
}

bool WriteLocked(Library& lib, DebugObject& o, std::uint32_t level, const wchar_t* text) QV_REQUIRES(lib.lock) {
    // Text over the limit is refused as a whole, not shortened.
    if (!text || std::wcslen(text) > kMaxText)
        return false;
    // The setters store whatever number they are given, so the range is checked here at each
    // write. The fields are unsigned, so a negative argument has become a huge value and fails the
    // same test.
    if (o.mode > 3 || o.format > 7)
        return false;
    const std::wstring line = FormatLine(o, text);
    if (line.empty())
        return false;
    switch (o.mode) {
    case QDBG_MODE_DEBUGGER: DebuggerWrite(ToUtf8(line)); return true;
    case QDBG_MODE_LOG_FILE: {
        if (o.logFd < 0)
            return false;
        const std::u16string units = ToUtf16(line);
        std::string bytes;
        bytes.reserve(units.size() * 2);
        for (char16_t u : units) {
            bytes.push_back(static_cast<char>(u & 0xFF));
            bytes.push_back(static_cast<char>(u >> 8));
        }
        // The whole line goes out in one call on a descriptor opened for appending, so it lands at
        // the current end of the file even when other processes log there too. A partial write
        // counts as failure.
        return ::write(o.logFd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    case QDBG_MODE_SHARED_CONSOLE:
    case QDBG_MODE_OWN_CONSOLE: {
        ConsolePipe* pipe = o.mode == QDBG_MODE_SHARED_CONSOLE ? &lib.sharedPipe : o.pipe.get();
        // The pipe is closed if no viewer connected when it was opened; the write then fails
        // quietly, without a report.
        if (!pipe || !pipe->IsOpen())
            return false;
        const auto record = ConsoleRecord(level, line);
        const int error = pipe->Write(record.data(), record.size());
        // The failure is reported elsewhere and this line is lost; the pipe stays open, so the
        // next write tries it again.
        if (error != 0) {
            ReportPipeFailure(
                lib, o.mode == QDBG_MODE_SHARED_CONSOLE ? "ERROR : write console." : "ERROR : write object console.",
                error);
            return false;
        }
        return true;
    }
    default: return false;
    }
}

QDBG_HANDLE CreateLocked(Library& lib, const wchar_t* name, int mode, int format, const wchar_t* logName)
    QV_REQUIRES(lib.lock) {
    if (!name || std::wcslen(name) > kMaxName)
        return nullptr;
    if (logName && std::wcslen(logName) > kMaxLogName)
        return nullptr;
    auto o = std::make_unique<DebugObject>();
    o->name = name;
    o->mode = static_cast<std::uint32_t>(mode);
    o->format = static_cast<std::uint32_t>(format);
    o->logName = logName ? logName : L"";
    // The sink is opened before a handle is drawn and before the object enters the list, so a
    // failed creation leaves no trace in either.
    if (!OpenSink(lib, *o))
        return nullptr;
    o->handle = NextHandle(lib);
    // Copied first, because o is null once it has been moved into the list.
    const auto handle = o->handle;
    lib.objects.push_back(std::move(o));
    return reinterpret_cast<QDBG_HANDLE>(static_cast<std::uintptr_t>(handle));
}

void DeleteLocked(Library& lib, QDBG_HANDLE handle) QV_REQUIRES(lib.lock) {
    // An unknown or null handle matches nothing and is ignored. After the erase the iterator is
    // invalid, so the loop must be left at once.
    for (auto it = lib.objects.begin(); it != lib.objects.end(); ++it) {
        if (reinterpret_cast<QDBG_HANDLE>(static_cast<std::uintptr_t>((*it)->handle)) == handle) {
            CloseSink(**it);
            lib.objects.erase(it);
            return;
        }
    }
}

int TraceVarargs(QDBG_HANDLE handle, std::uint32_t level, const wchar_t* prefixClass, const wchar_t* function, int line,
                 const wchar_t* format, va_list args) {
    // Works without the lock, which QDBGSDK_DebugOutputMessage takes for the finished text. The
    // limit here applies to the format string; the expanded message is measured again in
    // WriteLocked.
    if (!format || std::wcslen(format) > kMaxText)
        return 0;
    wchar_t message[kLineBuffer];
    if (std::vswprintf(message, kLineBuffer, format, args) < 0)
        return 0;
    // A null function selects the plain form. Otherwise the prefix and line end count towards the
    // 512 characters too: "(Pool::Run::42) " and the line end take 18, leaving 494 for the
    // message.
    if (!function)
        return QDBGSDK_DebugOutputMessage(handle, level, message);
    wchar_t text[kLineBuffer];
    if (std::swprintf(text, kLineBuffer, L"(%ls::%ls::%d) %ls\r\n", prefixClass ? prefixClass : L"", function, line,
                      message) < 0)
        return 0;
    return QDBGSDK_DebugOutputMessage(handle, level, text);
}

int FormatSystemMessage(std::uint32_t code, int allocate, int size, wchar_t* out) {
    if (!out)
        return 0;
    // A separate "C" locale keeps the wording the same whatever locale the program has chosen.
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (!c)
        return 0;
    // Copied into a string before the locale is freed, so nothing below depends on it.
    std::string text = strerror_l(static_cast<int>(code), c);
    freelocale(c);
    // glibc answers an unlisted code with "Unknown error" and the number; that is reported as
    // failure, not passed on as text.
    if (text.empty() || text.rfind("Unknown error", 0) == 0)
        return 0;
    const auto cut = text.find_first_of("\r\n");
    if (cut != std::string::npos)
        text.resize(cut);
    const std::wstring wide = FromUtf8(text);
    // With allocate set, out is really the address of a wchar_t pointer, and the pointer to the
    // copy is stored there bytewise. The caller then owns the buffer and must release it with
    // free; size is not used.
    if (allocate) {
        auto* copy = static_cast<wchar_t*>(std::malloc((wide.size() + 1) * sizeof(wchar_t)));
        if (!copy)
            return 0;
        std::wmemcpy(copy, wide.c_str(), wide.size() + 1);
        std::memcpy(out, &copy, sizeof copy);
        return 1;
    }
    if (size <= 0)
        return 0;
    // size includes the terminating zero, so a size of 5 keeps 4 characters and a size of 1 yields
    // an empty string. The result is 1 even when the text was cut.
    const std::size_t n = std::min(wide.size(), static_cast<std::size_t>(size) - 1);
    std::wmemcpy(out, wide.c_str(), n);
    out[n] = L'\0';
    return 1;
}

// Permissions of the mapping that holds the address ("r", "w" flags), empty when none does.
std::string PagePermissions(const void* address) {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    FILE* f = std::fopen("/proc/self/maps", "r");
    if (!f)
        return {};
    char line[512];
    std::string perms;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long from = 0, to = 0;
        char p[8] = {};
        // The end of a range is exclusive: 1000-2000 holds 1fff but not 2000, which can belong to
        // the next mapping with other permissions. The answer describes the moment of reading; a
        // later change of the mapping is not seen.
        if (std::sscanf(line, "%llx-%llx %7s", &from, &to, p) == 3 && a >= from && a < to) {
            perms = p;
            break;
        }
        // Lines longer than the buffer: skip the rest of them.
        while (!std::strchr(line, '\n') && std::fgets(line, sizeof line, f)) {}
    }
    std::fclose(f);
    return perms;
}

void OnLoad() {
    // Everything is set up through this local pointer, and g_library is assigned last, so exported
    // functions report failure until the library is complete.
    auto* lib = new Library();
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd))
        lib->workingDirectory = cwd;
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&OnLoad), &info);
    DebuggerPrintf("[QDS] DLL_PROCESS_ATTACH (%16llX) (%s)\r\n",
                   static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(info.dli_fbase)),
                   lib->workingDirectory.c_str());
    lib->logFolder = lib->workingDirectory + "/LOG";
    struct stat st {};
    // Another process may make the folder at the same moment.
    const bool folder = (mkdir(lib->logFolder.c_str(), 0755) == 0 || errno == EEXIST) &&
                        stat(lib->logFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    {
        // CreateLocked and ownHandle require the lock, even though no other thread can reach lib
        // yet.
        qv::MutexLock lock(lib->lock);
        // Loading goes on without the folder or the own object; ownHandle stays 0 and pipe
        // failures are then reported to the debugger output.
        if (!folder) {
            DebuggerPrintf("[QDS] Error Create Log Directory.\r\n");
        } else if (QDBG_HANDLE own = CreateLocked(*lib, L"qv_debug_sdk", QDBG_MODE_LOG_FILE, 0, L"qv_debug_sdk")) {
            lib->ownHandle = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(own));
        } else {
            DebuggerPrintf("[QDS] Error Create Object.\r\n");
        }
    }
    // The result may be ignored: if it fails, the pipe stays closed and shared console writes
    // return failure. The wait for the viewer to connect, up to two seconds, is spent inside
    // loading.
    lib->sharedPipe.Open("qv_global", "GLOBAL");
    g_library = lib;
}

void OnUnload() {
    Library* lib = g_library;
    if (!lib)
        return;
    {
        qv::MutexLock lock(lib->lock);
        // The own object goes first, so whatever is left in the list was created by callers and
        // not deleted, which is what the message below reports.
        DeleteLocked(*lib, reinterpret_cast<QDBG_HANDLE>(static_cast<std::uintptr_t>(lib->ownHandle)));
        if (!lib->objects.empty()) {
            // Each pass removes the front object, closing its sink, so the loop ends with an empty
            // list.
            while (!lib->objects.empty())
                DeleteLocked(*lib,
                             reinterpret_cast<QDBG_HANDLE>(static_cast<std::uintptr_t>(lib->objects.front()->handle)));
            DebuggerPrintf("[QDS] Detect Memory Leak...\r\n");
        }
        lib->sharedPipe.Close();
    }
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&OnUnload), &info);
    DebuggerPrintf("[QDS] DLL_PROCESS_DETACH (%16llX)\r\n",
                   static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(info.dli_fbase)));
    // Cleared before the delete so the pointer never refers to a destroyed object. The lock was
    // released at the end of the block above, because its mutex is destroyed together with lib.
    g_library = nullptr;
    delete lib;
}

// Run by the loader when the library is loaded, before dlopen returns or main starts. g_library
// has a constant initializer, so no later initialization resets what OnLoad stored.
__attribute__((constructor)) void LibraryLoad() {
    OnLoad();
}

__attribute__((destructor)) void LibraryUnload() {
    OnUnload();
}

} // namespace
} // namespace qvdbg

using qvdbg::g_library;

extern "C" {

QDBGSDK_EXPORT QDBG_HANDLE QDBGSDK_CreateObject(const wchar_t* name, int mode, int format, const wchar_t* logName) {
    if (!g_library)
        return nullptr;
    qv::MutexLock lock(g_library->lock);
    return qvdbg::CreateLocked(*g_library, name, mode, format, logName);
}

QDBGSDK_EXPORT void QDBGSDK_DeleteObject(QDBG_HANDLE handle) {
    if (!g_library)
        return;
    qv::MutexLock lock(g_library->lock);
    qvdbg::DeleteLocked(*g_library, handle);
}

QDBGSDK_EXPORT int QDBGSDK_SetOutputMode(QDBG_HANDLE handle, int mode) {
    if (!g_library)
        return 0;
    qv::MutexLock lock(g_library->lock);
    qvdbg::DebugObject* o = qvdbg::FindLocked(*g_library, handle);
    if (!o)
        return 0;
    // The old sink is closed before the new one is opened. Choosing the log file mode again
    // therefore reopens the log under the current date.
    qvdbg::CloseSink(*o);
    o->mode = static_cast<std::uint32_t>(mode);
    if (!qvdbg::OpenSink(*g_library, *o)) {
        // Debugger mode needs no sink, so after a failure the object can still write, though not
        // where the caller asked; the 0 tells the caller.
        o->mode = QDBG_MODE_DEBUGGER;
        return 0;
    }
    return 1;
}

QDBGSDK_EXPORT int QDBGSDK_GetOutputMode(QDBG_HANDLE handle) {
    // 4 lies just past the modes 0 to 3 that WriteLocked accepts and stands for no library or no
    // such object.
    if (!g_library)
        return 4;
    qv::MutexLock lock(g_library->lock);
    const qvdbg::DebugObject* o = qvdbg::FindLocked(*g_library, handle);
    return o ? static_cast<int>(o->mode) : 4;
}

QDBGSDK_EXPORT int QDBGSDK_SetOutputFormat(QDBG_HANDLE handle, int format) {
    if (!g_library)
        return 0;
    qv::MutexLock lock(g_library->lock);
    qvdbg::DebugObject* o = qvdbg::FindLocked(*g_library, handle);
    if (!o)
        return 0;
    // Takes effect with the next line, since FormatLine reads it at each write; the sink stays as
    // it is.
    o->format = static_cast<std::uint32_t>(format);
    return 1;
}

QDBGSDK_EXPORT int QDBGSDK_GetOutputFormat(QDBG_HANDLE handle) {
    // 8 lies just past the formats 0 to 7, in the same way as 4 does for the modes.
    if (!g_library)
        return 8;
    qv::MutexLock lock(g_library->lock);
    const qvdbg::DebugObject* o = qvdbg::FindLocked(*g_library, handle);
    return o ? static_cast<int>(o->format) : 8;
}

QDBGSDK_EXPORT int QDBGSDK_DebugOutputMessage(QDBG_HANDLE handle, uint32_t level, const wchar_t* text) {
    if (!g_library)
        return 0;
    qv::MutexLock lock(g_library->lock);
    qvdbg::DebugObject* o = qvdbg::FindLocked(*g_library, handle);
    return o && qvdbg::WriteLocked(*g_library, *o, level, text) ? 1 : 0;
}

QDBGSDK_EXPORT int QDBGSDK_DebugOutputFormat(QDBG_HANDLE handle, uint32_t level, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = qvdbg::TraceVarargs(handle, level, nullptr, nullptr, 0, format, args);
    va_end(args);
    return result;
}

QDBGSDK_EXPORT int QDBGSDK_DebugOutputTraceInfo(QDBG_HANDLE handle, uint32_t level, const wchar_t* className,
                                                const wchar_t* function, int line, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = qvdbg::TraceVarargs(handle, level, className, function ? function : L"", line, format, args);
    va_end(args);
    return result;
}

QDBGSDK_EXPORT int QDBGSDK_GerneralFormatMessage(uint32_t code, int allocate, int size, wchar_t* out) {
    // Uses no library state, so it also works while g_library is null.
    return qvdbg::FormatSystemMessage(code, allocate, size, out);
}

QDBGSDK_EXPORT int QDBGSDK_WinsockFormatMessage(uint32_t code, int allocate, int size, wchar_t* out) {
    return qvdbg::FormatSystemMessage(code, allocate, size, out);
}

QDBGSDK_EXPORT int QDBGSDK_IsReadableMemory(const void* address) {
    // An address outside every mapping gives an empty string, in which nothing is found, so the
    // result is 0.
    return qvdbg::PagePermissions(address).find('r') != std::string::npos ? 1 : 0;
}

QDBGSDK_EXPORT int QDBGSDK_IsWritableMemory(const void* address) {
    return qvdbg::PagePermissions(address).find('w') != std::string::npos ? 1 : 0;
}

} // extern "C"
