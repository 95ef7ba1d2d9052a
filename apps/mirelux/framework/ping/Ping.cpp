/*
 * Watches IPv4 addresses with one worker thread each and reports when an address starts or stops
 * answering ICMP echo requests. AddAddress stores a record and starts PingThread on it; the worker
 * repeats PingOnce, which calls Echo, until the record's stop event is set. List and worker share
 * the record, so either may let go first. To stop a worker, hStop is set and hDone is awaited for
 * a bounded time, without holding m_lock.
 */
#include "framework/ping/Ping.h"

#include "common/DebugTrace.h"
#include "common/LoggerEx.h"
#include "common/ThreadPoolEx.h"
#include "qv_link/QvByteReader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// Owns the descriptor and closes it on each return path of Echo; a copy would close it twice.
struct IcmpSocket {
    int fd = -1;
    bool raw = false; // raw replies carry the IP header and every ICMP packet of the host
    ~IcmpSocket() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Internet checksum over big-endian 16-bit words, an odd last byte counting as the high half. The
// words 0x0800, 0x1234 and 0x0001 add up to 0x1A35, whose complement is 0xE5CA.
std::uint16_t Checksum(const std::uint8_t* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += std::uint32_t(data[i]) << 8 | data[i + 1];
    if (size & 1)
        sum += std::uint32_t(data[size - 1]) << 8;
    // One pass may not be enough: 0x1FFFF folds to 0x10000 and then to 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint16_t(~sum);
}

// Shared by all workers: their requests carry the same process identifier, so the sequence number
// tells them apart. It wraps from 65535 to 0.
std::atomic<std::uint16_t> g_sequence{1};
std::atomic<bool> g_noSocketLogged{false};

} // namespace

CPing::CPing() {
    DebugTrace("[ %s ] Start.", "CPing::CPing");
    DebugTrace("[ %s ] End.", "CPing::CPing");
}

CPing::~CPing() {
    DebugTrace("[ %s ] Start.", "CPing::~CPing");
    // StopAll takes m_lock itself, so it runs before the lock below.
    StopAll();
    qv::MutexLock lock(m_lock);
    m_records.clear();
    DebugTrace("[ %s ] End.", "CPing::~CPing");
}

void CPing::SetNotifyWindow(platform::ui::WindowHandle window) {
    qv::MutexLock lock(m_lock);
    m_hWnd = std::move(window);
}

void CPing::SetReceiver(std::function<void(const _ping_result_&)> receiver) {
    qv::MutexLock lock(m_lock);
    m_receiver = std::move(receiver);
}

void CPing::AddAddress(const std::shared_ptr<_ping_target_info_>& record) {
    if (!record)
        return;
    {
        qv::MutexLock lock(m_lock);
        // Settled before the worker starts, so it reads both without the lock. Later SetInterval
        // or SetReceiver calls affect only records added afterwards.
        record->nInterval = m_nInterval;
        if (m_receiver) {
            record->report = m_receiver;
        } else {
            record->report = [window = m_hWnd](const _ping_result_& result) {
                platform::ui::PostValue(window, WM_PING_RESULT, result);
            };
        }
        m_records.push_back(record);
    }
    auto* thread = CThreadPoolEx::GetInstance().CreateThread<CPing>(
        FormatString("[ PingThread : %s ]", record->strAddress.c_str()));
    // The worker holds its own reference: a removal that gave up waiting cannot free it.
    auto* arg = new std::shared_ptr<_ping_target_info_>(record);
    if (thread->Run(this, &CPing::PingThread, arg) == 0) {
        // With no worker to do it, the argument is freed and hDone set here; otherwise a later
        // removal would wait the full 5000 ms.
        delete arg;
        record->hDone.set();
        DebugTrace("[E] >> [ %s ] PingThread not started.", record->strAddress.c_str());
    }
}

bool CPing::WaitDone(_ping_target_info_& record) {
    if (record.hDone.wait(kStopWaitMs))
        return true;
    CLoggerEx::GetInstance().WriteFormat("[ CPing ] [ %s ] Worker did not end within %u ms.", record.strAddress.c_str(),
                                         unsigned(kStopWaitMs));
    DebugTrace("[E] >> [ %s ] PingThread did not end within %u ms.", record.strAddress.c_str(), unsigned(kStopWaitMs));
    return false;
}

void CPing::RemoveAddress(const std::string& address) {
    std::shared_ptr<_ping_target_info_> record;
    {
        qv::MutexLock lock(m_lock);
        auto it =
            std::find_if(m_records.begin(), m_records.end(), [&](const auto& r) { return r->strAddress == address; });
        if (it == m_records.end())
            return;
        // This reference keeps the record alive after the erase, so the wait can happen once the
        // lock is released.
        record = *it;
        m_records.erase(it);
    }
    record->hStop.set();
    WaitDone(*record);
}

std::vector<std::string> CPing::SyncAddresses(const std::vector<std::string>& addresses) {
    std::vector<std::string> dropped;
    // Addresses() returns a copy, so RemoveAddress may erase during the loop. Watching A, B and C
    // with a list of A and C drops B; new addresses in the list are not added.
    for (const std::string& address : Addresses()) {
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
            RemoveAddress(address);
            dropped.push_back(address);
        }
    }
    return dropped;
}

