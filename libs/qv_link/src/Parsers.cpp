/*
 * Reads the camera's packets from a socket through a staging buffer and sorts their contents into
 * the caller's records. GetIRImages2 and GetIRImages go through ReceivePacket, which reads one
 * header, looks up its id in the table of its road and lets that rule's handler read the payload
 * into the record. The camera information packet has to come before the frames, since its codes
 * give the frame size. The standalone readers at the end share ReadReply instead, which keeps its
 * own staging buffer and hands payloads to callbacks.
 */
#include "Parsers.h"

#include "CamDataRegistry.h"
#include "FrameCorrection.h"
#include "SocketComm.h"

#include "qv_link/QvByteReader.h"
#include "qv_link/QvLink.h"
#include "qv_link/QvLinkProtocol.h"

#include "platform/sys/DebugOutput.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <vector>

namespace qvlink {
namespace {

namespace packet = wire::packet;

constexpr std::uint32_t kMaxPayload = 4u * 1024 * 1024; // larger than any packet a camera sends

// The staging buffer and its counters: the record's, or a reader's own.
class Stream {
public:
    // The counters are copied in: a record passes on what its last call left staged, while a
    // reader with an empty buffer of its own passes zeros.
    Stream(IRF_SOCKET sock, std::uint8_t* staging, std::uint32_t pending, std::uint32_t offset, int timeoutMs)
        : m_sock(sock), m_staging(staging), m_pending(pending), m_offset(offset), m_timeoutMs(timeoutMs) {}

    // ReadExact gets the addresses of the stream's own counters, so the next read goes on where
    // this one stopped. The timeout is handed over anew with each call, so a packet read in
    // several parts has no single limit.
    [[nodiscard]] int Read(void* dest, std::uint32_t length) {
        return ReadExact(m_sock, static_cast<std::uint8_t*>(dest), length, m_staging, &m_pending, &m_offset,
                         m_timeoutMs);
    }

    // Reads and drops a payload, so the stream stays in step.
    [[nodiscard]] int Skip(std::uint32_t length) {
        // The dropped bytes pass through this buffer piece by piece: 10000 bytes are read as 4096,
        // 4096 and 1808.
        std::uint8_t chunk[4096];
        while (length > 0) {
            const std::uint32_t n = std::min<std::uint32_t>(length, sizeof chunk);
            const int r = Read(chunk, n);
            if (r != IRF_OK)
                return r;
            length -= n;
        }
        return IRF_OK;
    }

