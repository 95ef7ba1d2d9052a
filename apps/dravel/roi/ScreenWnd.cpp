/*
 * Turns mouse and key input on a stretched image into shapes, and paints both. Qt events reach the
 * canvas, which passes them to the manager; the manager converts view positions to image pixels
 * and drives one gesture at a time, either a tracked shape or a rubber band. While a gesture runs,
 * input goes through FeedTrack(), and the ordinary button and key handlers stay out of it. A shape
 * under creation reports back through OnShapeNotify(), which moves it from pending to the list
 * that owns it. The canvas must set its image size and scale before positions can be converted
 * correctly.
 */
#include "roi/ScreenWnd.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace roi {

namespace {
const QColor kNoImage(0, 164, 242);
const QColor kImageBack(0, 69, 102);
const QColor kRubberBand(112, 146, 190);
} // namespace

// ---------------------------------------------------------------- list

void CManagerROI::SetViewRect(const RoiRect& rc) {
    m_rcView = rc;
    qDebug().noquote() << QString::asprintf("\r\nl[%d], t[%d], r[%d], b[%d], w[%d], h[%d]\r\n", rc.left, rc.top,
                                            rc.right, rc.bottom, rc.Width(), rc.Height());
    for (CObjectROI* s : m_listROI)
        s->m_rcView = rc;
}

void CManagerROI::SetFlip(int flip) {
    m_bFlip = flip;
    for (CObjectROI* s : m_listROI)
        s->SetFlip(flip);
}

void CManagerROI::SetMirror(int mirror) {
    m_bMirror = mirror;
    for (CObjectROI* s : m_listROI)
        s->SetMirror(mirror);
}

void CManagerROI::SetTempUnit(int unit) {
    m_nTempUnit = unit;
    for (CObjectROI* s : m_listROI)
        s->SetTempUnit(unit);
}

void CManagerROI::SetScale(float x, float y) {
    m_fScale2X = x, m_fScale2Y = y;
    for (CObjectROI* s : m_listROI)
        s->m_fScale2X = x, s->m_fScale2Y = y;
}

// Undoes the view stretch first, then the shape's own scale, and adds the view offset last. Each
// division is cut to an int separately: with m_fScale2X 2.0, m_fScale1X 1.0 and no offset, client
// x 101 gives 50.5 and so image x 50. The result is not limited to the image.
QPoint CManagerROI::ToImage(QPoint c) const {
    return {int(int(c.x() / m_fScale2X) / m_fScale1X) + m_ptViewOffset.x(),
            int(int(c.y() / m_fScale2Y) / m_fScale1Y) + m_ptViewOffset.y()};
}

// Makes a new shape match the manager's present state. The notify hook, owner, canvas and view
// rectangle are in place before Initialize() runs; the scales, image size and display settings
// follow it, so the manager's values have the last word.
void CManagerROI::Wire(CObjectROI* s) {
    s->m_pfnNotify = &CManagerROI::OnShapeNotify;
    s->m_pOwner = this;
    s->m_hWndCanvas = m_pCanvas;
    s->m_rcView = m_rcView;
    s->Initialize();
    s->m_fScale1X = m_fScale1X, s->m_fScale1Y = m_fScale1Y;
    s->m_fScale2X = m_fScale2X, s->m_fScale2Y = m_fScale2Y;
    s->SetImageSize(m_szImage);
    s->SetViewOffset(m_ptViewOffset);
    s->SetFlip(m_bFlip);
    s->SetMirror(m_bMirror);
    s->SetTempUnit(m_nTempUnit);
    s->SetFont(m_szFontFace, m_nFontSize);
    s->SetTextColor(m_clrText, false);
    s->SetTextOutlineColor(m_clrTextOutline, false);
}

// Returns a wired shape that is not in the list yet, so the caller must append it or delete it. An
// unknown kind gives null.
CObjectROI* CManagerROI::CreateROI(int kind) {
    const RoiClass* cls = RoiClassOfKind(kind);
    if (!cls)
        return nullptr;
    const QRect client = m_pCanvas->rect();
    // The right and bottom edges are exclusive here, unlike QRect::right() and QRect::bottom(): a
    // client 1280 wide starting at 0 gives right 1280, not 1279.
    m_rcView = {client.left(), client.top(), client.left() + client.width(), client.top() + client.height()};
    CObjectROI* s = cls->create();
    Wire(s);
    return s;
}

