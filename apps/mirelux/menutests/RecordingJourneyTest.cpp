// A raw recording from the live screen's Output menu that the free-space watch stops when its drive
// fills: the screen tells that it stopped, why, and how many frames the file holds, beside the red
// disk notice, and the file holds them.
#include "screens/live/CameraViewDlg.h"

#include "WatchedDrive.h"
#include "livekit/ScreenCommandsRig.h"
#include "livekit/ScreenMenus.h"
#include "framework/freespace/CamNotify.h"
#include "framework/freespace/FreeSpaceWatch.h"
#include "framework/freespace/NotifyList.h"
#include "qttestkit/MenuClicks.h"
#include "qttestkit/PumpUntil.h"
#include "testkit/TsqReadBack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>

namespace {

using namespace std::chrono_literals;
using qvtest::PumpUntil;

std::shared_ptr<_cam_notify_> NoticeOn(CCameraViewDlg& s, const QString& start) {
    for (const auto& n : s.Notices().Snapshot())
        if (n->m_strText.startsWith(start))
            return n;
    return nullptr;
}

TEST(RecordingJourney, ARawRecordingStoppedForSpaceSaysSoAndItsFileHoldsWhatWasRecorded) {
    menutest::WatchedDriveRig watched(50000);
    livetest::CommandRig& rig = watched.rig;
    ASSERT_TRUE(watched.Start());
    CCameraViewDlg& s = *rig.Screen(0);

    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kOutputMenu), nullptr);
    ASSERT_TRUE(menutest::ChooseFrom(QStringLiteral("Recording"), QStringLiteral("Record raw frames")));
    ASSERT_TRUE(PumpUntil([&] { return NoticeOn(s, QStringLiteral("Record RAW Start - ")) != nullptr; }, 20s));
    ASSERT_TRUE(PumpUntil([&] { return s.Recorders().Raw().FrameCounter() >= 3; }, 20s));
    const std::string path = s.Recorders().Raw().Path();

    watched.SetFree(100); // the drive fills: the watch's next check finds it full
    std::shared_ptr<_cam_notify_> stopped;
    ASSERT_TRUE(PumpUntil([&] { return (stopped = NoticeOn(s, QStringLiteral("Record RAW Stop"))) != nullptr; }, 20s));
    EXPECT_FALSE(s.Recorders().Raw().IsRecording());
    const qvtest::TsqReadBack file = qvtest::ReadTsq(path, s.Camera().ImageWidth(), s.Camera().ImageHeight());
    ASSERT_TRUE(file.gotFile);
    ASSERT_GE(file.frames.size(), 3u);
    EXPECT_EQ(stopped->m_strText, QStringLiteral("Record RAW Stop: Disk full, %1 frames kept - %2")
                                      .arg(file.frames.size())
                                      .arg(QString::fromStdString(path)));
    EXPECT_EQ(stopped->m_clrColor, COLORREF(0x7FFF));
    EXPECT_FALSE(NoticeOn(s, QStringLiteral("Record RAW Fail"))) << "what was recorded is not told as lost";
    std::shared_ptr<_cam_notify_> disk;
    ASSERT_TRUE(PumpUntil(
        [&] {
            return (disk = NoticeOn(s, QStringLiteral("[ %1 ] No free hard disk space !").arg(watched.drive))) !=
                   nullptr;
        },
        20s))
        << "beside the disk notice";
    EXPECT_EQ(disk->m_clrColor, COLORREF(255));
    s.repaint();
    s.grab().save(QString::fromStdString((livetest::ArtifactDir() / "raw_stopped_for_space.png").string()));

    // Room again: the disk notice ends at the next check.
    watched.SetFree(50000);
    EXPECT_TRUE(PumpUntil([&] { return !disk->m_bVisible.load(); }, 10s));
}

} // namespace
