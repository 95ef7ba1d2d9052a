// Frame geometry and whole-frame file access shared by the IR-stream recording and the older container.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qvlink::tsq {

constexpr long kFirstFrameNoDataHeader = 21;
constexpr long kFirstFrame = 1022;
constexpr long kFirstFrameOldHeader = 1018;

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
