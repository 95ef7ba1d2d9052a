// Frame geometry and whole-frame file access shared by the IR-stream recording and the older container.
#pragma once

#include "qv_link/QvByteReader.h"
#include "qv_link/QvByteWriter.h"
#include "qv_link/QvLinkProtocol.h"
#include "qv_link/QvLinkTsq.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

namespace qvlink::tsq {

namespace layout = wire::tsq;

constexpr long kFirstFrameNoDataHeader = layout::file_header::kSize;
constexpr long kFirstFrame = layout::file_header::kSize + layout::data_header::kSize;
constexpr long kFirstFrameOldHeader = layout::file_header::kOldSize + layout::data_header::kSize;

// The headers of both layouts to and from their bytes in the file. Reserved and caller bytes travel as they are,
// except the data header's reserved bytes, which are written as zeros.
using FileHeaderBytes = std::array<std::uint8_t, layout::file_header::kSize>;
using DataHeaderBytes = std::array<std::uint8_t, layout::data_header::kSize>;
using ContainerHeaderBytes = std::array<std::uint8_t, layout::container_header::kSize>;
using ContainerFrameBytes = std::array<std::uint8_t, layout::container_frame::kSize>;

FileHeaderBytes EncodeFileHeader(const IRF_IR_FILE_HEADER_T& h);
// An older file's header is kOldSize bytes: the offset value stays 0.
IRF_IR_FILE_HEADER_T DecodeFileHeader(ByteReader r);
DataHeaderBytes EncodeDataHeader(const IRF_IR_DATA_HEADER_T& h);
IRF_IR_DATA_HEADER_T DecodeDataHeader(ByteReader r);
ContainerHeaderBytes EncodeContainerHeader(const IRF_TSQ_HEADER_T& h);
IRF_TSQ_HEADER_T DecodeContainerHeader(ByteReader r);
ContainerFrameBytes EncodeContainerFrame(const IRF_TSQ_FRAME_HEADER_T& h);
IRF_TSQ_FRAME_HEADER_T DecodeContainerFrame(ByteReader r);

// Exactly out.size() bytes from the file's position, or false.
bool ReadExactly(std::FILE* file, std::span<std::uint8_t> out);
// Exactly out.size() bytes from the offset, or false.
bool ReadExactlyAt(std::FILE* file, long long offset, std::span<std::uint8_t> out);

// Image width known only from the pixel count w x h.
int WidthFromPixelCount(long pixelCount);

struct FrameGeometry {
    std::uint64_t length = 0; // bytes of one frame in the file
    std::uint64_t pixels = 0; // u16 values stored after the marker, value and time row
    int width = 0;
    bool timeRow = false;
};
// Frame of the IR-stream layout for the model code; withTimeRow false gives the older frame (marker, value, pixels).
FrameGeometry IrFrameGeometry(std::uint8_t modelCode, long pixelCount, bool withTimeRow);

// Where the first frame of a file with a data header starts: 1022, or 1018 for the older 17-byte file header.
// Decided by the frame marker found at the fixed offset.
long DetectFirstFrame(std::FILE* file);

// Appends the pieces at the end of the file as one whole record. A write that fails part-way cuts the file back to
// where it ended, so no partial record stays behind; false then.
struct Piece {
    const void* data;
    std::size_t size;
};
bool AppendWhole(std::FILE* file, const Piece* pieces, int count);

// Current size of the file (after flushing), or -1.
long long FileSize(std::FILE* file);

// True when the name ends in "tsq", letters in any case.
bool HasTsqExtension(const char* path);

} // namespace qvlink::tsq
