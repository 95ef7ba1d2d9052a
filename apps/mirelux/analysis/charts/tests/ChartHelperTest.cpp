// Chart base: layout rectangles, text setters, grid and the drawing of degenerate charts.
#include "analysis/charts/ChartHelper.h"
#include "framework/camoption/CameraOptionInfo.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <set>

QT_BEGIN_NAMESPACE
void PrintTo(const QRectF& r, std::ostream* os) {
    *os << "(" << r.left() << ", " << r.top() << ")-(" << r.right() << ", " << r.bottom() << ")";
}
QT_END_NAMESPACE

namespace {

// A chart whose data the test sets: one series of `points` values.
class TestChart : public CChartHelper {
public:
    explicit TestChart(bool cells = false) : CChartHelper(cells) {}
    void OnBtnClose() override { ++closes; }
    void GetXAxisLabel(QString& text, int i, int n, const QRectF&) override {
        text = QString::number(i);
        ticks = n;
    }
    void GetYAxisLabel(QString& text, int i, int, const QRectF&) override { text = QString::number(i); }
    void GetSeriesYValues(int count, int, float* out) override {
        for (int k = 0; k < count; ++k)
            out[k] = k < int(y.size()) ? y[std::size_t(k)] : 0.0f;
    }
    void GetSeriesXValues(int count, int, float* out) override {
        for (int k = 0; k <= count; ++k)
            out[k] = float(k);
    }
    bool HasPoint(int, int point) override { return point < int(y.size()); }
    void PrepareChartData(_chart_option_info_& o) override {
        o.fYMin = yMin;
        o.fYMax = yMax;
        o.fXMin = xMin;
        o.fXMax = xMax;
    }
    const float* GetSeriesBuffer(int) override { return temp.empty() ? nullptr : temp.data(); }
    bool GetSeriesGeometry(int, SeriesGeometry& g) override {
        if (mask.empty())
            return false;
        g = geometry;
        g.mask = mask.data();
        return true;
    }

