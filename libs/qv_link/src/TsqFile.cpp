/*
 * Converts the headers of both recording layouts to and from little-endian bytes, works out frame
 * sizes, and reads and appends records on a stdio stream. Encoders fill a zeroed array at the
 * layout's offsets, and decoders fill a zeroed struct from the same offsets, so a field must be
 * changed in both. Reads go through stdio, while appends flush the stream, write by descriptor at
 * the end of the file and then move the stream there. Callers take the geometry first, since it
 * fixes both the bytes to write and the step from frame to frame.
 */
#include "TsqFile.h"

#include "qv_link/QvLinkTsq.h"

#include <bit>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qvlink::tsq {

// The public structs must match the layout's sizes byte for byte; padding or a changed field stops
// the build here.
static_assert(IRF_FRAME_MARKER == layout::frame::kMarker);
static_assert(sizeof(IRF_IR_FILE_HEADER_T) == layout::file_header::kSize);
static_assert(sizeof(IRF_IR_DATA_HEADER_T) == layout::data_header::kSize);
static_assert(sizeof(IRF_TSQ_HEADER_T) == layout::container_header::kSize);
static_assert(sizeof(IRF_TSQ_FRAME_HEADER_T) == layout::container_frame::kSize);

// Only the pixel count is known, so known sizes are matched: 1024 x 768 = 786432, 640 x 480 =
// 307200, and 320 x 240 = 76800 with up to 239 pixels more. Any other count is taken as 384 wide,
// such as 384 x 288 = 110592.
int WidthFromPixelCount(long pixelCount) {
    if (pixelCount == 786432)
        return 1024;
    if (pixelCount == 307200)
        return 640;
    if (pixelCount >= 76800 && pixelCount <= 77039)
        return 320;
    return 384;
}

// The pixel count must not be negative, as it is turned into an unsigned value here. Writers and
// readers both take their sizes from this result, so a change to it makes existing recordings
// unreadable.
FrameGeometry IrFrameGeometry(std::uint8_t modelCode, long pixelCount, bool withTimeRow) {
    FrameGeometry g;
    g.width = WidthFromPixelCount(pixelCount);
    const auto n = static_cast<std::uint64_t>(pixelCount);
    if (!withTimeRow) {
        g.pixels = n;
        g.length = 2 * n + 8;
        return g;
    }
    // Codes from 20 carry a time row, and codes from 32 also store one more row of pixels. For
    // 307200 pixels the frame is 614408 bytes at code 19, 615680 at code 20 and, with 307840
    // values stored, 616960 at code 32.
    g.timeRow = modelCode >= 20;
    g.pixels = modelCode >= 32 ? n + static_cast<std::uint64_t>(g.width) : n;
    // marker and value (8 bytes) plus the time row fill exactly one image row.
    g.length = 2 * g.pixels + (g.timeRow ? 2 * static_cast<std::uint64_t>(g.width) : 8);
    return g;
}

namespace {

// A file too short to hold the marker counts as having none there. The check moves the stream's
// position, so callers must seek before they read on.
bool MarkerAt(std::FILE* file, long offset) {
    std::array<std::uint8_t, layout::frame::kMarkerField.width> b{};
    return ReadExactlyAt(file, offset, b) && ByteReader(b).LE32() == layout::frame::kMarker;
}

template <std::size_t N, class T>
void CopyOut(ByteReader& r, const auto& block, T (&to)[N]) {
    // Leaves the target untouched when the source is too short or the sizes differ; in the
    // decoders it then keeps its zeros.
    static_assert(sizeof(T) == 1);
    const auto bytes = r.BytesAt(block.offset, N);
    if (bytes.size() == N && block.size == N)
        std::memcpy(to, bytes.data(), N);
}

template <std::size_t N, class T>
void CopyIn(ByteWriter& w, const auto& block, const T (&from)[N]) {
    static_assert(sizeof(T) == 1 && N > 0);
    // On a size mismatch nothing is written, so the field stays zero in the encoder's array.
    if (block.size == N)
        w.BytesAt(block.offset, std::span(reinterpret_cast<const std::uint8_t*>(from), N));
}

// By value: the packed headers' floats may lie unaligned.
std::uint32_t FloatBits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// I32 and U32 keep all 32 bits: -1, the hour of a failed time stamp, is stored as 0xFFFFFFFF and
// comes back as -1.
std::int32_t I32(std::uint32_t v) {
    return static_cast<std::int32_t>(v);
}
std::uint32_t U32(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}

// pwrite may write less than asked, so the loop goes on from where it stopped. A call broken by a
// signal is repeated, and a result of 0 counts as failure because it would otherwise loop for
// ever. With size 0 the data pointer is not used and may be null.
bool WriteAllAt(int fd, const void* data, std::size_t size, off_t at) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

} // namespace

