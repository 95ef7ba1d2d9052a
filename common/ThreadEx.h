// Named worker thread that calls one member function of its owner once, or in a loop at an
// interval until stopped; with the interfaces through which pools and owners drive it.
#pragma once

#include "common/UnCopyable.h"
#include "common/WinTypes.h"
#include "common/ThreadSafety.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform {
class Event;
}

class IThreadEx {
public:
    virtual ~IThreadEx() = default;
    virtual int IsRunning() const = 0;
    // Loop mode: asks the loop to end; both modes: waits up to the timeout for the body to end.
    virtual void Stop(std::uint32_t timeoutMs) = 0;
    // Waits for the thread itself to end: WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED (never started).
    virtual std::uint32_t Wait(std::uint32_t timeoutMs) = 0;
};

class IThreadExBase;

// Told when a wrapper's thread starts and ends (the thread pool listens this way).
class IThreadObsvr : private CUnCopyable {
public:
    virtual ~IThreadObsvr() = default;
    // On the ending thread, after the body returned and before the done event is set.
    virtual void OnThreadEnd(IThreadExBase* thread) = 0;
    // On the starting caller's thread, inside Run.
    virtual void OnThreadStart(IThreadExBase* thread, std::uint32_t threadId) = 0;
};

class IThreadExBase : public IThreadEx {
public:
    static constexpr std::uint32_t kDefaultInterval = 100;

    explicit IThreadExBase(std::string name, IThreadObsvr* observer = nullptr);
    // Stops with no time limit, traces, and joins the thread so nothing outlives the wrapper.
    ~IThreadExBase() override;
    IThreadExBase(const IThreadExBase&) = delete;
    IThreadExBase& operator=(const IThreadExBase&) = delete;

    int IsRunning() const override { return m_running.load(); }
    void Stop(std::uint32_t timeoutMs) override;
    std::uint32_t Wait(std::uint32_t timeoutMs) override;

    std::string GetName() const;
    std::uint32_t GetInterval() const { return m_interval.load(); }
    bool IsLoop() const { return m_loop != 0; }
    // System id of the running or last run thread, 0 before the first start.
    std::uint32_t GetThreadId() const { return m_threadId.load(); }

protected:
    // Starts a thread that calls work(); loop mode repeats while work() returns non-zero.
    std::uint32_t Start(std::string_view name, bool loop, std::uint32_t intervalMs, void* arg,
                        std::function<int(void*)> work);

private:
    struct Run;
    void ThreadProc(const std::shared_ptr<Run>& run);
    void JoinFinished() QV_REQUIRES(m_fields); // joins or lets go of a thread that finished

    mutable qv::Mutex m_fields; // guards the handles below; never held while waiting
    std::thread m_thread QV_GUARDED_BY(m_fields);
    std::shared_ptr<platform::Event> m_done QV_GUARDED_BY(m_fields);
    std::shared_ptr<platform::Event> m_stop QV_GUARDED_BY(m_fields);
    std::shared_ptr<platform::Event> m_wake QV_GUARDED_BY(m_fields);
    std::shared_ptr<platform::Event> m_exited QV_GUARDED_BY(m_fields); // stands in for waiting on the thread handle
    void* m_arg QV_GUARDED_BY(m_fields) = nullptr;
    std::atomic<int> m_started{0};
    std::atomic<int> m_loop{0};
    std::atomic<int> m_running{0};
    std::atomic<std::uint32_t> m_interval{kDefaultInterval};
    IThreadObsvr* m_observer;
    std::string m_name QV_GUARDED_BY(m_fields);
    std::atomic<std::uint32_t> m_threadId{0};
};

// The owner is never deleted together with its worker.
struct CNullDeletePolicy {
    template <class T>
    static void Delete(T*) {}
};

template <class Owner, class DeletePolicy = CNullDeletePolicy>
class CThreadEx : public IThreadExBase, private DeletePolicy {
public:
    using Member = int (Owner::*)(void* arg);
    using MemberNoArg = int (Owner::*)();

    explicit CThreadEx(std::string name = {}, IThreadObsvr* observer = nullptr)
        : IThreadExBase(std::move(name), observer) {}

    // Once mode: the member is called one time; its result is ignored. An empty name keeps
    // the stored one. Returns the new thread's id, 0 when no thread could be started.
    std::uint32_t Run(Owner* owner, MemberNoArg member, std::string_view name = {}) {
        return Start(name, false, kDefaultInterval, nullptr, Bind(owner, member));
    }
    std::uint32_t Run(Owner* owner, Member member, void* arg, std::string_view name = {}) {
        return Start(name, false, kDefaultInterval, arg, Bind(owner, member));
    }

    // Loop mode: the member is called at once, then each interval after the previous call
    // returned, until it returns 0 or Stop is called.
    std::uint32_t RunLoop(Owner* owner, MemberNoArg member, std::uint32_t intervalMs, std::string_view name = {}) {
        return Start(name, true, intervalMs, nullptr, Bind(owner, member));
    }
    std::uint32_t RunLoop(Owner* owner, Member member, void* arg, std::uint32_t intervalMs,
                          std::string_view name = {}) {
        return Start(name, true, intervalMs, arg, Bind(owner, member));
    }

private:
    static std::function<int(void*)> Bind(Owner* owner, MemberNoArg member) {
        return [owner, member](void*) { return (owner->*member)(); };
    }
    static std::function<int(void*)> Bind(Owner* owner, Member member) {
        return [owner, member](void* arg) { return (owner->*member)(arg); };
    }
};
