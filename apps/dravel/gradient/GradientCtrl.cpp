/*
 * A widget that shows a gradient and lets the user select, move and delete its pegs by mouse and
 * keyboard. The selection is a peg index or one of CGradient's negative indices; a move can
 * re-sort the pegs, so the index SetPeg returns must replace the old selection. Geometry, drawing
 * and tips are left to the implementation object, and changes are told through two optional
 * callbacks. Creating a peg or editing one is only requested there: the control itself adds no
 * peg.
 */
#include "gradient/GradientCtrl.h"

#include "gradient/GradientCtrlImpl.h"

#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {
// Farther than this across the bar, a dragged peg goes back to where the drag began.
constexpr int kSpringBack = 200;
} // namespace

CGradientCtrl::CGradientCtrl(QWidget* parent) : QWidget(parent), m_pImpl(std::make_unique<CGradientCtrlImpl>(this)) {
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear the background before painting, so paintEvent must cover the whole widget,
    // which its filled buffer does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
}

// Defined here, where CGradientCtrlImpl is a complete type, because the unique_ptr has to delete
// it.
CGradientCtrl::~CGradientCtrl() = default;

// Keeps the peg's colour and follows it to its new index. It sends nothing; keyPressEvent notifies
// after the call.
int CGradientCtrl::MoveSelected(float pos) {
    if (m_nSelected < 0 || m_nSelected >= m_gradient.GetPegCount())
        return CGradient::PEG_NONE;
    m_nSelected = m_gradient.SetPeg(m_nSelected, m_gradient.GetPeg(m_nSelected).m_clrColour, pos);
    update();
    return m_nSelected;
}

void CGradientCtrl::DeleteSelected() {
    if (m_nSelected < 0 || m_nSelected >= m_gradient.GetPegCount())
        return;
    // Copied before the removal, since the notification below still has to describe the peg.
    const CPeg removed = m_gradient.GetPeg(m_nSelected);
    const int old = m_nSelected;
    m_gradient.RemovePeg(old);
    // The selection goes to the peg before: deleting peg 2 selects 1, deleting peg 0 selects the
    // start square.
    m_nSelected = old - 1 < 0 ? CGradient::PEG_START : old - 1;
    update();
    // Sent once the gradient and the selection are up to date, so a handler that reads the control
    // sees the new state. The index given here is the one the peg had before it was removed.
    SendPeg(GRADIENT_PEGREMOVED, removed, old);
    SendPeg(GRADIENT_SELCHANGE, m_gradient.GetPeg(m_nSelected), m_nSelected);
    SendPeg(GRADIENT_CHANGED, m_pImpl->m_pegNull, CGradient::PEG_NONE);
}

void CGradientCtrl::EnableTips(bool on) {
    m_bShowTips = on;
    m_pImpl->ActivateTips(on);
    // paintEvent skips the rebuild while tips are off, so the tip areas may be out of date when
    // they are turned on again.
    if (on)
        m_pImpl->RebuildTooltips();
}

void CGradientCtrl::ShowPegSide(int side, bool on) {
    (side == 0 ? m_pImpl->m_bPegsLeftBottom : m_pImpl->m_bPegsRightTop) = on;
}

bool CGradientCtrl::IsPegSideShown(int side) const {
    return side == 0 ? m_pImpl->m_bPegsLeftBottom : m_pImpl->m_bPegsRightTop;
}

CPeg CGradientCtrl::SelectedPeg() const {
    // GetPeg would answer PEG_NONE with the background peg, so "nothing selected" is turned into
    // the null peg here.
    return m_nSelected == CGradient::PEG_NONE ? m_pImpl->m_pegNull : m_gradient.GetPeg(m_nSelected);
}

void CGradientCtrl::SendPeg(int code, const CPeg& peg, int index) {
    if (onPegNotify)
        onPegNotify(NMGRADIENTPEG{code, peg, index});
}

void CGradientCtrl::SendCreate(float pos, COLORREF colour) {
    if (onCreateNotify)
        onCreateNotify(NMGRADIENTCREATE{GRADIENT_CREATEPEG, pos, colour});
}

bool CGradientCtrl::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = m_pImpl->TipAt(help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        // Handled in both cases, so that QWidget's own tooltip handling does not run.
        return true;
    }
    return QWidget::event(event);
}

