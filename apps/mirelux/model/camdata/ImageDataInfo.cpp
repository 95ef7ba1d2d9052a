/*
 * Keeps the working memory of one camera screen: frame buffers, ROI records and the mask of alarm
 * indices in use. The constructor sizes the buffers once for the largest frame and hands two of
 * their addresses to the engine's camera data, so a new connection refills them in place. ROI
 * records are copied and reset field by field, because their atomics rule out plain assignment,
 * and their handle squares are derived from the corner points. Alarm indices are taken and given
 * back by atomic operations on one mask, without a lock.
 */
#include "model/camdata/ImageDataInfo.h"

#include "model/alarms/AlarmScheduleInfo.h"
#include "common/DebugTrace.h"

#include <algorithm>

_roi_stats_info_::_roi_stats_info_() = default;

// Leaves the drag offsets, the name emphasis, the alarm draw mask and the alarm draw index of the
// destination as they were. A skipped local temperature image also keeps its old content there, so
// ROI_LOCAL_PARAM tells whether it counts.
void _roi_stats_info_::CopyFrom(const _roi_stats_info_& s, bool withAlarmLook, bool withLocalTemp) {
    if (this == &s)
        return;
    ROI_INDEX = s.ROI_INDEX;
    m_bUsed = s.m_bUsed;
    ROI_SHOW_NAME = s.ROI_SHOW_NAME;
    ROI_LOCAL_PARAM = s.ROI_LOCAL_PARAM;
    m_fMin = s.m_fMin;
    m_ptMin = s.m_ptMin;
    m_fMax = s.m_fMax;
    m_ptMax = s.m_ptMax;
    m_fAvg = s.m_fAvg;
    m_fStdDev = s.m_fStdDev;
    m_nPixelCount = s.m_nPixelCount;
    ROI_TYPE = s.ROI_TYPE;
    m_bNameChanged = s.m_bNameChanged;
    m_ptScreen1 = s.m_ptScreen1;
    m_ptScreen2 = s.m_ptScreen2;
    LEFT = s.LEFT;
    TOP = s.TOP;
    RIGHT = s.RIGHT;
    BOTTOM = s.BOTTOM;
    m_ptZoom1 = s.m_ptZoom1;
    m_ptZoom2 = s.m_ptZoom2;
    m_rcBound = s.m_rcBound;
    POINT_CNT = s.POINT_CNT;
    m_bHover = s.m_bHover;
    m_bSelected = s.m_bSelected;
    ROI_NAME = s.ROI_NAME;
    ROI_COLOR = s.ROI_COLOR;
    ROI_ATM_TEMP = s.ROI_ATM_TEMP;
    ROI_ATM_TRANS = s.ROI_ATM_TRANS;
    ROI_EMISSIVITY = s.ROI_EMISSIVITY;
    ROI_ZERO_OFFSET = s.ROI_ZERO_OFFSET;
    ROI_SHOW_MINMAX = s.ROI_SHOW_MINMAX;
    ROI_SHOW_MINMAX_TEMP = s.ROI_SHOW_MINMAX_TEMP;
    m_dwStatTick = s.m_dwStatTick;
    m_stStatTime = s.m_stStatTime;
    if (withAlarmLook) {
        // Each atomic is loaded and stored by itself; the five values are not one joint snapshot.
        m_dwAlarmOnMask = s.m_dwAlarmOnMask.load();
        m_clrAlarmEmphasis = s.m_clrAlarmEmphasis.load();
        m_bAlarmFill = s.m_bAlarmFill.load();
        m_fAlarmFillAlpha = s.m_fAlarmFillAlpha.load();
        m_nAlarmLineWidth = s.m_nAlarmLineWidth.load();
    }
    m_pImagePoints = s.m_pImagePoints;
    m_pScreenPoints = s.m_pScreenPoints;
    m_pZoomPoints = s.m_pZoomPoints;
    m_pHandles = s.m_pHandles;
    // Only a ROI with its own correction reads its local image: the 3 MB copy is skipped otherwise.
    if (withLocalTemp && s.ROI_LOCAL_PARAM && !s.m_pLocalTemp.empty())
        m_pLocalTemp = s.m_pLocalTemp;
}

