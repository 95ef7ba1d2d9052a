// Halvey on a desktop of its own: where the window system puts its window on screens of two sizes.
#include "testkit/TempDir.h"
#include "xvfbkit/XvfbDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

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

} // namespace
