// The camera's wire protocol in one place: the packet header, packet ids, command types, the setting
// codes of the camera-setting packet, payload lengths, the information block's fields and the telemetry
// row; and the layouts of the raw recordings (tsq files) the SDK writes and plays. Header-only and free of the
// SDK's types, so the camera simulator uses it without linking qv_link.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvlink::wire {

// A field of a block: byte offset and width in bytes, little-endian.
struct Field {
    std::uint16_t offset;
    std::uint8_t width;

    [[nodiscard]] constexpr std::size_t end() const { return std::size_t{offset} + width; }
    // The same field moved by a number of bytes (a field inside a record).
    [[nodiscard]] constexpr Field operator+(int shift) const {
        return {static_cast<std::uint16_t>(offset + shift), width};
    }
};

// A field that repeats in records of `stride` bytes: record k's copy is at(k).
struct Repeated {
    Field first;
    std::uint16_t stride;
    std::uint8_t count;

    [[nodiscard]] constexpr Field at(int k) const { return first + k * stride; }
};

// The TCP port a camera takes connections on.
inline constexpr std::uint16_t kCameraPort = 15001;

// ---- Packet header (16 bytes) ----

inline constexpr std::uint32_t kPacketMagic = 0x56545202u; // bytes 0x02 'R' 'T' 'V'
// The second marker: telemetry-row layout B, and the first word of a firmware file.
inline constexpr std::uint32_t kMagicB = 0x56545203u;
inline constexpr std::uint32_t kHeaderSize = 16;
namespace header {
inline constexpr Field kFirstWord{0, 4}; // the magic, or the caller's word for some packets
inline constexpr Field kTotal{4, 4};     // packet length, header included
inline constexpr Field kId{8, 2};
} // namespace header

// ---- Packet ids ----

namespace packet {
inline constexpr std::uint16_t kAck = 6;
inline constexpr std::uint16_t kNak = 21;
inline constexpr std::uint16_t kAlive = 32; // the keep-alive
inline constexpr std::uint16_t kStreamOn = 33;
inline constexpr std::uint16_t kStreamOff = 34; // stream acknowledgement / stop
inline constexpr std::uint16_t kFrame = 35;
inline constexpr std::uint16_t kReqCamData = 36; // answered with kCamData
inline constexpr std::uint16_t kCamData = 37;    // the information block
inline constexpr std::uint16_t kCmd38 = 38;
inline constexpr std::uint16_t kSetCamData = 39; // camera setting
inline constexpr std::uint16_t kPalette = 40;    // user palette
inline constexpr std::uint16_t kCmd41 = 41;
inline constexpr std::uint16_t kSystemData = 48;
inline constexpr std::uint16_t kFirmware = 49;
inline constexpr std::uint16_t kMac = 50;
inline constexpr std::uint16_t kReqSysData = 51;
inline constexpr std::uint16_t kReqTempTable = 52; // answered with kTempTable and kTempOffsetTable
inline constexpr std::uint16_t kImage8 = 53;       // older WZ 8-bit image
inline constexpr std::uint16_t kCmd54 = 54;
inline constexpr std::uint16_t kTempTable = 55;
inline constexpr std::uint16_t kTempOffsetTable = 56; // sent by the library, and the second table reply
inline constexpr std::uint16_t kCmd80 = 80;
inline constexpr std::uint16_t kUpdate = 129;
inline constexpr std::uint16_t kUpdateData = 130;
inline constexpr std::uint16_t kFpgaReg = 145; // request and reply
inline constexpr std::uint16_t kReq162 = 161;
inline constexpr std::uint16_t kReply162 = 162;
inline constexpr std::uint16_t kSetEeprom = 193;
inline constexpr std::uint16_t kGetEeprom = 194;
inline constexpr std::uint16_t kEepromData = 195;
inline constexpr std::uint16_t kNone = 0; // a command type without a packet of its own
} // namespace packet

