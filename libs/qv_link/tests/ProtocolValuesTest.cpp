// The protocol header's values as the cameras fix them. This is the one place outside the header where
// the numbers are written out: every other test names them, so a wrong value here would show in every
// packet the SDK and the simulator exchange.
#include "qv_link/QvLinkProtocol.h"
#include "qv_link/QvLinkTypes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

namespace wire = qvlink::wire;

// One row of a table. The name is what a failed check prints, value comes from the header's
// constant, and cameras is the number written out by hand. Both numbers are 32 bits wide because
// the two markers, such as 0x56545202, do not fit in 16.
struct Pinned {
    const char* name;
    std::uint32_t value;
    std::uint32_t cameras;
};

// Walks one table and compares each header constant with its literal. The last five rows are not
// packet ids but the two markers, the header size and the two values of the bad-magic refusal. The
// number 35 therefore stands in the table twice, as the frame id and as the first refusal value.
TEST(ProtocolValues, PacketIdsAreTheCamerasOwn) {
    namespace p = wire::packet;
    const Pinned ids[] = {
        {"ack", p::kAck, 6},
        {"nak", p::kNak, 21},
        {"keep-alive", p::kAlive, 32},
        {"stream on", p::kStreamOn, 33},
        {"stream off", p::kStreamOff, 34},
        {"frame", p::kFrame, 35},
        {"request camera data", p::kReqCamData, 36},
        {"camera data", p::kCamData, 37},
        {"38", p::kCmd38, 38},
        {"camera setting", p::kSetCamData, 39},
        {"palette", p::kPalette, 40},
        {"41", p::kCmd41, 41},
        {"system data", p::kSystemData, 48},
        {"firmware", p::kFirmware, 49},
        {"mac", p::kMac, 50},
        {"request system data", p::kReqSysData, 51},
        {"request temperature tables", p::kReqTempTable, 52},
        {"8-bit image", p::kImage8, 53},
        {"54", p::kCmd54, 54},
        {"temperature table", p::kTempTable, 55},
        {"temperature offset table", p::kTempOffsetTable, 56},
        {"80", p::kCmd80, 80},
        {"update", p::kUpdate, 129},
        {"update data", p::kUpdateData, 130},
        {"fpga register", p::kFpgaReg, 145},
        {"request 162", p::kReq162, 161},
        {"reply 162", p::kReply162, 162},
        {"set eeprom", p::kSetEeprom, 193},
        {"get eeprom", p::kGetEeprom, 194},
        {"eeprom data", p::kEepromData, 195},
        {"magic", wire::kPacketMagic, 0x56545202u},
        {"second marker", wire::kMagicB, 0x56545203u},
        {"header", wire::kHeaderSize, 16},
        {"bad-magic refusal, first value", wire::kBadMagicNakValue1, 35},
        {"bad-magic refusal, second value", wire::kBadMagicNakValue2, 1},
    };
    // EXPECT and not ASSERT, so one wrong constant does not hide the others: the loop goes on and
    // names each row that differs.
    for (const Pinned& k : ids)
        EXPECT_EQ(k.cameras, k.value) << k.name;
}

// Checks PacketOf for both builders, with false for the short message and true for the camera
// message. The two can differ for one type: type 8 gives 0 and 37, type 14 gives 51 and 0.
TEST(ProtocolValues, CommandTypesSendTheirPackets) {
    // type, id of the short-message builder, id of the camera-message builder (0: a bare header with id 0)
    struct Route {
        int type;
        std::uint16_t shortId, cameraId;
    };
    // Types 5 and 11 have no packet id with either builder. Types that are not listed, such as 13,
    // are not pinned here.
    const Route routes[] = {{0, 6, 6},    {1, 21, 21}, {2, 32, 32}, {3, 33, 33},  {4, 34, 34},  {5, 0, 0},
                            {6, 80, 80},  {7, 36, 36}, {8, 0, 37},  {9, 0, 38},   {10, 0, 39},  {11, 0, 0},
                            {12, 41, 41}, {14, 51, 0}, {15, 52, 0}, {19, 54, 54}, {22, 161, 0}, {25, 194, 0}};
    for (const Route& r : routes) {
        EXPECT_EQ(r.shortId, wire::command::PacketOf(r.type, false)) << r.type;
        EXPECT_EQ(r.cameraId, wire::command::PacketOf(r.type, true)) << r.type;
    }
    // The rows above use bare type numbers, so these lines tie the public names to them: 7 leads
    // to packet 36 in both builders, 10 to 39 in the camera message only, and 25 to 194 in the
    // short message only.
    EXPECT_EQ(7, _IRF_REQ_CAM_DATA);
    EXPECT_EQ(10, _IRF_SET_CAM_DATA);
    EXPECT_EQ(25, _IRF_REQ_EEPROM);
}

