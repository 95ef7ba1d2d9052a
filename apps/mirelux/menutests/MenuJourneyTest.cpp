// Journeys through the menus as a user takes them, on the simulated camera, ending at what the user
// checks: rows in the database and the files written.
#include "livekit/ScreenMenus.h"
#include "HotSpotAlarm.h"
#include "WatchedDrive.h"
#include "qttestkit/TextFit.h"

#include "livekit/ScreenCommandsRig.h"
#include "mireluxkit/DialogAnswers.h"
#include "testkit/NotAFile.h"

#include "alarms/ui/AlarmScheduleEnvironmentDlg.h"
#include "alarms/ui/AlarmSchedulePropertyPage4.h"
#include "alarms/ui/AlarmSchedulePropertySheet.h"
#include "livekit/ConditionPageDriver.h"
#include "framework/db/GroupManager.h"
#include "framework/controls/BCGPListBoxEx.h"
#include "framework/grouppane/GroupListDlg.h"
#include "framework/mainframe/MainFrame.h"
#include "framework/mainframe/MessageBoxDlg.h"
#include "framework/mainview/ChildView.h"
#include "analysis/roi/VantorROI.h"
#include "screens/scene/ScreenScene.h"
#include "framework/util/UtilManager.h"
#include "resources/abi/CommandIds.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvtest::PumpUntil;
using qvtest::SendMouse;

// The gradient scene: 20 + 10 x / width degC, whatever the row.
constexpr double kSceneAt0 = 20.0, kSceneSpan = 10.0;
constexpr int kWidth = 640;

// The ROI_INFO rows of the screen as "index:left,top,right,bottom", after every queued statement ran.
std::vector<std::string> RoiRows(CDBManager& db) {
    db.Flush();
    std::vector<std::string> rows;
    CSqlite3QueryPtr q = db.SelectQuery(SqlStatement("SELECT ROI_INDEX, LEFT, TOP, RIGHT, BOTTOM FROM ROI_INFO WHERE "
                                                     "GROUP_ID = ? AND CAMERA_ID = ? ORDER BY ROI_INDEX",
                                                     livetest::kKeys));
    for (; q && q->HasRow(); q->Next())
        rows.push_back(q->GetField("ROI_INDEX") + ":" + q->GetField("LEFT") + "," + q->GetField("TOP") + "," +
                       q->GetField("RIGHT") + "," + q->GetField("BOTTOM"));
    return rows;
}

// The ROI menu's "Rectangle", then a drag over the image.
void DrawRectangleFromMenu(CCameraViewDlg& s) {
    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kROIMenu), nullptr);
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Rectangle")));
    const QPoint from(s.width() / 3, s.height() / 3), to(s.width() / 3 + 60, s.height() / 3 + 40);
    SendMouse(&s, QEvent::MouseMove, from, Qt::NoButton);
    SendMouse(&s, QEvent::MouseButtonPress, from, Qt::LeftButton);
    SendMouse(&s, QEvent::MouseMove, to, Qt::LeftButton);
    SendMouse(&s, QEvent::MouseButtonRelease, to, Qt::LeftButton);
}

// "Save ROI" and "Load ROI" of the rig's first screen open in the rig's output folder.
void PutROIFilesIn(livetest::CommandRig& rig) {
    _scr_option_info_* option = rig.Manager().GetOption(0);
    _environment_info_ env = option->GetEnvInfo();
    env.m_strOutputROIFilePath = QString::fromStdString(rig.out.Path().string());
    option->SetEnvInfo(env);
}

} // namespace

