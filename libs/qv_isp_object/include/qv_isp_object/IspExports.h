// Exported functions of the image-processing engines (QISPCPUSDK_ and QISPCLSDK_).
#pragma once

#include "qv_isp_object/IspTypes.h"

// Declares the C interface of both engines from one shared list of operations, so the CPU and
// OpenCL sets agree in name, parameters and result type. Each list takes a macro X and applies it
// to every entry; the two declaring macros below turn an entry into a prototype with the engine's
// prefix. Create, delete and version calls stand outside the list and are written out for each
// engine, and the context calls exist for OpenCL alone. A handle from an engine's create call is
// the first argument of its listed operations. The attribute keeps these symbols visible when a
// library is built with hidden visibility.
#define QV_ISP_EXPORT __attribute__((visibility("default")))

// The operations that take an object handle first, as X(name, parameter list, argument list).
// HANDLE is the handle type: uint64_t for the engines; the wrapper passes its own handle type.
#define QV_ISP_HANDLE_OPERATIONS(X, HANDLE)                                                                            \
    X(GetInitCfg, (HANDLE handle, __qv_camera_isp_initial_configuration__ * config), (handle, config))                 \
    X(GetROI, (HANDLE handle, __qv_camera_isp_sdk_roi_config_param__ * roi, int index), (handle, roi, index))          \
    X(SetROI, (HANDLE handle, const __qv_camera_isp_sdk_roi_config_param__* roi, int index), (handle, roi, index))     \
    X(GetIsotherm, (HANDLE handle, __qv_camera_isp_sdk_isotherm_config_param__ * iso, int index),                      \
      (handle, iso, index))                                                                                            \
    X(SetIsotherm, (HANDLE handle, const __qv_camera_isp_sdk_isotherm_config_param__* iso, int index),                 \
      (handle, iso, index))                                                                                            \
    X(GetPalette, (HANDLE handle, __qv_camera_isp_sdk_palette_config_param__ * palette), (handle, palette))            \
    X(SetPalette, (HANDLE handle, const __qv_camera_isp_sdk_palette_config_param__* palette), (handle, palette))       \
    X(GetPaletteBuf, (HANDLE handle, uint8_t * palette), (handle, palette))                                            \
    X(MirrorFlip, (HANDLE handle, uint16_t * raw, int mirror, int flip), (handle, raw, mirror, flip))                  \
    X(Raw2Temp, (HANDLE handle, float* temp, const uint16_t* raw, int range), (handle, temp, raw, range))              \
    X(Raw2TempSingle,                                                                                                  \
      (HANDLE handle, float* temp, uint16_t raw, const __qv_camera_isp_sdk_thermal_correction_information__* corr,     \
       int range),                                                                                                     \
      (handle, temp, raw, corr, range))                                                                                \
    X(Temp2RawSingle,                                                                                                  \
      (HANDLE handle, uint16_t * raw, float temp, const __qv_camera_isp_sdk_thermal_correction_information__* corr,    \
       int range),                                                                                                     \
      (handle, raw, temp, corr, range))                                                                                \
    X(TempCorr,                                                                                                        \
      (HANDLE handle, float* temp, const __qv_camera_isp_sdk_thermal_correction_information__* corr, int range),       \
      (handle, temp, corr, range))                                                                                     \
    X(BoxBlur, (HANDLE handle, float* temp, int radius), (handle, temp, radius))                                       \
    X(SharpeningFilter, (HANDLE handle, float* temp), (handle, temp))                                                  \
    X(GetGreyImage,                                                                                                    \
      (HANDLE handle, uint8_t * grey, float* grey_table, const float* temp,                                            \
       const __qv_camera_isp_sdk_agc_config_param__* agc),                                                             \
      (handle, grey, grey_table, temp, agc))                                                                           \
    X(GetPalettedImage, (HANDLE handle, uint8_t * bitmap, const uint8_t* grey), (handle, bitmap, grey))                \
    X(GetIsoImage,                                                                                                     \
      (HANDLE handle, uint8_t * bitmap, const uint8_t* paletted32, const float* temp, const uint8_t* grey),            \
      (handle, bitmap, paletted32, temp, grey))                                                                        \
    X(GetROIStats, (HANDLE handle, __qv_camera_isp_sdk_roi_statistics__ * stats, const float* temp, int index),        \
      (handle, stats, temp, index))                                                                                    \
    X(GetROIMask, (HANDLE handle, uint32_t * mask), (handle, mask))                                                    \
    X(GetHistogram,                                                                                                    \
      (HANDLE handle, int* bins, float* edges, const float* temp,                                                      \
       const __qv_camera_isp_sdk_histogram_config__* request),                                                         \
      (handle, bins, edges, temp, request))                                                                            \
    X(GetProfilePlot,                                                                                                  \
      (HANDLE handle, float* values, int* count, const float* temp,                                                    \
       const __qv_camera_isp_sdk_profile_plot_config__* request),                                                      \
      (handle, values, count, temp, request))