// The common codes are followed by those in wz and rv, and these two sets overlap: 0x102 is the
// level in wz and the brightness in rv, and 0x401 is an alarm function in one and a digital output
// in the other. A code from either set has a meaning only together with its camera line.
TEST(ProtocolValues, SettingCodesAreTheCamerasOwn) {
    namespace s = wire::setting;
    // Both elements of each pair are listed because the distance between them is not the same
    // everywhere. Function, condition and value lie 3 apart (0x401 and 0x404), while duration and
    // area lie 1 apart (0x407 and 0x408).
    const Pinned codes[] = {
        {"agc", s::kAgcMode, 0x101},
        {"palette", s::kPalette, 0x105},
        {"invert", s::kInvert, 0x106},
        {"zoom", s::kZoom, 0x109},
        {"image filter", s::kImageFilter, 0x10A},
        {"colour bar", s::kColorBar, 0x201},
        {"temperature info", s::kTempInfo, 0x202},
        {"min/max", s::kMinMaxIndicator, 0x203},
        {"unit", s::kTempUnit, 0x204},
        {"transparency", s::kTransparency, 0x205},
        {"centre", s::kCenterIndicator, 0x206},
        {"spot", s::kSpotIndicator, 0x207},
        {"correction info", s::kCorrectionInfo, 0x208},
        {"network", s::kNetwork, 0x301},
        {"camera id", s::kCameraId, 0x306},
        {"baud", s::kBaudRate, 0x307},
        {"tv mode", s::kTvMode, 0x501},
        {"range", s::kTempRange, 0x503},
        {"stream mode", s::kStreamMode, 0xA01},
        {"correction", s::kCorrection, 0xB01},
        {"reset", s::kReset, 0xF01},
        {"wz level", s::wz::kLevel, 0x102},
        {"wz span", s::wz::kSpan, 0x103},
        {"wz mirror", s::wz::kMirror, 0x107},
        {"wz flip", s::wz::kFlip, 0x108},
        {"wz alarm 1", s::wz::kAlarmFunction[0], 0x401},
        {"wz alarm 2", s::wz::kAlarmFunction[1], 0x404},
        {"wz condition 1", s::wz::kAlarmCondition[0], 0x402},
        {"wz condition 2", s::wz::kAlarmCondition[1], 0x405},
        {"wz value 1", s::wz::kAlarmValue[0], 0x403},
        {"wz value 2", s::wz::kAlarmValue[1], 0x406},
        {"wz duration 1", s::wz::kAlarmDuration[0], 0x407},
        {"wz duration 2", s::wz::kAlarmDuration[1], 0x408},
        {"wz area 1", s::wz::kAlarmArea[0], 0x409},
        {"wz area 2", s::wz::kAlarmArea[1], 0x40A},
        {"wz nuc", s::wz::kNuc, 0x502},
        {"wz nuc now", s::wz::kNucRunNow, 7},
        {"wz spot", s::wz::kSpot, 0xB02},
        {"wz isotherm", s::wz::kIsotherm, 0xB03},
        {"rv brightness", s::rv::kBrightness, 0x102},
        {"rv contrast", s::rv::kContrast, 0x103},
        {"rv edge", s::rv::kEdgeFilter, 0x10B},
        {"rv nr1", s::rv::kNr1Strength, 0x10C},
        {"rv nr2", s::rv::kNr2Strength, 0x10D},
        {"rv ee", s::rv::kEeStrength, 0x10E},
        {"rv icon", s::rv::kDisplayIcon, 0x209},
        {"rv protocol", s::rv::kProtocol, 0x305},
        {"rv output 1", s::rv::kDigitalOutput[0], 0x401},
        {"rv output 2", s::rv::kDigitalOutput[1], 0x404},
        {"rv alarm output", s::rv::kAlarmOutput, 0x411},
        {"rv temperature alarm", s::rv::kTempAlarm, 0x421},
        {"rv roi", s::rv::kRoiGeometry, 0x422},
        {"rv roi correction", s::rv::kRoiCorrection, 0x423},
        {"rv nuc mode", s::rv::kNucMode, 0x431},
        {"rv nuc now", s::rv::kNucNow, 0x432},
        {"rv tv margins", s::rv::kTvMargins, 0x441},
        {"rv hdmi margins", s::rv::kHdmiMargins, 0x442},
        {"rv rotation", s::rv::kRotation, 0x451},
        {"rv max step", s::rv::kManualMaxStep, 0x461},
        {"rv min step", s::rv::kManualMinStep, 0x462},
        {"rv max", s::rv::kManualMax, 0x463},
        {"rv min", s::rv::kManualMin, 0x464},
        {"rv hdmi", s::rv::kHdmiMode, 0x471},
        {"rv isotherm", s::rv::kIsothermMode, 0x481},
        {"rv isotherm colours", s::rv::kIsothermColours, 0x482},
        {"rv motor", s::rv::kMotor, 0x491},
    };
    for (const Pinned& k : codes)
        EXPECT_EQ(k.cameras, k.value) << k.name;
}

