// Mouse, keys and cursor of the live screen.
#include "screens/live/CameraViewDlg.h"

#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "resources/abi/CommandIds.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// The caption button of the Charts menu.
constexpr int kLiveChartsButton = 5;

} // namespace

// True while the colour bar, the level span or the rubber band owns the pointer. Moves and
// releases then skip the navigator and the ROI set, so a drag begun on one of these cannot also
// move a ROI.
bool CCameraViewDlg::IsBusy() const {
    return m_colorBar.IsBusy() || m_levelSpan.IsDragging() || m_bRubberBand;
}

// The caption icon is served first, then the Reconnect button, then the picture and its panels.
// The first two return early, so nothing under them reacts to the same move.
void CCameraViewDlg::mouseMoveEvent(QMouseEvent* ev) {
    const QPoint point = ev->position().toPoint();
    const bool connected = m_camera.IsConnected();
    if (connected) {
        const bool inIcon = CaptionIconRect().contains(point);
        if (!HandleHoldsPointer(point)) {
            m_bIconHover = inIcon ? 1 : 0;
            m_bIconDisabled = 0;
        } else {
            m_bIconHover = 0;
            m_bIconDisabled = inIcon ? 1 : 0;
        }
        // While the icon holds the press, its pressed look follows the pointer in and out. Hover
        // is forced to 1 because the release handler needs it set to accept the click.
        if (m_bIconCaptured) {
            m_bIconPressed = m_bIconHover;
            m_bIconHover = 1;
            update();
            return;
        }
    }
    const LiveScreenState state = ScreenState();
    if (state == LiveScreenState::ClosedByUser || state == LiveScreenState::ConnectFailed ||
        state == LiveScreenState::Lost) {
        m_bReconnectHover = m_rcReconnect.contains(point) ? 1 : 0;
        // Leaving the button disarms the press. Coming back with the mouse still down does not arm
        // it again, so that release starts no reconnect.
        if (!m_bReconnectHover)
            m_bReconnectPressed = 0;
        UpdateCursor();
        update();
        return;
    }
    if (!connected)
        return;
    const bool panel = IsPointInPanels(point);
    if (!IsBusy()) {
        m_render.OnMouseMove(m_nScreenIdx, panel, point);
        if (m_roi.OnMouseMove(point, panel, ControlsTakeMove(point), m_bCtrlDown))
            update();
    }
    // These get every move even while IsBusy() is true, because the colour bar or the level span
    // may be the very one being dragged.
    if (m_bPanelsShown) {
        m_captionButtons.OnMouseMove(point);
        m_colorBar.OnMouseMove(point);
        m_levelSpan.OnMouseMove(point);
    }
    // Both corners are image points, not window points. The selection is redone on each move that
    // leaves the start point, so a plain click selects nothing.
    if (m_bRubberBand) {
        m_ptRubberCurrent = ImagePointOf(point);
        if (m_ptRubberCurrent != m_ptRubberStart)
            m_roi.SelectROIsInRect(m_ptRubberStart, m_ptRubberCurrent);
    }
    UpdateCursor();
    update();
    QWidget::mouseMoveEvent(ev);
}

