// What a player's recording tells, as a user meets it: the Output menu's recording commands into a
// drive the free-space watch finds full, into a folder made full, and the disk notice's end once the
// output folder, set in the Camera environment dialog, lies elsewhere.
#include "screens/player/TSQPlayerDlg.h"

#include "livekit/PlayerRig.h"
#include "screens/environment/CameraEnvironmentPropDlg.h"
#include "framework/freespace/CamNotify.h"
#include "framework/freespace/FreeSpaceWatch.h"
#include "framework/freespace/NotifyList.h"
#include "platform/propgrid/PropertyGrid.h"
#include "resources/abi/CommandIds.h"
#include "testkit/SmallFileSystem.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace qvtest::player;
using qvtest::PumpUntil;

std::shared_ptr<_cam_notify_> NoticeStarting(CTSQPlayerDlg& dlg, const QString& start) {
    for (const auto& n : dlg.Notices().Snapshot())
        if (n->m_strText.startsWith(start))
            return n;
    return nullptr;
}

// The Output menu's item `item` of its sub-menu `sub`, clicked.
bool ChooseOutput(CTSQPlayerDlg& dlg, const QString& sub, const QString& item) {
    menutest::CloseMenus();
    if (!menutest::OpenCaptionMenu(dlg, kOutputMenu))
        return false;
    const bool chosen = menutest::ChooseFrom(sub, item);
    menutest::CloseMenus();
    return chosen;
}

// Output -> Camera environment: the output folder set, OK pressed.
void SetOutputFolder(CTSQPlayerDlg& dlg, const _scr_option_info_& option, const std::filesystem::path& folder) {
    menutest::CloseMenus();
    ASSERT_TRUE(menutest::OpenCaptionMenu(dlg, kOutputMenu));
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Camera environment")));
    QPointer<CCameraEnvironmentPropDlg> env;
    ASSERT_TRUE(PumpUntil(
        [&] {
            env = dlg.findChild<CCameraEnvironmentPropDlg*>();
            return env && env->isVisible();
        },
        10s));
    env->Grid()
        ->FindItemByID(CCameraEnvironmentPropDlg::kItemOutputPath)
        ->SetValue(QString::fromStdString(folder.string()) + QLatin1Char('/'));
    auto* ok = env->findChild<QPushButton*>(QStringLiteral("5010"));
    ASSERT_TRUE(ok);
    qvtest::Click(ok, ok->rect().center());
    ASSERT_TRUE(PumpUntil([&] { return env.isNull() || !env->isVisible(); }, 10s, qvtest::DeferredDeletes::Run));
    ASSERT_EQ(option.GetEnvInfo().m_strOutputPath, QString::fromStdString(folder.string()) + QLatin1Char('/'));
}

std::size_t EntriesIn(const std::filesystem::path& folder) {
    return std::size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
}

bool FramesGoOn(CTSQPlayerDlg& dlg, int more) {
    const auto start = dlg.Camera().FramesProcessed();
    return PumpUntil([&] { return dlg.Camera().FramesProcessed() >= start + std::uint64_t(more); }, 20s);
}

class PlayerRecordingNotices : public PlayerScreen {};