TEST(MenuJourney, ARectangleDrawnFromTheMenuIsCopiedAndItsCopyRecordedToCsvFilesOfTheScene) {
    camsim::Options gradient;
    gradient.gradientX = true;
    livetest::CommandRig rig(gradient);
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = *rig.Screen(0);
    CVantorROI& roi = s.ROISet();

    ASSERT_NO_FATAL_FAILURE(DrawRectangleFromMenu(s));
    ASSERT_TRUE(PumpUntil([&] { return RoiRows(rig.Db()).size() == 1; }, 20s));
    const int source = std::stoi(RoiRows(rig.Db()).front());

    // Its menu, "Duplicate": the copy follows the pointer and drops where the user clicks.
    ASSERT_NE(menutest::OpenROIMenu(s, source), nullptr);
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Duplicate")));
    ASSERT_TRUE(PumpUntil([&] { return roi.IsPlacing(); }, 5s));
    const QPoint drop(s.width() / 2, s.height() / 2);
    SendMouse(&s, QEvent::MouseMove, drop, Qt::NoButton);
    SendMouse(&s, QEvent::MouseButtonPress, drop, Qt::LeftButton);
    SendMouse(&s, QEvent::MouseButtonRelease, drop, Qt::LeftButton);
    ASSERT_FALSE(roi.IsPlacing());
    ASSERT_EQ(roi.GetSelectedCount(), 1);
    const int copy = roi.GetSelectedROI();
    ASSERT_NE(copy, source);
    // Both have their rows; the copy's row holds where it was dropped.
    std::vector<std::string> rows;
    ASSERT_TRUE(PumpUntil([&] { return (rows = RoiRows(rig.Db())).size() == 2; }, 20s));
    const _roi_stats_info_& r = (*s.Camera().StreamROISlotAddress(copy));
    const std::string copyRow = std::to_string(copy) + ":" + std::to_string(r.LEFT) + "," + std::to_string(r.TOP) +
                                "," + std::to_string(r.RIGHT) + "," + std::to_string(r.BOTTOM);
    EXPECT_TRUE(
        PumpUntil([&] { return RoiRows(rig.Db()).back() == copyRow || RoiRows(rig.Db()).front() == copyRow; }, 20s))
        << copyRow;
    const _roi_stats_info_& src = (*s.Camera().StreamROISlotAddress(source));
    EXPECT_EQ(r.RIGHT - r.LEFT, src.RIGHT - src.LEFT);
    EXPECT_EQ(r.BOTTOM - r.TOP, src.BOTTOM - src.TOP);

    // A second copy, given up with Esc before it is dropped, leaves nothing behind.
    ASSERT_NE(menutest::OpenROIMenu(s, source), nullptr);
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Duplicate")));
    ASSERT_TRUE(PumpUntil([&] { return roi.IsPlacing(); }, 5s));
    EXPECT_EQ(roi.GetROICount(), 3);
    QTest::keyClick(&s, Qt::Key_Escape);
    EXPECT_FALSE(roi.IsPlacing());
    EXPECT_EQ(roi.GetROICount(), 2);
    EXPECT_TRUE(PumpUntil([&] { return RoiRows(rig.Db()).size() == 2; }, 20s));

    // The copy's menu, "Record values to CSV", until two files are there, then "Stop CSV recording".
    ASSERT_NE(menutest::OpenROIMenu(s, copy), nullptr);
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Record values to CSV")));
    const auto csvFiles = [&] { return livetest::FilesIn(rig.out.Path(), ".csv"); };
    ASSERT_TRUE(PumpUntil([&] { return csvFiles().size() >= 2; }, 60s));
    ASSERT_NE(menutest::OpenROIMenu(s, copy), nullptr);
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Stop CSV recording")));
    ASSERT_TRUE(PumpUntil([&] { return s.Commands().State(cmd::RoiRecordCsv).enabled; }, 20s));

    // Each file is the copy's box as a grid of the scene's temperatures at those columns.
    const auto files = csvFiles();
    ASSERT_GE(files.size(), 2u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        EXPECT_NE(file.filename().string().find(s.ROISet().GetROIName(copy).toStdString()), std::string::npos);
        const QStringList lines =
            QString::fromStdString(qvtest::TempDir::Read(file)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), r.BOTTOM - r.TOP + 1);
        for (const QString& line : lines) {
            const QStringList cells = line.split(QLatin1Char(','));
            ASSERT_EQ(cells.size(), r.RIGHT - r.LEFT + 1);
            for (int i = 0; i < int(cells.size()); ++i) {
                const double scene = kSceneAt0 + kSceneSpan * double(r.LEFT + i) / kWidth;
                EXPECT_NEAR(cells[i].toDouble(), scene, 0.1) << "column " << r.LEFT + i;
            }
        }
    }
}

TEST(MenuJourney, AnAlarmAddedFromTheDisplayMenuIsStoredAndSwitchesTheCamerasDigitalOutput) {
    qvtest::TempDir logs("menu_alarm_");
    const std::filesystem::path packets = logs.Path() / "camsim.log";
    camsim::Options scene; // the hot square: 110 degC
    scene.logPath = packets.string();
    livetest::CommandRig rig(scene);
    // The row the program seeds with its database: alarm and condition ids come from it.
    rig.Db().ExecuteQuery({"INSERT INTO SEQUENCE_INFO (GROUP_SEQ, CAMERA_SEQ, ALARM_SEQ, CONDITION_SEQ) "
                           "VALUES ('0', '0', '0', '0')"},
                          true);
    ASSERT_TRUE(rig.Start());

    // The wizard: the whole-frame ROI's maximum at 60 degC or more, no schedule, digital output 1.
    ASSERT_NO_FATAL_FAILURE(menutest::AddHotSpotAlarm(rig, [](CAlarmSchedulePropertyPage4& p4) {
        qvtest::Click(p4.m_chkDigital1, p4.m_chkDigital1->rect().center());
    }));

    // The row as the program stored it, and the camera told to switch its output 1 on.
    ASSERT_TRUE(PumpUntil(
        [&] {
            rig.Db().Flush();
            auto q = rig.Db().SelectQuery({"SELECT COUNT(*) AS N FROM ALARM_SCHEDULE_INFO WHERE ALARM_ALIAS = "
                                           "'Hot spot' AND OUTPUT_DIGITAL_1 = 1 AND OUTPUT_DIGITAL_2 = 0"});
            return q && q->HasRow() && q->GetField("N") == "1";
        },
        20s));
    EXPECT_TRUE(PumpUntil(
        [&] { return qvtest::TempDir::Read(packets).find("code=0x0401 value=1 ") != std::string::npos; }, 60s))
        << qvtest::TempDir::Read(packets);
}

