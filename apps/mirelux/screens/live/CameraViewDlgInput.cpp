// Mouse, keys and cursor of the live screen.
#include "CameraViewDlg.h"

#include "config/ConfigMan.h"
#include "config/ScrOptionInfo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

QPoint CCameraViewDlg::ImagePointOf(QPoint point) const
{
    if (!m_pOption || m_pOption->m_fSx == 0 || m_pOption->m_fSy == 0)
        return point;
    const _scr_option_info_& o = *m_pOption;
    if (m_manager.GetZoomImage(m_nScreenIdx) && o.m_fZx != 0 && o.m_fZy != 0) {
        const float rx = o.m_fNx, ry = o.m_fNy;
        return QPoint(int((point.x() / o.m_fZx + o.m_ptZoomOrigin.x()) * rx / o.m_fSx),
                      int((point.y() / o.m_fZy + o.m_ptZoomOrigin.y()) * ry / o.m_fSy));
    }
    return QPoint(int(point.x() / o.m_fSx), int(point.y() / o.m_fSy));
}

bool CCameraViewDlg::IsBusy() const
{
    return m_colorBar.IsBusy() || m_levelSpan.IsDragging() || m_bRubberBand;
}

void CCameraViewDlg::mouseMoveEvent(QMouseEvent* ev)
{
    const QPoint point = ev->position().toPoint();
    const bool connected = m_camera.m_bConnected.load();
    if (connected) {
        m_bIconHover = m_rcCaptionIcon.contains(point) ? 1 : 0;
        m_bIconDisabled = 0;
        if (m_bIconCaptured) {
            m_bIconPressed = m_bIconHover;
            m_bIconHover = 1;
            update();
            return;
        }
    }
    const int state = m_nScreenState.load();
    if (state == 3 || state == 4 || state == 5) {
        m_bReconnectHover = m_rcReconnect.contains(point) ? 1 : 0;
        if (!m_bReconnectHover)
            m_bReconnectPressed = 0;
        UpdateCursor();
        update();
        return;
    }
    if (!connected)
        return;
    if (m_bPanelsShown) {
        m_colorBar.OnMouseMove(point);
        m_levelSpan.OnMouseMove(point);
    }
    if (m_bRubberBand)
        m_ptRubberCurrent = ImagePointOf(point);
    UpdateCursor();
    update();
    QWidget::mouseMoveEvent(ev);
}

void CCameraViewDlg::mousePressEvent(QMouseEvent* ev)
{
    const QPoint point = ev->position().toPoint();
    if (ev->button() == Qt::RightButton) {
        // Only a streaming screen toggles its panels, and not on the panels themselves.
        if (m_camera.m_bConnected.load() && m_nScreenState.load() == 2) {
            if (!IsPointInPanels(point) && m_colorBar.m_nNewIdx == -1) {
                TogglePanels();
                update();
            }
            m_colorBar.OnRButtonDown(point);
        }
        QWidget::mousePressEvent(ev);
        return;
    }
    if (ev->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(ev);
        return;
    }
    if (m_bIconHover) {
        m_bIconPressed = 1;
        m_bIconCaptured = 1;
        update();
        return;
    }
    if (m_manager.m_bPaneCollapsed.load() && m_manager.m_bPopOutShown.load()) {
        // The first press on a screen only puts the popped-out group pane away.
        for (QWidget* w : QApplication::allWidgets())
            if (w->inherits("CGroupListDlg") && w->isVisible())
                w->hide();
        m_manager.m_bPopOutShown = 0;
        return;
    }
    const int state = m_nScreenState.load();
    if (state == 3 || state == 4 || state == 5) {
        m_bReconnectPressed = m_rcReconnect.contains(point) ? 1 : 0;
        update();
        return;
    }
    bool handled = false;
    if (m_bPanelsShown) {
        handled = m_colorBar.OnLButtonDown(point) || m_levelSpan.OnLButtonDown(point);
    }
    const bool ctrl = (ev->modifiers() & Qt::ControlModifier) != 0;
    if (!IsPointInPanels(point) && !handled && !IsBusy() && !ctrl && m_camera.m_bConnected.load()) {
        m_bRubberBand = 1;
        m_ptRubberStart = m_ptRubberCurrent = ImagePointOf(point);
        grabMouse();
    }
    QWidget::mousePressEvent(ev);
}

void CCameraViewDlg::mouseReleaseEvent(QMouseEvent* ev)
{
    const QPoint point = ev->position().toPoint();
    if (ev->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(ev);
        return;
    }
    setFocus();
    bool repaint = false;
    if (m_bIconHover && m_bIconCaptured && !m_bRubberBand && m_rcCaptionIcon.contains(point)) {
        m_bIconPressed = 0;
        m_bIconCaptured = 0;
        m_bIconHover = 1;
        TogglePanels();
        repaint = true;
    } else if (m_bIconCaptured) {
        m_bIconHover = m_bIconPressed = m_bIconCaptured = 0;
        update();
        return;
    }
    const int state = m_nScreenState.load();
    if ((state == 3 || state == 4 || state == 5) && m_bReconnectPressed) {
        m_bReconnectPressed = 0;
        if (m_rcReconnect.contains(point))
            StartManualReconnect();
        update();
        return;
    }
    if (m_bPanelsShown && !IsBusy()) {
        if (m_colorBar.OnLButtonUp(point))
            return;
        m_levelSpan.OnLButtonUp(point);
        if (!m_bRubberBand && OnCaptionButtonClick(point))
            repaint = true;
    }
    if (m_bRubberBand) {
        m_bRubberBand = 0;
        releaseMouse();
        repaint = true;
    }
    if (repaint)
        update();
    QWidget::mouseReleaseEvent(ev);
}

bool CCameraViewDlg::OnCaptionButtonClick(QPoint)
{
    // The caption image buttons call MenuBtn... through their click once they are in place.
    return false;
}

void CCameraViewDlg::UpdateCursor()
{
    const int zone = m_pOption ? m_pOption->m_nCursorZone.load() : 0;
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (zone) {
    case 1: case 3: shape = Qt::SizeHorCursor; break;
    case 2: case 4: shape = Qt::SizeVerCursor; break;
    case 5: case 8: shape = Qt::SizeFDiagCursor; break;
    case 6: case 7: shape = Qt::SizeBDiagCursor; break;
    case 9: shape = Qt::CrossCursor; break;
    case 10: shape = Qt::IBeamCursor; break;
    default: break;
    }
    if (cursor().shape() != shape)
        setCursor(shape);
}

void CCameraViewDlg::keyPressEvent(QKeyEvent* ev)
{
    const int key = ev->key();
    // Enter and Escape never close the screen.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (ev->modifiers() & Qt::AltModifier)) {
        platform::ui::SendMessage(m_manager.m_hView, kMsgFullScreen, 0, 0);
        ev->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        ev->accept();
        return;
    }
    if (m_levelSpan.PreTranslateKey(ev) == 0) {
        ev->accept();
        return;
    }
    m_bCtrlDown = (ev->modifiers() & Qt::ControlModifier) ? 1 : 0;
    QWidget::keyPressEvent(ev);
}

bool CCameraViewDlg::event(QEvent* ev)
{
    if (ev->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(ev);
        m_bCtrlDown = (key->modifiers() & Qt::ControlModifier) ? 1 : 0;
    }
    return QWidget::event(ev);
}