void CManagerROI::CancelTracking() {
    if (m_pTracked)
        EndShapeTrack();
    if (m_bRubberBand) {
        m_bRubberBand = 0;
        m_pCanvas->Grab(false);
        m_pCanvas->update();
    }
}

bool CManagerROI::DeleteAll() {
    // Must come before the deletes, since m_pTracked may point to a listed shape and
    // EndShapeTrack() still calls into it.
    CancelTracking();
    for (CObjectROI* s : m_listROI)
        delete s;
    m_listROI.clear();
    m_pPressedROI = nullptr;
    return true;
}

bool CManagerROI::RemoveAll() {
    DeleteAll();
    delete m_pNewROI;
    m_pNewROI = nullptr;
    return true;
}

// With done set, the shape joins the list, which owns it from then on, and the pending slot is
// emptied. Otherwise the shape becomes the pending one, still to be completed or dropped.
void CManagerROI::OnShapeNotify(void* owner, CObjectROI* shape, bool done) {
    auto* self = static_cast<CManagerROI*>(owner);
    if (done) {
        if (shape)
            self->m_listROI.push_back(shape);
        self->m_pNewROI = nullptr;
    } else {
        self->m_pNewROI = shape;
    }
}

void CManagerROI::EndShapeTrack() {
    CObjectROI* s = m_pTracked;
    // Cleared before EndTrack() so that a CancelTracking() arriving meanwhile finds no tracked
    // shape and cannot end it twice.
    m_pTracked = nullptr;
    s->EndTrack();
    m_pCanvas->Grab(false);
    // A creation that did not complete leaves no shape.
    if (m_pNewROI) {
        delete m_pNewROI;
        m_pNewROI = nullptr;
    }
    m_pCanvas->update();
}

void CManagerROI::DrawAll(QPainter& painter) {
    for (CObjectROI* s : m_listROI)
        s->Draw(painter);
    if (m_pNewROI)
        m_pNewROI->Draw(painter);
    if (m_bRubberBand) {
        const RoiRect& r = m_rcRubberBand;
        painter.save();
        painter.setPen(QPen(kRubberBand, 2));
        painter.setBrush(QBrush(kRubberBand, Qt::DiagCrossPattern));
        painter.drawRect(QRect(r.left, r.top, r.Width(), r.Height()));
        painter.restore();
    }
}

void CManagerROI::DrawLabels(QPainter& painter) {
    for (CObjectROI* s : m_listROI)
        s->DrawLabel(painter);
    if (m_pNewROI)
        m_pNewROI->DrawLabel(painter);
}

void CManagerROI::OnLButtonDown(Qt::KeyboardModifiers flags, QPoint client) {
    if (m_bReadOnly)
        return;
    m_pCanvas->setFocus(Qt::MouseFocusReason);
    const QPoint p = ToImage(client);
    if (m_nEditMode == 1) {
        m_ptDown = p;
        // A Ctrl press just remembers the shape under the pointer. OnLButtonUp() does the
        // toggling, and only if the button comes up over that same shape.
        if (flags & Qt::ControlModifier) {
            for (CObjectROI* s : m_listROI)
                if (s->HitTest(p)) {
                    m_pPressedROI = s;
                    break;
                }
            return;
        }
        for (CObjectROI* s : m_listROI)
            s->Deselect();
        // The search runs from the front of the list and stops at the first hit, so where shapes
        // overlap the one added earlier gets the press.
        for (CObjectROI* s : m_listROI)
            if (s->HitTest(p)) {
                if (s->OnEditButtonDown(flags, p) && s->IsTracking()) {
                    m_pTracked = s;
                    m_pCanvas->Grab(true);
                }
                m_pCanvas->update();
                return;
            }
        // No shape was hit, so a rubber band starts here as an empty rectangle at the press point.
        m_bRubberBand = 1;
        m_ptBandStart = p;
        m_rcRubberBand = {p.x(), p.y(), p.x(), p.y()};
        m_pCanvas->Grab(true);
        return;
    }
    // The limit is tested before adding: with m_nMaxROI 30, a list of 29 still accepts one more
    // and a list of 30 does not.
    if (m_nEditMode == 2 && int(m_listROI.size()) < m_nMaxROI && m_nCreateKind >= 1 && m_nCreateKind <= 5) {
        CObjectROI* s = RoiClassOfKind(m_nCreateKind)->create();
        Wire(s);
        s->OnCreateButtonDown(flags, p);
        if (s->IsTracking()) {
            m_pTracked = s;
            m_pCanvas->Grab(true);
            return;
        }
        // Refused or ended at once: the shape is the list's only when it completed.
        if (m_pNewROI == s) {
            delete s;
            m_pNewROI = nullptr;
        } else if (std::find(m_listROI.begin(), m_listROI.end(), s) == m_listROI.end()) {
            delete s;
        }
    }
}