FileHeaderBytes EncodeFileHeader(const IRF_IR_FILE_HEADER_T& h) {
    namespace f = layout::file_header;
    FileHeaderBytes out{};
    ByteWriter w(out);
    w.U8At(f::kModelCode.offset, h.modelCode);
    w.LE16At(f::kWidth.offset, h.width);
    w.LE16At(f::kHeight.offset, h.height);
    w.LE32At(f::kEmissivity.offset, FloatBits(h.emissivity));
    w.LE32At(f::kAmbientTemp.offset, FloatBits(h.ambientTemp));
    w.LE32At(f::kTransmission.offset, FloatBits(h.transmission));
    w.LE32At(f::kOffsetValue.offset, U32(h.offsetValue));
    return out;
}

IRF_IR_FILE_HEADER_T DecodeFileHeader(ByteReader r) {
    namespace f = layout::file_header;
    IRF_IR_FILE_HEADER_T h{};
    h.modelCode = r.U8At(f::kModelCode.offset);
    h.width = r.LE16At(f::kWidth.offset);
    h.height = r.LE16At(f::kHeight.offset);
    h.emissivity = std::bit_cast<float>(r.LE32At(f::kEmissivity.offset));
    h.ambientTemp = std::bit_cast<float>(r.LE32At(f::kAmbientTemp.offset));
    h.transmission = std::bit_cast<float>(r.LE32At(f::kTransmission.offset));
    // Bytes from an older file end before this field, and reading it would go past them.
    if (r.Size() >= f::kOffsetValue.end())
        h.offsetValue = I32(r.LE32At(f::kOffsetValue.offset));
    return h;
}

DataHeaderBytes EncodeDataHeader(const IRF_IR_DATA_HEADER_T& h) {
    namespace d = layout::data_header;
    DataHeaderBytes out{};
    ByteWriter w(out);
    w.U8At(d::kDynamicRange.offset, h.dynamicRange);
    w.LE32At(d::kYear.offset, U32(h.year));
    w.LE32At(d::kMonth.offset, U32(h.month));
    w.LE32At(d::kDay.offset, U32(h.day));
    w.LE32At(d::kHour.offset, U32(h.hour));
    w.LE32At(d::kMinute.offset, U32(h.minute));
    w.LE32At(d::kSecond.offset, U32(h.second));
    // The camera info is copied as one block, so its struct must be exactly as large as the field
    // in the file.
    static_assert(sizeof h.cameraInfo == d::kCameraInfo.size);
    w.BytesAt(d::kCameraInfo.offset,
              std::span(reinterpret_cast<const std::uint8_t*>(&h.cameraInfo), d::kCameraInfo.size));
    return out;
}

IRF_IR_DATA_HEADER_T DecodeDataHeader(ByteReader r) {
    namespace d = layout::data_header;
    IRF_IR_DATA_HEADER_T h{};
    h.dynamicRange = r.U8At(d::kDynamicRange.offset);
    h.year = I32(r.LE32At(d::kYear.offset));
    h.month = I32(r.LE32At(d::kMonth.offset));
    h.day = I32(r.LE32At(d::kDay.offset));
    h.hour = I32(r.LE32At(d::kHour.offset));
    h.minute = I32(r.LE32At(d::kMinute.offset));
    h.second = I32(r.LE32At(d::kSecond.offset));
    CopyOut(r, d::kReserved1, h.reserved1);
    CopyOut(r, d::kReserved2, h.reserved2);
    const auto info = r.BytesAt(d::kCameraInfo.offset, d::kCameraInfo.size);
    if (info.size() == sizeof h.cameraInfo)
        std::memcpy(&h.cameraInfo, info.data(), info.size());
    return h;
}

ContainerHeaderBytes EncodeContainerHeader(const IRF_TSQ_HEADER_T& h) {
    namespace c = layout::container_header;
    ContainerHeaderBytes out{};
    ByteWriter w(out);
    CopyIn(w, c::kMagic, h.magic);
    w.LE16At(c::kVersion.offset, h.version);
    w.U8At(c::kCaller5.offset, h.caller5);
    w.U8At(c::kTag.offset, h.tag);
    w.LE16At(c::kWidth.offset, h.width);
    w.LE16At(c::kHeight.offset, h.height);
    CopyIn(w, c::kCaller11, h.caller11);
    w.LE32At(c::kYear.offset, U32(h.year));
    w.LE32At(c::kMonth.offset, U32(h.month));
    w.LE32At(c::kDay.offset, U32(h.day));
    w.LE32At(c::kHour.offset, U32(h.hour));
    w.LE32At(c::kMinute.offset, U32(h.minute));
    w.LE32At(c::kSecond.offset, U32(h.second));
    w.LE32At(c::kFrameCount.offset, h.frameCount);
    w.LE32At(c::kFps.offset, U32(h.fps));
    CopyIn(w, c::kCaller60, h.caller60);
    return out;
}

