// Debug-output library: line formats, log files, console pipe records, limits and the viewer's life.
// Each test loads its own copy of the library from a private folder, so what sits beside it (a viewer,
// a stand-in, nothing) and its working directory are the test's choice.
#include "qv_dbg/QvDbg.h"
#include "processkit/ProcessWatch.h"
#include "testkit/TempDir.h"
#include "testkit/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

enum class Viewer { None, StandIn, StandInNeverConnects, Real };

// A file that cannot be opened gives an empty vector, so a missing output shows up as a failed
// comparison and not as an exception.
std::vector<unsigned char> ReadBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Line ends are dropped and a missing file gives no lines, which is why callers check the count
// before they index.
std::vector<std::string> ReadLines(const fs::path& p) {
    std::ifstream f(p);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);)
        lines.push_back(l);
    return lines;
}

// Builds the expected bytes by hand instead of copying the header struct, so a change in field
// order or byte order would be noticed. The length counts a terminating zero that is not appended:
// "z\r\n" has length (3 + 1) x 2 = 8 but adds only 6 bytes after the 8 byte header.
std::vector<unsigned char> Record(std::uint16_t colour, const std::u16string& line) {
    const auto length = static_cast<std::uint16_t>((line.size() + 1) * 2);
    std::vector<unsigned char> r = {0x56,
                                    0x51,
                                    0x02,
                                    0x00,
                                    static_cast<unsigned char>(length & 0xFF),
                                    static_cast<unsigned char>(length >> 8),
                                    static_cast<unsigned char>(colour & 0xFF),
                                    static_cast<unsigned char>(colour >> 8)};
    for (char16_t c : line) {
        r.push_back(static_cast<unsigned char>(c & 0xFF));
        r.push_back(static_cast<unsigned char>(c >> 8));
    }
    return r;
}

// UTF-16LE log text (ASCII content) to a narrow string.
std::string Narrow(const std::vector<unsigned char>& bytes, std::size_t from) {
    // Callers pass 2 to skip the byte order mark of a log, or 0 for the body of a pipe record.
    // Units above 0xFF show as a question mark, an odd last byte is dropped, and input shorter
    // than the start gives an empty string.
    std::string s;
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2)
        s.push_back(bytes[i + 1] == 0 ? static_cast<char>(bytes[i]) : '?');
    return s;
}

// Makes time stamps comparable without knowing the clock: 12:34:56.789 becomes 99:99:99.999, while
// the punctuation and the number of digits are still checked.
std::string DigitsAsNine(std::string s) {
    for (char& c : s)
        if (c >= '0' && c <= '9')
            c = '9';
    return s;
}

// Uses local time, because the log file names the tests look for carry the local day as eight
// digits.
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char s[16];
    std::strftime(s, sizeof s, "%Y%m%d", &t);
    return s;
}

class DbgLibrary : public ::testing::Test {
protected:
    using CreateFn = QDBG_HANDLE (*)(const wchar_t*, int, int, const wchar_t*);
    using DeleteFn = void (*)(QDBG_HANDLE);
    using SetFn = int (*)(QDBG_HANDLE, int);
    using GetFn = int (*)(QDBG_HANDLE);
    using MessageFn = int (*)(QDBG_HANDLE, uint32_t, const wchar_t*);
    using FormatFn = int (*)(QDBG_HANDLE, uint32_t, const wchar_t*, ...);
    using TraceFn = int (*)(QDBG_HANDLE, uint32_t, const wchar_t*, const wchar_t*, int, const wchar_t*, ...);
    using SysMessageFn = int (*)(uint32_t, int, int, wchar_t*);
    using MemoryFn = int (*)(const void*);

