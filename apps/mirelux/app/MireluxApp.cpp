#include "app/MireluxApp.h"

#include "common/ConfigIni.h"
#include "common/DebugTrace.h"
#include "common/LoggerEx.h"
#include "framework/config/ConfigMan.h"
#include "framework/freespace/FreeSpaceWatch.h"
#include "platform/sys/Event.h"
#include "platform/sys/ExeDir.h"
#include "platform/sys/ThreadName.h"
#include "platform/sys/UserFile.h"
#include "platform/ui/WindowSystemWatch.h"
#include "framework/util/UtilManager.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QIcon>
#include <QMainWindow>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using platform::Event;

namespace {

// A language code names a file beside the program: letters, digits, '-' and '_' only.
bool IsPlainLanguageCode(const std::string& code) {
    if (code.empty() || code.size() > 16)
        return false;
    for (char c : code)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            return false;
    return true;
}

// The frame deletes itself once closed, and with it the windows it owns: the screens and their
// chart windows. They are closed first, their own way, while the frame still exists.
class CloseScreensFirst : public QObject {
public:
    CloseScreensFirst(QObject* frame, std::function<void()> closeScreens)
        : QObject(frame), m_closeScreens(std::move(closeScreens)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Close && !m_bDone && m_closeScreens) {
            m_bDone = true;
            m_closeScreens();
        }
        return false;
    }

private:
    std::function<void()> m_closeScreens;
    bool m_bDone = false;
};

} // namespace

CMireluxApp::CMireluxApp(const QStringList& args)
    : m_thrForQuit(FormatString("[ %s ] ForQuitThread", kProductName)), m_thrFreeSpace("") {
    for (const QString& a : args) {
        if (a.startsWith(QLatin1String("--qv-"))) {
            if (a == QLatin1String("--qv-quit-after-start"))
                m_bQuitAfterStart = true;
            continue;
        }
        m_args << a;
    }
}

int CMireluxApp::AppLookCommand(int look) {
    static constexpr std::pair<int, int> kCommands[] = {
        {0, 32829},  {1, 32826},  {2, 32827},  {3, 32828},  {4, 32830},  {5, 32831},  {6, 32832},
        {7, 32833},  {8, 32834},  {10, 32835}, {11, 32836}, {12, 32840}, {13, 32837}, {14, 32838},
        {15, 32839}, {19, 32844}, {20, 32845}, {21, 32846}, {22, 32841}, {23, 32842}, {24, 32843},
        {25, 32847}, {26, 32848}, {27, 32849}, {28, 32850},
    };
    for (auto [l, command] : kCommands)
        if (l == look)
            return command;
    return 0;
}

CMireluxApp::~CMireluxApp() {
    DebugTrace("[ %s ] OK.", "CMireluxApp::~CMireluxApp");
    DebugTrace("----- %s Application. Exit Program! -----", kProductName);
}

void CMireluxApp::Log(const std::string& text) {
    CLoggerEx::GetInstance().Write(text, 1);
}

void CMireluxApp::ShowWarningBox(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kProductName), text, QMessageBox::Ok);
    if (m_bQuitAfterStart) {
        DebugTrace("[ DEV ] MessageBox [ %s ]", text.toUtf8().constData());
        QTimer::singleShot(0, &box, &QMessageBox::accept);
    }
    box.exec();
}