IRF_TSQ_HEADER_T DecodeContainerHeader(ByteReader r) {
    namespace c = layout::container_header;
    IRF_TSQ_HEADER_T h{};
    CopyOut(r, c::kMagic, h.magic);
    h.version = r.LE16At(c::kVersion.offset);
    h.caller5 = r.U8At(c::kCaller5.offset);
    h.tag = r.U8At(c::kTag.offset);
    h.width = r.LE16At(c::kWidth.offset);
    h.height = r.LE16At(c::kHeight.offset);
    CopyOut(r, c::kCaller11, h.caller11);
    h.year = I32(r.LE32At(c::kYear.offset));
    h.month = I32(r.LE32At(c::kMonth.offset));
    h.day = I32(r.LE32At(c::kDay.offset));
    h.hour = I32(r.LE32At(c::kHour.offset));
    h.minute = I32(r.LE32At(c::kMinute.offset));
    h.second = I32(r.LE32At(c::kSecond.offset));
    h.frameCount = r.LE32At(c::kFrameCount.offset);
    h.fps = I32(r.LE32At(c::kFps.offset));
    CopyOut(r, c::kCaller60, h.caller60);
    return h;
}

ContainerFrameBytes EncodeContainerFrame(const IRF_TSQ_FRAME_HEADER_T& h) {
    namespace c = layout::container_frame;
    ContainerFrameBytes out{};
    ByteWriter w(out);
    w.U8At(c::kTag.offset, h.tag);
    w.U8At(c::kCaller1.offset, h.caller1);
    w.U8At(c::kZero.offset, h.zero);
    w.U8At(c::kCaller3.offset, h.caller3);
    w.LE32At(c::kFrameNumber.offset, h.frameNumber);
    w.LE64At(c::kTime.offset, static_cast<std::uint64_t>(h.time));
    w.LE32At(c::kPixelCount.offset, h.pixelCount);
    CopyIn(w, c::kCaller20, h.caller20);
    return out;
}

IRF_TSQ_FRAME_HEADER_T DecodeContainerFrame(ByteReader r) {
    namespace c = layout::container_frame;
    IRF_TSQ_FRAME_HEADER_T h{};
    h.tag = r.U8At(c::kTag.offset);
    h.caller1 = r.U8At(c::kCaller1.offset);
    h.zero = r.U8At(c::kZero.offset);
    h.caller3 = r.U8At(c::kCaller3.offset);
    h.frameNumber = r.LE32At(c::kFrameNumber.offset);
    h.time = static_cast<std::int64_t>(r.LE64At(c::kTime.offset));
    h.pixelCount = r.LE32At(c::kPixelCount.offset);
    CopyOut(r, c::kCaller20, h.caller20);
    return h;
}

bool ReadExactly(std::FILE* file, std::span<std::uint8_t> out) {
    return std::fread(out.data(), 1, out.size(), file) == out.size();
}

bool ReadExactlyAt(std::FILE* file, long long offset, std::span<std::uint8_t> out) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && ReadExactly(file, out);
}

// The marker test at 1022 comes first and wins if both places match. With no marker at either
// place the size decides: exactly 1018 bytes means the older header, and anything else, a failed
// size query included, means 1022.
long DetectFirstFrame(std::FILE* file) {
    if (MarkerAt(file, kFirstFrame))
        return kFirstFrame;
    if (MarkerAt(file, kFirstFrameOldHeader))
        return kFirstFrameOldHeader;
    // No frame yet: an older file holds exactly its two headers.
    return FileSize(file) == kFirstFrameOldHeader ? kFirstFrameOldHeader : kFirstFrame;
}

// fstat sees only what has reached the file, so bytes still in stdio's buffer are flushed first.
long long FileSize(std::FILE* file) {
    if (std::fflush(file) != 0)
        return -1;
    struct stat st {};
    if (::fstat(fileno(file), &st) != 0)
        return -1;
    return st.st_size;
}

// The flush inside FileSize also keeps earlier buffered writes ahead of the new record. With the
// end at 1022, a 1280-byte head goes to 1022 and 614400 bytes of pixels to 2302, leaving the file
// 616702 bytes long.
bool AppendWhole(std::FILE* file, const Piece* pieces, int count) {
    const long long end = FileSize(file);
    if (end < 0)
        return false;
    const int fd = fileno(file);
    off_t at = static_cast<off_t>(end);
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        ok = WriteAllAt(fd, pieces[i].data, pieces[i].size, at);
        at += static_cast<off_t>(pieces[i].size);
    }
    if (!ok && ::ftruncate(fd, static_cast<off_t>(end)) != 0) {
        // Nothing more can be done; the reader stops at the partial frame.
    }
    // pwrite does not move the file offset, so the stream is set to the new end, or to the old one
    // after a cut.
    fseeko(file, 0, SEEK_END);
    return ok;
}

// Only the last three characters are compared, so no dot is required.
bool HasTsqExtension(const char* path) {
    const std::size_t len = std::strlen(path);
    if (len < 3)
        return false;
    const char* ext = path + len - 3;
    // tolower is undefined for negative values, which a plain char can hold, hence the casts.
    return std::tolower(static_cast<unsigned char>(ext[0])) == 't' &&
           std::tolower(static_cast<unsigned char>(ext[1])) == 's' &&
           std::tolower(static_cast<unsigned char>(ext[2])) == 'q';
}

} // namespace qvlink::tsq
