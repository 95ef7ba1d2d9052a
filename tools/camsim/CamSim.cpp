/*
 * Plays a camera on a TCP port: it accepts clients, answers their packets, streams synthetic
 * thermal frames and misbehaves on request as Options tells it. AcceptLoop gives each connection a
 * reader thread (ServeClient, Handle), a streamer thread and, with an answer delay, an answerer
 * thread; SendPacket is where their packets meet on the socket. The camera's settings live in one
 * information block in m_state, shared by all connections under m_lock. A change to it ends in
 * StateChanged, which wakes waiting tests and saves the state file. RestoreState and the prerender
 * option belong before Start, and Stop joins every thread.
 */
#include "camsim/CamSim.h"

#include "qv_link/QvByteReader.h"
#include "qv_link/QvByteWriter.h"
#include "platform/sys/ThreadSafety.h"

#include <algorithm>
#include <charconv>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <span>
#include <type_traits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace camsim {
namespace {

namespace wire = qvlink::wire;
namespace packet = wire::packet;
namespace setting = wire::setting;
namespace info = wire::info;

// The largest total length ServeClient accepts, header included: 1048576 bytes. The length comes
// from the sender and sizes the buffer before the body has arrived, so this bounds what one header
// can make the simulator allocate.
constexpr std::uint32_t kMaxIncoming = 1u << 20;
constexpr std::size_t kHeader = wire::kHeaderSize;
// File bytes in one firmware block: the payload less its version, size, count and number.
constexpr std::size_t kFirmwareData = wire::payload::kFirmware - 12;

// Little-endian words of a received packet or of the block, through the bounds-checked reader.
std::uint16_t Get16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return qvlink::ByteReader(bytes).LE16At(at);
}

std::uint32_t Get32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return qvlink::ByteReader(bytes).LE32At(at);
}

// Writes a field of the block (or a record) little-endian; fields wider than four bytes get the value's four.
void PutField(std::span<std::uint8_t> base, wire::Field field, std::uint32_t value) {
    qvlink::ByteWriter(base).LEAt(field.offset, std::min<std::size_t>(field.width, 4), value);
}

// A packet to send: header with the magic, then the payload.
std::vector<std::uint8_t> Packet(std::uint16_t id, std::size_t payloadSize, std::uint32_t magic = wire::kPacketMagic) {
    // The payload starts zeroed, so callers set just the fields they need and the rest goes out as
    // zero bytes.
    std::vector<std::uint8_t> out(kHeader + payloadSize, 0);
    PutField(out, wire::header::kFirstWord, magic);
    // The total counts the header as well as the payload, the same convention ServeClient uses
    // when it reads a length: an empty payload gives kHeader, not 0.
    PutField(out, wire::header::kTotal, static_cast<std::uint32_t>(out.size()));
    PutField(out, wire::header::kId, id);
    return out;
}

// Both answers share one body of two 16-bit words. Most callers put the setting code or packet id
// being answered in the first and 0 (ACK) or 1 (NAK) in the second; the answer to a bad magic has
// two fixed words instead.
std::vector<std::uint8_t> AckOrNak(std::uint16_t id, std::uint16_t a, std::uint16_t b) {
    auto p = Packet(id, wire::payload::kAck);
    PutField(std::span(p).subspan(kHeader), wire::ack::kValue1, a);
    PutField(std::span(p).subspan(kHeader), wire::ack::kValue2, b);
    return p;
}

// The common reflected CRC-32, one bit at a time: it starts from all ones and is inverted at the
// end. No input gives 0, and the ASCII digits 123456789 give 0xCBF43926. ReceiveFirmware compares
// it with the value stored in an uploaded file.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t count) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// Packets whose first header word is the sender's own value instead of the magic.
bool CarriesOwnWord(std::uint16_t id) {
    return id == packet::kFirmware || id == packet::kMac || id == packet::kUpdate || id == packet::kFpgaReg ||
           id == packet::kCmd41;
}

