// Records and an alarm's pictures started from the menus and the alarm wizard into folders that
// cannot be written: a read-only mount, a full one and one the free-space watch finds full. The
// notices tell what the writer met, in the failure's colour, and never a start for a file that was
// not opened; the full drive's own notice follows the output folder away and back; a folder named
// with direction controls does not reorder a notice's own words.
#include "HotSpotAlarm.h"
#include "NoticeColours.h"
#include "OutputFolderDialog.h"
#include "TestMount.h"

#include "livekit/ScreenCommandsRig.h"
#include "livekit/ScreenMenus.h"

#include "framework/util/ShownName.h"
#include "framework/util/UtilManager.h"
#include "screens/scene/ScreenScene.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using menutest::TestMount;
using qvtest::PumpUntil;
namespace fs = std::filesystem;

constexpr std::uint32_t kFailColour = 0x007FFF;

// A watch that finds every drive roomy: the writers meet the folder's trouble themselves.
CFreeSpaceWatch::Hooks RoomyDrives() {
    CFreeSpaceWatch::Hooks hooks;
    hooks.freeBytes = [](const QString&) -> std::optional<std::uint64_t> { return std::uint64_t(1) << 40; };
    hooks.systemDrive = [] { return QStringLiteral("no system drive here"); };
    return hooks;
}

std::vector<std::shared_ptr<_cam_notify_>> NoticesStarting(CCameraViewDlg& s, const QString& start) {
    std::vector<std::shared_ptr<_cam_notify_>> found;
    for (const auto& n : s.Notices().Snapshot())
        if (n->m_strText.startsWith(start))
            found.push_back(n);
    return found;
}

std::string AllTexts(CCameraViewDlg& s) {
    std::string out;
    for (const auto& n : s.Notices().Snapshot())
        out += "\n  " + n->m_strText.toStdString();
    return out;
}

QImage Shot(CCameraViewDlg& s, const std::string& name) {
    s.repaint();
    QImage shot = s.grab().toImage();
    shot.save(QString::fromStdString((livetest::ArtifactDir() / name).string()));
    return shot;
}

// A watch that measures the drives themselves: a small memory drive is full for it.
CFreeSpaceWatch::Hooks MeasuredDrives() {
    CFreeSpaceWatch::Hooks hooks;
    hooks.systemDrive = [] { return QStringLiteral("no system drive here"); };
    return hooks;
}

// The drive's own notice on the screen: "[ drive ] No free hard disk space !", null when none.
std::shared_ptr<_cam_notify_> FullDriveNotice(CCameraViewDlg& s, const fs::path& folder) {
    const QString drive = CFreeSpaceWatch::DriveRootOf(QString::fromStdString(folder.string()));
    const auto found = NoticesStarting(s, QStringLiteral("[ %1 ] No free hard disk space !").arg(drive));
    return found.empty() ? nullptr : found.back();
}

struct RecordCase {
    const char* item; // in Output -> Recording
    const char* name; // the job's name in its notices
};
const RecordCase kRecords[] = {{"Record CSV", "Record CSV"}, {"Record images (JPEG)", "Record Image"}};

// How a record's failure reads: the reason, and whether a file was named (the path follows, with
// "Cannot create" when the file never opened) or the watch refused it before any name.
struct Failure {
    QString reason;
    bool named = true;
    bool opens = false;
};

