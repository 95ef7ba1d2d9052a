// CVantorROI: editing by mouse (hover, selection, moving, handles, add mode, context menu).
#include "analysis/roi/VantorROI.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/util/UtilManager.h"

#include "common/DebugTrace.h"

#include <QMenu>
#include <QPolygon>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// The casts cut toward zero, so 10.9 becomes 10. Hit tests therefore work on whole pixels.
QPoint IntOf(_float_point_ p) {
    return QPoint(int(p.x), int(p.y));
}

// A box with the platform's edge rule: left and top inside, right and bottom outside.
QRect BoxOf(int l, int t, int r, int b) {
    // QRect takes a size, so l = 2 and r = 10 give width 8 and columns 2 to 9. QRect::right()
    // would answer 9 here, which is why this code uses left() + width() when it needs the outer
    // edge.
    return QRect(l, t, r - l, b - t);
}

bool InBox(QPoint p, int l, int t, int r, int b) {
    return p.x() >= l && p.x() < r && p.y() >= t && p.y() < b;
}

// Handle rectangles count both edges as inside.
bool InHandle(QPoint p, const _float_rect_& r) {
    return float(p.x()) >= r.left && float(p.x()) <= r.right && float(p.y()) >= r.top && float(p.y()) <= r.bottom;
}

// The count is capped at the array size, so a larger POINT_CNT cannot read past the end.
QPolygon PolygonOf(const std::array<_float_point_, kRoiMaxPoints>& pts, int n) {
    QPolygon poly;
    for (int i = 0; i < std::min(n, kRoiMaxPoints); ++i)
        poly << IntOf(pts[std::size_t(i)]);
    return poly;
}

QPolygon PolygonOf(const std::array<_int_point_, kRoiMaxPoints>& pts, int n) {
    QPolygon poly;
    for (int i = 0; i < std::min(n, kRoiMaxPoints); ++i)
        poly << QPoint(pts[std::size_t(i)].x, pts[std::size_t(i)].y);
    return poly;
}

} // namespace

// ---------------------------------------------------------------- hit tests

