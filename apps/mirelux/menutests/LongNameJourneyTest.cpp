// A camera alias far longer than a file name may be, in the database as an earlier version left it:
// the screen records and exports from its menus under names the file system takes, and a folder
// that leaves no room for any name is a refusal whose notice says why. A folder named with direction
// marks is the folder the files go to, byte for byte.
#include "OutputFolderDialog.h"

#include "livekit/ScreenMenus.h"

#include "livekit/ScreenCommandsRig.h"
#include "mireluxkit/DialogAnswers.h"

#include "framework/db/GroupManager.h"
#include "framework/util/ShownName.h"
#include "screens/scene/ScreenScene.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvtest::PumpUntil;

const std::string kLongAlias(250, 'A');

bool FromOutputMenu(CCameraViewDlg& s, const QString& sub, const QString& item) {
    return menutest::OpenCaptionMenu(s, menutest::kOutputMenu) && menutest::ChooseFrom(sub, item);
}

std::shared_ptr<_cam_notify_> NoticeWith(CCameraViewDlg& s, const QString& start) {
    for (const auto& n : s.Notices().Snapshot())
        if (n && n->m_strText.startsWith(start))
            return n;
    return nullptr;
}

// Record raw frames from the Output menu until two frames are in, then Stop raw recording; no failure.
void RecordRawFramesAndStop(CCameraViewDlg& s) {
    RawRecorder& raw = s.Recorders().Raw();
    ASSERT_TRUE(FromOutputMenu(s, QStringLiteral("Recording"), QStringLiteral("Record raw frames")));
    ASSERT_TRUE(
        PumpUntil([&] { return raw.FrameCounter() >= 2 || NoticeWith(s, QStringLiteral("Record RAW Fail")); }, 20s));
    EXPECT_FALSE(NoticeWith(s, QStringLiteral("Record RAW Fail")));
    ASSERT_TRUE(FromOutputMenu(s, QStringLiteral("Stop recording"), QStringLiteral("Stop raw recording")));
    ASSERT_TRUE(PumpUntil([&] { return !raw.IsRecording(); }, 20s));
}

// The group's rows as an earlier version wrote them, bound as that version bound them.
void StoreGroupWithAlias(CDBManager& db, std::uint16_t port, const std::string& alias) {
    const std::string group = "GR0000000001", camera = "CA1";
    ASSERT_EQ(db.ExecuteQuery(SqlStatement("INSERT INTO GROUP_INFO (GROUP_ID, GROUP_NAME, GROUP_COLOR, REG_DATE) "
                                           "VALUES (?, ?, ?, ?)",
                                           {group, std::string("Kiln line"), 0x3366FF, std::string("2023-03-01")}),
                              true),
              1);
    ASSERT_EQ(db.ExecuteQuery(
                  SqlStatement("INSERT INTO CAMERA_INFO (CAMERA_ID, CAMERA_IP, CAMERA_NAME, CAMERA_MODEL, "
                               "CAMERA_PORT) VALUES (?, ?, ?, ?, ?)",
                               {camera, std::string("127.0.0.1"), std::string("SIM"), std::string("SIM"), int(port)}),
                  true),
              1);
    ASSERT_EQ(db.ExecuteQuery(SqlStatement("INSERT INTO CAMERA_GROUP (GROUP_ID, CAMERA_ID, CAMERA_ALIAS) "
                                           "VALUES (?, ?, ?)",
                                           {group, camera, alias}),
                              true),
              1);
}

// A live screen on the group the store loads from the database, not the rig's own group.
struct StoredGroupRig : livetest::CommandRig {
    CGroupManager store{Db()};
    bool StartFromStore(const std::string& alias) {
        StoreGroupWithAlias(Db(), sim->Port(), alias);
        store.InitLoadDB();
        Manager().SetGroupStore(&store);
        Manager().SetGroupSource({});
        return Start();
    }
};

} // namespace