// The OpenCL context calls, as X(name, parameter list, argument list).
#define QV_ISP_CL_CONTEXT_OPERATIONS(X)                                                                                \
    X(InitOpenCLContext, (const __qv_camera_isp_cl_context_configuration__* key), (key))                               \
    X(DestroyOpenCLContext, (const __qv_camera_isp_cl_context_configuration__* key), (key))                            \
    X(GetCLDeviceCounts, (int* count), (count))                                                                        \
    X(GetCLDeviceInfoList, (__qv_camera_isp_cl_device_information__ * list, int* count), (list, count))

// The parameter list arrives with its own parentheses, which keep its commas from splitting it
// into several macro arguments and let it follow the pasted name directly. GetROIMask becomes
// QISPCPUSDK_GetROIMask(uint64_t handle, uint32_t * mask). The argument list goes unused in a
// declaration; it serves users of the list that forward a call. The semicolon is part of the
// expansion, so the lists need no separator between entries.
#define QV_ISP_DECLARE_CPU_OPERATION(name, params, args)                                                               \
    QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_##name params;
// Serves both lists, as nothing in it assumes a handle: InitOpenCLContext becomes
// QISPCLSDK_InitOpenCLContext with only the key as its parameter. It must keep the same three
// parameters as its CPU twin, because the lists pass three to whatever macro they are given.
#define QV_ISP_DECLARE_CL_OPERATION(name, params, args)                                                                \
    QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_##name params;

#ifdef __cplusplus
extern "C" {
#endif

// Returns the new object's handle, or 0 with the failure code in *error.
QV_ISP_EXPORT uint64_t QISPCPUSDK_CreateObject(const __qv_camera_isp_initial_configuration__* config, void* owner,
                                               __qv_camera_isp_sdk_error_code__* error);
// The handle is passed by value, so the caller's variable keeps its old number after the call and
// has to be cleared by the caller.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_DeleteObject(uint64_t handle);
// An entry added to the list becomes a declaration here and in the OpenCL block below, so both
// engines then need a definition for it once something calls it. C linkage leaves no room for
// overloads: two entries may not share a name and differ only in their parameters.
QV_ISP_HANDLE_OPERATIONS(QV_ISP_DECLARE_CPU_OPERATION, uint64_t)
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_GetVersion(int version[4]);

// The return value is the handle, not a result code, so the test for failure is against 0 and not
// against SUCCESS. The configuration holds a device record with a platform type and a device type,
// the same two fields that form the key of the context calls below.
QV_ISP_EXPORT uint64_t QISPCLSDK_CreateObject(const __qv_camera_isp_initial_configuration__* config, void* owner,
                                              __qv_camera_isp_sdk_error_code__* error);
// Handles of both engines are plain uint64_t, so the compiler cannot tell them apart; the caller
// has to remember which engine created each one and delete it through the same prefix.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_DeleteObject(uint64_t handle);
// HANDLE is replaced by uint64_t before the declaring macro sees an entry. A wrapper with its own
// handle type can expand the same list with that type, and forward the call through the argument
// list.
QV_ISP_HANDLE_OPERATIONS(QV_ISP_DECLARE_CL_OPERATION, uint64_t)
QV_ISP_CL_CONTEXT_OPERATIONS(QV_ISP_DECLARE_CL_OPERATION)
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCLSDK_GetVersion(int version[4]);

#ifdef __cplusplus
}
#endif
