// The level and span tool against a simulated camera: the drag rules of the span bar and its handles, the
// AGC fields a drag hands to the stream thread and to CONFIG_INFO, the value edits and combos, and
// drawing with sizes and data that leave nothing to divide by.
#include "screens/levelspan/LevelSpanTool.h"

#include "screens/colorbar/ColorBarCtrl.h"
#include "framework/controls/DlgCtrlId.h"
#include "livekit/CameraToolRig.h"
#include "qttestkit/TextFit.h"
#include "testkit/ExeDir.h"
#include "framework/util/UtilManager.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

using qvtest::CameraToolRig;

constexpr QRect kArea(10, 380, 560, 40); // left 10, right 570

struct SpanRig : CameraToolRig {
    explicit SpanRig(int agcMode = 0) {
        option.m_nAGCMode = agcMode;
        option.m_fAGCMinTemp = 20.0f;
        option.m_fAGCMaxTemp = 40.0f;
        connected = Connect();
        bar.Initialize(&cam, nullptr, &owner);
        bar.SetRect(QRect(580, 20, 30, 300));
        tool.Initialize(&owner, 0, 256, kArea, &cam, nullptr, &bar, nullptr);
        tool.SetDatabase(&db);
    }
    void Paint() {
        QImage img(owner.size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        const QBrush brush(Qt::gray);
        bar.Draw(0, p, &brush, 0, QRectF());
        tool.Draw(p, palette.data());
    }
    // Hover at `from`, press, move through `path` (the step after each move is recorded), release.
    std::vector<float> Drag(QPoint from, const std::vector<QPoint>& path, bool release = true) {
        std::vector<float> highs;
        tool.OnMouseMove(from);
        EXPECT_EQ(tool.OnLButtonDown(from), 1);
        for (QPoint p : path) {
            tool.OnMouseMove(p);
            highs.push_back(tool.AxisHigh());
        }
        if (release)
            tool.OnLButtonUp(path.empty() ? from : path.back());
        return highs;
    }
    QPoint BarMiddle() const {
        const QRectF s = tool.SpanRect();
        return QPoint(int(s.center().x()), int(s.center().y()));
    }

    CColorBarCtrl bar;
    CLevelSpanTool tool;
    std::array<std::uint32_t, 256> palette{};
    bool connected = false;
};

TEST(LevelSpanTool, PushingAgainstTheRightEndRaisesTheAxisInGrowingSteps) {
    SpanRig rig;
    ASSERT_TRUE(rig.connected);
    rig.Paint();
    const float rangeHigh = rig.cam.GetRangeMaxTemp();
    ASSERT_LT(rig.tool.AxisLow(), rig.tool.AxisHigh());
    rig.tool.SetAxis(20.0f, 60.0f);
    rig.tool.UpdateSpanRect(30.0f, 40.0f);
    const QPoint start = rig.BarMiddle();
    std::vector<QPoint> path(110, QPoint(kArea.right() + 400, start.y()));
    const std::vector<float> highs = rig.Drag(start, path, false);
    // Step n (counter n after the increase) raises the axis by (n / 10) * 0.02, the counter stopping at 100.
    float expected = 60.0f;
    for (std::size_t i = 0; i < highs.size(); ++i) {
        const int counter = std::min(int(i) + 1, 100);
        expected += float(counter / 10) * 0.02f; // NOLINT(bugprone-integer-division): whole tenths, as the tool
        ASSERT_NEAR(highs[i], expected, 1e-3) << "move " << i;
    }
    EXPECT_EQ(rig.tool.EdgeCounter(), 100);
    EXPECT_NEAR(highs[8] - 60.0f, 0.0f, 1e-6); // nine steps of nothing
    EXPECT_NEAR(highs.back() - highs[highs.size() - 2], 0.2f, 1e-4);
    // The bar stays at the end with its width.
    EXPECT_EQ(rig.tool.SpanRect().right(), double(kArea.left() + kArea.width()));

    // Near the camera's range high the axis stops there.
    rig.tool.SetAxis(rangeHigh - 40.5f, rangeHigh - 0.05f);
    for (int i = 0; i < 5; ++i) {
        rig.tool.OnMouseMove(path.back());
        ASSERT_LE(rig.tool.AxisHigh(), rangeHigh);
    }
    EXPECT_EQ(rig.tool.AxisHigh(), rangeHigh);
    rig.tool.OnLButtonUp(path.back());
    EXPECT_EQ(rig.tool.EdgeCounter(), 0);
}

TEST(LevelSpanTool, LowHandleStopsOnePixelShortOfTheHighOne) {
    SpanRig rig;
    ASSERT_TRUE(rig.connected);
    rig.tool.SetAxis(0.0f, 100.0f);
    rig.tool.UpdateSpanRect(30.0f, 60.0f);
    const QRectF low = rig.tool.LowHandle();
    const QPoint on(int(low.center().x()), int(low.center().y()));
    rig.Drag(on, {QPoint(on.x() + 1000, on.y())}, false);
    EXPECT_EQ(rig.tool.SpanRect().left(), rig.tool.SpanRect().right() - 1);
    rig.tool.OnLButtonUp(on);
    // And the high handle one pixel right of the low one.
    rig.tool.UpdateSpanRect(30.0f, 60.0f);
    const QRectF high = rig.tool.HighHandle();
    const QPoint at(int(high.center().x()), int(high.center().y()));
    rig.Drag(at, {QPoint(at.x() - 1000, at.y())});
    EXPECT_EQ(rig.tool.SpanRect().right(), rig.tool.SpanRect().left() + 1);
}

TEST(LevelSpanTool, SpanDragReachesTheNextFrameAndConfigInfo) {
    SpanRig rig(2);
    ASSERT_TRUE(rig.connected);
    rig.Paint(); // the automatic axis from the frame ROI, then the bar on it
    rig.Paint();
    const QPoint start = rig.BarMiddle();
    rig.Drag(start, {QPoint(start.x() + 30, start.y())});
    EXPECT_EQ(rig.option.m_nAGCMode.load(), 0);
    const float lo = rig.option.m_fAGCMinTemp.load(), hi = rig.option.m_fAGCMaxTemp.load();
    EXPECT_FLOAT_EQ(lo, rig.tool.TempAtX(float(rig.tool.SpanRect().left())));
    EXPECT_FLOAT_EQ(hi, rig.tool.TempAtX(float(rig.tool.SpanRect().right())));
    ASSERT_TRUE(rig.WaitFrames(2));
    EXPECT_EQ(rig.option.m_fAppliedLow.load(), lo);
    EXPECT_EQ(rig.option.m_fAppliedHigh.load(), hi);
    const auto rows = rig.Rows("SELECT * FROM CONFIG_INFO");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("AGC_MODE"), "0");
    EXPECT_EQ(rows[0].at("AGC_MIN_TEMP"), SqlRealText(lo, 2));
    EXPECT_EQ(rows[0].at("AGC_MAX_TEMP"), SqlRealText(hi, 2));
}

