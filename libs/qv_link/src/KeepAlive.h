// The socket door, which orders everything that goes out on a socket and its close, and the keep-alives
// of the connections: one 16-byte packet at once, then every 7000 ms.
#pragma once

#include "qv_link/QvLinkTypes.h"
#include "platform/sys/ThreadSafety.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace qvlink {

// One socket's door, the one place that orders the sends of a socket and its close. A command's send
// (its packet, the keep-alive that follows it and the keep-alive's next turn), a keep-alive turn and
// the close pass it one at a time, so:
//  - packets leave the socket whole, never interleaved (no other lock orders sends);
//  - a close waits for a send under way, and stops every keep-alive of the socket, including one that
//    send set going, before the socket's number is free;
//  - a send that waited for the close finds the socket shut and sends nothing;
//  - a keep-alive turn never waits: when the door is taken it leaves the turn out (the send that
//    passes sends a keep-alive itself, a close ends the keep-alive), so one camera that stops reading
//    holds neither the timer thread nor the other cameras' keep-alives.
// A door is found by the socket's number. A caller that sends with a number it read before the close
// may reach whatever socket has the number now; its keep-alive handle tells the two apart (see
// SendWithKeepAlive), so a caller that keeps its handle with the number needs no lock of its own.
// Lock order: the door is taken under the callers' locks and before the keep-alive registry's, the
// door registry's and the timer's own locks, which are leaves.
struct DoorEntry;
class SocketDoor {
public:
    enum class Use {
        Send,      // waits for any other send or close of the socket
        Close,     // the same; its end marks the socket shut for the sends that waited
        Stop,      // a keep-alive's stop from outside a door: waits for a turn that is passing
        KeepAlive, // a keep-alive turn: never waits (see Passed)
    };
    // The invalid socket has no door.
    SocketDoor(IRF_SOCKET sock, Use use);
    ~SocketDoor();
    SocketDoor(const SocketDoor&) = delete;
    SocketDoor& operator=(const SocketDoor&) = delete;
    // This door is passing (a keep-alive turn's is not when another send or the close had the door).
    [[nodiscard]] bool Passed() const { return m_passing.owns_lock(); }
    // The socket was closed while this send waited.
    [[nodiscard]] bool Shut() const;
    // The whole buffer on the passing door's socket, waiting at most the send stall for room: the
    // length, -1 on error.
    [[nodiscard]] int Send(const std::uint8_t* data, int length) const;
    // A keep-alive's packet: nothing (0) when the socket has no room for it at once; a packet begun
    // is finished, so it too leaves the socket whole.
    [[nodiscard]] int SendIfRoom(const std::uint8_t* data, int length) const;

private:
    IRF_SOCKET m_sock;
    Use m_use;
    std::shared_ptr<DoorEntry> m_entry;
    std::unique_lock<qv::Mutex> m_passing;
};

// Starts a keep-alive for the socket, its first packet after `due`: the handle, or null when no timer
// could be made. The handle stays the connection's for its life: a send moves its next turn, it does not
// replace it.
IRF_HANDLE StartKeepAlive(IRF_SOCKET sock, std::chrono::milliseconds due = std::chrono::milliseconds(0));
// Stops a keep-alive and waits, at its socket's door, for a turn of it that is passing, so none goes out
// after it returns. Unknown handles are ignored. Not for a caller that holds a door.
void StopKeepAlive(IRF_HANDLE timer);

// What a caller's keep-alive handle names, for a send on the socket.
enum class KeepAliveOf {
    None, // no handle (null or -1): the caller keeps no keep-alive
    Live, // a running keep-alive of this socket: the caller's connection is open
    Gone, // stopped (its socket was closed) or another socket's: the caller's connection is closed
};
KeepAliveOf FindKeepAlive(const SocketDoor& door, IRF_SOCKET sock, IRF_HANDLE timer);
// Under the socket's door: the live keep-alive's next packet comes after `due`, then every period.
void MoveKeepAlive(const SocketDoor& door, IRF_HANDLE timer, std::chrono::milliseconds due);
// Under the door of a failed send on a closed descriptor: stops the keep-alive.
void EndKeepAlive(const SocketDoor& door, IRF_HANDLE timer);
// Under the close's door: stops every keep-alive of the socket.
void StopKeepAlivesOf(const SocketDoor& closeDoor, IRF_SOCKET sock);

// The period between keep-alives.
std::chrono::milliseconds KeepAlivePeriod();
// Tests: a shorter period, for the keep-alives started from now on; zero restores 7000 ms.
void SetKeepAlivePeriodForTesting(std::chrono::milliseconds period);

// True for a handle value that can name a timer (not null, not the -1 the connect calls leave behind).
inline bool IsTimerHandle(IRF_HANDLE timer) {
    return timer != nullptr && timer != reinterpret_cast<IRF_HANDLE>(-1);
}

} // namespace qvlink
