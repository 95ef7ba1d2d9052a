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

// Sends the packet whole when the socket is valid, a keep-alive after it, and moves the keep-alive's next
// turn a period on; a caller without a keep-alive (null or -1) gets a new one. A handle that names no live
// keep-alive of the socket (its connection was closed) sends nothing. 1, or -11 when the packet could
// not be sent.
IRF_RESULT_T SendWithKeepAlive(IRF_SOCKET sock, IRF_HANDLE* timer, const std::vector<std::uint8_t>& packet);

} // namespace qvlink
