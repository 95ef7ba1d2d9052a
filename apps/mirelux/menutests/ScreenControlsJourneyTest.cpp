// Journeys over the live screen's own controls that lie over its picture: the caption icon, the
// caption's menus and the zoom navigator come before the ROIs under them. They end where the user
// looks: the ROI rows, the .roi file, the zoomed view's place and the panels.
#include "livekit/ScreenMenus.h"

#include "livekit/PlayerRig.h"
#include "livekit/ScreenCommandsRig.h"
#include "mireluxkit/DialogAnswers.h"

#include "analysis/roi/VantorROI.h"
#include "framework/util/UtilManager.h"
#include "screens/player/TSQPlayerDlg.h"
#include "screens/render/ImageViewRender.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace controlstest {

using namespace std::chrono_literals;
using qvtest::PumpUntil;
using qvtest::SendMouse;

// A screen's ROI_INFO rows as "index|type|left,top,right,bottom|count|points", after every queued
// statement ran.
std::vector<std::string> Rows(CDBManager& db, const std::string& camera = "CA1") {
    db.Flush();
    std::vector<std::string> rows;
    CSqlite3QueryPtr q = db.SelectQuery(
        SqlStatement("SELECT ROI_INDEX, ROI_TYPE, LEFT, TOP, RIGHT, BOTTOM, POINT_CNT, POLYGON_POINT FROM ROI_INFO "
                     "WHERE GROUP_ID = ? AND CAMERA_ID = ? ORDER BY ROI_INDEX",
                     {std::string("GR0000000001"), camera}));
    for (bool more = q && q->HasRow(); more; more = q->Next())
        rows.push_back(q->GetField("ROI_INDEX") + "|" + q->GetField("ROI_TYPE") + "|" + q->GetField("LEFT") + "," +
                       q->GetField("TOP") + "," + q->GetField("RIGHT") + "," + q->GetField("BOTTOM") + "|" +
                       q->GetField("POINT_CNT") + "|" + q->GetField("POLYGON_POINT"));
    return rows;
}

std::string Joined(const std::vector<std::string>& rows) {
    std::string out;
    for (const std::string& r : rows)
        out += r + "\n";
    return out;
}

// A press, two moves with the button held and the release, as a hand drags.
void Drag(QWidget* w, QPoint from, QPoint to) {
    SendMouse(w, QEvent::MouseMove, from, Qt::NoButton);
    SendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
    SendMouse(w, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    SendMouse(w, QEvent::MouseMove, to, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton);
}

// A double click as the window system delivers it: press, release, press, double click, release.
void DoubleClick(QWidget* w, QPoint at) {
    SendMouse(w, QEvent::MouseMove, at, Qt::NoButton);
    SendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}

void Save(const QImage& shot, const std::string& name) {
    shot.save(QString::fromStdString((livetest::ArtifactDir() / name).string()));
}

} // namespace controlstest

using namespace controlstest;

