// One camera connection: its socket, its keep-alive (one 16-byte packet at once, then every 7000 ms) and
// the door that orders everything that goes out on the socket and its close. The exported functions
// find it by the handle their callers keep (the "timer" handle) or by the socket's number.
#pragma once

#include "qv_link/QvLinkTypes.h"
#include "platform/sys/ThreadSafety.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qvlink {

// A send, a keep-alive turn and the close pass the connection's door one at a time, so:
//  - packets leave the socket whole, never interleaved (no other lock orders sends);
//  - a send is bounded as a whole: its packet and the keep-alive after it go out by non-blocking writes
//    against one deadline (SendDeadline). A send that misses it ends the connection as lost: the
//    socket is shut down, so the caller's receive ends as on a camera that went away, and every later
//    send fails at once;
//  - a close waits for a send under way (so at most one deadline), stops the keep-alive and closes the
//    socket before its number is free; a send that waited for it finds the connection shut;
//  - a keep-alive turn never waits, neither for the door nor for room: when the door is taken it leaves
//    the turn out (the send that passes sends a keep-alive itself), and what of its packet did not fit
//    stays at the door as the connection's tail, which the next pass sends first. So one camera that
//    stops reading holds neither the timer thread nor the other cameras' keep-alives.
// The handle names the connection for its life and is never given to another one, so a caller that
// sends with the handle of a connection that was closed reaches no socket, whatever has the number now.
// Lock order: docs/architecture.md.
class CameraConnection {
public:
    // A connection on an open socket, registered by its number (one left there by a socket closed
    // outside the library is retired); with `keepAlive` its first keep-alive goes out after `due`.
    static std::shared_ptr<CameraConnection> Open(IRF_SOCKET sock, bool keepAlive,
                                                  std::chrono::milliseconds due = std::chrono::milliseconds(0));
    // The open connection the handle names; null for null, -1 and handles of closed connections.
    static std::shared_ptr<CameraConnection> Named(IRF_HANDLE handle);
    // The open connection on the socket's number; null when there is none.
    static std::shared_ptr<CameraConnection> On(IRF_SOCKET sock);

    explicit CameraConnection(IRF_SOCKET sock);
    CameraConnection(const CameraConnection&) = delete;
    CameraConnection& operator=(const CameraConnection&) = delete;

    [[nodiscard]] IRF_HANDLE Handle() const { return m_handle; }
    [[nodiscard]] IRF_SOCKET Socket() const { return m_sock; }

    // The packet, then a keep-alive, within one deadline; the keep-alive's next turn a period later (a
    // connection without a keep-alive sends none, unless `startKeepAlive` starts it so). IRF_OK when
    // the packet went out whole; IRF_SOCKET_RECV_ERROR when it did not, or the connection was closed or
    // lost before.
    IRF_RESULT_T Send(std::span<const std::uint8_t> packet, bool startKeepAlive = false) QV_EXCLUDES(m_door);
    // Starts the keep-alive of a connection that has none (its next packet after `due`).
    void KeepAlive(std::chrono::milliseconds due) QV_EXCLUDES(m_door);
    // Waits for a send under way, stops the keep-alive, unregisters the connection and, with
    // `closeSocket`, releases its camera-data slot and closes the socket. Later calls do nothing.
    void Close(bool closeSocket) QV_EXCLUDES(m_door);

    // The send deadline: 5000 ms.
    static std::chrono::milliseconds SendDeadline();
    // Tests: a shorter deadline; zero restores it.
    static void SetSendDeadlineForTesting(std::chrono::milliseconds deadline);
    // The period between keep-alives.
    static std::chrono::milliseconds KeepAlivePeriod();
    // Tests: a shorter period, for the keep-alives armed from now on; zero restores 7000 ms.
    static void SetKeepAlivePeriodForTesting(std::chrono::milliseconds period);

private:
    // One turn of the keep-alive, on the timer thread that serves every connection.
    void Turn(std::uint64_t turn) QV_EXCLUDES(m_door);
    // The keep-alive's next turn after `due`; false when no timer could be made.
    bool Arm(std::chrono::milliseconds due) QV_REQUIRES(m_door);
    // The timer of the given turn, unless a later turn's is in place.
    bool StartTimer(std::uint64_t turn, std::chrono::milliseconds due) QV_EXCLUDES(m_timerLock);
    void DeleteTimer();
    // How a write ended: all of it went, the deadline came first, or the socket failed (the socket layer
    // has logged the system's error).
    enum class WriteEnd { Whole, Deadline, Failed };
    // Writes what fits by `deadline` of the tail, then of `bytes`. What of a packet begun does not go
    // stays the tail when `keepTail`.
    WriteEnd Write(std::span<const std::uint8_t> bytes, std::chrono::steady_clock::time_point deadline, bool keepTail)
        QV_REQUIRES(m_door);
    // A send missed its deadline or failed: the socket is shut down, the keep-alive ends. A missed
    // deadline is logged here as ETIMEDOUT; a failure was logged with its own error where it happened.
    void Lose(WriteEnd why) QV_REQUIRES(m_door);

    const IRF_SOCKET m_sock;
    IRF_HANDLE m_handle = nullptr;
    qv::Mutex m_door;
    bool m_shut QV_GUARDED_BY(m_door) = false;
    bool m_lost QV_GUARDED_BY(m_door) = false;
    bool m_alive QV_GUARDED_BY(m_door) = false;
    std::vector<std::uint8_t> m_tail QV_GUARDED_BY(m_door);
    // A keep-alive turn holds the door (for the test steps: what a close waits for).
    std::atomic<bool> m_turnPassing{false};
    // Which timer's calls are turns of this keep-alive: moving the next turn starts a new timer, and a
    // call of the old one that fired meanwhile sends nothing.
    std::uint64_t m_turn QV_GUARDED_BY(m_door) = 0;
    qv::Mutex m_timerLock;
    std::uint64_t m_timerId QV_GUARDED_BY(m_timerLock) = 0;
    std::uint64_t m_timerTurn QV_GUARDED_BY(m_timerLock) = 0;
    std::weak_ptr<CameraConnection> m_self;
};

} // namespace qvlink