void CGradientCtrl::paintEvent(QPaintEvent*) {
    // Drawn whole on a back buffer, then shown at once.
    QImage buffer(size(), QImage::Format_RGB32);
    buffer.fill(Qt::white);
    {
        // The inner block ends this painter before the buffer is drawn on the widget.
        QPainter dc(&buffer);
        m_pImpl->Draw(dc);
    }
    QPainter(this).drawImage(0, 0, buffer);
    // Peg moves and deletions end in a repaint, so rebuilding here keeps the tip areas in step
    // with the pegs.
    if (m_bShowTips)
        m_pImpl->RebuildTooltips();
}

int CGradientCtrl::HitTest(QPoint point) const {
    int hit = CGradient::PEG_NONE;
    const bool side0 = m_pImpl->m_bPegsLeftBottom, side1 = m_pImpl->m_bPegsRightTop;
    const std::vector<int> offsets = m_pImpl->PegOffsets();
    // Stops at the first peg hit, so the lower index wins where squares overlap. A side that is
    // not shown cannot be hit.
    for (int i = 0; i < m_gradient.GetPegCount() && hit == CGradient::PEG_NONE; ++i) {
        const int offset = offsets[static_cast<std::size_t>(i)];
        if ((side0 && m_pImpl->GetPegRect(i, 0, offset).contains(point)) ||
            (side1 && m_pImpl->GetPegRect(i, 1, offset).contains(point)))
            hit = i;
    }
    // The end squares are tested after the pegs and win over them.
    for (int side : {1, 0}) {
        if (!(side == 0 ? side0 : side1))
            continue;
        // Later hits replace earlier ones: the end square wins over the start square on one side,
        // and side 0 wins over side 1.
        if (m_pImpl->GetPegRect(CGradient::PEG_START, side).contains(point))
            hit = CGradient::PEG_START;
        if (m_pImpl->GetPegRect(CGradient::PEG_END, side).contains(point))
            hit = CGradient::PEG_END;
    }
    return hit;
}

// Gives the coordinate along the bar. On a horizontal bar pressed at (50, 10), a pointer at (80,
// 210) gives 80, but at (80, 211) it is 201 pixels off and gives 50 again.
int CGradientCtrl::DragCoordinate(QPoint point) const {
    if (m_pImpl->IsVertical())
        return std::abs(point.x() - m_ptMouseDown.x()) > kSpringBack ? m_ptMouseDown.y() : point.y();
    return std::abs(point.y() - m_ptMouseDown.y()) > kSpringBack ? m_ptMouseDown.x() : point.x();
}

void CGradientCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_nLastDragPos = -1;
    setFocus(Qt::MouseFocusReason);
    // DragCoordinate measures from this point, so it must be set before any move or double click
    // is handled.
    m_ptMouseDown = event->position().toPoint();
    m_bDragging = true;
    m_nSelected = HitTest(m_ptMouseDown);
    update();
    // Sent for a press on empty space as well, with the null peg and PEG_NONE.
    SendPeg(GRADIENT_SELCHANGE, SelectedPeg(), m_nSelected);
}

void CGradientCtrl::mouseMoveEvent(QMouseEvent* event) {
    // The start and end squares have negative indices, so they can be selected but not dragged.
    if (!m_bDragging || !(event->buttons() & Qt::LeftButton) || m_nSelected < 0 ||
        m_nSelected >= m_gradient.GetPegCount())
        return;
    const QPoint point = event->position().toPoint();
    const int coordinate = DragCoordinate(point);
    // Dragging a peg past a neighbour changes its index; storing the result keeps the drag on the
    // same peg.
    m_nSelected =
        m_gradient.SetPeg(m_nSelected, m_gradient.GetPeg(m_nSelected).m_clrColour, m_pImpl->PixelToPos(coordinate));
    update();
    m_nLastDragPos = coordinate;
    const CPeg moved = m_gradient.GetPeg(m_nSelected);
    if (m_bShowTips) {
        // The tip moves 11 pixels further out for each step of the peg's offset.
        const int indent = 11 * m_pImpl->GetPegOffset(m_nSelected);
        const int W = m_pImpl->GetBarThickness();
        const QPoint at = m_pImpl->IsVertical() ? QPoint(W + indent - 7, point.y() - 8)
                                                : QPoint(point.x() - 8, height() - indent - W - 7);
        m_pImpl->ShowTrackingTip(
            mapToGlobal(at), CGradientCtrlImpl::ExpandTipTags(CGradientCtrlImpl::GetTipLine(m_strTipFormat, 0), moved));
    }
    SendPeg(GRADIENT_PEGMOVING, moved, m_nSelected);
    SendPeg(GRADIENT_CHANGED, moved, m_nSelected);
}