// Fills dest with exactly `length` bytes or returns false: on a stop, an error, or the peer
// closing, even halfway through. Waiting in slices of 100 ms lets a quiet connection notice
// `stopping`, which nothing else would signal to a blocked recv.
bool ReadFull(int fd, std::uint8_t* dest, std::size_t length, const std::atomic<bool>& stopping) {
    std::size_t got = 0;
    while (got < length) {
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, 100);
        if (stopping)
            return false;
        if (ready == 0)
            continue;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        ssize_t n = ::recv(fd, dest + got, length - got, 0);
        // Zero means the peer has closed its side, so it ends the read; errno has a meaning only
        // for a negative result.
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Repeats send until everything is handed over, since a stream socket may take just part of it.
// The caller holds the client's writeLock, or pieces of two packets could mix.
bool WriteFull(int fd, const std::uint8_t* data, std::size_t length) {
    std::size_t sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the whole process, which may be a test program.
        ssize_t n = ::send(fd, data + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Temperature of the synthetic scene at a point: a warm gradient with a hot spot circling the centre,
// and a still spot where asked.
double SceneTemperature(int x, int y, int w, int h, double t, bool movingSpot, double stillPeak) {
    // The gradient rises by almost 10 degrees from left to right and by almost 4 from top to
    // bottom. The middle of a 320x240 image, (160, 120), has 20 + 5 + 2 = 27 degrees.
    double temp = 20.0 + 10.0 * x / w + 4.0 * y / h;
    // NaN means no still spot. Otherwise it is a flat disc a quarter in from the left and top
    // edges: at 320x240 its centre is (80, 60) and its radius 20. Returning here keeps the disc at
    // exactly stillPeak even while the moving spot passes over it.
    if (!std::isnan(stillPeak)) {
        const double sx = x - w / 4.0, sy = y - h / 4.0, sr = w / 16.0;
        if (sx * sx + sy * sy <= sr * sr)
            return stillPeak;
    }
    if (!movingSpot)
        return temp;
    // The moving spot's centre follows an ellipse reaching a quarter of the width and height from
    // the middle; t is its angle in radians, so it is back where it began after 2 pi.
    const double cx = w / 2.0 + w / 4.0 * std::cos(t);
    const double cy = h / 2.0 + h / 4.0 * std::sin(t);
    const double r = w / 16.0;
    const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    // A Gaussian bump of 60 degrees at its centre with standard deviation r. It is cut off at 3r,
    // where it still adds about 0.67 degrees (60 * exp(-4.5)), which saves the exponential for
    // most pixels.
    if (d2 < 9 * r * r)
        temp += 60.0 * std::exp(-d2 / (2 * r * r));
    return temp;
}

// Temperature of the gradient scene: linear in x, the same down every column.
double GradientTemperature(int x, int w) {
    return 20.0 + 10.0 * x / w;
}

// One row of the setting table: a setting code of the camera lines that know it and the block bytes
// it writes with the setting's 16-bit value. The two lines share most of the layout; their rows are
// listed once.
enum Family : unsigned { kWz = 1u, kRv = 2u, kBothLines = kWz | kRv };
// families tells which lines know the code, so one number can be a plain setting on one line and
// unknown, or handled elsewhere, on the other.
struct SettingRow {
    unsigned families; // Family bits
    std::uint16_t code;
    wire::Field field; // 1 or 2 bytes, little-endian
};
// ApplySetting comes here last, after its own cases and the spread functions have passed on the
// code. A row whose code one of those takes first has no effect for that line: kNetwork, for
// example, is written from this table for WZ and by ApplyRvSpread for RV.
constexpr SettingRow kSettingRows[] = {
    {kBothLines, setting::kAgcMode, info::kAgcMode},
    {kBothLines, setting::kPalette, info::kPalette}, // RV: video palette
    {kBothLines, setting::kInvert, info::kInvert},   // RV: video invert
    {kBothLines, setting::kZoom, info::kZoom},
    {kBothLines, setting::kImageFilter, info::kImageFilter}, // RV: noise filter
    {kBothLines, setting::kColorBar, info::kColorBar},
    {kBothLines, setting::kTempInfo, info::kTempInfo},
    {kBothLines, setting::kMinMaxIndicator, info::kMinMaxIndicator},
    {kBothLines, setting::kTempUnit, info::kTempUnit}, // RV: temperature type
    {kBothLines, setting::kTransparency, info::kTransparency},
    {kBothLines, setting::kCenterIndicator, info::kCenterIndicator},
    {kBothLines, setting::kSpotIndicator, info::kSpotIndicator}, // RV: ROI drawing
    {kBothLines, setting::kCorrectionInfo, info::kCorrectionInfo},
    {kBothLines, setting::kNetwork, info::kDhcp}, // the addresses: ApplySetting; RV: ApplyRvSpread
    {kBothLines, setting::kCameraId, info::kCameraId},
    {kBothLines, setting::kBaudRate, info::kBaudRate},
    {kBothLines, setting::kTempRange, info::kDynamicRange}, // WZ: also the streamed range, ApplySetting
    {kWz, setting::wz::kLevel, info::kLevel},
    {kWz, setting::wz::kSpan, info::kSpan},
    {kWz, setting::wz::kMirror, info::kMirror},
    {kWz, setting::wz::kFlip, info::kFlip},
    {kWz, setting::wz::kNuc, info::kNucPeriod}, // kNucRunNow runs a NUC: ApplySetting
    {kWz, setting::wz::kAlarmFunction[0], info::wz_alarm::kFunction.at(0)},
    {kWz, setting::wz::kAlarmCondition[0], info::wz_alarm::kCondition.at(0)},
    {kWz, setting::wz::kAlarmValue[0], info::wz_alarm::kValue.at(0)},
    {kWz, setting::wz::kAlarmFunction[1], info::wz_alarm::kFunction.at(1)},
    {kWz, setting::wz::kAlarmCondition[1], info::wz_alarm::kCondition.at(1)},
    {kWz, setting::wz::kAlarmValue[1], info::wz_alarm::kValue.at(1)},
    {kWz, setting::wz::kAlarmDuration[0], info::wz_alarm::kDuration.at(0)},
    {kWz, setting::wz::kAlarmDuration[1], info::wz_alarm::kDuration.at(1)},
    {kRv, setting::rv::kBrightness, info::kBrightness}, // signed byte
    {kRv, setting::rv::kContrast, info::kContrast},     // signed byte
    {kRv, setting::rv::kEdgeFilter, info::kEdgeFilter},
    {kRv, setting::rv::kNr1Strength, info::kNr1Strength},
    {kRv, setting::rv::kNr2Strength, info::kNr2Strength},
    {kRv, setting::rv::kEeStrength, info::kEeStrength},
    {kRv, setting::rv::kDisplayIcon, info::kDisplayIcon},
    {kRv, setting::rv::kProtocol, info::kProtocol},
    {kRv, setting::rv::kManualMax, info::kManualMax}, // raw count
    {kRv, setting::rv::kManualMin, info::kManualMin},
    {kRv, setting::rv::kHdmiMode, info::kHdmiMode},
    {kRv, setting::kTvMode, info::kTvSystem},
};

// RV settings that spread their words over several block bytes (the packet's value, p1, p2, p3).
bool ApplyRvSpread(std::vector<std::uint8_t>& block, const ReceivedPacket& packet) {
    const std::uint16_t value = packet.value;
    const std::uint32_t p1 = packet.p1, p2 = packet.p2, p3 = packet.p3;
    // Takes the eight bits of a word that start at `shift`: byte(0x01020304, 24) is 1 and
    // byte(0x01020304, 0) is 4.
    auto byte = [](std::uint32_t word, int shift) { return static_cast<std::uint8_t>((word >> shift) & 0xFF); };
    const std::span<std::uint8_t> b = block;
    // True means the code is dealt with here, even when an index in it is out of range and nothing
    // is written; ApplySetting then acknowledges it all the same. False hands the code on to the
    // setting table.
    switch (packet.code) {
    case setting::kNetwork: // DHCP and the three addresses
        PutField(b, info::kDhcp, value);
        PutField(b, info::kIpAddress, p1);
        PutField(b, info::kSubnetMask, p2);
        PutField(b, info::kGateway, p3);
        return true;
    case setting::rv::kAlarmOutput: { // alarm output 1 or 2: type, mode, duration, remote control
        if (value >= info::kAlarmOutput.count)
            return true;
        // The four bytes of p1 go out from the top down: 0x01020304 stores 1, 2, 3, 4 as type,
        // mode, duration and remote control.
        const auto at = b.subspan(info::kAlarmOutput.at(value).offset);
        for (int i = 0; i < 4; ++i)
            at[i] = byte(p1, 24 - 8 * i);
        return true;
    }
    case setting::rv::kTempAlarm: { // temperature alarm: 0..3 image alarms, 11..20 ROI 1..10
        // Folds the two number ranges into consecutive records: 0..3 stay as they are and 11..20
        // become 4..13. Values between and above them give -1 and are ignored.
        const int index = value <= 3 ? value : (value >= 11 && value <= 20 ? value - 7 : -1);
        if (index < 0)
            return true;
        namespace alarm = info::rv_temp_alarm;
        const auto at =
            b.subspan(info::kTempAlarmRecords + info::kTempAlarmRecordSize * static_cast<std::size_t>(index));
        PutField(at, alarm::kEnable, byte(p1, 24));
        PutField(at, alarm::kOutput, byte(p1, 16));
        PutField(at, alarm::kCondition, byte(p1, 8));
        // p2 carries two numbers: 0x000A0190 stores temperature 400 (its low half) and delay 10
        // (its high half).
        PutField(at, alarm::kTemperature, static_cast<std::uint16_t>(p2));
        PutField(at, alarm::kDelay, static_cast<std::uint16_t>(p2 >> 16));
        return true;
    }
    case setting::rv::kRoiGeometry:     // (ROI + 10) << 8 | mode; x << 16 | y; width << 16 | height
    case setting::rv::kRoiCorrection: { // (ROI + 10) << 8 | used; e << 24 | t << 16 | atmosphere; alarm mode
        // The high byte holds the ROI number plus 10, so 0x0B01 is ROI 1 with the low byte 1 as
        // its mode or used flag. Anything outside 1..kSpotCount is dropped before it can index a
        // record.
        const int roi = (value >> 8) - 10;
        if (roi < 1 || roi > info::kSpotCount)
            return true;
        namespace r = info::rv_roi;
        const auto at = b.subspan(info::kSpotRecords + info::kSpotRecordSize * static_cast<std::size_t>(roi - 1));
        if (packet.code == setting::rv::kRoiGeometry) {
            PutField(at, r::kMode, static_cast<std::uint8_t>(value));
            // Each word packs a pair with the first number in its high half: p1 0x00640032 is x
            // 100, y 50.
            PutField(at, r::kX, static_cast<std::uint16_t>(p1 >> 16));
            PutField(at, r::kY, static_cast<std::uint16_t>(p1));
            PutField(at, r::kWidth, static_cast<std::uint16_t>(p2 >> 16));
            PutField(at, r::kHeight, static_cast<std::uint16_t>(p2));
        } else {
            PutField(at, r::kCorrectionUsed, static_cast<std::uint8_t>(value));
            PutField(at, r::kEmissivity, byte(p1, 24));
            PutField(at, r::kTransmission, byte(p1, 16));
            PutField(at, r::kAtmosphere, static_cast<std::uint16_t>(p1));
            PutField(at, r::kAlarmMode, static_cast<std::uint8_t>(p2));
        }
        return true;
    }
    case setting::rv::kNucMode: // NUC mode, time, threshold
        PutField(b, info::kNucMode, static_cast<std::uint8_t>(value));
        PutField(b, info::kNucTime, byte(p1, 16));
        PutField(b, info::kNucThreshold, byte(p1, 0));
        return true;
    case setting::rv::kTvMargins:     // horizontal in p1's halves, vertical in p2's
    case setting::rv::kHdmiMargins: { // the same for HDMI
        const std::size_t at =
            packet.code == setting::rv::kTvMargins ? info::kTvMargins.offset : info::kHdmiMargins.offset;
        // Four 16-bit words in a row from the field's offset, the low half of each parameter
        // first: p1 0x00020001 and p2 0x00040003 store 1, 2, 3, 4.
        qvlink::ByteWriter w(block);
        w.LE16At(at, static_cast<std::uint16_t>(p1));
        w.LE16At(at + 2, static_cast<std::uint16_t>(p1 >> 16));
        w.LE16At(at + 4, static_cast<std::uint16_t>(p2));
        w.LE16At(at + 6, static_cast<std::uint16_t>(p2 >> 16));
        return true;
    }
    case setting::rv::kRotation: // mirror and flip
        PutField(b, info::kMirror, value & 1);
        PutField(b, info::kFlip, (value >> 1) & 1);
        return true;
    case setting::rv::kManualMaxStep: // manual maximum or minimum moved by a signed step
    case setting::rv::kManualMinStep: {
        const wire::Field field = packet.code == setting::rv::kManualMaxStep ? info::kManualMax : info::kManualMin;
        // The step is the 16-bit value read as signed: 0xFFF6 is -10, so a stored 100 becomes 90.
        // Adding as int keeps a sum below zero or above 65535 from wrapping before the clamp
        // brings it into 0..16383.
        const int moved = Get16(block, field.offset) + static_cast<std::int16_t>(value);
        PutField(b, field, static_cast<std::uint16_t>(std::clamp(moved, 0, 16383)));
        return true;
    }
    case setting::rv::kIsothermMode: // isotherm mode bits, transparency bits, maximum, minimum
        PutField(b, info::kIsoModeBits, byte(p1, 0));
        PutField(b, info::kIsoTransparency, byte(p1, 8));
        PutField(b, info::kIsoMax, static_cast<std::uint16_t>(p2));
        PutField(b, info::kIsoMin, static_cast<std::uint16_t>(p3));
        return true;
    case setting::rv::kIsothermColours: // colours above, below, interval
        PutField(b, info::kIsoColourAbove, p1);
        PutField(b, info::kIsoColourBelow, p2);
        PutField(b, info::kIsoColourInterval, p3);
        return true;
    case setting::kCorrection: // used, emissivity and transmission, atmosphere, distance, zero offset
        PutField(b, info::kCorrectionUsed, static_cast<std::uint8_t>(value));
        PutField(b, info::kEmissivity, byte(p1, 24));
        PutField(b, info::kTransmission, byte(p1, 16));
        PutField(b, info::kAtmosphere, static_cast<std::uint16_t>(p1));
        // The zero offset is in the low half of p2 and the distance in its high half.
        PutField(b, info::kLevelOffset, static_cast<std::uint16_t>(p2));
        PutField(b, info::kDistance, static_cast<std::uint16_t>(p2 >> 16));
        return true;
    default: return false;
    }
}

// WZ settings that spread their words over several block bytes: the alarm areas (flags, then the four
// bytes of p1 as u16, in units of two pixels), the correction (emissivity, transmission, atmospheric
// temperature) and the spots (spot n's record).
bool ApplyWzSpread(std::vector<std::uint8_t>& block, std::uint16_t code, std::uint16_t value, std::uint32_t p1,
                   std::uint32_t p2) {
    const std::span<std::uint8_t> b = block;
    if (code == setting::wz::kAlarmArea[0] || code == setting::wz::kAlarmArea[1]) {
        const int alarm = code == setting::wz::kAlarmArea[0] ? 0 : 1;
        // The value's low byte holds the area's flags. Then p1 is taken from its lowest byte up,
        // each byte widened to a 16-bit word: 0x04030201 stores 1, 2, 3, 4.
        PutField(b, info::wz_alarm::kAreaFlags.at(alarm), static_cast<std::uint8_t>(value));
        const std::size_t at = info::wz_alarm::kArea.at(alarm).offset;
        for (std::size_t i = 0; i < 4; ++i)
            qvlink::ByteWriter(block).LE16At(at + 2 * i, static_cast<std::uint16_t>((p1 >> (8 * i)) & 0xFF));
        return true;
    }
    if (code == setting::kCorrection) {
        PutField(b, info::kEmissivity, static_cast<std::uint8_t>(p1 >> 24));
        PutField(b, info::kTransmission, static_cast<std::uint8_t>(p1 >> 16));
        PutField(b, info::kAtmosphere, static_cast<std::uint16_t>(p1));
        return true;
    }
    if (code == setting::wz::kSpot) {
        // The high byte is the spot's number, counted from 1; the low bits are flags. 0x0203 is
        // spot 2, switched on (bit 0) with its own parameters (bit 1). A number without a record
        // counts as handled but writes nothing.
        const int n = value >> 8;
        if (n < 1 || n > info::kSpotCount)
            return true;
        namespace spot = info::wz_spot;
        const auto r = b.subspan(info::kSpotRecords + info::kSpotRecordSize * static_cast<std::size_t>(n - 1));
        PutField(r, spot::kOn, value & 1);
        PutField(r, spot::kX, static_cast<std::uint16_t>(p2));
        PutField(r, spot::kY, static_cast<std::uint16_t>(p2 >> 16));
        PutField(r, spot::kOwnParameters, (value >> 1) & 1);
        PutField(r, spot::kEmissivity, static_cast<std::uint8_t>(p1 >> 24));
        PutField(r, spot::kTransmission, static_cast<std::uint8_t>(p1 >> 16));
        PutField(r, spot::kAtmosphere, static_cast<std::uint16_t>(p1));
        return true;
    }
    return false;
}

// The first row that has both the code and the family's bit wins. A null result is not an error to
// ApplySetting: such a setting is counted and acknowledged, and the block stays as it was.
const SettingRow* FindSettingRow(Family family, std::uint16_t code) {
    for (const SettingRow& row : kSettingRows)
        if ((row.families & family) != 0 && row.code == code)
            return &row;
    return nullptr;
}

// Where a byte of the common layout lies in the block a small model sends.
constexpr std::size_t SmallModelSource(std::uint16_t to) {
    // Finds the move whose target range holds the byte and steps the same distance into its
    // source. With a move of 4 bytes from 10 to 20, target byte 22 comes from 12. A byte in no
    // move has the same offset in both layouts.
    for (const info::Move& m : info::kSmallModelMoves)
        if (to >= m.to && to < m.to + m.count)
            return std::size_t{m.from} + (to - m.to);
    return to;
}

} // namespace

// Turns a small model's block into the common layout in which m_state.block is kept. It works on a
// copy, so bytes in no move keep their places. Input shorter than a block is padded with zeros and
// returned without any moving.
std::vector<std::uint8_t> FromSmallModelLayout(const std::vector<std::uint8_t>& s) {
    std::vector<std::uint8_t> d = s;
    d.resize(info::kSize, 0);
    if (s.size() < info::kSize)
        return d;
    // Reads from s and writes to d, so moves whose ranges overlap cannot read bytes an earlier
    // move has already replaced.
    for (const info::Move& m : info::kSmallModelMoves)
        std::memcpy(&d[m.to], &s[m.from], m.count);
    // These fields are one byte in the small layout and a 16-bit word in the common one; the high
    // byte becomes zero.
    for (const info::Move& m : info::kSmallModelWidened)
        for (int i = 0; i < m.count; ++i)
            qvlink::ByteWriter(d).LE16At(static_cast<std::size_t>(m.to + 2 * i),
                                         s[static_cast<std::size_t>(m.from + i)]);
    // For these models the range byte does not survive the conversion: it becomes 0 and a fixed
    // high range is entered. InfoBlock therefore takes the range it sends from the options.
    if (s[info::kModelCode.offset] <= wire::model::kWzNoRangeLast) {
        PutField(d, info::kWzHighRange, info::kSmallModelHighRange);
        d[info::kDynamicRange.offset] = 0;
    }
    return d;
}

// The way back from FromSmallModelLayout. It loses what the small layout has no room for: a
// widened word keeps its low byte, so 300 would come out as 44. ApplySetting and FactoryBlock run
// a block through both functions in turn to leave just what such a camera can hold.
std::vector<std::uint8_t> ToSmallModelLayout(const std::vector<std::uint8_t>& d) {
    std::vector<std::uint8_t> s = d;
    s.resize(info::kSize, 0);
    if (d.size() < info::kSize)
        return s;
    for (const info::Move& m : info::kSmallModelMoves)
        std::memcpy(&s[m.from], &d[m.to], m.count);
    for (const info::Move& m : info::kSmallModelWidened)
        for (int i = 0; i < m.count; ++i)
            s[static_cast<std::size_t>(m.from + i)] = d[static_cast<std::size_t>(m.to + 2 * i)];
    return s;
}

// Gives the image size and the number of rows sent, which differ where a frame has one more row
// than its image: an RV camera of 640x480 sends 481. RenderFrame fills that row with telemetry for
// RV models and leaves it zero for the 640 WZ ones. False, with the outputs untouched, means an RV
// resolution code without a known size.
bool FrameGeometry(const Options& o, int& width, int& imageHeight, int& rows) {
    if (o.model >= wire::model::kRvBuiltin) {
        switch (o.resolution) {
        case wire::model::kRes384x288:
            width = 384;
            imageHeight = 288;
            break;
        case wire::model::kRes640x480:
            width = 640;
            imageHeight = 480;
            break;
        case wire::model::kRes1024x768:
            width = 1024;
            imageHeight = 768;
            break;
        default: return false;
        }
        rows = imageHeight + 1;
        return true;
    }
    if (o.model >= wire::model::kWz640First) {
        width = 640;
        imageHeight = 480;
        rows = 481;
        return true;
    }
    // The TV system picks the small models' image size, 320x240 for 0 and 384x288 otherwise, and
    // there is no extra row.
    if (o.tvSystem == 0) {
        width = 320;
        imageHeight = 240;
    } else {
        width = 384;
        imageHeight = 288;
    }
    rows = imageHeight;
    return true;
}

// What the threads of one connection share. The accept loop fills it in before they start, each
// thread keeps it alive through its own shared pointer, and Stop closes the descriptor after
// joining them.
struct Simulator::Client {
    int fd = -1;
    // Held for a whole packet, however many writes it takes, so that the reader's answers, held
    // answers and frames do not mix on the socket.
    qv::Mutex writeLock;
    qv::Mutex stateLock;
    // Signalled when closed, streaming, streamStarts or held changes and when the options do;
    // several threads wait on it with different conditions, hence notify_all.
    std::condition_variable_any wake;
    bool streaming QV_GUARDED_BY(stateLock) = false;
    bool closed QV_GUARDED_BY(stateLock) = false;
    // Set from counterStart before the threads start; after that the streamer alone counts it up,
    // and it wraps from 0xFFFFFFFF to 0.
    std::uint32_t frameNumber = 0;
    // Blocks sent on this connection, as opposed to the total in m_state: the system packet of
    // systemAfterBlock follows just the first one.
    int blocksSent = 0;
    int firmwareBlocks = 0;           // reader thread only
    int packetsRead = 0;              // reader thread only
    std::atomic<int> framesSent{0};   // on this connection
    int framesSinceStreamOn = 0;      // streamer thread only
    std::atomic<int> streamStarts{0}; // counts stream starts, so the streamer sees a new one
    // Answers held by answerDelayMs, each with its time, in the order the settings came.
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::vector<std::uint8_t>>>
        held QV_GUARDED_BY(stateLock);
    std::thread reader;
    std::thread streamer;
    bool holdsAnswers = false; // set before the threads start: the answerer runs
    std::thread answerer;      // only with answerDelayMs
};

// QV_CAMSIM_COUNTER_START is used only where the options leave counterStart at 0. Base 0 lets it
// be written in hex: 0xFFFFFFF0 puts the wrap 16 frames after the first.
Simulator::Simulator(Options options) : m_options(std::move(options)) {
    // A whole test run can start every simulator's counter near the wrap.
    if (const char* start = std::getenv("QV_CAMSIM_COUNTER_START"); start && m_options.counterStart == 0)
        m_options.counterStart = static_cast<std::uint32_t>(std::strtoul(start, nullptr, 0));
    // A recognisable pattern for a client to read back: 3, 10, 17 and so on, cut to eight bits, so
    // it repeats after 256 bytes.
    m_eeprom.resize(wire::payload::kEeprom);
    for (std::size_t i = 0; i < m_eeprom.size(); ++i)
        m_eeprom[i] = static_cast<std::uint8_t>(i * 7 + 3);
    m_state.block = FactoryBlock();
}

Simulator::~Simulator() {
    Stop();
}

// Listens, renders the frames asked for in advance and starts accepting. Every failure before the
// thread starts closes the socket and explains itself in `error`.
bool Simulator::Start(std::string& error) {
    const Options options = Snapshot();
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // Lets a new simulator take a fixed port while connections of an earlier one still linger in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(options.port);
    if (inet_pton(AF_INET, options.address.c_str(), &addr.sin_addr) != 1) {
        error = "not an IPv4 address: " + options.address;
        ::close(fd);
        return false;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        error = std::string("cannot listen on ") + options.address + ":" + std::to_string(options.port) + ": " +
                std::strerror(errno);
        ::close(fd);
        return false;
    }
    // With port 0 the system chooses a free one, so the real number has to be read back from the
    // socket.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_listenFd = fd;
    // Rendered before the accept thread exists: the streamers read m_prerendered without a lock,
    // which relies on nobody changing it after this point.
    for (int i = 0; i < options.prerender; ++i)
        m_prerendered.push_back(RenderFrame(static_cast<std::uint32_t>(i)));
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

// The exchange lets one caller do the work and makes later calls, the destructor's among them,
// return at once. Accepting ends first so that no new client can appear while the others are being
// stopped.
void Simulator::Stop() {
    if (m_stopping.exchange(true))
        return;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    std::vector<std::shared_ptr<Client>> clients;
    {
        // The list is taken out under the lock and the joins happen without it: the client threads
        // need m_lock themselves to finish, for instance in Snapshot, and would otherwise wait for
        // Stop while it waits for them.
        qv::MutexLock lock(m_lock);
        clients.swap(m_clients);
    }
    for (auto& c : clients) {
        {
            // Set under stateLock, so a thread between testing its condition and going to sleep
            // cannot miss the notification. The shutdown then frees threads blocked in recv or
            // send, and the descriptor is closed after the joins so its number cannot be reused
            // under them.
            qv::MutexLock lock(c->stateLock);
            c->closed = true;
        }
        c->wake.notify_all();
        ::shutdown(c->fd, SHUT_RDWR);
        if (c->reader.joinable())
            c->reader.join();
        if (c->streamer.joinable())
            c->streamer.join();
        if (c->answerer.joinable())
            c->answerer.join();
        ::close(c->fd);
    }
}

void Simulator::AcceptLoop() {
    while (!m_stopping) {
        // Polling for 100 ms at a time is how this thread comes to see m_stopping; a plain accept
        // would block until the next client.
        pollfd p{m_listenFd, POLLIN, 0};
        int ready = ::poll(&p, 1, 100);
        if (ready <= 0)
            continue;
        int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        // Small answers leave at once instead of being held back by Nagle's algorithm to be merged
        // with later data.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto client = std::make_shared<Client>();
        client->fd = fd;
        client->frameNumber = Snapshot().counterStart;
        ++m_connections;
        bool rebooted = false;
        {
            qv::MutexLock lock(m_lock);
            m_clients.push_back(client);
            // A WZ camera takes on a new TV system by rebooting. ApplySetting leaves the value
            // here and the next connection stands for the restarted camera, so the block shows it
            // from then on. -1 means nothing is waiting.
            if (m_pendingTvSystem >= 0) {
                m_state.block[6] = static_cast<std::uint8_t>(m_pendingTvSystem);
                m_pendingTvSystem = -1;
                rebooted = true;
            }
        }
        // Called after the lock is released, because StateChanged takes m_lock itself.
        if (rebooted)
            StateChanged();
        client->holdsAnswers = Snapshot().answerDelayMs > 0;
        client->reader = std::thread([this, client] { ServeClient(client); });
        client->streamer = std::thread([this, client] { StreamClient(client); });
        if (client->holdsAnswers)
            client->answerer = std::thread([this, client] { AnswerClient(client); });
    }
}

// Hands out a copy so that a thread works with one consistent set of options while SetFaults
// changes them. A long step such as a frame keeps the copy it began with; a change shows at the
// next Snapshot. It takes m_lock, so call it before locking that, as the methods here do.
Options Simulator::Snapshot() const {
    qv::MutexLock lock(m_lock);
    return m_options;
}

void Simulator::SetSilent(bool silent) {
    SetFaults([silent](Options& o) { o.silent = silent; });
}

// Changes options while clients are connected. The function runs under m_lock, so it should just
// edit the options it is given and not call the simulator's own locking methods. The clients are
// then woken because a streamer held back by `silent` waits for exactly such a change.
void Simulator::SetFaults(const std::function<void(Options&)>& change) {
    std::vector<std::shared_ptr<Client>> clients;
    {
        qv::MutexLock lock(m_lock);
        change(m_options);
        clients = m_clients;
    }
    for (auto& c : clients)
        c->wake.notify_all();
}

// Keeps the packet for Received and wakes WaitFor. The log line is written after the lock is
// released, and the file is opened anew for every packet, so it can be read while the simulator
// runs.
void Simulator::Record(const ReceivedPacket& packet) {
    std::string path;
    {
        qv::MutexLock lock(m_lock);
        m_received.push_back(packet);
        path = m_options.logPath;
    }
    m_changed.notify_all();
    if (path.empty())
        return;
    if (std::FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "id=%u len=%u word=0x%08X code=0x%04X value=%u p1=%u p2=%u p3=%u\n", packet.id, packet.length,
                     packet.firstWord, packet.code, packet.value, packet.p1, packet.p2, packet.p3);
        std::fclose(f);
    }
}

std::vector<ReceivedPacket> Simulator::Received() const {
    qv::MutexLock lock(m_lock);
    return m_received;
}

void Simulator::ClearReceived() {
    qv::MutexLock lock(m_lock);
    m_received.clear();
}

// Blocks until pred accepts the packets received so far or the time is up, and returns pred's last
// verdict. pred runs under m_lock, so it should look only at the list it gets. State changes wake
// the wait too, but just to ask pred again.
bool Simulator::WaitFor(const std::function<bool(const std::vector<ReceivedPacket>&)>& pred,
                        std::chrono::milliseconds timeout) const {
    qv::MutexLock lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&]() QV_REQUIRES(m_lock) { return pred(m_received); });
}