// The information block's fields the SDK reads, at the offsets and widths the cameras send them.
TEST(ProtocolValues, InformationBlockFieldsLieWhereTheCamerasPutThem) {
    namespace i = wire::info;
    // Offset and width are pinned together, since a field at the right place but read with the
    // wrong width would still give a wrong value. Both count bytes.
    struct Place {
        const char* name;
        wire::Field field;
        std::uint16_t offset;
        std::uint8_t width;
    };
    // The limits alternate by range: lower 347 and upper 349 for the first, then lower 351 for the
    // second. The raw limits follow the same step of 4 from 355, which puts the second highest raw
    // at 355 + 4 + 2 = 361. The last three rows belong to the system data and setting packets, so
    // their offsets do not count from the start of the information block.
    const Place places[] = {
        {"model", i::kModelCode, 4, 1},
        {"resolution", i::kResolutionCode, 5, 1},
        {"tv system", i::kTvSystem, 6, 1},
        {"range", i::kDynamicRange, 7, 1},
        {"level offset", i::kLevelOffset, 118, 2},
        {"range mask", i::kRangeMask, 339, 2},
        {"focus motor", i::kFocusMotor, 341, 1},
        {"zoom motor", i::kZoomMotor, 342, 1},
        {"first lower limit", i::kRangeLower.at(0), 347, 2},
        {"first upper limit", i::kRangeUpper.at(0), 349, 2},
        {"second lower limit", i::kRangeLower.at(1), 351, 2},
        {"first lowest raw", i::kRangeLowestRaw.at(0), 355, 2},
        {"second highest raw", i::kRangeHighestRaw.at(1), 361, 2},
        {"second name", i::kRangeName.at(1), 373, 10},
        {"system value", wire::system_data::kSystemValue, 6, 4},
        {"setting code", wire::setting_packet::kCode, 0, 2},
        {"setting third extra", wire::setting_packet::kP3, 12, 4},
    };
    for (const Place& p : places) {
        EXPECT_EQ(p.offset, p.field.offset) << p.name;
        EXPECT_EQ(p.width, p.field.width) << p.name;
    }
    // These are plain numbers and not fields with a width, so they are compared apart from the
    // table. The thermistor's 650 is a byte offset in the telemetry row, which is 768 bytes long
    // for a picture 384 pixels wide.
    EXPECT_EQ(512u, i::kSize);
    EXPECT_EQ(650, wire::telemetry::kThermistor);
    EXPECT_EQ(44, wire::telemetry::kLayoutBShift);
}

} // namespace
