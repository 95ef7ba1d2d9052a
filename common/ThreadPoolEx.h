// Process-wide registry of heap worker threads that their creators forget; finished ones are
// deleted by a clean-up thread once a second, the rest are stopped at exit.
#pragma once

#include "common/Section.h"
#include "common/SharedPtr.h"
#include "common/ThreadEx.h"

#include <cstdint>
#include <list>
#include <string>

// One registered thread; owns its wrapper, which its destruction stops and deletes.
struct _pool_thread_info_ {
    explicit _pool_thread_info_(IThreadExBase* t) : thread(t) {}
    ~_pool_thread_info_() { delete thread; }
    _pool_thread_info_(const _pool_thread_info_&) = delete;
    _pool_thread_info_& operator=(const _pool_thread_info_&) = delete;

    IThreadExBase* thread;
    std::uint32_t threadId = 0; // set when the thread starts
    bool finished = false;      // set by the ending thread
};

class CThreadPoolEx : public IThreadObsvr {
public:
    static constexpr std::uint32_t kCleanupInterval = 1000;

    static CThreadPoolEx& GetInstance();

    // The program uses GetInstance; tests make their own pools.
    explicit CThreadPoolEx(std::uint32_t cleanupIntervalMs = kCleanupInterval);
    // Stops the clean-up thread, then every registered thread without a time limit.
    ~CThreadPoolEx() override;

    // A new, not yet started wrapper registered with this pool; the caller runs it and never
    // deletes it.
    template <class Owner>
    CThreadEx<Owner>* CreateThread(const std::string& name) {
        auto* thread = new CThreadEx<Owner>(name, this);
        qv::MutexLock lock(m_lock);
        m_entries.emplace_back(new _pool_thread_info_(thread));
        return thread;
    }

    void OnThreadEnd(IThreadExBase* thread) override;
    void OnThreadStart(IThreadExBase* thread, std::uint32_t threadId) override;

    // Registered entries, finished or not.
    std::size_t GetCount();

private:
    int GarbagePoolThread();
    void RemoveFinished();
    void StopAll();

    std::list<CSharedPtr<_pool_thread_info_>> m_entries QV_GUARDED_BY(m_lock);
    CSection m_lock;
    CThreadEx<CThreadPoolEx> m_garbageThread{"[ CThreadPoolEx ] GarbagePoolThread"};
};