void CGradientCtrl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_bDragging = false;
    // A plain click on a peg or an end square gets here too, so these notifications do not prove
    // that the position changed.
    if (m_nSelected != CGradient::PEG_NONE) {
        update();
        m_pImpl->DestroyTrackingTip();
        const CPeg peg = SelectedPeg();
        SendPeg(GRADIENT_PEGMOVED, peg, m_nSelected);
        SendPeg(GRADIENT_CHANGED, peg, m_nSelected);
    }
}

void CGradientCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // Qt delivers a press before the double click, so m_ptMouseDown already holds the place of
    // this click.
    const float pos = m_pImpl->PixelToPos(DragCoordinate(point));
    const int hit = HitTest(point);
    if (hit != CGradient::PEG_NONE) {
        m_nSelected = hit;
        update();
        SendPeg(GRADIENT_EDITPEG, m_gradient.GetPeg(hit), hit);
    } else {
        // Offers the colour the gradient has at that position; adding the peg is up to the
        // handler.
        SendCreate(pos, m_gradient.ColourAt(pos));
    }
}

void CGradientCtrl::keyPressEvent(QKeyEvent* event) {
    const int n = m_gradient.GetPegCount();
    const bool onPeg = m_nSelected >= 0 && m_nSelected < n;
    const bool onAny = onPeg || m_nSelected == CGradient::PEG_START || m_nSelected == CGradient::PEG_END;
    // 0 is only a filler when no peg is selected, as the target worked out from it is then not
    // used.
    const float current = onPeg ? m_gradient.GetPeg(m_nSelected).m_fPos : 0.0f;
    // Where a position key moves the selected peg.
    std::optional<float> target;
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (onPeg)
            DeleteSelected();
        break;
    case Qt::Key_Tab:
        // Tab goes round from the start square through the pegs in order to the end square and
        // back to the start. With no pegs it changes between the two squares.
        if (m_nSelected >= CGradient::PEG_START && m_nSelected < n) {
            if (m_nSelected == CGradient::PEG_START)
                m_nSelected = n > 0 ? 0 : CGradient::PEG_END;
            else if (m_nSelected == CGradient::PEG_END || m_nSelected == CGradient::PEG_NONE)
                m_nSelected = CGradient::PEG_START;
            else
                m_nSelected = m_nSelected + 1 < n ? m_nSelected + 1 : CGradient::PEG_END;
            update();
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (onAny)
            SendPeg(GRADIENT_EDITPEG, m_gradient.GetPeg(m_nSelected), m_nSelected);
        break;
    // The page keys move by a tenth of the bar and the arrows by a fortieth, held within 0 to 1.
    case Qt::Key_PageUp: target = std::max(current - 0.1f, 0.0f); break;
    case Qt::Key_PageDown: target = std::min(current + 0.1f, 1.0f); break;
    case Qt::Key_End: target = 1.0f; break;
    case Qt::Key_Home: target = 0.0f; break;
    case Qt::Key_Left:
    case Qt::Key_Up: target = std::max(current - 0.025f, 0.0f); break;
    case Qt::Key_Right:
    case Qt::Key_Down: target = std::min(current + 0.025f, 1.0f); break;
    case Qt::Key_Insert:
        if (onAny) {
            // Proposes a new peg with the position and colour of the selected one; an end square
            // can serve as the pattern too.
            const CPeg peg = m_gradient.GetPeg(m_nSelected);
            SendCreate(peg.m_fPos, peg.m_clrColour);
        }
        break;
    // Returns before the accept below, so keys the control does not use can travel on to the
    // parent.
    default: QWidget::keyPressEvent(event); return;
    }
    // Position keys have no effect on the end squares, whose places are fixed.
    if (target && onPeg) {
        const int index = MoveSelected(*target);
        const CPeg peg = m_gradient.GetPeg(index);
        SendPeg(GRADIENT_PEGMOVED, peg, index);
        SendPeg(GRADIENT_CHANGED, peg, index);
    }
    // The keys of the control stay with it: no default button, no focus change.
    event->accept();
}

// Qt asks this before it passes Tab on as a key press; false keeps the focus here and lets
// keyPressEvent use Tab to step through the pegs.
bool CGradientCtrl::focusNextPrevChild(bool) {
    return false;
}