void CVantorROI::HitTestROIs(QPoint p) {
    // A running move keeps its hovered ROI even when the pointer leaves the shape: MoveSelection
    // does nothing unless m_nHoverIdx is set and in the selection.
    if (m_bMoving)
        return;
    // Handles and points exist in two sets of window coordinates; the one that matches the current
    // view must be compared with the pointer.
    const bool zoom = ZoomView();
    // Every slot's result is collected before any hover changes, because a selected ROI in a high
    // slot can still win over an unselected one in a low slot.
    bool hit[kRoiCount] = {};
    {
        // Read under the frame lock: a connect may be emptying the records meanwhile.
        qv::ReadLock readLock(FrameLock());
        for (int i = 0; i < kRoiCount; ++i) {
            const _roi_stats_info_* r = Rec(i);
            if (!r || !r->m_bUsed || IsFixedRole(i))
                continue;
            const QPoint a = IntOf(zoom ? r->m_ptZoom1 : r->m_ptScreen1);
            const QPoint b = IntOf(zoom ? r->m_ptZoom2 : r->m_ptScreen2);
            const auto inHandles = [&](int count) {
                for (int h = 0; h < std::min(count, kRoiMaxPoints); ++h)
                    if (InHandle(p, zoom ? r->m_pHandles[std::size_t(h)].m_rcZoom
                                         : r->m_pHandles[std::size_t(h)].m_rcScreen))
                        return true;
                return false;
            };
            switch (r->ROI_TYPE) {
            // Types 0 and 5 are hit within a circle of radius 10 around their first point.
            case 0:
            case 5:
                hit[i] = QRegion(BoxOf(a.x() - 10, a.y() - 10, a.x() + 10, a.y() + 10), QRegion::Ellipse).contains(p);
                break;
            // Two conditions must hold for a line: the pointer lies in the bounding box widened by
            // 3, and at most 5 pixels from the line. For a line from (0,0) to (100,0), the point
            // (50,2) has distance |0*50 - 100*2| / 100 = 2 and hits, while (50,4) already fails
            // the box. The box keeps points beyond the ends out, since the distance is measured to
            // the endless line.
            case 1: {
                const int l = std::min(a.x(), b.x()) - 3, t = std::min(a.y(), b.y()) - 3;
                const int rr = std::max(a.x(), b.x()) + 3, bb = std::max(a.y(), b.y()) + 3;
                bool near = false;
                if (InBox(p, l, t, rr, bb)) {
                    const double dx = b.x() - a.x(), dy = b.y() - a.y();
                    const double len = std::hypot(dx, dy);
                    // Both ends may coincide, as they do when a line has just been created; the
                    // distance to that point then avoids a division by zero.
                    const double dist = len == 0 ? std::hypot(p.x() - a.x(), p.y() - a.y())
                                                 : std::fabs(dy * (p.x() - a.x()) - dx * (p.y() - a.y())) / len;
                    near = dist <= 5.0;
                }
                hit[i] = near || inHandles(2);
                break;
            }
            // The whole inside counts, with a margin of 2. The points are not sorted here, so the
            // first has to be the top left corner.
            case 2: hit[i] = InBox(p, a.x() - 2, a.y() - 2, b.x() + 2, b.y() + 2) || inHandles(8); break;
            case 3:
                hit[i] = QRegion(BoxOf(a.x() - 5, a.y() - 5, b.x() + 5, b.y() + 5), QRegion::Ellipse).contains(p) ||
                         inHandles(8);
                break;
            case 4: {
                const QRegion region(PolygonOf(zoom ? r->m_pZoomPoints : r->m_pScreenPoints, r->POINT_CNT),
                                     Qt::OddEvenFill);
                bool in = region.contains(p);
                // Eight probes around the pointer give the polygon a margin of about 7 pixels. A
                // pointer 5 pixels left of a vertical edge is outside itself, but its (7, 0) probe
                // lands inside. The loop stops at the first probe that hits.
                static constexpr int kProbe[8][2] = {{-7, -7}, {0, -7}, {7, -7}, {7, 0},
                                                     {7, 7},   {0, 7},  {-7, 7}, {-7, 0}};
                for (int k = 0; k < 8 && !in; ++k)
                    in = region.contains(p + QPoint(kProbe[k][0], kProbe[k][1]));
                hit[i] = in || inHandles(r->POINT_CNT);
                break;
            }
            default: break;
            }
        }
    }
    // Selected ROIs take the hover first, so a spot inside a selected rectangle leaves it to the rectangle.
    int selectedHit = -1;
    // If several selected ROIs are hit, the one that comes first in the selection list takes the
    // hover.
    for (int slot : m_listSelect)
        if (slot >= 0 && slot < kRoiCount && hit[slot]) {
            selectedHit = slot;
            break;
        }
    if (selectedHit >= 0) {
        SetHoverROI(selectedHit);
        return;
    }
    EditLock lock(*this);
    // With no selected ROI under the pointer, a hovered ROI that is still hit keeps the hover, and
    // another can take it only while m_nHoverIdx is -1. Both the index and the record's m_bHover
    // flag are written together so that they agree.
    for (int i = 0; i < kRoiCount; ++i) {
        _roi_stats_info_* r = EditRec(i);
        if (!r || IsFixedRole(i))
            continue;
        if (hit[i]) {
            if (m_nHoverIdx == -1) {
                m_nHoverIdx = i;
                r->m_bHover = 1;
            }
        } else if (r->m_bHover || m_nHoverIdx == i) {
            r->m_bHover = 0;
            if (m_nHoverIdx == i)
                m_nHoverIdx = -1;
        }
    }
}

// Finds the handle under the pointer and leaves it in m_nEditIdx and m_nHandleIdx, which
// OnLButtonDown and DragHandle rely on. It does nothing during a move or resize, so the grabbed
// handle stays the same until the button is released.
void CVantorROI::HitTestHandles(QPoint p) {
    if (m_bMoving || m_bResizing)
        return;
    const bool zoom = ZoomView();
    int found = -1, handle = -1;
    EditLock lock(*this);
    for (int i = 0; i < kRoiCount; ++i) {
        _roi_stats_info_* r = EditRec(i);
        if (!r || !r->m_bUsed || IsFixedRole(i) || r->ROI_TYPE < 1 || r->ROI_TYPE > 4)
            continue;
        for (int h = 0; h < std::min(r->POINT_CNT, kRoiMaxPoints); ++h) {
            _roi_handle_info_& hd = r->m_pHandles[std::size_t(h)];
            const bool in = InHandle(p, zoom ? hd.m_rcZoom : hd.m_rcScreen);
            // The first handle hit is taken, but one of the hovered ROI replaces it. If handles of
            // slots 1 and 3 overlap and slot 3 is hovered, slot 1 is found first, then has its
            // active flags cleared when slot 3 takes over.
            if (in && (found == -1 || (i == m_nHoverIdx && found != i))) {
                if (found >= 0 && found != i)
                    for (auto& other : EditRec(found)->m_pHandles)
                        other.m_bActive = 0;
                found = i;
                handle = h;
                hd.m_bActive = 1;
            } else if (!(found == i && handle == h)) {
                hd.m_bActive = 0;
            }
        }
    }
    if (found >= 0) {
        m_nEditIdx = found;
        m_nHandleIdx = handle;
        m_bHandleHover = 1;
    } else {
        m_bHandleHover = 0;
        m_nEditIdx = m_nHandleIdx = -1;
        m_bResizing = 0;
    }
}

