/*
 * Runs callbacks on one thread, picking the timer with the earliest due time and sleeping until
 * then. The map of timers, the running id and the quit flag share one mutex, which the loop holds
 * except while it sleeps or is inside a callback. Creating or removing a timer changes the map and
 * wakes the loop, which then picks afresh. Since callbacks share the thread, a slow one delays the
 * others.
 */
#include "platform/sys/PeriodicTimer.h"

#include "platform/sys/ThreadName.h"
#include "platform/sys/ThreadSafety.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace platform {

namespace {
using Clock = std::chrono::steady_clock;

struct Timer {
    std::shared_ptr<PeriodicTimer::Callback> fn;
    Clock::time_point due;
    std::chrono::milliseconds period;
};
} // namespace

struct PeriodicTimer::Impl {
    qv::Mutex m;
    std::condition_variable_any cv;       // the schedule changed
    std::condition_variable_any finished; // a callback returned
    std::map<TimerId, Timer> timers QV_GUARDED_BY(m);
    TimerId nextId QV_GUARDED_BY(m) = 1;
    // 0 when none runs; ids start at 1, so the two never mix.
    TimerId running QV_GUARDED_BY(m) = 0; // id whose callback runs now
    bool quit QV_GUARDED_BY(m) = false;
    std::thread::id threadId;
    std::thread thread;

    void loop() {
        SetCurrentThreadName("PeriodicTimer");
        qv::MutexLock lock(m);
        while (!quit) {
            auto next = timers.end();
            // Strictly earlier wins, so of two timers due at the same moment the lower id goes
            // first.
            for (auto it = timers.begin(); it != timers.end(); ++it)
                if (next == timers.end() || it->second.due < next->second.due)
                    next = it;
            if (next == timers.end()) {
                cv.wait(lock);
                continue;
            }
            auto now = Clock::now();
            if (next->second.due > now) {
                auto due = next->second.due; // the node may go while we wait
                cv.wait_until(lock, due);
                continue;
            }

            TimerId id = next->first;
            // The copy keeps the callback alive when remove() erases the timer while it runs
            // without the lock.
            auto fn = next->second.fn;
            if (next->second.period.count() > 0) {
                // Keep the rhythm, but do not fire a burst to catch up after a long callback.
                auto due = next->second.due + next->second.period;
                // With a period of 100 ms and a due time of 1000, a loop at 1030 sets 1100; at
                // 1250 the slot at 1100 has passed, so it sets 1350.
                next->second.due = due > now ? due : now + next->second.period;
            } else {
                timers.erase(next);
            }
            running = id;
            lock.unlock();
            (*fn)();
            lock.lock();
            running = 0;
            finished.notify_all();
        }
    }
};

PeriodicTimer::PeriodicTimer() : m_impl(std::make_unique<Impl>()) {
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->loop(); });
    m_impl->threadId = m_impl->thread.get_id();
}

PeriodicTimer::~PeriodicTimer() {
    {
        qv::MutexLock lock(m_impl->m);
        // Set under m, so the loop cannot miss it between testing quit and going to sleep.
        m_impl->quit = true;
        m_impl->timers.clear();
    }
    m_impl->cv.notify_all();
    if (m_impl->thread.get_id() == std::this_thread::get_id())
        m_impl->thread.detach();
    else
        m_impl->thread.join();
}

PeriodicTimer& PeriodicTimer::Shared() {
    static PeriodicTimer instance;
    return instance;
}

PeriodicTimer::TimerId PeriodicTimer::create(Callback fn, std::chrono::milliseconds due,
                                             std::chrono::milliseconds period) {
    if (due.count() < 0)
        due = std::chrono::milliseconds(0);
    if (period.count() < 0)
        period = std::chrono::milliseconds(0);
    TimerId id;
    {
        qv::MutexLock lock(m_impl->m);
        id = m_impl->nextId++;
        m_impl->timers.emplace(id, Timer{std::make_shared<Callback>(std::move(fn)), Clock::now() + due, period});
    }
    m_impl->cv.notify_all();
    return id;
}

bool PeriodicTimer::remove(TimerId id) {
    bool found;
    {
        qv::MutexLock lock(m_impl->m);
        found = m_impl->timers.erase(id) > 0;
    }
    m_impl->cv.notify_all();
    return found;
}

bool PeriodicTimer::removeAndWait(TimerId id) {
    qv::MutexLock lock(m_impl->m);
    bool found = m_impl->timers.erase(id) > 0;
    // A one-shot leaves the map before it runs, so the running id is checked too; the return value
    // still tells only whether the map held the timer.
    bool own = found || m_impl->running == id;
    if (own && std::this_thread::get_id() != m_impl->threadId)
        m_impl->finished.wait(lock, [&]() QV_REQUIRES(m_impl->m) { return m_impl->running != id; });
    lock.unlock();
    m_impl->cv.notify_all();
    return found;
}

} // namespace platform
