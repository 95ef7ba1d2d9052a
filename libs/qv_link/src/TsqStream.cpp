// IR-stream recordings: headers, frame writers and the forward and backward frame readers.
#include "TsqFile.h"

#include "qv_link/QvLink.h"
#include "qv_link/QvLinkTsq.h"
#include "platform/sys/UserFile.h"

#include "CamDataRegistry.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

// Headers go through the byte reader and writer; pixels are copied whole as the host holds them, which the
// little-endian file layout allows only on a little-endian host.
static_assert(std::endian::native == std::endian::little);

using namespace qvlink;
using namespace qvlink::tsq;

namespace {

// Creates or empties the file and leaves the stream just after the headers, where the first frame
// belongs. dataHeader may be null only when withDataHeader is false, as SaveIRImage passes it.
// *out stays null on failure.
IRF_RESULT_T WriteHeaders(FILE** out, const char* path, const IRF_IR_FILE_HEADER_T* header,
                          const IRF_IR_DATA_HEADER_T* dataHeader, bool withDataHeader) {
    *out = nullptr;
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return IRF_FILE_OPEN_ERROR;
    const FileHeaderBytes fileHeader = EncodeFileHeader(*header);
    bool ok = std::fwrite(fileHeader.data(), fileHeader.size(), 1, f) == 1;
    if (ok && withDataHeader) {
        const DataHeaderBytes data = EncodeDataHeader(*dataHeader);
        ok = std::fwrite(data.data(), data.size(), 1, f) == 1;
    }
    // The flush makes a failed write show up now, while the file can still be removed, and not at
    // the first frame.
    if (!ok || std::fflush(f) != 0) {
        // fclose and remove may overwrite errno, so the cause of the failed write is put back for
        // the caller.
        const int err = errno;
        std::fclose(f);
        // A file without its headers is no tsq file: none is left behind.
        std::remove(path);
        errno = err;
        return IRF_FILE_OPEN_ERROR;
    }
    *out = f;
    return IRF_OK;
}

// One frame appended whole: marker, value, optional time row, pixels.
IRF_RESULT_T WriteFrame(FILE* f, const std::uint16_t* pixels, long pixelCount, std::uint32_t value,
                        std::uint8_t modelCode, bool withTimeRow) {
    // The caller's pixel buffer must hold g.pixels values, not just pixelCount: from model code 32
    // that is one row more, 307840 values for a 640 x 480 image.
    const FrameGeometry g = IrFrameGeometry(modelCode, pixelCount, withTimeRow);
    namespace fr = layout::frame;
    // With a time row the head fills one image row, 1280 bytes at width 640, and the bytes after
    // the time stay zero. Without one it is only marker and value.
    std::vector<std::uint8_t> head(
        fr::kHeadSize + (g.timeRow ? 2 * static_cast<std::size_t>(g.width) - fr::kHeadSize : 0), 0);
    ByteWriter w(head);
    w.LE32At(fr::kMarkerField.offset, fr::kMarker);
    w.LE32At(fr::kValue.offset, value);
    if (g.timeRow)
        w.LE64At(fr::kTime.offset, static_cast<std::uint64_t>(std::time(nullptr)));
    // Head and pixels go down as one record, so a failed write leaves neither of them in the file.
    const Piece pieces[2] = {{head.data(), head.size()}, {pixels, 2 * static_cast<std::size_t>(g.pixels)}};
    return AppendWhole(f, pieces, 2) ? IRF_OK : IRF_IR_IMAGE_WRITE_ERROR;
}

// The limit is compared with the size before the append, so the last accepted frame may carry the
// file past it. A size that can't be determined counts as over the limit.
bool OverLimit(FILE* f) {
    const long long size = FileSize(f);
    return size < 0 || size > IRF_TSQ_SIZE_LIMIT;
}

// Reads the frame at p into buffer; the position is left to the caller.
IRF_RESULT_T ReadFrameAt(FILE* f, std::uint64_t p, const FrameGeometry& g, std::uint16_t* buffer, int* value,
                         long long* time) {
    namespace fr = layout::frame;
    // Holds only marker, value and time; the rest of the time row is skipped in the file and not
    // read.
    std::array<std::uint8_t, fr::kTime.end()> head{};
    ByteReader r(head);
    const auto markerBytes = std::span(head).first(fr::kMarkerField.end());
    // The marker is read and checked by itself first, so a position that isn't on a frame gives
    // IRF_FRAME_MARKER_ERROR, while a file that ends there gives a read error.
    if (!ReadExactlyAt(f, static_cast<long long>(p), markerBytes))
        return IRF_IR_IMAGE_READ_ERROR;
    if (r.LE32At(fr::kMarkerField.offset) != fr::kMarker)
        return IRF_FRAME_MARKER_ERROR;
    if (!ReadExactly(f, std::span(head).subspan(fr::kValue.offset, fr::kValue.width)))
        return IRF_IR_IMAGE_READ_ERROR;
    const std::uint32_t stored = r.LE32At(fr::kValue.offset);
    std::int64_t when = 0;
    // The reads follow one another from the marker on, so their order must match the file. After
    // the time the seek passes the rest of the row, 1280 - 16 = 1264 bytes at width 640, to reach
    // the pixels.
    if (g.timeRow) {
        if (!ReadExactly(f, std::span(head).subspan(fr::kTime.offset, fr::kTime.width)) ||
            fseeko(f, 2 * static_cast<off_t>(g.width) - static_cast<off_t>(fr::kTime.end()), SEEK_CUR) != 0)
            return IRF_IR_IMAGE_READ_ERROR;
        when = static_cast<std::int64_t>(r.LE64At(fr::kTime.offset));
    }
    // A short read fails the call but may already have changed part of the buffer.
    if (std::fread(buffer, 2, g.pixels, f) != g.pixels)
        return IRF_IR_IMAGE_READ_ERROR;
    // Value and time are optional and are set only once the whole frame is in. Frames without a
    // time row report time 0.
    if (value)
        *value = static_cast<int>(stored);
    if (time)
        *time = when;
    return IRF_OK;
}

// Keeps the result apart from the question whether the buffer holds a new frame, because the end
// and begin codes can come together with a good frame.
struct ReadOutcome {
    IRF_RESULT_T result;
    bool frameRead;
};

// Forward read: reads the frame at the position; at the end of the recording the position goes back to the last
// whole frame (-6) or on to the first (wrap). A partial frame at the end is never taken for a frame.
ReadOutcome ReadForward(FILE* f, std::uint16_t* buffer, const FrameGeometry& g, std::uint64_t size,
                        unsigned long* position, int* value, long long* time, bool wrap, long firstFrame) {
    // The size is the caller's, not measured here, so frames added later are seen only with a
    // newer size. Take a first frame at 1022, a length of 615680 and three frames: the file ends
    // at 1848062, and the last frame starts at 1232382.
    const std::uint64_t L = g.length;
    std::uint64_t p = *position;
    bool frameRead = false;
    // The first test guards the second: with a size below L the unsigned subtraction would wrap to
    // a huge number.
    if (size >= L && p <= size - L) {
        const IRF_RESULT_T r = ReadFrameAt(f, p, g, buffer, value, time);
        // The position has not moved yet, so a failed read can be tried again at the same place.
        if (r != IRF_OK)
            return {r, false};
        frameRead = true;
        p += L;
        // Bytes follow this frame, so the read simply moves on. If p equals the size this was the
        // last frame, and the code below sets the position while frameRead stays true.
        if (p != size) {
            *position = p;
            return {IRF_OK, true};
        }
    } else {
        const auto first = static_cast<std::uint64_t>(firstFrame);
        // The division drops a partial tail, and a size not beyond the first frame gives 0 instead
        // of wrapping.
        const std::uint64_t whole = size > first ? (size - first) / L : 0;
        // With 1000 stray bytes after the three frames, the third read returns IRF_OK and moves to
        // 1848062; the next call finds p there, below the size, and reports a read error. The
        // position stays, even with wrap.
        if (p < size && p == first + whole * L)
            return {IRF_IR_IMAGE_READ_ERROR, false}; // a partial frame: the recording ends before it
    }
    // Reached after the last frame was read, or when no whole frame lies at p. In the example
    // three whole frames put the position back to 1232382, so another call reads the last frame
    // again. A recording without a frame gives the first-frame offset.
    const auto first = static_cast<std::uint64_t>(firstFrame);
    const std::uint64_t whole = size > first ? (size - first) / L : 0;
    *position = static_cast<unsigned long>(whole > 0 ? first + (whole - 1) * L : first);
    // With wrap the result is IRF_OK whether or not a frame was read; only frameRead tells the two
    // apart.
    if (wrap) {
        *position = static_cast<unsigned long>(first);
        return {IRF_OK, frameRead};
    }
    return {IRF_END_OF_FILE, frameRead};
}

// Reads the frame at the position first and then steps back one length, so the position handed in
// must be a frame's start. A failed read leaves it unchanged.
ReadOutcome ReadBackward(FILE* f, std::uint16_t* buffer, const FrameGeometry& g, unsigned long* position, int* value,
                         long long* time, long firstFrame) {
    const std::uint64_t p = *position;
    const IRF_RESULT_T r = ReadFrameAt(f, p, g, buffer, value, time);
    if (r != IRF_OK)
        return {r, false};
    const auto first = static_cast<std::uint64_t>(firstFrame);
    // The first test keeps the unsigned subtraction from wrapping. With the first frame at 1022
    // and a length of 615680, reading at 1232382 moves to 616702 with IRF_OK. Reading there gives
    // exactly 1022, which is not greater than first, so IRF_BEGIN_OF_FILE already comes with the
    // second frame, and the next call reads the first.
    if (p >= g.length && p - g.length > first) {
        *position = static_cast<unsigned long>(p - g.length);
        return {IRF_OK, true};
    }
    *position = static_cast<unsigned long>(first);
    return {IRF_BEGIN_OF_FILE, true};
}

// Must use the same model limit as SaveIRHeader, or frames would be sought at the wrong offset.
// Detection moves the stream, which does no harm because the frame readers seek to an absolute
// offset.
long FirstFrameFor(FILE* f, std::uint8_t modelCode) {
    return modelCode <= layout::kLastModelWithoutDataHeader ? kFirstFrameNoDataHeader : DetectFirstFrame(f);
}

// The slot's smoothed buffer follows every frame that reached the caller. A frame smaller than the camera's
// image (a damaged recording or a wrong pixel count) cannot feed it.
IRF_RESULT_T RefreshSmoothed(IRF_IR_CAM_DATA_T* data, const std::uint16_t* buffer, long pixelCount,
                             IRF_RESULT_T result) {
    // Models below this code have no smoothed buffer to refresh, so the read's own result passes
    // through.
    if (data->cameraInfo.modelCode < IRF_MODEL_RV)
        return result;
    int w = 0, h = 0;
    // LoadIRCamDataRV is given no length, so the size must be checked before the call. The error
    // replaces the read's result, although the frame is in the caller's buffer and the position
    // has already moved.
    if (!RvImageSize(data->cameraInfo.resolutionCode, w, h) || static_cast<long>(w) * h > pixelCount)
        return IRF_INVALID_MODEL;
    LoadIRCamDataRV(data, buffer);
    return result;
}

// Arguments of the frame readers, in the order their errors are reported.
IRF_RESULT_T CheckFrameRead(const FILE* file, const std::uint16_t* buffer, const unsigned long* position,
                            long pixelCount) {
    if (!buffer)
        return IRF_BUFFER_ALLOCATION_ERROR;
    if (!file)
        return IRF_FILE_OPEN_ERROR;
    // Zero or negative counts must stop here, because the geometry turns the count into an
    // unsigned number and -1 would become a huge frame.
    if (!position || pixelCount <= 0)
        return IRF_INVALID_ARGUMENT;
    return IRF_OK;
}

} // namespace