TEST(LongNameJourney, ALongStoredAliasRecordsAndExportsUnderFittedNamesAndStaysStored) {
    StoredGroupRig rig;
    ASSERT_TRUE(rig.StartFromStore(kLongAlias));
    CCameraViewDlg& s = rig.S();
    RawRecorder& raw = s.Recorders().Raw();

    // Output menu, "Recording", "Record raw frames": the program lives on and writes the file.
    ASSERT_TRUE(FromOutputMenu(s, QStringLiteral("Recording"), QStringLiteral("Record raw frames")));
    ASSERT_TRUE(PumpUntil([&] { return raw.FrameCounter() >= 2; }, 20s));
    ASSERT_TRUE(FromOutputMenu(s, QStringLiteral("Stop recording"), QStringLiteral("Stop raw recording")));
    ASSERT_TRUE(PumpUntil([&] { return !raw.IsRecording(); }, 20s));
    const auto tsq = livetest::FilesIn(rig.out.Path(), ".tsq");
    ASSERT_EQ(tsq.size(), 1u);
    const std::string name = tsq[0].filename().string();
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name.rfind("127.0.0.1(AAAAAAAAAA", 0), 0u) << name;
    EXPECT_NE(name.find('~'), std::string::npos) << name;
    EXPECT_NE(name.find(")_Record_"), std::string::npos) << name;
    EXPECT_EQ(tsq[0].extension(), ".tsq");
    EXPECT_GT(std::filesystem::file_size(tsq[0]), 0u);
    EXPECT_TRUE(NoticeWith(s, QStringLiteral("Record RAW Finish - ")));

    // "Export PNG": the export is written, and its notice names the file.
    ASSERT_TRUE(FromOutputMenu(s, QStringLiteral("Export"), QStringLiteral("Export PNG")));
    ASSERT_TRUE(PumpUntil(
        [&] { return livetest::FilesIn(rig.out.Path(), ".png").size() == 1 && !s.Outputs().HasWork(); }, 20s));
    const auto png = livetest::FilesIn(rig.out.Path(), ".png")[0];
    EXPECT_LE(png.filename().string().size(), 255u);
    EXPECT_EQ(png.filename().string().rfind("127.0.0.1(AAAAAAAAAA", 0), 0u) << png;
    EXPECT_FALSE(QImage(QString::fromStdString(png.string())).isNull());
    ASSERT_TRUE(PumpUntil([&] { return NoticeWith(s, QStringLiteral("Export PNG Finish - ")) != nullptr; }, 10s));

    // The stored alias is the user's whole text: nothing was cut in the database.
    rig.Db().Flush();
    CSqlite3QueryPtr q = rig.Db().SelectQuery(
        SqlStatement("SELECT CAMERA_ALIAS FROM CAMERA_GROUP WHERE CAMERA_ID = ?", {std::string("CA1")}));
    ASSERT_TRUE(q && q->HasRow());
    EXPECT_EQ(q->GetField("CAMERA_ALIAS"), kLongAlias);
}

TEST(LongNameJourney, AFolderThatLeavesNoRoomRefusesWithTheReasonInTheNotice) {
    StoredGroupRig rig;
    ASSERT_TRUE(rig.StartFromStore("Kiln"));
    CCameraViewDlg& s = rig.S();
    // A folder path as long as the system's path limit: no name of any length fits below it.
    std::string deep = rig.out.Path().string();
    while (deep.size() < 4090)
        deep += "/" + std::string(200, 'd');
    _environment_info_ env = rig.Option().GetEnvInfo();
    env.m_strOutputPath = QString::fromStdString(deep + "/");
    rig.Option().SetEnvInfo(env);

    ASSERT_TRUE(FromOutputMenu(s, QStringLiteral("Export"), QStringLiteral("Export PNG")));
    std::shared_ptr<_cam_notify_> failed;
    ASSERT_TRUE(
        PumpUntil([&] { return (failed = NoticeWith(s, QStringLiteral("Export PNG Fail."))) != nullptr; }, 20s));
    EXPECT_EQ(failed->m_strText.toStdString(),
              "Export PNG Fail. - No file name: the output folder's path leaves no room for a file name");
    ASSERT_TRUE(FromOutputMenu(s, QStringLiteral("Recording"), QStringLiteral("Record raw frames")));
    std::shared_ptr<_cam_notify_> raw;
    ASSERT_TRUE(PumpUntil([&] { return (raw = NoticeWith(s, QStringLiteral("Record RAW Fail"))) != nullptr; }, 20s));
    EXPECT_EQ(raw->m_strText.toStdString(),
              "Record RAW Fail - No file name: the output folder's path leaves no room for a file name");
    EXPECT_EQ(s.Recorders().Raw().RecordMask(), 0u);
    QApplication::processEvents();
    s.grab().save(QString::fromStdString((livetest::ArtifactDir() / "notice_no_file_name.png").string()));
    EXPECT_TRUE(livetest::FilesIn(rig.out.Path(), ".png").empty());
}

