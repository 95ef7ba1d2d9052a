// Writes tsq recordings through qv_link's writer with the camera simulator's information block, so
// tests and benchmarks get files as the recorders write them. Users link camsim_core and qv_link.
#pragma once

#include "camsim/CamSim.h"
#include "qv_link/QvLinkTsq.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

struct TsqContent {
    int width = 640; // the writer's geometry for model 0x21
    int height = 480;
    std::uint8_t resolution = 0x21; // the information block's, camsim's codes: 0x22 for 1024 x 768
    int frames = 1;
    // Pixels of frame f (1-based): width x height values.
    std::function<void(int frame, std::uint16_t* pixels)> fill;
    // Interval (ms) recorded in frame f's trailer at byte intervalOffset of the trailer lines.
    std::function<std::uint32_t(int frame)> interval;
    std::size_t intervalOffset = 0;
};

// True when every step of the writer succeeded.
[[nodiscard]] inline bool WriteTsq(const std::filesystem::path& path, const TsqContent& content) {
    camsim::Options options;
    options.resolution = content.resolution;
    camsim::Simulator sim(options);
    const auto info = sim.InfoBlock();
    IRF_IR_FILE_HEADER_T header{};
    header.modelCode = 0x21;
    header.width = std::uint16_t(content.width);
    header.height = std::uint16_t(content.height);
    header.emissivity = 0.95f;
    header.ambientTemp = 20.0f;
    header.transmission = 1.0f;
    IRF_IR_DATA_HEADER_T data{};
    std::memcpy(&data.cameraInfo, info.data(), sizeof(data.cameraInfo));
    std::string p = path.string();
    void* file = nullptr;
    if (QVSDK_CreateTSQ(&file, p.data(), &header, &data) != 1)
        return false;
    bool ok = true;
    const std::size_t pixels = std::size_t(content.width) * std::size_t(content.height);
    std::vector<std::uint16_t> px(std::size_t(content.width) * std::size_t(content.height + 2), 0);
    std::uint32_t counter = 0;
    for (int f = 1; f <= content.frames; ++f) {
        if (content.fill)
            content.fill(f, px.data());
        if (content.interval) {
            const std::uint32_t ms = content.interval(f);
            std::memcpy(reinterpret_cast<std::uint8_t*>(px.data() + pixels) + content.intervalOffset, &ms, 4);
        }
        ok = QVSDK_Write(file, px.data(), long(pixels), 0, &counter, 0x21) == 1 && ok;
    }
    IRF_IR_CAM_DATA_T cam{};
    return QVSDK_CloseTSQ(&file, &cam) == 1 && ok;
}

// Grows a written recording to `frames` frames of the content's geometry without writing their pixels:
// each further frame gets only its head at its offset in a sparse file (the pixels read as zeros).
[[nodiscard]] inline bool ExtendSparse(const std::filesystem::path& path, const TsqContent& content, int frames) {
    const long stride = long(content.height + 2) * content.width * 2;
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    std::uint8_t head[8];
    const std::uint32_t marker = IRF_FRAME_MARKER, value = 33;
    std::memcpy(head, &marker, 4);
    std::memcpy(head + 4, &value, 4);
    bool ok = true;
    for (int f = content.frames; f < frames; ++f)
        ok = ::pwrite(fd, head, 8, off_t(1022 + long(f) * stride)) == 8 && ok;
    ok = ::ftruncate(fd, off_t(1022 + long(frames) * stride)) == 0 && ok;
    ::close(fd);
    return ok;
}

} // namespace qvtest
