// Time plot windows of the player over its frame slots, and the drawing of every window over few and
// many samples.
#include "analysis/charts/tests/TimePlotFixture.h"
#include "resources/abi/CommandIds.h"

using namespace timeplottest;

// Each case feeds one frame again to make it current and checks the ten-frame window around it.
// Four frames lie before the current one, so frame 50 gives 46 to 55. Near either end the window
// shifts instead of shrinking: frame 3 would start at -1 and gives 0 to 9, and frame 98 would end
// at 103 and gives 90 to 99.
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
    // No paint comes between Enter and this check, so the key presses alone must have moved the
    // window.
    EXPECT_EQ(Window(*dlg), std::make_pair(89, 99));
}

TEST_F(PlayerTimePlot, MinimumSpansUntilTheUserTypes) {
    auto dlg = Open(100);
    dlg->TimeUnitBox()->setCurrentIndex(0);
    // Setting the text and applying it from code does not count as typing: the span is 20 at
    // first, but the paint after 61 played frames raises it to 45. The same 20 entered through key
    // events below survives its paint.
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
    // Frames 50 to 60 give 11 and frames 40 to 45 give 6; the gap from 46 to 49 is not counted.
    EXPECT_EQ(dlg->StoredFrames(), 17);
    // Frame 10 played twice, the second time with another value, before and after a paint.
    Play(*dlg, 0, 10);
    Play(*dlg, 20, 29);
    Feed(*dlg, 10, 30, 400);
    Feed(*dlg, 10, 40, 400);
    Paint(*dlg);
    EXPECT_EQ(dlg->StoredFrames(), 17 + 11 + 10);
    // Frame 10 was fed with 10, 30 and 40; it keeps one slot, and the last value wins.
    EXPECT_EQ(dlg->StoredSample(10)->stValue[0].fAvg, 40.0f);
    EXPECT_EQ(dlg->ValueAt(15, 0), 30.0f); // halfway between 40 and 20
    // The tick is interpolated like the value: frames 10 and 20 have ticks 400 and 800, so frame
    // 15 gets 600.
    EXPECT_EQ(dlg->TickAt(15), 40u * 15);
    // Outside the played range the nearest played frame stands in.
    EXPECT_EQ(dlg->ValueAt(99, 0), 60.0f);
    // Frames outside the file are ignored.
    const std::uint64_t copies = dlg->CopiesMade();
    // 100 is one past the last frame, and -1 is the frame number that live plots are fed with.
    // Neither may cause a copy of the statistics.
    dlg->SetChartData(100);
    dlg->SetChartData(-1);
    EXPECT_EQ(dlg->CopiesMade(), copies);
}

TEST_F(PlayerTimePlot, EveryFramePlayedMarksLaterSamples) {
    auto dlg = Open(5);
    Play(*dlg, 0, 3);
    // This is the fifth feed of a five-frame file, but only four different frames have been seen,
    // so the repeat must not complete the set.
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
    // Only frames 40 to 60 were played, so the jump has to reach frames without samples while
    // keeping the ten-frame width.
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
    // Ten frames span nine intervals, and frame 50 lies four intervals after frame 46, hence four
    // ninths of the plot's width.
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
    float lo = 0, hi = 0;
    dlg->DrawnYRange(lo, hi);
    // Just inside the plot's right border, where the last sample is drawn.
    const int x = int(plot.right()) - 2;
    // The drawn range maps lo to the plot's bottom and hi to its top, so the row is counted
    // upwards from the bottom.
    const int y = int(plot.bottom() - double(v - lo) * plot.height() / double(hi - lo));
    bool found = false;
    // The colour is the first line's 0xBC7B3E with red in the low byte. Two rows either side allow
    // for rounding and for the curve's slope between this column and the last sample.
    for (int dy = -2; dy <= 2; ++dy)
        found = found || img.pixelColor(x, y + dy) == QColor(62, 123, 188);
    EXPECT_TRUE(found) << x << "," << y;
    const QRectF track = dlg->GetTrackRect(), thumb = dlg->GetThumbRect();
    // Following 100 of 300 samples puts the thumb against the track's right end, with room left of
    // it for the older samples.
    EXPECT_EQ(thumb.right(), track.right());
    EXPECT_GT(thumb.left(), track.left());
}

