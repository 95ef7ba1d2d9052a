// Both engines created from one configuration, for tests that run the same calls on each and compare.
#pragma once

#include "qv_isp_object/IspExports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qvcl::test {

// Range 0: raw 2000..14000 over -30..130 degrees; range 1: raw 1000..60000 over -40..600 degrees.
inline __qv_camera_isp_initial_configuration__ PairConfig(int width, int height) {
    __qv_camera_isp_initial_configuration__ cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.engine_type = 1;
    cfg.device.platform_type = 0; // the CPU platform (the portable runtime here)
    cfg.device.device_type = 0;
    cfg.image.width = width;
    cfg.image.height = height;
    cfg.ranges[0] = {-30.0f, 130.0f, 2000, 14000};
    cfg.ranges[1] = {-40.0f, 600.0f, 1000, 60000};
    cfg.range_mask = 0x3;
    return cfg;
}

struct EnginePair {
    std::uint64_t cpu = 0;
    std::uint64_t cl = 0;
    int w = 0, h = 0;
    __qv_camera_isp_sdk_error_code__ cpuResult = NONE, clResult = NONE;

    EnginePair(int width, int height) : w(width), h(height) {
        const __qv_camera_isp_cl_context_configuration__ key{0, 0};
        QISPCLSDK_InitOpenCLContext(&key);
        const auto cfg = PairConfig(width, height);
        cpu = QISPCPUSDK_CreateObject(&cfg, nullptr, &cpuResult);
        cl = QISPCLSDK_CreateObject(&cfg, nullptr, &clResult);
    }
    ~EnginePair() {
        if (cpu)
            QISPCPUSDK_DeleteObject(cpu);
        if (cl)
            QISPCLSDK_DeleteObject(cl);
        const __qv_camera_isp_cl_context_configuration__ key{0, 0};
        QISPCLSDK_DestroyOpenCLContext(&key);
    }
    EnginePair(const EnginePair&) = delete;
    EnginePair& operator=(const EnginePair&) = delete;
    int n() const { return w * h; }
};

// A raw frame: a diagonal gradient with a hot spot, every value inside range 0's raw span.
inline std::vector<std::uint16_t> SceneRaw(int w, int h) {
    std::vector<std::uint16_t> raw(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = 4000 + 97 * x + 61 * y + (x * y) % 13;
            const int dx = x - w / 3, dy = y - h / 2;
            if (dx * dx + dy * dy < 16)
                v += 5000 - 150 * (dx * dx + dy * dy);
            raw[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint16_t>(std::min(v, 14000));
        }
    return raw;
}

inline __qv_camera_isp_sdk_roi_config_param__ Rect(int x, int y, int w, int h, int enabled = 1) {
    __qv_camera_isp_sdk_roi_config_param__ r;
    std::memset(&r, 0, sizeof r);
    r.enabled = enabled;
    r.type = QV_ROI_RECTANGLE;
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    return r;
}

} // namespace qvcl::test
