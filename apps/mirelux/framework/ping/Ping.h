// Ping set: one worker per watched IPv4 address sends ICMP echo requests and reports changes.
#pragma once

#include "platform/sys/Event.h"
#include "platform/ui/Message.h"
#include "common/ThreadSafety.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Message to the notify window: WPARAM is an owned `_ping_result_`.
inline constexpr unsigned WM_PING_RESULT = platform::ui::kWmUser + 20;

// What a worker reports: copied values, so a removed address never leaves a dangling pointer.
struct _ping_result_ {
    std::string strAddress;
    int nState = 0;
};

// One watched address. The worker shares the record, so it outlives a removal that stopped waiting.
struct _ping_target_info_ {
    explicit _ping_target_info_(std::string address) : strAddress(std::move(address)) {}

    const std::string strAddress;
    std::atomic<int> nState{0};       // 1 the last echo was answered, 0 not
    std::atomic<unsigned> nRounds{0}; // echo rounds finished, for traces and tests
    platform::Event hStop{platform::Event::Reset::Manual};
    platform::Event hDone{platform::Event::Reset::Manual};
    platform::Event hIdle{platform::Event::Reset::Manual};

    // Copied from the set when the worker starts; the worker touches nothing else.
    std::uint32_t nInterval = 500;
    std::function<void(const _ping_result_&)> report;
};

class CPing {
public:
    static constexpr std::uint32_t kEchoTimeoutMs = 1000;
    static constexpr std::size_t kEchoPayload = 32;
    // Bound of every wait for a worker to end: one echo plus a generous margin.
    static constexpr std::uint32_t kStopWaitMs = 5000;

    enum class EchoResult { Reachable, Unreachable, InvalidAddress, NoSocket };

    CPing();
    ~CPing(); // stops every worker
    CPing(const CPing&) = delete;
    CPing& operator=(const CPing&) = delete;

    // Where changes go: the window gets WM_PING_RESULT; a receiver (tests) is called on the worker instead.
    void SetNotifyWindow(platform::ui::WindowHandle window);
    void SetReceiver(std::function<void(const _ping_result_&)> receiver);
    void SetInterval(std::uint32_t intervalMs) { m_nInterval = intervalMs; }
    [[nodiscard]] std::uint32_t GetInterval() const { return m_nInterval; }

    // Only the owner's ping-control thread calls these four.
    void AddAddress(const std::shared_ptr<_ping_target_info_>& record);
    void RemoveAddress(const std::string& address);
    // Drops every record whose address is not in the list; returns the dropped addresses.
    std::vector<std::string> SyncAddresses(const std::vector<std::string>& addresses);
    void StopAll();

    [[nodiscard]] bool HasAddress(const std::string& address) const;
    [[nodiscard]] std::vector<std::string> Addresses() const;

    // One echo request of 32 zero bytes, waiting up to the timeout for its reply.
    static EchoResult Echo(const std::string& address, std::uint32_t timeoutMs = kEchoTimeoutMs);
    // Whether a received packet is the echo reply to request (id, seq). A raw socket's packet starts
    // with the IP header and its identifier must match; a datagram socket's starts with the ICMP header.
    static bool IsEchoReplyTo(std::span<const std::uint8_t> packet, bool raw, std::uint16_t id, std::uint16_t seq);

private:
    int PingThread(void* arg);
    static void PingOnce(_ping_target_info_& record);
    static bool WaitDone(_ping_target_info_& record);

    mutable qv::Mutex m_lock; // the records list; held only for short copies
    std::vector<std::shared_ptr<_ping_target_info_>> m_records QV_GUARDED_BY(m_lock);
    platform::ui::WindowHandle m_hWnd;
    std::function<void(const _ping_result_&)> m_receiver;
    std::atomic<std::uint32_t> m_nInterval{500};
};
