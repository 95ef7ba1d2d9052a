/*
 * Drives CThreadEx through its two modes: Run, which calls a member once, and RunLoop, which
 * repeats it at an interval until it returns 0 or Stop is called. Worker supplies the member
 * functions and lets a test slow, block or end the work, while its events tell the test where the
 * work stands. Observer and TraceCapture record what the wrapper reports about itself. Workers and
 * observers are declared before the wrapper that uses them, so they are still alive when its
 * destructor ends the thread.
 */
#include "common/ThreadEx.h"

#include "platform/sys/Event.h"
#include "platform/sys/ThreadName.h"

#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using platform::Event;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// An owner whose work the tests steer.
struct Worker {
    // Signals called before doing the slow part, so a test that waited for it knows the work has
    // begun but not that it has ended. The return value decides whether RunLoop goes on.
    int Tick() {
        {
            std::lock_guard lock(m);
            calls.push_back(Clock::now());
        }
        called.set();
        if (workTime.count() > 0)
            std::this_thread::sleep_for(workTime);
        if (block)
            release.wait();
        finished = true;
        return keepGoing ? 1 : 0;
    }
    int WithArg(void* arg) {
        seenArg = arg;
        threadName = platform::CurrentThreadName();
        return 0;
    }
    std::size_t Calls() {
        std::lock_guard lock(m);
        return calls.size();
    }

    std::mutex m;
    std::vector<Clock::time_point> calls;
    // Auto-reset: each successful wait uses up the signal, so waiting in a loop follows successive
    // calls. release is manual and stays open once set.
    Event called{Event::Reset::Auto};
    Event release{Event::Reset::Manual};
    std::chrono::milliseconds workTime{0};
    bool block = false;
    bool keepGoing = true;
    // Atomic because a test reads it while the work may still be running. The plain settings above
    // are written before the thread starts.
    std::atomic<bool> finished{false};
    void* seenArg = nullptr;
    std::string threadName;
};

struct Observer : IThreadObsvr {
    void OnThreadStart(IThreadExBase* t, std::uint32_t id) override {
        std::lock_guard lock(m);
        events.push_back("start");
        startedThread = t;
        startedId = id;
    }
    void OnThreadEnd(IThreadExBase* t) override {
        std::lock_guard lock(m);
        events.push_back("end");
        endedThread = t;
        // Asks from inside the callback whether the thread still counts as running; the initial -1
        // means the end was never heard.
        runningAtEnd = t->IsRunning();
    }
    std::mutex m;
    std::vector<std::string> events;
    IThreadExBase* startedThread = nullptr;
    IThreadExBase* endedThread = nullptr;
    std::uint32_t startedId = 0;
    int runningAtEnd = -1;
};

} // namespace

TEST(CThreadEx, LoopCallsAtOnceThenOncePerIntervalAfterEachCall) {
    Worker w;
    w.workTime = 30ms;
    CThreadEx<Worker> thread("loop");
    thread.RunLoop(&w, &Worker::Tick, 100);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(w.called.wait(20000));
    thread.Stop(INFINITE);
    std::lock_guard lock(w.m);
    // Times are taken at the start of each call, and the interval begins when the work ends: 30 ms
    // of work plus 100 ms of waiting gives at least 130 ms. There is no upper bound, so a slow
    // machine does not fail the test.
    for (std::size_t i = 1; i < w.calls.size(); ++i)
        EXPECT_GE(w.calls[i] - w.calls[i - 1], 130ms) << "between calls " << i - 1 << " and " << i;
}

TEST(CThreadEx, LoopFirstCallDoesNotWaitForTheInterval) {
    Worker w;
    CThreadEx<Worker> thread("slow loop");
    auto t0 = Clock::now();
    // The interval is 600000 ms, ten minutes, so a call within the 60 second wait cannot have come
    // after it.
    thread.RunLoop(&w, &Worker::Tick, 600000);
    ASSERT_TRUE(w.called.wait(60000));
    EXPECT_LT(Clock::now() - t0, 60s);
    thread.Stop(INFINITE);
    EXPECT_EQ(w.Calls(), 1u);
}

TEST(CThreadEx, LoopMemberReturningZeroRunsOnceAndEndsWithoutStopSignal) {
    TraceCapture trace;
    Worker w;
    w.keepGoing = false;
    CThreadEx<Worker> thread("quitter");
    EXPECT_NE(thread.RunLoop(&w, &Worker::Tick, 10), 0u);
    EXPECT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(thread.IsRunning(), 0);
    EXPECT_EQ(w.Calls(), 1u);
    // The loop ended because Tick returned 0. The stop message must therefore be missing, while
    // the run message is the first line traced.
    EXPECT_EQ(trace.Find("[ quitter ] Stop Signal. Break."), -1);
    EXPECT_EQ(trace.Find("quitter - CThreadEx Run!!"), 0);
}

