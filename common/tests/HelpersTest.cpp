/*
 * Checks the small shared helpers: trace output, text formatting, a recursive lock and a
 * reference-counted pointer. Long texts show that nothing is cut at a fixed buffer size. The lock
 * and the pointer are also used from several threads at once, where a lost update would show as a
 * wrong total or a wrong use count.
 */
#include "common/DebugTrace.h"
#include "common/Section.h"
#include "common/SharedPtr.h"

#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

TEST(DebugTrace, WritesTheWholeTextAndALineEndInOnePiece) {
    // The capture has to exist before the first DebugTrace call, since its lines are what is
    // compared.
    TraceCapture trace;
    std::string big(5000, 'x');
    DebugTrace("[ %s ] %d", big.c_str(), 7);
    DebugTrace("%s", "");
    auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[ " + big + " ] 7\r\n");
    EXPECT_EQ(lines[1], "\r\n");
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-zero-length"
// One form returns the text, the other also stores it in the string passed first. In "%.2d" the
// precision is the least number of digits, so 5 becomes "05".
TEST(FormatString, FormatsWithoutALimit) {
    std::string big(70000, 'y');
    EXPECT_EQ(FormatString("%s", big.c_str()), big);
    EXPECT_EQ(FormatString("[ %d ] [ %s ] %.2d", 3, "CCameraDataInfo::Start", 5),
              "[ 3 ] [ CCameraDataInfo::Start ] 05");
    // Surplus arguments are ignored.
    EXPECT_EQ(FormatString("no placeholders", 1, "two"), "no placeholders");
    EXPECT_EQ(FormatString(""), "");
    // The old content must be replaced, not added to.
    std::string out = "old";
    EXPECT_EQ(FormatString(out, "%.2f", 1.5), "1.50");
    EXPECT_EQ(out, "1.50");
}
#pragma GCC diagnostic pop

TEST(CSection, IsRecursiveAndExcludesOtherThreads) {
    // Enter and Lock take the same lock, and Leave undoes either. Two entries need two Leaves;
    // with one missing, the threads below would wait forever.
    CSection section;
    section.Enter();
    section.Lock(); // same thread again
    section.Leave();
    section.Leave();

    long counter = 0; // plain on purpose: only the lock keeps it exact
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                // The guard works through the ILock base, so this covers the interface as well as
                // the class. Four threads with 20000 rounds each must give exactly 80000.
                std::lock_guard<ILock> guard(section);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

namespace {
// Counts destructions in a counter outside the object, which must outlive it. Destroying an object
// twice would therefore show as a count that is too high.
struct Counted {
    explicit Counted(std::atomic<int>* d) : destroyed(d) {}
    ~Counted() { ++*destroyed; }
    std::atomic<int>* destroyed;
};
} // namespace

// Copying, assigning and releasing a null handle must all work, and the use count stays 0 however
// many handles there are.
TEST(CSharedPtr, NullHoldsNoCount) {
    CSharedPtr<Counted> empty(nullptr);
    CSharedPtr<Counted> copy(empty);
    CSharedPtr<Counted> assigned;
    assigned = copy;
    EXPECT_FALSE(assigned);
    EXPECT_EQ(copy.UseCount(), 0);
    copy.Release();
    assigned.Release();
    EXPECT_EQ(empty.UseCount(), 0);
}

// The first object goes from 3 handles to 2 when a lets go, and to 1 when b takes the other
// object. The move hands that last handle over without changing the count. At the end of the block
// moved frees the first object, and b and other free the second, which makes 2.
TEST(CSharedPtr, LastReleaseDestroysOnce) {
    std::atomic<int> destroyed{0};
    {
        CSharedPtr<Counted> a(new Counted(&destroyed));
        CSharedPtr<Counted> b(a);
        CSharedPtr<Counted> c;
        c = b;
        EXPECT_EQ(a.UseCount(), 3);
        a.Release();
        a.Release(); // a second release of the same handle does nothing
        EXPECT_EQ(b.UseCount(), 2);
        CSharedPtr<Counted> other(new Counted(&destroyed));
        b = other; // assignment releases what b held
        EXPECT_EQ(c.UseCount(), 1);
        EXPECT_EQ(destroyed.load(), 0);
        CSharedPtr<Counted> moved(std::move(c));
        EXPECT_FALSE(c); // NOLINT(bugprone-use-after-move): the moved-from handle is empty
        EXPECT_EQ(moved.UseCount(), 1);
    }
    EXPECT_EQ(destroyed.load(), 2);
}

TEST(CSharedPtr, CopiesAndReleasesOnManyThreadsKeepTheCountExact) {
    std::atomic<int> destroyed{0};
    CSharedPtr<Counted> shared(new Counted(&destroyed));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([mine = shared] {
            for (int i = 0; i < 50000; ++i) {
                // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is the test
                CSharedPtr<Counted> copy(mine);
                CSharedPtr<Counted> second;
                second = copy;
            }
        });
    for (auto& t : threads)
        t.join();
    // The threads' handles are gone once they are joined, so shared is the last one. One lost
    // increment or decrement in the 400000 rounds would show here or as an early destruction.
    EXPECT_EQ(shared.UseCount(), 1);
    EXPECT_EQ(destroyed.load(), 0);
    shared.Release();
    EXPECT_EQ(destroyed.load(), 1);
}
