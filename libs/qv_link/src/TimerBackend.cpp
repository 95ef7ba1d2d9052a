#include "TimerBackend.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace qvlink {
namespace {

using Clock = std::chrono::steady_clock;

// One thread runs every timer of the library in due order.
class TimerThread {
public:
    ~TimerThread()
    {
        {
            std::lock_guard lock(m_lock);
            m_quit = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    std::uint64_t Create(std::function<void()> fn, std::chrono::milliseconds due, std::chrono::milliseconds period)
    {
        std::lock_guard lock(m_lock);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        const std::uint64_t id = m_nextId++;
        m_timers[id] = Timer{Clock::now() + due, period, std::make_shared<std::function<void()>>(std::move(fn))};
        m_wake.notify_all();
        return id;
    }

    void Delete(std::uint64_t id)
    {
        std::lock_guard lock(m_lock);
        m_timers.erase(id);
    }

private:
    struct Timer {
        Clock::time_point next;
        std::chrono::milliseconds period;
        std::shared_ptr<std::function<void()>> fn;
    };

    void Run()
    {
        pthread_setname_np(pthread_self(), "qv_link_timer");
        std::unique_lock lock(m_lock);
        while (!m_quit) {
            auto soonest = m_timers.end();
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
                if (soonest == m_timers.end() || it->second.next < soonest->second.next)
                    soonest = it;
            if (soonest == m_timers.end()) {
                m_wake.wait(lock);
                continue;
            }
            if (soonest->second.next > Clock::now()) {
                const Clock::time_point due = soonest->second.next; // the timer may go while we wait
                m_wake.wait_until(lock, due);
                continue;
            }
            auto fn = soonest->second.fn;
            soonest->second.next += soonest->second.period;
            if (soonest->second.next < Clock::now())
                soonest->second.next = Clock::now() + soonest->second.period;
            lock.unlock();
            (*fn)();
            lock.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::map<std::uint64_t, Timer> m_timers;
    std::uint64_t m_nextId = 1;
    bool m_quit = false;
    std::thread m_thread;
};

TimerThread& Timers()
{
    static TimerThread timers;
    return timers;
}

} // namespace

std::uint64_t TimerCreate(std::function<void()> fn, std::chrono::milliseconds due, std::chrono::milliseconds period)
{
    return Timers().Create(std::move(fn), due, period);
}

void TimerDelete(std::uint64_t id)
{
    if (id != 0)
        Timers().Delete(id);
}

} // namespace qvlink
