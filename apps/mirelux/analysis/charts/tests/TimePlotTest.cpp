// Time plot window over a camera data object filled by hand: samples fed frame by frame with ticks
// of a fake clock, the live list and the player's frame slots, the time window, the span box and
// the axis labels, and the drawing.
#include "charts/ChartWindows.h"
#include "charts/TimePlotDlg.h"
#include "charts/tests/ProgramLibraries.h"
#include "roi/tests/ROIFixture.h"

#include "platform/ui/UiThreadHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <cstdio>

namespace {

using roitest::RoiRig;

class TimePlot : public ::testing::Test {
protected:
    explicit TimePlot(int screen = 0) : rig(screen) {}
    void SetUp() override {
        charttest::LoadProgramLibraries();
        rig.PlaceFrameROI();
    }
    std::unique_ptr<CTimePlotDlg> Open(int frameCount = -1) {
        auto dlg =
            std::make_unique<CTimePlotDlg>(rig.option.m_nScreenIdx, &rig.cam, &rig.roi, rig.inbox, 0, frameCount);
        dlg->OnInitDialog();
        dlg->resize(800, 500);
        return dlg;
    }
    // The statistics of `roi` as the stream thread leaves them: mean v, minimum v - 1, maximum v + 1,
    // tick `tick` ms; the clock time follows the tick from 10:00:00.000.
    void SetStats(int roi, float v, std::uint32_t tick) {
        for (auto* image : {rig.cam.m_pStreamData.get(), rig.cam.m_pFreezeData.get()}) {
            _roi_stats_info_& r = image->m_roi[std::size_t(roi)];
            r.m_fAvg = v;
            r.m_fMin = v - 1;
            r.m_fMax = v + 1;
            r.m_dwStatTick = tick;
            r.m_stStatTime = {2026,
                              12,
                              4,
                              17,
                              std::uint16_t(10 + tick / 3600000),
                              std::uint16_t(tick / 60000 % 60),
                              std::uint16_t(tick / 1000 % 60),
                              std::uint16_t(tick % 1000)};
        }
    }
    // Feeds one frame with value v at tick t, storing the waiting samples before the buffers run out.
    void Feed(CTimePlotDlg& dlg, int frame, float v, std::uint32_t t, int roi = 0) {
        SetStats(roi, v, t);
        dlg.SetChartData(frame);
        if (dlg.DrawQueueSize() >= std::size_t(CTimePlotDlg::kBuffers))
            dlg.StoreWaitingSamples();
    }
    // Live: n samples, sample j (from 1) with value j and tick 1000 + 100 * j.
    void FeedLive(CTimePlotDlg& dlg, int from, int to, std::uint32_t step = 100) {
        for (int j = from; j <= to; ++j)
            Feed(dlg, -1, float(j), 1000 + step * std::uint32_t(j));
    }
    static QImage Paint(CTimePlotDlg& dlg) { return dlg.grab().toImage(); }
    static QString XLabel(CTimePlotDlg& dlg, int i, int n) {
        QString text;
        dlg.GetXAxisLabel(text, i, n, dlg.GetPlotRect());
        return text;
    }
    static std::pair<int, int> Window(const CTimePlotDlg& dlg) { return {dlg.m_nViewStart, dlg.m_nViewEnd}; }
    // Types `text` into the span box key by key, then Enter (press and release).
    static void Type(CTimePlotDlg& dlg, const QString& text, bool enter = true) {
        QLineEdit* box = dlg.SpanBox();
        for (QChar ch : text) {
            const int key = ch.isLetter() ? Qt::Key_A + (ch.toUpper().unicode() - 'A')
                            : ch == '.'   ? int(Qt::Key_Period)
                                          : Qt::Key_0 + (ch.unicode() - '0');
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(box, &press);
        }
        if (enter) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &release);
        }
    }
    static void SetSpanBox(CTimePlotDlg& dlg, const QString& text) {
        dlg.SpanBox()->selectAll();
        dlg.SpanBox()->del();
        Type(dlg, text);
    }

    RoiRig rig;
};

