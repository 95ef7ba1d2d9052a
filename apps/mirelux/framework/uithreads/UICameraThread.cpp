/*
 * Makes the window of one camera or recording screen when its host starts, with whichever of two
 * registered factories matches the host's source. The factories are shared by all hosts and sit
 * behind one lock, while the fields the creator filled in beforehand become the factory's
 * arguments. The window deletes itself on close, so the host follows it through a QPointer and
 * merely drops that pointer at exit.
 */
#include "framework/uithreads/UICameraThread.h"

#include "common/DebugTrace.h"
#include "framework/camoption/CameraOptionInfo.h"
#include "common/ThreadSafety.h"

#include <mutex>

namespace {

qv::Mutex g_cameraFactoryLock;
CUICameraThread::LiveScreenFactory g_liveFactory QV_GUARDED_BY(g_cameraFactoryLock);
CUICameraThread::PlayerScreenFactory g_playerFactory QV_GUARDED_BY(g_cameraFactoryLock);

} // namespace

void CUICameraThread::SetScreenFactories(LiveScreenFactory live, PlayerScreenFactory player) {
    qv::MutexLock lock(g_cameraFactoryLock);
    g_liveFactory = std::move(live);
    g_playerFactory = std::move(player);
}

CUICameraThread::CUICameraThread() = default;

CUICameraThread::~CUICameraThread() {
    DebugTrace("[ %d ] [ %s ] Start", m_nScreenIdx, "CUICameraThread::~CUICameraThread");
    DebugTrace("[ %d ] [ %s ] End", m_nScreenIdx, "CUICameraThread::~CUICameraThread");
}

bool CUICameraThread::InitInstance() {
    DebugTrace("[ %d ] [ %s ] CCameraViewDlg Create.", m_nScreenIdx, "CUICameraThread::InitInstance");
    LiveScreenFactory live;
    PlayerScreenFactory player;
    {
        // The factories are copied under the lock and called after its release, so window creation
        // neither blocks other hosts nor deadlocks if it registers factories.
        qv::MutexLock lock(g_cameraFactoryLock);
        live = g_liveFactory;
        player = g_playerFactory;
    }
    QWidget* screen = nullptr;
    if (m_source == FrameSource::Recording) {
        if (player)
            screen = player(m_nScreenIdx, m_strFilePath, m_hOwner, m_spOption);
        m_pTSQPlayerDlg = screen;
    } else {
        if (live)
            screen = live(m_nScreenIdx, m_hOwner, m_pCameraInfo.get(), m_spOption);
        m_pCameraViewDlg = screen;
    }
    if (screen) {
        screen->setAttribute(Qt::WA_DeleteOnClose, true);
        screen->show();
        screen->update();
    }
    return true;
}

int CUICameraThread::ExitInstance() {
    DebugTrace("[ %d ] %s Start", m_nScreenIdx, "CUICameraThread::ExitInstance");
    m_pCameraViewDlg = nullptr;
    m_pTSQPlayerDlg = nullptr;
    DebugTrace("[ %d ] %s End", m_nScreenIdx, "CUICameraThread::ExitInstance");
    return 0;
}
