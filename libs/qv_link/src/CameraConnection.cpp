#include "CameraConnection.h"

#include "CamDataRegistry.h"
#include "LinkSteps.h"
#include "NetLog.h"
#include "Packets.h"
#include "SocketComm.h"
#include "TimerBackend.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace qvlink {
namespace {

constexpr std::chrono::milliseconds kPeriod{7000};
constexpr std::chrono::milliseconds kSendDeadline{5000};
std::atomic<std::chrono::milliseconds::rep> g_periodMs{kPeriod.count()};
std::atomic<std::chrono::milliseconds::rep> g_deadlineMs{kSendDeadline.count()};

// The open connections, by the handle their callers keep and by the socket's number. A leaf lock.
qv::Mutex g_registryLock;
std::map<std::uintptr_t, std::shared_ptr<CameraConnection>> g_byHandle QV_GUARDED_BY(g_registryLock);
std::map<IRF_SOCKET, std::shared_ptr<CameraConnection>> g_bySocket QV_GUARDED_BY(g_registryLock);
std::uintptr_t g_nextHandle QV_GUARDED_BY(g_registryLock) = 1;

void Unregister(const CameraConnection& connection) {
    qv::MutexLock lock(g_registryLock);
    g_byHandle.erase(reinterpret_cast<std::uintptr_t>(connection.Handle()));
    if (auto it = g_bySocket.find(connection.Socket()); it != g_bySocket.end() && it->second.get() == &connection)
        g_bySocket.erase(it);
}

} // namespace

CameraConnection::CameraConnection(IRF_SOCKET sock) : m_sock(sock) {}

std::shared_ptr<CameraConnection> CameraConnection::Open(IRF_SOCKET sock, bool keepAlive,
                                                         std::chrono::milliseconds due) {
    auto connection = std::make_shared<CameraConnection>(sock);
    connection->m_self = connection;
    std::shared_ptr<CameraConnection> stale;
    {
        qv::MutexLock lock(g_registryLock);
        connection->m_handle = reinterpret_cast<IRF_HANDLE>(g_nextHandle++);
        if (g_nextHandle == static_cast<std::uintptr_t>(-1))
            g_nextHandle = 1;
        g_byHandle[reinterpret_cast<std::uintptr_t>(connection->m_handle)] = connection;
        auto& onSocket = g_bySocket[sock];
        stale = std::exchange(onSocket, connection);
    }
    // The number was free, so whatever was registered on it belonged to a socket closed behind the
    // library's back: it sends nothing any more.
    if (stale)
        stale->Close(false);
    if (keepAlive)
        connection->KeepAlive(due);
    return connection;
}

std::shared_ptr<CameraConnection> CameraConnection::Named(IRF_HANDLE handle) {
    if (handle == nullptr || handle == reinterpret_cast<IRF_HANDLE>(-1))
        return nullptr;
    qv::MutexLock lock(g_registryLock);
    const auto it = g_byHandle.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == g_byHandle.end() ? nullptr : it->second;
}

std::shared_ptr<CameraConnection> CameraConnection::On(IRF_SOCKET sock) {
    qv::MutexLock lock(g_registryLock);
    const auto it = g_bySocket.find(sock);
    return it == g_bySocket.end() ? nullptr : it->second;
}

CameraConnection::WriteEnd CameraConnection::Write(std::span<const std::uint8_t> bytes,
                                                   std::chrono::steady_clock::time_point deadline, bool keepTail) {
    if (!m_tail.empty()) {
        const int n = CSocketComm::Send(m_sock, m_tail.data(), static_cast<int>(m_tail.size()), deadline);
        if (n < 0)
            return WriteEnd::Failed;
        m_tail.erase(m_tail.begin(), m_tail.begin() + n);
        if (!m_tail.empty())
            return WriteEnd::Deadline;
    }
    const int n = CSocketComm::Send(m_sock, bytes.data(), static_cast<int>(bytes.size()), deadline);
    if (n < 0)
        return WriteEnd::Failed;
    if (n == static_cast<int>(bytes.size()))
        return WriteEnd::Whole;
    if (keepTail && n > 0)
        m_tail.assign(bytes.begin() + n, bytes.end());
    return WriteEnd::Deadline;
}

void CameraConnection::Lose(WriteEnd why) {
    if (m_lost)
        return;
    m_lost = true;
    m_alive = false;
    m_tail.clear();
    if (why == WriteEnd::Deadline)
        NetLogError("send", ETIMEDOUT);
    // The receive on this socket ends at once, as with a camera that went away: the owner's lost path.
    // A shutdown alone would not end it while the camera still streams (Linux goes on delivering what
    // comes in); dissolving the connection resets it, and the number stays the owner's until its close.
    if (m_sock >= 0 && m_sock <= INT32_MAX) {
        const int fd = static_cast<int>(m_sock);
        sockaddr none{};
        none.sa_family = AF_UNSPEC;
        // The system call itself, not the library's connect(): ThreadSanitizer's model of connect()
        // takes it for a new descriptor made under the receive still reading this one, yet it is the
        // same socket, and a receive waiting on it is what the reset is for.
        if (::syscall(SYS_connect, fd, &none, sizeof none) != 0)
            ::shutdown(fd, SHUT_RDWR);
    }
}

