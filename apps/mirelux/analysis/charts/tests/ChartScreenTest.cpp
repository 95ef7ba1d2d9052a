// Histogram windows of a live screen on a simulated camera on loopback: the command's limit, the
// stream's feed, ROI deletion and closing while frames arrive.
#include "analysis/charts/ChartWindows.h"
#include "analysis/charts/tests/ChartRig.h"
#include "analysis/charts/HistogramDlg.h"
#include "analysis/charts/TimePlotDlg.h"
#include "analysis/charts/OscilloscopeDlg.h"
#include "analysis/charts/ProfilePlotDlg.h"
#include "screens/live/CameraViewDlg.h"
#include "livekit/LiveRig.h"
#include "qttestkit/PumpUntil.h"
#include "analysis/roi/VantorROI.h"
#include "framework/uithreads/UIChartThread.h"
#include "resources/abi/CommandIds.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <shared_mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::vector<std::shared_ptr<_chart_wnd_info_>> Charts(CVantorROI& roi) {
    std::lock_guard lock(roi.ChartLock());
    return {roi.m_listChart.begin(), roi.m_listChart.end()};
}

CChartDlgBase* Window(const std::shared_ptr<_chart_wnd_info_>& chart) {
    return dynamic_cast<CChartDlgBase*>(chart->m_pDlg.data());
}

class ChartScreen : public charttest::ScreenTest {
protected:
    // Opens a histogram on the current selection and waits until the stream has fed it.
    std::shared_ptr<_chart_wnd_info_> OpenFed() {
        EXPECT_TRUE(OnChartCommand(screen->ROISet(), screen, QStringLiteral("Screen"), cmd::ChartHistogram));
        platform::ui::DrainPosted();
        auto chart = Charts(screen->ROISet()).back();
        EXPECT_TRUE(qvtest::PumpUntil([&] { return Window(chart) && Window(chart)->CopiesMade() > 0; }, 60s));
        return chart;
    }
};

} // namespace

TEST_F(ChartScreen, FourOfAKindAndROIDeletionClosesTheWindowLeftEmpty) {
    CVantorROI& roi = screen->ROISet();
    const int a = roi.AddSpot({10, 10}, true, "Oven", 0x0000FF);
    const int b = roi.AddEllipse({20, 20}, {60, 50}, true, "Door", 0x00FF00);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    roi.SelectROI(a, true);
    const auto alone = OpenFed();
    roi.SelectROI(b, false);
    const auto both = OpenFed();
    roi.ClearMultiSelect();
    OpenFed(); // the whole frame
    OpenFed();
    EXPECT_EQ(roi.CountChartWindows(CUIChartThread::kHistogram), 4);
    bool warned = false;
    QTimer::singleShot(0, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            warned = true;
            box->close();
        }
    });
    EXPECT_TRUE(OnChartCommand(roi, screen, QStringLiteral("Screen"), cmd::ChartHistogram));
    EXPECT_TRUE(warned);
    EXPECT_EQ(roi.CountChartWindows(CUIChartThread::kHistogram), 4);

    QPointer<QWidget> gone = alone->m_pDlg;
    roi.DeleteROI(a, true);
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(alone->m_hEnded->isSet());
    EXPECT_EQ(roi.CountChartWindows(CUIChartThread::kHistogram), 3);
    ASSERT_TRUE(Window(both));
    EXPECT_TRUE(Window(both)->IsSeriesShown(1));
    EXPECT_FALSE(Window(both)->IsSeriesShown(0));
    const auto fed = Window(both)->CopiesMade();
    EXPECT_TRUE(qvtest::PumpUntil([&] { return Window(both)->CopiesMade() > fed + 2; }, 20s));
}

TEST_F(ChartScreen, ClosingWhileFramesArriveNeverHangsAndCopiesNothingAfterwards) {
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const auto chart = OpenFed();
        CChartDlgBase* window = Window(chart);
        ASSERT_TRUE(window);
        QPointer<QWidget> alive = chart->m_pDlg;
        window->OnBtnClose(); // the caption's close button
        const auto copies = window->CopiesMade();
        std::this_thread::sleep_for(5ms); // frames go on arriving meanwhile
        EXPECT_EQ(window->CopiesMade(), copies);
        ASSERT_TRUE(qvtest::PumpUntil([&] { return alive.isNull() && chart->m_hEnded->isSet(); }, 20s));
        EXPECT_TRUE(Charts(screen->ROISet()).empty());
    }
}

// A chart closed by its own button just before its screen closes: the chart's close message is
// handled while the screen's close steps run, and the screen's deletion must not wait for a strand
// step that waits for the GUI thread (a hang before).
TEST_F(ChartScreen, AChartClosedJustBeforeItsScreenNeverHangsTheClose) {
    const auto chart = OpenFed();
    QPointer<QWidget> alive = chart->m_pDlg;
    ASSERT_TRUE(Window(chart));
    Window(chart)->OnBtnClose(); // its close message waits in the queue
    screen->close();             // the screen's close steps go to its strand
    EXPECT_TRUE(rig.Close(60s));
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(chart->m_hEnded->isSet());
}

