// The CPU engine object: configuration, settings, tables and working buffers of one camera.
#pragma once

#include "ImageSignalProcessingBuffer.h"
#include "RoiAnalysisState.h"
#include "qv_isp_object/IspTypes.h"

#include <cstdint>
#include <vector>

// One raw-to-temperature table of a dynamic range.
struct IspRangeTable {
    char name[24] = {}; // left empty
    std::uint16_t rawLow = 0;
    std::uint16_t rawHigh = 0;
    std::uint16_t rawSpan = 0;
    float tempLow = 0.0f;
    float tempHigh = 0.0f;
    float tempSpan = 0.0f;
    float slope = 0.0f; // degrees per raw count
    float table[65536] = {};
};

// Forward-corrected temperature of each table-A index met so far, for one correction and range: the
// correction of a value depends on the value only through its table-A entry.
struct IspCorrectionCache {
    float emissivity = 0.0f;
    float ambient = 0.0f;
    float transmission = 0.0f;
    float offset = 0.0f;
    int range = -1;
    bool valid = false;
    std::int32_t first = 0; // computed indices first..last - 1
    std::int32_t last = 0;
    std::vector<float> values; // one entry per table-A index, allocated on first use
};

class ISPVAR {
public:
    static constexpr int kRangeCount = QV_ISP_DYNAMIC_RANGE_COUNT;
    static constexpr int kRoiCount = QV_ISP_ROI_COUNT;
    static constexpr int kIsothermCount = QV_ISP_ISOTHERM_COUNT;
    static constexpr int kPaletteCount = QV_ISP_PALETTE_COUNT;
    static constexpr int kPaletteBytes = QV_ISP_PALETTE_BYTES;
    static constexpr int kRawValues = 65536;
    static constexpr int kRadianceEntries = 1600000;
    static constexpr int kInverseRadianceEntries = 1000000;
    static constexpr int kHistogramEntries = 16384;

    ISPVAR() = default;
    ISPVAR(const ISPVAR&) = delete;
    ISPVAR& operator=(const ISPVAR&) = delete;
    ~ISPVAR();

    // Object build at creation: buffers, range tables, radiance tables.
    __qv_camera_isp_sdk_error_code__ Initialize(const __qv_camera_isp_initial_configuration__& config);
    // Fills the palette bank from the library's palette resource.
    __qv_camera_isp_sdk_error_code__ LoadPaletteBank();

    int Width() const { return m_ImageInfo.width; }
    int Height() const { return m_ImageInfo.height; }
    std::int64_t PixelCount() const { return static_cast<std::int64_t>(Width()) * Height(); }
    // Range j when its index is 0..3 and its mask bit is set, else null.
    const IspRangeTable* Range(int j) const;

    // Settings.
    __qv_camera_isp_sdk_error_code__ GetInitCfg(__qv_camera_isp_initial_configuration__* out) const;
    __qv_camera_isp_sdk_error_code__ GetIsotherm(__qv_camera_isp_sdk_isotherm_config_param__* out, int index) const;
    __qv_camera_isp_sdk_error_code__ SetIsotherm(const __qv_camera_isp_sdk_isotherm_config_param__* in, int index);
    __qv_camera_isp_sdk_error_code__ GetPalette(__qv_camera_isp_sdk_palette_config_param__* out) const;
    __qv_camera_isp_sdk_error_code__ SetPalette(const __qv_camera_isp_sdk_palette_config_param__* in);
    __qv_camera_isp_sdk_error_code__ GetPaletteBuf(std::uint8_t* out) const;

    // Temperature conversion.
    __qv_camera_isp_sdk_error_code__ Raw2Temp(float* temp, const std::uint16_t* raw, int range) const;
    __qv_camera_isp_sdk_error_code__ Raw2TempSingle(float* out, std::uint16_t raw,
                                                    const __qv_camera_isp_sdk_thermal_correction_information__* corr,
                                                    int range) const;
    __qv_camera_isp_sdk_error_code__ Temp2RawSingle(std::uint16_t* out, float temp,
                                                    const __qv_camera_isp_sdk_thermal_correction_information__* corr,
                                                    int range) const;
    __qv_camera_isp_sdk_error_code__
    TempCorr(float* temp, const __qv_camera_isp_sdk_thermal_correction_information__* corr, int range) const;
    float ForwardCorrection(float v, float e, float a, float tau, float o, int range) const;
    float InverseCorrection(float x, float e, float a, float tau, float o, int range) const;

