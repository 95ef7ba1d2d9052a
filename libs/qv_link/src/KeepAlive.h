// Keep-alive timers of the connections: one 16-byte packet at once, then every 7000 ms.
#pragma once

#include "qv_link/QvLinkTypes.h"

namespace qvlink {

// Starts a keep-alive for the socket; the handle, or null when no timer could be made.
IRF_HANDLE StartKeepAlive(IRF_SOCKET sock);
// Stops a keep-alive and waits for a packet already on its way, so none goes out after it returns.
// Unknown handles are ignored.
void StopKeepAlive(IRF_HANDLE timer);
// Stops every keep-alive of a socket that is being closed and waits for any that is sending.
void StopKeepAlivesOf(IRF_SOCKET sock);

// True for a handle value that can name a timer (not null, not the -1 the connect calls leave behind).
inline bool IsTimerHandle(IRF_HANDLE timer) {
    return timer != nullptr && timer != reinterpret_cast<IRF_HANDLE>(-1);
}

} // namespace qvlink
