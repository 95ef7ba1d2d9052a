/*
 * Cuts a window's client area into title, axis, legend, plot, track and panel rectangles and
 * paints a chart into them through an off-screen image. The text setters change an item, measure
 * it again where its size depends on the change, and rerun RecalcLayout, whose rectangles all the
 * drawing code reads. InitChart has to come first, because measuring, resizing and drawing do
 * nothing until it sets m_bTextEngine. For a paint, CheckBitmapTarget must have made the image
 * before Draw has DrawChart fill it and copies it to the target. Sample values are asked for anew
 * in each paint, between the plot's background and its axes.
 */
#include "analysis/charts/ChartHelper.h"

#include "model/camdata/ImageDataInfo.h"

#include "common/DebugTrace.h"
#include "framework/util/UtilManager.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Takes edges, not a size. Nothing is normalised, so a right edge left of the left one gives a
// negative width, which the drawing code has to test for.
QRectF Ltrb(double l, double t, double r, double b) {
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// a / b, 0 where the division has no finite result.
double SafeDiv(double a, double b) {
    // Reached with a single point, where DrawSeries sets the column size to 0: every sample then
    // lands in column 0.
    if (b == 0.0)
        return 0.0;
    const double q = a / b;
    // Overflow and NaN operands end up here. The caller turns the result into an int, which is
    // undefined for a non-finite double.
    return std::isfinite(q) ? q : 0.0;
}

// Half transparent, because the grid is drawn after the series and must let them show through.
QColor Grid(COLORREF c) {
    QColor q = ColorFromRef(c);
    q.setAlphaF(0.5);
    return q;
}

// The dash pattern counts in pen widths, so a width of 1 gives 3 pixels on and 3 off. The flat cap
// keeps those lengths; a square or round cap would extend each dash into its gap.
QPen DashPen(const QColor& c, double width) {
    QPen pen(c, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::BevelJoin);
    pen.setDashPattern({3, 3});
    return pen;
}

} // namespace

// Gives the fixed text items their defaults. The slots follow the order of the size table, not the
// item numbers, and Fixed holds the matching map; the two must change together.
_chart_option_info_::_chart_option_info_() {
    // Items 1, 2, 3, 5, 7, 6, 8: size, visible, ellipsis.
    static constexpr int kSize[7] = {13, 30, 15, 15, 15, 11, 11};
    const COLORREF text = CChartHelper::RefOf(QApplication::palette().color(QPalette::ButtonText));
    for (std::size_t i = 0; i < stText.size(); ++i) {
        stText[i].nSize = kSize[i];
        // Slot 2 is item 3, the legend's title, which stays hidden until SetTextVisible(3, true).
        stText[i].bVisible = i == 2 ? 0 : 1;
        // Slots 0 and 1, items 1 and 2, are cut with an ellipsis when their band is too narrow;
        // the others keep their full width.
        stText[i].bEllipsis = i < 2 ? 1 : 0;
        stText[i].crColor = text;
    }
}

// The value buffers are allocated once here and refilled for each series at each paint, which is
// why DrawSeries caps its point count at kMaxValues.
CChartHelper::CChartHelper(bool cellBuffers) : m_yValues(kMaxValues + 1), m_xValues(kMaxValues + 1) {
    // Only DrawOscillogram uses the cell buffers, and it draws nothing without them. A window that
    // gives a series style 3 therefore has to ask for them here.
    if (cellBuffers) {
        m_pCellROI = std::make_unique<int[]>(std::size_t(kCellCols) * kCellRows);
        m_pCellColor = std::make_unique<std::uint32_t[]>(std::size_t(kCellCols) * kCellRows);
    }
    m_defTextFormat = CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 11, 400);
}

CChartHelper::~CChartHelper() {
    const char* fn = "CChartHelper::~CChartHelper";
    DebugTrace("[ %d ] [ %d ] [ %s ] Start.", m_nChartScreen, m_nChartSeq, fn);
    m_pCellROI.reset();
    m_pCellColor.reset();
    DebugTrace("[ %d ] [ %d ] [ %s ] End.", m_nChartScreen, m_nChartSeq, fn);
}

// Maps an item number to its slot: 1, 2, 3 to 0, 1, 2, then 5 to 3, 7 to 4, 6 to 5 and 8 to 6.
// Item 4 has no slot, since it stands for the list of legend labels, and gives null like any
// number outside 1 to 8.
_chart_text_info_* CChartHelper::Fixed(int item) {
    static constexpr int kSlot[9] = {-1, 0, 1, 2, -1, 3, 5, 4, 6};
    if (item < 1 || item > 8 || kSlot[item] < 0)
        return nullptr;
    return &m_stOption.stText[std::size_t(kSlot[item])];
}

// The series index matters for item 4 only. A negative index or one past the labels added so far
// gives null, so callers must test the result.
_chart_text_info_* CChartHelper::GetTextItem(int item, int series) {
    if (item != 4)
        return Fixed(item);
    if (series < 0 || series >= int(m_stOption.vecLegend.size()))
        return nullptr;
    return m_stOption.vecLegend[std::size_t(series)].get();
}

// Runs fn on the item or, for item 4 with a negative series, on every legend label. An unknown
// item or label is skipped silently, so the setters built on this need no test of their own.
template <class Fn>
void CChartHelper::ForItem(int item, int series, Fn fn) {
    if (item == 4) {
        if (series < 0) {
            for (auto& label : m_stOption.vecLegend)
                fn(*label);
        } else if (auto* label = GetTextItem(4, series)) {
            fn(*label);
        }
        return;
    }
    if (auto* t = Fixed(item))
        fn(*t);
}

// Replaces the whole font with one of weight 400. Bold, italic and underline survive only as
// flags, which CreateTextLayout puts back, so a layout should follow before the item is painted.
void CChartHelper::CreateTextFormat(_chart_text_info_& item) {
    item.bFormat = false;
    if (!m_bTextEngine)
        return;
    item.font = CUtilManager::D2DSetTextFormat(item.strFace, float(item.nSize), 400);
    item.bFormat = true;
}

