// The tsq file calls the raw recorder makes (create, append a frame, close), as one small seam.
#pragma once

#include "qv_link/QvLinkTypes.h"

#include <cstdint>
#include <string>

// The library's own results, under the names the recorders use.
constexpr std::int16_t kTsqOk = IRF_OK;
constexpr std::int16_t kTsqFileOpenError = IRF_FILE_OPEN_ERROR;
constexpr std::int16_t kTsqWriteError = IRF_IR_IMAGE_WRITE_ERROR;
constexpr std::int16_t kTsqSizeLimit = IRF_FILE_LIMIT_ERROR;

constexpr std::size_t kTsqFileHeaderSize = 21;
constexpr std::size_t kTsqDataHeaderSize = 1001;

class ITsqFileApi {
public:
    virtual ~ITsqFileApi() = default;
    // Creates (or replaces) path and writes both headers; kTsqOk and a handle, else an error result.
    virtual std::int16_t Create(void** handle, const std::string& path, const std::uint8_t* fileHeader,
                                const std::uint8_t* dataHeader) = 0;
    // Appends one frame (pixelCount = width x height, followed in memory by the trailer row) and
    // counts it in *counter; kTsqSizeLimit when the file is full and nothing was written.
    virtual std::int16_t Write(void* handle, const std::uint16_t* pixels, std::uint32_t pixelCount,
                               std::uint32_t frameValue, std::uint32_t* counter, std::uint8_t modelCode) = 0;
    virtual std::int16_t Close(void** handle) = 0;
};