// A chart opened right before its screen closes: its window is made by a start still queued when
// the screen's close step takes the chart. The window goes with its host, never outliving the screen.
TEST_F(ChartScreen, AChartOpenedRightBeforeItsScreenClosesGoesWithIt) {
    CVantorROI& roi = screen->ROISet();
    ASSERT_TRUE(OnChartCommand(roi, screen, QStringLiteral("Screen"), cmd::ChartHistogram));
    const auto chart = Charts(roi).back();
    screen->close();
    // The GUI thread stays away until the strand has taken the chart out of the list, so the close
    // step meets the chart before its window exists.
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!Charts(roi).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(rig.Close(60s));
    EXPECT_TRUE(chart->m_hEnded->isSet());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(dynamic_cast<CChartDlgBase*>(w)) << "a chart window outlived its screen";
}

// A live time plot after 300 frames of the simulated camera: the hottest pixel of the whole frame
// (the moving hot spot) plotted with follow on.
TEST_F(ChartScreen, TimePlotFollowsTheStreamWithTheLastSampleAtTheRightEnd) {
    ASSERT_TRUE(OnChartCommand(screen->ROISet(), screen, QStringLiteral("Screen"), cmd::ChartTimePlot));
    platform::ui::DrainPosted();
    auto chart = Charts(screen->ROISet()).back();
    auto* plot = dynamic_cast<CTimePlotDlg*>(chart->m_pDlg.data());
    ASSERT_TRUE(plot);
    plot->StatisticBox()->setCurrentIndex(1);
    plot->TimeUnitBox()->setCurrentIndex(0);
    plot->SpanBox()->setText(QStringLiteral("100"));
    plot->ApplySpan();
    ASSERT_TRUE(qvtest::PumpUntil([&] { return plot->GetSampleCount() >= 300; }, 120s));
    const QImage img = plot->grab().toImage();
    const QRectF area = plot->GetPlotRect();
    const int last = plot->GetSampleCount() - 1;
    float lo = 0, hi = 0;
    plot->DrawnYRange(lo, hi);
    // Column x lies on the segment from the one-before-last sample to the last one.
    auto yOf = [&](int k) {
        return int(area.bottom() - double(plot->ValueAt(k, 0) - lo) * area.height() / double(hi - lo));
    };
    const int x = int(area.right()) - 2;
    const int y0 = std::min(yOf(last), yOf(last - 1)), y1 = std::max(yOf(last), yOf(last - 1));
    bool line = false;
    for (int y = std::max(y0 - 2, int(area.top()) + 1); y <= std::min(y1 + 2, int(area.bottom()) - 1); ++y)
        line = line || img.pixelColor(x, y) == QColor(62, 123, 188);
    EXPECT_TRUE(line) << x << "," << y0 << "-" << y1;
    EXPECT_EQ(plot->GetThumbRect().right(), plot->GetTrackRect().right());
    EXPECT_TRUE(plot->FollowButton()->isChecked());
}

namespace {

std::size_t CameraProfileCount(CCameraDataInfo& cam) {
    std::lock_guard lock(cam.Lists().profileLock);
    return cam.Lists().profiles.size();
}

// The x range of the profile window's next paint: the length of its longest line.
float PaintedLength(CProfilePlotDlg& dlg) {
    dlg.grab();
    return dlg.m_stOption.fXMax;
}

} // namespace

TEST_F(ChartScreen, ProfileDirectionTurnsTheAxisToTheROIsRowsAndClosingDropsTheRecords) {
    CVantorROI& roi = screen->ROISet();
    CCameraDataInfo& cam = screen->Camera();
    const int a = roi.AddRect({100, 100}, {179, 139}, true, "Oven", 0x0000FF);
    ASSERT_GE(a, 0);
    roi.SelectROI(a, true);
    int width = 0, height = 0;
    {
        const CCameraDataInfo::ReadRecords records(cam);
        const auto& box = (*records.StreamROI(a)).m_rcBound;
        width = box.right - box.left + 1;
        height = box.bottom - box.top + 1;
    }
    ASSERT_NE(width, height);
    ASSERT_TRUE(OnChartCommand(roi, screen, QStringLiteral("Screen"), cmd::ChartProfile));
    platform::ui::DrainPosted();
    const auto chart = Charts(roi).back();
    auto* dlg = dynamic_cast<CProfilePlotDlg*>(chart->m_pDlg.data());
    ASSERT_TRUE(dlg);
    EXPECT_EQ(CameraProfileCount(cam), 5u);
    EXPECT_TRUE(qvtest::PumpUntil([&] { return PaintedLength(*dlg) == float(width); }, 60s));

    auto* direction = dlg->findChild<QComboBox*>(QStringLiteral("349"));
    ASSERT_TRUE(direction);
    direction->setCurrentIndex(1);
    emit direction->activated(1);
    EXPECT_TRUE(qvtest::PumpUntil([&] { return PaintedLength(*dlg) == float(height); }, 60s));

    QPointer<QWidget> alive = chart->m_pDlg;
    dlg->OnBtnClose();
    ASSERT_TRUE(qvtest::PumpUntil([&] { return alive.isNull() && chart->m_hEnded->isSet(); }, 20s));
    // The camera drops the inactive records at its next frame.
    EXPECT_TRUE(qvtest::PumpUntil([&] { return CameraProfileCount(cam) == 0; }, 20s));
}