    std::uint32_t pending() const { return m_pending; }
    std::uint32_t offset() const { return m_offset; }

private:
    IRF_SOCKET m_sock;
    std::uint8_t* m_staging;
    std::uint32_t m_pending;
    std::uint32_t m_offset;
    int m_timeoutMs;
};

// Writes the stream's counters back into the record whatever way the call ends.
class RecordStream : public Stream {
public:
    // The stream works on copies of the record's counters, so the record's own are out of date
    // until the stream is destroyed. Code that runs while it lives must read through the stream
    // and leave the record's counters alone.
    RecordStream(IRF_SOCKET sock, IRF_IR_CAM_DATA_T* data, int timeoutMs)
        : Stream(sock, data->pStaging, data->stagingPending, data->stagingOffset, timeoutMs), m_data(data) {}
    ~RecordStream() {
        m_data->stagingPending = pending();
        m_data->stagingOffset = offset();
    }

private:
    IRF_IR_CAM_DATA_T* m_data;
};

// payload() holds only once total is known to cover the header: the subtraction is unsigned, so a
// total one byte too small would give 0xFFFFFFFF. That is why sane() tests the lower bound first.
struct Header {
    std::uint32_t magic;
    std::uint32_t total;
    std::uint16_t id;
    std::uint32_t payload() const { return total - wire::kHeaderSize; }
    bool sane() const { return total >= wire::kHeaderSize && total - wire::kHeaderSize <= kMaxPayload; }
};

// Takes the fields apart byte by byte as little-endian numbers and judges none of them; magic and
// total are for the caller to test. On a failed read the header stays as it was passed in.
int ReadHeader(Stream& stream, Header& header) {
    std::uint8_t raw[wire::kHeaderSize];
    const int r = stream.Read(raw, sizeof raw);
    if (r != IRF_OK)
        return r;
    ByteReader in(raw);
    header.magic = in.LE32At(wire::header::kFirstWord.offset);
    header.total = in.LE32At(wire::header::kTotal.offset);
    header.id = in.LE16At(wire::header::kId.offset);
    return IRF_OK;
}

// The result of sending the NAK is dropped, so the caller gets the magic error whether or not the
// NAK went out. The send goes through the caller's handle and may fill it when it was empty.
int RejectMagic(IRF_SOCKET sock, IRF_HANDLE* timer) {
    SendCameraMessage(sock, timer, _IRF_NAK, wire::kBadMagicNakValue1, wire::kBadMagicNakValue2);
    return IRF_PACKET_MAGIC_ERROR;
}

// Reads a short payload whole and keeps its first bytes.
int ReadSmall(Stream& stream, std::uint32_t length, std::uint8_t* keep, std::uint32_t keepSize) {
    // A payload of 10 bytes with room for 4 keeps 4 and skips 6. One of 2 bytes leaves the last 2
    // of keep untouched, so callers zero the buffer beforehand.
    const std::uint32_t n = std::min(length, keepSize);
    int r = stream.Read(keep, n);
    if (r != IRF_OK)
        return r;
    return stream.Skip(length - n);
}

// The two values of an ACK or NAK payload (zero where the payload was shorter).
struct AckValues {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
};

// Reads an ACK or NAK payload of any length and its two values.
int ReadAck(Stream& stream, std::uint32_t length, AckValues& values) {
    std::uint8_t raw[wire::payload::kAck] = {};
    const int r = ReadSmall(stream, length, raw, sizeof raw);
    // Decoded before the result is looked at, so after a failed read the values may be zero or
    // incomplete; callers use them only on IRF_OK.
    ByteReader in(raw);
    values.first = in.LE16At(wire::ack::kValue1.offset);
    values.second = in.LE16At(wire::ack::kValue2.offset);
    return r;
}

// Takes a fresh slot for the connection after an information packet; -1 when none is free.
int TakeConnectionSlot(IRF_SOCKET sock, IRF_IR_CAM_DATA_T* data) {
    const int index = RetakeSlot(SocketKey(sock), data->cameraInfo);
    // Runs before the index is judged, so AttachSlot is given a negative index too when no slot
    // was free.
    AttachSlot(data, index);
    return index < 0 ? IRF_HANDLE_ERROR : IRF_OK;
}

// A frame has one row more than its image: 640 by 480 would give 640 * 481 = 307840 pixels. Zero
// stands for an unknown resolution code, which the frame handlers answer with IRF_INVALID_MODEL.
std::uint32_t RvPixels(std::uint8_t resolutionCode) {
    int w = 0, h = 0;
    if (!RvImageSize(resolutionCode, w, h))
        return 0;
    return static_cast<std::uint32_t>(w) * (h + 1);
}

// Pixel count of a frame on the older road; 0 when the codes do not fit together.
std::uint32_t LegacyPixels(const IRF_CAMERA_INFO_T& info) {
    const std::uint8_t model = info.modelCode;
    // The model codes are tested in rising order, so each later test can take the lower ranges as
    // dealt with.
    if (model <= wire::model::kWzSmallLast) {
        if (info.resolutionCode != wire::model::kWzSmallResolution)
            return 0;
        // The count is in pixels, not bytes: for 76800 OnFrameOlder expects a payload of 153600
        // bytes and OnImage8 one of 76800.
        return info.tvSystem == 0 ? 76800u : info.tvSystem == 1 ? 110592u : 0u;
    }
    if (model < IRF_MODEL_RV_BUILTIN)
        return info.resolutionCode == wire::model::kWz640Resolution ? 307840u : 0u;
    return RvPixels(info.resolutionCode);
}

// A small WZ model's block into the common layout.
void RewriteWzInfo(IRF_CAMERA_INFO_T& block) {
    // The moves read from this copy because source and target lie in the same block; read in
    // place, a later move could pick up bytes that an earlier one had already replaced.
    std::uint8_t s[wire::info::kSize];
    std::memcpy(s, &block, sizeof s);
    std::uint8_t* d = reinterpret_cast<std::uint8_t*>(&block);
    for (const wire::info::Move& m : wire::info::kSmallModelMoves)
        std::memcpy(d + m.to, s + m.from, m.count);
    for (const wire::info::Move& m : wire::info::kSmallModelWidened)
        for (int i = 0; i < m.count; ++i) {
            // Each single byte becomes a 16-bit little-endian number: 7F turns into 7F 00.
            d[m.to + 2 * i] = s[m.from + i];
            d[m.to + 2 * i + 1] = 0;
        }
    // Tested after the moves, so the code is read from its place in the common layout.
    if (block.modelCode <= wire::model::kWzNoRangeLast) {
        constexpr wire::Field high = wire::info::kWzHighRange;
        d[high.offset] = static_cast<std::uint8_t>(wire::info::kSmallModelHighRange);
        d[high.offset + 1] = static_cast<std::uint8_t>(wire::info::kSmallModelHighRange >> 8);
        d[wire::info::kDynamicRange.offset] = 0;
    }
}

// ---- One packet of the receive parsers ----

// The main road (GetIRImages2) and the older one (GetIRImages) share every packet's parse; where they
// differ, the handler asks which road it is on.
enum class Road { Main, Older };

// Lives for one packet. The stream stands just behind the header when the handler starts, and a
// handler that returns IRF_OK has read exactly payload bytes; the next header is found only if
// that holds.
struct Parse {
    Road road;
    IRF_SOCKET sock;
    Stream& stream;
    IRF_IR_CAM_DATA_T* data;
    std::uint16_t id;
    std::uint32_t payload;
};

using Handler = int (*)(Parse&);

constexpr std::uint32_t kAnyLength = 0xFFFFFFFFu;   // the payload is read whatever its length
constexpr std::uint32_t kModelLength = 0xFFFFFFFEu; // the length follows from the camera's codes

// A fixed length is enforced by ReceivePacket before the handler runs. With kModelLength the
// handler itself must compare the payload with the size it works out, and with kAnyLength it must
// cope with short and long payloads.
struct PacketRule {
    std::uint16_t id;
    std::uint32_t length; // expected payload length, kAnyLength or kModelLength
    Handler handle;
};

int OnAck(Parse& p) {
    AckValues values;
    const int r = ReadAck(p.stream, p.payload, values);
    if (r != IRF_OK)
        return r;
    const bool ack = p.id == packet::kAck;
    // A shorter payload, which only the older road lets through, leaves the values of an earlier
    // answer in the record.
    if (p.payload >= wire::payload::kAck) {
        p.data->ackValue1 = values.first;
        p.data->ackValue2 = values.second;
    }
    p.data->packetKind = ack ? IRF_KIND_ACK : IRF_KIND_NAK;
    // A NAK that was read without trouble still ends in IRF_NAK, so the result alone tells the
    // caller that the camera refused.
    return ack ? IRF_OK : IRF_NAK;
}

void SmallFrameBuffer(const IRF_IR_CAM_DATA_T& data, std::uint32_t pixels) {
    DebugOut("Invalid raw data buffer size [%d:%d]\r\n", static_cast<int>(data.frameCapacity),
             static_cast<int>(pixels));
}

int OnFrameMain(Parse& p) {
    IRF_IR_CAM_DATA_T* data = p.data;
    const IRF_CAMERA_INFO_T& info = data->cameraInfo;
    if (info.modelCode < IRF_MODEL_RV_BUILTIN)
        return IRF_NOT_SUPPORTED_MODEL;
    // The size comes from the codes in the record, not from the packet, and the payload must match
    // it at two bytes a pixel before anything is read into the slot's buffer.
    const std::uint32_t pixels = RvPixels(info.resolutionCode);
    if (pixels == 0)
        return IRF_INVALID_MODEL;
    if (p.payload != pixels * 2)
        return IRF_PAYLOAD_SIZE_ERROR;
    IRF_CAM_DATA_SLOT_T* slot = RecordSlot(data);
    if (!slot)
        return IRF_HANDLE_ERROR;
    int r = p.stream.Read(slot->pReceive, p.payload);
    if (r != IRF_OK)
        return r;
    // The capacity is counted in pixels. It is tested after the read, so the frame is already off
    // the stream and the next call starts at the next header.
    if (data->frameCapacity < pixels)
        return IRF_SMALL_FRAME_BUFFER;
    // Copied before ApplyLevelOffset runs, so pLastFrame gets the frame as the camera sent it.
    std::memcpy(slot->pLastFrame, slot->pReceive, p.payload);
    const bool rv = info.modelCode >= IRF_MODEL_RV;
    if (rv && data->levelOffsetOn == 1 && (r = ApplyLevelOffset(*data, *slot, true)) != IRF_OK)
        return r;
    std::memcpy(data->pFrame, slot->pReceive, p.payload);
    // Smoothing is given the caller's frame and so has to follow the copy above, which would
    // overwrite whatever it writes there. Modes outside 1 to 3 hand the frame out unsmoothed.
    if (rv && data->smoothingMode >= 1 && data->smoothingMode <= 3 &&
        (r = ApplySmoothing(*data, *slot, data->pFrame)) != IRF_OK)
        return r;
    // Set last: after any earlier return the record still says IRF_KIND_NONE, which ReceivePacket
    // wrote at the start.
    data->packetKind = IRF_KIND_IMAGE;
    return IRF_OK;
}

int OnFrameOlder(Parse& p) {
    IRF_IR_CAM_DATA_T* data = p.data;
    const IRF_CAMERA_INFO_T& info = data->cameraInfo;
    const std::uint32_t pixels = LegacyPixels(info);
    if (pixels == 0)
        return IRF_INVALID_MODEL;
    if (p.payload != pixels * 2)
        return IRF_PAYLOAD_SIZE_ERROR;
    int r;
    // Models up to and including IRF_MODEL_RV_BUILTIN work without a slot; later ones need the
    // slot's buffers for the level offset and the mean.
    if (info.modelCode <= IRF_MODEL_RV_BUILTIN) {
        // Each thread keeps its own buffer from call to call, so frames of one size need no new
        // allocation. Reading here first takes the whole frame off the stream even when the
        // caller's buffer turns out too small.
        thread_local std::vector<std::uint16_t> frame;
        frame.resize(pixels);
        if ((r = p.stream.Read(frame.data(), p.payload)) != IRF_OK)
            return r;
        if (data->frameCapacity < pixels) {
            SmallFrameBuffer(*data, pixels);
            return IRF_SMALL_FRAME_BUFFER;
        }
        std::memcpy(data->pFrame, frame.data(), p.payload);
    } else {
        IRF_CAM_DATA_SLOT_T* slot = RecordSlot(data);
        if (!slot)
            return IRF_HANDLE_ERROR;
        if ((r = p.stream.Read(slot->pReceive, p.payload)) != IRF_OK)
            return r;
        if (data->levelOffsetOn == 1 && (r = ApplyLevelOffset(*data, *slot, false)) != IRF_OK)
            return r;
        if (data->frameCapacity < pixels) {
            SmallFrameBuffer(*data, pixels);
            return IRF_SMALL_FRAME_BUFFER;
        }
        std::memcpy(data->pFrame, slot->pReceive, p.payload);
        int w = 0, hgt = 0;
        // The result needs no test, because LegacyPixels has already turned away resolution codes
        // that RvImageSize does not know. The height is the image's own, without the extra row
        // that pixels includes.
        RvImageSize(info.resolutionCode, w, hgt);
        // Works on the slot's buffers alone: the caller's frame was filled before and stays
        // unsmoothed, and the mean goes to pSmoothed.
        Mean3x3(slot->pReceive, slot->pSmoothed, slot->pSum, w, hgt);
    }
    data->packetKind = IRF_KIND_IMAGE;
    return IRF_OK;
}

int OnImage8(Parse& p) {
    IRF_IR_CAM_DATA_T* data = p.data;
    const IRF_CAMERA_INFO_T& info = data->cameraInfo;
    int r;
    if (info.modelCode >= IRF_MODEL_RV_BUILTIN) {
        // The payload is dropped before the packet is refused, so the stream stays in step.
        if ((r = p.stream.Skip(p.payload)) != IRF_OK)
            return r;
        return IRF_NOT_SUPPORTED_PACKET;
    }
    const std::uint32_t pixels = LegacyPixels(info);
    if (pixels == 0)
        return IRF_INVALID_MODEL;
    if (p.payload != pixels)
        return IRF_PAYLOAD_SIZE_ERROR;
    thread_local std::vector<std::uint8_t> image;
    image.resize(pixels);
    if ((r = p.stream.Read(image.data(), p.payload)) != IRF_OK)
        return r;
    // The capacity counts 16-bit pixels and each holds two of these bytes, so an image of 76800
    // pixels needs a capacity of 38400. The wider type keeps the doubling from overflowing.
    if (static_cast<std::uint64_t>(data->frameCapacity) * 2 < pixels)
        return IRF_SMALL_FRAME_BUFFER;
    std::memcpy(data->pFrame, image.data(), pixels);
    data->packetKind = IRF_KIND_IMAGE_8BIT;
    return IRF_OK;
}

int OnCameraInfo(Parse& p) {
    IRF_IR_CAM_DATA_T* data = p.data;
    // Goes straight over the record's struct, so the information is replaced even when the model
    // is then refused.
    int r = p.stream.Read(&data->cameraInfo, p.payload);
    if (r != IRF_OK)
        return r;
    const std::uint8_t model = data->cameraInfo.modelCode;
    if (p.road == Road::Main) {
        if (model < IRF_MODEL_RV_BUILTIN)
            return IRF_NOT_SUPPORTED_MODEL;
        if ((r = TakeConnectionSlot(p.sock, data)) != IRF_OK)
            return r;
    } else if (model <= wire::model::kWzSmallLast) {
        // Done as soon as the block arrives, so the frame handlers find these models' codes in the
        // common layout.
        RewriteWzInfo(data->cameraInfo);
    } else if (model >= IRF_MODEL_RV && (r = TakeConnectionSlot(p.sock, data)) != IRF_OK) {
        return r;
    }
    data->packetKind = IRF_KIND_CAMERA_INFO;
    return IRF_OK;
}

// The value is stored only when the payload reaches its last byte; a shorter one leaves the
// record's old value but still counts as system data.
int OnSystemData(Parse& p) {
    constexpr wire::Field value = wire::system_data::kSystemValue;
    std::uint8_t body[value.end()] = {};
    const int r = ReadSmall(p.stream, p.payload, body, sizeof body);
    if (r != IRF_OK)
        return r;
    if (p.payload >= value.end())
        p.data->systemValue = ByteReader(body).LE32At(value.offset);
    p.data->packetKind = IRF_KIND_SYSTEM_DATA;
    return IRF_OK;
}

int OnReply162(Parse& p) {
    std::uint8_t body[wire::payload::kReply162];
    // Reads the size of the body, not p.payload; both tables hold this packet to that same length,
    // so nothing is left over.
    const int r = p.stream.Read(body, sizeof body);
    if (r != IRF_OK)
        return r;
    ByteReader in(body);
    p.data->reply162Value = in.LE32At(wire::reply162::kValue.offset);
    p.data->reply162Value2 = in.LE16At(wire::reply162::kValue2.offset);
    p.data->reply162Value3 = in.LE16At(wire::reply162::kValue3.offset);
    p.data->packetKind = IRF_KIND_REPLY_162;
    return IRF_OK;
}

// What each road accepts: the main road holds every payload to its exact length, the older one reads
// acknowledgements and system data whatever their length and knows the WZ 8-bit image.
constexpr PacketRule kMainRoad[] = {
    {packet::kAck, wire::payload::kAck, OnAck},
    {packet::kNak, wire::payload::kAck, OnAck},
    {packet::kFrame, kModelLength, OnFrameMain},
    {packet::kCamData, wire::payload::kCamData, OnCameraInfo},
    {packet::kSystemData, wire::payload::kSystemData, OnSystemData},
    {packet::kReply162, wire::payload::kReply162, OnReply162},
};
constexpr PacketRule kOlderRoad[] = {
    {packet::kAck, kAnyLength, OnAck},
    {packet::kNak, kAnyLength, OnAck},
    {packet::kFrame, kModelLength, OnFrameOlder},
    {packet::kImage8, kModelLength, OnImage8},
    {packet::kCamData, wire::payload::kCamData, OnCameraInfo},
    {packet::kSystemData, kAnyLength, OnSystemData},
    {packet::kReply162, wire::payload::kReply162, OnReply162},
};
// OnCameraInfo reads the payload directly over this struct, so a field or padding that changes its
// size must stop the build.
static_assert(sizeof(IRF_CAMERA_INFO_T) == wire::payload::kCamData);

template <std::size_t N>
const PacketRule* FindRule(const PacketRule (&rules)[N], std::uint16_t id) {
    for (const PacketRule& rule : rules)
        if (rule.id == id)
            return &rule;
    return nullptr;
}

// Reads one packet into the record on either road.
IRF_RESULT_T ReceivePacket(Road road, IRF_SOCKET sock, IRF_HANDLE* timer, IRF_IR_CAM_DATA_T* data, int timeoutMs) {
    if (!data || !timer)
        return IRF_INVALID_ARGUMENT;
    // Cleared before the buffers are checked, so a failed call does not show the kind of an
    // earlier packet.
    data->packetKind = IRF_KIND_NONE;
    if (!data->pFrame || !data->pStaging)
        return IRF_BUFFER_ALLOCATION_ERROR;
    // Made only after the checks, as it takes over the record's staging buffer. From here on each
    // return writes the counters back through its destructor.
    RecordStream stream(sock, data, timeoutMs);
    Header h{};
    int r = ReadHeader(stream, h);
    if (r != IRF_OK)
        return static_cast<IRF_RESULT_T>(r);
    if (h.magic != IRF_PACKET_MAGIC)
        return static_cast<IRF_RESULT_T>(RejectMagic(sock, timer));
    // The main road lets an oversized length through to the packet's own length check.
    if (road == Road::Main ? h.total < wire::kHeaderSize : !h.sane())
        return IRF_PAYLOAD_SIZE_ERROR;
    const PacketRule* rule = road == Road::Main ? FindRule(kMainRoad, h.id) : FindRule(kOlderRoad, h.id);
    if (!rule) {
        if (road == Road::Older)
            DebugOut("Not support packet type [%04X]\r\n", h.id);
        // Step over the payload so the next call starts at the next header.
        if (h.sane() && (r = stream.Skip(h.payload())) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        return IRF_NOT_SUPPORTED_PACKET;
    }
    // The two marks are not lengths and must be left out of the comparison; their handlers deal
    // with the length themselves.
    if (rule->length != kAnyLength && rule->length != kModelLength && h.payload() != rule->length)
        return IRF_PAYLOAD_SIZE_ERROR;
    Parse parse{road, sock, stream, data, h.id, h.payload()};
    return static_cast<IRF_RESULT_T>(rule->handle(parse));
}

} // namespace

// Text beyond 255 characters is cut off, as vsnprintf keeps the last byte for the terminating
// zero. The arguments must match the format, as with printf.
void DebugOut(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    platform::DebugOutput(text);
}

IRF_RESULT_T GetIRImages2(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_IR_CAM_DATA_T* data, int timeoutMs) {
    return ReceivePacket(Road::Main, sock, timer, data, timeoutMs);
}

} // namespace qvlink

using namespace qvlink;

QVLINK_API IRF_RESULT_T QVSDK_GetIRImages(void* socket, void** timer, IRF_IR_CAM_DATA_T* data) {
    return GetIRImages2(reinterpret_cast<std::intptr_t>(socket), timer, data);
}

QVLINK_API IRF_RESULT_T GetIRImages(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_IR_CAM_DATA_T* data) {
    return qvlink::ReceivePacket(Road::Older, sock, timer, data, -1);
}

// Standalone reply readers: each reads through a staging buffer of its own.
namespace {

// A reply handler's answer that asks for the next packet instead of ending the read.
constexpr int kReadNext = 0x7FFF'FFFF;

// Reads one reply: a NAK (known before the magic is checked) or an ACK gives its values to onAck; a
// packet whose id is in ids gives its payload to onReply, which returns the result or kReadNext;
// anything else is stepped over and returns otherResult.
template <typename OnAck, typename OnReply>
IRF_RESULT_T ReadReply(IRF_SOCKET sock, IRF_HANDLE* timer, bool nakOnBadMagic, std::initializer_list<std::uint16_t> ids,
                       OnAck onAck, OnReply onReply, IRF_RESULT_T otherResult) {
    // Belongs to this call and starts out empty; the bytes that a record holds staged for
    // ReceivePacket are not seen here.
    std::uint8_t staging[IRF_STAGING_SIZE];
    Stream stream(sock, staging, 0, 0, -1);
    for (;;) {
        Header h{};
        int r = ReadHeader(stream, h);
        if (r != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        // sane() is needed although the magic is not yet checked, because the payload length is
        // about to be used. A NAK with a wrong magic therefore still delivers its values.
        if (h.id == packet::kNak && h.sane()) {
            AckValues values;
            if ((r = ReadAck(stream, h.payload(), values)) != IRF_OK)
                return static_cast<IRF_RESULT_T>(r);
            onAck(values, false);
            return IRF_NAK;
        }
        if (h.magic != IRF_PACKET_MAGIC)
            return static_cast<IRF_RESULT_T>(nakOnBadMagic ? RejectMagic(sock, timer) : int{IRF_PACKET_MAGIC_ERROR});
        if (!h.sane())
            return IRF_PAYLOAD_SIZE_ERROR;
        // An ACK ends the read with IRF_OK even if the wanted packet has not come, so callers must
        // look at the output's kind to know whether data arrived.
        if (h.id == packet::kAck) {
            AckValues values;
            r = ReadAck(stream, h.payload(), values);
            if (r == IRF_OK)
                onAck(values, true);
            return static_cast<IRF_RESULT_T>(r);
        }
        // One unexpected packet ends the call; the loop goes round again only when onReply asks
        // for it.
        if (std::find(ids.begin(), ids.end(), h.id) == ids.end()) {
            if ((r = stream.Skip(h.payload())) != IRF_OK)
                return static_cast<IRF_RESULT_T>(r);
            return otherResult;
        }
        // sane() has limited the length, so this never allocates more than kMaxPayload bytes.
        std::vector<std::uint8_t> payload(h.payload());
        if ((r = stream.Read(payload.data(), h.payload())) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        const int result = onReply(h.id, std::span<const std::uint8_t>(payload));
        if (result != kReadNext)
            return static_cast<IRF_RESULT_T>(result);
    }
}

// Copies the first bytes of a payload into a fixed field, the rest of the field left as it was.
template <std::size_t N>
void CopyPrefix(std::uint8_t (&to)[N], std::span<const std::uint8_t> from) {
    // Ten bytes into a field of sixteen leave its last six as they were; twenty bytes are cut to
    // sixteen.
    std::memcpy(to, from.data(), std::min(from.size(), N));
}

// An output record's two acknowledgement fields.
template <typename Out>
auto StoreAckIn(Out* out) {
    // The pointer is captured by value, so the callback outlives this function, but the record it
    // points to must last as long as the read.
    return [out](const AckValues& v, bool) {
        out->ackValue1 = v.first;
        out->ackValue2 = v.second;
    };
}

} // namespace

// IRF_OK alone does not mean data: an ACK or a packet of another kind gives it too, with kind
// still IRF_KIND_NONE.
QVLINK_API IRF_RESULT_T GetCamSysData(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_SYS_DATA_T* out) {
    if (!out)
        return IRF_INVALID_ARGUMENT;
    out->kind = IRF_KIND_NONE;
    return ReadReply(
        sock, timer, true, {packet::kSystemData}, StoreAckIn(out),
        [&](std::uint16_t, std::span<const std::uint8_t> p) {
            CopyPrefix(out->payload, p);
            out->kind = IRF_KIND_SYSTEM_DATA;
            return int{IRF_OK};
        },
        IRF_OK);
}

// Gathers two packets in one call. kTempTable fills table55 and asks for the next packet, and
// kTempOffsetTable fills table56 and ends the read. If an ACK comes between them, the call ends
// with IRF_OK and kind already set, though table56 was not filled.
QVLINK_API IRF_RESULT_T GetCamTempTable(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_TEMP_TABLE_DATA_T* out) {
    if (!out)
        return IRF_INVALID_ARGUMENT;
    out->kind = IRF_KIND_NONE;
    return ReadReply(
        sock, timer, true, {packet::kTempTable, packet::kTempOffsetTable}, StoreAckIn(out),
        [&](std::uint16_t id, std::span<const std::uint8_t> p) {
            const bool first = id == packet::kTempTable;
            CopyPrefix(first ? out->table55 : out->table56, p);
            out->kind = IRF_KIND_TEMP_TABLE;
            return first ? kReadNext : int{IRF_OK};
        },
        IRF_OK);
}

QVLINK_API IRF_RESULT_T GetUpdateData(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_UPDATE_DATA_T* out) {
    if (!out)
        return IRF_INVALID_ARGUMENT;
    out->kind = IRF_KIND_NONE;
    return ReadReply(
        sock, timer, true, {packet::kUpdateData},
        [out](const AckValues& v, bool ack) {
            // StoreAckIn keeps the values but ignores which answer it was, so the kind is added
            // here and tells an ACK apart from update data, both of which return IRF_OK.
            StoreAckIn(out)(v, ack);
            out->kind = ack ? IRF_KIND_ACK : IRF_KIND_NAK;
        },
        [&](std::uint16_t, std::span<const std::uint8_t> p) {
            CopyPrefix(out->data, p);
            out->kind = IRF_KIND_UPDATE_DATA;
            return int{IRF_OK};
        },
        IRF_NOT_SUPPORTED_PACKET);
}

QVLINK_API IRF_RESULT_T GetFpgaRegData(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_FPGA_REG_DATA_T* out) {
    if (!out)
        return IRF_INVALID_ARGUMENT;
    out->kind = IRF_KIND_NONE;
    return ReadReply(
        sock, timer, true, {packet::kFpgaReg}, StoreAckIn(out),
        [&](std::uint16_t, std::span<const std::uint8_t> p) {
            // Goes through a zeroed buffer so that a short payload leaves zeros in the rest of the
            // registers; copied directly, they would keep their old contents.
            std::uint8_t bytes[wire::payload::kFpgaReg] = {};
            CopyPrefix(bytes, p);
            std::memcpy(&out->data, bytes, sizeof bytes);
            out->kind = IRF_KIND_FPGA_DATA;
            return int{IRF_OK};
        },
        IRF_NOT_SUPPORTED_PACKET);
}

// The handle is not used: without one, and with nakOnBadMagic false, a wrong magic is reported but
// not answered. The output must have room for wire::payload::kEeprom bytes and is written only
// when the payload has exactly that size. The values of an ACK or NAK are dropped, so only the
// result shows them.
QVLINK_API IRF_RESULT_T RecvEEPROM(IRF_SOCKET sock, IRF_HANDLE, std::uint8_t* out) {
    if (!out)
        return IRF_BUFFER_ALLOCATION_ERROR;
    return ReadReply(
        sock, nullptr, false, {packet::kEepromData}, [](const AckValues&, bool) {},
        [&](std::uint16_t, std::span<const std::uint8_t> p) {
            if (p.size() != wire::payload::kEeprom)
                return int{IRF_PAYLOAD_SIZE_ERROR};
            std::memcpy(out, p.data(), p.size());
            return int{IRF_OK};
        },
        IRF_NOT_SUPPORTED_PACKET);
}
