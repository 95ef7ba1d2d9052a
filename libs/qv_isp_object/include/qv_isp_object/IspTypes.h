// Records and result codes that cross the image-processing engines' exported interface.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
#include <type_traits>
#endif

// Every result of the engines; success is 2, not 0.
enum __qv_camera_isp_sdk_error_code__ : int32_t {
    // Test a result by comparing it with this value. A plain truth test also accepts CANCEL and
    // every negative failure, and a test for greater than zero still accepts CANCEL.
    SUCCESS = 2,
    CANCEL = 1,
    NONE = 0,
    // Failures are negative from here on. The values cross a binary interface, so they are written
    // out and must stay as they are; the gaps at -12, -15 and elsewhere must not be closed by
    // renumbering.
    ISP_ERROR = -1,
    ISP_OBJECT_NOT_FOUND = -2,
    INVALID_BITS_PIXEL = -3,
    INVALID_CORR_INFO = -4,
    INVALID_NOTIFY_MODE = -5,
    INVALID_PARAM = -6,
    INVALID_PLATFORM = -7,
    INVALID_ROI_RANGE = -8,
    INVALID_ROI_TYPE = -9,
    INVALID_SPAN = -10,
    INVALID_TARGET_MODEL = -11,
    COPY_FAILURE = -13,
    DELETE_ISP_OBJECT_FAILURE = -14,
    KERNEL_FAIL = -16,
    READ_PALETTE_FILE_FAILURE = -17,
    CL_ERROR = -18,
};

#pragma pack(push, 1)

// Key of an OpenCL context.
struct __qv_camera_isp_cl_context_configuration__ {
    int32_t platform_type; // 0 Intel, 1 NVIDIA, 2 AMD
    int32_t device_type;   // 0 CPU, 1 GPU, 2 accelerator
};

// One OpenCL device as the device list reports it.
struct __qv_camera_isp_cl_device_information__ {
    int32_t platform_type;
    int32_t device_type;
    // The terminator takes one of the 320 bytes, leaving 319 for the name.
    char device_name[320]; // 8-bit, zero-terminated
};

// One raw-to-temperature range of the initial configuration.
struct __qv_camera_isp_dynamic_range__ {
    float temp_low;
    float temp_high;
    uint16_t raw_low;
    uint16_t raw_high;
};

// Image information block, copied into the engine object as a whole.
struct __qv_camera_isp_image_information__ {
    int32_t width;
    int32_t height;
    uint8_t reserved[256];
};

// Changing this count resizes the configuration and moves every field behind the ranges, which the
// assertions at the end of the header would then reject.
enum { QV_ISP_DYNAMIC_RANGE_COUNT = 4 };

// Fields add up without gaps: 4 + 328 + 4 * 12 + 4 + 256 + 264 + 256 = 1160 bytes. The reserved
// blocks count towards this layout, so a new field has to be carved out of one of them rather than
// added.
struct __qv_camera_isp_initial_configuration__ {
    int32_t engine_type; // 0 CPU, 1 OpenCL
    __qv_camera_isp_cl_device_information__ device;
    __qv_camera_isp_dynamic_range__ ranges[QV_ISP_DYNAMIC_RANGE_COUNT];
    // With ranges 0 and 2 present the mask is 1 + 4 = 5; the four ranges use bits 0 to 3.
    int32_t range_mask; // bit j: range j present
    uint8_t reserved1[256];
    __qv_camera_isp_image_information__ image;
    uint8_t reserved2[256];
};

// The count and the user index are both 13 because the built-in palettes occupy 0 to 12 and the
// user palette comes right after them.
enum { QV_ISP_PALETTE_COUNT = 13, QV_ISP_USER_PALETTE = 13, QV_ISP_PALETTE_BYTES = 768 };

struct __qv_camera_isp_sdk_palette_config_param__ {
    int32_t palette_index;                      // 0..12 built-in, 13 user palette
    int32_t inverted;                           // 1 inverted, anything else normal
    int32_t bits_per_pixel;                     // 16, 24 or 32
    uint8_t user_palette[QV_ISP_PALETTE_BYTES]; // 256 x 3 bytes, byte 0 of an entry used as blue
    uint8_t reserved[256];
};

