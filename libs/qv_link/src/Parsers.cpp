#include "Parsers.h"

#include "CamDataRegistry.h"
#include "FrameCorrection.h"
#include "SocketComm.h"

#include "qv_link/QvLink.h"

#include "platform/sys/DebugOutput.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qvlink {
namespace {

constexpr std::uint32_t kMaxPayload = 4u * 1024 * 1024; // larger than any packet a camera sends
constexpr std::uint16_t kIdAck = 6;
constexpr std::uint16_t kIdNak = 21;
constexpr std::uint16_t kIdFrame = 35;
constexpr std::uint16_t kIdCameraInfo = 37;
constexpr std::uint16_t kIdSystemData = 48;
constexpr std::uint16_t kIdImage8 = 53;
constexpr std::uint16_t kIdReply162 = 162;

std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The staging buffer and its counters: the record's, or a reader's own.
class Stream {
public:
    Stream(IRF_SOCKET sock, std::uint8_t* staging, std::uint32_t pending, std::uint32_t offset, int timeoutMs)
        : m_sock(sock), m_staging(staging), m_pending(pending), m_offset(offset), m_timeoutMs(timeoutMs) {}

    [[nodiscard]] int Read(void* dest, std::uint32_t length) {
        return ReadExact(m_sock, static_cast<std::uint8_t*>(dest), length, m_staging, &m_pending, &m_offset,
                         m_timeoutMs);
    }

