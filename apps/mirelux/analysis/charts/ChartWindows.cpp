#include "charts/ChartWindows.h"

#include "camdata/CameraDataInfo.h"
#include "charts/HistogramDlg.h"
#include "uithreads/UIChartThread.h"

void RegisterChartWindows() {
    CUIChartThread::Hooks hooks;
    hooks.create = [](CUIChartThread& thread) -> QWidget* {
        if (thread.m_nChartKind != CUIChartThread::kHistogram)
            return nullptr; // the other chart kinds have no window yet
        auto* window =
            new CHistogramDlg(thread.m_nScreenIdx, thread.m_pCameraData, thread.m_pROI, thread.m_hOwner, thread.m_nSeq);
        window->OnInitDialog();
        return window;
    };
    hooks.screenIndexOf = [](CCameraDataInfo* camera) { return camera->m_nScreenIdx; };
    CUIChartThread::SetHooks(std::move(hooks));
}