TEST(LevelSpanTool, ValueEditsKeepTheStoredLimitWhenOutOfOrderAndEscapeRevertsToManual) {
    SpanRig rig;
    ASSERT_TRUE(rig.connected);
    rig.Paint();
    const QPointF lowBox = rig.tool.LowBox().center();
    rig.tool.OnLButtonDown(lowBox.toPoint());
    CEditEx* low = rig.tool.Edit(false);
    ASSERT_FALSE(low->isHidden());
    const float storedLow = rig.option.m_fAGCMinTemp.load();
    const float storedHigh = rig.option.m_fAGCMaxTemp.load();
    // Letters never reach the edit.
    QTest::keyClicks(low, "abc");
    EXPECT_EQ(low->selectedText(), low->text());
    // A low limit above the high one leaves the stored low limit in force.
    low->setText(QString::number(double(storedHigh) + 50.0, 'f', 1));
    EXPECT_EQ(rig.option.m_nAGCMode.load(), 0);
    EXPECT_EQ(rig.option.m_fAGCMinTemp.load(), storedLow);
    EXPECT_EQ(rig.option.m_fAGCMaxTemp.load(), storedHigh);
    // Escape in an edit never changed: the limit stays, the mode is manual.
    rig.tool.OnEditKeyDown(CLevelSpanTool::kHighEdit, kVkEscape, 0);
    EXPECT_EQ(rig.option.m_nAGCMode.load(), 0);
    EXPECT_EQ(rig.option.m_fAGCMaxTemp.load(), storedHigh);
    // A good low limit applies at once; Escape puts back the limit from before the first change.
    low->setText(QString::number(double(storedLow) + 1.0, 'f', 1));
    EXPECT_FLOAT_EQ(rig.option.m_fAGCMinTemp.load(), storedLow + 1.0f);
    QTest::keyClick(low, Qt::Key_Escape);
    EXPECT_TRUE(low->isHidden());
    EXPECT_EQ(rig.option.m_fAGCMinTemp.load(), storedLow);
    const auto rows = rig.Rows("SELECT AGC_MIN_TEMP FROM CONFIG_INFO");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("AGC_MIN_TEMP"), SqlRealText(storedLow, 2));
}

