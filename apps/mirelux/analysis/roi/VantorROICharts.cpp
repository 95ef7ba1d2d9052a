// Chart windows of a screen: opening, the feed, the ROI notices and the end of their hosts.
#include "analysis/roi/VantorROI.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/uithreads/UIChartThread.h"

#include "common/DebugTrace.h"
#include "common/ThreadSafety.h"

#include <QWidget>

#include <vector>

namespace {

// The stand-in without a camera: a lock nobody else takes.
qv::Mutex g_noCameraChartLock;

} // namespace

qv::Mutex& CVantorROI::ChartLock() const {
    return m_pCamera ? m_pCamera->ChartLock() : g_noCameraChartLock;
}

// The callback captures this, so the object has to stay alive until StopChartFeed replaces the
// callback.
void CVantorROI::StartChartFeed() {
    if (!m_pCamera)
        return;
    // Runs on the stream thread under the chart-window lock: the list cannot change meanwhile.
    m_pCamera->SetChartFeed([this](int frameIndex) QV_REQUIRES(ChartLock()) {
        // m_pFeed stays null until the host has reported its window, and also when that window is
        // no IChartWindow; such records are passed over.
        for (const auto& chart : m_listChart)
            if (IChartWindow* window = chart->m_pFeed.load())
                window->SetChartData(frameIndex);
    });
}

// An empty function takes the place of the callback that StartChartFeed set.
void CVantorROI::StopChartFeed() {
    if (m_pCamera)
        m_pCamera->SetChartFeed({});
}

// Prepares a chart host, starts it and lists its record. The thread's fields and its window
// callback are filled in before Resume, because the new thread may read them as soon as it runs.
void CVantorROI::OpenChartWindow(int kind, int frameCount) {
    auto* thread = new CUIChartThread;
    // fetch_add returns the old count: with two charts counted, the new one gets number 2 and the
    // count becomes 3. Ending a host lowers the count, so a number can come round again and does
    // not identify a chart for good.
    const int seq = m_nChartCount.fetch_add(1);
    thread->m_nChartKind = kind;
    thread->m_nScreenIdx = m_nScreenIdx;
    thread->m_pCameraData = m_pCamera;
    thread->m_pROI = this;
    thread->m_hOwner = m_hWndOwner;
    thread->m_pSubject = nullptr;
    thread->m_nFrameCount = frameCount;
    thread->m_nSeq = seq;
    // Captures the option pointer instead of this, so the chart thread does not go through the ROI
    // object for its position. Without an option the position is (0, 0).
    thread->m_nextChartPosition = [option = m_pScrOption] { return option ? option->NextChartPosition() : QPoint(); };
    auto chart = std::make_shared<_chart_wnd_info_>();
    chart->m_nChartKind = kind;
    chart->m_hThread = thread->Handle();
    chart->m_hEnded = thread->EndedEvent();
    chart->m_nSeq = seq;
    // The callback holds the record weakly: if the record has been dropped before the window
    // reports, lock() gives null and nothing is written.
    thread->m_onWindow = [weak = std::weak_ptr<_chart_wnd_info_>(chart)](QWidget* window) {
        if (auto c = weak.lock()) {
            c->m_pDlg = window;
            c->m_pFeed = dynamic_cast<IChartWindow*>(window);
        }
    };
    thread->Resume();
    // The host may report its window before the record is listed. That works because the callback
    // writes to the record itself, not to the list.
    qv::MutexLock lock(ChartLock());
    m_listChart.push_back(std::move(chart));
}

// Counts the listed records of one kind, including those whose window has not been reported yet;
// m_nChartCount counts across the kinds.
int CVantorROI::CountChartWindows(int kind) const {
    qv::MutexLock lock(ChartLock());
    int n = 0;
    for (const auto& chart : m_listChart)
        if (chart->m_nChartKind == kind)
            ++n;
    return n;
}