void CPing::StopAll() {
    std::vector<std::shared_ptr<_ping_target_info_>> records;
    {
        qv::MutexLock lock(m_lock);
        records = m_records;
    }
    // Every worker is told to stop before the first wait, so their last echoes run out side by
    // side. The records stay in the list.
    for (auto& r : records)
        r->hStop.set();
    for (auto& r : records)
        WaitDone(*r);
}

bool CPing::HasAddress(const std::string& address) const {
    qv::MutexLock lock(m_lock);
    return std::any_of(m_records.begin(), m_records.end(), [&](const auto& r) { return r->strAddress == address; });
}

std::vector<std::string> CPing::Addresses() const {
    qv::MutexLock lock(m_lock);
    std::vector<std::string> out;
    for (const auto& r : m_records)
        out.push_back(r->strAddress);
    return out;
}

int CPing::PingThread(void* arg) {
    std::unique_ptr<std::shared_ptr<_ping_target_info_>> holder(static_cast<std::shared_ptr<_ping_target_info_>*>(arg));
    _ping_target_info_& record = **holder;
    // The first echo goes out at once. Waiting on hStop doubles as the pause between rounds, so a
    // stop cuts the pause short but not an echo in progress.
    do {
        record.hIdle.reset();
        PingOnce(record);
        ++record.nRounds;
        record.hIdle.set();
    } while (!record.hStop.wait(record.nInterval));
    record.hDone.set();
    return 1;
}

void CPing::PingOnce(_ping_target_info_& record) {
    const EchoResult result = Echo(record.strAddress);
    if (result == EchoResult::InvalidAddress)
        DebugTrace("[E] >> [ %s ] Not an IPv4 address.", record.strAddress.c_str());
    const int state = result == EchoResult::Reachable ? 1 : 0;
    // Only changes are reported. nState starts at 0, so the results 0, 1, 1, 0 report 1 and then
    // 0, and an address that never answers reports nothing.
    if (record.nState.exchange(state) != state && record.report)
        record.report(_ping_result_{record.strAddress, state});
}

CPing::EchoResult CPing::Echo(const std::string& address, std::uint32_t timeoutMs) {
    in_addr destination{};
    // An address that does not parse is unreachable; it is never sent to the broadcast address.
    if (address.empty() || inet_pton(AF_INET, address.c_str(), &destination) != 1)
        return EchoResult::InvalidAddress;

    IcmpSocket sock;
    sock.fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (sock.fd < 0) {
        sock.fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        sock.raw = true;
    }
    if (sock.fd < 0) {
        // Saved first, as the logging calls may change errno.
        const int err = errno;
        DebugTrace("[E] >> ICMP socket Fail. [ %s ]", std::strerror(err));
        if (!g_noSocketLogged.exchange(true))
            CLoggerEx::GetInstance().WriteFormat(
                "[ CPing ] No ICMP socket permitted (%s): every address is shown unreachable.", std::strerror(err));
        return EchoResult::NoSocket;
    }

    const std::uint16_t id = std::uint16_t(::getpid() & 0xFFFF);
    const std::uint16_t seq = g_sequence.fetch_add(1);
    std::uint8_t packet[8 + kEchoPayload] = {};
    packet[0] = ICMP_ECHO;
    packet[4] = std::uint8_t(id >> 8);
    packet[5] = std::uint8_t(id);
    packet[6] = std::uint8_t(seq >> 8);
    packet[7] = std::uint8_t(seq);
    // Computed while bytes 2 and 3 are still zero, because the sum covers its own field.
    const std::uint16_t sum = Checksum(packet, sizeof packet);
    packet[2] = std::uint8_t(sum >> 8);
    packet[3] = std::uint8_t(sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = destination;
    if (::sendto(sock.fd, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
        return EchoResult::Unreachable;

    using Clock = std::chrono::steady_clock;
    // A fixed deadline, so unrelated packets use up the remaining time instead of restarting it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t reply[1024];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return EchoResult::Unreachable;
        pollfd pfd{sock.fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return EchoResult::Unreachable;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(sock.fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n <= 0)
            continue;
        // A late reply to an earlier request or a packet from another host is dropped, and the
        // wait goes on.
        if (from.sin_addr.s_addr != destination.s_addr || !IsEchoReplyTo({reply, std::size_t(n)}, sock.raw, id, seq))
            continue;
        return EchoResult::Reachable;
    }
}

bool CPing::IsEchoReplyTo(std::span<const std::uint8_t> packet, bool raw, std::uint16_t id, std::uint16_t seq) {
    std::size_t offset = 0;
    if (raw) {
        if (packet.size() < 20)
            return false;
        // The low four bits give the IP header's length in 32-bit words: 0x45 means 5 * 4 = 20
        // bytes, and options make it longer.
        offset = std::size_t(packet[0] & 0x0F) * 4;
    }
    // The echo header takes 8 bytes; this check also keeps subspan and the reads below in range.
    if (packet.size() < offset + 8)
        return false;
    qvlink::ByteReader icmp(packet.subspan(offset));
    if (icmp.U8() != ICMP_ECHOREPLY)
        return false;
    icmp.Skip(3); // code and checksum
    // Datagram sockets get their own identifier from the kernel and see only their replies.
    const std::uint16_t replyId = icmp.BE16();
    const std::uint16_t replySeq = icmp.BE16();
    return replySeq == seq && (!raw || replyId == id);
}
