#include "KeepAlive.h"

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

} // namespace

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
    // A callback that fired before the removal may be about to send: wait for it, for once this returns the
    // caller may close the socket, and its number goes to the next socket the process opens.
    qv::MutexLock sending(entry->sending);
    entry->alive = false;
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
        // Wait for a packet on its way, so nothing is sent after the socket is closed.
        qv::MutexLock sending(entry->sending);
        entry->alive = false;
    }
}

} // namespace qvlink
