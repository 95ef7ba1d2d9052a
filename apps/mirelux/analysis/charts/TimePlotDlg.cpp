/*
 * Plots one temperature statistic of several ROIs over time, either from the live stream or from a
 * played file. On the stream thread CopySample fills a buffer with one sample; on the window
 * thread paintEvent drains the waiting buffers through StoreSample and then draws. Live samples
 * sit in a queue and are addressed by position, file samples in a table addressed by frame number,
 * so an index k means one or the other depending on m_bPlayer. PrepareChartData settles the window
 * m_nViewStart..m_nViewEnd, and the value and label getters read it afterwards. The span m_fSpan
 * counts samples while m_nTimeUnit is 0 and seconds otherwise, so a change of unit has to convert
 * it.
 */
#include "analysis/charts/TimePlotDlg.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/util/UtilManager.h"

#include "common/DebugTrace.h"

#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// Qt reports the main Return key and the keypad's Enter as two keys; both have to match.
bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// A frameCount of -1 selects the live stream, whose samples are queued as they come. Another value
// selects the played file and sizes the per-frame tables once, here, so that a frame number can
// index them directly.
CTimePlotDlg::CTimePlotDlg(int screenIndex, CCameraDataInfo* camera, CVantorROI* roiSet,
                           platform::ui::WindowHandle owner, int seqNo, int frameCount)
    : CChartDlgBase(screenIndex, camera, roiSet, std::move(owner), seqNo, kSlots, kBuffers, false, "CTimePlotDlg") {
    if (frameCount != -1) {
        m_bPlayer = 1;
        m_nFrameCount = std::max(frameCount, 0);
        // One empty pointer per frame: a frame not yet played stays null until StoreSample fills
        // it.
        m_vecSamples.resize(std::size_t(m_nFrameCount));
        m_pFrameStored.assign(std::size_t(m_nFrameCount), 0);
        m_feedSeen.assign(std::size_t(m_nFrameCount), 0);
    }
    // Bit i of the mask belongs to series i, so three ROIs give 1 + 2 + 4 = 7. CopySample skips a
    // series whose bit is clear.
    const std::vector<int> rois = SeriesROIs();
    unsigned mask = 0;
    for (std::size_t i = 0; i < rois.size(); ++i) {
        AddSeries(rois[i]);
        mask |= 1u << i;
    }
    m_shownMask = mask;
    // The buffers are reused in turn, so each one needs the ROI indices and the show flags before
    // the feed first fills it.
    for (auto& b : m_Buffers)
        for (std::size_t i = 0; i < rois.size(); ++i) {
            b.stValue[i].nROIIndex = rois[i];
            b.stValue[i].bShow = 1;
        }
    // These texts only reserve room for the tick labels; WidthSample lengthens them once a label
    // reaches their five characters.
    m_strXLabelWidth = QStringLiteral("10000");
    m_strYLabelWidth = QStringLiteral("10000");
}

CTimePlotDlg::~CTimePlotDlg() {
    DebugTrace("[ %d ] [ %d ] [ %s ] Start.", m_nScreenIndex, m_nSeqNo, "CTimePlotDlg::~CTimePlotDlg");
    DebugTrace("[ %d ] [ %d ] [ %s ] End.", m_nScreenIndex, m_nSeqNo, "CTimePlotDlg::~CTimePlotDlg");
}

// Builds the window, the axis texts and the option panel. The controls start from the member
// values, and each signal is connected after its control has been filled, so the initial values do
// not run the handlers.
bool CTimePlotDlg::OnInitDialog() {
    auto& util = CUtilManager::GetInstance();
    const COLORREF text = SetUpWindow(50156, 1, int(m_fSpan), kTimePlot, true);
    m_bFollow = true;

    SetUpAxisTexts({
        {5, util.LoadLangString(unsigned(50341 + m_nTimeUnit)), 20},
        {6, m_strXLabelWidth, 11, 5, 270, Qt::AlignRight},
        {7, TemperatureTitle(), 20, -1, 270},
        {8, m_strYLabelWidth, 11, 5, 0, Qt::AlignRight},
    });
    SetUpHiddenLegend(text);

    m_btnFollow = AddPanelCheckButton(util.LoadLangString(50346), QStringLiteral("5001"), true, m_bDarkTheme != 0);
    connect(m_btnFollow, &QPushButton::clicked, this, [this] { OnFollowClicked(); });

    m_cmbTimeUnit = AddPanelList(QStringLiteral("318"), LangStrings({50341, 50342, 50343}), m_nTimeUnit);
    connect(m_cmbTimeUnit, &QComboBox::currentIndexChanged, this, [this](int unit) { OnTimeUnitChanged(unit); });

    m_editSpan = new QLineEdit(this);
    m_editSpan->setObjectName(QStringLiteral("5017"));
    // The filter lets eventFilter decide which keys reach the box and apply the span on Enter.
    m_editSpan->installEventFilter(this);
    ShowSpan(m_nTimeUnit == 0);
    connect(m_editSpan, &QLineEdit::textChanged, this, [this] { OnSpanEdited(); });

    m_cmbStatistic = AddPanelList(QStringLiteral("319"), LangStrings({50243, 50242, 50278}), m_nStatistic);
    connect(m_cmbStatistic, &QComboBox::currentIndexChanged, this, [this](int s) { OnStatisticChanged(s); });

    PlaceControls();
    return true;
}

// ---------------------------------------------------------------- feed (stream thread)

void CTimePlotDlg::SetChartData(int frameIndex) {
    // CopySample indexes m_feedSeen with the frame number unchecked, so a number outside the file
    // has to stop here.
    if (m_bPlayer && (frameIndex < 0 || frameIndex >= m_nFrameCount))
        return; // not a frame of the played file
    CChartDlgBase::SetChartData(frameIndex);
}

