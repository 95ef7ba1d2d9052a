// Exported interface of the OpenCL engine: object registry, the image operations and context management.
#include "ClContextRegistry.h"
#include "ClDiag.h"
#include "ClDebugObject.h"
#include "ClISPVAR.h"
#include "ISPVAR.h"
#include "LiveTable.h"
#include "qv_isp_object/IspExports.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

// Handle -> object, a lock per object (see LiveTable.h). Callers delete their objects before unload;
// any left are not torn down at exit.
auto& g_objects = *new ispcpu::LiveTable<qvcl::ISPVAR>;

// Shared by the creation log line and QISPCLSDK_GetVersion, so both report the same four numbers.
// The caller's array must have room for four ints.
void LibraryVersion(int version[4]) {
    version[0] = QV_VERSION_MAJOR;
    version[1] = QV_VERSION_MINOR;
    version[2] = QV_VERSION_PATCH;
    version[3] = QV_VERSION_TWEAK;
}

// Runs work(object) under the object's own lock, the object held alive to the end of the work.
template <class Work>
__qv_camera_isp_sdk_error_code__ WithObject(std::uint64_t handle, Work&& work) {
    // Zero is refused as a bad argument, while a nonzero handle that is not in the table gives
    // ISP_OBJECT_NOT_FOUND. RegisterObject does not hand out zero.
    if (handle == 0)
        return INVALID_PARAM;
    const auto hold = g_objects.Find(handle);
    if (!hold)
        return ISP_OBJECT_NOT_FOUND;
    return work(*hold);
}

// Takes ownership of the object and returns its new handle. The first choice is the low 32 bits of
// the steady clock in milliseconds; if that is zero or already live, the handle is one above the
// largest live one. Uniqueness holds among live handles, so a caller must forget a handle once it
// has deleted the object.
std::uint64_t RegisterObject(std::unique_ptr<qvcl::ISPVAR> object) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // The inner cast cuts the count to 32 bits, which wraps after about 49.7 days, so a tick can
    // be zero or meet a handle still in use.
    const auto tick = static_cast<std::uint64_t>(static_cast<std::uint32_t>(ms));
    return g_objects.Insert(std::move(object), [tick](const std::vector<std::uint64_t>& live) {
        if (tick != 0 && std::find(live.begin(), live.end(), tick) == live.end())
            return tick;
        // Starting from tick keeps the result nonzero even with an empty table: tick 0 gives 1.
        // With tick 5000 and live handles 5000 and 7000 the result is 7001.
        std::uint64_t largest = tick;
        for (const std::uint64_t h : live)
            largest = std::max(largest, h);
        return largest + 1;
    });
}

// Runs when the library is loaded. The debug object must be opened first, or the attach line would
// have no sink. The sink and its lock are made on first use, so this does not depend on the order
// of static initialisation.
__attribute__((constructor)) void LibraryLoad() {
    qvcl::OpenDebugObject();
    qvcl::DiagReport("Process Attach");
}

// Mirrors LibraryLoad in reverse: the detach line has to be written while the sink is still
// installed.
__attribute__((destructor)) void LibraryUnload() {
    qvcl::DiagReport("Process Detach");
    qvcl::CloseDebugObject();
}

} // namespace

