/*
 * Checks how CSubject passes a notification to its observers and how its list changes. Recorder
 * objects append their calls to one shared vector, so the order between observers can be compared
 * as well as the values. Later tests change the list during a notification, first from inside
 * Update and then from other threads.
 */
#include "common/Subject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

namespace {
struct Call {
    CSubject* from;
    int code;
    WPARAM w;
    LPARAM l;
    std::string observer;
    bool operator==(const Call&) const = default;
};

struct Recorder : IObserver {
    explicit Recorder(std::vector<Call>* log) : log(log) {}
    // m_strName comes from IObserver and is expected to hold the name given to Attach, so a wrong
    // or missing name shows up in the log.
    void Update(CSubject* from, int code, WPARAM w, LPARAM l) override {
        log->push_back({from, code, w, l, m_strName});
    }
    std::vector<Call>* log;
};
} // namespace

TEST(CSubject, NotifiesInAttachOrderWithNamesAndValues) {
    std::vector<Call> log;
    Recorder a(&log), b(&log);
    CSubject subject;
    subject.Attach(&a, "first");
    subject.Attach(&b, "second");
    subject.Notify(4, 7, -1);
    EXPECT_EQ(log, (std::vector<Call>{{&subject, 4, 7, -1, "first"}, {&subject, 4, 7, -1, "second"}}));
}

TEST(CSubject, AttachTwiceNotifiesTwiceAndOneDetachRemovesBoth) {
    std::vector<Call> log;
    Recorder a(&log), b(&log);
    CSubject subject;
    subject.Attach(&a, "a");
    subject.Attach(&b, "b");
    subject.Attach(&a, "a again");
    subject.Notify(0, 0, 0);
    ASSERT_EQ(log.size(), 3u);
    // The count is of list entries, not of distinct observers: a, b and a again make 3.
    EXPECT_EQ(subject.ObserverCount(), 3u);

    log.clear();
    // One Detach removes both entries of a, so the next Notify reaches b alone.
    subject.Detach(&a);
    subject.Notify(1, 0, 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].observer, "b");

    subject.Detach(&a); // not listed any more: nothing happens
    subject.DetachAll();
    log.clear();
    subject.Notify(2, 0, 0);
    EXPECT_TRUE(log.empty());
}

TEST(CSubject, DestroyingNotifiesNobody) {
    std::vector<Call> log;
    Recorder a(&log);
    {
        CSubject subject;
        subject.Attach(&a, "a");
    }
    EXPECT_TRUE(log.empty());
}

TEST(CSubject, ObserverDetachingItselfDuringNotifyIsSafe) {
    struct SelfRemover : IObserver {
        void Update(CSubject* from, int, WPARAM, LPARAM) override {
            ++calls;
            from->Detach(this);
        }
        int calls = 0;
    };
    SelfRemover r1, r2;
    CSubject subject;
    subject.Attach(&r1, "r1");
    subject.Attach(&r2, "r2");
    subject.Notify(0, 0, 0);
    subject.Notify(0, 0, 0);
    EXPECT_EQ(r1.calls, 1);
    // Whether r2 is still reached after r1 removes itself is left open. If it was called it has
    // detached itself and the list is empty; if not, it is the one entry left.
    EXPECT_EQ(subject.ObserverCount(), r2.calls == 0 ? 1u : 0u);
}

TEST(CSubject, NotifyWhileOtherThreadsAttachAndDetach) {
    struct Counter : IObserver {
        void Update(CSubject*, int, WPARAM, LPARAM) override { ++calls; }
        std::atomic<int> calls{0};
    };
    Counter steady;
    // Sized once and never grown, because the subject and the threads hold the addresses of its
    // elements.
    std::vector<Counter> churn(4);
    CSubject subject;
    subject.Attach(&steady, "steady");
    std::atomic<bool> quit{false};
    std::vector<std::thread> threads;
    for (auto& c : churn)
        threads.emplace_back([&subject, &quit, &c] {
            while (!quit) {
                // Each pass ends with Detach, so whenever quit is seen the thread leaves no entry
                // behind. That is why the final count is 1.
                subject.Attach(&c, "churn");
                subject.Detach(&c);
            }
        });
    for (int i = 0; i < 20000; ++i)
        subject.Notify(0, static_cast<WPARAM>(i), 0);
    quit = true;
    for (auto& t : threads)
        t.join();
    // Exactly one call per Notify: changes to neighbouring entries may neither skip nor repeat the
    // steady observer.
    EXPECT_EQ(steady.calls.load(), 20000);
    EXPECT_EQ(subject.ObserverCount(), 1u);
}