// n counts frames in the order they were made over all connections together. StreamClient keeps
// the first 16, so an n outside what was kept gives an empty frame.
std::vector<std::uint16_t> Simulator::SentFrame(int n) const {
    qv::MutexLock lock(m_lock);
    if (n < 0 || n >= static_cast<int>(m_sentFrames.size()))
        return {};
    return m_sentFrames[static_cast<std::size_t>(n)];
}

// The block of a camera as delivered, built from the current options. It takes m_lock through
// Snapshot, which is why ApplySetting calls it before locking.
std::vector<std::uint8_t> Simulator::FactoryBlock() const {
    const Options o = Snapshot();
    std::vector<std::uint8_t> block(info::kSize, 0);
    const std::span<std::uint8_t> b = block;
    PutField(b, info::kHead, factory::kHeadWord);
    PutField(b, info::kModelCode, o.model);
    PutField(b, info::kResolutionCode,
             o.model >= wire::model::kRvBuiltin    ? o.resolution
             : o.model >= wire::model::kWz640First ? wire::model::kWz640Resolution
                                                   : wire::model::kWzSmallResolution);
    PutField(b, info::kTvSystem, o.tvSystem);
    PutField(b, info::kDynamicRange, o.rangeIndex);
    PutField(b, info::kCameraId, factory::kCameraId);
    PutField(b, info::kBaudRate, factory::kBaudIndex);
    PutField(b, info::kLevel, static_cast<std::uint16_t>(factory::kLevel));
    PutField(b, info::kSpan, factory::kSpan);
    PutField(b, info::kAgcMode, factory::kAgcMode);
    PutField(b, info::kNucPeriod, factory::kNucPeriodIndex);
    PutField(b, info::kIpAddress, factory::kAddress);
    PutField(b, info::kSubnetMask, factory::kSubnet);
    PutField(b, info::kGateway, factory::kGateway);
    PutField(b, info::kCorrectionUsed, factory::kCorrectionUsed);
    PutField(b, info::kEmissivity, factory::kEmissivity);
    PutField(b, info::kTransmission, factory::kTransmission);
    PutField(b, info::kAtmosphere, static_cast<std::uint16_t>(factory::kAtmosphere));
    for (int k = 0; k < 2; ++k) {
        namespace iso = info::wz_isotherm;
        const auto record = b.subspan(info::kIsothermRecords + info::kIsothermRecordSize * k);
        PutField(record, iso::kMode, 0);
        PutField(record, iso::kColour, factory::kIsoColour[k]);
        PutField(record, iso::kUpper, static_cast<std::uint16_t>(factory::kIsoUpper[k]));
        PutField(record, iso::kLower, static_cast<std::uint16_t>(factory::kIsoLower[k]));
    }
    // The small models stop here: going through their own layout and back drops what it cannot
    // carry, and the fields set below are for the larger models.
    if (o.model <= wire::model::kWzSmallLast)
        return FromSmallModelLayout(ToSmallModelLayout(block));
    PutField(b, info::kLevelOffset, static_cast<std::uint16_t>(o.levelOffset));
    PutField(b, info::kFocusMotor, o.focusMotor);
    PutField(b, info::kZoomMotor, o.zoomMotor);
    // The limits announced here come from the same kRanges that RenderFrame uses to turn
    // temperatures into counts, so a client that converts by the block gets the scene's
    // temperatures back. Change both sides together.
    if (o.model > wire::model::kRvBuiltin) {
        PutField(b, info::kRangeMask, kRangeMask);
        for (int k = 0; k < 2; ++k) {
            PutField(b, info::kRangeLower.at(k), static_cast<std::uint16_t>(kRanges[k].lowerTenth));
            PutField(b, info::kRangeUpper.at(k), static_cast<std::uint16_t>(kRanges[k].upperTenth));
            PutField(b, info::kRangeLowestRaw.at(k), kRanges[k].lowestRaw);
            PutField(b, info::kRangeHighestRaw.at(k), kRanges[k].highestRaw);
            qvlink::ByteWriter(b).BytesAt(
                info::kRangeName.at(k).offset,
                std::span(reinterpret_cast<const std::uint8_t*>(kRanges[k].name), std::strlen(kRanges[k].name)));
        }
    }
    return block;
}

