// Chart base of the chart windows: appearance model, text items, layout, off-screen drawing and the
// caption-row and time-bar mouse handling. The windows supply their data through the virtuals.
#pragma once

#include "framework/caption/CaptionImageButtons.h"
#include "framework/controls/ChartTextFormat.h"

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QPainter;
class QWidget;
struct _chart_series_info_;
struct _image_data_info_;

// One text item of a chart.
struct _chart_text_info_ {
    int nGap = 0;
    int nSize = 10;
    float fAngle = 0.0f;
    int bEllipsis = 0;
    int bVisible = 1;
    int bBold = 0;
    int bItalic = 0;
    int bUnderline = 0;
    int bRotated = 0;
    QString strText;
    QString strFace = QStringLiteral("Arial");
    COLORREF crColor = 0;
    Qt::Alignment align = Qt::AlignHCenter; // text alignment inside its box
    // The text format and layout: present once the chart's text engine is up.
    bool bFormat = false;
    bool bLayout = false;
    QFont font;
    QSizeF szText; // measured size of the laid-out text
    QSizeF szMax;  // the layout's maximum size
    QRectF rcText;
};

// Style of one series.
struct _chart_series_style_ {
    int nStyle = 0; // 0 bars, 1 line, 2 markers, 3 oscillogram
    COLORREF crColor = COLORREF(-1);
    int nROIIndex = -1;
    QString strName;
    float fWidth = 1.0f;
    int bShow = 0;
};

// The appearance model.
struct _chart_option_info_ {
    int bVertGrid = 1;
    int bHorzGrid = 1;
    // Items 1, 2, 3, 5, 7, 6, 8 in this order.
    std::array<_chart_text_info_, 7> stText{};
    std::vector<std::shared_ptr<_chart_text_info_>> vecLegend; // item 4
    int bShowLegend = 0;
    COLORREF crLegendFill = 0xD2D2D2;
    COLORREF crLegendLine = 0;
    COLORREF crLegendTitleFill = 0xD2D2D2;
    COLORREF crLegendTitleLine = 0;
    COLORREF crBack = 0xFFFFFF;
    COLORREF crVertGrid = 0;
    COLORREF crHorzGrid = 0;
    COLORREF crPlotBorder = 0;
    COLORREF crPlotBack = 0xDCDCDC;
    float fYMax = 0, fYMin = 0;
    float fXMax = 0, fXMin = 0;
    std::array<_chart_series_style_, 5> stSeries{};
    std::array<_chart_series_style_, 20> stROISeries{};

    _chart_option_info_();
};

// One series of a chart window.
struct _chart_series_info_ {
    int nROIIndex = -1;
    int nProfileID = -1;
    int bShow = 0;
};

class CChartHelper : public IChartTextTarget {
public:
    static constexpr int kCellCols = 1920;
    static constexpr int kCellRows = 1080;
    static constexpr int kMaxValues = 6000;
    enum Kind { kHistogram = 1, kProfile = 2, kOscilloscope = 3, kTimePlot = 4 };

    // `cellBuffers`: the oscillogram's two screen-sized buffers (only the oscilloscope draws one).
    explicit CChartHelper(bool cellBuffers = false);
    ~CChartHelper() override;
    CChartHelper(const CChartHelper&) = delete;
    CChartHelper& operator=(const CChartHelper&) = delete;

    // The window's callbacks, in the base's order.
    virtual void OnBtnClose() = 0;
    virtual void RepositionControls() {}
    virtual void GetXAxisLabel(QString& text, int i, int n, const QRectF& plot) = 0;
    virtual void GetYAxisLabel(QString& text, int i, int n, const QRectF& plot) = 0;
    virtual const float* GetSeriesBuffer(int /*series*/) { return nullptr; }
    virtual void GetSeriesYValues(int /*count*/, int /*series*/, float* /*out*/) {}
    virtual void GetSeriesXValues(int /*count*/, int /*series*/, float* /*out*/) {}
    virtual bool HasPoint(int series, int point) = 0;
    virtual void PrepareChartData(_chart_option_info_& option) = 0;
    virtual bool IsActive() { return true; }
    virtual int GetVisibleSampleCount() { return 0; }
    virtual int GetSampleCount() { return 0; }
    virtual void ShowVisibleSpan(float /*samples*/) {}
    virtual void SetFollowCheck(bool /*on*/) {}
    virtual void OnViewScrolled() {}
    // The oscillogram's ROI geometry of a series as sampled with its temperatures: bounding box
    // (image pixels, both ends included) and the mask word of each pixel (image-sized).
    struct SeriesGeometry {
        int kind = 2;
        int left = 0, top = 0, right = -1, bottom = -1;
        const std::uint32_t* mask = nullptr;
    };
    virtual bool GetSeriesGeometry(int /*series*/, SeriesGeometry& /*out*/) { return false; }

    // Set-up and layout.
    bool InitChart(int screenIndex, int seqNo, QWidget* wnd, int pointCount, const QRect& client, int seriesCount,
                   _chart_series_info_* series, int chartKind, bool timeBar);
    void SetSeries(int series, int roiIndex, int style, COLORREF colour, const QString& name);
    void AddLegendItem(std::shared_ptr<_chart_text_info_> item);
    void RecalcLayout();
    void OnSize(int width, int height);
    [[nodiscard]] QRectF GetPlotRect() const { return m_rcPlot; }
    [[nodiscard]] QRectF GetTrackRect() const { return m_rcTrack; }
    [[nodiscard]] QRectF GetThumbRect() const { return m_rcThumb; }

