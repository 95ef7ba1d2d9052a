/*
 * Runs an installer as a child process under a per-user lock and a time limit, next to helpers
 * that compare versions and copy files into place. RunInstallerProcess takes the lock, starts the
 * child, polls for its end and, when the time is up, stops its whole process group. The lock is a
 * local object there, so it covers start and wait and goes with the return. Failures come back as
 * kinds, error numbers or sentences for the caller to show.
 */
#include "common/ftp/UpdateInstall.h"

#include "common/IniFile.h"
#include "common/ftp/UpdateSettings.h"
#include "platform/sys/UserFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace ftp {

// Empty pieces between dots are kept, an empty last one is dropped: "1..2" gives three pieces,
// while "1.2.3.4." gives four and so still passes CompareVersion's count.
std::vector<std::string> SplitVersion(const std::string& version) {
    std::vector<std::string> parts;
    std::string rest = version;
    for (;;) {
        const auto dot = rest.find('.');
        if (dot == std::string::npos) {
            if (!rest.empty())
                parts.push_back(rest);
            break;
        }
        parts.push_back(rest.substr(0, dot));
        rest.erase(0, dot + 1);
    }
    return parts;
}

VersionOrder CompareVersion(const std::string& current, const std::string& newVersion) {
    const auto cur = SplitVersion(current);
    const auto upd = SplitVersion(newVersion);
    if (cur.size() != 4 || upd.size() != 4)
        return VersionOrder::BadFormat;
    // Each piece as the profile functions read numbers: its leading number, 0 when there is none.
    for (std::size_t i = 0; i < 4; ++i) {
        const int a = ini::ToInt(cur[i]);
        const int b = ini::ToInt(upd[i]);
        if (b > a)
            return VersionOrder::Newer;
        if (b < a)
            break;
    }
    return VersionOrder::NotNewer;
}

pid_t Spawn(const std::filesystem::path& program, const std::vector<std::string>& args, int* error) {
    std::vector<std::string> all;
    all.push_back(program.string());
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of `all`, which must stay unchanged until the spawn; the
    // list has to end with a null.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 makes the child the leader of a new group numbered like its pid, so a signal to -pid
    // reaches its descendants too and not this process.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    // posix_spawn returns its error number rather than setting errno; an empty path is reported as
    // ENOENT without a try.
    const int rc = program.empty() ? ENOENT : posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (error)
        *error = rc;
    return rc == 0 ? pid : -1;
}

// Two processes exclude each other just when they arrive at the same file here, so both need the
// same environment and name.
std::filesystem::path UserLock::FileFor(const std::string& name) {
    // A folder of this user's own: a foreseeable name in a shared folder could be taken by another account.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        const std::filesystem::path folder = std::filesystem::path(runtime) / "fennrick";
        if (EnsurePrivateFolder(folder))
            return folder / name;
    }
    return UpdateDownloadFolder() / name;
}

UserLock::UserLock(const std::string& name) : m_file(FileFor(name)) {
    // Close-on-exec matters for the lock: a child that inherited the descriptor would keep the
    // lock held after this process had closed its own.
    m_fd = ::open(m_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        m_problem = std::string("it cannot be opened (") + std::strerror(errno) + ")";
        return;
    }
    // A lock file of another account is never used: it could hold this one back for good.
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        m_problem = "it is not this user's";
    } else if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        // The open descriptor is what holds the lock, so this way out keeps it; the other outcomes
        // close it below.
        m_state = State::Held;
        return;
    } else if (errno == EWOULDBLOCK) {
        m_state = State::Busy;
    } else {
        m_problem = std::string("it cannot be locked (") + std::strerror(errno) + ")";
    }
    ::close(m_fd);
    m_fd = -1;
}

// Closing gives the lock up. The file stays, because removing it could let two processes lock
// different files under one name.
UserLock::~UserLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

std::string EndText(int status) {
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
    return "status " + std::to_string(status);
}

// Uses the largest unit that divides evenly: 600000 ms is "10 min", 90000 is "90 s", 1500 is "1500
// ms".
std::string DurationText(std::chrono::milliseconds d) {
    const auto ms = d.count();
    if (ms % 60000 == 0)
        return std::to_string(ms / 60000) + " min";
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

enum class Wait { Ended, Lost, Stopped, TimedOut };

// Waits at most `bound` for the child to end; Lost when it is no child of this process to wait for.
Wait WaitForEnd(pid_t pid, std::chrono::milliseconds bound, const std::function<bool()>& stop, int& status) {
    constexpr auto kPoll = std::chrono::milliseconds(20);
    // The steady clock keeps the limit unaffected by changes of the system time.
    const auto until = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // The child's end is looked at before the stop request and the limit, so a child that has
        // ended is reported as ended even when time is up. On Ended it is also reaped, and its pid
        // must not be waited for again.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return Wait::Ended;
        if (r < 0 && errno != EINTR)
            return Wait::Lost;
        if (stop && stop())
            return Wait::Stopped;
        if (std::chrono::steady_clock::now() >= until)
            return Wait::TimedOut;
        std::this_thread::sleep_for(kPoll);
    }
}

} // namespace

