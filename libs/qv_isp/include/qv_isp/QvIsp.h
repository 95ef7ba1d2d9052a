// Exported interface of the image-processing wrapper qv_isp (QISPSDK_): the engines' operations on a
// wrapper handle that remembers which engine made the object.
#pragma once

#include "qv_isp_object/IspExports.h"

#pragma pack(push, 1)
// The wrapper's handle: the engine that made the object and that engine's own handle.
struct __qv_isp_handle__ {
    int32_t engine_type;    // the configuration's engine type
    uint64_t engine_handle; // 0 until the engine made the object
};
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(__qv_isp_handle__) == 12, "__qv_isp_handle__ size");
#endif

#define QV_ISP_DECLARE_WRAPPER_OPERATION(name, params, args)                                                           \
    QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_##name params;

#ifdef __cplusplus
extern "C" {
#endif

// Returns the wrapper handle, or null with the failure code in *error. Only engine type 0 (CPU) is known.
QV_ISP_EXPORT void* QISPSDK_CreateObject(const __qv_camera_isp_initial_configuration__* config,
                                         __qv_camera_isp_sdk_error_code__* error);
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_DeleteObject(void* handle);
QV_ISP_HANDLE_OPERATIONS(QV_ISP_DECLARE_WRAPPER_OPERATION, void*)
// Without an OpenCL engine these do nothing and succeed.
QV_ISP_CL_CONTEXT_OPERATIONS(QV_ISP_DECLARE_WRAPPER_OPERATION)
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPSDK_GetVersion(int wrapper_version[4], int engine_version[4]);

#ifdef __cplusplus
}
#endif