// Rebuilds the font from the item's fields and measures the text. A cleared bLayout makes
// DrawTextItem skip the item and RecalcLayout fall back to default sizes.
void CChartHelper::CreateTextLayout(_chart_text_info_& item) {
    item.bLayout = false;
    if (!m_bTextEngine)
        return;
    if (!item.bFormat)
        CreateTextFormat(item);
    item.font.setFamily(item.strFace);
    // QFont accepts only pixel sizes above 0, so 0 and negative sizes become 1.
    item.font.setPixelSize(std::max(item.nSize, 1));
    item.font.setWeight(item.bBold ? QFont::Bold : QFont::Normal);
    item.font.setItalic(item.bItalic != 0);
    item.font.setUnderline(item.bUnderline != 0);
    const QFontMetricsF fm(item.font);
    double w = fm.horizontalAdvance(item.strText);
    // A maximum width of 0 means no band has been assigned yet and sets no limit. Otherwise a
    // 200-pixel text in a 120-pixel band measures 120. The full advance is taken afresh each time,
    // so a widened window gives the text its room back.
    if (item.bEllipsis && item.szMax.width() > 0)
        w = std::min(w, item.szMax.width());
    item.szText = QSizeF(w, fm.height());
    item.bLayout = true;
}

// Size of the upright box around a text turned about its corner. A 100 x 20 text at 90 degrees has
// x corners 0, 0, -20, -20 and y corners 0, 100, 0, 100, which gives 20 x 100.
QSizeF CChartHelper::RotatedSize(QSizeF size, float degrees) {
    const double a = double(degrees) * 3.1415927 / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    // The axis-aligned box of the four turned corners.
    const double xs[4] = {0, size.width() * c, -size.height() * s, size.width() * c - size.height() * s};
    const double ys[4] = {0, size.width() * s, size.height() * c, size.width() * s + size.height() * c};
    const auto [x0, x1] = std::minmax_element(std::begin(xs), std::end(xs));
    const auto [y0, y1] = std::minmax_element(std::begin(ys), std::end(ys));
    return {*x1 - *x0, *y1 - *y0};
}

// An item without a layout has an empty size. szText itself stays unrotated, since the painter
// turns the text, and only the space reserved for it uses the turned box.
QSizeF CChartHelper::ItemSize(const _chart_text_info_& item) const {
    if (!item.bLayout)
        return {};
    return item.bRotated ? RotatedSize(item.szText, item.fAngle) : item.szText;
}

// Turns unusable bounds into a range the scales can divide by. A NaN or infinite bound gives 0 to
// 1. Equal or reversed bounds give a range of 1 centred on lo: 5 and 5 become 4.5 to 5.5, and 8
// and 3 become 7.5 to 8.5.
void CChartHelper::DefinedRange(float& lo, float& hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        lo = 0;
        hi = 1;
    }
    if (hi <= lo) {
        const float mid = lo;
        lo = mid - 0.5f;
        hi = mid + 0.5f;
    }
}

// Binds the chart to its window and series and makes the first layout. The series array is kept as
// a pointer, not copied, so it must hold seriesCount entries and stay at the same address; a
// vector that grows afterwards would leave the pointer dangling. Without a window the
// application's palette is used and no repaint is requested.
bool CChartHelper::InitChart(int screenIndex, int seqNo, QWidget* wnd, int pointCount, const QRect& client,
                             int seriesCount, _chart_series_info_* series, int chartKind, bool timeBar) {
    m_nChartScreen = screenIndex;
    m_nChartSeq = seqNo;
    m_nPointCount = pointCount;
    m_hChartWnd = wnd;
    m_nChartSeriesCount = seriesCount;
    m_pChartSeries = series;
    m_nChartKind = chartKind;
    m_bTimeBar = timeBar;
    // These two kinds keep a strip for the option panel on the right, which RecalcLayout takes off
    // the plot.
    m_bPanel = chartKind == kProfile || chartKind == kTimePlot;
    m_rcClient = client;
    // Must be set before the loop below, because CreateTextFormat and CreateTextLayout return at
    // once while it is false.
    m_bTextEngine = true;
    const QPalette pal = wnd ? wnd->palette() : QApplication::palette();
    m_bDarkTheme = pal.color(QPalette::Window).lightness() < 128;
    m_stOption.crBack = RefOf(pal.color(QPalette::Window));
    for (auto& item : m_stOption.stText) {
        CreateTextFormat(item);
        CreateTextLayout(item);
    }
    m_CaptionButtons.Create(2, client.width(), 0, QSize(36, 28), 5);
    // The image number depends on the theme and steps by 10 per button: 3010 and 3020 on a light
    // window, 4010 and 4020 on a dark one.
    for (int i = 0; i < 2; ++i)
        m_CaptionButtons.LoadImages(i, unsigned((m_bDarkTheme ? 4010 : 3010) + 10 * i));
    // Needs the client rectangle, the panel and time bar flags, the series and the measured texts,
    // so it follows all of them.
    RecalcLayout();
    // A negative camera width leaves the image size as it was. DrawOscillogram uses that size to
    // index the mask and the temperatures.
    if (m_nCameraWidth >= 0) {
        m_nImageWidth = m_nCameraWidth;
        m_nImageHeight = m_nCameraHeight;
    }
    m_defTextFormat = CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 11, 400);
    return true;
}

// Writes the same style to two tables: one by series position, read for lines, bars, dots and
// swatches, and one by ROI index, read by DrawOscillogram for its cells. A ROI index outside the
// second table updates the first alone; a series outside the first changes nothing.
void CChartHelper::SetSeries(int series, int roiIndex, int style, COLORREF colour, const QString& name) {
    if (series < 0 || series >= int(m_stOption.stSeries.size()))
        return;
    auto apply = [&](_chart_series_style_& s) {
        s.nStyle = style;
        s.crColor = colour;
        s.nROIIndex = roiIndex;
        s.strName = name;
        s.bShow = 1;
    };
    apply(m_stOption.stSeries[std::size_t(series)]);
    if (roiIndex >= 0 && roiIndex < int(m_stOption.stROISeries.size()))
        apply(m_stOption.stROISeries[std::size_t(roiIndex)]);
}

// Labels are matched to series by position, so they must be added in series order. The label gets
// its font here but is not measured; a later SetText or SetTextSize does that, or RecalcLayout for
// a label with an ellipsis.
void CChartHelper::AddLegendItem(std::shared_ptr<_chart_text_info_> item) {
    if (!item)
        return;
    CreateTextFormat(*item);
    m_stOption.vecLegend.push_back(std::move(item));
}

