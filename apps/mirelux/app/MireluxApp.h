// The program's application object: start-up and shut-down order, quit handshake, service threads.
#pragma once

#include "common/ThreadEx.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Event;
}

// One OpenCL device as the image-processing library reports it.
struct OpenCLDeviceInfo {
    std::int32_t platformType = 0;
    std::int32_t deviceType = 0;
    std::string name;
};

// The points where later parts of the program plug in. Unset hooks keep the start-up going:
// no OpenCL devices, no update, the splash accepted, a plain main window.
struct MireluxAppHooks {
    struct OpenCL {
        std::function<int()> getDeviceCount;
        std::function<std::vector<OpenCLDeviceInfo>(int count)> getDeviceList;
        std::function<int(std::int32_t platformType, std::int32_t deviceType)> initContext;    // 2 = success
        std::function<int(std::int32_t platformType, std::int32_t deviceType)> destroyContext; // 2 = success
    } openCL;
    // The updater's start (language, version, program path, command line) -> its result code.
    std::function<int(const QString& language, const QString& version, const QString& path, const QStringList& args)>
        updateStart;
    // The splash, run modally: true when it ended with OK.
    std::function<bool()> splash;
    // The main frame; the application shows it and runs while it is open.
    std::function<QWidget*()> mainFrame;
    // Closes the screens and waits until the exit's deadline for them to finish, before the main
    // frame (which owns them) goes; false when some were still closing then. Unset, the frame's
    // deletion takes them along.
    std::function<bool(std::chrono::steady_clock::time_point deadline)> closeScreens;
    // Ends the process with the code without destroying a static object (the run's end when screens
    // were left closing); unset, std::_Exit after the log is written out.
    std::function<void(int code)> endAtOnce;
    // The bound of the whole exit, from its start (the main window's close or the end of its loop):
    // every wait of the exit's stages (screens closing, quit watch, free-space thread) ends by this
    // one deadline; a wait that runs out is logged and the program ends at once.
    std::uint32_t exitWaitMs = 15000;
};

class CMireluxApp {
public:
    static constexpr const char* kProductName = "Mirelux";
    // The look the program starts with, and the "Application Look" menu command of each look
    // (0 for a look the menu does not offer).
    static constexpr int kDefaultAppLook = 25;
    [[nodiscard]] static int AppLookCommand(int look);

    // `args`: the command line after the program name, without the toolkit's own switches.
    // Developer switches start with "--qv-": "--qv-quit-after-start" quits once the main window
    // is up and closes message boxes right after showing them.
    explicit CMireluxApp(const QStringList& args);
    ~CMireluxApp();
    CMireluxApp(const CMireluxApp&) = delete;
    CMireluxApp& operator=(const CMireluxApp&) = delete;

    void SetHooks(MireluxAppHooks hooks) { m_hooks = std::move(hooks); }

    // InitInstance, the message loop while a main window is open, ExitInstance; the exit code.
    int Run();

    bool InitInstance();
    int ExitInstance();
    bool UpdateCheck();
    int ForQuitThread();
    int FreeSpaceCheckThread();
    void OnFileNew();
    void OnAppAbout();

    // Ends the program as the main window's close does, whatever is open (the dialogs end as their
    // Cancel first); before the main window, the start's box is closed and the start ends.
    void RequestQuit();

    [[nodiscard]] QWidget* MainWindow() const { return m_pMainWnd; }
    [[nodiscard]] const QStringList& CommandLine() const { return m_args; }
    [[nodiscard]] bool IsCLContextInit() const { return m_bCLContextInit != 0; }
    [[nodiscard]] int AppLook() const { return m_nAppLook; }

    // The warning box of the toolkit (exclamation icon, OK).
    void ShowWarningBox(const QString& text);

private:
    using Clock = std::chrono::steady_clock;

    void Log(const std::string& text);
    // The exit's one deadline, fixed on its first use: its start plus the exit's bound.
    Clock::time_point ExitDeadline();
    // What is left of it, in ms (0 once it has passed).
    [[nodiscard]] std::uint32_t MsLeft() const;
    // Logs the start of a named stage of the exit with the time left.
    void ExitStage(const char* name);
    // The screens close before the frame that owns them; a screen left closing is noted.
    void CloseScreens();
    // The exit's OpenCL stage, by the exit's deadline (and lastStepMs beyond it).
    void DestroyCLContexts(std::uint32_t lastStepMs);

    QStringList m_args;
    bool m_bQuitAfterStart = false;
    bool m_bQuitRequested = false;
    bool m_bScreensLeft = false; // a screen or a thread still running at the deadline
    std::optional<Clock::time_point> m_exitDeadline;
    MireluxAppHooks m_hooks;

    std::vector<OpenCLDeviceInfo> m_spCLDevices;
    std::unique_ptr<platform::Event> m_hEvtQuit;
    std::unique_ptr<platform::Event> m_hEvtQuitDone;
    CThreadEx<CMireluxApp> m_thrForQuit;
    CThreadEx<CMireluxApp> m_thrFreeSpace;
    std::uint32_t m_bCLContextInit = 0;
    int m_nAppLook = kDefaultAppLook;

    QPointer<QWidget> m_pMainWnd;
};