// A press in the zoom navigator over a ROI of the zoomed view moves the zoomed view (the red
// rectangle, or the navigator itself), never the ROI; the ROI's row stays as it was, also after the
// zoom view is switched off.
TEST(ScreenControlsJourney, APressInTheZoomNavigatorMovesTheZoomedViewAndNoROIUnderIt) {
    livetest::CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = rig.S();
    CVantorROI& roi = s.ROISet();
    CImageViewRender& render = s.Scene().Render();

    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kDisplayMenu), nullptr);
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Zoom view")));
    ASSERT_EQ(rig.Option().m_bZoomImage.load(), 1);
    // A rectangle in the zoomed view that covers the whole navigator.
    const QRect navi = render.GetNaviRect();
    ASSERT_TRUE(menutest::DrawRectangle(s, navi.topLeft() - QPoint(6, 6), navi.bottomRight() + QPoint(40, 30)));
    std::vector<std::string> stored;
    ASSERT_TRUE(PumpUntil([&] { return (stored = Rows(rig.Db())).size() == 1; }, 20s));
    const int slot = std::stoi(stored.front());
    ASSERT_TRUE(PumpUntil([&] { return Rows(rig.Db()) == stored && !roi.IsDrawingMode(); }, 20s));
    ASSERT_EQ(roi.GetSelectedCount(), 0);
    Save(qvtest::Grab(&s), "zoom_navigator_over_roi.png");

    struct Case {
        const char* what;
        bool inZoomRect; // the press is in the red rectangle (else in the navigator beside it)
    };
    const QPoint delta(20, 12);
    for (const Case c : {Case{"red rectangle", true}, Case{"navigator", false}}) {
        SCOPED_TRACE(c.what);
        const QRect naviBefore = render.GetNaviRect(), zoomBefore = render.GetZoomRect();
        const QPoint originBefore = rig.Option().m_ptZoomOrigin;
        const QPoint from = c.inZoomRect ? zoomBefore.center() : QPoint(naviBefore.left() + 12, naviBefore.top() + 12);
        if (!c.inZoomRect) {
            ASSERT_FALSE(zoomBefore.adjusted(-4, -4, 4, 4).contains(from)) << "beside the red rectangle's border";
        }
        SendMouse(&s, QEvent::MouseMove, from + QPoint(1, 1), Qt::NoButton);
        EXPECT_EQ(roi.GetHoverROI(), -1) << "the ROI under the navigator is not hovered";
        Drag(&s, from, from + delta);
        EXPECT_EQ(roi.GetSelectedCount(), 0);
        EXPECT_FALSE(roi.IsDragging());
        EXPECT_EQ(Rows(rig.Db()), stored);
        if (c.inZoomRect) {
            EXPECT_EQ(render.GetZoomRect(), zoomBefore.translated(delta));
            EXPECT_EQ(render.GetNaviRect(), naviBefore);
            EXPECT_EQ(rig.Option().m_ptZoomOrigin, originBefore + delta);
        } else {
            EXPECT_EQ(render.GetNaviRect(), naviBefore.translated(delta));
            EXPECT_EQ(render.GetZoomRect(), zoomBefore.translated(delta));
            EXPECT_EQ(rig.Option().m_ptZoomOrigin, originBefore);
        }
        Save(qvtest::Grab(&s), std::string("zoom_navigator_drag_") + (c.inZoomRect ? "zoom" : "navigator") + ".png");
    }

    // Zoom off: the ROI and its row are where it was drawn.
    ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kDisplayMenu), nullptr);
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Zoom view")));
    ASSERT_EQ(rig.Option().m_bZoomImage.load(), 0);
    EXPECT_EQ(Rows(rig.Db()), stored);
    const _roi_stats_info_& r = *s.Camera().StreamROISlotAddress(slot);
    EXPECT_EQ(stored.front(), std::to_string(slot) + "|2|" + std::to_string(r.LEFT) + "," + std::to_string(r.TOP) +
                                  "," + std::to_string(r.RIGHT) + "," + std::to_string(r.BOTTOM) + "|" +
                                  std::to_string(r.POINT_CNT) + "|");
}