    std::vector<float> y;
    float yMin = 0, yMax = 10, xMin = 0, xMax = 10;
    int ticks = -1;
    int closes = 0;
    std::vector<float> temp;
    std::vector<std::uint32_t> mask;
    SeriesGeometry geometry;
};

QRectF R(double l, double t, double r, double b) {
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// The layout without a text engine: every visible item takes its default size (title 30,
// subtitle 50, x bands 20, y bands 50), so the rectangles are exact.
struct LayoutCase {
    const char* name;
    int kind;
    bool timeBar;
    bool subtitle;
    bool legend;
    QRectF plot;
    QRectF xLabels;
    QRectF yTitle;
    QRectF legendBox;
    QRectF track;
};

} // namespace

TEST(ChartHelper, LayoutOf550x400MatchesHandComputedRectangles) {
    const QRectF none;
    const LayoutCase cases[] = {
        // W = (10, 30)-(540, 390); subtitle 60 + m; x bands 30 each; y bands 60 each; the empty
        // legend and 10 more leave the plot 23 px inside W (the x bands took its edge before the 10).
        {"plain", 1, false, true, false, R(140, 100, 517, 330), R(140, 330, 527, 360), R(10, 100, 70, 330), none, none},
        // A hidden subtitle still moves the plot by m + 10.
        {"no subtitle", 1, false, false, false, R(140, 50, 517, 330), R(140, 330, 527, 360), R(10, 50, 70, 330), none,
         none},
        // The legend (no layouts: 25 px wide) stands 3 px inside W, centred on the plot's height.
        {"legend", 1, false, true, true, R(140, 100, 502, 330), R(140, 330, 502, 360), R(10, 100, 70, 330),
         R(512, 217.5, 537, 217.5), none},
        // The option panel takes 150 px from the plot and the x bands.
        {"panel", 2, false, true, false, R(140, 100, 367, 330), R(140, 330, 377, 360), R(10, 100, 70, 330), none, none},
        // The panel's legend stands 160 px in, the plot gives up m more.
        {"panel legend", 2, false, true, true, R(140, 100, 342, 330), R(140, 330, 342, 360), R(10, 100, 70, 330),
         R(352, 217.5, 377, 217.5), none},
        // The time bar's 20 px band below the plot; its track 5 to 15 px under the plot.
        {"time bar", 4, true, true, false, R(140, 100, 367, 310), R(140, 330, 377, 360), R(10, 100, 70, 310), none,
         R(140, 315, 367, 325)},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestChart chart;
        _chart_series_info_ series{3, -1, 1};
        chart.m_pChartSeries = &series;
        chart.m_nChartSeriesCount = 1;
        chart.m_nChartKind = c.kind;
        chart.m_bPanel = c.kind == 2 || c.kind == 4;
        chart.m_bTimeBar = c.timeBar;
        chart.m_rcClient = QRect(0, 0, 550, 400);
        auto label = std::make_shared<_chart_text_info_>();
        label->nGap = 5;
        chart.AddLegendItem(label);
        chart.m_stOption.bShowLegend = c.legend ? 1 : 0;
        chart.GetTextItem(2)->bVisible = c.subtitle ? 1 : 0;
        chart.RecalcLayout();
        EXPECT_EQ(chart.m_rcTitle, R(10, 30, 460, 70));
        EXPECT_EQ(chart.m_rcPlot, c.plot);
        EXPECT_EQ(chart.m_rcXLabels, c.xLabels);
        EXPECT_EQ(chart.m_rcYTitle, c.yTitle);
        EXPECT_EQ(chart.m_rcLegend, c.legendBox);
        EXPECT_EQ(chart.GetTrackRect(), c.track);
        if (c.timeBar) {
            EXPECT_EQ(chart.m_rcTrackBand, R(140, 315, 367, 335));
        }
    }
}

TEST(ChartHelper, TextSettersKeepTheirRules) {
    TestChart chart;
    chart.InitChart(0, 0, nullptr, 10, QRect(0, 0, 550, 400), 2, nullptr, 1, false);
    chart.SetTextAngle(5, 450);
    EXPECT_EQ(chart.GetTextItem(5)->fAngle, 90.0f);
    chart.SetTextAngle(5, 720);
    EXPECT_EQ(chart.GetTextItem(5)->fAngle, 360.0f); // one subtraction only
    EXPECT_EQ(chart.GetTextItem(5)->bRotated, 1);
    chart.SetTextAngle(5, 0);
    EXPECT_EQ(chart.GetTextItem(5)->bRotated, 0);

    // A legend label keeps its series' name: an empty text brings back the last one given.
    for (int i = 0; i < 2; ++i)
        chart.AddLegendItem(std::make_shared<_chart_text_info_>());
    chart.SetSeries(1, 7, 0, 0xFF, QStringLiteral("Oven"));
    chart.SetText(4, QString(), 1);
    EXPECT_EQ(chart.GetTextItem(4, 1)->strText, QStringLiteral("Oven"));
    chart.SetText(4, QStringLiteral("Door"), 1);
    chart.SetText(4, QString(), 1);
    EXPECT_EQ(chart.GetTextItem(4, 1)->strText, QStringLiteral("Door"));
    EXPECT_EQ(chart.m_stOption.stROISeries[7].strName, QStringLiteral("Oven"));

    // Items outside 1-8 and labels that do not exist are ignored.
    chart.SetText(9, QStringLiteral("x"));
    chart.SetText(4, QStringLiteral("x"), 5);
    chart.SetTextVisible(0, false);
    EXPECT_EQ(chart.GetTextItem(4, 5), nullptr);
    EXPECT_EQ(chart.GetTextItem(0), nullptr);

    // Every label and the legend flag follow item 4's visibility.
    chart.SetTextVisible(4, true);
    EXPECT_EQ(chart.m_stOption.bShowLegend, 1);
    EXPECT_EQ(chart.GetTextItem(4, 0)->bVisible, 1);
    EXPECT_EQ(chart.GetTextItem(4, 1)->bVisible, 1);
    // Sizes measured by the text engine follow the size setter.
    const double small = chart.GetTextItem(5)->szText.height();
    chart.SetTextSize(5, 40, 0);
    EXPECT_GT(chart.GetTextItem(5)->szText.height(), small);
}

TEST(ChartHelper, RotatedBoxOfAQuarterTurnSwapsTheSides) {
    const QSizeF turned = CChartHelper::RotatedSize(QSizeF(40, 10), 270);
    EXPECT_NEAR(turned.width(), 10, 1e-3);
    EXPECT_NEAR(turned.height(), 40, 1e-3);
    const QSizeF half = CChartHelper::RotatedSize(QSizeF(10, 10), 45);
    EXPECT_NEAR(half.width(), 14.142, 1e-2);
}

namespace {

// Columns of the plot (inside its border) holding a pixel of `colour` blended at half opacity over white.
std::set<int> GridColumns(const QImage& img, const QRectF& plot) {
    std::set<int> cols;
    for (int x = int(plot.left()) + 1; x < int(plot.right()); ++x)
        for (int y = int(plot.top()) + 1; y < int(plot.bottom()); ++y) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() == 255 && c.green() < 200 && c.blue() < 200) {
                cols.insert(x);
                break;
            }
        }
    return cols;
}

