// Exported functions of qv_link: connection, commands, frames, camera data and conversions.
#pragma once

#include "qv_link/QvLinkTypes.h"

#pragma pack(push, 1)
// Output records of the standalone reply readers.
typedef struct {
    std::uint8_t payload[64];
    std::int32_t kind;
    std::uint16_t ackValue1;
    std::uint16_t ackValue2;
} IRF_SYS_DATA_T;

typedef struct {
    std::int32_t kind;
    std::uint8_t table55[2056];
    std::uint8_t table56[2056];
    std::uint16_t ackValue1;
    std::uint16_t ackValue2;
} IRF_TEMP_TABLE_DATA_T;

typedef struct {
    std::uint8_t data[16];
    std::int32_t kind;
    std::uint16_t ackValue1;
    std::uint16_t ackValue2;
} IRF_UPDATE_DATA_T;

typedef struct {
    std::uint64_t data;
    std::int32_t kind;
    std::uint16_t ackValue1;
    std::uint16_t ackValue2;
} IRF_FPGA_REG_DATA_T;
#pragma pack(pop)
static_assert(sizeof(IRF_SYS_DATA_T) == 72);
static_assert(sizeof(IRF_TEMP_TABLE_DATA_T) == 4120);
static_assert(sizeof(IRF_UPDATE_DATA_T) == 24);
static_assert(sizeof(IRF_FPGA_REG_DATA_T) == 16);

// Sizes of the payloads the send functions copy unchanged.
constexpr int IRF_PALETTE_MSG_SIZE = qvlink::wire::payload::kPalette;
constexpr int IRF_FIRMWARE_CHUNK_SIZE = qvlink::wire::payload::kFirmware;
constexpr int IRF_MAC_BLOCK_SIZE = qvlink::wire::payload::kMac;
constexpr int IRF_TEMP_OFFSET_TABLE_SIZE = qvlink::wire::payload::kTempTable;
constexpr int IRF_UPDATE_BLOCK_SIZE = qvlink::wire::payload::kUpdate;
constexpr int IRF_FPGA_BLOCK_SIZE = qvlink::wire::payload::kFpgaReg;
constexpr int IRF_EEPROM_SIZE = qvlink::wire::payload::kEeprom;

// Connection
QVLINK_API IRF_RESULT_T OpenConnect(IRF_SOCKET* handle, IRF_HANDLE* timer, const char* address, const char* port,
                                    int family, int type);
QVLINK_API IRF_RESULT_T CloseConnect(IRF_SOCKET* handle, IRF_HANDLE timer);
QVLINK_API IRF_RESULT_T QVSDK_Connect(void** socket, void** timer, const char* address, IRF_IR_CAM_DATA_T* data);
QVLINK_API IRF_RESULT_T QVSDK_Connect2(void** socket, void** timer, const char* address, unsigned short port,
                                       IRF_IR_CAM_DATA_T* data);
QVLINK_API IRF_RESULT_T QVSDK_Disconnect(void** socket, void** timer);

// Commands and maintenance packets. Each passes the socket's door, which orders the sends of a socket
// and its close: threads may send on one connection at once, a close waits for a send under way, and a
// send that comes after the close sends nothing. The keep-alive handle a connect gave stays the
// connection's until its close (a send moves its next packet, it does not replace it) and names the
// connection: a send whose handle names no running keep-alive of the socket (the connection was
// closed, the number may be another socket's now) sends nothing and returns IRF_SOCKET_RECV_ERROR.
QVLINK_API IRF_RESULT_T SendCameraMessage(IRF_SOCKET sock, IRF_HANDLE* timer, int type, std::uint16_t value,
                                          std::uint16_t value2);
QVLINK_API IRF_RESULT_T SendMessageToCamera(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t type, std::uint16_t code,
                                            std::uint16_t value, std::uint32_t p1, std::int32_t p2, std::int32_t p3);
