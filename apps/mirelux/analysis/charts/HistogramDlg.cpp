/*
 * Keeps copies of the histograms of up to four ROIs and draws them on one shared temperature axis.
 * The constructor registers the ROIs with the camera, CopySample fills one of three buffers, and
 * Current reads the buffer that the base class names as current. PrepareChartData has to run
 * before a series is drawn, since it finds the common range and fills m_runs, which
 * DrawHistogramSeries only reads. m_bRegistered keeps a registration from being released twice,
 * once on deleting the series and again at closing.
 */
#include "analysis/charts/HistogramDlg.h"

#include "model/camdata/CameraDataInfo.h"

#include "framework/util/UtilManager.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

// Each histogram has its own edges, so every bin goes to the common cell that holds its lower
// edge, and neighbours that meet in one cell are summed. With xmin 20, xmax 40 and 4 cells, w is
// 5: bins starting at 20, 24 and 28 go to cells 0, 0 and 1 and make two runs. A cell that no bin
// reaches gets no run.
std::vector<CHistogramDlg::Run> CHistogramDlg::Rebin(const std::int32_t* counts, const float* edges, int bins,
                                                     float xmin, float xmax, int cells) {
    std::vector<Run> runs;
    if (!counts || !edges || bins <= 0 || cells <= 0)
        return runs;
    const double w = (double(xmax) - double(xmin)) / cells;
    for (int k = 0; k < bins; ++k) {
        // A range without width would divide by zero, and a non-finite position cannot be cast to
        // int; both end up in cell 0.
        double c = w > 0 ? (double(edges[k]) - double(xmin)) / w : 0.0;
        if (!std::isfinite(c))
            c = 0;
        // A cell off the axis (an edge outside the range) stays on its end.
        const int cell = int(std::clamp(c, 0.0, double(cells - 1)));
        // Comparing with the last run alone is enough because the edges rise. Counts are read as
        // unsigned, so one above 2^31 - 1 does not turn negative.
        if (!runs.empty() && runs.back().cell == cell)
            runs.back().sum += double(std::uint32_t(counts[k]));
        else
            runs.push_back({cell, double(std::uint32_t(counts[k]))});
    }
    return runs;
}

CHistogramDlg::CHistogramDlg(int screenIndex, CCameraDataInfo* camera, CVantorROI* roiSet,
                             platform::ui::WindowHandle owner, int seqNo)
    : CChartDlgBase(screenIndex, camera, roiSet, std::move(owner), seqNo, kSlots, kBuffers, false, "CHistogramDlg") {
    // Must come before the records below are sized from m_nBins.
    if (camera && camera->m_nHistogramBins > 0)
        m_nBins = camera->m_nHistogramBins;
    const std::vector<int> rois = SeriesROIs();
    for (int b = 0; b < kBuffers; ++b)
        for (std::size_t i = 0; i < rois.size(); ++i) {
            // The records lie buffer by buffer with four slots each: buffer 2, series 1 is at 4 *
            // 2 + 1 = 9.
            _histogram_info_& r = m_HistData[std::size_t(kSlots * b) + i];
            r.m_nId = rois[i];
            r.m_bActive = 1;
            r.m_nBins = m_nBins;
            r.m_counts.assign(std::size_t(m_nBins), 0);
            // One more edge than counts, because the last bin needs its upper end too.
            r.m_edges.assign(std::size_t(m_nBins) + 1, 0.0f);
        }
    for (std::size_t i = 0; i < rois.size(); ++i) {
        AddSeries(rois[i]);
        if (camera) {
            camera->AddHistogram(rois[i]);
            m_bRegistered[i] = true;
        }
    }
}

CHistogramDlg::~CHistogramDlg() = default;

bool CHistogramDlg::OnInitDialog() {
    const COLORREF text = SetUpWindow(50154, 0, m_nBins, kHistogram, false);

    // These are width templates rather than labels; GetYAxisLabel lengthens the second when a
    // label outgrows it.
    m_strXLabelWidth = QStringLiteral("1000");
    m_strYLabelWidth = QStringLiteral("100000");
    SetUpAxisTexts({
        {5, TemperatureTitle(), 20},
        {6, m_strXLabelWidth, 10, 5, 270},
        {7, CUtilManager::GetInstance().LoadLangString(50340), 20, -1, 270},
        {8, m_strYLabelWidth, 10, -1, 0, Qt::AlignRight},
    });
    SetUpHiddenLegend(text);
    return true;
}

