#include "framework/uithreads/UIChartThread.h"

#include "common/DebugTrace.h"
#include "common/Observer.h"
#include "common/Subject.h"
#include "common/ThreadSafety.h"
#include "platform/ui/ScreenFit.h"

#include <mutex>

namespace {

qv::Mutex g_hooksLock;
CUIChartThread::Hooks g_hooks QV_GUARDED_BY(g_hooksLock);

CUIChartThread::Hooks CurrentHooks() {
    qv::MutexLock lock(g_hooksLock);
    return g_hooks;
}

} // namespace

void CUIChartThread::SetHooks(Hooks hooks) {
    qv::MutexLock lock(g_hooksLock);
    g_hooks = std::move(hooks);
}

CUIChartThread::CUIChartThread() = default;

CUIChartThread::~CUIChartThread() {
    DebugTrace("[ %d ] [ %d ] [ %s ] Start", m_nScreenIdx, m_nSeq, "CUIChartThread::~CUIChartThread");
    DebugTrace("[ %d ] [ %d ] [ %s ] End", m_nScreenIdx, m_nSeq, "CUIChartThread::~CUIChartThread");
}

bool CUIChartThread::InitInstance() {
    const auto hooks = CurrentHooks();
    if (hooks.screenIndexOf && m_pCameraData)
        m_nScreenIdx = hooks.screenIndexOf(m_pCameraData);
    if (m_nChartKind < kStatistics || m_nChartKind > kTimePlot)
        return true; // nothing to show until told to quit
    if (m_nChartKind == kStatistics)
        DebugTrace("[ %d ] [ %s ] UIThread Dialog Create.", m_nScreenIdx, "CUIChartThread::CreateStatDlg");
    QWidget* window = hooks.create ? hooks.create(*this) : nullptr;
    switch (m_nChartKind) {
    case kStatistics: m_pStatDlg = window; break;
    case kHistogram: m_pHistogramDlg = window; break;
    case kProfile: m_pProfileDlg = window; break;
    case kOscilloscope: m_pOscilloscopeDlg = window; break;
    case kTimePlot: m_pTimePlotDlg = window; break;
    default: break;
    }
    if (window)
        ShowChartWindow(window);
    if (m_onWindow)
        m_onWindow(window);
    return true;
}

void CUIChartThread::ShowChartWindow(QWidget* window) {
    if (!window)
        return;
    // Live screens' charts and player charts are both windows of their own here; one made with an
    // owner keeps it.
    if (!window->isWindow())
        window->setParent(nullptr, window->windowFlags() | Qt::Window);
    const QPoint at = m_nextChartPosition ? m_nextChartPosition() : QPoint();
    window->move(at); // the frame goes there, as a window position does
    window->resize(550, 400);
    window->show();
    // A chart window draws its own frame, so the program's watch over its windows leaves it alone: it
    // is kept within the screen here, where a screen near the right or lower edge would put it past it.
    platform::ui::KeepOnScreen(window);
    window->update();
}

int CUIChartThread::ExitInstance() {
    DebugTrace("[ %d ] [ %s ] Start", m_nScreenIdx, "CUIChartThread::ExitInstance");
    if (m_nChartKind == kStatistics) {
        if (QWidget* viewer = m_pStatDlg) {
            if (auto* observer = dynamic_cast<IObserver*>(viewer); observer && m_pSubject)
                m_pSubject->Detach(observer);
            delete viewer;
        }
    }
    m_pStatDlg = nullptr;
    m_pProfileDlg = nullptr;
    m_pHistogramDlg = nullptr;
    m_pOscilloscopeDlg = nullptr;
    m_pTimePlotDlg = nullptr;
    DebugTrace("[ %d ] [ %s ] End", m_nScreenIdx, "CUIChartThread::ExitInstance");
    return 0;
}

QWidget* CUIChartThread::ChartWindow() const {
    switch (m_nChartKind) {
    case kHistogram: return m_pHistogramDlg;
    case kProfile: return m_pProfileDlg;
    case kOscilloscope: return m_pOscilloscopeDlg;
    case kTimePlot: return m_pTimePlotDlg;
    default: return nullptr;
    }
}

bool CUIChartThread::IsChartEmpty() const {
    if (m_nChartKind < kHistogram || m_nChartKind > kTimePlot)
        return false;
    const auto* table = dynamic_cast<const IChartSeriesTable*>(ChartWindow());
    if (!table)
        return false;
    const int count = table->GetSeriesCount();
    for (int i = 0; i < count; ++i)
        if (table->IsSeriesShown(i))
            return false;
    return true;
}