// ---------------------------------------------------------------- handlers

int CVantorROI::OnMouseMove(QPoint p, bool overlay, bool controls, bool ctrl) {
    if (!m_bMoving && m_listSelect.empty() && !overlay)
        m_rcSelect = {};
    const _int_point_ q = ClientToImage(p);
    // Over the controls nothing on the picture may stay hovered. The result is 1 if a hover was
    // really taken away, otherwise 0.
    if (controls) {
        bool cleared = false;
        {
            EditLock lock(*this);
            for (int i = 0; i < kRoiCount; ++i) {
                _roi_stats_info_* r = EditRec(i);
                if (!r || !r->m_bUsed || IsFixedRole(i))
                    continue;
                cleared |= r->m_bHover != 0;
                r->m_bHover = 0;
                if (m_nHoverIdx == i)
                    m_nHoverIdx = -1;
            }
        }
        if (m_bHandleHover) {
            ClearHandleHover();
            return 1;
        }
        return cleared ? 1 : 0;
    }
    // A resize in progress keeps its handle while the pointer crosses an overlay; DragHandle would
    // have no target without it.
    if (overlay && m_bHandleHover && !m_bResizing)
        ClearHandleHover();
    if (m_bAddMode)
        return AddModeMouse(q, 1);
    HitTestROIs(p);
    // Ctrl gives up the current handle and ends a resize. The return below then keeps the rest of
    // the move handling from running while Ctrl is held.
    if (ctrl && m_nHandleIdx != -1) {
        m_bHandleHover = m_bResizing = 0;
        EditLock lock(*this);
        if (_roi_stats_info_* r = EditRec(m_nEditIdx); r && m_nHandleIdx < kRoiMaxPoints)
            r->m_pHandles[std::size_t(m_nHandleIdx)].m_bActive = 0;
        m_nHandleIdx = -1;
    }
    if ((overlay && !m_bMoving && !m_bResizing) || ctrl)
        return 0;
    const int r = MoveSelection(q);
    // Handles are offered for a selection of at most one ROI; a larger group can be moved but not
    // resized.
    if (m_listSelect.size() <= 1)
        HitTestHandles(p);
    return DragHandle(q, 1) ? 1 : r;
}

int CVantorROI::OnLButtonDown(QPoint p, bool overlay) {
    // Remembered for OnLButtonUp, which in add mode ignores a release whose press did not start on
    // the picture.
    m_bPressOnPicture = !overlay;
    if (!m_bMoving && m_nHoverIdx == -1 && !overlay)
        m_rcSelect = {};
    if (overlay)
        return 0;
    const _int_point_ q = ClientToImage(p);
    if (m_bAddMode)
        return AddModeMouse(q, 0);
    // A hovered handle takes precedence over the body of the shape: the press starts a resize and
    // leaves the selection as it is. An open menu suspends this.
    if (m_bHandleHover && !m_bMenuOpen) {
        m_bResizing = 1;
        Capture(true);
        return 0;
    }
    if (m_nHoverIdx == -1)
        return 0;
    // Pressing a member of a multiple selection keeps the group, so that it can be dragged as one.
    // Any other press selects the hovered ROI and makes its bound the selection rectangle.
    const bool inMulti = m_listSelect.size() > 1 &&
                         std::find(m_listSelect.begin(), m_listSelect.end(), m_nHoverIdx) != m_listSelect.end();
    if (!inMulti && !m_bMenuOpen) {
        SelectROI(m_nHoverIdx, true);
        qv::ReadLock lock(FrameLock());
        if (const _roi_stats_info_* r = Rec(m_nHoverIdx))
            m_rcSelect = r->m_rcBound;
    }
    // The offsets are taken from m_rcSelect, so it has to be up to date before this call.
    GrabSelection(q);
    m_bMoving = 1;
    Capture(true);
    return 0;
}

