// What the update check and the updater share once files are downloaded: the version comparison,
// starting a program, and copying a verified file into place.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ftp {

// The updater's program file, beside the main program and in the download folder.
inline constexpr const char* kUpdaterFileName = "fennrick";

// Pieces of a dotted version: the text between dots; a trailing dot adds nothing, two dots in a row
// give an empty piece.
std::vector<std::string> SplitVersion(const std::string& version);

enum class VersionOrder {
    BadFormat, // either version is not four pieces
    NotNewer,  // equal or older
    Newer,
};

// Compares the four numbers (each piece's leading digits, 0 when none) from the first to the fourth.
VersionOrder CompareVersion(const std::string& current, const std::string& newVersion);

// Starts a program with an argument vector, never through a shell, in a process group of its own so
// it outlives the caller; its process id, or -1 (with the error number in `error` when given).
pid_t Spawn(const std::filesystem::path& program, const std::vector<std::string>& args, int* error = nullptr);

// Copies `src` over `dst` through a temporary file beside `dst` renamed at the end, so `dst` is either
// the old or the whole new file; the new file gets `mode`. `why` gets the reason of a failure, a
// sentence.
bool InstallCopy(const std::filesystem::path& src, const std::filesystem::path& dst, mode_t mode,
                 std::string* why = nullptr);

// A lock of this user's own: an flock on a file in $XDG_RUNTIME_DIR/fennrick (else the download folder),
// held while the object lives. A file that is not this user's regular file is never used.
class UserLock {
public:
    enum class State {
        Held,        // this object holds the lock
        Busy,        // another process holds it
        Unavailable, // no lock could be had (see Problem())
    };
    explicit UserLock(const std::string& name);
    ~UserLock();
    UserLock(const UserLock&) = delete;
    UserLock& operator=(const UserLock&) = delete;

    State GetState() const { return m_state; }
    const std::filesystem::path& File() const { return m_file; }
    const std::string& Problem() const { return m_problem; }

    static std::filesystem::path FileFor(const std::string& name);

private:
    std::filesystem::path m_file;
    int m_fd = -1;
    State m_state = State::Unavailable;
    std::string m_problem;
};

// The lock that the main program and the updater both take while an installer runs.
inline constexpr const char* kInstallLockName = "install.lock";
// How long an installer may run before it counts as hung and is stopped.
inline constexpr std::chrono::milliseconds kInstallerBound = std::chrono::minutes(15);
// How long a hung installer gets to end after SIGTERM before SIGKILL.
inline constexpr std::chrono::milliseconds kInstallerStopGrace = std::chrono::seconds(3);

struct InstallerOutcome {
    enum class Kind {
        Finished,   // exit status 0
        NotStarted, // the program could not be started (missing, not executable, noexec folder)
        Failed,     // a non-zero exit status or a signal
        Hung,       // still running after the bound: stopped with its process group
        Busy,       // another installer runs under the install lock: this one was not started
        Abandoned,  // the waiting was stopped; the installer was left running
    };
    Kind kind = Kind::NotStarted;
    pid_t pid = -1;
    int status = 0;     // the exit status (Failed by a status) or the signal number
    std::string reason; // what went wrong, for the log and the user; empty when finished
};

// Starts an installer under the install lock (never two at once) and waits for it at most `bound`; an
// installer still running then is stopped with its process group. `stop`, asked now and then, ends
// the wait early and leaves the installer running. `spawn` starts it (Spawn when empty; its error
// number, when it fails, in the last argument).
using SpawnFn = std::function<pid_t(const std::filesystem::path&, const std::vector<std::string>&, int* error)>;
InstallerOutcome RunInstallerProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     std::chrono::milliseconds bound, const std::function<bool()>& stop = {},
                                     const SpawnFn& spawn = {});

// Quiet file checks of the download and installation folders: no exceptions, failures are plain results.
bool IsRegularFile(const std::filesystem::path& p);
void RemoveQuietly(const std::filesystem::path& p);

} // namespace ftp
