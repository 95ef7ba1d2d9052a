/*
 * Draws a vertical temperature scale with tick labels and isotherm bands, and lets the mouse add,
 * move, resize and delete the bands. A slot holds its limits both as temperatures and as grey
 * values from 0 to 255, and m_nTrackBy picks the pair that places it. m_zOrder gives the drawing
 * order. Mouse handlers refresh the scale, change a slot and pass it to ApplySlot, which hands it
 * to the camera and republishes the list that Isotherms returns. Database statements are queued
 * for a live camera only, and not on every drag step.
 */
#include "screens/colorbar/ColorBarCtrl.h"

#include "screens/colorbar/IsothermPropDlg.h"

#include "common/DebugTrace.h"
#include "framework/db/DBManager.h"
#include "framework/util/UtilManager.h"
#include "platform/ui/TextRoom.h"
#include "resources/abi/CommandIds.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Truncation toward zero that never leaves the int range (a wild stored value must not be UB).
int TruncInt(double v) {
    // NaN has to be caught first: it fails both comparisons below and would reach the cast.
    if (std::isnan(v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

constexpr QColor kEdgeStrip(62, 123, 188);

} // namespace

CColorBarCtrl::CColorBarCtrl() = default;

CColorBarCtrl::~CColorBarCtrl() {
    m_zOrder.clear();
}

// Both pointers are borrowed and may be null, as in DrawExport. Without a camera the range reads 0
// to 0 and no statement is queued; without an owner the mouse is not grabbed.
void CColorBarCtrl::Initialize(CCameraDataInfo* camera, void*, QWidget* owner) {
    m_pCamera = camera;
    m_pOwner = owner;
    for (int i = 0; i < kSlots; ++i)
        m_slots[std::size_t(i)].m_color = kDefaultColours[i];
    m_textFormat = CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 11, 400);
}

void CColorBarCtrl::SetScaleTable(const float* table) {
    if (!table)
        return;
    // The caller's table must hold as many floats as m_scale, since its length cannot be checked
    // here.
    std::copy(table, table + m_scale.size(), m_scale.begin());
    m_bHasScale = true;
}

void CColorBarCtrl::RefreshScale() {
    // The stream thread rewrites its own table every frame; the published frame's copy never changes.
    if (!m_pCamera)
        return;
    // The shared pointer keeps the frame alive during the copy. If there is no frame with an
    // image, the last scale stays in use.
    if (const std::shared_ptr<const PublishedFrame> frame = m_pCamera->NewestFrame(); frame && frame->HasImage()) {
        m_scale = frame->greyScale;
        m_bHasScale = true;
    }
}

// Gates every isotherm statement: with a negative screen index or a recording, edits still change
// the slots but are not written to the database.
bool CColorBarCtrl::IsLive() const {
    return m_pCamera && m_pCamera->m_nScreenIdx >= 0 && !m_pCamera->IsRecording();
}

float CColorBarCtrl::RangeLow() const {
    return m_pCamera ? m_pCamera->GetRangeMinTemp() : 0.0f;
}

float CColorBarCtrl::RangeHigh() const {
    return m_pCamera ? m_pCamera->GetRangeMaxTemp() : 0.0f;
}

void CColorBarCtrl::AddIsotherm(const _isotherm_info_& row) {
    if (row.m_nIndex < 0 || row.m_nIndex >= kSlots) {
        DebugTrace("[ %s ] ISO_INDEX %d out of range: row skipped.", "CColorBarCtrl::AddIsotherm", row.m_nIndex);
        return;
    }
    if (std::find(m_zOrder.begin(), m_zOrder.end(), row.m_nIndex) != m_zOrder.end()) {
        // A slot is loaded once; a repeated load (a reconnection) only hands the slot to the camera again.
        DebugTrace("[ %s ] ISO_INDEX %d already loaded.", "CColorBarCtrl::AddIsotherm", row.m_nIndex);
        ApplySlot(row.m_nIndex);
        return;
    }
    _isotherm_info_& iso = m_slots[std::size_t(row.m_nIndex)];
    // Clears hover and drag flags left from the slot's last use. The row's fields are then copied
    // one by one, so any such flags in the row are not taken over.
    ResetSlot(iso);
    iso.m_nIndex = row.m_nIndex;
    iso.m_nTrackBy = row.m_nTrackBy;
    iso.m_fLowTemp = row.m_fLowTemp;
    iso.m_fHighTemp = row.m_fHighTemp;
    iso.m_nLowGrey = row.m_nLowGrey;
    iso.m_nHighGrey = row.m_nHighGrey;
    iso.m_color = row.m_color;
    iso.m_nType = row.m_nType;
    iso.m_bEnable = 1;
    // Must come before ApplySlot, which publishes the list from m_zOrder; the other way round the
    // new band would be missing from the published copy.
    m_zOrder.push_back(row.m_nIndex);
    ApplySlot(row.m_nIndex);
}

// ---------------------------------------------------------------- positions and values

float CColorBarCtrl::TempFromY(float y, const QRectF& range) const {
    // An all-zero rectangle stands for the bar's own m_rect. The bottom is taken as top plus
    // height because QRect::bottom() is one pixel less.
    const bool useBar = range.left() == 0 && range.top() == 0 && range.right() == 0 && range.bottom() == 0;
    const float top = useBar ? float(m_rect.top()) : float(range.top());
    const float bottom = useBar ? float(m_rect.top() + m_rect.height()) : float(range.bottom());
    const float h = bottom - top;
    if (!(h > 0))
        return y <= top ? m_scale[256] : m_scale[0];
    // 0.00390625 is 1/256, so f runs from 0 at the bottom to 256 at the top. With top 0 and a
    // height of 512, y = 128 gives (512 - 128) / 2 = 192.
    float f = (h - (y - top)) / (h * 0.00390625f);
    if (f == 256.0f)
        return m_scale[256];
    // Written as a negated test so that NaN ends up at 0 too, along with positions below the bar.
    if (!(f >= 0.0f))
        f = 0.0f;
    if (f > 256.0f)
        return m_scale[256];
    const int i = int(f);
    // Values of 256 and above have returned already, so i is at most 255 and i + 1 stays inside
    // the 257 entries. f = 192.5 gives the midpoint of entries 192 and 193.
    return m_scale[std::size_t(i)] + (f - float(i)) * (m_scale[std::size_t(i) + 1] - m_scale[std::size_t(i)]);
}

int CColorBarCtrl::YFromTempIn(float t, int top, int bottom) const {
    // Inverse of TempFromY: finds the first entry at or above t, then interpolates back from the
    // entry before it. This relies on the table rising with its index. A t above the whole table
    // gives top, one at or below entry 0 gives bottom.
    int i = -1;
    for (int k = 0; k <= 256; ++k)
        if (m_scale[std::size_t(k)] >= t) {
            i = k;
            break;
        }
    if (i < 0)
        return top;
    if (i == 0)
        return bottom;
    const float lo = m_scale[std::size_t(i) - 1], hi = m_scale[std::size_t(i)];
    const float p = float(i - 1) + (hi > lo ? (t - lo) / (hi - lo) : 0.0f);
    // With top 0, bottom 512 and t halfway between entries 191 and 192, p is 191.5 and the result
    // is 0 + 64.5 * 2 = 129.
    return top - TruncInt(double(p - 256.0f) * double(bottom - top) * 0.00390625);
}

int CColorBarCtrl::YFromTemp(float t) const {
    return YFromTempIn(t, m_rect.top(), m_rect.top() + m_rect.height());
}

int CColorBarCtrl::ValueFromY(int y) const {
    const int top = m_rect.top(), bottom = top + m_rect.height(), h = bottom - top;
    if (h <= 1)
        return y <= top ? 255 : 0;
    // The top row gives 255 and the last row inside the bar gives 0. With top 0 and h = 256, y =
    // 55 gives 255 * 200 / 255 = 200. The division by h - 1 is why heights up to 1 are handled
    // above.
    return int((255LL * (bottom - y - 1)) / (h - 1));
}

float CColorBarCtrl::YFromValue(int v) const {
    const int h = m_rect.height();
    // Scales by the full height, where ValueFromY uses h - 1, so do not expect an exact round
    // trip. Value 0 lands at top plus height, just past the last row; with top 0 and a height of
    // 510, value 100 lands at 310.
    return float(h - h * (v / 255.0) + m_rect.top());
}

CColorBarCtrl::Edges CColorBarCtrl::EdgesOf(const _isotherm_info_& iso) const {
    // High limits give the upper edge because y grows downwards while the scale grows upwards.
    if (iso.m_nTrackBy)
        return {YFromTemp(iso.m_fHighTemp), YFromTemp(iso.m_fLowTemp)};
    return {TruncInt(YFromValue(iso.m_nHighGrey)), TruncInt(YFromValue(iso.m_nLowGrey))};
}

// ---------------------------------------------------------------- mouse

void CColorBarCtrl::UpdateHover(QPoint pt) {
    if (m_zOrder.empty())
        return;
    bool found = false;
    // Walks the drawing order backwards, so where bands overlap the one drawn on top gets the
    // hover. The bands after it, and those other than a band being moved, lose their flags.
    for (auto it = m_zOrder.rbegin(); it != m_zOrder.rend(); ++it) {
        const int idx = *it;
        _isotherm_info_& iso = m_slots[std::size_t(idx)];
        if (found || (m_nMoveIdx != -1 && m_nMoveIdx != idx)) {
            iso.m_bHoverBand = iso.m_bHoverUpper = iso.m_bHoverLower = 0;
            continue;
        }
        // During an edge drag the hover state is frozen, so the pointer can leave the band without
        // m_nHoverIdx losing it.
        if (iso.m_bDragUpper || iso.m_bDragLower || m_nEdgeIdx != -1)
            return;
        const Edges e = EdgesOf(iso);
        // The band between the edges, at least one pixel high.
        QRect r(m_rect.left(), e.upper, 10, e.lower - e.upper);
        // An empty QRect contains no point, so a band with equal edges could not be picked up
        // again. Type 2 gets the row above its lower edge, the others the row at their upper edge.
        if (r.height() < 1) {
            if (iso.m_nType == 2)
                r.setTop(e.lower - 1);
            else
                r.setHeight(1);
        }
        const bool inside = r.contains(pt);
        const bool moving = iso.m_bBandMove != 0;
        // Only the part of the grip inside the band counts. For a band with top 100 and height 20,
        // rows 100 to 105 take the upper edge and 115 to 119 the lower one. In a very low band the
        // upper edge wins because it is tested first.
        if (inside && pt.y() >= r.top() - 5 && pt.y() <= r.top() + 5 && !moving) {
            iso.m_bHoverUpper = 1;
            iso.m_bHoverLower = iso.m_bHoverBand = 0;
            found = true;
            m_nHoverIdx = idx;
        } else if (inside && pt.y() >= r.y() + r.height() - 5 && pt.y() <= r.y() + r.height() + 5 && !moving) {
            iso.m_bHoverLower = 1;
            iso.m_bHoverUpper = iso.m_bHoverBand = 0;
            found = true;
            m_nHoverIdx = idx;
        } else if (!inside) {
            if (!moving) {
                iso.m_bHoverBand = iso.m_bHoverUpper = iso.m_bHoverLower = 0;
            } else {
                // A band being moved stays hovered when the pointer is outside it; otherwise
                // OnMouseMove would lose the slot in the middle of the move.
                iso.m_bHoverBand = 1;
                found = true;
                m_nHoverIdx = idx;
            }
        } else {
            iso.m_bHoverBand = 1;
            iso.m_bHoverUpper = iso.m_bHoverLower = 0;
            found = true;
            m_nHoverIdx = idx;
        }
    }
    if (!found)
        m_nHoverIdx = -1;
}

// Applies one pointer position to the slot, according to the first drag state that is set.
// Branches that change nothing return early, so plain hovering sends nothing to the camera. The
// caller passes y already clamped to the bar.
void CColorBarCtrl::DragStep(_isotherm_info_& iso, int y) {
    const int top = m_rect.top(), bottom = top + m_rect.height();
    const bool byTemp = iso.m_nTrackBy != 0;
    if (iso.m_bNewDrag) {
        // Type 1 spans from the press point to the pointer in either direction, type 2 reaches up
        // to the range maximum and type 3 down to the minimum. Both limit pairs are kept up to
        // date here, while the later moves and edge drags change only the pair named by
        // m_nTrackBy.
        switch (iso.m_nType) {
        case 1: {
            const float a = T(y), b = T(iso.m_nPressY);
            iso.m_fLowTemp = std::min(a, b);
            iso.m_fHighTemp = std::max(a, b);
            const int va = ValueFromY(y), vb = ValueFromY(iso.m_nPressY);
            iso.m_nLowGrey = std::min(va, vb);
            iso.m_nHighGrey = std::max(va, vb);
            break;
        }
        case 2:
            iso.m_fHighTemp = RangeHigh();
            iso.m_nHighGrey = 255;
            iso.m_fLowTemp = T(y);
            iso.m_nLowGrey = ValueFromY(y);
            break;
        case 3:
            iso.m_fLowTemp = RangeLow();
            iso.m_nLowGrey = 0;
            iso.m_fHighTemp = T(y);
            iso.m_nHighGrey = ValueFromY(y);
            break;
        default: return;
        }
    } else if (iso.m_bBandMove) {
        // Types 2 and 3 are tied to one end of the range, so they cannot be moved as a whole.
        if (iso.m_nType != 1)
            return;
        // The offsets were taken at the press and keep the band's pixel height, not its span in
        // degrees. A band from 180 to 230 pressed at 200 has a = 20 and b = 30; at pointer 250 it
        // covers 230 to 280. If the bar ends at 300, pointer 290 stops it at 250 to 300.
        const int a = iso.m_nOffsetAbove, b = iso.m_nOffsetBelow;
        if (y + b >= bottom) {
            if (byTemp) {
                iso.m_fLowTemp = T(bottom);
                iso.m_fHighTemp = T(bottom - a - b);
            } else {
                iso.m_nLowGrey = 0;
                iso.m_nHighGrey = ValueFromY(bottom - a - b);
            }
        } else if (y - a > top) {
            if (byTemp) {
                iso.m_fLowTemp = T(y + b);
                iso.m_fHighTemp = T(y - a);
            } else {
                iso.m_nLowGrey = ValueFromY(y + b);
                iso.m_nHighGrey = ValueFromY(y - a);
            }
        } else {
            if (byTemp) {
                iso.m_fHighTemp = T(top);
                iso.m_fLowTemp = T(top + a + b);
            } else {
                iso.m_nHighGrey = 255;
                iso.m_nLowGrey = ValueFromY(top + a + b);
            }
        }
    } else if (iso.m_bDragUpper) {
        // The upper edge of type 2 is fixed to the top, so only its lower edge can be dragged;
        // type 3 is the mirror case below.
        if (iso.m_nType == 2)
            return;
        if (iso.m_nType == 3) {
            if (byTemp)
                iso.m_fLowTemp = T(bottom);
            else
                iso.m_nLowGrey = ValueFromY(bottom);
        }
        const bool crossed = byTemp ? T(y) < iso.m_fLowTemp : ValueFromY(y) < iso.m_nLowGrey;
        if (byTemp) {
            iso.m_fHighTemp = T(y);
            if (crossed)
                iso.m_fLowTemp = iso.m_fHighTemp;
        } else {
            iso.m_nHighGrey = ValueFromY(y);
            if (crossed)
                iso.m_nLowGrey = iso.m_nHighGrey;
        }
        // Once the pointer has passed the low limit, the lower edge takes over the drag. The next
        // steps then run through the other branch, and low does not end up above high.
        if (crossed) {
            iso.m_bDragUpper = iso.m_bHoverUpper = 0;
            iso.m_bDragLower = iso.m_bHoverLower = 1;
        }
    } else if (iso.m_bDragLower) {
        if (iso.m_nType == 3)
            return;
        if (iso.m_nType == 2) {
            if (byTemp)
                iso.m_fHighTemp = T(top);
            else
                iso.m_nHighGrey = 255;
        }
        // Has to be worked out before the limits change. On crossing, the old high becomes the new
        // low: a band of 30 to 40 with the pointer at 45 turns into 40 to 45, and the upper edge
        // follows the pointer from then on.
        const bool crossed = byTemp ? T(y) > iso.m_fHighTemp : ValueFromY(y) > iso.m_nHighGrey;
        if (byTemp) {
            const float bound = T(y);
            if (crossed) {
                iso.m_fLowTemp = iso.m_fHighTemp;
                iso.m_fHighTemp = bound;
            } else {
                iso.m_fLowTemp = bound;
            }
        } else {
            const int bound = ValueFromY(y);
            if (crossed) {
                iso.m_nLowGrey = iso.m_nHighGrey;
                iso.m_nHighGrey = bound;
            } else {
                iso.m_nLowGrey = bound;
            }
        }
        if (crossed) {
            iso.m_bDragLower = iso.m_bHoverLower = 0;
            iso.m_bDragUpper = iso.m_bHoverUpper = 1;
        }
    } else {
        return;
    }
    ApplySlot(iso.m_nIndex);
}

int CColorBarCtrl::OnMouseMove(QPoint pt) {
    // Comes first because positions are turned into temperatures through the scale; with no scale
    // yet, the move is ignored altogether.
    RefreshScale();
    if (!m_bHasScale)
        return 0;
    UpdateHover(pt);
    // A band being inserted goes before the hovered one, since the pointer may pass over other
    // bands while it is drawn out.
    const int idx = m_nNewIdx != -1 ? m_nNewIdx : m_nHoverIdx;
    if (idx < 0 || idx >= kSlots)
        return 0;
    const int top = m_rect.top(), bottom = top + m_rect.height();
    // With the mouse grabbed the pointer can leave the bar, so the drag stops at its ends. The
    // inner max keeps the bounds in order, as std::clamp requires.
    DragStep(m_slots[std::size_t(idx)], std::clamp(pt.y(), top, std::max(top, bottom)));
    return 1;
}

int CColorBarCtrl::OnLButtonDown(QPoint pt) {
    if (!m_rect.contains(pt))
        return 0;
    RefreshScale();
    // The first press after the context menu clears the flag. If it falls while an edge is marked
    // it does nothing more, so no edge drag starts from it.
    if (m_bMenuShown) {
        m_bMenuShown = 0;
        if (m_nHoverIdx >= 0 && m_nHoverIdx < kSlots) {
            const _isotherm_info_& iso = m_slots[std::size_t(m_nHoverIdx)];
            if (iso.m_bHoverUpper || iso.m_bHoverLower || iso.m_bDragUpper || iso.m_bDragLower)
                return 0;
        }
    }
    DebugTrace("CColorBarCtrl OnLButtonDown()");
    if (m_nAddType >= 1 && m_nAddType <= 3) {
        Insert(pt);
        DebugTrace("[%s], fMax  : %.3f", "CColorBar::OnLButtonDown", double(m_slots[0].m_fHighTemp));
        return 1;
    }
    if (m_nAddType == 0 && m_nHoverIdx >= 0 && m_nHoverIdx < kSlots) {
        _isotherm_info_& iso = m_slots[std::size_t(m_nHoverIdx)];
        // A press away from both edges moves the whole band, and m_nMoveIdx keeps UpdateHover from
        // switching to another one.
        if (!iso.m_bHoverUpper && !iso.m_bHoverLower) {
            const Edges e = EdgesOf(iso);
            m_nMoveIdx = m_nHoverIdx;
            iso.m_bBandMove = 1;
            iso.m_bDragUpper = iso.m_bDragLower = 0;
            iso.m_nPressY = pt.y();
            iso.m_nOffsetAbove = pt.y() - e.upper;
            iso.m_nOffsetBelow = e.lower - pt.y();
        } else {
            // The hovered edge becomes the dragged edge, and m_nEdgeIdx then makes UpdateHover
            // leave the flags as they are.
            iso.m_bDragUpper = iso.m_bHoverUpper;
            iso.m_bDragLower = iso.m_bHoverLower;
            m_nEdgeIdx = m_nHoverIdx;
        }
        Capture(true);
        return 1;
    }
    return 1;
}

void CColorBarCtrl::Insert(QPoint pt) {
    int idx = -1;
    // m_bEnable alone marks a slot as taken, so the lowest free index is used again after a
    // deletion. With no free slot nothing is inserted.
    for (int i = 0; i < kSlots; ++i)
        if (!m_slots[std::size_t(i)].m_bEnable) {
            idx = i;
            break;
        }
    if (idx < 0)
        return;
    _isotherm_info_& iso = m_slots[std::size_t(idx)];
    ResetSlot(iso);
    iso.m_nIndex = idx;
    iso.m_nType = m_nAddType;
    iso.m_bEnable = 1;
    iso.m_bNewDrag = 1;
    iso.m_bBandMove = 0;
    iso.m_nPressY = pt.y();
    // A new band starts out placed by temperature, but the grey pair is filled as well so that
    // both describe the same position.
    iso.m_nTrackBy = 1;
    const float t = T(pt.y());
    const int v = ValueFromY(pt.y());
    switch (m_nAddType) {
    case 1:
        iso.m_fLowTemp = iso.m_fHighTemp = t;
        iso.m_nLowGrey = iso.m_nHighGrey = v;
        break;
    case 2:
        iso.m_fHighTemp = RangeHigh();
        iso.m_nHighGrey = 255;
        iso.m_fLowTemp = t;
        iso.m_nLowGrey = v;
        break;
    default:
        iso.m_fHighTemp = t;
        iso.m_nHighGrey = v;
        iso.m_fLowTemp = RangeLow();
        iso.m_nLowGrey = 0;
        break;
    }
    m_nNewIdx = idx;
    Capture(true);
    // The row is created at the press with the limits of that moment; the UPDATE queued by
    // OnLButtonUp brings in the final ones.
    if (IsLive() && m_pCamera->m_pOption)
        Queue("INSERT INTO ISOTHERM_INFO (GROUP_ID, CAMERA_ID, ISO_INDEX, ISO_COLOR, ISO_TRACKBY, ISO_TYPE, "
              "ISO_MIN_TEMP, ISO_MAX_TEMP, ISO_MIN_VAL, ISO_MAX_VAL) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {m_pCamera->m_pOption->m_strGroupID.toStdString(), m_pCamera->m_pOption->m_strCameraID.toStdString(), idx,
               iso.m_color, 1, m_nAddType, SqlRealText(iso.m_fLowTemp, 2), SqlRealText(iso.m_fHighTemp, 2),
               iso.m_nLowGrey, iso.m_nHighGrey});
    m_zOrder.push_back(idx);
    ApplySlot(idx);
}

