// Temporary stand-ins for the shared interface records (replaced by the shared header).
#pragma once
#include <cstdint>
#pragma pack(push, 1)
struct ClContextKey { std::int32_t platform_type; std::int32_t device_type; };
struct ClDeviceRecord { std::int32_t platform_type; std::int32_t device_type; char device_name[320]; };
#pragma pack(pop)
static_assert(sizeof(ClDeviceRecord) == 328);
enum : int { QV_SUCCESS = 2, QV_INVALID_PARAM = -6, QV_CL_ERROR = -18, QV_KERNEL_FAIL = -16, QV_COPY_FAILURE = -13 };
