/*
 * Samples the temperatures and mask words of up to four ROIs and hands them to the chart base for
 * drawing across the ROI's width. CopySample fills one buffer while holding the camera's frame
 * lock shared, and the getters read the current buffer through Current, so drawing works on copies
 * and needs no frame lock. PrepareChartData takes the point count and the vertical range from that
 * same buffer. Deleting a series clears its m_bSeriesShown flag, which the next copy picks up.
 */
#include "analysis/charts/OscilloscopeDlg.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/util/UtilManager.h"

#include "common/DebugTrace.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <shared_mutex>

COscilloscopeDlg::COscilloscopeDlg(int screenIndex, CCameraDataInfo* camera, CVantorROI* roiSet,
                                   platform::ui::WindowHandle owner, int seqNo)
    : CChartDlgBase(screenIndex, camera, roiSet, std::move(owner), seqNo, kSlots, kBuffers, true, "COscilloscopeDlg") {
    if (camera) {
        m_nImageWidth = camera->ImageWidth();
        m_nImageHeight = camera->ImageHeight();
    }
    // Negative dimensions count as 0, which leaves the sample arrays empty and makes CopySample
    // stop early.
    m_nPixelCount = std::max(m_nImageWidth, 0) * std::max(m_nImageHeight, 0);
    const std::vector<int> rois = SeriesROIs();
    for (int b = 0; b < kBuffers; ++b)
        for (std::size_t j = 0; j < rois.size() && j < std::size_t(kSlots); ++j) {
            OscValue& r = m_OscData[std::size_t(kSlots * b) + j];
            r.nROIIndex = rois[j];
            r.bShow = 1;
            // Each record holds a whole image, so a pixel keeps its index from the source and an
            // ROI can move or grow without a new allocation.
            r.pValues.assign(std::size_t(m_nPixelCount), 0.0f);
            r.mask.assign(std::size_t(m_nPixelCount), 0u);
        }
    for (std::size_t j = 0; j < rois.size() && j < std::size_t(kSlots); ++j) {
        AddSeries(rois[j]);
        m_bSeriesShown[j] = 1;
    }
}

COscilloscopeDlg::~COscilloscopeDlg() {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIndex, "COscilloscopeDlg::~COscilloscopeDlg");
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIndex, "COscilloscopeDlg::~COscilloscopeDlg");
}

bool COscilloscopeDlg::OnInitDialog() {
    const COLORREF text = SetUpWindow(50155, 3, 0, kOscilloscope, false);

    m_strXLabelWidth = QStringLiteral("1000");
    m_strYLabelWidth = QStringLiteral("10000");
    SetUpAxisTexts({
        {5, CUtilManager::GetInstance().LoadLangString(50325), 20},
        {6, m_strXLabelWidth, 11, 5},
        {7, TemperatureTitle(), 20, -1, 270},
        {8, m_strYLabelWidth, 11, 10, 0, Qt::AlignRight},
    });
    SetUpHiddenLegend(text);
    return true;
}

void COscilloscopeDlg::CopySample(int buffer, int /*frameIndex*/) {
    CCameraDataInfo* cam = m_pCameraDataInfo;
    if (!cam || m_nPixelCount <= 0) {
        // A width of 0 makes PrepareChartData set no points for this buffer.
        m_nMaxROIWidth[std::size_t(buffer)] = 0;
        return;
    }
    // The ROI records change on the screen's thread under the frame lock. A frame whose lock is
    // taken keeps the buffer's older sample rather than waiting here with the chart lock held.
    if (!cam->FrameLock().try_lock_shared())
        return;
    // The lock has to cover the whole copy, because the camera's records are read in place through
    // references.
    CopySampleLocked(*cam, buffer);
    cam->FrameLock().unlock_shared();
}

