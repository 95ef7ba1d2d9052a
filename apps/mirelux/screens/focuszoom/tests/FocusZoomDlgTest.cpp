// The focus and zoom dialog against a simulated camera: the lens commands of a press and its release, the
// buttons of a camera without motors, the keys that must not close it and a hold the dialog loses.
#include "screens/focuszoom/FocusZoomDlg.h"

#include "StalledLensRig.h"
#include "qttestkit/TextFit.h"
#include "testkit/ExeDir.h"
#include "framework/util/UtilManager.h"
#include "platform/ui/TextRoom.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;
using qvtest::CameraToolRig;
using qvtest::lens::Motors;
using qvtest::lens::StallAndFill;

struct LensCommand {
    std::uint16_t value;
    std::uint32_t extra;
    bool operator==(const LensCommand&) const = default;
};

std::vector<LensCommand> LensCommands(const camsim::Simulator& sim) {
    std::vector<LensCommand> out;
    for (const auto& p : sim.Received())
        if (p.code == CFocusZoomDlg::kCmdLens)
            out.push_back({p.value, p.p1});
    return out;
}

bool WaitCommands(const CameraToolRig& rig, std::size_t n) {
    return rig.sim.WaitFor(
        [n](const std::vector<camsim::ReceivedPacket>& packets) {
            std::size_t k = 0;
            for (const auto& p : packets)
                k += p.code == CFocusZoomDlg::kCmdLens;
            return k >= n;
        },
        10s);
}

TEST(FocusZoomDlg, PressAndReleaseOutsideTheButtonStartAndStopTheFocus) {
    CameraToolRig rig(Motors(true));
    ASSERT_TRUE(rig.Connect());
    CFocusZoomDlg dlg(0, &rig.cam, &rig.owner);
    dlg.show();
    QPushButton* plus = dlg.Button(5010);
    ASSERT_TRUE(plus && plus->isEnabled());
    for (int id : {5011, 5012, 5013})
        EXPECT_TRUE(dlg.Button(id)->isEnabled()) << id;
    QTest::mousePress(plus, Qt::LeftButton);
    QTest::mouseMove(plus, QPoint(-40, -40));
    QTest::mouseRelease(plus, Qt::LeftButton, {}, QPoint(-40, -40));
    ASSERT_TRUE(WaitCommands(rig, 2));
    EXPECT_EQ(LensCommands(rig.sim), (std::vector<LensCommand>{{0, 1}, {0, 0}}));

    // Zoom minus; Enter and Escape leave the dialog open.
    rig.sim.ClearReceived();
    QTest::mousePress(dlg.Button(5013), Qt::LeftButton);
    QTest::mouseRelease(dlg.Button(5013), Qt::LeftButton);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_TRUE(WaitCommands(rig, 2));
    EXPECT_EQ(LensCommands(rig.sim), (std::vector<LensCommand>{{1, 2}, {1, 0}}));
}

TEST(FocusZoomDlg, AHoldWhoseReleaseNeverComesStopsWhenTheDialogCloses) {
    CameraToolRig rig(Motors(true));
    ASSERT_TRUE(rig.Connect());
    {
        CFocusZoomDlg dlg(0, &rig.cam, &rig.owner);
        dlg.show();
        QTest::mousePress(dlg.Button(5012), Qt::LeftButton);
        dlg.close();
    }
    ASSERT_TRUE(WaitCommands(rig, 2));
    EXPECT_EQ(LensCommands(rig.sim), (std::vector<LensCommand>{{1, 1}, {1, 0}}));
}

TEST(FocusZoomDlg, ACameraWithoutMotorsOrAPlayerGetsFourDisabledButtons) {
    struct Case {
        bool motors;
        int screen;
    };
    for (const Case c : {Case{false, 0}, Case{true, 1000}}) {
        CameraToolRig rig(Motors(c.motors));
        ASSERT_TRUE(rig.Connect());
        CFocusZoomDlg dlg(c.screen, &rig.cam, &rig.owner);
        dlg.show();
        for (int id : {5010, 5011, 5012, 5013})
            EXPECT_FALSE(dlg.Button(id)->isEnabled()) << c.screen << " " << id;
        QTest::mouseClick(dlg.Button(5010), Qt::LeftButton);
        EXPECT_TRUE(LensCommands(rig.sim).empty());
    }
}