namespace {

// The stored vertices of a ROI's row ("x,y:x,y:..."), after every queued statement ran.
std::string PolygonRow(CDBManager& db, int slot) {
    db.Flush();
    std::vector<SqlValue> keys = livetest::kKeys;
    keys.emplace_back(slot);
    CSqlite3QueryPtr q = db.SelectQuery(SqlStatement(
        "SELECT POINT_CNT, POLYGON_POINT FROM ROI_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? AND ROI_INDEX = ?", keys));
    return q && q->HasRow() ? q->GetField("POINT_CNT") + "|" + q->GetField("POLYGON_POINT") : "<no row>";
}

void RightClick(QWidget* w, QPoint at) {
    SendMouse(w, QEvent::MouseMove, at, Qt::NoButton);
    SendMouse(w, QEvent::MouseButtonPress, at, Qt::RightButton);
    SendMouse(w, QEvent::MouseButtonRelease, at, Qt::RightButton);
}

} // namespace

TEST(MenuJourney, APolygonDrawnByMouseGetsAVertexOnTheEdgeItsMenuOpenedOnAndLosesTheOneItOpenedOn) {
    livetest::CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = *rig.Screen(0);
    CVantorROI& roi = s.ROISet();

    // ROI menu, "Polygon"; four clicks and a right click to close it.
    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kROIMenu), nullptr);
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Polygon")));
    const QPoint a(s.width() / 3, s.height() / 3);
    const std::vector<QPoint> corners{a, a + QPoint(120, 0), a + QPoint(120, 90), a + QPoint(0, 90)};
    for (const QPoint& p : corners)
        qvtest::Click(&s, p);
    RightClick(&s, corners.back() + QPoint(-30, 20));
    ASSERT_FALSE(roi.IsDrawingMode());
    std::vector<std::string> rows;
    ASSERT_TRUE(PumpUntil([&] { return (rows = RoiRows(rig.Db())).size() == 1; }, 20s));
    const int slot = std::stoi(rows.front());
    const _roi_stats_info_& r = (*s.Camera().StreamROISlotAddress(slot));
    ASSERT_EQ(r.POINT_CNT, 4);
    const std::vector<_int_point_> drawn(r.m_pImagePoints.begin(), r.m_pImagePoints.begin() + 4);
    ASSERT_TRUE(PumpUntil([&] { return PolygonRow(rig.Db(), slot).rfind("4|", 0) == 0; }, 20s));

    // Its menu opened on the middle of the top edge: "Insert point" puts a vertex there.
    const QPoint top = (corners[0] + corners[1]) / 2;
    RightClick(&s, top);
    ASSERT_NE(menutest::ShownMenu(), nullptr);
    ASSERT_TRUE(menutest::Choose(CUtilManager::GetInstance().LoadLangString(50181)));
    ASSERT_EQ(r.POINT_CNT, 5);
    const _int_point_ added = r.m_pImagePoints[1];
    EXPECT_GT(added.x, drawn[0].x);
    EXPECT_LT(added.x, drawn[1].x);
    EXPECT_NEAR(added.y, drawn[0].y, 1);
    EXPECT_EQ(r.m_pImagePoints[2].x, drawn[1].x);
    EXPECT_EQ(r.m_pImagePoints[4].x, drawn[3].x);
    const std::string five = "5|" + CVantorROI::PointText(r);
    EXPECT_TRUE(PumpUntil([&] { return PolygonRow(rig.Db(), slot) == five; }, 20s)) << PolygonRow(rig.Db(), slot);

    // Its menu opened on the lower right corner: "Delete point" takes that vertex.
    const QPoint corner(int(r.m_pScreenPoints[3].x), int(r.m_pScreenPoints[3].y));
    RightClick(&s, corner);
    ASSERT_NE(menutest::ShownMenu(), nullptr);
    ASSERT_TRUE(menutest::Choose(CUtilManager::GetInstance().LoadLangString(50182)));
    ASSERT_EQ(r.POINT_CNT, 4);
    for (int i = 0; i < 4; ++i) {
        const _int_point_ p = r.m_pImagePoints[std::size_t(i)];
        EXPECT_FALSE(p.x == drawn[2].x && p.y == drawn[2].y) << i;
    }
    const std::string four = "4|" + CVantorROI::PointText(r);
    EXPECT_TRUE(PumpUntil([&] { return PolygonRow(rig.Db(), slot) == four; }, 20s)) << PolygonRow(rig.Db(), slot);
}

