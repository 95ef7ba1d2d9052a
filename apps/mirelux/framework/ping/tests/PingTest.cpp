#include "ping/Ping.h"
#include "testkit/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Result = CPing::EchoResult;

bool IcmpAvailable() {
    return CPing::Echo("127.0.0.1") != Result::NoSocket;
}

struct EchoCase {
    const char* address;
    Result expected;
};

class EchoTest : public ::testing::TestWithParam<EchoCase> {};

// Loopback answers on every 127.x address, listening or not; texts that are not IPv4 are
// never sent anywhere.
TEST_P(EchoTest, AnswersAsExpected) {
    const EchoCase& c = GetParam();
    if (c.expected != Result::InvalidAddress && !IcmpAvailable())
        GTEST_SKIP() << "no ICMP socket permitted here";
    EXPECT_EQ(CPing::Echo(c.address), c.expected) << c.address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, EchoTest,
    ::testing::Values(EchoCase{"127.0.0.1", Result::Reachable}, EchoCase{"127.0.0.213", Result::Reachable},
                      EchoCase{"256.1.1.1", Result::InvalidAddress}, EchoCase{"192.168.1", Result::InvalidAddress},
                      EchoCase{"camera.local", Result::InvalidAddress}, EchoCase{"", Result::InvalidAddress},
                      EchoCase{"::1", Result::InvalidAddress}));

class Collector {
public:
    void Add(const _ping_result_& r) {
        std::lock_guard lock(m_lock);
        m_results.push_back(r);
        m_cv.notify_all();
    }
    bool WaitCount(std::size_t n) {
        std::unique_lock lock(m_lock);
        return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_results.size() >= n; });
    }
    std::vector<_ping_result_> Results() {
        std::lock_guard lock(m_lock);
        return m_results;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<_ping_result_> m_results;
};

// Waits until the record's worker has finished `n` more echo rounds.
void WaitRounds(_ping_target_info_& record, int n) {
    const unsigned target = record.nRounds.load() + unsigned(n);
    qvtest::WaitFor([&] { return record.nRounds.load() >= target; }, std::chrono::seconds(30));
    ASSERT_GE(record.nRounds.load(), target);
}

TEST(PingSet, PostsOnlyChangesAndNeverForInvalidAddresses) {
    if (!IcmpAvailable())
        GTEST_SKIP() << "no ICMP socket permitted here";
    Collector collector;
    CPing ping;
    ping.SetInterval(20);
    ping.SetReceiver([&](const _ping_result_& r) { collector.Add(r); });
    auto good = std::make_shared<_ping_target_info_>("127.0.0.1");
    auto bad = std::make_shared<_ping_target_info_>("not-an-address");
    ping.AddAddress(good);
    ping.AddAddress(bad);

    ASSERT_TRUE(collector.WaitCount(1));
    WaitRounds(*good, 5);
    WaitRounds(*bad, 5);

    const auto results = collector.Results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].strAddress, "127.0.0.1");
    EXPECT_EQ(results[0].nState, 1);
    EXPECT_EQ(good->nState.load(), 1);
    EXPECT_EQ(bad->nState.load(), 0);

    ping.StopAll();
    EXPECT_TRUE(good->hDone.isSet());
    EXPECT_TRUE(bad->hDone.isSet());
}

TEST(PingSet, SyncDropsAddressesNoLongerListedAndStopsTheirWorkers) {
    CPing ping;
    ping.SetInterval(20);
    ping.SetReceiver([](const _ping_result_&) {});
    auto a = std::make_shared<_ping_target_info_>("127.0.0.1");
    auto b = std::make_shared<_ping_target_info_>("127.0.0.2");
    auto c = std::make_shared<_ping_target_info_>("127.0.0.3");
    for (auto& r : {a, b, c})
        ping.AddAddress(r);

    const auto dropped = ping.SyncAddresses({"127.0.0.3", "127.0.0.1", "127.0.0.9"});
    EXPECT_EQ(dropped, std::vector<std::string>{"127.0.0.2"});
    EXPECT_TRUE(b->hDone.isSet());
    EXPECT_FALSE(a->hDone.isSet());
    EXPECT_EQ(ping.Addresses(), (std::vector<std::string>{"127.0.0.1", "127.0.0.3"}));
    EXPECT_TRUE(ping.HasAddress("127.0.0.3"));
    EXPECT_FALSE(ping.HasAddress("127.0.0.2"));
}

// A removed record stays alive for a worker that still runs, and the destructor stops the rest.
TEST(PingSet, DestructionStopsEveryWorker) {
    auto a = std::make_shared<_ping_target_info_>("127.0.0.1");
    {
        CPing ping;
        ping.SetInterval(60000);
        ping.SetReceiver([](const _ping_result_&) {});
        ping.AddAddress(a);
    }
    EXPECT_TRUE(a->hDone.isSet());
}

} // namespace
