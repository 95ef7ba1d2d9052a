// ROI editing through the live screen's own mouse events, on a simulated camera on loopback.
#include "screens/live/CameraViewDlg.h"

#include "common/Observer.h"
#include "framework/config/ScrOptionInfo.h"
#include "livekit/LiveRig.h"
#include "resources/abi/CommandIds.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QMenu>

#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvtest::OneCameraRig;
using qvtest::PumpUntil;
using qvtest::SendMouse;

// The screen's ROI notices: code 1 added, 2 deleted, with the slot.
class RoiNotices : public IObserver {
public:
    explicit RoiNotices(CSubject* subject) : m_subject(subject) { subject->Attach(this, "roi test"); }
    ~RoiNotices() override { m_subject->Detach(this); }
    void Update(CSubject*, int code, WPARAM wParam, LPARAM) override {
        if (code == 1 || code == 2) {
            std::lock_guard lock(m_lock);
            seen.push_back({code, int(wParam)});
        }
    }
    bool Saw(int code, int slot) {
        std::lock_guard lock(m_lock);
        for (const auto& s : seen)
            if (s.first == code && s.second == slot)
                return true;
        return false;
    }
    std::vector<std::pair<int, int>> seen;

private:
    CSubject* m_subject;
    std::mutex m_lock;
};

// A client point that the screen's truncating inverse maps to image pixel (x, y) of screen 0.
QPoint ClientPointOf(qvtest::LiveRig& rig, int x, int y) {
    const _scr_option_info_* o = rig.Manager().GetOption(0);
    const auto find = [](int v, float scale) {
        int p = int(std::floor(float(v) * scale));
        while (int(float(p) / scale) < v)
            ++p;
        return p;
    };
    return QPoint(find(x, o->m_fSx), find(y, o->m_fSy));
}

// The ROI_INFO row of screen 0's slot, column by column; empty without one.
std::map<std::string, std::string> StoredRow(qvtest::LiveRig& rig, int slot) {
    rig.Db().Flush();
    auto q = rig.Db().SelectQuery({"SELECT * FROM ROI_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? AND ROI_INDEX = ?",
                                   {std::string("GR0000000001"), std::string("CA1"), slot}});
    std::map<std::string, std::string> row;
    if (q && q->HasRow())
        for (const char* c : {"ROI_NAME", "ROI_TYPE", "LEFT", "TOP", "RIGHT", "BOTTOM", "POINT_CNT", "POLYGON_POINT",
                              "ROI_COLOR", "ROI_EMISSIVITY", "ROI_SHOW_MINMAX"})
            row[c] = q->GetField(c);
    return row;
}

class RoiScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.OpenStreaming());
        screen = rig.Screen(0);
        ASSERT_TRUE(screen);
        if (screen->PanelsShown())
            qvtest::Click(screen, At(600, 20), Qt::RightButton);
        ASSERT_EQ(screen->PanelsShown(), 0);
        ASSERT_GE(screen->ROISet().GetFrameROIIdx(), 0);
    }
    // A client point that the screen's truncating inverse maps to the image pixel.
    QPoint At(int x, int y) { return ClientPointOf(rig, x, y); }
    void Press(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
        SendMouse(screen, QEvent::MouseMove, p, Qt::NoButton);
        SendMouse(screen, QEvent::MouseButtonPress, p, b);
    }
    void Release(QPoint p, Qt::MouseButton b = Qt::LeftButton) { SendMouse(screen, QEvent::MouseButtonRelease, p, b); }
    void Move(QPoint p) { SendMouse(screen, QEvent::MouseMove, p, Qt::NoButton); }
    void Drag(QPoint from, QPoint to) {
        Press(from);
        Move(QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        Move(to);
        Release(to);
    }
    _roi_stats_info_& Rec(int slot) { return (*screen->Camera().EditableRecords().StreamROI(slot)); }
    int Tool(int kind) {
        screen->OnROICommand(cmd::RoiSpot + kind);
        return kind;
    }
    std::map<std::string, std::string> Row(int slot) { return StoredRow(rig, slot); }

    OneCameraRig rig;
    CCameraViewDlg* screen = nullptr;
};

