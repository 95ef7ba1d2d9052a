// Time plot window over a camera data object filled by hand: samples fed frame by frame with ticks
// of a fake clock, the live list, the time window, the span box and the axis labels.
#include "analysis/charts/tests/PanelFit.h"
#include "analysis/charts/tests/ProgramLibraries.h"
#include "analysis/charts/tests/TimePlotFixture.h"

using namespace timeplottest;

namespace {

// The lowest row of `r` with a dark pixel (text ink), -1 when there is none.
int InkBottom(const QImage& img, const QRect& r) {
    for (int y = r.bottom(); y >= r.top(); --y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 90)
                return y;
    return -1;
}

} // namespace

TEST_F(TimePlot, SetUpOfTheWholeFrameLineAndThePanel) {
    auto dlg = Open();
    ASSERT_EQ(dlg->GetSeriesCount(), 1);
    EXPECT_EQ(dlg->Series()[0].nROIIndex, 0);
    EXPECT_EQ(dlg->m_stOption.stSeries[0].crColor, COLORREF(0xBC7B3E));
    EXPECT_EQ(dlg->m_stOption.stSeries[0].nStyle, 1);
    EXPECT_TRUE(dlg->Caption().endsWith(QStringLiteral(" : Image"))) << dlg->Caption().toStdString();
    EXPECT_FALSE(dlg->IsPlayer());
    for (const char* id : {"5001", "318", "319", "5017"})
        EXPECT_NE(dlg->findChild<QWidget*>(QString::fromLatin1(id)), nullptr) << id;
    EXPECT_EQ(dlg->SpanBox()->text(), QStringLiteral("2.500"));
    EXPECT_EQ(dlg->TimeUnitBox()->currentIndex(), 1);
    EXPECT_EQ(dlg->StatisticBox()->currentIndex(), 2);
    EXPECT_TRUE(dlg->FollowButton()->isChecked());
}

// The panel's labels name the box beside each and, like the boxes, show whole, at the smallest and a
// wide window size.
TEST_F(TimePlot, OptionPanelShowsItsTextsWholeBesideTheirBoxes) {
    charttest::LoadProgramLibraries(); // the labels and boxes show their words
    auto dlg = Open();
    dlg->show();
    for (const QSize size : {QSize(800, 500), QSize(1200, 700)}) {
        dlg->resize(size);
        FeedLive(*dlg, 1, 3);
        Paint(*dlg);
        const QImage img = Paint(*dlg);
        EXPECT_EQ(charttest::ClippedTexts(*dlg), "");
        img.save(QStringLiteral("/tmp/textfit-timeplot-%1.png").arg(size.width()));
        // Each painted label stands left of its box on the box's row.
        const auto texts = dlg->PaintedPanelTexts();
        ASSERT_EQ(texts.size(), 4u);
        const char* boxes[] = {"318", "5017", "319"};
        for (int k = 0; k < 3; ++k) {
            const QRect box = dlg->findChild<QWidget*>(QString::fromLatin1(boxes[k]))->geometry();
            const QRect label = texts[std::size_t(k) + 1].rect;
            EXPECT_LT(label.right(), box.left()) << boxes[k];
            EXPECT_TRUE(label.center().y() >= box.top() && label.center().y() <= box.bottom() + 1) << boxes[k];
            // The label's letters stand on the line of the box's text (the bottom of their first
            // letters, none of which reaches below the line).
            const int labelLine = InkBottom(img, QRect(label.left(), label.top(), 7, label.height()));
            const int boxLine = InkBottom(img, QRect(box.left() + 2, box.top() + 2, 14, box.height() - 4));
            EXPECT_GE(labelLine, 0) << boxes[k];
            EXPECT_NEAR(labelLine, boxLine, 1) << boxes[k] << " at " << size.width();
        }
    }
}

