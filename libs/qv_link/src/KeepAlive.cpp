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
std::atomic<std::chrono::milliseconds::rep> g_periodMs{kPeriod.count()};

qv::Mutex g_lock;

struct KeepAliveEntry {
    IRF_SOCKET sock = IRF_INVALID_SOCKET;
    std::uint64_t timerId QV_GUARDED_BY(g_lock) = 0;
    // Which timer's calls are this keep-alive's turns: a send that moves the next turn starts a new timer,
    // and a call of the old one that fired meanwhile sends nothing. Changed and read at the socket's door.
    std::atomic<std::uint64_t> turn{0};
    // Cleared at the socket's door (a stop, a close), so a turn that passes the door after it sends nothing.
    std::atomic<bool> alive{true};
};

std::map<std::uintptr_t, std::shared_ptr<KeepAliveEntry>> g_entries QV_GUARDED_BY(g_lock);
std::uintptr_t g_nextHandle QV_GUARDED_BY(g_lock) = 1;

std::shared_ptr<KeepAliveEntry> Find(IRF_HANDLE timer) {
    qv::MutexLock lock(g_lock);
    auto it = g_entries.find(reinterpret_cast<std::uintptr_t>(timer));
    return it == g_entries.end() ? nullptr : it->second;
}

std::shared_ptr<KeepAliveEntry> Remove(IRF_HANDLE timer) {
    qv::MutexLock lock(g_lock);
    auto it = g_entries.find(reinterpret_cast<std::uintptr_t>(timer));
    if (it == g_entries.end())
        return nullptr;
    auto entry = it->second;
    g_entries.erase(it);
    return entry;
}

void DeleteTimerOf(KeepAliveEntry& entry) {
    std::uint64_t timerId;
    {
        qv::MutexLock lock(g_lock);
        timerId = entry.timerId;
        entry.timerId = 0;
    }
    TimerDelete(timerId);
}

// One turn, on the timer thread that serves every connection: it never waits, neither at the door nor
// for room on the socket, so a camera that stops reading delays no other camera's keep-alive.
void Turn(IRF_HANDLE timer, std::uint64_t turn) {
    const auto entry = Find(timer);
    if (!entry)
        return;
    const SocketDoor door(entry->sock, SocketDoor::Use::KeepAlive);
    if (!door.Passed() || door.Shut() || !entry->alive || entry->turn != turn)
        return;
    AtLinkStep(LinkStep::KeepAliveSending, entry->sock);
    const auto packet = MakeKeepAlive();
    // A socket without room: the camera does not read; the next turn tries again.
    (void)door.SendIfRoom(packet.data(), static_cast<int>(packet.size()));
}

// Starts the entry's timer for its next turn after `due`; false when no timer could be made.
bool Arm(const std::shared_ptr<KeepAliveEntry>& entry, IRF_HANDLE timer, std::chrono::milliseconds due) {
    const std::uint64_t turn = ++entry->turn;
    int error = 0;
    const std::uint64_t timerId = TimerCreate([timer, turn] { Turn(timer, turn); }, due, KeepAlivePeriod(), &error);
    if (timerId == 0) {
        std::printf("CreateTimerQueueTimer Error : %lu\n", static_cast<unsigned long>(error));
        return false;
    }
    std::uint64_t old;
    {
        qv::MutexLock lock(g_lock);
        old = entry->timerId;
        entry->timerId = timerId;
    }
    TimerDelete(old);
    return true;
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
    if (m_passing.owns_lock() || use == Use::KeepAlive)
        return;
    if (use == Use::Close)
        AtLinkStep(LinkStep::CloseWaitsForSend, sock);
    else if (use == Use::Stop)
        AtLinkStep(LinkStep::StopWaitsForKeepAlive, sock);
    m_passing.lock();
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

int SocketDoor::Send(const std::uint8_t* data, int length) const {
    if (!Passed())
        return -1;
    return CSocketComm::Send(m_sock, data, length);
}

int SocketDoor::SendIfRoom(const std::uint8_t* data, int length) const {
    if (!Passed())
        return -1;
    return CSocketComm::Send(m_sock, data, length, CSocketComm::Room::OnlyIfFree);
}

std::chrono::milliseconds KeepAlivePeriod() {
    return std::chrono::milliseconds(g_periodMs.load());
}

void SetKeepAlivePeriodForTesting(std::chrono::milliseconds period) {
    g_periodMs = period.count() > 0 ? period.count() : kPeriod.count();
}

IRF_HANDLE StartKeepAlive(IRF_SOCKET sock, std::chrono::milliseconds due) {
    auto entry = std::make_shared<KeepAliveEntry>();
    entry->sock = sock;
    IRF_HANDLE timer;
    {
        qv::MutexLock lock(g_lock);
        timer = reinterpret_cast<IRF_HANDLE>(g_nextHandle++);
        if (g_nextHandle == static_cast<std::uintptr_t>(-1))
            g_nextHandle = 1;
        g_entries[reinterpret_cast<std::uintptr_t>(timer)] = entry;
    }
    if (!Arm(entry, timer, due)) {
        Remove(timer);
        return nullptr;
    }
    return timer;
}

void StopKeepAlive(IRF_HANDLE timer) {
    if (!IsTimerHandle(timer))
        return;
    const auto entry = Remove(timer);
    if (!entry)
        return;
    DeleteTimerOf(*entry);
    // A turn that fired before the removal may be passing the door with its packet.
    const SocketDoor door(entry->sock, SocketDoor::Use::Stop);
    entry->alive = false;
}

KeepAliveOf FindKeepAlive(const SocketDoor& door, IRF_SOCKET sock, IRF_HANDLE timer) {
    if (!IsTimerHandle(timer))
        return KeepAliveOf::None;
    const auto entry = door.Passed() ? Find(timer) : nullptr;
    return entry && entry->alive && entry->sock == sock ? KeepAliveOf::Live : KeepAliveOf::Gone;
}

void MoveKeepAlive(const SocketDoor& door, IRF_HANDLE timer, std::chrono::milliseconds due) {
    if (!door.Passed() || !IsTimerHandle(timer))
        return;
    if (const auto entry = Find(timer); entry && entry->alive)
        Arm(entry, timer, due);
}

void EndKeepAlive(const SocketDoor& door, IRF_HANDLE timer) {
    if (!door.Passed() || !IsTimerHandle(timer))
        return;
    if (const auto entry = Remove(timer)) {
        entry->alive = false;
        DeleteTimerOf(*entry);
    }
}

void StopKeepAlivesOf([[maybe_unused]] const SocketDoor& closeDoor, IRF_SOCKET sock) {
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
    // No turn of them passes while the close holds the door; one that comes later finds them ended.
    for (auto& entry : stopped) {
        entry->alive = false;
        DeleteTimerOf(*entry);
    }
}

} // namespace qvlink