// Dark ink of the text colour in `rect` of `img`: the columns it covers, or (-1, -1) when there is none.
std::pair<int, int> InkColumns(const QImage& img, const QRect& rect) {
    int first = -1, last = -1;
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (img.rect().contains(x, y) && qGray(img.pixel(x, y)) < 128) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    return {first, last};
}

// Limits the camera cannot measure hold as typed, with the reason beside the edit; a press in the other
// box changes nothing; and however long a limit's text, the boxes and the axis show it whole inside the strip.
TEST(LevelSpanTool, TypedLimitsOutsideTheRangeHoldWithTheirReasonAndShowWhole) {
    ASSERT_TRUE(CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so"));
    SpanRig rig;
    ASSERT_TRUE(rig.connected);
    rig.owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.owner));
    rig.Paint();
    const float rangeLow = rig.cam.GetRangeMinTemp(), rangeHigh = rig.cam.GetRangeMaxTemp();
    ASSERT_LT(rangeLow, -10.0f);
    ASSERT_GT(rangeHigh, 100.0f);
    const struct {
        bool high;
        const char* typed;
        float low, highLimit;
    } cases[] = {{true, "200", 20, 200}, {false, "-50", -50, 200}, {true, "99990", -50, 99990}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QRectF box = c.high ? rig.tool.HighBox() : rig.tool.LowBox();
        rig.tool.OnMouseMove(box.center().toPoint());
        rig.tool.OnLButtonDown(box.center().toPoint());
        CEditEx* edit = rig.tool.Edit(c.high);
        ASSERT_TRUE(edit->isVisible());
        QTest::keyClicks(edit, c.typed);
        const QString tip = QToolTip::text();
        EXPECT_TRUE(tip.contains(QString::fromLatin1(c.typed)) && tip.contains(QString::asprintf("%.1f", rangeHigh)) &&
                    tip.contains("outside the camera's range"))
            << tip.toStdString();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "qtooltip_label" && w->isVisible() && c.highLimit > 1000)
                w->grab().save(QString::fromStdString(
                    (qvtest::ExeDir().parent_path() / "artifacts" / "level_span_outside_range_tip.png").string()));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_FALSE(edit->isVisible());
        rig.Paint();
        // A press into the other box opens its edit and leaves both limits alone.
        const QRectF other = c.high ? rig.tool.LowBox() : rig.tool.HighBox();
        rig.tool.OnMouseMove(other.center().toPoint());
        EXPECT_EQ(rig.tool.OnLButtonDown(other.center().toPoint()), 1);
        EXPECT_FALSE(rig.tool.IsDragging());
        rig.tool.OnLButtonUp(other.center().toPoint());
        rig.tool.OnLButtonDown(QPoint(kArea.center().x(), kArea.bottom() + 100));
        EXPECT_EQ(rig.option.m_fAGCMinTemp.load(), c.low);
        EXPECT_EQ(rig.option.m_fAGCMaxTemp.load(), c.highLimit);
        const auto rows = rig.Rows("SELECT AGC_MIN_TEMP, AGC_MAX_TEMP FROM CONFIG_INFO");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].at("AGC_MIN_TEMP"), SqlRealText(c.low, 2));
        EXPECT_EQ(rows[0].at("AGC_MAX_TEMP"), SqlRealText(c.highLimit, 2));
    }
    // The axis stops at the camera's range; what the boxes and the colour bar show stays in them, uncut.
    const QRect colorBar(540, 20, 30, 300);
    rig.bar.SetRect(colorBar);
    ASSERT_TRUE(rig.WaitFrames(2)); // the stream thread's range in use and scale table follow the limits
    rig.Paint();
    QImage img(rig.owner.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        const QBrush brush(Qt::gray);
        rig.bar.Draw(0, p, &brush, 0, QRectF());
        rig.tool.Draw(p, rig.palette.data());
    }
    img.save(
        QString::fromStdString((qvtest::ExeDir().parent_path() / "artifacts" / "level_span_long_limit.png").string()));
    EXPECT_LE(rig.tool.AxisHigh(), rangeHigh);
    EXPECT_GE(rig.tool.AxisLow(), rangeLow);
    EXPECT_EQ(rig.tool.Edit(true)->text(), "99990.0");
    for (const QRectF& box : {rig.tool.LowBox(), rig.tool.HighBox()}) {
        const QRect inner = box.toRect().adjusted(2, 2, -2, -2);
        const auto [first, last] = InkColumns(img, inner);
        ASSERT_GE(first, 0);
        EXPECT_GT(first, inner.left()) << "text cut at the box's left";
        EXPECT_LT(last, inner.right()) << "text cut at the box's right";
    }
    // Right of the ticks, each colour bar label lies in the 40 px that start 10 px from the bar.
    const int barRight = colorBar.x() + colorBar.width();
    const auto [barFirst, barLast] = InkColumns(img, QRect(barRight + 7, 0, img.width() - barRight - 7, 340));
    ASSERT_GE(barFirst, 0);
    EXPECT_GT(barFirst, barRight + 10);
    EXPECT_LT(barLast, barRight + 49);
    const QRect labels(0, kArea.y() + kArea.height() + 6, img.width(), 18);
    const auto [first, last] = InkColumns(img, labels);
    EXPECT_GE(first, kArea.left());
    EXPECT_LE(last, kArea.x() + kArea.width());
}

