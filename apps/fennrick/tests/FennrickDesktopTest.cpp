// The updater on a desktop of its own, taken away by another client in the middle of an update: its
// window destroyed, or its connection to the window system killed. What offscreen cannot show: the
// program as started by the main program, a real X server and window manager, a slow update server.
#include "common/ftp/UpdateRelease.h"
#include "platform/sys/LocalTime.h"
#include "ftpserver/FtpTestServer.h"
#include "ftpserver/TestSigningKey.h"
#include "testkit/ExeDir.h"
#include "testkit/TempDir.h"
#include "xvfbkit/XvfbDesktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using qvtest::TempDir;
using qvtest::xvfb::Child;
using qvtest::xvfb::Desktop;
using testsupport::FtpServerOptions;
using testsupport::FtpTestServer;
using testsupport::TestSigningKey;

namespace {

// The updater always asks the update server's own port; each test process gets a loopback address of its own.
constexpr std::uint16_t kUpdatePort = 16000;
// Long enough for an ASan build to start, wait its first pause, connect and stop; a run that goes on
// with its window gone takes the whole slow download (15 s and more) and then installs.
constexpr auto kEndBound = 12s;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes, mode_t mode) {
    std::filesystem::create_directories(p.parent_path());
    TempDir::Write(p, bytes);
    ::chmod(p.c_str(), mode);
}

std::vector<std::filesystem::path> FallbackFolders(const std::filesystem::path& tmp) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(tmp, ec))
        if (e.path().filename().string().rfind("fennrick-", 0) == 0)
            found.push_back(e.path());
    return found;
}

// The processes named `comm` that this process has adopted: as the nearest subreaper it becomes the
// parent of what a child started and left behind once that child has ended, running or ended itself.
std::vector<pid_t> Adopted(const std::string& comm) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(e.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || stat.substr(open + 1, close - open - 1) != comm)
            continue;
        char state = 0;
        pid_t parent = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid())
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// Waits for the adopted processes named `comm` to end and reaps them; how many there were.
std::size_t ReapAdopted(const std::string& comm) {
    const std::vector<pid_t> pids = Adopted(comm);
    for (const pid_t pid : pids)
        ::waitpid(pid, nullptr, 0);
    return pids.size();
}

// Some of the update file has reached the download folder: the download runs.
bool Downloading(const std::filesystem::path& tmp) {
    std::error_code ec;
    for (const auto& folder : FallbackFolders(tmp))
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            if (e.path().filename().string().find("setup.run") != std::string::npos && e.path().extension() != ".sig" &&
                std::filesystem::file_size(e.path(), ec) > 0)
                return true;
    return false;
}

class FennrickDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = Desktop::MissingTools(); !missing.empty())
            GTEST_SKIP() << "not installed: " << missing;
        // What the updater starts outlives it: adopted here, it shows whether anything was started.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        desktop = std::make_unique<Desktop>(1024, 768);
        ASSERT_TRUE(desktop->Ready()) << desktop->ServerLog();
        key = std::make_unique<TestSigningKey>(base.Path());
        ASSERT_TRUE(key->Ok());

        // The updater runs from the installation folder, beside the stand-in main program that notes how
        // it was started; its log goes to the folder's "Log".
        std::error_code ec;
        std::filesystem::create_directories(install);
        std::filesystem::create_hard_link(qvtest::ExeDir() / "fennrick", install / "fennrick", ec);
        if (ec)
            std::filesystem::copy_file(qvtest::ExeDir() / "fennrick", install / "fennrick");
        WriteFile(install / "mirelux", "#!/bin/sh\necho \"$@\" >> '" + (base / "mirelux-started").string() + "'\n",
                  0755);
        std::filesystem::create_directories(base / "tmp");

        // A loopback address of this process's own, so the fixed port is free.
        const pid_t pid = ::getpid();
        for (int attempt = 0; attempt < 20 && !server; ++attempt) {
            const int n = pid + attempt * 7919;
            FtpServerOptions options;
            options.host = "127.73." + std::to_string(1 + n % 250) + "." + std::to_string(1 + (n / 250) % 250);
            options.port = kUpdatePort;
            options.throttle = 200000; // the 3 MB installer takes some 15 s
            auto candidate = std::make_unique<FtpTestServer>(options);
            if (candidate->Start())
                server = std::move(candidate);
        }
        ASSERT_TRUE(server) << "no loopback address with port 16000 free";

        // A signed installer that notes it ran; its comment makes it 3 MB.
        const std::string installer = "#!/bin/sh\ntouch '" + (base / "installer-ran").string() + "'\nexit 0\n#" +
                                      std::string(3000000, 'x') + "\n";
        server->PutFile("update/setup.run", installer);
        ASSERT_TRUE(key->Sign(server->Root() / "update" / "setup.run"));
        server->PutFile("MLX", "[VERSION]\nVER=1.2.3.5\nPATH=/update/\nINSTALL_TYPE=1\nFILE_NAME=setup.run\n"
                               "[RELEASE]\n" +
                                   ftp::ReleaseLine("setup.run", server->Root() / "update" / "setup.run") + "\n");
        ASSERT_TRUE(key->Sign(server->Root() / "MLX"));
        WriteFile(base / "config" / "mirelux" / "update.ini",
                  "[UPDATE]\nUSER=" + server->User() + "\nPASSWORD=" + server->Password() +
                      "\nPUBLIC_KEY=" + key->PublicKeyBase64() + "\nALLOW_PLAIN_FTP=" + server->Host() + "\n",
                  0600);
        // Neither a cache nor a runtime folder of the user's own: the run downloads into a private folder
        // of its own in the temporary folder.
        WriteFile(base / "not-a-folder", "a regular file", 0600);
    }

    // Starts the updater as the main program does, and waits for its window.
    unsigned long StartUpdater() {
        EXPECT_TRUE(desktop->Launch(updater,
                                    {(install / "fennrick").string(), "MLX", "3814709", "eng", "1.2.3.4",
                                     (install / "mirelux").string(), server->Host()},
                                    base / "fennrick-output.txt",
                                    {{"HOME", (base / "not-a-folder").string()},
                                     {"XDG_CACHE_HOME", ""},
                                     {"XDG_RUNTIME_DIR", ""},
                                     {"XDG_STATE_HOME", ""},
                                     {"XDG_CONFIG_HOME", (base / "config").string()},
                                     {"TMPDIR", (base / "tmp").string()}}));
        const auto windows = desktop->WindowsOf(updater.Pid());
        EXPECT_EQ(windows.size(), 1u) << updater.Output();
        return windows.empty() ? 0 : windows.front();
    }

    void TearDown() override {
        updater.Kill();
        ReapAdopted("mirelux");
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    std::string LogText() const {
        std::string text;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(install / "Log", ec))
            text += TempDir::Read(e.path());
        return text;
    }

    TempDir base{"fennrick-desktop-"};
    const std::filesystem::path install = base / "suite";
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<TestSigningKey> key;
    std::unique_ptr<FtpTestServer> server;
    Child updater;
};

// Another client takes the updater's window away (destroys it, or kills its connection to the window
// system), or a signal tells it to end, during the first pause or in the middle of the download. The run
// ends as a close request ends it: the updater is gone within a bound, without a crash; nothing is
// installed; the private download folder goes with the run. After a window taken away the main program
// comes back as after a close; after a signal (a logout, a shutdown) nothing is started at all.
TEST_F(FennrickDesktopTest, WindowTakenAwayByAnotherClientEndsTheRunAsACloseDoes) {
    struct Case {
        const char* what;
        bool duringDownload; // else during the first pause, right after the window came up
        bool killClient;     // XKillClient; else XDestroyWindow
        int signal = 0;      // in place of either: told to end by this signal
    };
    const Case cases[] = {
        {"window destroyed during the download", true, false},
        {"window destroyed during the first pause", false, false},
        {"connection killed during the download", true, true},
        {"connection killed during the first pause", false, true},
        // Told to end (a logout's SIGTERM, Ctrl+C, its terminal closing), the run ends as its cancel does.
        {"SIGTERM during the download", true, false, SIGTERM},
        {"SIGINT during the download", true, false, SIGINT},
        {"SIGHUP during the download", true, false, SIGHUP},
        {"SIGTERM during the first pause", false, false, SIGTERM},
    };
    const std::filesystem::path tmp = base / "tmp";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(base / "mirelux-started");
        std::filesystem::remove_all(install / "Log");
        const unsigned long window = StartUpdater();
        ASSERT_NE(window, 0u);
        if (c.duringDownload) {
            ASSERT_TRUE(WaitFor([&] { return Downloading(tmp); }, 30s)) << updater.Output();
            EXPECT_TRUE(desktop->Screenshot(qvtest::ExeDir().parent_path() / "artifacts" / "fennrick" /
                                            "desktop-downloading.png"));
        }
        if (c.signal) {
            EXPECT_EQ(0, ::kill(updater.Pid(), c.signal));
        } else {
            EXPECT_TRUE(c.killClient ? desktop->KillClient(window) : desktop->DestroyWindow(window));
        }

        ASSERT_TRUE(updater.WaitExit(kEndBound)) << "the run went on without its window\n" << updater.Output();
        const std::string output = updater.Output();
        EXPECT_LT(updater.ExitCode().value_or(255), 128) << "ended by a signal\n" << output;
        if (c.signal) {
            EXPECT_EQ(0, updater.ExitCode().value_or(-1)) << output;
        }
        EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
        EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
        EXPECT_EQ(output.find("double free"), std::string::npos) << output;
        EXPECT_EQ(output.find("bad argument"), std::string::npos) << output;
        const std::string log = LogText();
        if (c.signal) {
            // Nothing was started: no process of the stand-in main program was left by the updater.
            EXPECT_EQ(ReapAdopted("mirelux"), 0u);
            EXPECT_FALSE(std::filesystem::exists(base / "mirelux-started")) << TempDir::Read(base / "mirelux-started");
            EXPECT_NE(log.find("] [ Fennrick ] Ended by signal " + std::to_string(c.signal) +
                               " before the update finished; nothing is installed and nothing is started."),
                      std::string::npos)
                << log;
        } else {
            // The main program comes back unchanged, once.
            EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(base / "mirelux-started"); }, 10s)) << output;
            EXPECT_EQ(ReapAdopted("mirelux"), 1u);
            EXPECT_EQ(TempDir::Read(base / "mirelux-started"), "updater_pass\n");
            EXPECT_NE(log.find("] [ Fennrick ] Closed before the update finished; nothing is installed."),
                      std::string::npos)
                << log;
        }
        EXPECT_FALSE(std::filesystem::exists(base / "installer-ran")) << "no installer runs";
        const auto left = FallbackFolders(tmp);
        EXPECT_TRUE(left.empty()) << left.front();
        EXPECT_NE(log.find("] [ Fennrick ] Updater - Close #####"), std::string::npos) << log;
    }
}

