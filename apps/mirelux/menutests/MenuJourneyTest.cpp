// Journeys through the menus as a user takes them, on the simulated camera, ending at what the user
// checks: rows in the database and the files written.
#include "menutests/MenuTestSupport.h"

#include "live/tests/ScreenCommandsRig.h"

#include "roi/VantorROI.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <filesystem>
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
    CSqlite3QueryPtr q = db.SelectQuery(SqlStatement(
        "SELECT ROI_INDEX, LEFT, TOP, RIGHT, BOTTOM FROM ROI_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? ORDER BY ROI_INDEX",
        livetest::kKeys));
    for (; q && q->HasRow(); q->Next())
        rows.push_back(q->GetField("ROI_INDEX") + ":" + q->GetField("LEFT") + "," + q->GetField("TOP") + "," +
                       q->GetField("RIGHT") + "," + q->GetField("BOTTOM"));
    return rows;
}

// The centre of a ROI as the screen draws it.
QPoint DrawnCentre(CCameraViewDlg& s, int slot) {
    const _roi_stats_info_& r = s.Camera().m_pStreamData->m_roi[std::size_t(slot)];
    return QPoint(int((r.m_ptScreen1.x + r.m_ptScreen2.x) / 2), int((r.m_ptScreen1.y + r.m_ptScreen2.y) / 2));
}

// Opens the ROI menu with a right click on the ROI.
bool OpenROIMenu(CCameraViewDlg& s, int slot) {
    const QPoint at = DrawnCentre(s, slot);
    SendMouse(&s, QEvent::MouseMove, at, Qt::NoButton);
    SendMouse(&s, QEvent::MouseButtonPress, at, Qt::RightButton);
    SendMouse(&s, QEvent::MouseButtonRelease, at, Qt::RightButton);
    return PumpUntil([] { return menutest::ShownMenu() != nullptr; }, 5s);
}

} // namespace

TEST(MenuJourney, ARectangleDrawnFromTheMenuIsCopiedAndItsCopyRecordedToCsvFilesOfTheScene) {
    camsim::Options gradient;
    gradient.gradientX = true;
    menutest::SceneRig rig(gradient);
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = *rig.Screen(0);
    CVantorROI& roi = s.ROISet();

    // ROI menu (caption button 3), "Rectangle", then a drag over the image.
    ASSERT_NE(menutest::OpenCaptionMenu(s, 3), nullptr);
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Rectangle")));
    const QPoint from(s.width() / 3, s.height() / 3), to(s.width() / 3 + 60, s.height() / 3 + 40);
    SendMouse(&s, QEvent::MouseMove, from, Qt::NoButton);
    SendMouse(&s, QEvent::MouseButtonPress, from, Qt::LeftButton);
    SendMouse(&s, QEvent::MouseMove, to, Qt::LeftButton);
    SendMouse(&s, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return RoiRows(rig.Db()).size() == 1; }, 20s));
    const int source = std::stoi(RoiRows(rig.Db()).front());

    // Its menu, "Duplicate": the copy follows the pointer and drops where the user clicks.
    ASSERT_TRUE(OpenROIMenu(s, source));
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
    const _roi_stats_info_& r = s.Camera().m_pStreamData->m_roi[std::size_t(copy)];
    const std::string copyRow = std::to_string(copy) + ":" + std::to_string(r.LEFT) + "," + std::to_string(r.TOP) +
                                "," + std::to_string(r.RIGHT) + "," + std::to_string(r.BOTTOM);
    EXPECT_TRUE(PumpUntil([&] { return RoiRows(rig.Db()).back() == copyRow || RoiRows(rig.Db()).front() == copyRow; },
                          20s))
        << copyRow;
    const _roi_stats_info_& src = s.Camera().m_pStreamData->m_roi[std::size_t(source)];
    EXPECT_EQ(r.RIGHT - r.LEFT, src.RIGHT - src.LEFT);
    EXPECT_EQ(r.BOTTOM - r.TOP, src.BOTTOM - src.TOP);

    // The copy's menu, "Record values to CSV", until two files are there, then "Stop CSV recording".
    ASSERT_TRUE(OpenROIMenu(s, copy));
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Record values to CSV")));
    const auto csvFiles = [&] { return livetest::FilesIn(rig.out.Path(), ".csv"); };
    ASSERT_TRUE(PumpUntil([&] { return csvFiles().size() >= 2; }, 60s));
    ASSERT_TRUE(OpenROIMenu(s, copy));
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Stop CSV recording")));
    ASSERT_TRUE(PumpUntil([&] { return s.Commands().State(40084).enabled; }, 20s));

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