int CColorBarCtrl::OnLButtonUp(QPoint) {
    if (m_nNewIdx == -1 && m_nHoverIdx == -1)
        return 0;
    DebugTrace("CColorBarCtrl OnLButtonUp()");
    // Taken before the indices are cleared below, because the UPDATE still needs to know the slot.
    const int idx = m_nNewIdx != -1 ? m_nNewIdx : m_nHoverIdx;
    if (idx >= 0 && idx < kSlots) {
        _isotherm_info_& iso = m_slots[std::size_t(idx)];
        iso.m_bHoverBand = iso.m_bHoverUpper = iso.m_bHoverLower = 0;
        iso.m_bDragUpper = iso.m_bDragLower = iso.m_bNewDrag = iso.m_bBandMove = 0;
    }
    m_nNewIdx = m_nHoverIdx = m_nMoveIdx = m_nEdgeIdx = -1;
    m_nAddType = 0;
    Capture(false);
    // Stores only the limits, as a drag changes nothing else that is kept; StoreSlot writes
    // colour, tracking and type too. It is queued even if the band was clicked without being
    // moved.
    if (idx >= 0 && idx < kSlots && IsLive() && m_pCamera->m_pOption) {
        const _isotherm_info_& iso = m_slots[std::size_t(idx)];
        Queue("UPDATE ISOTHERM_INFO SET ISO_MIN_TEMP = ?, ISO_MAX_TEMP = ?, ISO_MIN_VAL = ?, ISO_MAX_VAL = ? "
              "WHERE GROUP_ID = ? AND CAMERA_ID = ? AND ISO_INDEX = ?",
              {SqlRealText(iso.m_fLowTemp, 2), SqlRealText(iso.m_fHighTemp, 2), iso.m_nLowGrey, iso.m_nHighGrey,
               m_pCamera->m_pOption->m_strGroupID.toStdString(), m_pCamera->m_pOption->m_strCameraID.toStdString(),
               idx});
    }
    return 1;
}

