/*
 * Plots profile lines that the camera computes along ROIs: the constructor registers one camera
 * profile per line, either the statistics of a single ROI or the mean of several. CopySample takes
 * the values of the lines to be shown from the camera's records into one sample buffer, and the
 * chart callbacks read the buffer in use through Current. The control handlers switch lines on and
 * off or change the camera's records under its profile lock, so a new statistic or direction shows
 * with a later copy. Deleting a series or closing the window makes the matching camera records
 * inactive.
 */
#include "analysis/charts/ProfilePlotDlg.h"

#include "model/camdata/CameraDataInfo.h"
#include "analysis/roi/VantorROI.h"
#include "framework/util/UtilManager.h"

#include "common/DebugTrace.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cstring>

namespace {

// COLORREF keeps red in the low byte: 0x3E is 62, 0x7B is 123 and 0xBC is 188.
constexpr COLORREF kFrameSeriesColour = 0xBC7B3E; // RGB(62, 123, 188)

struct StatisticLook {
    unsigned text;
    COLORREF colour; // one-ROI mode; the mean takes the ROI's colour
};
// The row number is the statistic number handed to AddProfile and SetProfile, the number of its
// button and, in one-ROI mode, the line number. Reordering the rows would break all of these.
constexpr StatisticLook kStatistics[CProfilePlotDlg::kSlots] = {
    {50243, 0xFF0000}, // minimum: RGB(0, 0, 255)
    {50242, 0x0000FF}, // maximum: RGB(255, 0, 0)
    {50278, 0},        // mean
    {50338, 0x00FFFF}, // sum: RGB(255, 255, 0)
    {50326, 0xFFFF00}, // standard deviation: RGB(0, 255, 255)
};
// Must stay the row of the mean in kStatistics.
constexpr int kMean = 2;

} // namespace

CProfilePlotDlg::CProfilePlotDlg(int screenIndex, CCameraDataInfo* camera, CVantorROI* roiSet,
                                 platform::ui::WindowHandle owner, int seqNo)
    : CChartDlgBase(screenIndex, camera, roiSet, std::move(owner), seqNo, kSlots, kBuffers, false, "CProfilePlotDlg") {
    // No ROI set, or a selection of none or one, gives one-ROI mode; two selected ROIs already
    // give a line each.
    m_bSingleROI = !m_pROISet || m_pROISet->GetSelection().size() <= 1 ? 1 : 0;
    const std::vector<int> rois = SeriesROIs();
    auto add = [&](int roi, int statistic, bool shown) {
        int id = camera ? camera->AddProfile(roi, statistic) : -1;
        if (id < 0)
            DebugTrace("[ %d ] [ %d ] [ CProfilePlotDlg::CProfilePlotDlg ] AddProfile Fail. ROI %d Statistic %d",
                       m_nScreenIndex, m_nSeqNo, roi, statistic);
        // A failed AddProfile still takes its slot, with id -1. Otherwise the later lines would
        // move up and no longer match their statistic; CopySample passes over negative ids.
        m_stSeries[std::size_t(m_nSeriesCount)] = {roi, id, shown ? 1 : 0};
        ++m_nSeriesCount;
    };
    if (m_bSingleROI) {
        // Without a ROI no line is added, and m_nSeriesCount stays 0.
        if (!rois.empty())
            for (int k = 0; k < kSlots; ++k)
                add(rois.front(), k, k == kMean);
    } else {
        // The count is checked before each add, so ROIs beyond the slots are left out and
        // m_stSeries is not overrun.
        for (int roi : rois)
            if (m_nSeriesCount < kSlots)
                add(roi, kMean, true);
    }
    for (int j = 0; j < kSlots; ++j)
        m_bLineShown[std::size_t(j)] = j < m_nSeriesCount ? m_stSeries[std::size_t(j)].bShow : 0;
    for (int b = 0; b < kBuffers; ++b)
        for (int j = 0; j < kSlots; ++j) {
            _profile_info_& r = m_ProfData[std::size_t(kSlots * b + j)];
            if (j < m_nSeriesCount) {
                r.m_nId = m_stSeries[std::size_t(j)].nProfileID;
                r.m_nROI = m_stSeries[std::size_t(j)].nROIIndex;
                r.m_bActive = m_stSeries[std::size_t(j)].bShow;
            }
            // The longest profile the camera writes: a line ROI's samples, longer than either image side.
            r.m_values.assign(kMaxProfileValues, 0.0f);
        }
    // Starting templates for the room of the axis labels; the label callbacks widen them when a
    // longer text turns up.
    m_strXLabelWidth = m_strYLabelWidth = QStringLiteral("1000");
}

