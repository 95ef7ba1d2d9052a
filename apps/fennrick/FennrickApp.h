// The updater's application: one instance per user, the log, and the modal window.
#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ftp {
class UserLock;
}

class CFennrickApp {
public:
    CFennrickApp();
    ~CFennrickApp();
    CFennrickApp(const CFennrickApp&) = delete;
    CFennrickApp& operator=(const CFennrickApp&) = delete;

    // Start-up and the window's whole run; always false (the program ends when the window has closed).
    bool InitInstance(const std::vector<std::string>& arguments);
    void ExitInstance();

    // True for the first instance of this user; a later one shows "It is already running.".
    bool CheckRunning();
    // The per-user lock file that stands for the named mutex.
    static std::filesystem::path LockFile();
    // The log folder: "Log/" in the program's folder when a file can be made there, else the first
    // writable "fennrick/Log/" below $XDG_STATE_HOME or the user's cache folder.
    static std::filesystem::path LogFolder();

    // Tests answer the box themselves.
    void SetMessageBoxForTesting(std::function<void(const QString& text)> box) { m_messageBox = std::move(box); }

private:
    std::unique_ptr<ftp::UserLock> m_lock; // held for the life of the process
    std::function<void(const QString&)> m_messageBox;
};
