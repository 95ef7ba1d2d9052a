// Profile plot window: one statistic of every column or row of a ROI along the ROI. One ROI shows its
// five statistics (switched on and off by the statistic buttons), two to four ROIs one line each.
#pragma once

#include "model/camdata/ImageDataInfo.h"
#include "analysis/charts/ChartDlgBase.h"

#include <array>
#include <atomic>

class QComboBox;
class QPushButton;

class CProfilePlotDlg : public CChartDlgBase {
public:
    static constexpr int kSlots = 5;
    static constexpr int kBuffers = 3;
    // The statistic buttons' control ids are kFirstButton + statistic.
    static constexpr int kFirstButton = 5002;

    CProfilePlotDlg(int screenIndex, CCameraDataInfo* camera, CVantorROI* roiSet, platform::ui::WindowHandle owner,
                    int seqNo);
    ~CProfilePlotDlg() override;

    bool OnInitDialog() override;

    // Chart base callbacks.
    void RepositionControls() override;
    void GetXAxisLabel(QString& text, int i, int n, const QRectF& plot) override;
    void GetYAxisLabel(QString& text, int i, int n, const QRectF& plot) override;
    void GetSeriesYValues(int count, int series, float* out) override;
    void GetSeriesXValues(int count, int series, float* out) override;
    bool HasPoint(int series, int point) override;
    void PrepareChartData(_chart_option_info_& option) override;

    void OnROIChanged(int roiIndex) override;

    // Control handlers: statistic button `statistic` clicked (it has toggled itself), ROI box and
    // direction box changed.
    void OnStatisticClicked(int statistic);
    void OnROISelChange(int index);
    void OnDirectionSelChange(int direction);

    [[nodiscard]] bool IsSingleROI() const { return m_bSingleROI != 0; }
    // The sample record of buffer b, line j (tests).
    [[nodiscard]] const _profile_info_& Record(int buffer, int line) const {
        return m_ProfData[std::size_t(kSlots * buffer + line)];
    }
    // The longest shown line of buffer b as its feed found it.
    [[nodiscard]] int Longest(int buffer) const { return m_nLongest[std::size_t(buffer)]; }

protected:
    void CopySample(int buffer, int frameIndex) override;
    void OnSeriesDeleted(int series) override;
    void OnClosing() override;
    void resizeEvent(QResizeEvent* ev) override;
    void mouseMoveEvent(QMouseEvent* ev) override;
    void mousePressEvent(QMouseEvent* ev) override;

private:
    [[nodiscard]] const _profile_info_* Current(int series) const;
    [[nodiscard]] QString LineLabel(int line) const;
    // Makes inactive every camera profile record `match` accepts, under the camera's profile lock.
    template <class Match>
    void DeactivateProfiles(Match match);
    void PlaceControls();
    void SetControlsVisible(bool visible);

    int m_bSingleROI = 1;
    int m_nSeriesSlots = kSlots;
    std::array<_profile_info_, kSlots * kBuffers> m_ProfData;
    // The longest shown line of each buffer, written by the feed with the buffer and read by the paint.
    std::array<int, kBuffers> m_nLongest{};
    // Whether a line is copied: changed on the window's thread, read by the feed, which hands it on
    // to the buffer it fills.
    std::array<std::atomic<int>, kSlots> m_bLineShown{};
    QComboBox* m_cmbProfileROI = nullptr;
    QComboBox* m_cmbDirection = nullptr;
    std::array<QPushButton*, kSlots> m_btnStatistic{};
    bool m_bPlotPressed = false; // a left press on the plot, not taken, whose drag moves the window
    QPointF m_ptPlotPress;
};
