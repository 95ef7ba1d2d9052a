/*
 * Passes each call on to the QISPSDK function of the same name, with the arguments in the same
 * order and the result returned as it comes. Nothing is checked, converted or locked on the way,
 * so handles, indices and buffer sizes must be right before the call. CreateObject yields the
 * handle that the other methods take as their first argument, until DeleteObject ends it.
 */
#include "IspApi.h"

#include "qv_isp/QvIsp.h"

// The return value is the handle, so the error code goes out through err; the other methods return
// the code directly.
void* CIspApi::CreateObject(const __qv_camera_isp_initial_configuration__* cfg, __qv_camera_isp_sdk_error_code__* err)
{
    return QISPSDK_CreateObject(cfg, err);
}
// h is passed by value, so the caller's own copy is not cleared and must not be used again.
__qv_camera_isp_sdk_error_code__ CIspApi::DeleteObject(void* h) { return QISPSDK_DeleteObject(h); }
__qv_camera_isp_sdk_error_code__ CIspApi::GetInitCfg(void* h, __qv_camera_isp_initial_configuration__* cfg)
{
    return QISPSDK_GetInitCfg(h, cfg);
}
__qv_camera_isp_sdk_error_code__ CIspApi::SetROI(void* h, const __qv_camera_isp_sdk_roi_config_param__* roi, int idx)
{
    return QISPSDK_SetROI(h, roi, idx);
}
__qv_camera_isp_sdk_error_code__ CIspApi::SetIsotherm(void* h, const __qv_camera_isp_sdk_isotherm_config_param__* iso,
                                                      int idx)
{
    return QISPSDK_SetIsotherm(h, iso, idx);
}
__qv_camera_isp_sdk_error_code__ CIspApi::GetPalette(void* h, __qv_camera_isp_sdk_palette_config_param__* p)
{
    return QISPSDK_GetPalette(h, p);
}
__qv_camera_isp_sdk_error_code__ CIspApi::SetPalette(void* h, const __qv_camera_isp_sdk_palette_config_param__* p)
{
    return QISPSDK_SetPalette(h, p);
}
// raw is the only image pointer and is not const, so the caller's frame itself can change.
__qv_camera_isp_sdk_error_code__ CIspApi::MirrorFlip(void* h, uint16_t* raw, int mirror, int flip)
{
    return QISPSDK_MirrorFlip(h, raw, mirror, flip);
}
__qv_camera_isp_sdk_error_code__ CIspApi::Raw2Temp(void* h, float* temp, const uint16_t* raw, int range)
{
    return QISPSDK_Raw2Temp(h, temp, raw, range);
}
// temp is both input and output; a caller that still needs the uncorrected values must copy them
// first.
__qv_camera_isp_sdk_error_code__ CIspApi::TempCorr(void* h, float* temp,
                                                   const __qv_camera_isp_sdk_thermal_correction_information__* c,
                                                   int range)
{
    return QISPSDK_TempCorr(h, temp, c, range);
}
__qv_camera_isp_sdk_error_code__ CIspApi::BoxBlur(void* h, float* temp, int size) { return QISPSDK_BoxBlur(h, temp, size); }
__qv_camera_isp_sdk_error_code__ CIspApi::SharpeningFilter(void* h, float* temp) { return QISPSDK_SharpeningFilter(h, temp); }
__qv_camera_isp_sdk_error_code__ CIspApi::GetROIStats(void* h, __qv_camera_isp_sdk_roi_statistics__* s, const float* temp,
                                                      int idx)
{
    return QISPSDK_GetROIStats(h, s, temp, idx);
}
__qv_camera_isp_sdk_error_code__ CIspApi::GetHistogram(void* h, int* bins, float* edges, const float* temp,
                                                       const __qv_camera_isp_sdk_histogram_config__* cfg)
{
    return QISPSDK_GetHistogram(h, bins, edges, temp, cfg);
}
// Two results come from one call: the grey image and the table that goes with it.
__qv_camera_isp_sdk_error_code__ CIspApi::GetGreyImage(void* h, uint8_t* grey, float* table, const float* temp,
                                                       const __qv_camera_isp_sdk_agc_config_param__* agc)
{
    return QISPSDK_GetGreyImage(h, grey, table, temp, agc);
}
__qv_camera_isp_sdk_error_code__ CIspApi::GetPalettedImage(void* h, uint8_t* bmp, const uint8_t* grey)
{
    return QISPSDK_GetPalettedImage(h, bmp, grey);
}
// pal32 and grey have the same type, so swapping them still compiles.
__qv_camera_isp_sdk_error_code__ CIspApi::GetIsoImage(void* h, uint8_t* bmp, const uint8_t* pal32, const float* temp,
                                                      const uint8_t* grey)
{
    return QISPSDK_GetIsoImage(h, bmp, pal32, temp, grey);
}
__qv_camera_isp_sdk_error_code__ CIspApi::GetProfilePlot(void* h, float* values, int* count, const float* temp,
                                                         const __qv_camera_isp_sdk_profile_plot_config__* cfg)
{
    return QISPSDK_GetProfilePlot(h, values, count, temp, cfg);
}
__qv_camera_isp_sdk_error_code__ CIspApi::GetROIMask(void* h, uint32_t* mask) { return QISPSDK_GetROIMask(h, mask); }