bool CMireluxApp::InitInstance() {
    // 1. Log folder and file logger.
    CUtilManager& util = CUtilManager::GetInstance();
    const std::filesystem::path exeDir = platform::ExecutableDir();
    const std::filesystem::path logDir = exeDir / "Log";
    std::error_code ec;
    std::filesystem::create_directories(logDir, ec);
    CLoggerEx& logger = CLoggerEx::GetInstance();
    logger.SetFolder(logDir);
    logger.SetEcho(true);
    static std::once_flag loggerStarted; // one writer thread for the process
    std::call_once(loggerStarted, [&logger] { logger.Run("LoggerThread"); });
    Log("#######################################");
    Log(FormatString("##### %s Start! #####", kProductName));

    // 4. Config.ini beside the program.
    CConfigIni& ini = CConfigIni::GetInstance();
    ini.Load();

    // 6. Resource library, beside the program.
    if (util.LoadResourceDLL(exeDir / "ResourceDLL_x64.so"))
        Log("[ INIT ] [S] ResourceDLL Load OK.");
    else
        Log("[ INIT ] [E] ResourceDLL Load Fail.");

    // 7. Language library of the configured language.
    std::string language = ini.GetLanguage();
    if (language.empty())
        language = "eng";
    const std::string langFile = FormatString("Language_%s_x64.so", language.c_str());
    if (IsPlainLanguageCode(language) && util.LoadLanguageDLL(exeDir / langFile))
        Log("[ INIT ] [S] Language ResourceDLL Load OK.");
    else
        Log(FormatString("[ INIT ] [E] Language ResourceDLL Load Fail. [%s]", langFile.c_str()));

    // 8. Palette data beside the program, looked at as the palette reader opens it: a pipe, a device
    // or a folder under its name is there, but no palette file, and is told so.
    const std::filesystem::path palette = exeDir / "colormap.bin";
    if (const platform::UserFile file = platform::UserFile::Open(palette); !file.IsOpen()) {
        if (std::filesystem::status(palette, ec).type() == std::filesystem::file_type::not_found) {
            ShowWarningBox(util.LoadLangString(50000));
        } else {
            QString text = util.LoadLangString(50427);
            if (text.contains(QStringLiteral("%1")))
                text = text.arg(QString::fromStdString(file.Error()));
            ShowWarningBox(text);
        }
        return false;
    }

    // 9. Quit handshake events.
    m_hEvtQuit = std::make_unique<Event>(Event::Reset::Manual, false);
    m_hEvtQuitDone = std::make_unique<Event>(Event::Reset::Manual, false);

    // 10. OpenCL contexts of the image-processing engine.
    if (ini.SDK_TYPE == 1) {
        const auto& cl = m_hooks.openCL;
        int count = 0;
        if (cl.getDeviceCount)
            count = cl.getDeviceCount();
        m_spCLDevices.clear();
        if (count > 0 && cl.getDeviceList)
            m_spCLDevices = cl.getDeviceList(count);
        for (const OpenCLDeviceInfo& device : m_spCLDevices) {
            const int result = cl.initContext ? cl.initContext(device.platformType, device.deviceType) : -1;
            if (result == 2) {
                Log(FormatString(
                    "[ INIT ] [S] QVSDK_InitOpenCLContext Succes. PlatformType [ %d ], DeviceType : [ %d ]",
                    device.platformType, device.deviceType));
                CConfigMan::GetInstance().m_bOpenCLReady = true;
            } else {
                Log(FormatString(
                    "[ INIT ] [E] QVSDK_InitOpenCLContext Fail. PlatformType : [ %d ], DeviceType : [ %d ]",
                    device.platformType, device.deviceType));
            }
        }
        m_bCLContextInit = 1;
    }

    // 11-12. Quit-watch and free-space threads.
    if (!m_thrForQuit.IsRunning())
        m_thrForQuit.Run(this, &CMireluxApp::ForQuitThread);
    if (!m_thrFreeSpace.IsRunning())
        m_thrFreeSpace.Run(this, &CMireluxApp::FreeSpaceCheckThread);

    // 13. Update check: the updater may take over, and then this program ends.
    if (!UpdateCheck())
        return true;

    // 14. Splash.
    if (m_hooks.splash && !m_hooks.splash())
        return true;
    if (m_bQuitRequested)
        return true;

    // 15. Main frame.
    QWidget* frame = m_hooks.mainFrame ? m_hooks.mainFrame() : nullptr;
    if (!frame) {
        auto* plain = new QMainWindow;
        plain->resize(1280, 800);
        frame = plain;
    }
    frame->setAttribute(Qt::WA_DeleteOnClose, true);
    if (m_hooks.closeScreens)
        frame->installEventFilter(new CloseScreensFirst(frame, [this] { CloseScreens(); }));
    const QImage icon = util.GetIconImage(128);
    if (!icon.isNull())
        frame->setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    m_pMainWnd = frame;
    // Closing the main frame ends the program even while screen windows are still open.
    // The frame keeps the title it gave itself: no untitled document is made at start.
    QObject::connect(frame, &QObject::destroyed, qApp, &QCoreApplication::quit);
    frame->show();
    frame->update();
    return true;
}

bool CMireluxApp::UpdateCheck() {
    DebugTrace("[ %s ] Start.", "CMireluxApp::UpdateCheck");
    const QString path = CUtilManager::GetExePath(true);
    const QString version = CUtilManager::GetFileVersion();
    const QString language = QString::fromStdString(CConfigIni::GetInstance().GetLanguage());
    int result = 0;
    if (m_hooks.updateStart)
        result = m_hooks.updateStart(language, version, path, m_args);
    DebugTrace("[ %s ] End.", "CMireluxApp::UpdateCheck");
    return result == 0 || result == 2 || result == 3;
}