    // Called by each fixture test instead of a SetUp, because the viewer differs from test to
    // test. It returns void since the ASSERT macros require that.
    void Load(Viewer viewer) {
        ASSERT_FALSE(m_tmp.Path().empty());
        m_dir = m_tmp.Path();
        fs::create_directories(m_dir / "out");
        fs::copy_file(QV_DBG_LIBRARY, m_dir / "libqv_dbg.so");
        if (viewer == Viewer::StandIn || viewer == Viewer::StandInNeverConnects)
            fs::copy_file(QV_CONSOLE_STANDIN, m_dir / "qv_console");
        if (viewer == Viewer::Real)
            fs::copy_file(QV_CONSOLE_VIEWER, m_dir / "qv_console");
        setenv("QV_STANDIN_OUT", (m_dir / "out").c_str(), 1);
        if (viewer == Viewer::StandInNeverConnects)
            setenv("QV_STANDIN_NOCONNECT", "1", 1);
        // Remembered so that TearDown can go back; relative paths used by the library resolve
        // inside the test's folder from here on.
        m_oldCwd = fs::current_path();
        fs::current_path(m_dir);
        // Only dlopen is timed. The viewer, the variables and the working directory must be ready
        // by now, because starting a viewer and waiting for it counts as part of loading.
        const auto start = std::chrono::steady_clock::now();
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test;
        // RTLD_LOCAL keeps the library's names from serving other libraries.
        m_lib = dlopen((m_dir / "libqv_dbg.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        m_loadTime = std::chrono::steady_clock::now() - start;
        ASSERT_NE(m_lib, nullptr) << dlerror();
        Create = Sym<CreateFn>("QDBGSDK_CreateObject");
        Delete = Sym<DeleteFn>("QDBGSDK_DeleteObject");
        SetMode = Sym<SetFn>("QDBGSDK_SetOutputMode");
        GetMode = Sym<GetFn>("QDBGSDK_GetOutputMode");
        SetFormat = Sym<SetFn>("QDBGSDK_SetOutputFormat");
        GetFormat = Sym<GetFn>("QDBGSDK_GetOutputFormat");
        Message = Sym<MessageFn>("QDBGSDK_DebugOutputMessage");
        Format = Sym<FormatFn>("QDBGSDK_DebugOutputFormat");
        Trace = Sym<TraceFn>("QDBGSDK_DebugOutputTraceInfo");
        SysMessage = Sym<SysMessageFn>("QDBGSDK_GerneralFormatMessage");
        SysMessage2 = Sym<SysMessageFn>("QDBGSDK_WinsockFormatMessage");
        IsReadable = Sym<MemoryFn>("QDBGSDK_IsReadableMemory");
        IsWritable = Sym<MemoryFn>("QDBGSDK_IsWritableMemory");
    }

    // Clearing the pointer lets a test unload early and TearDown call this again without a second
    // dlclose. The resolved function pointers must not be used afterwards.
    void Unload() {
        if (m_lib) {
            dlclose(m_lib);
            m_lib = nullptr;
        }
    }

    void TearDown() override {
        // The library has to go before the wait below, since the shared viewer runs for as long as
        // the library is loaded.
        Unload();
        unsetenv("QV_STANDIN_NOCONNECT");
        // m_dir stays empty when Load did not run or stopped at its first check; then there is no
        // viewer to wait for and no directory to return to.
        if (!m_dir.empty()) {
            EXPECT_TRUE(dbgtest::WaitNoProcessWith(m_dir.string())) << "a viewer outlived the library";
            fs::current_path(m_oldCwd);
        }
    }

    // Uses EXPECT because the function returns a value, which ASSERT does not allow. A missing
    // export is reported by name and the remaining ones are still looked up.
    template <class F>
    F Sym(const char* name) {
        void* p = dlsym(m_lib, name);
        EXPECT_NE(p, nullptr) << name;
        return reinterpret_cast<F>(p);
    }

    // The log name "fmt" gives LOG/fmt_ followed by the day and .log. The folder lies under m_dir,
    // which is both the library's place and the working directory.
    fs::path LogFile(const std::string& logName) const { return m_dir / "LOG" / (logName + "_" + Today() + ".log"); }

    CreateFn Create = nullptr;
    DeleteFn Delete = nullptr;
    SetFn SetMode = nullptr;
    GetFn GetMode = nullptr;
    SetFn SetFormat = nullptr;
    GetFn GetFormat = nullptr;
    MessageFn Message = nullptr;
    FormatFn Format = nullptr;
    TraceFn Trace = nullptr;
    SysMessageFn SysMessage = nullptr;
    SysMessageFn SysMessage2 = nullptr;
    MemoryFn IsReadable = nullptr;
    MemoryFn IsWritable = nullptr;

    qvtest::TempDir m_tmp{"qv_dbg_test_"};
    fs::path m_dir;
    fs::path m_oldCwd;
    void* m_lib = nullptr;
    // Set by Load and read by the test with the viewer that never connects.
    std::chrono::steady_clock::duration m_loadTime{};
};

TEST_F(DbgLibrary, SharedPipeCarriesExactRecords) {
    Load(Viewer::StandIn);
    QDBG_HANDLE h = Create(L"eng", QDBG_MODE_SHARED_CONSOLE, 7, nullptr);
    ASSERT_NE(h, nullptr);
    // Format 7: "ab" becomes "ab\r\n", length 10, written as 16 bytes; colour by level 0, 1, 2, 4.
    EXPECT_EQ(Message(h, 3, L"ab"), 1);
    EXPECT_EQ(Message(h, 0, L"z"), 1);
    EXPECT_EQ(Message(h, 1, L"z"), 1);
    EXPECT_EQ(Message(h, 2, L"z"), 1);
    // Format 6 puts the object's name before the text, so the last record reads "<eng> x" where
    // format 7 gave the bare text.
    ASSERT_EQ(SetFormat(h, 6), 1);
    EXPECT_EQ(Message(h, 1, L"x"), 1);
    Delete(h);
    Unload();
    ASSERT_TRUE(dbgtest::WaitNoProcessWith(m_dir.string()));

    std::vector<unsigned char> expected;
    // Same order as the messages above; the first one went out with level 3 and so has colour 4.
    for (const auto& r : {Record(4, u"ab\r\n"), Record(0, u"z\r\n"), Record(1, u"z\r\n"), Record(2, u"z\r\n"),
                          Record(1, u"<eng> x\r\n")})
        expected.insert(expected.end(), r.begin(), r.end());
    EXPECT_EQ(Record(4, u"ab\r\n").size(), 16u);
    EXPECT_EQ(ReadBytes(m_dir / "out" / "qv_global.bin"), expected);

    const auto args = ReadLines(m_dir / "out" / "qv_global.args");
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(fs::path(args[0]).filename(), "qv_global");
    EXPECT_TRUE(fs::path(args[0]).is_absolute());
    EXPECT_EQ(args[1], "QV_DEBUG_MESSAGE");
    EXPECT_EQ(args[2], "GLOBAL");
}

TEST_F(DbgLibrary, OwnPipeStartsItsOwnViewer) {
    Load(Viewer::StandIn);
    QDBG_HANDLE h = Create(L"own", QDBG_MODE_OWN_CONSOLE, 6, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetMode(h), QDBG_MODE_OWN_CONSOLE);
    EXPECT_EQ(Message(h, 2, L"x"), 1);
    Delete(h); // disconnects; its viewer ends on its own
    EXPECT_TRUE(dbgtest::WaitNoProcessWith((m_dir / "out").string()));
    fs::path bin;
    // The file is named after the pipe, whose name begins with the object's name and goes on with
    // a part the test does not know. The prefix also keeps qv_global.bin out of the search.
    for (const auto& e : fs::directory_iterator(m_dir / "out"))
        if (e.path().extension() == ".bin" && e.path().filename().string().rfind("own_", 0) == 0)
            bin = e.path();
    ASSERT_FALSE(bin.empty());
    EXPECT_EQ(ReadBytes(bin), Record(2, u"<own> x\r\n"));
    auto argsFile = bin;
    argsFile.replace_extension(".args");
    const auto args = ReadLines(argsFile);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[1], "QV_DEBUG_MESSAGE");
    // An own console passes the object's name where the shared one passes GLOBAL.
    EXPECT_EQ(args[2], "own");
}

TEST_F(DbgLibrary, WriteToAVanishedViewerIsLoggedNotFatal) {
    Load(Viewer::StandIn);
    QDBG_HANDLE h = Create(L"eng", QDBG_MODE_SHARED_CONSOLE, 7, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(Message(h, 1, L"before"), 1);
    // The user closes the viewer: the next write fails with a broken pipe (no signal ends us).
    // The viewer may still be on its way into its program (its command line is not ours yet).
    std::vector<int> viewers;
    ASSERT_TRUE(qvtest::WaitFor([&] {
        viewers = dbgtest::ProcessesWithCommandLine(m_dir.string());
        return !viewers.empty();
    }));
    for (int pid : viewers)
        kill(pid, SIGTERM);
    // The write below may only come once the processes are gone; until then the pipe is still open
    // at the other end and the message could succeed.
    ASSERT_TRUE(dbgtest::WaitProcessesEnded(viewers));
    EXPECT_EQ(Message(h, 1, L"after"), 0);
    Delete(h);
    Unload();
    // The library reports its own errors in the log qv_debug_sdk. The codes looked for are errno
    // values in hex: 0x20 is 32, EPIPE, and 0x68 is 104, ECONNRESET.
    const std::string own = Narrow(ReadBytes(LogFile("qv_debug_sdk")), 2);
    // The closed end shows as a broken pipe or, when the viewer's end went with unread data, a reset.
    EXPECT_TRUE(own.find("] ERROR : write console. 00000020\r\n") != std::string::npos ||
                own.find("] ERROR : write console. 00000068\r\n") != std::string::npos)
        << own;
}

TEST_F(DbgLibrary, MissingViewerLeavesPipesClosed) {
    Load(Viewer::None);
    // With no viewer program, an own console fails at creation. A shared console still gives a
    // valid handle, and the failure shows only when a message returns 0.
    EXPECT_EQ(Create(L"own", QDBG_MODE_OWN_CONSOLE, 0, nullptr), nullptr);
    QDBG_HANDLE shared = Create(L"shared", QDBG_MODE_SHARED_CONSOLE, 0, nullptr);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(Message(shared, 1, L"nobody listens"), 0);
    QDBG_HANDLE h = Create(L"dbg", QDBG_MODE_DEBUGGER, 0, nullptr);
    ASSERT_NE(h, nullptr);
    // A refused change of mode must leave the object in the mode it had.
    EXPECT_EQ(SetMode(h, QDBG_MODE_OWN_CONSOLE), 0);
    EXPECT_EQ(GetMode(h), QDBG_MODE_DEBUGGER);
    Delete(shared);
    Delete(h);
}

TEST_F(DbgLibrary, ViewerThatNeverConnectsDoesNotHoldUpLoading) {
    Load(Viewer::StandInNeverConnects);
    // The wait for the connection is bounded (a couple of seconds), not endless.
    EXPECT_LT(m_loadTime, 30s);
    QDBG_HANDLE shared = Create(L"shared", QDBG_MODE_SHARED_CONSOLE, 0, nullptr);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(Message(shared, 1, L"x"), 0);
    // The stand-in that never connected was stopped at once.
    EXPECT_TRUE(dbgtest::WaitNoProcessWith(m_dir.string()));
    Delete(shared);
}

TEST_F(DbgLibrary, RealViewerEndsWithTheLibrary) {
    Load(Viewer::Real);
    QDBG_HANDLE h = Create(L"eng", QDBG_MODE_SHARED_CONSOLE, 7, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Message(h, 3, L"hello"), 1);
    // Shows that the viewer really runs while the library is loaded; otherwise the wait at the end
    // would prove nothing.
    EXPECT_FALSE(dbgtest::ProcessesWithCommandLine(m_dir.string()).empty());
    Delete(h);
    Unload();
    EXPECT_TRUE(dbgtest::WaitNoProcessWith(m_dir.string()));
}

TEST_F(DbgLibrary, LogFileLinesInEveryFormat) {
    Load(Viewer::None);
    // Every line of the library's own object lands in its log too; ours go to "fmt".
    QDBG_HANDLE h = Create(L"eng", QDBG_MODE_LOG_FILE, 0, L"fmt");
    ASSERT_NE(h, nullptr);
    // Digits shown as 9.
    const std::vector<std::string> patterns = {
        "[9999/99/99 99:99:99.999] x",
        "[9999/99/99] x",
        "[99:99:99.999] x",
        "[9999/99/99 99:99:99.999] <eng> x",
        "[9999/99/99] <eng> x",
        "[99:99:99.999] <eng> x",
        "<eng> x",
        "x",
    };
    // The format number is the index into the patterns: 0 to 2 give date and time, date, or time,
    // 3 to 5 add the name, 6 has the name only and 7 the bare text.
    for (int f = 0; f < 8; ++f) {
        ASSERT_EQ(SetFormat(h, f), 1);
        EXPECT_EQ(GetFormat(h), f);
        EXPECT_EQ(Message(h, 1, L"x"), 1);
    }
    // The setter accepts 8, but a message then returns 0 and adds no line, so the count below
    // stays at eight lines plus the appended one.
    ASSERT_EQ(SetFormat(h, 8), 1);
    EXPECT_EQ(Message(h, 1, L"format 8 writes nothing"), 0);
    Delete(h);

    // A second object with the same log name the same day appends.
    QDBG_HANDLE again = Create(L"eng2", QDBG_MODE_LOG_FILE, 7, L"fmt");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Message(again, 1, L"appended"), 1);
    Delete(again);

    const auto bytes = ReadBytes(LogFile("fmt"));
    ASSERT_GE(bytes.size(), 2u);
    // The byte order mark of UTF-16LE stands once, at the start. A second one written on reopening
    // would read as a question mark before "appended".
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    const std::string text = Narrow(bytes, 2);
    std::vector<std::string> lines;
    // Each step moves past one CR LF, so text left over without a line end fails the check inside
    // the loop.
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 9u);
    for (int f = 0; f < 8; ++f)
        EXPECT_EQ(DigitsAsNine(lines[f]), patterns[f]) << f;
    EXPECT_EQ(lines[8], "appended");
    // The library's own object keeps its daily log in the same folder.
    EXPECT_TRUE(fs::exists(LogFile("qv_debug_sdk")));
}

