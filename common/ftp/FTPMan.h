// FTP client shared by the main program's update check and the updater: listings, lookups, verified downloads.
#pragma once

#include "common/ThreadSafety.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct FtpTransfer;

namespace platform {
class Event;
}

// A server file time, field for field as the listing gives it (no time-zone change).
struct _ftp_time_ {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
};

// One server folder entry.
struct _ftp_file_info_ {
    std::string path;       // full remote path, "/"-separated, beginning with "/"
    std::string name;       // the entry's own name
    std::uint64_t size = 0; // bytes
    int folder = 0;         // 1 folder, 0 file
    _ftp_time_ created;
    _ftp_time_ accessed;
    _ftp_time_ written;
    std::string raw; // the listing line as the server sent it
};

// Listings are keyed by full remote path, ordered by plain byte comparison.
using FtpFileMap = std::map<std::string, _ftp_file_info_>;

// Progress of a download, handed to the progress receiver after every block.
struct _ftp_progress_info_ {
    std::string fileName;       // name part of the remote file (empty for a single-file download)
    std::string localPath;      // local file being written
    std::uint64_t total = 0;    // bytes expected, over all files of a list download
    std::uint64_t received = 0; // bytes received so far, over all files
    int hours = 0;              // estimated time left
    int minutes = 0;
    int seconds = 0;
    int rate = 0;                 // bytes per second
    int percent = 0;              // received * 100 / total, truncated
    std::uint32_t fileNumber = 0; // 1-based number in a list download; 0 for a single file
    std::uint32_t elapsedMs = 0;  // how long the download has run, in milliseconds
};

// Working counters of a transfer; ticks are 32-bit millisecond ticks.
struct _ftp_progress_counters_ {
    std::string fileName;
    std::string localPath;
    std::uint32_t startTick = 0;
    std::uint32_t currentTick = 0;
    std::uint64_t total = 0;
    std::uint64_t received = 0;
    std::uint32_t fileNumber = 0;
};

class CFTPMan {
public:
    // Results of Connect.
    enum ConnectResult : int {
        CONNECT_INCOMPLETE = 1, // host missing or unusable, user or password empty, port 0 or too large
        CONNECT_SESSION_FAIL = 2,
        CONNECT_SERVER_FAIL = 3,
        CONNECT_OK = 4,
    };

    // Receives a copy of the progress record after every block written (on the transferring thread).
    using ProgressFn = std::function<void(const _ftp_progress_info_&)>;

    static constexpr std::size_t kReadBlock = 65536;
    static constexpr std::size_t kMaxPath = 1024; // paths this long or longer never enter a listing
    // A folder listing longer than this is not read: an update folder holds a handful of entries.
    static constexpr std::size_t kMaxListingBytes = std::size_t{1} << 20;

    // What made the last operation fail, beyond a server's reply (GetServerCode).
    enum class Failure {
        None,           // it succeeded, or the server's reply says why
        NotFound,       // the path is no file on the server
        Tls,            // the TLS handshake of the control connection failed (certificate refused, ...)
        NoAnswer,       // the server took the connection but left a request without an answer in time
        DataConnection, // no data connection could be made (passive reply not understood, TLS on it failed)
        TooLarge,       // a file or listing over its bound: nothing of it was kept
        Other,
    };

    static CFTPMan& GetInstance();

    CFTPMan();
    ~CFTPMan();
    CFTPMan(const CFTPMan&) = delete;
    CFTPMan& operator=(const CFTPMan&) = delete;

    // Settings, filled by the caller before Connect.
    void SetHost(const std::string& host);
    void SetUser(const std::string& user);
    void SetPassword(const std::string& password);
    void SetPort(std::uint32_t port);
    void SetUTF8Names(int on);
    void SetPassive(int on);
    // TLS is always tried when the server offers AUTH TLS; with this set a server without it is refused.
    void SetRequireTLS(bool on);
    // Extra certificate authorities (PEM) trusted for the server's certificate; empty = the system's.
    void SetCAFile(const std::filesystem::path& file);
    // Connect, wait-for-reply and stall limits of every operation.
    void SetTimeouts(std::chrono::seconds connect, std::chrono::seconds response, std::chrono::seconds stall);
    void SetProgressWindow(ProgressFn fn);