extern "C" {

// Returns the new handle, or 0 on failure with the reason in error, which may be null. The context
// of the configured platform and device pair must already be registered through
// QISPCLSDK_InitOpenCLContext, because init copies that entry and fails without it. An object that
// fails a step is freed by its unique_ptr and does not enter the table.
QV_ISP_EXPORT uint64_t QISPCLSDK_CreateObject(const __qv_camera_isp_initial_configuration__* config, void* owner,
                                              __qv_camera_isp_sdk_error_code__* error) {
    static constexpr const char* kFunc = "QISPCLSDK_CreateObject";
    qvcl::DiagMsg("Create Object Start", kFunc, __LINE__);
    int v[4];
    LibraryVersion(v);
    char version[64];
    std::snprintf(version, sizeof version, "ISP CL SDK version: %d.%d.%d.%d", v[0], v[1], v[2], v[3]);
    qvcl::DiagMsg(version, kFunc, __LINE__);

    __qv_camera_isp_sdk_error_code__ result = SUCCESS;
    std::uint64_t handle = 0;
    // Negative sizes are refused here; a width or height of zero passes and is left to init.
    if (!config || config->image.width < 0 || config->image.height < 0) {
        result = INVALID_PARAM;
    } else {
        // PlatformTitle gives null for a type outside 0..2, which merely skips the log line. The
        // type itself is judged in init, by the registry lookup.
        if (const char* p = qvcl::PlatformTitle(config->device.platform_type))
            qvcl::DiagMsg(std::string("Platform: ") + p, kFunc, __LINE__);
        static constexpr const char* kDevice[] = {"CPU", "GPU", "ACC"};
        if (config->device.device_type >= 0 && config->device.device_type <= 2)
            qvcl::DiagMsg(std::string("Device type: ") + kDevice[config->device.device_type], kFunc, __LINE__);

        // The nothrow form turns a failed allocation into ISP_ERROR instead of an exception
        // leaving a C function.
        std::unique_ptr<qvcl::ISPVAR> object(new (std::nothrow) qvcl::ISPVAR());
        if (!object) {
            result = ISP_ERROR;
        } else if ((result = object->init(*config)) != SUCCESS) {
        } else if (object->Host().LoadPaletteBank() != SUCCESS) {
            // The palette loader's own code is replaced by this one, whereas a failing init passes
            // its code through unchanged.
            result = READ_PALETTE_FILE_FAILURE;
        } else {
            // Set the owner before registering: once the object is in the table, another thread
            // can reach it by its handle.
            object->m_pOwner = owner;
            handle = RegisterObject(std::move(object));
        }
    }
    if (error)
        *error = result;
    qvcl::DiagMsg(handle != 0 ? "Create Object Success" : "Create Object Fail", kFunc, __LINE__);
    return handle;
}

// Zero, an unknown handle and a second delete of the same handle all give
// DELETE_ISP_OBJECT_FAILURE, unlike the other calls, which tell zero and unknown apart.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_DeleteObject(uint64_t handle) {
    static constexpr const char* kFunc = "ISP_DeleteObject";
    qvcl::DiagMsg("Delete Object Start", kFunc, __LINE__);
    // Freed here unless a call still runs on it; that call frees it when it returns.
    if (handle == 0 || !g_objects.Erase(handle)) {
        qvcl::DiagErr("Fail to DeleteObject", kFunc, __LINE__);
        return DELETE_ISP_OBJECT_FAILURE;
    }
    qvcl::DiagMsg("Delete Object Finish", kFunc, __LINE__);
    return SUCCESS;
}

// Needs no object, and a null array is accepted and still gives SUCCESS.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_GetVersion(int version[4]) {
    if (version)
        LibraryVersion(version);
    return SUCCESS;
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_GetInitCfg(uint64_t handle,
                                                                    __qv_camera_isp_initial_configuration__* config) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.Host().GetInitCfg(config); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_GetROI(uint64_t handle,
                                                                __qv_camera_isp_sdk_roi_config_param__* roi,
                                                                int index) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.GetROIPropty(roi, index); });
}

// Goes through the engine object and not straight to Host(), because the rebuilt mask must also
// reach the device buffer that the statistics and histogram kernels read.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_SetROI(uint64_t handle,
                                                                const __qv_camera_isp_sdk_roi_config_param__* roi,
                                                                int index) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.SetROIPropty(roi, index); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_GetIsotherm(uint64_t handle,
                                                                     __qv_camera_isp_sdk_isotherm_config_param__* iso,
                                                                     int index) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.Host().GetIsotherm(iso, index); });
}

// Changing the host settings is enough: GetIsoImage reads them on each call and passes them as
// kernel arguments, so no device copy has to follow.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCLSDK_SetIsotherm(uint64_t handle, const __qv_camera_isp_sdk_isotherm_config_param__* iso, int index) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.Host().SetIsotherm(iso, index); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCLSDK_GetPalette(uint64_t handle, __qv_camera_isp_sdk_palette_config_param__* palette) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.Host().GetPalette(palette); });
}

// Uses the engine object's SetPalette so that the device palette is uploaded as well; the getters
// can read the host copy directly.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCLSDK_SetPalette(uint64_t handle, const __qv_camera_isp_sdk_palette_config_param__* palette) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.SetPalette(palette); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_GetPaletteBuf(uint64_t handle, uint8_t* palette) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.Host().GetPaletteBuf(palette); });
}

// Works in place: raw holds width * height values and receives the result.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_MirrorFlip(uint64_t handle, uint16_t* raw, int mirror,
                                                                    int flip) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.MirrorFlip(raw, mirror, flip); });
}