int CColorBarCtrl::OnRButtonDown(QPoint pt) {
    if (m_nMoveIdx != -1)
        return 0;
    RefreshScale();
    UpdateHover(pt);
    if (m_nAddType == 0) {
        if (m_nHoverIdx == -1)
            return 0;
        // popup() returns at once and the menu deletes itself on closing, so the chosen command
        // arrives later, through the lambda. It acts on m_nHoverIdx as it stands then.
        auto* menu = new QMenu(m_pOwner);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setObjectName(QStringLiteral("5028"));
        CUtilManager& util = CUtilManager::GetInstance();
        const int commands[] = {cmd::IsothermDelete, cmd::IsothermProperties, cmd::IsothermExport};
        for (int i = 0; i < 3; ++i) {
            // The text ids 50165 to 50167 follow the order of commands, so the two must be changed
            // together.
            QAction* action = menu->addAction(util.LoadLangString(unsigned(50165 + i)));
            action->setData(commands[i]);
            const int command = commands[i];
            QObject::connect(action, &QAction::triggered, menu, [this, command] {
                if (m_fnMenuCommand)
                    m_fnMenuCommand(command);
                else
                    OnContextCommand(command);
            });
        }
        menu->popup(m_pOwner ? m_pOwner->mapToGlobal(pt) : pt);
        m_bMenuShown = 1;
        return 1;
    }
    if (m_nNewIdx != -1) {
        // A right press during an insertion takes the new isotherm out again.
        m_nHoverIdx = m_nNewIdx;
        // DeleteIsotherm works on m_nHoverIdx, hence the assignment before it. m_nNewIdx is
        // cleared afterwards, or a later button release would still pick the freed slot.
        DeleteIsotherm();
        m_nNewIdx = m_nEdgeIdx = m_nMoveIdx = -1;
        Capture(false);
    }
    m_nAddType = 0;
    return 0;
}

