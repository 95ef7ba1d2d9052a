#include "Packets.h"

#include "KeepAlive.h"
#include "SocketComm.h"

#include "qv_link/QvLink.h"

#include <cstring>

namespace qvlink {
namespace {

void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Packet id of a command type for the short-message builder.
std::uint16_t ShortMessageId(int type) {
    switch (type) {
    case 0: return 6;
    case 1: return 21;
    case 2: return 32;
    case 3: return 33;
    case 4: return 34;
    case 6: return 80;
    case 7: return 36;
    case 12: return 41;
    case 14: return 51;
    case 15: return 52;
    case 19: return 54;
    case 22: return 161;
    case 25: return 194;
    default: return 0;
    }
}

// Packet id of a command type for the camera-message builder.
std::uint16_t CameraMessageId(std::uint32_t type) {
    switch (type) {
    case 0: return 6;
    case 1: return 21;
    case 2: return 32;
    case 3: return 33;
    case 4: return 34;
    case 6: return 80;
    case 7: return 36;
    case 8: return 37;
    case 9: return 38;
    case 10: return 39;
    case 12: return 41;
    case 19: return 54;
    default: return 0;
    }
}

std::vector<std::uint8_t> AckPacket(std::uint16_t id, std::uint16_t value, std::uint16_t value2) {
    auto packet = MakePacket(IRF_PACKET_MAGIC, 20, id);
    PutU16(&packet[16], value);
    PutU16(&packet[18], value2);
    return packet;
}

IRF_RESULT_T SendBlock(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t firstWord, std::uint16_t id,
                       const std::uint8_t* payload, std::uint32_t payloadSize) {
    if (!payload)
        return IRF_BUFFER_ALLOCATION_ERROR;
    auto packet = MakePacket(firstWord, kHeaderSize + payloadSize, id);
    std::memcpy(&packet[kHeaderSize], payload, payloadSize);
    return SendWithKeepAlive(sock, timer, packet);
}

} // namespace

std::vector<std::uint8_t> MakePacket(std::uint32_t firstWord, std::uint32_t total, std::uint16_t id) {
    std::vector<std::uint8_t> packet(total, 0);
    PutU32(&packet[0], firstWord);
    PutU32(&packet[4], total);
    PutU16(&packet[8], id);
    return packet;
}

std::vector<std::uint8_t> MakeKeepAlive() {
    return MakePacket(IRF_PACKET_MAGIC, kHeaderSize, 0x20);
}

IRF_RESULT_T SendWithKeepAlive(IRF_SOCKET sock, IRF_HANDLE* timer, const std::vector<std::uint8_t>& packet) {
    if (timer)
        StopKeepAlive(*timer);
    IRF_RESULT_T result = IRF_OK;
    if (sock != IRF_INVALID_SOCKET &&
        CSocketComm::Send(sock, packet.data(), static_cast<int>(packet.size())) != static_cast<int>(packet.size()))
        result = IRF_SOCKET_RECV_ERROR;
    if (timer)
        *timer = StartKeepAlive(sock);
    return result;
}

} // namespace qvlink

using namespace qvlink;

QVLINK_API IRF_RESULT_T SendCameraMessage(IRF_SOCKET sock, IRF_HANDLE* timer, int type, std::uint16_t value,
                                          std::uint16_t value2) {
    const std::uint16_t id = ShortMessageId(type);
    if (type == 0 || type == 1)
        return SendWithKeepAlive(sock, timer, AckPacket(id, value, value2));
    return SendWithKeepAlive(sock, timer, MakePacket(IRF_PACKET_MAGIC, kHeaderSize, id));
}

QVLINK_API IRF_RESULT_T SendMessageToCamera(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t type, std::uint16_t code,
                                            std::uint16_t value, std::uint32_t p1, std::int32_t p2, std::int32_t p3) {
    const std::uint16_t id = CameraMessageId(type);
    if (type == 0 || type == 1)
        return SendWithKeepAlive(sock, timer, AckPacket(id, code, value));
    if (type == 10) {
        auto packet = MakePacket(IRF_PACKET_MAGIC, 48, id);
        PutU16(&packet[16], code);
        PutU16(&packet[18], value);
        PutU32(&packet[20], p1);
        PutU32(&packet[24], static_cast<std::uint32_t>(p2));
        PutU32(&packet[28], static_cast<std::uint32_t>(p3));
        return SendWithKeepAlive(sock, timer, packet);
    }
    const std::uint32_t firstWord = (type == 12 && value != 0) ? p1 : IRF_PACKET_MAGIC;
    return SendWithKeepAlive(sock, timer, MakePacket(firstWord, kHeaderSize, id));
}

QVLINK_API IRF_RESULT_T QVSDK_SendCommand(void* socket, void** timer, eIR_COMMAND_TYPE type) {
    return SendCameraMessage(reinterpret_cast<std::intptr_t>(socket), timer, static_cast<int>(type), 0, 0);
}

QVLINK_API IRF_RESULT_T QVSDK_SendCameraConfig(void* socket, void** timer, std::uint16_t code, std::uint16_t value,
                                               std::uint32_t p1, std::uint32_t p2, std::uint32_t p3) {
    return SendMessageToCamera(reinterpret_cast<std::intptr_t>(socket), timer, 10, code, value, p1,
                               static_cast<std::int32_t>(p2), static_cast<std::int32_t>(p3));
}

QVLINK_API IRF_RESULT_T SendPaletteMessage(IRF_SOCKET sock, IRF_HANDLE* timer, const std::uint8_t* message) {
    return SendBlock(sock, timer, IRF_PACKET_MAGIC, 40, message, IRF_PALETTE_MSG_SIZE);
}

QVLINK_API IRF_RESULT_T SendFirmwareMessage(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t firstWord,
                                            const std::uint8_t* chunk) {
    return SendBlock(sock, timer, firstWord, 49, chunk, IRF_FIRMWARE_CHUNK_SIZE);
}

QVLINK_API IRF_RESULT_T SendMacMessage(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t firstWord,
                                       const std::uint8_t* block) {
    return SendBlock(sock, timer, firstWord, 50, block, IRF_MAC_BLOCK_SIZE);
}

QVLINK_API IRF_RESULT_T SendTempOffsetTableMessage(IRF_SOCKET sock, IRF_HANDLE* timer, const std::uint8_t* table) {
    return SendBlock(sock, timer, IRF_PACKET_MAGIC, 56, table, IRF_TEMP_OFFSET_TABLE_SIZE);
}

QVLINK_API IRF_RESULT_T SendUpdateMessage(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t firstWord,
                                          const std::uint8_t* block) {
    return SendBlock(sock, timer, firstWord, 129, block, IRF_UPDATE_BLOCK_SIZE);
}

QVLINK_API IRF_RESULT_T SendFpgaRegMessage(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t firstWord,
                                           const std::uint8_t* block) {
    return SendBlock(sock, timer, firstWord, 145, block, IRF_FPGA_BLOCK_SIZE);
}

QVLINK_API IRF_RESULT_T SendSetEEPROM(IRF_SOCKET sock, IRF_HANDLE* timer, const std::uint8_t* image) {
    return SendBlock(sock, timer, IRF_PACKET_MAGIC, 193, image, IRF_EEPROM_SIZE);
}

QVLINK_API IRF_RESULT_T SendGetEEPROM(IRF_SOCKET sock, IRF_HANDLE* timer) {
    return SendWithKeepAlive(sock, timer, MakePacket(IRF_PACKET_MAGIC, kHeaderSize, 194));
}
