// libFuzzer entry for what an ICMP socket hands the ping: a packet, raw (with its IP header) or not.
// The first byte chooses the socket kind, the next four the request's identifier and sequence.
// A packet taken as the reply holds an echo reply with that sequence where the header says it starts.
#include "framework/ping/Ping.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5)
        return 0;
    const bool raw = (data[0] & 1) != 0;
    const auto id = std::uint16_t(data[1] << 8 | data[2]);
    const auto seq = std::uint16_t(data[3] << 8 | data[4]);
    const std::span<const std::uint8_t> packet(data + 5, size - 5);
    if (!CPing::IsEchoReplyTo(packet, raw, id, seq))
        return 0;
    const std::size_t at = raw ? std::size_t(packet[0] & 0x0F) * 4 : 0;
    if (packet.size() < at + 8 || packet[at] != 0 || std::uint16_t(packet[at + 6] << 8 | packet[at + 7]) != seq)
        std::abort();
    if (raw && std::uint16_t(packet[at + 4] << 8 | packet[at + 5]) != id)
        std::abort();
    return 0;
}