// For item 4 a series must be given: with a negative one GetTextItem finds no label and nothing
// changes.
void CChartHelper::SetText(int item, const QString& text, int series) {
    _chart_text_info_* t = GetTextItem(item, series);
    if (!t)
        return;
    // A label past the end of the style table has no series name to share and takes the text as it
    // is.
    if (item == 4 && series < int(m_stOption.stSeries.size())) {
        // The label keeps the series' name: an empty text brings that name back.
        QString& name = m_stOption.stSeries[std::size_t(series)].strName;
        if (text.isEmpty())
            t->strText = name;
        else
            name = t->strText = text;
    } else {
        t->strText = text;
    }
    // The order counts: the font is made first, the text measured with it, and the bands are then
    // cut from the measured sizes.
    CreateTextFormat(*t);
    CreateTextLayout(*t);
    RecalcLayout();
}

// Changes no size, so neither a layout nor a repaint is requested; the colour shows at the next
// paint.
void CChartHelper::SetTextColor(int item, COLORREF colour, int series) {
    ForItem(item, series, [&](_chart_text_info_& t) { t.crColor = colour; });
}

void CChartHelper::SetTextBold(int item, int bold) {
    ForItem(item, -1, [&](_chart_text_info_& t) {
        // Flag and font change together. The flag is what lasts, because the next CreateTextFormat
        // replaces the font and CreateTextLayout restores the weight from the flag.
        t.bBold = bold ? 1 : 0;
        t.font.setWeight(t.bBold ? QFont::Bold : QFont::Normal);
    });
}

void CChartHelper::SetTextItalic(int item, int italic) {
    ForItem(item, -1, [&](_chart_text_info_& t) {
        t.bItalic = italic ? 1 : 0;
        t.font.setItalic(t.bItalic != 0);
    });
}

void CChartHelper::SetTextUnderline(int item, int underline) {
    ForItem(item, -1, [&](_chart_text_info_& t) {
        t.bUnderline = underline ? 1 : 0;
        t.font.setUnderline(t.bUnderline != 0);
    });
}

void CChartHelper::SetTextSize(int item, int size, int series) {
    // For item 4 a negative series means all labels and passes even when there are none. Any other
    // item or label that does not exist ends here, without a new layout.
    if (!GetTextItem(item, series < 0 ? 0 : series) && !(item == 4 && series < 0))
        return;
    ForItem(item, series, [&](_chart_text_info_& t) {
        t.nSize = size;
        CreateTextFormat(t);
        CreateTextLayout(t);
    });
    RecalcLayout();
}

void CChartHelper::SetTextFontName(int item, const QString& face) {
    if (!Fixed(item) && item != 4)
        return;
    ForItem(item, -1, [&](_chart_text_info_& t) {
        t.strFace = face;
        CreateTextFormat(t);
        CreateTextLayout(t);
    });
    RecalcLayout();
}

void CChartHelper::SetTextAngle(int item, float angle) {
    if (!Fixed(item) && item != 4)
        return;
    if (angle >= 360.0f)
        angle -= 360.0f; // once only: 720 stays a full turn
    // 450 degrees becomes 90. 360 becomes 0 and leaves the item unrotated, with its alignment and
    // ellipsis in force, while 720 ends at 360 and is drawn as rotated text, centred and never
    // cut.
    ForItem(item, -1, [&](_chart_text_info_& t) {
        t.fAngle = angle;
        t.bRotated = angle != 0.0f ? 1 : 0;
    });
    RecalcLayout();
}

// For item 4 both switches are needed: DrawLegendBoxes depends on bShowLegend, while DrawTextItem
// looks at each label's own flag. A label added later keeps the flag it came with.
void CChartHelper::SetTextVisible(int item, bool visible) {
    if (item == 4) {
        m_stOption.bShowLegend = visible ? 1 : 0;
        for (auto& label : m_stOption.vecLegend)
            label->bVisible = visible ? 1 : 0;
    } else if (auto* t = Fixed(item)) {
        t->bVisible = visible ? 1 : 0;
    } else {
        return;
    }
    RecalcLayout();
}

void CChartHelper::SetTextAlign(int item, Qt::Alignment align) {
    ForItem(item, -1, [&](_chart_text_info_& t) { t.align = align; });
}

// A legend gap enters the box sizes at the next RecalcLayout, which this does not start. The gap
// of item 6 is read directly when the X labels are painted.
void CChartHelper::SetTextGap(int item, int gap, int series) {
    ForItem(item, series, [&](_chart_text_info_& t) { t.nGap = gap; });
}