    // Reads and drops a payload, so the stream stays in step.
    [[nodiscard]] int Skip(std::uint32_t length) {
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
    RecordStream(IRF_SOCKET sock, IRF_IR_CAM_DATA_T* data, int timeoutMs)
        : Stream(sock, data->pStaging, data->stagingPending, data->stagingOffset, timeoutMs), m_data(data) {}
    ~RecordStream() {
        m_data->stagingPending = pending();
        m_data->stagingOffset = offset();
    }

private:
    IRF_IR_CAM_DATA_T* m_data;
};

struct Header {
    std::uint32_t magic;
    std::uint32_t total;
    std::uint16_t id;
    std::uint32_t payload() const { return total - 16; }
    bool sane() const { return total >= 16 && total - 16 <= kMaxPayload; }
};

int ReadHeader(Stream& stream, Header& header) {
    std::uint8_t raw[16];
    const int r = stream.Read(raw, sizeof raw);
    if (r != IRF_OK)
        return r;
    header.magic = U32(raw);
    header.total = U32(raw + 4);
    header.id = U16(raw + 8);
    return IRF_OK;
}

int RejectMagic(IRF_SOCKET sock, IRF_HANDLE* timer) {
    SendCameraMessage(sock, timer, 1, 35, 1);
    return IRF_PACKET_MAGIC_ERROR;
}

// Reads a short payload whole and keeps its first bytes.
int ReadSmall(Stream& stream, std::uint32_t length, std::uint8_t* keep, std::uint32_t keepSize) {
    const std::uint32_t n = std::min(length, keepSize);
    int r = stream.Read(keep, n);
    if (r != IRF_OK)
        return r;
    return stream.Skip(length - n);
}

void StoreAck(IRF_IR_CAM_DATA_T* data, const std::uint8_t* values) {
    data->ackValue1 = U16(values);
    data->ackValue2 = U16(values + 2);
}

// Takes a fresh slot for the connection after an information packet; -1 when none is free.
int TakeConnectionSlot(IRF_SOCKET sock, IRF_IR_CAM_DATA_T* data) {
    ReleaseSlot(SocketKey(sock));
    const int index = TakeSlot(SocketKey(sock), data->cameraInfo);
    AttachSlot(data, index);
    return index < 0 ? IRF_HANDLE_ERROR : IRF_OK;
}

IRF_CAM_DATA_SLOT_T* RecordSlot(const IRF_IR_CAM_DATA_T* data) {
    IRF_CAM_DATA_SLOT_T* slot = SlotAt(data->slotIndex);
    return slot && slot == data->pSlot ? slot : nullptr;
}

std::uint32_t RvPixels(std::uint8_t resolutionCode) {
    int w = 0, h = 0;
    if (!RvImageSize(resolutionCode, w, h))
        return 0;
    return static_cast<std::uint32_t>(w) * (h + 1);
}

// Pixel count of a frame on the older road; 0 when the codes do not fit together.
std::uint32_t LegacyPixels(const IRF_CAMERA_INFO_T& info) {
    const std::uint8_t model = info.modelCode;
    if (model <= 16) {
        if (info.resolutionCode != 0)
            return 0;
        return info.tvSystem == 0 ? 76800u : info.tvSystem == 1 ? 110592u : 0u;
    }
    if (model < IRF_MODEL_RV_BUILTIN)
        return info.resolutionCode == 1 ? 307840u : 0u;
    return RvPixels(info.resolutionCode);
}

void RewriteWzInfo(IRF_CAMERA_INFO_T& block) {
    std::uint8_t s[512];
    std::memcpy(s, &block, sizeof s);
    std::uint8_t* d = reinterpret_cast<std::uint8_t*>(&block);
    auto widen = [&](int at, int from) {
        d[at] = s[from];
        d[at + 1] = 0;
    };
    d[5] = s[0];
    d[6] = s[11];
    d[7] = s[52];
    std::memcpy(d + 8, s + 5, 2);
    std::memcpy(d + 10, s + 7, 4);
    std::memcpy(d + 14, s + 12, 16);
    std::memcpy(d + 31, s + 28, 24);
    std::memcpy(d + 55, s + 53, 7);
    d[62] = s[60];
    for (int i = 0; i < 4; ++i)
        widen(63 + 2 * i, 61 + i);
    d[71] = s[65];
    for (int i = 0; i < 4; ++i)
        widen(72 + 2 * i, 66 + i);
    if (block.modelCode <= 10) {
        d[128] = 0x00;
        d[129] = 0x01;
        d[7] = 0;
    }
}

} // namespace

void DebugOut(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    platform::DebugOutput(text);
}

IRF_RESULT_T GetIRImages2(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_IR_CAM_DATA_T* data, int timeoutMs) {
    if (!data || !timer)
        return IRF_INVALID_ARGUMENT;
    data->packetKind = IRF_KIND_NONE;
    if (!data->pFrame || !data->pStaging)
        return IRF_BUFFER_ALLOCATION_ERROR;
    RecordStream stream(sock, data, timeoutMs);
    Header h{};
    int r = ReadHeader(stream, h);
    if (r != IRF_OK)
        return static_cast<IRF_RESULT_T>(r);
    if (h.magic != IRF_PACKET_MAGIC)
        return static_cast<IRF_RESULT_T>(RejectMagic(sock, timer));
    if (h.total < 16)
        return IRF_PAYLOAD_SIZE_ERROR;
    const std::uint32_t payload = h.payload();
    const IRF_CAMERA_INFO_T& info = data->cameraInfo;

    switch (h.id) {
    case kIdAck:
    case kIdNak: {
        if (payload != 4)
            return IRF_PAYLOAD_SIZE_ERROR;
        std::uint8_t values[4];
        if ((r = stream.Read(values, 4)) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        StoreAck(data, values);
        data->packetKind = h.id == kIdAck ? IRF_KIND_ACK : IRF_KIND_NAK;
        return h.id == kIdAck ? IRF_OK : IRF_NAK;
    }
    case kIdFrame: {
        if (info.modelCode < IRF_MODEL_RV_BUILTIN)
            return IRF_NOT_SUPPORTED_MODEL;
        const std::uint32_t pixels = RvPixels(info.resolutionCode);
        if (pixels == 0)
            return IRF_INVALID_MODEL;
        if (payload != pixels * 2)
            return IRF_PAYLOAD_SIZE_ERROR;
        IRF_CAM_DATA_SLOT_T* slot = RecordSlot(data);
        if (!slot)
            return IRF_HANDLE_ERROR;
        if ((r = stream.Read(slot->pReceive, payload)) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        if (data->frameCapacity < pixels)
            return IRF_SMALL_FRAME_BUFFER;
        std::memcpy(slot->pLastFrame, slot->pReceive, payload);
        const bool rv = info.modelCode >= IRF_MODEL_RV;
        if (rv && data->levelOffsetOn == 1) {
            r = ApplyLevelOffset(*data, *slot, true);
            if (r != IRF_OK)
                return static_cast<IRF_RESULT_T>(r);
        }
        std::memcpy(data->pFrame, slot->pReceive, payload);
        if (rv && data->smoothingMode >= 1 && data->smoothingMode <= 3) {
            r = ApplySmoothing(*data, *slot, data->pFrame);
            if (r != IRF_OK)
                return static_cast<IRF_RESULT_T>(r);
        }
        data->packetKind = IRF_KIND_IMAGE;
        return IRF_OK;
    }
    case kIdCameraInfo: {
        if (payload != sizeof(IRF_CAMERA_INFO_T))
            return IRF_PAYLOAD_SIZE_ERROR;
        if ((r = stream.Read(&data->cameraInfo, payload)) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        if (data->cameraInfo.modelCode < IRF_MODEL_RV_BUILTIN)
            return IRF_NOT_SUPPORTED_MODEL;
        if ((r = TakeConnectionSlot(sock, data)) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        data->packetKind = IRF_KIND_CAMERA_INFO;
        return IRF_OK;
    }
    case kIdSystemData: {
        if (payload != 64)
            return IRF_PAYLOAD_SIZE_ERROR;
        std::uint8_t body[64];
        if ((r = stream.Read(body, 64)) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        data->systemValue = U32(body + 6);
        data->packetKind = IRF_KIND_SYSTEM_DATA;
        return IRF_OK;
    }
    case kIdReply162: {
        if (payload != 24)
            return IRF_PAYLOAD_SIZE_ERROR;
        std::uint8_t body[24];
        if ((r = stream.Read(body, 24)) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        data->reply162Value = U32(body);
        data->reply162Value2 = U16(body + 4);
        data->reply162Value3 = U16(body + 6);
        data->packetKind = IRF_KIND_REPLY_162;
        return IRF_OK;
    }
    default:
        // Step over the payload so the next call starts at the next header.
        if (h.sane() && (r = stream.Skip(payload)) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        return IRF_NOT_SUPPORTED_PACKET;
    }
}

} // namespace qvlink

using namespace qvlink;

QVLINK_API IRF_RESULT_T QVSDK_GetIRImages(void* socket, void** timer, IRF_IR_CAM_DATA_T* data) {
    return GetIRImages2(reinterpret_cast<std::intptr_t>(socket), timer, data);
}

QVLINK_API IRF_RESULT_T GetIRImages(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_IR_CAM_DATA_T* data) {
    if (!data || !timer)
        return IRF_INVALID_ARGUMENT;
    data->packetKind = IRF_KIND_NONE;
    if (!data->pFrame || !data->pStaging)
        return IRF_BUFFER_ALLOCATION_ERROR;
    RecordStream stream(sock, data, -1);
    Header h{};
    int r = ReadHeader(stream, h);
    if (r != IRF_OK)
        return static_cast<IRF_RESULT_T>(r);
    if (h.magic != IRF_PACKET_MAGIC)
        return static_cast<IRF_RESULT_T>(RejectMagic(sock, timer));
    if (!h.sane())
        return IRF_PAYLOAD_SIZE_ERROR;
    const std::uint32_t payload = h.payload();
    const IRF_CAMERA_INFO_T& info = data->cameraInfo;

    switch (h.id) {
    case kIdAck:
    case kIdNak: {
        std::uint8_t values[4] = {};
        if ((r = ReadSmall(stream, payload, values, 4)) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        if (payload >= 4)
            StoreAck(data, values);
        data->packetKind = h.id == kIdAck ? IRF_KIND_ACK : IRF_KIND_NAK;
        return h.id == kIdAck ? IRF_OK : IRF_NAK;
    }
    case kIdFrame: {
        const std::uint32_t pixels = LegacyPixels(info);
        if (pixels == 0)
            return IRF_INVALID_MODEL;
        if (payload != pixels * 2)
            return IRF_PAYLOAD_SIZE_ERROR;
        if (info.modelCode <= IRF_MODEL_RV_BUILTIN) {
            thread_local std::vector<std::uint16_t> frame;
            frame.resize(pixels);
            if ((r = stream.Read(frame.data(), payload)) != IRF_OK)
                return static_cast<IRF_RESULT_T>(r);
            if (data->frameCapacity < pixels) {
                DebugOut("Invalid raw data buffer size [%d:%d]\r\n", static_cast<int>(data->frameCapacity),
                         static_cast<int>(pixels));
                return IRF_SMALL_FRAME_BUFFER;
            }
            std::memcpy(data->pFrame, frame.data(), payload);
        } else {
            IRF_CAM_DATA_SLOT_T* slot = RecordSlot(data);
            if (!slot)
                return IRF_HANDLE_ERROR;
            if ((r = stream.Read(slot->pReceive, payload)) != IRF_OK)
                return static_cast<IRF_RESULT_T>(r);
            if (data->levelOffsetOn == 1 && (r = ApplyLevelOffset(*data, *slot, false)) != IRF_OK)
                return static_cast<IRF_RESULT_T>(r);
            if (data->frameCapacity < pixels) {
                DebugOut("Invalid raw data buffer size [%d:%d]\r\n", static_cast<int>(data->frameCapacity),
                         static_cast<int>(pixels));
                return IRF_SMALL_FRAME_BUFFER;
            }
            std::memcpy(data->pFrame, slot->pReceive, payload);
            int w = 0, hgt = 0;
            RvImageSize(info.resolutionCode, w, hgt);
            Mean3x3(slot->pReceive, slot->pSmoothed, slot->pSum, w, hgt);
        }
        data->packetKind = IRF_KIND_IMAGE;
        return IRF_OK;
    }
    case kIdImage8: {
        if (info.modelCode >= IRF_MODEL_RV_BUILTIN) {
            if ((r = stream.Skip(payload)) != IRF_OK)
                return static_cast<IRF_RESULT_T>(r);
            return IRF_NOT_SUPPORTED_PACKET;
        }
        const std::uint32_t pixels = LegacyPixels(info);
        if (pixels == 0)
            return IRF_INVALID_MODEL;
        if (payload != pixels)
            return IRF_PAYLOAD_SIZE_ERROR;
        thread_local std::vector<std::uint8_t> image;
        image.resize(pixels);
        if ((r = stream.Read(image.data(), payload)) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        if (static_cast<std::uint64_t>(data->frameCapacity) * 2 < pixels)
            return IRF_SMALL_FRAME_BUFFER;
        std::memcpy(data->pFrame, image.data(), pixels);
        data->packetKind = IRF_KIND_IMAGE_8BIT;
        return IRF_OK;
    }
    case kIdCameraInfo: {
        if (payload != sizeof(IRF_CAMERA_INFO_T))
            return IRF_PAYLOAD_SIZE_ERROR;
        if ((r = stream.Read(&data->cameraInfo, payload)) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        if (data->cameraInfo.modelCode <= 16)
            RewriteWzInfo(data->cameraInfo);
        else if (data->cameraInfo.modelCode >= IRF_MODEL_RV && (r = TakeConnectionSlot(sock, data)) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        data->packetKind = IRF_KIND_CAMERA_INFO;
        return IRF_OK;
    }
    case kIdSystemData: {
        std::uint8_t body[10] = {};
        if ((r = ReadSmall(stream, payload, body, sizeof body)) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        if (payload >= 10)
            data->systemValue = U32(body + 6);
        data->packetKind = IRF_KIND_SYSTEM_DATA;
        return IRF_OK;
    }
    case kIdReply162: {
        if (payload != 24)
            return IRF_PAYLOAD_SIZE_ERROR;
        std::uint8_t body[24];
        if ((r = stream.Read(body, 24)) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        data->reply162Value = U32(body);
        data->reply162Value2 = U16(body + 4);
        data->reply162Value3 = U16(body + 6);
        data->packetKind = IRF_KIND_REPLY_162;
        return IRF_OK;
    }
    default:
        DebugOut("Not support packet type [%04X]\r\n", h.id);
        if ((r = stream.Skip(payload)) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        return IRF_NOT_SUPPORTED_PACKET;
    }
}

// Standalone reply readers: each reads through a staging buffer of its own.
namespace {

enum class ReplyStep { Done, Next };

template <typename OnAck, typename OnOwn>
IRF_RESULT_T ReadReply(IRF_SOCKET sock, IRF_HANDLE* timer, bool nakOnBadMagic, OnAck onAck, OnOwn onOwn,
                       IRF_RESULT_T otherResult) {
    std::uint8_t staging[IRF_STAGING_SIZE];
    Stream stream(sock, staging, 0, 0, -1);
    for (;;) {
        Header h{};
        int r = ReadHeader(stream, h);
        if (r != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        if (h.id == kIdNak && h.sane()) {
            std::uint8_t values[4] = {};
            if ((r = ReadSmall(stream, h.payload(), values, 4)) != IRF_OK)
                return static_cast<IRF_RESULT_T>(r);
            onAck(values, false);
            return IRF_NAK;
        }
        if (h.magic != IRF_PACKET_MAGIC)
            return static_cast<IRF_RESULT_T>(nakOnBadMagic ? RejectMagic(sock, timer) : int{IRF_PACKET_MAGIC_ERROR});
        if (!h.sane())
            return IRF_PAYLOAD_SIZE_ERROR;
        if (h.id == kIdAck) {
            std::uint8_t values[4] = {};
            if ((r = ReadSmall(stream, h.payload(), values, 4)) != IRF_OK)
                return static_cast<IRF_RESULT_T>(r);
            onAck(values, true);
            return static_cast<IRF_RESULT_T>(r);
        }
        std::vector<std::uint8_t> payload(h.payload());
        ReplyStep step = ReplyStep::Done;
        int result = IRF_OK;
        if (onOwn(h.id, nullptr, 0, step, result)) {
            if ((r = stream.Read(payload.data(), h.payload())) != IRF_OK)
                return static_cast<IRF_RESULT_T>(r);
            onOwn(h.id, payload.data(), h.payload(), step, result);
            if (step == ReplyStep::Next)
                continue;
            return static_cast<IRF_RESULT_T>(result);
        }
        if ((r = stream.Skip(h.payload())) != IRF_OK)
            return static_cast<IRF_RESULT_T>(r);
        return otherResult;
    }
}

} // namespace

QVLINK_API IRF_RESULT_T GetCamSysData(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_SYS_DATA_T* out) {
    if (!out)
        return IRF_INVALID_ARGUMENT;
    out->kind = IRF_KIND_NONE;
    return ReadReply(
        sock, timer, true,
        [&](const std::uint8_t* v, bool) {
            out->ackValue1 = U16(v);
            out->ackValue2 = U16(v + 2);
        },
        [&](std::uint16_t id, const std::uint8_t* p, std::uint32_t n, ReplyStep&, int&) {
            if (id != kIdSystemData)
                return false;
            if (p) {
                std::memcpy(out->payload, p, std::min<std::uint32_t>(n, sizeof out->payload));
                out->kind = IRF_KIND_SYSTEM_DATA;
            }
            return true;
        },
        IRF_OK);
}

QVLINK_API IRF_RESULT_T GetCamTempTable(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_TEMP_TABLE_DATA_T* out) {
    if (!out)
        return IRF_INVALID_ARGUMENT;
    out->kind = IRF_KIND_NONE;
    return ReadReply(
        sock, timer, true,
        [&](const std::uint8_t* v, bool) {
            out->ackValue1 = U16(v);
            out->ackValue2 = U16(v + 2);
        },
        [&](std::uint16_t id, const std::uint8_t* p, std::uint32_t n, ReplyStep& step, int&) {
            if (id != 55 && id != 56)
                return false;
            if (p) {
                std::uint8_t* target = id == 55 ? out->table55 : out->table56;
                std::memcpy(target, p, std::min<std::uint32_t>(n, sizeof out->table55));
                out->kind = IRF_KIND_TEMP_TABLE;
                step = id == 55 ? ReplyStep::Next : ReplyStep::Done;
            }
            return true;
        },
        IRF_OK);
}

QVLINK_API IRF_RESULT_T GetUpdateData(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_UPDATE_DATA_T* out) {
    if (!out)
        return IRF_INVALID_ARGUMENT;
    out->kind = IRF_KIND_NONE;
    return ReadReply(
        sock, timer, true,
        [&](const std::uint8_t* v, bool ack) {
            out->ackValue1 = U16(v);
            out->ackValue2 = U16(v + 2);
            out->kind = ack ? IRF_KIND_ACK : IRF_KIND_NAK;
        },
        [&](std::uint16_t id, const std::uint8_t* p, std::uint32_t n, ReplyStep&, int&) {
            if (id != 130)
                return false;
            if (p) {
                std::memcpy(out->data, p, std::min<std::uint32_t>(n, sizeof out->data));
                out->kind = IRF_KIND_UPDATE_DATA;
            }
            return true;
        },
        IRF_NOT_SUPPORTED_PACKET);
}

QVLINK_API IRF_RESULT_T GetFpgaRegData(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_FPGA_REG_DATA_T* out) {
    if (!out)
        return IRF_INVALID_ARGUMENT;
    out->kind = IRF_KIND_NONE;
    return ReadReply(
        sock, timer, true,
        [&](const std::uint8_t* v, bool) {
            out->ackValue1 = U16(v);
            out->ackValue2 = U16(v + 2);
        },
        [&](std::uint16_t id, const std::uint8_t* p, std::uint32_t n, ReplyStep&, int&) {
            if (id != 145)
                return false;
            if (p) {
                std::uint8_t bytes[8] = {};
                std::memcpy(bytes, p, std::min<std::uint32_t>(n, 8));
                std::memcpy(&out->data, bytes, 8);
                out->kind = IRF_KIND_FPGA_DATA;
            }
            return true;
        },
        IRF_NOT_SUPPORTED_PACKET);
}

QVLINK_API IRF_RESULT_T RecvEEPROM(IRF_SOCKET sock, IRF_HANDLE, std::uint8_t* out) {
    if (!out)
        return IRF_BUFFER_ALLOCATION_ERROR;
    return ReadReply(
        sock, nullptr, false, [](const std::uint8_t*, bool) {},
        [&](std::uint16_t id, const std::uint8_t* p, std::uint32_t n, ReplyStep&, int& result) {
            if (id != 195)
                return false;
            if (p) {
                if (n != IRF_EEPROM_SIZE)
                    result = IRF_PAYLOAD_SIZE_ERROR;
                else
                    std::memcpy(out, p, n);
            }
            return true;
        },
        IRF_NOT_SUPPORTED_PACKET);
}