TEST(LevelSpanTool, CombosFollowTheirRules) {
    SpanRig rig;
    ASSERT_TRUE(rig.connected);
    CBCGPComboBoxEx* scale = rig.tool.Combo(CLevelSpanTool::kScaleCombo);
    CBCGPComboBoxEx* tde = rig.tool.Combo(CLevelSpanTool::kTDECombo);
    CBCGPComboBoxEx* mode = rig.tool.Combo(CLevelSpanTool::kModeCombo);
    const auto choose = [](CBCGPComboBoxEx* combo, int index) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    };
    EXPECT_FALSE(tde->isEnabled());
    choose(scale, 2);
    EXPECT_EQ(rig.option.m_nAGCScale.load(), 2);
    EXPECT_TRUE(tde->isEnabled());
    choose(tde, 5);
    EXPECT_EQ(rig.option.m_nAGCTDE.load(), 5);
    choose(scale, 0);
    EXPECT_FALSE(tde->isEnabled());
    // Automatic mode takes the range in use as its limits.
    ASSERT_TRUE(rig.WaitFrames(1));
    choose(mode, 2);
    EXPECT_EQ(rig.option.m_nAGCMode.load(), 2);
    const auto rows = rig.Rows("SELECT AGC_MODE, AGC_SCALE, AGC_TDE FROM CONFIG_INFO");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("AGC_MODE"), "2");
    EXPECT_EQ(rows[0].at("AGC_SCALE"), "0");
    EXPECT_EQ(rows[0].at("AGC_TDE"), "5");
}

