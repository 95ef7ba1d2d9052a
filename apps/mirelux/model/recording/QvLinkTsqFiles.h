// The tsq file calls bound to the camera SDK's recording writer.
#pragma once

#include "model/recording/TsqFileApi.h"

class QvLinkTsqFiles : public ITsqFileApi {
public:
    std::int16_t Create(void** handle, const std::string& path, const std::uint8_t* fileHeader,
                        const std::uint8_t* dataHeader) override;
    std::int16_t Write(void* handle, const std::uint16_t* pixels, std::uint32_t pixelCount, std::uint32_t frameValue,
                       std::uint32_t* counter, std::uint8_t modelCode) override;
    std::int16_t Close(void** handle) override;
};
