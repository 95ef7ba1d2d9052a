// Building and sending the camera's packets.
#pragma once

#include "qv_link/QvLinkProtocol.h"
#include "qv_link/QvLinkTypes.h"

#include <cstdint>
#include <vector>

namespace qvlink {

constexpr int kHeaderSize = static_cast<int>(wire::kHeaderSize);

// Header of a packet with the given first word, total length and id; the rest zero.
std::vector<std::uint8_t> MakePacket(std::uint32_t firstWord, std::uint32_t total, std::uint16_t id);

// The keep-alive packet (header only).
std::vector<std::uint8_t> MakeKeepAlive();

// Sends the packet on the connection that the caller's handle names (CameraConnection::Send); a caller
// without one (null or -1) sends on the socket's connection, one made for the socket if it has none,
// and gets its handle back. 1, or -11 when the packet did not go out whole or the handle names a closed
// connection.
IRF_RESULT_T SendWithKeepAlive(IRF_SOCKET sock, IRF_HANDLE* timer, const std::vector<std::uint8_t>& packet);

} // namespace qvlink