void CCameraViewDlg::mousePressEvent(QMouseEvent* ev) {
    const QPoint point = ev->position().toPoint();
    if (ev->button() == Qt::RightButton) {
        // Only a streaming screen toggles its panels, and not on the panels themselves.
        if (m_camera.IsConnected() && ScreenState() == LiveScreenState::Streaming) {
            // The panels toggle only on a free spot: no ROI drawn or hovered, and no isotherm
            // being added or placed. The test comes before the colour bar handles the press, so it
            // sees the state the user clicked in.
            if (!IsPointInPanels(point) && !m_roi.IsDrawingMode() && m_roi.GetHoverROI() == -1 &&
                m_colorBar.m_nNewIdx == -1 && m_colorBar.AddType() == 0) {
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
    // The hover flag comes from the last mouse move. From here until the release the icon owns the
    // pointer.
    if (m_bIconHover && !HandleHoldsPointer(point)) {
        m_bIconPressed = 1;
        m_bIconCaptured = 1;
        update();
        return;
    }
    // The pane is found by its meta-object class name: if CGroupListDlg were renamed, this would
    // still compile but hide nothing.
    if (m_manager.m_bPaneCollapsed.load() && m_manager.m_bPopOutShown.load()) {
        // The first press on a screen only puts the popped-out group pane away.
        for (QWidget* w : QApplication::allWidgets())
            if (w->inherits("CGroupListDlg") && w->isVisible())
                w->hide();
        m_manager.m_bPopOutShown = 0;
        return;
    }
    const LiveScreenState state = ScreenState();
    if (state == LiveScreenState::ClosedByUser || state == LiveScreenState::ConnectFailed ||
        state == LiveScreenState::Lost) {
        // The press only arms the button; the reconnect starts on a release inside it.
        m_bReconnectPressed = m_rcReconnect.contains(point) ? 1 : 0;
        update();
        return;
    }
    const bool panel = IsPointInPanels(point);
    const bool ctrl = (ev->modifiers() & Qt::ControlModifier) != 0;
    m_render.OnLButtonDown(panel, point);
    const bool naviDrag = m_render.IsDragging();
    // A press on the caption or the navigator belongs to them, never to a ROI under them.
    const bool controls = IsOnScreenControls(point);
    // Kept for the moves that follow, where it is passed on to the ROI set.
    m_bCtrlDown = ctrl;
    bool repaint = true;
    if (ctrl && !controls)
        m_roi.AddMultiSelect();
    else
        repaint = m_roi.OnLButtonDown(point, panel || controls) != 0;
    if (m_bPanelsShown) {
        // A caption button that takes the press keeps it from the colour bar and the level span.
        // The grab brings the release here even from outside the window, and OnCaptionButtonClick
        // lets it go.
        if (m_captionButtons.OnLButtonDown(point)) {
            grabMouse();
            repaint = true;
        } else {
            m_colorBar.OnLButtonDown(point);
            m_levelSpan.OnLButtonDown(point);
        }
    }
    // Tested last, after the navigator, ROI set and tools have seen the press, since IsIdle() and
    // IsBusy() tell whether one of them took it. Only a press nobody wanted starts a rubber band.
    if (!panel && !controls && m_roi.IsIdle() && m_roi.GetHoverROI() == -1 && !m_roi.IsVertexHit() && !naviDrag &&
        !IsBusy() && !ctrl && m_camera.IsConnected()) {
        m_bRubberBand = 1;
        // Start and current point begin equal, and the old selection is cleared below, so a click
        // on empty picture simply deselects.
        m_ptRubberStart = m_ptRubberCurrent = ImagePointOf(point);
        m_roi.SetHoverROI(-1);
        m_roi.ClearMultiSelect();
        grabMouse();
    }
    if (repaint)
        update();
    QWidget::mousePressEvent(ev);
}

void CCameraViewDlg::mouseReleaseEvent(QMouseEvent* ev) {
    const QPoint point = ev->position().toPoint();
    if (ev->button() == Qt::RightButton) {
        setFocus();
        if (m_roi.OnRButtonUp(point, IsPointInPanels(point)))
            update();
    }
    if (ev->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(ev);
        return;
    }
    // The press may have opened a value edit of the tools and given it the keys: it keeps them.
    if (QWidget* focus = focusWidget(); !focus || focus == this || !focus->isVisible())
        setFocus();
    if (!m_roi.IsVertexHit() && !m_roi.IsDragging() && m_bIconHover && m_bIconCaptured && !m_bRubberBand &&
        CaptionIconRect().contains(point)) {
        // The icon's click is the icon's alone: nothing under it sees the release.
        m_bIconPressed = 0;
        m_bIconCaptured = 0;
        m_bIconHover = 1;
        TogglePanels();
        update();
        return;
    }
    // The icon was pressed but the release did not count as its click: the press is cancelled and
    // the panels stay as they are.
    if (m_bIconCaptured) {
        m_bIconHover = m_bIconPressed = m_bIconCaptured = 0;
        update();
        return;
    }
    const LiveScreenState state = ScreenState();
    if ((state == LiveScreenState::ClosedByUser || state == LiveScreenState::ConnectFailed ||
         state == LiveScreenState::Lost) &&
        m_bReconnectPressed) {
        m_bReconnectPressed = 0;
        if (m_rcReconnect.contains(point))
            StartManualReconnect();
        update();
        return;
    }
    const bool panel = IsPointInPanels(point);
    bool repaint = false;
    if (!IsBusy()) {
        if (m_render.IsDragging()) {
            // The border test runs while the drag is still on; EndDrag() comes after it.
            m_render.HitTestZoomBorder(m_nScreenIdx, panel, point);
            m_render.EndDrag();
            UpdateCursor();
            return;
        }
        const bool outside = !rect().contains(point);
        if (m_roi.OnLButtonUp(point, panel, outside)) {
            update();
            return;
        }
    }
    // Reached also while busy, so that the colour bar and the level span can finish their own
    // drags.
    if (m_bPanelsShown) {
        if (m_colorBar.OnLButtonUp(point))
            return;
        m_levelSpan.OnLButtonUp(point);
        if (!m_bRubberBand && OnCaptionButtonClick(point))
            repaint = true;
    }
    if (m_bRubberBand) {
        // The moves have already made the selection; the release only ends the band and its mouse
        // grab.
        m_bRubberBand = 0;
        releaseMouse();
        repaint = true;
    }
    if (repaint)
        update();
    QWidget::mouseReleaseEvent(ev);
}

bool CCameraViewDlg::OnCaptionButtonClick(QPoint point) {
    // The index is read before the buttons handle the release, because it is needed afterwards to
    // find the one clicked.
    const int index = m_captionButtons.GetHotIndex();
    if (!m_captionButtons.OnLButtonUp(point))
        return false;
    releaseMouse();
    auto button = m_captionButtons.GetButton(index);
    if (!button)
        return true;
    if (button->m_bHasMenu) {
        if (index == kLiveChartsButton)
            m_scene.RaiseChartWindows(); // the charts it opened come back into sight with its menu
        std::vector<int> removed{cmd::ShowMinMaxTemp, cmd::ShowCurrentTime};
        if (index == 2)
            removed.insert(removed.end(), {cmd::RecordAvi, cmd::RecordAviStop});
        // The chosen command goes out through m_fnCommand and is dropped when that is not set.
        m_captionButtons.PopupMenu(index, this, removed, [this](int command) {
            if (m_fnCommand)
                m_fnCommand(command);
        });
        return true;
    }
    // These numbers are button positions, like the 2 above and kLiveChartsButton: a change in the
    // order of the buttons has to be made in all three places.
    switch (index) {
    case 0: OnNUC(); break;
    case 1: MenuBtnAlarmSked(); break;
    case 7: MenuBtnFullScreen(); break;
    case 8: MenuBtnClose(); break;
    default: break;
    }
    return true;
}

void CCameraViewDlg::keyPressEvent(QKeyEvent* ev) {
    const int key = ev->key();
    // Enter and Escape never close the screen.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (ev->modifiers() & Qt::AltModifier)) {
        platform::ui::SendMessage(m_manager.m_hView, kMsgFullScreen, 0, 0);
        ev->accept();
        return;
    }
    if (key == Qt::Key_Escape && m_roi.IsPlacing()) {
        // A copy not yet dropped goes again.
        OnROICommand(cmd::RoiDelete);
        m_roi.EndPlacing();
        m_roi.ClearMultiSelect();
        releaseMouse();
        ev->accept();
        update();
        return;
    }
    // Must stay below the Alt+Enter and placing cases, which would otherwise never be reached.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        ev->accept();
        return;
    }
    // Zero means the level span used the key, the reverse of a usual success flag.
    if (m_levelSpan.PreTranslateKey(ev) == 0) {
        ev->accept();
        return;
    }
    NoteCtrl(ev);
    // With no ROI selected, Delete falls through to QWidget, which leaves it to the parent.
    if (key == Qt::Key_Delete && m_roi.GetSelectedCount() > 0) {
        OnROICommand(cmd::RoiDelete);
        ev->accept();
        return;
    }
    QWidget::keyPressEvent(ev);
}