CProfilePlotDlg::~CProfilePlotDlg() {
    DebugTrace("[ %d ] [ %d ] [ CProfilePlotDlg::~CProfilePlotDlg ] Start.", m_nScreenIndex, m_nSeqNo);
    DebugTrace("[ %d ] [ %d ] [ CProfilePlotDlg::~CProfilePlotDlg ] End.", m_nScreenIndex, m_nSeqNo);
}

QString CProfilePlotDlg::LineLabel(int line) const {
    const _chart_series_info_& s = m_stSeries[std::size_t(line)];
    QString name = ROIName(s.nROIIndex);
    if (!m_bSingleROI)
        return name;
    // The line number can index the statistics here because one-ROI mode adds its lines in
    // statistic order.
    return QStringLiteral("%1 (%2)").arg(name, CUtilManager::GetInstance().LoadLangString(kStatistics[line].text));
}

bool CProfilePlotDlg::OnInitDialog() {
    auto& util = CUtilManager::GetInstance();
    const QString name = util.LoadLangString(50153);
    const COLORREF text = InitChartWindow(0, kProfile, false, name);

    const int frameROI = m_pCameraDataInfo ? m_pCameraDataInfo->GetFrameROIIdx() : -1;
    QStringList names;
    for (int j = 0; j < m_nSeriesCount; ++j) {
        const int roi = m_stSeries[std::size_t(j)].nROIIndex;
        const COLORREF roiColour = roi == frameROI ? kFrameSeriesColour : ROIRecordLook(roi).colour;
        // With several ROIs each line has its ROI's colour. With one ROI only the mean does, as
        // five lines in one colour could not be told apart.
        const COLORREF colour = m_bSingleROI && j != kMean ? kStatistics[j].colour : roiColour;
        const QString label = LineLabel(j);
        SetSeries(j, roi, 1, colour, label);
        AddSeriesLegend(label, text);
        // The chart option keeps its own shown flag and must agree with m_stSeries. A one-ROI
        // window therefore starts with the mean line alone.
        if (!m_stSeries[std::size_t(j)].bShow)
            m_stOption.stSeries[std::size_t(j)].bShow = 0;
        // Only shown lines give a name, so the caption of a one-ROI window has its ROI once and
        // not five times.
        if (m_stSeries[std::size_t(j)].bShow)
            names << (roi == frameROI ? QStringLiteral("Image") : ROIName(roi));
    }
    m_strCaption = QStringLiteral("%1 : %2").arg(name, names.join(QStringLiteral(", ")));
    ShowCaption();

    SetUpAxisTexts({
        {5, util.LoadLangString(50325), 20},
        {6, m_strXLabelWidth, 10, 5},
        {7, TemperatureTitle(), 20, -1, 270},
        {8, m_strYLabelWidth, 10, 5, 0, Qt::AlignRight},
    });
    SetUpHiddenLegend(text);

    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    for (int k = 0; k < kSlots; ++k) {
        QPushButton* b = AddPanelCheckButton(util.LoadLangString(kStatistics[k].text),
                                             QString::number(kFirstButton + k), k == kMean, dark);
        b->setFont(font);
        // clicked comes from the user only, not from setChecked, so the handlers can set buttons
        // without calling themselves again.
        connect(b, &QPushButton::clicked, this, [this, k] { OnStatisticClicked(k); });
        m_btnStatistic[std::size_t(k)] = b;
    }
    QStringList shown;
    for (int j = 0; j < m_nSeriesCount; ++j)
        if (m_stSeries[std::size_t(j)].bShow && m_pROISet)
            shown << m_pROISet->GetROIName(m_stSeries[std::size_t(j)].nROIIndex);
    m_cmbProfileROI = AddPanelList(QStringLiteral("320"), shown, 0);
    m_cmbDirection = AddPanelList(QStringLiteral("349"), LangStrings({50335, 50334}), 0);
    // activated, unlike currentIndexChanged, is not sent by setCurrentIndex. OnROISelChange can
    // thus set the direction box without starting a direction change.
    connect(m_cmbProfileROI, &QComboBox::activated, this, [this](int i) { OnROISelChange(i); });
    connect(m_cmbDirection, &QComboBox::activated, this, [this](int i) { OnDirectionSelChange(i); });
    PlaceControls();
    return true;
}