// Cuts the client area from the outside in: subtitle at the top, X bands at the bottom, Y bands at
// the left, legend and panel at the right, and the plot gets the rest. The bands are then trimmed
// to the plot's final edges. It runs after every change of size, text or visibility and ends by
// asking for a repaint.
void CChartHelper::RecalcLayout() {
    const double m = m_fMargin;
    double wl = m_rcClient.left() + m, wt = m_rcClient.top() + 3 * m;
    double wr = m_rcClient.left() + m_rcClient.width() - m, wb = m_rcClient.top() + m_rcClient.height() - m;
    // Hidden items must leave null rectangles: they count as width and height 0 in the sums below,
    // and the trimming steps skip them.
    m_rcTitle = m_rcSubtitle = m_rcLegendTitle = m_rcLegend = m_rcXTitle = m_rcYTitle = m_rcXLabels = m_rcYLabels =
        m_rcPlot = QRectF();
    m_rcTrack = m_rcTrackBand = QRectF();

    _chart_text_info_& t1 = *Fixed(1);
    _chart_text_info_& t2 = *Fixed(2);
    _chart_text_info_& t3 = *Fixed(3);
    _chart_text_info_& t5 = *Fixed(5);
    _chart_text_info_& t6 = *Fixed(6);
    _chart_text_info_& t7 = *Fixed(7);
    _chart_text_info_& t8 = *Fixed(8);
    // The second argument is the size assumed for a visible item that has not been measured yet.
    auto height = [&](const _chart_text_info_& t, double none) { return t.bLayout ? ItemSize(t).height() : none; };
    auto width = [&](const _chart_text_info_& t, double none) { return t.bLayout ? ItemSize(t).width() : none; };
    // Keeps the unrotated size of the item's text. For items 6 and 8 DrawTickLabel uses it as the
    // box of each tick label.
    auto ownBox = [&](_chart_text_info_& t) { t.rcText = QRectF(QPointF(0, 0), t.bLayout ? t.szText : QSizeF()); };

    // Does not move wt down: the title lies in the caption row above the content, and DrawChart
    // takes only the size of this rectangle.
    if (t1.bVisible)
        m_rcTitle = Ltrb(wl, wt, wr - 80, wt + height(t1, 30) + m);
    if (t2.bVisible) {
        const double h = height(t2, 50) + m;
        ownBox(t2);
        m_rcSubtitle = Ltrb(wl, wt, wr, wt + h);
        wt += h + m;
    } else {
        wt += m + 10;
    }
    if (m_bTimeBar) {
        m_rcTrackBand = Ltrb(wl, wb - 20, wr, wb);
        m_rcTrack = Ltrb(wl, wb - 10, wr, wb);
    }
    if (t5.bVisible || t6.bVisible) {
        const double h5 = t5.bVisible ? height(t5, 20) + m : 0;
        const double h6 = t6.bVisible ? height(t6, 20) + m : 0;
        if (t5.bVisible)
            ownBox(t5);
        if (t6.bVisible)
            ownBox(t6);
        // Labels lie above the title. With wb 400, h5 25 and h6 20 the labels take 355 to 375 and
        // the title 375 to 400. A hidden one has height 0 and leaves its space to the other.
        m_rcXLabels = Ltrb(wl, wb - h5 - h6, wr, wb - h5);
        m_rcXTitle = Ltrb(wl, wb - h5, wr, wb);
    }
    if (t7.bVisible || t8.bVisible) {
        const double w7 = t7.bVisible ? width(t7, 50) + m : 0;
        const double w8 = t8.bVisible ? width(t8, 50) + m : 0;
        if (t7.bVisible)
            ownBox(t7);
        if (t8.bVisible)
            ownBox(t8);
        // The title takes the outer strip and the labels the one next to the plot; a hidden title
        // lets the labels move to the left edge.
        m_rcYLabels = Ltrb(wl + w7, wt, wl + w7 + w8, wb);
        m_rcYTitle = Ltrb(wl, wt, wl + w7, wb);
    }
    const double p160 = m_bPanel ? m_nPanelWidth + 10 : 0;
    std::vector<_chart_text_info_*> counted;
    if (m_stOption.bShowLegend || t3.bVisible) {
        double labelW = 0, rowH = 0, w3 = 0, h3 = 0;
        // Series and labels share an index, so the loop stops at the shorter list. Hidden series
        // take no row, and the rows below them move up.
        for (int i = 0; i < m_nChartSeriesCount && m_pChartSeries && i < int(m_stOption.vecLegend.size()); ++i) {
            if (!m_pChartSeries[i].bShow)
                continue;
            _chart_text_info_& label = *m_stOption.vecLegend[std::size_t(i)];
            counted.push_back(&label);
            const double p = 3.0 * label.nGap;
            if (label.bVisible && label.bLayout) {
                labelW = std::max(labelW, p + ItemSize(label).width());
                // One row height serves all rows, that of the last visible label, while the width
                // is the largest found.
                rowH = p + ItemSize(label).height();
            }
        }
        if (t3.bVisible && t3.bLayout) {
            w3 = 3.0 * t3.nGap + ItemSize(t3).width();
            h3 = 3.0 * t3.nGap + ItemSize(t3).height();
        }
        // The 25 pixels make room for the colour swatch. With a gap of 5, a 60-pixel label gives
        // 15 + 60 + 25 = 100; its text starts at 31, which leaves 69 pixels for it.
        const double boxW = std::max(labelW + 25, w3);
        const double right = wr - 3 - p160;
        const auto k = double(counted.size());
        const double g0 = m_stOption.vecLegend.empty() ? 0 : m_stOption.vecLegend.front()->nGap;
        const double cy = wt + (wb - (m_rcXTitle.height() + m_rcXLabels.height()) - wt) / 2;
        // Half the height of title, gap and rows with 3 pixels between rows, centred between wt
        // and the X bands. Three rows of 30 with a gap of 5 and no title give (90 + 5 + 6) / 2 =
        // 50.5; the rows then run from cy - 45.5 to cy + 50.5, a height of 96.
        const double half = (k * rowH + h3 + g0 + 3 * (k - 1)) / 2;
        const double top0 = cy - half;
        m_rcLegend = Ltrb(right - boxW, g0 + h3 + top0, right, cy + half);
        for (std::size_t j = 0; j < counted.size(); ++j) {
            const double jj = double(j);
            // Row j starts j * (rowH + 3) below the legend's top: with 30-pixel rows, row 1 covers
            // 33 to 63. The 31 pixels on the left hold the swatch.
            counted[j]->rcText = Ltrb(m_rcLegend.left() + 31, m_rcLegend.top() + jj * rowH + 3 * jj, m_rcLegend.right(),
                                      m_rcLegend.top() + (jj + 1) * rowH + 3 * jj);
        }
        if (t3.bVisible)
            m_rcLegendTitle = Ltrb(wr - 6 - boxW - p160, top0 - 3, wr - p160, top0 + h3 + 3);
    }
    const bool legendShown = m_stOption.bShowLegend || t3.bVisible;
    const double legendW = std::max(m_rcLegend.width() + 3, m_rcLegendTitle.width());
    const double extra = legendShown && m_bPanel ? m : 0;
    const double tb = m_bTimeBar ? m_rcTrackBand.height() : 0;
    m_rcPlot = Ltrb(wl + m_rcYTitle.width() + m_rcYLabels.width() + m, wt, wr - (m + legendW + extra),
                    wb - (m_rcXTitle.height() + m_rcXLabels.height() + tb));
    // The null test keeps a hidden band hidden; setting its edges would give it a width and make
    // it count as present.
    auto setLR = [&](QRectF& r) {
        if (!r.isNull()) {
            r.setLeft(m_rcPlot.left());
            r.setRight(m_rcPlot.right());
        }
    };
    auto setBottom = [&](QRectF& r) {
        if (!r.isNull())
            r.setBottom(m_rcPlot.bottom());
    };
    setLR(m_rcXLabels);
    setLR(m_rcXTitle);
    setBottom(m_rcYLabels);
    setBottom(m_rcYTitle);
    if (m_bTimeBar) {
        // The plot was shortened by the 20-pixel band, so the 10-pixel track fits between plot and
        // X labels. moveTop keeps the heights.
        m_rcTrack.moveTop(m_rcPlot.bottom() + 5);
        m_rcTrackBand.moveTop(m_rcPlot.bottom() + 5);
    }
    if (m_bPanel) {
        // The legend already allowed for the panel through p160; these four still reach across it
        // and lose its width here. The track follows further down, when it takes its edges from
        // the plot.
        for (QRectF* r : {&m_rcSubtitle, &m_rcXTitle, &m_rcPlot, &m_rcXLabels})
            if (!r->isNull() || r == &m_rcPlot)
                r->setRight(r->right() - m_nPanelWidth);
    }
    // Runs once the bands are final. An item with an ellipsis is measured again, because its width
    // may now be limited by the band.
    auto maxSize = [&](_chart_text_info_& t, const QRectF& r) {
        t.szMax = r.size();
        if (t.bEllipsis)
            CreateTextLayout(t);
    };
    maxSize(t2, m_rcSubtitle);
    maxSize(t5, m_rcXTitle);
    maxSize(t6, m_rcXLabels);
    maxSize(t7, m_rcYTitle);
    maxSize(t8, m_rcYLabels);
    maxSize(t3, m_rcLegendTitle);
    for (auto* label : counted)
        maxSize(*label, label->rcText);
    t1.szMax = m_rcTitle.size();
    if (t1.bEllipsis)
        CreateTextLayout(t1);
    if (!legendShown)
        m_rcPlot.setRight(m_rcPlot.right() - 10);
    if (m_bTimeBar) {
        m_rcTrack.setLeft(m_rcPlot.left());
        m_rcTrack.setRight(m_rcPlot.right());
        m_rcTrackBand.setLeft(m_rcPlot.left());
        m_rcTrackBand.setRight(m_rcPlot.right());
        // Only top and bottom are set: the thumb's left and right edges keep their values through
        // a layout.
        m_rcThumb.setTop(m_rcTrack.top());
        m_rcThumb.setBottom(m_rcTrack.bottom());
    }
    if (m_hChartWnd)
        m_hChartWnd->update();
}