// ROI_INDEX survives because it names the slot, not its content. The alarm draw index, the local
// temperature image and the statistics time are not touched either; ResetForConnect resets the
// first two itself.
void _roi_stats_info_::Reset() {
    m_bUsed = 0;
    ROI_SHOW_NAME = 1;
    ROI_LOCAL_PARAM = 0;
    m_fMin = m_fMax = m_fAvg = m_fStdDev = 0;
    m_ptMin = m_ptMax = {};
    m_nPixelCount = 0;
    ROI_TYPE = 2;
    m_bNameChanged = 0;
    m_ptGrabOffset = {};
    m_ptPolyOffset = {};
    m_ptScreen1 = m_ptScreen2 = m_ptZoom1 = m_ptZoom2 = {};
    LEFT = TOP = RIGHT = BOTTOM = 0;
    m_rcBound = {};
    POINT_CNT = 0;
    m_bHover = 0;
    m_bSelected = 0;
    ROI_NAME.clear();
    ROI_COLOR = 0;
    ROI_ATM_TEMP = 20.0f;
    ROI_ATM_TRANS = 1.0f;
    ROI_EMISSIVITY = 0.95f;
    ROI_ZERO_OFFSET = 0.0f;
    ROI_SHOW_MINMAX = 1;
    ROI_SHOW_MINMAX_TEMP = 1;
    m_dwStatTick = 0;
    m_bAlarmNameEmphasis = 0;
    m_clrAlarmEmphasis = 0;
    m_bAlarmFill = 0;
    m_fAlarmFillAlpha = 0.0f;
    m_nAlarmLineWidth = 0;
    m_dwAlarmOnMask = 0;
    m_dwAlarmDrawMask = 0;
    m_pImagePoints = {};
    m_pScreenPoints = {};
    m_pZoomPoints = {};
    ClearHandles();
}

void _roi_stats_info_::ClearHandles() {
    m_pHandles = {};
}

// The point arrays must be filled first. A screen point (100, 50) gives the square (93, 43) to
// (107, 57); the zoomed square uses the same 7 pixels, so handles do not grow with the zoom. An
// index outside 0 to 19 is ignored.
void _roi_stats_info_::SetHandleRect(int i) {
    if (i < 0 || i >= kRoiMaxPoints)
        return;
    const _float_point_ s = m_pScreenPoints[std::size_t(i)];
    const _float_point_ z = m_pZoomPoints[std::size_t(i)];
    _roi_handle_info_& h = m_pHandles[std::size_t(i)];
    h.m_rcScreen = {s.x - 7, s.y - 7, s.x + 7, s.y + 7};
    h.m_rcZoom = {z.x - 7, z.y - 7, z.x + 7, z.y + 7};
}

void _roi_stats_info_::SetRectHandles() {
    // Clearing first empties slots 8 to 19, which may still hold handles of an earlier shape with
    // more points.
    ClearHandles();
    const auto centres = [](_float_point_ a, _float_point_ b, std::array<_float_point_, kRoiMaxPoints>& out) {
        // With a = (10, 20) and b = (30, 60) the middle is (20, 40). The order starts at the
        // middle of the top edge (20, 20), goes on to (30, 20) and (30, 40), and runs round to a
        // itself in slot 7.
        const float mx = (b.x - a.x) * 0.5f + a.x;
        const float my = (b.y - a.y) * 0.5f + a.y;
        out[0] = {mx, a.y};
        out[1] = {b.x, a.y};
        out[2] = {b.x, my};
        out[3] = {b.x, b.y};
        out[4] = {mx, b.y};
        out[5] = {a.x, b.y};
        out[6] = {a.x, my};
        out[7] = {a.x, a.y};
    };
    centres(m_ptScreen1, m_ptScreen2, m_pScreenPoints);
    centres(m_ptZoom1, m_ptZoom2, m_pZoomPoints);
    for (int i = 0; i < 8; ++i)
        SetHandleRect(i);
}

void _roi_stats_info_::SetLineHandles() {
    ClearHandles();
    m_pScreenPoints[0] = m_ptScreen1;
    m_pScreenPoints[1] = m_ptScreen2;
    m_pZoomPoints[0] = m_ptZoom1;
    m_pZoomPoints[1] = m_ptZoom2;
    SetHandleRect(0);
    SetHandleRect(1);
}

_image_data_info_::_image_data_info_()
    : m_raw(kMaxFramePixels, 0), m_staging(IRF_STAGING_SIZE, 0), m_grey(kMaxFramePixels, 0),
      m_paletted(std::size_t(kMaxFramePixels) * 4, 0), m_iso(std::size_t(kMaxFramePixels) * 4, 0),
      m_temp(kMaxFramePixels, 0.0f), m_tempUncorrected(kMaxFramePixels, 0.0f), m_roiMask(kMaxFramePixels, 0) {
    // The engine's camera data holds raw addresses into these vectors: resizing m_raw or m_staging
    // later would leave them dangling. The capacity counts 16-bit pixels, trailer row included,
    // not bytes.
    m_camData.pFrame = m_raw.data();
    m_camData.frameCapacity = kMaxFramePixels;
    m_camData.pStaging = m_staging.data();
    m_camData.packetKind = -1;
    for (int i = 0; i < kRoiCount; ++i)
        m_roi[i].ROI_INDEX = i;
}

