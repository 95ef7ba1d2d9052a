/*
 * Collects what output jobs need from one camera screen: picture and temperature planes, ROI
 * records and mask, alarms, view settings, and objects that draw the ROIs and colour bar. Large
 * planes are lent as pointers, so GetFrame and GetLocalTemp belong on the stream thread, as does
 * GetROIMask, which copies. ROI records are read under the camera's frame lock and alarms under
 * their list lock. The view's size arrives through an event filter and is kept in atomics. The
 * option record, colour bar, ROI set and view may each be null.
 */
#include "screens/output/camera/CameraOutputSource.h"

#include "model/camdata/CameraDataInfo.h"
#include "screens/colorbar/ColorBarCtrl.h"
#include "analysis/roi/VantorROI.h"
#include "framework/config/ScrOptionInfo.h"

#include <QEvent>
#include <QWidget>

#include <cstring>
#include <mutex>

namespace {

// The ROI set's drawing copies of one snapshot, drawn into its picture on the job's thread.
class RoiListDrawing : public IOutputROIDrawing {
public:
    // The snapshot is shared and kept alive here, but the ROI set is held by reference and must
    // outlive this object.
    RoiListDrawing(const CVantorROI& roi, std::shared_ptr<const _roi_list_snapshot_> list)
        : m_roi(roi), m_list(std::move(list)) {}
    int Count() const override { return int(m_list->m_rois.size()); }
    void Draw(QPainter& target, bool realSize, const QRectF& imageArea) const override {
        _roi_export_info_ job;
        job.m_bRealSize = realSize;
        job.m_rcImage = imageArea;
        // Map and zoom flag come from the snapshot, not from the live view, so they match the ROI
        // copies being drawn even if the user zooms meanwhile.
        job.m_map = m_list->m_map;
        m_roi.DrawROIList(target, m_list->m_bZoom, job, m_list->m_rois.data(), Count());
    }

private:
    const CVantorROI& m_roi;
    std::shared_ptr<const _roi_list_snapshot_> m_list;
};

// The colour bar's isotherms as they were when the snapshot was taken.
class ColorBarDrawing : public IOutputColorBarDrawing {
public:
    explicit ColorBarDrawing(std::vector<_isotherm_info_> isotherms) : m_isotherms(std::move(isotherms)) {}
    void Draw(QPainter& target, int darkTheme, const QBrush* scaleBrush, const std::array<float, 257>& scale,
              const QRectF& area) const override {
        // A static call fed with the copied isotherms, so drawing does not depend on the colour
        // bar widget still existing.
        CColorBarCtrl::DrawExport(darkTheme, target, scaleBrush, area, scale, m_isotherms);
    }

private:
    std::vector<_isotherm_info_> m_isotherms;
};

} // namespace

CameraOutputSource::CameraOutputSource(CCameraDataInfo& camera, _scr_option_info_* option, CColorBarCtrl* colorBar,
                                       CVantorROI* roi, QWidget* view)
    : m_camera(camera), m_pOption(option), m_pColorBar(colorBar), m_pROI(roi) {
    // Runs on the GUI thread: Qt widgets may be read only there, and an event filter must live in
    // the thread of the object it watches. The size is taken once now because the filter sees only
    // later resizes.
    if (view) {
        m_nClientWidth = view->width();
        m_nClientHeight = view->height();
        view->installEventFilter(this);
    }
}

bool CameraOutputSource::eventFilter(QObject* watched, QEvent* event) {
    // Qt delivers the resize event after the geometry has changed, so width() and height() already
    // give the new size.
    if (event->type() == QEvent::Resize) {
        if (auto* w = qobject_cast<QWidget*>(watched)) {
            m_nClientWidth = w->width();
            m_nClientHeight = w->height();
        }
    }
    // The base filter returns false, so the view still receives its events.
    return QObject::eventFilter(watched, event);
}