    // Pictures.
    __qv_camera_isp_sdk_error_code__ GetGreyImage(std::uint8_t* grey, float* greyTable, const float* temp,
                                                  const __qv_camera_isp_sdk_agc_config_param__* agc);
    __qv_camera_isp_sdk_error_code__ GetPalettedImage(std::uint8_t* bitmap, const std::uint8_t* grey);
    __qv_camera_isp_sdk_error_code__ GetIsoImage(std::uint8_t* bitmap, const std::uint8_t* paletted32,
                                                 const float* temp, const std::uint8_t* grey) const;

    // ROIs, statistics, histogram, profile, filters and mirror.
    __qv_camera_isp_sdk_error_code__ GetROIPropty(__qv_camera_isp_sdk_roi_config_param__* out, int index) const;
    __qv_camera_isp_sdk_error_code__ SetROIPropty(const __qv_camera_isp_sdk_roi_config_param__* in, int index);
    __qv_camera_isp_sdk_error_code__ GetROIMask(std::uint32_t* mask);
    __qv_camera_isp_sdk_error_code__ GetROIStats(__qv_camera_isp_sdk_roi_statistics__* out, const float* temp,
                                                 int index) const;
    __qv_camera_isp_sdk_error_code__ GetHistogram(int* bins, float* edges, const float* temp,
                                                  const __qv_camera_isp_sdk_histogram_config__* request) const;
    __qv_camera_isp_sdk_error_code__ GetProfilePlot(float* values, int* count, const float* temp,
                                                    const __qv_camera_isp_sdk_profile_plot_config__* request) const;
    __qv_camera_isp_sdk_error_code__ BoxBlur(float* temp, int radius);
    __qv_camera_isp_sdk_error_code__ SharpeningFilter(float* temp);
    __qv_camera_isp_sdk_error_code__ MirrorFlip(std::uint16_t* raw, int mirror, int flip);

    // Fields, in the object's order.
    std::int32_t m_nReady = 0;
    std::int32_t m_nLastResult = 0;
    void* m_pOwner = nullptr; // kept, never read
    std::uint64_t m_nHandle = 0;

    __qv_camera_isp_initial_configuration__ m_InitCfg = {};
    __qv_camera_isp_sdk_palette_config_param__ m_PaletteCfg = {};
    __qv_camera_isp_sdk_roi_config_param__ m_ROI[kRoiCount] = {};
    __qv_camera_isp_sdk_isotherm_config_param__ m_Isotherm[kIsothermCount] = {};
    __qv_camera_isp_image_information__ m_ImageInfo = {};

    std::uint16_t m_nRangeMask = 0;
    IspRangeTable m_Range[kRangeCount];

    __image_signal_processing_buffer__<std::uint16_t> m_Scratch16; // mirror and flip
    __image_signal_processing_buffer__<std::uint8_t> m_Scratch8;   // bins of plateau equalisation
    __image_signal_processing_buffer__<float> m_ScratchF;          // sharpening
    std::uint8_t m_CurPalette[kPaletteBytes] = {};                 // blue, green, red per entry

    std::uint16_t m_Palette16[256] = {};
    std::uint32_t m_Palette32[256] = {};

    __image_signal_processing_buffer__<float> m_RangeBuffer[kRangeCount];

    __image_signal_processing_buffer__<std::uint8_t> m_RoiMask[kRoiCount]; // 1 inside, 0 outside

    __image_signal_processing_buffer__<std::int32_t> m_Histogram;  // plateau equalisation, 256 bins used
    __image_signal_processing_buffer__<std::int32_t> m_Cumulative; // their cumulative sums

    std::uint8_t m_PaletteBank[kPaletteCount][2][kPaletteBytes] = {}; // [slot][inverted]

    __qv_camera_isp_sdk_roi_point__ m_RoiBoxMin[kRoiCount] = {};
    __qv_camera_isp_sdk_roi_point__ m_RoiBoxMax[kRoiCount] = {};

    __image_signal_processing_buffer__<std::uint32_t> m_CombinedMask;

    __image_signal_processing_buffer__<float> m_Radiance;        // table A
    __image_signal_processing_buffer__<float> m_InverseRadiance; // table B

    std::int32_t m_nBlurRadius = 0;
    __image_signal_processing_buffer__<double> m_SumTable;
    __image_signal_processing_buffer__<float> m_BlurWeights;

    // Mask runs and scratch of the ROI measurements and filters.
    mutable ispcpu::RoiAnalysisState m_Analysis;
    // Corrected temperatures of the last correction, kept between frames.
    mutable IspCorrectionCache m_CorrectionCache;
    // The ROI bit mask as last built: the ROIs change far less often than it is asked for.
    std::vector<std::uint32_t> m_MaskWords;
    bool m_bMaskStale = true;
};
