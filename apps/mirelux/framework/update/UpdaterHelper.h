// Update check at start: the mode from the command line, the background check against the update
// server, the verified installer download, and the hand-over to the updater program.
#pragma once

#include "common/ftp/UpdateInstall.h"
#include "common/ftp/UpdateRelease.h"
#include "common/ftp/UpdateSettings.h"
#include "common/ThreadSafety.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CFTPMan;

// Use at start:
//   switch (CUpdaterHelper::GetInstance().UpdateStart(language, version, exePath, args)) ...
//   1: the updater took over, end the program; 2: show the splash, which calls SetNotifyWindow
//   (a queued post to itself) and SetReadyEvent, and on wParam 1 asks the user (GetNewVersion) and
//   calls StartInstaller. A splash that has no result within StartupCheckBound() calls
//   ContinueInBackground and goes on. The main window calls SetMainWindow and checks IsDownloadFinished.
class CUpdaterHelper {
public:
    // Results of UpdateStart.
    enum : int {
        UPDATE_GO_ON = 0,           // nothing running; the program starts normally
        UPDATE_UPDATER_STARTED = 1, // the updater took over: the program ends
        UPDATE_CHECK_RUNNING = 2,   // the background check runs while the splash is shown
    };

    static constexpr unsigned kWmUser = 0x0400;
    // To the splash: wParam 1 = a verified installer of a newer version is ready, 0 = nothing to offer.
    static constexpr unsigned kMsgUpdateResult = kWmUser + 4096;
    // To the main window: a new installer has just been downloaded.
    static constexpr unsigned kMsgUpdateDownloaded = kWmUser + 55;

    static constexpr const char* kProductKey = "MLX";
    static constexpr std::uint32_t kUpdatePort = 16000;
    static constexpr const char* kUpdaterFileName = ftp::kUpdaterFileName;
    static constexpr std::uint32_t kBackgroundColour = 3814709; // RGB(53, 53, 58) as a COLORREF
    static constexpr const char* kInstallerArgument = "/mode=pass";
    // How long the splash waits for the start-up check; a check still running then goes on in the
    // background, and what it downloads is offered at the next start.
    static constexpr std::chrono::milliseconds kStartupCheckBound = std::chrono::seconds(8);

    // Delivers a message to a window on its own thread (a queued call); never blocks the caller.
    using PostFn = std::function<void(std::uintptr_t wParam)>;

    static CUpdaterHelper& GetInstance();

    CUpdaterHelper();
    explicit CUpdaterHelper(CFTPMan& ftp);
    ~CUpdaterHelper();
    CUpdaterHelper(const CUpdaterHelper&) = delete;
    CUpdaterHelper& operator=(const CUpdaterHelper&) = delete;

    // `arguments` are the program's arguments after its own name.
    [[nodiscard]] int UpdateStart(const std::string& language, const std::string& currentVersion,
                                  const std::filesystem::path& programPath, const std::vector<std::string>& arguments);
    void LoadINI();

    // The splash: registers where the result goes, then tells the check it can receive it. A result
    // sent before the registration is delivered on it.
    bool IsCheckRunning() const { return m_nCheckRunning.load() != 0; }
    void SetNotifyWindow(const PostFn& post);
    void SetReadyEvent();
    std::string GetNewVersion() const;
    std::filesystem::path GetInstallerPath() const;
    // The splash's wait has ended before the result: nothing more is sent to it, and the check goes on.
    void ContinueInBackground();
    bool IsContinuingInBackground() const { return m_bBackgroundOnly.load(); }
    std::chrono::milliseconds StartupCheckBound() const { return m_startupBound; }

    // Runs the installer that this check offered, after checking its signature once more, with
    // "/mode=pass", under the install lock, and waits for it at most the installer bound; the
    // installer and the files of its release are removed once it has run.
    [[nodiscard]] ftp::InstallerOutcome RunInstaller();
    using InstallerDoneFn = std::function<void(const ftp::InstallerOutcome&)>;
    // RunInstaller on a thread of its own; `done` gets the outcome there (not when the program ends first).
    void StartInstaller(InstallerDoneFn done);

    // The main window: told when an installer was downloaded after it exists; the flag covers before.
    void SetMainWindow(std::function<void()> post);
    bool IsDownloadFinished() const { return m_bDownloadFinished.load(); }