// While a polygon is drawn, the caption's buttons still open their menus and what is clicked there is
// no vertex: the stored row holds the three points clicked on the picture.
TEST(MenuJourney, CaptionClicksWhileDrawingAPolygonOpenMenusAndAddNoVertex) {
    livetest::CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = *rig.Screen(0);
    CVantorROI& roi = s.ROISet();

    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kROIMenu), nullptr);
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Polygon")));
    const QPoint a(s.width() / 3, s.height() / 3);
    for (const QPoint& p : {a, a + QPoint(90, 40), a + QPoint(20, 110)})
        qvtest::Click(&s, p);
    std::vector<std::string> rows;
    ASSERT_TRUE(PumpUntil([&] { return (rows = RoiRows(rig.Db())).size() == 1; }, 20s));
    const int slot = std::stoi(rows.front());
    const _roi_stats_info_& r = (*s.Camera().StreamROISlotAddress(slot));
    ASSERT_EQ(r.POINT_CNT, 4); // the three clicked and the one that follows the pointer
    std::string clicked;
    for (int i = 0; i < 3; ++i)
        clicked += (i ? ":" : "") + std::to_string(r.m_pImagePoints[std::size_t(i)].x) + "," +
                   std::to_string(r.m_pImagePoints[std::size_t(i)].y);

    // The Display button's menu, an item of its sub-menu, then the ROI button's menu closed by Escape.
    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kDisplayMenu), nullptr) << PolygonRow(rig.Db(), slot);
    ASSERT_TRUE(menutest::ChooseFrom(QStringLiteral("Palette"), QStringLiteral("Grey")));
    EXPECT_TRUE(roi.IsDrawingMode());
    QMenu* menu = menutest::OpenCaptionMenu(s, menutest::kROIMenu);
    ASSERT_NE(menu, nullptr) << PolygonRow(rig.Db(), slot);
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([] { return menutest::ShownMenu() == nullptr; }, 5s));
    EXPECT_EQ(r.POINT_CNT, 4);

    // A right click on the picture ends the polygon with the points clicked there.
    RightClick(&s, a + QPoint(40, 60));
    ASSERT_FALSE(roi.IsDrawingMode());
    EXPECT_TRUE(PumpUntil([&] { return PolygonRow(rig.Db(), slot) == "3|" + clicked; }, 20s))
        << PolygonRow(rig.Db(), slot) << " clicked " << clicked;
    s.grab().toImage().save(
        QString::fromStdString((livetest::ArtifactDir() / "polygon_after_caption_clicks.png").string()));
}

namespace {

// The visible file dialog of a screen, once it is up.
QFileDialog* ShownFileDialog(QWidget& screen) {
    QFileDialog* found = nullptr;
    PumpUntil(
        [&] {
            for (QFileDialog* d : screen.findChildren<QFileDialog*>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        },
        10s);
    return found;
}

// The names a file dialog's list shows for its folder, under its filter, once the folder is read.
QStringList ListedNames(QFileDialog& dlg) {
    auto* list = dlg.findChild<QListView*>(QStringLiteral("listView"));
    QStringList names;
    if (!list)
        return names;
    PumpUntil([&] { return list->model()->rowCount(list->rootIndex()) > 0; }, 5s);
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
        names << list->model()->index(row, 0, list->rootIndex()).data().toString();
    return names;
}

} // namespace

// The rig's first screen streaming, its ROI files in the rig's folder, one rectangle drawn.
void StartWithARectangle(livetest::CommandRig& rig) {
    ASSERT_TRUE(rig.Start());
    PutROIFilesIn(rig);
    ASSERT_NO_FATAL_FAILURE(DrawRectangleFromMenu(*rig.Screen(0)));
    ASSERT_EQ(rig.Screen(0)->ROISet().GetROICount(), 1);
}

// "Save ROI" with a name typed without its extension writes a .roi file, and "Load ROI" lists it.
TEST(MenuJourney, RoisSavedUnderANameWithoutExtensionAreListedByLoad) {
    livetest::CommandRig rig;
    ASSERT_NO_FATAL_FAILURE(StartWithARectangle(rig));
    CCameraViewDlg& s = *rig.Screen(0);

    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kROIMenu), nullptr);
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Save ROI")));
    QFileDialog* save = ShownFileDialog(s);
    ASSERT_NE(save, nullptr);
    auto* name = save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Delete);
    QTest::keyClicks(name, QStringLiteral("myrois"));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return !save->isVisible(); }, 10s));
    const auto written = rig.out.Path() / "myrois.roi";
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(written); }, 10s));
    EXPECT_FALSE(std::filesystem::exists(rig.out.Path() / "myrois"));
    EXPECT_NE(qvtest::TempDir::Read(written).find("Depth=1"), std::string::npos);

    // "Load ROI": its dialog, filtered to .roi files, shows the file.
    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kROIMenu), nullptr);
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Load ROI")));
    QFileDialog* load = ShownFileDialog(s);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->selectedNameFilter(), QStringLiteral("ROI File (*.roi)"));
    EXPECT_EQ(ListedNames(*load), QStringList{QStringLiteral("myrois.roi")});
    load->reject();
    PumpUntil([&] { return !s.IsFileDialogRunning(); }, 10s);
}

