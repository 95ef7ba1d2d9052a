// A test program whose own QApplication runs on a desktop of its own (Xvfb and a window manager), for
// in-process tests driven by the real pointer and keys: the desktop starts once for the whole program
// (Qt takes its display once), before the first test, and ends after the last.
#pragma once

#include "xvfbkit/XvfbDesktop.h"

#include "platform/ui/Message.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace qvtest::xvfb {

namespace detail {
inline Desktop*& AppDesktopSlot() {
    static Desktop* desktop = nullptr;
    return desktop;
}
inline std::string& AppDesktopMissing() {
    static std::string missing;
    return missing;
}
} // namespace detail

// The program's desktop; null when it could not start (MissingForApp says why).
inline Desktop* AppDesktop() {
    return detail::AppDesktopSlot();
}
inline const std::string& MissingForApp() {
    return detail::AppDesktopMissing();
}

// Register with ::testing::AddGlobalTestEnvironment(new AppOnDesktop("name")).
class AppOnDesktop : public ::testing::Environment {
public:
    explicit AppOnDesktop(std::string programName) : m_name(std::move(programName)) {}
    void SetUp() override {
        std::string& missing = detail::AppDesktopMissing();
        missing = Desktop::MissingTools();
        if (!missing.empty())
            return;
        m_desktop = std::make_unique<Desktop>(1280, 1024);
        if (!m_desktop->Ready()) {
            missing = "a desktop: " + m_desktop->ServerLog();
            return;
        }
        detail::AppDesktopSlot() = m_desktop.get();
        ::setenv("DISPLAY", m_desktop->Display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::unsetenv("XAUTHORITY");
        m_argv = {m_name.data(), nullptr};
        m_app = std::make_unique<QApplication>(m_argc, m_argv.data());
        platform::ui::PostToGui([] {});
        platform::ui::DrainPosted();
    }
    void TearDown() override {
        m_app.reset();
        detail::AppDesktopSlot() = nullptr;
        m_desktop.reset();
    }

private:
    std::string m_name;
    int m_argc = 1;
    std::vector<char*> m_argv;
    std::unique_ptr<Desktop> m_desktop;
    std::unique_ptr<QApplication> m_app;
};

// Handles this program's events for `ms` (the window system's answers come meanwhile).
inline void SettleApp(std::chrono::milliseconds ms) {
    const auto end = Clock::now() + ms;
    while (Clock::now() < end)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// xdotool with `args` on the program's desktop, this program's events handled while it runs (the
// windows it acts on are this program's own). False when the tool could not start.
inline bool XdotoolInApp(std::vector<std::string> args) {
    Desktop* desktop = AppDesktop();
    if (!desktop)
        return false;
    args.insert(args.begin(), "xdotool");
    Child tool;
    const auto out = std::filesystem::temp_directory_path() / ("qv-app-xdo-" + std::to_string(::getpid()));
    if (!tool.Start(args, desktop->Env(), out))
        return false;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (tool.Running() && Clock::now() < end)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    tool.Kill();
    std::error_code ec;
    std::filesystem::remove(out, ec);
    return true;
}

} // namespace qvtest::xvfb