// Each record of Output -> Recording, from the menu, into a troubled folder: one failure notice in
// the failure's colour with its reason, a start only when the file was open and then for the same
// file, and nothing left in the folder.
void RecordEachInto(const TestMount& mount, CFreeSpaceWatch::Hooks hooks, const Failure& failure,
                    const std::string& shot) {
    CFreeSpaceWatch watch(std::move(hooks)); // outlives the rig's manager
    livetest::CommandRig rig;
    rig.Manager().BindFreeSpaceWatch(watch);
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = *rig.Screen(0);
    livetest::SetOutput(s, rig.Manager(), mount.Path(), true);
    watch.AddWatchDrive(CFreeSpaceWatch::DriveRootOf(QString::fromStdString(mount.Path().string())));
    watch.GetFreeSpaceofDrive();

    for (const RecordCase& c : kRecords) {
        SCOPED_TRACE(c.item);
        const QString name = QString::fromLatin1(c.name);
        ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kOutputMenu), nullptr);
        ASSERT_TRUE(menutest::ChooseFrom(QStringLiteral("Recording"), QString::fromLatin1(c.item)));
        std::vector<std::shared_ptr<_cam_notify_>> failed;
        ASSERT_TRUE(PumpUntil([&] { return !(failed = NoticesStarting(s, name + " Fail.")).empty(); }, 30s))
            << AllTexts(s);
        const QImage picture = Shot(s, shot + (c.name[7] == 'C' ? "_csv.png" : "_image.png"));
        const QString text = failed[0]->m_strText;
        const QString told = name + QStringLiteral(" Fail. - ") + failure.reason;
        if (failure.named) {
            const QString prefix = told + QStringLiteral(". ") +
                                   (failure.opens ? QString() : QStringLiteral("Cannot create ")) +
                                   QString::fromStdString(mount.Path().string()) + QLatin1Char('/');
            EXPECT_TRUE(text.startsWith(prefix)) << text.toStdString();
        } else {
            EXPECT_EQ(text, told);
        }
        EXPECT_EQ(failed[0]->m_clrColor, kFailColour);
        EXPECT_EQ(failed[0]->m_kind, NoticeKind::Warning);
        menutest::ExpectShownOrange(picture, *failed[0]);
        EXPECT_EQ(failed.size(), 1u) << AllTexts(s);
        const auto started = NoticesStarting(s, name + " Start");
        ASSERT_EQ(started.size(), failure.opens ? 1u : 0u) << AllTexts(s);
        if (failure.opens) {
            EXPECT_EQ(started[0]->m_strText.mid(started[0]->m_strText.indexOf(QLatin1Char('/'))),
                      text.mid(text.indexOf(QLatin1Char('/'))));
        }
        if (!failure.named) {
            // Beside the drive's own notice, in its red.
            const auto disk = FullDriveNotice(s, mount.Path());
            ASSERT_TRUE(disk) << AllTexts(s);
            EXPECT_EQ(disk->m_clrColor, COLORREF(255));
            menutest::ExpectShownRed(picture, *disk);
        }
        EXPECT_TRUE(mount.Files().empty());
        // The record ended by itself: nothing is left running.
        EXPECT_TRUE(PumpUntil([&] { return !s.Outputs().HasWork(); }, 20s));
    }
}

} // namespace

// Into a read-only mount, each record's file is never opened: the failure alone, with the system's
// reason.
TEST(OutputFailureJourney, ARecordIntoAReadOnlyFolderTellsOnlyItsFailureAndWhy) {
    qvtest::TempDir base("ro_journey_");
    TestMount mount(base.Path(), TestMount::Kind::ReadOnly);
    if (!mount.why.empty())
        GTEST_SKIP() << mount.why;
    RecordEachInto(mount, RoomyDrives(), {QStringLiteral("Read-only file system")}, "record_readonly");
}

// Into a full drive each record's file opens (the start is told then) and its write is refused:
// the failure names the system's reason, and no cut file stays.
TEST(OutputFailureJourney, ARecordIntoAFullDriveTellsNoSpaceLeftAndLeavesNoCutFile) {
    qvtest::TempDir base("full_journey_");
    TestMount mount(base.Path(), TestMount::Kind::Full);
    if (!mount.why.empty())
        GTEST_SKIP() << mount.why;
    RecordEachInto(mount, RoomyDrives(), {QStringLiteral("No space left on device"), true, true}, "record_full");
}

// An alarm made in the wizard, on the hot square with no schedule and its pictures as output, fires
// while the output folder is troubled: its one failure notice starts with `told` (whole when
// `whole`), in the failure's colour; no start, no file. `shot` names the screen's picture.
void AlarmPicturesInto(const TestMount& mount, CFreeSpaceWatch::Hooks hooks, const QString& told, bool whole,
                       const std::string& shot) {
    CFreeSpaceWatch watch(std::move(hooks));
    livetest::CommandRig rig; // the hot square: 110 degC
    rig.Manager().BindFreeSpaceWatch(watch);
    rig.Db().ExecuteQuery({"INSERT INTO SEQUENCE_INFO (GROUP_SEQ, CAMERA_SEQ, ALARM_SEQ, CONDITION_SEQ) "
                           "VALUES ('0', '0', '0', '0')"},
                          true);
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = *rig.Screen(0);
    livetest::SetOutput(s, rig.Manager(), mount.Path(), true);
    watch.AddWatchDrive(CFreeSpaceWatch::DriveRootOf(QString::fromStdString(mount.Path().string())));
    watch.GetFreeSpaceofDrive();

    ASSERT_NO_FATAL_FAILURE(menutest::AddHotSpotAlarm(
        rig, [](CAlarmSchedulePropertyPage4& p4) { qvtest::Click(p4.m_chkImage, p4.m_chkImage->rect().center()); }));

    const QString name = QStringLiteral("Record Alarm[1] Image");
    std::vector<std::shared_ptr<_cam_notify_>> failed;
    ASSERT_TRUE(PumpUntil([&] { return !(failed = NoticesStarting(s, told)).empty(); }, 60s)) << AllTexts(s);
    const QImage picture = Shot(s, shot);
    if (whole) {
        EXPECT_EQ(failed[0]->m_strText, told);
    }
    EXPECT_EQ(failed.size(), 1u) << AllTexts(s);
    EXPECT_EQ(failed[0]->m_clrColor, kFailColour);
    EXPECT_EQ(failed[0]->m_kind, NoticeKind::Warning);
    menutest::ExpectShownOrange(picture, *failed[0]);
    EXPECT_TRUE(NoticesStarting(s, name + " Start").empty()) << AllTexts(s);
    EXPECT_TRUE(mount.Files().empty());
}