void CProfilePlotDlg::PlaceControls() {
    // A resize can come before OnInitDialog has made the controls; the ROI box stands for all of
    // them.
    if (!m_cmbProfileROI)
        return;
    if (!m_bPanel) {
        SetControlsVisible(false);
        return;
    }
    PlacePanel({
        {m_cmbProfileROI, 30, 30, 130},
        {m_cmbDirection, 100, 65, 60},
        {m_btnStatistic[0], 30, 125, 60},
        {m_btnStatistic[1], 100, 125, 60},
        {m_btnStatistic[2], 30, 160, 60},
        {m_btnStatistic[3], 100, 160, 60},
        {m_btnStatistic[4], 30, 195, 130},
    });
    for (QPushButton* b : m_btnStatistic)
        b->repaint();
}

void CProfilePlotDlg::SetControlsVisible(bool visible) {
    m_cmbProfileROI->setVisible(visible);
    m_cmbDirection->setVisible(visible);
    for (QPushButton* b : m_btnStatistic)
        b->setVisible(visible);
}

void CProfilePlotDlg::RepositionControls() {
    // The layout is worked out for the new panel state first, and the controls are then placed in
    // it.
    m_bPanel = !m_bPanel;
    RecalcLayout();
    PlaceControls();
}

void CProfilePlotDlg::resizeEvent(QResizeEvent* ev) {
    CChartDlgBase::resizeEvent(ev);
    PlaceControls();
}

void CProfilePlotDlg::mousePressEvent(QMouseEvent* ev) {
    // Drops a press left over from before, so that a later move cannot start a drag from an old
    // point.
    m_bPlotPressed = false;
    const QPoint pt = ev->position().toPoint();
    // The borders resize and the title row moves from the press, as in every chart window.
    if (ev->button() != Qt::LeftButton || HitTestBorder(pt) != kClient || pt.y() < TitleRowBottom()) {
        CChartDlgBase::mousePressEvent(ev);
        return;
    }
    if (OnLButtonDown(pt)) {
        update();
        return;
    }
    // The press alone on the plot does not move the window; a drag from it does, from the press on.
    m_bPlotPressed = true;
    // Kept in global coordinates, since the drag begins only at the first move and must count from
    // where the button went down.
    m_ptPlotPress = ev->globalPosition();
}

void CProfilePlotDlg::mouseMoveEvent(QMouseEvent* ev) {
    // The test is for equality: a second mouse button or a modifier key held during the move
    // starts no drag.
    if (m_bPlotPressed && ev->buttons() == Qt::LeftButton && ev->modifiers() == Qt::NoModifier) {
        m_bPlotPressed = false; // one move a press
        m_drag.Begin(*this, kClient, m_ptPlotPress);
    }
    CChartDlgBase::mouseMoveEvent(ev); // the drag, the caption buttons and the border cursors
}