// Another tool chosen from the caption's ROI menu while a polygon is being drawn ends the polygon as
// it was clicked on the picture, or drops it whole with too few vertices: the click on the caption is
// no vertex, and the row, the .roi file and the label's statistics describe one shape.
TEST(ScreenControlsJourney, AToolChosenWhileDrawingAPolygonFinishesItAsClickedOrDropsIt) {
    struct Case {
        const char* what;
        int clicks;       // single clicks before the double click on the last corner (0: none)
        const char* tool; // chosen from the ROI menu meanwhile
        int toolAfter;    // the option record's tool afterwards
        bool kept;        // the polygon stays
    };
    const Case cases[] = {
        {"three clicks and a double click, then the measurement spot", 3, "Measurement spot (3 x 3)", 5, true},
        {"two clicks, then the pointer", 2, "Pointer", -1, false},
    };
    camsim::Options gradient;
    gradient.gradientX = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        livetest::CommandRig rig(gradient);
        ASSERT_TRUE(rig.Start());
        CCameraViewDlg& s = rig.S();
        CVantorROI& roi = s.ROISet();
        _environment_info_ env = rig.Option().GetEnvInfo();
        env.m_strOutputROIFilePath = QString::fromStdString(rig.out.Path().string());
        rig.Option().SetEnvInfo(env);

        ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kROIMenu), nullptr);
        ASSERT_TRUE(menutest::Choose(QStringLiteral("Polygon")));
        const QPoint a(s.width() / 4, s.height() / 3);
        const std::vector<QPoint> corners{a, a + QPoint(160, 0), a + QPoint(160, 100), a + QPoint(0, 100)};
        std::vector<QPoint> clicked(corners.begin(), corners.begin() + c.clicks);
        for (const QPoint& p : clicked)
            qvtest::Click(&s, p);
        if (c.kept) {
            DoubleClick(&s, corners[std::size_t(c.clicks)]);
            clicked.push_back(corners[std::size_t(c.clicks)]);
        }
        const int slot = roi.GetNewROIIdx();
        ASSERT_GE(slot, 0);

        ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kROIMenu), nullptr);
        ASSERT_TRUE(menutest::Choose(QString::fromLatin1(c.tool)));
        EXPECT_EQ(rig.Option().m_nROITool.load(), c.toolAfter);
        EXPECT_EQ(roi.IsDrawingMode(), c.toolAfter != -1);
        EXPECT_EQ(roi.GetNewROIIdx(), -1);

        const _roi_stats_info_& r = *s.Camera().StreamROISlotAddress(slot);
        if (!c.kept) {
            EXPECT_FALSE(r.m_bUsed);
            EXPECT_TRUE(PumpUntil([&] { return Rows(rig.Db()).empty(); }, 20s)) << Joined(Rows(rig.Db()));
            EXPECT_EQ(roi.GetROICount(), 0);
            continue;
        }
        // The vertices are the points clicked on the picture, in order (the double click's two releases
        // make two), none on the caption.
        ASSERT_TRUE(r.m_bUsed);
        std::vector<QPoint> vertices;
        for (int i = 0; i < r.POINT_CNT; ++i)
            vertices.push_back(QPoint(r.m_pImagePoints[std::size_t(i)].x, r.m_pImagePoints[std::size_t(i)].y));
        vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
        ASSERT_EQ(vertices.size(), clicked.size());
        for (std::size_t i = 0; i < clicked.size(); ++i)
            EXPECT_EQ(vertices[i], s.ImagePointOf(clicked[i])) << i;
        const std::string row = std::to_string(slot) + "|4|" + std::to_string(r.LEFT) + "," + std::to_string(r.TOP) +
                                "," + std::to_string(r.RIGHT) + "," + std::to_string(r.BOTTOM) + "|" +
                                std::to_string(r.POINT_CNT) + "|" + CVantorROI::PointText(r);
        EXPECT_TRUE(PumpUntil([&] { return Rows(rig.Db()) == std::vector<std::string>{row}; }, 20s))
            << Joined(Rows(rig.Db())) << " drawn " << row;

        // The label's minimum and maximum are those of the polygon on the gradient: its columns differ.
        ASSERT_TRUE(PumpUntil(
            [&] {
                const auto frame = s.Camera().NewestFrame();
                return frame && frame->roi[std::size_t(slot)].inUse &&
                       frame->roi[std::size_t(slot)].max - frame->roi[std::size_t(slot)].min > 1.0f;
            },
            20s));

        // The new tool places its own ROI; the polygon keeps its row.
        qvtest::Click(&s, a + QPoint(60, 150));
        std::vector<std::string> rows;
        ASSERT_TRUE(PumpUntil([&] { return (rows = Rows(rig.Db())).size() == 2; }, 20s));
        EXPECT_EQ(std::count(rows.begin(), rows.end(), row), 1) << Joined(rows);
        const auto spot = [](const std::string& x) { return x.compare(x.find('|'), 3, "|5|") == 0; };
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(), spot), 1) << Joined(rows);
        Save(qvtest::Grab(&s), "polygon_ended_by_tool.png");

        // "Save ROI": the file holds the same vertices.
        ASSERT_NE(menutest::OpenCaptionMenu(s, menutest::kROIMenu), nullptr);
        ASSERT_TRUE(menutest::Choose(QStringLiteral("Save ROI")));
        ASSERT_TRUE(qvtest::ChooseInFileDialog(&s, rig.out.Path(), QStringLiteral("rois.roi")));
        const auto file = rig.out.Path() / "rois.roi";
        ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(file) && !s.IsFileDialogRunning(); }, 10s));
        const std::string text = qvtest::TempDir::Read(file);
        std::string expected = "Type=4\nPOINT_CNT=" + std::to_string(r.POINT_CNT) + "\n";
        for (int i = 0; i < r.POINT_CNT; ++i)
            expected += "POINT" + std::to_string(i + 1) + "_X=" + std::to_string(r.m_pImagePoints[std::size_t(i)].x) +
                        "\nPOINT" + std::to_string(i + 1) + "_Y=" + std::to_string(r.m_pImagePoints[std::size_t(i)].y) +
                        "\n";
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
}