// Into a read-only mount the picture record says only that it failed and why.
TEST(OutputFailureJourney, AnAlarmsPicturesIntoAReadOnlyFolderTellOnlyTheirFailureAndWhy) {
    qvtest::TempDir base("alarm_ro_journey_");
    TestMount mount(base.Path(), TestMount::Kind::ReadOnly);
    if (!mount.why.empty())
        GTEST_SKIP() << mount.why;
    AlarmPicturesInto(mount, RoomyDrives(),
                      QStringLiteral("Record Alarm[1] Image Fail. - Read-only file system. Cannot create ") +
                          QString::fromStdString(mount.Path().string()) + QLatin1Char('/'),
                      false, "alarm_image_readonly.png");
}

// Into a drive the free-space watch finds full the alarm starts no picture record: its own notice
// says the pictures failed and why.
TEST(OutputFailureJourney, AnAlarmsPicturesIntoADriveTheWatchFindsFullTellTheirFailureAndWhy) {
    qvtest::TempDir base("alarm_full_journey_");
    TestMount mount(base.Path(), TestMount::Kind::Small, 1024 * 1024); // room, but far too little for the watch
    if (!mount.why.empty())
        GTEST_SKIP() << mount.why;
    AlarmPicturesInto(mount, MeasuredDrives(), QStringLiteral("Record Alarm[1] Image - Fail: No free hard disk space"),
                      true, "alarm_image_watch_full.png");
}

// Into a drive the free-space watch finds full, each record is refused before it names a file: its
// own failure says why, beside the drive's red notice.
TEST(OutputFailureJourney, ARecordIntoADriveTheWatchFindsFullTellsItsFailureAndWhy) {
    qvtest::TempDir base("watch_full_journey_");
    TestMount mount(base.Path(), TestMount::Kind::Small, 1024 * 1024);
    if (!mount.why.empty())
        GTEST_SKIP() << mount.why;
    RecordEachInto(mount, MeasuredDrives(), {QStringLiteral("No free hard disk space"), false, false},
                   "record_watch_full");
}

// The output folder moved off the full drive in the Camera environment dialog: the drive's notice
// ends at the watch's next check. Moved back: the next check tells it again, with no output asking.
TEST(OutputFailureJourney, TheFullDrivesNoticeEndsWithTheFolderMovedAwayAndComesBackWithIt) {
    qvtest::TempDir base("return_journey_");
    TestMount mount(base.Path(), TestMount::Kind::Small, 1024 * 1024);
    if (!mount.why.empty())
        GTEST_SKIP() << mount.why;
    CFreeSpaceWatch watch(MeasuredDrives());
    livetest::CommandRig rig;
    rig.Manager().BindFreeSpaceWatch(watch);
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = *rig.Screen(0);
    ASSERT_TRUE(menutest::TypeOutputFolder(s, mount.Path().string()));
    watch.GetFreeSpaceofDrive();
    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kOutputMenu), nullptr);
    ASSERT_TRUE(menutest::ChooseFrom(QStringLiteral("Recording"), QStringLiteral("Record CSV")));
    std::shared_ptr<_cam_notify_> disk;
    ASSERT_TRUE(PumpUntil([&] { return (disk = FullDriveNotice(s, mount.Path())) != nullptr; }, 30s)) << AllTexts(s);
    ASSERT_TRUE(PumpUntil([&] { return !s.Outputs().HasWork(); }, 20s));
    menutest::ExpectShownRed(Shot(s, "full_drive_notice_first.png"), *disk);

    ASSERT_TRUE(menutest::TypeOutputFolder(s, rig.out.Path().string()));
    watch.GetFreeSpaceofDrive();
    EXPECT_TRUE(PumpUntil([&] { return !disk->m_bVisible.load(); }, 10s)) << "the notice outlived its cause";
    Shot(s, "full_drive_notice_folder_away.png");

    ASSERT_TRUE(menutest::TypeOutputFolder(s, mount.Path().string()));
    watch.GetFreeSpaceofDrive();
    std::shared_ptr<_cam_notify_> again;
    ASSERT_TRUE(PumpUntil(
        [&] {
            again = FullDriveNotice(s, mount.Path());
            return again && again != disk && again->m_bVisible.load();
        },
        10s))
        << AllTexts(s);
    const QImage back = Shot(s, "full_drive_notice_folder_back.png");
    EXPECT_EQ(again->m_strText, disk->m_strText);
    EXPECT_EQ(again->m_clrColor, COLORREF(255));
    menutest::ExpectShownRed(back, *again);
    EXPECT_FALSE(s.Outputs().HasWork()) << "no output asked for it";
    EXPECT_EQ(NoticesStarting(s, QStringLiteral("Record CSV Fail.")).size(), 1u) << AllTexts(s);
    EXPECT_TRUE(mount.Files().empty());
}