QVLINK_API IRF_RESULT_T SaveIRHeader(FILE** file, char* path, IRF_IR_FILE_HEADER_T* header,
                                     IRF_IR_DATA_HEADER_T* dataHeader) {
    if (!file)
        return IRF_FILE_OPEN_ERROR;
    *file = nullptr;
    // The data header is required even for models whose file won't contain one.
    if (!path || !header || !dataHeader)
        return IRF_FILE_OPEN_ERROR;
    // The model code alone decides whether the data header is written, and the readers use the
    // same limit to find the first frame.
    return WriteHeaders(file, path, header, dataHeader, header->modelCode > layout::kLastModelWithoutDataHeader);
}

// Writes the file header alone whatever the model, so frames start right after it. Such a file is
// read back with dataHeader false.
QVLINK_API IRF_RESULT_T SaveIRImage(FILE** file, char* path, IRF_IR_FILE_HEADER_T* header) {
    if (!file)
        return IRF_FILE_OPEN_ERROR;
    *file = nullptr;
    if (!path || !header)
        return IRF_FILE_OPEN_ERROR;
    return WriteHeaders(file, path, header, nullptr, false);
}

QVLINK_API IRF_RESULT_T QVSDK_CreateTSQ(void** file, char* path, IRF_IR_FILE_HEADER_T* header,
                                        IRF_IR_DATA_HEADER_T* dataHeader) {
    if (!file || !path)
        return IRF_INVALID_ARGUMENT;
    // A void** can't stand in for a FILE**, so the stream goes through a local. It is null after a
    // failure, and so is *file then.
    FILE* f = nullptr;
    const IRF_RESULT_T r = SaveIRHeader(&f, path, header, dataHeader);
    *file = f;
    return r;
}

