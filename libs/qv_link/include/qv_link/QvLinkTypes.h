// Records, result codes and enums that cross qv_link's exported interface.
#pragma once

#include "qv_link/QvLinkProtocol.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#define QVLINK_API extern "C" __attribute__((visibility("default")))

// A connection's socket handle: the descriptor widened to 64 bits, -1 when there is none.
typedef std::int64_t IRF_SOCKET;
// Keep-alive timer handle kept by the caller next to the socket; null when there is none.
typedef void* IRF_HANDLE;

constexpr IRF_SOCKET IRF_INVALID_SOCKET = -1;

// 16-bit results of the library.
typedef std::int16_t IRF_RESULT_T;
enum : std::int16_t {
    IRF_OK = 1,
    IRF_HANDLE_ERROR = -1,
    IRF_FILE_OPEN_ERROR = -2,
    IRF_FILE_CLOSE_ERROR = -3,
    IRF_IR_IMAGE_READ_ERROR = -4,
    IRF_END_OF_FILE = -6,
    IRF_BEGIN_OF_FILE = -7,
    IRF_IR_IMAGE_WRITE_ERROR = -8,
    IRF_NOT_INITIALIZED_SOCKET = -9,
    IRF_CAMERA_DISCONNECTED = -10,
    IRF_SOCKET_RECV_ERROR = -11,
    IRF_PACKET_MAGIC_ERROR = -12,
    IRF_FRAME_MARKER_ERROR = -14,
    IRF_FILTER_SIZE_ERROR = -15,
    IRF_FILE_LIMIT_ERROR = -16,
    IRF_CONTAINER_ERROR = -18,
    IRF_FILTER_TYPE_ERROR = -19,
    IRF_NOT_SUPPORTED_PACKET = -20,
    IRF_NAK = -100,
    IRF_BUFFER_ALLOCATION_ERROR = -1000,
    IRF_INVALID_ARGUMENT = -1001,
    IRF_INVALID_MODEL = -1002,
    IRF_NOT_SUPPORTED_MODEL = -1003,
    IRF_SMALL_FRAME_BUFFER = -1004,
    IRF_PAYLOAD_SIZE_ERROR = -1005,
};

// Command types of the send functions; callers use the numbers.
typedef enum {
    _IRF_ACK = qvlink::wire::command::kAck,
    _IRF_NAK = qvlink::wire::command::kNak,
    _IRF_ALIVE = qvlink::wire::command::kAlive,
    _IRF_STREAM_ON = qvlink::wire::command::kStreamOn,
    _IRF_STREAM_OFF = qvlink::wire::command::kStreamOff,
    _IRF_CMD_80 = qvlink::wire::command::kCmd80,
    _IRF_REQ_CAM_DATA = qvlink::wire::command::kReqCamData,
    _IRF_CAM_DATA = qvlink::wire::command::kCamData,
    _IRF_CMD_38 = qvlink::wire::command::kCmd38,
    _IRF_SET_CAM_DATA = qvlink::wire::command::kSetCamData,
    _IRF_CMD_41 = qvlink::wire::command::kCmd41,
    _IRF_REQ_SYS_DATA = qvlink::wire::command::kReqSysData,
    _IRF_REQ_TEMP_TABLE = qvlink::wire::command::kReqTempTable,
    _IRF_CMD_54 = qvlink::wire::command::kCmd54,
    _IRF_REQ_162 = qvlink::wire::command::kReq162,
    _IRF_REQ_EEPROM = qvlink::wire::command::kReqEeprom,
} eIR_COMMAND_TYPE;

// Packet kinds reported in IRF_IR_CAM_DATA_T::packetKind.
enum : std::int32_t {
    IRF_KIND_NONE = -1,
    IRF_KIND_ACK = 0,
    IRF_KIND_NAK = 1,
    IRF_KIND_IMAGE = 5,
    IRF_KIND_CAMERA_INFO = 8,
    IRF_KIND_SYSTEM_DATA = 13,
    IRF_KIND_IMAGE_8BIT = 16,
    IRF_KIND_TEMP_TABLE = 19,
    IRF_KIND_FPGA_DATA = 20,
    IRF_KIND_UPDATE_DATA = 21,
    IRF_KIND_REPLY_162 = 23,
};