// Payload lengths (total length minus the header).
namespace payload {
inline constexpr std::uint32_t kAck = 4; // two u16 values, also the NAK's
inline constexpr std::uint32_t kCamData = 512;
inline constexpr std::uint32_t kSetting = 32;
inline constexpr std::uint32_t kSystemData = 64;
inline constexpr std::uint32_t kReply162 = 24;
inline constexpr std::uint32_t kPalette = 9228;
inline constexpr std::uint32_t kFirmware = 1036;
inline constexpr std::uint32_t kMac = 32;
inline constexpr std::uint32_t kTempTable = 2056; // either table
inline constexpr std::uint32_t kUpdate = 2068;
inline constexpr std::uint32_t kUpdateData = 16; // the part of the reply that is kept
inline constexpr std::uint32_t kFpgaReg = 8;
inline constexpr std::uint32_t kEeprom = 8194;
} // namespace payload

// Fields of payloads the library reads or writes, offsets within the payload.
namespace ack {
inline constexpr Field kValue1{0, 2};
inline constexpr Field kValue2{2, 2};
} // namespace ack
namespace setting_packet {
inline constexpr Field kCode{0, 2};
inline constexpr Field kValue{2, 2};
inline constexpr Field kP1{4, 4};
inline constexpr Field kP2{8, 4};
inline constexpr Field kP3{12, 4};
} // namespace setting_packet
namespace system_data {
inline constexpr Field kSystemValue{6, 4};
} // namespace system_data
namespace reply162 {
inline constexpr Field kValue{0, 4};
inline constexpr Field kValue2{4, 2};
inline constexpr Field kValue3{6, 2};
} // namespace reply162

// The refusal a receiver sends when a header does not start with the magic: NAK with these values.
inline constexpr std::uint16_t kBadMagicNakValue1 = 35;
inline constexpr std::uint16_t kBadMagicNakValue2 = 1;

// ---- Command types of the send functions, and the packet each sends ----

namespace command {
inline constexpr int kAck = 0;
inline constexpr int kNak = 1;
inline constexpr int kAlive = 2;
inline constexpr int kStreamOn = 3;
inline constexpr int kStreamOff = 4;
inline constexpr int kCmd80 = 6;
inline constexpr int kReqCamData = 7;
inline constexpr int kCamData = 8;
inline constexpr int kCmd38 = 9;
inline constexpr int kSetCamData = 10;
inline constexpr int kCmd41 = 12;
inline constexpr int kReqSysData = 14;
inline constexpr int kReqTempTable = 15;
inline constexpr int kCmd54 = 19;
inline constexpr int kReq162 = 22;
inline constexpr int kReqEeprom = 25;

struct Route {
    int type;
    std::uint16_t id;
    bool shortMessage;  // sent by the short-message builder
    bool cameraMessage; // sent by the camera-message builder
};
// Any other type sends a bare header with id packet::kNone.
inline constexpr Route kRoutes[] = {
    {kAck, packet::kAck, true, true},
    {kNak, packet::kNak, true, true},
    {kAlive, packet::kAlive, true, true},
    {kStreamOn, packet::kStreamOn, true, true},
    {kStreamOff, packet::kStreamOff, true, true},
    {kCmd80, packet::kCmd80, true, true},
    {kReqCamData, packet::kReqCamData, true, true},
    {kCamData, packet::kCamData, false, true},
    {kCmd38, packet::kCmd38, false, true},
    {kSetCamData, packet::kSetCamData, false, true},
    {kCmd41, packet::kCmd41, true, true},
    {kReqSysData, packet::kReqSysData, true, false},
    {kReqTempTable, packet::kReqTempTable, true, false},
    {kCmd54, packet::kCmd54, true, true},
    {kReq162, packet::kReq162, true, false},
    {kReqEeprom, packet::kGetEeprom, true, false},
};

// The packet id of a command type for one builder; packet::kNone when that builder has none for it.
[[nodiscard]] constexpr std::uint16_t PacketOf(int type, bool cameraMessage) {
    for (const Route& r : kRoutes)
        if (r.type == type)
            return (cameraMessage ? r.cameraMessage : r.shortMessage) ? r.id : packet::kNone;
    return packet::kNone;
}
} // namespace command

