// Records and an alarm's pictures started from the menus and the alarm wizard into folders that
// cannot be written: a read-only mount and a full one. The notices tell what the writer met, in the
// failure's colour, and never a start for a file that was not opened; a folder named with direction
// controls does not reorder a notice's own words.
#include "HotSpotAlarm.h"

#include "livekit/ScreenCommandsRig.h"
#include "livekit/ScreenMenus.h"

#include "framework/util/ShownName.h"
#include "framework/util/UtilManager.h"
#include "screens/scene/ScreenScene.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvtest::PumpUntil;
namespace fs = std::filesystem;

constexpr std::uint32_t kFailColour = 0x007FFF;

// A folder mounted for the test and unmounted after it: a read-only view of an empty folder, or a
// tiny memory drive filled to its last byte. `why` tells why it could not be made.
class TestMount {
public:
    enum class Kind { ReadOnly, Full };
    TestMount(const fs::path& base, Kind kind) : m_target(base / (kind == Kind::ReadOnly ? "ro" : "full")) {
        if (::geteuid() != 0) {
            why = "mounting needs root";
            return;
        }
        fs::create_directories(m_target);
        if (kind == Kind::ReadOnly) {
            const fs::path source = base / "ro_source";
            fs::create_directories(source);
            if (::mount(source.c_str(), m_target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                why = std::string("bind mount: ") + std::strerror(errno);
                return;
            }
            m_mounted = true;
            if (::mount(nullptr, m_target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                why = std::string("read-only remount: ") + std::strerror(errno);
            return;
        }
        if (::mount("tmpfs", m_target.c_str(), "tmpfs", 0, "size=64k") != 0) {
            why = std::string("tmpfs mount: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
        // Filled up: the next byte any file takes is refused.
        std::ofstream fill(m_target / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && fill.write(block.data(), std::streamsize(block.size())); ++i)
            fill.flush();
    }
    ~TestMount() {
        if (m_mounted)
            ::umount2(m_target.c_str(), MNT_DETACH);
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    [[nodiscard]] const fs::path& Path() const { return m_target; }
    // The files a writer left, the filler aside.
    [[nodiscard]] std::vector<fs::path> Files() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(m_target))
            if (e.path().filename() != "filler")
                out.push_back(e.path());
        return out;
    }
    std::string why;

private:
    fs::path m_target;
    bool m_mounted = false;
};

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

void Shot(CCameraViewDlg& s, const std::string& name) {
    s.repaint();
    s.grab().toImage().save(QString::fromStdString((livetest::ArtifactDir() / name).string()));
}

struct RecordCase {
    const char* item; // in Output -> Recording
    const char* name; // the job's name in its notices
};
const RecordCase kRecords[] = {{"Record CSV", "Record CSV"}, {"Record images (JPEG)", "Record Image"}};

// Each record of Output -> Recording, from the menu, into a troubled folder: one failure notice in
// the failure's colour with `reason` (and "Cannot create" when the file never opened), a start only
// when the file was open and then for the same file, and nothing left in the folder.
void RecordEachInto(const TestMount& mount, const QString& reason, bool opens, const std::string& shot) {
    CFreeSpaceWatch watch(RoomyDrives()); // outlives the rig's manager
    livetest::CommandRig rig;
    rig.Manager().BindFreeSpaceWatch(watch);
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = *rig.Screen(0);
    livetest::SetOutput(s, rig.Manager(), mount.Path(), true);

    for (const RecordCase& c : kRecords) {
        SCOPED_TRACE(c.item);
        const QString name = QString::fromLatin1(c.name);
        ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kOutputMenu), nullptr);
        ASSERT_TRUE(menutest::ChooseFrom(QStringLiteral("Recording"), QString::fromLatin1(c.item)));
        std::vector<std::shared_ptr<_cam_notify_>> failed;
        ASSERT_TRUE(PumpUntil([&] { return !(failed = NoticesStarting(s, name + " Fail.")).empty(); }, 30s))
            << AllTexts(s);
        Shot(s, shot + (c.name[7] == 'C' ? "_csv.png" : "_image.png"));
        const QString text = failed[0]->m_strText;
        const QString prefix = name + QStringLiteral(" Fail. - ") + reason + QStringLiteral(". ") +
                               (opens ? QString() : QStringLiteral("Cannot create ")) +
                               QString::fromStdString(mount.Path().string()) + QLatin1Char('/');
        EXPECT_TRUE(text.startsWith(prefix)) << text.toStdString();
        EXPECT_EQ(failed[0]->m_clrColor, kFailColour);
        EXPECT_EQ(failed[0]->m_kind, NoticeKind::Warning);
        EXPECT_EQ(failed.size(), 1u) << AllTexts(s);
        const auto started = NoticesStarting(s, name + " Start");
        ASSERT_EQ(started.size(), opens ? 1u : 0u) << AllTexts(s);
        if (opens) {
            EXPECT_EQ(started[0]->m_strText.mid(started[0]->m_strText.indexOf(QLatin1Char('/'))),
                      text.mid(text.indexOf(QLatin1Char('/'))));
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
    RecordEachInto(mount, QStringLiteral("Read-only file system"), false, "record_readonly");
}

// Into a full drive each record's file opens (the start is told then) and its write is refused:
// the failure names the system's reason, and no cut file stays.
TEST(OutputFailureJourney, ARecordIntoAFullDriveTellsNoSpaceLeftAndLeavesNoCutFile) {
    qvtest::TempDir base("full_journey_");
    TestMount mount(base.Path(), TestMount::Kind::Full);
    if (!mount.why.empty())
        GTEST_SKIP() << mount.why;
    RecordEachInto(mount, QStringLiteral("No space left on device"), true, "record_full");
}

// An alarm made in the wizard, on the hot square with no schedule and its pictures as output,
// fires while the output folder is a read-only mount: the picture record says only that it failed
// and why; no start.
TEST(OutputFailureJourney, AnAlarmsPicturesIntoAReadOnlyFolderTellOnlyTheirFailureAndWhy) {
    qvtest::TempDir base("alarm_ro_journey_");
    TestMount mount(base.Path(), TestMount::Kind::ReadOnly);
    if (!mount.why.empty())
        GTEST_SKIP() << mount.why;
    CFreeSpaceWatch watch(RoomyDrives());
    livetest::CommandRig rig; // the hot square: 110 degC
    rig.Manager().BindFreeSpaceWatch(watch);
    rig.Db().ExecuteQuery({"INSERT INTO SEQUENCE_INFO (GROUP_SEQ, CAMERA_SEQ, ALARM_SEQ, CONDITION_SEQ) "
                           "VALUES ('0', '0', '0', '0')"},
                          true);
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = *rig.Screen(0);
    livetest::SetOutput(s, rig.Manager(), mount.Path(), true);

    ASSERT_NO_FATAL_FAILURE(menutest::AddHotSpotAlarm(
        rig, [](CAlarmSchedulePropertyPage4& p4) { qvtest::Click(p4.m_chkImage, p4.m_chkImage->rect().center()); }));

    const QString name = QStringLiteral("Record Alarm[1] Image");
    std::vector<std::shared_ptr<_cam_notify_>> failed;
    ASSERT_TRUE(PumpUntil([&] { return !(failed = NoticesStarting(s, name + " Fail.")).empty(); }, 60s)) << AllTexts(s);
    Shot(s, "alarm_image_readonly.png");
    const QString prefix = name + QStringLiteral(" Fail. - Read-only file system. Cannot create ") +
                           QString::fromStdString(mount.Path().string()) + QLatin1Char('/');
    EXPECT_TRUE(failed[0]->m_strText.startsWith(prefix)) << failed[0]->m_strText.toStdString();
    EXPECT_EQ(failed[0]->m_clrColor, kFailColour);
    EXPECT_EQ(failed[0]->m_kind, NoticeKind::Warning);
    EXPECT_TRUE(NoticesStarting(s, name + " Start").empty()) << AllTexts(s);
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
