// libFuzzer entry for the report printer's JPEG reader: the segment walk up to the image data, the
// parameter block's values and their texts, the frame header's picture size and the picture's decoding.
#include "RadiometricJpeg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int width = -1, height = -1;
    if (halvey::ReadFrameSize(std::span(data, size), width, height) && (width < 0 || height < 0))
        std::abort(); // sizes are 16-bit values read as they stand
    // As the dialog does, only a frame of a size it takes is decoded.
    if (width > 0 && height > 0 && std::int64_t{width} * height <= 4 << 20)
        (void)halvey::PictureDecodes(std::span(data, size));
    const halvey::IrScan scan = halvey::ScanIrSegments(std::span(data, size));
    if (scan.result != halvey::IrResult::Error && !scan.message.empty())
        std::abort(); // a message goes with an error only
    if (scan.result != halvey::IrResult::Found)
        return 0;
    const halvey::IrParams p = halvey::DecodeParamBlock(scan.block);
    for (const float celsius : {p.level * 0.1f, p.span * 0.1f, static_cast<float>(p.atmTemp) * 0.001f})
        if (halvey::FormatCelsius(celsius).size() < 6)
            std::abort();
    for (const float fraction : {p.atmTrans * 0.001f, p.emissivity * 0.001f})
        if (halvey::FormatFixed2(fraction).empty())
            std::abort();
    return 0;
}