// m_state.block is in the common layout for every model; a small model's own layout exists only in
// the copy made here for sending. The result has info::kSize bytes either way, which Handle relies
// on when it copies it into the packet.
std::vector<std::uint8_t> Simulator::InfoBlock() const {
    const Options o = Snapshot();
    std::vector<std::uint8_t> block;
    {
        qv::MutexLock lock(m_lock);
        block = m_state.block;
    }
    if (o.model > wire::model::kWzSmallLast)
        return block;
    // The small WZ models send their own layout; up to model 10 the library drops the range, so the
    // block cannot hold it and the configured one is sent.
    auto sent = ToSmallModelLayout(block);
    if (o.model <= wire::model::kWzNoRangeLast)
        sent[SmallModelSource(info::kDynamicRange.offset)] = o.rangeIndex;
    return sent;
}

// The offset is in the common layout, so on a small model a client may find the bytes elsewhere in
// the block it receives. Bytes that would fall past the end are ignored.
void Simulator::PatchBlock(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
    {
        qv::MutexLock lock(m_lock);
        for (std::size_t i = 0; i < bytes.size() && offset + i < m_state.block.size(); ++i)
            m_state.block[offset + i] = bytes[i];
    }
    StateChanged();
}

SetupState Simulator::State() const {
    qv::MutexLock lock(m_lock);
    return m_state;
}