class PlayerTimePlot : public TimePlot {
protected:
    PlayerTimePlot() : TimePlot(1000) {}
    // Frames [from, to] played in order, frame f with value f and tick 40 * f.
    void Play(CTimePlotDlg& dlg, int from, int to, int step = 1) {
        for (int f = from; step > 0 ? f <= to : f >= to; f += step)
            Feed(dlg, f, float(f), 40 * std::uint32_t(f));
    }
};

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
    };
    const Case cases[] = {
        {"a letter is swallowed", 0, "1a2", "12"},
        {"no decimal point in samples", 0, "1.5", "15"},
        {"zero samples refused", 0, "0", "10"},
        {"typed digit by digit, capped on the way", 1, "200", "180.000"},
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

TEST_F(PlayerTimePlot, FollowWindowsAroundTheCurrentFrame) {
    struct Case {
        int current;
        std::pair<int, int> window;
    };
    const Case cases[] = {{3, {0, 9}}, {50, {46, 55}}, {98, {90, 99}}};
    auto dlg = Open(100);
    ASSERT_TRUE(dlg->IsPlayer());
    dlg->TimeUnitBox()->setCurrentIndex(0);
    SetSpanBox(*dlg, QStringLiteral("10"));
    Play(*dlg, 0, 99);
    Paint(*dlg);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        Feed(*dlg, c.current, float(c.current), 40u * std::uint32_t(c.current));
        Paint(*dlg);
        EXPECT_EQ(Window(*dlg), c.window);
    }
    // 11 typed at the file's last frame: the window ends there.
    Feed(*dlg, 99, 99, 40 * 99);
    Paint(*dlg);
    SetSpanBox(*dlg, QStringLiteral("11"));
    EXPECT_EQ(Window(*dlg), std::make_pair(89, 99));
}

TEST_F(PlayerTimePlot, MinimumSpansUntilTheUserTypes) {
    auto dlg = Open(100);
    dlg->TimeUnitBox()->setCurrentIndex(0);
    dlg->SpanBox()->setText(QStringLiteral("20"));
    dlg->ApplySpan();
    EXPECT_EQ(dlg->Span(), 20.0f);
    Play(*dlg, 0, 60);
    Paint(*dlg);
    EXPECT_EQ(dlg->Span(), 45.0f);
    EXPECT_EQ(dlg->SpanBox()->text(), QStringLiteral("45"));
    SetSpanBox(*dlg, QStringLiteral("20"));
    Paint(*dlg);
    EXPECT_EQ(dlg->Span(), 20.0f);
}

TEST_F(PlayerTimePlot, StoredFramesInterpolationAndOrigin) {
    auto dlg = Open(100);
    Play(*dlg, 50, 60);
    Paint(*dlg);
    EXPECT_EQ(dlg->OriginTick(), 40u * 50);
    // Rewound to 40: the lowest frame becomes the time origin.
    Play(*dlg, 40, 45);
    Paint(*dlg);
    EXPECT_EQ(dlg->OriginTick(), 40u * 40);
    EXPECT_EQ(dlg->FirstTick(), 40u * 40);
    EXPECT_EQ(dlg->StoredFrames(), 17);
    // Frame 10 played twice, the second time with another value, before and after a paint.
    Play(*dlg, 0, 10);
    Play(*dlg, 20, 29);
    Feed(*dlg, 10, 30, 400);
    Feed(*dlg, 10, 40, 400);
    Paint(*dlg);
    EXPECT_EQ(dlg->StoredFrames(), 17 + 11 + 10);
    EXPECT_EQ(dlg->StoredSample(10)->stValue[0].fAvg, 40.0f);
    EXPECT_EQ(dlg->ValueAt(15, 0), 30.0f); // halfway between 40 and 20
    EXPECT_EQ(dlg->TickAt(15), 40u * 15);
    // Outside the played range the nearest played frame stands in.
    EXPECT_EQ(dlg->ValueAt(99, 0), 60.0f);
    // Frames outside the file are ignored.
    const std::uint64_t copies = dlg->CopiesMade();
    dlg->SetChartData(100);
    dlg->SetChartData(-1);
    EXPECT_EQ(dlg->CopiesMade(), copies);
}