void CHistogramDlg::CopySample(int buffer, int /*frameIndex*/) {
    for (int i = 0; i < m_nSeriesCount; ++i) {
        _histogram_info_& r = m_HistData[std::size_t(kSlots * buffer + i)];
        if (!r.m_bActive)
            continue;
        // A failed copy is zeroed, as the buffer is reused and would otherwise show an earlier
        // sample as the current one.
        if (!m_pCameraDataInfo || !m_pCameraDataInfo->CopyHistogram(r.m_nId, r.m_counts, r.m_edges)) {
            std::fill(r.m_counts.begin(), r.m_counts.end(), 0);
            std::fill(r.m_edges.begin(), r.m_edges.end(), 0.0f);
        }
    }
}

void CHistogramDlg::OnSeriesDeleted(int series) {
    const int roi = m_stSeries[std::size_t(series)].nROIIndex;
    // Switched off in all three buffers, so CopySample no longer asks the camera for an ROI whose
    // histogram is released below.
    for (auto& r : m_HistData)
        if (r.m_nId == roi)
            r.m_bActive = 0;
    if (m_bRegistered[std::size_t(series)] && m_pCameraDataInfo) {
        m_pCameraDataInfo->ReleaseHistogram(roi);
        m_bRegistered[std::size_t(series)] = false;
    }
}

void CHistogramDlg::OnClosing() {
    // Series deleted earlier have given up their registration in OnSeriesDeleted and are skipped
    // here.
    for (int i = 0; i < m_nSeriesCount; ++i)
        if (m_stSeries[std::size_t(i)].bShow && m_bRegistered[std::size_t(i)] && m_pCameraDataInfo) {
            m_pCameraDataInfo->ReleaseHistogram(m_stSeries[std::size_t(i)].nROIIndex);
            m_bRegistered[std::size_t(i)] = false;
        }
}

const _histogram_info_* CHistogramDlg::Current(int series) const {
    const int b = CurrentBuffer();
    if (b < 0 || series < 0 || series >= m_nSeriesCount)
        return nullptr;
    return &m_HistData[std::size_t(kSlots * b + series)];
}

void CHistogramDlg::GetSeriesYValues(int count, int series, float* out) {
    const _histogram_info_* r = Current(series);
    for (int k = 0; k < count; ++k)
        out[k] = r && k < int(r->m_counts.size()) ? float(std::uint32_t(r->m_counts[std::size_t(k)])) : 0.0f;
}

// Writes count + 1 edges, so `out` needs room for one more value than in GetSeriesYValues.
void CHistogramDlg::GetSeriesXValues(int count, int series, float* out) {
    const _histogram_info_* r = Current(series);
    for (int k = 0; k <= count; ++k)
        out[k] = r && k < int(r->m_edges.size()) ? r->m_edges[std::size_t(k)] : 0.0f;
}

bool CHistogramDlg::HasPoint(int series, int point) {
    return Current(series) && point >= 0 && point < m_nBins;
}

void CHistogramDlg::PrepareChartData(_chart_option_info_& option) {
    bool any = false;
    float xmin = 0, xmax = 0;
    for (int i = 0; i < m_nSeriesCount; ++i) {
        const _histogram_info_* r = Current(i);
        if (!m_stSeries[std::size_t(i)].bShow || !r || r->m_edges.empty())
            continue;
        // The first shown series sets the range and the others widen it: 20 to 30 and 25 to 40
        // give 20 to 40. Starting from the initial zeros instead would drag the axis to 0.
        const float lo = r->m_edges.front(), hi = r->m_edges.back();
        xmin = any ? std::min(xmin, lo) : lo;
        xmax = any ? std::max(xmax, hi) : hi;
        any = true;
    }
    // One temperature everywhere (a spot) has no width: the axis spans half a degree either side.
    DefinedRange(xmin, xmax);
    option.fXMin = xmin;
    option.fXMax = xmax;
    double tallest = 0;
    // DrawHistogramSeries and GetXAxisLabel derive the same cell count from m_nBins; if one of the
    // three changed alone, the bars and ticks would drift apart.
    const int cells = std::max(m_nBins - 1, 1);
    for (int i = 0; i < m_nSeriesCount; ++i) {
        // Cleared before the visibility test, so a hidden series keeps no runs from the drawing
        // before.
        m_runs[std::size_t(i)].clear();
        const _histogram_info_* r = Current(i);
        if (!m_stSeries[std::size_t(i)].bShow || !r)
            continue;
        m_runs[std::size_t(i)] = Rebin(r->m_counts.data(), r->m_edges.data(), m_nBins, xmin, xmax, cells);
        for (const Run& run : m_runs[std::size_t(i)])
            tallest = std::max(tallest, run.sum);
    }
    option.fYMin = 0;
    option.fYMax = tallest > 0 ? float(tallest) : 1.0f; // an empty histogram keeps a unit scale
}

