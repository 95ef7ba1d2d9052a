// The wrapper's exports: every operation goes to the CPU engine with the engine's own handle.
#include "qv_isp/QvIsp.h"

#include <new>

namespace {

// Puts a thin C interface in front of the CPU image engine. A created object is a small wrapper
// that holds the engine type and the engine's own handle; the caller sees only a void pointer to
// it. Most calls go through one helper that checks the wrapper and then passes the engine's handle
// and the caller's arguments on unchanged. Creating, deleting and reading the initial
// configuration handle the wrapper themselves, while the version query and the OpenCL calls need
// no object.
constexpr int32_t kCpuEngine = 0;

// A null handle gives INVALID_PARAM and another engine type INVALID_PLATFORM, and in both cases
// call is not run; otherwise its result is returned as it is. The cast cannot check anything, so
// the handle must come from QISPSDK_CreateObject and not be deleted yet. The callers' lambdas may
// capture by reference because call runs before this returns.
template <class Call>
__qv_camera_isp_sdk_error_code__ Forward(void* handle, Call call) {
    const auto* wrapper = static_cast<const __qv_isp_handle__*>(handle);
    if (!wrapper)
        return INVALID_PARAM;
    if (wrapper->engine_type != kCpuEngine)
        return INVALID_PLATFORM;
    return call(wrapper->engine_handle);
}

// Shared answer of the four OpenCL exports, which ignore their arguments and write nothing through
// them.
__qv_camera_isp_sdk_error_code__ NoOpenCL() {
    return SUCCESS;
}

} // namespace

extern "C" {

QV_ISP_EXPORT void* QISPSDK_CreateObject(const __qv_camera_isp_initial_configuration__* config,
                                         __qv_camera_isp_sdk_error_code__* error) {
    __qv_camera_isp_sdk_error_code__ result = SUCCESS;
    __qv_isp_handle__* wrapper = nullptr;
    if (!config) {
        result = INVALID_PARAM;
    } else if (!(wrapper = new (std::nothrow) __qv_isp_handle__{config->engine_type, 0})) {
        // The nothrow form of new returns null when memory runs out, so the caller gets an error
        // code and no exception leaves the C interface.
        result = ISP_ERROR;
    } else if (wrapper->engine_type == kCpuEngine) {
        // The engine is given the wrapper's address while engine_handle is still 0; the real
        // handle is stored only after the call returns. The engine reports failure through result.
        wrapper->engine_handle = QISPCPUSDK_CreateObject(config, wrapper, &result);
    } else {
        result = INVALID_PLATFORM;
    }
    // One exit for every failure: the wrapper is released and the caller gets null. Deleting is
    // harmless when config was null, because wrapper is then null too.
    if (result != SUCCESS) {
        delete wrapper;
        wrapper = nullptr;
    }
    // The error pointer is optional; without it a null return is the only sign of failure.
    if (error)
        *error = result;
    return wrapper;
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_DeleteObject(void* handle) {
    auto* wrapper = static_cast<__qv_isp_handle__*>(handle);
    if (!wrapper)
        return INVALID_PARAM;
    // The engine object goes first, because its handle is kept only in the wrapper. Its result is
    // dropped, so a handle that is not null gives SUCCESS, and it must not be used again.
    if (wrapper->engine_type == kCpuEngine)
        (void)QISPCPUSDK_DeleteObject(wrapper->engine_handle);
    delete wrapper;
    return SUCCESS;
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_GetInitCfg(void* handle,
                                                                  __qv_camera_isp_initial_configuration__* config) {
    const auto* wrapper = static_cast<const __qv_isp_handle__*>(handle);
    if (!wrapper)
        return INVALID_PARAM;
    // Unlike the calls through Forward, this one returns SUCCESS for every handle that is not
    // null, whatever the engine answers.
    if (wrapper->engine_type == kCpuEngine)
        (void)QISPCPUSDK_GetInitCfg(wrapper->engine_handle, config);
    return SUCCESS;
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPSDK_InitOpenCLContext(const __qv_camera_isp_cl_context_configuration__*) {
    return NoOpenCL();
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPSDK_DestroyOpenCLContext(const __qv_camera_isp_cl_context_configuration__*) {
    return NoOpenCL();
}

// The count is left as the caller set it, so it needs a starting value before the call.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_GetCLDeviceCounts(int*) {
    return NoOpenCL();
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_GetCLDeviceInfoList(__qv_camera_isp_cl_device_information__*,
                                                                           int*) {
    return NoOpenCL();
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_GetVersion(int wrapper_version[4], int engine_version[4]) {
    // A null wrapper_version skips this half only. The engine's half is asked for in any case, and
    // its result becomes the return value.
    if (wrapper_version) {
        wrapper_version[0] = QV_VERSION_MAJOR;
        wrapper_version[1] = QV_VERSION_MINOR;
        wrapper_version[2] = QV_VERSION_PATCH;
        wrapper_version[3] = QV_VERSION_TWEAK;
    }
    return QISPCPUSDK_GetVersion(engine_version);
}

// The index and the pointer are not checked here; judging them is left to the engine, as in the
// calls that follow.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_GetROI(void* handle, __qv_camera_isp_sdk_roi_config_param__* roi,
                                                              int index) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_GetROI(engine, roi, index); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_SetROI(void* handle,
                                                              const __qv_camera_isp_sdk_roi_config_param__* roi,
                                                              int index) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_SetROI(engine, roi, index); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_GetIsotherm(void* handle,
                                                                   __qv_camera_isp_sdk_isotherm_config_param__* iso,
                                                                   int index) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_GetIsotherm(engine, iso, index); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPSDK_SetIsotherm(void* handle, const __qv_camera_isp_sdk_isotherm_config_param__* iso, int index) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_SetIsotherm(engine, iso, index); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_GetPalette(void* handle,
                                                                  __qv_camera_isp_sdk_palette_config_param__* palette) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_GetPalette(engine, palette); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPSDK_SetPalette(void* handle, const __qv_camera_isp_sdk_palette_config_param__* palette) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_SetPalette(engine, palette); });
}

// No size is passed along, so the caller's buffer must be as large as the engine's palette data.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_GetPaletteBuf(void* handle, uint8_t* palette) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_GetPaletteBuf(engine, palette); });
}

// There is one buffer and no separate output, so the mirrored or flipped image can only end up in
// raw itself.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_MirrorFlip(void* handle, uint16_t* raw, int mirror, int flip) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_MirrorFlip(engine, raw, mirror, flip); });
}

