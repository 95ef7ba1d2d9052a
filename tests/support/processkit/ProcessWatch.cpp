// Test helpers around child processes.
#include "processkit/ProcessWatch.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Finds processes through /proc, waits for them to end, and runs a program while collecting its
// standard output. The two waits poll against a steady-clock deadline rather than call waitpid, so
// they also work for processes that are not children of the caller. Pids found by command line can
// be handed to the wait for ended processes, which judges by process state instead. No state is
// kept between calls.
extern char** environ;

namespace dbgtest {

// Takes one snapshot, so a process started during the scan may be missed. An empty text matches
// every process that can be read.
std::vector<int> ProcessesWithCommandLine(const std::string& text) {
    std::vector<int> pids;
    DIR* proc = opendir("/proc");
    if (!proc)
        return pids;
    while (dirent* e = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Skips entries that are not pids, and this process, whose own command line may hold the
        // text.
        if (*end != '\0' || pid <= 0 || pid == getpid())
            continue;
        // A process may end while its command line is read (ESRCH): it simply does not count.
        std::string cmd;
        const int fd = open((std::string("/proc/") + e->d_name + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            cmd.append(buf, static_cast<std::size_t>(n));
        close(fd);
        // The kernel separates arguments with null bytes; as spaces, a text such as "prog --x" can
        // match across two of them.
        for (char& c : cmd)
            if (c == '\0')
                c = ' ';
        if (cmd.find(text) != std::string::npos)
            pids.push_back(static_cast<int>(pid));
    }
    closedir(proc);
    return pids;
}

// Gone, or a zombie: its files are closed. An exiting process loses its command line before it
// closes its files, so an empty command line alone does not mean its sockets are closed.
static bool ProcessEnded(int pid) {
    const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0)
        return true;
    buf[n] = '\0';
    // The name in parentheses may itself hold spaces or a ')', so the last one is searched: in "42
    // (a) b) S 1" the state is the S two characters after it.
    const char* paren = std::strrchr(buf, ')');
    return !paren || paren[1] == '\0' || paren[2] == 'Z' || paren[2] == 'X';
}

bool WaitProcessesEnded(const std::vector<int>& pids, std::chrono::seconds limit) {
    // One deadline for the whole list, not one per pid.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (int pid : pids)
        while (!ProcessEnded(pid)) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    return true;
}

bool WaitNoProcessWith(const std::string& text, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (ProcessesWithCommandLine(text).empty())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

RunResult RunToEnd(const std::vector<std::string>& argv, std::chrono::seconds limit) {
    RunResult result;
    int fds[2];
    // Close-on-exec keeps the pipe ends out of other programs started meanwhile; a stray write end
    // would hold back the end of output. The copy made by dup2 loses the flag and stays open in
    // the child.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    // posix_spawn takes non-const pointers; this copy owns the characters and outlives the call.
    std::vector<std::string> copy = argv;
    for (auto& a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, read would never report the end of output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return result;
    }
    result.pid = pid;
    const auto end = std::chrono::steady_clock::now() + limit;
    bool eof = false;
    while (!eof && std::chrono::steady_clock::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        // Waits in slices of 100 ms so the deadline is looked at again even when the program is
        // silent.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            result.output.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            eof = true;
    }
    close(fds[0]);
    int status = 0;
    // Without the kill, waitpid would wait for a program that may never end.
    if (!eof)
        kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    result.finished = eof;
    // A program ended by a signal, including the kill above, has no exit status and reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace dbgtest