TEST_F(ChartScreen, OscilloscopeIsFedFromTheStreamUntilItsClose) {
    ASSERT_TRUE(OnChartCommand(screen->ROISet(), screen, QStringLiteral("Screen"), cmd::ChartOscilloscope));
    platform::ui::DrainPosted();
    const auto chart = Charts(screen->ROISet()).back();
    auto* dlg = dynamic_cast<COscilloscopeDlg*>(chart->m_pDlg.data());
    ASSERT_TRUE(dlg);
    // The whole frame: the x axis spans the image's width once a frame is painted.
    EXPECT_TRUE(qvtest::PumpUntil(
        [&] {
            dlg->grab();
            return dlg->m_nPointCount == 640;
        },
        60s));
    QPointer<QWidget> alive = chart->m_pDlg;
    dlg->OnBtnClose();
    ASSERT_TRUE(qvtest::PumpUntil([&] { return alive.isNull() && chart->m_hEnded->isSet(); }, 20s));
}

namespace {

// Whether a pixel within one of (x, y) shows a green line over the grey plot (the smoothed line
// blends with the plot's grey).
bool GreenNear(const QImage& img, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = img.pixelColor(x + dx, y + dy);
            if (c.green() - std::max(c.red(), c.blue()) > 40)
                return true;
        }
    return false;
}

// The gradient scene: 20 + 10 x / 640 degC at every pixel of column x.
class GradientScreen : public charttest::ScreenTest {
protected:
    GradientScreen() : ScreenTest(Scene()) {}
    static camsim::Options Scene() {
        camsim::Options o;
        o.gradientX = true;
        return o;
    }
};

} // namespace

TEST_F(GradientScreen, ARectanglesMeanProfileIsAStraightLineFromEndToEnd) {
    CVantorROI& roi = screen->ROISet();
    const int a = roi.AddRect({100, 100}, {299, 179}, true, "Oven", 0x00FF00);
    ASSERT_GE(a, 0);
    roi.SelectROI(a, true);
    int left = 0, width = 0;
    {
        const CCameraDataInfo::ReadRecords records(screen->Camera());
        const auto& box = (*records.StreamROI(a)).m_rcBound;
        left = box.left;
        width = box.right - box.left + 1;
    }
    ASSERT_TRUE(OnChartCommand(roi, screen, QStringLiteral("Screen"), cmd::ChartProfile));
    platform::ui::DrainPosted();
    auto* dlg = dynamic_cast<CProfilePlotDlg*>(Charts(roi).back()->m_pDlg.data());
    ASSERT_TRUE(dlg);
    dlg->resize(700, 450);
    ASSERT_TRUE(qvtest::PumpUntil([&] { return PaintedLength(*dlg) == float(width); }, 60s));
    const QImage img = dlg->grab().toImage();
    const QRectF plot = dlg->GetPlotRect();
    const float lo = dlg->m_stOption.fYMin, hi = dlg->m_stOption.fYMax;
    // Column i of the ROI averages 20 + 10 (left + i) / 640 degC; it is drawn at x-value i + 1.
    auto expected = [&](int i) { return 20.0 + 10.0 * (left + i) / 640.0; };
    EXPECT_NEAR(lo, expected(0), 0.02);
    EXPECT_NEAR(hi, expected(width - 1), 0.02);
    for (int i : {2, width / 4, width / 2, 3 * width / 4, width - 3}) {
        const int x = int(std::lround(plot.left() + double(i) * plot.width() / double(width - 1)));
        const int y = int(std::lround(plot.bottom() - (expected(i) - lo) * plot.height() / double(hi - lo)));
        EXPECT_TRUE(GreenNear(img, x, y)) << "column " << i << " at " << x << "," << y;
    }
    img.save(QStringLiteral("profile_gradient.png"));
    QPointer<QWidget> alive = dlg;
    const auto chart = Charts(roi).back();
    dlg->OnBtnClose();
    ASSERT_TRUE(qvtest::PumpUntil([&] { return alive.isNull() && chart->m_hEnded->isSet(); }, 20s));
}