// Records where everything lies relative to the pointer and the selection rectangle, for
// MoveSelection to undo. With a left edge of 100 and the pointer at 120, m_rcGrab.left is -20; a
// pointer at 150 then puts the edge at 130. Working from the grab position keeps rounding or
// limiting in one move from adding up over the next.
void CVantorROI::GrabSelection(_int_point_ q) {
    m_rcGrab = {m_rcSelect.left - q.x, m_rcSelect.top - q.y, m_rcSelect.right - q.x, m_rcSelect.bottom - q.y};
    EditLock lock(*this);
    for (int slot : m_listSelect) {
        _roi_stats_info_* r = EditRec(slot);
        if (!r)
            continue;
        // Entry 0 is the selection corner minus vertex 0; the others are measured from vertex 0.
        // With the corner at x = 100 and vertices at 110 and 130, the entries are -10 and 20.
        // Moving the corner to 200 gives 210 and 230 in MovePolygon.
        if (r->ROI_TYPE == 4) {
            const _int_point_ v0 = r->m_pImagePoints[0];
            r->m_ptPolyOffset[0] = {m_rcSelect.left - v0.x, m_rcSelect.top - v0.y};
            for (int i = 1; i < std::min(r->POINT_CNT, kRoiMaxPoints); ++i)
                r->m_ptPolyOffset[std::size_t(i)] = {r->m_pImagePoints[std::size_t(i)].x - v0.x,
                                                     r->m_pImagePoints[std::size_t(i)].y - v0.y};
        } else {
            // The first two values are the selection corner minus the ROI's own corner, the last
            // two its width and height, so a move cannot change the size.
            r->m_ptGrabOffset = {m_rcSelect.left - r->LEFT, m_rcSelect.top - r->TOP, r->RIGHT - r->LEFT,
                                 r->BOTTOM - r->TOP};
        }
    }
}

// Starts a move without a pressed button: the ROI follows the pointer until OnLButtonUp stores its
// geometry and clears both flags. An empty or unused slot is refused before any state changes.
void CVantorROI::BeginPlacing(int slot, QPoint client) {
    {
        qv::ReadLock lock(FrameLock());
        if (const _roi_stats_info_* r = Rec(slot); !r || !r->m_bUsed)
            return;
    }
    // A menu opened on a handle leaves it hovered: the click that drops the copy would grab that
    // handle instead, and the copy's place would never be stored.
    ClearHandleHover();
    m_bResizing = 0;
    SelectROI(slot, true);
    // The hover has to be set by hand, since MoveSelection needs the hovered ROI to be in the
    // selection and HitTestROIs stops updating it once m_bMoving is set.
    SetHoverROI(slot);
    {
        qv::ReadLock lock(FrameLock());
        m_rcSelect = Rec(slot)->m_rcBound;
    }
    GrabSelection(ClientToImage(client));
    m_bMoving = 1;
    m_bPlacing = 1;
}

// Ends placing without storing the position; the normal drop goes through OnLButtonUp instead.
void CVantorROI::EndPlacing() {
    m_bPlacing = 0;
    m_bMoving = 0;
}

// Toggles the hovered ROI in the selection. Adding stops at four selected ROIs, while removing is
// possible at any count.
void CVantorROI::AddMultiSelect() {
    if (m_nHoverIdx == -1)
        return;
    bool selected = false;
    {
        // The flag is copied out and the lock released before the selection changes, because
        // selecting takes the frame lock itself.
        qv::ReadLock lock(FrameLock());
        const _roi_stats_info_* r = Rec(m_nHoverIdx);
        if (!r)
            return;
        selected = r->m_bSelected != 0;
    }
    if (selected) {
        DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CVantorROI::AddMultiSelect");
        UnselectROI(m_nHoverIdx);
    } else if (m_listSelect.size() < 4) {
        SelectROI(m_nHoverIdx, false);
    }
    RebuildSelectRect();
}

int CVantorROI::OnLButtonUp(QPoint p, bool overlay, bool outside) {
    const _int_point_ q = ClientToImage(p);
    int result = 0;
    // A click that began on the caption bar, its buttons or another panel (or that the screen took
    // for itself) belongs to them, never to the shape being drawn.
    const bool pressOnPicture = std::exchange(m_bPressOnPicture, false);
    if (m_bAddMode && !pressOnPicture)
        return 0;
    // A finished shape leaves add mode inside this call, which resets m_nHoverIdx to -1, so the
    // code further down simply returns the result.
    if (m_bAddMode)
        result = AddModeMouse(q, 2);
    else if (overlay && !m_bMoving && !m_bResizing)
        return 0;
    if (m_bResizing) {
        // Must come before ClearHandleHover, which resets the m_nEditIdx that DragHandle needs to
        // store the geometry.
        DragHandle(q, 2);
        if (overlay || outside)
            ClearHandleHover();
        Capture(false);
    } else if (!IsPlayer() && !m_listSelect.empty()) {
        // Each selected ROI in use is stored on release, whether or not it moved. The database
        // call works on a copy of the record, and a player stores nothing.
        for (int slot : m_listSelect)
            if (_roi_stats_info_ r; CopyRec(slot, r) && r.m_bUsed)
                DBUpdateROIGeometry(PointText(r), r);
    }
    if (m_nHoverIdx == -1) {
        m_bMenuOpen = 0;
        return result;
    }
    m_bMoving = 0;
    m_bPlacing = 0;
    Capture(false);
    m_bMenuOpen = 0;
    return 1;
}

