// Mouse handling of the chart: the legend and option panel hover, the time bar and marker drags,
// and the configuration dialog the option panel opens.
#include "analysis/charts/ChartHelper.h"

#include "analysis/charts/ChartConfigPropertyDlg.h"

#include "framework/util/UtilManager.h"

#include <QPointer>

#include <algorithm>

namespace {
// Both edges count as inside: a rectangle from x 20 to x 30 takes 20 and 30 alike.
bool Inside(const QRectF& r, QPoint pt) {
    return pt.x() >= r.left() && pt.x() <= r.right() && pt.y() >= r.top() && pt.y() <= r.bottom();
}
} // namespace

// While grabbed, the window keeps getting mouse moves and the release even when the cursor is
// outside it, so a drag goes on there. Each grab made in OnLButtonDown is undone in OnLButtonUp.
void CChartHelper::Capture(bool on) {
    if (!m_hChartWnd)
        return;
    if (on)
        m_hChartWnd->grabMouse();
    else
        m_hChartWnd->releaseMouse();
}

// Updates the hover flags, or during a drag turns the cursor position into a new view range.
// Returns true in every case.
bool CChartHelper::OnMouseMove(QPoint pt) {
    const bool dragging = m_bDragThumb || m_bDragLeft || m_bDragRight;
    bool* flags[3] = {&m_bHoverThumb, &m_bHoverLeft, &m_bHoverRight};
    const QRectF* rects[3] = {&m_rcThumb, &m_rcLeftHandle, &m_rcRightHandle};
    // Hover is frozen during a drag, as the cursor may run off the part it holds. A flag that
    // changes clears the other two, so where a handle overlaps the thumb the handle, tested later,
    // wins.
    for (int i = 0; i < 3 && !dragging; ++i) {
        const bool in = Inside(*rects[i], pt);
        if (in != *flags[i]) {
            *flags[i] = in;
            for (int j = 0; j < 3; ++j)
                if (j != i)
                    *flags[j] = false;
        }
    }
    const int total = GetSampleCount();
    const double trackW = m_rcTrack.width();
    // The track width is the divisor below, so an empty track must stop here.
    if (trackW <= 0 || !dragging)
        return true;
    const bool live = m_bChartLive;
    if (m_bDragThumb) {
        const int visible = GetVisibleSampleCount();
        if (total < visible)
            return true;
        // Pixels to samples: the thumb's left edge 100 pixels into a 500 pixel track with 1001
        // samples gives sample 200. Subtracting the grab offset stops the thumb from jumping to
        // the cursor.
        int start = int((pt.x() - m_fGrabThumb - m_rcTrack.left()) * (total - 1) / trackW);
        int end = 0;
        if (live) {
            start = std::max(start, 0);
            end = start - 1 + visible;
            // The view moves back whole and keeps its length: with 1000 samples, 200 visible and
            // start 900, end 1099 becomes 999 and start 800.
            if (end >= total) {
                end = total - 1;
                start = end - visible + 1;
            }
        } else {
            // In a recording the view holds frame numbers, so the track's sample 0 is m_nFrameMin.
            start += m_nFrameMin;
            end = start - 1 + visible;
            if (start < m_nFrameMin) {
                start = m_nFrameMin;
                end = m_nFrameMin - 1 + visible;
            } else if (end > m_nFrameMax) {
                end = m_nFrameMax;
                start = end - visible + 1;
            }
        }
        m_nViewStart = start;
        m_nViewEnd = end;
        OnViewScrolled();
    } else if (m_bDragLeft) {
        int start = int((pt.x() + m_fGrabLeft - m_rcTrack.left()) * (total - 1) / trackW);
        if (live) {
            if (start < 1)
                start = 0;
            // The start stays at least one sample before the end.
            if (start >= m_nViewEnd)
                start = m_nViewEnd - 1;
            // Caps a long live view: with the end at 8000, start 1000 becomes 3001, which shows
            // 5000 samples.
            if (m_nViewEnd - start > 5000)
                start = m_nViewEnd - 4999;
        } else {
            start += m_nFrameMin;
            if (start < m_nFrameMin)
                start = m_nFrameMin;
            else if (start >= m_nViewEnd)
                start = m_nViewEnd - 1;
        }
        m_nViewStart = start;
        OnViewScrolled();
        // Both ends are included, so 100 to 299 is a span of 200. A thumb drag keeps the length
        // and doesn't report it.
        ShowVisibleSpan(float(m_nViewEnd - m_nViewStart + 1));
    } else if (m_bDragRight) {
        int end = int((pt.x() - m_fGrabRight - m_rcTrack.left()) * (total - 1) / trackW);
        if (live) {
            if (end >= total)
                end = total - 1;
            if (end <= m_nViewStart)
                end = m_nViewStart + 1;
            if (end - m_nViewStart > 5000)
                end = m_nViewStart + 4999;
        } else {
            end += m_nFrameMin;
            if (end > m_nFrameMax)
                end = m_nFrameMax;
            else if (end <= m_nViewStart)
                end = m_nViewStart + 1;
        }
        m_nViewEnd = end;
        OnViewScrolled();
        ShowVisibleSpan(float(m_nViewEnd - m_nViewStart + 1));
    }
    return true;
}