QVLINK_API IRF_RESULT_T QVSDK_Write(void* file, std::uint16_t* pixels, std::uint32_t pixelCount,
                                    std::uint32_t frameValue, std::uint32_t* counter, std::uint8_t modelCode) {
    if (!file || !pixels || !counter || pixelCount == 0)
        return IRF_INVALID_ARGUMENT;
    FILE* f = static_cast<FILE*>(file);
    if (OverLimit(f))
        return IRF_FILE_LIMIT_ERROR;
    // A value of 0 is stored as 33. From model code 32 the pixel buffer must hold one image row
    // beyond pixelCount.
    const IRF_RESULT_T r =
        WriteFrame(f, pixels, static_cast<long>(pixelCount), frameValue == 0 ? 33u : frameValue, modelCode, true);
    // Counts only frames that are really in the file; SetIRImageToStream_v2 counts before it
    // tries.
    if (r == IRF_OK)
        ++*counter;
    return r;
}

QVLINK_API IRF_RESULT_T SetIRImageToStream_v2(FILE* file, const std::uint16_t* pixels, int pixelCount, int frameValue,
                                              std::int16_t* counter, std::uint8_t modelCode) {
    if (!pixels)
        return IRF_BUFFER_ALLOCATION_ERROR;
    if (!file)
        return IRF_FILE_OPEN_ERROR;
    if (!counter || pixelCount <= 0)
        return IRF_INVALID_ARGUMENT;
    // Raised before the size check and the write, so a call that fails there is counted too, while
    // one refused for its arguments is not.
    ++*counter;
    if (OverLimit(file))
        return IRF_FILE_LIMIT_ERROR;
    // Negative values are replaced by 33 as well as 0.
    const auto value = static_cast<std::uint32_t>(frameValue <= 0 ? 33 : frameValue);
    return WriteFrame(file, pixels, pixelCount, value, modelCode, true);
}