void DrawOnce(TestChart& chart, QSize size) {
    chart.OnSize(size.width(), size.height());
    chart.CheckBitmapTarget();
    QImage target(size, QImage::Format_RGB32);
    QPainter p(&target);
    chart.Draw(p);
}

} // namespace

TEST(ChartHelper, A299PixelPlotHasGridLinesAtItsEightInnerTicksOnly) {
    TestChart chart;
    _chart_series_info_ series{1, -1, 0};
    chart.InitChart(0, 0, nullptr, 10, QRect(0, 0, 352, 300), 1, &series, 3, false);
    for (int item : {2, 5, 6, 7, 8})
        chart.SetTextVisible(item, false);
    chart.m_stOption.crPlotBack = 0xFFFFFF;
    chart.m_stOption.crVertGrid = 0x0000FF; // red
    chart.m_stOption.bHorzGrid = 0;
    DrawOnce(chart, QSize(352, 300));
    ASSERT_EQ(chart.GetPlotRect().width(), 299.0);
    EXPECT_EQ(GridColumns(chart.BackBuffer(), chart.GetPlotRect()).size(), 8u);

    // Switching the grid off removes the lines, not the labels.
    chart.SetTextVisible(6, true);
    chart.m_stOption.bVertGrid = 0;
    DrawOnce(chart, QSize(352, 300));
    EXPECT_TRUE(GridColumns(chart.BackBuffer(), chart.GetPlotRect()).empty());
    EXPECT_EQ(chart.ticks, int(chart.GetPlotRect().width() / 30));
}

