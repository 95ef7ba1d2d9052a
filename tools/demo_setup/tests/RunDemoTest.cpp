// `make run` as a newcomer meets it: the demo script on a build folder of its own, the simulated
// camera on a loopback address, Mirelux showing the Demo group's camera, then everything ended.
#include "testkit/ExeDir.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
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

using namespace std::chrono_literals;
using qvtest::TempDir;

std::size_t Count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

// The script in a process group of its own, so that the test can end it with every program it
// started, whatever state the run is left in.
class DemoRun {
public:
    DemoRun() {
        // A build folder holding the programs: Mirelux copied, so that its data files, settings and
        // log land here and not in the build it comes from.
        const fs::path from = qvtest::ExeDir();
        fs::create_directories(Bin());
        fs::copy_file(from / "mirelux", Bin() / "mirelux");
        for (const char* name :
             {"camsim", "gen_camera_data", "demo_setup", "ResourceDLL_x64.so", "Language_eng_x64.so"})
            fs::create_symlink(from / name, Bin() / name);
        // Private home and desktop folders: nothing of the user's own settings is read or written.
        for (const char* dir : {"home", "config", "cache", "data", "runtime"})
            fs::create_directories(m_root.Path() / dir);
        ::chmod((m_root.Path() / "runtime").c_str(), 0700);
    }
    ~DemoRun() {
        if (m_pid > 0) {
            ::kill(-m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    DemoRun(const DemoRun&) = delete;
    DemoRun& operator=(const DemoRun&) = delete;

    fs::path Bin() const { return m_root.Path() / "build" / "bin"; }
    fs::path CamsimLog() const { return m_root.Path() / "camsim.log"; }
    std::string Output() const { return TempDir::Read(m_root.Path() / "output.txt"); }
    std::string MireluxLog() const {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        char name[32];
        std::strftime(name, sizeof name, "%Y%m%dLog.txt", &local);
        return TempDir::Read(Bin() / "Log" / name);
    }

    bool Start(const std::string& address) {
        const std::string script = std::string(QV_SOURCE_DIR) + "/scripts/run-demo.sh";
        std::vector<std::string> argv{"/bin/bash", script, (m_root.Path() / "build").string()};
        const fs::path& r = m_root.Path();
        const std::vector<std::string> set{"HOME=" + (r / "home").string(),
                                           "XDG_CONFIG_HOME=" + (r / "config").string(),
                                           "XDG_CACHE_HOME=" + (r / "cache").string(),
                                           "XDG_DATA_HOME=" + (r / "data").string(),
                                           "XDG_RUNTIME_DIR=" + (r / "runtime").string(),
                                           "QT_QPA_PLATFORM=offscreen",
                                           "CAMSIM_ADDR=" + address,
                                           "CAMSIM_LOG=" + CamsimLog().string()};
        std::vector<std::string> env = set;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            bool replaced = false;
            for (const auto& s : set)
                replaced = replaced || entry.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0;
            if (!replaced)
                env.push_back(entry);
        }
        std::vector<char*> cargv, cenv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (auto& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = (r / "output.txt").string();
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, r.c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        pid_t pid = -1;
        if (posix_spawn(&pid, cargv[0], &actions, &attr, cargv.data(), cenv.data()) != 0)
            pid = -1;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        m_pid = pid;
        return pid > 0;
    }

    // True once `done` holds; the bound only ends a broken run.
    template <class Pred>
    bool WaitFor(Pred done) const {
        const auto end = std::chrono::steady_clock::now() + 180s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

    // Ends the run as Ctrl-C in the terminal does: the signal reaches the script and every program
    // of its group. The script's exit code, or -1 when it did not end.
    int Terminate() {
        ::kill(-m_pid, SIGTERM);
        int status = 0;
        const bool ended = WaitFor([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; });
        if (!ended)
            return -1;
        m_group = m_pid;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // True when no program of the run's group is left.
    bool GroupGone() const {
        return WaitFor([&] { return ::kill(-m_group, 0) == -1 && errno == ESRCH; });
    }

private:
    TempDir m_root{"qv_demo_"};
    pid_t m_pid = -1;
    pid_t m_group = -1;
};

} // namespace

TEST(RunDemo, TheMainCommandShowsTheSimulatedCameraWithoutTheUpdater) {
    DemoRun run;
    // An address of its own, so that a demo the user runs on the default one is left alone.
    const int n = int(::getpid());
    const std::string address = "127.83." + std::to_string(n / 250 % 250 + 1) + "." + std::to_string(n % 250 + 1);
    ASSERT_TRUE(run.Start(address));

    // The Demo group opens and its screen asks the simulated camera for its stream.
    const bool streaming = run.WaitFor([&] {
        const std::string out = run.Output();
        return out.find("[ 0 ] Camera Connect OK.") != std::string::npos &&
               out.find("[ 0 ] < 11. RecvStream Thread Start > OK") != std::string::npos &&
               TempDir::Read(run.CamsimLog()).find("id=33 ") != std::string::npos;
    });
    EXPECT_TRUE(streaming) << run.Output();
    const std::string output = run.Output();
    EXPECT_NE(output.find("simulated camera on " + address + ":15001"), std::string::npos) << output;
    // One start, with no update check that could hand the program to the updater.
    const std::string log = run.MireluxLog();
    EXPECT_EQ(Count(log, "##### Mirelux Start! #####"), 1u) << log;
    EXPECT_NE(log.find("[ UPDATER_HELPER ] No update mode."), std::string::npos) << log;
    EXPECT_EQ(log.find("[ UPDATER_HELPER ] Update mode."), std::string::npos) << log;
    EXPECT_EQ(log.find("##### Mirelux End! #####"), std::string::npos) << log;

    EXPECT_EQ(run.Terminate(), 0) << run.Output();
    EXPECT_TRUE(run.GroupGone());
    EXPECT_NE(run.MireluxLog().find("##### Mirelux End! #####"), std::string::npos);
}
