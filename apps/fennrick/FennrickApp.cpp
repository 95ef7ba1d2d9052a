#include "FennrickApp.h"

#include "FennrickDlg.h"
#include "UtilMan.h"
#include "common/LoggerEx.h"
#include "common/ftp/UpdateInstall.h"
#include "common/ftp/UpdateSettings.h"
#include "platform/ui/EndSignals.h"

#include <unistd.h>

#include <QIcon>
#include <QMessageBox>

#include <atomic>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

CFennrickApp::CFennrickApp() = default;

CFennrickApp::~CFennrickApp() = default;

std::filesystem::path CFennrickApp::LockFile() {
    return ftp::UserLock::FileFor("CFennrick.lock");
}

namespace {

// A file can be made in the folder (made first when missing). A probe rather than access(): the
// owner, root and read-only mounts all answer it truthfully.
bool CanWriteIn(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec))
        return false;
    std::string probe = (folder / ".write-probe-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// The run in progress, for an exit() from under its window's loop: Qt's X11 plugin ends the process so
// when its connection breaks, and the worker must not go on downloading into what exit() tears down.
std::atomic<CFennrickDlg*> g_running{nullptr};
std::atomic<CFennrickApp*> g_app{nullptr};

void EndRunAtExit() {
    CFennrickDlg* dlg = g_running.exchange(nullptr);
    if (!dlg)
        return;
    dlg->EndAtExit();
    if (CFennrickApp* app = g_app.exchange(nullptr))
        app->ExitInstance();
}

} // namespace

std::filesystem::path CFennrickApp::LogFolder() {
    std::vector<std::filesystem::path> candidates{CUtilMan::GetModuleSubPath("Log/")};
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (state && *state == '/')
        candidates.push_back(std::filesystem::path(state) / "fennrick" / "Log" / "");
    if (cache && *cache == '/')
        candidates.push_back(std::filesystem::path(cache) / "fennrick" / "Log" / "");
    else if (home && *home == '/')
        candidates.push_back(std::filesystem::path(home) / ".cache" / "fennrick" / "Log" / "");
    for (const auto& folder : candidates)
        if (CanWriteIn(folder))
            return folder;
    // Not the shared temporary folder: a name others can foresee there could lead the log elsewhere.
    return candidates.front();
}

bool CFennrickApp::CheckRunning() {
    if (m_lock && m_lock->GetState() == ftp::UserLock::State::Held)
        return true;
    m_lock = std::make_unique<ftp::UserLock>("CFennrick.lock");
    switch (m_lock->GetState()) {
    case ftp::UserLock::State::Held: return true;
    case ftp::UserLock::State::Unavailable:
        // No lock to be had: one more updater is better than none.
        CLoggerEx::GetInstance().WriteFormat(">> [ E ] [ Fennrick ] The lock file %s is not used: %s.",
                                             m_lock->File().c_str(), m_lock->Problem().c_str());
        return true;
    case ftp::UserLock::State::Busy: break;
    }
    const QString text = QStringLiteral("It is already running.");
    if (m_messageBox) {
        m_messageBox(text);
    } else {
        // A top-level window of its own: this process has no other window a dialog could belong to.
        QMessageBox box(QMessageBox::Information, QStringLiteral("Fennrick"), text, QMessageBox::Ok);
        box.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
        box.show();
        box.raise();
        box.activateWindow();
        box.exec();
    }
    return false;
}

bool CFennrickApp::InitInstance(const std::vector<std::string>& arguments) {
    if (!CheckRunning())
        return false;
    const std::filesystem::path logFolder = LogFolder();
    CUtilMan::CreateFolder(logFolder.string());
    CLoggerEx& log = CLoggerEx::GetInstance();
    log.SetFolder(logFolder);
    log.SetEcho(true);
    log.Run("LoggerThread");
    log.Write("[ Fennrick ] Updater - Start #####", 1);

    CFennrickDlg dlg(arguments);
    dlg.setWindowIcon(QIcon(QStringLiteral(":/fennrick/title.png")));
    // Registered once the logger and the FTP client exist, so it runs before their destructors.
    static const bool hooked = [] { return std::atexit(EndRunAtExit) == 0 && std::at_quick_exit(EndRunAtExit) == 0; }();
    if (!hooked)
        log.Write(">> [ E ] [ Fennrick ] No end could be set for an exit from under the window.", 1);
    if (dlg.OnInitDialog()) {
        // Told to end, the run ends as on its close, but starts nothing: a logout must not bring the
        // main program back. Once the installer has taken over it goes on.
        platform::ui::OnEndSignal(&dlg, [&dlg](int signal) { dlg.EndOnSignal(signal); });
        g_app = this;
        g_running = &dlg;
        dlg.exec();
        g_running = nullptr;
        g_app = nullptr;
    }
    return false;
}

void CFennrickApp::ExitInstance() {
    CLoggerEx::GetInstance().Write("[ Fennrick ] Updater - Close #####", 1);
}