TEST_F(DbgLibrary, FormattedAndTraceLines) {
    Load(Viewer::None);
    QDBG_HANDLE h = Create(L"eng", QDBG_MODE_LOG_FILE, 7, L"trace");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Format(h, 3, L"MSG: %ls %ls %d", L"Create Object Start", L"QISPCPUSDK_CreateObject", 42), 1);
    EXPECT_EQ(Trace(h, 1, L"ISPVAR", L"SetROI", 7, L"value %d", 5), 1);
    Delete(h);
    const auto bytes = ReadBytes(LogFile("trace"));
    // The formatted message ends with one CR LF. The trace line has the class, function and line
    // number in front and ends with two, which leaves an empty line.
    EXPECT_EQ(Narrow(bytes, 2),
              "MSG: Create Object Start QISPCPUSDK_CreateObject 42\r\n(ISPVAR::SetROI::7) value 5\r\n\r\n");
}

TEST_F(DbgLibrary, NameTextAndHandleLimits) {
    Load(Viewer::None);
    const std::wstring name127(127, L'n');
    const std::wstring name128(128, L'n');
    const std::wstring log259(259, L'l');
    const std::wstring log260(260, L'l');
    // Each limit is tested on both sides: 127 characters pass as a name and 128 do not, 259 pass
    // as a log name and 260 do not. A null name is refused, while a null log name is allowed.
    QDBG_HANDLE h = Create(name127.c_str(), QDBG_MODE_DEBUGGER, 7, nullptr);
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(Create(name128.c_str(), QDBG_MODE_DEBUGGER, 7, nullptr), nullptr);
    EXPECT_EQ(Create(nullptr, QDBG_MODE_DEBUGGER, 7, nullptr), nullptr);
    QDBG_HANDLE withLog = Create(L"a", QDBG_MODE_DEBUGGER, 7, log259.c_str());
    EXPECT_NE(withLog, nullptr);
    // The length of the log name is checked even in debugger mode, where no log file is written.
    EXPECT_EQ(Create(L"a", QDBG_MODE_DEBUGGER, 7, log260.c_str()), nullptr);

    QDBG_HANDLE file = Create(L"lim", QDBG_MODE_LOG_FILE, 7, L"limits");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Message(file, 1, std::wstring(512, L'a').c_str()), 1);
    // Text that is too long is refused whole, not cut: the file read below holds the 512 letters a
    // and nothing of b or c.
    EXPECT_EQ(Message(file, 1, std::wstring(513, L'b').c_str()), 0);
    EXPECT_EQ(Format(file, 1, std::wstring(513, L'c').c_str()), 0);
    Delete(file);
    const std::string text = Narrow(ReadBytes(LogFile("limits")), 2);
    EXPECT_EQ(text, std::string(512, 'a') + "\r\n");

    // Handles differ even for objects made back to back.
    QDBG_HANDLE a = Create(L"a", QDBG_MODE_DEBUGGER, 0, nullptr);
    QDBG_HANDLE b = Create(L"b", QDBG_MODE_DEBUGGER, 0, nullptr);
    EXPECT_NE(a, b);

    // Unknown and deleted handles.
    Delete(a);
    // A deleted handle and a null one must behave alike. The getters answer 4 and 8, each one past
    // the last mode and the last writing format, and the setters and messages return 0.
    for (QDBG_HANDLE unknown : {a, static_cast<QDBG_HANDLE>(nullptr)}) {
        EXPECT_EQ(GetMode(unknown), 4);
        EXPECT_EQ(GetFormat(unknown), 8);
        EXPECT_EQ(SetFormat(unknown, 1), 0);
        EXPECT_EQ(SetMode(unknown, 0), 0);
        EXPECT_EQ(Message(unknown, 1, L"x"), 0);
    }
    Delete(a); // again: nothing happens
    Delete(b);
    Delete(h);
    Delete(withLog);
}