typedef enum { IRF_RANGE_0 = 0, IRF_RANGE_1 = 1, IRF_RANGE_2 = 2, IRF_RANGE_3 = 3 } IRF_DYNAMIC_RANGE_T;
typedef int IRF_PALETTE_TYPE_T; // palette index 0 to 12

// Model families (information byte 4).
constexpr std::uint8_t IRF_MODEL_WZ_640_FIRST = qvlink::wire::model::kWz640First;
constexpr std::uint8_t IRF_MODEL_RV_BUILTIN = qvlink::wire::model::kRvBuiltin;
constexpr std::uint8_t IRF_MODEL_RV = qvlink::wire::model::kRv;
// RV resolution codes (information byte 5).
constexpr std::uint8_t IRF_RES_384x288 = qvlink::wire::model::kRes384x288;
constexpr std::uint8_t IRF_RES_640x480 = qvlink::wire::model::kRes640x480;
constexpr std::uint8_t IRF_RES_1024x768 = qvlink::wire::model::kRes1024x768;

constexpr std::uint32_t IRF_PACKET_MAGIC = qvlink::wire::kPacketMagic;
constexpr std::uint32_t IRF_TELEMETRY_MAGIC_B = qvlink::wire::kMagicB; // second telemetry-row layout
constexpr std::uint32_t IRF_STAGING_SIZE = 8192;

#pragma pack(push, 1)

// The 512-byte block a camera sends once after connecting. Offsets are binding; the range entries are read
// by byte offset since a third present range reads on into the following fields.
typedef struct {
    std::uint8_t head[4];        // 0
    std::uint8_t modelCode;      // 4
    std::uint8_t resolutionCode; // 5
    std::uint8_t tvSystem;       // 6: WZ small: 0 = 320 x 240, 1 = 384 x 288
    std::uint8_t dynamicRange;   // 7: current range index
    std::uint8_t settings1[110]; // 8..117
    std::int16_t levelOffset;    // 118: 0.1 degC
    std::uint8_t settings2[219]; // 120..338
    std::uint16_t rangeMask;     // 339
    std::uint8_t focusMotor;     // 341: non-zero when the camera's focus can be driven
    std::uint8_t zoomMotor;      // 342: non-zero when the camera's zoom can be driven
    std::uint8_t settings3[4];   // 343..346
    std::uint8_t rangeTable[36]; // 347..382: two range entries (limits, raw counts, names)
    std::uint8_t tail[129];      // 383..511
} IRF_CAMERA_INFO_T;

struct IRF_CAM_DATA_SLOT_T;

// Caller-owned record of one connection (or of one open recording).
typedef struct {
    std::uint16_t* pFrame;        // 0: caller's frame buffer
    std::uint32_t frameCapacity;  // 8: pixels
    std::uint8_t* pStaging;       // 12: 8192-byte staging buffer
    std::uint32_t stagingPending; // 20
    std::uint32_t stagingOffset;  // 24
    std::int32_t packetKind;      // 28
    IRF_CAMERA_INFO_T cameraInfo; // 32
    std::uint32_t systemValue;    // 544
    std::uint32_t reply162Value;  // 548
    std::uint16_t reply162Value2; // 552
    std::uint16_t reply162Value3; // 554
    std::uint16_t ackValue1;      // 556
    std::uint16_t ackValue2;      // 558
    std::int32_t slotIndex;       // 560
    std::uint32_t rangeMask;      // 564
    IRF_CAM_DATA_SLOT_T* pSlot;   // 568
    std::uint16_t* pSmoothed;     // 576
    std::int32_t levelOffsetOn;   // 584
    std::int32_t smoothingMode;   // 588: 0 none, 1 mean, 2 three-point median, 3 3 x 3 median
} IRF_IR_CAM_DATA_T;