// ---- Setting codes: the code word of a camera-setting packet ----

namespace setting {
// Codes both camera lines know.
inline constexpr std::uint16_t kAgcMode = 0x101;
inline constexpr std::uint16_t kPalette = 0x105;
inline constexpr std::uint16_t kInvert = 0x106;
inline constexpr std::uint16_t kZoom = 0x109;
inline constexpr std::uint16_t kImageFilter = 0x10A; // RV: noise filter
inline constexpr std::uint16_t kColorBar = 0x201;
inline constexpr std::uint16_t kTempInfo = 0x202;
inline constexpr std::uint16_t kMinMaxIndicator = 0x203;
inline constexpr std::uint16_t kTempUnit = 0x204;
inline constexpr std::uint16_t kTransparency = 0x205;
inline constexpr std::uint16_t kCenterIndicator = 0x206;
inline constexpr std::uint16_t kSpotIndicator = 0x207; // RV: ROI drawing
inline constexpr std::uint16_t kCorrectionInfo = 0x208;
inline constexpr std::uint16_t kNetwork = 0x301; // DHCP, and with DHCP off the three addresses
inline constexpr std::uint16_t kCameraId = 0x306;
inline constexpr std::uint16_t kBaudRate = 0x307;
inline constexpr std::uint16_t kTvMode = 0x501;
inline constexpr std::uint16_t kTempRange = 0x503;
inline constexpr std::uint16_t kStreamMode = 0xA01; // RV: the frames skipped between frames sent
inline constexpr std::uint16_t kCorrection = 0xB01;
inline constexpr std::uint16_t kReset = 0xF01; // back to the factory settings

namespace wz {
inline constexpr std::uint16_t kLevel = 0x102;
inline constexpr std::uint16_t kSpan = 0x103;
inline constexpr std::uint16_t kMirror = 0x107;
inline constexpr std::uint16_t kFlip = 0x108;
inline constexpr std::uint16_t kAlarmFunction[2] = {0x401, 0x404};
inline constexpr std::uint16_t kAlarmCondition[2] = {0x402, 0x405};
inline constexpr std::uint16_t kAlarmValue[2] = {0x403, 0x406}; // tenths of a degree
inline constexpr std::uint16_t kAlarmDuration[2] = {0x407, 0x408};
inline constexpr std::uint16_t kAlarmArea[2] = {0x409, 0x40A};
inline constexpr std::uint16_t kNuc = 0x502;      // the NUC period index ...
inline constexpr std::uint16_t kNucRunNow = 7;    // ... or, with this value, a NUC at once
inline constexpr std::uint16_t kSpot = 0xB02;     // spot number in the value's high byte
inline constexpr std::uint16_t kIsotherm = 0xB03; // isotherm number in the value's high byte
} // namespace wz

namespace rv {
inline constexpr std::uint16_t kBrightness = 0x102;
inline constexpr std::uint16_t kContrast = 0x103;
inline constexpr std::uint16_t kEdgeFilter = 0x10B;
inline constexpr std::uint16_t kNr1Strength = 0x10C;
inline constexpr std::uint16_t kNr2Strength = 0x10D;
inline constexpr std::uint16_t kEeStrength = 0x10E;
inline constexpr std::uint16_t kDisplayIcon = 0x209;
inline constexpr std::uint16_t kProtocol = 0x305;
inline constexpr std::uint16_t kDigitalOutput[2] = {0x401, 0x404}; // value 1 on, 0 off
inline constexpr std::uint16_t kAlarmOutput = 0x411;
inline constexpr std::uint16_t kTempAlarm = 0x421;
inline constexpr std::uint16_t kRoiGeometry = 0x422;
inline constexpr std::uint16_t kRoiCorrection = 0x423;
inline constexpr std::uint16_t kNucMode = 0x431;
inline constexpr std::uint16_t kNucNow = 0x432;
inline constexpr std::uint16_t kTvMargins = 0x441;
inline constexpr std::uint16_t kHdmiMargins = 0x442;
inline constexpr std::uint16_t kRotation = 0x451;
inline constexpr std::uint16_t kManualMaxStep = 0x461;
inline constexpr std::uint16_t kManualMinStep = 0x462;
inline constexpr std::uint16_t kManualMax = 0x463;
inline constexpr std::uint16_t kManualMin = 0x464;
inline constexpr std::uint16_t kHdmiMode = 0x471;
inline constexpr std::uint16_t kIsothermMode = 0x481;
inline constexpr std::uint16_t kIsothermColours = 0x482;
inline constexpr std::uint16_t kMotor = 0x491; // focus or zoom
} // namespace rv
} // namespace setting

