// Feeds one byte buffer, as a camera would send it, through the packet parsers and reply readers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvfuzz {

// Input layout: [mode][model][resolution][tv] then the bytes the camera sends.
// mode bits 0-1: 0 main parser, 1 older parser, 2 reply readers; bit 2: level offset on;
// bits 3-4: smoothing mode; bit 5: append a frame packet sized for the preset camera whose pixels repeat
// the input; bit 6: a frame buffer of 1000 pixels; bit 7 with reply readers: read twice.
void RunParsers(const std::uint8_t* data, std::size_t size);

} // namespace qvfuzz