// One range of a camera-data slot: raw count to temperature.
typedef struct {
    char name[24];
    std::uint16_t lowestRaw;
    std::uint16_t highestRaw;
    std::uint16_t rawSpan;
    float lowerTemp;
    float upperTemp;
    float tempSpan;
    float slope;
    float table[65536];
} IRF_RANGE_TABLE_T;

struct IRF_CAM_DATA_SLOT_T {
    std::uint64_t key; // socket or record address; 0 = free
    std::int32_t index;
    std::uint16_t* pReceive;   // last frame as it arrived
    std::uint16_t* pSmoothed;  // 3 x 3 mean of the last frame
    std::uint32_t* pSum;       // row sums of the mean
    std::uint16_t* pLastFrame; // copy of the last received frame
    std::uint16_t mask;        // 0 for the built-in ranges
    IRF_RANGE_TABLE_T ranges[4];
};

typedef struct {
    float emissivity;
    float ambientTemp;
    float transmission;
} IRF_CORRECTION_PARAM_T;

#pragma pack(pop)

static_assert(sizeof(IRF_CAMERA_INFO_T) == 512);
static_assert(sizeof(IRF_IR_CAM_DATA_T) == 592);
static_assert(sizeof(IRF_RANGE_TABLE_T) == 262190);
static_assert(sizeof(IRF_CAM_DATA_SLOT_T) == 46 + 4 * 262190);
static_assert(sizeof(IRF_CORRECTION_PARAM_T) == 12);
static_assert(sizeof(IRF_CAMERA_INFO_T) == qvlink::wire::info::kSize);
static_assert(offsetof(IRF_CAMERA_INFO_T, modelCode) == qvlink::wire::info::kModelCode.offset &&
              offsetof(IRF_CAMERA_INFO_T, resolutionCode) == qvlink::wire::info::kResolutionCode.offset &&
              offsetof(IRF_CAMERA_INFO_T, tvSystem) == qvlink::wire::info::kTvSystem.offset &&
              offsetof(IRF_CAMERA_INFO_T, dynamicRange) == qvlink::wire::info::kDynamicRange.offset);
static_assert(offsetof(IRF_CAMERA_INFO_T, levelOffset) == qvlink::wire::info::kLevelOffset.offset &&
              offsetof(IRF_CAMERA_INFO_T, rangeMask) == qvlink::wire::info::kRangeMask.offset &&
              offsetof(IRF_CAMERA_INFO_T, focusMotor) == qvlink::wire::info::kFocusMotor.offset &&
              offsetof(IRF_CAMERA_INFO_T, zoomMotor) == qvlink::wire::info::kZoomMotor.offset &&
              offsetof(IRF_CAMERA_INFO_T, rangeTable) == qvlink::wire::info::kRangeLower.first.offset);
static_assert(offsetof(IRF_IR_CAM_DATA_T, pStaging) == 12 && offsetof(IRF_IR_CAM_DATA_T, packetKind) == 28 &&
              offsetof(IRF_IR_CAM_DATA_T, cameraInfo) == 32 && offsetof(IRF_IR_CAM_DATA_T, systemValue) == 544 &&
              offsetof(IRF_IR_CAM_DATA_T, ackValue1) == 556 && offsetof(IRF_IR_CAM_DATA_T, slotIndex) == 560 &&
              offsetof(IRF_IR_CAM_DATA_T, pSlot) == 568 && offsetof(IRF_IR_CAM_DATA_T, levelOffsetOn) == 584);
static_assert(offsetof(IRF_CAM_DATA_SLOT_T, mask) == 44 && offsetof(IRF_CAM_DATA_SLOT_T, ranges) == 46);
static_assert(offsetof(IRF_RANGE_TABLE_T, slope) == 42 && offsetof(IRF_RANGE_TABLE_T, table) == 46);
static_assert(std::is_trivially_copyable_v<IRF_CAMERA_INFO_T>);
static_assert(std::is_trivially_copyable_v<IRF_IR_CAM_DATA_T>);
static_assert(std::is_trivially_copyable_v<IRF_CAM_DATA_SLOT_T>);

// Telemetry row at the end of an RV frame: byte offsets for layout A; layout B is 44 bytes further.
namespace irf_telemetry = qvlink::wire::telemetry;
