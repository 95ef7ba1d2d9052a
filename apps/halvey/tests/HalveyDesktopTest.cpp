// Halvey on a desktop of its own: where the window system puts its window on screens of two sizes,
// and how it ends when the window system takes its window or its Open dialog away.
#include "testkit/TempDir.h"
#include "xvfbkit/XvfbDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvtest::xvfb::Child;
using qvtest::xvfb::Desktop;

std::filesystem::path ShotDir() {
    const char* dir = std::getenv("QV_ARTIFACT_DIR");
    std::filesystem::path path = dir && *dir ? dir : std::filesystem::temp_directory_path() / "halvey_artifacts";
    std::filesystem::create_directories(path);
    return path;
}

// On a screen as small as 1024 x 768 the window opens on it whole (its boxes and buttons at the right
// edge in view); on a larger one at its usual 1040 x 680.
TEST(HalveyOnDesktop, OpensWithinTheScreen) {
    if (const std::string missing = Desktop::MissingTools(); !missing.empty())
        GTEST_SKIP() << "missing on this machine: " << missing;
    struct Case {
        int width, height;
        int expectWidth, expectHeight; // 0: whatever fits
    };
    const Case cases[] = {{1024, 768, 0, 0}, {1280, 1024, 1040, 680}};
    for (const Case& c : cases) {
        const std::string screen = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(screen);
        Desktop desktop(c.width, c.height);
        ASSERT_TRUE(desktop.Ready()) << desktop.ServerLog();
        qvtest::TempDir dir("halvey_desktop_");
        Child halvey;
        ASSERT_TRUE(desktop.Launch(halvey, {"halvey"}, dir / "halvey.log"));
        const auto windows = desktop.WindowsOf(halvey.Pid(), 60s, "Halvey");
        ASSERT_EQ(1u, windows.size()) << halvey.Output();
        const auto g = desktop.GeometryOf(windows.front());
        ASSERT_TRUE(g);
        desktop.Screenshot(ShotDir() / ("halvey_desktop_" + screen + ".png"));
        EXPECT_GE(g->x, 0);
        EXPECT_GE(g->y, 0);
        EXPECT_LE(g->x + g->width, c.width) << "cut at the right edge";
        EXPECT_LE(g->y + g->height, c.height) << "cut at the bottom";
        if (c.expectWidth) {
            EXPECT_EQ(c.expectWidth, g->width);
            EXPECT_EQ(c.expectHeight, g->height);
        }
        halvey.Stop();
    }
}