void CProfilePlotDlg::CopySample(int buffer, int /*frameIndex*/) {
    int longest = 0;
    for (int j = 0; j < m_nSeriesCount; ++j) {
        _profile_info_& r = m_ProfData[std::size_t(kSlots * buffer + j)];
        // Written for hidden lines too, so the paint sees from the buffer itself that the values
        // in it are old and leaves the line out.
        r.m_bActive = m_bLineShown[std::size_t(j)].load();
        if (!r.m_bActive || r.m_nId < 0 || !m_pCameraDataInfo)
            continue;
        // Held over the copy: the window's thread changes statistic and direction under it.
        qv::MutexLock lock(m_pCameraDataInfo->Lists().profileLock);
        const _profile_info_* cam = m_pCameraDataInfo->GetProfile(r.m_nId);
        if (!cam)
            continue; // dropped by the camera: the line keeps its last values
        // The count is held to the smaller of the two stores, and a negative one becomes 0. A
        // record that claims 700 values but holds 640 gives 640.
        const int count = std::clamp(cam->m_nCount, 0, int(std::min(cam->m_values.size(), r.m_values.size())));
        std::memcpy(r.m_values.data(), cam->m_values.data(), std::size_t(count) * sizeof(float));
        r.m_nCount = count;
        // Taken under the same lock as the values, so the record says which statistic and
        // direction its values were made with.
        r.m_nStatistic = cam->m_nStatistic;
        r.m_nDirection = cam->m_nDirection;
        longest = std::max(longest, count);
    }
    // Stays 0 when nothing was copied; GetXAxisLabel then gives 1 at every tick.
    m_nLongest[std::size_t(buffer)] = longest;
}

// Null means no buffer is ready or there is no such line; callers must take it as no data.
const _profile_info_* CProfilePlotDlg::Current(int series) const {
    const int b = CurrentBuffer();
    if (b < 0 || series < 0 || series >= m_nSeriesCount)
        return nullptr;
    return &m_ProfData[std::size_t(kSlots * b + series)];
}

