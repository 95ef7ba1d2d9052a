/*
 * Checks three small helpers: thread names cut to 15 bytes, conversion between system time and
 * local calendar fields, and the sink that lets a test capture debug output.
 */
#include "platform/sys/DebugOutput.h"
#include "platform/sys/LocalTime.h"
#include "platform/sys/ThreadName.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(ThreadName, CutTo15BytesOnACharacterBoundary) {
    struct Case {
        std::string name, expected;
    };
    const Case cases[] = {
        {"short", "short"},
        {"exactly15_bytes", "exactly15_bytes"},
        {"***** LoggerThread", "***** LoggerThr"},
        {"[ CThreadPoolEx ] GarbagePoolThread", "[ CThreadPoolEx"},
        // 14 ASCII bytes then a two-byte character that would be split by the cut.
        {"abcdefghijklmn\xC3\xA9xyz", "abcdefghijklmn"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ShortThreadName(c.name), c.expected) << c.name;
        std::string seen;
        // A fresh thread for each name leaves the test runner's own name alone, and the join makes
        // seen readable afterwards.
        std::thread([&] {
            platform::SetCurrentThreadName(c.name);
            seen = platform::CurrentThreadName();
        }).join();
        // For the empty name only the cutting is checked; what the thread then reports is left
        // open.
        if (!c.expected.empty()) {
            EXPECT_EQ(seen, c.expected);
        }
    }
}

TEST(LocalTime, RoundTripsThroughTheCalendar) {
    // Cut to whole seconds, because the clock's ticks can be finer than the milliseconds LocalTime
    // holds and the equality below would then fail.
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    auto local = platform::ToLocalTime(now);
    ASSERT_TRUE(local);
    EXPECT_GE(local->month, 1);
    EXPECT_LE(local->month, 12);
    auto back = platform::FromLocalTime(*local);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, now);

    platform::LocalTime noon{2026, 12, 15, 12, 30, 45, 250, 0};
    auto t = platform::FromLocalTime(noon);
    ASSERT_TRUE(t);
    auto again = platform::ToLocalTime(*t);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->day, 15);
    EXPECT_EQ(again->hour, 12);
    EXPECT_EQ(again->second, 45);
    EXPECT_EQ(again->millisecond, 250);
    EXPECT_EQ(again->dayOfWeek, 2); // a Tuesday
}

TEST(DebugOutput, TestsCanCaptureEveryText) {
    std::vector<std::string> seen;
    platform::SetDebugOutputSinkForTesting([&](std::string_view t) { seen.emplace_back(t); });
    platform::DebugOutput("one");
    platform::DebugOutput("two\r\n");
    // The sink refers to the local vector, so it is taken out before that vector goes.
    platform::SetDebugOutputSinkForTesting({});
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "two\r\n"}));
}