// Writes one NAME=VALUE per line, bytes as two hex digits each (0xA5 becomes a5). ReadStateFile
// rejects names it does not know and misses those left out, so a new entry has to be added on both
// sides.
bool Simulator::WriteStateFile(const SetupState& state, const std::string& path) {
    static const char kHex[] = "0123456789abcdef";
    std::string text = "block=";
    for (std::uint8_t byte : state.block) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    text += "\nblocks_sent=" + std::to_string(state.blocksSent) +
            "\nsettings_applied=" + std::to_string(state.settingsApplied) +
            "\nsettings_refused=" + std::to_string(state.settingsRefused) +
            "\nstream_acks=" + std::to_string(state.streamAcks) + "\nresets=" + std::to_string(state.resets) +
            "\nnuc_runs=" + std::to_string(state.nucRuns) + "\n";
    const FirmwareUpload& fw = state.firmware;
    text += "firmware_blocks=" + std::to_string(fw.blocksReceived) +
            "\nfirmware_complete=" + std::to_string(fw.complete ? 1 : 0) +
            "\nfirmware_crc_ok=" + std::to_string(fw.crcOk ? 1 : 0) +
            "\nfirmware_magic_ok=" + std::to_string(fw.magicOk ? 1 : 0) +
            "\nfirmware_version=" + std::to_string(fw.version) + "\nfirmware_size=" + std::to_string(fw.size) + "\n";
    text += "palettes_refused=" + std::to_string(state.palettesRefused) + "\n";
    for (std::size_t i = 0; i < state.userPalettes.size(); ++i) {
        const UserPalette& pal = state.userPalettes[i];
        // An unused slot writes no lines at all; ReadStateFile takes the absence of all three
        // names to mean that no palette was received.
        if (!pal.received)
            continue;
        const std::string key = "user_palette" + std::to_string(i + 1);
        text += key;
        text += "_png_size=" + std::to_string(pal.pngSize) + "\n";
        text += key;
        text += "_entries=";
        for (std::uint8_t byte : pal.entries) {
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
        text += "\n";
        text += key;
        text += "_png=";
        for (std::uint8_t byte : pal.png) {
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
        text += "\n";
    }
    // The file itself once it is whole (a partial upload would rewrite megabytes for every block).
    if (fw.complete) {
        text += "firmware=";
        for (std::uint8_t byte : fw.bytes) {
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
        text += "\n";
    }
    // Written beside the target and renamed over it once flushed, so a reader or a crash midway
    // meets the old file or the new one, not half of one.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out || !(out << text) || !out.flush())
            return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

namespace {

// Accepts digits of either case, two to a byte: "a5" is 0xA5. An odd length or any other character
// fails and may leave bytes partly filled. An empty text succeeds with no bytes, so callers check
// the size themselves.
bool ParseHex(const std::string& text, std::vector<std::uint8_t>& bytes) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return true;
}

template <class T>
bool ParseNumber(const std::string& text, T& value, T maximum = std::numeric_limits<T>::max()) {
    // The whole text has to be the number: from_chars stops at the x of "12x", which leaves `at`
    // before the end and fails. Empty text, overflow, values above `maximum` and negative ones
    // fail too; `value` may already have been written by then.
    const char* end = text.data() + text.size();
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || at != end || value > maximum)
        return false;
    if constexpr (std::is_signed_v<T>)
        return value >= 0;
    return true;
}

} // namespace

// Works in two passes: lines into a map, then each known name taken out of it, so whatever remains
// is an unknown entry. Parsing goes into a local state, and the caller's is replaced only when
// everything was valid.
bool Simulator::ReadStateFile(const std::string& path, SetupState& state, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the state file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::map<std::string, std::string> entries;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty())
            continue;
        const std::size_t eq = line.find('=');
        const std::string key = line.substr(0, eq);
        // A repeated name is refused as damage; otherwise it would be unclear which of the two
        // values counts.
        if (eq == std::string::npos || eq == 0 || !entries.emplace(key, line.substr(eq + 1)).second) {
            error = "the state file " + path + " is damaged: line " + std::to_string(number) +
                    (eq == std::string::npos || eq == 0 ? " is not NAME=VALUE" : " repeats " + key);
            return false;
        }
    }
    if (in.bad()) {
        error = "cannot read the state file " + path + ": " + std::strerror(errno);
        return false;
    }
    SetupState read;
    std::string fault;
    // Takes one required entry. The first fault is the one reported: after it, later entries are
    // still removed from the map but no longer parsed.
    auto take = [&](const std::string& key, auto&& parse) {
        const auto it = entries.find(key);
        if (fault.empty() && it == entries.end())
            fault = "no " + key;
        else if (fault.empty() && !parse(it->second))
            fault = key + " has no valid value";
        if (it != entries.end())
            entries.erase(it);
    };
    auto count = [&](int& value) { return [&value](const std::string& t) { return ParseNumber(t, value); }; };
    auto flag = [&](bool& value) {
        return [&value](const std::string& t) {
            int v = 0;
            // The maximum of 1 makes 0 and 1 the only valid flags.
            const bool ok = ParseNumber(t, v, 1);
            value = v == 1;
            return ok;
        };
    };
    take("block", [&](const std::string& t) { return ParseHex(t, read.block) && read.block.size() == info::kSize; });
    take("blocks_sent", count(read.blocksSent));
    take("settings_applied", count(read.settingsApplied));
    take("settings_refused", count(read.settingsRefused));
    take("stream_acks", count(read.streamAcks));
    take("resets", count(read.resets));
    take("nuc_runs", count(read.nucRuns));
    take("palettes_refused", count(read.palettesRefused));
    FirmwareUpload& fw = read.firmware;
    take("firmware_blocks", count(fw.blocksReceived));
    take("firmware_complete", flag(fw.complete));
    take("firmware_crc_ok", flag(fw.crcOk));
    take("firmware_magic_ok", flag(fw.magicOk));
    take("firmware_version", [&](const std::string& t) { return ParseNumber(t, fw.version); });
    take("firmware_size", [&](const std::string& t) { return ParseNumber(t, fw.size); });
    // The file itself is kept once whole; an upload cut short does not go on after a restart.
    if (fault.empty() && fw.complete) {
        take("firmware", [&](const std::string& t) { return ParseHex(t, fw.bytes) && fw.bytes.size() == fw.size; });
        // Rounded up to whole blocks, as ReceiveFirmware demands of an upload: a file one byte
        // longer than kFirmwareData has 2.
        fw.count = static_cast<std::uint16_t>((fw.size + kFirmwareData - 1) / kFirmwareData);
    } else if (!fw.complete) {
        fw = FirmwareUpload{};
    }
    for (std::size_t i = 0; i < read.userPalettes.size() && fault.empty(); ++i) {
        UserPalette& pal = read.userPalettes[i];
        const std::string key = "user_palette" + std::to_string(i + 1);
        // One of the three names is enough to mark the palette as received, and then all three are
        // required.
        if (!entries.contains(key + "_png_size") && !entries.contains(key + "_entries") &&
            !entries.contains(key + "_png"))
            continue;
        pal.received = true;
        // Has to come before the PNG entry, whose length is checked against the size read here.
        take(key + "_png_size", [&](const std::string& t) { return ParseNumber(t, pal.pngSize, kPalettePngLimit); });
        take(key + "_entries",
             [&](const std::string& t) { return ParseHex(t, pal.entries) && pal.entries.size() == 1024; });
        take(key + "_png", [&](const std::string& t) { return ParseHex(t, pal.png) && pal.png.size() == pal.pngSize; });
    }
    if (fault.empty() && !entries.empty())
        fault = "unknown entry " + entries.begin()->first;
    if (!fault.empty()) {
        error = "the state file " + path + " is damaged: " + fault;
        return false;
    }
    state = std::move(read);
    return true;
}

// Replaces the whole state if its block belongs to a camera like the configured one. Comparing
// with a factory block built from the options catches a file saved by another model, whose bytes
// would mean something else. Nothing is changed on failure.
bool Simulator::RestoreState(const SetupState& state, std::string& error) {
    const std::vector<std::uint8_t> factory = FactoryBlock();
    if (state.block.size() != factory.size()) {
        error = "the state holds no information block";
        return false;
    }
    for (const auto field : {info::kModelCode, info::kResolutionCode}) {
        const std::size_t at = field.offset;
        if (state.block[at] != factory[at]) {
            char text[160];
            std::snprintf(
                text, sizeof text,
                "it is of a camera of model 0x%02X (resolution 0x%02X), not of model 0x%02X (resolution 0x%02X)",
                state.block[info::kModelCode.offset], state.block[info::kResolutionCode.offset],
                factory[info::kModelCode.offset], factory[info::kResolutionCode.offset]);
            error = text;
            return false;
        }
    }
    qv::MutexLock lock(m_lock);
    m_state = state;
    return true;
}

// Every change to m_state is followed by this call. It copies the state under the lock and does
// the file work after releasing it, so a slow disk does not hold up the other threads; the caller
// must have let go of m_lock. A failed write is reported on stderr and otherwise ignored.
void Simulator::StateChanged() {
    SetupState state;
    std::string path;
    {
        qv::MutexLock lock(m_lock);
        state = m_state;
        path = m_options.statePath;
    }
    m_changed.notify_all();
    if (!path.empty() && !WriteStateFile(state, path))
        std::fprintf(stderr, "camsim: cannot write the state file %s\n", path.c_str());
}