// Fills one buffer with the current statistics of the shown series, the running extremes and the
// time origin. The buffer still holds an older sample, so the per-frame flags are cleared first; a
// series that is skipped, or that has no record to read, keeps its older numbers.
void CTimePlotDlg::CopySample(int buffer, int frameIndex) {
    _time_sample_info_& b = m_Buffers[std::size_t(buffer)];
    const int f = frameIndex;
    b.bAllFramesSeen = 0;
    b.bNewFrame = 0;
    b.nFrame = 0;
    if (m_bPlayer) {
        // The first sample starts the frame range at its own number, wherever in the file playing
        // begins.
        if (!m_bStarted)
            m_nMinFrame = m_nMaxFrame = f;
        m_nMaxFrame = std::max(m_nMaxFrame, f);
        b.nFrame = f;
        // Each frame counts once however often it arrives; the paint alone stores the sample.
        char& seen = m_feedSeen[std::size_t(f)];
        // The count covers distinct frames: for a file of 3 frames played 0, 1, 1, 2 it goes 1, 2,
        // 2, 3, and bAllFramesSeen is set at the last one.
        if (!seen) {
            seen = 1;
            b.bNewFrame = 1;
            m_nStoredFrames.fetch_add(1);
        }
        b.bAllFramesSeen = m_nStoredFrames.load() == m_nFrameCount ? 1 : 0;
    }
    // The chart feed runs on the stream thread, whose own writes these statistics are.
    const _image_data_info_* image = m_pCameraDataInfo ? &m_pCameraDataInfo->StreamThreadRecords().Shown() : nullptr;
    // Read once, so a series deleted during the copy is treated alike throughout this sample.
    const unsigned shown = m_shownMask.load();
    for (int j = 0; j < m_nSeriesCount; ++j) {
        if (!(shown & (1u << j)))
            continue;
        _time_roi_value_& v = b.stValue[std::size_t(j)];
        const int roi = m_stSeries[std::size_t(j)].nROIIndex;
        v.nROIIndex = roi;
        if (image && roi >= 0 && roi < kRoiCount) {
            const _roi_stats_info_& r = image->m_roi[std::size_t(roi)];
            v.fMin = r.m_fMin;
            v.fMax = r.m_fMax;
            v.fAvg = r.m_fAvg;
            v.dwTick = r.m_dwStatTick;
            v.stTime = r.m_stStatTime;
        }
        // Same order as Statistic() and the statistic list: minimum, maximum, average.
        const float values[3] = {v.fMin, v.fMax, v.fAvg};
        // The extremes start from the first real values; starting from zero would stretch the Y
        // axis down to 0 degrees. The tick of the same sample becomes the time origin.
        if (!m_bStarted) {
            for (int s = 0; s < 3; ++s)
                m_fRunning[std::size_t(2 * s)] = m_fRunning[std::size_t(2 * s + 1)] = values[s];
            m_dwFirstTick = m_dwOriginTick = v.dwTick;
            m_bStarted = true;
        }
        // m_fRunning holds a low and a high per statistic, at 2s and 2s+1, shared by the series.
        // If the ROI minimum reads 20 and then 18, entry 0 becomes 18 and entry 1 stays 20.
        for (int s = 0; s < 3; ++s) {
            m_fRunning[std::size_t(2 * s)] = std::min(m_fRunning[std::size_t(2 * s)], values[s]);
            m_fRunning[std::size_t(2 * s + 1)] = std::max(m_fRunning[std::size_t(2 * s + 1)], values[s]);
        }
        // The last shown series decides the sample's tick; the loop below then gives that tick to
        // the whole sample, so its lines share one time.
        b.dwTick = v.dwTick;
    }
    b.dwFirstTick = m_dwFirstTick;
    b.dwOriginTick = m_dwOriginTick;
    for (int j = 0; j < m_nSeriesCount; ++j)
        b.stValue[std::size_t(j)].dwTick = b.dwTick;
    // Has to follow the series loop, because a new origin takes the tick found there. If playing
    // began at frame 50 and then goes to frame 10, the range starts at 10 and the time labels
    // count from frame 10's tick.
    if (m_bPlayer) {
        b.nMinFrame = m_nMinFrame;
        if (f < m_nMinFrame) {
            // The lowest frame played becomes the time origin.
            m_nMinFrame = f;
            b.nMinFrame = f;
            b.dwFirstTick = b.dwOriginTick = b.dwTick;
            m_dwFirstTick = m_dwOriginTick = b.dwTick;
        }
        b.nMaxFrame = m_nMaxFrame;
    }
    b.fExtremes = m_fRunning;
}

// Clears the bit atomically, since the stream thread may be reading the mask in CopySample.
void CTimePlotDlg::OnSeriesDeleted(int series) {
    m_shownMask.fetch_and(~(1u << unsigned(series)));
}

// Only leaves a request for the paint to carry out. The pending flag is set last, because
// paintEvent tests it before ApplyJump reads the frame and the direction.
void CTimePlotDlg::JumpToFirstFrame() {
    m_nJumpFrame = 0;
    m_bJumpToFirst = 1;
    m_bJumpPending = 1;
}

void CTimePlotDlg::JumpToLastFrame() {
    // Gives -1 for a file without frames; ApplyJump limits it to 0.
    m_nJumpFrame = m_nFrameCount - 1;
    m_bJumpToFirst = 0;
    m_bJumpPending = 1;
}

// ---------------------------------------------------------------- paint (window thread)

