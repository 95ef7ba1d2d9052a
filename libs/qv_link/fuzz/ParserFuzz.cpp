#include "ParserFuzz.h"

#include "SocketComm.h"
#include "qv_link/QvLink.h"
#include "qv_link/QvLinkProtocol.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace qvfuzz {
namespace {

std::uint32_t FramePixels(std::uint8_t model, std::uint8_t resolution, std::uint8_t tv) {
    namespace m = qvlink::wire::model;
    if (model >= m::kRvBuiltin) {
        switch (resolution) {
        case m::kRes384x288: return 384 * 289;
        case m::kRes640x480: return 640 * 481;
        case m::kRes1024x768: return 1024 * 769;
        default: return 0;
        }
    }
    if (model >= m::kWz640First)
        return 640 * 481;
    return tv == 0 ? 320 * 240 : 384 * 288;
}

void AppendFrame(std::vector<std::uint8_t>& stream, const std::uint8_t* seed, std::size_t seedSize,
                 std::uint32_t pixels) {
    namespace wire = qvlink::wire;
    const std::uint32_t total = wire::kHeaderSize + pixels * 2;
    std::uint8_t header[wire::kHeaderSize] = {};
    for (int i = 0; i < 4; ++i) {
        header[wire::header::kFirstWord.offset + i] = static_cast<std::uint8_t>(wire::kPacketMagic >> (8 * i));
        header[wire::header::kTotal.offset + i] = static_cast<std::uint8_t>(total >> (8 * i));
    }
    header[wire::header::kId.offset] = static_cast<std::uint8_t>(wire::packet::kFrame);
    header[wire::header::kId.offset + 1] = static_cast<std::uint8_t>(wire::packet::kFrame >> 8);
    stream.insert(stream.end(), header, header + sizeof header);
    const std::size_t at = stream.size();
    // The pixels repeat the seed; copied in doubling blocks, since a byte loop dominates the run time.
    const std::size_t bytes = std::size_t{pixels} * 2;
    stream.resize(at + bytes, 0);
    if (seedSize) {
        std::size_t filled = std::min(seedSize, bytes);
        std::memcpy(&stream[at], seed, filled);
        while (filled < bytes) {
            const std::size_t n = std::min(filled, bytes - filled);
            std::memcpy(&stream[at + filled], &stream[at], n);
            filled += n;
        }
    }
    // The telemetry row starts with a marker most of the time, so the level offset gets to work on it.
    if (pixels > 1024 && seedSize && (seed[0] & 1) == 0) {
        const std::size_t row = at + (pixels - (pixels == 384 * 289 ? 384 : pixels == 640 * 481 ? 640 : 1024)) * 2;
        const std::uint32_t word = (seed[0] & 2) ? qvlink::wire::kMagicB : qvlink::wire::kPacketMagic;
        for (int i = 0; i < 4; ++i)
            stream[row + i] = static_cast<std::uint8_t>(word >> (8 * i));
    }
}

} // namespace

void RunParsers(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return;
    const std::uint8_t mode = data[0];
    const std::uint8_t model = data[1], resolution = data[2], tv = data[3];
    // Kept between inputs: a frame stream is megabytes, and allocating it each time costs more than parsing.
    static std::vector<std::uint8_t> stream;
    stream.assign(data + 4, data + size);
    if (mode & 0x20) {
        const std::uint32_t pixels = FramePixels(model, resolution, tv);
        if (pixels)
            AppendFrame(stream, data + 4, size - 4, pixels);
    }

    // The camera's bytes come from memory: no thread, no socket, thousands of inputs a second.
    struct Feed {
        const std::vector<std::uint8_t>* bytes;
        std::size_t at;
    } feed{&stream, 0};
    const auto give = [](void* context, std::uint8_t* buffer, int capacity) -> int {
        auto* f = static_cast<Feed*>(context);
        const std::size_t n = std::min(f->bytes->size() - f->at, static_cast<std::size_t>(capacity));
        std::memcpy(buffer, f->bytes->data() + f->at, n);
        f->at += n;
        return static_cast<int>(n);
    };
    qvlink::SetReceiveSourceForTesting(give, &feed);

    // Made once: only their contents are reset for each input. Only an input with a frame appended can
    // fill the frame buffer (a packet of pixels is larger than any input), so only the one after it
    // pays for clearing its megabytes.
    static std::vector<std::uint16_t> frame(1024 * 1024);
    static std::vector<std::uint8_t> staging(IRF_STAGING_SIZE);
    static bool frameWritten = true;
    if (frameWritten)
        std::memset(frame.data(), 0, frame.size() * sizeof frame[0]);
    frameWritten = (mode & 0x20) != 0;
    std::memset(staging.data(), 0, staging.size());
    IRF_IR_CAM_DATA_T rec;
    std::memset(&rec, 0, sizeof rec);
    rec.pFrame = frame.data();
    rec.frameCapacity = (mode & 0x40) ? 1000 : static_cast<std::uint32_t>(frame.size());
    rec.pStaging = staging.data();
    rec.slotIndex = -1;
    rec.cameraInfo.modelCode = model;
    rec.cameraInfo.resolutionCode = resolution;
    rec.cameraInfo.tvSystem = tv;
    rec.levelOffsetOn = (mode & 0x04) ? 1 : 0;
    rec.smoothingMode = (mode >> 3) & 3;

    // A handle no file descriptor can have, so closing it closes nothing.
    IRF_SOCKET sock = static_cast<IRF_SOCKET>(INT32_MAX) + 1000;
    IRF_HANDLE timer = nullptr;
    switch (mode & 3) {
    case 0:
    case 1:
        for (int i = 0; i < 64; ++i) {
            const IRF_RESULT_T r = (mode & 3) == 0 ? QVSDK_GetIRImages(reinterpret_cast<void*>(sock), &timer, &rec)
                                                   : GetIRImages(sock, &timer, &rec);
            if (r == IRF_CAMERA_DISCONNECTED || r == IRF_SOCKET_RECV_ERROR)
                break;
        }
        break;
    default: {
        const int reads = (mode & 0x80) ? 2 : 1;
        for (int i = 0; i < reads; ++i) {
            switch ((model + i) % 5) {
            case 0: {
                IRF_SYS_DATA_T out;
                GetCamSysData(sock, &timer, &out);
                break;
            }
            case 1: {
                auto out = std::make_unique<IRF_TEMP_TABLE_DATA_T>();
                GetCamTempTable(sock, &timer, out.get());
                break;
            }
            case 2: {
                IRF_UPDATE_DATA_T out;
                GetUpdateData(sock, &timer, &out);
                break;
            }
            case 3: {
                IRF_FPGA_REG_DATA_T out;
                GetFpgaRegData(sock, &timer, &out);
                break;
            }
            default: {
                std::vector<std::uint8_t> out(IRF_EEPROM_SIZE);
                RecvEEPROM(sock, nullptr, out.data());
                break;
            }
            }
        }
        break;
    }
    }
    // Closing releases the slot an information packet took, and the keep-alive a refusal started.
    CloseConnect(&sock, timer);
    qvlink::SetReceiveSourceForTesting(nullptr, nullptr);
}

} // namespace qvfuzz