QVLINK_API IRF_RESULT_T QVSDK_SendCommand(void* socket, void** timer, eIR_COMMAND_TYPE type);
QVLINK_API IRF_RESULT_T QVSDK_SendCameraConfig(void* socket, void** timer, std::uint16_t code, std::uint16_t value,
                                               std::uint32_t p1, std::uint32_t p2, std::uint32_t p3);
QVLINK_API IRF_RESULT_T SendPaletteMessage(IRF_SOCKET sock, IRF_HANDLE* timer, const std::uint8_t* message);
QVLINK_API IRF_RESULT_T SendFirmwareMessage(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t firstWord,
                                            const std::uint8_t* chunk);
QVLINK_API IRF_RESULT_T SendMacMessage(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t firstWord,
                                       const std::uint8_t* block);
QVLINK_API IRF_RESULT_T SendTempOffsetTableMessage(IRF_SOCKET sock, IRF_HANDLE* timer, const std::uint8_t* table);
QVLINK_API IRF_RESULT_T SendUpdateMessage(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t firstWord,
                                          const std::uint8_t* block);
QVLINK_API IRF_RESULT_T SendFpgaRegMessage(IRF_SOCKET sock, IRF_HANDLE* timer, std::uint32_t firstWord,
                                           const std::uint8_t* block);
QVLINK_API IRF_RESULT_T SendSetEEPROM(IRF_SOCKET sock, IRF_HANDLE* timer, const std::uint8_t* image);
QVLINK_API IRF_RESULT_T SendGetEEPROM(IRF_SOCKET sock, IRF_HANDLE* timer);

// Receiving
QVLINK_API IRF_RESULT_T GetIRImages(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_IR_CAM_DATA_T* data);
QVLINK_API IRF_RESULT_T QVSDK_GetIRImages(void* socket, void** timer, IRF_IR_CAM_DATA_T* data);
QVLINK_API IRF_RESULT_T GetCamSysData(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_SYS_DATA_T* out);
QVLINK_API IRF_RESULT_T GetCamTempTable(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_TEMP_TABLE_DATA_T* out);
QVLINK_API IRF_RESULT_T GetUpdateData(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_UPDATE_DATA_T* out);
QVLINK_API IRF_RESULT_T GetFpgaRegData(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_FPGA_REG_DATA_T* out);
QVLINK_API IRF_RESULT_T RecvEEPROM(IRF_SOCKET sock, IRF_HANDLE unused, std::uint8_t* out);

// Camera-data slots and conversions
QVLINK_API IRF_RESULT_T CreateIRCamDataRV(IRF_IR_CAM_DATA_T* data);
QVLINK_API IRF_RESULT_T CloseIRCamDataRV(IRF_IR_CAM_DATA_T* data);
QVLINK_API IRF_RESULT_T LoadIRCamDataRV(IRF_IR_CAM_DATA_T* data, const std::uint16_t* frame);
QVLINK_API IRF_RESULT_T QVSDK_GetTempRangeValue(IRF_IR_CAM_DATA_T* data, IRF_DYNAMIC_RANGE_T range, float& lower,
                                                float& upper, std::uint16_t& lowestRaw, std::uint16_t& highestRaw);
QVLINK_API IRF_RESULT_T GetTempMapTableRV(IRF_IR_CAM_DATA_T* data, float* table, int range);
QVLINK_API float ConvertRawToTempRV(IRF_IR_CAM_DATA_T* data, IRF_CORRECTION_PARAM_T* param, int raw);
QVLINK_API std::uint16_t ConvertTempToRawRV(IRF_IR_CAM_DATA_T* data, IRF_CORRECTION_PARAM_T* param, float temp);
QVLINK_API IRF_RESULT_T GetTempMapTable(float* table, int which);
QVLINK_API IRF_RESULT_T GetImageLUT(std::uint8_t* lut, int index, int inverted);
QVLINK_API IRF_RESULT_T QVSDK_GetImageLUT(IRF_PALETTE_TYPE_T index, int inverted, std::uint8_t* lut);

QVLINK_API IRF_RESULT_T GetError(void* unused, int flag);