void CManagerROI::UpdateRubberBand(QPoint p, bool whole) {
    // Sorting the corners lets the band be dragged in any direction: start (50, 40) and pointer
    // (20, 60) give left 20, top 40, right 50, bottom 60.
    m_rcRubberBand = {std::min(m_ptBandStart.x(), p.x()), std::min(m_ptBandStart.y(), p.y()),
                      std::max(m_ptBandStart.x(), p.x()), std::max(m_ptBandStart.y(), p.y())};
    for (CObjectROI* s : m_listROI) {
        // The selection is rebuilt on each move, so a shape drops out again when the band shrinks
        // away from it.
        s->Deselect();
        if (s->IsInRect(m_rcRubberBand, whole))
            s->Select();
    }
    m_pCanvas->update();
}

QPoint CManagerROI::ToImageInside(QPoint client) const {
    const QPoint p = ToImage(client);
    // Without an image the upper bound would be -1, below the lower bound 0, and std::clamp is
    // undefined for that. With a width of 640, x is held to 0..639.
    if (m_szImage.isEmpty())
        return p;
    return {std::clamp(p.x(), 0, m_szImage.width() - 1), std::clamp(p.y(), 0, m_szImage.height() - 1)};
}

// The rubber band takes precedence over a tracked shape. Shift during a move asks for the
// whole-shape test in IsInRect(). A release ends the band and keeps the selection from the last
// move; other inputs are swallowed. True means the input was consumed, even if the gesture goes
// on, so the caller must not handle it again.
bool CManagerROI::FeedTrack(TrackInput input, QPoint client, Qt::KeyboardModifiers mods) {
    if (m_bRubberBand) {
        if (input == TrackInput::Move) {
            UpdateRubberBand(ToImageInside(client), (mods & Qt::ShiftModifier) != 0);
        } else if (input == TrackInput::Release) {
            m_bRubberBand = 0;
            m_pCanvas->Grab(false);
            m_pCanvas->update();
        }
        return true;
    }
    if (!m_pTracked)
        return false;
    // Completion, WM_ROI_CHANGED and the repaint happen inside the shape's step, in that order.
    if (m_pTracked->TrackEvent(input, ToImageInside(client), mods))
        EndShapeTrack();
    return true;
}

void CManagerROI::OnLButtonUp(Qt::KeyboardModifiers flags, QPoint client) {
    if (m_bReadOnly)
        return;
    const QPoint p = ToImage(client);
    // Ctrl must still be held at release; letting it go first leaves the selection as it was.
    if (m_nEditMode != 1 || !(flags & Qt::ControlModifier))
        return;
    for (CObjectROI* s : m_listROI)
        if (s->HitTest(p)) {
            if (s == m_pPressedROI) {
                if (s->IsSelected())
                    s->Deselect();
                else
                    s->Select();
                m_pCanvas->update();
            }
            m_pPressedROI = nullptr;
            return;
        }
}

void CManagerROI::OnRButtonDown(QPoint) {}

