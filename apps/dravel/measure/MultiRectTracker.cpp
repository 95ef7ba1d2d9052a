/*
 * Turns mouse positions into moves of the whole selection or a resize of one object. Track
 * hit-tests the press and chooses the kind of drag, TrackMouseMove advances it, and TrackRelease
 * or TrackCancel ends it through EndDrag. Meanwhile only working copies change (m_arrSaved for a
 * move, m_rectDrag for a resize), and Draw shows them dotted; the objects' own rectangles are
 * written when the drag ends. The same handle numbers 0 to 7 run through the geometry, the hit
 * tests, the edge choice and the cursor table.
 */
#include "measure/MultiRectTracker.h"

#include <QCursor>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

// Where each handle sits: the edges it starts from, whether it steps back by its size, and
// whether it is centred on the edge.
struct HandleInfo {
    bool right;
    bool bottom;
    int handleX;
    int handleY;
    int centerX;
    int centerY;
};
// The index is the hit number and also the bit in HandleMask. Track and the cursor table in
// SetCursor depend on this order, so a change here must be made there too.
constexpr HandleInfo kHandles[8] = {
    {false, false, 0, 0, 0, 0}, // top-left
    {true, false, -1, 0, 0, 0}, // top-right
    {true, true, -1, -1, 0, 0}, // bottom-right
    {false, true, 0, -1, 0, 0}, // bottom-left
    {false, false, 0, 0, 1, 0}, // top
    {true, false, -1, 0, 0, 1}, // right
    {false, true, 0, -1, 1, 0}, // bottom
    {false, false, 0, 0, 0, 1}, // left
};

} // namespace

// The outermost rectangle that can be hit, used as a quick rejection before single handles are
// tried. With style 17 and handle size 5, {10, 10, 50, 40} grows by 4 + 1 to {5, 5, 55, 45}.
PageRect CMultiRectTracker::TrueRect(const PageRect& r) const {
    int inflate = 0;
    if (m_nStyle & resizeOutside)
        inflate += m_nHandleSize - 1;
    if (m_nStyle & solidLine)
        ++inflate;
    return r.Inflate(inflate);
}

PageRect CMultiRectTracker::HandleRect(const PageRect& r, int handle) const {
    PageRect t = r;
    if (m_nStyle & solidLine)
        t = t.Inflate(1);
    const int size = m_nHandleSize;
    if (m_nStyle & resizeOutside)
        t = t.Inflate(size - 1);
    const HandleInfo& info = kHandles[handle];
    PageRect h;
    // Starts at the chosen edge, steps back by one handle size for right and bottom edges, and
    // adds half the free length for centred handles. If t is {5, 5, 55, 45} and size is 5, the
    // top-right handle starts at x = 55 - 5 = 50, and the top one at 5 + 45 / 2 = 27.
    h.left = (info.right ? t.right : t.left) + size * info.handleX + info.centerX * (t.Width() - size) / 2;
    h.top = (info.bottom ? t.bottom : t.top) + size * info.handleY + info.centerY * (t.Height() - size) / 2;
    h.right = h.left + size;
    h.bottom = h.top + size;
    return h;
}

unsigned CMultiRectTracker::HandleMask(const PageRect& r) const {
    // The four corners are present at any size. Bits 4 and 6 (top and bottom) need width, bits 5
    // and 7 (right and left) need height, so that middle handles do not crowd the corners. With
    // handle size 5 a side must be at least 20 long, since 20 - 15 > 4.
    unsigned mask = 0x0F;
    const int size = m_nHandleSize * 3;
    if (std::abs(r.Width()) - size > 4)
        mask |= 0x50;
    if (std::abs(r.Height()) - size > 4)
        mask |= 0xA0;
    return mask;
}

int CMultiRectTracker::HitTestHandlesOf(const PageRect& r, QPoint point) const {
    if (!TrueRect(r).Contains(point.x(), point.y()))
        return hitNothing;
    const unsigned mask = HandleMask(r);
    // Handles are tried before the body, and corners before the middles, so the lower number wins
    // where two overlap.
    for (int i = 0; i < 8; ++i) {
        if ((mask & (1u << i)) && HandleRect(r, i).Contains(point.x(), point.y()))
            return i;
    }
    // Between the outside handles but off the outline: nothing.
    const PageRect body = (m_nStyle & solidLine) ? r.Inflate(1) : r;
    return body.Contains(point.x(), point.y()) ? hitMiddle : hitNothing;
}

// Without resizeOutside the whole rectangle counts as body. Track does not use this test but the
// handle test directly, whatever the style.
int CMultiRectTracker::HitTestOf(const PageRect& r, QPoint point) const {
    if (!TrueRect(r).Contains(point.x(), point.y()))
        return hitNothing;
    return (m_nStyle & resizeOutside) ? HitTestHandlesOf(r, point) : hitMiddle;
}

