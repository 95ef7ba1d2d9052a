// Keys and mouse of the player: the edit boxes of the timeline, the ROI keys, the window's border
// and the timeline's drags.
#include "screens/player/TSQPlayerDlg.h"

#include "screens/player/PlayerTimeline.h"

#include "framework/config/ScrOptionInfo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

// Works by selecting the text before the edit box itself sees the key, so the box's normal
// handling then overwrites it. With 120 shown, typing 4 and then 5 gives 45: the 4 replaces
// everything and marks the text modified, so the 5 is simply appended.
void CTSQPlayerDlg::ReplaceUntouched(QLineEdit* edit, const QKeyEvent& key) {
    // The program's own text (set at the click, or by a frame shown since) is unmodified; a selection
    // made at the click may not survive the window system's focus and click handling, so the first
    // key that types or erases replaces the whole text here.
    if (edit->isModified())
        return;
    // Enter and Escape carry control characters rather than printable text, and arrow keys carry
    // none, so these leave the value and the caret as they are.
    const QString text = key.text();
    const bool types = !text.isEmpty() && text.at(0).isPrint();
    if (types || key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete)
        edit->selectAll();
}

// Returning true swallows the key before the edit box or any other handler gets it; keys that are
// not swallowed go on to the box, which does the actual editing.
bool CTSQPlayerDlg::eventFilter(QObject* watched, QEvent* ev) {
    if (ev->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(ev);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == m_pSeek || watched == m_pRangeFirstEdit || watched == m_pRangeLastEdit)
            ReplaceUntouched(static_cast<QLineEdit*>(watched), *key);
        if (watched == m_pSeek) {
            // Enter and Escape do the same here: both close the box and hand the focus back to the
            // player, so that its own shortcut keys work again.
            if (enter || key->key() == Qt::Key_Escape) {
                HideEditBoxes();
                setFocus(Qt::OtherFocusReason);
                return true;
            }
            // Runs once per edit, because the flag stays set until the box is closed. It must not
            // be set on a stream that can no longer play.
            if (!m_bSeekTyping && CanPlay()) {
                // The first key holds playback while the user types.
                m_bSeekTyping = true;
                m_camera.m_nStreamPeriod = kPlayPeriodMs;
                if (m_pOption)
                    m_pOption->m_nPlayMode = 2;
                EnablePlayButtons(m_nFrameCount != 1);
            }
        } else if (watched == m_pRangeFirstEdit || watched == m_pRangeLastEdit) {
            if (enter) {
                ApplyRangeEdit(watched == m_pRangeFirstEdit ? kEditRangeFirst : kEditRangeLast);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                static_cast<QWidget*>(watched)->hide();
                setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, ev);
}

// Handles a key in stages: ROI commands first, then the player's shortcuts, then the level span,
// and last the default widget handling. Each stage that uses the key accepts it and stops.
void CTSQPlayerDlg::keyPressEvent(QKeyEvent* ev) {
    const int key = ev->key();
    if ((key == Qt::Key_Escape || key == Qt::Key_Delete) && OnROIKey(key)) {
        ev->accept();
        return;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: ev->accept(); return; // never close the player
    // F and B only break out of the switch, so after stepping the key is still offered to the
    // level span and the base class.
    case Qt::Key_F: StepIfMany(kBtnStepForward); break;
    case Qt::Key_B: StepIfMany(kBtnStepBack); break;
    default: break;
    }
    // A result of 0 means the level span used the key; any other value lets it pass on.
    if (IsOpen() && m_scene.LevelSpan().PreTranslateKey(ev) == 0) {
        ev->accept();
        return;
    }
    NoteCtrl(ev);
    QWidget::keyPressEvent(ev);
}

void CTSQPlayerDlg::enterEvent(QEnterEvent* ev) {
    m_bMouseInside = true;
    QWidget::enterEvent(ev);
}

void CTSQPlayerDlg::leaveEvent(QEvent* ev) {
    m_bMouseInside = false;
    if (m_pOption)
        m_pOption->m_nCursorZone = 0;
    // A point outside the window lies in none of the control rectangles, so nothing drawn from the
    // last mouse position stays highlighted after the cursor has gone.
    m_ptMouse = QPoint(-1, -1);
    update();
    QWidget::leaveEvent(ev);
}

// Publishes which border part the cursor is on as a number in the options: 0 none, 1 to 4 left,
// top, right, bottom, 5 to 8 the corners. It only affects the cursor; the press is tested
// separately in HitTestFrameBorder, which must use the same band.
void CTSQPlayerDlg::SetBorderCursorZone(QPoint p) {
    if (!m_pOption)
        return;
    // r and btm are the last pixel inside the window, which makes both bands equally wide: at
    // width 400, x from 0 to 6 is left and x from 393 to 399 is right.
    const int b = kBorderWidth, r = width() - 1, btm = height() - 1;
    int zone = 0;
    if (m_bMouseInside) {
        const bool left = p.x()<b, top = p.y() < b, right = p.x()> r - b, bottom = p.y() > btm - b;
        // Corners are tested before single edges because a corner point satisfies both of its
        // edges; in the other order the corner zones could not be reached.
        zone = left && top       ? 5
               : right && top    ? 6
               : left && bottom  ? 7
               : right && bottom ? 8
               : left            ? 1
               : top             ? 2
               : right           ? 3
               : bottom          ? 4
                                 : 0;
    }
    m_pOption->m_nCursorZone = zone;
    UpdateCursor();
}

// Only arms the resize; RunPendingDrag starts it later. A selected ROI takes precedence, so a
// press near the edge then goes on to the ROI. Adjacent edges combine: a press at (3, 3) arms left
// and top together.
bool CTSQPlayerDlg::HitTestFrameBorder(QPoint p) {
    if (m_bFullScreen || m_scene.ROI().GetSelectedROI() != -1)
        return false;
    const int b = kBorderWidth, r = width() - 1, btm = height() - 1;
    const bool left = p.x()<b, top = p.y() < b, right = p.x()> r - b, bottom = p.y() > btm - b;
    Qt::Edges edges;
    if (left)
        edges |= Qt::LeftEdge;
    if (right)
        edges |= Qt::RightEdge;
    if (top)
        edges |= Qt::TopEdge;
    if (bottom)
        edges |= Qt::BottomEdge;
    if (!edges)
        return false;
    m_pendingDrag = edges;
    m_ptDragFrom = p;
    return true;
}

bool CTSQPlayerDlg::OnStripBackground(QPoint p) const {
    if (p.y() < height() - player::kStripHeight || !rect().contains(p))
        return false;
    // Disabled controls pass their presses on to the player: they are no background either.
    if (QWidget* child = childAt(p); child && child != this)
        return false;
    const QRect t = TrackRect();
    // The area kept for the timeline is larger than the track, to cover handles and thumb around
    // it. For a track from x 100 to 499 at top 600 it spans x 92 to 507 and y 586 to 622.
    const QRect timeline(QPoint(t.left() - 8, t.top() - 14), QPoint(t.right() + 8, t.top() + 22));
    return !timeline.contains(p) && !m_rcCounter.contains(p) && !m_rcFirstLabel.contains(p) &&
           !m_rcLastLabel.contains(p);
}

bool CTSQPlayerDlg::DragByTimeline(QPoint p) {
    if (m_bFullScreen || !OnStripBackground(p))
        return false;
    // An engaged optional holding no edges means a move is armed, while an empty optional means
    // nothing is; the two must not be confused when testing m_pendingDrag.
    m_pendingDrag = Qt::Edges();
    m_ptDragFrom = p;
    return true;
}

bool CTSQPlayerDlg::RunPendingDrag(QPoint p, Qt::MouseButtons buttons) {
    if (!m_pendingDrag)
        return false;
    if (!(buttons & Qt::LeftButton)) {
        // The button went up without a move (its release went elsewhere): nothing to run.
        m_pendingDrag.reset();
        return false;
    }
    // Below the system's drag distance the drag stays armed and the move counts as used. With a
    // distance of 10, an offset of (3, 4) adds up to 7 and waits, while (6, 5) adds up to 11 and
    // starts.
    if ((p - m_ptDragFrom).manhattanLength() < QApplication::startDragDistance())
        return true;
    // The edges are copied out and the drag is disarmed before the window system takes over, so
    // later moves cannot start it a second time.
    const Qt::Edges edges = *m_pendingDrag;
    m_pendingDrag.reset();
    if (m_services.startSystemDrag)
        m_services.startSystemDrag(this, edges);
    else if (windowHandle())
        edges ? windowHandle()->startSystemResize(edges) : windowHandle()->startSystemMove();
    return true;
}

// Serves both hovering and dragging. The hover flags computed here are what the next press uses to
// choose a timeline drag, so they have to be current before a button goes down.
void CTSQPlayerDlg::mouseMoveEvent(QMouseEvent* ev) {
    const QPoint p = ev->position().toPoint();
    m_ptMouse = p;
    if (RunPendingDrag(p, ev->buttons()))
        return;
    CVantorROI& roi = m_scene.ROI();
    CImageViewRender& render = m_scene.Render();
    if (IsOpen()) {
        const bool inIcon = CaptionIconRect().contains(p);
        const bool handle = HandleHoldsPointer(p);
        // If a handle claims the pointer over the icon, the icon is shown dimmed instead of
        // hovered, and a press there is left to the handle.
        m_bIconHover = !handle && inIcon;
        m_bIconDimmed = handle && inIcon;
        if (m_bIconPressed) {
            // Pressed: it counts as hovered until the release, drawn pressed while the cursor is on it.
            m_bIconPressedInside = m_bIconHover;
            m_bIconHover = true;
            update();
            return;
        }
    }
    const int zone = m_pOption ? m_pOption->m_nCursorZone.load() : 0;
    // Zone 9 is left untouched here, as is the cursor while the view's own border or a selected
    // ROI governs it.
    if (!m_bFullScreen && zone != 9 && !render.IsOnBorder() && roi.GetSelectedROI() == -1)
        SetBorderCursorZone(p);
    const bool over = IsPointInPanels(p);
    if (!IsOpen()) {
        if (m_bPanelsShown)
            m_captionButtons.OnMouseMove(p);
        update();
        return;
    }
    // During a rubber band the view and the ROIs do not see moves, so they cannot begin a hover or
    // drag of their own under the selection.
    if (!IsToolBusy() && !m_bRubberBand) {
        render.OnMouseMove(m_nScreenIdx, over, p);
        if (roi.OnMouseMove(p, over, ControlsTakeMove(p), m_bCtrlDown))
            update();
        UpdateCursor();
    }
    if (m_bPanelsShown) {
        m_captionButtons.OnMouseMove(p);
        m_scene.ColorBar().OnMouseMove(p);
        m_scene.LevelSpan().OnMouseMove(p);
    }
    if (m_bRubberBand) {
        m_ptRubberCurrent = ImagePointOf(p);
        if (m_ptRubberCurrent != m_ptRubberStart)
            roi.SelectROIsInRect(m_ptRubberStart, m_ptRubberCurrent);
    }
    // A single frame has no range to drag, and a broken stream cannot deliver the frame a drag
    // would ask for.
    if (m_nFrameCount > 1 && CanPlay()) {
        m_bHoverThumb = m_rcThumb.contains(p) || m_bDragThumb;
        // Each flag stays on during its own drag even when the cursor leaves the rectangle. The
        // band lies under the thumb and the handles, so it yields to them.
        m_bHoverBand =
            m_rcBand.contains(p) ? !(m_bHoverThumb || m_bDragThumb || m_bDragFirst || m_bDragLast) : m_bDragBand;
        // Where both handles overlap, the last one wins unless it already stands at the final
        // frame. There it could not move further right, so the first handle is taken, which can
        // still be pulled left. The first handle's flag depends on this result and must be
        // computed after it.
        m_bHoverLast =
            m_rcLastHandle.contains(p) ? (!m_rcFirstHandle.contains(p) || m_nRangeLast != m_nFrameCount) : m_bDragLast;
        m_bHoverFirst = m_rcFirstHandle.contains(p) ? !m_bHoverLast : m_bDragFirst;
        const QRect t = TrackRect();
        // QRect::right() is the last pixel inside, so adding 1 passes the track's full width. The
        // mousePressEvent code uses the same conversion, which keeps the band offsets consistent
        // with later moves.
        const int at = player::FrameAt(t.left(), t.right() + 1, p.x(), m_nFrameCount);
        if (m_bDragThumb) {
            // Dragging the thumb asks for frames again, so a later read failure may be told anew.
            m_bStopTold = false;
            // A cursor beyond the track is held to a valid frame, such as 104 of 100 becoming 100.
            // The frame is stored before Wake so that it is in place when the stream is woken.
            m_camera.Player().m_nCurrFrame = std::clamp(at, 1, m_nFrameCount);
            Wake(7, kPlayPeriodMs);
            EnablePlayButtons(m_nFrameCount != 1);
        }
        if (m_bDragFirst) {
            // Keeps the first frame at least one below the last: with the last at 50, dragging to
            // 50 or beyond gives 49. The player data gets the same value, as both copies must
            // agree.
            m_nRangeFirst = at < 1 ? 1 : at + 1 > m_nRangeLast ? m_nRangeLast - 1 : at;
            m_camera.Player().m_nRangeFirst = m_nRangeFirst;
        }
        if (m_bDragLast) {
            // Mirror of the rule above: with the first at 10, dragging to 10 or below gives 11,
            // and the upper limit is the frame count.
            m_nRangeLast = at > m_nFrameCount ? m_nFrameCount : at - 1 < m_nRangeFirst ? m_nRangeFirst + 1 : at;
            m_camera.Player().m_nRangeLast = m_nRangeLast;
        }
        if (m_bDragBand) {
            const player::Range r = player::DragBand(at, m_nBandA, m_nBandB, m_nFrameCount);
            m_nRangeFirst = r.first;
            m_nRangeLast = r.last;
            m_camera.Player().m_nRangeFirst = r.first;
            m_camera.Player().m_nRangeLast = r.last;
        }
        // The rectangles follow the changed range or frame now, because the next move and the
        // paint both test or draw against them.
        CalcTimelineRects();
    }
    update();
}

// Offers the press in a fixed order: icon, edit boxes, window border, strip background, caption
// buttons, picture, timeline. The edit boxes are closed or opened before the border test, so a
// press that arms a resize still closes an open box.
void CTSQPlayerDlg::mousePressEvent(QMouseEvent* ev) {
    const QPoint p = ev->position().toPoint();
    m_ptMouse = p;
    CVantorROI& roi = m_scene.ROI();
    CImageViewRender& render = m_scene.Render();
    // Taken from the event itself, so it is right even when Ctrl went down or up while another
    // window had the keyboard.
    m_bCtrlDown = (ev->modifiers() & Qt::ControlModifier) != 0;
    const bool over = IsPointInPanels(p);
    if (ev->button() == Qt::RightButton) {
        setFocus(Qt::MouseFocusReason);
        HideEditBoxes();
        // Without an open file there are no ROIs or level tools to consider, so any right press
        // flips the panels, wherever it lands.
        if (!IsOpen()) {
            m_bPanelsShown = !m_bPanelsShown;
            m_scene.PlaceImage(ViewRect(), m_rcLayout, m_bPanelsShown, false);
            update();
            return;
        }
        // A press on a ROI opens its menu and leaves the panels (and so the ROIs' place) as they are.
        if (!over && !roi.IsDrawingMode() && roi.GetSelectedROI() == -1 && roi.GetHoverROI() == -1 &&
            m_scene.ColorBar().AddType() == 0 && ViewRect().contains(p))
            TogglePanels();
        update();
        m_scene.ColorBar().OnRButtonDown(p);
        m_scene.LevelSpan().Show(m_bPanelsShown ? 1 : 0);
        return;
    }
    if (ev->button() != Qt::LeftButton)
        return;
    if (IsOpen() && CaptionIconRect().contains(p) && !HandleHoldsPointer(p)) {
        // The release toggles the tool panels, also when the cursor has left the icon.
        m_bIconPressed = true;
        m_bIconPressedInside = true;
        m_bIconHover = true;
        update();
        return;
    }
    if (m_rcCounter.contains(p) && CanPlay()) {
        m_pSeek->setGeometry(m_rcCounter);
        m_pSeek->setText(QString::number(m_camera.Player().m_nCurrFrame.load()));
        m_pSeek->show();
        m_pSeek->setFocus(Qt::MouseFocusReason);
        m_pSeek->selectAll(); // shown selected; the first key replaces it (ReplaceUntouched)
    } else if (m_pSeek->isVisible()) {
        // A press anywhere but on the counter ends typing; clearing the flag lets the stream
        // thread see that the user is no longer entering a number.
        m_pSeek->hide();
        m_bSeekTyping = false;
    }
    if (m_nFrameCount > 1 && m_rcFirstLabel.contains(p)) {
        m_pRangeFirstEdit->setGeometry(m_rcFirstLabel);
        m_pRangeFirstEdit->setText(QString::number(m_nRangeFirst));
        m_pRangeFirstEdit->show();
        m_pRangeFirstEdit->setFocus(Qt::MouseFocusReason);
        m_pRangeFirstEdit->selectAll();
    } else if (m_pRangeFirstEdit->isVisible()) {
        m_pRangeFirstEdit->hide();
    }
    if (m_nFrameCount > 1 && m_rcLastLabel.contains(p)) {
        m_pRangeLastEdit->setGeometry(m_rcLastLabel);
        m_pRangeLastEdit->setText(QString::number(m_nRangeLast));
        m_pRangeLastEdit->show();
        m_pRangeLastEdit->setFocus(Qt::MouseFocusReason);
        m_pRangeLastEdit->selectAll();
    } else if (m_pRangeLastEdit->isVisible()) {
        m_pRangeLastEdit->hide();
    }
    if (HitTestFrameBorder(p))
        return;
    // The hover test comes first so that a thumb or handle reaching past the timeline area is
    // still dragged rather than the window moved.
    if (!AnyTimelineHover() && DragByTimeline(p))
        return;
    bool repaint = false;
    bool captionPressed = false;
    if (m_bPanelsShown && m_captionButtons.OnLButtonDown(p)) {
        grabMouse();
        repaint = captionPressed = true;
    }
    if (IsOpen() && ViewRect().contains(p)) {
        render.OnLButtonDown(over, p);
        // A press on the caption or the navigator belongs to them, never to a ROI under them.
        const bool controls = IsOnScreenControls(p);
        // With Ctrl held, the press extends the multiple selection instead of starting a ROI
        // action, and the rubber band below is skipped too.
        if (m_bCtrlDown && !controls)
            roi.AddMultiSelect();
        else
            repaint = roi.OnLButtonDown(p, over || controls) != 0 || repaint;
        if (m_bPanelsShown && !captionPressed) {
            m_scene.ColorBar().OnLButtonDown(p);
            m_scene.LevelSpan().OnLButtonDown(p);
        }
        // Tested after the view and the ROIs have had the press, since either may have begun a
        // drag with it. Only a plain press on free picture starts the selection.
        if (!over && !controls && roi.IsIdle() && !roi.IsDragging() && !render.IsDragging() && !IsToolBusy() &&
            !m_bCtrlDown) {
            m_bRubberBand = true;
            m_ptRubberStart = m_ptRubberCurrent = ImagePointOf(p);
            roi.SetHoverROI(-1);
            roi.ClearMultiSelect();
            // The grab keeps moves and the release coming when the cursor leaves the window;
            // mouseReleaseEvent gives it back when the band ends.
            grabMouse();
        }
    }
    // At most one drag starts per press, and the small targets come before the band that surrounds
    // them.
    if (m_bHoverThumb)
        m_bDragThumb = true;
    else if (m_bHoverFirst)
        m_bDragFirst = true;
    else if (m_bHoverLast)
        m_bDragLast = true;
    else if (m_bHoverBand) {
        const QRect t = TrackRect();
        const int at = player::FrameAt(t.left(), t.right() + 1, p.x(), m_nFrameCount);
        m_bDragBand = true;
        // Distances from the pressed frame to both ends, so the band can follow the cursor without
        // jumping. For a range of 20 to 60 pressed at 30 they are 10 and 30, which add up to the
        // range's length of 40.
        m_nBandA = at - m_nRangeFirst;
        m_nBandB = m_nRangeLast - at;
    }
    if (repaint)
        update();
}

void CTSQPlayerDlg::mouseReleaseEvent(QMouseEvent* ev) {
    const QPoint p = ev->position().toPoint();
    CVantorROI& roi = m_scene.ROI();
    CImageViewRender& render = m_scene.Render();
    const bool over = IsPointInPanels(p);
    if (ev->button() == Qt::RightButton) {
        if (IsOpen() && roi.OnRButtonUp(p, over))
            update();
        return;
    }
    if (ev->button() != Qt::LeftButton)
        return;
    if (m_pendingDrag) {
        m_pendingDrag.reset(); // a click on the border or the strip: no move
        return;
    }
    // An edit box opened by the press must keep the focus it was given; taking it back here would
    // send the typed digits to the player.
    if (!m_pSeek->isVisible() && !m_pRangeFirstEdit->isVisible() && !m_pRangeLastEdit->isVisible())
        setFocus(Qt::MouseFocusReason);
    if (m_bIconPressed) {
        m_bIconPressed = m_bIconPressedInside = false;
        m_bIconHover = CaptionIconRect().contains(p);
        // The icon does nothing while a ROI is being shaped or moved, as toggling the panels would
        // shift the picture under it.
        if (!roi.IsVertexHit() && !roi.IsDragging() && !m_bRubberBand)
            TogglePanels();
        update();
        return;
    }
    bool repaint = false;
    if (IsOpen() && !IsToolBusy() && !m_bRubberBand) {
        // Ending a view drag uses up the release, so it cannot also click a ROI, a caption button
        // or the timeline.
        if (render.IsDragging()) {
            if (over)
                render.HitTestZoomBorder(m_nScreenIdx, true, p);
            render.EndDrag();
            UpdateCursor();
            update();
            return;
        }
        if (roi.OnLButtonUp(p, over, render.GetNaviRect().contains(p))) {
            update();
            return;
        }
    }
    if (IsOpen() && m_bPanelsShown) {
        if (m_scene.ColorBar().OnLButtonUp(p))
            return;
        m_scene.LevelSpan().OnLButtonUp(p);
    }
    if (m_bPanelsShown && !m_bRubberBand && OnCaptionButtonClick(p))
        repaint = true;
    if (m_bRubberBand) {
        m_bRubberBand = false;
        releaseMouse();
        repaint = true;
    }
    if (m_bDragThumb || m_bDragFirst || m_bDragLast || m_bDragBand) {
        m_bDragThumb = m_bDragFirst = m_bDragLast = m_bDragBand = false;
        // The rectangles must be final before the hover flags are taken from them, as the flags
        // decide what the next press grabs.
        CalcTimelineRects();
        m_bHoverThumb = m_rcThumb.contains(p);
        m_bHoverFirst = m_rcFirstHandle.contains(p);
        m_bHoverLast = m_rcLastHandle.contains(p);
        m_bHoverBand = m_rcBand.contains(p) && !m_bHoverThumb;
        m_nBandA = m_nBandB = 0;
        repaint = true;
    }
    if (repaint)
        update();
}

void CTSQPlayerDlg::TogglePanels() {
    // Flipped first because the placement and the level span below both work from the new state.
    // The span is resized only when it is shown.
    m_bPanelsShown = !m_bPanelsShown;
    m_scene.PlaceImage(ViewRect(), m_rcLayout, m_bPanelsShown, IsOpen());
    m_scene.LevelSpan().Show(m_bPanelsShown ? 1 : 0);
    if (m_bPanelsShown)
        m_scene.LevelSpan().Resize(m_rcLayout[CScreenScene::kRcLevelSpan]);
}

// Qt sends the second press of a double click here instead of to mousePressEvent, and this
// override does not forward it.
void CTSQPlayerDlg::mouseDoubleClickEvent(QMouseEvent* ev) {
    const QPoint p = ev->position().toPoint();
    const int mode = PlayMode();
    QAbstractButton* disabled = mode == 1                               ? Button(kBtnBackward)
                                : mode == 3                             ? Button(kBtnForward)
                                : (mode == 0 || mode == 2 || mode == 4) ? Button(kBtnHold)
                                                                        : nullptr;
    // The button of the current mode is disabled and lets its clicks through to the player. In
    // mode 3, for example, a fast double click on the forward button would otherwise switch to
    // full screen.
    if (disabled && disabled->geometry().contains(p))
        return;
    if (ViewRect().contains(p) && !AnyTimelineHover())
        MenuBtnFullScreen();
}