    // Text items 1-8 (item 4: legend label `series`, -1 every label).
    [[nodiscard]] _chart_text_info_* GetTextItem(int item, int series = 0);
    void SetText(int item, const QString& text, int series = 0);
    void SetTextColor(int item, COLORREF colour, int series) override;
    void SetTextBold(int item, int bold) override;
    void SetTextItalic(int item, int italic) override;
    void SetTextUnderline(int item, int underline) override;
    void SetTextSize(int item, int size, int series) override;
    void SetTextFontName(int item, const QString& face) override;
    void SetTextAngle(int item, float angle) override;
    void SetTextVisible(int item, bool visible);
    void SetTextAlign(int item, Qt::Alignment align);
    void SetTextGap(int item, int gap, int series = 0);

    // Drawing: into the off-screen image of the window's size, then shown with one draw.
    void CheckBitmapTarget();
    void Draw(QPainter& target);
    void DrawChart();
    [[nodiscard]] const QImage& BackBuffer() const { return m_backBuffer; }
    // A string the option panel paints, in its rectangle and font.
    struct PanelText {
        QRect rect;
        QString text;
        QFont font;
    };
    [[nodiscard]] std::vector<PanelText> PaintedPanelTexts() const;

    // Mouse (client coordinates); true when the chart took it.
    bool OnMouseMove(QPoint pt);
    bool OnLButtonDown(QPoint pt);
    bool OnLButtonUp(QPoint pt);
    bool OnCaptionMouseMove(QPoint pt) { return m_CaptionButtons.OnMouseMove(pt); }
    // The bottom of the title row, where the window's icon, title and caption buttons stand.
    [[nodiscard]] int TitleRowBottom() const;
    void OpenConfigDialog();

    // Model and layout, read and written by the configuration dialog and the windows.
    QImage m_hIcon;
    int m_nMarkerIndex = 0;
    int m_nChartScreen = -1, m_nChartSeq = -1;
    bool m_bChartLive = true; // the chart follows a live camera, not a recording
    int m_nPointCount = 0;
    int m_nImageWidth = 0, m_nImageHeight = 0;
    float m_fMargin = 10.0f;
    _chart_option_info_ m_stOption;
    QWidget* m_hChartWnd = nullptr;
    QRect m_rcClient;
    int m_nChartSeriesCount = 0;
    int m_bDarkTheme = 0;
    CCaptionImageButtons m_CaptionButtons;
    // The camera's image size when the window was set up; -1 without records.
    int m_nCameraWidth = -1, m_nCameraHeight = -1;
    QRectF m_rcTitle, m_rcSubtitle, m_rcLegendTitle, m_rcLegend, m_rcXTitle, m_rcYTitle, m_rcXLabels, m_rcYLabels,
        m_rcPlot;
    QRectF m_rcTrack, m_rcTrackBand, m_rcThumb, m_rcLeftHandle, m_rcRightHandle;
    bool m_bFollow = true;
    bool m_bTimeBar = false;
    bool m_bPanel = false;
    // The option panel's width and its painted labels' width: 150 and 60 at the least, wider where the
    // window's texts need it in the font used.
    int m_nPanelWidth = 150;
    int m_nPanelLabelWidth = 60;
    bool m_bHoverThumb = false, m_bHoverLeft = false, m_bHoverRight = false;
    bool m_bDragThumb = false, m_bDragLeft = false, m_bDragRight = false;
    float m_fGrabThumb = 0, m_fGrabLeft = 0, m_fGrabRight = 0;
    int m_nViewStart = 0, m_nViewEnd = 0;
    int m_nFrameMin = -1, m_nFrameMax = -1;
    std::unique_ptr<int[]> m_pCellROI;
    std::unique_ptr<std::uint32_t[]> m_pCellColor;
    _chart_series_info_* m_pChartSeries = nullptr;
    int m_nChartKind = -1;
    // Whether fonts can be made and texts measured (true after InitChart).
    bool m_bTextEngine = false;
    QFont m_defTextFormat;

    // The rotated box of a w x h text box turned by `degrees` (its width and height).
    [[nodiscard]] static QSizeF RotatedSize(QSizeF size, float degrees);
    // The axis tick count of a plot side (0 below 30 pixels).
    [[nodiscard]] static int TickCount(double side) { return side > 0 ? int(side / 30.0) : 0; }
    // The y range as drawn: a zero or reversed range widens by 0.5 around its value.
    static void DefinedRange(float& lo, float& hi);
    [[nodiscard]] static COLORREF RefOf(const QColor& c) {
        return COLORREF(c.red()) | (COLORREF(c.green()) << 8) | (COLORREF(c.blue()) << 16);
    }

protected:
    void CreateTextLayout(_chart_text_info_& item);
    void CreateTextFormat(_chart_text_info_& item);
    void DrawTextItem(QPainter& p, const _chart_text_info_& item, const QRectF& rect);
    void DrawSeries(QPainter& p);
    void DrawOscillogram(QPainter& p);
    void DrawTickLabel(QPainter& p, const _chart_text_info_& item, QPointF centre, const QString& label);
    void DrawXAxis(QPainter& p);
    void DrawYAxis(QPainter& p);
    void DrawLegendBoxes(QPainter& p);
    void DrawTimeBar(QPainter& p);
    void DrawOptionPanel(QPainter& p);
    [[nodiscard]] QRectF OptionPanelRect() const;
    void DrawMarkerLine(QPainter& p);
    [[nodiscard]] QSizeF ItemSize(const _chart_text_info_& item) const;
    // Histogram windows draw their own re-binned series (style 0-2 on chart kind 1).
    virtual void DrawHistogramSeries(QPainter& /*p*/, int /*series*/) {}
    void Capture(bool on);

    QImage m_backBuffer;
    std::vector<float> m_yValues, m_xValues;

private:
    [[nodiscard]] _chart_text_info_* Fixed(int item);
    template <class Fn>
    void ForItem(int item, int series, Fn fn);
};