// Two cameras whose connections are full, one that stopped reading and one that reads a trickle, and a
// third that streams: a press and release of focus on each stalled camera leaves the dialog at once,
// and a click elsewhere is answered within 100 ms throughout. Each stalled send misses its deadline,
// which ends its connection as lost (the screen's lost state follows it); the third camera streams on.
TEST(FocusZoomDlg, ACameraThatStopsReadingOrReadsATrickleNeverHoldsTheWindow) {
    CameraToolRig stopped(Motors(true)), trickling(Motors(true)), healthy(Motors(true));
    ASSERT_TRUE(stopped.Connect());
    ASSERT_TRUE(trickling.Connect());
    ASSERT_TRUE(healthy.Connect());
    StallAndFill(stopped, false);
    StallAndFill(trickling, true);
    QPushButton elsewhere(QStringLiteral("Elsewhere"), &healthy.owner);
    int clicks = 0;
    QObject::connect(&elsewhere, &QPushButton::clicked, [&] { ++clicks; });
    healthy.owner.show();

    const qvtest::GuiAnswer answer;
    qvtest::TimedCalls timed;
    for (CameraToolRig* rig : {&stopped, &trickling}) {
        CFocusZoomDlg dlg(0, &rig->cam, &rig->owner);
        dlg.show();
        QPushButton* plus = dlg.Button(5010);
        ASSERT_TRUE(plus && plus->isEnabled());
        timed([&] { QTest::mousePress(plus, Qt::LeftButton); });
        timed([&] { QTest::mouseRelease(plus, Qt::LeftButton); });
        timed([&] { QTest::mouseClick(&elsewhere, Qt::LeftButton); });
    }
    const std::uint64_t framesBefore = healthy.cam.FramesProcessed();
    // Until both stalled cameras are lost, a click elsewhere every 50 ms.
    const auto lost = [](CameraToolRig& rig) { return !rig.cam.IsConnected() && rig.cam.LastStreamError() != 1; };
    int clicked = 0;
    const bool bothLost = qvtest::ClickEvery50msUntil(
        timed, clicked, [&] { QTest::mouseClick(&elsewhere, Qt::LeftButton); },
        [&] { return lost(stopped) && lost(trickling); }, 30s);
    EXPECT_TRUE(bothLost) << "the stalled cameras were not told lost";
    EXPECT_EQ(clicks, clicked + 2);
    EXPECT_LT(timed.LongestMs(), qvtest::kClickAnswerMs) << "a click or the lens buttons held the window";
    // Painting and the pump share the thread with everything else of a loaded machine: no freeze.
    EXPECT_LT(answer.LongestMs(), qvtest::kUnansweredMs) << "the window went unanswered";
    EXPECT_TRUE(healthy.WaitFrames(5));
    EXPECT_GT(healthy.cam.FramesProcessed(), framesBefore) << "the other camera stopped streaming";
    EXPECT_TRUE(healthy.cam.IsConnected());
}

TEST(FocusZoomDlg, ShowsItsTextsWhole) {
    CameraToolRig rig(Motors(true));
    ASSERT_TRUE(rig.Connect());
    CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so");
    CFocusZoomDlg dlg(0, &rig.cam, &rig.owner);
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(qvtest::ClippedTexts(&dlg), "");
    // Its title bar shows "Focus and zoom" whole, on the small screen too.
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Focus and zoom"));
    EXPECT_GE(dlg.width(), platform::ui::CaptionWidth(dlg.windowTitle()));
    EXPECT_LE(dlg.width(), 1024);
    const std::filesystem::path shots = qvtest::ExeDir().parent_path() / "screenshots";
    std::filesystem::create_directories(shots);
    dlg.grab().save(QString::fromStdString((shots / "focuszoom_dialog.png").string()));
}

} // namespace
