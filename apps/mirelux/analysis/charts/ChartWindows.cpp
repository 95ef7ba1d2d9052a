/*
 * Connects the screens' chart commands to the dialog classes that draw the charts.
 * RegisterChartWindows gives the chart threads a maker that picks a dialog by kind, runs its
 * OnInitDialog and turns it into a tool window of its screen, so it must run before a chart can be
 * made through those hooks. OnChartCommand maps a command id to a kind, checks the limit per kind
 * and asks the ROI set to open the window. JumpTimePlots walks the open charts under the chart
 * lock and passes the jump to the time plots among them.
 */
#include "analysis/charts/ChartWindows.h"

#include "model/camdata/CameraDataInfo.h"
#include "analysis/charts/HistogramDlg.h"
#include "analysis/charts/TimePlotDlg.h"
#include "analysis/charts/OscilloscopeDlg.h"
#include "analysis/charts/ProfilePlotDlg.h"
#include "analysis/charts/StatisticsViewerDlg.h"
#include "framework/msgbox/MSGBox.h"
#include "analysis/roi/VantorROI.h"
#include "framework/uithreads/UIChartThread.h"
#include "framework/util/UtilManager.h"
#include "resources/abi/CommandIds.h"

namespace {

// A chart window is owned by the screen it belongs to, a tool window of it: the window system keeps
// it in front of that screen, which a click on the picture raises (as the main frame's sibling, a
// chart went behind it).
QWidget* Owned(QWidget* chart, const CUIChartThread& thread) {
    // Without an ROI set, or when the set has no window, there is no owner and the chart keeps the
    // parent and flags it was built with.
    QWidget* screen = thread.m_pROI ? thread.m_pROI->GetWindow() : nullptr;
    QWidget* owner = screen ? screen->window() : nullptr;
    // Only the window-type bits are replaced by Qt::Tool; the other window hints survive. Qt hides
    // a widget when its parent is set, so the chart has to be shown after this call.
    if (chart && owner)
        chart->setParent(owner, (chart->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    return chart;
}

} // namespace

void RegisterChartWindows() {
    CUIChartThread::Hooks hooks;
    hooks.create = [](CUIChartThread& thread) -> QWidget* {
        if (thread.m_nChartKind == CUIChartThread::kStatistics) {
            auto* viewer =
                new CStatisticsViewerDlg(thread.m_pCameraData, thread.m_pROI, thread.m_hOwner, thread.m_pSubject);
            viewer->OnInitDialog();
            return viewer;
        }
        if (thread.m_nChartKind == CUIChartThread::kTimePlot) {
            auto* plot = new CTimePlotDlg(thread.m_nScreenIdx, thread.m_pCameraData, thread.m_pROI, thread.m_hOwner,
                                          thread.m_nSeq, thread.m_nFrameCount);
            plot->OnInitDialog();
            return plot;
        }
        if (thread.m_nChartKind == CUIChartThread::kOscilloscope) {
            auto* oscilloscope = new COscilloscopeDlg(thread.m_nScreenIdx, thread.m_pCameraData, thread.m_pROI,
                                                      thread.m_hOwner, thread.m_nSeq);
            oscilloscope->OnInitDialog();
            return oscilloscope;
        }
        if (thread.m_nChartKind == CUIChartThread::kProfile) {
            auto* profile = new CProfilePlotDlg(thread.m_nScreenIdx, thread.m_pCameraData, thread.m_pROI,
                                                thread.m_hOwner, thread.m_nSeq);
            profile->OnInitDialog();
            return profile;
        }
        if (thread.m_nChartKind != CUIChartThread::kHistogram)
            return nullptr; // the other chart kinds have no window yet
        auto* window =
            new CHistogramDlg(thread.m_nScreenIdx, thread.m_pCameraData, thread.m_pROI, thread.m_hOwner, thread.m_nSeq);
        window->OnInitDialog();
        return window;
    };
    // The init-capture moves the plain maker out before the assignment replaces hooks.create; a
    // capture by reference would make the wrapper call itself. The nullptr of an unknown kind
    // passes through Owned unchanged.
    hooks.create = [create = std::move(hooks.create)](CUIChartThread& thread) { return Owned(create(thread), thread); };
    hooks.screenIndexOf = [](CCameraDataInfo* camera) { return camera->m_nScreenIdx; };
    CUIChartThread::SetHooks(std::move(hooks));
}

bool OnChartCommand(CVantorROI& roiSet, QWidget* screen, const QString& title, int command, int frameCount) {
    // Indexed by command - cmd::ChartFirst, so the order must follow the command ids: ChartFirst +
    // 3 opens a time plot.
    static constexpr int kKinds[] = {CUIChartThread::kProfile, CUIChartThread::kHistogram,
                                     CUIChartThread::kOscilloscope, CUIChartThread::kTimePlot};
    static constexpr int kLimit = 4;
    if (command < cmd::ChartFirst || command > cmd::ChartLast)
        return false;
    const int kind = kKinds[command - cmd::ChartFirst];
    if (kind != CUIChartThread::kHistogram && kind != CUIChartThread::kTimePlot && kind != CUIChartThread::kProfile &&
        kind != CUIChartThread::kOscilloscope)
        return false; // no window of that kind yet: a host would show nothing
    // The limit counts one kind at a time, so four open histograms still leave room for a time
    // plot. A refused command was still handled, hence true.
    if (roiSet.CountChartWindows(kind) >= kLimit) {
        const QString text =
            QStringLiteral("%1 %2.").arg(CUtilManager::GetInstance().LoadLangString(50035)).arg(kLimit);
        MSGBox(screen, text, title, MB_ICONWARNING);
        return true;
    }
    roiSet.OpenChartWindow(kind, kind == CUIChartThread::kTimePlot ? frameCount : -1);
    return true;
}

void JumpTimePlots(CVantorROI& roiSet, bool toFirst) {
    qv::MutexLock lock(roiSet.ChartLock());
    for (const auto& chart : roiSet.m_listChart) {
        if (chart->m_nChartKind != CUIChartThread::kTimePlot)
            continue;
        // A chart without a feed is passed over too, as dynamic_cast of a null pointer gives null.
        if (auto* plot = dynamic_cast<CTimePlotDlg*>(chart->m_pFeed.load())) {
            if (toFirst)
                plot->JumpToFirstFrame();
            else
                plot->JumpToLastFrame();
        }
    }
}