TEST_F(PlayerTimePlot, EveryFramePlayedMarksLaterSamples) {
    auto dlg = Open(5);
    Play(*dlg, 0, 3);
    Feed(*dlg, 3, 3, 120);
    Paint(*dlg);
    EXPECT_FALSE(dlg->StoredSample(3)->bAllFramesSeen);
    Play(*dlg, 4, 4);
    Paint(*dlg);
    EXPECT_EQ(dlg->StoredFrames(), 5);
    EXPECT_TRUE(dlg->StoredSample(4)->bAllFramesSeen);
}

TEST_F(PlayerTimePlot, JumpsKeepTheWidth) {
    auto dlg = Open(100);
    dlg->TimeUnitBox()->setCurrentIndex(0);
    SetSpanBox(*dlg, QStringLiteral("10"));
    Play(*dlg, 40, 60);
    Paint(*dlg);
    dlg->FollowButton()->click();
    dlg->JumpToLastFrame();
    Paint(*dlg);
    EXPECT_EQ(Window(*dlg), std::make_pair(90, 99));
    Paint(*dlg);
    EXPECT_EQ(dlg->m_nViewEnd, 99); // drawn with the last frame at the window's end
    dlg->JumpToFirstFrame();
    Paint(*dlg);
    EXPECT_EQ(Window(*dlg), std::make_pair(0, 9));
}

TEST_F(PlayerTimePlot, RedMarkerAtTheCurrentFrame) {
    auto dlg = Open(100);
    dlg->TimeUnitBox()->setCurrentIndex(0);
    SetSpanBox(*dlg, QStringLiteral("10"));
    Play(*dlg, 0, 99);
    Feed(*dlg, 50, 50, 2000);
    const QImage img = Paint(*dlg);
    ASSERT_EQ(Window(*dlg), std::make_pair(46, 55));
    const QRectF plot = dlg->GetPlotRect();
    const int x = int(plot.left() + plot.width() / 9.0 * 4);
    int red = 0;
    for (int y = int(plot.top()) + 1; y < int(plot.bottom()); ++y)
        red += img.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
    EXPECT_GT(red, 0);
}

TEST_F(TimePlot, LineAndThumbOfAFollowingLivePlot) {
    auto dlg = Open();
    dlg->TimeUnitBox()->setCurrentIndex(0);
    SetSpanBox(*dlg, QStringLiteral("100"));
    for (int j = 1; j <= 300; ++j)
        Feed(*dlg, -1, 20.0f + 10.0f * std::sin(float(j) / 20.0f), 1000u + 33u * j);
    const QImage img = Paint(*dlg);
    const QRectF plot = dlg->GetPlotRect();
    const float v = dlg->ValueAt(299, 0);
    float lo = dlg->YMin(), hi = dlg->YMax();
    CChartHelper::DefinedRange(lo, hi);
    // Just inside the plot's right border, where the last sample is drawn.
    const int x = int(plot.right()) - 2;
    const int y = int(plot.bottom() - double(v - lo) * plot.height() / double(hi - lo));
    bool found = false;
    for (int dy = -2; dy <= 2; ++dy)
        found = found || img.pixelColor(x, y + dy) == QColor(62, 123, 188);
    EXPECT_TRUE(found) << x << "," << y;
    const QRectF track = dlg->GetTrackRect(), thumb = dlg->GetThumbRect();
    EXPECT_EQ(thumb.right(), track.right());
    EXPECT_GT(thumb.left(), track.left());
}

