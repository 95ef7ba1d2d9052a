#include "common/ThreadPoolEx.h"

#include "common/DebugTrace.h"

#include <mutex>
#include <vector>

CThreadPoolEx& CThreadPoolEx::GetInstance() {
    static CThreadPoolEx instance;
    return instance;
}

CThreadPoolEx::CThreadPoolEx(std::uint32_t cleanupIntervalMs) {
    DebugTrace("[ CThreadPoolEx::CThreadPoolEx ] Start.");
    m_garbageThread.RunLoop(this, &CThreadPoolEx::GarbagePoolThread, cleanupIntervalMs);
}

CThreadPoolEx::~CThreadPoolEx() {
    DebugTrace("[ CThreadPoolEx::~CThreadPoolEx ] Start.");
    if (m_garbageThread.IsRunning())
        m_garbageThread.Stop(INFINITE);
    StopAll();
    RemoveFinished();
    DebugTrace("[ CThreadPoolEx::~CThreadPoolEx ] End.");
}

void CThreadPoolEx::StopAll() {
    DebugTrace("[ CThreadPoolEx::stopAll ] Start.");
    // Stopped outside the lock: an ending thread takes it to mark itself finished.
    std::vector<CSharedPtr<_pool_thread_info_>> entries;
    {
        qv::MutexLock lock(m_lock);
        entries.assign(m_entries.begin(), m_entries.end());
    }
    for (auto& e : entries)
        e->thread->Stop(INFINITE);
    DebugTrace("[ CThreadPoolEx::stopAll ] End.");
}

void CThreadPoolEx::RemoveFinished() {
    std::vector<CSharedPtr<_pool_thread_info_>> gone;
    {
        qv::MutexLock lock(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            // Also wait for the start report: until Run has returned, the wrapper is in use.
            if ((*it)->finished && (*it)->threadId != 0) {
                gone.push_back(std::move(*it));
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The last references go here, outside the lock: each deletes a wrapper, which waits for
    // the end of its (already finished) thread.
    gone.clear();
}

int CThreadPoolEx::GarbagePoolThread() {
    RemoveFinished();
    return 1;
}

void CThreadPoolEx::OnThreadStart(IThreadExBase* thread, std::uint32_t threadId) {
    qv::MutexLock lock(m_lock);
    for (auto& e : m_entries)
        if (e->thread == thread) {
            e->threadId = threadId;
            return;
        }
}

void CThreadPoolEx::OnThreadEnd(IThreadExBase* thread) {
    qv::MutexLock lock(m_lock);
    for (auto& e : m_entries)
        if (e->thread == thread) {
            e->finished = true;
            return;
        }
}

std::size_t CThreadPoolEx::GetCount() {
    qv::MutexLock lock(m_lock);
    return m_entries.size();
}