void CProfilePlotDlg::PrepareChartData(_chart_option_info_& option) {
    int longest = 0;
    bool any = false;
    float lo = 0, hi = 0;
    for (int j = 0; j < m_nSeriesCount; ++j) {
        const _profile_info_* r = Current(j);
        // m_bActive tells what the feed copied, bShow what the user wants now. A line switched off
        // goes at once, while one switched on waits for a buffer that was filled with it.
        if (!r || !r->m_bActive || !m_stSeries[std::size_t(j)].bShow)
            continue;
        longest = std::max(longest, r->m_nCount);
        for (int i = 0; i < r->m_nCount; ++i) {
            const float v = r->m_values[std::size_t(i)];
            // The first value sets both ends. Starting from 0 would stretch a range of 20.5 to 31
            // down to 0.
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
    }
    // Samples are numbered from 1, so 120 values span 1 to 120; with no values the axis is 0 to 0.
    option.fXMin = longest > 0 ? 1.0f : 0.0f;
    option.fXMax = float(longest);
    m_nPointCount = longest;
    // Without a single value the option keeps the Y range it came with.
    if (any) {
        option.fYMin = lo;
        option.fYMax = hi;
    }
}

// Fills all count entries, because the lines can differ in length: one of 80 values in a chart of
// 120 gets 40 zeros. HasPoint tells these from real values.
void CProfilePlotDlg::GetSeriesYValues(int count, int series, float* out) {
    const _profile_info_* r = Current(series);
    for (int i = 0; i < count; ++i)
        out[i] = r && i < r->m_nCount ? r->m_values[std::size_t(i)] : 0.0f;
}

void CProfilePlotDlg::GetSeriesXValues(int count, int series, float* out) {
    const _profile_info_* r = Current(series);
    for (int i = 0; i < count; ++i)
        out[i] = r && i < r->m_nCount ? float(i + 1) : 0.0f;
}

bool CProfilePlotDlg::HasPoint(int series, int point) {
    const _profile_info_* r = Current(series);
    // point counts from 0, so a line of 80 values has points 0 to 79.
    return r && point >= 0 && point + 1 <= r->m_nCount;
}

void CProfilePlotDlg::GetXAxisLabel(QString& text, int i, int n, const QRectF& /*plot*/) {
    const int b = CurrentBuffer();
    const int longest = b >= 0 ? m_nLongest[std::size_t(b)] : 0;
    // Spreads sample numbers 1 to longest over n steps. With longest 101 and n 4, tick 1 gives 100
    // * 1 / 4 + 1 = 26 and tick 4 gives 101.
    text = QString::number(n > 0 ? int(double(std::max(longest - 1, 0)) * i / n) + 1 : 1);
    // The last label has the highest number and so the most digits; it alone decides the
    // template's width.
    if (i != n)
        return;
    FitXLabelTemplate(text);
}

void CProfilePlotDlg::GetYAxisLabel(QString& text, int i, int n, const QRectF& /*plot*/) {
    const double lo = m_stOption.fYMin, hi = m_stOption.fYMax;
    text = QString::asprintf("%.1f", n > 0 ? lo + (hi - lo) * i / n : lo);
    // Grows the template to one character more than the text: "1234.5" turns "1000" into
    // "1000000". It never shrinks, so the plot does not jump as the values change.
    if (i == n && text.size() >= m_strYLabelWidth.size()) {
        while (m_strYLabelWidth.size() <= text.size())
            m_strYLabelWidth += QLatin1Char('0');
        SetText(8, m_strYLabelWidth);
        SetTextAlign(8, Qt::AlignRight);
    }
}

void CProfilePlotDlg::OnStatisticClicked(int k) {
    QPushButton* button = m_btnStatistic[std::size_t(k)];
    const bool on = button->isChecked();
    if (m_bSingleROI) {
        const bool anyChecked = std::any_of(m_btnStatistic.begin(), m_btnStatistic.end(),
                                            [](const QPushButton* b) { return b->isChecked(); });
        if (!anyChecked) {
            button->setChecked(true); // one line always stays
            return;
        }
        // With no ROI there are buttons but no lines behind them.
        if (k >= m_nSeriesCount)
            return;
        // The state is kept three times: for this window, for the chart's drawing and, as an
        // atomic, for the feed.
        m_stSeries[std::size_t(k)].bShow = on ? 1 : 0;
        m_stOption.stSeries[std::size_t(k)].bShow = on ? 1 : 0;
        m_bLineShown[std::size_t(k)] = on ? 1 : 0;
        update();
        return;
    }
    if (!on) {
        button->setChecked(true); // the picked statistic cannot be unpicked, only replaced
        return;
    }
    for (int s = 0; s < kSlots; ++s)
        if (s != k)
            m_btnStatistic[std::size_t(s)]->setChecked(false);
    // With several ROIs the buttons act on the line picked in the ROI box, not on all lines.
    const int line = m_cmbProfileROI ? m_cmbProfileROI->currentIndex() : -1;
    if (line < 0 || line >= m_nSeriesCount || !m_pCameraDataInfo)
        return;
    const int id = m_stSeries[std::size_t(line)].nProfileID;
    if (id < 0)
        return;
    // Held from the lookup to the change, so the record cannot go in between and the direction
    // passed back is still the current one.
    qv::MutexLock lock(m_pCameraDataInfo->Lists().profileLock);
    if (_profile_info_* r = m_pCameraDataInfo->GetProfile(id))
        m_pCameraDataInfo->SetProfile(id, k, r->m_nDirection);
}

void CProfilePlotDlg::OnROISelChange(int index) {
    // In one-ROI mode the buttons stand for shown lines rather than for a picked statistic, so
    // they must not be set from a record.
    if (m_bSingleROI || index < 0 || index >= m_nSeriesCount || !m_pCameraDataInfo)
        return;
    const int id = m_stSeries[std::size_t(index)].nProfileID;
    if (id < 0)
        return;
    // Both values are copied out under the lock and the controls are set after it is released, so
    // the feed does not wait for widget work.
    int statistic = -1, direction = 0;
    {
        qv::MutexLock lock(m_pCameraDataInfo->Lists().profileLock);
        const _profile_info_* r = m_pCameraDataInfo->GetProfile(id);
        if (!r)
            return;
        statistic = r->m_nStatistic;
        direction = int(r->m_nDirection);
    }
    m_cmbDirection->setCurrentIndex(direction);
    for (int s = 0; s < kSlots; ++s)
        m_btnStatistic[std::size_t(s)]->setChecked(s == statistic);
}

void CProfilePlotDlg::OnDirectionSelChange(int direction) {
    const int line = m_cmbProfileROI ? m_cmbProfileROI->currentIndex() : -1;
    if (direction < 0 || line < 0 || line >= m_nSeriesCount || !m_pCameraDataInfo)
        return;
    const int roi = m_stSeries[std::size_t(line)].nROIIndex;
    qv::MutexLock lock(m_pCameraDataInfo->Lists().profileLock);
    // Goes by ROI and not by this window's ids, so every record the camera has for the ROI turns
    // and each keeps its statistic. In one-ROI mode all five lines thus keep one direction.
    for (const auto& p : m_pCameraDataInfo->Lists().profiles)
        if (p->m_nROI == roi)
            m_pCameraDataInfo->SetProfile(p->m_nId, p->m_nStatistic, std::uint32_t(direction));
}

// Clears the flag and leaves the list itself as it is, so the loop stays valid. The match runs
// with the lock held and should be short.
template <class Match>
void CProfilePlotDlg::DeactivateProfiles(Match match) {
    if (!m_pCameraDataInfo)
        return;
    qv::MutexLock lock(m_pCameraDataInfo->Lists().profileLock);
    for (const auto& p : m_pCameraDataInfo->Lists().profiles)
        if (match(*p))
            p->m_bActive = 0;
}

void CProfilePlotDlg::OnSeriesDeleted(int series) {
    const int roi = m_stSeries[std::size_t(series)].nROIIndex;
    // In one-ROI mode all lines share the ROI, so deleting one series stops the copying of all of
    // them.
    for (int j = 0; j < m_nSeriesCount; ++j)
        if (m_stSeries[std::size_t(j)].nROIIndex == roi)
            m_bLineShown[std::size_t(j)] = 0;
    DeactivateProfiles([roi](const _profile_info_& p) { return p.m_nROI == roi; });
}

void CProfilePlotDlg::OnROIChanged(int roiIndex) {
    if (!m_pCameraDataInfo)
        return;
    for (int j = 0; j < m_nSeriesCount; ++j) {
        const _chart_series_info_& s = m_stSeries[std::size_t(j)];
        if (!s.bShow || s.nROIIndex != roiIndex)
            continue; // in one-ROI mode every line is the window's ROI
        SetText(4, LineLabel(j), j);
    }
    update();
}

void CProfilePlotDlg::OnClosing() {
    // After the feed's last copy and before the screen hears of the close: the camera drops the
    // lines' records at its next frame.
    std::array<int, kSlots> ids{};
    for (int j = 0; j < kSlots; ++j)
        ids[std::size_t(j)] = m_stSeries[std::size_t(j)].nProfileID;
    // Matches by id, so records of the same ROI that belong to others stay active. The test for
    // ids from 0 up keeps the -1 of a failed AddProfile from matching anything.
    DeactivateProfiles([&ids](const _profile_info_& p) {
        return p.m_nId >= 0 && std::find(ids.begin(), ids.end(), p.m_nId) != ids.end();
    });
}