namespace {

// Every ROI_INFO row of the rig's screen as "slot|name|type|left,top,right,bottom".
std::vector<std::string> ROIRows(CDBManager& db) {
    db.Flush();
    std::vector<std::string> rows;
    CSqlite3QueryPtr q = db.SelectQuery(SqlStatement("SELECT ROI_INDEX, ROI_NAME, ROI_TYPE, LEFT, TOP, RIGHT, BOTTOM "
                                                     "FROM ROI_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? "
                                                     "ORDER BY ROI_INDEX",
                                                     livetest::kKeys));
    for (bool more = q && q->HasRow(); more; more = q->Next())
        rows.push_back(q->GetField("ROI_INDEX") + "|" + q->GetField("ROI_NAME") + "|" + q->GetField("ROI_TYPE") + "|" +
                       q->GetField("LEFT") + "," + q->GetField("TOP") + "," + q->GetField("RIGHT") + "," +
                       q->GetField("BOTTOM"));
    return rows;
}

// Answers the standard message boxes as they come up with their OK button, keeping their texts and
// the last one's picture.
struct StandardBoxAnswerer {
    StandardBoxAnswerer() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    texts.push_back(box->text());
                    shot = box->grab().toImage();
                    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                }
        });
        timer.start();
    }
    QTimer timer;
    std::vector<QString> texts;
    QImage shot;
};

} // namespace

// "Save ROI" into a folder that is a file says that nothing was saved and why; nothing is left behind
// and the ROI folder stays the one it was.
TEST(MenuJourney, SaveROIIntoAFolderThatIsAFileSaysItWasNotSaved) {
    livetest::CommandRig rig;
    ASSERT_NO_FATAL_FAILURE(StartWithARectangle(rig));
    CCameraViewDlg& s = *rig.Screen(0);
    const auto plain = rig.out.Path() / "plain_file";
    qvtest::TempDir::Write(plain, "x");

    StandardBoxAnswerer boxes;
    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kROIMenu), nullptr);
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Save ROI")));
    ASSERT_TRUE(qvtest::ChooseInFileDialog(&s, rig.out.Path(), QStringLiteral("plain_file/rois.roi")));
    ASSERT_TRUE(PumpUntil([&] { return !s.IsFileDialogRunning() && !boxes.texts.empty(); }, 10s));
    EXPECT_EQ(boxes.texts, std::vector<QString>{QStringLiteral("The ROI file could not be saved: Not a directory.\n") +
                                                QString::fromStdString((plain / "rois.roi").string())});
    boxes.shot.save(QString::fromStdString((livetest::ArtifactDir() / "roi_save_refused.png").string()));
    EXPECT_EQ(qvtest::TempDir::Read(plain), "x");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.out.Path()), {}), 1);
    EXPECT_EQ(rig.Manager().GetOption(0)->GetEnvInfo().m_strOutputROIFilePath,
              QString::fromStdString(rig.out.Path().string()));
}

// "Load ROI" with a file that holds no ROI says why and leaves the user's ROIs on the screen and in
// ROI_INFO as they were; a file with some ROIs among bad sections loads those.
TEST(MenuJourney, LoadROIWithAFileOfNoROIKeepsTheUsersROIsAndSaysWhy) {
    livetest::CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = *rig.Screen(0);
    PutROIFilesIn(rig);

    ASSERT_NO_FATAL_FAILURE(DrawRectangleFromMenu(s));
    ASSERT_EQ(s.ROISet().GetROICount(), 1);
    ASSERT_TRUE(PumpUntil([&] { return ROIRows(rig.Db()).size() == 1; }, 20s));
    const std::vector<std::string> stored = ROIRows(rig.Db());

    const char binary[] = "\x7F"
                          "ELF\x02\x01\x01\x00\x00\x00\xFF\xFE\x00[INFO]\x00\x89";
    struct Case {
        const char* file;
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {"r11_empty.roi", "", "The file is no ROI file: it has no [INFO] section with a Depth."},
        {"r8_binary.roi", std::string(binary, sizeof binary - 1),
         "The file is no ROI file: it has no [INFO] section with a Depth."},
        {"r2_garbage.roi", "%n%n%s' OR 1=1 --\n;;;==\n[[[\n",
         "The file is no ROI file: it has no [INFO] section with a Depth."},
        {"types.roi", "[INFO]\nDepth=3\n[ROI 1]\nType=99\n[ROI 2]\nType=-1\n[ROI 3]\nType=abc\n",
         "The file holds no ROI that can be loaded: [ROI 1] has the unknown Type \"99\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        qvtest::TempDir::Write(rig.out.Path() / c.file, c.text);
        StandardBoxAnswerer boxes;
        ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kROIMenu), nullptr);
        ASSERT_TRUE(menutest::Choose(QStringLiteral("Load ROI")));
        ASSERT_TRUE(qvtest::ChooseInFileDialog(&s, rig.out.Path(), QString::fromLatin1(c.file)));
        ASSERT_TRUE(PumpUntil([&] { return !s.IsFileDialogRunning() && !boxes.texts.empty(); }, 10s));
        EXPECT_EQ(boxes.texts, std::vector<QString>{QString::fromLatin1(c.why)});
        EXPECT_EQ(s.ROISet().GetROICount(), 1);
        EXPECT_EQ(ROIRows(rig.Db()), stored);
        boxes.shot.save(QString::fromStdString(
            (livetest::ArtifactDir() / (std::string("roi_load_refused_") + c.file + ".png")).string()));
    }

    // A device, a pipe or a socket named .roi is refused at once with its reason: nothing waits for a
    // writer, nothing reads /dev/zero without end.
    const auto notFiles = qvtest::MakeNotFiles(rig.out.Path(), "r", ".roi");
    ASSERT_EQ(notFiles.size(), 3u);
    const qvtest::FifoWatch watch(notFiles);
    for (const auto& n : notFiles) {
        SCOPED_TRACE(n.kind);
        StandardBoxAnswerer boxes;
        ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kROIMenu), nullptr);
        ASSERT_TRUE(menutest::Choose(QStringLiteral("Load ROI")));
        ASSERT_TRUE(qvtest::ChooseInFileDialog(&s, rig.out.Path(), QString::fromStdString(n.path.filename().string())));
        ASSERT_TRUE(PumpUntil([&] { return !s.IsFileDialogRunning() && !boxes.texts.empty(); }, 10s));
        EXPECT_EQ(boxes.texts, std::vector<QString>{QStringLiteral("The file cannot be loaded: ") + n.why});
        EXPECT_EQ(s.ROISet().GetROICount(), 1);
        EXPECT_EQ(ROIRows(rig.Db()), stored);
        boxes.shot.save(QString::fromStdString(
            (livetest::ArtifactDir() / (std::string("roi_load_refused_") + n.kind + ".png")).string()));
    }
    EXPECT_FALSE(watch.Freed());

    // Bad sections among good ones: the good ones replace the user's ROIs, without a word.
    qvtest::TempDir::Write(rig.out.Path() / "mixed.roi",
                           "[INFO]\nDepth=3\n[ROI 1]\nType=99\n[ROI 2]\nName=Kiln door\nType=2\nPOINT1_X=10\n"
                           "POINT1_Y=20\nPOINT2_X=40\nPOINT2_Y=50\n[ROI 3]\nType=abc\n");
    StandardBoxAnswerer boxes;
    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kROIMenu), nullptr);
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Load ROI")));
    ASSERT_TRUE(qvtest::ChooseInFileDialog(&s, rig.out.Path(), QStringLiteral("mixed.roi")));
    ASSERT_TRUE(PumpUntil([&] { return !s.IsFileDialogRunning(); }, 10s));
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(s.ROISet().GetROICount(), 1);
    EXPECT_TRUE(
        PumpUntil([&] { return ROIRows(rig.Db()) == std::vector<std::string>{"1|Kiln door|2|10,20,40,50"}; }, 20s))
        << ROIRows(rig.Db()).front();
}