namespace controlstest {

// A stored ROI of each kind with a part under the caption icon (2, 4)-(33, 28) of its screen, whose
// picture, with the panels hidden, maps image pixels nearly one to one.
struct StoredROI {
    const char* what;
    int type;
    int left, top, right, bottom;
    const char* points;
};
const StoredROI kUnderIcon[] = {
    {"rectangle over the icon", 2, 4, 4, 120, 90, ""},
    {"polygon with a vertex under the icon", 4, 17, 16, 160, 140, "17,16:160,30:140,140:30,120"},
    {"spot under the icon", 0, 17, 16, 0, 0, ""},
    {"line ending under the icon", 1, 17, 16, 200, 90, "17,16:200,90"},
};

} // namespace controlstest

// On every screen of a group of four, a click on the caption icon opens and closes the tool panels
// whatever ROI lies under it: the ROI is neither selected nor moved nor resized.
TEST(ScreenControlsJourney, TheCaptionIconTakesItsClickOverAnyROIOnEveryScreenOfTheGroup) {
    std::vector<std::unique_ptr<camsim::Simulator>> sims;
    std::vector<std::uint16_t> ports;
    for (int i = 0; i < 4; ++i) {
        sims.push_back(qvtest::StartSim(0));
        ASSERT_TRUE(sims.back());
        ports.push_back(sims.back()->Port());
    }
    qvtest::LiveRig rig(ports);
    const char* sql = "INSERT INTO ROI_INFO (GROUP_ID, CAMERA_ID, ROI_INDEX, ROI_NAME, ROI_TYPE, LEFT, TOP, RIGHT, "
                      "BOTTOM, POINT_CNT, POLYGON_POINT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    for (int i = 0; i < 4; ++i) {
        const StoredROI& k = kUnderIcon[i];
        const int count = k.points[0] ? int(std::count(k.points, k.points + std::strlen(k.points), ':')) + 1 : 0;
        ASSERT_GE(rig.Db().ExecuteQuery(
                      {sql,
                       {std::string("GR0000000001"), "CA" + std::to_string(i + 1), 1, std::string("Under icon"), k.type,
                        k.left, k.top, k.right, k.bottom, count, std::string(k.points)}},
                      true),
                  0);
    }
    rig.Open();
    // The screens with their panels hidden, then shown by the icon.
    QImage hidden(rig.Manager().m_rcScreenArea.size(), QImage::Format_RGB32), shown(hidden.size(), hidden.format());
    hidden.fill(Qt::darkGray);
    shown.fill(Qt::darkGray);
    QPainter paintHidden(&hidden), paintShown(&shown);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kUnderIcon[i].what);
        ASSERT_TRUE(rig.WaitPicture(i));
        CCameraViewDlg& s = *rig.Screen(i);
        CVantorROI& roi = s.ROISet();
        ASSERT_TRUE(PumpUntil([&] { return roi.GetROICount() == 1 && !roi.IsReloading(); }, 20s));
        const std::string camera = "CA" + std::to_string(i + 1);
        const std::vector<std::string> stored = Rows(rig.Db(), camera);
        ASSERT_EQ(stored.size(), 1u);
        if (s.PanelsShown())
            qvtest::Click(&s, QPoint(s.width() / 2, s.height() / 2), Qt::RightButton);
        ASSERT_EQ(s.PanelsShown(), 0);
        paintHidden.drawImage(rig.Manager().ScreenRect(i).topLeft(), qvtest::Grab(&s));
        const QPoint icon = CScreenDlgBase::CaptionIconRect().center();
        for (const int panels : {1, 0}) {
            // The pointer comes over the ROI beside the icon, then onto the icon, and clicks.
            SendMouse(&s, QEvent::MouseMove, icon + QPoint(30, 20), Qt::NoButton);
            SendMouse(&s, QEvent::MouseMove, icon + QPoint(1, 0), Qt::NoButton);
            qvtest::Click(&s, icon);
            EXPECT_EQ(s.PanelsShown(), panels);
            EXPECT_EQ(roi.GetSelectedCount(), 0);
            EXPECT_FALSE(roi.IsDragging());
            EXPECT_FALSE(roi.IsResizing());
            EXPECT_EQ(Rows(rig.Db(), camera), stored);
            if (panels)
                paintShown.drawImage(rig.Manager().ScreenRect(i).topLeft(), qvtest::Grab(&s));
        }
    }
    paintHidden.end();
    paintShown.end();
    Save(hidden, "caption_icon_over_rois_hidden.png");
    Save(shown, "caption_icon_over_rois_shown.png");
}