namespace {

// A folder below `root` whose path is `bytes` long, made on disk.
std::string FolderOfLength(const std::filesystem::path& root, std::size_t bytes) {
    std::string folder = root.string();
    while (folder.size() < bytes) {
        const std::size_t part = std::min<std::size_t>(200, bytes - folder.size() - 1);
        folder += "/" + std::string(std::max<std::size_t>(part, 1), 'd');
    }
    std::filesystem::create_directories(folder);
    return folder;
}

std::vector<std::filesystem::path> EmptyFilesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> empty;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.file_size() == 0)
            empty.push_back(e.path());
    return empty;
}

// The caption title as the screen paints it now, its pixels in `pixels`.
CScreenScene::CaptionTitle ShownCaption(CCameraViewDlg& s, QImage& pixels) {
    QApplication::processEvents();
    CScreenScene::CaptionTitle title = s.CaptionTitleShown();
    if (title.rect.width() > 0)
        pixels = s.grab(title.rect).toImage();
    return title;
}

} // namespace

// Output folders of 1013 and 3983 bytes: "Export single frame" and "Record raw frames" write their tsq
// files there under names the file system takes, and leave no empty file.
TEST(LongNameJourney, LongOutputFoldersTakeSingleFramesAndRawRecordings) {
    for (const std::size_t bytes : {std::size_t(1013), std::size_t(3983)}) {
        SCOPED_TRACE(bytes);
        StoredGroupRig rig;
        ASSERT_TRUE(rig.StartFromStore("Kiln"));
        CCameraViewDlg& s = rig.S();
        const std::string folder = FolderOfLength(rig.out.Path(), bytes);
        ASSERT_EQ(folder.size(), bytes);
        ASSERT_TRUE(menutest::TypeOutputFolder(s, folder));
        ASSERT_EQ(rig.Option().GetEnvInfo().m_strOutputPath.toStdString(), folder + "/");

        ASSERT_TRUE(FromOutputMenu(s, QStringLiteral("Export"), QStringLiteral("Export single frame")));
        std::shared_ptr<_cam_notify_> exported;
        ASSERT_TRUE(PumpUntil(
            [&] { return (exported = NoticeWith(s, QStringLiteral("Export SingleFrame"))) != nullptr; }, 20s));
        EXPECT_TRUE(exported->m_strText.startsWith(QStringLiteral("Export SingleFrame Finish - ")))
            << exported->m_strText.toStdString();
        ASSERT_EQ(livetest::FilesIn(folder, ".tsq").size(), 1u);

        ASSERT_NO_FATAL_FAILURE(RecordRawFramesAndStop(s));
        const auto tsq = livetest::FilesIn(folder, ".tsq");
        EXPECT_EQ(tsq.size(), 2u);
        for (const auto& file : tsq) {
            EXPECT_LE(file.filename().string().size(), 255u);
            EXPECT_GT(std::filesystem::file_size(file), 0u) << file.filename();
        }
        EXPECT_TRUE(EmptyFilesIn(rig.out.Path()).empty());
        if (bytes == 3983) {
            QApplication::processEvents();
            s.grab().save(QString::fromStdString((livetest::ArtifactDir() / "notice_long_folder_raw.png").string()));
        }
    }
}