// An output folder named with a right-to-left override: the export's notice keeps its own words
// and the file's name in order; the folder's name is isolated in what is shown, also where a narrow
// notice cuts the path.
TEST(OutputFailureJourney, AFolderWithADirectionOverrideDoesNotReorderTheExportNotice) {
    CFreeSpaceWatch watch(RoomyDrives());
    livetest::CommandRig rig;
    rig.Manager().BindFreeSpaceWatch(watch);
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = *rig.Screen(0);
    const QString folderName = QStringLiteral("rlo") + QChar(0x202E) + QStringLiteral("folder");
    const fs::path folder = rig.out.Path() / folderName.toStdString();
    fs::create_directories(folder);
    livetest::SetOutput(s, rig.Manager(), folder, true);

    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kOutputMenu), nullptr);
    ASSERT_TRUE(menutest::ChooseFrom(QStringLiteral("Export"), QStringLiteral("Export BMP")));
    std::vector<std::shared_ptr<_cam_notify_>> done;
    ASSERT_TRUE(
        PumpUntil([&] { return !(done = NoticesStarting(s, QStringLiteral("Export BMP Finish - "))).empty(); }, 30s))
        << AllTexts(s);
    Shot(s, "export_notice_rlo_folder.png");
    std::vector<fs::path> files = livetest::FilesIn(folder, ".bmp");
    ASSERT_EQ(files.size(), 1u);
    const QString isolatedFolder = QChar(0x2068) + folderName + QChar(0x202C) + QChar(0x2069);
    // The override is closed inside its isolate, right after the folder's name; the file's name
    // after it stands as the program made it, and nothing else of the text is touched.
    const QString text = done[0]->m_strText;
    EXPECT_TRUE(text.endsWith(QLatin1Char('/') + isolatedFolder + QLatin1Char('/') +
                              QString::fromStdString(files[0].filename().string())))
        << text.toStdString();
    EXPECT_EQ(text.count(QChar(0x2068)), 1) << text.toStdString();
    EXPECT_TRUE(text.endsWith(done[0]->m_strSubText));
    // However narrow the notice, each line it shows closes what it opens.
    const QFont font = CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 10, 700);
    const QFontMetrics metrics(font);
    {
        // The whole text as a notice wide enough for it draws it, to look at: the program's words,
        // the folders, the override folder's name, then the file's name as the program made it.
        const QStringList lines = CScreenScene::NoticeLines(text, done[0]->m_strSubText, metrics, 2000, 1);
        ASSERT_EQ(lines.size(), 1);
        QImage picture(metrics.horizontalAdvance(lines[0]) + 20, metrics.height() + 10, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter p(&picture);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(picture.rect().adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, lines[0]);
        p.end();
        picture.save(QString::fromStdString((livetest::ArtifactDir() / "export_notice_rlo_text.png").string()));
    }
    for (const int width : {120, 200, 320, 480}) {
        for (const int lines : {1, 2}) {
            for (const QString& line :
                 CScreenScene::NoticeLines(done[0]->m_strText, done[0]->m_strSubText, metrics, width, lines)) {
                SCOPED_TRACE(line.toStdString());
                EXPECT_EQ(shownname::Balanced(line), line);
                // A cut that leaves the override open before the file's name would reverse it.
                const qsizetype rlo = line.indexOf(QChar(0x202E));
                if (rlo >= 0) {
                    EXPECT_GT(line.indexOf(QChar(0x202C), rlo), rlo);
                }
            }
        }
    }
}