// The player follows the same rule: a click on its caption icon over a ROI's vertex opens the panels
// and leaves the ROI as it was.
TEST(ScreenControlsJourney, OnThePlayerTheCaptionIconTakesItsClickOverAROIVertex) {
    namespace pr = qvtest::player;
    ASSERT_TRUE(pr::EnsureProgramFiles());
    qvtest::TempDir dir("controls_player_");
    pr::Player pl(pr::WriteRecording(dir.Path(), "rois.tsq", 20));
    CTSQPlayerDlg& d = *pl.dlg;
    CVantorROI& roi = d.ROISet();
    ASSERT_TRUE(PumpUntil([&] { return d.Camera().FramesProcessed() > 0 && d.Camera().IsStartComplete(); }, 20s));
    const int polygon = roi.AddPolygonPoints({{17, 16}, {160, 30}, {140, 140}, {30, 120}}, false, {}, 0xFF);
    ASSERT_GE(polygon, 0);
    if (d.PanelsShown())
        qvtest::Click(&d, d.ViewRect().center() + QPoint(100, 80), Qt::RightButton);
    ASSERT_FALSE(d.PanelsShown());
    const auto geometry = [&] {
        const CCameraDataInfo::ReadRecords records(d.Camera());
        const _roi_stats_info_& p = *records.StreamROI(polygon);
        return std::to_string(p.POINT_CNT) + "|" + CVantorROI::PointText(p) + "|" + std::to_string(p.m_bSelected);
    };
    const std::string stored = geometry();
    const QPoint vertex = [&] {
        const CCameraDataInfo::ReadRecords records(d.Camera());
        const _roi_stats_info_& p = *records.StreamROI(polygon);
        return QPoint(int(p.m_pScreenPoints[0].x), int(p.m_pScreenPoints[0].y));
    }();
    ASSERT_TRUE(CScreenDlgBase::CaptionIconRect().contains(vertex));
    Save(d.grab().toImage(), "player_caption_icon_over_polygon_hidden.png");
    SendMouse(&d, QEvent::MouseMove, vertex + QPoint(30, 20), Qt::NoButton);
    SendMouse(&d, QEvent::MouseMove, vertex + QPoint(1, 0), Qt::NoButton);
    qvtest::Click(&d, vertex);
    EXPECT_TRUE(d.PanelsShown());
    EXPECT_FALSE(roi.IsResizing());
    EXPECT_EQ(roi.GetSelectedCount(), 0);
    EXPECT_EQ(geometry(), stored);
    Save(d.grab().toImage(), "player_caption_icon_over_polygon_shown.png");
}