void _image_data_info_::ResetForConnect(int histogramBins) {
    m_nHistogramBins = histogramBins;
    // std::fill keeps the storage, so pFrame and pStaging stay valid.
    std::fill(m_raw.begin(), m_raw.end(), std::uint16_t(0));
    std::fill(m_staging.begin(), m_staging.end(), std::uint8_t(0));
    std::fill(m_grey.begin(), m_grey.end(), std::uint8_t(0));
    std::fill(m_paletted.begin(), m_paletted.end(), std::uint8_t(0));
    std::fill(m_iso.begin(), m_iso.end(), std::uint8_t(0));
    std::fill(m_temp.begin(), m_temp.end(), 0.0f);
    std::fill(m_tempUncorrected.begin(), m_tempUncorrected.end(), 0.0f);
    std::fill(m_roiMask.begin(), m_roiMask.end(), 0u);
    m_greyScale = {};
    for (_roi_stats_info_& roi : m_roi) {
        roi.Reset();
        // Reset leaves these two alone, so they are put back here.
        roi.m_nAlarmDrawIdx = -1;
        roi.m_pLocalTemp.clear();
    }
    {
        // The two list locks are taken one after the other, not nested. Clearing drops only the
        // record's share: a consumer still holding its shared_ptr keeps its object alive.
        qv::MutexLock lock(m_histLock);
        m_histograms.clear();
    }
    {
        qv::MutexLock lock(m_profileLock);
        m_profiles.clear();
    }
    m_dwAlarmIdxMask = 0;
    m_agcLows = {};
    m_agcHighs = {};
    // The sums go back to zero together with the ring's values, count and position, so that they
    // agree with an empty ring.
    m_fSumLow = m_fSumHigh = 0;
    m_nRingCount = m_nRingPos = 0;
    m_fSmoothLow = m_fSmoothHigh = 0;
}

// With bits 0 and 2 set (mask 5) the lowest free index is 1 and the mask becomes 7.
int _image_data_info_::GetIdx(int screenIdx, int seq) {
    std::int32_t old = m_dwAlarmIdxMask.load();
    int n = -1;
    for (;;) {
        n = -1;
        for (int b = 0; b <= 9; ++b)
            if (!(old & (1 << b))) {
                n = b;
                break;
            }
        // If another thread changed the mask meanwhile, the failed exchange loads the new value
        // into old and the search starts again. A full mask leaves the loop without an exchange.
        if (n < 0 || m_dwAlarmIdxMask.compare_exchange_weak(old, old | (1 << n)))
            break;
    }
    // A successful exchange leaves old unchanged, so the trace shows the mask just before and just
    // after this take.
    const std::int32_t now = n < 0 ? old : old | (1 << n);
    DebugTrace("[ %d ] AlmSked I[%d], S[%d] - AlarmIndex GetIdx. Mask[%s -> %s]", screenIdx, n, seq,
               AlarmMaskText(std::uint32_t(old)).c_str(), AlarmMaskText(std::uint32_t(now)).c_str());
    return n;
}

void _image_data_info_::UseIdx(int screenIdx, int n, int row) {
    // An index outside 0 to 9 becomes an empty bit: the mask stays as it is, but the call is still
    // traced.
    const std::int32_t bit = n >= 0 && n <= 9 ? 1 << n : 0;
    const std::int32_t old = m_dwAlarmIdxMask.fetch_or(bit);
    DebugTrace("[ %d ] AlmSked I[%d], S[%d] - AlarmIndex UseIdx. Mask[%s -> %s]", screenIdx, n, row,
               AlarmMaskText(std::uint32_t(old)).c_str(), AlarmMaskText(std::uint32_t(old | bit)).c_str());
}

void _image_data_info_::ReleaseIdx(int screenIdx, int n, int scheduleValue) {
    const std::int32_t bit = n >= 0 && n <= 9 ? 1 << n : 0;
    // Releasing index 1 from mask 7 leaves 5. Releasing a free index changes nothing.
    const std::int32_t old = m_dwAlarmIdxMask.fetch_and(~bit);
    DebugTrace("[ %d ] AlmSked I[%d], S[%d] - AlarmIndex ReleaseIdx. Mask[%s -> %s]", screenIdx, n, scheduleValue,
               AlarmMaskText(std::uint32_t(old)).c_str(), AlarmMaskText(std::uint32_t(old & ~bit)).c_str());
}
