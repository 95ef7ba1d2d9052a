// The older "TSQ" container: a 1028-byte header and frames of a 260-byte header plus pixels at a fixed stride.
#include "TsqFile.h"

#include "qv_link/QvLinkTsq.h"
#include "platform/sys/UserFile.h"

#include <array>
#include <bit>
#include <cstring>
#include <ctime>
#include <unistd.h>

// Pixels are copied whole as the host holds them, which the little-endian layout allows only on such a host.
static_assert(std::endian::native == std::endian::little);

using namespace qvlink;
using namespace qvlink::tsq;

namespace {

namespace hdr = layout::container_header;
namespace frm = layout::container_frame;

// Writes the local date and time into the header, through localtime_r because plain localtime may
// share one static result between threads. If the conversion fails, the date becomes 0 and the
// time -1, as 0 is a real hour, minute and second.
void StampLocalTime(IRF_TSQ_HEADER_T& h) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (!localtime_r(&now, &tm)) {
        h.year = h.month = h.day = 0;
        h.hour = h.minute = h.second = -1;
        return;
    }
    // tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 11 is stored as month 12.
    h.year = tm.tm_year + 1900;
    h.month = tm.tm_mon + 1;
    h.day = tm.tm_mday;
    h.hour = tm.tm_hour;
    h.minute = tm.tm_min;
    h.second = tm.tm_sec;
}

} // namespace

// Mode 1 creates or empties the file and writes the caller's header; any other mode opens an
// existing file and reads one. *file becomes non-null only with IRF_OK, and a stream opened here
// is closed again on failure.
QVLINK_API IRF_RESULT_T TSQFileOpen(FILE** file, char* path, int mode, IRF_TSQ_HEADER_T* header) {
    if (!file)
        return IRF_FILE_OPEN_ERROR;
    *file = nullptr;
    if (!path || !*path)
        return IRF_FILE_OPEN_ERROR;
    if (!header)
        return IRF_BUFFER_ALLOCATION_ERROR;
    if (mode == 1) {
        FILE* f = std::fopen(path, "w+b");
        if (!f)
            return IRF_FILE_OPEN_ERROR;
        if (header->fps <= 0)
            header->fps = 30;
        std::memcpy(header->magic, "TSQ", 3);
        header->version = hdr::kVersionValue;
        header->tag = hdr::kTagValue;
        StampLocalTime(*header);
        const ContainerHeaderBytes bytes = EncodeContainerHeader(*header);
        // fwrite may only fill stdio's buffer; the flush shows a failed write now and puts the
        // header in the file before AppendNewFrame writes by descriptor.
        if (std::fwrite(bytes.data(), bytes.size(), 1, f) != 1 || std::fflush(f) != 0) {
            std::fclose(f);
            return IRF_FILE_OPEN_ERROR;
        }
        *file = f;
        return IRF_OK;
    }
    if (!HasTsqExtension(path))
        return IRF_FILE_OPEN_ERROR;
    FILE* f = platform::OpenUserFileStream(path);
    if (!f)
        return IRF_FILE_OPEN_ERROR;
    ContainerHeaderBytes bytes{};
    if (!ReadExactly(f, bytes)) {
        std::fclose(f);
        return IRF_BUFFER_ALLOCATION_ERROR;
    }
    const IRF_TSQ_HEADER_T h = DecodeContainerHeader(ByteReader(bytes));
    // The caller's header is replaced only after the magic matches, so a failed open leaves it as
    // it was.
    if (std::memcmp(h.magic, "TSQ", 3) != 0) {
        std::fclose(f);
        return IRF_CONTAINER_ERROR;
    }
    *header = h;
    *file = f;
    return IRF_OK;
}