QVLINK_API IRF_RESULT_T SetIRImageToStream(FILE* file, const std::uint16_t* pixels, int pixelCount, int frameValue,
                                           std::int16_t* counter) {
    if (!pixels)
        return IRF_BUFFER_ALLOCATION_ERROR;
    if (!file)
        return IRF_FILE_OPEN_ERROR;
    if (!counter || pixelCount <= 0)
        return IRF_INVALID_ARGUMENT;
    // Two limits apply: the caller's counter, where 9600 still passes and becomes 9601, and the
    // file size.
    if (*counter > 9600 || OverLimit(file))
        return IRF_FILE_LIMIT_ERROR;
    ++*counter;
    // Writes the older frame without a time row, for which the model code has no effect. The value
    // is stored as given, with no replacement for 0.
    return WriteFrame(file, pixels, pixelCount, static_cast<std::uint32_t>(frameValue), 0, false);
}

// Opens the file and measures it without looking at its headers. The size is what the forward
// readers expect as fileSize, and it is set only on success.
QVLINK_API IRF_RESULT_T LoadIRImage(FILE** file, char* path, long* size) {
    if (!file || !size)
        return IRF_INVALID_ARGUMENT;
    *file = nullptr;
    if (!path || !*path || !HasTsqExtension(path))
        return IRF_FILE_OPEN_ERROR;
    FILE* f = platform::OpenUserFileStream(path);
    if (!f)
        return IRF_FILE_OPEN_ERROR;
    const long long s = FileSize(f);
    if (s < 0) {
        std::fclose(f);
        return IRF_FILE_OPEN_ERROR;
    }
    *size = static_cast<long>(s);
    *file = f;
    return IRF_OK;
}