TEST_F(DbgLibrary, SetOutputModeMovesBetweenSinks) {
    Load(Viewer::None);
    QDBG_HANDLE h = Create(L"eng", QDBG_MODE_DEBUGGER, 7, L"moves");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Message(h, 1, L"to the debugger"), 1);
    // A log name given at creation does not make a file by itself; the name is kept until the
    // object is switched to log file mode.
    EXPECT_FALSE(fs::exists(LogFile("moves")));
    ASSERT_EQ(SetMode(h, QDBG_MODE_LOG_FILE), 1);
    EXPECT_EQ(GetMode(h), QDBG_MODE_LOG_FILE);
    EXPECT_EQ(Message(h, 1, L"to the file"), 1);
    ASSERT_EQ(SetMode(h, QDBG_MODE_DEBUGGER), 1);
    // Returns 1 because the debugger mode took the text; the file must still hold only the one
    // line sent between the two switches.
    EXPECT_EQ(Message(h, 1, L"not in the file"), 1);
    Delete(h);
    EXPECT_EQ(Narrow(ReadBytes(LogFile("moves")), 2), "to the file\r\n");
}

TEST_F(DbgLibrary, SystemMessagesAndMemoryQueries) {
    Load(Viewer::None);
    wchar_t text[128];
    ASSERT_EQ(SysMessage(2, 0, 128, text), 1); // ENOENT
    EXPECT_EQ(std::wstring(text), L"No such file or directory");
    // The size counts the terminating zero, so 6 leaves room for five characters of the message.
    ASSERT_EQ(SysMessage2(2, 0, 6, text), 1);
    EXPECT_EQ(std::wstring(text), L"No su");
    EXPECT_EQ(SysMessage(987654, 0, 128, text), 0);
    wchar_t* allocated = nullptr;
    // With allocate set, the last argument is really the address of a pointer, hence the cast. The
    // size may be 0, and the caller releases the text with free.
    ASSERT_EQ(SysMessage(13, 1, 0, reinterpret_cast<wchar_t*>(&allocated)), 1); // EACCES
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::wstring(allocated), L"Permission denied");
    std::free(allocated);

    static const char kConstant[] = "read-only data";
    int local = 0;
    struct Case {
        const void* address;
        int readable;
        int writable;
    };
    // A stack variable can be read and written, a static constant lies in memory that can only be
    // read, and null allows neither.
    for (const Case& c : {Case{&local, 1, 1}, Case{kConstant, 1, 0}, Case{nullptr, 0, 0}}) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(IsReadable(c.address), c.readable);
        EXPECT_EQ(IsWritable(c.address), c.writable);
    }
}