void CManagerROI::OnKeyDown(int key) {
    if (m_nEditMode != 1 || m_bReadOnly)
        return;
    QPoint d;
    switch (key) {
    case Qt::Key_Shift: m_bShiftDown = 1; return;
    case Qt::Key_Control: m_bCtrlDown = 1; return;
    case Qt::Key_Left: d = {-1, 0}; break;
    case Qt::Key_Up: d = {0, -1}; break;
    case Qt::Key_Right: d = {1, 0}; break;
    case Qt::Key_Down: d = {0, 1}; break;
    case Qt::Key_Delete:
        // Ends any gesture first, so that m_pTracked cannot be left pointing to a shape deleted
        // below.
        CancelTracking();
        for (auto it = m_listROI.begin(); it != m_listROI.end();) {
            if ((*it)->IsSelected()) {
                // Forgetting the pressed shape keeps a later release from comparing against a
                // deleted object.
                if (m_pPressedROI == *it)
                    m_pPressedROI = nullptr;
                delete *it;
                it = m_listROI.erase(it);
            } else {
                ++it;
            }
        }
        m_pCanvas->update();
        return;
    default: return;
    }
    // With Shift held the selection moves as a unit: if one selected shape cannot take the step,
    // none moves. Without Shift each selected shape is asked to move on its own.
    if (m_bShiftDown)
        for (CObjectROI* s : m_listROI)
            if (s->IsSelected() && !s->CanMoveBy(d))
                return;
    for (CObjectROI* s : m_listROI)
        if (s->IsSelected())
            s->MoveBy(d);
    m_pCanvas->update();
}

// Does not look at the edit mode, so a Shift or Ctrl noted in mode 1 is cleared even if the mode
// has changed before the key comes up.
void CManagerROI::OnKeyUp(int key) {
    if (m_bReadOnly)
        return;
    if (key == Qt::Key_Shift)
        m_bShiftDown = 0;
    if (key == Qt::Key_Control)
        m_bCtrlDown = 0;
}

// ---------------------------------------------------------------- canvas

CScreenWnd::CScreenWnd(QWidget* parent) : QWidget(parent), m_managerROI(this) {
    setFocusPolicy(Qt::ClickFocus);
    // Delivers moves with no button held too, which a gesture needs if it outlives the first
    // button release.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
}

CScreenWnd::~CScreenWnd() {
    // Done here while the canvas is still whole, because cancelling a gesture calls Grab() and
    // update() on it. The manager's own destructor then finds nothing left to free.
    m_managerROI.RemoveAll();
}

// The scale is view size over image size: 640x480 shown in 1280x960 gives 2.0 on both axes. With
// no image it is 1.0, which avoids dividing by zero.
void CScreenWnd::UpdateView() {
    const QRect c = rect();
    m_rcView = {0, 0, c.width(), c.height()};
    m_managerROI.SetViewRect(m_rcView);
    if (m_nImageWidth == 0 || m_nImageHeight == 0)
        m_fScaleX = m_fScaleY = 1.0f;
    else
        m_fScaleX = float(c.width()) / float(m_nImageWidth), m_fScaleY = float(c.height()) / float(m_nImageHeight);
    m_managerROI.SetScale(m_fScaleX, m_fScaleY);
}

void CScreenWnd::SetImageSize(unsigned width, unsigned height) {
    // A running gesture holds points of the old image, so it ends before the size changes.
    m_managerROI.CancelTracking();
    m_nImageWidth = width, m_nImageHeight = height;
    m_image = width && height ? QImage(int(width), int(height), QImage::Format_RGB32) : QImage();
    if (!m_image.isNull())
        std::memset(m_image.bits(), 0xFF, std::size_t(m_image.sizeInBytes()));
    // Four bytes per pixel, with no row padding in this format: 640x480 gives 1228800. Zero
    // doubles as the no-image mark that ImageBits() and paintEvent() test.
    m_nImageBytes = m_image.isNull() ? 0 : int(width * height * 4);
    UpdateView();
    // The manager just stores this for shapes wired later, so the listed ones are told in the loop
    // below.
    m_managerROI.SetImageSize(ImageSize());
    for (CObjectROI* s : m_managerROI.Shapes())
        s->SetImageSize(ImageSize());
    m_managerROI.SetFlip(m_bFlip);
    m_managerROI.SetMirror(m_bMirror);
    m_managerROI.SetTempUnit(m_nTempUnit);
    update();
}

// Hands the shape over to the manager's list, which deletes it later. It is not wired here;
// CreateROI() has done that for shapes it made. A null is skipped and still returns true.
bool CScreenWnd::AddROI(CObjectROI* shape) {
    if (shape)
        m_managerROI.Append(shape);
    update();
    return true;
}