// A range outside 0..3 is not an error: temp is filled with zeros and the call returns SUCCESS.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_Raw2Temp(uint64_t handle, float* temp, const uint16_t* raw,
                                                                  int range) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.Raw2Temp(temp, raw, range); });
}

// A single value is converted by the CPU engine, with no transfer and no kernel launch. The same
// holds for QISPCLSDK_Temp2RawSingle.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCLSDK_Raw2TempSingle(uint64_t handle, float* temp, uint16_t raw,
                         const __qv_camera_isp_sdk_thermal_correction_information__* corr, int range) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.Host().Raw2TempSingle(temp, raw, corr, range); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCLSDK_Temp2RawSingle(uint64_t handle, uint16_t* raw, float temp,
                         const __qv_camera_isp_sdk_thermal_correction_information__* corr, int range) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.Host().Temp2RawSingle(raw, temp, corr, range); });
}

// Overwrites temp with the corrected values. Emissivity and transmission must be above 0 and at
// most 1, otherwise INVALID_CORR_INFO is returned and temp is unchanged.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_TempCorr(
    uint64_t handle, float* temp, const __qv_camera_isp_sdk_thermal_correction_information__* corr, int range) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.TempCorr(temp, corr, range); });
}

// Overwrites temp; a radius below 1 leaves it as it was and returns SUCCESS.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_BoxBlur(uint64_t handle, float* temp, int radius) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.BoxBlur(temp, radius); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_SharpeningFilter(uint64_t handle, float* temp) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.SharpeningFilter(temp); });
}

// The caller provides one byte per pixel in grey and 257 floats in table, whose first and last
// entries are the requested span limits.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCLSDK_GetGreyImage(uint64_t handle, uint8_t* grey, float* table, const float* temp,
                       const __qv_camera_isp_sdk_agc_config_param__* agc) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.GetGreyImage(grey, table, temp, agc); });
}

// The size of bitmap follows the palette setting: width * height * bits_per_pixel / 8 bytes, for
// 16, 24 or 32 bits.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_GetPalettedImage(uint64_t handle, uint8_t* bitmap,
                                                                          const uint8_t* grey) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.GetPalettedImage(bitmap, grey); });
}

// Both paletted32 and bitmap take four bytes per pixel, whatever depth the palette is set to.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_GetIsoImage(uint64_t handle, uint8_t* bitmap,
                                                                     const uint8_t* paletted32, const float* temp,
                                                                     const uint8_t* grey) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.GetIsoImage(bitmap, paletted32, temp, grey); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_GetROIStats(uint64_t handle,
                                                                     __qv_camera_isp_sdk_roi_statistics__* stats,
                                                                     const float* temp, int index) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.GetROIStats(stats, temp, index); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_GetROIMask(uint64_t handle, uint32_t* mask) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.GetROIMask(mask); });
}

// For a bin count of b, bins receives b counts and edges receives b + 1 limits, so edges needs one
// element more.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCLSDK_GetHistogram(uint64_t handle, int* bins, float* edges, const float* temp,
                       const __qv_camera_isp_sdk_histogram_config__* request) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.GetHistogram(bins, edges, temp, request); });
}

// The number of values written is capped at kProfileValues, so a buffer of that length is enough
// for any request.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCLSDK_GetProfilePlot(uint64_t handle, float* values, int* count, const float* temp,
                         const __qv_camera_isp_sdk_profile_plot_config__* request) {
    return WithObject(handle, [&](qvcl::ISPVAR& o) { return o.GetProfilePlot(values, count, temp, request); });
}

// Comes before QISPCLSDK_CreateObject for the same platform and device pair. It takes a key and
// not an object handle, so no object lock is involved.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCLSDK_InitOpenCLContext(const __qv_camera_isp_cl_context_configuration__* key) {
    return qvcl::InitOpenCLContext(key);
}

// Objects already created hold their own references to the context, program and devices, so they
// do not depend on the registry entry staying.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCLSDK_DestroyOpenCLContext(const __qv_camera_isp_cl_context_configuration__* key) {
    return qvcl::DestroyOpenCLContext(key);
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_GetCLDeviceCounts(int* count) {
    return qvcl::GetCLDeviceCounts(count);
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCLSDK_GetCLDeviceInfoList(__qv_camera_isp_cl_device_information__* list, int* count) {
    return qvcl::GetCLDeviceInfoList(list, count);
}

} // extern "C"
