/*
 * Checks how platform::Event stores a set, hands it to waiters and reports it through waitAny and
 * set handlers. Single-threaded tests poll with a timeout of 0 so each step has one fixed answer;
 * the others use helper threads that share events by reference and are joined before those locals
 * go. An auto-reset event is used up by the wait it satisfies, while a manual one stays set until
 * reset().
 */
#include "platform/sys/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using platform::Event;
using namespace std::chrono_literals;

TEST(Event, ResetKindsDecideHowManyWaitsOneSetReleases) {
    struct Case {
        Event::Reset kind;
        bool secondWaitSucceeds;
    };
    for (Case c : {Case{Event::Reset::Manual, true}, Case{Event::Reset::Auto, false}}) {
        Event e(c.kind);
        EXPECT_FALSE(e.wait(0));
        e.set();
        EXPECT_TRUE(e.wait(0));
        // The first wait has already taken the Auto event's set, so this one returns false; the
        // Manual event still answers true.
        EXPECT_EQ(e.wait(0), c.secondWaitSucceeds);
        EXPECT_EQ(e.isSet(), c.secondWaitSucceeds);
        e.reset();
        EXPECT_FALSE(e.wait(0));
    }
}

TEST(Event, InitiallySetAndTimedWait) {
    Event set(Event::Reset::Manual, true);
    EXPECT_TRUE(set.wait(0));

    Event never(Event::Reset::Auto);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(never.wait(60));
    // Only the lower bound is checked, since a busy machine may wake the thread late.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 60ms);
}

TEST(Event, WaitReturnsWhenAnotherThreadSets) {
    Event e(Event::Reset::Auto);
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        e.set();
    });
    EXPECT_TRUE(e.wait(platform::kInfinite));
    setter.join();
}

TEST(Event, WaitAnyReportsTheFirstSignalledInArgumentOrder) {
    Event a(Event::Reset::Auto), b(Event::Reset::Auto), c(Event::Reset::Manual);
    b.set();
    c.set();
    EXPECT_EQ(Event::waitAny({&a, &b, &c}, 0), 1);
    // Only the reported auto-reset event was consumed.
    EXPECT_FALSE(b.isSet());
    EXPECT_TRUE(c.isSet());
    // The call before used up b, so the scan now passes a and b and stops at c, index 2.
    EXPECT_EQ(Event::waitAny({&a, &b, &c}, 0), 2);
    EXPECT_EQ(Event::waitAny({&c, &a}, 0), 0); // manual stays set
    a.set();
    EXPECT_EQ(Event::waitAny({&a, &c}, 0), 0);
    EXPECT_FALSE(a.isSet());
}

TEST(Event, WaitAnyTimesOut) {
    Event a(Event::Reset::Manual), b(Event::Reset::Auto);
    EXPECT_EQ(Event::waitAny({&a, &b}, 0), -1);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Event::waitAny({&a, &b}, 80), -1);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 80ms);
    // With no events there is nothing to report, so the result is the timeout's -1.
    EXPECT_EQ(Event::waitAny({}, 10), -1);
}

TEST(Event, WaitAnyWakesOnALaterSetFromAnotherThread) {
    Event stop(Event::Reset::Manual), wake(Event::Reset::Auto);
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        wake.set();
    });
    EXPECT_EQ(Event::waitAny({&stop, &wake}, platform::kInfinite), 1);
    setter.join();
    EXPECT_FALSE(wake.isSet());
}

TEST(Event, EachAutoSetReleasesOneOfManyWaiters) {
    Event work(Event::Reset::Auto), quit(Event::Reset::Manual), taken(Event::Reset::Auto);
    std::atomic<int> count{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            // Index 1 is work. Once quit is set, index 0 wins because it is listed first, and as a
            // manual event it ends all four loops.
            while (Event::waitAny({&quit, &work}, platform::kInfinite) == 1) {
                ++count;
                taken.set();
            }
        });
    constexpr int kRounds = 200;
    for (int i = 0; i < kRounds; ++i) {
        work.set();
        // One round at a time: a second set of work before a waiter took the first would merge
        // with it, and the count would fall short of 200.
        ASSERT_TRUE(taken.wait(10000));
    }
    quit.set();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(count.load(), kRounds);
}

TEST(Event, SetHandlersRunOnEverySetUntilRemoved) {
    Event e(Event::Reset::Manual);
    int calls = 0;
    auto id = e.addSetHandler([&] { ++calls; });
    e.set();
    // The event is already set here, yet the handler runs again; only the set after removal goes
    // uncounted.
    e.set();
    e.removeSetHandler(id);
    e.set();
    EXPECT_EQ(calls, 2);
}