int CVantorROI::OnRButtonUp(QPoint p, bool overlay) {
    if (overlay)
        return 0;
    // In add mode the right button ends the drawing instead of opening a menu.
    if (m_bAddMode)
        return AddModeMouse(ClientToImage(p), 3);
    if (m_nHoverIdx == -1)
        return 0;
    // While this is set, a left press neither grabs a handle nor changes the selection.
    // OnLButtonUp clears it.
    m_bMenuOpen = 1;
    // A hovered handle can belong to another ROI than the hovered one; the menu then follows the
    // handle's owner.
    const int target = m_bHandleHover ? m_nEditIdx : m_nHoverIdx;
    m_ptMenu = m_pWnd ? m_pWnd->mapToGlobal(p) : p;
    {
        qv::ReadLock lock(FrameLock());
        const _roi_stats_info_* r = Rec(target);
        // The value is an index into the actions of m_menuROI: entry 1 serves polygons, entry 0
        // the other types. It is checked against the list size before use.
        m_nMenuShown = r && r->ROI_TYPE == 4 ? 1 : 0;
    }
    if (m_menuROI) {
        const QList<QAction*> subs = m_menuROI->actions();
        if (m_nMenuShown < subs.size())
            if (QMenu* popup = subs[m_nMenuShown]->menu(); popup && m_pWnd && m_pWnd->isVisible())
                popup->popup(m_ptMenu);
    }
    return 0;
}

void CVantorROI::ClearHandleHover() {
    if (!m_bHandleHover)
        return;
    EditLock lock(*this);
    if (_roi_stats_info_* r = EditRec(m_nEditIdx); r && m_nHandleIdx >= 0 && m_nHandleIdx < kRoiMaxPoints)
        r->m_pHandles[std::size_t(m_nHandleIdx)].m_bActive = 0;
    m_bHandleHover = 0;
    m_nEditIdx = m_nHandleIdx = -1;
}

// ---------------------------------------------------------------- moving and resizing

int CVantorROI::MoveSelection(_int_point_ q) {
    if (m_nHoverIdx == -1 || m_listSelect.empty() || !m_bMoving || m_bResizing)
        return 0;
    if (std::find(m_listSelect.begin(), m_listSelect.end(), m_nHoverIdx) == m_listSelect.end())
        return 0;
    const QRect moved(QPoint(m_rcGrab[0] + q.x, m_rcGrab[1] + q.y),
                      QSize(m_rcGrab[2] - m_rcGrab[0], m_rcGrab[3] - m_rcGrab[1]));
    // The selection rectangle is adjusted as a whole and each ROI is then placed from its corner,
    // so a group keeps its layout at the image border.
    const QRect kept = CConfigMan::KeepRectInImage(moved, Width(), Height());
    // The outer edges are built from the size: left 10 and width 20 must give 30, whereas
    // QRect::right() would give 29.
    m_rcSelect = {kept.left(), kept.top(), kept.left() + kept.width(), kept.top() + kept.height()};
    EditLock lock(*this);
    for (int slot : m_listSelect) {
        _roi_stats_info_* r = EditRec(slot);
        if (!r || !r->m_bUsed)
            continue;
        // Reverses the subtraction in GrabSelection. An ROI at 130 in a selection starting at 100
        // has offset -30, so a selection moved to 150 puts it at 180. Polygons ignore these points
        // and use their own offsets.
        const _int_point_ p1{m_rcSelect.left - r->m_ptGrabOffset[0], m_rcSelect.top - r->m_ptGrabOffset[1]};
        const _int_point_ p2{p1.x + r->m_ptGrabOffset[2], p1.y + r->m_ptGrabOffset[3]};
        switch (r->ROI_TYPE) {
        case 0: SetSpotPoint(*r, p1); break;
        case 1: SetLinePoints(*r, p1, p2); break;
        case 2:
        case 3: SetROIPoints(*r, p1, p2); break;
        case 4: MovePolygon(*r); break;
        case 5: Set3x3SpotPoint(*r, p1); break;
        default: break;
        }
        SendConfig(*r);
    }
    return 1;
}

