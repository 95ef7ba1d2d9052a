/*
 * Runs a table of small scenarios against CSerialQueue and checks which jobs ran, in what order
 * and on which thread. Each case posts jobs that write to a shared QueueLog; the test body then
 * stops the queue, destroys it and compares the log with the expected lines. Scenarios that depend
 * on timing use events to hold a job at a known point instead of sleeping. Besides its own lines,
 * each case is checked for one common rule: all jobs ran on a single named thread that is not the
 * test's.
 */
#include "common/SerialQueue.h"

#include "platform/sys/Event.h"
#include "platform/sys/ThreadName.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the jobs of one case did, in the order they did it.
struct QueueLog {
    std::mutex lock;
    std::vector<std::string> lines;
    std::vector<std::thread::id> threads;
    std::vector<std::string> names;
    // Appends to the three vectors under one lock, so index i describes the same job in each of
    // them. The thread id and name are those of the caller, which is how the test learns where a
    // job ran.
    void Add(const std::string& line) {
        std::lock_guard guard(lock);
        lines.push_back(line);
        threads.push_back(std::this_thread::get_id());
        names.push_back(platform::CurrentThreadName());
    }
};

struct QueueCase {
    const char* name;
    // Posts and stops as the case says; the queue is stopped after it in any case.
    void (*run)(CSerialQueue& queue, QueueLog& log);
    std::vector<std::string> expected;
};

// The text is moved into the job, but the log is captured by reference and must outlive the queue.
// The test body ensures this by declaring the log before the queue.
auto LoggedJob(QueueLog& log, std::string line) {
    return [&log, line = std::move(line)] { log.Add(line); };
}

const QueueCase kQueueCases[] = {
    {"jobs run one at a time in the order they were posted",
     [](CSerialQueue& q, QueueLog& log) {
         for (int i = 0; i < 5; ++i)
             EXPECT_TRUE(q.Post(LoggedJob(log, std::to_string(i))));
     },
     {"0", "1", "2", "3", "4"}},
    {"jobs posted from two threads keep each poster's order",
     [](CSerialQueue& q, QueueLog& log) {
         // The two posters run at the same time, so how a's and b's interleave is left open; just
         // the order within each letter is fixed.
         std::thread other([&] {
             for (int i = 0; i < 3; ++i)
                 q.Post(LoggedJob(log, "b" + std::to_string(i)));
         });
         for (int i = 0; i < 3; ++i)
             q.Post(LoggedJob(log, "a" + std::to_string(i)));
         other.join();
     },
     {}}, // checked by order within each poster below
    {"Stop runs to its end what was queued behind a slow job",
     [](CSerialQueue& q, QueueLog& log) {
         platform::Event started(platform::Event::Reset::Manual);
         platform::Event release(platform::Event::Reset::Manual);
         q.Post([&] {
             started.set();
             release.wait();
             log.Add("slow");
         });
         for (int i = 0; i < 3; ++i)
             q.Post(LoggedJob(log, std::to_string(i)));
         // Waiting until the slow job runs guarantees that "0", "1" and "2" are still behind it
         // when Stop is called.
         ASSERT_TRUE(started.wait(10000));
         // Stop blocks until the queued jobs are done. Called on this thread before release.set(),
         // it would wait forever for a job that nobody releases, hence the extra thread.
         std::thread stopper([&] { q.Stop(); });
         release.set();
         stopper.join();
         // Added after the join, so "stopped" in last place shows that Stop did not return before
         // the queued jobs had finished.
         log.Add("stopped");
     },
     {"slow", "0", "1", "2", "stopped"}},
    {"a job posted after Stop is refused and never runs",
     [](CSerialQueue& q, QueueLog& log) {
         q.Post(LoggedJob(log, "before"));
         q.Stop();
         EXPECT_FALSE(q.Post(LoggedJob(log, "after")));
     },
     {"before"}},
    {"a job may post the next one; once Stop has begun its post is dropped",
     [](CSerialQueue& q, QueueLog& log) {
         platform::Event posted(platform::Event::Reset::Manual);
         q.Post([&] {
             log.Add("first");
             q.Post([&] {
                 log.Add("second");
                 posted.set();
             });
         });
         // Without this wait, the case could reach Stop before the first job had posted the
         // second, and that post would be refused.
         ASSERT_TRUE(posted.wait(10000));
         platform::Event stopping(platform::Event::Reset::Manual);
         platform::Event release(platform::Event::Reset::Manual);
         q.Post([&] {
             stopping.set();
             release.wait();
             log.Add(q.Post(LoggedJob(log, "dropped")) ? "posted during Stop" : "refused during Stop");
         });
         ASSERT_TRUE(stopping.wait(10000));
         std::thread stopper([&] { q.Stop(); });
         // Stop has begun once a post from here is refused.
         while (q.Post([] {}))
             std::this_thread::yield();
         release.set();
         stopper.join();
     },
     {"first", "second", "refused during Stop"}},
    {"a queue never posted to stops at once, and stops twice",
     [](CSerialQueue& q, QueueLog&) {
         q.Stop();
         q.Stop();
     },
     {}},
};

TEST(SerialQueue, RunsItsJobsInOrderOnItsOwnNamedThreadAndEndsAsStopSays) {
    for (const QueueCase& c : kQueueCases) {
        SCOPED_TRACE(c.name);
        QueueLog log;
        {
            // The name has 16 characters, one more than a Linux thread name can hold. The thread
            // is therefore expected to be called "CmdSender[1000]", without the x.
            CSerialQueue queue("CmdSender[1000]x");
            c.run(queue, log);
            queue.Stop();
        }
        std::lock_guard guard(log.lock);
        // The case is picked by words in its name. Renaming it without changing this test would
        // compare its lines with the empty expected list and fail.
        if (std::string(c.name).find("two threads") != std::string::npos) {
            std::vector<std::string> a;
            std::vector<std::string> b;
            for (const auto& line : log.lines)
                (line[0] == 'a' ? a : b).push_back(line);
            EXPECT_EQ((std::vector<std::string>{"a0", "a1", "a2"}), a);
            EXPECT_EQ((std::vector<std::string>{"b0", "b1", "b2"}), b);
        } else {
            // The lines the test thread adds itself ("stopped") are not the queue's.
            EXPECT_EQ(c.expected, log.lines);
        }
        for (std::size_t i = 0; i < log.lines.size(); ++i) {
            if (log.lines[i] == "stopped")
                continue;
            EXPECT_NE(std::this_thread::get_id(), log.threads[i]) << log.lines[i];
            // Index 0 can serve as the reference because "stopped", the one line from the test
            // thread, comes last in its case.
            EXPECT_EQ(log.threads[0], log.threads[i]) << log.lines[i];
            EXPECT_EQ("CmdSender[1000]", log.names[i]) << log.lines[i];
        }
    }
}

} // namespace
