// Image-data record of a camera screen (StreamData or FreezeData): frame buffers, ROI records and consumers.
#pragma once

#include "qv_link/QvLinkTypes.h"
#include "common/ThreadSafety.h"

#include <array>
#include <atomic>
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
struct _float_rect_ {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// One handle of a ROI: a 14 x 14 square around its point, on the screen and on the zoomed screen.
struct _roi_handle_info_ {
    _float_rect_ m_rcScreen;
    _float_rect_ m_rcZoom;
    std::int32_t m_bActive = 0;
};

constexpr int kRoiMaxPoints = 20;

// One ROI: definition and the statistics of the latest frame. The alarm threads and the ROI set's
// worker change the alarm fields without the frame lock, hence the atomics.
struct _roi_stats_info_ {
    _roi_stats_info_();
    _roi_stats_info_(const _roi_stats_info_&) = delete;
    _roi_stats_info_& operator=(const _roi_stats_info_&) = delete;

    // The local temperature image is copied only when the source uses it (ROI_LOCAL_PARAM) and the
    // copy is to be measured (drawing copies leave it out).
    void CopyFrom(const _roi_stats_info_& src, bool withAlarmLook, bool withLocalTemp = true);
    void Reset();
    void SetRectHandles();
    void SetLineHandles();
    void SetHandleRect(int i);
    void ClearHandles();

    std::int32_t ROI_INDEX = -1;
    std::int32_t m_bUsed = 0;
    std::int32_t ROI_SHOW_NAME = 1;
    std::int32_t ROI_LOCAL_PARAM = 0;
    float m_fMin = 0;
    _int_point_ m_ptMin;
    float m_fMax = 0;
    _int_point_ m_ptMax;
    float m_fAvg = 0;
    float m_fStdDev = 0;
    std::int32_t m_nPixelCount = 0;
    std::int32_t ROI_TYPE = 2;
    std::int32_t m_bNameChanged = 0;
    std::array<std::int32_t, 4> m_ptGrabOffset{}; // point 1 offset (x, y), then point 2 - point 1
    std::array<_int_point_, kRoiMaxPoints> m_ptPolyOffset{};
    _float_point_ m_ptScreen1, m_ptScreen2;
    std::int32_t LEFT = 0, TOP = 0;
    std::int32_t RIGHT = 0, BOTTOM = 0;
    _float_point_ m_ptZoom1, m_ptZoom2;
    std::array<_float_point_, kRoiMaxPoints> m_pScreenPoints{};
    std::array<_float_point_, kRoiMaxPoints> m_pZoomPoints{};
    _rect_ m_rcBound;
    std::int32_t POINT_CNT = 0;
    std::array<_int_point_, kRoiMaxPoints> m_pImagePoints{};
    std::int32_t m_bHover = 0;
    std::int32_t m_bSelected = 0;
    std::array<_roi_handle_info_, kRoiMaxPoints> m_pHandles{};
    std::string ROI_NAME;
    std::uint32_t ROI_COLOR = 0;
    float ROI_ATM_TEMP = 20.0f;
    float ROI_ATM_TRANS = 1.0f;
    float ROI_EMISSIVITY = 0.95f;
    float ROI_ZERO_OFFSET = 0.0f;
    // One value per pixel of the largest camera image (kMaxImageWidth x kMaxImageHeight), made
    // on first use by the stream thread for a ROI with its own correction.
    std::vector<float> m_pLocalTemp;
    std::int32_t ROI_SHOW_MINMAX = 1;
    std::int32_t ROI_SHOW_MINMAX_TEMP = 1;
    std::uint32_t m_dwStatTick = 0;
    _frame_time_ m_stStatTime{};
    std::atomic<std::int32_t> m_bAlarmNameEmphasis{0};
    std::atomic<std::uint32_t> m_clrAlarmEmphasis{0};
    std::atomic<std::int32_t> m_bAlarmFill{0};
    std::atomic<float> m_fAlarmFillAlpha{0.0f};
    std::atomic<std::int32_t> m_nAlarmLineWidth{0};
    std::atomic<std::uint32_t> m_dwAlarmOnMask{0};
    std::atomic<std::uint32_t> m_dwAlarmDrawMask{0};
    std::atomic<std::int32_t> m_nAlarmDrawIdx{-1};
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

    // Back to the state of a record just made, in place, for a new connection: buffers cleared, ROI
    // slots empty, no consumers, no alarm index taken. The image size, the palettes and the engine's
    // camera data stay until set-up writes them again (painting and the palette readers read them
    // without the frame lock). The caller holds the frame lock exclusively; the list locks are taken here.
    void ResetForConnect(int histogramBins);

    // Takes the lowest free alarm index (-1 when all ten are taken).
    int GetIdx(int screenIdx, int seq);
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

    qv::Mutex m_histLock;
    std::vector<std::shared_ptr<_histogram_info_>> m_histograms QV_GUARDED_BY(m_histLock);
    // Recursive: a profile window holds it over a copy or an edit and calls GetProfile / SetProfile,
    // which take it again.
    qv::RecursiveMutex m_profileLock;
    std::vector<std::shared_ptr<_profile_info_>> m_profiles QV_GUARDED_BY(m_profileLock);

    // Alarm indices in use, bits 0-9; changed by atomic or/and so concurrent takes never share a bit.
    std::atomic<std::int32_t> m_dwAlarmIdxMask{0};

    // Automatic range ring (kept; the applied range is the current frame's).
    std::array<float, 10> m_agcLows{}, m_agcHighs{};
    float m_fSumLow = 0, m_fSumHigh = 0;
    std::uint16_t m_nRingCount = 0, m_nRingPos = 0;
    float m_fSmoothLow = 0, m_fSmoothHigh = 0;
};