void CTimePlotDlg::StoreSample(const _time_sample_info_& sample) {
    auto copy = std::make_shared<_time_sample_info_>(sample);
    m_dwCurFirstTick = copy->dwFirstTick;
    m_dwCurTick = copy->dwTick;
    m_dwCurOriginTick = copy->dwOriginTick;
    if (m_bPlayer) {
        const int f = copy->nFrame;
        if (f < 0 || f >= m_nFrameCount)
            return;
        m_nCurFrame = f;
        m_nFirstFrame = copy->nMinFrame;
        m_nLastFrame = copy->nMaxFrame;
        // Counts the whole range from the lowest to the highest frame, gaps included: frames 10
        // and 19 alone give 10. ValueAt and TickAt interpolate what was not played.
        m_nSampleCount = std::uint32_t(m_nLastFrame - m_nFirstFrame + 1);
        m_nMarkerIndex = m_nCurFrame;
        m_nFrameMin = m_nFirstFrame;
        m_nFrameMax = m_nLastFrame;
        // A frame played again replaces its stored sample here, never while it is drawn.
        m_vecSamples[std::size_t(f)] = copy;
        m_pFrameStored[std::size_t(f)] = 1;
        // Has to go with the table entry above: Neighbours searches this set, and its results are
        // dereferenced in m_vecSamples without a null check.
        m_storedFrames.insert(f);
    } else {
        // At the limit the oldest sample leaves and the remaining positions move down by one. A
        // window that does not follow moves along, from 100..199 to 99..198, so it keeps showing
        // the same samples.
        if (m_liveSamples.size() >= kMaxLiveSamples) {
            m_liveSamples.pop_front();
            m_bDropped = 1;
            ++m_nDroppedCount;
            if (!m_bFollow && m_nViewStart != 0) {
                m_nViewStart = std::max(m_nViewStart - 1, 0);
                m_nViewEnd = std::max(m_nViewEnd - 1, 0);
            }
        }
        m_liveSamples.push_back(copy);
        m_nSampleCount = std::uint32_t(m_liveSamples.size());
        // The oldest sample may just have been dropped, so the start of the held time comes from
        // the queue and not from the feed's first tick. The origin of the labels stays where it
        // was.
        m_dwCurFirstTick = m_liveSamples.front()->dwTick;
    }
    m_pCurData = std::move(copy);
    // Called with the unchanged statistic to take the Y range from the new sample's extremes.
    OnStatisticChanged(m_nStatistic);
}

// Empties the queue of waiting buffers, so several samples that arrived between two paints are all
// kept. TakeDrawBuffer ends the loop with a negative number.
void CTimePlotDlg::StoreWaitingSamples() {
    for (int b = TakeDrawBuffer(); b >= 0; b = TakeDrawBuffer()) {
        StoreSample(m_Buffers[std::size_t(b)]);
        ReturnWriteBuffer(b); // copied: the feed may refill it at once
    }
}

// Stores first and draws afterwards, both on the window thread, so the samples do not change while
// a curve is being drawn.
void CTimePlotDlg::paintEvent(QPaintEvent*) {
    StoreWaitingSamples();
    QPainter painter(this);
    if (!m_pCurData) {
        painter.fillRect(rect(), ColorFromRef(m_stOption.crBack));
        return;
    }
    CheckBitmapTarget();
    // Copied before drawing, because Draw can change m_rcPlot through WidthSample.
    const QRectF plot = m_rcPlot;
    Draw(painter);
    // A tick label wider than its width sample lays the chart out anew while it is drawn: draw it
    // again on the new layout so lines, grid and labels agree.
    if (m_rcPlot != plot)
        Draw(painter);
    // A jump is carried out after drawing, so this paint still showed the old window and another
    // one is requested.
    if (m_bPlayer && m_bJumpPending.load()) {
        ApplyJump();
        update();
    }
}

// Moves the window to one end of the file and keeps its width. In a file of 200 frames, a window
// 30..74 is 45 wide and becomes 0..44 for the first frame or 155..199 for the last.
void CTimePlotDlg::ApplyJump() {
    const int w = m_nViewEnd - m_nViewStart + 1;
    const int frame = std::clamp(m_nJumpFrame.load(), 0, std::max(m_nFrameCount - 1, 0));
    if (m_bJumpToFirst.load()) {
        m_nFirstFrame = frame;
        m_nViewStart = frame;
        m_nViewEnd = frame + w - 1;
    } else {
        // The window ends at the file's last frame with its width kept, wherever playing began.
        m_nLastFrame = frame;
        m_nViewEnd = frame;
        m_nViewStart = std::max(frame - w + 1, 0);
    }
    // Keeps the range from turning negative, then derives the count and the limits from it as
    // StoreSample does.
    m_nLastFrame = std::max(m_nLastFrame, m_nFirstFrame);
    m_nSampleCount = std::uint32_t(m_nLastFrame - m_nFirstFrame + 1);
    m_nFrameMin = m_nFirstFrame;
    m_nFrameMax = m_nLastFrame;
    m_bJumpPending = 0;
    m_bJumpToFirst = 0;
}

// ---------------------------------------------------------------- samples

std::shared_ptr<const _time_sample_info_> CTimePlotDlg::StoredSample(int k) const {
    if (m_bPlayer)
        return k >= 0 && k < m_nFrameCount ? m_vecSamples[std::size_t(k)] : nullptr;
    return k >= 0 && k < int(m_liveSamples.size()) ? m_liveSamples[std::size_t(k)] : nullptr;
}

float CTimePlotDlg::Statistic(const _time_roi_value_& v) const {
    return m_nStatistic == 0 ? v.fMin : m_nStatistic == 1 ? v.fMax : v.fAvg;
}