enum { QV_ISP_ROI_COUNT = 20, QV_ISP_ROI_MAX_POINTS = 52 };

// These go into the type field of the ROI record, which is a plain int32_t, so a caller can also
// store a number outside this list.
enum {
    QV_ROI_POINT = 0,
    QV_ROI_LINE = 1,
    QV_ROI_RECTANGLE = 2,
    QV_ROI_ELLIPSE = 3,
    QV_ROI_POLYGON = 4,
    QV_ROI_POINT3X3 = 5,
};

struct __qv_camera_isp_sdk_roi_point__ {
    int32_t x;
    int32_t y;
};

// The record has a fixed size: all 52 point slots travel with it however few are in use, 28 + 52 *
// 8 = 444 bytes.
struct __qv_camera_isp_sdk_roi_config_param__ {
    int32_t enabled;
    int32_t type;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    // For a line this may reach 52, but for a polygon only 51, since the closing point needs the
    // last slot.
    int32_t point_count;
    __qv_camera_isp_sdk_roi_point__ points[QV_ISP_ROI_MAX_POINTS]; // a polygon keeps its closing point too
};

enum { QV_ISP_ISOTHERM_COUNT = 4 };

struct __qv_camera_isp_sdk_isotherm_config_param__ {
    int32_t enabled;
    int32_t mode; // 1 temperature band, anything else grey-level band
    float temp_low;
    float temp_high;
    int32_t grey_low;
    int32_t grey_high;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    // With the three colour bytes this makes 260, so the record ends on a multiple of four (284
    // bytes) and the floats stay aligned in an array of records.
    uint8_t reserved[257];
};

struct __qv_camera_isp_sdk_agc_config_param__ {
    int32_t mode; // 0 linear, 1 plateau equalisation, 2 detail enhancement
    float temp_low;
    float temp_high;
    int32_t roi_index;     // ROI whose mask feeds the histogram of modes 1 and 2
    int32_t plateau_limit; // pixels per bin
    float detail_gain;     // mode 2
};

struct __qv_camera_isp_sdk_thermal_correction_information__ {
    float emissivity;
    float ambient_temp;
    float transmission;
    float offset; // degrees added to the result
};

struct __qv_camera_isp_sdk_roi_statistics__ {
    float min_value;
    int32_t min_x;
    int32_t min_y;
    float max_value;
    int32_t max_x;
    int32_t max_y;
    float mean;
    float std_dev;
    int32_t pixel_count;
};

// GetHistogram receives bins and edges as bare pointers without a length, so the caller has to
// size both arrays to suit the bin_count given here.
struct __qv_camera_isp_sdk_histogram_config__ {
    int32_t roi_index;
    int32_t bin_count;
    float temp_low;
    float temp_high;
};

// GetProfilePlot likewise takes its values array without a capacity, so its size must suit the ROI
// and the direction chosen here.
struct __qv_camera_isp_sdk_profile_plot_config__ {
    int32_t roi_index;
    int32_t direction; // 0 one value per column, 1 one value per row
    int32_t statistic; // 0 min, 1 max, 2 mean, 3 sum, 4 standard deviation
};

#pragma pack(pop)

#ifdef __cplusplus
#include <cstddef>

