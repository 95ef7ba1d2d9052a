/*
 * Checks when PeriodicTimer runs its callbacks and what its two ways of removal promise. The
 * callbacks run on another thread, so the tests steer them with events and count in atomics or
 * under a mutex. A period of 0ms makes a timer one-shot; remove returns without waiting for a
 * running callback, while removeAndWait returns once it has ended, except when called from that
 * callback itself.
 */
#include "platform/sys/PeriodicTimer.h"

#include "platform/sys/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using platform::Event;
using platform::PeriodicTimer;
using namespace std::chrono_literals;

TEST(PeriodicTimer, PeriodicTimerRepeatsUntilRemovedAndWaited) {
    std::atomic<int> calls{0};
    Event third(Event::Reset::Manual);
    PeriodicTimer timers; // declared last: its callbacks end before the locals they use
    auto id = timers.create(
        [&] {
            // Equality rather than >= sets the event once, on the third run, however many more
            // follow before the removal.
            if (++calls == 3)
                third.set();
        },
        0ms, 10ms);
    ASSERT_TRUE(third.wait(10000));
    EXPECT_TRUE(timers.removeAndWait(id));
    // Read after removeAndWait, when no callback is running or due, so the count must hold through
    // six more periods of 10ms.
    int after = calls.load();
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(calls.load(), after);
    EXPECT_FALSE(timers.remove(id));
}

TEST(PeriodicTimer, OneShotRunsOnceAndIsGone) {
    std::atomic<int> calls{0};
    Event fired(Event::Reset::Manual);
    PeriodicTimer timers; // declared last: its callbacks end before the locals they use
    auto id = timers.create(
        [&] {
            ++calls;
            fired.set();
        },
        5ms, 0ms);
    ASSERT_TRUE(fired.wait(10000));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.load(), 1);
    // A one-shot timer that has run is no longer known by its id, so there is nothing left to
    // remove.
    EXPECT_FALSE(timers.remove(id));
}

TEST(PeriodicTimer, EarlierDueTimeFiresFirst) {
    std::mutex m;
    std::vector<int> order;
    Event both(Event::Reset::Manual);
    auto note = [&](int which) {
        std::lock_guard lock(m);
        order.push_back(which);
        if (order.size() == 2)
            both.set();
    };
    PeriodicTimer timers; // declared last: its callbacks end before the locals they use
    // Created first but due last: the order {1, 2} shows that due time decides, not creation.
    timers.create([&] { note(2); }, 300ms, 0ms);
    timers.create([&] { note(1); }, 1ms, 0ms);
    ASSERT_TRUE(both.wait(10000));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(PeriodicTimer, RemoveDoesNotWaitForARunningCallback) {
    Event entered(Event::Reset::Manual), release(Event::Reset::Manual);
    PeriodicTimer timers; // declared last: its callbacks end before the locals they use
    auto id = timers.create(
        [&] {
            entered.set();
            release.wait();
        },
        0ms, 10ms);
    ASSERT_TRUE(entered.wait(10000));
    // Called on its own thread so that a remove that blocks shows up as a timeout below instead of
    // hanging here.
    auto removed = std::async(std::launch::async, [&] { return timers.remove(id); });
    ASSERT_EQ(removed.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(removed.get());
    // The callback is still held in release.wait() and has to be let go before timers is
    // destroyed.
    release.set();
}

TEST(PeriodicTimer, RemoveAndWaitReturnsOnlyAfterTheCallback) {
    Event entered(Event::Reset::Manual), release(Event::Reset::Manual);
    std::atomic<bool> callbackDone{false};
    PeriodicTimer timers; // declared last: its callbacks end before the locals they use
    auto id = timers.create(
        [&] {
            entered.set();
            release.wait();
            callbackDone = true;
        },
        0ms, 0ms);
    ASSERT_TRUE(entered.wait(10000));
    std::atomic<bool> returned{false};
    std::thread remover([&] {
        timers.removeAndWait(id);
        EXPECT_TRUE(callbackDone.load());
        returned = true;
    });
    std::this_thread::sleep_for(50ms);
    // The callback cannot end before release is set, so a true here would mean removeAndWait came
    // back early.
    EXPECT_FALSE(returned.load());
    release.set();
    remover.join();
    EXPECT_TRUE(returned.load());
}

TEST(PeriodicTimer, RemoveAndWaitFromInsideItsOwnCallback) {
    Event done(Event::Reset::Manual);
    std::atomic<PeriodicTimer::TimerId> id{0};
    std::atomic<int> calls{0};
    Event created(Event::Reset::Manual);
    PeriodicTimer timers; // declared last: its callbacks end before the locals they use
    id = timers.create(
        [&] {
            // The first run may start before create has returned; waiting here makes sure id holds
            // the real value when it is loaded.
            created.wait();
            ++calls;
            timers.removeAndWait(id.load());
            done.set();
        },
        0ms, 5ms);
    created.set();
    ASSERT_TRUE(done.wait(10000));
    std::this_thread::sleep_for(40ms);
    // With a 5ms period, 40ms would have brought more runs had the removal from inside not taken
    // effect.
    EXPECT_EQ(calls.load(), 1);
}
