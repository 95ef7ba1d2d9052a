// The radiometric parameter segment of the camera's JPEG files: finding it and reading its values.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace halvey {

constexpr std::size_t kParamBlockSize = 256;
using ParamBlock = std::array<std::uint8_t, kParamBlockSize>;

// Result codes of the segment walk, as the dialog reports them.
enum class IrResult : std::uint8_t { NoBlock = 0, Found = 1, Error = 255 };

struct IrScan {
    IrResult result = IrResult::NoBlock;
    ParamBlock block{};  // the last parameter block found (valid when result is Found)
    std::string message; // what to tell the user on an error; empty when the file is silently dropped
};

// Walks the segments of a JPEG file held in memory up to the first segment that is neither APP0 nor APP1.
IrScan ScanIrSegments(std::span<const std::uint8_t> file);

struct IrParams {
    std::int16_t level = 0;       // 0.1 degC
    std::int16_t span = 0;        // 0.1 degC
    std::int32_t atmTemp = 0;     // 0.001 degC
    std::uint16_t atmTrans = 0;   // 0.001
    std::uint16_t emissivity = 0; // 0.001
};

IrParams DecodeParamBlock(const ParamBlock& block);

// The picture size a JPEG's frame header gives, from the segments before its scan data; false when the file
// has no frame header there.
bool ReadFrameSize(std::span<const std::uint8_t> file, int& width, int& height);

// Whether the whole picture decodes without a fault: a frame header with no scan data, a file cut
// short and a damaged scan do not (a decoder would show them grey or broken). Decoded a row at a
// time, so only a row's memory is taken whatever the frame says.
bool PictureDecodes(std::span<const std::uint8_t> file);

// "-12.30°C" (UTF-8) and "0.95": two decimals with a dot in every locale.
std::string FormatCelsius(float value);
std::string FormatFixed2(float value);

} // namespace halvey