// Record AVI into a 2 MB drive, which the free-space watch finds full: the red disk notice and the
// movie's failure with its reason, never a start or a stop, and no file. Another output folder ends
// the disk notice at the watch's next check; the movie there is told started and stopped, in the
// information colour, and its file is there.
TEST_F(PlayerRecordingNotices, AnAviRefusedForDiskSpaceIsToldAsFailedAndTheDiskNoticeEndsWithTheFolder) {
    qvtest::SmallFileSystem tiny(2 * 1024 * 1024);
    if (tiny.Path().empty())
        GTEST_SKIP() << tiny.Why();
    const auto file = WriteRecording(dir.Path(), "refused.tsq", 8);
    ProgramPlayer pl(file);
    ASSERT_TRUE(pl.dlg);
    CTSQPlayerDlg& dlg = *pl.dlg;
    ASSERT_TRUE(FramesGoOn(dlg, 1));
    SetOutputFolder(dlg, *pl.option, tiny.Path());
    CFreeSpaceWatch& watch = CConfigMan::GetInstance().FreeSpaceWatch();
    const QString drive = CFreeSpaceWatch::DriveRootOf(QString::fromStdString(tiny.Path().string()));
    watch.GetFreeSpaceofDrive(); // the free-space thread's check
    ASSERT_TRUE(watch.FindWatchDrive(drive));
    ASSERT_EQ(watch.FindWatchDrive(drive)->state, CFreeSpaceWatch::kStateError);

    ASSERT_TRUE(ChooseOutput(dlg, QStringLiteral("Recording"), QStringLiteral("Record AVI")));
    std::shared_ptr<_cam_notify_> failed;
    ASSERT_TRUE(PumpUntil([&] { return (failed = NoticeStarting(dlg, QStringLiteral("Record AVI Fail"))); }, 20s));
    const QString movieStart = QString::fromStdString((tiny.Path() / "TSQPlayer1_Record_").string());
    EXPECT_TRUE(
        failed->m_strText.startsWith(QStringLiteral("Record AVI Fail: No free hard disk space - ") + movieStart))
        << failed->m_strText.toStdString();
    EXPECT_EQ(failed->m_clrColor, COLORREF(0x7FFF));
    const auto disk = NoticeStarting(dlg, QStringLiteral("[ %1 ] No free hard disk space !").arg(drive));
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->m_clrColor, COLORREF(255));
    ASSERT_TRUE(FramesGoOn(dlg, 3));
    EXPECT_FALSE(NoticeStarting(dlg, QStringLiteral("Record AVI Start"))) << "nothing was started";
    EXPECT_FALSE(NoticeStarting(dlg, QStringLiteral("Record AVI Stop"))) << "a refused movie is not told stopped";
    EXPECT_EQ(EntriesIn(tiny.Path()), 0u);
    EXPECT_TRUE(dlg.Commands().State(cmd::RecordAvi).enabled);
    dlg.repaint();
    dlg.grab().save(QString::fromStdString((ArtifactDir() / "player_avi_refused_disk_full.png").string()));

    const auto other = dir / "roomy";
    std::filesystem::create_directories(other);
    SetOutputFolder(dlg, *pl.option, other);
    watch.GetFreeSpaceofDrive();
    EXPECT_TRUE(PumpUntil([&] { return !disk->m_bVisible.load(); }, 10s)) << "the disk notice outlived its cause";
    ASSERT_TRUE(ChooseOutput(dlg, QStringLiteral("Recording"), QStringLiteral("Record AVI")));
    std::shared_ptr<_cam_notify_> started;
    ASSERT_TRUE(PumpUntil([&] { return (started = NoticeStarting(dlg, QStringLiteral("Record AVI Start - "))); }, 20s));
    ASSERT_TRUE(FramesGoOn(dlg, 5));
    ASSERT_TRUE(ChooseOutput(dlg, QStringLiteral("Stop recording"), QStringLiteral("Stop AVI recording")));
    std::shared_ptr<_cam_notify_> stopped;
    ASSERT_TRUE(PumpUntil([&] { return (stopped = NoticeStarting(dlg, QStringLiteral("Record AVI Stop"))); }, 20s));
    const auto movies = FilesStartingWith(other, "TSQPlayer1_Record_");
    ASSERT_EQ(movies.size(), 1u);
    EXPECT_EQ(started->m_strText, QStringLiteral("Record AVI Start - ") + QString::fromStdString(movies[0].string()));
    EXPECT_EQ(stopped->m_strText, QStringLiteral("Record AVI Stop - ") + QString::fromStdString(movies[0].string()));
    EXPECT_EQ(stopped->m_clrColor, COLORREF(0xDA995C));
    EXPECT_GT(std::filesystem::file_size(movies[0]), 0u);
    dlg.repaint();
    dlg.grab().save(QString::fromStdString((ArtifactDir() / "player_avi_after_other_folder.png").string()));
}

// Record AVI into a folder whose drive is already full (the watch does not know it): the system's
// reason is told as the movie's failure, no start, and nothing is left in the folder.
TEST_F(PlayerRecordingNotices, AnAviIntoAFolderMadeFullIsToldWithTheSystemsReason) {
    qvtest::SmallFileSystem small(256 * 1024);
    if (small.Path().empty())
        GTEST_SKIP() << small.Why();
    {
        std::ofstream filler(small.Path() / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), std::streamsize(block.size())) && small.FreeBytes() > 0) {}
    }
    ASSERT_EQ(small.FreeBytes(), 0u);
    const auto file = WriteRecording(dir.Path(), "full.tsq", 8);
    ProgramPlayer pl(file);
    ASSERT_TRUE(pl.dlg);
    CTSQPlayerDlg& dlg = *pl.dlg;
    ASSERT_TRUE(FramesGoOn(dlg, 1));
    SetOutputFolder(dlg, *pl.option, small.Path());
    ASSERT_TRUE(ChooseOutput(dlg, QStringLiteral("Recording"), QStringLiteral("Record AVI")));
    std::shared_ptr<_cam_notify_> failed;
    ASSERT_TRUE(PumpUntil([&] { return (failed = NoticeStarting(dlg, QStringLiteral("Record AVI Fail"))); }, 20s));
    EXPECT_TRUE(failed->m_strText.startsWith(QStringLiteral("Record AVI Fail: No space left on device - ") +
                                             QString::fromStdString((small.Path() / "TSQPlayer1_Record_").string())))
        << failed->m_strText.toStdString();
    EXPECT_EQ(failed->m_clrColor, COLORREF(0x7FFF));
    ASSERT_TRUE(FramesGoOn(dlg, 3));
    EXPECT_FALSE(NoticeStarting(dlg, QStringLiteral("Record AVI Start")));
    EXPECT_FALSE(NoticeStarting(dlg, QStringLiteral("Record AVI Stop")));
    EXPECT_EQ(EntriesIn(small.Path()), 1u) << "only the filler: no empty movie is left";
    dlg.repaint();
    dlg.grab().save(QString::fromStdString((ArtifactDir() / "player_avi_folder_full.png").string()));
}

