// Oscilloscope window: every pixel temperature of up to four ROIs against the pixel's column inside
// the ROI, each ROI in its colour, renewed with every frame.
#pragma once

#include "model/camdata/ImageDataInfo.h"
#include "analysis/charts/ChartDlgBase.h"

#include <array>
#include <atomic>
#include <vector>

class COscilloscopeDlg : public CChartDlgBase {
public:
    static constexpr int kSlots = 4;
    static constexpr int kBuffers = 3;

    // One series in one sample buffer: the frame's temperatures with the ROI's geometry of the same
    // frame, so a drawing never mixes a frame with a ROI moved since.
    struct OscValue {
        int nROIIndex = -1;
        int bShow = 0;
        std::vector<float> pValues; // width x height, image row order
        float fMin = 0, fMax = 0;
        int nKind = 2;
        _rect_ rcBound{0, 0, -1, -1};
        std::vector<std::uint32_t> mask; // the ROI mask words, valid inside rcBound
    };

    COscilloscopeDlg(int screenIndex, CCameraDataInfo* camera, CVantorROI* roiSet, platform::ui::WindowHandle owner,
                     int seqNo);
    ~COscilloscopeDlg() override;

    bool OnInitDialog() override;

    // Chart base callbacks.
    void GetXAxisLabel(QString& text, int i, int n, const QRectF& plot) override;
    void GetYAxisLabel(QString& text, int i, int n, const QRectF& plot) override;
    const float* GetSeriesBuffer(int series) override;
    bool GetSeriesGeometry(int series, SeriesGeometry& out) override;
    bool HasPoint(int /*series*/, int /*point*/) override { return true; }
    void PrepareChartData(_chart_option_info_& option) override;

    // The sample record of buffer b, series j, and the widest ROI the feed found for it (tests).
    [[nodiscard]] const OscValue& Record(int buffer, int series) const {
        return m_OscData[std::size_t(kSlots * buffer + series)];
    }
    [[nodiscard]] int MaxROIWidth(int buffer) const { return m_nMaxROIWidth[std::size_t(buffer)]; }
    [[nodiscard]] const QString& XLabelTemplate() const { return m_strXLabelWidth; }
    [[nodiscard]] const QString& YLabelTemplate() const { return m_strYLabelWidth; }

protected:
    void CopySample(int buffer, int frameIndex) override;
    // The sample itself, under the frame lock held shared.
    void CopySampleLocked(CCameraDataInfo& cam, int buffer);
    void OnSeriesDeleted(int series) override;

private:
    [[nodiscard]] const OscValue* Current(int series) const;
    [[nodiscard]] int CurrentWidth() const;

    int m_nPixelCount = 0;
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    std::array<OscValue, kSlots * kBuffers> m_OscData;
    // The widest shown ROI of each buffer: written by the feed with the buffer, read by the paint.
    std::array<int, kBuffers> m_nMaxROIWidth{};
    // Whether a series is copied: changed on the window's thread, read by the feed.
    std::array<std::atomic<int>, kSlots> m_bSeriesShown{};
};