int CChartHelper::TitleRowBottom() const {
    int bottom = 0;
    // QRect's bottom() is the last row inside, hence the + 1; without buttons the result is 0.
    for (int i = 0; i < m_CaptionButtons.GetCount(); ++i)
        if (const auto button = m_CaptionButtons.GetButton(i))
            bottom = std::max(bottom, button->m_rect.bottom() + 1);
    return bottom;
}

// Caption buttons come first, then the time bar. A drag starts only where an earlier OnMouseMove
// has set the hover flag.
bool CChartHelper::OnLButtonDown(QPoint pt) {
    if (m_CaptionButtons.OnLButtonDown(pt)) {
        Capture(true);
        return true;
    }
    auto only = [&](bool& drag) {
        m_bDragThumb = m_bDragLeft = m_bDragRight = false;
        drag = true;
    };
    if (m_bHoverThumb && Inside(m_rcThumb, pt)) {
        if (m_bFollow) {
            m_bFollow = false;
            SetFollowCheck(false);
        }
        only(m_bDragThumb);
        m_fGrabThumb = float(pt.x() - m_rcThumb.left());
        Capture(true);
        return true;
    }
    // Unlike the other two drags, this one leaves m_nViewEnd alone and also keeps m_bFollow.
    if (m_bHoverLeft && Inside(m_rcLeftHandle, pt)) {
        only(m_bDragLeft);
        m_fGrabLeft = float(m_rcThumb.left() - pt.x());
        Capture(true);
        return true;
    }
    if (m_bHoverRight && Inside(m_rcRightHandle, pt)) {
        if (m_bFollow) {
            m_bFollow = false;
            SetFollowCheck(false);
        }
        only(m_bDragRight);
        m_fGrabRight = float(pt.x() - m_rcThumb.right());
        Capture(true);
        return true;
    }
    return false;
}

bool CChartHelper::OnLButtonUp(QPoint pt) {
    if (m_CaptionButtons.OnLButtonUp(pt)) {
        // Released before the action, since the dialog runs its own event loop and a held grab
        // would keep the mouse from it.
        Capture(false);
        const int button = m_CaptionButtons.GetHotIndex(); // the button a click was made on
        if (button == 0)
            OpenConfigDialog();
        else if (button == 1)
            OnBtnClose();
        return true;
    }
    if (m_bDragThumb || m_bDragLeft || m_bDragRight) {
        if (m_bDragThumb)
            m_bHoverThumb = false;
        if (m_bDragLeft)
            m_bHoverLeft = false;
        if (m_bDragRight)
            m_bHoverRight = false;
        m_bDragThumb = m_bDragLeft = m_bDragRight = false;
        Capture(false);
        return true;
    }
    return false;
}

void CChartHelper::OpenConfigDialog() {
    if (!CUtilManager::GetInstance().HasResourceDLL())
        return;
    const _chart_text_info_* t1 = Fixed(1);
    // On the heap: the chart window may close while the dialog runs, taking its child along.
    QPointer<CChartConfigPropertyDlg> dlg =
        new CChartConfigPropertyDlg(this, m_hChartWnd, t1 ? t1->strText : QString());
    dlg->exec();
    // The QPointer is null if the parent has already deleted the dialog, and deleting null does
    // nothing. No chart member is used after exec().
    delete dlg.data();
}