namespace {

// The pixels of a drawn notice icon that carry the information icon's green or the warning
// triangle's yellow, over the notice's blue or orange at any of its opacities.
struct IconInk {
    int green = 0;
    int yellow = 0;
};

IconInk InkOf(const QImage& shot, const QRect& icon) {
    IconInk ink;
    for (int y = icon.top(); y <= icon.bottom(); ++y)
        for (int x = icon.left(); x <= icon.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.green() > c.red() + 40 && c.green() > c.blue() + 20)
                ++ink.green;
            else if (c.red() > 150 && c.green() > 120 && c.blue() < 120)
                ++ink.yellow;
        }
    return ink;
}

std::shared_ptr<_cam_notify_> NoticeStarting(CCameraViewDlg& s, const QString& start) {
    for (const auto& n : s.Notices().Snapshot())
        if (n->m_strText.startsWith(start))
            return n;
    return nullptr;
}

} // namespace

// A recording started from the menu tells its start as a success, with the information icon; the
// drive that can no longer be read while it records is a warning, with the warning triangle.
TEST(MenuJourney, ARawRecordingIsNoticedAsASuccessAndAnUnreadableDriveAsAWarning) {
    std::atomic<bool> readable{true};
    CFreeSpaceWatch::Hooks hooks;
    hooks.freeBytes = [&](const QString&) -> std::optional<std::uint64_t> {
        if (!readable)
            return std::nullopt;
        return std::uint64_t(1) << 40;
    };
    CFreeSpaceWatch watch(hooks); // outlives the rig's manager
    livetest::CommandRig rig;
    rig.Manager().BindFreeSpaceWatch(watch);
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = *rig.Screen(0);
    watch.AddWatchDrive(CFreeSpaceWatch::DriveRootOf(QString::fromStdString(rig.out.Path().string())));
    watch.GetFreeSpaceofDrive();

    // Output menu, "Recording", "Record raw frames".
    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kOutputMenu), nullptr);
    ASSERT_TRUE(menutest::ChooseFrom(QStringLiteral("Recording"), QStringLiteral("Record raw frames")));
    std::shared_ptr<_cam_notify_> started;
    ASSERT_TRUE(PumpUntil([&] { return (started = NoticeStarting(s, QStringLiteral("Record RAW Start - "))); }, 20s));
    // Looked at while it shows: it fades out after five seconds.
    QImage shot = s.grab().toImage();
    shot.save(QString::fromStdString((livetest::ArtifactDir() / "notice_success.png").string()));
    const IconInk success = InkOf(shot, started->m_rcArea[1]);
    EXPECT_GT(success.green, 20) << "information icon";
    EXPECT_EQ(success.yellow, 0);
    ASSERT_TRUE(PumpUntil([&] { return s.Recorders().Raw().FrameCounter() >= 2; }, 20s));

    // The drive goes unreadable: the next frame's write is warned about.
    readable = false;
    watch.GetFreeSpaceofDrive();
    std::shared_ptr<_cam_notify_> warned;
    ASSERT_TRUE(PumpUntil([&] { return (warned = NoticeStarting(s, QStringLiteral("[ "))); }, 20s));

    shot = s.grab().toImage();
    shot.save(QString::fromStdString((livetest::ArtifactDir() / "notice_warning.png").string()));
    const IconInk warning = InkOf(shot, warned->m_rcArea[1]);
    EXPECT_GT(warning.yellow, 20) << "warning triangle";
    EXPECT_EQ(warning.green, 0);

    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kOutputMenu), nullptr);
    ASSERT_TRUE(menutest::ChooseFrom(QStringLiteral("Stop recording"), QStringLiteral("Stop raw recording")));
    EXPECT_TRUE(PumpUntil([&] { return !s.Recorders().Raw().IsRecording(); }, 20s));
}

