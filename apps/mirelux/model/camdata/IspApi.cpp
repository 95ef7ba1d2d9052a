/*
 * Passes each call with unchanged arguments to the matching QVSDK function and hands its result
 * back. No handle is checked, no lock taken and no error traced here; callers such as CImageEngine
 * do that. The image calls build on each other's buffers: raw values become temperatures,
 * temperatures a grey image, and the grey image a paletted one.
 */
#include "model/camdata/IspApi.h"

#include "qv_link/QvLinkIsp.h"

// The returned handle is what the other calls take as h, until DeleteObject ends its use.
void* CIspApi::CreateObject(const __qv_camera_isp_initial_configuration__* cfg, __qv_camera_isp_sdk_error_code__* err) {
    return QVSDK_CreateObject(cfg, err);
}
__qv_camera_isp_sdk_error_code__ CIspApi::DeleteObject(void* h) {
    return QVSDK_DeleteObject(h);
}
__qv_camera_isp_sdk_error_code__ CIspApi::GetInitCfg(void* h, __qv_camera_isp_initial_configuration__* cfg) {
    return QVSDK_GetInitCfg(h, cfg);
}
// Takes the whole definition of one slot; CImageEngine also clears a slot this way, with a zeroed
// record.
__qv_camera_isp_sdk_error_code__ CIspApi::SetROI(void* h, const __qv_camera_isp_sdk_roi_config_param__* roi, int idx) {
    return QVSDK_SetROI(h, roi, idx);
}
__qv_camera_isp_sdk_error_code__ CIspApi::SetIsotherm(void* h, const __qv_camera_isp_sdk_isotherm_config_param__* iso,
                                                      int idx) {
    return QVSDK_SetIsotherm(h, iso, idx);
}
__qv_camera_isp_sdk_error_code__ CIspApi::GetPalette(void* h, __qv_camera_isp_sdk_palette_config_param__* p) {
    return QVSDK_GetPalette(h, p);
}
__qv_camera_isp_sdk_error_code__ CIspApi::SetPalette(void* h, const __qv_camera_isp_sdk_palette_config_param__* p) {
    return QVSDK_SetPalette(h, p);
}
// Works on the raw frame in place, so it belongs before Raw2Temp if the temperatures are to be
// turned as well.
__qv_camera_isp_sdk_error_code__ CIspApi::MirrorFlip(void* h, uint16_t* raw, int mirror, int flip) {
    return QVSDK_MirrorFlip(h, raw, mirror, flip);
}
__qv_camera_isp_sdk_error_code__ CIspApi::Raw2Temp(void* h, float* temp, const uint16_t* raw, int range) {
    return QVSDK_Raw2Temp(h, temp, raw, range);
}
// Overwrites the temperatures it is given, as do the two filters below: a caller that needs the
// uncorrected values must copy them first.
__qv_camera_isp_sdk_error_code__
CIspApi::TempCorr(void* h, float* temp, const __qv_camera_isp_sdk_thermal_correction_information__* c, int range) {
    return QVSDK_TempCorr(h, temp, c, range);
}
__qv_camera_isp_sdk_error_code__ CIspApi::BoxBlur(void* h, float* temp, int size) {
    return QVSDK_BoxBlur(h, temp, size);
}
__qv_camera_isp_sdk_error_code__ CIspApi::SharpeningFilter(void* h, float* temp) {
    return QVSDK_SharpeningFilter(h, temp);
}
// Reads the temperatures without changing them, so statistics, histogram and profile can share one
// buffer.
__qv_camera_isp_sdk_error_code__ CIspApi::GetROIStats(void* h, __qv_camera_isp_sdk_roi_statistics__* s,
                                                      const float* temp, int idx) {
    return QVSDK_GetROIStats(h, s, temp, idx);
}
__qv_camera_isp_sdk_error_code__ CIspApi::GetHistogram(void* h, int* bins, float* edges, const float* temp,
                                                       const __qv_camera_isp_sdk_histogram_config__* cfg) {
    return QVSDK_GetHistogram(h, bins, edges, temp, cfg);
}
// Fills the grey image and its table together from the same temperatures.
__qv_camera_isp_sdk_error_code__ CIspApi::GetGreyImage(void* h, uint8_t* grey, float* table, const float* temp,
                                                       const __qv_camera_isp_sdk_agc_config_param__* agc) {
    return QVSDK_GetGreyImage(h, grey, table, temp, agc);
}
__qv_camera_isp_sdk_error_code__ CIspApi::GetPalettedImage(void* h, uint8_t* bmp, const uint8_t* grey) {
    return QVSDK_GetPalettedImage(h, bmp, grey);
}
// Needs the paletted image, the temperatures and the grey image of the same frame, so it comes
// after those steps.
__qv_camera_isp_sdk_error_code__ CIspApi::GetIsoImage(void* h, uint8_t* bmp, const uint8_t* pal32, const float* temp,
                                                      const uint8_t* grey) {
    return QVSDK_GetIsoImage(h, bmp, pal32, temp, grey);
}
__qv_camera_isp_sdk_error_code__ CIspApi::GetProfilePlot(void* h, float* values, int* count, const float* temp,
                                                         const __qv_camera_isp_sdk_profile_plot_config__* cfg) {
    return QVSDK_GetProfilePlot(h, values, count, temp, cfg);
}
__qv_camera_isp_sdk_error_code__ CIspApi::GetROIMask(void* h, uint32_t* mask) {
    return QVSDK_GetROIMask(h, mask);
}
