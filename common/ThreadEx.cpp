#include "common/ThreadEx.h"

#include "platform/sys/DebugOutput.h"
#include "platform/sys/Event.h"
#include "platform/sys/ThreadName.h"

#include <future>
#include <system_error>
#include <unistd.h>

using platform::Event;

// What one started thread works with; it keeps its own references, so Stop may forget the
// wrapper's handles while the thread still runs.
struct IThreadExBase::Run {
    std::shared_ptr<Event> done, stop, wake, exited;
    std::function<int(void*)> work;
    void* arg = nullptr;
    bool loop = false;
    std::uint32_t interval = kDefaultInterval;
    std::string name;
    std::promise<std::uint32_t> id;
};

IThreadExBase::IThreadExBase(std::string name, IThreadObsvr* observer)
    : m_observer(observer), m_name(std::move(name)) {}

IThreadExBase::~IThreadExBase() {
    Stop(INFINITE);
    platform::DebugOutput(GetName() + " - CThreadEx Destructor.");
    std::thread thread;
    {
        qv::MutexLock lock(m_fields);
        thread = std::move(m_thread);
    }
    // Joined outside the lock: a body stopped with a timeout may still call back into us.
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

std::string IThreadExBase::GetName() const {
    qv::MutexLock lock(m_fields);
    return m_name;
}

void IThreadExBase::JoinFinished() {
    // Caller holds m_fields. A thread that cleared its running flag is about to return;
    // one that still runs is let go, as closing a handle does not end a thread.
    if (!m_thread.joinable())
        return;
    if (!m_running.load() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    else
        m_thread.detach();
}

std::uint32_t IThreadExBase::Start(std::string_view name, bool loop, std::uint32_t intervalMs, void* arg,
                                   std::function<int(void*)> work) {
    auto run = std::make_shared<Run>();
    std::future<std::uint32_t> idFuture;
    {
        // The trace goes out before the lock is taken: a trace sink never runs under it.
        std::string label(name);
        if (label.empty()) {
            qv::MutexLock lock(m_fields);
            label = m_name;
        }
        platform::DebugOutput(label + " - CThreadEx Run!!");
    }
    {
        qv::MutexLock lock(m_fields);
        m_loop = loop ? 1 : 0;
        m_arg = arg;
        m_interval = intervalMs;
        m_started = 0;
        if (!name.empty())
            m_name = std::string(name);
        if (loop) {
            m_stop = std::make_shared<Event>(Event::Reset::Manual);
            m_wake = std::make_shared<Event>(Event::Reset::Manual);
        } else {
            m_stop.reset();
            m_wake.reset();
        }
        m_done = std::make_shared<Event>(Event::Reset::Manual);
        m_exited = std::make_shared<Event>(Event::Reset::Manual);

        run->done = m_done;
        run->stop = m_stop;
        run->wake = m_wake;
        run->exited = m_exited;
        run->work = std::move(work);
        run->arg = arg;
        run->loop = loop;
        run->interval = intervalMs;
        run->name = m_name;

        JoinFinished();
        idFuture = run->id.get_future();
        m_running = 1;
        try {
            m_thread = std::thread([this, run] { ThreadProc(run); });
        } catch (const std::system_error&) {
            m_running = 0;
            m_done.reset();
            m_exited.reset();
            m_threadId = 0;
            return 0;
        }
    }
    std::uint32_t id = idFuture.get();
    m_threadId = id;
    if (m_observer)
        m_observer->OnThreadStart(this, id);
    return id;
}

void IThreadExBase::ThreadProc(const std::shared_ptr<Run>& run) {
    platform::SetCurrentThreadName(run->name);
    run->id.set_value(static_cast<std::uint32_t>(::gettid()));

    if (run->loop) {
        for (;;) {
            if (m_started.load() == 0)
                run->wake->set();
            int hit = Event::waitAny({run->stop.get(), run->wake.get()}, run->interval);
            if (hit == 0) {
                platform::DebugOutput("[ " + run->name + " ] Stop Signal. Break.");
                break;
            }
            if (hit == 1)
                run->wake->reset();
            if (m_started.load() == 0) {
                run->wake->reset();
                m_started = 1;
            }
            if (run->work(run->arg) == 0)
                break;
        }
    } else {
        run->work(run->arg);
    }

    if (m_observer)
        m_observer->OnThreadEnd(this);
    // Cleared before the done event, so whoever Stop()ed the thread sees it as not running.
    m_running = 0;
    run->done->set();
    run->exited->set();
}

void IThreadExBase::Stop(std::uint32_t timeoutMs) {
    std::shared_ptr<Event> done, stop;
    bool loop;
    bool own;
    {
        qv::MutexLock lock(m_fields);
        done = m_done;
        stop = m_stop;
        loop = m_loop != 0;
        own = m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id();
    }
    if (!done)
        return;
    if (loop && stop)
        stop->set();
    // The thread cannot wait for its own end.
    if (!own)
        done->wait(timeoutMs);
    qv::MutexLock lock(m_fields);
    if (loop && m_stop == stop)
        m_stop.reset();
    if (m_done == done)
        m_done.reset();
}

std::uint32_t IThreadExBase::Wait(std::uint32_t timeoutMs) {
    std::shared_ptr<Event> exited;
    {
        qv::MutexLock lock(m_fields);
        exited = m_exited;
    }
    if (!exited)
        return WAIT_FAILED;
    return exited->wait(timeoutMs) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
