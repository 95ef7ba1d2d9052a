/*
 * Gives the screens and the renderer access to the ROI records, which live in the camera's stream
 * data and not in this class. Storing an ROI's points, looking up its name and ending a chart
 * window do real work; drawing, mouse input and alarm display answer with neutral results. Camera,
 * window and option are plain pointers that this class neither creates nor deletes, so they must
 * outlive their use here.
 */
#include "roi/VantorROI.h"

#include "camdata/CameraDataInfo.h"
#include "config/ScrOptionInfo.h"

#include "common/DebugTrace.h"
#include "platform/sys/Event.h"

#include <algorithm>

CVantorROI::CVantorROI(CCameraDataInfo* camera, int screenIdx) : m_pCamera(camera), m_nScreenIdx(screenIdx) {}

CVantorROI::~CVantorROI() {
    StopThread();
}

void CVantorROI::Initialize(QWidget* owner, _scr_option_info_* option) {
    m_pWnd = owner;
    m_pOption = option;
}

void CVantorROI::SetWindow(QWidget* owner) {
    m_pWnd = owner;
}

void CVantorROI::SetOption(_scr_option_info_* option) {
    m_pOption = option;
}

int CVantorROI::GetFrameROIIdx() const {
    return m_pCamera ? m_pCamera->GetFrameROIIdx() : -1;
}

// Writes straight into the camera's stream record and returns false, changing nothing, when there
// is no camera, no stream data, a bad index or no image size.
bool CVantorROI::SetROIPoints(int index, QPoint p1, QPoint p2) {
    if (!m_pCamera || !m_pCamera->m_pStreamData || index < 0 || index >= kRoiCount)
        return false;
    _image_data_info_& data = *m_pCamera->m_pStreamData;
    // A positive size in the option wins; the record's own size is the fallback, chosen separately
    // for width and height.
    const int w = m_pOption && m_pOption->m_nImageWidth > 0 ? m_pOption->m_nImageWidth : data.m_nWidth;
    const int h = m_pOption && m_pOption->m_nImageHeight > 0 ? m_pOption->m_nImageHeight : data.m_nHeight;
    // std::clamp needs a lower bound not above the upper one; a size of 0 would make the range 0
    // to -1.
    if (w <= 0 || h <= 0)
        return false;
    const auto clampX = [w](int x) { return std::clamp(x, 0, w - 1); };
    const auto clampY = [h](int y) { return std::clamp(y, 0, h - 1); };
    _roi_stats_info_& roi = data.m_roi[std::size_t(index)];
    // The two points keep the caller's order, and only the bounds are sorted. On a 640 x 480
    // image, (700, -5) and (100, 200) are stored as (639, 0) and (100, 200), with left 100, right
    // 639, top 0 and bottom 200. Right and bottom are the last pixels inside, not one past them.
    roi.m_ptImage1 = {clampX(p1.x()), clampY(p1.y())};
    roi.m_ptImage2 = {clampX(p2.x()), clampY(p2.y())};
    roi.m_rcBound.left = std::min(roi.m_ptImage1.x, roi.m_ptImage2.x);
    roi.m_rcBound.right = std::max(roi.m_ptImage1.x, roi.m_ptImage2.x);
    roi.m_rcBound.top = std::min(roi.m_ptImage1.y, roi.m_ptImage2.y);
    roi.m_rcBound.bottom = std::max(roi.m_ptImage1.y, roi.m_ptImage2.y);
    return true;
}

void CVantorROI::UpdateScreenPoints() {
    // Window positions are derived when ROIs are drawn; the editor keeps none of its own yet.
}

void CVantorROI::Draw(QPainter& /*target*/, bool /*zoom*/) {
    // No ROI drawing until the ROI editor exists.
}

std::optional<_roi_alarm_display_> CVantorROI::GetAlarmDisplay(int /*index*/) const {
    // Alarm emphasis is chosen by the ROI editor from the alarm schedules; none without it.
    return std::nullopt;
}

bool CVantorROI::StartThread() {
    // The ROI set has no worker of its own yet.
    return false;
}

void CVantorROI::StopThread() {}

bool CVantorROI::OnMouseMove(QPoint, bool, bool, bool) {
    return false;
}

bool CVantorROI::OnLButtonDown(QPoint, bool) {
    return false;
}

bool CVantorROI::OnLButtonUp(QPoint, bool, bool) {
    return false;
}

bool CVantorROI::OnRButtonUp(QPoint, bool) {
    return false;
}

bool CVantorROI::AddMultiSelect(QPoint) {
    return false;
}

// Also ends a drag, so IsIdle() no longer reports one after the selection is gone.
void CVantorROI::ClearMultiSelect() {
    m_nSelectCount = 0;
    m_nSelectedROI = -1;
    m_bDragging = false;
}

void CVantorROI::SelectROIsInRect(QPoint, QPoint) {
    // Nothing is selectable until the ROI editor exists: the selection stays empty.
}

QString CVantorROI::GetROIName(int index) const {
    if (!m_pCamera || !m_pCamera->m_pStreamData || index < 0 || index >= kRoiCount)
        return {};
    const _roi_stats_info_& roi = m_pCamera->m_pStreamData->m_roi[std::size_t(index)];
    // A valid index whose ROI is not in use gives an empty name even if the record still holds
    // one.
    return roi.m_bInUse ? QString::fromStdString(roi.m_strName) : QString();
}

// The quit request must come before the wait, which has no time limit and would otherwise wait for
// a host nobody asked to end.
bool CVantorROI::TerminateUIThread(_chart_wnd_info_& chart) {
    chart.m_hThread.PostQuit();
    // A chart without an end event counts as ended, and nothing is waited for.
    const bool ended = !chart.m_hEnded || platform::ui::UiThreadHost::WaitEnded(chart.m_hEnded, platform::kInfinite);
    DebugTrace("[ %d ] [ %s ] Chart %d Terminate %s.", m_nScreenIdx, "CVantorROI::TerminateUIThread", chart.m_nSeq,
               ended ? "Success" : "Fail");
    return ended;
}
