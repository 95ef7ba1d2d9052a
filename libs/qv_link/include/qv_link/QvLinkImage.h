// qv_link's older image pipeline: grey images with automatic gain, palette bitmaps, the colour bar and 8-bit filters.
#pragma once

#include "qv_link/QvLinkTypes.h"

#pragma pack(push, 1)
// Gain settings of the grey-image functions; smoothedPlateau is state the adaptive mappings carry between frames.
typedef struct {
    std::int32_t manual;       // 0: level and span found from the frame
    std::int32_t autoMode;     // 0 tails 0.1 %, 1 tails of tailFraction, 2 mean +- deviations, 3 centred, 4 dense
    std::int32_t mapping;      // 0 linear with floor, 2 plateau, 3 adaptive A, 4 adaptive B, other gamma
    float tailFraction;        // 12
    float deviationMultiple;   // 16
    std::uint8_t floorLevel;   // 20
    float gamma;               // 21
    std::int32_t plateauLimit; // 25
    float kneeFactor;          // 29
    float smoothingWeight;     // 33
    float smoothedPlateau;     // 37
} IRF_AGC_SETTINGS_T;

// A drawing target: 32-bit pixels 0x00RRGGBB, stride in pixels. As the window argument of DrawColorBar only its
// width and height (the client area) are read.
typedef struct {
    std::uint32_t* pixels;
    std::int32_t width;
    std::int32_t height;
    std::int32_t stride;
} IRF_SURFACE_T;

typedef struct {
    std::int32_t x;
    std::int32_t y;
} IRF_POINT_T;
#pragma pack(pop)
static_assert(sizeof(IRF_AGC_SETTINGS_T) == 41);
static_assert(offsetof(IRF_AGC_SETTINGS_T, floorLevel) == 20 && offsetof(IRF_AGC_SETTINGS_T, plateauLimit) == 25 &&
              offsetof(IRF_AGC_SETTINGS_T, smoothedPlateau) == 37);
static_assert(sizeof(IRF_POINT_T) == 8);

// Grey images from the record's raw frame. Level and span are degrees, read and written back.
QVLINK_API IRF_RESULT_T GetImage(std::uint8_t* grey, IRF_IR_CAM_DATA_T* data, int pixelCount, const float* wzTable,
                                 float* level, float* span, IRF_AGC_SETTINGS_T* agc);
QVLINK_API IRF_RESULT_T GetImageRV(std::uint8_t* grey, IRF_IR_CAM_DATA_T* data, int pixelCount, float* level,
                                   float* span, IRF_AGC_SETTINGS_T* agc);
QVLINK_API IRF_RESULT_T GetCorrectedImage(std::uint8_t* grey, IRF_IR_CAM_DATA_T* data, int pixelCount,
                                          const float* wzTable, const IRF_CORRECTION_PARAM_T* param, float* level,
                                          float* span, IRF_AGC_SETTINGS_T* agc);
QVLINK_API IRF_RESULT_T GetCorrectedImageRV(std::uint8_t* grey, IRF_IR_CAM_DATA_T* data, int pixelCount,
                                            const IRF_CORRECTION_PARAM_T* param, float* level, float* span,
                                            IRF_AGC_SETTINGS_T* agc);

// Palette bitmap of 16, 24 or 32 bits a pixel.
QVLINK_API IRF_RESULT_T GetGrayToPaletteImage(const std::uint8_t* grey, void* bitmap, std::uint32_t width,
                                              std::uint32_t height, const std::uint8_t* palette, int bitsPerPixel,
                                              int mirror, int flip);
// Colour bar with its temperature scale at the right edge of the surface; unit 0 C, 1 F, 2 K.
QVLINK_API void DrawColorBar(const IRF_SURFACE_T* window, IRF_SURFACE_T* dc, const std::uint8_t* palette, float level,
                             float span, int unit, bool scaleOnly);
// Two shaded triangles at the minimum and maximum; nonzero when drawn.
QVLINK_API int DrawMinMaxPos(IRF_SURFACE_T* dc, IRF_POINT_T minimum, IRF_POINT_T maximum, int size);

// 8-bit filters, in place.
QVLINK_API IRF_RESULT_T BilateralFilter(std::uint8_t* image, std::uint32_t width, std::uint32_t height,
                                        float spatialSigma, float rangeSigma, int radius);
QVLINK_API IRF_RESULT_T BoxBlur(std::uint8_t* image, int width, int height, int radius);
QVLINK_API IRF_RESULT_T FastStackBlur(std::uint8_t* image, int width, int height, int radius);
QVLINK_API std::int32_t GetGaussianKernel(std::uint32_t* kernel, std::uint32_t* productTable, int radius);
QVLINK_API IRF_RESULT_T FastGaussianBlur(std::uint8_t* image, int width, int height, const std::uint32_t* kernel,
                                         const std::uint32_t* productTable, int radius);
QVLINK_API IRF_RESULT_T ApplyImageFilter(std::uint8_t* image, std::uint32_t width, std::uint32_t height, int type);
QVLINK_API IRF_RESULT_T ApplyColorImageFilter(std::uint8_t* image, std::uint32_t width, std::uint32_t height, int type,
                                              int bitsPerPixel);