void CMireluxApp::OnFileNew() {
    if (auto* frame = qobject_cast<QMainWindow*>(m_pMainWnd.data()))
        frame->setWindowTitle(QStringLiteral("Untitled - %1").arg(QString::fromLatin1(kProductName)));
}

void CMireluxApp::OnAppAbout() {
    QMessageBox::about(m_pMainWnd, QString::fromLatin1(kProductName),
                       QStringLiteral("%1 %2").arg(QString::fromLatin1(kProductName), CUtilManager::GetFileVersion()));
}

int CMireluxApp::ForQuitThread() {
    Log("< ForQuitTHREAD > Start.");
    m_hEvtQuit->wait(platform::kInfinite);
    CConfigMan& manager = CConfigMan::GetInstance();
    if (manager.m_bGroupOpen) {
        Log("< ForQuitTHREAD > WaitForObj CameraExitEvent - Start");
        // The deadline was fixed before the quit request was set.
        if (!manager.CameraExitEvent().wait(MsLeft()))
            Log("< ForQuitTHREAD > WaitForObj CameraExitEvent - Timeout at the exit's deadline; the program ends "
                "without it.");
        Log("< ForQuitTHREAD > WaitForObj CameraExitEvent - End");
    }
    m_hEvtQuitDone->set();
    Log("< ForQuitTHREAD > Close.");
    return 1;
}

int CMireluxApp::FreeSpaceCheckThread() {
    Log("< FSCheckTHREAD > Start.");
    CConfigMan& manager = CConfigMan::GetInstance();
    CFreeSpaceWatch& watch = CFreeSpaceWatch::GetInstance();
    for (;;) {
        const int which = Event::waitAny({&manager.FreeSpaceBreakEvent(), &manager.FreeSpaceCheckEvent()}, 2500);
        if (which == 0) {
            Log("< FSCheckTHREAD > Break Signal.");
            Log("< FSCheckTHREAD > Close.");
            return 1;
        }
        if (which == 1)
            manager.FreeSpaceCheckEvent().reset();
        watch.GetFreeSpaceofDrive();
    }
}

CMireluxApp::Clock::time_point CMireluxApp::ExitDeadline() {
    if (!m_exitDeadline) {
        m_exitDeadline = Clock::now() + std::chrono::milliseconds(m_hooks.exitWaitMs);
        Log(FormatString("[ EXIT ] The program ends within %u ms.", m_hooks.exitWaitMs));
    }
    return *m_exitDeadline;
}

std::uint32_t CMireluxApp::MsLeft() const {
    if (!m_exitDeadline)
        return m_hooks.exitWaitMs;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_exitDeadline - Clock::now()).count();
    return left > 0 ? std::uint32_t(left) : 0;
}

void CMireluxApp::ExitStage(const char* name) {
    ExitDeadline();
    Log(FormatString("[ EXIT ] Stage %s - %u ms left", name, MsLeft()));
}

int CMireluxApp::ExitInstance() {
    DebugTrace("[ %s ] Start.", "CMireluxApp::ExitInstance");
    // A thread that ends its own wait at the deadline still takes a step to say so: the joins
    // below give it this much beyond it.
    constexpr std::uint32_t kLastStepMs = 250;
    if (m_hEvtQuit && m_hEvtQuitDone) {
        ExitStage("quit watch");
        m_hEvtQuit->set();
        DebugTrace("[ EXIT ] WaitForObj ForQuitThread - Start");
        if (!m_hEvtQuitDone->wait(MsLeft() + kLastStepMs)) {
            Log("[ EXIT ] WaitForObj ForQuitThread - Timeout at the exit's deadline.");
            m_bScreensLeft = true;
        }
        DebugTrace("[ EXIT ] WaitForObj ForQuitThread - End");
    }

    ExitStage("free-space watch");
    CConfigMan::GetInstance().FreeSpaceBreakEvent().set();
    DebugTrace("[ EXIT ] WaitForObj FreeSpaceCheckThread - Start");
    if (m_thrFreeSpace.IsRunning() && m_thrFreeSpace.Wait(MsLeft() + kLastStepMs) != platform::kWaitObject0) {
        // A check still under way (a drive that stopped answering) holds it.
        Log("[ EXIT ] WaitForObj FreeSpaceCheckThread - Timeout at the exit's deadline.");
        m_bScreensLeft = true;
    }
    DebugTrace("[ EXIT ] WaitForObj FreeSpaceCheckThread - End");

    ExitStage("OpenCL contexts");
    if (m_bCLContextInit)
        DestroyCLContexts(kLastStepMs);

    // The quit-watch thread has set quit done; it ends right after. Left running, it still uses the
    // events: they stay, and the program ends at once.
    if (m_thrForQuit.IsRunning() && m_thrForQuit.Wait(MsLeft() + kLastStepMs) != platform::kWaitObject0)
        m_bScreensLeft = true;
    if (!m_bScreensLeft) {
        m_hEvtQuit.reset();
        m_hEvtQuitDone.reset();
    }
    DebugTrace("[ %s ] End.", "CMireluxApp::ExitInstance");
    if (m_bScreensLeft)
        ExitStage("end at once");
    Log(FormatString("##### %s End! #####", kProductName));
    Log("#####################################");
    return 0;
}

