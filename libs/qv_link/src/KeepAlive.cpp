#include "KeepAlive.h"

#include "LinkSteps.h"
#include "Packets.h"
#include "SocketComm.h"
#include "TimerBackend.h"
#include "platform/sys/ThreadSafety.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qvlink {
namespace {

constexpr std::chrono::milliseconds kPeriod{7000};

qv::Mutex g_lock;

struct KeepAliveEntry {
    IRF_SOCKET sock = IRF_INVALID_SOCKET;
    std::uint64_t timerId QV_GUARDED_BY(g_lock) = 0;
    qv::Mutex sending; // held while a keep-alive packet is on its way
    std::atomic<bool> alive{true};
};

std::map<std::uintptr_t, std::shared_ptr<KeepAliveEntry>> g_entries QV_GUARDED_BY(g_lock);
std::uintptr_t g_nextHandle QV_GUARDED_BY(g_lock) = 1;

void Tick(std::uintptr_t handle) {
    std::shared_ptr<KeepAliveEntry> entry;
    {
        qv::MutexLock lock(g_lock);
        auto it = g_entries.find(handle);
        if (it == g_entries.end())
            return;
        entry = it->second;
    }
    qv::MutexLock sending(entry->sending);
    if (!entry->alive || entry->sock == IRF_INVALID_SOCKET)
        return;
    AtLinkStep(LinkStep::KeepAliveSending, entry->sock);
    const auto packet = MakeKeepAlive();
    CSocketComm::Send(entry->sock, packet.data(), static_cast<int>(packet.size()));
}

std::shared_ptr<KeepAliveEntry> Remove(std::uintptr_t handle) {
    qv::MutexLock lock(g_lock);
    auto it = g_entries.find(handle);
    if (it == g_entries.end())
        return nullptr;
    auto entry = it->second;
    g_entries.erase(it);
    return entry;
}

// Waits for a packet of the keep-alive already on its way and ends it: once this returns, the caller may
// close the socket, and its number goes to the next socket the process opens.
void WaitUntilNotSending(KeepAliveEntry& entry) {
    qv::MutexLock sending(entry.sending, std::defer_lock);
    if (!sending.try_lock()) {
        AtLinkStep(LinkStep::StopWaitsForKeepAlive, entry.sock);
        sending.lock();
    }
    entry.alive = false;
}

qv::Mutex g_doorsLock;
std::map<IRF_SOCKET, std::shared_ptr<DoorEntry>> g_doors QV_GUARDED_BY(g_doorsLock);

} // namespace

struct DoorEntry {
    // Held by the door that passes, for the door's life (SocketDoor's m_passing): a hold across a scope
    // the analysis cannot follow, so `shut` is not marked as guarded by it.
    qv::Mutex passing;
    bool shut = false;
};

SocketDoor::SocketDoor(IRF_SOCKET sock, Use use) : m_sock(sock), m_use(use) {
    if (sock == IRF_INVALID_SOCKET)
        return;
    {
        qv::MutexLock lock(g_doorsLock);
        auto& entry = g_doors[sock];
        if (!entry)
            entry = std::make_shared<DoorEntry>();
        m_entry = entry;
    }
    m_passing = std::unique_lock(m_entry->passing, std::try_to_lock);
    if (!m_passing.owns_lock()) {
        if (use == Use::Close)
            AtLinkStep(LinkStep::CloseWaitsForSend, sock);
        m_passing.lock();
    }
}

SocketDoor::~SocketDoor() {
    if (!m_entry || m_use != Use::Close)
        return;
    // Sends that wait here looked the socket up before it was closed: they find it shut. Later ones get
    // a door of their own, for whatever socket then has the number.
    m_entry->shut = true;
    qv::MutexLock lock(g_doorsLock);
    auto it = g_doors.find(m_sock);
    if (it != g_doors.end() && it->second == m_entry)
        g_doors.erase(it);
}

bool SocketDoor::Shut() const {
    return m_entry && m_entry->shut;
}

IRF_HANDLE StartKeepAlive(IRF_SOCKET sock) {
    auto entry = std::make_shared<KeepAliveEntry>();
    entry->sock = sock;
    std::uintptr_t handle;
    {
        qv::MutexLock lock(g_lock);
        handle = g_nextHandle++;
        if (g_nextHandle == static_cast<std::uintptr_t>(-1))
            g_nextHandle = 1;
        g_entries[handle] = entry;
    }
    const std::uint64_t timerId = TimerCreate([handle] { Tick(handle); }, std::chrono::milliseconds(0), kPeriod);
    if (timerId == 0) {
        Remove(handle);
        std::printf("CreateTimerQueueTimer Error : %lu\n", 1ul);
        return nullptr;
    }
    {
        qv::MutexLock lock(g_lock);
        entry->timerId = timerId;
    }
    return reinterpret_cast<IRF_HANDLE>(handle);
}

void StopKeepAlive(IRF_HANDLE timer) {
    if (!IsTimerHandle(timer))
        return;
    auto entry = Remove(reinterpret_cast<std::uintptr_t>(timer));
    if (!entry)
        return;
    std::uint64_t timerId;
    {
        qv::MutexLock lock(g_lock);
        timerId = entry->timerId;
    }
    TimerDelete(timerId);
    // A callback that fired before the removal may be about to send.
    WaitUntilNotSending(*entry);
}

void StopKeepAlivesOf(IRF_SOCKET sock) {
    std::vector<std::shared_ptr<KeepAliveEntry>> stopped;
    {
        qv::MutexLock lock(g_lock);
        for (auto it = g_entries.begin(); it != g_entries.end();) {
            if (it->second->sock == sock) {
                stopped.push_back(it->second);
                it = g_entries.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& entry : stopped) {
        std::uint64_t timerId;
        {
            qv::MutexLock lock(g_lock);
            timerId = entry->timerId;
        }
        TimerDelete(timerId);
        WaitUntilNotSending(*entry);
    }
}

} // namespace qvlink
