// Histogram window over a camera data object filled by hand: series, feed queues, close handshake,
// re-binning, drawing, and the chart windows of a screen.
#include "analysis/charts/ChartWindows.h"
#include "analysis/charts/HistogramDlg.h"
#include "framework/config/ConfigMan.h"
#include "analysis/charts/tests/PanelFit.h"
#include "analysis/charts/tests/ProgramLibraries.h"
#include "mireluxkit/ROIFixture.h"

#include "platform/ui/UiThreadHost.h"
#include "framework/util/UtilManager.h"
#include "resources/abi/CommandIds.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace {

using roitest::RoiRig;

constexpr unsigned kDialogClose = CChartDlgBase::kMsgDialogClose;

// The camera's histogram of `roi`: edges from lo to hi, counts as given (bin -> count).
void FillHistogram(CCameraDataInfo& cam, int roi, float lo, float hi, const std::vector<std::pair<int, int>>& counts) {
    std::lock_guard lock(cam.Lists().histLock);
    for (auto& h : cam.Lists().histograms)
        if (h->m_nId == roi) {
            std::fill(h->m_counts.begin(), h->m_counts.end(), 0);
            for (int k = 0; k <= 256; ++k)
                h->m_edges[std::size_t(k)] = lo + (hi - lo) * float(k) / 256.0f;
            for (auto [bin, n] : counts)
                h->m_counts[std::size_t(bin)] = n;
        }
}

int Users(CCameraDataInfo& cam, int roi) {
    std::lock_guard lock(cam.Lists().histLock);
    for (auto& h : cam.Lists().histograms)
        if (h->m_nId == roi)
            return h->m_nUsers;
    return 0;
}

class Histogram : public ::testing::Test {
protected:
    void SetUp() override {
        charttest::LoadProgramLibraries();
        rig.PlaceFrameROI();
        rig.inbox->onValue<QPointer<QWidget>>(
            kDialogClose,
            [this](const QPointer<QWidget>& window, platform::ui::LPARAM l) { closes.emplace_back(window.data(), l); });
    }
    std::unique_ptr<CHistogramDlg> Open() {
        auto dlg = std::make_unique<CHistogramDlg>(0, &rig.cam, &rig.roi, rig.inbox, 0);
        dlg->OnInitDialog();
        dlg->resize(550, 400);
        return dlg;
    }
    // Paints the window once (as a repaint does) and returns what it shows.
    static QImage Paint(CHistogramDlg& dlg) { return dlg.grab().toImage(); }

    RoiRig rig;
    std::vector<std::pair<const QWidget*, platform::ui::LPARAM>> closes;
};

} // namespace