int CMultiRectTracker::HitTest(QPoint point) {
    // Objects are tried in the order they were selected. On a miss m_pHit keeps its earlier value.
    for (CMRTObject* object : m_arrSelected) {
        const int hit = HitTestOf(object->m_rect, point);
        if (hit != hitNothing) {
            m_pHit = object;
            return hit;
        }
    }
    return hitNothing;
}

int CMultiRectTracker::HitTestHandles(QPoint point) {
    for (CMRTObject* object : m_arrSelected) {
        const int hit = HitTestHandlesOf(object->m_rect, point);
        if (hit != hitNothing) {
            m_pHit = object;
            return hit;
        }
    }
    return hitNothing;
}

bool CMultiRectTracker::Track(QWidget* page, QPoint point) {
    // A second press during a drag is refused, so the working copies of the running drag are not
    // replaced.
    if (m_arrSelected.empty() || m_drag != Drag::None)
        return false;
    const int hit = HitTestHandles(point);
    if (hit == hitNothing)
        return false;
    m_pPage = page;
    m_ptLast = point;
    m_bMoved = false;
    if (hit == hitMiddle) {
        // The copies lie in the same order as m_arrSelected; the end of the drag pairs them by
        // index, so the selection must not be reordered in between.
        m_arrSaved.clear();
        for (const CMRTObject* object : m_arrSelected)
            m_arrSaved.push_back(object->m_rect);
        m_drag = Drag::Move;
        return true;
    }
    if (!m_pHit->m_bResizable)
        return true;
    // Resizing applies to one object, so the rest of the group is dropped from the selection and
    // stays so after the drag.
    m_arrSelected.assign(1, m_pHit);
    m_rectDrag = m_pHit->m_rect;
    m_rectBefore = m_rectDrag;
    m_nHandle = hit;
    // m_px and m_py point at the edges of m_rectDrag that follow the mouse. A corner handle sets
    // both, a middle handle one; null means that axis stays fixed.
    m_px = nullptr;
    m_py = nullptr;
    if (hit == 0 || hit == 3 || hit == 7)
        m_px = &m_rectDrag.left;
    if (hit == 1 || hit == 2 || hit == 5)
        m_px = &m_rectDrag.right;
    if (hit == 0 || hit == 1 || hit == 4)
        m_py = &m_rectDrag.top;
    if (hit == 2 || hit == 3 || hit == 6)
        m_py = &m_rectDrag.bottom;
    // Keeps the distance between the mouse and the edge from the press, so the edge does not jump
    // to the pointer on the first step. Pressed at x = 52 with the edge at 50, a move to 60 puts
    // the edge at 58.
    m_xDiff = m_px ? point.x() - *m_px : 0;
    m_yDiff = m_py ? point.y() - *m_py : 0;
    m_drag = Drag::Handle;
    return true;
}

void CMultiRectTracker::StepMove(QPoint point, bool final) {
    // The offset is taken from the previous position, not from the press, because the copies
    // themselves advance with each step.
    const int dx = point.x() - m_ptLast.x();
    const int dy = point.y() - m_ptLast.y();
    // Each object is tested on its own: one that would leave the limit skips the step while the
    // others go on, so their spacing can change.
    for (PageRect& saved : m_arrSaved) {
        const PageRect candidate = saved.Offset(dx, dy);
        const bool inside = candidate.left >= m_rectLimit.left && candidate.right <= m_rectLimit.right &&
                            candidate.top >= m_rectLimit.top && candidate.bottom <= m_rectLimit.bottom;
        if (!inside)
            continue;
        // The final step from TrackRelease does not set the flag, so a press and release without a
        // move in between reports no change.
        if (!(candidate == saved) && !final)
            m_bMoved = true;
        saved = candidate;
    }
    // Always advances, so an object held at the limit does not catch up later.
    m_ptLast = point;
}

void CMultiRectTracker::StepHandle(QPoint point) {
    if (m_px)
        *m_px = point.x() - m_xDiff;
    if (m_py)
        *m_py = point.y() - m_yDiff;
    // Minimum size of two handles; the rectangle never turns inside out.
    const int minimum = m_nHandleSize * 2;
    // The edge being dragged gives way and the opposite one stays. With handle size 5 and right =
    // 50, a left edge dragged to 45 is set back to 40.
    if (m_px && m_rectDrag.Width() < minimum) {
        if (m_px == &m_rectDrag.left)
            m_rectDrag.left = m_rectDrag.right - minimum;
        else
            m_rectDrag.right = m_rectDrag.left + minimum;
    }
    if (m_py && m_rectDrag.Height() < minimum) {
        if (m_py == &m_rectDrag.top)
            m_rectDrag.top = m_rectDrag.bottom - minimum;
        else
            m_rectDrag.bottom = m_rectDrag.top + minimum;
    }
    // The limit is applied after the minimum size, so where the two conflict the limit has the
    // last word.
    if (m_rectDrag.left < m_rectLimit.left)
        m_rectDrag.left = m_rectLimit.left;
    if (m_rectDrag.right > m_rectLimit.right)
        m_rectDrag.right = m_rectLimit.right - 1;
    if (m_rectDrag.top < m_rectLimit.top)
        m_rectDrag.top = m_rectLimit.top;
    if (m_rectDrag.bottom > m_rectLimit.bottom)
        m_rectDrag.bottom = m_rectLimit.bottom - 1;
    if (!(m_rectDrag == m_rectBefore))
        m_bMoved = true;
}