// Runs a setting through a chain in which the first match wins: codes to refuse, reset, NUC, TV
// system, isotherm, the spread settings and last the table. A code that nothing matches is still
// counted as applied and acknowledged.
void Simulator::ApplySetting(Client& client, const ReceivedPacket& packet) {
    const Options o = Snapshot();
    if (std::find(o.nakCodes.begin(), o.nakCodes.end(), packet.code) != o.nakCodes.end()) {
        {
            qv::MutexLock lock(m_lock);
            ++m_state.settingsRefused;
        }
        StateChanged();
        SendAnswer(client, AckOrNak(packet::kNak, packet.code, 1), packet.when);
        return;
    }
    const bool rv = o.model >= wire::model::kRvBuiltin;
    // Built before the lock is taken, since FactoryBlock locks m_lock itself.
    const std::vector<std::uint8_t> fresh = packet.code == kSettingReset ? FactoryBlock() : std::vector<std::uint8_t>{};
    {
        qv::MutexLock lock(m_lock);
        ++m_state.settingsApplied;
        if (packet.code == kSettingReset) {
            m_state.block = fresh;
            ++m_state.resets;
        } else if ((!rv && packet.code == kSettingNuc && packet.value == kNucRunNow) ||
                   (rv && packet.code == kSettingRvNucNow)) {
            ++m_state.nucRuns;
        } else if (!rv && packet.code == kSettingTvMode) {
            m_pendingTvSystem = packet.value & 0xFF; // the camera reboots into it
        } else if (!rv && packet.code == kSettingIsotherm) {
            // The high byte picks the isotherm, the low byte is its mode: 0x0201 sets the second
            // one to mode 1. Other numbers change nothing.
            const int number = packet.value >> 8;
            if (number == 1 || number == 2) {
                const auto iso = std::span(m_state.block)
                                     .subspan(info::kIsothermRecords +
                                              info::kIsothermRecordSize * static_cast<std::size_t>(number - 1));
                PutField(iso, info::wz_isotherm::kMode, packet.value & 0xFF);
                PutField(iso, info::wz_isotherm::kColour, packet.p1);
                // One 32-bit write covers both bounds and relies on the lower bound's field lying
                // directly after the upper's: 0x00640190 stores upper 400 and lower 100.
                qvlink::ByteWriter(iso).LE32At(info::wz_isotherm::kUpper.offset,
                                               packet.p2); // upper bound, then lower bound
            }
        } else if (rv && ApplyRvSpread(m_state.block, packet)) {
            // written over its bytes
        } else if (!rv && ApplyWzSpread(m_state.block, packet.code, packet.value, packet.p1, packet.p2)) {
            if (o.model <= wire::model::kWzSmallLast)
                m_state.block = FromSmallModelLayout(ToSmallModelLayout(m_state.block));
        } else if (const SettingRow* row = FindSettingRow(rv ? kRv : kWz, packet.code)) {
            PutField(m_state.block, row->field, packet.value);
            // On the WZ line the three addresses are taken only with the value 0, that is with
            // DHCP off; otherwise the block keeps its old ones.
            if (!rv && packet.code == kSettingAddress && packet.value == 0) {
                PutField(m_state.block, info::kIpAddress, packet.p1);
                PutField(m_state.block, info::kSubnetMask, packet.p2);
                PutField(m_state.block, info::kGateway, packet.p3);
            }
            // RenderFrame converts temperatures by the options' range, so frames rendered from now
            // on use the new one; frames prerendered in Start keep the counts they have.
            if (packet.code == kSettingRange)
                m_options.rangeIndex = static_cast<std::uint8_t>(packet.value);
            if (o.model <= wire::model::kWzSmallLast) // what such a camera can carry in its own layout
                m_state.block = FromSmallModelLayout(ToSmallModelLayout(m_state.block));
        }
    }
    // The state is updated and saved before the answer leaves, so a client that has its ACK finds
    // the change in State and in the file.
    StateChanged();
    SendAnswer(client, AckOrNak(packet::kAck, packet.code, 0), packet.when);
}

void Simulator::SendAnswer(Client& client, std::vector<std::uint8_t> answer,
                           std::chrono::steady_clock::time_point received) {
    // The delay runs from the packet's arrival, not from now, so time spent handling it does not
    // add up. Without an answerer thread nobody would empty `held`; a connection accepted while
    // the delay was 0 therefore answers at once even if it is set later.
    const int delay = Snapshot().answerDelayMs;
    if (delay <= 0 || !client.holdsAnswers) {
        SendPacket(client, answer);
        return;
    }
    {
        qv::MutexLock lock(client.stateLock);
        client.held.emplace_back(received + std::chrono::milliseconds(delay), std::move(answer));
    }
    client.wake.notify_all();
}

void Simulator::AnswerClient(std::shared_ptr<Client> client) {
    for (;;) {
        std::vector<std::uint8_t> answer;
        {
            // Waits in two steps: for an answer to exist, then for the first one's time. Only this
            // thread removes answers, so the front is still the same after the second wait.
            // Closing ends either wait and drops what is left.
            qv::MutexLock lock(client->stateLock);
            client->wake.wait(lock,
                              [&]() QV_REQUIRES(client->stateLock) { return client->closed || !client->held.empty(); });
            if (client->closed)
                return;
            const auto due = client->held.front().first;
            client->wake.wait_until(lock, due, [&]() QV_REQUIRES(client->stateLock) { return client->closed; });
            if (client->closed)
                return;
            answer = std::move(client->held.front().second);
            client->held.pop_front();
        }
        // Sent after stateLock is released: a client that does not read can block the write, and
        // Stop needs that lock to end the connection.
        SendPacket(*client, answer);
    }
}

// The slot (body byte 7) must be 0 or 1 and the PNG count at most 1000; anything else is refused.
void Simulator::ReceivePalette(Client& client, const ReceivedPacket& packet) {
    // The size has to be that of the full message, even when its PNG is shorter. In the body the
    // slot is at 7, the 1024 bytes of entries at 8, the PNG's size at 1032 and its bytes from
    // 1036, so kPaletteMessageSize must reach at least 1036 + kPalettePngLimit for the copy below.
    bool good = packet.bytes.size() == kHeader + kPaletteMessageSize;
    if (good) {
        const std::uint8_t* m = &packet.bytes[kHeader];
        const std::uint8_t slot = m[7];
        const std::uint32_t count = Get32(packet.bytes, kHeader + 1032);
        good = slot <= 1 && count <= kPalettePngLimit;
        qv::MutexLock lock(m_lock);
        if (good) {
            UserPalette& pal = m_state.userPalettes[slot];
            pal.received = true;
            pal.entries.assign(m + 8, m + 8 + 1024);
            pal.pngSize = count;
            pal.png.assign(m + 1036, m + 1036 + count);
        } else {
            ++m_state.palettesRefused;
        }
    } else {
        qv::MutexLock lock(m_lock);
        ++m_state.palettesRefused;
    }
    StateChanged();
    SendPacket(client,
               good ? AckOrNak(packet::kAck, packet::kPalette, 0) : AckOrNak(packet::kNak, packet::kPalette, 1));
}

// Takes an upload block by block, numbered from 1 and strictly in order. Block 1 starts afresh
// whatever came before, a finished upload included. A repeated, skipped or differing block gets a
// NAK and leaves the upload as it was, so the expected one can still follow.
void Simulator::ReceiveFirmware(Client& client, const ReceivedPacket& packet) {
    bool good = packet.bytes.size() == kHeader + wire::payload::kFirmware;
    if (good) {
        const std::uint8_t* r = &packet.bytes[kHeader];
        qvlink::ByteReader in(std::span<const std::uint8_t>(packet.bytes).subspan(kHeader));
        const std::uint32_t version = in.LE32(), size = in.LE32();
        const std::uint16_t count = in.LE16(), number = in.LE16();
        qv::MutexLock lock(m_lock);
        FirmwareUpload& up = m_state.firmware;
        // The count must be the size divided by kFirmwareData, rounded up. This also ties the
        // buffer reserved below to a 16-bit count, whatever size the sender claims.
        good = size > 0 && count == (size + kFirmwareData - 1) / kFirmwareData && number >= 1 && number <= count;
        if (good && number == 1) {
            up = FirmwareUpload{};
            up.version = version;
            up.size = size;
            up.count = count;
            // Room for whole blocks, since the last one arrives padded to full length like the
            // others; the resize after it cuts the padding off again.
            up.bytes.assign(static_cast<std::size_t>(count) * kFirmwareData, 0);
        } else if (good) {
            good = !up.complete && number == up.blocksReceived + 1 && version == up.version && size == up.size &&
                   count == up.count;
        }
        if (good) {
            // The data follows 12 bytes of block header (4 + 4 + 2 + 2), and block 1 goes to
            // offset 0.
            std::memcpy(&up.bytes[(number - 1u) * kFirmwareData], r + 12, kFirmwareData);
            ++up.blocksReceived;
            if (number == count) {
                up.complete = true;
                up.bytes.resize(size);
                // The file's second word is a CRC of everything from byte 8 on. Both checks are
                // merely recorded: the last block is acknowledged whatever they say, and a test
                // reads the result from the state.
                up.magicOk = size >= 4 && Get32(up.bytes, 0) == wire::kMagicB;
                up.crcOk = size >= 8 && Get32(up.bytes, 4) == Crc32(up.bytes.data() + 8, size - 8);
            }
        }
    }
    StateChanged();
    SendPacket(client,
               good ? AckOrNak(packet::kAck, packet::kFirmware, 0) : AckOrNak(packet::kNak, packet::kFirmware, 1));
}

