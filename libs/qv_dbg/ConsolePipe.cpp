// Console pipe: a SOCK_SEQPACKET socket (message boundaries, no SIGPIPE) in a private folder.
#include "ConsolePipe.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qvdbg {
namespace {

constexpr auto kConnectWait = std::chrono::milliseconds(2000);
// Used for each waiting stage of Reap, so a child that ignores everything costs about two of these
// before SIGKILL.
constexpr auto kExitWait = std::chrono::milliseconds(1000);

// Only an absolute folder that this process can write to and enter is taken; otherwise the socket
// folder goes under /tmp.
std::string RuntimeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg == '/' && access(xdg, W_OK | X_OK) == 0)
        return xdg;
    return "/tmp";
}

bool EnvIs(const char* name, const char* value) {
    const char* v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

// A terminal window only for an interactive desktop session: never under CI or for a process that
// asked for no windows (the tests run with the offscreen platform).
std::string TerminalEmulator() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland))
        return {};
    if (std::getenv("CI") || EnvIs("QT_QPA_PLATFORM", "offscreen"))
        return {};
    for (const char* candidate : {"/usr/bin/x-terminal-emulator", "/usr/bin/xterm"})
        if (access(candidate, X_OK) == 0)
            return candidate;
    return {};
}

// Output of a detached viewer: a terminal of ours opened afresh, or nothing; never our own pipes.
std::string DetachedOutput() {
    for (int fd : {STDERR_FILENO, STDOUT_FILENO}) {
        if (isatty(fd)) {
            char name[PATH_MAX];
            if (ttyname_r(fd, name, sizeof name) == 0)
                return name;
        }
    }
    return "/dev/null";
}

bool ChildGone(pid_t pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    // ECHILD: someone else in the process reaped it already; never signal a pid that may be reused.
    return r == pid || (r < 0 && errno == ECHILD);
}

// Escalates in stages: up to 1000 ms for a voluntary exit (skipped with stopNow), SIGTERM and up
// to another 1000 ms, then SIGKILL and a blocking wait. A pid of -1 means there is no child;
// passing it on to kill would signal every process we may signal.
void Reap(pid_t pid, bool stopNow) {
    if (pid <= 0)
        return;
    if (!stopNow) {
        const auto end = std::chrono::steady_clock::now() + kExitWait;
        while (std::chrono::steady_clock::now() < end) {
            if (ChildGone(pid))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    kill(pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + kExitWait;
    while (std::chrono::steady_clock::now() < end) {
        if (ChildGone(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

pid_t StartViewer(const std::string& pipePath, const std::string& viewerName) {
    const std::string viewer = LibraryDirectory() + "/qv_console";
    if (access(viewer.c_str(), X_OK) != 0)
        return -1;
    std::vector<std::string> args;
    const std::string terminal = TerminalEmulator();
    if (!terminal.empty()) {
        args = {terminal, "-e"};
    }
    args.push_back(viewer);
    args.push_back(pipePath);
    args.push_back("QV_DEBUG_MESSAGE");
    args.push_back(viewerName);
    // argv points into the strings of args, so args must be complete before this loop and
    // unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string output = terminal.empty() ? DetachedOutput() : "/dev/null";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child: standard output must be open before it is
    // duplicated onto standard error, and only then is everything from descriptor 3 up closed.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A spawned program inherits blocked and ignored signals. An empty mask and default actions
    // make sure that the SIGTERM from Reap works whatever the host program has set up.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Makes one path component of any name: "a/b" becomes "a_b" and ".." becomes "_..". The cut at 60
// bytes helps the full path to fit in a socket address.
std::string SafeFileName(const std::string& name) {
    std::string out;
    for (char c : name)
        out += (c == '/' || c == '\0') ? '_' : c;
    if (out.empty() || out == "." || out == "..")
        out = "_" + out;
    return out.substr(0, 60);
}

} // namespace

std::string LibraryDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LibraryDirectory), &info) == 0 || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved))
        return {};
    std::string path = resolved;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool ConsolePipe::Open(const std::string& pipeName, const std::string& viewerName) {
    Close();
    // A private folder per pipe: no other user can reach it and parallel processes never meet.
    std::string folder = RuntimeFolder() + "/qv_dbg-" + std::to_string(getpid()) + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so folder holds the real name afterwards.
    if (!mkdtemp(folder.data()))
        return false;
    const std::string path = folder + "/" + SafeFileName(pipeName);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminating zero must fit too: with the 108 bytes of sun_path on Linux, the longest
    // accepted path has 107.
    if (path.size() >= sizeof addr.sun_path) {
        rmdir(folder.c_str());
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // The socket listens before the viewer is started, so the viewer can connect as soon as it
    // runs.
    bool ok = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              listen(listener, 1) == 0;
    pid_t viewer = -1;
    int fd = -1;
    if (ok) {
        viewer = StartViewer(path, viewerName);
        ok = viewer > 0;
    }
    if (ok) {
        // Bounded wait: a viewer that cannot start or connect must not hold up the loading program.
        const auto end = std::chrono::steady_clock::now() + kConnectWait;
        while (fd < 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            // Waits in slices of at most 50 ms, so that a viewer that has died is noticed soon and
            // not only after the full 2000 ms.
            pollfd p{listener, POLLIN, 0};
            const int n = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
            if (n > 0)
                fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            else if (n < 0 && errno != EINTR)
                break;
            // ChildGone may have reaped the viewer, so its pid is forgotten here and the Reap
            // below leaves it alone.
            if (fd < 0 && ChildGone(viewer)) {
                viewer = -1;
                break;
            }
        }
    }
    if (listener >= 0)
        close(listener);
    // The name is needed only for connecting; an accepted connection lives on without it. The
    // socket goes first because rmdir removes only an empty folder.
    unlink(path.c_str());
    rmdir(folder.c_str());
    if (fd < 0) {
        // Covers each failure above: viewer is -1 if none was started or it has already gone,
        // otherwise it is still running and is told to stop at once.
        Reap(viewer, true);
        return false;
    }
    const timeval sendLimit{1, 0}; // a stalled viewer delays a line by at most this
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
    m_fd = fd;
    m_viewer = viewer;
    return true;
}

int ConsolePipe::Write(const void* data, std::size_t size) {
    if (m_fd < 0)
        return EBADF;
    for (;;) {
        const ssize_t n = send(m_fd, data, size, MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(size))
            return 0;
        // A signal before anything was sent restarts the call; other errors go back to the caller
        // as errno values, and a short count as EIO.
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 ? errno : EIO;
    }
}

void ConsolePipe::Close() {
    if (m_fd >= 0) {
        // Ends the connection itself, even if another process holds a copy of the descriptor, so
        // the viewer sees the end before Reap starts waiting for it.
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        m_fd = -1;
    }
    // Does nothing when no viewer is recorded, which lets Open and the destructor call Close on a
    // pipe that is already closed.
    Reap(m_viewer, false);
    m_viewer = -1;
}

} // namespace qvdbg
