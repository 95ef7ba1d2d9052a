// The program run as a process from a folder of its own, the way a user starts it.
#include "testkit/ExeDir.h"
#include "testkit/TempDir.h"
#include "testkit/WaitFor.h"

#include <gtest/gtest.h>

#include <QDate>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Folder = qvtest::TempDir;

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Checks that each needle appears in a later line than the one before it.
::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& needles) {
    std::size_t at = 0;
    for (const auto& needle : needles) {
        while (at < lines.size() && lines[at].find(needle) == std::string::npos)
            ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing or out of order: " << needle;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

bool Contains(const std::vector<std::string>& lines, const std::string& needle) {
    for (const auto& l : lines)
        if (l.find(needle) != std::string::npos)
            return true;
    return false;
}

// An installed copy of the program: the executable copied (so the folder beside the program is
// this one), the interface libraries and palette data as asked.
class Install {
public:
    Install(bool resources, bool language, bool palette) {
        const fs::path bin = qvtest::ExeDir();
        fs::copy_file(bin / "mirelux", m_dir.Path() / "mirelux");
        if (resources)
            fs::create_symlink(bin / "ResourceDLL_x64.so", m_dir.Path() / "ResourceDLL_x64.so");
        if (language)
            fs::create_symlink(bin / "Language_eng_x64.so", m_dir.Path() / "Language_eng_x64.so");
        if (palette)
            std::ofstream(m_dir.Path() / "colormap.bin") << "palette";
        // The working directory is elsewhere and holds a palette file that must not be used.
        std::ofstream(m_cwd.Path() / "colormap.bin") << "palette";
    }

    // Starts the program; stderr goes to a file in the working folder.
    pid_t Start(const std::vector<std::string>& args) {
        std::vector<std::string> argv{(m_dir.Path() / "mirelux").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string err = (m_cwd.Path() / "stderr.txt").string();
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, m_cwd.Path().c_str());
        std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen"};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("QT_QPA_PLATFORM=", 0) != 0)
                env.emplace_back(*e);
        std::vector<char*> cenv;
        for (auto& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        m_pid = pid;
        return pid;
    }

    // Exit code, or -1 when it did not end within a generous bound (then it is killed).
    int Wait() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        while (std::chrono::steady_clock::now() < limit) {
            const pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return -1;
    }

    int Run(const std::vector<std::string>& args) {
        if (Start(args) < 0)
            return -2;
        return Wait();
    }

    ~Install() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }

    std::vector<std::string> Log() const {
        const QDate d = QDate::currentDate();
        char name[32];
        std::snprintf(name, sizeof name, "%.4d%.2d%.2dLog.txt", d.year(), d.month(), d.day());
        return SplitLines(ReadFile(m_dir.Path() / "Log" / name));
    }
    std::vector<std::string> Trace() const { return SplitLines(ReadFile(m_cwd.Path() / "stderr.txt")); }
    std::string ErrText() const { return ReadFile(m_cwd.Path() / "stderr.txt"); }
    const fs::path& Dir() const { return m_dir.Path(); }
    const fs::path& Cwd() const { return m_cwd.Path(); }

private:
    Folder m_dir;
    Folder m_cwd;
    pid_t m_pid = -1;
};

const std::vector<std::string> kStartLines = {
    "#######################################",
    "##### Mirelux Start! #####",
    "[ INIT ] [S] ResourceDLL Load OK.",
    "[ INIT ] [S] Language ResourceDLL Load OK.",
};
const std::vector<std::string> kEndLines = {"##### Mirelux End! #####", "#####################################"};

} // namespace

TEST(MireluxProcess, StartsFromItsOwnFolderAndQuitsCleanlyOnRequest) {
    Install install(true, true, true);
    ASSERT_EQ(install.Run({"--qv-quit-after-start"}), 0);

    const auto log = install.Log();
    std::vector<std::string> order = kStartLines;
    order.insert(order.end(), kEndLines.begin(), kEndLines.end());
    EXPECT_TRUE(InOrder(log, order));
    EXPECT_TRUE(InOrder(log, {"< ForQuitTHREAD > Start.", "< ForQuitTHREAD > Close.", "##### Mirelux End! #####"}));
    EXPECT_TRUE(InOrder(log, {"< FSCheckTHREAD > Start.", "< FSCheckTHREAD > Break Signal.", "< FSCheckTHREAD > Close.",
                              "##### Mirelux End! #####"}));
    ASSERT_FALSE(log.empty());
    const std::string& first = log.front(); // "[hh:mm:ss] " then the text
    ASSERT_GE(first.size(), 11u);
    EXPECT_TRUE(first[0] == '[' && first[3] == ':' && first[6] == ':' && first[9] == ']') << first;
    EXPECT_EQ(first.substr(10), " " + std::string(39, '#'));

    const auto trace = install.Trace();
    EXPECT_TRUE(
        InOrder(trace, {"[ CMireluxApp::UpdateCheck ] Start.", "[ CMireluxApp::UpdateCheck ] End.",
                        "[ CMireluxApp::ExitInstance ] Start.", "[ EXIT ] WaitForObj ForQuitThread - Start",
                        "[ EXIT ] WaitForObj ForQuitThread - End", "[ EXIT ] WaitForObj FreeSpaceCheckThread - Start",
                        "[ EXIT ] WaitForObj FreeSpaceCheckThread - End", "[ CMireluxApp::ExitInstance ] End."}));
    // Missing settings are written back with their defaults beside the program.
    EXPECT_NE(ReadFile(install.Dir() / "Config.ini").find("LANGUAGE=eng"), std::string::npos);
    EXPECT_FALSE(fs::exists(install.Cwd() / "Log"));
    // Nothing of the start creates objects across threads.
    EXPECT_EQ(install.ErrText().find("in a different thread"), std::string::npos) << install.ErrText();
}

// SIGTERM (a logout), SIGINT (Ctrl+C) and SIGHUP (its terminal closed) each end it as its window's
// close does, whether the window is already up or still on its way; told so while the start's warning
// box is open (no palette data), the start ends as the box's OK would end it.
TEST(MireluxProcess, TerminateSignalEndsItLikeClosingTheWindow) {
    struct Case {
        int signal;
        bool palette;
        const char* told; // the trace line after which the signal comes
        int exitCode;
    };
    const Case cases[] = {
        {SIGTERM, true, "[ CMireluxApp::UpdateCheck ] End.", 0},
        {SIGINT, true, "[ CMireluxApp::UpdateCheck ] End.", 0},
        {SIGHUP, true, "[ CMireluxApp::UpdateCheck ] End.", 0},
        // The handler is installed before anything is logged; the box opens right after this line.
        {SIGTERM, false, "[ INIT ] [S] Language ResourceDLL Load OK.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(::strsignal(c.signal)) + (c.palette ? "" : " at the start's warning"));
        Install install(true, true, c.palette);
        const pid_t pid = install.Start({});
        ASSERT_GT(pid, 0);
        qvtest::WaitFor([&] { return Contains(install.Trace(), c.told); }, std::chrono::seconds(120));
        ASSERT_TRUE(Contains(install.Trace(), c.told));
        ASSERT_EQ(kill(pid, c.signal), 0);
        EXPECT_EQ(install.Wait(), c.exitCode) << install.ErrText();
        const auto log = install.Log();
        EXPECT_TRUE(InOrder(log, {"##### Mirelux Start! #####", "##### Mirelux End! #####"}));
        EXPECT_TRUE(Contains(install.Trace(), "[ CMireluxApp::ExitInstance ] End."));
        if (c.palette) {
            // Both workers end between start and end; which of the two logs first is up to the scheduler.
            EXPECT_TRUE(
                InOrder(log, {"##### Mirelux Start! #####", "< ForQuitTHREAD > Close.", "##### Mirelux End! #####"}));
            EXPECT_TRUE(
                InOrder(log, {"##### Mirelux Start! #####", "< FSCheckTHREAD > Close.", "##### Mirelux End! #####"}));
        }
    }
}

TEST(MireluxProcess, MissingPaletteDataBesideTheProgramStopsTheStart) {
    struct Case {
        bool resources, language;
        std::vector<std::string> log;
        std::string box;
    };
    const Case cases[] = {
        {true,
         true,
         {"[ INIT ] [S] ResourceDLL Load OK.", "[ INIT ] [S] Language ResourceDLL Load OK."},
         "[ DEV ] MessageBox [ The palette data file"},
        // Without the language library the text is empty; without the resource library the
        // program goes on with its own (empty) resources.
        {false,
         false,
         {"[ INIT ] [E] ResourceDLL Load Fail.", "[ INIT ] [E] Language ResourceDLL Load Fail. [Language_eng_x64.so]"},
         "[ DEV ] MessageBox [  ]"},
    };
    for (const auto& c : cases) {
        Install install(c.resources, c.language, false);
        EXPECT_EQ(install.Run({"--qv-quit-after-start"}), 1);
        const auto log = install.Log();
        std::vector<std::string> order{"##### Mirelux Start! #####"};
        order.insert(order.end(), c.log.begin(), c.log.end());
        order.insert(order.end(), kEndLines.begin(), kEndLines.end());
        EXPECT_TRUE(InOrder(log, order)) << c.box;
        EXPECT_FALSE(Contains(log, "< ForQuitTHREAD > Start."));
        const auto trace = install.Trace();
        EXPECT_TRUE(Contains(trace, c.box)) << c.box;
        // No quit handshake before the events exist.
        EXPECT_FALSE(Contains(trace, "[ EXIT ] WaitForObj ForQuitThread - Start"));
        EXPECT_TRUE(Contains(trace, "[ EXIT ] WaitForObj FreeSpaceCheckThread - End"));
    }
}

// "colormap.bin" beside the program that is there but is no file to read: a pipe (which the start
// must not wait on), a link to a device and a folder each stop the start with what it is.
TEST(MireluxProcess, PaletteDataThatIsNoRegularFileIsToldWhatItIs) {
    struct Case {
        const char* kind;
        std::string reason;
    } const cases[] = {{"pipe", "It is a pipe, not a file."},
                       {"device", "It is a device, not a file."},
                       {"folder", "It is a folder, not a file."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Install install(true, true, false);
        const fs::path palette = install.Dir() / "colormap.bin";
        const std::string kind = c.kind;
        if (kind == "pipe")
            ASSERT_EQ(::mkfifo(palette.c_str(), 0644), 0) << std::strerror(errno);
        else if (kind == "device")
            fs::create_symlink("/dev/zero", palette);
        else
            fs::create_directory(palette);
        EXPECT_EQ(install.Run({"--qv-quit-after-start"}), 1);
        const std::string box = "[ DEV ] MessageBox [ The palette data file \"colormap.bin\" is beside the program, "
                                "but it is not a regular file that can be read. " +
                                c.reason + " Mirelux cannot start. ]";
        EXPECT_TRUE(Contains(install.Trace(), box)) << install.ErrText();
        EXPECT_FALSE(Contains(install.Trace(), "was not found"));
        EXPECT_FALSE(Contains(install.Log(), "< ForQuitTHREAD > Start."));
    }
}
