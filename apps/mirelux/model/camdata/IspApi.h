// The image-processing calls of the frame pipeline behind one seam, so the binding can change in one place.
#pragma once

#include "qv_isp_object/IspTypes.h"

// Default binding: the camera SDK's QVSDK_ forwards to the image-processing wrapper. Tests derive to watch the calls.
class CIspApi {
public:
    // Virtual so that a derived object deleted through a CIspApi pointer is destroyed whole.
    virtual ~CIspApi() = default;
    // The calls are virtual but not pure, so a test overrides just those it watches and the others
    // keep the default binding. The return value is taken by the object pointer here, so the error
    // code comes back through err.
    virtual void* CreateObject(const __qv_camera_isp_initial_configuration__* cfg,
                               __qv_camera_isp_sdk_error_code__* err);
    // The pointer arrives by value, so the caller's own copy is not cleared and must not be used
    // again after a successful delete.
    virtual __qv_camera_isp_sdk_error_code__ DeleteObject(void* h);
    virtual __qv_camera_isp_sdk_error_code__ GetInitCfg(void* h, __qv_camera_isp_initial_configuration__* cfg);
    virtual __qv_camera_isp_sdk_error_code__ SetROI(void* h, const __qv_camera_isp_sdk_roi_config_param__* roi,
                                                    int idx);
    virtual __qv_camera_isp_sdk_error_code__
    SetIsotherm(void* h, const __qv_camera_isp_sdk_isotherm_config_param__* iso, int idx);
    virtual __qv_camera_isp_sdk_error_code__ GetPalette(void* h, __qv_camera_isp_sdk_palette_config_param__* p);
    virtual __qv_camera_isp_sdk_error_code__ SetPalette(void* h, const __qv_camera_isp_sdk_palette_config_param__* p);
    // There is no separate output buffer: the result can only land in raw itself. Raw2Temp reads
    // raw as const, so a mirror or flip meant to show in the temperatures has to run before it.
    virtual __qv_camera_isp_sdk_error_code__ MirrorFlip(void* h, uint16_t* raw, int mirror, int flip);
    virtual __qv_camera_isp_sdk_error_code__ Raw2Temp(void* h, float* temp, const uint16_t* raw, int range);
    virtual __qv_camera_isp_sdk_error_code__
    TempCorr(void* h, float* temp, const __qv_camera_isp_sdk_thermal_correction_information__* c, int range);
    // Like TempCorr and SharpeningFilter, this has temp as its only buffer, so a caller that still
    // needs the earlier values copies them first.
    virtual __qv_camera_isp_sdk_error_code__ BoxBlur(void* h, float* temp, int size);
    virtual __qv_camera_isp_sdk_error_code__ SharpeningFilter(void* h, float* temp);
    virtual __qv_camera_isp_sdk_error_code__ GetROIStats(void* h, __qv_camera_isp_sdk_roi_statistics__* s,
                                                         const float* temp, int idx);
    // No lengths travel with bins and edges, so the caller must size both to suit cfg.
    virtual __qv_camera_isp_sdk_error_code__ GetHistogram(void* h, int* bins, float* edges, const float* temp,
                                                          const __qv_camera_isp_sdk_histogram_config__* cfg);
    virtual __qv_camera_isp_sdk_error_code__ GetGreyImage(void* h, uint8_t* grey, float* table, const float* temp,
                                                          const __qv_camera_isp_sdk_agc_config_param__* agc);
    virtual __qv_camera_isp_sdk_error_code__ GetPalettedImage(void* h, uint8_t* bmp, const uint8_t* grey);
    virtual __qv_camera_isp_sdk_error_code__ GetIsoImage(void* h, uint8_t* bmp, const uint8_t* pal32, const float* temp,
                                                         const uint8_t* grey);
    // The number of values comes back through count; values itself carries no capacity.
    virtual __qv_camera_isp_sdk_error_code__ GetProfilePlot(void* h, float* values, int* count, const float* temp,
                                                            const __qv_camera_isp_sdk_profile_plot_config__* cfg);
    virtual __qv_camera_isp_sdk_error_code__ GetROIMask(void* h, uint32_t* mask);
};