// The output comes before the input here and in the calls below; const marks the buffer that is
// only read.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_Raw2Temp(void* handle, float* temp, const uint16_t* raw,
                                                                int range) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_Raw2Temp(engine, temp, raw, range); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPSDK_Raw2TempSingle(void* handle, float* temp, uint16_t raw,
                       const __qv_camera_isp_sdk_thermal_correction_information__* corr, int range) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_Raw2TempSingle(engine, temp, raw, corr, range); });
}

// Counterpart of QISPSDK_Raw2TempSingle: the temperature goes in by value and the raw value comes
// back through the pointer, with the same correction and range arguments.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPSDK_Temp2RawSingle(void* handle, uint16_t* raw, float temp,
                       const __qv_camera_isp_sdk_thermal_correction_information__* corr, int range) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_Temp2RawSingle(engine, raw, temp, corr, range); });
}

// temp is the only buffer that can be written, so it serves as input and output.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_TempCorr(
    void* handle, float* temp, const __qv_camera_isp_sdk_thermal_correction_information__* corr, int range) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_TempCorr(engine, temp, corr, range); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_BoxBlur(void* handle, float* temp, int radius) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_BoxBlur(engine, temp, radius); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_SharpeningFilter(void* handle, float* temp) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_SharpeningFilter(engine, temp); });
}

// Has two outputs, the grey image and its table, while the temperatures and the gain settings are
// only read.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_GetGreyImage(void* handle, uint8_t* grey, float* grey_table,
                                                                    const float* temp,
                                                                    const __qv_camera_isp_sdk_agc_config_param__* agc) {
    return Forward(handle,
                   [&](uint64_t engine) { return QISPCPUSDK_GetGreyImage(engine, grey, grey_table, temp, agc); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_GetPalettedImage(void* handle, uint8_t* bitmap,
                                                                        const uint8_t* grey) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_GetPalettedImage(engine, bitmap, grey); });
}

// Needs the paletted image, the temperatures and the grey image together, so those have to be
// produced before this call.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_GetIsoImage(void* handle, uint8_t* bitmap,
                                                                   const uint8_t* paletted32, const float* temp,
                                                                   const uint8_t* grey) {
    return Forward(handle,
                   [&](uint64_t engine) { return QISPCPUSDK_GetIsoImage(engine, bitmap, paletted32, temp, grey); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_GetROIStats(void* handle,
                                                                   __qv_camera_isp_sdk_roi_statistics__* stats,
                                                                   const float* temp, int index) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_GetROIStats(engine, stats, temp, index); });
}

// The engine writes the mask into the caller's memory without being told its size.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_GetROIMask(void* handle, uint32_t* mask) {
    return Forward(handle, [&](uint64_t engine) { return QISPCPUSDK_GetROIMask(engine, mask); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_GetHistogram(
    void* handle, int* bins, float* edges, const float* temp, const __qv_camera_isp_sdk_histogram_config__* request) {
    return Forward(handle,
                   [&](uint64_t engine) { return QISPCPUSDK_GetHistogram(engine, bins, edges, temp, request); });
}

// count is passed as a pointer that can be written, next to values, and neither is looked at here
// before the engine gets them.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPSDK_GetProfilePlot(void* handle, float* values, int* count, const float* temp,
                       const __qv_camera_isp_sdk_profile_plot_config__* request) {
    return Forward(handle,
                   [&](uint64_t engine) { return QISPCPUSDK_GetProfilePlot(engine, values, count, temp, request); });
}

} // extern "C"