    // Steps, also used on their own.
    static int ModeFromArguments(const std::vector<std::string>& arguments, int background);
    [[nodiscard]] bool CompareVersion(const std::string& current, const std::string& newVersion);
    static std::string JoinPath(const std::string& folder, const std::string& name);
    [[nodiscard]] bool ReadVersionFile(const std::filesystem::path& localFile);
    bool IsInternetConnected();
    // Waits until the background check has ended.
    void WaitForCheck();

    const std::string& GetServer() const { return m_strServer; }
    int GetBackground() const { return m_nBackground; }

    // Test hooks: pauses (2000 ms, 5000 ms for the splash) and the network test can be replaced,
    // and the settings file and server port pointed elsewhere.
    void SetPauseForTesting(std::function<void(std::chrono::milliseconds)> pause);
    void SetConnectivityForTesting(std::function<bool()> connected);
    void SetSettingsFileForTesting(const std::filesystem::path& file);
    void SetPortForTesting(std::uint32_t port);
    void SetStartupCheckBoundForTesting(std::chrono::milliseconds bound) { m_startupBound = bound; }
    void SetInstallerBoundForTesting(std::chrono::milliseconds bound) { m_installerBound = bound; }
    // The process last started (updater or installer), so a test can wait for it.
    int LastStartedProcessForTesting() const { return m_lastStarted; }

private:
    void FTPThread();
    [[nodiscard]] bool ConnectServer();
    void CheckServerMessage(int code, const std::string& text);
    [[nodiscard]] bool DownloadRemoteFile(const std::string& remote, const std::filesystem::path& local,
                                          std::uint64_t maxBytes);
    [[nodiscard]] bool FetchVerifiedInstaller(const std::filesystem::path& installer);
    [[nodiscard]] bool InstallerVerifies(const std::filesystem::path& installer);
    // Reads the release list of a version file whose signature verifies; false (logged) otherwise.
    [[nodiscard]] bool LoadVerifiedRelease(const std::filesystem::path& versionFile);
    int CopyUpdaterFromDownloads();
    bool StartUpdater();
    void Pause(std::chrono::milliseconds ms);
    bool WaitReady(std::chrono::milliseconds ms);
    void PostResult(std::uintptr_t wParam);
    std::filesystem::path ProgramFolder() const;

    CFTPMan& m_ftp;

    std::atomic<std::uint32_t> m_nCheckRunning{0};
    int m_nBackground = 0;
    std::string m_strServer;
    std::string m_strProductKey = kProductKey;
    std::string m_strLanguage;
    std::string m_strCurrentVersion;
    std::filesystem::path m_programPath;
    std::thread m_thread;

    mutable qv::Mutex m_lock;
    std::condition_variable_any m_cv;
    bool m_bReady QV_GUARDED_BY(m_lock) = false;
    bool m_bQuit QV_GUARDED_BY(m_lock) = false;
    PostFn m_notify QV_GUARDED_BY(m_lock);
    std::optional<std::uintptr_t> m_pendingResult QV_GUARDED_BY(m_lock); // a result sent before any window registered
    std::function<void()> m_mainWindow;

    std::string m_strNewVersion;
    std::string m_strRemoteFolder;
    std::string m_strInstallerName;
    std::string m_strRemoteInstaller;
    std::filesystem::path m_localInstaller;
    ftp::ReleaseList m_release; // from the verified version file
    std::atomic<bool> m_bDownloadFinished{false};
    std::atomic<bool> m_bOffered{false};        // the splash was told a verified installer is ready
    std::atomic<bool> m_bBackgroundOnly{false}; // the splash has gone on without the result
    std::chrono::milliseconds m_startupBound = kStartupCheckBound;
    std::chrono::milliseconds m_installerBound = ftp::kInstallerBound;
    std::thread m_installerThread;
    std::atomic<bool> m_bInstallerLeftRunning{false}; // the program ended while an installer ran

    // Settings that are not in Config.ini.
    ftp::UpdateSettings m_settings;
    std::string m_strPublicKey;
    std::filesystem::path m_settingsFile;
    std::uint32_t m_nPort = kUpdatePort;

    std::function<void(std::chrono::milliseconds)> m_pauseForTesting;
    std::function<bool()> m_connectivityForTesting;
    std::atomic<int> m_lastStarted{-1};
};
