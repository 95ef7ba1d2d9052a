// Helpers for the engine tests: configurations and an object that deletes itself.
#pragma once

#include "qv_isp_object/IspExports.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace isptest {

// Builds zeroed engine configurations and holds an engine object for the length of a test. A test
// passes sizes and ranges to MakeConfig, and CpuObject creates the engine object from the result,
// keeps the handle and result code, and deletes the object when it goes out of scope.
struct RangeSpec {
    int index;
    float tempLow;
    float tempHigh;
    std::uint16_t rawLow;
    std::uint16_t rawHigh;
};

// Range 0: raw 2000..14000 for -30..130 degrees.
constexpr RangeSpec kRange0{0, -30.0f, 130.0f, 2000, 14000};

inline __qv_camera_isp_initial_configuration__ MakeConfig(int width, int height,
                                                          std::initializer_list<RangeSpec> ranges = {kRange0}) {
    __qv_camera_isp_initial_configuration__ cfg;
    // Clearing the whole record, padding included, lets tests compare configurations byte by byte.
    std::memset(&cfg, 0, sizeof cfg);
    cfg.image.width = width;
    cfg.image.height = height;
    for (const auto& r : ranges) {
        cfg.ranges[r.index] = {r.tempLow, r.tempHigh, r.rawLow, r.rawHigh};
        // Bit n marks range n as filled, so ranges 0 and 2 give mask 5.
        cfg.range_mask |= 1 << r.index;
    }
    return cfg;
}

// One CPU engine object for the length of a test.
class CpuObject {
public:
    explicit CpuObject(const __qv_camera_isp_initial_configuration__& cfg) {
        m_handle = QISPCPUSDK_CreateObject(&cfg, nullptr, &m_createResult);
    }
    explicit CpuObject(int width, int height) : CpuObject(MakeConfig(width, height)) {}
    ~CpuObject() {
        // A handle of 0 means creation failed.
        if (m_handle)
            QISPCPUSDK_DeleteObject(m_handle);
    }
    // A copy would delete the same handle twice.
    CpuObject(const CpuObject&) = delete;
    CpuObject& operator=(const CpuObject&) = delete;

    std::uint64_t handle() const { return m_handle; }
    __qv_camera_isp_sdk_error_code__ createResult() const { return m_createResult; }

private:
    std::uint64_t m_handle = 0;
    __qv_camera_isp_sdk_error_code__ m_createResult = NONE;
};

} // namespace isptest