TEST_F(DbgLibrary, LinesFromManyThreadsStayWhole) {
    Load(Viewer::StandIn);
    QDBG_HANDLE file = Create(L"mt", QDBG_MODE_LOG_FILE, 6, L"threads");
    QDBG_HANDLE pipe = Create(L"mt", QDBG_MODE_SHARED_CONSOLE, 7, nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(pipe, nullptr);
    constexpr int kThreads = 6;
    constexpr int kLines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                // The run of x goes from 40 to 220 characters, so neighbouring lines differ in
                // length and a mix of two would show. The longest text has 238 characters, well
                // under the limit of 512.
                const std::wstring text = L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(i) + L" " +
                                          std::wstring(static_cast<std::size_t>(40 + (i % 7) * 30), L'x');
                Message(file, 1, text.c_str());
                Message(pipe, 1, text.c_str());
            }
        });
    }
    for (auto& th : threads)
        th.join();
    Delete(file);
    Delete(pipe);
    Unload();
    ASSERT_TRUE(dbgtest::WaitNoProcessWith(m_dir.string()));

    // After the first " x" nothing but x may follow, so a piece of another thread's line inside
    // this one is found.
    auto wholeLine = [](const std::string& line) {
        const auto x = line.find(" x");
        return line.rfind("thread ", 0) == 0 && x != std::string::npos &&
               line.find_first_not_of('x', x + 1) == std::string::npos;
    };
    const std::string text = Narrow(ReadBytes(LogFile("threads")), 2);
    int lines = 0;
    for (std::size_t at = 0; at < text.size(); ++lines) {
        const auto end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        ASSERT_EQ(line.rfind("<mt> ", 0), 0u) << line;
        ASSERT_TRUE(wholeLine(line.substr(5))) << line;
        at = end + 2;
    }
    // Six threads with 150 lines each make 900, so a lost or doubled line fails even when all the
    // others are whole.
    EXPECT_EQ(lines, kThreads * kLines);

    // The pipe: a run of whole records, each header followed by exactly its line.
    const auto bytes = ReadBytes(m_dir / "out" / "qv_global.bin");
    int records = 0;
    for (std::size_t at = 0; at < bytes.size(); ++records) {
        ASSERT_LE(at + 8, bytes.size());
        ASSERT_EQ(bytes[at], 0x56);
        const std::size_t length = bytes[at + 4] | bytes[at + 5] << 8;
        const std::vector<unsigned char> body(bytes.begin() + static_cast<long>(at + 8),
                                              bytes.begin() + static_cast<long>(at + 8 + length - 2));
        std::string line = Narrow(body, 0);
        ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
        ASSERT_TRUE(wholeLine(line.substr(0, line.size() - 2))) << line;
        at += 8 + length - 2;
    }
    EXPECT_EQ(records, kThreads * kLines);
}