InstallerOutcome RunInstallerProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     std::chrono::milliseconds bound, const std::function<bool()>& stop,
                                     const SpawnFn& spawn) {
    using Kind = InstallerOutcome::Kind;
    InstallerOutcome out;
    UserLock lock(kInstallLockName);
    if (lock.GetState() == UserLock::State::Busy) {
        out.kind = Kind::Busy;
        out.reason = "another update is being installed right now";
        return out;
    }
    // Without a usable lock file the installer still runs: the folder is private, so that is a broken
    // environment rather than a second installer.
    int error = 0;
    // A replacement for Spawn must also make the child the leader of its own group, since the
    // signals below go to -pid.
    out.pid = spawn ? spawn(program, args, &error) : Spawn(program, args, &error);
    if (out.pid < 0) {
        out.kind = Kind::NotStarted;
        out.reason = "the installer could not be started";
        if (error != 0)
            out.reason += " (" + std::string(std::strerror(error)) + ")";
        return out;
    }
    int status = 0;
    switch (WaitForEnd(out.pid, bound, stop, status)) {
    case Wait::Ended:
        // Holds the exit code or the signal number: exit status 9 and signal 9 both give 9, and
        // just the reason tells them apart.
        out.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : status;
        out.kind = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Kind::Finished : Kind::Failed;
        if (out.kind == Kind::Failed)
            out.reason = "the installer ended with " + EndText(status);
        return out;
    case Wait::Lost:
        // Nothing is ever sent to a process this one cannot wait for.
        out.kind = Kind::Failed;
        out.reason = "the installer's end could not be watched";
        return out;
    case Wait::Stopped:
        // No signal is sent here: the child runs on, and the lock is released with the return.
        out.kind = Kind::Abandoned;
        out.reason = "the program ended while the installer was running";
        return out;
    case Wait::TimedOut: break;
    }
    // Hung: the whole process group goes, first asked, then forced.
    out.kind = Kind::Hung;
    out.reason = "the installer had not finished after " + DurationText(bound) + " and was stopped";
    ::kill(-out.pid, SIGTERM);
    // The empty stop function lets the grace period run in full. The group is killed even when the
    // leader ended in time, as others in it may remain.
    const bool ended = WaitForEnd(out.pid, kInstallerStopGrace, {}, status) == Wait::Ended;
    ::kill(-out.pid, SIGKILL); // what is left of its group
    // An ended child was already reaped by the wait above; otherwise this blocks until the killed
    // one is collected, so no zombie is left.
    if (!ended)
        while (::waitpid(out.pid, &status, 0) < 0 && errno == EINTR) {}
    return out;
}

// Writes to a temporary file and renames it over `dst` at the end, so `dst` is either the old file
// or the complete new one.
bool InstallCopy(const std::filesystem::path& src, const std::filesystem::path& dst, mode_t mode, std::string* why) {
    const auto fail = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    // Only a regular file is copied: a pipe or a device put in its place would never end the copy.
    platform::UserFile in = platform::UserFile::Open(src);
    if (!in.IsOpen())
        return fail(in.Error());
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    // "/opt/a/tool" gives "/opt/a/.tool.XXXXXX", and mkostemp puts the real name into `tmpl`.
    std::string tmpl = (dst.parent_path() / ("." + dst.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(std::string("No file can be made beside it: ") + std::strerror(errno) + ".");
    std::string problem;
    char buf[65536];
    while (problem.empty()) {
        ssize_t n = ::read(in.Fd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            problem = std::string("The file cannot be read: ") + std::strerror(errno) + ".";
        if (n <= 0)
            break;
        const char* p = buf;
        while (problem.empty() && n > 0) {
            // A write may take less than asked, so the loop goes on with the remainder. A result
            // of 0 sets no errno and is reported as a full disk.
            const ssize_t w = ::write(fd, p, static_cast<std::size_t>(n));
            if (w <= 0) {
                problem = std::string("Writing it failed: ") + std::strerror(w < 0 ? errno : ENOSPC) + ".";
                break;
            }
            p += w;
            n -= w;
        }
    }
    // mkostemp creates the file with mode 0600, so the wanted mode is set here. The sync comes
    // before the rename, lest a crash leave the new name on unwritten data.
    if (problem.empty() && (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0))
        problem = std::string("Writing it failed: ") + std::strerror(errno) + ".";
    // Closing can bring up a late write error; it stands first in the test so that the descriptor
    // is closed after earlier problems too.
    if (::close(fd) != 0 && problem.empty())
        problem = std::string("Writing it failed: ") + std::strerror(errno) + ".";
    if (problem.empty() && ::rename(tmpl.c_str(), dst.c_str()) != 0)
        problem = std::string("It cannot take the place of what is there: ") + std::strerror(errno) + ".";
    if (problem.empty())
        return true;
    ::unlink(tmpl.c_str());
    return fail(problem);
}

// A missing path or one that cannot be examined gives false instead of an exception; symbolic
// links are followed.
bool IsRegularFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// Failure is dropped, so callers that need the file gone must check for themselves.
void RemoveQuietly(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

} // namespace ftp