// Takes no lock itself; GetROI calls it while holding the frame lock, so the statistics and the
// definition belong to one state.
void CameraOutputSource::CopyROI(const _roi_stats_info_& r, _output_roi_info_& o) {
    o.m_nIndex = r.ROI_INDEX;
    o.m_bInUse = r.m_bUsed;
    o.m_bShowName = r.ROI_SHOW_NAME;
    o.m_bLocalParam = r.ROI_LOCAL_PARAM;
    o.m_nType = r.ROI_TYPE;
    o.m_fMin = r.m_fMin;
    o.m_fMax = r.m_fMax;
    o.m_fAvg = r.m_fAvg;
    o.m_fStd = r.m_fStdDev;
    o.m_nMinX = r.m_ptMin.x;
    o.m_nMinY = r.m_ptMin.y;
    o.m_nMaxX = r.m_ptMax.x;
    o.m_nMaxY = r.m_ptMax.y;
    o.m_nPixelCount = r.m_nPixelCount;
    o.m_nX1 = r.LEFT;
    o.m_nY1 = r.TOP;
    o.m_nX2 = r.RIGHT;
    o.m_nY2 = r.BOTTOM;
    o.m_nLeft = r.m_rcBound.left;
    o.m_nTop = r.m_rcBound.top;
    o.m_nRight = r.m_rcBound.right;
    o.m_nBottom = r.m_rcBound.bottom;
    // The target may be reused, so old points have to go before new ones are appended.
    o.m_polygon.clear();
    // The stored count is not relied on: 10 with only 4 points present copies 4, and a negative
    // count copies none.
    const int points = std::clamp(r.POINT_CNT, 0, int(r.m_pImagePoints.size()));
    for (int i = 0; i < points; ++i)
        o.m_polygon.push_back({r.m_pImagePoints[std::size_t(i)].x, r.m_pImagePoints[std::size_t(i)].y});
    o.m_strName = r.ROI_NAME;
    o.m_color = r.ROI_COLOR;
    o.m_fEmissivity = r.ROI_EMISSIVITY;
    o.m_fAtmTemp = r.ROI_ATM_TEMP;
    o.m_fAtmTrans = r.ROI_ATM_TRANS;
    o.m_fZeroOffset = r.ROI_ZERO_OFFSET;
}

bool CameraOutputSource::GetFrame(_output_frame_view_& v) {
    // Pictures and temperatures come from the newest published frame, held until the next call, so
    // the stream thread may go on with its own buffers while the job copies them. The jobs run on the
    // stream thread, so its record's frame buffers (grey scale, camera data, raw frame) hold still.
    std::shared_ptr<const PublishedFrame> frame = m_camera.NewestFrame();
    // On false the view is left untouched and the frame held from the previous call stays held.
    if (!frame || !frame->HasImage())
        return false;
    const _image_data_info_* s = &m_camera.StreamThreadRecords().Stream();
    // Lets go of the frame held before, so pointers given out by the previous call must no longer
    // be used.
    m_held = frame;
    v.m_nWidth = frame->width;
    v.m_nHeight = frame->height;
    v.m_pTemp = frame->temp.data();
    v.m_pGreyScale = s->m_greyScale.data();
    // Stays null while the camera is not connected, so a reader must test it before use.
    v.m_pColour = nullptr;
    if (m_camera.IsConnected()) {
        // One isotherm is enough to choose the picture with isotherms over the plain palette
        // picture.
        const bool iso = m_pColorBar && m_pColorBar->IsothermCount() > 0;
        v.m_pColour = reinterpret_cast<const std::uint32_t*>(iso ? frame->iso.data() : frame->paletted.data());
    }
    v.m_pCamData = &s->m_camData;
    v.m_pRaw = s->m_raw.data();
    v.m_nFrameROIIdx = m_camera.GetFrameROIIdx();
    v.m_nZoomROIIdx = m_pROI ? m_pROI->GetZoomROIIdx() : -1;
    const bool zoom = m_pOption && m_pOption->m_bZoomImage.load() != 0;
    // The minimum and maximum follow what is on screen: the zoomed ROI in zoom view, else the
    // whole-frame ROI. Without a ROI set the zoom index is -1, which fails the range test below
    // and leaves m_bMinMax false.
    const int shownRoi = zoom ? v.m_nZoomROIIdx : v.m_nFrameROIIdx;
    v.m_bMinMax = false;
    if (shownRoi >= 0 && shownRoi < kRoiCount) {
        const PublishedFrame::Roi& r = frame->roi[std::size_t(shownRoi)];
        if (r.inUse) {
            v.m_bMinMax = true;
            v.m_fMin = r.min;
            v.m_fMax = r.max;
            v.m_fMinX = float(r.minX);
            v.m_fMinY = float(r.minY);
            v.m_fMaxX = float(r.maxX);
            v.m_fMaxY = float(r.maxY);
        }
    }
    return true;
}