// ---- Model and resolution codes ----

namespace model {
inline constexpr std::uint8_t kWzSmallLast = 16;   // 0..16: WZ small (320 x 240 or 384 x 288)
inline constexpr std::uint8_t kWzNoRangeLast = 10; // up to here the small models carry no range
inline constexpr std::uint8_t kWz640First = 17;    // 17..31: WZ 640 x 480
inline constexpr std::uint8_t kRvBuiltin = 0x20;   // RV with two built-in ranges
inline constexpr std::uint8_t kRv = 0x21;          // RV with ranges from the information block
inline constexpr std::uint8_t kRes384x288 = 0x20;  // RV resolution codes
inline constexpr std::uint8_t kRes640x480 = 0x21;
inline constexpr std::uint8_t kRes1024x768 = 0x22;
inline constexpr std::uint8_t kWz640Resolution = 1;   // the resolution byte a WZ 640 model carries
inline constexpr std::uint8_t kWzSmallResolution = 0; // ... and a small one
} // namespace model

// ---- The 512-byte information block (packet kCamData), in the common layout ----

namespace info {
inline constexpr std::size_t kSize = 512;

inline constexpr Field kHead{0, 4}; // not 0 on a camera that sent its settings
inline constexpr Field kModelCode{4, 1};
inline constexpr Field kResolutionCode{5, 1};
inline constexpr Field kTvSystem{6, 1}; // WZ small: 0 320 x 240, 1 384 x 288; RV: TV mode
inline constexpr Field kDynamicRange{7, 1};
inline constexpr Field kCameraId{8, 1};
inline constexpr Field kBaudRate{9, 1};
inline constexpr Field kLevel{10, 2}; // WZ, tenths of a degree
inline constexpr Field kSpan{12, 2};  // WZ, tenths of a degree
inline constexpr Field kAgcMode{14, 1};
inline constexpr Field kInvert{15, 1};
inline constexpr Field kMirror{16, 1};
inline constexpr Field kFlip{17, 1};
inline constexpr Field kColorBar{18, 1};
inline constexpr Field kTempInfo{19, 1};
inline constexpr Field kMinMaxIndicator{20, 1};
inline constexpr Field kTempUnit{21, 1};
inline constexpr Field kDhcp{22, 1};
inline constexpr Field kPalette{23, 1};
inline constexpr Field kTransparency{24, 1};
inline constexpr Field kZoom{25, 1};
inline constexpr Field kImageFilter{27, 1}; // RV: noise filter
inline constexpr Field kNucPeriod{28, 2};   // WZ
inline constexpr Field kIpAddress{31, 4};   // first octet most significant
inline constexpr Field kSubnetMask{35, 4};
inline constexpr Field kGateway{39, 4};
inline constexpr Field kCenterIndicator{56, 1};
inline constexpr Field kSpotIndicator{57, 1};
inline constexpr Field kCorrectionInfo{58, 1};

// WZ alarms, two of them: function, condition and value in records of 4 bytes, the durations side by
// side, and the areas (flags, then left, top, right, bottom in units of two pixels) in records of 9.
namespace wz_alarm {
inline constexpr Repeated kFunction{{47, 1}, 4, 2};
inline constexpr Repeated kCondition{{48, 1}, 4, 2};
inline constexpr Repeated kValue{{49, 2}, 4, 2}; // tenths of a degree
inline constexpr Repeated kDuration{{60, 1}, 1, 2};
inline constexpr Repeated kAreaFlags{{62, 1}, 9, 2};
inline constexpr Repeated kArea{{63, 8}, 9, 2}; // four u16
} // namespace wz_alarm

// RV display, image and video fields.
inline constexpr Field kDisplayIcon{80, 1};
inline constexpr Field kBrightness{81, 1}; // signed
inline constexpr Field kContrast{82, 1};   // signed
inline constexpr Field kEdgeFilter{83, 1};
inline constexpr Field kNucMode{84, 1};
inline constexpr Field kNucTime{85, 1};
inline constexpr Field kNucThreshold{86, 1};
inline constexpr Field kManualMax{88, 2}; // raw counts
inline constexpr Field kManualMin{90, 2};
inline constexpr Field kProtocol{92, 1};
inline constexpr Field kTvMargins{93, 8};    // four u16: horizontal 1, 2, vertical 1, 2
inline constexpr Field kHdmiMargins{101, 8}; // the same for HDMI
inline constexpr Field kHdmiMode{109, 1};
// RV alarm outputs 1 and 2: type, mode, duration, remote control.
inline constexpr Repeated kAlarmOutput{{110, 4}, 4, 2};
inline constexpr Field kLevelOffset{118, 2}; // signed, tenths of a degree (RV: zero offset)
inline constexpr Field kDistance{120, 2};
inline constexpr Field kNr1Strength{122, 1};
inline constexpr Field kNr2Strength{123, 1};
inline constexpr Field kEeStrength{124, 1};
inline constexpr Field kWzHighRange{128, 2}; // WZ: not 0 when the camera has the high range
inline constexpr Field kCorrectionUsed{130, 1};
inline constexpr Field kEmissivity{131, 1};   // hundredths
inline constexpr Field kTransmission{132, 1}; // hundredths
inline constexpr Field kAtmosphere{133, 2};   // signed, tenths of a degree

// Ten 16-byte records from byte 135: WZ spots, RV ROIs.
inline constexpr std::uint16_t kSpotRecords = 135;
inline constexpr std::uint16_t kSpotRecordSize = 16;
inline constexpr int kSpotCount = 10;
namespace wz_spot { // offsets within a record
inline constexpr Field kOn{0, 1};
inline constexpr Field kX{1, 2};
inline constexpr Field kY{3, 2};
inline constexpr Field kOwnParameters{5, 1};
inline constexpr Field kEmissivity{6, 1};
inline constexpr Field kTransmission{7, 1};
inline constexpr Field kAtmosphere{8, 2};
} // namespace wz_spot
namespace rv_roi { // offsets within a record
inline constexpr Field kMode{0, 1};
inline constexpr Field kAlarmMode{1, 1};
inline constexpr Field kX{2, 2};
inline constexpr Field kY{4, 2};
inline constexpr Field kWidth{6, 2};
inline constexpr Field kHeight{8, 2};
inline constexpr Field kCorrectionUsed{10, 1};
inline constexpr Field kEmissivity{11, 1};
inline constexpr Field kTransmission{12, 1};
inline constexpr Field kAtmosphere{13, 2};
} // namespace rv_roi

// WZ isotherms: two 12-byte records (mode, colour, upper and lower bound in tenths of a degree).
inline constexpr std::uint16_t kIsothermRecords = 295;
inline constexpr std::uint16_t kIsothermRecordSize = 12;
namespace wz_isotherm { // offsets within a record
inline constexpr Field kMode{0, 1};
inline constexpr Field kColour{1, 4};
inline constexpr Field kUpper{5, 2};
inline constexpr Field kLower{7, 2};
} // namespace wz_isotherm
// RV isotherm over the same bytes.
inline constexpr Field kIsoModeBits{295, 1};
inline constexpr Field kIsoTransparency{296, 1};
inline constexpr Field kIsoMax{297, 2}; // signed
inline constexpr Field kIsoMin{299, 2};
inline constexpr Field kIsoColourAbove{301, 4};
inline constexpr Field kIsoColourBelow{305, 4};
inline constexpr Field kIsoColourInterval{309, 4};

inline constexpr Field kHdmiModes{331, 8}; // the HDMI mode codes the camera offers, 255 unused
inline constexpr Field kRangeMask{339, 2}; // bit j: range j present
inline constexpr Field kFocusMotor{341, 1};
inline constexpr Field kZoomMotor{342, 1};
inline constexpr Field kDistanceMin{343, 2};
inline constexpr Field kDistanceMax{345, 2};
// Range entries, in the order of the mask's set bits.
inline constexpr Repeated kRangeLower{{347, 2}, 4, 2}; // signed, tenths of a degree
inline constexpr Repeated kRangeUpper{{349, 2}, 4, 2};
inline constexpr Repeated kRangeLowestRaw{{355, 2}, 4, 2};
inline constexpr Repeated kRangeHighestRaw{{357, 2}, 4, 2};
inline constexpr Repeated kRangeName{{363, 10}, 10, 2};

// RV temperature alarms: 0..3 image alarms, 4..13 ROI 1..10 (enable, output, condition, pad,
// temperature, delay).
inline constexpr std::uint16_t kTempAlarmRecords = 384;
inline constexpr std::uint16_t kTempAlarmRecordSize = 8;
inline constexpr int kTempAlarmCount = 14;
namespace rv_temp_alarm { // offsets within a record
inline constexpr Field kEnable{0, 1};
inline constexpr Field kOutput{1, 1};
inline constexpr Field kCondition{2, 1};
inline constexpr Field kTemperature{4, 2};
inline constexpr Field kDelay{6, 2};
} // namespace rv_temp_alarm

// A small WZ model (model code up to kWzSmallLast) sends the block in a layout of its own; the
// receiver moves these bytes into the common layout (destination, source, count) ...
struct Move {
    std::uint16_t to;
    std::uint16_t from;
    std::uint8_t count;
};
inline constexpr Move kSmallModelMoves[] = {
    {5, 0, 1},    {6, 11, 1},   {7, 52, 1},  {8, 5, 2},   {10, 7, 4},
    {14, 12, 16}, {31, 28, 24}, {55, 53, 7}, {62, 60, 1}, {71, 65, 1},
};
// ... and widens these bytes to little-endian u16 (destination, source, count of bytes).
inline constexpr Move kSmallModelWidened[] = {{63, 61, 4}, {72, 66, 4}};
// Up to model kWzNoRangeLast the common layout then holds kSmallModelHighRange here and range 0.
inline constexpr std::uint16_t kSmallModelHighRange = 256;
} // namespace info

