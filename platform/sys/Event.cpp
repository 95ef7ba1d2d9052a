/*
 * Lets threads block until an event is signalled, singly through wait or across several events
 * through waitAny. An event's signal, waiter list and handlers sit in its State under one mutex,
 * and a wait succeeds only through tryTake, so an auto-reset signal goes to one taker. set raises
 * the signal, wakes threads in wait through the State's condition variable, pokes each registered
 * Waiter, then runs the handlers with the mutex released. Where two locks nest, the event's comes
 * first and the Waiter's second.
 */
#include "platform/sys/Event.h"
#include "platform/sys/ThreadSafety.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

namespace {

// One thread in waitAny: the events it waits on poke it when they are set.
struct Waiter {
    qv::Mutex m;
    std::condition_variable_any cv;
    bool poked QV_GUARDED_BY(m) = false;
};

using Clock = std::chrono::steady_clock;

// Turns the timeout into a fixed point in time, so a wait that wakes early and loops does not
// start its full timeout again. Empty means no limit.
std::optional<Clock::time_point> DeadlineFor(std::uint32_t timeoutMs) {
    if (timeoutMs == kInfinite)
        return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

} // namespace

struct Event::State {
    explicit State(Reset r, bool s) : manual(r == Reset::Manual), signalled(s) {}

    mutable qv::Mutex m;
    std::condition_variable_any cv;
    const bool manual;
    bool signalled QV_GUARDED_BY(m);
    std::vector<Waiter*> waiters QV_GUARDED_BY(m);
    // Shared pointers let set() call a handler after letting go of m, even if removeSetHandler
    // erases the entry meanwhile.
    std::vector<std::pair<HandlerId, std::shared_ptr<std::function<void()>>>> handlers QV_GUARDED_BY(m);
    HandlerId nextHandler QV_GUARDED_BY(m) = 1;

    // Caller holds m. Consumes an auto-reset signal.
    bool tryTake() QV_REQUIRES(m) {
        if (!signalled)
            return false;
        if (!manual)
            signalled = false;
        return true;
    }
};

Event::Event(Reset reset, bool initiallySet) : m_state(std::make_unique<State>(reset, initiallySet)) {}

Event::~Event() = default;

void Event::set() {
    std::vector<Waiter*> waiters;
    std::vector<std::shared_ptr<std::function<void()>>> handlers;
    {
        qv::MutexLock lock(m_state->m);
        m_state->signalled = true;
        waiters = m_state->waiters;
        for (auto& h : m_state->handlers)
            handlers.push_back(h.second);
        if (m_state->manual)
            m_state->cv.notify_all();
        else
            m_state->cv.notify_one();
        // A waiter unregisters under m before it returns, so poking under m is safe.
        for (Waiter* w : waiters) {
            qv::MutexLock wl(w->m);
            w->poked = true;
            w->cv.notify_one();
        }
    }
    for (auto& h : handlers)
        (*h)();
}

void Event::reset() {
    qv::MutexLock lock(m_state->m);
    m_state->signalled = false;
}

bool Event::isSet() const {
    qv::MutexLock lock(m_state->m);
    return m_state->signalled;
}

bool Event::wait(std::uint32_t timeoutMs) {
    qv::MutexLock lock(m_state->m);
    auto deadline = DeadlineFor(timeoutMs);
    // tryTake is tested before any sleep, so a timeout of 0 polls. A wake-up alone proves nothing:
    // another thread may have taken the signal first.
    while (!m_state->tryTake()) {
        if (!deadline) {
            m_state->cv.wait(lock);
        } else if (m_state->cv.wait_until(lock, *deadline) == std::cv_status::timeout) {
            // The signal may have come between the timeout and retaking m.
            return m_state->tryTake();
        }
    }
    return true;
}

int Event::waitAny(std::span<Event* const> events, std::uint32_t timeoutMs) {
    if (events.empty())
        return -1;

    auto deadline = DeadlineFor(timeoutMs);
    Waiter waiter;
    for (Event* e : events) {
        qv::MutexLock lock(e->m_state->m);
        e->m_state->waiters.push_back(&waiter);
    }

    auto unregister = [&] {
        for (Event* e : events) {
            qv::MutexLock lock(e->m_state->m);
            auto& ws = e->m_state->waiters;
            ws.erase(std::remove(ws.begin(), ws.end(), &waiter), ws.end());
        }
    };

    int found = -1;
    for (;;) {
        {
            // Cleared before the scan, not after it: a set() on an event already scanned then
            // leaves poked true, and the wait below returns at once.
            qv::MutexLock wl(waiter.m);
            waiter.poked = false;
        }
        for (std::size_t i = 0; i < events.size(); ++i) {
            qv::MutexLock lock(events[i]->m_state->m);
            if (events[i]->m_state->tryTake()) {
                found = static_cast<int>(i);
                break;
            }
        }
        if (found >= 0)
            break;

        qv::MutexLock wl(waiter.m);
        if (!deadline) {
            waiter.cv.wait(wl, [&]() QV_REQUIRES(waiter.m) { return waiter.poked; });
        } else if (!waiter.cv.wait_until(wl, *deadline, [&]() QV_REQUIRES(waiter.m) { return waiter.poked; })) {
            // The last look takes event locks, which set() holds while taking a Waiter's lock;
            // keeping this one would invert that order and could deadlock.
            wl.unlock();
            // One last look so a set that raced with the deadline is not lost.
            for (std::size_t i = 0; i < events.size(); ++i) {
                qv::MutexLock lock(events[i]->m_state->m);
                if (events[i]->m_state->tryTake()) {
                    found = static_cast<int>(i);
                    break;
                }
            }
            break;
        }
    }
    // waiter lives on this stack, so every event must drop its pointer before the return.
    unregister();
    return found;
}

Event::HandlerId Event::addSetHandler(std::function<void()> fn) {
    qv::MutexLock lock(m_state->m);
    HandlerId id = m_state->nextHandler++;
    m_state->handlers.emplace_back(id, std::make_shared<std::function<void()>>(std::move(fn)));
    return id;
}

void Event::removeSetHandler(HandlerId id) {
    qv::MutexLock lock(m_state->m);
    auto& hs = m_state->handlers;
    hs.erase(std::remove_if(hs.begin(), hs.end(), [id](const auto& h) { return h.first == id; }), hs.end());
}

} // namespace platform