// Depends on nothing but the options and the frame number, so the same number gives the same
// picture again. Without a frame size for the model the result is empty.
std::vector<std::uint16_t> Simulator::RenderFrame(std::uint32_t number) const {
    const Options o = Snapshot();
    int w, h, rows;
    if (!FrameGeometry(o, w, h, rows))
        return {};
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(w) * rows, 0);
    // The spot's angle grows by 1.5 radians per second of stream time, so one turn takes about 4.2
    // seconds, or some 126 frames at 30 per second.
    const double t = number / std::max(o.fps, 1.0) * 1.5;
    // Raw count of a temperature in this camera's current range.
    auto toRaw = [&](double temp) -> std::uint16_t {
        double raw;
        if (o.model > wire::model::kRvBuiltin) {
            const RangeSpec& r = kRanges[o.rangeIndex == 1 ? 1 : 0];
            // Degrees per raw count, from range limits given in tenths of a degree; dividing by it
            // turns a distance from the lower limit into counts.
            const double slope = (r.upperTenth - r.lowerTenth) / 10.0 / (r.highestRaw - r.lowestRaw);
            raw = r.lowestRaw + (temp - r.lowerTenth / 10.0) / slope;
        } else if (o.model == wire::model::kRvBuiltin) {
            raw = o.rangeIndex == 1 ? 2000 + (temp + 10.0) / 0.055833332 : 2000 + (temp + 30.0) / 0.013333334;
        } else if (o.model >= wire::model::kWz640First) {
            // At 20 degrees these models give 500 counts in the normal range and 5000 in the
            // other; the small ones below give 15000.
            raw = o.rangeIndex == 1 ? (temp + 30.0) * 100.0 : (temp + 30.0) * 10.0;
        } else {
            raw = (temp + 40.0) * 250.0;
        }
        // Adding 0.5 before the cast rounds to the nearest count. The clamp makes hot values
        // saturate instead of wrapping: the small models reach 65535 at about 222 degrees.
        return static_cast<std::uint16_t>(std::clamp(raw + 0.5, 0.0, 65535.0));
    };
    std::uint16_t lo = 65535, hi = 0;
    std::uint32_t sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint16_t v = toRaw(o.gradientX ? GradientTemperature(x, w)
                                                      : SceneTemperature(x, y, w, h, t, o.movingSpot, o.stillSpotPeak));
            frame[static_cast<std::size_t>(y) * w + x] = v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
        }
    if (o.model >= wire::model::kRvBuiltin) {
        namespace tm = wire::telemetry;
        // The telemetry is the one row after the image, which FrameGeometry has already counted in
        // `rows`. It is put together as bytes, since its fields are not all 16 bits wide, and
        // copied over the row at the end.
        std::uint8_t* row = reinterpret_cast<std::uint8_t*>(&frame[static_cast<std::size_t>(h) * w]);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * 2, 0);
        qvlink::ByteWriter tw(bytes);
        // Layout B moves the statistics by a fixed distance; the marker, the frame number and the
        // thermistor stay where they are in both layouts.
        const std::size_t s = o.telemetryLayoutB ? tm::kLayoutBShift : 0;
        PutField(bytes, tm::kMarker,
                 o.noTelemetryMarker ? 0u : (o.telemetryLayoutB ? wire::kMagicB : wire::kPacketMagic));
        PutField(bytes, tm::kFrameNumber, number);
        // Region 0 covers the whole image as well.
        for (std::size_t at : {tm::kRegionPairs + s, tm::kFramePair + s}) {
            tw.LE16At(at, lo);
            tw.LE16At(at + 2, hi);
        }
        tw.LE32At(tm::kRegionSums + s, sum);
        tw.LE32At(tm::kFrameSum + s, sum);
        tw.LE32At(tm::kRegionCounts + s, static_cast<std::uint32_t>(w * h));
        tw.LE32At(tm::kFrameCount + s, static_cast<std::uint32_t>(w * h));
        tw.LE16At(tm::kExtraRaw + s, static_cast<std::uint16_t>((lo + hi) / 2));
        tw.LE16At(tm::kThermistor, kThermistorValue);
        std::memcpy(row, bytes.data(), bytes.size());
    }
    return frame;
}

// The lock spans all pieces of a split packet: with splitWrites 100, a packet of 250 bytes goes
// out as 100, 100 and 50 with nothing from another thread in between. False means the connection
// is gone; the streamer ends on it, while the answering paths leave it to the reader to notice.
bool Simulator::SendPacket(Client& client, const std::vector<std::uint8_t>& bytes) {
    const Options o = Snapshot();
    qv::MutexLock lock(client.writeLock);
    if (o.splitWrites > 0) {
        for (std::size_t at = 0; at < bytes.size(); at += static_cast<std::size_t>(o.splitWrites)) {
            const std::size_t n = std::min(bytes.size() - at, static_cast<std::size_t>(o.splitWrites));
            if (!WriteFull(client.fd, bytes.data() + at, n))
                return false;
        }
        return true;
    }
    return WriteFull(client.fd, bytes.data(), bytes.size());
}

// Reads packets until the connection ends, and in this order: header, body, record, answer, then
// the reading faults. As a packet is recorded before it is answered, a test that has seen the
// answer will find the packet in Received.
void Simulator::ServeClient(const std::shared_ptr<Client>& client) {
    for (;;) {
        std::uint8_t header[kHeader];
        if (!ReadFull(client->fd, header, kHeader, m_stopping))
            break;
        ReceivedPacket packet;
        packet.firstWord = Get32(header, wire::header::kFirstWord.offset);
        packet.length = Get32(header, wire::header::kTotal.offset);
        packet.id = Get16(header, wire::header::kId.offset);
        packet.when = std::chrono::steady_clock::now();
        // Tells a test how far the stream had come when this packet arrived. StreamClient counts a
        // frame before writing it, so an ACK for a frame finds that frame included.
        packet.framesBefore = client->framesSent.load();
        if (packet.length < kHeader || packet.length > kMaxIncoming) {
            Record(packet);
            break; // out of step: a real camera would drop the connection too
        }
        packet.bytes.assign(header, header + kHeader);
        packet.bytes.resize(packet.length);
        if (packet.length > kHeader &&
            !ReadFull(client->fd, packet.bytes.data() + kHeader, packet.length - kHeader, m_stopping))
            break;
        const auto body = std::span<const std::uint8_t>(packet.bytes).subspan(kHeader);
        // Without a body long enough for all its fields, the packet keeps the default code and
        // parameters instead of reading past its end.
        if (packet.id == packet::kSetCamData && body.size() >= wire::setting_packet::kP3.end()) {
            namespace field = wire::setting_packet;
            packet.code = Get16(body, field::kCode.offset);
            packet.value = Get16(body, field::kValue.offset);
            packet.p1 = Get32(body, field::kP1.offset);
            packet.p2 = Get32(body, field::kP2.offset);
            packet.p3 = Get32(body, field::kP3.offset);
        } else if ((packet.id == packet::kAck || packet.id == packet::kNak) && body.size() >= wire::payload::kAck) {
            packet.code = Get16(body, wire::ack::kValue1.offset);
            packet.value = Get16(body, wire::ack::kValue2.offset);
        }
        Record(packet);
        ++client->packetsRead;
        // A silent camera still reads and records everything; it just does not act on it or reply.
        if (!Snapshot().silent) {
            Handle(*client, packet);
            // Counted after Handle, so the block that reaches the limit is still stored and
            // answered before reading stops.
            if (packet.id == packet::kFirmware && ++client->firmwareBlocks == Snapshot().firmwareStallAfter)
                StopReading(*client);
        }
        if (const int after = Snapshot().stopReadingAfter; after >= 0 && client->packetsRead >= after)
            StopReading(*client);
        // Pauses for as long as the packet would take at the given rate: 1000 bytes at 500 bytes
        // per second give 2000 ms. The sender feels it once the socket buffers are full.
        if (const int rate = Snapshot().trickleBytesPerSecond; rate > 0)
            ReadPause(*client, std::chrono::milliseconds(std::int64_t{packet.length} * 1000 / rate));
    }
    {
        // Once the reader ends, this tells the streamer and the answerer of the same connection to
        // end as well.
        qv::MutexLock lock(client->stateLock);
        client->closed = true;
    }
    client->wake.notify_all();
    ++m_connectionsEnded;
}

void Simulator::ReadPause(Client& client, std::chrono::milliseconds pause) {
    // Waits on the client's condition instead of sleeping, so that Stop does not have to sit out a
    // long pause.
    qv::MutexLock lock(client.stateLock);
    client.wake.wait_for(lock, pause,
                         [&]() QV_REQUIRES(client.stateLock) { return client.closed || m_stopping.load(); });
}

void Simulator::StopReading(Client& client) {
    // A camera that stops reading: the sender's buffers fill up until the connection ends.
    qv::MutexLock lock(client.stateLock);
    // Parks the reader thread. The other place that sets `closed` for a lost connection is this
    // same thread's own exit, so in practice Stop is what ends the wait; frames go on meanwhile.
    client.wake.wait(lock, [&]() QV_REQUIRES(client.stateLock) { return client.closed || m_stopping.load(); });
}