// ---- The telemetry row at the end of an RV frame (layout A offsets; layout B is kLayoutBShift on) ----

namespace telemetry {
inline constexpr Field kMarker{0, 4};      // kPacketMagic in layout A, kMagicB in layout B
inline constexpr Field kFrameNumber{4, 4}; // the simulator counts its frames here (a camera's own bytes)
inline constexpr int kRegionPairs = 108;   // region r: two u16 raw counts at 108 + 4r
inline constexpr int kFramePair = 148;
inline constexpr int kRegionSums = 152; // region r: i32 at 152 + 4r
inline constexpr int kFrameSum = 192;
inline constexpr int kRegionCounts = 196; // region r: i32 at 196 + 4r
inline constexpr int kFrameCount = 236;
inline constexpr int kExtraRaw = 240;
inline constexpr int kLayoutBShift = 44;
inline constexpr int kThermistor = 650; // not moved in layout B
} // namespace telemetry

// ---- Raw recordings (tsq files), little-endian like the wire ----

// A run of bytes too long for a Field: offset and length.
struct Block {
    std::uint16_t offset;
    std::uint16_t size;

    [[nodiscard]] constexpr std::size_t end() const { return std::size_t{offset} + size; }
};

namespace tsq {
// IR-stream recording. The file header at offset 0; older files end it before the offset value.
namespace file_header {
inline constexpr std::size_t kSize = 21;
inline constexpr std::size_t kOldSize = 17;
inline constexpr Field kModelCode{0, 1};
inline constexpr Field kWidth{1, 2};
inline constexpr Field kHeight{3, 2};
inline constexpr Field kEmissivity{5, 4};    // float
inline constexpr Field kAmbientTemp{9, 4};   // float, degC
inline constexpr Field kTransmission{13, 4}; // float
inline constexpr Field kOffsetValue{17, 4};  // i32
} // namespace file_header

// The data header right after the file header, when the model code is above kLastModelWithoutDataHeader.
inline constexpr std::uint8_t kLastModelWithoutDataHeader = 16;
namespace data_header {
inline constexpr std::size_t kSize = 1001;
inline constexpr Field kDynamicRange{0, 1};
inline constexpr Field kYear{1, 4};
inline constexpr Field kMonth{5, 4};
inline constexpr Field kDay{9, 4};
inline constexpr Field kHour{13, 4};
inline constexpr Field kMinute{17, 4};
inline constexpr Field kSecond{21, 4};
inline constexpr Block kReserved1{25, 4};    // written as zeros
inline constexpr Block kCameraInfo{29, 512}; // the information block as the camera sent it
inline constexpr Block kReserved2{541, 460}; // written as zeros
} // namespace data_header

// Each frame: marker and value, then (model 20 and up) the time row filling the rest of one image row, then pixels.
namespace frame {
inline constexpr std::uint32_t kMarker = 1234567890u;
inline constexpr std::size_t kHeadSize = 8;
inline constexpr Field kMarkerField{0, 4};
inline constexpr Field kValue{4, 4};
inline constexpr Field kTime{8, 8}; // seconds since 1970, in the time row
inline constexpr std::uint8_t kFirstModelWithTimeRow = 20;
} // namespace frame

// The older "TSQ" container: a header, then frames of a frame header and pixels at a fixed stride.
namespace container_header {
inline constexpr std::size_t kSize = 1028;
inline constexpr Block kMagic{0, 3}; // 'T', 'S', 'Q'
inline constexpr Field kVersion{3, 2};
inline constexpr Field kCaller5{5, 1};
inline constexpr Field kTag{6, 1};
inline constexpr Field kWidth{7, 2};
inline constexpr Field kHeight{9, 2};
inline constexpr Block kCaller11{11, 17};
inline constexpr Field kYear{28, 4};
inline constexpr Field kMonth{32, 4};
inline constexpr Field kDay{36, 4};
inline constexpr Field kHour{40, 4};
inline constexpr Field kMinute{44, 4};
inline constexpr Field kSecond{48, 4};
inline constexpr Field kFrameCount{52, 4};
inline constexpr Field kFps{56, 4};
inline constexpr Block kCaller60{60, 968};
inline constexpr std::uint16_t kVersionValue = 1024;
inline constexpr std::uint8_t kTagValue = 20;
} // namespace container_header
namespace container_frame {
inline constexpr std::size_t kSize = 260;
inline constexpr Field kTag{0, 1};
inline constexpr Field kCaller1{1, 1};
inline constexpr Field kZero{2, 1};
inline constexpr Field kCaller3{3, 1};
inline constexpr Field kFrameNumber{4, 4}; // from 1
inline constexpr Field kTime{8, 8};        // seconds since 1970
inline constexpr Field kPixelCount{16, 4};
inline constexpr Block kCaller20{20, 240};
inline constexpr std::uint8_t kTagValue = 88;
} // namespace container_frame
} // namespace tsq

} // namespace qvlink::wire