void CColorBarCtrl::OnContextCommand(int command) {
    if (command == cmd::IsothermDelete)
        DeleteIsotherm();
    else if (command == cmd::IsothermProperties)
        ShowIsothermProperties();
    // Reached only when a command ran; a menu closed without a choice leaves the flag to the next
    // left press.
    m_bMenuShown = 0;
}

void CColorBarCtrl::DeleteIsotherm() {
    const int idx = m_nHoverIdx;
    if (idx < 0 || idx >= kSlots)
        return;
    if (IsLive() && m_pCamera->m_pOption)
        Queue(
            "DELETE FROM ISOTHERM_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? AND ISO_INDEX = ?",
            {m_pCamera->m_pOption->m_strGroupID.toStdString(), m_pCamera->m_pOption->m_strCameraID.toStdString(), idx});
    // The slot is cleared before ApplySlot, so the camera receives the empty record in place of
    // the old band.
    ResetSlot(m_slots[std::size_t(idx)]);
    // The slot leaves the list even when the camera refuses the record (not ready): the slot is free
    // and the count of four stays true.
    if (!ApplySlot(idx))
        DebugTrace("[ %s ] Slot %d deleted while the camera is not ready.", "CColorBarCtrl::DeleteIsotherm", idx);
    // ApplySlot has just published a list that still holds the cleared slot; this publishes it
    // again without the slot.
    RemoveFromZOrder(idx);
    m_nHoverIdx = -1;
    if (m_pOwner)
        m_pOwner->update();
}