    // The two transfer events: a fresh stop event (not signalled) and done event (signalled),
    // both manual reset; or the caller's own. Logging out forgets them.
    void CreateTransferEvents();
    void SetTransferEvents(std::shared_ptr<platform::Event> stop, std::shared_ptr<platform::Event> done);
    bool HasTransferEvents() const;
    // Another thread asks the running listing or download to end; it then fails.
    void SetStopEvent();
    // Waits until no listing or download runs; true when none runs (always true without events).
    bool WaitTransferDone(std::chrono::milliseconds timeout);

    [[nodiscard]] int Connect();
    [[nodiscard]] bool IsConnected() const;
    void FTPLogout();

    // 1 listed, 0 failed (not connected, empty folder, folder not entered, listing broken or stopped).
    [[nodiscard]] int ListDirectory(const std::string& folder, FtpFileMap& map);
    // Each path's record into the map under its own path; paths that are no file share one entry with an empty path.
    int ListFiles(const std::vector<std::string>& paths, FtpFileMap& map);
    bool GetFileInfo(const std::string& path, _ftp_file_info_& info);
    [[nodiscard]] bool FileExists(const std::string& path);
    [[nodiscard]] bool GetRemoteFileSize(const std::string& path, std::uint64_t& size);
    [[nodiscard]] int GetFileSize(const std::string& path, std::uint64_t& size);

    // 1 only when the whole file arrived with its listed size and replaced the local file; 0 otherwise,
    // including a stop. The local file is untouched until the new one is complete. A file listed larger
    // than `maxBytes` is not fetched, and a transfer that runs past its listed size or the bound is
    // stopped there and its part removed.
    [[nodiscard]] int DownloadFile(const std::string& remotePath, const std::filesystem::path& localPath,
                                   std::uint64_t maxBytes);
    // The listed files into one folder under their name parts, each bounded by its entry of `maxBytes`
    // (one per path); all or nothing.
    [[nodiscard]] int DownloadFiles(const std::vector<std::string>& remotePaths,
                                    const std::filesystem::path& localFolder,
                                    const std::vector<std::uint64_t>& maxBytes);

    // The server's last reply on this client: its code (first three characters) or -1, and its text.
    int GetLastResponseCode() const;
    std::string GetLastResponseText() const;
    // The reply kept when the server closed the connection.
    int GetServerCode() const;
    std::string GetServerMessage() const;
    std::string GetLastMessage() const { return GetServerMessage(); }
    // The last Connect failed because TLS was required and the server did not take it up: nothing
    // after AUTH TLS (no login) was sent.
    bool TlsRefused() const { return m_bTlsRefused.load(); }
    // Why the last listing, lookup, download or connect failed, as a sentence for the log and the
    // user; None and empty after a success, and when only the server's reply tells.
    Failure GetFailure() const;
    std::string GetFailureText() const;

    static std::string GetParentPath(const std::string& path);
    static std::string GetFileName(const std::string& path);
    static std::string GetFileNamePart(const std::string& path) { return GetFileName(path); }
    // Backslashes become "/", runs of "/" one "/", a trailing "/" goes unless the path is "/".
    static std::string NormalizePath(const std::string& path);
    // The local name for a server-given name: its last component, or empty when that is unusable.
    static std::string SafeLocalName(const std::string& remoteName);

    // Server text in UTF-8 or the locale's encoding, by the UTF-8 names flag; and back.
    std::string ToServerText(const std::string& text) const;
    std::string FromServerText(const std::string& text) const;

    static void UpdateProgress(const _ftp_progress_counters_& counters, _ftp_progress_info_& progress);

    // The entries of a listing's text (machine or plain style) into the map, keyed below `folder`
    // (normalized, beginning with "/"). Lines that are no entry, and names that cannot be one, are
    // left out. False when a stop was asked for meanwhile.
    [[nodiscard]] bool AddListing(std::string_view text, bool machine, const std::string& folder, int currentYear,
                                  FtpFileMap& map) const;

private:
    // The locale's code set when server text is in it rather than in UTF-8; null when nothing is to convert.
    const char* ServerCodeset() const;
    struct Impl;
    class OperationScope;

