// The updater's only window: the update procedure on its worker thread, the screen of each update
// state drawn into an off-screen image every 10 ms, the OK button, dragging and preview stepping.
#pragma once

#include "D2DButtonList.h"
#include "common/IniFile.h"
#include "common/ThreadEx.h"
#include "common/ftp/FTPMan.h"
#include "common/ftp/UpdateInstall.h"
#include "common/ftp/UpdateRelease.h"
#include "platform/ui/WindowSystemWatch.h"
#include "common/ThreadSafety.h"

#include <sys/types.h>

#include <QDialog>
#include <QFont>
#include <QImage>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Screen states; the numbers are the ones traced and tested.
enum class UpdateState : int {
    None = -1,
    Checking = 0,
    Preview1 = 1,
    Preview2 = 2,
    ServerBusy = 3,
    NoUpdate = 4,
    Loading = 5,
    NoInformation = 6,
    Downloading = 7,
    Downloaded = 8,
    CheckFailed = 9, // the check itself failed (server, login, TLS, download folder); the reason is shown
};

// The values of the command line.
struct FennrickArguments {
    std::string productKey;
    std::uint32_t background = 0xFFFFFFFFu; // COLORREF, -1 before parsing
    std::string language;
    int stringOffset = 0;
    std::string currentVersion;
    std::string mainProgramPath;
    std::string ftpHost;
    bool preview = false;
};

// What the version file names (section "VERSION").
struct VersionList {
    std::string version;
    std::string remoteFolder;
    int installType = 0;
    std::vector<std::string> files; // FILE_NAME, then for type 2 the language's LANGUAGE_FILE_NAME items
};

// The two clocks the close and the countdown go by, read together.
struct FennrickClocks {
    std::chrono::steady_clock::time_point tick;
    std::chrono::system_clock::time_point time;
};

// What the worker publishes and the window's timer reads, as one unit.
struct UpdateStateSnapshot {
    UpdateState state = UpdateState::None;
    std::chrono::steady_clock::time_point tick{};
    std::chrono::system_clock::time_point time{};
    bool closePending = false;
    std::chrono::milliseconds closeDelay{0};
    bool buttonVisible = false;
    bool notInstalled = false; // a downloaded update was refused or could not be installed
    std::string reason;        // why the check failed (state 9), shown under its message
};

class CFennrickDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr std::uint32_t kUpdatePort = 16000;
    static constexpr int kWidth = 560; // 320 x 200 dialog units in the dialog font
    static constexpr int kHeight = 375;
    static constexpr std::uint32_t kAccent = 0xBC7E3E;
    static constexpr std::uint32_t kPreviewBackground = 0x252525;

    using StarterFn = std::function<pid_t(const std::string& file, const std::vector<std::string>& args)>;

    // `arguments` are all command-line elements, the program's own path first.
    explicit CFennrickDlg(std::vector<std::string> arguments, CFTPMan& ftp = CFTPMan::GetInstance(),
                          QWidget* parent = nullptr);
    ~CFennrickDlg() override;

    // Reads the command line, sets up drawing and starts the procedure; false (after the error box)
    // when the command line is unusable and the window is to close.
    bool OnInitDialog();
    // Shows the window and returns once the run has ended (`finished`), also when the window system took
    // the window away: QDialog's own loop would then never end.
    int exec() override;
    // The process is ending from under the window's loop (exit() by Qt's X11 plugin when its connection
    // broke): the run ends as on a close request, now, since no event is handled any more.
    void EndAtExit();
    // A signal told the program to end: the run ends as on a close request, except that nothing is
    // started afterwards.
    void EndOnSignal(int signal);

    // The command-line rules, by element count.
    static bool ReadArguments(const std::vector<std::string>& arguments, FennrickArguments& out);
    // The version file's values for a language code; false with the first key that is missing.
    static bool ParseVersionFile(const ini::IniFile& file, const std::string& language, VersionList& out,
                                 std::string& missingKey);

    const FennrickArguments& Arguments() const { return m_args; }
    UpdateStateSnapshot GetUpdateState() const;
    QString LoadLangString(int key) const;
    QRectF OkButtonRect() const;
    bool IsOkButtonVisible() const;
    // The countdown the message screens show: seconds until the window closes by itself.
    int CountdownSeconds(const UpdateStateSnapshot& s) const;
    // The text a message screen shows for a state; empty for the other screens.
    QString MessageText(const UpdateStateSnapshot& s) const;
    FennrickClocks Now() const;
    // One frame as the window shows it.
    QImage RenderFrame();
    // A text the last frame painted: where, in which font and with which flags.
    struct PaintedText {
        QRectF rect;
        QString text;
        QFont font;
        int flags = 0;
    };
    const std::vector<PaintedText>& PaintedTexts() const { return m_painted; }

    // Test hooks: pauses, the program starter, the settings file and the server port.
    void SetPauseForTesting(std::function<void(std::chrono::milliseconds)> pause);
    void SetStarterForTesting(StarterFn starter);
    void SetSettingsFileForTesting(const std::filesystem::path& file);
    void SetPortForTesting(std::uint32_t port);
    // The message box shown for a bad command line; tests answer it themselves.
    void SetMessageBoxForTesting(std::function<void(const QString& text)> box);
    // Replaces the clocks of the close and the countdown (read on both threads).
    void SetClockForTesting(std::function<FennrickClocks()> clock);
    // How long an installer may run before it counts as hung.
    void SetInstallerBoundForTesting(std::chrono::milliseconds bound) { m_installerBound = bound; }
    // The process last started (installer or main program), so a test can wait for it.
    pid_t LastStartedProcessForTesting() const { return m_lastStarted; }
    // Steps the preview as a click would.
    void PreviewNextState();
    void PreviewNextTable();
    // Any string table, also the one the preview's clicks never reach.
    void SetStringOffsetForTesting(int offset) { m_args.stringOffset = offset; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    // Procedure (worker thread).
    int FTPThread();
    bool ConnectServer();
    void CheckServerMessage(int code, const std::string& text);
    bool ReadVersionFile();
    bool CompareVersion(const std::string& current, const std::string& newVersion);
    bool DownloadUpdateFiles();
    void SetUpdateState(UpdateState state, std::chrono::milliseconds delay, bool notInstalled = false,
                        const std::string& reason = {});
    void SetStateOnly(UpdateState state);
    void Pause(std::chrono::milliseconds ms);
    bool Quitting();
    bool FailAfterPause(UpdateState state, bool notInstalled = false, const std::string& reason = {});
    // Logs why the FTP client's last operation failed; the same words are what the screen shows.
    std::string LogFtpFailure();
    void ShowCheckFailed(const std::string& reason);
    bool CheckFailedAfterPause(const std::string& reason);
    void StopWorker();
    // Removes what this run downloaded, but the files named in `keep`, and the kept copies.
    void CleanDownloads(const std::vector<std::string>& keep = {});
    void RemoveKeptCopies();

    // Finish (window thread).
    void FinishUpdate();
    // False with the first refused file's reason in `reason` when given.
    bool VerifyDownloads(std::string* reason = nullptr);
    // Starts the installer and waits for it on a thread of its own; false (why in `reason`) when it cannot be run.
    bool RunInstaller(std::string* reason);
    void OnInstallerEnded(const ftp::InstallerOutcome& outcome);
    // False, with which file failed and why in `reason`, when the installation could not be replaced.
    bool ReplaceFiles(std::string* reason);
    void ShowNotInstalled(const std::string& reason = {});
    void StartMainProgram(const char* argument);
    pid_t Start(const std::string& file, const std::vector<std::string>& args);
    void OnClose();
    // A close request, or the window taken away: the procedure stops, and unless an installer has
    // taken over, what it downloaded goes and the main program comes back unchanged.
    void EndOnRequest();
    // The window system took the window away: the run ends as on a close request.
    void OnWindowGone(const char* why);
    void OnDownloadProgress(const _ftp_progress_info_& progress);
    void ShowDownloadFigures(const _ftp_progress_info_& progress);

    // Drawing (window thread).
    void InitScreen();
    void DrawScreen(QPainter& p);
    void DrawTitle(QPainter& p);
    void DrawStateBody(QPainter& p, const UpdateStateSnapshot& s);
    void DrawWaiting(QPainter& p, int key);
    void DrawMessage(QPainter& p, const QString& text, const UpdateStateSnapshot& s);
    void DrawProgress(QPainter& p, const UpdateStateSnapshot& s);
    void DrawCountdown(QPainter& p, const UpdateStateSnapshot& s);
    // Paints a text in the painter's font and keeps where it went.
    void DrawText(QPainter& p, const QRectF& rect, int flags, const QString& text);
    void DrawButtons(QPainter& p);
    QRectF Body() const;

    std::vector<std::string> m_arguments;
    FennrickArguments m_args;
    CFTPMan& m_ftp;
    bool m_bArgumentsRead = false;

    mutable qv::Mutex m_stateLock;
    UpdateStateSnapshot m_state QV_GUARDED_BY(m_stateLock);

    // Worker's results, read by the window only after state 8 was published.
    std::string m_strNewVersion;
    std::string m_strRemoteFolder;
    int m_nInstallType = 0;
    std::vector<std::string> m_fileList;
    std::vector<std::filesystem::path> m_localFileList;
    ftp::ReleaseList m_release; // from the verified version file
    std::filesystem::path m_downloadFolder;
    std::filesystem::path m_versionFile; // the downloaded version file
    std::string m_strPublicKey;
    std::atomic<int> m_nFileCount{0};
    std::atomic<std::int64_t> m_downloadStart{0}; // system clock, seconds
    _ftp_progress_info_ m_lastProgress;           // worker's copy of the last record

    // Screen values fed by the progress messages.
    QString m_strCurFile;
    std::uint32_t m_nFileNumber = 0;
    int m_nPercent = 0;
    int m_nRate = 0;
    std::uint64_t m_nReceived = 0;
    std::uint64_t m_nTotal = 0;
    QString m_strTimeLeft;
    QString m_strElapsed;

    // Drawing resources.
    QImage m_backBuffer;
    QImage m_titleImage;
    QFont m_font13, m_font15, m_font20, m_font25, m_font30;
    // The message screen's fitted fonts and what they were fitted to.
    struct MessageFit {
        QString text;
        QString reason;
        QRectF area;
        QFont font;
        QFont reasonFont;
    } m_fit;
    float m_fSpinnerAngle = 0.0f;
    float m_fTextAlpha = 0.0f;
    bool m_bTextRising = false;
    CD2DButtonList m_buttons;
    std::vector<PaintedText> m_painted;
    int m_nTimer = 0;
    bool m_bClosing = false;
    bool m_bFinished = false;
    int m_nEndSignal = 0; // the signal that ended the run, 0 for none

    // Pauses end early when the window closes.
    qv::Mutex m_pauseLock;
    std::condition_variable_any m_pauseCv;
    bool m_bQuit QV_GUARDED_BY(m_pauseLock) = false;

    std::function<void(std::chrono::milliseconds)> m_pauseForTesting;
    std::function<FennrickClocks()> m_clockForTesting;
    StarterFn m_starter;
    std::function<void(const QString&)> m_messageBox;
    std::filesystem::path m_settingsFile;
    std::uint32_t m_nPort = kUpdatePort;
    std::atomic<pid_t> m_lastStarted{-1};
    std::chrono::milliseconds m_installerBound = ftp::kInstallerBound;
    std::thread m_installerThread;
    bool m_bInstallerRunning = false; // window thread

    platform::ui::WindowSystemWatch m_windowWatch{this, [this](platform::ui::WindowSystemWatch::Gone gone) {
                                                      OnWindowGone(
                                                          gone == platform::ui::WindowSystemWatch::Gone::Destroyed
                                                              ? "The window was destroyed"
                                                              : "The connection to the window system broke");
                                                  }};
    CThreadEx<CFennrickDlg> m_worker{"----- FTPDownLoadThread"};
};
