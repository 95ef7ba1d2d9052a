// Keep-alive timers of the connections: one 16-byte packet at once, then every 7000 ms.
#pragma once

#include "qv_link/QvLinkTypes.h"
#include "platform/sys/ThreadSafety.h"

#include <memory>
#include <mutex>

namespace qvlink {

// Starts a keep-alive for the socket; the handle, or null when no timer could be made.
IRF_HANDLE StartKeepAlive(IRF_SOCKET sock);
// Stops a keep-alive and waits for a packet already on its way, so none goes out after it returns.
// Unknown handles are ignored.
void StopKeepAlive(IRF_HANDLE timer);
// Stops every keep-alive of a socket that is being closed and waits for any that is sending.
void StopKeepAlivesOf(IRF_SOCKET sock);

// One socket's door: a send (its keep-alive stop, the packet and the restart) and the socket's close
// pass it one at a time, so a close never leaves behind a keep-alive that a send under way started on
// its number, and a send that waited for the close finds the socket shut and sends nothing. A caller
// that sends with a handle it read before the close still reaches whatever socket has the number now:
// keeping its handles apart from its close is the caller's part.
struct DoorEntry;
class SocketDoor {
public:
    enum class Use { Send, Close };
    // Waits until no other send or close of the socket is passing; the invalid socket has no door.
    SocketDoor(IRF_SOCKET sock, Use use);
    // A close's door: marks the socket shut for the sends that wait for it.
    ~SocketDoor();
    SocketDoor(const SocketDoor&) = delete;
    SocketDoor& operator=(const SocketDoor&) = delete;
    // The socket was closed while this send waited.
    [[nodiscard]] bool Shut() const;

private:
    IRF_SOCKET m_sock;
    Use m_use;
    std::shared_ptr<DoorEntry> m_entry;
    std::unique_lock<qv::Mutex> m_passing;
};

// True for a handle value that can name a timer (not null, not the -1 the connect calls leave behind).
inline bool IsTimerHandle(IRF_HANDLE timer) {
    return timer != nullptr && timer != reinterpret_cast<IRF_HANDLE>(-1);
}

} // namespace qvlink