TEST_F(TimePlot, LiveWindowAndLabelsBySpanAndUnit) {
    struct Case {
        const char* name;
        int samples;
        int unit;
        const char* span;
        std::pair<int, int> window;
        const char* left;
        const char* right;
    };
    const Case cases[] = {
        {"fewer samples than the span", 3, 0, "10", {0, 2}, "1", "3"},
        {"newest span samples", 50, 0, "10", {40, 49}, "41", "50"},
        // Ticks 100 ms apart: 2.5 s back from the newest are 26 samples.
        {"seconds since the origin", 50, 1, "2.5", {24, 49}, "2.400", "4.900"},
        {"clock time", 50, 2, "2.5", {24, 49}, "10:00:03.500", "10:00:06.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dlg = Open();
        dlg->TimeUnitBox()->setCurrentIndex(c.unit);
        SetSpanBox(*dlg, QString::fromLatin1(c.span));
        FeedLive(*dlg, 1, c.samples);
        Paint(*dlg);
        EXPECT_EQ(Window(*dlg), c.window);
        EXPECT_EQ(XLabel(*dlg, 0, 10), QString::fromLatin1(c.left));
        EXPECT_EQ(XLabel(*dlg, 10, 10), QString::fromLatin1(c.right));
    }
}

TEST_F(TimePlot, LiveListKeepsTheNewest100001AndNumbersContinue) {
    auto dlg = Open();
    dlg->TimeUnitBox()->setCurrentIndex(0);
    SetSpanBox(*dlg, QStringLiteral("10"));
    FeedLive(*dlg, 1, 100001, 1);
    dlg->StoreWaitingSamples();
    Paint(*dlg);
    // Follow off over a window the user placed: it keeps its samples while the oldest go.
    dlg->FollowButton()->click();
    EXPECT_EQ(dlg->FollowButton()->text(), QStringLiteral("Follow Off"));
    dlg->m_nViewStart = 500;
    dlg->m_nViewEnd = 509;
    const float shown = dlg->ValueAt(500, 0);
    FeedLive(*dlg, 100002, 100002, 1);
    dlg->StoreWaitingSamples();
    EXPECT_EQ(dlg->GetSampleCount(), 100001);
    EXPECT_EQ(dlg->DroppedCount(), 1u);
    EXPECT_EQ(dlg->StoredSample(0)->stValue[0].fAvg, 2.0f);
    EXPECT_EQ(dlg->StoredSample(100000)->stValue[0].fAvg, 100002.0f);
    EXPECT_EQ(Window(*dlg), std::make_pair(499, 508));
    EXPECT_EQ(dlg->ValueAt(499, 0), shown);
    Paint(*dlg);
    EXPECT_EQ(XLabel(*dlg, 0, 10), QStringLiteral("501"));
    // A window at the start stays there.
    dlg->m_nViewStart = 0;
    dlg->m_nViewEnd = 9;
    FeedLive(*dlg, 100003, 100004, 1);
    dlg->StoreWaitingSamples();
    EXPECT_EQ(Window(*dlg), std::make_pair(0, 9));
    EXPECT_EQ(dlg->DroppedCount(), 3u);
    // The running range never shrinks back to the kept samples.
    EXPECT_EQ(dlg->YMin(), 1.0f);
}

TEST_F(TimePlot, UnitChangesConvertTheSpan) {
    auto dlg = Open();
    dlg->TimeUnitBox()->setCurrentIndex(0);
    SetSpanBox(*dlg, QStringLiteral("10"));
    FeedLive(*dlg, 1, 30, 1000);
    Paint(*dlg);
    ASSERT_EQ(Window(*dlg), std::make_pair(20, 29));
    dlg->TimeUnitBox()->setCurrentIndex(1);
    EXPECT_EQ(dlg->SpanBox()->text(), QStringLiteral("9.000"));
    dlg->TimeUnitBox()->setCurrentIndex(2);
    EXPECT_EQ(dlg->SpanBox()->text(), QStringLiteral("9.000"));
    Paint(*dlg);
    dlg->TimeUnitBox()->setCurrentIndex(0);
    EXPECT_EQ(dlg->SpanBox()->text(), QString::number(dlg->m_nViewEnd - dlg->m_nViewStart + 1));
}

TEST_F(TimePlot, SpanBoxKeysCapsAndRefusals) {
    struct Case {
        const char* name;
        int unit;
        const char* typed;
        const char* shown;
        float span; // after Enter
    };
    const Case cases[] = {
        {"a letter is swallowed", 0, "1a2", "12", 12.0f},
        {"no decimal point in samples", 0, "1.5", "15", 15.0f},
        {"zero samples refused", 0, "0", "10", 10.0f},
        {"typed digit by digit, capped on the way", 1, "200", "180.000", 180.0f},
        {"capped, then a decimal point and a digit", 1, "200.5", "180.000", 180.0f},
        {"a second decimal point is swallowed", 1, "1.2.5", "1.25", 1.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dlg = Open();
        FeedLive(*dlg, 1, 40);
        Paint(*dlg);
        dlg->TimeUnitBox()->setCurrentIndex(c.unit);
        if (c.unit == 0)
            SetSpanBox(*dlg, QStringLiteral("10"));
        dlg->SpanBox()->selectAll();
        dlg->SpanBox()->del();
        Type(*dlg, QString::fromLatin1(c.typed));
        EXPECT_EQ(dlg->SpanBox()->text(), QString::fromLatin1(c.shown));
        EXPECT_FLOAT_EQ(dlg->Span(), c.span);
        Paint(*dlg);
        EXPECT_LE(dlg->m_nViewStart, dlg->m_nViewEnd);
    }
}

TEST_F(TimePlot, SpanBoxCapsAnEnteredValue) {
    struct Case {
        int unit;
        const char* entered;
        const char* shown;
    };
    const Case cases[] = {{0, "6000", "5000"}, {0, "5000", "5000"}, {1, "200.5", "180.000"}, {2, "180", "180"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entered);
        auto dlg = Open();
        dlg->TimeUnitBox()->setCurrentIndex(c.unit);
        dlg->SpanBox()->setText(QString::fromLatin1(c.entered));
        EXPECT_EQ(dlg->SpanBox()->text(), QString::fromLatin1(c.shown));
    }
}

TEST_F(TimePlot, StatisticSwitchTakesTheRunningRangeAtOnce) {
    auto dlg = Open();
    FeedLive(*dlg, 1, 20);
    Paint(*dlg);
    EXPECT_EQ(std::make_pair(dlg->YMin(), dlg->YMax()), std::make_pair(1.0f, 20.0f));
    dlg->StatisticBox()->setCurrentIndex(1);
    EXPECT_EQ(std::make_pair(dlg->YMin(), dlg->YMax()), std::make_pair(2.0f, 21.0f));
    EXPECT_EQ(dlg->ValueAt(0, 0), 2.0f);
}

TEST_F(TimePlot, DeletedFirstLineKeepsClockLabelsMoving) {
    const int a = rig.roi.AddSpot({10, 10}, true, "Oven", 0x0000FF);
    const int b = rig.roi.AddSpot({20, 20}, true, "Door", 0x00FF00);
    rig.roi.SelectROI(a, true);
    rig.roi.SelectROI(b, false);
    auto dlg = Open();
    ASSERT_EQ(dlg->GetSeriesCount(), 2);
    dlg->TimeUnitBox()->setCurrentIndex(2);
    for (int j = 1; j <= 10; ++j) {
        SetStats(a, 1, 1000u * j);
        Feed(*dlg, -1, 2, 1000u * j, b);
    }
    Paint(*dlg);
    dlg->OnROIDeleted(a);
    EXPECT_FALSE(dlg->IsSeriesShown(0));
    for (int j = 11; j <= 20; ++j)
        Feed(*dlg, -1, 2, 1000u * j, b);
    Paint(*dlg);
    const int n = 10;
    EXPECT_EQ(XLabel(*dlg, n, n), QStringLiteral("10:00:20.000"));
}

// Samples that climb, fall below everything and climb again, one paint each: the newest point of the
// drawn curve lies inside the plot, clear of its border, and the y labels span what is drawn.
TEST_F(TimePlot, TheNewestPointLiesInsideThePlotAfterEverySample) {
    auto dlg = Open();
    dlg->show();
    dlg->TimeUnitBox()->setCurrentIndex(0);
    SetSpanBox(*dlg, "20");
    const float values[] = {20, 21, 22.5f, 24, 30, 31, 25, 12, 26, 40, 41};
    const QColor line = ColorFromRef(dlg->m_stOption.stSeries[0].crColor);
    std::uint32_t tick = 1000;
    for (const float v : values) {
        SCOPED_TRACE(v);
        Feed(*dlg, -1, v, tick += 100);
        const QImage img = Paint(*dlg);
        img.save(QStringLiteral("/tmp/timeplot-newest-point.png"));
        EXPECT_LE(dlg->YMin(), v);
        EXPECT_GE(dlg->YMax(), v);
        float lo = dlg->m_stOption.fYMin, hi = dlg->m_stOption.fYMax;
        CChartHelper::DefinedRange(lo, hi);
        QString bottom, top;
        dlg->GetYAxisLabel(bottom, 0, 10, dlg->GetPlotRect());
        dlg->GetYAxisLabel(top, 10, 10, dlg->GetPlotRect());
        EXPECT_EQ(bottom, QString::asprintf("%.2f", double(lo)));
        EXPECT_EQ(top, QString::asprintf("%.2f", double(hi)));
        // The newest point is drawn at the plot's right end.
        const QRectF plot = dlg->GetPlotRect();
        const double y = plot.bottom() - double(v - lo) * plot.height() / double(hi - lo);
        EXPECT_GT(y, plot.top() + 2);
        EXPECT_LT(y, plot.bottom() - 2);
        if (dlg->GetSampleCount() < 2)
            continue; // a lone point draws no line
        const int x = int(plot.right()) - 1;
        bool drawn = false;
        for (int row = int(plot.top()) + 1; row < int(plot.bottom()); ++row)
            drawn = drawn || (img.pixelColor(x, row) == line && std::abs(row - y) <= 3);
        EXPECT_TRUE(drawn) << "no line near row " << y << " in column " << x;
    }
}

// However narrow the temperature range, the y ticks of the painted plot read apart, rise from bottom to
// top and take in every value; wide ranges keep their hundredths.
TEST_F(TimePlot, YTicksReadApartHoweverNarrowTheRange) {
    struct Case {
        float first, last; // the means fed, evenly from first to last
        int decimals;      // of the labels at 800 x 500
    };
    const Case cases[] = {
        {28.931f, 28.937f, 3}, // under a hundredth: what the camera gives of a still scene
        {28.93f, 28.93f, 2},   // constant: half a degree either side
        {28.90f, 28.99f, 3},
        {20.0f, 30.0f, 2},
    };
    for (const Case& c : cases) {
        for (const QSize size : {QSize(800, 500), QSize(1200, 900)}) {
            SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " at " << size.height());
            auto dlg = Open();
            dlg->show();
            dlg->resize(size);
            for (int j = 0; j <= 6; ++j)
                Feed(*dlg, -1, c.first + (c.last - c.first) * float(j) / 6.0f, 1000 + 100 * std::uint32_t(j));
            Paint(*dlg);
            const int n = CChartHelper::TickCount(dlg->GetPlotRect().height());
            ASSERT_GE(n, 5);
            QStringList labels;
            for (int i = 0; i <= n; ++i) {
                QString text;
                dlg->GetYAxisLabel(text, i, n, dlg->GetPlotRect());
                labels << text;
            }
            for (int i = 1; i <= n; ++i)
                EXPECT_GT(labels[i].toDouble(), labels[i - 1].toDouble()) << labels.join(' ').toStdString();
            EXPECT_LE(labels.front().toDouble(), double(c.first));
            EXPECT_GE(labels.back().toDouble(), double(c.last));
            if (size.height() == 500) {
                EXPECT_EQ(labels.front().size() - labels.front().indexOf('.') - 1, c.decimals)
                    << labels.front().toStdString();
            }
            dlg->grab().save(QStringLiteral("/tmp/timeplot-yticks-%1-%2.png").arg(&c - cases).arg(size.height()));
        }
    }
}