bool CameraOutputSource::GetROI(int index, _output_roi_info_& roi) {
    if (index < 0 || index >= kRoiCount)
        return false;
    // ROI records change under the camera's frame lock (edits take it exclusively).
    const CCameraDataInfo::ReadRecords records(m_camera);
    const _roi_stats_info_& r = records.Stream().m_roi[std::size_t(index)];
    if (!r.m_bUsed)
        return false;
    CopyROI(r, roi);
    // The caller's index is the slot in the record array and overrides the ROI_INDEX just copied.
    roi.m_nIndex = index;
    return true;
}

// Null means the ROI has no temperatures of its own: it is out of range, unused, the whole-frame
// ROI, without local parameters, or its plane is not filled yet.
const float* CameraOutputSource::GetLocalTemp(int index) {
    if (index < 0 || index >= kRoiCount || index == m_camera.GetFrameROIIdx())
        return nullptr;
    {
        // Whether the ROI has its own correction is its definition, which the GUI changes under the
        // frame lock.
        const CCameraDataInfo::ReadRecords records(m_camera);
        const _roi_stats_info_& d = records.Stream().m_roi[std::size_t(index)];
        if (!d.m_bUsed || !d.ROI_LOCAL_PARAM)
            return nullptr;
    }
    // On the stream thread, which alone writes the local temperatures; the pointer holds until its next frame.
    const _image_data_info_* s = &m_camera.StreamThreadRecords().Stream();
    const _roi_stats_info_& r = s->m_roi[std::size_t(index)];
    const std::size_t plane = std::size_t(s->m_nWidth) * std::size_t(s->m_nHeight);
    // A plane smaller than the current frame is withheld, since readers index it by image
    // position: 640 x 480 needs 307200 values.
    return r.m_pLocalTemp.size() >= plane ? r.m_pLocalTemp.data() : nullptr;
}

// The caller's buffer must hold one 32-bit word per pixel of the stream record's size; 640 x 480
// copies 1228800 bytes.
bool CameraOutputSource::GetROIMask(std::uint32_t* out) {
    // The pipeline refreshes the stream record's mask at the first frame after a ROI changed.
    // On the stream thread, which alone writes the mask.
    const _image_data_info_* s = &m_camera.StreamThreadRecords().Stream();
    std::memcpy(out, s->m_roiMask.data(), std::size_t(s->m_nWidth) * std::size_t(s->m_nHeight) * sizeof(std::uint32_t));
    return true;
}

