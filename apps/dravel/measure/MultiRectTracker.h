// Selects, moves and resizes one or more measurement objects on a page, keeping them inside the
// image control. The page feeds it its mouse and key events: a press starts a drag (Track),
// moves and the release continue it, Escape or the right button cancel it, so everything else
// the page receives (camera notifications, timers) goes on during a drag.
#pragma once

#include "measure/MRTObject.h"

#include <QPoint>

#include <vector>

class QPainter;
class QWidget;

class CMultiRectTracker {
public:
    enum Style { solidLine = 1, resizeOutside = 16 };
    enum Hit { hitNothing = -1, hitMiddle = 8 };

    CMultiRectTracker() = default;
    CMultiRectTracker(const CMultiRectTracker&) = delete;
    CMultiRectTracker& operator=(const CMultiRectTracker&) = delete;

    // -1 nothing, 0-7 a handle (top-left, top-right, bottom-right, bottom-left, top, right,
    // bottom, left), 8 the body; the first selected object hit becomes m_pHit.
    int HitTest(QPoint point);
    int HitTestHandles(QPoint point);

    // A press: starts a group move (body) or a handle drag. True when a drag started, and also
    // for a handle of an object that cannot be resized (nothing happens then).
    bool Track(QWidget* page, QPoint point);
    // The drag follows the mouse; false when no drag runs.
    bool TrackMouseMove(QPoint point);
    // The left button is released: the drag ends. True when an object's rectangle changed.
    bool TrackRelease(QPoint point);
    // Escape or the right button: a move keeps the positions reached, a resize is undone.
    void TrackCancel();
    bool IsTracking() const { return m_drag != Drag::None; }

    // Outlines (and, with style 17, handles) of the selection; during a drag the dotted outlines
    // of where the objects go.
    void Draw(QPainter& painter) const;
    // Sets the page's cursor for the point; true when it lies on a selected object.
    bool SetCursor(QWidget* page, QPoint point);

    void AddToSelection(CMRTObject* object, const PageRect& limit, int style);
    void ClearSelection();
    const std::vector<CMRTObject*>& Selection() const { return m_arrSelected; }

    PageRect m_rectLimit;
    std::vector<CMRTObject*> m_arrSelected;
    CMRTObject* m_pHit = nullptr;
    int m_nStyle = solidLine | resizeOutside;
    int m_nHandleSize = 5;

private:
    enum class Drag { None, Move, Handle };

    // The base tracker's geometry for one rectangle.
    PageRect TrueRect(const PageRect& r) const;
    PageRect HandleRect(const PageRect& r, int handle) const;
    unsigned HandleMask(const PageRect& r) const;
    int HitTestHandlesOf(const PageRect& r, QPoint point) const;
    int HitTestOf(const PageRect& r, QPoint point) const;
    void StepMove(QPoint point, bool final);
    void StepHandle(QPoint point);
    void EndDrag();

    Drag m_drag = Drag::None;
    QWidget* m_pPage = nullptr;
    QPoint m_ptLast;
    bool m_bMoved = false;
    // Group move: the working copies of the selected rectangles.
    std::vector<PageRect> m_arrSaved;
    // Handle drag: the rectangle, the one before the drag, which edges move and their offsets.
    PageRect m_rectDrag;
    PageRect m_rectBefore;
    int m_nHandle = hitNothing;
    int* m_px = nullptr;
    int* m_py = nullptr;
    int m_xDiff = 0;
    int m_yDiff = 0;
};