void COscilloscopeDlg::CopySampleLocked(CCameraDataInfo& cam, int buffer) QV_REQUIRES_SHARED(cam.FrameLock()) {
    int widest = 0;
    // The shown record's temperatures went to the newest frame at publishing (see CCameraDataInfo::RecordsView).
    const std::shared_ptr<const PublishedFrame> frame = cam.NewestFrame();
    // A published frame tells by itself whether it is frozen; without one, a camera that is not
    // streaming counts as frozen.
    const bool frozen = frame ? frame->frozen : !cam.IsStreaming();
    const _image_data_info_& rec = frozen ? cam.Records().Freeze() : cam.Records().Stream();
    // May refer into the published frame, which the shared pointer above keeps alive until the
    // copy is done.
    const std::vector<float>& shown = frame ? frame->temp : rec.m_temp;
    // The minimum and maximum come from the shown record, but the box, kind and mask come from the
    // stream record even while frozen.
    const _image_data_info_& live = cam.Records().Stream();
    const int frameROI = cam.GetFrameROIIdx();
    const auto pixels = std::size_t(m_nPixelCount);
    for (int j = 0; j < m_nSeriesCount; ++j) {
        OscValue& r = m_OscData[std::size_t(kSlots * buffer + j)];
        r.bShow = m_bSeriesShown[std::size_t(j)].load();
        if (!r.bShow || r.nROIIndex < 0 || r.nROIIndex >= kRoiCount)
            continue;
        const _roi_stats_info_& R = rec.m_roi[std::size_t(r.nROIIndex)];
        // An ROI with parameters of its own has its own temperature plane. It is used only when it
        // covers the whole image, and not for the frame ROI or index 0; otherwise the shown
        // temperatures are read.
        const bool local =
            r.nROIIndex != frameROI && R.ROI_INDEX != 0 && R.ROI_LOCAL_PARAM && R.m_pLocalTemp.size() >= pixels;
        const std::vector<float>& src = local ? R.m_pLocalTemp : shown;
        r.fMin = R.m_fMin;
        r.fMax = R.m_fMax;
        const _roi_stats_info_& B = live.m_roi[std::size_t(r.nROIIndex)];
        if (!B.m_bUsed) {
            // The inverted box marks the ROI as absent: GetSeriesGeometry refuses a box whose
            // right side is left of its left side.
            r.rcBound = {0, 0, -1, -1};
            continue;
        }
        // Both sides are inclusive, so a box from 10 to 19 is 10 columns wide. The width is taken
        // before clipping to the image.
        widest = std::max(widest, B.m_rcBound.right - B.m_rcBound.left + 1);
        r.nKind = B.ROI_TYPE;
        r.rcBound = B.m_rcBound;
        // The temperatures and mask words inside the bounding box are all the drawing reads.
        const int x0 = std::max(B.m_rcBound.left, 0), x1 = std::min(B.m_rcBound.right, m_nImageWidth - 1);
        // A box wholly above or below the image leaves y1 below y0, and the row loop then does not
        // run.
        const int y0 = std::max(B.m_rcBound.top, 0), y1 = std::min(B.m_rcBound.bottom, m_nImageHeight - 1);
        // Needs its own test because span is unsigned: a negative width would wrap to a huge
        // length.
        if (x1 < x0)
            continue;
        const auto span = std::size_t(x1 - x0 + 1);
        const bool withMask = live.m_roiMask.size() >= pixels;
        for (int y = y0; y <= y1; ++y) {
            // Source and copy share this offset: in an image 640 wide, row 2 and x0 5 give 1285.
            const std::size_t at = std::size_t(y) * std::size_t(m_nImageWidth) + std::size_t(x0);
            if (at + span <= std::min(pixels, src.size()))
                std::memcpy(r.pValues.data() + at, src.data() + at, span * sizeof(float));
            if (withMask)
                std::memcpy(r.mask.data() + at, live.m_roiMask.data() + at, span * sizeof(std::uint32_t));
        }
    }
    m_nMaxROIWidth[std::size_t(buffer)] = widest;
}