// A box at start: the command-line error box (two arguments), or "It is already running." (another run
// holds the user's lock). Told to end while it is open, by each of the three signals, the updater ends
// within a bound with the exit status its box's OK gives, starts nothing and logs its close.
TEST_F(FennrickDesktopTest, AnEndSignalWithAStartBoxOpenEndsIt) {
    // One lock for both runs: a runtime folder of the user's own.
    const std::filesystem::path runtime = base / "run";
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const std::map<std::string, std::string> env = {
        {"HOME", (base / "not-a-folder").string()},      {"XDG_CACHE_HOME", ""},
        {"XDG_RUNTIME_DIR", runtime.string()},           {"XDG_STATE_HOME", ""},
        {"XDG_CONFIG_HOME", (base / "config").string()}, {"TMPDIR", (base / "tmp").string()}};
    struct Case {
        const char* box;
        bool secondRun; // else a bad command line
        int signal;
    };
    const Case cases[] = {
        {"argument error", false, SIGTERM}, {"argument error", false, SIGINT}, {"argument error", false, SIGHUP},
        {"already running", true, SIGTERM}, {"already running", true, SIGINT}, {"already running", true, SIGHUP},
    };
    Child first;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + ", " + ::strsignal(c.signal));
        std::filesystem::remove_all(install / "Log");
        if (c.secondRun && !first.Running()) {
            // The preview runs until it is closed, holding the lock.
            ASSERT_TRUE(
                desktop->Launch(first, {(install / "fennrick").string(), "test"}, base / "first-output.txt", env));
            ASSERT_EQ(desktop->WindowsOf(first.Pid()).size(), 1u) << first.Output();
        }
        const std::vector<std::string> argv =
            c.secondRun
                ? std::vector<std::string>{(install / "fennrick").string(), "MLX",         "3814709", "eng", "1.2.3.4",
                                           (install / "mirelux").string(),  server->Host()}
                : std::vector<std::string>{(install / "fennrick").string(), "a", "b"};
        ASSERT_TRUE(desktop->Launch(updater, argv, base / "fennrick-output.txt", env));
        ASSERT_EQ(desktop->WindowsOf(updater.Pid(), 30s, "^Fennrick$").size(), 1u) << "no box\n" << updater.Output();
        if (c.signal == SIGTERM) {
            EXPECT_TRUE(desktop->Screenshot(
                qvtest::ExeDir().parent_path() / "artifacts" / "fennrick" /
                (std::string("desktop-start-box-") + (c.secondRun ? "running" : "arguments") + ".png")));
        }
        ASSERT_EQ(::kill(updater.Pid(), c.signal), 0);
        ASSERT_TRUE(updater.WaitExit(kEndBound)) << "the box held the updater\n" << updater.Output();
        const std::string output = updater.Output();
        EXPECT_EQ(updater.ExitCode().value_or(-1), 0) << output;
        EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
        EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
        EXPECT_EQ(ReapAdopted("mirelux"), 0u) << "nothing is started";
        if (!c.secondRun) {
            const std::string log = LogText();
            EXPECT_NE(log.find("] [ Fennrick ] Init read argument fail."), std::string::npos) << log;
            EXPECT_NE(log.find("] [ Fennrick ] Updater - Close #####"), std::string::npos) << log;
        }
    }
    EXPECT_TRUE(first.Running()) << "the first run goes on\n" << first.Output();
    first.Stop();
    EXPECT_FALSE(std::filesystem::exists(base / "mirelux-started"));
}

} // namespace