// Ranges and sizes that would divide by zero: each draws a defined picture (a plot under 30 px
// has no ticks; a zero y or x range is widened by 0.5 around its value; no points or one point
// draw at the plot's left edge; an oscillogram without columns draws nothing, a zero temperature
// range puts every pixel in the middle row).
TEST(ChartHelper, DegenerateRangesAndSizesDrawDefinedPictures) {
    struct Case {
        const char* name;
        QSize client;
        int points;
        float yMin, yMax, xMin, xMax;
        int style;
        bool bare; // without the y-axis bands
    };
    const Case cases[] = {
        {"plot under 30 px", QSize(70, 150), 10, 0, 10, 0, 10, 1, true},
        {"no points", QSize(550, 400), 0, 0, 10, 0, 10, 0, false},
        {"one point", QSize(550, 400), 1, 0, 10, 0, 10, 1, false},
        {"zero y range", QSize(550, 400), 10, 5, 5, 0, 10, 0, false},
        {"zero x range", QSize(550, 400), 10, 0, 10, 3, 3, 2, false},
        {"oscillogram, zero range", QSize(550, 400), 10, 20, 20, 0, 10, 3, false},
        {"oscillogram, no columns", QSize(550, 400), 10, 0, 10, 0, 10, 3, false},
        {"oscillogram, tall and narrow", QSize(60, 1900), 10, 0, 10, 0, 10, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestChart chart(true);
        _chart_series_info_ series{2, -1, 1};
        chart.InitChart(0, 0, nullptr, c.points, QRect(QPoint(0, 0), c.client), 1, &series, 3, false);
        chart.SetSeries(0, 2, c.style, 0x00FF00, QStringLiteral("Line 1"));
        if (c.bare) {
            chart.SetTextVisible(7, false);
            chart.SetTextVisible(8, false);
        }
        chart.y.assign(std::size_t(std::max(c.points, 0)), 5.0f);
        chart.yMin = c.yMin;
        chart.yMax = c.yMax;
        chart.xMin = c.xMin;
        chart.xMax = c.xMax;
        chart.m_nImageWidth = 64;
        chart.m_nImageHeight = 48;
        if (c.style == 3 && std::string(c.name) != "oscillogram, no columns") {
            // A rectangle over the whole image, temperatures far above the range: the top row.
            chart.temp.assign(64 * 48, 1000.0f);
            chart.mask.assign(64 * 48, 1u << 2);
            chart.geometry.left = -5; // a ROI moved since its sample: reaches past the image
            chart.geometry.right = 70;
            chart.geometry.top = 0;
            chart.geometry.bottom = 60;
        }
        DrawOnce(chart, c.client);
        const QImage& img = chart.BackBuffer();
        ASSERT_FALSE(img.isNull());
        if (c.style == 3 && std::string(c.name) == "oscillogram, zero range") {
            // The top row of cells lit in the series colour, the bottom of the plot empty.
            const QRectF plot = chart.GetPlotRect();
            const QColor top = img.pixelColor(int(plot.center().x()), int(plot.top()) + 2);
            EXPECT_GT(top.green(), 200);
            EXPECT_LT(top.red(), 60);
            EXPECT_EQ(img.pixelColor(int(plot.center().x()), int(plot.bottom()) - 2), QColor(220, 220, 220));
        }
    }
}

TEST(ChartHelper, CaptionButtonsOpenNothingWithoutResourcesAndCloseTheWindow) {
    TestChart chart;
    chart.InitChart(0, 0, nullptr, 10, QRect(0, 0, 550, 400), 0, nullptr, 1, false);
    ASSERT_EQ(chart.m_CaptionButtons.GetCount(), 2);
    const auto close = chart.m_CaptionButtons.GetButton(1);
    const auto config = chart.m_CaptionButtons.GetButton(0);
    // Right-aligned, 36 x 28, 5 apart.
    EXPECT_EQ(close->m_rect.right() + 1, 548);
    EXPECT_EQ(close->m_rect.left() - (config->m_rect.right() + 1), 5);
    EXPECT_EQ(close->m_rect.height(), 28);
    const QPoint at(close->m_rect.center().x(), 10);
    chart.OnCaptionMouseMove(at);
    EXPECT_TRUE(chart.OnLButtonDown(at));
    EXPECT_TRUE(chart.OnLButtonUp(at));
    EXPECT_EQ(chart.closes, 1);
    EXPECT_FALSE(chart.OnLButtonDown(QPoint(200, 200)));
}

namespace {

// A time plot's bar over `total` samples: the window shows `visible` of them.
class TimeChart : public TestChart {
public:
    int GetSampleCount() override { return total; }
    int GetVisibleSampleCount() override { return m_nViewEnd - m_nViewStart + 1; }
    void SetFollowCheck(bool on) override { follow = on ? 1 : 0; }
    int total = 20000;
    int follow = -1;
};

} // namespace

TEST(ChartHelper, TimeBarDragsKeepTheirBounds) {
    struct Case {
        const char* name;
        int screen;
        int grab; // 0 thumb, 1 left handle, 2 right handle
        int toX;
        int start, end;
        int follow;
    };
    // Track 140..367 (227 px) over 20000 samples; the view starts at 10000..10999.
    const Case cases[] = {
        {"live thumb far right", 0, 0, 2000, 19000, 19999, 0},
        {"live thumb far left", 0, 0, -2000, 0, 999, 0},
        {"live left handle far left: 5000 wide", 0, 1, -2000, 6000, 10999, -1},
        {"live right handle far right: 5000 wide", 0, 2, 2000, 10000, 14999, 0},
        {"player thumb far left stops at the first frame", 1000, 0, -2000, 100, 1099, 0},
        {"player right handle stops at the last frame", 1000, 2, 2000, 10000, 15000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimeChart chart;
        chart.InitChart(c.screen, 0, nullptr, 10, QRect(0, 0, 550, 400), 0, nullptr, 4, true);
        chart.m_bChartLive = c.screen < kPlayerSlotBase; // a chart window takes it from its camera data object
        chart.m_nFrameMin = 100;
        chart.m_nFrameMax = 15000;
        chart.m_nViewStart = 10000;
        chart.m_nViewEnd = 10999;
        chart.m_rcThumb.setLeft(250);
        chart.m_rcThumb.setRight(260);
        DrawOnce(chart, QSize(550, 400)); // places the handles
        const QRectF part = c.grab == 0   ? chart.GetThumbRect()
                            : c.grab == 1 ? chart.m_rcLeftHandle
                                          : chart.m_rcRightHandle;
        const QPoint from = part.center().toPoint();
        chart.OnMouseMove(from);
        ASSERT_TRUE(chart.OnLButtonDown(from));
        chart.OnMouseMove(QPoint(c.toX, from.y()));
        EXPECT_TRUE(chart.OnLButtonUp(QPoint(c.toX, from.y())));
        EXPECT_EQ(chart.m_nViewStart, c.start);
        EXPECT_EQ(chart.m_nViewEnd, c.end);
        EXPECT_EQ(chart.follow, c.follow); // the thumb and the right handle end following
    }
}