// An output folder that is no folder: the Camera environment dialog says so when it is typed; a
// folder that became a file later refuses the export and the raw recording with the reason, the
// recording's notice showing the failure alone, in the failure colour, its reason on screen.
TEST(LongNameJourney, AnOutputFolderThatIsAFileRefusesWithTheReason) {
    StoredGroupRig rig;
    ASSERT_TRUE(rig.StartFromStore("Kiln"));
    CCameraViewDlg& s = rig.S();
    const auto notFolder = rig.out.Path() / "plain_file";
    qvtest::TempDir::Write(notFolder, "x");
    {
        qvtest::BoxAnswerer boxes;
        CCameraEnvironmentPropDlg* dlg = menutest::TypeOutputFolderAndOK(s, notFolder.string());
        ASSERT_TRUE(dlg);
        ASSERT_TRUE(PumpUntil([&] { return !boxes.texts.empty(); }, 10s));
        EXPECT_TRUE(boxes.texts[0].contains(CUtilManager::GetInstance().LoadLangString(50391)))
            << boxes.texts[0].toStdString();
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_NE(rig.Option().GetEnvInfo().m_strOutputPath.toStdString(), notFolder.string() + "/");
        auto* cancel = dlg->findChild<QPushButton*>(QStringLiteral("5011"));
        ASSERT_TRUE(cancel);
        qvtest::Click(cancel, cancel->rect().center());
        ASSERT_TRUE(PumpUntil([&] { return !s.EnvironmentDialog(); }, 10s, qvtest::DeferredDeletes::Run));
    }
    // A folder the dialog takes, which a file replaces afterwards (a drive mounted elsewhere, say).
    const auto later = rig.out.Path() / "later";
    std::filesystem::create_directories(later);
    ASSERT_TRUE(menutest::TypeOutputFolder(s, later.string()));
    std::filesystem::remove(later);
    qvtest::TempDir::Write(later, "y");

    ASSERT_TRUE(FromOutputMenu(s, QStringLiteral("Export"), QStringLiteral("Export single frame")));
    std::shared_ptr<_cam_notify_> exported;
    ASSERT_TRUE(PumpUntil(
        [&] { return (exported = NoticeWith(s, QStringLiteral("Export SingleFrame Fail."))) != nullptr; }, 20s));
    EXPECT_TRUE(
        exported->m_strText.startsWith(QStringLiteral("Export SingleFrame Fail. - Not a directory. Cannot create ") +
                                       QString::fromStdString(later.string() + "/")))
        << exported->m_strText.toStdString();
    EXPECT_TRUE(exported->m_strText.endsWith(QStringLiteral(".tsq"))) << exported->m_strText.toStdString();
    ASSERT_TRUE(FromOutputMenu(s, QStringLiteral("Recording"), QStringLiteral("Record raw frames")));
    std::shared_ptr<_cam_notify_> raw;
    ASSERT_TRUE(PumpUntil([&] { return (raw = NoticeWith(s, QStringLiteral("Record RAW Fail"))) != nullptr; }, 20s));
    const QString prefix = QStringLiteral("Record RAW Fail - Not a directory. Cannot create ") +
                           QString::fromStdString(later.string() + "/");
    EXPECT_TRUE(raw->m_strText.startsWith(prefix)) << raw->m_strText.toStdString();
    EXPECT_TRUE(raw->m_strText.endsWith(QStringLiteral(".tsq"))) << raw->m_strText.toStdString();
    EXPECT_EQ(raw->m_clrColor, COLORREF(0x7FFF));
    EXPECT_FALSE(NoticeWith(s, QStringLiteral("Record RAW Start"))) << "a start that never was";
    EXPECT_EQ(s.Recorders().Raw().RecordMask(), 0u);
    // What the notice shows in its own box keeps the reason.
    QApplication::processEvents();
    const QImage shot = s.grab().toImage();
    shot.save(QString::fromStdString((livetest::ArtifactDir() / "notice_raw_folder_is_a_file.png").string()));
    for (const auto& notice : {exported, raw}) {
        SCOPED_TRACE(notice->m_strText.toStdString());
        const QFont font = CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 10, notice->m_bTimed ? 400 : 700);
        const QFontMetrics metrics(font);
        const QRect area = notice->m_rcArea[3];
        ASSERT_FALSE(area.isEmpty());
        const QStringList lines = CScreenScene::NoticeLines(notice->m_strText, notice->m_strSubText, metrics,
                                                            area.width(), area.height() / metrics.lineSpacing());
        EXPECT_TRUE(lines.join(QLatin1Char(' ')).contains(QStringLiteral("Not a directory")))
            << lines.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(qvtest::TempDir::Read(notFolder), "x");
    EXPECT_EQ(qvtest::TempDir::Read(later), "y");
}