// An AVI movie whose drive stops answering (its path a pipe nobody opens, so the file's open never
// returns) holds neither the player nor its close: the frame lock stays free for the window's
// readers while the movie waits, the movie is given up with a notice once its stall bound has passed
// and playing goes on, and the close ends within its bound, whether the window's close comes while
// the movie still waits or after it was given up, or the program's end closes every screen (which
// then says that a finish still waits, so the program ends at once).
TEST_F(PlayerRecordingNotices, AnAviOnADriveThatStopsAnsweringHoldsNeitherThePlayerNorItsClose) {
    std::signal(SIGPIPE, SIG_IGN);
    const auto file = WriteRecording(dir.Path(), "stall.tsq", 8);
    enum class Close { WindowWhileWaiting, WindowAfterGiveUp, ProgramEnd };
    for (const Close how : {Close::WindowWhileWaiting, Close::WindowAfterGiveUp, Close::ProgramEnd}) {
        const bool givenUp = how == Close::WindowAfterGiveUp;
        SCOPED_TRACE(int(how));
        const std::string movie = (dir.Path() / ("movie" + std::to_string(int(how)) + ".avi")).string();
        ASSERT_EQ(::mkfifo(movie.c_str(), 0600), 0);
        Player pl(file);
        CTSQPlayerDlg& dlg = *pl.dlg;
        ASSERT_TRUE(ProcessesMore(pl, 1));
        dlg.Recorders().Avi().StartAVIRecord(movie);
        // Room for the frames queued while the encoders wait: the stream thread waits, not under the lock.
        ASSERT_TRUE(PumpUntil([&] { return dlg.Camera().FramesProcessed() > CAviMovieWriter::kMaxQueuedFrames; }, 60s));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(PumpUntil(
                [&] {
                    if (!dlg.Camera().FrameLock().try_lock())
                        return false;
                    dlg.Camera().FrameLock().unlock();
                    return true;
                },
                10s))
                << "the frame lock was held while the movie waited for its drive";
            PumpUntil([] { return false; }, 200ms);
        }
        if (givenUp) {
            std::shared_ptr<_cam_notify_> stalled;
            ASSERT_TRUE(PumpUntil(
                [&] {
                    return (stalled = NoticeStarting(dlg, QStringLiteral("Record AVI Stop: Drive not answering, ")));
                },
                60s));
            EXPECT_TRUE(stalled->m_strText.endsWith(QStringLiteral(" kept - ") + QString::fromStdString(movie)))
                << stalled->m_strText.toStdString();
            EXPECT_EQ(stalled->m_clrColor, COLORREF(0x7FFF));
            EXPECT_FALSE(dlg.Recorders().Avi().IsRecording());
            EXPECT_TRUE(FramesGoOn(dlg, 5)) << "playing goes on once the movie is given up";
        }
        const auto closed = std::chrono::steady_clock::now();
        std::chrono::milliseconds bound = IScreenClose::kCloseBound;
        if (how == Close::ProgramEnd) {
            bound = 4s;
            EXPECT_FALSE(CScreenDlgBase::CloseAllScreens(closed + bound)) << "a finish still waits for its drive";
            EXPECT_TRUE(pl.alive.isNull()) << "the screen itself finished its close";
        } else {
            pl.alive->close();
        }
        ASSERT_TRUE(PumpUntil([&] { return pl.alive.isNull(); }, bound + 15s, qvtest::DeferredDeletes::Run))
            << "the close outlived its bound";
        EXPECT_LT(std::chrono::steady_clock::now() - closed, bound + 10s);

        // The drive answers: the movie's finish lets go of it.
        const int reader = ::open(movie.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        ::fcntl(reader, F_SETFL, 0);
        char buf[65536];
        std::size_t total = 0;
        for (ssize_t got = 0; (got = ::read(reader, buf, sizeof buf)) > 0;)
            total += std::size_t(got);
        ::close(reader);
        EXPECT_GT(total, 0u) << "the frames queued reached the drive";
        EXPECT_TRUE(PumpUntil([] { return AviRecorder::FinishesLeftRunning() == 0; }, 30s));
    }
}

} // namespace
