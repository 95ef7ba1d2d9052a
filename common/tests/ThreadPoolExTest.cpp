/*
 * Runs real worker threads through a thread pool and checks when its entries and their wrappers go
 * away. Workers call members of a Job that counts its runs atomically; the tests compare that
 * counter with the pool's count and the captured debugger lines. Since workers finish in their own
 * time, such conditions are polled through Eventually instead of being read once. Job, and
 * TraceCapture where used, is declared before the pool, so the pool is destroyed first while
 * workers may still be using them.
 */
#include "common/ThreadPoolEx.h"

#include "platform/sys/Event.h"

#include "TraceCapture.h"
#include "testkit/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Job {
    int Once() {
        ++runs;
        return 0;
    }
    int Loop() {
        ++runs;
        return 1;
    }
    std::atomic<int> runs{0};
};

// Generous bound so a loaded machine never fails a correct build.
template <class Pred>
bool Eventually(Pred pred) {
    return qvtest::WaitFor(pred, 30s);
}

} // namespace

TEST(CThreadPoolEx, FinishedThreadsAreReapedAndDeleted) {
    TraceCapture trace;
    Job job;
    CThreadPoolEx pool(20);
    auto* thread = pool.CreateThread<Job>("[ PingThread : 127.0.0.1 ]");
    EXPECT_EQ(pool.GetCount(), 1u);
    EXPECT_NE(thread->Run(&job, &Job::Once), 0u);
    ASSERT_TRUE(Eventually([&] { return pool.GetCount() == 0; }));
    EXPECT_EQ(job.runs.load(), 1);
    // The entry leaves the list first; its wrapper is deleted right after, outside the lock.
    EXPECT_TRUE(Eventually([&] { return trace.Find("[ PingThread : 127.0.0.1 ] - CThreadEx Destructor.") >= 0; }));
}

TEST(CThreadPoolEx, RunningAndUnstartedThreadsStayUntilThePoolGoes) {
    TraceCapture trace;
    Job job;
    {
        CThreadPoolEx pool(10);
        auto* loop = pool.CreateThread<Job>("[ 0 ] [ AlarmIdx : 1 ] AlarmScheduleThread");
        pool.CreateThread<Job>("never started");
        loop->RunLoop(&job, &Job::Loop, 5);
        ASSERT_TRUE(Eventually([&] { return job.runs.load() >= 3; }));
        EXPECT_EQ(pool.GetCount(), 2u);
    }
    // Find returns positions in output order, so comparing them checks the sequence: the loop's
    // break line must precede both its destructor line and the pool's End line.
    int brk = trace.Find("[ [ 0 ] [ AlarmIdx : 1 ] AlarmScheduleThread ] Stop Signal. Break.");
    int dtor = trace.Find("[ 0 ] [ AlarmIdx : 1 ] AlarmScheduleThread - CThreadEx Destructor.");
    int end = trace.Find("[ CThreadPoolEx::~CThreadPoolEx ] End.\r\n");
    ASSERT_GE(brk, 0);
    EXPECT_GT(dtor, brk);
    EXPECT_GT(end, brk);
    EXPECT_GE(trace.Find("never started - CThreadEx Destructor."), 0);
    int runs = job.runs.load();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(job.runs.load(), runs); // nothing runs after the pool is gone
}

TEST(CThreadPoolEx, ManyShortThreadsFromSeveralCreators) {
    Job job;
    CThreadPoolEx pool(5);
    std::vector<std::thread> creators;
    for (int c = 0; c < 4; ++c)
        creators.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                pool.CreateThread<Job>("[ 1 ] OutputThread - csv")->Run(&job, &Job::Once);
        });
    for (auto& t : creators)
        t.join();
    // Polled only after the creators have joined, so a zero count cannot be a gap between two
    // creations. Four creators with 50 threads each give the 200 runs expected below.
    ASSERT_TRUE(Eventually([&] { return pool.GetCount() == 0; }));
    EXPECT_EQ(job.runs.load(), 200);
}
