// Socket class of the camera connection: connect, bound socket, receive and whole-packet send.
#pragma once

#include "qv_link/QvLinkTypes.h"

#include <chrono>
#include <cstdint>

namespace qvlink {

// Result of a receive or exact read that ran out of its time limit (internal only).
constexpr int kReceiveTimedOut = -13;

class CSocketComm {
public:
    // Connects a socket to the camera; 2 s connect limit. False leaves the handle as it was and, given
    // `error`, stores why (an errno value; ECONNREFUSED when nothing listens on the port).
    static bool ConnectTo(IRF_SOCKET* handle, const char* address, const char* port, int family, int type,
                          int* error = nullptr);
    // A local socket bound to the port (listening for stream sockets).
    static bool Bind(IRF_SOCKET* handle, std::uint16_t port, int type);
    // One recv of at most `capacity` bytes (a staging buffer's): count, 0 when the peer closed, -1 on
    // error, kReceiveTimedOut after timeoutMs (negative: no limit).
    static int Receive(IRF_SOCKET sock, std::uint8_t* buffer, int timeoutMs = -1,
                       std::uint32_t capacity = IRF_STAGING_SIZE);
    // Writes without blocking until the whole buffer went or `deadline` passed: the count written (the
    // length when whole, less when the deadline came first; a deadline already past writes only what
    // fits at once), -1 on error, 0 for null data. No lock: the caller passes the connection's door
    // (CameraConnection), which orders the sends of a socket and its close.
    static int Send(IRF_SOCKET sock, const std::uint8_t* data, int length,
                    std::chrono::steady_clock::time_point deadline);
};

// Camera bytes from memory instead of the network, for the parser fuzzer. While a source is set, every
// receive returns what it gives (count up to `capacity`; 0 means the camera closed) and every send
// succeeds without touching a socket. Not for use while connections run.
using ReceiveSource = int (*)(void* context, std::uint8_t* buffer, int capacity);
void SetReceiveSourceForTesting(ReceiveSource source, void* context);

// The parsers' only way to read: delivers exactly length bytes, through the staging buffer unless a
// staging buffer's worth or more is still missing.
// 1, -1000 null buffer or bad staging counters, -11 socket error, -10 peer closed, kReceiveTimedOut.
int ReadExact(IRF_SOCKET sock, std::uint8_t* dest, std::uint32_t length, std::uint8_t* staging, std::uint32_t* pending,
              std::uint32_t* offset, int timeoutMs = -1);

} // namespace qvlink
