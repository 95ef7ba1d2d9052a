// The correction dialog on a live screen over the simulated camera: an applied emissivity changes
// the temperatures of the next frame, and 0.00 is committed as 0.01, which the image processor takes.
#include "analysis/dialogs/TempCorrectionDlg.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/config/ScrOptionInfo.h"
#include "livekit/LiveRig.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <shared_mutex>

namespace {

using namespace std::chrono_literals;
using qvtest::OneCameraRig;
using qvtest::PumpUntil;

struct Sample {
    float uncorrected = 0, shown = 0;
};

// One pixel of a frame processed after the call: as measured, and as the screen shows it.
Sample NextFrameAt(CCameraDataInfo& cam, int x, int y) {
    const std::uint64_t start = cam.FramesProcessed();
    EXPECT_TRUE(PumpUntil([&] { return cam.FramesProcessed() >= start + 2; }, 30s));
    const CCameraDataInfo::ReadRecords records(cam); // the newest frame is the one the records describe
    const auto frame = cam.NewestFrame();
    const std::size_t at = std::size_t(y) * std::size_t(frame->width) + std::size_t(x);
    return {records.Stream().m_tempUncorrected[at], frame->temp[at]};
}

TEST(CorrectionOnCamera, AppliedEmissivityReachesTheNextFrameAndZeroIsTakenAsTheLeast) {
    OneCameraRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg* screen = rig.Screen(0);
    CCameraDataInfo& cam = screen->Camera();
    const int x = cam.ImageWidth() / 2, y = cam.ImageHeight() / 2;
    const Sample plain = NextFrameAt(cam, x, y);
    EXPECT_FLOAT_EQ(plain.shown, plain.uncorrected); // the default correction leaves the frame as measured

    const _scr_option_info_* option = rig.Manager().GetOption(0);
    const std::string group = option->m_strGroupID.toStdString(), camera = option->m_strCameraID.toStdString();
    ASSERT_GE(
        rig.Db().ExecuteQuery({"INSERT INTO CONFIG_INFO (GROUP_ID, CAMERA_ID) VALUES (?, ?)", {group, camera}}, true),
        0);

    CTempCorrectionDlg dlg(0, &cam, nullptr, {}, &rig.Manager(), &rig.Db());
    auto* emissivity = dlg.findChild<CEditEx*>(QStringLiteral("5017"));
    auto* apply = dlg.findChild<QPushButton*>(QStringLiteral("5011"));
    ASSERT_TRUE(emissivity && apply);
    emissivity->setText(QStringLiteral("0.50"));
    apply->click();
    const Sample half = NextFrameAt(cam, x, y);
    ASSERT_GT(half.uncorrected, 20.0f);             // a pixel warmer than the atmosphere
    EXPECT_GT(half.shown, half.uncorrected + 0.5f); // less emission seen: the object is warmer

    emissivity->setText(QStringLiteral("0.00"));
    apply->click();
    EXPECT_EQ(emissivity->text(), QStringLiteral("0.01"));
    EXPECT_FLOAT_EQ(rig.Manager().GetOption(0)->m_fEmissivity.load(), 0.01f);
    const Sample least = NextFrameAt(cam, x, y);
    EXPECT_GT(least.shown, half.shown); // corrected, not left as measured
    rig.Db().Flush();
    auto q = rig.Db().SelectQuery(
        {"SELECT EMISSIVITY FROM CONFIG_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ?", {group, camera}});
    ASSERT_TRUE(q && q->HasRow());
    EXPECT_EQ(q->GetField("EMISSIVITY"), "0.01");
}

} // namespace