// Finds the nearest stored frames at or below k and at or above k, -1 where there is none. With
// frames 3 and 8 stored, k = 5 gives 3 and 8, k = 8 gives 8 twice, k = 1 gives -1 and 3, and k = 9
// gives 8 and -1.
void CTimePlotDlg::Neighbours(int k, int& below, int& above) const {
    below = above = -1;
    auto it = m_storedFrames.lower_bound(k);
    if (it != m_storedFrames.end())
        above = *it;
    if (it != m_storedFrames.end() && *it == k)
        below = k;
    else if (it != m_storedFrames.begin())
        below = *std::prev(it);
}

// The chosen statistic of a series at index k, 0 when nothing is stored. A live index is limited
// to the queue; a file frame that was not played is interpolated linearly between its neighbours.
float CTimePlotDlg::ValueAt(int k, int series) const {
    m_nSampleLookups.fetch_add(1, std::memory_order_relaxed);
    if (series < 0 || series >= kSlots)
        return 0;
    if (!m_bPlayer) {
        if (m_liveSamples.empty())
            return 0;
        k = std::clamp(k, 0, int(m_liveSamples.size()) - 1);
        return Statistic(m_liveSamples[std::size_t(k)]->stValue[std::size_t(series)]);
    }
    int p = 0, q = 0;
    Neighbours(k, p, q);
    if (p < 0 && q < 0)
        return 0;
    // Outside the played range the nearest played frame stands in.
    if (p < 0 || q < 0 || p == q)
        return Statistic(m_vecSamples[std::size_t(p < 0 ? q : p)]->stValue[std::size_t(series)]);
    const double a = Statistic(m_vecSamples[std::size_t(p)]->stValue[std::size_t(series)]);
    const double b = Statistic(m_vecSamples[std::size_t(q)]->stValue[std::size_t(series)]);
    // With 20 degrees at frame 10 and 22 at frame 14, frame 11 gives 20 + 2 * 1 / 4 = 20.5. The
    // early return above has excluded p == q, so the divisor is at least 1.
    return float(a + (b - a) * double(k - p) / double(q - p));
}

// The tick at index k, found as in ValueAt.
std::uint32_t CTimePlotDlg::TickAt(int k) const {
    m_nSampleLookups.fetch_add(1, std::memory_order_relaxed);
    if (!m_bPlayer) {
        if (m_liveSamples.empty())
            return 0;
        return m_liveSamples[std::size_t(std::clamp(k, 0, int(m_liveSamples.size()) - 1))]->dwTick;
    }
    int p = 0, q = 0;
    Neighbours(k, p, q);
    if (p < 0 && q < 0)
        return 0;
    if (p < 0 || q < 0 || p == q)
        return m_vecSamples[std::size_t(p < 0 ? q : p)]->dwTick;
    // Signed 64-bit, because the later frame may have been played first and have the smaller tick;
    // an unsigned difference would wrap. Ticks 1000 at frame 10 and 1400 at frame 14 give 1100 at
    // frame 11.
    const std::int64_t tp = m_vecSamples[std::size_t(p)]->dwTick, tq = m_vecSamples[std::size_t(q)]->dwTick;
    return std::uint32_t(tp + (tq - tp) * (k - p) / (q - p));
}

// The time of day at index k, read from the first shown series. Between two played frames the
// lower frame's time is advanced by its share of the tick difference.
_frame_time_ CTimePlotDlg::TimeAt(int k) const {
    m_nSampleLookups.fetch_add(1, std::memory_order_relaxed);
    int line = 0;
    for (int i = 0; i < m_nSeriesCount; ++i)
        if (m_stSeries[std::size_t(i)].bShow) {
            line = i; // a hidden line keeps the time of whatever sample last used its entry
            break;
        }
    auto timeOf = [&](int idx) { return StoredSample(idx)->stValue[std::size_t(line)].stTime; };
    if (!m_bPlayer) {
        if (m_liveSamples.empty())
            return {};
        return timeOf(std::clamp(k, 0, int(m_liveSamples.size()) - 1));
    }
    int p = 0, q = 0;
    Neighbours(k, p, q);
    if (p < 0 && q < 0)
        return {};
    if (p < 0 || q < 0 || p == q)
        return timeOf(p < 0 ? q : p);
    const _frame_time_ t = timeOf(p);
    const std::int64_t tp = m_vecSamples[std::size_t(p)]->dwTick, tq = m_vecSamples[std::size_t(q)]->dwTick;
    const qint64 ms = (tq - tp) * (k - p) / (q - p);
    // A record without a usable year gets a substitute date, because QDateTime does no arithmetic
    // on an invalid one. Only the time of day is written back below.
    const QDate date = t.wYear >= 1900 ? QDate(t.wYear, t.wMonth, t.wDay) : QDate(2000, 1, 1);
    const QDateTime at = QDateTime(date, QTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds)).addMSecs(ms);
    _frame_time_ r = t;
    r.wHour = std::uint16_t(at.time().hour());
    r.wMinute = std::uint16_t(at.time().minute());
    r.wSecond = std::uint16_t(at.time().second());
    r.wMilliseconds = std::uint16_t(at.time().msec());
    return r;
}

// Position of the first live sample at or after tick t, found by bisection, which needs ticks in
// rising order. With ticks 100, 200, 300, t = 150 gives 1, and t = 350 is limited to the last
// position, 2.
int CTimePlotDlg::LiveIndexFor(std::int64_t t) const {
    if (m_liveSamples.size() < 2)
        return 0;
    auto it = std::partition_point(m_liveSamples.begin(), m_liveSamples.end(),
                                   [t](const auto& s) { return std::int64_t(s->dwTick) < t; });
    return std::min(int(it - m_liveSamples.begin()), int(m_liveSamples.size()) - 1);
}