// A resize before InitChart is ignored. The image is not touched here; CheckBitmapTarget replaces
// it when the sizes differ.
void CChartHelper::OnSize(int width, int height) {
    if (!m_bTextEngine)
        return;
    m_rcClient = QRect(0, 0, width, height);
    RecalcLayout();
    m_CaptionButtons.Layout(width);
}

// ---------------------------------------------------------------- drawing

void CChartHelper::CheckBitmapTarget() {
    if (!m_bTextEngine)
        return;
    const QSize size = m_rcClient.size();
    // The image is reused while the size stays the same. A new one has undefined contents, which
    // is harmless because DrawChart fills it completely first. A client area of zero size gives a
    // null image, and Draw then returns.
    if (m_backBuffer.size() != size && size.isValid())
        m_backBuffer = QImage(size, QImage::Format_RGB32);
}

void CChartHelper::Draw(QPainter& target) {
    if (!m_bTextEngine || m_backBuffer.isNull())
        return;
    DrawChart();
    target.fillRect(m_rcClient, ColorFromRef(m_stOption.crBack));
    target.drawImage(m_rcClient.topLeft(), m_backBuffer);
}

void CChartHelper::DrawTextItem(QPainter& p, const _chart_text_info_& item, const QRectF& rect) {
    if (!item.bVisible || !item.bLayout)
        return;
    p.save();
    p.setFont(item.font);
    p.setPen(ColorFromRef(item.crColor));
    // The box is at least as large as the measured text, so a band that is too small does not clip
    // it.
    const QSizeF box(std::max(rect.width(), item.szText.width()), std::max(rect.height(), item.szText.height()));
    // Rotated text is centred on the band and turned about that centre; its alignment and ellipsis
    // are ignored.
    if (item.bRotated) {
        p.translate(rect.center());
        p.rotate(item.fAngle);
        const QRectF r(QPointF(-item.szText.width() / 2, -item.szText.height() / 2), item.szText);
        p.drawText(r, Qt::AlignCenter, item.strText);
    } else {
        QString text = item.strText;
        if (item.bEllipsis)
            text = QFontMetricsF(item.font).elidedText(text, Qt::ElideRight, box.width());
        p.drawText(QRectF(rect.topLeft(), box), int(item.align | Qt::AlignVCenter), text);
    }
    p.restore();
}

// Later steps cover earlier ones: plot background, series, grid and labels, then the borders and
// finally the marker line. The order is needed to keep the plot's edge and the marker visible over
// the data.
void CChartHelper::DrawChart() {
    if (m_backBuffer.isNull())
        return;
    QPainter p(&m_backBuffer);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(m_backBuffer.rect(), ColorFromRef(m_stOption.crBack));
    if (!m_hIcon.isNull())
        p.drawImage(QRectF(5, 7, 18, 18), m_hIcon);
    if (const _chart_text_info_& t1 = *Fixed(1); t1.bVisible && t1.bLayout) {
        p.save();
        p.setFont(t1.font);
        p.setPen(ColorFromRef(t1.crColor));
        const QString text = QFontMetricsF(t1.font).elidedText(t1.strText, Qt::ElideRight, m_rcTitle.width());
        // The position is fixed, clear of the icon that covers x 5 to 23; only width and height
        // come from the layout.
        p.drawText(QRectF(30, 3, m_rcTitle.width(), m_rcTitle.height()), int(t1.align | Qt::AlignTop), text);
        p.restore();
    }
    for (const auto& b : m_CaptionButtons.Buttons())
        if (!b->CurrentImage().isNull())
            p.drawImage(b->m_rect, b->CurrentImage());
    DrawTextItem(p, *Fixed(2), m_rcSubtitle);
    DrawTextItem(p, *Fixed(5), m_rcXTitle);
    DrawTextItem(p, *Fixed(7), m_rcYTitle);
    if (m_stOption.bShowLegend)
        DrawLegendBoxes(p);
    for (int i = 0; i < m_nChartSeriesCount && m_pChartSeries; ++i)
        if (m_pChartSeries[i].bShow && i < int(m_stOption.vecLegend.size()))
            DrawTextItem(p, *m_stOption.vecLegend[std::size_t(i)], m_stOption.vecLegend[std::size_t(i)]->rcText);
    DrawTextItem(p, *Fixed(3), m_rcLegendTitle);
    p.fillRect(m_rcPlot, ColorFromRef(m_stOption.crPlotBack));
    DrawSeries(p);
    DrawXAxis(p);
    DrawYAxis(p);
    if (m_bTimeBar)
        DrawTimeBar(p);
    if (m_bPanel)
        DrawOptionPanel(p);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(IsActive() ? QColor(62, 123, 188) : QColor(130, 130, 130), 1));
    p.drawRect(QRectF(1, 1, m_backBuffer.width() - 2, m_backBuffer.height() - 2));
    p.setPen(QPen(ColorFromRef(m_stOption.crPlotBorder), 1));
    p.drawRect(m_rcPlot);
    DrawMarkerLine(p);
}