void CColorBarCtrl::ShowIsothermProperties() {
    const int idx = m_nHoverIdx;
    if (idx < 0 || idx >= kSlots || !CUtilManager::GetInstance().HasResourceDLL())
        return;
    CIsothermPropDlg dlg(m_pOwner);
    dlg.m_pColorBar = this;
    // The dialog gets a pointer to the slot itself, not a copy, and exec() does not return until
    // it is closed.
    dlg.m_pIsoInfo = &m_slots[std::size_t(idx)];
    dlg.m_pCameraData = m_pCamera;
    dlg.m_hParent = m_hOwner;
    dlg.exec();
}

// ---------------------------------------------------------------- slots and statements

void CColorBarCtrl::ResetSlot(_isotherm_info_& iso) const {
    // The index must survive so that a cleared record still names its slot to the camera. The
    // colour survives so that the next band in this slot takes it over.
    const int index = iso.m_nIndex;
    const std::uint32_t colour = iso.m_color;
    iso = _isotherm_info_{};
    iso.m_nIndex = index;
    iso.m_color = colour;
}

void CColorBarCtrl::RemoveFromZOrder(int index) {
    m_zOrder.remove(index);
    PublishList();
}

int CColorBarCtrl::ApplySlot(int index) {
    if (index < 0 || index >= kSlots)
        return 0;
    // Without a camera the result is 0, the same as a refusal, but the list is published either
    // way.
    const int accepted = m_pCamera ? m_pCamera->SetIsoTherm(m_slots[std::size_t(index)]) : 0;
    PublishList();
    return accepted;
}