TEST(HistogramRebin, BinsGatherIntoTheCellsOfTheCommonAxis) {
    struct Case {
        const char* name;
        float lo, hi;     // the series' own edges
        float xmin, xmax; // the common axis
        int cells;
        std::vector<std::pair<int, double>> runs; // cell, sum
    };
    // Counts: bin k holds k + 1.
    const Case cases[] = {
        // Four bins over the axis' own range onto three wider cells: the first two share cell 0.
        {"own range", 0, 4, 0, 4, 3, {{0, 1 + 2}, {1, 3}, {2, 4}}},
        // A series over half the axis: two bins a cell.
        {"half range", 0, 2, 0, 4, 2, {{0, 1 + 2 + 3 + 4}}},
        // Every edge equal (a spot) on a widened axis: one run in the middle cell.
        {"spot", 5, 5, 4.5f, 5.5f, 3, {{1, 1 + 2 + 3 + 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t counts[4] = {1, 2, 3, 4};
        float edges[5];
        for (int k = 0; k <= 4; ++k)
            edges[k] = c.lo + (c.hi - c.lo) * float(k) / 4.0f;
        const auto runs = CHistogramDlg::Rebin(counts, edges, 4, c.xmin, c.xmax, c.cells);
        std::vector<std::pair<int, double>> got;
        for (const auto& r : runs)
            got.emplace_back(r.cell, r.sum);
        EXPECT_EQ(got, c.runs);
    }
}

TEST_F(Histogram, ShowsItsTextsWhole) {
    auto dlg = Open();
    dlg->show();
    dlg->SetChartData(-1);
    Paint(*dlg);
    const QImage img = Paint(*dlg);
    EXPECT_EQ(charttest::ClippedTexts(*dlg), "");
    img.save(QStringLiteral("/tmp/textfit-histogram.png"));
}

TEST_F(Histogram, WholeFrameSeriesWhenNothingIsSelected) {
    auto dlg = Open();
    ASSERT_EQ(dlg->GetSeriesCount(), 1);
    EXPECT_EQ(dlg->Series()[0].nROIIndex, 0);
    EXPECT_EQ(dlg->Caption(), QStringLiteral("Histogram : Image"));
    EXPECT_EQ(dlg->windowTitle(), dlg->Caption());
    EXPECT_EQ(dlg->m_stOption.stSeries[0].crColor, 0xBC7B3Eu);
    EXPECT_EQ(Users(rig.cam, 0), 1);
    dlg->OnBtnClose();
    EXPECT_EQ(Users(rig.cam, 0), 0);
}

TEST_F(Histogram, SelectedROIsBecomeSeriesInSelectionOrder) {
    const int a = rig.roi.AddSpot({10, 10}, true, "Oven", 0x0000FF);
    const int b = rig.roi.AddEllipse({20, 20}, {40, 40}, true, "Door", 0x00FF00);
    const int c = rig.roi.AddLine({1, 1}, {30, 5}, true, "Belt", 0xFF0000);
    rig.roi.SelectROI(c, true);
    rig.roi.SelectROI(a, false);
    rig.roi.SelectROI(b, false);
    auto dlg = Open();
    ASSERT_EQ(dlg->GetSeriesCount(), 3);
    EXPECT_EQ(dlg->Caption(), QStringLiteral("Histogram : Belt, Oven, Door"));
    EXPECT_EQ(dlg->m_stOption.stSeries[1].crColor, 0x0000FFu);
    EXPECT_EQ(dlg->m_stOption.stROISeries[std::size_t(b)].strName, QStringLiteral("Door"));
    EXPECT_EQ(dlg->Record(2, 0).m_nId, c); // every buffer holds a record per series
    EXPECT_EQ(dlg->Record(2, 0).m_counts.size(), 256u);
    EXPECT_EQ(dlg->Record(2, 0).m_edges.size(), 257u);

    // Deleting one series' ROI: its records and registration go, the axis follows the others.
    FillHistogram(rig.cam, a, 10, 20, {{3, 5}});
    FillHistogram(rig.cam, b, 30, 40, {{3, 5}});
    FillHistogram(rig.cam, c, 50, 60, {{3, 5}});
    dlg->SetChartData(-1);
    Paint(*dlg);
    EXPECT_FLOAT_EQ(dlg->m_stOption.fXMin, 10);
    EXPECT_FLOAT_EQ(dlg->m_stOption.fXMax, 60);
    dlg->OnROIDeleted(c);
    EXPECT_FALSE(dlg->IsSeriesShown(0));
    EXPECT_EQ(dlg->Record(1, 0).m_bActive, 0);
    EXPECT_EQ(Users(rig.cam, c), 0);
    dlg->update();
    Paint(*dlg);
    EXPECT_FLOAT_EQ(dlg->m_stOption.fXMin, 10);
    EXPECT_FLOAT_EQ(dlg->m_stOption.fXMax, 40);
    QString last;
    const QRectF plot = dlg->GetPlotRect();
    dlg->GetXAxisLabel(last, 9, 9, plot);
    EXPECT_EQ(last, QStringLiteral("40.0")); // the last tick reads the top of the range

    // A new name reaches the hidden legend label only.
    (*rig.cam.EditableRecords().StreamROI(a)).ROI_NAME = "Hot plate";
    dlg->OnROIChanged(a);
    EXPECT_EQ(dlg->GetTextItem(4, 1)->strText, QStringLiteral("Hot plate"));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Histogram : Belt, Oven, Door"));
}

TEST_F(Histogram, TwoTemperaturesDrawTwoBars) {
    auto dlg = Open();
    dlg->show();
    dlg->activateWindow();
    QApplication::processEvents();
    // Half the image at 20 degrees, half at 30: the first and the last bin.
    FillHistogram(rig.cam, 0, 20, 30, {{0, 1000}, {255, 1000}});
    dlg->SetChartData(-1);
    const QImage img = Paint(*dlg);
    const QRectF plot = dlg->GetPlotRect();
    ASSERT_TRUE(dlg->isActiveWindow());
    EXPECT_EQ(img.pixelColor(1, 1), QColor(62, 123, 188)); // the active window's border
    // The plot's background, around its centre: where a grid line crosses it depends on the axis
    // labels' widths, so on the font.
    int background = 0;
    for (int dy = -10; dy <= 10; ++dy)
        for (int dx = -10; dx <= 10; ++dx)
            background +=
                img.pixelColor(int(plot.center().x()) + dx, int(plot.center().y()) + dy) == QColor(192, 192, 192) ? 1
                                                                                                                  : 0;
    EXPECT_GT(background, 21 * 21 * 3 / 4);
    // Low in the plot (clear of the dashed grid), the bar colour makes two runs of columns: the
    // coldest bin at the left edge of the plot, the warmest at the last cell's centre.
    const int y = int(plot.bottom()) - 3;
    std::vector<std::pair<int, int>> bars;
    for (int x = int(plot.left()); x <= int(plot.right()); ++x) {
        if (img.pixelColor(x, y) != QColor(62, 123, 188))
            continue;
        if (!bars.empty() && bars.back().second == x - 1)
            bars.back().second = x;
        else
            bars.emplace_back(x, x);
    }
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_LE(bars[0].first - plot.left(), 2);
    const double last = plot.left() + 254 * plot.width() / 255.0;
    EXPECT_LE(bars[1].first, int(last) + 1);
    EXPECT_GE(bars[1].second, int(last) - 1);
    EXPECT_FLOAT_EQ(dlg->m_stOption.fYMax, 1000);
}

TEST_F(Histogram, FeedDropsFramesWhileEveryBufferWaitsAndPaintsTheOldest) {
    auto dlg = Open();
    for (int frame = 1; frame <= 4; ++frame) {
        FillHistogram(rig.cam, 0, 20, 30, {{100, frame}});
        dlg->SetChartData(-1);
    }
    EXPECT_EQ(dlg->CopiesMade(), 3u); // the fourth found no free buffer
    EXPECT_EQ(dlg->WriteQueueSize(), 0u);
    EXPECT_EQ(dlg->DrawQueueSize(), 3u);
    Paint(*dlg);
    EXPECT_FLOAT_EQ(dlg->m_stOption.fYMax, 1); // the oldest frame
    // The buffer on screen stays out of the feed's reach until a newer one is painted.
    EXPECT_EQ(dlg->WriteQueueSize(), 0u);
    Paint(*dlg);
    EXPECT_FLOAT_EQ(dlg->m_stOption.fYMax, 2);
    EXPECT_EQ(dlg->WriteQueueSize(), 1u);
    Paint(*dlg);
    Paint(*dlg); // a repaint without a new frame draws the last one again
    EXPECT_FLOAT_EQ(dlg->m_stOption.fYMax, 3);
    EXPECT_EQ(dlg->WriteQueueSize(), 2u);
    EXPECT_EQ(dlg->DrawQueueSize(), 0u);
}

TEST_F(Histogram, CloseWaitsForTheFeedAndTellsTheScreen) {
    auto dlg = Open();
    dlg->OnBtnClose(); // no frame ever: the wait returns at once
    platform::ui::DrainPosted();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].first, static_cast<QWidget*>(dlg.get()));
    EXPECT_EQ(closes[0].second, 0);
    dlg->SetChartData(-1);
    EXPECT_EQ(dlg->CopiesMade(), 0u); // refused once closing
    EXPECT_EQ(Users(rig.cam, 0), 0);

    // Without a ROI set the window tells nobody and stays.
    CHistogramDlg lone(0, &rig.cam, nullptr, rig.inbox, 1);
    lone.OnBtnClose();
    platform::ui::DrainPosted();
    EXPECT_EQ(closes.size(), 1u);
}

// The title row between the top corners moves the window from its first pixel: no top band there.
TEST_F(Histogram, BordersTenPixelsWideResizeAndTheRestMoves) {
    auto dlg = Open(); // 550 x 400
    struct Case {
        QPoint at;
        int hit;
    };
    const Case cases[] = {
        {{0, 0}, CChartDlgBase::kTopLeft},         {{10, 10}, CChartDlgBase::kTopLeft},
        {{11, 10}, CChartDlgBase::kClient},        {{275, 0}, CChartDlgBase::kClient},
        {{540, 5}, CChartDlgBase::kTopRight},      {{549, 200}, CChartDlgBase::kRight},
        {{10, 200}, CChartDlgBase::kLeft},         {{11, 200}, CChartDlgBase::kClient},
        {{275, 390}, CChartDlgBase::kBottom},      {{5, 399}, CChartDlgBase::kBottomLeft},
        {{545, 395}, CChartDlgBase::kBottomRight}, {{275, 389}, CChartDlgBase::kClient},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dlg->HitTestBorder(c.at), c.hit) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(dlg->minimumSize(), QSize(550, 400));
}

TEST_F(Histogram, SpotHistogramAndNarrowPlotDrawWithoutFault) {
    const int spot = rig.roi.AddSpot({5, 5}, true, "Tip", 0x00FFFF);
    rig.roi.SelectROI(spot, true);
    auto dlg = Open();
    FillHistogram(rig.cam, spot, 36.6f, 36.6f, {{0, 1}});
    dlg->SetChartData(-1);
    const QImage img = Paint(*dlg);
    // The zero range is widened by half a degree: one bar in the middle cell.
    EXPECT_FLOAT_EQ(dlg->m_stOption.fXMin, 36.1f);
    EXPECT_FLOAT_EQ(dlg->m_stOption.fXMax, 37.1f);
    const QRectF plot = dlg->GetPlotRect();
    const double cw = plot.width() / 255.0;
    EXPECT_EQ(img.pixelColor(int(plot.left() + 127 * cw), int(plot.center().y())), QColor(255, 255, 0));

    // A plot 20 pixels wide (the window laid out narrower than its minimum): no ticks, bars clamped.
    dlg->OnSize(140, 400);
    dlg->update();
    ASSERT_LT(dlg->GetPlotRect().width(), 30);
    dlg->CheckBitmapTarget();
    dlg->DrawChart();
}

TEST_F(Histogram, ChartWindowsOfAScreenOpenNotifyAndCloseWhenEmpty) {
    RegisterChartWindows();
    rig.option.m_ptScreen = QPoint(100, 100);
    const int a = rig.roi.AddSpot({10, 10}, true, "Oven", 0x0000FF);
    const int b = rig.roi.AddSpot({20, 20}, true, "Door", 0x00FF00);
    rig.roi.SelectROI(a, true);
    rig.roi.OpenChartWindow(CUIChartThread::kHistogram, -1); // shows a alone
    platform::ui::DrainPosted();                             // the host makes its window
    rig.roi.SelectROI(b, false);
    rig.roi.OpenChartWindow(CUIChartThread::kHistogram, -1); // shows a and b
    platform::ui::DrainPosted();
    std::vector<std::shared_ptr<_chart_wnd_info_>> charts(rig.roi.m_listChart.begin(), rig.roi.m_listChart.end());
    ASSERT_EQ(charts.size(), 2u);
    EXPECT_EQ(charts[0]->m_nSeq, 0);
    EXPECT_EQ(charts[1]->m_nSeq, 1);
    ASSERT_TRUE(charts[0]->m_pDlg && charts[1]->m_pDlg);
    // One cascade step in, below the screen's caption row.
    const int below = 100 + CConfigMan::kScreenCaptionHeight;
    EXPECT_EQ(charts[0]->m_pDlg->pos(), QPoint(115, below + 15));
    EXPECT_EQ(charts[1]->m_pDlg->pos(), QPoint(130, below + 30));
    EXPECT_EQ(charts[1]->m_pDlg->size(), QSize(550, 400));
    EXPECT_EQ(rig.roi.CountChartWindows(CUIChartThread::kHistogram), 2);

    // The stream feed reaches every window.
    FillHistogram(rig.cam, a, 20, 30, {{1, 1}});
    rig.cam.SetDrawImage();
    EXPECT_EQ(static_cast<CChartDlgBase*>(charts[0]->m_pDlg.data())->CopiesMade(), 1u);
    EXPECT_EQ(static_cast<CChartDlgBase*>(charts[1]->m_pDlg.data())->CopiesMade(), 1u);

    // A rename is posted to every window.
    (*rig.cam.EditableRecords().StreamROI(b)).ROI_NAME = "Gate";
    rig.roi.NotifyChartWindows(b);
    platform::ui::DrainPosted();
    auto* both = static_cast<CChartDlgBase*>(charts[1]->m_pDlg.data());
    EXPECT_EQ(both->GetTextItem(4, 1)->strText, QStringLiteral("Gate"));

    // Deleting the ROI the first window shows alone closes it and ends its host; the second keeps b.
    QPointer<QWidget> first = charts[0]->m_pDlg;
    rig.roi.DeleteROI(a, false);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(charts[0]->m_hEnded->isSet());
    ASSERT_EQ(rig.roi.m_listChart.size(), 1u);
    EXPECT_TRUE(both->IsSeriesShown(1));
    EXPECT_FALSE(both->IsSeriesShown(0));
    // A number is used again once its window is gone.
    rig.roi.SelectROI(b, true);
    rig.roi.OpenChartWindow(CUIChartThread::kHistogram, -1);
    platform::ui::DrainPosted();
    EXPECT_EQ(rig.roi.m_listChart.back()->m_nSeq, 1);

    // The screen's command opens four of a kind and refuses a fifth with a warning.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(OnChartCommand(rig.roi, nullptr, QStringLiteral("Screen"), cmd::ChartHistogram));
    platform::ui::DrainPosted();
    EXPECT_EQ(rig.roi.CountChartWindows(CUIChartThread::kHistogram), 4);
    bool warned = false;
    QTimer::singleShot(0, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            warned = true;
            box->close();
        }
    });
    EXPECT_TRUE(OnChartCommand(rig.roi, nullptr, QStringLiteral("Screen"), cmd::ChartHistogram));
    EXPECT_TRUE(warned);
    EXPECT_EQ(rig.roi.CountChartWindows(CUIChartThread::kHistogram), 4);
    EXPECT_FALSE(OnChartCommand(rig.roi, nullptr, QStringLiteral("Screen"), cmd::ChartLast + 1));
    EXPECT_FALSE(OnChartCommand(rig.roi, nullptr, QStringLiteral("Screen"), cmd::Statistics)); // the viewer is no chart

    // Deleting the last ROI closes every window.
    rig.roi.DeleteROI(b, false);
    EXPECT_TRUE(rig.roi.m_listChart.empty());
    platform::ui::DrainPosted();
    CUIChartThread::SetHooks({});
}