void CChartHelper::DrawSeries(QPainter& p) {
    // Cleared before PrepareChartData, so the range of the previous paint cannot carry over. If
    // both stay 0, DefinedRange makes it -0.5 to 0.5.
    m_stOption.fYMax = m_stOption.fYMin = 0;
    PrepareChartData(m_stOption);
    // The first series decides for the whole chart: with style 3 all series are drawn as cells and
    // the point code below is not reached.
    if (m_stOption.stSeries[0].nStyle == 3) {
        DrawOscillogram(p);
        return;
    }
    if (!m_pChartSeries || m_rcPlot.width() <= 0 || m_rcPlot.height() <= 0)
        return;
    const int n = std::min(m_nPointCount, kMaxValues);
    float lo = m_stOption.fYMin, hi = m_stOption.fYMax;
    DefinedRange(lo, hi);
    const double ys = m_rcPlot.height() / double(hi - lo);
    const double xs = n > 1 ? m_rcPlot.width() / double(n - 1) : m_rcPlot.width();
    // Width of one column in X units. With 101 points over X 0 to 200 a column is 2 units; on a
    // 500-pixel plot xs is 5, so the value 50 falls in column 25, 125 pixels from the left.
    const double cell = n > 1 ? double(m_stOption.fXMax - m_stOption.fXMin) / double(n - 1) : 0.0;
    p.save();
    p.setClipRect(m_rcPlot);
    for (int i = 0; i < m_nChartSeriesCount; ++i) {
        if (!m_pChartSeries[i].bShow)
            continue;
        // Series from the fifth on share the last style entry; DrawLegendBoxes picks its swatch
        // colour the same way.
        const _chart_series_style_& st = m_stOption.stSeries[std::size_t(std::min(i, 4))];
        if (m_nChartKind == kHistogram) {
            DrawHistogramSeries(p, i);
            continue;
        }
        if (n <= 0)
            continue;
        // Both buffers are shared by all series and overwritten here, so yOf and cOf hold for the
        // current series only.
        GetSeriesYValues(n, i, m_yValues.data());
        GetSeriesXValues(n, i, m_xValues.data());
        const QColor colour = ColorFromRef(st.crColor);
        auto yOf = [&](int k) { return m_rcPlot.bottom() - double(m_yValues[std::size_t(k)] - lo) * ys; };
        auto cOf = [&](int k) { return int(SafeDiv(double(m_xValues[std::size_t(k)] - m_stOption.fXMin), cell)); };
        if (st.nStyle == 1) {
            p.setPen(QPen(colour, double(st.fWidth), Qt::SolidLine));
            QPointF prev;
            // The line ends at the first index without a point; later ones are not looked at, even
            // if they have values.
            for (int k = 0; k < n && HasPoint(i, k); ++k) {
                const int c = cOf(k);
                const QPointF pt(m_rcPlot.left() + c * xs, yOf(k));
                if (k == 0) {
                    prev = pt;
                    continue;
                }
                // A later point with the minimum value in column 0 would pull the line back to the
                // plot's lower left corner. It is skipped, and prev stays at the last point drawn.
                if (m_yValues[std::size_t(k)] == m_stOption.fYMin && c == 0)
                    continue;
                p.drawLine(prev, pt);
                prev = pt;
            }
        } else if (st.nStyle == 0) {
            for (int k = 0; k < n && HasPoint(i, k); ++k) {
                // Bars are centred on their index, not on the X value: with xs 10, bar 3 covers 25
                // to 35. The first loses its left half at the plot's edge, and the last is
                // stretched to the right edge.
                double l = m_rcPlot.left() + k * xs - xs / 2, r = l + xs;
                l = std::max(l, m_rcPlot.left());
                if (k == n - 1)
                    r = m_rcPlot.right();
                p.fillRect(Ltrb(l, yOf(k), r, m_rcPlot.bottom()), colour);
            }
        } else if (st.nStyle == 2) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            // The style's width is the dot's diameter here, not a pen width.
            const double d = st.fWidth;
            for (int k = 0; k < n && HasPoint(i, k); ++k)
                p.drawEllipse(QPointF(m_rcPlot.left() + cOf(k) * xs, yOf(k)), d / 2, d / 2);
            p.setBrush(Qt::NoBrush);
        }
    }
    p.restore();
}