// An alias with a right-to-left override: the caption shows it apart from the screen's number and
// address (pixel for pixel the caption of the alias as it reads, "livegpj.exe"), an exported file's
// name holds no direction control, and the export notice reads in order.
TEST(LongNameJourney, AnAliasWithARightToLeftOverrideReordersNothingAroundIt) {
    const std::string marked = "live\xE2\x80\xAE"
                               "exe.jpg";
    const std::string asRead = "livegpj.exe";
    QImage captions[2];
    for (int i = 0; i < 2; ++i) {
        const std::string& alias = i == 0 ? marked : asRead;
        SCOPED_TRACE(alias);
        StoredGroupRig rig;
        ASSERT_TRUE(rig.StartFromStore(alias));
        CCameraViewDlg& s = rig.S();
        const CScreenScene::CaptionTitle title = ShownCaption(s, captions[i]);
        ASSERT_GT(title.rect.width(), 0);
        if (i == 1)
            break;
        EXPECT_EQ(s.Title(), QString::fromUtf8("[No.1] \u2068live\u202Eexe.jpg\u202C\u2069 : 127.0.0.1"));
        EXPECT_EQ(title.text, s.Title());

        ASSERT_TRUE(FromOutputMenu(s, QStringLiteral("Export"), QStringLiteral("Export PNG")));
        ASSERT_TRUE(PumpUntil(
            [&] { return livetest::FilesIn(rig.out.Path(), ".png").size() == 1 && !s.Outputs().HasWork(); }, 20s));
        const std::string name = livetest::FilesIn(rig.out.Path(), ".png")[0].filename().string();
        EXPECT_EQ(name.find("\xE2\x80"), std::string::npos) << name;
        EXPECT_EQ(name.rfind("127.0.0.1(liveexe.jpg)", 0), 0u) << name;
        std::shared_ptr<_cam_notify_> notice;
        ASSERT_TRUE(PumpUntil(
            [&] { return (notice = NoticeWith(s, QStringLiteral("Export PNG Finish - "))) != nullptr; }, 10s));
        EXPECT_TRUE(notice->m_strText.endsWith(QString::fromStdString(name))) << notice->m_strText.toStdString();
        EXPECT_FALSE(shownname::ReordersAround(notice->m_strText)) << notice->m_strText.toStdString();
        QApplication::processEvents();
        s.grab().save(QString::fromStdString((livetest::ArtifactDir() / "caption_rlo_alias.png").string()));
    }
    EXPECT_FALSE(captions[0].isNull());
    EXPECT_TRUE(captions[0] == captions[1]);
}

// An alias that closes the isolate around it and then opens an override ("cam" U+2069 U+202E "x"):
// the caption's address still reads in order, pixel for pixel the caption of "camx".
TEST(LongNameJourney, AnAliasClosingItsIsolateEarlyReordersNothingAroundIt) {
    const std::string marked = "cam\xE2\x81\xA9\xE2\x80\xAE"
                               "x";
    QImage captions[2];
    for (int i = 0; i < 2; ++i) {
        const std::string alias = i == 0 ? marked : "camx";
        SCOPED_TRACE(alias);
        StoredGroupRig rig;
        ASSERT_TRUE(rig.StartFromStore(alias));
        CCameraViewDlg& s = rig.S();
        const CScreenScene::CaptionTitle title = ShownCaption(s, captions[i]);
        ASSERT_GT(title.rect.width(), 0);
        if (i == 0) {
            EXPECT_EQ(s.Title(), QString::fromUtf8("[No.1] \u2068cam\u202Ex\u202C\u2069 : 127.0.0.1"));
            s.grab().save(QString::fromStdString((livetest::ArtifactDir() / "caption_pdi_rlo_alias.png").string()));
        }
    }
    EXPECT_FALSE(captions[0].isNull());
    EXPECT_TRUE(captions[0] == captions[1]);
}