// Stops the build when a record changes size or gains a member that cannot be copied byte by byte,
// such as a std::string. The last assertion has no semicolon, so each use supplies it.
#define QV_ISP_CHECK_RECORD(T, size)                                                                                   \
    static_assert(sizeof(T) == (size), #T " size");                                                                    \
    static_assert(std::is_trivially_copyable_v<T>, #T " must be trivially copyable")

QV_ISP_CHECK_RECORD(__qv_camera_isp_cl_context_configuration__, 8);
QV_ISP_CHECK_RECORD(__qv_camera_isp_cl_device_information__, 328);
QV_ISP_CHECK_RECORD(__qv_camera_isp_dynamic_range__, 12);
QV_ISP_CHECK_RECORD(__qv_camera_isp_image_information__, 264);
QV_ISP_CHECK_RECORD(__qv_camera_isp_initial_configuration__, 1160);
QV_ISP_CHECK_RECORD(__qv_camera_isp_sdk_palette_config_param__, 1036);
QV_ISP_CHECK_RECORD(__qv_camera_isp_sdk_roi_config_param__, 444);
QV_ISP_CHECK_RECORD(__qv_camera_isp_sdk_isotherm_config_param__, 284);
QV_ISP_CHECK_RECORD(__qv_camera_isp_sdk_agc_config_param__, 24);
QV_ISP_CHECK_RECORD(__qv_camera_isp_sdk_thermal_correction_information__, 16);
QV_ISP_CHECK_RECORD(__qv_camera_isp_sdk_roi_statistics__, 36);
QV_ISP_CHECK_RECORD(__qv_camera_isp_sdk_histogram_config__, 16);
QV_ISP_CHECK_RECORD(__qv_camera_isp_sdk_profile_plot_config__, 12);
#undef QV_ISP_CHECK_RECORD

// Offsets are checked as well because a size alone misses a swap: two int32_t fields that trade
// places leave the total unchanged.
static_assert(offsetof(__qv_camera_isp_cl_device_information__, device_name) == 8);
static_assert(offsetof(__qv_camera_isp_initial_configuration__, device) == 4);
// Adds the device's offset to the field's own, giving the position within the whole configuration:
// 4 + 4 = 8.
static_assert(offsetof(__qv_camera_isp_initial_configuration__, device) +
                  offsetof(__qv_camera_isp_cl_device_information__, device_type) ==
              8);
static_assert(offsetof(__qv_camera_isp_initial_configuration__, device) +
                  offsetof(__qv_camera_isp_cl_device_information__, device_name) ==
              12);
static_assert(offsetof(__qv_camera_isp_initial_configuration__, ranges) == 332);
static_assert(offsetof(__qv_camera_isp_initial_configuration__, range_mask) == 380);
static_assert(offsetof(__qv_camera_isp_initial_configuration__, reserved1) == 384);
// The range mask ends at 384 and the 256 reserved bytes after it bring the image block to 640; its
// 264 bytes then end at 904, where the second reserved block starts.
static_assert(offsetof(__qv_camera_isp_initial_configuration__, image) == 640);
static_assert(offsetof(__qv_camera_isp_initial_configuration__, image) +
                  offsetof(__qv_camera_isp_image_information__, height) ==
              644);
static_assert(offsetof(__qv_camera_isp_initial_configuration__, reserved2) == 904);
static_assert(offsetof(__qv_camera_isp_dynamic_range__, raw_low) == 8);
static_assert(offsetof(__qv_camera_isp_dynamic_range__, raw_high) == 10);
static_assert(offsetof(__qv_camera_isp_sdk_palette_config_param__, user_palette) == 12);
static_assert(offsetof(__qv_camera_isp_sdk_palette_config_param__, reserved) == 780);
static_assert(offsetof(__qv_camera_isp_sdk_roi_config_param__, point_count) == 24);
static_assert(offsetof(__qv_camera_isp_sdk_roi_config_param__, points) == 28);
static_assert(offsetof(__qv_camera_isp_sdk_isotherm_config_param__, grey_high) == 20);
static_assert(offsetof(__qv_camera_isp_sdk_isotherm_config_param__, red) == 24);
static_assert(offsetof(__qv_camera_isp_sdk_isotherm_config_param__, blue) == 26);
static_assert(offsetof(__qv_camera_isp_sdk_isotherm_config_param__, reserved) == 27);
static_assert(offsetof(__qv_camera_isp_sdk_agc_config_param__, roi_index) == 12);
static_assert(offsetof(__qv_camera_isp_sdk_agc_config_param__, detail_gain) == 20);
static_assert(offsetof(__qv_camera_isp_sdk_thermal_correction_information__, offset) == 12);
static_assert(offsetof(__qv_camera_isp_sdk_roi_statistics__, max_value) == 12);
static_assert(offsetof(__qv_camera_isp_sdk_roi_statistics__, mean) == 24);
static_assert(offsetof(__qv_camera_isp_sdk_roi_statistics__, pixel_count) == 32);
static_assert(offsetof(__qv_camera_isp_sdk_histogram_config__, temp_high) == 12);
static_assert(offsetof(__qv_camera_isp_sdk_profile_plot_config__, statistic) == 8);
#endif