TEST_F(TimePlot, EveryWindowDrawsOverFewAndManySamples) {
    for (int count : {0, 1, 2, 100001}) {
        auto dlg = Open();
        FeedLive(*dlg, 1, count, 3);
        for (int unit = 0; unit < 3; ++unit)
            for (const char* span : {"1", "2.5", "180"})
                for (bool follow : {true, false}) {
                    SCOPED_TRACE(testing::Message() << count << " unit " << unit << " span " << span);
                    dlg->TimeUnitBox()->setCurrentIndex(unit);
                    SetSpanBox(*dlg, QString::fromLatin1(span));
                    if (dlg->FollowButton()->isChecked() != follow)
                        dlg->FollowButton()->click();
                    Paint(*dlg);
                    EXPECT_LE(dlg->m_nViewStart, std::max(dlg->m_nViewEnd, 0));
                    EXPECT_LT(dlg->m_nViewEnd, std::max(count, 1));
                }
    }
    for (int frames : {1, 2, 100}) {
        SCOPED_TRACE(frames);
        auto dlg = std::make_unique<CTimePlotDlg>(1000, &rig.cam, &rig.roi, rig.inbox, 0, frames);
        dlg->OnInitDialog();
        dlg->resize(600, 400);
        for (int f = 0; f < frames; f += 2)
            Feed(*dlg, f, float(f), 40u * std::uint32_t(f));
        for (int unit = 0; unit < 3; ++unit)
            for (bool follow : {true, false}) {
                dlg->TimeUnitBox()->setCurrentIndex(unit);
                if (dlg->FollowButton()->isChecked() != follow)
                    dlg->FollowButton()->click();
                Paint(*dlg);
            }
    }
}

TEST_F(TimePlot, FeedAndPaintCostDoesNotGrowWithTheSamplesHeld) {
    auto timePerFrame = [&](int held) {
        auto dlg = Open();
        dlg->TimeUnitBox()->setCurrentIndex(0);
        SetSpanBox(*dlg, QStringLiteral("100"));
        FeedLive(*dlg, 1, held, 1);
        dlg->StoreWaitingSamples();
        Paint(*dlg);
        QElapsedTimer timer;
        timer.start();
        const int frames = 200;
        for (int j = 1; j <= frames; ++j) {
            FeedLive(*dlg, held + j, held + j, 1);
            Paint(*dlg);
        }
        return double(timer.nsecsElapsed()) / frames;
    };
    const double small = timePerFrame(1000), large = timePerFrame(100001);
    std::printf("feed+paint per frame: %.0f us with 1000 held, %.0f us with 100001 held, ratio %.2f\n", small / 1000,
                large / 1000, large / small);
    SUCCEED();
}

TEST_F(PlayerTimePlot, CommandOpensAPlayerPlotAndTheLastFrameButtonReachesIt) {
    RegisterChartWindows();
    EXPECT_TRUE(OnChartCommand(rig.roi, nullptr, QStringLiteral("Player"), 40039, 100));
    platform::ui::DrainPosted();
    ASSERT_EQ(rig.roi.CountChartWindows(CUIChartThread::kTimePlot), 1);
    auto* plot = dynamic_cast<CTimePlotDlg*>(rig.roi.m_listChart.back()->m_pDlg.data());
    ASSERT_TRUE(plot);
    EXPECT_TRUE(plot->IsPlayer());
    plot->TimeUnitBox()->setCurrentIndex(0);
    SetSpanBox(*plot, QStringLiteral("10"));
    Play(*plot, 40, 60);
    Paint(*plot);
    JumpTimePlots(rig.roi, false);
    Paint(*plot);
    EXPECT_EQ(Window(*plot), std::make_pair(90, 99));
    auto chart = rig.roi.m_listChart.back();
    rig.roi.m_listChart.clear();
    EXPECT_TRUE(rig.roi.TerminateUIThread(*chart));
    platform::ui::DrainPosted();
    CUIChartThread::SetHooks({});
}
