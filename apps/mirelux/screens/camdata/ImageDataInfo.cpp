/*
 * Sets up the buffers of a camera screen's image record, copies and clears its ROI records, and
 * keeps a bit mask of the alarm indices in use. The constructor sizes the buffers once for the
 * largest frame and points m_camData at two of them, so m_raw and m_staging must not be
 * reallocated while those pointers are used. UseIdx and ReleaseIdx change one bit of the mask and
 * take no lock themselves.
 */
#include "camdata/ImageDataInfo.h"

#include "common/DebugTrace.h"

_roi_stats_info_::_roi_stats_info_() = default;

// m_nIndex and m_localTemp are left out on purpose of the field list, so the target keeps its own
// slot number and buffer. Without withAlarm its alarm link, masks and alarm drawing state stay
// too. A new field has to be added here by hand.
void _roi_stats_info_::CopyFrom(_roi_stats_info_& d, const _roi_stats_info_& s, bool withAlarm) {
    if (&d == &s)
        return;
    d.m_bInUse = s.m_bInUse;
    d.m_bShowName = s.m_bShowName;
    d.m_bLocalParam = s.m_bLocalParam;
    d.m_fMin = s.m_fMin;
    d.m_fMax = s.m_fMax;
    d.m_fAvg = s.m_fAvg;
    d.m_fStd = s.m_fStd;
    d.m_nMinX = s.m_nMinX;
    d.m_nMinY = s.m_nMinY;
    d.m_nMaxX = s.m_nMaxX;
    d.m_nMaxY = s.m_nMaxY;
    d.m_nPixelCount = s.m_nPixelCount;
    d.m_nType = s.m_nType;
    d.m_ptImage1 = s.m_ptImage1;
    d.m_ptImage2 = s.m_ptImage2;
    d.m_rcBound = s.m_rcBound;
    d.m_nPointCount = s.m_nPointCount;
    d.m_polygon = s.m_polygon;
    d.m_strName = s.m_strName;
    d.m_color = s.m_color;
    d.m_fAtmTemp = s.m_fAtmTemp;
    d.m_fAtmTrans = s.m_fAtmTrans;
    d.m_fEmissivity = s.m_fEmissivity;
    d.m_fZeroOffset = s.m_fZeroOffset;
    d.m_bShowMinMax = s.m_bShowMinMax;
    d.m_bShowMinMaxTemp = s.m_bShowMinMaxTemp;
    d.m_dwStatTick = s.m_dwStatTick;
    d.m_statTime = s.m_statTime;
    if (withAlarm) {
        d.m_nAlarmLink = s.m_nAlarmLink;
        d.m_nAlarmingMask = s.m_nAlarmingMask;
        d.m_nDrawMask = s.m_nDrawMask;
        d.m_nDrawAlarm = s.m_nDrawAlarm;
    }
}

void _roi_stats_info_::Reset(_roi_stats_info_& r) {
    const int index = r.m_nIndex;
    std::vector<float> local = std::move(r.m_localTemp);
    // Rebuilding in place returns the other fields to their header defaults; index and buffer had
    // to be taken out first because the destructor ends them.
    r.~_roi_stats_info_();
    new (&r) _roi_stats_info_();
    r.m_nIndex = index;
    r.m_localTemp = std::move(local); // the buffer is kept for reuse; its contents are rewritten before use
}

_image_data_info_::_image_data_info_()
    : m_raw(kMaxFramePixels, 0), m_staging(IRF_STAGING_SIZE, 0), m_grey(kMaxFramePixels, 0),
      m_paletted(std::size_t(kMaxFramePixels) * 4, 0), m_iso(std::size_t(kMaxFramePixels) * 4, 0),
      m_temp(kMaxFramePixels, 0.0f), m_tempUncorrected(kMaxFramePixels, 0.0f), m_roiMask(kMaxFramePixels, 0) {
    m_camData.pFrame = m_raw.data();
    // Counted in 16-bit pixels, not bytes: 1024 * 769 = 787456, trailer row included.
    m_camData.frameCapacity = kMaxFramePixels;
    m_camData.pStaging = m_staging.data();
    m_camData.packetKind = -1;
    for (int i = 0; i < kRoiCount; ++i)
        m_roi[i].m_nIndex = i;
}

static std::string MaskText(int mask) {
    std::string s;
    for (int b = 9; b >= 0; --b) {
        s += (mask >> b) & 1 ? '1' : '0';
        // The dot splits the ten bits into two groups of five: mask 9 prints as 00000.01001.
        if (b == 5)
            s += '.';
    }
    return s;
}

void _image_data_info_::UseIdx(int screenIdx, int n, int row) {
    const int old = m_nAlarmIdxMask;
    // An index outside 0 to 9 leaves the mask alone but is still traced.
    if (n >= 0 && n <= 9)
        m_nAlarmIdxMask |= 1 << n;
    DebugTrace("[ %d ] AlmSked I[%d], S[%d] - AlarmIndex UseIdx. Mask[%s -> %s]", screenIdx, n, row,
               MaskText(old).c_str(), MaskText(m_nAlarmIdxMask).c_str());
}

void _image_data_info_::ReleaseIdx(int screenIdx, int n, int scheduleValue) {
    const int old = m_nAlarmIdxMask;
    // There is no use count: one release frees the index however often UseIdx marked it.
    if (n >= 0 && n <= 9)
        m_nAlarmIdxMask &= ~(1 << n);
    DebugTrace("[ %d ] AlmSked I[%d], S[%d] - AlarmIndex ReleaseIdx. Mask[%s -> %s]", screenIdx, n, scheduleValue,
               MaskText(old).c_str(), MaskText(m_nAlarmIdxMask).c_str());
}