void COscilloscopeDlg::OnSeriesDeleted(int series) {
    const int roi = m_stSeries[std::size_t(series)].nROIIndex;
    // Only the flags change here. Buffers sampled earlier keep their bShow, which is why
    // PrepareChartData also checks the series' own bShow.
    for (int j = 0; j < m_nSeriesCount; ++j)
        if (m_stSeries[std::size_t(j)].nROIIndex == roi)
            m_bSeriesShown[std::size_t(j)] = 0;
}

const COscilloscopeDlg::OscValue* COscilloscopeDlg::Current(int series) const {
    const int b = CurrentBuffer();
    if (b < 0 || series < 0 || series >= m_nSeriesCount)
        return nullptr;
    return &m_OscData[std::size_t(kSlots * b + series)];
}

int COscilloscopeDlg::CurrentWidth() const {
    const int b = CurrentBuffer();
    return b >= 0 ? m_nMaxROIWidth[std::size_t(b)] : 0;
}

// Returns a pointer into the current buffer, not a copy.
const float* COscilloscopeDlg::GetSeriesBuffer(int series) {
    const OscValue* r = Current(series);
    return r && !r->pValues.empty() ? r->pValues.data() : nullptr;
}

// On false `out` is left untouched. The mask covers the whole image, so the box coordinates index
// it directly.
bool COscilloscopeDlg::GetSeriesGeometry(int series, SeriesGeometry& out) {
    const OscValue* r = Current(series);
    if (!r || !r->bShow || r->mask.empty() || r->rcBound.right < r->rcBound.left)
        return false;
    out.kind = r->nKind;
    out.left = r->rcBound.left;
    out.top = r->rcBound.top;
    out.right = r->rcBound.right;
    out.bottom = r->rcBound.bottom;
    out.mask = r->mask.data();
    return true;
}

void COscilloscopeDlg::PrepareChartData(_chart_option_info_& option) {
    m_nPointCount = CurrentWidth();
    bool any = false;
    for (int j = 0; j < m_nSeriesCount; ++j) {
        const OscValue* r = Current(j);
        if (!r || !r->bShow || !m_stSeries[std::size_t(j)].bShow)
            continue;
        // The first shown series replaces the incoming range and the others widen it; with none
        // shown, the range stays as it came.
        option.fYMin = any ? std::min(option.fYMin, r->fMin) : r->fMin;
        option.fYMax = any ? std::max(option.fYMax, r->fMax) : r->fMax;
        any = true;
    }
}

void COscilloscopeDlg::GetXAxisLabel(QString& text, int i, int n, const QRectF& plot) {
    const int W = CurrentWidth();
    const auto w = float(plot.width());
    int v = 0;
    // Columns are numbered from 1. With a widest ROI of 101, a plot 400 wide and n = 4, tick 1
    // gives 25 and reads 26, and tick 4 reads 101. A width of 0 is raised to 1, so the ticks read
    // 1.
    if (n > 0 && w > 0)
        v = int(float((std::max(W, 1) - 1) * i) * w / float(n) / w);
    text = QString::number(v + 1);
    if (i != n)
        return;
    FitXLabelTemplate(text);
}

void COscilloscopeDlg::GetYAxisLabel(QString& text, int i, int n, const QRectF& plot) {
    const float lo = m_stOption.fYMin, hi = m_stOption.fYMax;
    const auto h = float(plot.height());
    // Linear between the limits: with 20 to 40 and n = 4, tick 1 reads 25.0. A plot without height
    // falls back to the lower limit.
    const float t = n > 0 && h > 0 ? lo + float(i) * (hi - lo) * (h / float(n)) / h : lo;
    text = QString::asprintf("%.1f", double(t));
    // The template stays at least one character longer than the top label: "-100.0" has six, so
    // "10000" grows to seven.
    if (i == n && text.size() + 1 > m_strYLabelWidth.size()) {
        while (m_strYLabelWidth.size() <= text.size())
            m_strYLabelWidth += QLatin1Char('0');
        SetText(8, m_strYLabelWidth);
        SetTextAlign(8, Qt::AlignRight);
    }
}
