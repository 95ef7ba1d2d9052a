// Exported interface of the CPU engine: object life cycle, settings, conversion and pictures.
#include "ISPVAR.h"
#include "IspDebug.h"
#include "Registry.h"
#include "qv_isp_object/IspExports.h"

#include <memory>
#include <new>

namespace {

// Version of the library file, compiled in from the build.
void LibraryVersion(int version[4]) {
    version[0] = QV_VERSION_MAJOR;
    version[1] = QV_VERSION_MINOR;
    version[2] = QV_VERSION_PATCH;
    version[3] = QV_VERSION_TWEAK;
}

} // namespace

using ispcpu::WithObject;

extern "C" {

// The handle stays 0 unless the configuration passes its check, the object initialises and its
// palettes load. On failure the reason goes to error, which may be null.
QV_ISP_EXPORT uint64_t QISPCPUSDK_CreateObject(const __qv_camera_isp_initial_configuration__* config, void* owner,
                                               __qv_camera_isp_sdk_error_code__* error) {
    static const char* const kWhere = "QISPCPUSDK_CreateObject";
    ISP_LOG_MSG("Create Object Start", kWhere);
    int v[4];
    LibraryVersion(v);
    ispcpu::DebugPrint(3, "MSG: ISP CPU SDK version: %d.%d.%d.%d %s %d", v[0], v[1], v[2], v[3], kWhere, __LINE__);

    __qv_camera_isp_sdk_error_code__ result = SUCCESS;
    std::uint64_t handle = 0;
    // Only negative sizes are refused here; a width or height of 0 goes on to Initialize.
    if (!config || config->image.width < 0 || config->image.height < 0) {
        result = INVALID_PARAM;
    } else {
        // The unique_ptr owns the object until RegisterObject takes it over, so a failure in
        // either later step frees it on leaving the block. The nothrow form turns a failed
        // allocation of the object into a null pointer and so into ISP_ERROR.
        std::unique_ptr<ISPVAR> object(new (std::nothrow) ISPVAR());
        if (!object) {
            result = ISP_ERROR;
        } else if ((result = object->Initialize(*config)) != SUCCESS) {
        } else if ((result = object->LoadPaletteBank()) != SUCCESS) {
            // Whatever code LoadPaletteBank gave is replaced by this one, whereas a failure of
            // Initialize keeps its own code through the empty branch above.
            result = READ_PALETTE_FILE_FAILURE;
        } else {
            // Set before registration, because from then on the object can be reached through its
            // handle.
            object->m_pOwner = owner;
            handle = ispcpu::RegisterObject(std::move(object));
        }
    }
    // Written on success as well, so a caller need not preset it.
    if (error)
        *error = result;
    ISP_LOG_MSG(handle != 0 ? "Create Object Success" : "Create Object Fail", kWhere);
    return handle;
}

// A handle that UnregisterObject does not accept gives DELETE_ISP_OBJECT_FAILURE.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_DeleteObject(uint64_t handle) {
    // The log lines of this call carry this text and not the exported name, which matters when
    // searching a log.
    static const char* const kWhere = "ISP_DeleteObject";
    ISP_LOG_MSG("Delete Object Start", kWhere);
    if (!ispcpu::UnregisterObject(handle)) {
        ISP_LOG_ERROR("Fail to DeleteObject", kWhere);
        return DELETE_ISP_OBJECT_FAILURE;
    }
    ISP_LOG_MSG("Delete Object Finish", kWhere);
    return SUCCESS;
}

// Needs no object. A null version is accepted: nothing is written and the result is still SUCCESS.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_GetVersion(int version[4]) {
    if (version)
        LibraryVersion(version);
    return SUCCESS;
}

