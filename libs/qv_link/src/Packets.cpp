/*
 * Builds the camera's packets in memory and sends each one through SendWithKeepAlive, which
 * settles which CameraConnection carries it. The exported functions turn a command number or a
 * caller's block into a zeroed buffer, whose header MakePacket writes and whose body follows after
 * kHeaderSize bytes. The state that passes between calls is the caller's timer handle: an empty
 * one is filled with the connection's handle, and later sends that pass it back reach that
 * connection only while it is open and still on the same socket.
 */
#include "Packets.h"

#include "CameraConnection.h"
#include "LinkSteps.h"
#include "SocketComm.h"

#include "qv_link/QvByteWriter.h"
#include "qv_link/QvLink.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>

namespace qvlink {
namespace {

// The offsets in wire::ack count from the end of the header, so the body gets a writer of its own
// over the rest of the packet; with a writer over the whole packet the values would land in the
// header.
std::vector<std::uint8_t> AckPacket(std::uint16_t id, std::uint16_t value, std::uint16_t value2) {
    auto packet = MakePacket(IRF_PACKET_MAGIC, kHeaderSize + wire::payload::kAck, id);
    ByteWriter body{std::span(packet).subspan(kHeaderSize)};
    body.LE16At(wire::ack::kValue1.offset, value);
    body.LE16At(wire::ack::kValue2.offset, value2);
    return packet;
}

// A keep-alive on a number that no descriptor has would go to the next socket the process opens.
bool IsOpenDescriptor(IRF_SOCKET sock) {
    // The range is tested first because fcntl takes an int: a larger number would be narrowed by
    // the cast and could name some other descriptor. F_GETFD only reads the descriptor's flags, so
    // the test changes nothing.
    return sock >= 0 && sock <= INT32_MAX && ::fcntl(static_cast<int>(sock), F_GETFD) != -1;
}

bool IsAckOrNak(int type) {
    return type == wire::command::kAck || type == wire::command::kNak;
}

// The payload must hold at least payloadSize readable bytes; the size is fixed by each calling
// function and cannot be checked here. A null payload returns before a packet is built, so the
// caller's handle is left as it was.
IRF_RESULT_T SendBlock(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t firstWord, std::uint16_t id,
                       const std::uint8_t* payload, std::uint32_t payloadSize) {
    if (!payload)
        return IRF_BUFFER_ALLOCATION_ERROR;
    auto packet = MakePacket(firstWord, kHeaderSize + payloadSize, id);
    std::memcpy(&packet[kHeaderSize], payload, payloadSize);
    return SendWithKeepAlive(sock, timer, packet);
}

} // namespace

// The total counts the header too and must be at least kHeaderSize, or the three header writes
// have no room. Body bytes that the caller does not fill go out as zero.
std::vector<std::uint8_t> MakePacket(std::uint32_t firstWord, std::uint32_t total, std::uint16_t id) {
    std::vector<std::uint8_t> packet(total, 0);
    ByteWriter w(packet);
    w.LE32At(wire::header::kFirstWord.offset, firstWord);
    w.LE32At(wire::header::kTotal.offset, total);
    w.LE16At(wire::header::kId.offset, id);
    return packet;
}

std::vector<std::uint8_t> MakeKeepAlive() {
    return MakePacket(IRF_PACKET_MAGIC, kHeaderSize, wire::packet::kAlive);
}

IRF_RESULT_T SendWithKeepAlive(IRF_SOCKET sock, IRF_HANDLE* timer, const std::vector<std::uint8_t>& packet) {
    // Taken before anything is written to *timer, so each later test judges the handle the caller
    // came with.
    const IRF_HANDLE held = timer ? *timer : nullptr;
    if (sock == IRF_INVALID_SOCKET) {
        // Nothing to send on, as the callers have always been answered; a caller without a handle still
        // gets one, which its close releases.
        if (timer && !CameraConnection::Named(held))
            *timer = CameraConnection::Open(IRF_INVALID_SOCKET, false)->Handle();
        return IRF_OK;
    }
    std::shared_ptr<CameraConnection> connection;
    if (held != nullptr && held != reinterpret_cast<IRF_HANDLE>(-1)) {
        // The handle names the caller's connection; one that was closed (whatever socket has the number
        // now) or another socket's reaches nothing.
        connection = CameraConnection::Named(held);
        // Returns with *timer unchanged: a handle whose connection is closed keeps failing until
        // the caller sets it to null or -1.
        if (!connection || connection->Socket() != sock)
            return IRF_SOCKET_RECV_ERROR;
    } else {
        // A caller without a handle sends on the socket's connection, or on one made for the socket.
        connection = CameraConnection::On(sock);
        if (!connection) {
            // Asked only when the socket has no connection yet, so that none is opened for a
            // number without a descriptor behind it. The handle then becomes null, also where the
            // caller passed -1.
            if (!IsOpenDescriptor(sock)) {
                if (timer)
                    *timer = nullptr;
                return IRF_SOCKET_RECV_ERROR;
            }
            connection = CameraConnection::Open(sock, false);
        }
        // Stored before the send, so the caller holds a handle to close even when the packet does
        // not go out.
        if (timer)
            *timer = connection->Handle();
    }
    // A caller that keeps a handle has a keep-alive; it starts after this packet.
    return connection->Send(packet, timer != nullptr);
}

} // namespace qvlink

using namespace qvlink;

// The two values travel only with an ACK or NAK; for any other type they are ignored and the
// packet is a bare header. PacketOf gets false here but true in SendMessageToCamera, so one
// function cannot simply stand in for the other.
QVLINK_API IRF_RESULT_T SendCameraMessage(IRF_SOCKET sock, IRF_HANDLE* timer, int type, std::uint16_t value,
                                          std::uint16_t value2) {
    const std::uint16_t id = wire::command::PacketOf(type, false);
    if (IsAckOrNak(type))
        return SendWithKeepAlive(sock, timer, AckPacket(id, value, value2));
    return SendWithKeepAlive(sock, timer, MakePacket(IRF_PACKET_MAGIC, kHeaderSize, id));
}