// The combos under the image show their whole texts in the program's language, at the smallest width
// and in a wide screen.
TEST(LevelSpanTool, CombosShowTheirWholeTexts) {
    ASSERT_TRUE(CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so"));
    for (const int width : {560, 1200}) {
        SpanRig rig(2);
        rig.owner.resize(width + 80, 480);
        rig.tool.Resize(QRect(kArea.topLeft(), QSize(width, kArea.height())));
        rig.owner.show();
        qvtest::TextFitChecker fit;
        fit.CheckWindow(&rig.owner);
        EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
        // The mode, scale and TDE combos keep their order and do not overlap.
        const QRect mode = rig.tool.Combo(CLevelSpanTool::kModeCombo)->geometry();
        const QRect scale = rig.tool.Combo(CLevelSpanTool::kScaleCombo)->geometry();
        const QRect tde = rig.tool.Combo(CLevelSpanTool::kTDECombo)->geometry();
        EXPECT_LT(mode.right(), scale.left());
        EXPECT_LT(scale.right(), tde.left());
        EXPECT_EQ(rig.tool.Combo(CLevelSpanTool::kModeCombo)->currentText(),
                  CUtilManager::GetInstance().LoadLangString(50371));
    }
}

TEST(LevelSpanTool, DegenerateSizesAndDataDrawWhatTheyCanAndChangeNothing) {
    CameraToolRig rig; // not connected: the frame is filled by hand
    rig.option.m_nAGCMode = 0;
    rig.option.m_nAGCScale = 1;
    ASSERT_EQ(rig.cam.InitObject(), 1);
    {
        CCameraDataInfo::EditRecords records(rig.cam);
        for (_image_data_info_* rec : {&records.Stream(), &records.Freeze()}) {
            rec->m_nWidth = 4;
            rec->m_nHeight = 4;
            rec->m_paletted.assign(4 * 16, 0);
            rec->m_iso.assign(4 * 16, 0);
            rec->m_temp.assign(16, 25.0f);
        }
    }
    rig.cam.AddHistogram(0); // every count 0
    rig.cam.PublishFrame();
    ASSERT_TRUE(rig.cam.NewestFrame() && !rig.cam.NewestFrame()->histogram.empty());
    CColorBarCtrl bar;
    bar.Initialize(&rig.cam, nullptr, &rig.owner);
    struct Case {
        QRect area;
        float axisLow, axisHigh;
    };
    // Under 50 px, no area, and the first paint (no axis, the camera has no range either); then an axis
    // over a histogram whose every count is 0.
    const Case cases[] = {{QRect(10, 380, 40, 40), 0, 0},
                          {QRect(10, 380, 0, 0), 0, 0},
                          {QRect(10, 380, 560, 40), 0, 0},
                          {QRect(10, 380, 560, 40), 10, 50}};
    for (const Case& c : cases) {
        CLevelSpanTool tool;
        tool.Initialize(&rig.owner, 1000, 256, c.area, &rig.cam, nullptr, &bar, nullptr);
        tool.SetAxis(c.axisLow, c.axisHigh);
        QImage img(rig.owner.size(), QImage::Format_RGB32);
        QPainter p(&img);
        tool.Draw(p, nullptr);
        tool.OnMouseMove(QPoint(30, 400));
        tool.OnLButtonDown(QPoint(30, 400));
        tool.OnMouseMove(QPoint(900, 400));
        tool.OnLButtonUp(QPoint(900, 400));
        EXPECT_EQ(rig.option.m_fAGCMinTemp.load(), 0.0f);
    }
    // A player's tool changes its option record only.
    CCameraDataInfo recording(FrameSource::Recording, 1000, &rig.option);
    CLevelSpanTool player;
    player.Initialize(&rig.owner, 1000, 256, kArea, &recording, nullptr, &bar, nullptr);
    player.SetDatabase(&rig.db);
    player.OnComboSelChange(CLevelSpanTool::kModeCombo, 1);
    EXPECT_EQ(rig.option.m_nAGCMode.load(), 1);
    const auto rows = rig.Rows("SELECT AGC_MODE FROM CONFIG_INFO");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("AGC_MODE"), "2");
}

} // namespace