void Simulator::Handle(Client& client, const ReceivedPacket& packet) {
    // Checked before anything else, so a packet with a bad magic is refused whatever its id,
    // except for those ids whose first word is the sender's own.
    if (packet.firstWord != wire::kPacketMagic && !CarriesOwnWord(packet.id)) {
        SendPacket(client, AckOrNak(packet::kNak, wire::kBadMagicNakValue1, wire::kBadMagicNakValue2));
        return;
    }
    const Options o = Snapshot();
    const bool rv = o.model >= wire::model::kRvBuiltin;
    switch (packet.id) {
    case packet::kAlive:
    case packet::kAck:
    case packet::kNak:
    case packet::kCmd41: break;
    case packet::kReqCamData: {
        if (o.resetInsteadOfBlock) {
            // Linger 0 makes the close a reset; the descriptor number stays valid (now an unconnected
            // socket) until Stop closes it, so the other thread of this connection never writes to a
            // reused descriptor.
            linger hard{1, 0};
            ::setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            const int spare = ::socket(AF_INET, SOCK_STREAM, 0);
            if (spare >= 0) {
                ::dup2(spare, client.fd);
                ::close(spare);
            }
            break;
        }
        auto p = Packet(packet::kCamData, info::kSize);
        const auto block = InfoBlock();
        std::memcpy(&p[kHeader], block.data(), block.size());
        SendPacket(client, p);
        {
            qv::MutexLock lock(m_lock);
            ++m_state.blocksSent;
        }
        StateChanged();
        // The unasked system packet follows the first block of each connection, not every block.
        if (o.systemAfterBlock && client.blocksSent == 0) {
            auto sys = Packet(packet::kSystemData, wire::payload::kSystemData);
            PutField(std::span(sys).subspan(kHeader), wire::system_data::kSystemValue, o.systemWord);
            SendPacket(client, sys);
        }
        ++client.blocksSent;
        break;
    }
    case packet::kStreamOn: {
        qv::MutexLock lock(client.stateLock);
        client.streaming = true;
        // Counted even when the stream is already on: a repeated start renews the frame allowance
        // of streamLimit.
        ++client.streamStarts;
        client.wake.notify_all();
        break;
    }
    case packet::kStreamOff: {
        qv::MutexLock lock(m_lock);
        ++m_state.streamAcks;
    }
        StateChanged();
        // On the WZ line this packet is just counted and the frames go on; RV cameras stop
        // streaming on it.
        if (rv) {
            qv::MutexLock lock(client.stateLock);
            client.streaming = false;
        }
        break;
    case packet::kSetCamData: ApplySetting(client, packet); break;
    case packet::kFirmware: ReceiveFirmware(client, packet); break;
    case packet::kPalette: ReceivePalette(client, packet); break;
    case packet::kMac:
    case packet::kTempOffsetTable: SendPacket(client, AckOrNak(packet::kAck, packet.id, 0)); break;
    case packet::kSetEeprom:
        // Only a body of exactly the right length replaces the contents. That keeps m_eeprom at
        // its size, on which the copy in kGetEeprom depends.
        if (packet.bytes.size() == kHeader + wire::payload::kEeprom) {
            qv::MutexLock lock(m_lock);
            m_eeprom.assign(packet.bytes.begin() + kHeader, packet.bytes.end());
        }
        SendPacket(client, AckOrNak(packet::kAck, packet.id, 0));
        break;
    case packet::kGetEeprom: {
        auto p = Packet(packet::kEepromData, wire::payload::kEeprom);
        {
            qv::MutexLock lock(m_lock);
            std::memcpy(&p[kHeader], m_eeprom.data(), wire::payload::kEeprom);
        }
        SendPacket(client, p);
        break;
    }
    case packet::kReqSysData: {
        auto p = Packet(packet::kSystemData, wire::payload::kSystemData);
        for (std::size_t i = 0; i < wire::payload::kSystemData; ++i)
            p[kHeader + i] = static_cast<std::uint8_t>(i);
        PutField(std::span(p).subspan(kHeader), wire::system_data::kSystemValue, kSystemValue);
        SendPacket(client, p);
        break;
    }
    case packet::kReqTempTable: {
        for (std::uint16_t id : {packet::kTempTable, packet::kTempOffsetTable}) {
            auto p = Packet(id, wire::payload::kTempTable);
            // Adding the packet's id gives each of the two tables its own pattern, so a client
            // that mixes them up is found out.
            for (std::size_t i = 0; i < wire::payload::kTempTable; ++i)
                p[kHeader + i] = static_cast<std::uint8_t>(i + id);
            SendPacket(client, p);
        }
        break;
    }
    case packet::kReq162: {
        auto p = Packet(packet::kReply162, wire::payload::kReply162);
        PutField(std::span(p).subspan(kHeader), wire::reply162::kValue, kReply162Values[0]);
        PutField(std::span(p).subspan(kHeader), wire::reply162::kValue2, kReply162Values[1]);
        PutField(std::span(p).subspan(kHeader), wire::reply162::kValue3, kReply162Values[2]);
        SendPacket(client, p);
        break;
    }
    case packet::kUpdate: {
        auto p = Packet(packet::kUpdateData, wire::payload::kUpdateData);
        std::memcpy(&p[kHeader], &packet.bytes[kHeader],
                    std::min<std::size_t>(wire::payload::kUpdateData, packet.bytes.size() - kHeader));
        SendPacket(client, p);
        break;
    }
    case packet::kFpgaReg: {
        auto p = Packet(packet::kFpgaReg, wire::payload::kFpgaReg);
        // A shorter request is answered with a body of zeros instead of being read past its end.
        if (packet.bytes.size() >= kHeader + wire::payload::kFpgaReg)
            std::memcpy(&p[kHeader], &packet.bytes[kHeader], wire::payload::kFpgaReg);
        SendPacket(client, p);
        break;
    }
    default: SendPacket(client, AckOrNak(packet::kNak, packet.id, 1)); break;
    }
}

void Simulator::StreamClient(std::shared_ptr<Client> client) {
    // The time the next frame is due. It is advanced by whole frame periods below, so time spent
    // rendering and sending does not slow the rate.
    auto next = std::chrono::steady_clock::now();
    int sentOnConnection = 0;
    bool badMagicDone = false, unknownDone = false;
    for (;;) {
        {
            qv::MutexLock lock(client->stateLock);
            // Snapshot takes m_lock while stateLock is held here, which fixes the order of the
            // two: code that holds m_lock must not lock a client's stateLock, or two threads could
            // wait for each other.
            client->wake.wait(lock, [&]() QV_REQUIRES(client->stateLock) {
                return client->closed || (client->streaming && !Snapshot().silent);
            });
            if (client->closed)
                break;
        }
        const Options o = Snapshot();
        int width, height, rows;
        if (!FrameGeometry(o, width, height, rows)) {
            // A resolution code without a frame size: the camera announces it but streams nothing.
            qv::MutexLock lock(client->stateLock);
            client->wake.wait(lock, [&]() QV_REQUIRES(client->stateLock) { return client->closed; });
            break;
        }
        // The exchange reads and clears in one step, so a start that arrives at the same moment is
        // either counted now or left for the next round.
        if (client->streamStarts.exchange(0) > 0)
            client->framesSinceStreamOn = 0;
        if (o.streamLimit >= 0 && client->framesSinceStreamOn >= o.streamLimit) {
            // Done with this stream start: wait for the next one.
            qv::MutexLock lock(client->stateLock);
            client->wake.wait(lock, [&]() QV_REQUIRES(client->stateLock) {
                return client->closed || client->streamStarts.load() > 0;
            });
            if (client->closed)
                break;
            continue;
        }
        // 30 frames per second give a step of 33333 microseconds; the floor of 0.1 limits a step
        // to ten seconds and avoids dividing by zero. A streamer that has fallen behind, or has
        // just been idle, goes on from now and does not send the missed frames in a burst.
        next += std::chrono::microseconds(static_cast<long long>(1e6 / std::max(o.fps, 0.1)));
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now;
        {
            qv::MutexLock lock(client->stateLock);
            // Only closing cuts this wait short. A stream switched off meanwhile is noticed at the
            // top of the loop, so one more write can still follow the client's request to stop.
            client->wake.wait_until(lock, next, [&]() QV_REQUIRES(client->stateLock) { return client->closed; });
            if (client->closed)
                break;
        }
        const bool wz8 = o.image8 && o.model < wire::model::kRvBuiltin;
        auto makeFrame = [&]() {
            const std::uint32_t number = client->frameNumber++;
            // Prerendered frames are used in rotation, and the frame number in their telemetry is
            // their index, not the running `number`. The frames are rendered in Start alone, so
            // prerender has to be set before it.
            const auto frame = o.prerender > 0 ? m_prerendered[number % m_prerendered.size()] : RenderFrame(number);
            std::vector<std::uint8_t> p;
            if (wz8) {
                p = Packet(packet::kImage8, frame.size());
                for (std::size_t i = 0; i < frame.size(); ++i)
                    p[kHeader + i] = static_cast<std::uint8_t>(frame[i] >> 8);
            } else {
                p = Packet(packet::kFrame, frame.size() * 2);
                qvlink::ByteWriter pixels(p);
                pixels.Seek(kHeader);
                pixels.LE16s(frame);
            }
            {
                qv::MutexLock lock(m_lock);
                // Sixteen frames are enough for a test to compare with and keep a long run from
                // filling the memory.
                if (m_sentFrames.size() < 16)
                    m_sentFrames.push_back(frame);
            }
            return p;
        };

        if (o.closeAfterFrames >= 0 && sentOnConnection >= o.closeAfterFrames) {
            // Half a packet and then the end, to show a client a frame that breaks off. It writes
            // directly, so it has to take writeLock itself.
            if (o.closeMidFrame) {
                auto p = makeFrame();
                qv::MutexLock lock(client->writeLock);
                WriteFull(client->fd, p.data(), p.size() / 2);
            }
            ::shutdown(client->fd, SHUT_RDWR);
            break;
        }
        if (o.unknownPacketAfterFrames >= 0 && !unknownDone && sentOnConnection >= o.unknownPacketAfterFrames) {
            unknownDone = true;
            auto p = Packet(kUnknownPacketId, 10);
            std::memset(&p[kHeader], 0x5A, 10);
            SendPacket(*client, p);
        }
        if (o.badMagicAfterFrames >= 0 && !badMagicDone && sentOnConnection >= o.badMagicAfterFrames) {
            // A header-only packet with a wrong magic; the frames go on after it.
            badMagicDone = true;
            if (!SendPacket(*client, Packet(packet::kFrame, 0, 0xDEADBEEFu)))
                break;
            continue;
        }
        std::vector<std::uint8_t> out = makeFrame();
        if (o.coalesce) {
            // Two complete packets, each with its own frame number, go out in one write, so a
            // client may receive the end of one and the start of the next together.
            auto second = makeFrame();
            out.insert(out.end(), second.begin(), second.end());
            ++sentOnConnection;
            ++m_framesSent;
        }
        // Counted before the write: an answer to this frame can arrive before the write returns.
        ++client->framesSent;
        // The loop just ends here: noticing the lost connection and marking it closed is the
        // reader's part, and the descriptor stays open until Stop.
        if (!SendPacket(*client, out))
            break;
        ++sentOnConnection;
        ++m_framesSent;
        ++client->framesSinceStreamOn;
    }
}

} // namespace camsim
