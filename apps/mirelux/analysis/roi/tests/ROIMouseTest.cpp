// The ROI set's mouse handlers at scale 1: hover, Ctrl+click, menus, rows written on release.
#include "mireluxkit/ROIFixture.h"

#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

namespace {

using roitest::RoiRig;

// The move comes first because the press acts on the ROI that holds the hover; without it the
// press would use whatever hover an earlier step left.
void Click(CVantorROI& roi, QPoint p) {
    roi.OnMouseMove(p, false, false, false);
    roi.OnLButtonDown(p, false);
    roi.OnLButtonUp(p, false, false);
}

TEST(RoiMouse, SelectedROIsTakeTheHoverFirstAndTheFrameROINever) {
    RoiRig rig;
    rig.PlaceFrameROI();
    const int rect = rig.roi.AddRect({100, 100}, {300, 300}, false, {}, 0);
    // The spot lies inside the rectangle, so at (200, 200) both could take the hover and the order
    // between them decides.
    const int spot = rig.roi.AddSpot({200, 200}, false, {}, 0);
    // Nothing selected: the rectangle (first in slot order) keeps a hover it has.
    rig.roi.OnMouseMove({150, 150}, false, false, false);
    EXPECT_EQ(rig.roi.GetHoverROI(), rect);
    rig.roi.OnMouseMove({200, 200}, false, false, false);
    EXPECT_EQ(rig.roi.GetHoverROI(), rect); // sticky
    rig.roi.OnMouseMove({500, 450}, false, false, false);
    EXPECT_EQ(rig.roi.GetHoverROI(), -1); // the whole-frame ROI is never hovered
    rig.roi.OnMouseMove({200, 200}, false, false, false);
    EXPECT_EQ(rig.roi.GetHoverROI(), rect);
    // Select the spot by itself, then come back over it inside the rectangle.
    rig.roi.SetHoverROI(spot);
    // The hover was set by hand because a move to (200, 200) gives the rectangle, as just checked.
    // The press then selects the hovered spot.
    rig.roi.OnLButtonDown({200, 200}, false);
    rig.roi.OnLButtonUp({200, 200}, false, false);
    EXPECT_EQ(rig.roi.GetSelectedROI(), spot);
    rig.roi.OnMouseMove({201, 201}, false, false, false);
    // The rectangle comes first in slot order and still loses here: a selected ROI is tried before
    // the unselected ones.
    EXPECT_EQ(rig.roi.GetHoverROI(), spot);
    EXPECT_EQ(rig.Rec(rect).m_bHover, 0);
}

TEST(RoiMouse, CtrlClickKeepsFourAtMost) {
    RoiRig rig;
    std::vector<int> spots;
    // The spots stand at x = 50, 110, 170, 230 and 290, far enough apart that a move to one cannot
    // hover its neighbour.
    for (int i = 0; i < 5; ++i)
        spots.push_back(rig.roi.AddSpot({50 + 60 * i, 50}, false, {}, 0));
    for (int i = 0; i < 5; ++i) {
        // The last argument is the Ctrl state. The move sets the hover, and AddMultiSelect then
        // toggles the hovered ROI in the selection.
        rig.roi.OnMouseMove({50 + 60 * i, 50}, false, false, true);
        rig.roi.AddMultiSelect();
    }
    EXPECT_EQ(rig.roi.GetSelectedCount(), 4);
    EXPECT_EQ(rig.Rec(spots[4]).m_bSelected, 0);
    // The box spans the four selected spots, from 50 to 50 + 60 * 3 = 230. Had the fifth been
    // taken in, it would reach 290.
    const QRect box = rig.roi.GetSelectRect();
    EXPECT_EQ(box.left(), 50);
    EXPECT_EQ(box.right(), 230);
    // Ctrl+click on a selected one takes it out.
    rig.roi.OnMouseMove({110, 50}, false, false, true);
    rig.roi.AddMultiSelect();
    EXPECT_EQ(rig.roi.GetSelectedCount(), 3);
    EXPECT_EQ(rig.Rec(spots[1]).m_bSelected, 0);
}

TEST(RoiMouse, RightClickChoosesTheSubMenuByKind) {
    RoiRig rig;
    rig.roi.AddLine({100, 100}, {200, 100}, false, {}, 0);
    rig.roi.AddPolygon({300, 300}, false, {}, 0);
    // The pointer is one pixel below the line, which runs along y = 100.
    rig.roi.OnMouseMove({150, 101}, false, false, false);
    EXPECT_EQ(rig.roi.OnRButtonUp({150, 101}, false), 0);
    EXPECT_EQ(rig.roi.GetMenuShown(), 0);
    EXPECT_TRUE(rig.roi.IsMenuOpen());
    // A left release closes the open menu, so the next right click starts from a closed one.
    rig.roi.OnLButtonUp({150, 101}, false, false);
    EXPECT_FALSE(rig.roi.IsMenuOpen());
    rig.roi.OnMouseMove({300, 300}, false, false, false);
    rig.roi.OnRButtonUp({300, 300}, false);
    EXPECT_EQ(rig.roi.GetMenuShown(), 1);
    // Over the overlay nothing opens.
    rig.roi.OnMouseMove({500, 500}, false, false, false);
    EXPECT_EQ(rig.roi.OnRButtonUp({500, 500}, true), 0);
}

TEST(RoiMouse, ReleaseWithoutMoveRewritesTheRowsAndOverlayOrCaptionStopHover) {
    qvtest::TempDir dir;
    CDBManager db;
    ASSERT_EQ(db.SetDBInfo(dir / "groupdb.db"), 1);
    for (const auto& layout : DbTableLayouts())
        ASSERT_GE(db.ExecuteQuery(BuildCreateTableSql(layout, layout.name), true), 0);
    RoiRig rig;
    rig.roi.SetDatabase(&db);
    const int spot = rig.roi.AddSpot({40, 40}, false, {}, 0);
    rig.roi.DBInsertROI({}, rig.Rec(spot));
    db.Flush();
    // The row is changed behind the ROI set's back while the record still holds 40. If LEFT is 40
    // again after the click, the release must have written the row.
    ASSERT_GE(db.ExecuteQuery({"UPDATE ROI_INFO SET LEFT = 0 WHERE ROI_INDEX = ?", {spot}}, true), 0);
    Click(rig.roi, {40, 40});
    // Row writes are queued, so the queue is emptied before the row is read back.
    db.Flush();
    auto q = db.SelectQuery({"SELECT LEFT FROM ROI_INFO WHERE ROI_INDEX = ?", {spot}});
    ASSERT_TRUE(q && q->HasRow());
    EXPECT_EQ(q->GetFieldInt("LEFT"), 40);
    // The caption clears the hover; a move over the overlay changes nothing.
    rig.roi.OnMouseMove({40, 40}, false, false, false);
    EXPECT_EQ(rig.roi.GetHoverROI(), spot);
    // The result is 1 because this move changed the hover. The overlay move further down returns
    // 0, although the spot lies under the pointer.
    EXPECT_EQ(rig.roi.OnMouseMove({40, 40}, false, true, false), 1);
    EXPECT_EQ(rig.roi.GetHoverROI(), -1);
    EXPECT_EQ(rig.roi.OnMouseMove({40, 40}, true, false, false), 0);
}

TEST(RoiMouse, MovingASelectionKeepsItsSpacingAtTheEdge) {
    RoiRig rig;
    const int rect = rig.roi.AddRect({500, 100}, {560, 150}, false, {}, 0);
    const int spot = rig.roi.AddSpot({580, 200}, false, {}, 0);
    for (QPoint p : {QPoint(530, 120), QPoint(580, 200)}) {
        rig.roi.OnMouseMove(p, false, false, true);
        rig.roi.AddMultiSelect();
    }
    ASSERT_EQ(rig.roi.GetSelectedCount(), 2);
    // This move is made without Ctrl and puts the hover on a selected ROI, so the press that
    // follows drags the whole selection instead of starting a new one.
    rig.roi.OnMouseMove({530, 120}, false, false, false);
    rig.roi.OnLButtonDown({530, 120}, false);
    EXPECT_TRUE(rig.roi.IsDragging());
    // The pointer asks for 170 to the right, but the spot at 580 has only 59 columns left before
    // 639. Both ROIs therefore move by 59: the spot to 639, the rectangle's right side from 560 to
    // 619. Vertically there is room, so both move the full 10.
    EXPECT_EQ(rig.roi.OnMouseMove({700, 130}, false, false, false), 1);
    EXPECT_EQ(rig.Rec(spot).LEFT, 639);
    EXPECT_EQ(rig.Rec(rect).RIGHT, 619);
    EXPECT_EQ(rig.Rec(rect).TOP, 110);
    EXPECT_EQ(rig.Rec(spot).TOP, 210);
    rig.roi.OnLButtonUp({700, 130}, false, false);
    EXPECT_FALSE(rig.roi.IsDragging());
}

TEST(RoiMouse, AddModeCancelsOnRightClickAndAFailedAddWaits) {
    RoiRig rig;
    ASSERT_TRUE(rig.roi.BeginAddMode(2));
    rig.roi.OnLButtonDown({10, 10}, false);
    // The slot is taken while the shape is being drawn, because the checks after the cancel need
    // it.
    const int slot = rig.roi.GetNewROIIdx();
    ASSERT_GE(slot, 0);
    rig.roi.OnMouseMove({40, 30}, false, false, false);
    rig.roi.OnRButtonUp({40, 30}, false);
    EXPECT_FALSE(rig.roi.IsDrawingMode());
    EXPECT_EQ(rig.Rec(slot).m_bUsed, 0);
    // Guards the index size() - 2 below. The cancel ends with two messages: code 2 with the slot
    // for the deletion, then a pair of zeros.
    ASSERT_GE(rig.messages.size(), 3u);
    EXPECT_EQ(rig.messages[rig.messages.size() - 2], std::make_pair(2, slot));
    EXPECT_EQ(rig.messages.back(), std::make_pair(0, 0));
    // The processor refuses: add mode stays on, moves and the release do nothing.
    rig.isp.refuse = 0;
    ASSERT_TRUE(rig.roi.BeginAddMode(0));
    rig.roi.OnLButtonDown({10, 10}, false);
    EXPECT_EQ(rig.roi.GetNewROIIdx(), -1);
    EXPECT_EQ(rig.roi.OnMouseMove({20, 20}, false, false, false), 0);
    rig.roi.OnLButtonUp({20, 20}, false, false);
    EXPECT_TRUE(rig.roi.IsDrawingMode());
    // The limit: 18 user ROIs on a live screen.
    rig.roi.EndAddMode();
    // Add mode was still on after the refused press, so it is ended first; -1 lets the processor
    // accept ROIs again.
    rig.isp.refuse = -1;
    for (int i = 0; i < 18; ++i)
        ASSERT_GE(rig.roi.AddSpot({i, 0}, false, {}, 0), 0);
    // With 18 ROIs placed, add mode is refused at its start, before a press could ask for a slot.
    EXPECT_FALSE(rig.roi.BeginAddMode(0));
}

} // namespace
