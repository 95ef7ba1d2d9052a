// A desktop of its own for the few tests that must see what a window system does (stacking, placing,
// a window destroyed or a connection killed by another client): an Xvfb server with a window manager
// (openbox), the programs under test started on it as child processes, and the X tools (xdotool,
// xprop, ImageMagick's import) to act on and look at their windows as another client would.
// scripts/install-deps.sh installs the server and tools; a test stops everything it starts.
#pragma once

#include "testkit/ExeDir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace qvtest::xvfb {

using Clock = std::chrono::steady_clock;

// True when the program is on PATH (a developer machine may lack the X tools; CI installs them).
inline bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((std::filesystem::path(dir) / program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// The environment of this process with `changes` applied (an empty value removes the variable).
inline std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (!changes.contains(entry.substr(0, entry.find('='))))
            env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty())
            env.push_back(std::string(name).append("=").append(value));
    return env;
}

// A child process: its output (stdout and stderr) goes to a file; the destructor kills what still runs.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Kill(); }

    // Starts argv[0] (a path, or a name looked up on PATH) with the environment; false when it cannot start.
    bool Start(std::vector<std::string> argv, const std::vector<std::string>& env, std::filesystem::path outputFile) {
        Kill();
        m_outputFile = std::move(outputFile);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<std::string> envCopy = env;
        std::vector<char*> envp;
        for (auto& e : envCopy)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int rc = ::posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            m_pid = -1;
        m_status.reset();
        return rc == 0;
    }
    pid_t Pid() const { return m_pid; }
    bool Running() {
        Reap(false);
        return m_pid > 0;
    }
    // Waits at most `limit` for the process to end by itself; true when it did.
    bool WaitExit(std::chrono::milliseconds limit) {
        const auto end = Clock::now() + limit;
        while (Running() && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !Running();
    }
    // Once ended: the exit code, or 128 + the signal that ended it.
    std::optional<int> ExitCode() const { return m_status; }
    std::string Output() const {
        std::ifstream in(m_outputFile);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // SIGTERM, then SIGKILL if it has not ended within `grace`.
    void Stop(std::chrono::milliseconds grace = std::chrono::seconds(5)) {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        if (!WaitExit(grace))
            Kill();
    }
    void Kill() {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        Reap(true);
    }

private:
    void Reap(bool block) {
        if (m_pid <= 0)
            return;
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
        if (r == m_pid) {
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_pid = -1;
        }
    }

    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::filesystem::path m_outputFile;
};

// Runs a short command to its end (bounded) and hands back what it printed; empty on failure.
inline std::string RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           std::chrono::milliseconds limit = std::chrono::seconds(20), int* exitCode = nullptr) {
    const auto out = std::filesystem::temp_directory_path() / ("qv-xtool-" + std::to_string(::getpid()) + "-" +
                                                               std::to_string(Clock::now().time_since_epoch().count()));
    Child child;
    std::string text;
    if (child.Start(argv, env, out)) {
        child.WaitExit(limit);
        child.Kill();
        text = child.Output();
        if (exitCode)
            *exitCode = child.ExitCode().value_or(-1);
    } else if (exitCode) {
        *exitCode = -1;
    }
    std::error_code ec;
    std::filesystem::remove(out, ec);
    return text;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// An Xvfb server of the given size with openbox managing its windows.
class Desktop {
public:
    // The tools every desktop test needs; a test skips with this list when one is missing.
    static std::string MissingTools() {
        std::string missing;
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import"})
            if (!OnPath(tool))
                missing += std::string(missing.empty() ? "" : ", ") + tool;
        return missing;
    }

    Desktop(int width = 1280, int height = 1024) {
        m_dir = std::filesystem::temp_directory_path() / ("qv-xvfb-" + std::to_string(::getpid()) + "-" +
                                                          std::to_string(Clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(m_dir);
        if (!StartServer(width, height))
            return;
        m_wm.Start({"openbox", "--sm-disable", "--config-file", WriteOpenboxConfig().string()}, Env(),
                   m_dir / "wm.log");
        // The window manager is ready once it has set its check window on the root.
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end && m_wm.Running()) {
            if (RunTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, Env()).find("window id") != std::string::npos) {
                m_ready = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~Desktop() {
        m_wm.Stop(std::chrono::seconds(2));
        m_server.Stop(std::chrono::seconds(2));
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // True once the server and its window manager run.
    bool Ready() const { return m_ready; }
    std::string Display() const { return ":" + std::to_string(m_display); }
    const std::filesystem::path& Folder() const { return m_dir; }
    std::string ServerLog() const { return ReadFile(m_dir / "xvfb.log") + ReadFile(m_dir / "wm.log"); }

    // The environment a program on this desktop gets: DISPLAY, the xcb platform, plus `changes`.
    std::vector<std::string> Env(std::map<std::string, std::string> changes = {}) const {
        changes.emplace("DISPLAY", Display());
        changes.emplace("QT_QPA_PLATFORM", "xcb");
        changes.emplace("XAUTHORITY", "");
        return EnvironmentWith(changes);
    }

    // Starts a program of the build (beside the test program) or of PATH on this desktop.
    bool Launch(Child& child, std::vector<std::string> argv, const std::filesystem::path& outputFile,
                std::map<std::string, std::string> env = {}) const {
        if (!argv.empty() && argv[0].find('/') == std::string::npos &&
            std::filesystem::exists(qvtest::ExeDir() / argv[0]))
            argv[0] = (qvtest::ExeDir() / argv[0]).string();
        return child.Start(std::move(argv), Env(std::move(env)), outputFile);
    }

    // xdotool with arguments; its output.
    std::string Xdotool(std::vector<std::string> args, int* exitCode = nullptr) const {
        args.insert(args.begin(), "xdotool");
        return RunTool(args, Env(), std::chrono::seconds(20), exitCode);
    }

    // The visible top-level windows of a process (X window ids), waiting at most `limit` for one.
    std::vector<unsigned long> WindowsOf(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(30),
                                         const std::string& name = {}) const {
        std::vector<unsigned long> ids;
        const auto end = Clock::now() + limit;
        do {
            std::vector<std::string> args{"search", "--onlyvisible", "--pid", std::to_string(pid)};
            if (!name.empty()) {
                // Both the process and the name: xdotool's default takes either.
                args.push_back("--all");
                args.push_back("--name");
                args.push_back(name);
            }
            std::stringstream out(Xdotool(args));
            for (unsigned long id = 0; out >> id;)
                ids.push_back(id);
            if (!ids.empty())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (Clock::now() < end);
        return ids;
    }

    // The managed top-level windows from the bottom of the stack to its top, as the window manager
    // stacks them (its _NET_CLIENT_LIST_STACKING).
    std::vector<unsigned long> Stacking() const {
        const std::string out = RunTool({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}, Env());
        std::vector<unsigned long> ids;
        const auto hash = out.find('#');
        if (hash == std::string::npos)
            return ids;
        std::stringstream list(out.substr(hash + 1));
        for (std::string item; std::getline(list, item, ',');) {
            try {
                ids.push_back(std::stoul(item, nullptr, 16));
            } catch (const std::exception&) {}
        }
        return ids;
    }

    // The desktop's free area (its _NET_WORKAREA: the screen less any panels); nullopt when the window
    // manager set none.
    std::optional<Geometry> WorkArea() const {
        const std::string out = RunTool({"xprop", "-root", "_NET_WORKAREA"}, Env());
        const auto eq = out.find('=');
        if (eq == std::string::npos)
            return std::nullopt;
        Geometry g;
        char comma = 0;
        std::stringstream values(out.substr(eq + 1));
        if (!(values >> g.x >> comma >> g.y >> comma >> g.width >> comma >> g.height))
            return std::nullopt;
        return g;
    }

    // A window's place on the desktop and size (as the window manager placed it).
    std::optional<Geometry> GeometryOf(unsigned long window) const {
        const std::string out = Xdotool({"getwindowgeometry", "--shell", std::to_string(window)});
        Geometry g;
        int found = 0;
        std::stringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X")
                g.x = value, ++found;
            else if (key == "Y")
                g.y = value, ++found;
            else if (key == "WIDTH")
                g.width = value, ++found;
            else if (key == "HEIGHT")
                g.height = value, ++found;
        }
        if (found != 4)
            return std::nullopt;
        return g;
    }

    // The place of a window's own area on the desktop (inside the window manager's frame, if any).
    std::optional<Geometry> ClientGeometryOf(unsigned long window) const {
        const std::string out = RunTool({"xwininfo", "-id", std::to_string(window)}, Env());
        Geometry g;
        int found = 0;
        const std::pair<const char*, int*> keys[] = {{"Absolute upper-left X:", &g.x},
                                                     {"Absolute upper-left Y:", &g.y},
                                                     {"Width:", &g.width},
                                                     {"Height:", &g.height}};
        std::stringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            for (const auto& [key, value] : keys)
                if (const auto at = line.find(key); at != std::string::npos) {
                    *value = std::atoi(line.c_str() + at + std::strlen(key));
                    ++found;
                }
        if (found != 4)
            return std::nullopt;
        return g;
    }

    // The whole of a window as the desktop shows it: its own area and the window manager's frame
    // around it (the _NET_FRAME_EXTENTS it set: borders and title bar); nullopt before it set them.
    std::optional<Geometry> FrameGeometryOf(unsigned long window) const {
        const auto client = ClientGeometryOf(window);
        const std::string out = RunTool({"xprop", "-id", std::to_string(window), "_NET_FRAME_EXTENTS"}, Env());
        const auto eq = out.find('=');
        if (!client || eq == std::string::npos)
            return std::nullopt;
        int left = 0, right = 0, top = 0, bottom = 0;
        char comma = 0;
        std::stringstream values(out.substr(eq + 1));
        if (!(values >> left >> comma >> right >> comma >> top >> comma >> bottom))
            return std::nullopt;
        return Geometry{client->x - left, client->y - top, client->width + left + right, client->height + top + bottom};
    }

    // True when the window is mapped and all its ancestors are (xwininfo's "IsViewable"): what the
    // desktop can show of it.
    bool Viewable(unsigned long window) const {
        return RunTool({"xwininfo", "-id", std::to_string(window)}, Env()).find("Map State: IsViewable") !=
               std::string::npos;
    }
    // Maximises a window, or restores a maximised one, as the window manager's key does.
    bool ToggleMaximized(unsigned long window) const { return WindowManagerKey(window, "alt+F10"); }

    std::string WindowName(unsigned long window) const {
        std::string name = Xdotool({"getwindowname", std::to_string(window)});
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        return name;
    }

    // Destroys a window as another client does (XDestroyWindow).
    bool DestroyWindow(unsigned long window) const {
        int rc = -1;
        Xdotool({"windowclose", std::to_string(window)}, &rc);
        return rc == 0;
    }
    // Kills the X connection of the client that owns the window (XKillClient).
    bool KillClient(unsigned long window) const {
        int rc = -1;
        Xdotool({"windowkill", std::to_string(window)}, &rc);
        return rc == 0;
    }
    // Asks the window to close as its title bar's close button does (WM_DELETE_WINDOW): the window
    // manager's Alt+F4, typed on the real keyboard (a key sent to the window itself never reaches the
    // window manager's binding).
    bool CloseRequest(unsigned long window) const { return WindowManagerKey(window, "alt+F4"); }
    // The window activated, then `key` typed for the window manager's binding.
    bool WindowManagerKey(unsigned long window, const std::string& key) const {
        int activated = -1;
        Xdotool({"windowactivate", "--sync", std::to_string(window)}, &activated);
        int rc = -1;
        Xdotool({"key", "--clearmodifiers", key}, &rc);
        return activated == 0 && rc == 0;
    }

    // A PNG of the whole screen (to look at while writing a test, or to check pixels in).
    // Its folder is made first: import writes no file into a folder that is not there, and whether a
    // build's artifact folder exists yet depends on which test programs ran before.
    bool Screenshot(const std::filesystem::path& png) const {
        std::error_code ec;
        std::filesystem::create_directories(png.parent_path(), ec);
        int rc = -1;
        RunTool({"import", "-window", "root", png.string()}, Env(), std::chrono::seconds(20), &rc);
        return rc == 0 && std::filesystem::exists(png);
    }

    // The desktop's pixels as the screen shows them now (8-bit RGB, rows from the top); nullopt when
    // they could not be read.
    struct Pixels {
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;
        const unsigned char* At(int x, int y) const { return rgb.data() + (std::size_t(y) * width + x) * 3; }
    };
    std::optional<Pixels> Grab() const {
        const auto ppm = m_dir / "grab.ppm";
        int rc = -1;
        RunTool({"import", "-window", "root", "-depth", "8", "ppm:" + ppm.string()}, Env(), std::chrono::seconds(20),
                &rc);
        std::ifstream in(ppm, std::ios::binary);
        std::string magic;
        Pixels image;
        int maxValue = 0;
        if (rc != 0 || !(in >> magic >> image.width >> image.height >> maxValue) || magic != "P6" || maxValue != 255 ||
            image.width <= 0 || image.height <= 0)
            return std::nullopt;
        in.get(); // the one white space before the pixels
        image.rgb.resize(std::size_t(image.width) * std::size_t(image.height) * 3);
        if (!in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size())))
            return std::nullopt;
        return image;
    }

private:
    static std::string ReadFile(const std::filesystem::path& p) {
        std::ifstream in(p);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    bool StartServer(int width, int height) {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // -displayfd: the server picks a free display and writes its number, so tests never collide.
        std::vector<std::string> argv{
            "Xvfb",  "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
            "-auth", "/dev/null"};
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        const auto log = (m_dir / "xvfb.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            return false;
        }
        m_server.Adopt(pid);
        std::string number;
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char c = 0;
            if (::read(fds[0], &c, 1) != 1)
                break;
            if (c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty())
            return false;
        m_display = std::atoi(number.c_str());
        return true;
    }

    // openbox with its defaults but no desktop margins or decorations that tests would have to guess.
    std::filesystem::path WriteOpenboxConfig() const {
        auto path = m_dir / "rc.xml";
        std::ofstream(path) << R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy><center>yes</center></placement>
  <desktops><number>1</number></desktops>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
    <keybind key="A-F10"><action name="ToggleMaximize"/></keybind>
  </keyboard>
</openbox_config>
)";
        return path;
    }

    // Owns the server's pid (started above with its pipe) through the Child's stop and reap steps.
    class ServerProcess : public Child {
    public:
        void Adopt(pid_t pid) { m_adopted = pid; }
        void Stop(std::chrono::milliseconds grace) {
            if (m_adopted <= 0)
                return;
            ::kill(m_adopted, SIGTERM);
            const auto end = Clock::now() + grace;
            int status = 0;
            while (::waitpid(m_adopted, &status, WNOHANG) == 0) {
                if (Clock::now() > end) {
                    ::kill(m_adopted, SIGKILL);
                    ::waitpid(m_adopted, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            m_adopted = -1;
        }

    private:
        pid_t m_adopted = -1;
    };

    std::filesystem::path m_dir;
    ServerProcess m_server;
    Child m_wm;
    int m_display = -1;
    bool m_ready = false;
};

} // namespace qvtest::xvfb