void CVantorROI::NotifyChartWindows(int roiIndex) {
    // Under the lock: the screen's close path swaps the list on its lifecycle strand.
    qv::MutexLock lock(ChartLock());
    for (const auto& chart : m_listChart) {
        // A QPointer copy travels with the posted call. If the window is destroyed before the call
        // runs, data() gives null, the cast gives null and the notice is dropped.
        QPointer<QWidget> window = chart->m_pDlg;
        if (!window)
            continue;
        platform::ui::PostToGui([window, roiIndex] {
            if (auto* target = dynamic_cast<IChartWindow*>(window.data()))
                target->OnROIChanged(roiIndex);
        });
    }
}

// Works in two steps: under the lock it tells the windows and takes out those with nothing left to
// show, then it closes these without the lock. Waiting for a host inside the lock would hold up
// the feed for as long as the wait lasts.
void CVantorROI::NotifyChartsDeleted(int slot) {
    std::vector<std::shared_ptr<_chart_wnd_info_>> emptied;
    {
        qv::MutexLock lock(ChartLock());
        for (auto it = m_listChart.begin(); it != m_listChart.end();) {
            // m_pFeed is a second pointer to the same window, so it is used only while m_pDlg
            // still has one.
            IChartWindow* window = (*it)->m_pDlg ? (*it)->m_pFeed.load() : nullptr;
            if (window) {
                window->OnROIDeleted(slot);
                bool shown = false;
                // Stops at the first shown series. A window with no series at all also counts as
                // empty.
                for (int i = 0; i < window->GetSeriesCount() && !shown; ++i)
                    shown = window->IsSeriesShown(i);
                if (!shown) {
                    // Copied before the erase, so the shared record outlives its place in the
                    // list. erase returns the next element, hence the continue past the increment.
                    emptied.push_back(*it);
                    it = m_listChart.erase(it);
                    continue;
                }
            }
            ++it;
        }
    }
    // Out of the list, so no feed reaches them: the windows close and their hosts end.
    for (const auto& chart : emptied) {
        if (QWidget* window = chart->m_pDlg) {
            window->close();
            delete window;
        }
        TerminateUIThread(*chart);
    }
}

// Posts the quit and waits a bounded time for the host's end. The count goes down only when the
// host has ended, so after a timeout it is still counted.
bool CVantorROI::TerminateUIThread(_chart_wnd_info_& chart) {
    const char* fn = "CVantorROI::TerminateUIThread";
    chart.m_hThread.PostQuit();
    DebugTrace("[ %d ] [ %d ] [ %s ] WaitForObj ChartUIThread - Start", m_nScreenIdx, chart.m_nSeq, fn);
    // A record without an end event has nothing to wait for and counts as ended.
    const bool ended = !chart.m_hEnded || platform::ui::UiThreadHost::WaitEnded(chart.m_hEnded, kChartEndBoundMs);
    DebugTrace("[ %d ] [ %d ] [ %s ] WaitForObj ChartUIThread - End", m_nScreenIdx, chart.m_nSeq, fn);
    if (ended) {
        DebugTrace("[ %d ] [ %d ] [ %s ] - UIThread Close OK.", m_nScreenIdx, chart.m_nSeq, fn);
        m_nChartCount.fetch_sub(1);
    } else {
        DebugTrace("[ %d ] [ %d ] [ %s ] - UIThread Failed.", m_nScreenIdx, chart.m_nSeq, fn);
    }
    return ended;
}

// Unlike TerminateUIThread this does not wait: the count is lowered as soon as the quit is posted,
// while the host may still be running.
void CVantorROI::EndUIThreadLater(_chart_wnd_info_& chart) {
    chart.m_hThread.PostQuit();
    DebugTrace("[ %d ] [ %d ] [ %s ] - UIThread Quit Posted.", m_nScreenIdx, chart.m_nSeq,
               "CVantorROI::EndUIThreadLater");
    m_nChartCount.fetch_sub(1);
}