TEST(CThreadEx, OnceModeCallsOnceWithTheArgumentOnANamedThread) {
    Worker w;
    int marker = 0;
    CThreadEx<Worker> thread("stored name");
    std::uint32_t id = thread.Run(&w, &Worker::WithArg, &marker, "[ 2 ] [ CCameraDataInfo ] RecvStreamThread");
    EXPECT_NE(id, 0u);
    EXPECT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(w.seenArg, &marker);
    // The name passed to Run replaces the stored one. The system thread gets its shortened form,
    // while GetName keeps it in full.
    EXPECT_EQ(w.threadName, platform::ShortThreadName("[ 2 ] [ CCameraDataInfo ] RecvStreamThread"));
    EXPECT_EQ(thread.GetName(), "[ 2 ] [ CCameraDataInfo ] RecvStreamThread");
    EXPECT_EQ(thread.GetThreadId(), id);
}

TEST(CThreadEx, StopTwiceAndStopBeforeRunDoNothing) {
    CThreadEx<Worker> idle("idle");
    idle.Stop(INFINITE);
    idle.Stop(0);
    EXPECT_EQ(idle.IsRunning(), 0);
    // With no thread ever started there is nothing to wait for, so Wait reports failure and not a
    // timeout.
    EXPECT_EQ(idle.Wait(0), WAIT_FAILED);

    Worker w;
    CThreadEx<Worker> loop("loop");
    loop.RunLoop(&w, &Worker::Tick, 10);
    ASSERT_TRUE(w.called.wait(20000));
    loop.Stop(INFINITE);
    EXPECT_EQ(loop.IsRunning(), 0);
    loop.Stop(INFINITE);
    // A finished thread stays finished for later waits: neither the second Stop nor this Wait
    // hangs.
    EXPECT_EQ(loop.Wait(INFINITE), WAIT_OBJECT_0);
}

TEST(CThreadEx, StopOfOnceModeWaitsForTheWorkOrTheTimeoutWithoutEndingIt) {
    Worker w;
    w.block = true;
    CThreadEx<Worker> thread("once");
    thread.Run(&w, &Worker::Tick);
    ASSERT_TRUE(w.called.wait(20000));
    auto t0 = Clock::now();
    // Stop cannot interrupt a single call. It gives up after its 50 ms and leaves the thread
    // running, so the owner must still wait for it before destroying what the work uses.
    thread.Stop(50);
    EXPECT_GE(Clock::now() - t0, 50ms);
    EXPECT_EQ(thread.IsRunning(), 1);
    EXPECT_FALSE(w.finished);
    EXPECT_EQ(thread.Wait(0), WAIT_TIMEOUT);
    w.release.set();
    EXPECT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(w.finished);
}

TEST(CThreadEx, StopOfLoopWhileTheWorkRunsReturnsAfterTheWork) {
    Worker w;
    w.block = true;
    CThreadEx<Worker> thread("busy loop");
    thread.RunLoop(&w, &Worker::Tick, 10);
    ASSERT_TRUE(w.called.wait(20000));
    // The short sleep gives Stop time to begin while Tick is blocked. Tick then returns 1, but the
    // pending stop prevents a second call.
    std::thread releaser([&] {
        std::this_thread::sleep_for(30ms);
        w.release.set();
    });
    thread.Stop(INFINITE);
    EXPECT_TRUE(w.finished);
    EXPECT_EQ(thread.IsRunning(), 0);
    releaser.join();
    EXPECT_EQ(w.Calls(), 1u);
}

TEST(CThreadEx, DestroyingARunningLoopStopsItAndTraces) {
    TraceCapture trace;
    Worker w;
    {
        CThreadEx<Worker> thread("doomed");
        thread.RunLoop(&w, &Worker::Tick, 5);
        ASSERT_TRUE(w.called.wait(20000));
    }
    int brk = trace.Find("[ doomed ] Stop Signal. Break.");
    int dtor = trace.Find("doomed - CThreadEx Destructor.");
    ASSERT_GE(brk, 0);
    // The destructor's message must come after the loop's, which shows that the loop had ended by
    // then.
    EXPECT_GT(dtor, brk);
}

TEST(CThreadEx, ObserverHearsStartWithTheIdAndEndBeforeDone) {
    Observer obs;
    Worker w;
    w.keepGoing = false;
    CThreadEx<Worker> thread("observed", &obs);
    std::uint32_t id = thread.Run(&w, &Worker::Tick);
    thread.Stop(INFINITE); // returns once the done event is set, so the end was heard
    std::lock_guard lock(obs.m);
    ASSERT_EQ(obs.events.size(), 2u);
    EXPECT_EQ(obs.startedId, id);
    EXPECT_EQ(obs.startedThread, &thread);
    EXPECT_EQ(obs.endedThread, &thread);
    // The end is reported while IsRunning is still 1, so OnThreadEnd must not take the thread for
    // finished.
    EXPECT_EQ(obs.runningAtEnd, 1);
}

TEST(CThreadEx, FinishedWrapperRunsAgain) {
    Worker w;
    CThreadEx<Worker> thread("again");
    for (int round = 1; round <= 3; ++round) {
        // keepGoing stays true, yet each round adds exactly one call: Run ignores the return value
        // that would keep RunLoop going.
        EXPECT_NE(thread.Run(&w, &Worker::Tick), 0u);
        EXPECT_EQ(thread.Wait(INFINITE), WAIT_OBJECT_0);
        EXPECT_EQ(w.Calls(), static_cast<std::size_t>(round));
    }
}
