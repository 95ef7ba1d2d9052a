// The QVSDK_ image-processing exports: thin forwards into qv_isp.
#include "qv_link/QvLinkIsp.h"

#include <algorithm>
#include <cstddef>

// Makes one export that passes its arguments on unchanged and returns the engine's code as it is.
// params and args arrive with their own parentheses, so they stand directly behind the names.
#define QVLINK_DEFINE_ISP_FORWARD(name, params, args)                                                                  \
    QVLINK_API __qv_camera_isp_sdk_error_code__ QVSDK_##name params {                                                  \
        return QISPSDK_##name args;                                                                                    \
    }

QVLINK_API void* QVSDK_CreateObject(const __qv_camera_isp_initial_configuration__* config,
                                    __qv_camera_isp_sdk_error_code__* error) {
    return QISPSDK_CreateObject(config, error);
}

QVLINK_API __qv_camera_isp_sdk_error_code__ QVSDK_DeleteObject(void* handle) {
    return QISPSDK_DeleteObject(handle);
}

// The operation lists receive the macro by name, so the forwards follow the lists and need no code
// of their own here.
QV_ISP_HANDLE_OPERATIONS(QVLINK_DEFINE_ISP_FORWARD, void*)
QV_ISP_CL_CONTEXT_OPERATIONS(QVLINK_DEFINE_ISP_FORWARD)

QVLINK_API __qv_camera_isp_sdk_error_code__ QVSDK_GetVersion(int wrapper_version[4], int engine_version[4], int*) {
    // The third pointer is accepted but not written.
    return QISPSDK_GetVersion(wrapper_version, engine_version);
}

// Leaves the source untouched: the values are copied to destination and corrected there in place.
// Both arrays are sized by the image in the handle's configuration.
QVLINK_API __qv_camera_isp_sdk_error_code__
QVSDK_TempCorr2(void* handle, const float* source, float* destination,
                const __qv_camera_isp_sdk_thermal_correction_information__* corr, int range) {
    __qv_camera_isp_initial_configuration__ config{};
    if (QISPSDK_GetInitCfg(handle, &config) != SUCCESS)
        return static_cast<__qv_camera_isp_sdk_error_code__>(0);
    // Sizes of 0 or less are refused before the casts below, which would turn a negative one into
    // a huge count.
    if (!source || !destination || config.image.width <= 0 || config.image.height <= 0)
        return INVALID_PARAM;
    const std::size_t count =
        static_cast<std::size_t>(config.image.width) * static_cast<std::size_t>(config.image.height);
    // As std::copy requires, destination must not begin inside the source range.
    std::copy(source, source + count, destination);
    return QISPSDK_TempCorr(handle, destination, corr, range);
}
