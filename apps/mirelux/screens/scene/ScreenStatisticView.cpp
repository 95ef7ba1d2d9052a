/*
 * Moves a statistics viewer through two stages, both guarded by the ROI set's chart lock. Open
 * fills the open slot, and OnClosed posts a quit and shifts the viewer to the ending list. EndAll
 * empties both and ends each viewer it took.
 */
#include "screens/scene/ScreenStatisticView.h"

#include "analysis/charts/StatisticsViewerDlg.h"
#include "analysis/roi/VantorROI.h"
#include "framework/config/ScrOptionInfo.h"

#include "common/DebugTrace.h"

#include <mutex>

bool CScreenStatisticView::IsOpen() const {
    qv::MutexLock lock(m_roi.ChartLock());
    return m_pOpen != nullptr;
}

QWidget* CScreenStatisticView::Window() const {
    qv::MutexLock lock(m_roi.ChartLock());
    return m_pOpen ? m_pOpen->m_pDlg.data() : nullptr;
}

void CScreenStatisticView::Open(CCameraDataInfo* camera, platform::ui::WindowHandle owner, CSubject* subject,
                                _scr_option_info_* option) {
    if (IsOpen())
        return;
    // `option` is captured as a raw pointer, so it must outlive any call of this callback; a null
    // one gives the point (0, 0).
    auto viewer = OpenStatisticsViewer(camera, &m_roi, std::move(owner), subject,
                                       [option] { return option ? option->NextChartPosition() : QPoint(); });
    qv::MutexLock lock(m_roi.ChartLock());
    m_pOpen = std::move(viewer);
}

bool CScreenStatisticView::OnClosed(const QWidget* window, int screenIdx, const char* fn) {
    qv::MutexLock lock(m_roi.ChartLock());
    if (!m_pOpen || m_pOpen->m_pDlg.data() != window)
        return false;
    // The viewer's host ends on its thread after this message; the screen's close awaits it.
    const bool posted = m_pOpen->m_hThread.PostQuit();
    DebugTrace(posted ? "[ %d ] [ %s ] - StatisticView Close OK." : "[ %d ] [ %s ] - StatisticView Close Failed.",
               screenIdx, fn);
    // Drops viewers whose end is already signalled, or that have no end event, so repeated opening
    // and closing doesn't grow the list.
    std::erase_if(m_ending, [](const auto& v) { return !v->m_hEnded || v->m_hEnded->isSet(); });
    // The move leaves the slot null even when the quit could not be posted, so Open can start
    // another viewer.
    m_ending.push_back(std::move(m_pOpen));
    return true;
}

void CScreenStatisticView::EndAll(int screenIdx) {
    std::vector<std::shared_ptr<_chart_wnd_info_>> viewers;
    {
        // The lock covers only the hand-over to the local list; ending the viewers under it would
        // block IsOpen, Window and OnClosed meanwhile.
        qv::MutexLock lock(m_roi.ChartLock());
        viewers.swap(m_ending);
        if (m_pOpen)
            viewers.push_back(std::move(m_pOpen));
    }
    for (const auto& viewer : viewers)
        EndStatisticsViewer(*viewer, screenIdx);
}