// A drive runs short as the screen exports a picture, then it fills while nothing writes: the screen
// shows it full, in red, without waiting for the next file to be refused.
TEST(MenuJourney, ADriveThatFillsWhileNothingWritesShowsFullOnTheScreen) {
    menutest::WatchedDriveRig watched(1000); // a short drive that is not the system's
    livetest::CommandRig& rig = watched.rig;
    ASSERT_TRUE(watched.Start());
    CCameraViewDlg& s = *rig.Screen(0);

    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kOutputMenu), nullptr);
    ASSERT_TRUE(menutest::ChooseFrom(QStringLiteral("Export"), QStringLiteral("Export PNG")));
    const QString shortText = QStringLiteral("[ %1 ] Insufficient hard disk space !").arg(watched.drive);
    std::shared_ptr<_cam_notify_> warned;
    ASSERT_TRUE(PumpUntil([&] { return (warned = NoticeStarting(s, shortText)); }, 20s));
    ASSERT_TRUE(PumpUntil(
        [&] { return livetest::FilesIn(rig.out.Path(), ".png").size() == 1 && !s.Outputs().HasWork(); }, 20s));

    watched.SetFree(100);
    std::shared_ptr<_cam_notify_> full;
    ASSERT_TRUE(PumpUntil(
        [&] {
            return (full = NoticeStarting(s, QStringLiteral("[ %1 ] No free hard disk space !").arg(watched.drive)));
        },
        20s));
    ASSERT_TRUE(PumpUntil([&] { return !warned->m_bVisible.load(); }, 20s)) << "the short notice gives way";
    s.repaint();
    const QImage shot = s.grab().toImage();
    shot.save(QString::fromStdString((livetest::ArtifactDir() / "notice_disk_full.png").string()));
    const QRect area = full->m_rcArea[0];
    ASSERT_FALSE(area.isEmpty());
    // The notice's own colour, beside its icon.
    const QColor fill = shot.pixelColor(area.left() + 3, area.center().y());
    EXPECT_GT(fill.red(), 200) << fill.name().toStdString();
    EXPECT_LT(fill.green(), 60) << fill.name().toStdString();
    EXPECT_LT(fill.blue(), 60) << fill.name().toStdString();
    for (const auto& n : s.Notices().Snapshot())
        EXPECT_FALSE(n->m_bVisible.load() && n->m_strText == shortText) << "the short notice stays";
}