// Plots every pixel of the shown ROIs into a grid of cells: the column is the pixel's distance
// from its ROI's left edge, the row its temperature with the highest on top. Each cell remembers
// one ROI, and the grid is then coloured and stretched over the plot.
void CChartHelper::DrawOscillogram(QPainter& p) {
    if (!m_pCellROI || !m_pCellColor || !m_pChartSeries || m_rcPlot.width() < 1 || m_rcPlot.height() < 1)
        return;
    int cols = 0;
    std::vector<std::pair<int, SeriesGeometry>> shown;
    for (int i = 0; i < m_nChartSeriesCount; ++i) {
        SeriesGeometry g;
        if (!m_pChartSeries[i].bShow || !GetSeriesGeometry(i, g))
            continue;
        // The widest ROI sets the column count. Kinds 0 and 5 count as 1 and 3 columns whatever
        // their rectangle says.
        const int w = g.kind == 0 ? 1 : g.kind == 5 ? 3 : g.right - g.left + 1;
        cols = std::max(cols, w);
        shown.emplace_back(i, g);
    }
    cols = std::min(cols, kCellCols);
    if (cols <= 0)
        return;
    float lo = m_stOption.fYMin, hi = m_stOption.fYMax;
    DefinedRange(lo, hi);
    // Rows so that a cell is square on screen, held inside the cell buffers.
    int rows = int(std::ceil(m_rcPlot.height() / (m_rcPlot.width() / cols)));
    rows = std::clamp(rows, 1, std::min(kCellRows, kCellCols * kCellRows / cols));
    const std::size_t cells = std::size_t(rows) * std::size_t(cols);
    // -1 marks a cell without an owner, which later gets the plot's background colour.
    std::fill_n(m_pCellROI.get(), std::size_t(kCellCols) * kCellRows, -1);
    std::fill_n(m_pCellColor.get(), std::size_t(kCellCols) * kCellRows, 0u);
    const double step = double(hi - lo) / rows;
    for (const auto& [i, g] : shown) {
        const float* temp = GetSeriesBuffer(i);
        const int roi = m_pChartSeries[i].nROIIndex;
        if (!temp || !g.mask || m_nImageWidth <= 0 || m_nImageHeight <= 0)
            continue;
        // The mask holds one bit per ROI, so overlapping ROIs can share a pixel. An index outside
        // the table gives 0, which matches no pixel.
        const std::uint32_t bit = roi >= 0 && roi < kRoiCount ? 1u << roi : 0u;
        // A ROI may reach past the image; it is cut to the image here so that the mask and
        // temperature index stays inside.
        const int x0 = std::max(g.left, 0), x1 = std::min(g.right, m_nImageWidth - 1);
        const int y0 = std::max(g.top, 0), y1 = std::min(g.bottom, m_nImageHeight - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const std::size_t at = std::size_t(y) * std::size_t(m_nImageWidth) + std::size_t(x);
                if (!(g.mask[at] & bit))
                    continue;
                const double t = temp[at];
                // With 20 to 40 over 10 rows the step is 2, and 25 gives 10 - ceil(2.5) = row 7.
                // The minimum needs its own case, as the formula would give row 10, one past the
                // end. The clamp puts values outside the range on the edge rows.
                int row = t == lo ? rows - 1 : t == hi ? 0 : rows - int(std::ceil((t - lo) / step));
                row = std::clamp(row, 0, rows - 1);
                const int col = x - g.left;
                if (col < 0 || col >= cols)
                    continue;
                // Rows are packed by the current column count, not by kCellCols. Where series meet
                // in a cell, the later one wins.
                m_pCellROI[std::size_t(row) * std::size_t(cols) + std::size_t(col)] = roi;
            }
    }
    for (std::size_t c = 0; c < cells; ++c) {
        const int owner = m_pCellROI[c];
        const COLORREF ref = owner >= 0 && owner < kRoiCount ? m_stOption.stROISeries[std::size_t(owner)].crColor
                                                             : m_stOption.crPlotBack;
        const QColor q = ColorFromRef(ref);
        m_pCellColor[c] =
            0x01000000u | (std::uint32_t(q.red()) << 16) | (std::uint32_t(q.green()) << 8) | std::uint32_t(q.blue());
    }
    // The image only wraps the colour buffer, so that buffer must stay alive and unchanged until
    // the drawing below is done. Its line length of cols * 4 bytes matches the packed rows.
    const QImage bitmap(reinterpret_cast<const uchar*>(m_pCellColor.get()), cols, rows, cols * 4, QImage::Format_RGB32);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(m_rcPlot, bitmap);
    p.restore();
}

// The item's own text is not drawn; it only served as the width sample that RecalcLayout measured.
void CChartHelper::DrawTickLabel(QPainter& p, const _chart_text_info_& item, QPointF centre, const QString& label) {
    // A box of the width sample's size centred on the tick, turned with the item.
    const QSizeF box = item.rcText.size();
    p.save();
    p.setFont(item.font);
    p.setPen(ColorFromRef(item.crColor));
    p.translate(centre);
    if (item.bRotated)
        p.rotate(item.fAngle);
    // A label longer than the sample is still shown whole, since clipping is off.
    p.drawText(QRectF(QPointF(-box.width() / 2, -box.height() / 2), box),
               int(item.align | Qt::AlignVCenter) | Qt::TextDontClip, label);
    p.restore();
}

void CChartHelper::DrawXAxis(QPainter& p) {
    const int n = TickCount(m_rcPlot.width());
    if (n == 0)
        return; // a plot under 30 pixels has no ticks to place
    const double step = m_rcPlot.width() / n;
    const _chart_text_info_& t6 = *Fixed(6);
    // n intervals have n + 1 labels, both ends included, while grid lines are drawn at the inner
    // ticks only, as the plot's border marks the ends.
    for (int i = 0; i <= n; ++i) {
        const double x = m_rcPlot.left() + i * step;
        if (i > 0 && i < n && m_stOption.bVertGrid) {
            p.setPen(DashPen(Grid(m_stOption.crVertGrid), 1));
            p.drawLine(QPointF(x, m_rcPlot.top()), QPointF(x, m_rcPlot.bottom()));
        }
        if (t6.bVisible) {
            QString label;
            GetXAxisLabel(label, i, n, m_rcPlot);
            DrawTickLabel(p, t6, QPointF(x, m_rcXLabels.center().y() + t6.nGap), label);
        }
    }
}

void CChartHelper::DrawYAxis(QPainter& p) {
    const int n = TickCount(m_rcPlot.height());
    if (n == 0)
        return;
    const double step = m_rcPlot.height() / n;
    const _chart_text_info_& t8 = *Fixed(8);
    for (int i = 0; i <= n; ++i) {
        const double y = m_rcPlot.top() + i * step;
        if (i > 0 && i < n && m_stOption.bHorzGrid) {
            p.setPen(DashPen(Grid(m_stOption.crHorzGrid), 1));
            p.drawLine(QPointF(m_rcPlot.left(), y), QPointF(m_rcPlot.right(), y));
        }
        if (t8.bVisible) {
            QString label;
            GetYAxisLabel(label, i, n, m_rcPlot);
            // Labels count from the bottom up while the grid lines above count from the top down.
            // Both use the same step, so the positions coincide.
            DrawTickLabel(p, t8, QPointF(m_rcYLabels.center().x(), m_rcPlot.bottom() - i * step), label);
        }
    }
}