// Vertex 0 is found from the selection corner, the rest from vertex 0. Image, screen and zoom
// points and the handle are updated together for each vertex, and the bound last, when all
// vertices are in place.
void CVantorROI::MovePolygon(_roi_stats_info_& roi) {
    const _int_point_ v0{m_rcSelect.left - roi.m_ptPolyOffset[0].x, m_rcSelect.top - roi.m_ptPolyOffset[0].y};
    for (int i = 0; i < std::min(roi.POINT_CNT, kRoiMaxPoints); ++i) {
        const _int_point_ v = i == 0 ? v0
                                     : _int_point_{v0.x + roi.m_ptPolyOffset[std::size_t(i)].x,
                                                   v0.y + roi.m_ptPolyOffset[std::size_t(i)].y};
        roi.m_pImagePoints[std::size_t(i)] = v;
        roi.m_pScreenPoints[std::size_t(i)] = ToScreen(v);
        roi.m_pZoomPoints[std::size_t(i)] = ToZoomScreen(v);
        roi.SetHandleRect(i);
    }
    roi.m_rcBound = GetPolygonBound(roi);
}

// Phase 1 is a pointer move and edits the record; any other phase is the release, which stores the
// result and ends the resize. A drag thus sends its configuration on each move but writes to the
// database once.
int CVantorROI::DragHandle(_int_point_ q, int phase) {
    if (phase == 1) {
        if (!m_bResizing || !m_pCamera || m_nEditIdx < 0 || m_nEditIdx >= kRoiCount)
            return 0;
        EditLock lock(*this);
        _roi_stats_info_* r = EditRec(m_nEditIdx);
        switch (r->ROI_TYPE) {
        case 1: MoveLinePoint(*r, q, m_nHandleIdx); break;
        case 2:
        case 3: ResizeByHandle(*r, q, m_nHandleIdx); break;
        case 4: SetPolygonPoint(*r, q, m_nHandleIdx); break;
        default: break;
        }
        SendConfig(*r);
        return 1;
    }
    if (!IsPlayer())
        if (_roi_stats_info_ r; CopyRec(m_nEditIdx, r))
            DBUpdateROIGeometry(PointText(r), r);
    m_bResizing = 0;
    return 1;
}

// ---------------------------------------------------------------- add mode

int CVantorROI::AddModeMouse(_int_point_ q, int phase) {
    const int kind = m_nAddROIType;
    if (phase == 0) {
        int slot = -1;
        switch (kind) {
        case 0: slot = AddSpot(q, false, {}, 0); break;
        case 1: slot = AddLine(q, q, false, {}, 0); break;
        case 2: slot = AddRect(q, q, false, {}, 0); break;
        case 3: slot = AddEllipse(q, q, false, {}, 0); break;
        case 4:
            // A polygon is drawn over several clicks. Once it exists, a press only captures the
            // mouse, and the vertex is fixed on release.
            if (m_nNewROIIdx != -1) {
                Capture(true);
                return 1;
            }
            slot = AddPolygon(q, false, {}, 0);
            break;
        case 5: slot = Add3x3Spot(q, false, {}, 0); break;
        default: break;
        }
        m_nNewROIIdx = slot;
        if (slot >= 0) {
            if (_roi_stats_info_ r; !IsPlayer() && CopyRec(slot, r))
                DBInsertROI(kind == 1 || kind == 4 ? PointText(r) : std::string(), r);
            m_listSelect.push_back(slot);
            SelectionChanged();
            EditLock lock(*this);
            EditRec(slot)->m_bSelected = 1;
        }
        Capture(true);
        return 1;
    }
    const int slot = m_nNewROIIdx;
    if (!m_pCamera || slot < 0 || slot >= kRoiCount)
        return 0;
    const auto store = [this, slot] {
        if (_roi_stats_info_ r; !IsPlayer() && CopyRec(slot, r))
            DBUpdateROIGeometry(PointText(r), r);
    };
    // The right button keeps a polygon that has enough fixed vertices. Other kinds, and shorter
    // polygons, are announced to the owner and deleted.
    if (phase == 3) {
        bool keep = false;
        {
            EditLock lock(*this);
            keep = kind == 4 && DropFollowingVertex(*EditRec(slot));
        }
        if (keep) {
            store();
        } else {
            SendOwner(2, slot);
            DeleteROI(slot, true);
        }
        EndAddMode();
        return 1;
    }
    bool full = false; // the polygon has its last vertex
    {
        EditLock lock(*this);
        _roi_stats_info_* r = EditRec(slot);
        switch (kind) {
        case 0: SetSpotPoint(*r, q); break;
        case 1:
            // With no handle chosen yet, the drag takes the line's second end, as both ends start
            // at the press point. EndAddMode resets the index, so the next shape starts afresh.
            if (m_nHandleIdx == -1)
                m_nHandleIdx = 1;
            MoveLinePoint(*r, q, m_nHandleIdx);
            break;
        case 2:
        case 3:
            if (m_nHandleIdx == -1)
                m_nHandleIdx = 3;
            ResizeByHandle(*r, q, m_nHandleIdx);
            break;
        case 5: Set3x3SpotPoint(*r, q); break;
        case 4:
            // The last vertex always follows the pointer. With POINT_CNT at 3, a release fixes
            // vertex 2, raises the count to 4 and places vertex 3 at the same spot, ready to
            // follow the next move.
            if (phase == 1) {
                SetPolygonPoint(*r, q, r->POINT_CNT - 1);
            } else if (r->POINT_CNT < kRoiMaxPoints) {
                SetPolygonPoint(*r, q, r->POINT_CNT - 1);
                ++r->POINT_CNT;
                SetPolygonPoint(*r, q, r->POINT_CNT - 1);
            }
            break;
        default: break;
        }
        full = r->POINT_CNT >= kRoiMaxPoints;
        if (phase == 2 && kind == 4 && full) // the twentieth vertex finishes the polygon
            SendConfig(*r);
        if (phase == 2 && kind != 4)
            FinishShape(*r, kind);
    }
    // Moves, and polygon releases before the vertex limit is reached, leave add mode running.
    if (phase != 2 || (kind == 4 && !full))
        return 1;
    // The lambda holds its own copy of the slot, so storing still finds the record after
    // m_nNewROIIdx is reset here.
    EndAddMode();
    store();
    return 1;
}