IRF_RESULT_T CameraConnection::Send(std::span<const std::uint8_t> packet, bool startKeepAlive) {
    qv::MutexLock door(m_door);
    if (m_shut || m_lost)
        return IRF_SOCKET_RECV_ERROR;
    const auto deadline = std::chrono::steady_clock::now() + SendDeadline();
    if (const WriteEnd end = Write(packet, deadline, false); end != WriteEnd::Whole) {
        Lose(end);
        return IRF_SOCKET_RECV_ERROR;
    }
    AtLinkStep(LinkStep::SendRestartsKeepAlive, m_sock);
    if (!m_alive && !startKeepAlive)
        return IRF_OK;
    // A keep-alive follows every command at once, in order after its packet, and the timer's next turn
    // comes a period later.
    const auto alive = MakeKeepAlive();
    if (const WriteEnd end = Write(alive, deadline, false); end != WriteEnd::Whole) {
        Lose(end);
        return IRF_OK; // the command went out whole; the connection did not last
    }
    m_alive = Arm(KeepAlivePeriod());
    return IRF_OK;
}

void CameraConnection::KeepAlive(std::chrono::milliseconds due) {
    std::uint64_t turn;
    {
        qv::MutexLock door(m_door);
        if (m_shut || m_lost || m_alive)
            return;
        m_alive = true;
        turn = ++m_turn;
    }
    // Outside the door: a first turn due at once must find it free.
    if (!StartTimer(turn, due)) {
        qv::MutexLock door(m_door);
        if (m_turn == turn)
            m_alive = false;
    }
}

void CameraConnection::Turn(std::uint64_t turn) {
    qv::MutexLock door(m_door, std::defer_lock);
    if (!door.try_lock())
        return;
    if (m_shut || m_lost || !m_alive || m_turn != turn)
        return;
    m_turnPassing = true;
    const struct Passed {
        std::atomic<bool>& flag;
        ~Passed() { flag = false; }
    } passed{m_turnPassing};
    AtLinkStep(LinkStep::KeepAliveSending, m_sock);
    // Only what fits at once; a socket without room (a camera that does not read) waits for the next turn,
    // and a packet begun is finished by the next pass.
    if (!m_tail.empty()) {
        (void)Write({}, std::chrono::steady_clock::time_point{}, true);
        return;
    }
    const auto packet = MakeKeepAlive();
    (void)Write(packet, std::chrono::steady_clock::time_point{}, true);
}

bool CameraConnection::Arm(std::chrono::milliseconds due) {
    return StartTimer(++m_turn, due);
}

bool CameraConnection::StartTimer(std::uint64_t turn, std::chrono::milliseconds due) {
    int error = 0;
    const std::weak_ptr<CameraConnection> self = m_self;
    const std::uint64_t timerId = TimerCreate(
        [self, turn] {
            if (const auto connection = self.lock())
                connection->Turn(turn);
        },
        due, KeepAlivePeriod(), &error);
    if (timerId == 0) {
        std::printf("CreateTimerQueueTimer Error : %lu\n", static_cast<unsigned long>(error));
        return false;
    }
    std::uint64_t old;
    {
        qv::MutexLock lock(m_timerLock);
        // A later turn's timer is already in place: this one would only send stale turns.
        if (turn < m_timerTurn) {
            old = timerId;
        } else {
            m_timerTurn = turn;
            old = std::exchange(m_timerId, timerId);
        }
    }
    TimerDelete(old);
    return true;
}

void CameraConnection::DeleteTimer() {
    std::uint64_t timerId;
    {
        qv::MutexLock lock(m_timerLock);
        timerId = std::exchange(m_timerId, 0);
    }
    TimerDelete(timerId);
}

void CameraConnection::Close(bool closeSocket) {
    // No turn starts after this; one that fired before may be passing the door, and the door waits for it.
    DeleteTimer();
    qv::MutexLock door(m_door, std::defer_lock);
    if (!door.try_lock()) {
        AtLinkStep(m_turnPassing ? LinkStep::StopWaitsForKeepAlive : LinkStep::CloseWaitsForSend, m_sock);
        door.lock();
    }
    if (m_shut)
        return;
    m_shut = true;
    m_alive = false;
    m_tail.clear();
    // A send that moved the keep-alive meanwhile started a timer of its own.
    DeleteTimer();
    Unregister(*this);
    if (!closeSocket)
        return;
    ReleaseSlot(SocketKey(m_sock));
    if (m_sock >= 0 && m_sock <= INT32_MAX) {
        ::shutdown(static_cast<int>(m_sock), SHUT_RDWR);
        ::close(static_cast<int>(m_sock));
    }
}

std::chrono::milliseconds CameraConnection::SendDeadline() {
    return std::chrono::milliseconds(g_deadlineMs.load());
}

void CameraConnection::SetSendDeadlineForTesting(std::chrono::milliseconds deadline) {
    g_deadlineMs = deadline.count() > 0 ? deadline.count() : kSendDeadline.count();
}

std::chrono::milliseconds CameraConnection::KeepAlivePeriod() {
    return std::chrono::milliseconds(g_periodMs.load());
}

void CameraConnection::SetKeepAlivePeriodForTesting(std::chrono::milliseconds period) {
    g_periodMs = period.count() > 0 ? period.count() : kPeriod.count();
}

} // namespace qvlink