// What the arguments mean depends on the type. An ACK or NAK carries code and value as its two
// values, kSetCamData carries all five in its body, and kCmd41 uses value and p1 for the first
// word. Other types ignore them and send a bare header.
QVLINK_API IRF_RESULT_T SendMessageToCamera(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t type, std::uint16_t code,
                                            std::uint16_t value, std::uint32_t p1, std::int32_t p2, std::int32_t p3) {
    const int command = static_cast<int>(type);
    const std::uint16_t id = wire::command::PacketOf(command, true);
    if (IsAckOrNak(command))
        return SendWithKeepAlive(sock, timer, AckPacket(id, code, value));
    if (command == wire::command::kSetCamData) {
        namespace field = wire::setting_packet;
        auto packet = MakePacket(IRF_PACKET_MAGIC, kHeaderSize + wire::payload::kSetting, id);
        ByteWriter body{std::span(packet).subspan(kHeaderSize)};
        body.LE16At(field::kCode.offset, code);
        body.LE16At(field::kValue.offset, value);
        body.LE32At(field::kP1.offset, p1);
        // The cast keeps the bits of a negative number: -1 goes out as FF FF FF FF.
        body.LE32At(field::kP2.offset, static_cast<std::uint32_t>(p2));
        body.LE32At(field::kP3.offset, static_cast<std::uint32_t>(p3));
        return SendWithKeepAlive(sock, timer, packet);
    }
    // For kCmd41 a value other than zero puts p1 where the magic stands: value 1 with p1
    // 0x12345678 starts the packet with 78 56 34 12, while value 0 starts it with the magic.
    const std::uint32_t firstWord = (command == wire::command::kCmd41 && value != 0) ? p1 : IRF_PACKET_MAGIC;
    return SendWithKeepAlive(sock, timer, MakePacket(firstWord, kHeaderSize, id));
}

// The socket pointer is never followed; its bits are the socket number itself.
QVLINK_API IRF_RESULT_T QVSDK_SendCommand(void* socket, void** timer, eIR_COMMAND_TYPE type) {
    return SendCameraMessage(reinterpret_cast<std::intptr_t>(socket), timer, static_cast<int>(type), 0, 0);
}

// p2 and p3 become signed here and unsigned again when the packet is written, which leaves their
// bits unchanged.
QVLINK_API IRF_RESULT_T QVSDK_SendCameraConfig(void* socket, void** timer, std::uint16_t code, std::uint16_t value,
                                               std::uint32_t p1, std::uint32_t p2, std::uint32_t p3) {
    return SendMessageToCamera(reinterpret_cast<std::intptr_t>(socket), timer, wire::command::kSetCamData, code, value,
                               p1, static_cast<std::int32_t>(p2), static_cast<std::int32_t>(p3));
}

QVLINK_API IRF_RESULT_T SendPaletteMessage(IRF_SOCKET sock, IRF_HANDLE* timer, const std::uint8_t* message) {
    return SendBlock(sock, timer, IRF_PACKET_MAGIC, wire::packet::kPalette, message, IRF_PALETTE_MSG_SIZE);
}

// Reads IRF_FIRMWARE_CHUNK_SIZE bytes whatever the chunk holds, so a shorter last chunk must be
// padded to that size by the caller.
QVLINK_API IRF_RESULT_T SendFirmwareMessage(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t firstWord,
                                            const std::uint8_t* chunk) {
    return SendBlock(sock, timer, firstWord, wire::packet::kFirmware, chunk, IRF_FIRMWARE_CHUNK_SIZE);
}

QVLINK_API IRF_RESULT_T SendMacMessage(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t firstWord,
                                       const std::uint8_t* block) {
    return SendBlock(sock, timer, firstWord, wire::packet::kMac, block, IRF_MAC_BLOCK_SIZE);
}

QVLINK_API IRF_RESULT_T SendTempOffsetTableMessage(IRF_SOCKET sock, IRF_HANDLE* timer, const std::uint8_t* table) {
    return SendBlock(sock, timer, IRF_PACKET_MAGIC, wire::packet::kTempOffsetTable, table, IRF_TEMP_OFFSET_TABLE_SIZE);
}

QVLINK_API IRF_RESULT_T SendUpdateMessage(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t firstWord,
                                          const std::uint8_t* block) {
    return SendBlock(sock, timer, firstWord, wire::packet::kUpdate, block, IRF_UPDATE_BLOCK_SIZE);
}

QVLINK_API IRF_RESULT_T SendFpgaRegMessage(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t firstWord,
                                           const std::uint8_t* block) {
    return SendBlock(sock, timer, firstWord, wire::packet::kFpgaReg, block, IRF_FPGA_BLOCK_SIZE);
}

QVLINK_API IRF_RESULT_T SendSetEEPROM(IRF_SOCKET sock, IRF_HANDLE* timer, const std::uint8_t* image) {
    return SendBlock(sock, timer, IRF_PACKET_MAGIC, wire::packet::kSetEeprom, image, IRF_EEPROM_SIZE);
}

// Sends the request only; RecvEEPROM reads the image that comes back.
QVLINK_API IRF_RESULT_T SendGetEEPROM(IRF_SOCKET sock, IRF_HANDLE* timer) {
    return SendWithKeepAlive(sock, timer, MakePacket(IRF_PACKET_MAGIC, kHeaderSize, wire::packet::kGetEeprom));
}