// Takes the header at its full 21 bytes and does not look for the older 17-byte form, which
// GetIRHeaders handles.
QVLINK_API IRF_RESULT_T GetIRHeader(FILE* file, IRF_IR_FILE_HEADER_T* header, int* position) {
    if (!file || !header || !position)
        return IRF_INVALID_ARGUMENT;
    FileHeaderBytes bytes{};
    if (!ReadExactlyAt(file, 0, bytes))
        return IRF_BUFFER_ALLOCATION_ERROR;
    *header = DecodeFileHeader(ByteReader(bytes));
    *position = static_cast<int>(bytes.size());
    return IRF_OK;
}

QVLINK_API IRF_RESULT_T GetIRHeaders(FILE* file, IRF_IR_FILE_HEADER_T* header, IRF_IR_DATA_HEADER_T* dataHeader,
                                     long* position) {
    if (!file || !header || !dataHeader || !position)
        return IRF_INVALID_ARGUMENT;
    FileHeaderBytes fileBytes{};
    if (!ReadExactlyAt(file, 0, fileBytes))
        return IRF_BUFFER_ALLOCATION_ERROR;
    // The full size is decoded first because the model code says whether a data header follows at
    // all. That code lies within the part both header sizes share.
    IRF_IR_FILE_HEADER_T h = DecodeFileHeader(ByteReader(fileBytes));
    if (h.modelCode <= layout::kLastModelWithoutDataHeader) {
        *header = h;
        // Only this field is set here; the rest of the data header stays as the caller passed it.
        dataHeader->dynamicRange = 0;
        *position = kFirstFrameNoDataHeader;
        return IRF_OK;
    }
    const long first = DetectFirstFrame(file);
    // Older files carry a file header without the offset value.
    const std::size_t fileHeaderSize =
        first == kFirstFrameOldHeader ? layout::file_header::kOldSize : layout::file_header::kSize;
    // In an older file bytes 17 to 20 already belong to the data header and would be taken for the
    // offset value, so the header is decoded again from its first 17 bytes.
    if (fileHeaderSize != fileBytes.size())
        h = DecodeFileHeader(ByteReader(std::span(fileBytes).first(fileHeaderSize)));
    DataHeaderBytes dataBytes{};
    // The data header follows directly, at 21 or 17. The outputs are set only after this read, so
    // a short file leaves them alone.
    if (!ReadExactlyAt(file, static_cast<long long>(fileHeaderSize), dataBytes))
        return IRF_BUFFER_ALLOCATION_ERROR;
    *header = h;
    *dataHeader = DecodeDataHeader(ByteReader(dataBytes));
    *position = first;
    return IRF_OK;
}

QVLINK_API IRF_RESULT_T QVSDK_GetIRHeaders(void* file, IRF_IR_FILE_HEADER_T* header, IRF_IR_DATA_HEADER_T* dataHeader,
                                           long* position) {
    return GetIRHeaders(static_cast<FILE*>(file), header, dataHeader, position);
}