void CMireluxApp::DestroyCLContexts(std::uint32_t lastStepMs) {
    if (m_bScreensLeft) {
        // A screen or thread still running may compute on them; the process ends at once anyway.
        Log("[ EXIT ] OpenCL contexts left to the program's end: a screen or thread still runs.");
        return;
    }
    // A driver's call cannot be stopped from outside: it runs on a thread of its own, which the
    // exit waits for until its deadline; one still in the driver then ends with the process, which
    // ends at once. What it uses is its own, so the application object may go before it.
    struct Destroying {
        std::vector<OpenCLDeviceInfo> devices;
        std::function<int(std::int32_t, std::int32_t)> destroy;
        Event done{Event::Reset::Manual, false};
    };
    auto state = std::make_shared<Destroying>();
    state->devices = m_spCLDevices;
    state->destroy = m_hooks.openCL.destroyContext;
    std::thread([state] {
        platform::SetCurrentThreadName("OpenCL Destroy");
        for (const OpenCLDeviceInfo& device : state->devices) {
            const int result = state->destroy ? state->destroy(device.platformType, device.deviceType) : -1;
            const std::string line =
                result == 2 ? FormatString("[ EXIT ] QVSDK_DestroyOpenCLContext Succes. PlatformType [ %d ], "
                                           "DeviceType [ %d ]",
                                           device.platformType, device.deviceType)
                            : FormatString("[ EXIT ] QVSDK_DestroyOpenCLContext Fail. PlatformType [ %d ], "
                                           "DeviceType [ %d ]",
                                           device.platformType, device.deviceType);
            CLoggerEx::GetInstance().Write(line, 1);
        }
        state->done.set();
    }).detach();
    if (!state->done.wait(MsLeft() + lastStepMs)) {
        Log("[ EXIT ] QVSDK_DestroyOpenCLContext - Timeout at the exit's deadline; the program ends without it.");
        m_bScreensLeft = true;
    }
}

void CMireluxApp::RequestQuit() {
    m_bQuitRequested = true;
    if (m_pMainWnd) {
        // The request comes in whatever loop runs, a dialog's too, and the frame's close deletes the
        // screens and the dialogs of theirs: it runs only once every dialog has ended and its loop
        // returned. Should one not return, every loop is told to end, and the run closes the screens
        // after the main loop.
        platform::ui::WindowSystemWatch::CloseOnceDialogsEnded(m_pMainWnd, [] {
            CLoggerEx::GetInstance().Write("[ QUIT ] A dialog did not end; the program ends all the same.", 1);
            QCoreApplication::quit();
        });
        return;
    }
    // Before the main window, a modal box of the start (a warning, the splash) has the only loop:
    // it is closed, so the start ends and the exit steps run.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isModal() && dialog->isVisible())
            dialog->reject();
    QCoreApplication::quit();
}

void CMireluxApp::CloseScreens() {
    if (!m_hooks.closeScreens)
        return;
    ExitStage("screens");
    if (!m_hooks.closeScreens(ExitDeadline()))
        m_bScreensLeft = true;
}

int CMireluxApp::Run() {
    const bool started = InitInstance();
    if (started && m_pMainWnd && !m_bQuitRequested) {
        if (m_bQuitAfterStart)
            QTimer::singleShot(0, [this] { RequestQuit(); });
        QApplication::exec();
    }
    if (m_pMainWnd)
        CloseScreens();
    if (m_pMainWnd)
        delete m_pMainWnd.data();
    if (m_bScreensLeft)
        Log("[ EXIT ] Screens still closing; the program ends without waiting for them.");
    const int code = ExitInstance();
    if (m_bScreensLeft) {
        // A screen whose close steps outran the bound still has threads running in it, and they use
        // the program's singletons: the process ends here, without destroying a static object, so
        // that none of them meets one destroyed. What the log still holds is written out first.
        if (m_hooks.endAtOnce) {
            m_hooks.endAtOnce(code);
        } else {
            CLoggerEx::GetInstance().LoggerThread();
            std::fflush(nullptr);
            std::_Exit(code);
        }
    }
    return started ? code : 1;
}