TEST(DbgExports, ExactlyTheInterfaceNames) {
    const std::string command = std::string("nm -D --defined-only '") + QV_DBG_LIBRARY + "'";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char address[64], type[8], name[400];
        // Only code symbols, strong or weak, are compared. The field widths leave room for the
        // terminating zero in each buffer.
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3 && (type[0] == 'T' || type[0] == 'W'))
            names.push_back(name);
    }
    // A failing nm is reported here and not as a puzzling difference in the names.
    ASSERT_EQ(pclose(p), 0);
    // Sorting makes the order of nm's output irrelevant; a name added to the list below must be
    // put in its sorted place.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {
        "QDBGSDK_CreateObject",         "QDBGSDK_DebugOutputFormat", "QDBGSDK_DebugOutputMessage",
        "QDBGSDK_DebugOutputTraceInfo", "QDBGSDK_DeleteObject",      "QDBGSDK_GerneralFormatMessage",
        "QDBGSDK_GetOutputFormat",      "QDBGSDK_GetOutputMode",     "QDBGSDK_IsReadableMemory",
        "QDBGSDK_IsWritableMemory",     "QDBGSDK_SetOutputFormat",   "QDBGSDK_SetOutputMode",
        "QDBGSDK_WinsockFormatMessage",
    };
    EXPECT_EQ(names, expected);
}

TEST(DbgLoading, AProgramLoadingTheLibraryEndsAndLeavesNoViewer) {
    // The probe's standard output reaches its end only when no viewer holds it open.
    const auto run = dbgtest::RunToEnd({QV_DBG_LOAD_PROBE, QV_DBG_LIBRARY});
    ASSERT_TRUE(run.finished) << "standard output left open: " << run.output;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "loaded\nunloaded\n");
    // The probe loads the library from its build location, so there is no private folder to search
    // for; its process id tells its viewers from those of other programs.
    EXPECT_TRUE(dbgtest::WaitNoProcessWith("qv_dbg-" + std::to_string(run.pid) + "-"));
}

} // namespace