QVLINK_API IRF_RESULT_T AppendNewFrame(FILE* file, IRF_TSQ_FRAME_T* frame, std::int16_t flag) {
    if (flag == 0)
        return IRF_BUFFER_ALLOCATION_ERROR;
    if (!file)
        return IRF_FILE_OPEN_ERROR;
    if (!frame)
        return IRF_BUFFER_ALLOCATION_ERROR;
    IRF_TSQ_FRAME_HEADER_T& h = frame->header;
    // The number is tested before it is raised: 9600 still passes and is stored as 9601.
    if (h.frameNumber > 9600)
        return IRF_FILE_LIMIT_ERROR;
    if (h.pixelCount > frame->capacity || (h.pixelCount > 0 && !frame->pixels))
        return IRF_BUFFER_ALLOCATION_ERROR;
    // Kept so that a failed append gives the caller back the old number, time and tag, and a retry
    // uses the same frame number.
    const IRF_TSQ_FRAME_HEADER_T before = h;
    h.tag = frm::kTagValue;
    h.zero = 0;
    // A header that comes in with 0 gives frame 1. QueryFrame relies on frame n lying at index n -
    // 1, so the numbers must run without gaps.
    ++h.frameNumber;
    h.time = std::time(nullptr);
    const ContainerFrameBytes head = EncodeContainerFrame(h);
    const Piece pieces[2] = {{head.data(), head.size()}, {frame->pixels, 2 * static_cast<std::size_t>(h.pixelCount)}};
    // The frame count in the header changes only once the frame itself is in the file.
    bool ok = AppendWhole(file, pieces, 2);
    if (ok) {
        std::array<std::uint8_t, hdr::kFrameCount.width> count{};
        ByteWriter(count).LE32(h.frameNumber);
        // Overwrites only the count field in place. AppendWhole has already flushed the stream, so
        // no buffered bytes can land on top of it later.
        ok = ::pwrite(fileno(file), count.data(), count.size(), hdr::kFrameCount.offset) ==
             static_cast<ssize_t>(count.size());
        if (!ok) {
            // The count still excludes the new frame, so that frame is cut off again: for 640 x
            // 480 pixels, 260 + 614400 = 614660 bytes.
            const long long end = FileSize(file);
            const auto frameBytes = static_cast<long long>(head.size()) + 2 * static_cast<long long>(h.pixelCount);
            if (end >= frameBytes && ::ftruncate(fileno(file), end - frameBytes) != 0) {
                // The reader stops at the count the header still holds.
            }
        }
    }
    fseeko(file, 0, SEEK_END);
    if (!ok) {
        h = before;
        return IRF_IR_IMAGE_WRITE_ERROR;
    }
    return std::fflush(file) == 0 ? IRF_OK : IRF_IR_IMAGE_WRITE_ERROR;
}

// The frame's own header is the cursor: its frameNumber says where the caller stands, and a
// successful read replaces it. A failed read keeps that header, though the pixels may already be
// partly overwritten.
QVLINK_API IRF_RESULT_T QueryFrame(FILE* file, IRF_TSQ_HEADER_T* header, IRF_TSQ_FRAME_T* frame, void*, int mode,
                                   bool wrap) {
    if (!file)
        return IRF_FILE_OPEN_ERROR;
    if (!frame || !header)
        return IRF_BUFFER_ALLOCATION_ERROR;
    const std::uint64_t pixels = static_cast<std::uint64_t>(header->width) * header->height;
    // One stride serves the whole file, so each frame must hold width x height pixels. For 640 x
    // 480 it is 614660 bytes, and index 2 starts at 1028 + 2 x 614660 = 1230348.
    const std::uint64_t stride = 2 * pixels + frm::kSize;
    const std::uint32_t count = header->frameCount;
    std::uint64_t index = 0;
    switch (mode) {
    case 3: // next
        // Numbers count from 1 and indexes from 0, so the current number is already the next
        // index: after frame 5, index 5 holds frame 6.
        index = frame->header.frameNumber;
        if (index >= count) {
            if (!wrap)
                return IRF_END_OF_FILE;
            index = 0;
        }
        break;
    case 4: // previous: the frame numbered one less than the current
        if (frame->header.frameNumber < 2)
            return IRF_BEGIN_OF_FILE;
        // From frame 5 this gives index 3, which holds frame 4.
        index = frame->header.frameNumber - 2;
        break;
    case 5: index = 0; break;
    default:
        if (count == 0)
            return IRF_BUFFER_ALLOCATION_ERROR;
        index = count - 1;
        break;
    }
    if (pixels > frame->capacity || (pixels > 0 && !frame->pixels))
        return IRF_BUFFER_ALLOCATION_ERROR;
    ContainerFrameBytes head{};
    if (!ReadExactlyAt(file, static_cast<long long>(hdr::kSize + index * stride), head) ||
        std::fread(frame->pixels, 2, pixels, file) != pixels)
        return IRF_BUFFER_ALLOCATION_ERROR;
    frame->header = DecodeContainerFrame(ByteReader(head));
    return IRF_OK;
}

QVLINK_API IRF_RESULT_T CloseIRStream(FILE* file) {
    if (!file)
        return IRF_FILE_OPEN_ERROR;
    // fclose ends the stream even when it reports an error, so the handle must not be used again
    // either way.
    return std::fclose(file) == 0 ? IRF_OK : IRF_FILE_CLOSE_ERROR;
}