void CColorBarCtrl::StoreSlot(int index) {
    if (index < 0 || index >= kSlots || !IsLive() || !m_pCamera->m_pOption)
        return;
    const _isotherm_info_& iso = m_slots[std::size_t(index)];
    Queue("UPDATE ISOTHERM_INFO SET ISO_COLOR = ?, ISO_TRACKBY = ?, ISO_TYPE = ?, ISO_MIN_TEMP = ?, ISO_MAX_TEMP = ?, "
          "ISO_MIN_VAL = ?, ISO_MAX_VAL = ? WHERE GROUP_ID = ? AND CAMERA_ID = ? AND ISO_INDEX = ?",
          {iso.m_color, iso.m_nTrackBy, iso.m_nType, SqlRealText(iso.m_fLowTemp, 2), SqlRealText(iso.m_fHighTemp, 2),
           iso.m_nLowGrey, iso.m_nHighGrey, m_pCamera->m_pOption->m_strGroupID.toStdString(),
           m_pCamera->m_pOption->m_strCameraID.toStdString(), index});
}

void CColorBarCtrl::PublishList() {
    std::vector<_isotherm_info_> list;
    for (int idx : m_zOrder)
        list.push_back(m_slots[std::size_t(idx)]);
    // The new list is built before locking, so the lock is held just for the swap. It guards the
    // published copy and the count, not m_slots or m_zOrder.
    qv::MutexLock lock(m_listLock);
    m_published = std::move(list);
    m_nCount = int(m_zOrder.size());
}