void CScreenWnd::Grab(bool on) {
    // Qt lets only a visible widget grab the mouse. Releasing is limited to a grab this canvas
    // holds, so another widget's grab is left alone.
    if (on && isVisible())
        grabMouse();
    else if (!on && QWidget::mouseGrabber() == this)
        releaseMouse();
}

bool CScreenWnd::event(QEvent* e) {
    if (e->type() == kRoiChangedEvent) {
        // The event counts as handled even when no callback is set.
        if (m_onRoiChanged)
            m_onRoiChanged();
        return true;
    }
    return QWidget::event(e);
}

void CScreenWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_nImageBytes == 0) {
        painter.fillRect(rect(), kNoImage);
        return;
    }
    painter.setClipRect(QRect(m_rcView.left + 2, m_rcView.top + 2, m_rcView.Width() - 4, m_rcView.Height() - 4));
    // Shapes work in image pixels: they are drawn at image size, then stretched with the image. Their
    // labels are painted after, in view pixels, so the text keeps its size at any scale.
    QImage back(m_image.size(), QImage::Format_RGB32);
    back.fill(kImageBack);
    {
        // The inner block ends this painter before the finished image is drawn to the widget.
        QPainter bp(&back);
        bp.drawImage(0, 0, m_image);
        m_managerROI.DrawAll(bp);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(rect(), back);
    m_managerROI.DrawLabels(painter);
    if (hasFocus()) {
        painter.setPen(QPen(QColor(0, 255, 255), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void CScreenWnd::resizeEvent(QResizeEvent*) {
    UpdateView();
}

void CScreenWnd::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (m_managerROI.IsTracking()) {
        // Inside a gesture only the right button speaks (it ends a polygon or cancels a spot).
        if (e->button() == Qt::RightButton)
            m_managerROI.FeedTrack(TrackInput::RightPress, p, e->modifiers());
        return;
    }
    if (e->button() == Qt::LeftButton) {
        // Tool 0 edits and tools 1 to 5 create that kind of shape; another value leaves the mode
        // as it was.
        if (m_nTool == 0)
            m_managerROI.m_nEditMode = 1;
        else if (m_nTool >= 1 && m_nTool <= 5)
            m_managerROI.m_nCreateKind = m_nTool, m_managerROI.m_nEditMode = 2;
        m_managerROI.OnLButtonDown(e->modifiers(), p);
    } else if (e->button() == Qt::RightButton) {
        m_managerROI.OnRButtonDown(p);
    }
}

void CScreenWnd::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint p = e->position().toPoint();
    // A release that belongs to a gesture stops here; otherwise it could also toggle a selection
    // in OnLButtonUp().
    if (m_managerROI.FeedTrack(TrackInput::Release, p, e->modifiers()))
        return;
    m_managerROI.OnLButtonUp(e->modifiers(), p);
}

// Qt sends this in place of the second press, so outside a gesture a double click does nothing
// more than its first click did.
void CScreenWnd::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        m_managerROI.FeedTrack(TrackInput::DoubleClick, e->position().toPoint(), e->modifiers());
}

void CScreenWnd::mouseMoveEvent(QMouseEvent* e) {
    m_managerROI.FeedTrack(TrackInput::Move, e->position().toPoint(), e->modifiers());
}

void CScreenWnd::keyPressEvent(QKeyEvent* e) {
    // Keeps Delete and the arrow keys from changing shapes in mid-gesture. The rubber band is
    // unaffected, as it reads Shift from the mouse event's modifiers.
    if (m_managerROI.IsTracking())
        return;
    m_managerROI.OnKeyDown(e->key());
}

void CScreenWnd::keyReleaseEvent(QKeyEvent* e) {
    m_managerROI.OnKeyUp(e->key());
}

void CScreenWnd::focusOutEvent(QFocusEvent* e) {
    // A popup taking focus while the grab holds (none here) is the only focus change a gesture survives.
    if (e->reason() != Qt::PopupFocusReason)
        m_managerROI.CancelTracking();
    QWidget::focusOutEvent(e);
}

void CScreenWnd::hideEvent(QHideEvent* e) {
    m_managerROI.CancelTracking();
    QWidget::hideEvent(e);
}

} // namespace roi
