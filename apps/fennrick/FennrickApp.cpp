#include "FennrickApp.h"

#include "FennrickDlg.h"
#include "UtilMan.h"
#include "common/LoggerEx.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QIcon>
#include <QMessageBox>

#include <cerrno>
#include <cstdlib>
#include <system_error>

CFennrickApp::CFennrickApp() = default;

CFennrickApp::~CFennrickApp() {
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

std::filesystem::path CFennrickApp::LockFile() {
    std::error_code ec;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && *runtime && std::filesystem::is_directory(runtime, ec))
        return std::filesystem::path(runtime) / "CFennrick.lock";
    return std::filesystem::path(CUtilMan::GetTempFolder()) / ("CFennrick-" + std::to_string(::geteuid()) + ".lock");
}

bool CFennrickApp::CheckRunning() {
    if (m_lockFd >= 0)
        return true;
    const std::filesystem::path file = LockFile();
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true; // no lock to be had: one more updater is better than none
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        if (!held)
            return true;
        const QString text = QStringLiteral("It is already running.");
        if (m_messageBox)
            m_messageBox(text);
        else
            QMessageBox(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok).exec();
        return false;
    }
    // Held for the life of the process.
    m_lockFd = fd;
    return true;
}

bool CFennrickApp::InitInstance(const std::vector<std::string>& arguments) {
    if (!CheckRunning())
        return false;
    const std::string logFolder = CUtilMan::GetModuleSubPath("Log/");
    CUtilMan::CreateFolder(logFolder);
    CLoggerEx& log = CLoggerEx::GetInstance();
    log.SetFolder(logFolder);
    log.SetEcho(true);
    log.Run("LoggerThread");
    log.Write("[ Fennrick ] Updater - Start #####", 1);

    CFennrickDlg dlg(arguments);
    dlg.setWindowIcon(QIcon(QStringLiteral(":/fennrick/title.png")));
    if (dlg.OnInitDialog())
        dlg.exec();
    return false;
}

void CFennrickApp::ExitInstance() {
    CLoggerEx::GetInstance().Write("[ Fennrick ] Updater - Close #####", 1);
}