bool CMultiRectTracker::TrackMouseMove(QPoint point) {
    if (m_drag == Drag::Move)
        StepMove(point, false);
    else if (m_drag == Drag::Handle)
        StepHandle(point);
    else
        return false;
    if (m_pPage)
        m_pPage->update();
    return true;
}

bool CMultiRectTracker::TrackRelease(QPoint point) {
    bool changed = false;
    if (m_drag == Drag::Move) {
        StepMove(point, true);
        if (m_bMoved) {
            for (std::size_t i = 0; i < m_arrSelected.size() && i < m_arrSaved.size(); ++i)
                m_arrSelected[i]->m_rect = m_arrSaved[i];
        }
        changed = m_bMoved;
    } else if (m_drag == Drag::Handle) {
        StepHandle(point);
        // Compares with the rectangle before the drag rather than trusting m_bMoved, which stays
        // set even if the edge was dragged back to its start.
        changed = !(m_rectDrag == m_rectBefore);
        if (changed)
            m_pHit->m_rect = m_rectDrag;
    }
    EndDrag();
    return changed;
}

void CMultiRectTracker::TrackCancel() {
    // Only a move is written back. A resize lives in m_rectDrag alone, so ending the drag without
    // copying it is the undo.
    if (m_drag == Drag::Move && m_bMoved) {
        for (std::size_t i = 0; i < m_arrSelected.size() && i < m_arrSaved.size(); ++i)
            m_arrSelected[i]->m_rect = m_arrSaved[i];
    }
    EndDrag();
}

// The drag state is cleared before update(), so the repaint no longer shows dotted outlines.
// m_pHit and the selection survive.
void CMultiRectTracker::EndDrag() {
    m_drag = Drag::None;
    m_arrSaved.clear();
    m_bMoved = false;
    m_px = nullptr;
    m_py = nullptr;
    if (m_pPage)
        m_pPage->update();
    m_pPage = nullptr;
}

void CMultiRectTracker::Draw(QPainter& painter) const {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (const CMRTObject* object : m_arrSelected) {
        const PageRect& r = object->m_rect;
        if (m_nStyle & solidLine) {
            const PageRect outline = r.Inflate(1);
            painter.setPen(QPen(Qt::black, 1));
            // A one-pixel pen draws a rectangle one pixel wider and higher than its QRect, hence
            // the - 1.
            painter.drawRect(QRect(outline.left, outline.top, outline.Width() - 1, outline.Height() - 1));
        }
        if (m_nStyle & resizeOutside) {
            const unsigned mask = HandleMask(r);
            for (int i = 0; i < 8; ++i) {
                if (mask & (1u << i))
                    painter.fillRect(HandleRect(r, i).ToQRect(), Qt::black);
            }
        }
    }
    std::vector<PageRect> dragged;
    if (m_drag == Drag::Move && m_bMoved)
        dragged = m_arrSaved;
    else if (m_drag == Drag::Handle && m_bMoved)
        dragged.push_back(m_rectDrag);
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    for (const PageRect& r : dragged)
        painter.drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
    painter.restore();
}

bool CMultiRectTracker::SetCursor(QWidget* page, QPoint point) {
    for (const CMRTObject* object : m_arrSelected) {
        const int hit = HitTestOf(object->m_rect, point);
        if (hit == hitNothing)
            continue;
        static constexpr Qt::CursorShape kShapes[9] = {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor,
                                                       Qt::SizeBDiagCursor, Qt::SizeVerCursor,   Qt::SizeHorCursor,
                                                       Qt::SizeVerCursor,   Qt::SizeHorCursor,   Qt::SizeAllCursor};
        // The hit number indexes the table directly: 0 to 7 give the resize arrows and 8 the move
        // cursor. The miss value -1 has been skipped above.
        page->setCursor(kShapes[hit]);
        return true;
    }
    return false;
}

// Style and limit belong to the tracker, not to the object, so the last call sets them for the
// whole selection. The pointer is not owned and must stay valid until ClearSelection.
void CMultiRectTracker::AddToSelection(CMRTObject* object, const PageRect& limit, int style) {
    m_nStyle = style;
    m_arrSelected.push_back(object);
    m_pHit = object;
    m_rectLimit = limit;
}

void CMultiRectTracker::ClearSelection() {
    // A page that rebuilds its objects clears the selection first; a drag of them ends unwritten.
    m_drag = Drag::None;
    m_arrSaved.clear();
    m_bMoved = false;
    m_pPage = nullptr;
    m_arrSelected.clear();
    m_pHit = nullptr;
}
