/*
 * Tests the ping at three levels: a single echo to loopback, the matching of raw bytes to a
 * request, and a CPing object with a worker for each record added. The worker tests share their
 * records with the CPing through shared pointers and read the atomic state and round counter while
 * the workers run. Posted results go through the receiver into a Collector, on which the test
 * thread waits. The tests that need a real answer skip themselves where no ICMP socket can be had.
 */
#include "framework/ping/Ping.h"
#include "testkit/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Result = CPing::EchoResult;

// Sends a real echo to loopback to find out. Any outcome other than NoSocket counts as available,
// even a failed echo.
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
    // The InvalidAddress cases run even where no socket is permitted, and the order of the test
    // spares them the probe.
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

// Guards the list with a mutex, because results may be added from a worker's thread while the test
// thread waits or reads.
class Collector {
public:
    void Add(const _ping_result_& r) {
        std::lock_guard lock(m_lock);
        m_results.push_back(r);
        m_cv.notify_all();
    }
    // Returns false when fewer than n results have come after 20 seconds. The condition is tested
    // under the lock, so results that came before the call count too.
    bool WaitCount(std::size_t n) {
        std::unique_lock lock(m_lock);
        return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_results.size() >= n; });
    }
    // Returns a copy, so the caller can look through it while Add goes on appending.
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
    // The target counts from the moment of the call: with 12 rounds done and n = 5 it waits for
    // round 17.
    const unsigned target = record.nRounds.load() + unsigned(n);
    qvtest::WaitFor([&] { return record.nRounds.load() >= target; }, std::chrono::seconds(30));
    // A fatal assertion in a helper leaves only the helper: after a timeout the calling test is
    // marked as failed but runs on.
    ASSERT_GE(record.nRounds.load(), target);
}

// What a socket may hand the ping after a request (id 0x1234, sequence 7): only the echo reply to it
// counts, found behind the IP header (and its options) on a raw socket.
TEST(EchoReply, OnlyTheReplyToTheRequestCounts) {
    // Type 0 marks an echo reply; bytes 4 and 5 hold the identifier 0x1234 and bytes 6 and 7 the
    // sequence 7, high byte first.
    const std::vector<std::uint8_t> reply{0, 0, 0xAB, 0xCD, 0x12, 0x34, 0x00, 0x07, 1, 2, 3, 4};
    // The low half of 0x45 is the header length in 32-bit words: 5 * 4 = 20, so the ICMP part
    // begins at byte 20.
    std::vector<std::uint8_t> ip{0x45, 0, 0, 40, 0, 0, 0, 0, 64, 1, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1};
    const auto withIp = [&](std::vector<std::uint8_t> header, std::vector<std::uint8_t> icmp) {
        header.insert(header.end(), icmp.begin(), icmp.end());
        return header;
    };
    std::vector<std::uint8_t> options = ip;
    // Six words instead of five: with the four option bytes added below, the ICMP part begins at 6
    // * 4 = 24.
    options[0] = 0x46;
    options.insert(options.end(), {1, 1, 1, 0});
    std::vector<std::uint8_t> request = reply;
    request[0] = 8;
    std::vector<std::uint8_t> otherSeq = reply;
    otherSeq[7] = 8;
    std::vector<std::uint8_t> otherId = reply;
    otherId[5] = 0x35;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> packet;
        bool raw;
        bool counts;
    };
    // The identifier decides only on a raw socket; on a datagram socket a differing one is still
    // accepted. The packet that is shorter than its header says has 24 + 4 = 28 bytes, which
    // leaves 4 of the 8 bytes of an ICMP header.
    const Case cases[] = {
        {"datagram reply", reply, false, true},
        {"datagram reply of another identifier (the kernel's own)", otherId, false, true},
        {"datagram reply to another request", otherSeq, false, false},
        {"datagram echo request", request, false, false},
        {"datagram header cut", {0, 0, 0, 0, 0x12, 0x34, 0}, false, false},
        {"raw reply", withIp(ip, reply), true, true},
        {"raw reply behind IP options", withIp(options, reply), true, true},
        {"raw reply of another identifier", withIp(ip, otherId), true, false},
        {"raw reply to another request", withIp(ip, otherSeq), true, false},
        {"raw packet shorter than its IP header says", withIp(options, {0, 0, 0, 0}), true, false},
        {"raw packet shorter than an IP header", {0x45, 0, 0, 0}, true, false},
        {"empty", {}, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPing::IsEchoReplyTo(c.packet, c.raw, 0x1234, 7), c.counts) << c.what;
}

TEST(PingSet, PostsOnlyChangesAndNeverForInvalidAddresses) {
    if (!IcmpAvailable())
        GTEST_SKIP() << "no ICMP socket permitted here";
    // Declared before the ping so that it is destroyed after it: the receiver keeps a reference to
    // the collector.
    Collector collector;
    CPing ping;
    ping.SetInterval(20);
    ping.SetReceiver([&](const _ping_result_& r) { collector.Add(r); });
    auto good = std::make_shared<_ping_target_info_>("127.0.0.1");
    auto bad = std::make_shared<_ping_target_info_>("not-an-address");
    ping.AddAddress(good);
    ping.AddAddress(bad);

    ASSERT_TRUE(collector.WaitCount(1));
    // The extra rounds on both records give a repeated or wrong post time to show up before the
    // results are counted.
    WaitRounds(*good, 5);
    WaitRounds(*bad, 5);

    const auto results = collector.Results();
    // Later rounds found the same state and posted nothing, and the invalid address posted nothing
    // at all.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].strAddress, "127.0.0.1");
    EXPECT_EQ(results[0].nState, 1);
    EXPECT_EQ(good->nState.load(), 1);
    EXPECT_EQ(bad->nState.load(), 0);

    // The events are read right after the call, so StopAll has to wait for the workers to end, not
    // just ask them to.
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
        // Far longer than the test should take, so the destructor has to wake the worker from its
        // wait instead of sitting it out.
        ping.SetInterval(60000);
        ping.SetReceiver([](const _ping_result_&) {});
        ping.AddAddress(a);
    }
    EXPECT_TRUE(a->hDone.isSet());
}

} // namespace
