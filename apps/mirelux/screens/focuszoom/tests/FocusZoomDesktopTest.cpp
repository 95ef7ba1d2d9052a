// The focus and zoom dialog on a desktop of its own (Xvfb and a window manager), pressed with the real
// pointer while its camera's connection takes no more: the clicks come from the window system, as a
// user's do.
#include "screens/focuszoom/FocusZoomDlg.h"

#include "StalledLensRig.h"
#include "framework/util/UtilManager.h"
#include "qttestkit/PumpUntil.h"
#include "testkit/ExeDir.h"
#include "xvfbkit/AppOnDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvtest::CameraToolRig;
using qvtest::PumpUntil;
using qvtest::lens::Motors;
using qvtest::lens::StallAndFill;
using qvtest::xvfb::SettleApp;

[[maybe_unused]] const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new qvtest::xvfb::AppOnDesktop("mirelux_focuszoom_desktop_tests"));

// How long this thread took to handle each mouse press and release the window system delivered to the
// watched windows: the window's own handling (which hands the event to its widgets, their filters
// included) runs inside the filter, timed.
class HandlingTime : public QObject {
public:
    void Watch(QWidget& top) { top.windowHandle()->installEventFilter(this); }
    [[nodiscard]] qint64 LongestMs() const { return m_longest; }
    [[nodiscard]] int Presses() const { return m_presses; }
    [[nodiscard]] int Releases() const { return m_releases; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool press = event->type() == QEvent::MouseButtonPress;
        if (!press && event->type() != QEvent::MouseButtonRelease)
            return false;
        QElapsedTimer t;
        t.start();
        watched->event(event);
        m_longest = std::max(m_longest, t.elapsed());
        ++(press ? m_presses : m_releases);
        return true;
    }

private:
    qint64 m_longest = 0;
    int m_presses = 0;
    int m_releases = 0;
};

bool Xdotool(std::vector<std::string> args) {
    return qvtest::xvfb::XdotoolInApp(std::move(args));
}

// The pointer over the middle of `widget`, from where the X server has its window (Qt may not have
// heard yet where the window manager put it).
bool PointerOver(const QWidget& widget) {
    const QWidget* top = widget.window();
    const auto client = qvtest::xvfb::AppDesktop()->ClientGeometryOf(top->winId());
    if (!client)
        return false;
    const QPoint g = QPoint(client->x, client->y) + widget.mapTo(top, widget.rect().center());
    return Xdotool({"mousemove", "--sync", std::to_string(g.x()), std::to_string(g.y())});
}

bool Exposed(QWidget& top) {
    return PumpUntil([&] { return top.windowHandle() && top.windowHandle()->isExposed(); }, 20s) &&
           (SettleApp(300ms), true);
}

// A camera that stopped reading and one that reads a trickle, both with a full connection, and a third
// that streams. On each stalled camera the user presses and releases focus + with the pointer, then
// clicks a button of another window, and goes on clicking it until both cameras are told lost: the
// window thread handles every press and release within 100 ms, no click is lost, each stalled send
// misses its deadline and ends its connection as lost, and the third camera streams on.
TEST(FocusZoomDesktop, TheLensButtonsOfACameraWhoseConnectionIsFullNeverHoldTheWindow) {
    if (!qvtest::xvfb::AppDesktop())
        GTEST_SKIP() << "missing: " << qvtest::xvfb::MissingForApp();
    CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so");
    CameraToolRig stopped(Motors(true)), trickling(Motors(true)), healthy(Motors(true));
    ASSERT_TRUE(stopped.Connect());
    ASSERT_TRUE(trickling.Connect());
    ASSERT_TRUE(healthy.Connect());
    ASSERT_NO_FATAL_FAILURE(StallAndFill(stopped, false));
    ASSERT_NO_FATAL_FAILURE(StallAndFill(trickling, true));

    // The other window, away from where the dialogs open.
    healthy.owner.setWindowTitle(QStringLiteral("Another window"));
    healthy.owner.resize(400, 300);
    healthy.owner.move(800, 600);
    QPushButton elsewhere(QStringLiteral("Elsewhere"), &healthy.owner);
    elsewhere.setGeometry(100, 100, 200, 60);
    int clicks = 0;
    QObject::connect(&elsewhere, &QPushButton::clicked, [&] { ++clicks; });
    healthy.owner.show();
    ASSERT_TRUE(Exposed(healthy.owner));
    HandlingTime timing;
    timing.Watch(healthy.owner);

    int sent = 0;
    const auto clickElsewhere = [&] {
        ASSERT_TRUE(PointerOver(elsewhere));
        ASSERT_TRUE(Xdotool({"click", "1"}));
        ++sent;
    };
    const std::filesystem::path shots = qvtest::ExeDir().parent_path() / "screenshots";
    std::filesystem::create_directories(shots);
    for (CameraToolRig* rig : {&stopped, &trickling}) {
        CFocusZoomDlg dlg(0, &rig->cam, &rig->owner);
        dlg.move(80, 80);
        dlg.show();
        ASSERT_TRUE(Exposed(dlg));
        QPushButton* plus = dlg.Button(5010);
        ASSERT_TRUE(plus && plus->isEnabled());
        timing.Watch(dlg);
        ASSERT_TRUE(PointerOver(*plus));
        ASSERT_TRUE(Xdotool({"mousedown", "1"}));
        ASSERT_TRUE(PumpUntil([&] { return plus->isDown(); }, 10s)) << "the press did not reach focus +";
        SettleApp(150ms);
        ASSERT_TRUE(Xdotool({"mouseup", "1"}));
        ASSERT_TRUE(PumpUntil([&] { return !plus->isDown(); }, 10s)) << "the release did not reach focus +";
        SettleApp(100ms);
        if (rig == &stopped)
            qvtest::xvfb::AppDesktop()->Screenshot(shots / "focuszoom_desktop_stalled.png");
        ASSERT_NO_FATAL_FAILURE(clickElsewhere());
    }
    const std::uint64_t framesBefore = healthy.cam.FramesProcessed();
    const auto lost = [](CameraToolRig& rig) { return !rig.cam.IsConnected() && rig.cam.LastStreamError() != 1; };
    const auto until = qvtest::xvfb::Clock::now() + 30s;
    while (!(lost(stopped) && lost(trickling)) && qvtest::xvfb::Clock::now() < until) {
        ASSERT_NO_FATAL_FAILURE(clickElsewhere());
        SettleApp(50ms);
    }
    EXPECT_TRUE(lost(stopped) && lost(trickling)) << "the stalled cameras were not told lost";
    SettleApp(200ms);
    EXPECT_EQ(clicks, sent) << "a click on the other window was lost";
    EXPECT_EQ(timing.Presses(), sent + 2);
    EXPECT_EQ(timing.Releases(), sent + 2);
    EXPECT_LT(timing.LongestMs(), qvtest::kClickAnswerMs) << "a press or release held the window";
    EXPECT_TRUE(healthy.WaitFrames(5));
    EXPECT_GT(healthy.cam.FramesProcessed(), framesBefore) << "the other camera stopped streaming";
    EXPECT_TRUE(healthy.cam.IsConnected());
}

} // namespace
