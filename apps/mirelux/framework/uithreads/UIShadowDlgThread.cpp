/*
 * Makes the overlay hidden through a registered factory when the host starts, hands it to the
 * notify target, and deletes it when the host ends. The target gets raw pointers, which dangle
 * after ExitInstance, so it must stop using them by then.
 */
#include "framework/uithreads/UIShadowDlgThread.h"

#include "common/DebugTrace.h"
#include "common/Observer.h"
#include "framework/uithreads/NotifyObsvr.h"
#include "common/ThreadSafety.h"

#include <mutex>

namespace {

qv::Mutex g_shadowFactoryLock;
std::function<QWidget*()> g_factory QV_GUARDED_BY(g_shadowFactoryLock);

} // namespace

void CUIShadowDlgThread::SetOverlayFactory(std::function<QWidget*()> factory) {
    qv::MutexLock lock(g_shadowFactoryLock);
    g_factory = std::move(factory);
}

CUIShadowDlgThread::CUIShadowDlgThread() {
    DebugTrace("[ %s ] Start.", "CUIShadowDlgThread::CUIShadowDlgThread");
    SetAutoDelete(false);
    DebugTrace("[ %s ] End.", "CUIShadowDlgThread::CUIShadowDlgThread");
}

CUIShadowDlgThread::~CUIShadowDlgThread() {
    DebugTrace("[ %s ] Start.", "CUIShadowDlgThread::~CUIShadowDlgThread");
    DebugTrace("[ %s ] End.", "CUIShadowDlgThread::~CUIShadowDlgThread");
}

bool CUIShadowDlgThread::InitInstance() {
    DebugTrace("[ %s ] Start.", "CUIShadowDlgThread::InitInstance");
    if (!m_pShadowDlg) {
        std::function<QWidget*()> factory;
        {
            qv::MutexLock lock(g_shadowFactoryLock);
            factory = g_factory;
        }
        if (factory)
            m_pShadowDlg = factory();
        if (m_pShadowDlg) {
            m_pShadowDlg->hide();
            m_pShadowDlg->update();
        }
    }
    if (m_pNotifyTarget) {
        // The observer is found by a cross-cast from the widget. It is null without an overlay, or
        // when the overlay is no IObserver, and the target is called in either case.
        m_pNotifyTarget->OnNotifyObserver(dynamic_cast<IObserver*>(m_pShadowDlg.data()));
        m_pNotifyTarget->OnNotifyOverlay(m_pShadowDlg);
    }
    DebugTrace("[ %s ] End.", "CUIShadowDlgThread::InitInstance");
    return true;
}

int CUIShadowDlgThread::ExitInstance() {
    DebugTrace("[ %s ] Start.", "CUIShadowDlgThread::ExitInstance");
    // The QPointer is already null if something else destroyed the overlay, and then nothing is
    // deleted twice.
    if (QWidget* overlay = m_pShadowDlg) {
        DebugTrace("[ %s ] CShadowDlg Delete.", "CUIShadowDlgThread::ExitInstance");
        delete overlay;
        m_pShadowDlg = nullptr;
    }
    DebugTrace("[ %s ] End.", "CUIShadowDlgThread::ExitInstance");
    return 0;
}