void CHistogramDlg::DrawHistogramSeries(QPainter& p, int series) {
    const std::vector<Run>& runs = m_runs[std::size_t(series)];
    if (runs.empty())
        return;
    const QRectF plot = m_rcPlot;
    const int cells = std::max(m_nBins - 1, 1);
    const double cw = plot.width() / cells;
    const double ys = plot.height() / double(m_stOption.fYMax - m_stOption.fYMin);
    const _chart_series_style_& st = m_stOption.stSeries[std::size_t(series)];
    const QColor colour = ColorFromRef(st.crColor);
    auto point = [&](const Run& r) { return QPointF(plot.left() + r.cell * cw, plot.bottom() - r.sum * ys); };
    switch (st.nStyle) {
    case 0:
        for (const Run& r : runs) {
            // Inside the plot's border and at least a pixel wide: the half bars at the ends of the
            // axis would otherwise vanish under the border.
            double l = std::max(plot.left() + 1, plot.left() + r.cell * cw - cw / 2);
            double rr = std::min(plot.right() - 1, plot.left() + r.cell * cw + cw / 2);
            // With 255 cells on a plot 200 pixels wide a bar would be about 0.8 pixels. It is
            // widened to one, and at the right border its left side moves back so that the pixel
            // stays inside.
            if (rr - l < 1) {
                rr = std::min(l + 1, plot.right() - 1);
                l = rr - 1;
            }
            p.fillRect(QRectF(QPointF(l, point(r).y()), QPointF(rr, plot.bottom())), colour);
        }
        break;
    case 1:
        p.setPen(QPen(colour, double(st.fWidth)));
        // Starts at the second run, so a single run draws no line.
        for (std::size_t k = 1; k < runs.size(); ++k)
            p.drawLine(point(runs[k - 1]), point(runs[k]));
        break;
    case 2:
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (const Run& r : runs)
            p.drawEllipse(point(r), double(st.fWidth) / 2, double(st.fWidth) / 2);
        p.setBrush(Qt::NoBrush);
        break;
    default: break;
    }
}

void CHistogramDlg::GetXAxisLabel(QString& text, int i, int n, const QRectF& /*plot*/) {
    const int cells = std::max(m_nBins - 1, 1);
    // Rounds down to a whole cell: with 255 cells and n = 4, tick 1 falls on 63.75 and reads cell
    // 63, while tick 4 reads 255.
    const int k = n > 0 ? int(double(i) * cells / n) : 0;
    // The cells' own width, so the last tick reads the top of the range.
    const double t = double(m_stOption.fXMin) + k * (double(m_stOption.fXMax) - double(m_stOption.fXMin)) / cells;
    text = QString::asprintf("%.1f", t);
    if (i != n)
        return;
    FitXLabelTemplate(text);
}

void CHistogramDlg::GetYAxisLabel(QString& text, int i, int n, const QRectF& plot) {
    const double ymax = m_stOption.fYMax;
    if (i == 0) {
        text = QStringLiteral("0");
    } else if (i < n) {
        const double h = plot.height();
        const int hInt = int(h);
        // With height 200, n = 4 and ymax 1000, tick 1 reads 50 * 1 * 1000 / 200 = 250. A plot
        // less than a pixel high reads 0 instead of dividing by zero.
        text = QString::asprintf("%d", hInt > 0 ? int((h / n) * i * ymax / hInt) : 0);
    } else {
        text = QString::asprintf("%d", int(ymax));
    }
    // The top label decides the width. Seven digits against the six of "100000" lengthen the
    // template to eight characters, one more than the label.
    if (i == n && text.size() >= m_strYLabelWidth.size()) {
        while (m_strYLabelWidth.size() < text.size() + 1)
            m_strYLabelWidth += QLatin1Char('0');
        SetText(8, m_strYLabelWidth);
        SetTextAlign(8, Qt::AlignRight);
    }
}