// Removes the vertex that was still following the pointer. A count of 4 leaves a triangle and
// returns true; a count of 3 would leave two vertices, so the record stays untouched and the
// caller deletes it.
bool CVantorROI::DropFollowingVertex(_roi_stats_info_& r) {
    // At least three fixed vertices and the one following the pointer.
    if (r.POINT_CNT <= 3)
        return false;
    const std::size_t last = std::size_t(r.POINT_CNT - 1);
    r.m_pImagePoints[last] = {};
    r.m_pScreenPoints[last] = {};
    r.m_pZoomPoints[last] = {};
    r.m_pHandles[last] = {};
    --r.POINT_CNT;
    // Computed after the count is lowered, so that the dropped vertex no longer widens the bound.
    r.m_rcBound = GetPolygonBound(r);
    SendConfig(r);
    return true;
}

// Called for every kind but the polygon, whose handles are set as its vertices are placed. Kinds 0
// and 5 get no handles here.
void CVantorROI::FinishShape(_roi_stats_info_& r, int kind) {
    SendConfig(r);
    if (kind == 1)
        r.SetLineHandles();
    else if (kind == 2 || kind == 3)
        r.SetRectHandles();
}

// Ends a drawing that is interrupted without a final click. It returns early when no shape has
// been started, and add mode then stays on for the caller to deal with.
void CVantorROI::EndDrawing() {
    const int slot = m_nNewROIIdx;
    if (!m_bAddMode || !m_pCamera || slot < 0 || slot >= kRoiCount)
        return;
    const int kind = m_nAddROIType;
    // Its row was inserted at the press: it ends as drawn so far, or goes, never as the stub.
    enum class End { Finished, Cancelled, RecordsGone } end = End::RecordsGone;
    // A copy taken under the lock lets the database write below run after the lock is released.
    _roi_stats_info_ drawn;
    {
        EditLock lock(*this);
        // A reconnection may have emptied the records already; then the shape is lost with them.
        if (_roi_stats_info_* r = EditRec(slot); r && r->m_bUsed) {
            if (kind != 4)
                FinishShape(*r, kind);
            // The short circuit matters: DropFollowingVertex changes the record and may run for
            // polygons alone.
            end = kind != 4 || DropFollowingVertex(*r) ? End::Finished : End::Cancelled;
            drawn.CopyFrom(*r, false, false);
        }
    }
    DebugTrace("[ %d ] [ %s ] Drawing ended: slot %d, %s.", m_nScreenIdx, "CVantorROI::EndDrawing", slot,
               end == End::Finished ? "finished as drawn" : "dropped");
    switch (end) {
    case End::Finished:
        if (!IsPlayer())
            DBUpdateROIGeometry(PointText(drawn), drawn);
        break;
    case End::Cancelled:
        SendOwner(2, slot);
        DeleteROI(slot, true);
        break;
    case End::RecordsGone:
        // The stored rows the reconnection reads may hold the stub still: their rebuild skips it.
        DBDeleteROIRows({slot});
        m_nDroppedSlot = slot;
        break;
    }
    EndAddMode();
}

// EndDrawing leaves add mode itself if it had a shape to end; the check covers the case where the
// mode was on but nothing had been drawn.
void CVantorROI::EndAddModeAsDrawn() {
    EndDrawing();
    if (m_bAddMode)
        EndAddMode();
}