TEST_F(TimePlot, EveryWindowDrawsOverFewAndManySamples) {
    // One window per count goes through all the settings, so each combination starts from the
    // state the previous one left. 100001 fills the live list to its limit.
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
                    // The max calls let an empty plot pass with an end of -1.
                    EXPECT_LE(dlg->m_nViewStart, std::max(dlg->m_nViewEnd, 0));
                    EXPECT_LT(dlg->m_nViewEnd, std::max(count, 1));
                }
    }
    for (int frames : {1, 2, 100}) {
        SCOPED_TRACE(frames);
        // Built directly because this fixture's rig has screen 0, and Open would pass that on
        // instead of the player's 1000.
        auto dlg = std::make_unique<CTimePlotDlg>(1000, &rig.cam, &rig.roi, rig.inbox, 0, frames);
        dlg->OnInitDialog();
        dlg->resize(600, 400);
        // Every second frame stays unplayed, so painting must cope with gaps and, for 2 and 100
        // frames, with a last frame that has no sample.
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

// A live plot showing its last 100 samples: the samples each new frame's paint looks up, and the points
// it draws, are those of the window shown, whether 1000 samples are held or a hundred times as many.
TEST_F(TimePlot, FeedAndPaintCostDoesNotGrowWithTheSamplesHeld) {
    struct Cost {
        std::uint64_t lookups = 0;
        int points = 0;
    };
    auto costPerFrame = [&](int held) {
        auto dlg = Open();
        dlg->TimeUnitBox()->setCurrentIndex(0);
        SetSpanBox(*dlg, QStringLiteral("100"));
        FeedLive(*dlg, 1, held, 1);
        dlg->StoreWaitingSamples();
        Paint(*dlg);
        // Read after the first paint, so that filling the list is not charged to the 50 measured
        // frames.
        const std::uint64_t before = dlg->SampleLookups();
        const int frames = 50;
        for (int j = 1; j <= frames; ++j) {
            FeedLive(*dlg, held + j, held + j, 1);
            Paint(*dlg);
        }
        return Cost{(dlg->SampleLookups() - before) / frames, dlg->GetVisibleSampleCount()};
    };
    const Cost few = costPerFrame(1000), many = costPerFrame(100001);
    // A counter stuck at zero would make the comparison below pass without proving anything.
    EXPECT_GT(few.lookups, 0u);
    EXPECT_LE(many.lookups, few.lookups + few.lookups / 10) << few.lookups;
    EXPECT_EQ(few.points, 100);
    EXPECT_EQ(many.points, few.points);
}

TEST_F(PlayerTimePlot, CommandOpensAPlayerPlotAndTheLastFrameButtonReachesIt) {
    RegisterChartWindows();
    EXPECT_TRUE(OnChartCommand(rig.roi, nullptr, QStringLiteral("Player"), cmd::ChartTimePlot, 100));
    // The window is opened by posted work, which has to run before the chart list is checked.
    platform::ui::DrainPosted();
    ASSERT_EQ(rig.roi.CountChartWindows(CUIChartThread::kTimePlot), 1);
    auto* plot = dynamic_cast<CTimePlotDlg*>(rig.roi.m_listChart.back()->m_pDlg.data());
    ASSERT_TRUE(plot);
    EXPECT_TRUE(plot->IsPlayer());
    plot->TimeUnitBox()->setCurrentIndex(0);
    SetSpanBox(*plot, QStringLiteral("10"));
    Play(*plot, 40, 60);
    Paint(*plot);
    // False asks for the last frame; the jump gets to the plot through the ROI object's chart
    // list, not through the dialog pointer.
    JumpTimePlots(rig.roi, false);
    Paint(*plot);
    EXPECT_EQ(Window(*plot), std::make_pair(90, 99));
    // A copy, not a reference: the list is cleared next, and the chart is still needed to end its
    // thread.
    auto chart = rig.roi.m_listChart.back();
    rig.roi.m_listChart.clear();
    EXPECT_TRUE(rig.roi.TerminateUIThread(*chart));
    platform::ui::DrainPosted();
    // The hooks are set on the class, not on an object, so they would otherwise outlast this test.
    CUIChartThread::SetHooks({});
}