// Like the wrappers below, this hands its arguments on unchecked; WithObject finds the object for
// the handle and the lambda returns the method's own code.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_GetInitCfg(uint64_t handle,
                                                                     __qv_camera_isp_initial_configuration__* config) {
    return WithObject(handle, [&](ISPVAR& o) { return o.GetInitCfg(config); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_GetIsotherm(uint64_t handle,
                                                                      __qv_camera_isp_sdk_isotherm_config_param__* iso,
                                                                      int index) {
    return WithObject(handle, [&](ISPVAR& o) { return o.GetIsotherm(iso, index); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCPUSDK_SetIsotherm(uint64_t handle, const __qv_camera_isp_sdk_isotherm_config_param__* iso, int index) {
    return WithObject(handle, [&](ISPVAR& o) { return o.SetIsotherm(iso, index); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCPUSDK_GetPalette(uint64_t handle, __qv_camera_isp_sdk_palette_config_param__* palette) {
    return WithObject(handle, [&](ISPVAR& o) { return o.GetPalette(palette); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCPUSDK_SetPalette(uint64_t handle, const __qv_camera_isp_sdk_palette_config_param__* palette) {
    return WithObject(handle, [&](ISPVAR& o) { return o.SetPalette(palette); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_GetPaletteBuf(uint64_t handle, uint8_t* palette) {
    return WithObject(handle, [&](ISPVAR& o) { return o.GetPaletteBuf(palette); });
}

// Both buffers must hold a full frame of the configured width times height, as no length is
// passed. A range the object does not have fills temp with 0 and still returns SUCCESS.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_Raw2Temp(uint64_t handle, float* temp, const uint16_t* raw,
                                                                   int range) {
    return WithObject(handle, [&](ISPVAR& o) { return o.Raw2Temp(temp, raw, range); });
}

// Not always equal to Raw2Temp for the same count. With range 2000..14000 over -30..130, raw 1999
// reads -30.1 there, but here emissivity 0.95, transmission 1, ambient 20 and offset 0 clamp it to
// -30.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCPUSDK_Raw2TempSingle(uint64_t handle, float* temp, uint16_t raw,
                          const __qv_camera_isp_sdk_thermal_correction_information__* corr, int range) {
    return WithObject(handle, [&](ISPVAR& o) { return o.Raw2TempSingle(temp, raw, corr, range); });
}

// Gives the first raw count whose table temperature is not below the corrected one, or the range's
// rawHigh if there is none. A NaN temperature or a missing range gives 0.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCPUSDK_Temp2RawSingle(uint64_t handle, uint16_t* raw, float temp,
                          const __qv_camera_isp_sdk_thermal_correction_information__* corr, int range) {
    return WithObject(handle, [&](ISPVAR& o) { return o.Temp2RawSingle(raw, temp, corr, range); });
}

// Corrects the frame in place, so a second call corrects the corrected values again. The method is
// const but refills the object's correction cache, so two such calls on one object must not
// overlap.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_TempCorr(
    uint64_t handle, float* temp, const __qv_camera_isp_sdk_thermal_correction_information__* corr, int range) {
    return WithObject(handle, [&](ISPVAR& o) { return o.TempCorr(temp, corr, range); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCPUSDK_GetGreyImage(uint64_t handle, uint8_t* grey, float* grey_table, const float* temp,
                        const __qv_camera_isp_sdk_agc_config_param__* agc) {
    return WithObject(handle, [&](ISPVAR& o) { return o.GetGreyImage(grey, grey_table, temp, agc); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_GetPalettedImage(uint64_t handle, uint8_t* bitmap,
                                                                           const uint8_t* grey) {
    return WithObject(handle, [&](ISPVAR& o) { return o.GetPalettedImage(bitmap, grey); });
}

// Takes the temperatures and grey values beside the paletted picture, so a caller chaining the
// picture calls must keep those buffers until this one returns.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_GetIsoImage(uint64_t handle, uint8_t* bitmap,
                                                                      const uint8_t* paletted32, const float* temp,
                                                                      const uint8_t* grey) {
    return WithObject(handle, [&](ISPVAR& o) { return o.GetIsoImage(bitmap, paletted32, temp, grey); });
}

} // extern "C"