// Whatever another client does to the main window or to the Open dialog in front of it (destroys it,
// kills the program's connection, closes it from the title bar, or a signal tells it to end), Halvey either ends as its close
// button ends it or takes the next click: it never runs on without a window or deaf to input.
TEST(HalveyOnDesktop, AWindowTakenAwayEndsAsItsCloseButtonDoes) {
    if (const std::string missing = Desktop::MissingTools(); !missing.empty())
        GTEST_SKIP() << "missing on this machine: " << missing;
    enum class Target { Main, OpenDialog, MainUnderOpenDialog };
    enum class Attack { Destroy, Kill, CloseButton, Terminate, Interrupt, HangUp };
    enum class Then { EndsCleanly, EndsWithoutACrash, TakesTheNextClick };
    struct Case {
        const char* what;
        Target target;
        Attack attack;
        Then then;
    };
    const Case cases[] = {
        {"main window destroyed", Target::Main, Attack::Destroy, Then::EndsCleanly},
        {"main window closed from its title bar", Target::Main, Attack::CloseButton, Then::EndsCleanly},
        {"main window's connection killed", Target::Main, Attack::Kill, Then::EndsWithoutACrash},
        {"Open dialog destroyed", Target::OpenDialog, Attack::Destroy, Then::TakesTheNextClick},
        {"Open dialog closed from its title bar", Target::OpenDialog, Attack::CloseButton, Then::TakesTheNextClick},
        {"Open dialog's connection killed", Target::OpenDialog, Attack::Kill, Then::EndsWithoutACrash},
        {"main window destroyed under the Open dialog", Target::MainUnderOpenDialog, Attack::Destroy,
         Then::EndsCleanly},
        // Told to end (a logout's SIGTERM, Ctrl+C, its terminal closing), it ends as its close button
        // does: the dialog as its Cancel first.
        {"SIGTERM with the Open dialog open", Target::MainUnderOpenDialog, Attack::Terminate, Then::EndsCleanly},
        {"SIGINT with the Open dialog open", Target::MainUnderOpenDialog, Attack::Interrupt, Then::EndsCleanly},
        {"SIGHUP with the Open dialog open", Target::MainUnderOpenDialog, Attack::HangUp, Then::EndsCleanly},
    };
    Desktop desktop(1280, 1024);
    ASSERT_TRUE(desktop.Ready()) << desktop.ServerLog();
    qvtest::TempDir dir("halvey_desktop_gone_");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Child halvey;
        ASSERT_TRUE(desktop.Launch(halvey, {"halvey"}, dir / "halvey.log"));
        const auto windows = desktop.WindowsOf(halvey.Pid(), 60s, "Halvey");
        ASSERT_EQ(1u, windows.size()) << halvey.Output();
        const unsigned long main = windows.front();
        const auto client = desktop.ClientGeometryOf(main);
        ASSERT_TRUE(client);
        // The Open button sits at the list's lower left (as a 1280 x 1024 screen shows it): clicked,
        // the file dialog comes up as a window of its own.
        // (The pointer leaves first: a synchronous move to where it already is waits for a motion
        // that never comes.)
        const auto openDialog = [&]() -> std::optional<unsigned long> {
            desktop.Xdotool({"mousemove", "--sync", "1", "1"});
            desktop.Xdotool({"mousemove", "--sync", std::to_string(client->x + 50),
                             std::to_string(client->y + client->height - 23)});
            desktop.Xdotool({"click", "1"});
            const auto end = qvtest::xvfb::Clock::now() + 20s;
            while (qvtest::xvfb::Clock::now() < end) {
                for (unsigned long w : desktop.WindowsOf(halvey.Pid(), 0ms))
                    if (w != main)
                        return w;
                std::this_thread::sleep_for(100ms);
            }
            return std::nullopt;
        };
        unsigned long target = main;
        std::optional<unsigned long> dialog;
        if (c.target != Target::Main) {
            dialog = openDialog();
            ASSERT_TRUE(dialog) << "no Open dialog\n" << halvey.Output();
            std::this_thread::sleep_for(300ms);
            if (c.target == Target::OpenDialog)
                target = *dialog;
            desktop.Screenshot(ShotDir() / "halvey_desktop_open_dialog.png");
        }
        switch (c.attack) {
        case Attack::Destroy: ASSERT_TRUE(desktop.DestroyWindow(target)); break;
        case Attack::Kill: ASSERT_TRUE(desktop.KillClient(target)); break;
        case Attack::CloseButton: ASSERT_TRUE(desktop.CloseRequest(target)); break;
        case Attack::Terminate: ASSERT_EQ(0, ::kill(halvey.Pid(), SIGTERM)); break;
        case Attack::Interrupt: ASSERT_EQ(0, ::kill(halvey.Pid(), SIGINT)); break;
        case Attack::HangUp: ASSERT_EQ(0, ::kill(halvey.Pid(), SIGHUP)); break;
        }
        if (c.then == Then::TakesTheNextClick) {
            // The dialog is gone and the main window takes the click on Open again: a new dialog
            // comes, and its Escape, then the main window's own close, end the program.
            const auto again = openDialog();
            ASSERT_TRUE(again) << "the main window took no click\n" << halvey.Output();
            EXPECT_NE(*dialog, *again);
            std::this_thread::sleep_for(300ms);
            desktop.Xdotool({"key", "Escape"});
            const auto end = qvtest::xvfb::Clock::now() + 20s;
            while (desktop.WindowsOf(halvey.Pid(), 0ms).size() > 1 && qvtest::xvfb::Clock::now() < end)
                std::this_thread::sleep_for(100ms);
            ASSERT_TRUE(desktop.CloseRequest(main));
        }
        ASSERT_TRUE(halvey.WaitExit(20s)) << "Halvey still runs\n" << halvey.Output();
        if (c.then != Then::EndsWithoutACrash) {
            EXPECT_EQ(0, halvey.ExitCode().value_or(-1)) << halvey.Output();
        }
        EXPECT_LT(halvey.ExitCode().value_or(255), 128) << halvey.Output();
        for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
            EXPECT_EQ(std::string::npos, halvey.Output().find(report)) << halvey.Output();
    }
}

} // namespace
