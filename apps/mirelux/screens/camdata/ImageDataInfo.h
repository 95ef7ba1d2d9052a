// Image-data record of a camera screen (StreamData or FreezeData): frame buffers, ROI records and consumers.
#pragma once

#include "qv_link/QvLinkTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

constexpr int kMaxImageWidth = 1024;
constexpr int kMaxImageHeight = 768;
constexpr int kMaxFramePixels = kMaxImageWidth * (kMaxImageHeight + 1); // frame plus trailer row
constexpr int kRoiCount = 20;
constexpr int kProfileSlots = 20;
constexpr int kMaxProfileValues = 3200; // the longest profile the engine writes (line samples)

// Local time as stamped into the trailer row (16 bytes, the field layout the recordings carry).
#pragma pack(push, 1)
struct _frame_time_ {
    std::uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
#pragma pack(pop)
static_assert(sizeof(_frame_time_) == 16);

// Trailer row byte offsets written by the program.
constexpr int kTrailerInterval = 296;
constexpr int kTrailerTick = 300;
constexpr int kTrailerTime = 304;
constexpr int kTrailerRecordMask = 320;

struct _int_point_ {
    std::int32_t x = 0, y = 0;
};
struct _float_point_ {
    float x = 0, y = 0;
};
struct _rect_ {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// One ROI: definition and the statistics of the latest frame.
struct _roi_stats_info_ {
    _roi_stats_info_();
    _roi_stats_info_(const _roi_stats_info_&) = delete;
    _roi_stats_info_& operator=(const _roi_stats_info_&) = delete;

    static void CopyFrom(_roi_stats_info_& dst, const _roi_stats_info_& src, bool withAlarm);
    static void Reset(_roi_stats_info_& roi);

    std::int32_t m_nIndex = -1;
    std::int32_t m_bInUse = 0;
    std::int32_t m_bShowName = 1;
    std::int32_t m_bLocalParam = 0;
    float m_fMin = 0, m_fMax = 0, m_fAvg = 0, m_fStd = 0;
    std::int32_t m_nMinX = 0, m_nMinY = 0, m_nMaxX = 0, m_nMaxY = 0;
    std::int32_t m_nPixelCount = 0;
    std::int32_t m_nType = 2;
    _int_point_ m_ptImage1, m_ptImage2;
    _rect_ m_rcBound;
    std::int32_t m_nPointCount = 0;
    std::array<_int_point_, 20> m_polygon{};
    std::int32_t m_nAlarmLink = -1;
    std::string m_strName;
    std::uint32_t m_color = 0;
    float m_fAtmTemp = 20.0f;
    float m_fAtmTrans = 1.0f;
    float m_fEmissivity = 0.95f;
    float m_fZeroOffset = 0.0f;
    std::vector<float> m_localTemp; // width x height used; allocated on first use
    std::int32_t m_bShowMinMax = 1;
    std::int32_t m_bShowMinMaxTemp = 1;
    std::uint32_t m_dwStatTick = 0;
    _frame_time_ m_statTime{};
    std::int32_t m_nAlarmingMask = 0;
    std::int32_t m_nDrawMask = 0;
    std::int32_t m_nDrawAlarm = -1;
};

// One histogram consumer.
struct _histogram_info_ {
    std::int32_t m_nId = -1;
    std::int32_t m_bActive = 0;
    std::int32_t m_nBins = 0;
    std::vector<std::int32_t> m_counts;
    std::vector<float> m_edges;
    std::int32_t m_nUsers = 0;
};

// One profile consumer.
struct _profile_info_ {
    std::int32_t m_nId = -1;
    std::int32_t m_nROI = -1;
    std::int32_t m_bActive = 0;
    std::vector<float> m_values; // room for the longest profile the engine writes
    std::int32_t m_nCount = 0;
    std::int32_t m_nStatistic = 2;
    std::uint32_t m_nDirection = 0;
};

struct _image_data_info_ {
    _image_data_info_();
    _image_data_info_(const _image_data_info_&) = delete;
    _image_data_info_& operator=(const _image_data_info_&) = delete;

    // Marks alarm index n (0 to 9) used in the alarm-index mask.
    void UseIdx(int screenIdx, int n, int row);
    void ReleaseIdx(int screenIdx, int n, int scheduleValue);

    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nHistogramBins = 0;
    int m_nResolution = 3;
    std::vector<std::uint16_t> m_raw; // frame + trailer row, largest camera
    std::vector<std::uint8_t> m_staging;
    std::vector<std::uint8_t> m_grey;
    std::vector<std::uint8_t> m_paletted;
    std::vector<std::uint8_t> m_iso;
    std::vector<float> m_temp;
    std::vector<float> m_tempUncorrected;
    std::array<float, 257> m_greyScale{};
    std::array<std::array<std::uint8_t, 768>, 13> m_palette{};
    std::array<std::array<std::uint8_t, 768>, 13> m_paletteInv{};
    std::vector<std::uint32_t> m_roiMask;
    IRF_IR_CAM_DATA_T m_camData{};
    std::array<_roi_stats_info_, kRoiCount> m_roi;

    std::recursive_mutex m_histLock;
    std::vector<std::shared_ptr<_histogram_info_>> m_histograms;
    std::recursive_mutex m_profileLock;
    std::vector<std::shared_ptr<_profile_info_>> m_profiles;

    std::int32_t m_nAlarmIdxMask = 0;

    // Automatic range ring (kept; the applied range is the current frame's).
    std::array<float, 10> m_agcLows{}, m_agcHighs{};
    float m_fSumLow = 0, m_fSumHigh = 0;
    std::uint16_t m_nRingCount = 0, m_nRingPos = 0;
    float m_fSmoothLow = 0, m_fSmoothHigh = 0;
};