// Opens the file, reads its headers, fills in the camera info and takes a camera-data slot, in
// that order. *file, *fileSize and *firstFrame get their values only when all of it worked, and
// QVSDK_CloseTSQ gives the slot back.
QVLINK_API IRF_RESULT_T QVSDK_OpenTSQ(void** file, char* path, IRF_IR_FILE_HEADER_T* header, IRF_IR_CAM_DATA_T* data,
                                      long* fileSize, long* firstFrame) {
    if (!file || !path || !header || !data || !fileSize || !firstFrame)
        return IRF_INVALID_ARGUMENT;
    *file = nullptr;
    FILE* f = nullptr;
    long size = 0;
    IRF_RESULT_T r = LoadIRImage(&f, path, &size);
    if (r != IRF_OK)
        return IRF_FILE_OPEN_ERROR;
    IRF_IR_FILE_HEADER_T h{};
    IRF_IR_DATA_HEADER_T d{};
    long first = 0;
    r = GetIRHeaders(f, &h, &d, &first);
    // Tests the camera model from the data header, not the model code of the file header. A file
    // without a data header leaves d.cameraInfo zeroed.
    if (r == IRF_OK && d.cameraInfo.modelCode < IRF_MODEL_RV_BUILTIN)
        r = IRF_NOT_SUPPORTED_MODEL;
    if (r == IRF_OK) {
        *header = h;
        // The camera info must be in place before the slot is requested for this record. If that
        // request fails, header and camera info have already been overwritten.
        std::memcpy(&data->cameraInfo, &d.cameraInfo, sizeof d.cameraInfo);
        // A recording that gets no camera-data slot could not answer a single temperature query.
        if (CreateIRCamDataRV(data) != IRF_OK)
            r = IRF_HANDLE_ERROR;
    }
    // Failures after the open meet here, so the stream is closed in one place.
    if (r != IRF_OK) {
        std::fclose(f);
        return r;
    }
    *file = f;
    *fileSize = size;
    *firstFrame = first;
    return IRF_OK;
}

QVLINK_API IRF_RESULT_T GetIRImageFromStream_v2(FILE* file, std::uint16_t* buffer, long pixelCount,
                                                unsigned long fileSize, unsigned long* position, int* frameValue,
                                                long long* time, bool wrap, std::uint8_t modelCode) {
    if (const IRF_RESULT_T r = CheckFrameRead(file, buffer, position, pixelCount); r != IRF_OK)
        return r;
    // From model code 32 the buffer needs room for one image row more than pixelCount.
    const FrameGeometry g = IrFrameGeometry(modelCode, pixelCount, true);
    // Only the result is passed on. With wrap, IRF_OK therefore does not by itself say that the
    // buffer was filled.
    return ReadForward(file, buffer, g, fileSize, position, frameValue, time, wrap, FirstFrameFor(file, modelCode))
        .result;
}

QVLINK_API IRF_RESULT_T GetRevIRImageFromStream_v2(FILE* file, std::uint16_t* buffer, long pixelCount,
                                                   unsigned long* position, int* frameValue, long long* time,
                                                   std::uint8_t modelCode) {
    if (const IRF_RESULT_T r = CheckFrameRead(file, buffer, position, pixelCount); r != IRF_OK)
        return r;
    const FrameGeometry g = IrFrameGeometry(modelCode, pixelCount, true);
    // Needs no file size, since going back is bounded only by the first frame.
    return ReadBackward(file, buffer, g, position, frameValue, time, FirstFrameFor(file, modelCode)).result;
}

QVLINK_API IRF_RESULT_T QVSDK_ReadForward(void* file, std::uint16_t* buffer, long pixelCount, unsigned long fileSize,
                                          unsigned long* position, int* frameValue, long long* time, bool wrap,
                                          std::uint8_t modelCode, IRF_IR_CAM_DATA_T* data) {
    // Unlike GetIRImageFromStream_v2, value and time are required here too, and a bad argument
    // gives one common error code.
    if (!file || !buffer || !position || !frameValue || !time || !data || pixelCount <= 0)
        return IRF_INVALID_ARGUMENT;
    FILE* f = static_cast<FILE*>(file);
    const FrameGeometry g = IrFrameGeometry(modelCode, pixelCount, true);
    const ReadOutcome o =
        ReadForward(f, buffer, g, fileSize, position, frameValue, time, wrap, FirstFrameFor(f, modelCode));
    // The test is on frameRead and not on IRF_OK, because the last frame arrives together with
    // IRF_END_OF_FILE and must still refresh the smoothed buffer.
    return o.frameRead ? RefreshSmoothed(data, buffer, pixelCount, o.result) : o.result;
}