// Returns copies made under the list lock, so the result stays usable when alarms are edited or
// removed afterwards.
std::vector<_output_alarm_info_> CameraOutputSource::GetAlarms() {
    std::vector<_output_alarm_info_> out;
    qv::MutexLock lock(m_camera.m_alarmListLock);
    for (const auto& a : m_camera.m_alarms) {
        if (!a)
            continue;
        _output_alarm_info_ o;
        o.m_nIdx = a->ALARM_IDX;
        o.m_nPos = int(a->m_nSeq.load());
        o.m_strAlias = a->ALARM_ALIAS;
        o.m_bEnable = a->ALARM_ENABLE ? 1 : 0;
        o.m_bOn = a->m_bAlarmOn.load();
        o.m_nScheduleType = int(a->SCHEDULE_TYPE);
        o.m_emphasisColor = a->EMPHASIS_COLOR;
        o.m_bFillROI = a->FILL_ROI ? 1 : 0;
        o.m_fFillAlpha = a->FILL_ALPHA;
        o.m_nLineWidth = int(a->LINE_WIDTH);
        // Null conditions are skipped but repeats are kept: two conditions on ROI 3 list it twice.
        // Positions can therefore differ from those in m_vecCondition.
        for (const auto& c : a->m_vecCondition)
            if (c)
                o.m_conditionRois.push_back(c->ROI_INDEX);
        out.push_back(std::move(o));
    }
    return out;
}

void CameraOutputSource::GetViewFacts(_output_frame_info_& s) {
    // The length is the target's size, so the camera's table must be at least that large.
    std::memcpy(s.m_palette.data(), m_camera.GetPaletteLUT(), s.m_palette.size());
    s.m_bAlarmOption = m_pOption ? m_pOption->m_bAlarm.load() : 0;
    s.m_bZoomView = m_pOption ? m_pOption->m_bZoomImage.load() : 0;
    s.m_nClientWidth = m_nClientWidth.load();
    s.m_nClientHeight = m_nClientHeight.load();
    // 0xFF stands for no option record; OutputSingleFrame then builds its headers without options.
    s.m_nDynamicRange = m_pOption ? std::uint8_t(m_pOption->m_nRangeIdx.load()) : 0xFF;
    _output_roi_info_ frame;
    // GetROI takes the frame lock itself and returns a copy, so the four values come from one
    // state. With neither this ROI nor an option record, the corrections in s stay as they were.
    if (GetROI(m_camera.GetFrameROIIdx(), frame)) {
        s.m_fEmissivity = frame.m_fEmissivity;
        s.m_fAtmTemp = frame.m_fAtmTemp;
        s.m_fAtmTrans = frame.m_fAtmTrans;
        s.m_fZeroOffset = frame.m_fZeroOffset;
    } else if (m_pOption) {
        // Without the whole-frame ROI the screen's own correction values stand in.
        s.m_fEmissivity = m_pOption->m_fEmissivity.load();
        s.m_fAtmTemp = m_pOption->m_fAtmTemp.load();
        s.m_fAtmTrans = m_pOption->m_fAtmTrans.load();
        s.m_fZeroOffset = m_pOption->m_fZeroOffset.load();
    }
}

std::shared_ptr<const IOutputROIDrawing> CameraOutputSource::GetROIDrawing() {
    if (!m_pROI)
        return nullptr;
    // The set's frame lock is the camera's, by the name the snapshot states.
    qv::ReadLock lock(m_pROI->FrameLock());
    // The read lock is needed only while the snapshot is taken; it ends on return, and drawing
    // later works from the copied list.
    return std::make_shared<RoiListDrawing>(*m_pROI, m_pROI->SnapshotROIList());
}

_output_settings_ CameraOutputSource::GetSettings() {
    return m_pOption ? m_pOption->GetEnvInfo() : _output_settings_();
}

std::shared_ptr<const IOutputColorBarDrawing> CameraOutputSource::GetColorBarDrawing() {
    return m_pColorBar ? std::make_shared<ColorBarDrawing>(m_pColorBar->Isotherms()) : nullptr;
}

// Matches the isotherm's own index, not its place in the list, and skips disabled ones. On false,
// low and high are unchanged.
bool CameraOutputSource::GetIsothermBounds(int slot, float& low, float& high) {
    if (!m_pColorBar)
        return false;
    for (const _isotherm_info_& iso : m_pColorBar->Isotherms())
        if (iso.m_nIndex == slot && iso.m_bEnable) {
            low = iso.m_fLowTemp;
            high = iso.m_fHighTemp;
            return true;
        }
    return false;
}