void CChartHelper::DrawLegendBoxes(QPainter& p) {
    if (Fixed(3)->bVisible) {
        // One frame around the title and all rows, which is why it ends below the legend and not
        // below the title's own rectangle.
        const QRectF box =
            Ltrb(m_rcLegendTitle.left(), m_rcLegendTitle.top(), m_rcLegendTitle.right(), m_rcLegend.bottom() + 3);
        p.fillRect(box, ColorFromRef(m_stOption.crLegendTitleFill));
        p.setPen(QPen(ColorFromRef(m_stOption.crLegendTitleLine), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
    }
    for (int i = 0; i < m_nChartSeriesCount && m_pChartSeries && i < int(m_stOption.vecLegend.size()); ++i) {
        if (!m_pChartSeries[i].bShow)
            continue;
        const _chart_text_info_& label = *m_stOption.vecLegend[std::size_t(i)];
        const QRectF entry = Ltrb(m_rcLegend.left(), label.rcText.top(), label.rcText.right(), label.rcText.bottom());
        p.fillRect(entry, ColorFromRef(m_stOption.crLegendFill));
        p.setPen(QPen(ColorFromRef(m_stOption.crLegendLine), 1));
        p.drawRect(entry);
        const double g = label.nGap, cy = label.rcText.center().y();
        // With a gap of 5 the swatch covers 5 to 25 from the legend's left edge and is 10 high,
        // clear of the text at 31.
        const QRectF swatch = Ltrb(m_rcLegend.left() + g, cy - g, m_rcLegend.left() + 20 + g, cy + g);
        p.fillRect(swatch, ColorFromRef(m_stOption.stSeries[std::size_t(std::min(i, 4))].crColor));
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(swatch);
    }
}

void CChartHelper::DrawTimeBar(QPainter& p) {
    const QColor hover(62, 123, 188);
    const QColor face = m_bDarkTheme ? QColor(150, 150, 150) : QApplication::palette().color(QPalette::Button);
    const QColor handle = m_bDarkTheme ? QColor(200, 200, 200) : QApplication::palette().color(QPalette::Button);
    p.fillRect(m_rcThumb, m_bHoverThumb ? hover : face);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(130, 130, 130), 1));
    p.drawRect(m_rcTrack);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(m_rcThumb);
    // The handles are derived from the thumb at each paint, 10 pixels wide on its outer sides and
    // 3 pixels taller at top and bottom, so moving the thumb is enough to move them.
    m_rcLeftHandle = Ltrb(m_rcThumb.left() - 10, m_rcThumb.top() - 3, m_rcThumb.left(), m_rcThumb.bottom() + 3);
    m_rcRightHandle = Ltrb(m_rcThumb.right(), m_rcThumb.top() - 3, m_rcThumb.right() + 10, m_rcThumb.bottom() + 3);
    p.fillRect(m_rcLeftHandle, m_bHoverLeft ? hover : handle);
    p.drawRect(m_rcLeftHandle);
    p.fillRect(m_rcRightHandle, m_bHoverRight ? hover : handle);
    p.drawRect(m_rcRightHandle);
}

QRectF CChartHelper::OptionPanelRect() const {
    // QRect::right() is the last pixel inside, so 1 is added to get the edge. An 800-pixel client
    // and a panel width of 150 give a panel from 640 to 790.
    const double right = m_rcClient.right() + 1;
    return Ltrb(right - 10 - m_nPanelWidth, m_rcPlot.top() + 20, right - 10,
                m_rcPlot.top() + 20 + (m_nChartKind == kTimePlot ? 140 : 210));
}

// Builds the panel's texts with their places, apart from the painting, so that DrawOptionPanel
// only has to draw the list. Without a panel the list is empty.
std::vector<CChartHelper::PanelText> CChartHelper::PaintedPanelTexts() const {
    std::vector<PanelText> texts;
    if (!m_bPanel)
        return texts;
    auto& util = CUtilManager::GetInstance();
    const QRectF panel = OptionPanelRect();
    const QString header = QStringLiteral("* %1 %2").arg(util.LoadLangString(m_nChartKind == kTimePlot ? 50156 : 50153),
                                                         util.LoadLangString(50332));
    const auto add = [&](const QRectF& r, const QString& text) {
        texts.push_back({r.toAlignedRect(), text, m_defTextFormat});
    };
    add(Ltrb(panel.left() + 5, m_rcPlot.top() - 10, panel.right(), m_rcPlot.top() + 20), header);
    // Rows are 20 high and 30 apart: row 0 lies 45 to 65 below the panel's top, row 1 75 to 95.
    auto row = [&](int k) {
        return Ltrb(panel.left() + 10, panel.top() + 45 + 30 * k, panel.left() + 10 + m_nPanelLabelWidth,
                    panel.top() + 65 + 30 * k);
    };
    if (m_nChartKind == kTimePlot) {
        add(row(0), util.LoadLangString(50345));
        add(row(1), util.LoadLangString(50344));
        add(row(2), util.LoadLangString(50268));
    } else {
        add(row(0), QStringLiteral("- %1 :").arg(util.LoadLangString(50336)));
        add(row(1), QStringLiteral("- %1").arg(util.LoadLangString(50337)));
    }
    return texts;
}

void CChartHelper::DrawOptionPanel(QPainter& p) {
    p.setFont(m_defTextFormat);
    p.setPen(QApplication::palette().color(QPalette::WindowText));
    for (const PanelText& t : PaintedPanelTexts())
        p.drawText(t.rect, int(Qt::AlignLeft | Qt::AlignVCenter), t.text);
    p.setPen(QPen(QColor(130, 130, 130), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(OptionPanelRect());
}

void CChartHelper::DrawMarkerLine(QPainter& p) {
    // The marker must lie strictly inside both the frame range and the view. That also makes the
    // view's end greater than its start, so the division below is never by zero.
    if (!(m_nFrameMin < m_nMarkerIndex && m_nMarkerIndex < m_nFrameMax && m_nViewStart < m_nMarkerIndex &&
          m_nMarkerIndex < m_nViewEnd))
        return;
    // With a view from 100 to 300 on a 400-pixel plot each frame is 2 pixels wide, and marker 150
    // lies 100 pixels from the plot's left edge.
    const double x =
        m_rcPlot.left() + m_rcPlot.width() / double(m_nViewEnd - m_nViewStart) * (m_nMarkerIndex - m_nViewStart);
    p.setPen(DashPen(Qt::red, 1));
    p.drawLine(QPointF(x, m_rcPlot.top()), QPointF(x, m_rcPlot.bottom()));
}
