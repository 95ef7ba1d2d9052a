// A raw recording from the live screen's Output menu whose drive fills: stopped by the free-space
// watch, or at the first frame the drive itself refuses. The screen tells that it stopped, why, and
// how many frames the file holds, and the file holds them, whole and without a gap.
#include "screens/live/CameraViewDlg.h"

#include "NoticeColours.h"
#include "OutputFolderDialog.h"
#include "TestMount.h"
#include "WatchedDrive.h"
#include "livekit/ScreenCommandsRig.h"
#include "livekit/ScreenMenus.h"
#include "framework/freespace/CamNotify.h"
#include "framework/freespace/FreeSpaceWatch.h"
#include "framework/freespace/NotifyList.h"
#include "qttestkit/MenuClicks.h"
#include "qttestkit/PumpUntil.h"
#include "qv_link/QvByteReader.h"
#include "qv_link/QvLinkProtocol.h"
#include "testkit/TempDir.h"
#include "testkit/TsqReadBack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>

namespace {

using namespace std::chrono_literals;
using qvtest::PumpUntil;

constexpr std::uint32_t kScenes = 64;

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

// A drive full for a moment, under a recording the watch lets go on (it finds room: it has not
// looked since): something else takes all its room, then lets it go. The recording ends at the
// first frame the drive refuses; its notice says the disk was full and how many frames its file
// keeps; the file holds exactly those, whole, their camera counters one after another; the room
// that comes back takes no second file.
TEST(RecordingJourney, ARawRecordingOnADriveFullForAMomentEndsThereWithNoGapInItsFile) {
    qvtest::TempDir base("raw_moment_");
    menutest::TestMount mount(base.Path(), menutest::TestMount::Kind::Small, 16u << 20);
    if (!mount.why.empty())
        GTEST_SKIP() << mount.why;
    camsim::Options scene;
    scene.prerender = int(kScenes); // a counter of its own in each frame
    scene.fps = 10;
    menutest::WatchedDriveRig watched(50000, scene);
    livetest::CommandRig& rig = watched.rig;
    ASSERT_TRUE(watched.Start());
    CCameraViewDlg& s = *rig.Screen(0);
    ASSERT_TRUE(menutest::TypeOutputFolder(s, mount.Path().string()));
    watched.watch.GetFreeSpaceofDrive();
    ASSERT_EQ(watched.watch.GetDriveState(QString::fromStdString(mount.Path().string())), CFreeSpaceWatch::kStateGood);

    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kOutputMenu), nullptr);
    ASSERT_TRUE(menutest::ChooseFrom(QStringLiteral("Recording"), QStringLiteral("Record raw frames")));
    ASSERT_TRUE(PumpUntil([&] { return NoticeOn(s, QStringLiteral("Record RAW Start - ")) != nullptr; }, 20s));
    ASSERT_TRUE(PumpUntil([&] { return s.Recorders().Raw().FrameCounter() >= 3; }, 20s));
    const std::string path = s.Recorders().Raw().Path();

    mount.Fill();
    std::shared_ptr<_cam_notify_> stopped;
    ASSERT_TRUE(PumpUntil([&] { return (stopped = NoticeOn(s, QStringLiteral("Record RAW Stop"))) != nullptr; }, 20s));
    EXPECT_FALSE(s.Recorders().Raw().IsRecording());
    mount.Unfill();
    const std::uint64_t seen = s.Camera().FramesProcessed();
    ASSERT_TRUE(PumpUntil([&] { return s.Camera().FramesProcessed() >= seen + 5; }, 20s)) << "frames go on";
    s.repaint();
    const QImage shot = s.grab().toImage();
    shot.save(QString::fromStdString((livetest::ArtifactDir() / "raw_stopped_drive_full_moment.png").string()));

    EXPECT_EQ(mount.Files(), std::vector<std::filesystem::path>{path}) << "one file, no second";
    const int width = s.Camera().ImageWidth();
    const int height = s.Camera().ImageHeight();
    const qvtest::TsqReadBack file = qvtest::ReadTsq(path, width, height);
    ASSERT_TRUE(file.gotFile);
    ASSERT_GE(file.frames.size(), 3u);
    EXPECT_EQ((file.size - file.first) % (long(height + 2) * width * 2), 0) << "no cut frame";
    // The camera counts its frames in their trailer rows (the simulator's scenes come round again
    // after kScenes frames).
    const auto counter = [&](std::size_t f) {
        return qvlink::ByteReader(std::as_bytes(std::span(file.frames[f]).subspan(std::size_t(width) * height)))
            .LE32At(qvlink::wire::telemetry::kFrameNumber.offset);
    };
    for (std::size_t i = 1; i < file.frames.size(); ++i)
        EXPECT_EQ(counter(i), (counter(i - 1) + 1) % kScenes) << "frame " << i;
    EXPECT_EQ(stopped->m_strText, QStringLiteral("Record RAW Stop: Disk full, %1 frames kept - %2")
                                      .arg(file.frames.size())
                                      .arg(QString::fromStdString(path)));
    EXPECT_EQ(stopped->m_clrColor, COLORREF(0x7FFF));
    menutest::ExpectShownOrange(shot, *stopped);
    std::size_t ends = 0;
    for (const auto& n : s.Notices().Snapshot())
        ends += n->m_strText.startsWith(QStringLiteral("Record RAW Stop")) ||
                n->m_strText.startsWith(QStringLiteral("Record RAW Fail"));
    EXPECT_EQ(ends, 1u) << "one end";
}

} // namespace