// The live screen as a user meets it: streaming, panels shown, a notice up; its controls and
// tool panels show their texts whole.
TEST(LiveScreenLook, ShowsItsTextsWhole) {
    livetest::CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = *rig.Screen(0);
    s.AddNotice(QStringLiteral("Reconnect Success."), 60000, 0xDA995C, NoticeKind::Information);
    // An export's notice names its file: the path is cut in its folders, the file's own name shows.
    const QString file = QStringLiteral("127.0.0.1(Kiln)_Export_20261218_104757123.png");
    const QString folder = QStringLiteral("/home/operator/thermal/exports/line 2/east wall/");
    s.AddNotice(QStringLiteral("Export PNG Finish - ") + folder + file, 60000, 0xDA995C, NoticeKind::Information, {},
                folder + file);
    QApplication::processEvents();
    const QImage shot = s.grab().toImage();
    shot.save(QStringLiteral("/tmp/textfit-livescreen.png"));
    EXPECT_EQ(qvtest::ClippedTexts(&s), "");
    const auto notices = s.Notices().Snapshot();
    ASSERT_EQ(notices.size(), 2u);
    const QRect text = notices[1]->m_rcArea[3];
    const QFont noticeFont = CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 10, 400);
    const QFontMetrics metrics(noticeFont);
    const QStringList lines = CScreenScene::NoticeLines(notices[1]->m_strText, notices[1]->m_strSubText, metrics,
                                                        text.width(), text.height() / metrics.lineSpacing());
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.front(), QStringLiteral("Export PNG Finish -"));
    // The name is longer than the line: its middle gives way, its start and its time stamp show.
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("127.0.0.1(Kiln)_"))) << lines.back().toStdString();
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("_104757123.png"))) << lines.back().toStdString();
    qvtest::TextFitChecker fit;
    for (int i = 0; i < int(lines.size()); ++i)
        fit.CheckPaintedText(QStringLiteral("live screen"), QStringLiteral("notice"),
                             QRect(text.left(), text.top(), text.width(), metrics.lineSpacing()), lines[i], noticeFont);
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    // The picture does not show through the text's background: the notice's rows above and below
    // its text are its colour over black, whatever lies under them.
    const QRect area = notices[1]->m_rcArea[0];
    const QColor backing(int(std::lround(92 * 0.7)), int(std::lround(153 * 0.7)), int(std::lround(218 * 0.7)));
    for (const int y : {area.top() + 1, area.bottom() - 2})
        for (int x = text.left(); x < text.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            ASSERT_TRUE(std::abs(c.red() - backing.red()) <= 3 && std::abs(c.green() - backing.green()) <= 3 &&
                        std::abs(c.blue() - backing.blue()) <= 3)
                << x << "," << y << " " << c.name().toStdString();
        }

    // In a cell of the 2 by 2 grid the nine caption buttons leave the title no room: the screen's
    // number and name stand on a line of their own at the picture's bottom left.
    s.resize(390, 315);
    QApplication::processEvents();
    ASSERT_TRUE(s.PanelsShown());
    const CScreenScene::CaptionTitle title = s.CaptionTitleShown();
    EXPECT_GT(title.rect.width(), 0);
    EXPECT_TRUE(title.text.startsWith(QStringLiteral("[No.1] Camera 1"))) << title.text.toStdString();
    const QFontMetricsF titleFont(CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 13.0f, 800));
    const QString shown = CScreenScene::TitleShown(title.text, titleFont, title.rect.width());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("[No.1] Cam"))) << shown.toStdString();
    for (const auto& n : s.Notices().Snapshot()) {
        EXPECT_FALSE(title.rect.intersects(n->m_rcArea[0])) << n->m_strText.toStdString();
    }
    s.grab().save(QStringLiteral("/tmp/textfit-livescreen-grid.png"));
}

// The main frame as the program shows it: the group pane with two groups, the first opened by a
// double click on the simulated camera, the status bar; the frame and the live screen show their
// texts whole.
TEST(MainFrameLook, ShowsItsTextsWholeWithAGroupOpen) {
    qvtest::OwnCamera camera;
    ASSERT_TRUE(camera.sim);
    qvtest::LiveRig rig({camera.sim->Port()});
    livetest::InsertRows(rig.Db());
    CGroupManager store(rig.Db());
    // The rig made the tables; a new program file also starts its numbering.
    ASSERT_EQ(rig.Db().ExecuteQuery(SqlStatement("INSERT INTO SEQUENCE_INFO (GROUP_SEQ, CAMERA_SEQ, ALARM_SEQ, "
                                                 "CONDITION_SEQ) VALUES ('0', '0', '0', '0')"),
                                    true),
              1);
    const auto addGroup = [&](const std::string& name, const std::vector<std::string>& aliases) {
        _group_info_* g = store.CreatePendingGroup();
        g->strName = name;
        g->nColor = 0x3366FF;
        for (const std::string& alias : aliases) {
            auto c = std::make_unique<_camera_info_>();
            c->strIP = "127.0.0.1";
            c->strAlias = alias;
            c->strModel = "SIM";
            c->nPort = camera.sim->Port();
            store.AddPendingCamera(std::move(c));
        }
        return store.AddGroup();
    };
    ASSERT_TRUE(addGroup("Kiln line", {"Camera 1"}));
    ASSERT_TRUE(addGroup("Dryer and cooling belt", {"Dryer inlet", "Cooling belt"}));
    store.InitLoadDB();
    rig.Manager().SetGroupStore(&store);

    CGroupListDlg* pane = nullptr;
    CChildView::PaneFactories factories;
    factories.pane = [&](CChildView* view) -> QWidget* {
        CGroupListDlg::Services services;
        services.manager = &rig.Manager();
        services.store = &store;
        services.db = &rig.Db();
        services.connectDb = false;
        pane = new CGroupListDlg(view, view->Handle(), services);
        pane->OnInitDialog();
        return pane;
    };
    CChildView::SetPaneFactories(std::move(factories));
    {
        CMainFrame frame(&rig.Manager(), false);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        platform::ui::DrainPosted();
        ASSERT_TRUE(pane);
        ASSERT_TRUE(PumpUntil([&] { return pane->isVisible() && pane->List()->count() == 2; }, 20s));
        // The first group opens, as a double click on it does.
        pane->List()->setCurrentRow(0);
        pane->OnGroupConnect();
        ASSERT_TRUE(rig.WaitPicture(0));
        QApplication::processEvents();

        qvtest::TextFitChecker fit;
        fit.CheckWindow(&frame);
        fit.CheckWindow(rig.Screen(0));
        EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
        frame.grab().save(QStringLiteral("/tmp/textfit-mainframe.png"));

        EXPECT_TRUE(rig.Close(60s));
    }
    CChildView::SetPaneFactories({});
}
