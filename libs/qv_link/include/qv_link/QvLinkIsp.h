// qv_link's image-processing exports: each hands its arguments to the qv_isp function of the same name.
#pragma once

#include "qv_isp/QvIsp.h"
#include "qv_link/QvLinkTypes.h"

#define QVLINK_DECLARE_ISP_FORWARD(name, params, args) QVLINK_API __qv_camera_isp_sdk_error_code__ QVSDK_##name params;

QVLINK_API void* QVSDK_CreateObject(const __qv_camera_isp_initial_configuration__* config,
                                    __qv_camera_isp_sdk_error_code__* error);
QVLINK_API __qv_camera_isp_sdk_error_code__ QVSDK_DeleteObject(void* handle);
QV_ISP_HANDLE_OPERATIONS(QVLINK_DECLARE_ISP_FORWARD, void*)
QV_ISP_CL_CONTEXT_OPERATIONS(QVLINK_DECLARE_ISP_FORWARD)
// The third argument is not used.
QVLINK_API __qv_camera_isp_sdk_error_code__ QVSDK_GetVersion(int wrapper_version[4], int engine_version[4], int* third);
// Copies the source temperatures to the destination and corrects them there; 0 when the handle is not known.
QVLINK_API __qv_camera_isp_sdk_error_code__
QVSDK_TempCorr2(void* handle, const float* source, float* destination,
                const __qv_camera_isp_sdk_thermal_correction_information__* corr, int range);
