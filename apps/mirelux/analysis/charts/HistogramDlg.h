// Histogram window: the temperature histograms of up to four ROIs of a screen, brought onto one
// temperature axis and drawn as bars, a line or markers.
#pragma once

#include "model/camdata/ImageDataInfo.h"
#include "analysis/charts/ChartDlgBase.h"

#include <array>
#include <utility>
#include <vector>

class CHistogramDlg : public CChartDlgBase {
public:
    static constexpr int kSlots = 4;
    static constexpr int kBuffers = 3;

    // One value of the re-binning: the summed counts of the bins that fall into one common cell.
    struct Run {
        int cell = 0;
        double sum = 0;
    };
    // Re-bins `bins` counts with their edges onto the common axis of `cells` cells over [xmin, xmax].
    static std::vector<Run> Rebin(const std::int32_t* counts, const float* edges, int bins, float xmin, float xmax,
                                  int cells);

    CHistogramDlg(int screenIndex, CCameraDataInfo* camera, CVantorROI* roiSet, platform::ui::WindowHandle owner,
                  int seqNo);
    ~CHistogramDlg() override;

    bool OnInitDialog() override;

    // Chart base callbacks.
    void GetXAxisLabel(QString& text, int i, int n, const QRectF& plot) override;
    void GetYAxisLabel(QString& text, int i, int n, const QRectF& plot) override;
    void GetSeriesYValues(int count, int series, float* out) override;
    void GetSeriesXValues(int count, int series, float* out) override;
    bool HasPoint(int series, int point) override;
    void PrepareChartData(_chart_option_info_& option) override;

    // The sample record of buffer b, series i (tests).
    [[nodiscard]] const _histogram_info_& Record(int buffer, int series) const {
        return m_HistData[std::size_t(kSlots * buffer + series)];
    }

protected:
    void CopySample(int buffer, int frameIndex) override;
    void OnSeriesDeleted(int series) override;
    void OnClosing() override;
    void DrawHistogramSeries(QPainter& p, int series) override;

private:
    [[nodiscard]] const _histogram_info_* Current(int series) const;

    int m_nBins = 256;
    std::array<_histogram_info_, kSlots * kBuffers> m_HistData;
    std::array<bool, kSlots> m_bRegistered{};
    std::array<std::vector<Run>, kSlots> m_runs; // of the drawing in progress
};
