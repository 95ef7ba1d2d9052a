// What the set-up sequence reads from a camera's (or a recording's) information block and the
// camera library: the image size, the palette tables, the measurement ranges and the engine's
// configuration. The link's set-up steps fill it without touching the data object's state, and the
// data object applies it under its frame lock (CCameraDataInfo::ApplySetUp).
#pragma once

#include "qv_isp_object/IspTypes.h"

#include <array>
#include <cstdint>
#include <utility>

struct CameraSetUp {
    int width = 0;
    int height = 0;
    int resolution = 0; // the size class of the records (2, 3 or 4)
    // The 13 palettes of the library, straight and inverted (768 bytes: 256 RGB entries).
    std::array<std::array<std::uint8_t, 768>, 13> palettes{};
    std::array<std::array<std::uint8_t, 768>, 13> invertedPalettes{};
    // The camera's measurement ranges (low, high) and the one it is in.
    std::array<std::pair<float, float>, 4> ranges{};
    int dynamicRange = 0;
    __qv_camera_isp_initial_configuration__ ispConfig{};
};