// Output folders named with direction marks left open ("out" U+202E "evil" U+2067 "x", "b" U+2067
// "c"), typed into the Camera environment: the database row holds the folder byte for byte, an
// export and a raw recording land in it and nowhere else, the dialog's field shows it isolated, and
// a second OK without editing stores it unchanged.
TEST(LongNameJourney, AnOutputFolderNamedWithDirectionMarksIsTheFolderTheFilesGoTo) {
    for (const char* name : {"out\u202Eevil\u2067x", "b\u2067c"}) {
        SCOPED_TRACE(name);
        livetest::CommandRig rig;
        ASSERT_TRUE(rig.Start());
        CCameraViewDlg& s = rig.S();
        const std::filesystem::path folder = rig.out.Path() / name;
        std::filesystem::create_directories(folder);
        const std::string stored = folder.string() + "/";
        ASSERT_TRUE(menutest::TypeOutputFolder(s, folder.string()));
        EXPECT_EQ(rig.Option().GetEnvInfo().m_strOutputPath.toStdString(), stored);
        EXPECT_EQ(livetest::Column(rig.Db(), "ENVIRONMENT_INFO", "OUTPUT_PATH"), stored);

        ASSERT_TRUE(FromOutputMenu(s, QStringLiteral("Export"), QStringLiteral("Export BMP")));
        std::shared_ptr<_cam_notify_> exported;
        ASSERT_TRUE(
            PumpUntil([&] { return (exported = NoticeWith(s, QStringLiteral("Export BMP "))) != nullptr; }, 20s));
        EXPECT_TRUE(exported->m_strText.startsWith(QStringLiteral("Export BMP Finish - ")))
            << exported->m_strText.toStdString();
        EXPECT_EQ(livetest::FilesIn(folder, ".bmp").size(), 1u);
        ASSERT_NO_FATAL_FAILURE(RecordRawFramesAndStop(s));
        const auto tsq = livetest::FilesIn(folder, ".tsq");
        ASSERT_EQ(tsq.size(), 1u);
        EXPECT_GT(std::filesystem::file_size(tsq[0]), 0u);
        // No folder of another spelling was made beside it.
        std::vector<std::string> beside;
        for (const auto& e : std::filesystem::directory_iterator(rig.out.Path()))
            beside.push_back(e.path().filename().string());
        EXPECT_EQ(beside, std::vector<std::string>{name});

        // Opened again: the field shows the folder isolated; OK untouched stores the same bytes.
        ASSERT_TRUE(menutest::OpenCaptionMenu(s, menutest::kOutputMenu) &&
                    menutest::Choose(QStringLiteral("Camera environment")));
        auto* dlg = qobject_cast<CCameraEnvironmentPropDlg*>(s.EnvironmentDialog());
        ASSERT_TRUE(dlg);
        platform::propgrid::PropertyGrid* grid = dlg->Grid();
        QString cell;
        for (QTreeWidgetItemIterator it(grid); *it; ++it)
            if (grid->ItemOf(*it) == grid->FindItemByID(CCameraEnvironmentPropDlg::kItemOutputPath))
                cell = (*it)->text(1);
        EXPECT_EQ(cell, shownname::IsolatedPath(QString::fromStdString(stored)));
        dlg->grab().save(QString::fromStdString((livetest::ArtifactDir() / "environment_marked_folder.png").string()));
        auto* ok = dlg->findChild<QPushButton*>(QStringLiteral("5010"));
        ASSERT_TRUE(ok);
        qvtest::Click(ok, ok->rect().center());
        ASSERT_TRUE(PumpUntil([&] { return !s.EnvironmentDialog(); }, 10s, qvtest::DeferredDeletes::Run));
        EXPECT_EQ(livetest::Column(rig.Db(), "ENVIRONMENT_INFO", "OUTPUT_PATH"), stored);
        EXPECT_EQ(rig.Option().GetEnvInfo().m_strOutputPath.toStdString(), stored);
    }
}
