// Helpers the live screen's test files share.
#pragma once

#include "livekit/LiveRig.h"
#include "qttestkit/PumpUntil.h"
#include "testkit/ExeDir.h"
#include "testkit/FrameCounter.h"
#include "testkit/TempDir.h"

#include <QImage>
#include <QRgb>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>

namespace livetest {

using namespace std::chrono_literals;
using qvtest::Click;
using qvtest::EnsureProgramFiles;
using qvtest::ExeDir;
using qvtest::FrameCounter;
using qvtest::Grab;
using qvtest::GrabAny;
using qvtest::LiveRig;
using qvtest::OneCameraRig;
using qvtest::PumpUntil;
using qvtest::SendMouse;
using qvtest::StartSim;
using qvtest::TempDir;

// Pictures the tests save for a person to look at: bin/ sits in the build folder, artifacts go beside it.
inline std::filesystem::path ArtifactDir() {
    auto dir = qvtest::ExeDir().parent_path() / "artifacts";
    std::filesystem::create_directories(dir);
    return dir;
}

// A free loopback port nobody listens on.
inline std::uint16_t UnusedPort() {
    auto sim = qvtest::StartSim(0);
    const std::uint16_t port = sim ? sim->Port() : 1;
    sim->Stop();
    return port;
}

// A picture, not a flat fill or a state text: many different pixel values.
inline bool HasPicture(const QImage& img) {
    std::set<QRgb> values;
    for (int y = 0; y < img.height(); y += 5)
        for (int x = 0; x < img.width(); x += 5)
            values.insert(img.pixel(x, y));
    return values.size() > 40;
}

// Paints the screen once and shows its panels (a screen drawn before its first picture hid them);
// true when they are shown.
inline bool ShowPanels(CCameraViewDlg* screen) {
    (void)Grab(screen);
    if (!screen->PanelsShown())
        Click(screen, QPoint(screen->width() / 3, screen->height() / 2), Qt::RightButton);
    return screen->PanelsShown() == 1;
}

} // namespace livetest