// The counterpart of LiveIndexFor for a file: bisects the range of frames held, using TickAt so
// that unplayed frames have a tick too. It relies on ticks rising with the frame number, and a
// tick past the end gives the last frame.
int CTimePlotDlg::FrameFor(std::int64_t t) const {
    if (m_storedFrames.size() < 2)
        return m_nCurFrame;
    int lo = m_nFirstFrame, hi = m_nLastFrame;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (std::int64_t(TickAt(mid)) < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void CTimePlotDlg::GetSeriesYValues(int count, int series, float* out) {
    const int w = m_nViewEnd - m_nViewStart + 1;
    const int c = int(m_nSampleCount);
    for (int i = 0; i < count; ++i) {
        int k = m_nViewStart + i;
        // A following live window is counted back from the newest sample: 100 samples and a width
        // of 30 read 70..99. With fewer samples than the width, reading starts at 0.
        if (!m_bPlayer && m_bFollow)
            k = c > w ? c - w + i : i;
        out[i] = ValueAt(k, series);
    }
}

// Points are numbered from 1 within the window, which matches the X range 1..n set in
// PrepareChartData.
void CTimePlotDlg::GetSeriesXValues(int count, int /*series*/, float* out) {
    for (int i = 0; i < count; ++i)
        out[i] = float(i + 1);
}

// ---------------------------------------------------------------- time window

int CTimePlotDlg::GetVisibleSampleCount() {
    const int s = int(m_fSpan);
    if (m_nTimeUnit == 0)
        return s;
    const std::int64_t d = std::int64_t(double(m_fSpan) * 1000.0);
    const int c = int(m_nSampleCount);
    if (!m_bPlayer) {
        const int k = LiveIndexFor(std::int64_t(m_dwCurTick) - d);
        // A window that does not follow keeps its width, unless the span reaches back to the first
        // sample; then the samples held are all shown.
        return k == 0 || m_bFollow ? c - k : m_nViewEnd - m_nViewStart + 1;
    }
    // While frames are still unseen, the window is measured forward from the first frame or back
    // from the last. In between, its width stays as it is.
    if (!AllFramesSeen()) {
        if (m_nCurFrame == m_nFirstFrame)
            return FrameFor(std::int64_t(m_dwCurTick) + d) + 1 - m_nFirstFrame;
        if (m_nCurFrame == m_nLastFrame)
            return m_nLastFrame - FrameFor(std::int64_t(m_dwCurTick) - d) + 1;
    }
    return m_nViewEnd - m_nViewStart + 1;
}

// Settles the window, the scroll thumb, the number of points and both axis ranges before the lines
// are drawn. The branches are live or file, each by samples or by seconds; the window members are
// changed through the references first and last.
void CTimePlotDlg::PrepareChartData(_chart_option_info_& option) {
    const int c = int(m_nSampleCount);
    const double l = m_rcTrack.left(), r = m_rcTrack.right();
    const double top = m_rcTrack.top(), bottom = m_rcTrack.bottom();
    int& first = m_nViewStart;
    int& last = m_nViewEnd;
    auto clamp = [&] {
        last = std::max(last, 0);
        if (first < 0 || last == 0)
            first = 0;
    };
    // Keeps the thumb at least one pixel wide by moving its left edge.
    auto thumb = [&](double left, double right) {
        if (left + 1 >= right)
            left = right - 1;
        m_rcThumb = QRectF(QPointF(left, top), QPointF(right, bottom));
    };
    auto full = [&] { m_rcThumb = QRectF(QPointF(l, top), QPointF(r, bottom)); };
    // Track position of index k of c; with one sample the thumb covers the track.
    auto at = [&](int k, int base) { return l + double(k - base) * (r - l) / double(c - 1); };
    // The window of width n centred on the current frame within the frames held.
    auto centre = [&](int n) {
        // Example with n = 45 and frames 0..300 held, so h = 22: frame 100 gives 78..122, frame 10
        // gives 0..44, and frame 290 gives 256..300.
        const int cur = m_nCurFrame, lo = m_nFirstFrame, hi = m_nLastFrame, h = n / 2;
        if (cur == lo || (cur != hi && cur < lo + h))
            last = lo + n - 1; // on or near the first frame held: the window starts there
        else if (cur == hi || cur > hi - h)
            last = hi; // on or near the last: the window ends there
        else
            last = cur + h;
        first = last - n + 1;
        clamp();
    };
    // With one frame held, at() would divide by zero, so the thumb fills the track instead.
    auto playerThumb = [&] {
        if (c <= 1)
            full();
        else
            thumb(at(first, m_nFirstFrame), at(last, m_nFirstFrame));
    };
    // For a span wider than the frames held: at either end of the range the window covers the
    // whole range, elsewhere it stays as it was.
    auto playerEnds = [&] {
        if (m_nCurFrame == m_nFirstFrame) {
            first = m_nCurFrame;
            last = m_nCurFrame + c - 1;
        } else if (m_nCurFrame == m_nLastFrame) {
            last = m_nLastFrame;
            first = m_nLastFrame - c + 1;
        }
        clamp();
        full();
    };

    int n = 0;
    const float span = m_fSpan;
    // A span below 1 still has to give a window of one sample.
    const int s = std::max(int(span), 1);
    if (!m_bPlayer && m_nTimeUnit == 0) {
        if (span > float(c)) {
            n = c;
            last = c - 1;
            first = 0;
            clamp();
            full();
        } else {
            n = s;
            // Following puts the window on the newest samples: 500 samples and a span of 100 give
            // 400..499. Without following the window is left alone and only the thumb is placed.
            if (m_bFollow) {
                last = c - 1;
                first = c - s;
                clamp();
                c <= 1 ? full() : thumb(at(c - s, 0), r);
            } else {
                c <= 1 ? full() : thumb(at(first, 0), at(last, 0));
            }
        }
    } else if (!m_bPlayer) {
        n = GetVisibleSampleCount();
        if (c > n && m_bFollow) {
            last = c - 1;
            first = c - n;
            clamp();
            const double d = std::floor(double(span) * 1000.0);
            // The thumb is placed by time here, not by index. With 10 s held and a span of 2 s,
            // its left edge lies at 80 % of the track. A range of zero would divide by zero and
            // takes the whole track.
            const double range = double(m_dwCurTick) - double(m_dwCurFirstTick);
            if (range <= 0)
                full();
            else
                thumb(std::max(l, l + (double(m_dwCurTick) - d - double(m_dwCurFirstTick)) * (r - l) / range), r);
        } else if (c > n) {
            c <= 1 ? full() : thumb(at(first, 0), at(last, 0));
        } else {
            last = c - 1;
            first = 0;
            clamp();
            full();
        }
    } else if (m_nTimeUnit == 0) {
        // Until the user types a span, a file window is at least 45 frames wide; m_bUserSpan, set
        // in eventFilter, ends that.
        if (!m_bUserSpan && m_fSpan < 45.0f) {
            m_fSpan = 45.0f;
            ShowSpan(true);
        }
        // Computed anew, because the span may just have been raised and s still holds the old one.
        const int s0 = std::max(int(m_fSpan), 1);
        if (m_fSpan > float(c)) {
            n = c;
            playerEnds();
        } else {
            n = s0;
            if (m_bFollow)
                centre(s0);
            playerThumb();
        }
    } else {
        if (!m_bUserSpan && m_fSpan < 2.5f) {
            m_fSpan = 2.5f;
            ShowSpan(false);
        }
        n = std::max(GetVisibleSampleCount(), 1);
        if (c > n && m_bFollow) {
            // Copied first, since playerThumb overwrites the rectangle that the limits below
            // compare with.
            const QRectF before = m_rcThumb;
            centre(n);
            playerThumb();
            if (!AllFramesSeen() && !before.isNull()) {
                // The thumb does not widen while frames are still unseen.
                if (m_nCurFrame != m_nFirstFrame && m_rcThumb.left() < before.left())
                    m_rcThumb.setLeft(before.left());
                if (m_nCurFrame == m_nFirstFrame && m_rcThumb.right() > before.right())
                    m_rcThumb.setRight(before.right());
            }
        } else if (c > n) {
            playerThumb();
        } else {
            n = c;
            playerEnds();
        }
    }
    // GetSeriesYValues and GetSeriesXValues number their points to suit this count, so the X range
    // has to be 1..n.
    n = std::max(n, 0);
    m_nPointCount = n;
    option.fXMin = 1.0f;
    option.fXMax = float(n);
    DrawnYRange(option.fYMin, option.fYMax);
}

void CTimePlotDlg::DrawnYRange(float& lo, float& hi) const {
    // The extremes drawn on the plot's edges would lie under its border, and a rising curve would
    // seem to leave the plot: a twentieth of the span is kept free above and below.
    lo = m_fYMin;
    hi = m_fYMax;
    DefinedRange(lo, hi);
    // A near-constant temperature is drawn as the nearly flat line it is, not as its noise blown up
    // to the plot's height.
    if (hi - lo < kMinYSpan) {
        const float mid = lo + (hi - lo) / 2.0f;
        lo = mid - kMinYSpan / 2.0f;
        hi = mid + kMinYSpan / 2.0f;
    }
    // Taken after the widening above, so it suits the final span: 20..30 is drawn as 19.5..30.5.
    const float margin = (hi - lo) / 20.0f;
    lo -= margin;
    hi += margin;
}

// ---------------------------------------------------------------- labels

void CTimePlotDlg::WidthSample(QString& sample, const QString& label, int item, bool reset) {
    if (label.size() >= sample.size()) {
        while (sample.size() <= label.size())
            sample += QLatin1Char('0');
    } else if (reset) {
        sample = label;
        m_bResetXLabel = 0;
    } else {
        return;
    }
    SetText(item, sample);
    SetTextAlign(item, Qt::AlignRight);
}

// The label of tick i of n: a sample number, seconds since the origin, or the time of day. In a
// fixed window 100..199, tick 2 of 4 is index 100 + int(49.5) = 149, shown as 150 in samples.
void CTimePlotDlg::GetXAxisLabel(QString& text, int i, int n, const QRectF& /*plot*/) {
    const int c = int(m_nSampleCount);
    const int first = m_nViewStart, last = m_nViewEnd;
    int k = 0;
    if (c > 0 && n > 0) {
        if (!m_bFollow) {
            k = first + int(float(last - first) * float(i) / float(n));
        } else {
            // Limited to the samples held, so that the last tick does not point past the newest
            // one.
            int w = m_nTimeUnit == 0 ? int(m_fSpan) : last - first + 1;
            if (c < w)
                w = c;
            k = first + int(float(std::max(w - 1, 0)) * float(i) / float(n));
        }
    }
    switch (m_nTimeUnit) {
    case 0: {
        long long number = k + 1;
        // After 50 dropped samples the oldest one held is labelled 51, so a sample keeps its
        // number.
        if (!m_bPlayer && m_bDropped)
            number += m_nDroppedCount; // numbers continue across the dropped samples
        text = QString::number(number);
        break;
    }
    // Subtracted as doubles: a tick before the origin gives a negative time instead of wrapping.
    case 1: text = QString::asprintf("%.3f", (double(TickAt(k)) - double(m_dwCurOriginTick)) / 1000.0); break;
    default: {
        const _frame_time_ t = c > 0 ? TimeAt(k) : _frame_time_{};
        text = QString::asprintf("%.2d:%.2d:%.2d.%.3d", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
        break;
    }
    }
    // Only the last tick is measured; in samples and in seconds it normally carries the largest
    // number.
    if (i == n)
        WidthSample(m_strXLabelWidth, text, 6, m_bResetXLabel != 0);
}

void CTimePlotDlg::GetYAxisLabel(QString& text, int i, int n, const QRectF& /*plot*/) {
    float lo = 0, hi = 0;
    DrawnYRange(lo, hi); // the range the lines are drawn in
    // Hundredths as a rule; more decimals where the ticks stand closer, so that no two read alike.
    const double step = n > 0 ? (double(hi) - double(lo)) / n : 1.0;
    // A step of 0.5 keeps two decimals and a step of 0.01 gets three; six is the limit.
    int decimals = 2;
    while (decimals < 6 && step < 1.05 * std::pow(10.0, -decimals))
        ++decimals;
    text = QString::number(double(lo) + (double(hi) - double(lo)) * (n > 0 ? double(i) / n : 0.0), 'f', decimals);
    if (i == n)
        WidthSample(m_strYLabelWidth, text, 8, false);
}

// ---------------------------------------------------------------- option panel

void CTimePlotDlg::ShowSpan(bool whole) {
    if (!m_editSpan)
        return;
    m_editSpan->setText(whole ? QString::number(int(m_fSpan)) : QString::asprintf("%.3f", double(m_fSpan)));
    m_editSpan->update();
}

void CTimePlotDlg::SetFollowText() {
    m_btnFollow->setText(QStringLiteral("Follow %1").arg(m_btnFollow->isChecked() ? "On" : "Off"));
}

void CTimePlotDlg::OnFollowClicked() {
    m_bFollow = m_btnFollow->isChecked();
    SetFollowText();
    update();
}

// setChecked does not emit clicked, so OnFollowClicked does not run and m_bFollow is not changed
// here.
void CTimePlotDlg::SetFollowCheck(bool on) {
    if (m_btnFollow)
        m_btnFollow->setChecked(on);
}

// Sets the span from the window instead of the window from the span. In seconds the width comes
// from the ticks at both ends: 1000 and 3500 give 2.500.
void CTimePlotDlg::ShowVisibleSpan(float width) {
    if (m_nTimeUnit == 0) {
        m_fSpan = float(int(width));
        ShowSpan(true);
    } else {
        m_fSpan = float((double(TickAt(m_nViewEnd)) - double(TickAt(m_nViewStart))) / 1000.0);
        ShowSpan(false);
    }
}

// Converts the span so that the window keeps showing the same stretch. Units 1 and 2 both measure
// in seconds, so changing between them leaves the span alone.
void CTimePlotDlg::OnTimeUnitChanged(int unit) {
    if (unit < 0 || unit > 2 || unit == m_nTimeUnit)
        return;
    if (m_nTimeUnit == 0) {
        m_fSpan = float((double(TickAt(m_nViewEnd)) - double(TickAt(m_nViewStart))) / 1000.0);
        ShowSpan(false);
    } else if (unit == 0) {
        m_fSpan = float(m_nViewEnd - m_nViewStart + 1);
        ShowSpan(true);
    }
    m_nTimeUnit = unit;
    // The new unit's labels may be shorter, so WidthSample is allowed to shrink the reserved width
    // once.
    m_bResetXLabel = 1;
    SetText(5, CUtilManager::GetInstance().LoadLangString(unsigned(50341 + unit)));
    update();
}

void CTimePlotDlg::OnStatisticChanged(int statistic) {
    if (statistic < 0 || statistic > 2)
        return;
    m_nStatistic = statistic;
    if (m_pCurData) {
        // Low and high of the statistic lie side by side in the sample's extremes: the average, 2,
        // uses entries 4 and 5.
        m_fYMin = m_pCurData->fExtremes[std::size_t(2 * statistic)];
        m_fYMax = m_pCurData->fExtremes[std::size_t(2 * statistic + 1)];
    }
}

// Only caps the number while it is typed; ApplySpan uses it when Enter is released. setText runs
// this handler again, but the capped value is no longer above the limit, so it ends there.
void CTimePlotDlg::OnSpanEdited() {
    bool ok = false;
    if (m_nTimeUnit == 0) {
        const int v = m_editSpan->text().toInt(&ok);
        if (ok && v > kMaxSpanSamples)
            m_editSpan->setText(QString::number(kMaxSpanSamples));
    } else {
        const double v = m_editSpan->text().toDouble(&ok);
        if (ok && v > double(kMaxSpanSeconds))
            m_editSpan->setText(QString::asprintf("%.3f", double(kMaxSpanSeconds)));
    }
    m_editSpan->update();
}

// Turns the typed span into a window at once, so that it also takes effect without following. Text
// that is no usable number is replaced by the span in force.
void CTimePlotDlg::ApplySpan() {
    const int c = int(m_nSampleCount);
    int& first = m_nViewStart;
    int& last = m_nViewEnd;
    bool ok = false;
    if (m_nTimeUnit == 0) {
        const int n = m_editSpan->text().toInt(&ok);
        if (!ok || n <= 0) {
            ShowSpan(true); // no window has no width
            return;
        }
        m_fSpan = float(n);
        if (m_bPlayer) {
            const int lo = m_nFirstFrame, hi = m_nLastFrame;
            // Centres the window as PrepareChartData does: for frame 100, a span of 45 gives
            // 78..122 and an even span of 30 gives 86..115.
            const int a = m_nCurFrame - n / 2 + (n % 2 == 0 ? 1 : 0);
            last = a < lo ? lo + n - 1 : a + n - 1;
            last = std::min(last, m_nFrameCount - 1);
            if (c <= n)
                last = hi;
            // The window does not start before the first frame held, nor after its own end.
            first = std::max(last - n + 1, std::min(lo, last));
        } else {
            // A narrower span keeps the left edge, a wider one the right. From 100..199 with 500
            // samples, 50 gives 100..149 and 150 gives 50..199.
            if (first + n - 1 <= last)
                last = c > n ? first + n - 1 : c - 1;
            else if (c <= n)
                last = c - 1;
            first = last - n + 1;
        }
    } else {
        const double v = m_editSpan->text().toDouble(&ok);
        if (!ok || v < 0) {
            ShowSpan(false);
            return;
        }
        m_fSpan = float(v);
        const std::int64_t d = std::int64_t(v * 1000.0);
        if (!m_bPlayer) {
            // Keeps the right edge and takes the first sample no more than d milliseconds older.
            first = LiveIndexFor(std::int64_t(TickAt(last)) - d);
        } else {
            // Centred on the current tick: 3 s around tick 10000 runs from 8500 to 11500.
            const std::int64_t t0 = std::int64_t(m_dwCurTick) - d / 2, t1 = t0 + d;
            first = FrameFor(t0);
            last = FrameFor(t1);
            // Once the whole file has been seen, a window reaching past either end is moved inside
            // with its duration kept, rather than cut short.
            if (AllFramesSeen()) {
                if (t0 < std::int64_t(TickAt(m_nFirstFrame))) {
                    first = m_nFirstFrame;
                    last = FrameFor(std::int64_t(TickAt(m_nFirstFrame)) + d);
                } else if (std::int64_t(TickAt(m_nLastFrame)) < t1) {
                    first = FrameFor(std::int64_t(TickAt(m_nLastFrame)) - d);
                    last = m_nLastFrame;
                }
            }
        }
    }
    // The live branch can leave first below 0 when the span exceeds the samples held; it is
    // limited here for each branch.
    last = std::max(last, 0);
    if (first < 0 || last == 0)
        first = 0;
    update();
}

// Does nothing before the controls exist or while the panel is hidden; resizeEvent can arrive at
// such times.
void CTimePlotDlg::PlaceControls() {
    if (!m_btnFollow || !m_bPanel)
        return;
    // Each box stands with its text on the line of the label painted beside it ("Time axis", "Span",
    // "Statistic": rows of 20 pixels from 65 below the plot's top, 30 apart), whatever the fonts.
    const QFontMetrics label(m_defTextFormat);
    const auto onLabelLine = [&](const QWidget* box, int row, int height) {
        const QFontMetrics own(box->font());
        // The label's baseline less the box's own text offset gives the top of the box. For row 1,
        // a label 16 high with ascent 12 has its baseline at 95 + 2 + 12 = 109; a 20-pixel box
        // whose font is 14 high with ascent 11 then starts at 109 - 14 = 95.
        const int baseline = 65 + 30 * row + (20 - label.height()) / 2 + label.ascent();
        return baseline - ((height - own.height()) / 2 + own.ascent());
    };
    PlacePanel({
        {m_btnFollow, 30, 30, 130},
        {m_cmbTimeUnit, 70, onLabelLine(m_cmbTimeUnit, 0, 23), 90},
        {m_editSpan, 70, onLabelLine(m_editSpan, 1, 20), 90, 20},
        {m_cmbStatistic, 70, onLabelLine(m_cmbStatistic, 2, 23), 90},
    });
    for (QWidget* c : std::initializer_list<QWidget*>{m_btnFollow, m_cmbTimeUnit, m_editSpan, m_cmbStatistic})
        c->update();
}

// Switches the option panel on or off. PlaceControls does nothing while the panel is off, so the
// controls are hidden here.
void CTimePlotDlg::RepositionControls() {
    m_bPanel = !m_bPanel;
    RecalcLayout();
    if (m_bPanel) {
        PlaceControls();
        return;
    }
    for (QWidget* c : std::initializer_list<QWidget*>{m_btnFollow, m_cmbTimeUnit, m_editSpan, m_cmbStatistic})
        if (c)
            c->hide();
}

void CTimePlotDlg::resizeEvent(QResizeEvent* ev) {
    CChartDlgBase::resizeEvent(ev);
    if (m_bPanel)
        PlaceControls();
}

void CTimePlotDlg::keyPressEvent(QKeyEvent* ev) {
    if (IsEnter(ev->key()) || ev->key() == Qt::Key_Escape)
        return; // the window does not close on Enter or Esc
    CChartDlgBase::keyPressEvent(ev);
}

// Filters the keys of the span box: returning true swallows a key, false lets the box have it.
// Enter does nothing when pressed and applies the span when released; Tab passes, so the focus can
// still leave the box.
bool CTimePlotDlg::eventFilter(QObject* watched, QEvent* ev) {
    if (watched != m_editSpan)
        return CChartDlgBase::eventFilter(watched, ev);
    if (ev->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(ev);
        if (IsEnter(key->key()) || key->key() == Qt::Key_Escape)
            return true;
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return false;
        if (!CUtilManager::IsNumericKey(CUtilManager::VirtualKeyOf(key->key()), m_nTimeUnit == 0 ? 0 : 1))
            return true;
        // A second decimal point would leave no number to apply (a capped "180.000" ends at it).
        if (key->key() == Qt::Key_Period && m_editSpan->text().contains(QLatin1Char('.')) &&
            !m_editSpan->selectedText().contains(QLatin1Char('.')))
            return true;
        // From the first accepted key on, PrepareChartData no longer raises a small span to its
        // own minimum.
        m_bUserSpan = 1;
        return false;
    }
    if (ev->type() == QEvent::KeyRelease && IsEnter(static_cast<QKeyEvent*>(ev)->key())) {
        ApplySpan();
        return true;
    }
    return CChartDlgBase::eventFilter(watched, ev);
}