std::vector<_isotherm_info_> CColorBarCtrl::Isotherms() const {
    qv::MutexLock lock(m_listLock);
    // The copy is made before the lock is released, so the caller can use it freely while the bar
    // changes.
    return m_published;
}

// Each grab is ended by a release in OnLButtonUp or by a right press during an insertion; a new
// path that ends a drag has to release the mouse too.
void CColorBarCtrl::Capture(bool on) {
    if (!m_pOwner)
        return;
    if (on)
        m_pOwner->grabMouse();
    else
        m_pOwner->releaseMouse();
}

void CColorBarCtrl::Queue(const char* sql, std::vector<SqlValue> values) const {
    CDBManager& db = m_pDB ? *m_pDB : CDBManager::GetInstance();
    // The values fill the question marks in order, so the list and the SQL text must be changed
    // together.
    db.ExecuteQuery(SqlStatement(sql, std::move(values)), false);
}

// ---------------------------------------------------------------- drawing

void CColorBarCtrl::Draw(int dark, QPainter& p, const QBrush* scaleBrush, int exportMode, const QRectF& given) {
    // Has no effect on the bar made by DrawExport, which has no camera and so keeps the table it
    // was given.
    RefreshScale();
    p.save();
    p.resetTransform();
    const QRectF area = exportMode ? given : QRectF(m_rect);
    // The frame turns red, and thicker below, while an isotherm type is chosen for insertion.
    const QColor frame = m_nAddType ? QColor(255, 0, 0) : dark ? QColor(150, 150, 150) : QColor(0, 0, 0);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (scaleBrush) {
        p.fillRect(area, *scaleBrush);
        p.setPen(QPen(frame, m_nAddType ? 2.0 : 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(area);
    }
    // Ticks every 30 px from the bottom; a bar under 30 px gets the bottom one only.
    const double h = area.height();
    const int n = h > 0 ? TruncInt(h / 30.0) : 0;
    const QColor tick = dark ? QColor(150, 150, 150) : QColor(0, 0, 0);
    const QColor text = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    p.setFont(m_textFormat);
    for (int i = 0; i <= n; ++i) {
        // The spacing is stretched to h / n so that the last tick meets the top: h = 100 gives n =
        // 3 and ticks about 33.3 px apart. Testing i == 0 first also avoids a division by zero
        // when n is 0.
        const double y = i == 0 ? area.bottom() : i == n ? area.top() : area.bottom() - i * (h / n);
        p.setPen(QPen(tick, 1.0));
        p.drawLine(QPointF(area.right() + 1, y), QPointF(area.right() + 5, y));
        p.setPen(text);
        const float t = TempFromY(float(y), area);
        platform::ui::DrawFittedText(p, QRectF(area.right() + 10, y - 10, 40, 20), Qt::AlignCenter,
                                     QString::asprintf("%.2f", double(t)));
    }
    DrawMarkers(p, exportMode, area);
    p.restore();
}

void CColorBarCtrl::DrawExport(int dark, QPainter& p, const QBrush* scaleBrush, const QRectF& area,
                               const std::array<float, 257>& scale, const std::vector<_isotherm_info_>& isotherms) {
    // A bar of its own: no camera, window or database, so nothing of the screen's bar is touched.
    CColorBarCtrl bar;
    bar.Initialize(nullptr, nullptr, nullptr);
    bar.SetScaleTable(scale.data());
    // Disabled entries must be left out here because AddIsotherm enables whatever it loads. The
    // order of the list becomes the drawing order.
    for (const _isotherm_info_& iso : isotherms)
        if (iso.m_bEnable)
            bar.AddIsotherm(iso);
    bar.Draw(dark, p, scaleBrush, 1, area);
}

void CColorBarCtrl::DrawMarkers(QPainter& p, int exportMode, const QRectF& area) {
    QPoint pointer;
    if (m_pOwner)
        pointer = m_pOwner->mapFromGlobal(QCursor::pos());
    const int barTop = m_rect.top(), barBottom = m_rect.top() + m_rect.height();
    const int left = TruncInt(area.left());
    for (int idx : m_zOrder) {
        _isotherm_info_ copy = m_slots[std::size_t(idx)];
        // Export draws from a copy: the screen's slot stays as it is.
        _isotherm_info_& iso = exportMode ? copy : m_slots[std::size_t(idx)];
        if (!iso.m_bEnable)
            continue;
        int top = 0, bottom = 0;
        const bool edgeHover = iso.m_bHoverUpper || iso.m_bHoverLower;
        const bool edgeDrag = iso.m_bDragUpper || iso.m_bDragLower;
        if (exportMode) {
            const int aTop = TruncInt(area.top()), aBottom = TruncInt(area.bottom()), ah = aBottom - aTop;
            // The open end is taken from the exported area and its scale, so the marker reaches
            // the end of that bar whatever limit was stored.
            if (iso.m_nType == 2) {
                iso.m_fHighTemp = TempFromY(float(aTop), area);
                iso.m_nHighGrey = 255;
            } else if (iso.m_nType == 3) {
                iso.m_fLowTemp = TempFromY(float(aBottom), area);
                iso.m_nLowGrey = 0;
            }
            const auto byValue = [&](int v) { return TruncInt(ah - ah * (v / 255.0) + aTop); };
            top = iso.m_nTrackBy ? YFromTempIn(iso.m_fHighTemp, aTop, aBottom) : byValue(iso.m_nHighGrey);
            bottom = iso.m_nTrackBy ? YFromTempIn(iso.m_fLowTemp, aTop, aBottom) : byValue(iso.m_nLowGrey);
        } else if (iso.m_bNewDrag) {
            if (iso.m_nType == 1) {
                // While a type 1 band is drawn out, its marker follows the live cursor instead of
                // the stored limits, and is held inside the area. A press at 200 with the cursor
                // at 150 gives 150 to 200.
                top = std::min(iso.m_nPressY, std::max(pointer.y(), TruncInt(area.top())));
                bottom = std::max(iso.m_nPressY, std::min(pointer.y(), TruncInt(area.bottom())));
            } else if (iso.m_nType == 2) {
                top = barTop;
                bottom = YFromTemp(iso.m_fLowTemp);
            } else {
                top = YFromTemp(iso.m_fHighTemp);
                bottom = barBottom;
            }
        } else {
            const bool lowerEdge = iso.m_bHoverLower || iso.m_bDragLower;
            const bool upperEdge = iso.m_bHoverUpper || iso.m_bDragUpper;
            // Drawing writes the current range limit back into the slot, so the open end follows a
            // changing range. This is skipped when only the fixed edge is hovered or dragged.
            if ((lowerEdge || !upperEdge) && iso.m_nType == 2) {
                iso.m_fHighTemp = RangeHigh();
                iso.m_nHighGrey = 255;
            }
            if ((upperEdge || !lowerEdge) && iso.m_nType == 3) {
                iso.m_fLowTemp = RangeLow();
                iso.m_nLowGrey = 0;
            }
            const Edges e = EdgesOf(iso);
            top = e.upper;
            bottom = e.lower;
            // Keeps a band with equal limits visible as one row; type 3 grows downwards and the
            // others upwards.
            if (!lowerEdge && !upperEdge && bottom - top < 1) {
                if (iso.m_nType == 3)
                    bottom = top + 1;
                else
                    top = bottom - 1;
            }
        }
        const QRectF marker(left, top, 10, bottom - top);
        p.fillRect(marker, ColorFromRef(iso.m_color));
        if (exportMode || iso.m_bNewDrag)
            continue;
        if (edgeHover || edgeDrag) {
            const bool lower = iso.m_bHoverLower || iso.m_bDragLower;
            int edgeY = 0;
            if (!edgeDrag && iso.m_nTrackBy)
                edgeY = lower ? bottom : top;
            else
                edgeY = lower ? bottom + 1 : top - 1;
            // The strip reaches two pixels to each side of edgeY and spans the full bar, wider
            // than the marker may be, to show which edge a press would take.
            const QRectF strip(area.left(), edgeY - 2, area.width(), 4);
            p.fillRect(strip, kEdgeStrip);
            p.setPen(QPen(Qt::black, 1.0));
            p.setBrush(Qt::NoBrush);
            p.drawRect(strip);
        }
        if (iso.m_bHoverBand) {
            p.setPen(QPen(Qt::black, 2.0));
            p.setBrush(Qt::NoBrush);
            p.drawRect(marker);
        }
    }
}