// Puts back all add mode state. The new shape was put in the selection at the press, so the
// selection is cleared too. Callers that still need the slot have to keep their own copy.
void CVantorROI::EndAddMode() {
    m_nNewROIIdx = -1;
    ClearMultiSelect();
    m_bAddMode = 0;
    m_nHoverIdx = -1;
    m_nAddROIType = -1;
    m_nHandleIdx = -1;
    if (m_pScrOption)
        m_pScrOption->m_nROITool = -1;
    SendOwner(0, 0);
    Capture(false);
}

// ---------------------------------------------------------------- rubber band

bool CVantorROI::IsROIInRect(QRect band, const _roi_stats_info_& r) const {
    band = band.normalized();
    const int l = band.left(), t = band.top(), rr = band.left() + band.width(), bb = band.top() + band.height();
    const auto contains = [&](int x, int y) { return x >= l && x < rr && y >= t && y < bb; };
    const QRect box = BoxOf(l, t, rr, bb);
    switch (r.ROI_TYPE) {
    case 0:
    case 5: return contains(r.LEFT, r.TOP);
    case 1: {
        const QPointF a(r.LEFT, r.TOP), b(r.RIGHT, r.BOTTOM);
        const QPointF c[4] = {QPointF(l, t), QPointF(rr, t), QPointF(rr, bb), QPointF(l, bb)};
        // A line that crosses none of the four sides lies wholly inside or wholly outside, which
        // the test of its ends then settles.
        for (int e = 0; e < 4; ++e)
            if (CUtilManager::GetLineIntersection(a, b, c[e], c[(e + 1) % 4]))
                return true;
        return contains(r.LEFT, r.TOP) && contains(r.RIGHT, r.BOTTOM);
    }
    case 2: return box.intersects(BoxOf(r.LEFT, r.TOP, r.RIGHT, r.BOTTOM));
    case 3: {
        const QRect e = BoxOf(r.LEFT, r.TOP, r.RIGHT, r.BOTTOM);
        // The bounding box test accepts an enclosed ellipse at once; the region test covers
        // partial overlap and rejects a band that touches only an empty corner of the box.
        return box.contains(e) || QRegion(e, QRegion::Ellipse).intersects(box);
    }
    case 4: {
        const QRegion region(PolygonOf(r.m_pImagePoints, r.POINT_CNT), Qt::OddEvenFill);
        return box.contains(region.boundingRect()) || region.intersects(box);
    }
    default: return false;
    }
}

void CVantorROI::SelectROIsInRect(QPoint imagePoint1, QPoint imagePoint2) {
    const QRect band = QRect(imagePoint1, imagePoint2).normalized();
    // QRect built from two points includes both, so x from 10 to 50 has width 41. Taking one off
    // makes left + width equal 50, the form IsROIInRect expects.
    const QRect rect(band.topLeft(), QSize(band.width() - 1, band.height() - 1)); // corners as left/top/right/bottom
    // Read first: selecting takes the frame lock itself.
    std::array<std::optional<_rect_>, kRoiCount> accepted; // the bound of each ROI the band takes
    // Kept apart from the accepted bounds so that unused and fixed slots are passed over, rather
    // than treated as ROIs outside the band.
    std::array<bool, kRoiCount> used{};
    {
        qv::ReadLock lock(FrameLock());
        for (int i = 0; i < kRoiCount; ++i) {
            const _roi_stats_info_* r = Rec(i);
            if (!r || !r->m_bUsed || IsFixedRole(i))
                continue;
            used[std::size_t(i)] = true;
            if (IsROIInRect(rect, *r))
                accepted[std::size_t(i)] = r->m_rcBound;
        }
    }
    for (int i = 0; i < kRoiCount; ++i) {
        if (!used[std::size_t(i)])
            continue;
        const bool selected = std::find(m_listSelect.begin(), m_listSelect.end(), i) != m_listSelect.end();
        // Slots are tried in ascending order up to four selected, so with an empty selection and
        // six ROIs in the band the four lowest slots are taken.
        if (accepted[std::size_t(i)] && !selected && m_listSelect.size() < 4) {
            SelectROI(i, false);
            const _rect_& b = *accepted[std::size_t(i)];
            // An all-zero rectangle means there is no selection area yet. Merging with it would
            // stretch the result to the image origin.
            if (m_rcSelect.left == 0 && m_rcSelect.top == 0 && m_rcSelect.right == 0 && m_rcSelect.bottom == 0)
                m_rcSelect = b;
            else
                m_rcSelect = {std::min(m_rcSelect.left, b.left), std::min(m_rcSelect.top, b.top),
                              std::max(m_rcSelect.right, b.right), std::max(m_rcSelect.bottom, b.bottom)};
        } else if (!accepted[std::size_t(i)] && selected) {
            // A union can grow but not shrink, so after a removal the rectangle is rebuilt from
            // the ROIs that remain.
            UnselectROI(i);
            RebuildSelectRect();
        }
    }
}