TEST_F(RoiScreen, EachKindIsDrawnAndStored) {
    CVantorROI& roi = screen->ROISet();
    struct Case {
        int kind;
        QPoint a, b; // image pixels
    };
    const Case cases[] = {
        {0, {60, 80}, {65, 90}},     {1, {200, 60}, {100, 120}}, {2, {300, 300}, {250, 200}},
        {3, {400, 100}, {480, 180}}, {5, {0, 200}, {0, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Tool(c.kind);
        ASSERT_TRUE(roi.IsDrawingMode());
        Drag(At(c.a.x(), c.a.y()), At(c.b.x(), c.b.y()));
        EXPECT_FALSE(roi.IsDrawingMode());
        int slot = -1;
        for (int i = 0; i < kRoiCount; ++i)
            if (Rec(i).m_bUsed && Rec(i).ROI_TYPE == c.kind)
                slot = i;
        ASSERT_GE(slot, 0);
        const _roi_stats_info_& r = Rec(slot);
        const auto row = Row(slot);
        EXPECT_EQ(row.at("ROI_NAME"), r.ROI_NAME);
        EXPECT_EQ(row.at("ROI_TYPE"), std::to_string(c.kind));
        EXPECT_EQ(row.at("LEFT"), std::to_string(r.LEFT));
        EXPECT_EQ(row.at("BOTTOM"), std::to_string(r.BOTTOM));
        EXPECT_EQ(row.at("ROI_COLOR"), std::to_string(std::int32_t(r.ROI_COLOR)));
        EXPECT_EQ(row.at("ROI_EMISSIVITY"), "0.95");
        switch (c.kind) {
        case 0:
            EXPECT_EQ(r.LEFT, c.b.x()); // the spot follows the mouse
            EXPECT_EQ(r.TOP, c.b.y());
            break;
        case 1: // the line keeps its drawing direction
            EXPECT_EQ(r.LEFT, c.a.x());
            EXPECT_EQ(r.TOP, c.a.y());
            EXPECT_EQ(r.RIGHT, c.b.x());
            EXPECT_EQ(r.BOTTOM, c.b.y());
            EXPECT_EQ(row.at("POLYGON_POINT"), "200,60:100,120");
            break;
        case 2:
        case 3:
            EXPECT_EQ(r.LEFT, std::min(c.a.x(), c.b.x()));
            EXPECT_EQ(r.TOP, std::min(c.a.y(), c.b.y()));
            EXPECT_EQ(r.RIGHT, std::max(c.a.x(), c.b.x()));
            EXPECT_EQ(r.BOTTOM, std::max(c.a.y(), c.b.y()));
            break;
        case 5:
            EXPECT_EQ(r.LEFT, 1); // one pixel inside the border
            EXPECT_EQ(r.TOP, 200);
            EXPECT_EQ(r.m_rcBound.left, 0);
            break;
        default: break;
        }
    }
}

TEST_F(RoiScreen, PolygonsByClicks) {
    CVantorROI& roi = screen->ROISet();
    RoiNotices notices(screen);
    const QPoint A = At(100, 100), B = At(200, 100), C = At(150, 200);
    Tool(4);
    for (QPoint p : {A, B, C}) {
        Press(p);
        Release(p);
    }
    Press(C, Qt::RightButton);
    Release(C, Qt::RightButton);
    EXPECT_FALSE(roi.IsDrawingMode());
    int tri = -1;
    for (int i = 0; i < kRoiCount; ++i)
        if (Rec(i).m_bUsed && Rec(i).ROI_TYPE == 4)
            tri = i;
    ASSERT_GE(tri, 0);
    EXPECT_EQ(Rec(tri).POINT_CNT, 3);
    EXPECT_EQ(Rec(tri).m_pImagePoints[2].x, 150);
    EXPECT_EQ(Row(tri).at("POLYGON_POINT"), "100,100:200,100:150,200");

    // Two points and a right click: the polygon goes again.
    Tool(4);
    for (QPoint p : {A, B}) {
        Press(p);
        Release(p);
    }
    const int cancelled = roi.GetNewROIIdx();
    ASSERT_GE(cancelled, 0);
    Press(B, Qt::RightButton);
    Release(B, Qt::RightButton);
    EXPECT_TRUE(notices.Saw(2, cancelled));
    EXPECT_EQ(Rec(cancelled).m_bUsed, 0);
    EXPECT_TRUE(Row(cancelled).empty());

    // The twentieth click finishes the polygon.
    Tool(4);
    for (int i = 0; i < 20; ++i) {
        const QPoint p = At(20 + 25 * i, 300 + (i % 2) * 40);
        Press(p);
        Release(p);
    }
    EXPECT_FALSE(roi.IsDrawingMode());
    int big = -1;
    for (int i = 0; i < kRoiCount; ++i)
        if (Rec(i).m_bUsed && Rec(i).ROI_TYPE == 4 && Rec(i).POINT_CNT == 20)
            big = i;
    ASSERT_GE(big, 0);
    EXPECT_EQ(Row(big).at("POINT_CNT"), "20");
}

TEST_F(RoiScreen, MovingStopsAtTheEdgeAndTheBandTakesFour) {
    CVantorROI& roi = screen->ROISet();
    const int w = screen->Camera().ImageWidth();
    Tool(2);
    Drag(At(100, 100), At(200, 150));
    int rect = -1;
    for (int i = 0; i < kRoiCount; ++i)
        if (Rec(i).m_bUsed && Rec(i).ROI_TYPE == 2 && i != roi.GetFrameROIIdx())
            rect = i;
    ASSERT_GE(rect, 0);
    // Press inside, drag far to the right: the rectangle stops at the last column, same size.
    Move(At(150, 120));
    ASSERT_EQ(roi.GetHoverROI(), rect);
    Drag(At(150, 120), At(w + 300, 120));
    EXPECT_EQ(Rec(rect).RIGHT, w - 1);
    EXPECT_EQ(Rec(rect).RIGHT - Rec(rect).LEFT, 100);
    EXPECT_EQ(Row(rect).at("RIGHT"), std::to_string(w - 1));
    roi.ClearMultiSelect();

    // Five spots in a row; a band from the empty corner over all of them selects the first four.
    for (int i = 0; i < 5; ++i) {
        Tool(0);
        const QPoint p = At(60 + 30 * i, 400);
        Press(p);
        Release(p);
    }
    Move(At(10, 460));
    ASSERT_EQ(roi.GetHoverROI(), -1);
    Press(At(10, 460));
    Move(At(300, 380));
    Release(At(300, 380));
    EXPECT_EQ(roi.GetSelectedCount(), 4);
    std::vector<int> spots;
    for (int i = 0; i < kRoiCount; ++i)
        if (Rec(i).m_bUsed && Rec(i).ROI_TYPE == 0)
            spots.push_back(i);
    ASSERT_EQ(spots.size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Rec(spots[std::size_t(i)]).m_bSelected, 1);
    EXPECT_EQ(Rec(spots[4]).m_bSelected, 0);

    // Delete takes the selection away with its rows.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(screen, &del);
    EXPECT_EQ(Rec(spots[0]).m_bUsed, 0);
    EXPECT_TRUE(Row(spots[0]).empty());
    EXPECT_EQ(Rec(spots[4]).m_bUsed, 1);
}

TEST_F(RoiScreen, RoiFileCommandsSaveOpenAndAppend) {
    qvtest::TempDir dir;
    Tool(2);
    Drag(At(100, 100), At(200, 150));
    Tool(0);
    Drag(At(300, 300), At(300, 300));
    const auto path = dir / "screen.roi";
    screen->OnROIFileChosen(cmd::RoiSave, QString::fromStdString(path.string()));
    const std::string saved = qvtest::TempDir::Read(path);
    EXPECT_NE(saved.find("Depth=2"), std::string::npos);
    // Open replaces the user ROIs and their rows; append adds copies.
    screen->OnROIFileChosen(cmd::RoiLoad, QString::fromStdString(path.string()));
    EXPECT_EQ(screen->ROISet().GetROICount(), 2);
    screen->OnROIFileChosen(cmd::RoiMergeLoad, QString::fromStdString(path.string()));
    EXPECT_EQ(screen->ROISet().GetROICount(), 4);
    rig.Db().Flush();
    auto q = rig.Db().SelectQuery({"SELECT COUNT(*) AS N FROM ROI_INFO WHERE CAMERA_ID = ?", {std::string("CA1")}});
    ASSERT_TRUE(q && q->HasRow());
    EXPECT_EQ(q->GetFieldInt("N"), 4);
    EXPECT_EQ(screen->ROISet().GetROIName(3), QStringLiteral("Rect 1 (1)"));
}

namespace {

// The pop-up menu shown now, or null.
QMenu* ShownMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// Clicks the item of the shown menu as a hand does: the pointer goes there, presses and releases.
bool ChooseFromMenu(const QString& text) {
    QMenu* menu = nullptr;
    if (!PumpUntil([&] { return (menu = ShownMenu()) != nullptr; }, 5s))
        return false;
    for (QAction* a : menu->actions()) {
        if (a->text() != text || !a->isEnabled())
            continue;
        const QPoint at = menu->actionGeometry(a).center();
        QCursor::setPos(menu->mapToGlobal(at));
        SendMouse(menu, QEvent::MouseMove, at, Qt::NoButton);
        SendMouse(menu, QEvent::MouseButtonPress, at, Qt::LeftButton);
        SendMouse(menu, QEvent::MouseButtonRelease, at, Qt::LeftButton);
        return true;
    }
    return false;
}

} // namespace

// A rectangle holding a spot, not selected: its menu's Duplicate, opened inside it or on its outline
// (where a handle lies), makes a copy that follows the pointer; the click that drops it stores it
// there and leaves only the copy selected, and the group opened again shows each where it was.
TEST_F(RoiScreen, ACopyIsStoredWhereItIsDroppedWhereverItsMenuWasOpened) {
    CVantorROI& roi = screen->ROISet();
    Tool(2);
    Drag(At(440, 200), At(520, 280));
    Tool(0);
    Drag(At(460, 220), At(460, 220));
    int rect = -1, spot = -1;
    for (int i = 0; i < kRoiCount; ++i) {
        if (!Rec(i).m_bUsed || i == roi.GetFrameROIIdx() || i == roi.GetZoomROIIdx())
            continue;
        (Rec(i).ROI_TYPE == 2 ? rect : spot) = i;
    }
    ASSERT_GE(rect, 0);
    ASSERT_GE(spot, 0);
    using Box = std::array<int, 4>;
    const auto stored = [&](int slot) {
        auto row = Row(slot);
        if (row.empty())
            return Box{-1, -1, -1, -1};
        return Box{std::stoi(row["LEFT"]), std::stoi(row["TOP"]), std::stoi(row["RIGHT"]), std::stoi(row["BOTTOM"])};
    };
    const auto shown = [&](int slot) {
        const _roi_stats_info_& r = Rec(slot);
        return Box{r.LEFT, r.TOP, r.RIGHT, r.BOTTOM};
    };
    const Box source{440, 200, 520, 280};
    ASSERT_EQ(stored(rect), source);

    struct Case {
        const char* where;
        QPoint menuAt, dropAt; // image pixels
    };
    const Case cases[] = {{"inside", {500, 260}, {200, 100}}, {"on the top edge's handle", {480, 200}, {150, 320}}};
    std::map<int, Box> copies;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // A click on empty image clears the selection.
        Press(At(40, 440));
        Release(At(40, 440));
        ASSERT_EQ(roi.GetSelectedCount(), 0);

        // Right press on the rectangle; the pointer gets there in two steps.
        const QPoint on = At(c.menuAt.x(), c.menuAt.y());
        Move(on + QPoint(1, 1));
        Move(on);
        ASSERT_EQ(roi.GetHoverROI(), rect);
        Press(on, Qt::RightButton);
        Release(on, Qt::RightButton);
        ASSERT_TRUE(ChooseFromMenu(QStringLiteral("Duplicate")));
        ASSERT_TRUE(roi.IsPlacing());
        const int copy = roi.GetSelectedROI();
        ASSERT_GE(copy, 0);
        ASSERT_NE(copy, rect);
        ASSERT_NE(copy, spot);

        // The copy follows the pointer from where Duplicate was clicked; a click drops it.
        const QPoint grabbed = screen->mapFromGlobal(QCursor::pos());
        const QPoint drop = At(c.dropAt.x(), c.dropAt.y());
        Move((grabbed + drop) / 2);
        Move(drop);
        Press(drop);
        Release(drop);
        EXPECT_FALSE(roi.IsPlacing());
        const Box at = shown(copy);
        EXPECT_NE(at, source);
        EXPECT_EQ(at[2] - at[0], 80);
        EXPECT_EQ(at[3] - at[1], 80);
        EXPECT_EQ(stored(copy), at);
        EXPECT_EQ(shown(rect), source);
        EXPECT_EQ(stored(rect), source);
        // Only the copy is selected, and no handle of another ROI is taken.
        EXPECT_EQ(roi.GetSelectedCount(), 1);
        EXPECT_EQ(roi.GetSelectedROI(), copy);
        EXPECT_EQ(Rec(rect).m_bSelected, 0);
        EXPECT_EQ(Rec(spot).m_bSelected, 0);
        EXPECT_FALSE(roi.IsVertexHit());
        // The pointer moving on changes nothing that is stored.
        Move(At(40, 440));
        EXPECT_EQ(stored(copy), at);
        copies[copy] = at;
    }
    qvtest::Grab(screen).save(QStringLiteral("/tmp/roi-copies-dropped.png"));

    // The group opened again: every ROI lies where it was left.
    ASSERT_TRUE(rig.Close(60s));
    rig.Open();
    ASSERT_TRUE(rig.WaitPicture(0));
    screen = rig.Screen(0);
    ASSERT_TRUE(screen);
    for (const auto& [slot, at] : copies) {
        EXPECT_EQ(Rec(slot).m_bUsed, 1) << slot;
        EXPECT_EQ(shown(slot), at) << slot;
    }
    EXPECT_EQ(shown(rect), source);
}

// A camera of the largest size with a ROI that uses its own correction: its local temperature
// image covers the whole frame, frame after frame.
// A shape being drawn when the camera drops (its simulator stops with the mouse still held) ends as
// drawn so far, or goes with its row; never as the stub its press stored. The camera back, the stored
// ROIs come back the same.
TEST(RoiAcrossADrop, AShapeBeingDrawnEndsAsDrawnOrGoesNeverAsAStub) {
    struct Case {
        const char* what;
        int kind;
        std::vector<QPoint> clicks;                // image pixels; the last point is where the pointer is held
        std::map<std::string, std::string> stored; // the row's geometry afterwards; empty: no row
    };
    const Case cases[] = {
        {"rectangle held mid-drag",
         2,
         {{100, 100}, {127, 125}},
         {{"LEFT", "100"}, {"TOP", "100"}, {"RIGHT", "127"}, {"BOTTOM", "125"}}},
        {"polygon of three vertices",
         4,
         {{100, 100}, {200, 100}, {150, 200}, {120, 180}},
         {{"POINT_CNT", "3"}, {"POLYGON_POINT", "100,100:200,100:150,200"}}},
        {"polygon of two vertices", 4, {{100, 100}, {200, 100}, {150, 200}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::OneCameraRig rig(qvtest::FastWatchdog());
        ASSERT_TRUE(rig.OpenStreaming());
        CCameraViewDlg* screen = rig.Screen(0);
        CVantorROI& roi = screen->ROISet();
        if (screen->PanelsShown())
            qvtest::Click(screen, ClientPointOf(rig, 600, 20), Qt::RightButton);
        const auto at = [&](QPoint p) { return ClientPointOf(rig, p.x(), p.y()); };
        screen->OnROICommand(cmd::RoiSpot + c.kind);
        ASSERT_TRUE(roi.IsDrawingMode());
        const QPoint start = at(c.clicks.front()), held = at(c.clicks.back());
        if (c.kind == 4) {
            for (std::size_t i = 0; i + 1 < c.clicks.size(); ++i) {
                SendMouse(screen, QEvent::MouseMove, at(c.clicks[i]), Qt::NoButton);
                SendMouse(screen, QEvent::MouseButtonPress, at(c.clicks[i]), Qt::LeftButton);
                SendMouse(screen, QEvent::MouseButtonRelease, at(c.clicks[i]), Qt::LeftButton);
            }
            SendMouse(screen, QEvent::MouseMove, held, Qt::NoButton);
            SendMouse(screen, QEvent::MouseButtonPress, held, Qt::LeftButton);
        } else {
            SendMouse(screen, QEvent::MouseMove, start, Qt::NoButton);
            SendMouse(screen, QEvent::MouseButtonPress, start, Qt::LeftButton);
            SendMouse(screen, QEvent::MouseMove, (start + held) / 2, Qt::LeftButton);
            SendMouse(screen, QEvent::MouseMove, held, Qt::LeftButton);
        }
        const int slot = roi.GetNewROIIdx();
        ASSERT_GE(slot, 0);
        ASSERT_FALSE(StoredRow(rig, slot).empty()) << "the press stores the row";

        // The drop, the button still down; released once the screen knows of it.
        const std::uint16_t port = rig.sim->Port();
        rig.sim->Stop();
        ASSERT_TRUE(PumpUntil([&] { return !roi.IsDrawingMode(); }, 30s));
        SendMouse(screen, QEvent::MouseButtonRelease, held, Qt::LeftButton);
        const auto row = StoredRow(rig, slot);
        if (c.stored.empty()) {
            EXPECT_TRUE(row.empty());
        } else {
            ASSERT_FALSE(row.empty());
            for (const auto& [column, value] : c.stored)
                EXPECT_EQ(row.at(column), value) << column;
        }

        // The camera back: what is stored is what the screen has again.
        rig.sim = qvtest::StartSim(port);
        ASSERT_TRUE(rig.sim);
        ASSERT_TRUE(rig.WaitPicture(0, 40s));
        ASSERT_TRUE(PumpUntil([&] { return !roi.IsReloading(); }, 20s));
        platform::ui::DrainPosted();
        _roi_stats_info_ back;
        {
            const CCameraDataInfo::ReadRecords records(screen->Camera());
            back.CopyFrom(*records.StreamROI(slot), false, false);
        }
        EXPECT_EQ(back.m_bUsed != 0, !c.stored.empty());
        EXPECT_EQ(StoredRow(rig, slot), row);
        if (!c.stored.empty()) {
            EXPECT_EQ(std::to_string(back.LEFT), row.at("LEFT"));
            EXPECT_EQ(std::to_string(back.BOTTOM), row.at("BOTTOM"));
            EXPECT_EQ(std::to_string(back.POINT_CNT), row.at("POINT_CNT"));
        }
    }
}

TEST(RoiLargeCamera, LocalCorrectionOnA1024x768Stream) {
    camsim::Options large;
    large.resolution = 0x22;
    large.fps = 30;
    auto sim = qvtest::StartSim(0, large);
    ASSERT_TRUE(sim);
    qvtest::LiveRig rig({sim->Port()});
    rig.Open();
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Streaming));
    CCameraViewDlg* screen = rig.Screen(0);
    CCameraDataInfo& cam = screen->Camera();
    ASSERT_EQ(cam.ImageWidth(), 1024);
    ASSERT_EQ(cam.ImageHeight(), 768);
    CVantorROI& roi = screen->ROISet();
    const int slot = roi.AddRect({1000, 700}, {1023, 767}, false, {}, 0);
    ASSERT_GE(slot, 0);
    {
        CCameraDataInfo::EditRecords records(cam);
        _roi_stats_info_& r = (*records.StreamROI(slot));
        r.ROI_LOCAL_PARAM = 1;
        r.ROI_EMISSIVITY = 0.5f;
    }
    const std::uint32_t start = cam.FramesSinceConnect();
    ASSERT_TRUE(PumpUntil([&] { return cam.FramesSinceConnect() > start + 10; }, 30s));
    const CCameraDataInfo::ReadRecords records(cam);
    const _roi_stats_info_& r = (*records.StreamROI(slot));
    EXPECT_EQ(r.m_pLocalTemp.size(), std::size_t(1024) * 768);
    EXPECT_EQ(r.m_nPixelCount, 24 * 68);
}

} // namespace