    // The steps of an operation, which holds m_opLock (OperationScope) over them.
    [[nodiscard]] int EnsureConnected() QV_REQUIRES(m_opLock);
    [[nodiscard]] int ListInto(const std::string& folder, FtpFileMap& map) QV_REQUIRES(m_opLock);
    bool LookUpFile(const std::string& path, _ftp_file_info_& info) QV_REQUIRES(m_opLock);
    [[nodiscard]] bool Fetch(const std::string& remoteKey, int fd, std::uint64_t limit) QV_REQUIRES(m_opLock);
    void SetFailure(Failure failure, std::string text);
    std::string LastCurlError() const;
    // The failure of a curl run that was no success, described for `what` ("the listing of '/'").
    void SetTransferFailure(int code, const FtpTransfer& t, const std::string& what);
    int Perform(const std::string& url, FtpTransfer& transfer, bool noBody, bool machineList) QV_REQUIRES(m_opLock);
    void OnConnectionLost();
    void CloseHandles() QV_REQUIRES(m_opLock);
    void StatusCallback(int status);
    bool StopRequested() const;
    std::string BuildUrl(const std::string& remotePath, bool folder) const;

    // The curl session and its state, used by one operation at a time.
    std::unique_ptr<Impl> m_impl QV_PT_GUARDED_BY(m_opLock);

    mutable qv::Mutex m_settingsLock;
    std::string m_strHost QV_GUARDED_BY(m_settingsLock);
    std::string m_strUser QV_GUARDED_BY(m_settingsLock);
    std::string m_strPassword QV_GUARDED_BY(m_settingsLock);
    std::uint32_t m_nPort QV_GUARDED_BY(m_settingsLock) = 0;
    int m_nUTF8 QV_GUARDED_BY(m_settingsLock) = 0;
    int m_nPassive QV_GUARDED_BY(m_settingsLock) = 0;
    bool m_bRequireTLS QV_GUARDED_BY(m_settingsLock) = false;
    std::atomic<bool> m_bTlsRefused{false};
    std::filesystem::path m_caFile QV_GUARDED_BY(m_settingsLock);
    std::chrono::seconds m_connectTimeout QV_GUARDED_BY(m_settingsLock){15};
    std::chrono::seconds m_responseTimeout QV_GUARDED_BY(m_settingsLock){30};
    std::chrono::seconds m_stallTimeout QV_GUARDED_BY(m_settingsLock){30};
    ProgressFn m_progressFn QV_GUARDED_BY(m_settingsLock);

    mutable qv::Mutex m_eventLock;
    std::shared_ptr<platform::Event> m_stopEvent QV_GUARDED_BY(m_eventLock);
    std::shared_ptr<platform::Event> m_doneEvent QV_GUARDED_BY(m_eventLock);

    // Held while an operation uses the connection; a logout from another thread waits for it.
    mutable qv::RecursiveMutex m_opLock;
    std::atomic<std::thread::id> m_opThread{};

    mutable qv::Mutex m_replyLock;
    std::string m_replyPending QV_GUARDED_BY(m_replyLock); // lines of a multi-line reply still coming
    std::string m_lastReply QV_GUARDED_BY(m_replyLock);
    int m_nDataPort QV_GUARDED_BY(m_replyLock) =
        0; // the data port the server's last passive reply of a run gave, 0 for none
    int m_nServerCode QV_GUARDED_BY(m_replyLock) = -1;
    std::string m_strServerMessage QV_GUARDED_BY(m_replyLock);
    std::string m_curlError QV_GUARDED_BY(m_replyLock); // curl's own words for the last run that failed
    Failure m_failure QV_GUARDED_BY(m_replyLock) = Failure::None;
    std::string m_failureText QV_GUARDED_BY(m_replyLock);

    _ftp_progress_counters_ m_counters;
    _ftp_progress_info_ m_progress;
};