QVLINK_API IRF_RESULT_T QVSDK_ReadBackword(void* file, std::uint16_t* buffer, long pixelCount, unsigned long* position,
                                           int* frameValue, long long* time, std::uint8_t modelCode,
                                           IRF_IR_CAM_DATA_T* data) {
    if (!file || !buffer || !position || !frameValue || !time || !data || pixelCount <= 0)
        return IRF_INVALID_ARGUMENT;
    FILE* f = static_cast<FILE*>(file);
    const FrameGeometry g = IrFrameGeometry(modelCode, pixelCount, true);
    const ReadOutcome o = ReadBackward(f, buffer, g, position, frameValue, time, FirstFrameFor(f, modelCode));
    // IRF_BEGIN_OF_FILE comes with a frame that was read, so it refreshes the smoothed buffer as
    // well.
    return o.frameRead ? RefreshSmoothed(data, buffer, pixelCount, o.result) : o.result;
}

QVLINK_API IRF_RESULT_T QVSDK_CloseTSQ(void** file, IRF_IR_CAM_DATA_T* data) {
    if (!file || !data)
        return IRF_INVALID_ARGUMENT;
    // Only a slot the recording took is released; a live connection's record passed here keeps its own.
    if (data->cameraInfo.modelCode >= IRF_MODEL_RV && ReleaseSlot(RecordKey(data)) == 1)
        AttachSlot(data, -1);
    // The caller's handle is cleared before the close, so a second call finds null, closes nothing
    // and returns IRF_OK.
    FILE* f = static_cast<FILE*>(*file);
    *file = nullptr;
    if (f && std::fclose(f) != 0)
        return IRF_FILE_CLOSE_ERROR;
    return IRF_OK;
}

// Frames without time row.
QVLINK_API IRF_RESULT_T GetIRImageFromStream(FILE* file, std::uint16_t* buffer, long pixelCount, unsigned long fileSize,
                                             unsigned long* position, int* frameValue, bool wrap) {
    return GetIRImageFromStream_n(file, buffer, pixelCount, fileSize, position, frameValue, wrap, false);
}

QVLINK_API IRF_RESULT_T GetIRImageFromStream_n(FILE* file, std::uint16_t* buffer, long pixelCount,
                                               unsigned long fileSize, unsigned long* position, int* frameValue,
                                               bool wrap, bool dataHeader) {
    if (const IRF_RESULT_T r = CheckFrameRead(file, buffer, position, pixelCount); r != IRF_OK)
        return r;
    // Without a time row the model code is not used. A frame is 8 bytes plus the pixels: 8 + 2 x
    // 110592 = 221192 bytes for 384 x 288.
    const FrameGeometry g = IrFrameGeometry(0, pixelCount, false);
    // Nothing in a frame call tells whether the file has a data header, so the caller must say so;
    // a wrong answer moves the place the position returns to.
    const long first = dataHeader ? DetectFirstFrame(file) : kFirstFrameNoDataHeader;
    return ReadForward(file, buffer, g, fileSize, position, frameValue, nullptr, wrap, first).result;
}

QVLINK_API IRF_RESULT_T GetRevIRImageFromStream(FILE* file, std::uint16_t* buffer, long pixelCount,
                                                unsigned long* position, int* frameValue) {
    // Treats the file as one without a data header, so going back ends right after the file
    // header.
    return GetRevIRImageFromStream_n(file, buffer, pixelCount, position, frameValue, false);
}

QVLINK_API IRF_RESULT_T GetRevIRImageFromStream_n(FILE* file, std::uint16_t* buffer, long pixelCount,
                                                  unsigned long* position, int* frameValue, bool dataHeader) {
    if (const IRF_RESULT_T r = CheckFrameRead(file, buffer, position, pixelCount); r != IRF_OK)
        return r;
    const FrameGeometry g = IrFrameGeometry(0, pixelCount, false);
    const long first = dataHeader ? DetectFirstFrame(file) : kFirstFrameNoDataHeader;
    // These frames store no time, so null is passed and ReadFrameAt leaves it out.
    return ReadBackward(file, buffer, g, position, frameValue, nullptr, first).result;
}
