// Chart configuration dialog on a histogram window: enable rules, live changes, keep and revert.
#include "analysis/charts/ChartConfigPropertyDlg.h"
#include "analysis/charts/HistogramDlg.h"
#include "framework/controls/TextProp.h"
#include "analysis/charts/tests/ProgramLibraries.h"
#include "qttestkit/TextFit.h"
#include "mireluxkit/ROIFixture.h"

#include "framework/util/UtilManager.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>

#include <sstream>

namespace {

using platform::propgrid::Property;
using roitest::RoiRig;
using Dlg = CChartConfigPropertyDlg;

// Everything the dialog can change, as one comparable text.
std::string Snapshot(CChartHelper& chart) {
    // Two charts give the same text only if all values written here match, which is how
    // KeepRevertAndCloseBox tells a kept edit from a reverted one. Floats go out with the stream's
    // default six significant digits, so a smaller difference does not show. An option added to
    // the dialog has to be added here too, or a failed revert of it goes unnoticed.
    std::ostringstream os;
    const _chart_option_info_& o = chart.m_stOption;
    os << o.bVertGrid << o.bHorzGrid << ' ' << o.crBack << ' ' << o.crPlotBack << ' ' << o.crPlotBorder << ' '
       << o.crVertGrid << ' ' << o.crHorzGrid << ' ' << o.crLegendFill << ' ' << o.crLegendLine << ' '
       << o.crLegendTitleFill << ' ' << o.crLegendTitleLine << ' ' << o.bShowLegend << '\n';
    auto series = [&](const _chart_series_style_& s) {
        os << s.nStyle << ' ' << s.crColor << ' ' << s.nROIIndex << ' ' << s.strName.toStdString() << ' ' << s.fWidth
           << ' ' << s.bShow << '\n';
    };
    // The plotted series and the per-ROI styles are separate copies, and a colour edit reaches
    // both, so both are written.
    for (const auto& s : o.stSeries)
        series(s);
    for (const auto& s : o.stROISeries)
        series(s);
    auto text = [&](const _chart_text_info_* t) {
        os << t->strText.toStdString() << '|' << t->strFace.toStdString() << ' ' << t->nSize << ' ' << t->fAngle << ' '
           << t->bRotated << t->bBold << t->bItalic << t->bUnderline << t->bVisible << ' ' << t->crColor << '\n';
    };
    // Item 4 is left out because it needs an index; the next loop writes its entries.
    for (int item : {1, 2, 3, 5, 6, 7, 8})
        text(chart.GetTextItem(item));
    // Ends at the first index without a text item, so a change in the number of legend entries
    // changes the snapshot as well.
    for (int i = 0; chart.GetTextItem(4, i); ++i)
        text(chart.GetTextItem(4, i));
    return os.str();
}

class ChartConfig : public ::testing::Test {
protected:
    // The ROIs are added and selected before the chart is built and initialised. The tests rely on
    // the result: Oven is series 0 and Door is series 1.
    void SetUp() override {
        charttest::LoadProgramLibraries();
        rig.PlaceFrameROI();
        a = rig.roi.AddSpot({10, 10}, true, "Oven", 0x0000FF);
        b = rig.roi.AddSpot({20, 20}, true, "Door", 0x00FF00);
        rig.roi.SelectROI(a, true);
        rig.roi.SelectROI(b, false);
        chart = std::make_unique<CHistogramDlg>(0, &rig.cam, &rig.roi, rig.inbox, 0);
        chart->OnInitDialog();
        chart->resize(550, 400);
    }
    // The dialog works on the fixture's chart through plain pointers, so the caller has to destroy
    // it before the chart goes. A local variable in the test body does that.
    std::unique_ptr<CChartConfigPropertyDlg> Open() {
        return std::make_unique<CChartConfigPropertyDlg>(chart.get(), chart.get(), QStringLiteral("Histogram"));
    }
    // `position` counts from 0 in the item's option list. A missing item, or one of another type,
    // fails the test but returns from this helper only; the test body carries on.
    static void Choose(CChartConfigPropertyDlg& dlg, int id, int position) {
        auto* p = dynamic_cast<CChartOptionProp*>(dlg.Item(id));
        ASSERT_NE(p, nullptr) << id;
        p->Choose(position);
    }
    static void Colour(CChartConfigPropertyDlg& dlg, int id, COLORREF c) {
        auto* p = dynamic_cast<CChartColorProp*>(dlg.Item(id));
        ASSERT_NE(p, nullptr) << id;
        p->Choose(c);
    }
    static void Text(CChartConfigPropertyDlg& dlg, int id, const QString& text) {
        Property* p = dlg.Item(id);
        ASSERT_NE(p, nullptr) << id;
        // The value goes in first because NotifyChanged carries no text: whoever handles the
        // notice has to find the new value in the property.
        p->SetValue(text);
        p->NotifyChanged();
    }
    // Also false when the dialog has no such item, so an expected false does not prove that the
    // item exists, while an expected true proves both.
    static bool Enabled(CChartConfigPropertyDlg& dlg, int id) { return dlg.Item(id) && dlg.Item(id)->IsEnabled(); }

    // Declared before the chart, and so destroyed after it: the chart is given pointers to the
    // rig's camera and ROI set.
    RoiRig rig;
    // ROI indexes as returned by AddSpot. They index stROISeries; stSeries goes by plot position
    // instead.
    int a = -1, b = -1;
    std::unique_ptr<CHistogramDlg> chart;
};

// Positions in the option lists, not truth values: "on" is the first entry, so choosing kOn (0)
// sets bShowLegend to 1.
constexpr int kOn = 0, kOff = 1;

} // namespace

TEST_F(ChartConfig, OpensWithTheChartsValuesAndEnableRules) {
    auto dlg = Open();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Chart Env Property - Histogram"));
    // The histogram hides its legend: the legend's items start disabled.
    for (int id :
         {Dlg::kPropLegendFill, Dlg::kPropLegendLine, Dlg::kPropLegendFormat, Dlg::kPropLegendTitleVisible,
          Dlg::kPropLegendTitleText, Dlg::kPropLegendTitleFormat, Dlg::kPropLegendTitleFill, Dlg::kPropLegendTitleLine})
        EXPECT_FALSE(Enabled(*dlg, id)) << id;
    // The legend's own switch stays enabled while the legend is hidden, or it could not be turned
    // on again.
    EXPECT_TRUE(Enabled(*dlg, Dlg::kPropLegendVisible));
    // Bars: no width.
    EXPECT_FALSE(Enabled(*dlg, Dlg::kPropSeriesWidth));
    EXPECT_TRUE(Enabled(*dlg, Dlg::kPropSeriesStyle));
    EXPECT_EQ(dynamic_cast<CChartColorProp*>(dlg->Item(Dlg::kPropBackground))->Colour(), chart->m_stOption.crBack);
    EXPECT_EQ(dynamic_cast<CChartOptionProp*>(dlg->Item(Dlg::kPropSeriesName))->Options(),
              (QStringList{QStringLiteral("Oven"), QStringLiteral("Door")}));
}

// Each row: what the user does and which items are enabled afterwards.
TEST_F(ChartConfig, EnableRulesFollowTheChoices) {
    // Only the listed items are checked after a step; an item in neither list may be in either
    // state.
    struct Step {
        const char* name;
        int id;
        int position;
        std::vector<int> enabled;
        std::vector<int> disabled;
    };
    // The rows share one dialog and run in order, each starting from the state the last one left.
    // "bar style" shows the width being disabled only because the line and marker rows enabled it,
    // and "legend title on" needs the legend row before it.
    const Step steps[] = {
        {"vertical grid off", Dlg::kPropVertGrid, kOff, {}, {Dlg::kPropVertGridColour}},
        {"vertical grid on", Dlg::kPropVertGrid, kOn, {Dlg::kPropVertGridColour}, {}},
        {"horizontal grid off", Dlg::kPropHorzGrid, kOff, {}, {Dlg::kPropHorzGridColour}},
        {"line style", Dlg::kPropSeriesStyle, 1, {Dlg::kPropSeriesWidth}, {}},
        {"marker style", Dlg::kPropSeriesStyle, 2, {Dlg::kPropSeriesWidth}, {}},
        {"bar style", Dlg::kPropSeriesStyle, 0, {}, {Dlg::kPropSeriesWidth}},
        {"legend on, title off",
         Dlg::kPropLegendVisible,
         kOn,
         {Dlg::kPropLegendFill, Dlg::kPropLegendLine, Dlg::kPropLegendFormat, Dlg::kPropLegendTitleVisible},
         {Dlg::kPropLegendTitleText, Dlg::kPropLegendTitleFill, Dlg::kPropLegendTitleLine,
          Dlg::kPropLegendTitleFormat}},
        {"legend title on",
         Dlg::kPropLegendTitleVisible,
         kOn,
         {Dlg::kPropLegendTitleText, Dlg::kPropLegendTitleFill, Dlg::kPropLegendTitleLine, Dlg::kPropLegendTitleFormat},
         {}},
        {"legend off",
         Dlg::kPropLegendVisible,
         kOff,
         {},
         {Dlg::kPropLegendFill, Dlg::kPropLegendLine, Dlg::kPropLegendFormat, Dlg::kPropLegendTitleVisible,
          Dlg::kPropLegendTitleText, Dlg::kPropLegendTitleFill, Dlg::kPropLegendTitleLine,
          Dlg::kPropLegendTitleFormat}},
        {"x title off", Dlg::kPropXTitleVisible, kOff, {}, {Dlg::kPropXTitleText, Dlg::kPropXTitleFormat}},
        {"y labels off", Dlg::kPropYLabelsVisible, kOff, {}, {Dlg::kPropYLabelsFormat}},
        {"subtitle off", Dlg::kPropSubtitleVisible, kOff, {}, {Dlg::kPropSubtitleText, Dlg::kPropSubtitleFormat}},
    };
    auto dlg = Open();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Choose(*dlg, s.id, s.position);
        for (int id : s.enabled)
            EXPECT_TRUE(Enabled(*dlg, id)) << id;
        for (int id : s.disabled)
            EXPECT_FALSE(Enabled(*dlg, id)) << id;
    }
    // The legend switched on with its title off shows the entries only.
    Choose(*dlg, Dlg::kPropLegendVisible, kOn);
    // The table ended with the legend off, so this shows it coming back. The title's visible flag
    // is kept apart from bShowLegend and outlived the legend being off.
    EXPECT_EQ(chart->m_stOption.bShowLegend, 1);
    EXPECT_EQ(chart->GetTextItem(3)->bVisible, 1); // the legend title is on from the step above
    Choose(*dlg, Dlg::kPropLegendTitleVisible, kOff);
    EXPECT_EQ(chart->GetTextItem(3)->bVisible, 0);
    EXPECT_EQ(chart->GetTextItem(4, 0)->bVisible, 1);
}

TEST_F(ChartConfig, SeriesItemsChangeTheSeriesTheyShow) {
    auto dlg = Open();
    Choose(*dlg, Dlg::kPropSeriesName, 1); // "Door", series 1
    EXPECT_EQ(dlg->ShownSeries(), 1);
    Colour(*dlg, Dlg::kPropSeriesColour, 0x123456);
    EXPECT_EQ(chart->m_stOption.stSeries[1].crColor, 0x123456u);
    // The edit lands in two places: position 1 of the plotted series and index b of the per-ROI
    // styles.
    EXPECT_EQ(chart->m_stOption.stROISeries[std::size_t(b)].crColor, 0x123456u);
    EXPECT_EQ(chart->m_stOption.stSeries[0].crColor, 0x0000FFu);
    Choose(*dlg, Dlg::kPropSeriesStyle, 1);
    EXPECT_EQ(chart->m_stOption.stSeries[1].nStyle, 1);
    EXPECT_EQ(chart->m_stOption.stSeries[0].nStyle, 0);
    Choose(*dlg, Dlg::kPropSeriesName, 0); // back to "Oven": the items show its values
    EXPECT_EQ(dynamic_cast<CChartColorProp*>(dlg->Item(Dlg::kPropSeriesColour))->Colour(), 0x0000FFu);
    EXPECT_EQ(dynamic_cast<CChartOptionProp*>(dlg->Item(Dlg::kPropSeriesStyle))->Position(), 0);
    // The width follows the series now shown: Oven still has bar style 0, although Door was just
    // given style 1.
    EXPECT_FALSE(Enabled(*dlg, Dlg::kPropSeriesWidth));
}

TEST_F(ChartConfig, OscillogramSeriesLeaveStyleAndWidthDisabled) {
    // Set before the dialog opens, so that the opening itself has to apply the rule for style 3.
    chart->m_stOption.stSeries[0].nStyle = 3;
    auto dlg = Open();
    EXPECT_FALSE(Enabled(*dlg, Dlg::kPropSeriesStyle));
    EXPECT_FALSE(Enabled(*dlg, Dlg::kPropSeriesWidth));
    // Style 3 needs a fourth entry, positions 0 to 3, to be shown at all.
    EXPECT_EQ(dynamic_cast<CChartOptionProp*>(dlg->Item(Dlg::kPropSeriesStyle))->Options().size(), 4);
    // The colour stays editable although style and width are locked, and with no series chosen the
    // edit goes to the first one.
    Colour(*dlg, Dlg::kPropSeriesColour, 0x00FFFF);
    EXPECT_EQ(chart->m_stOption.stROISeries[std::size_t(a)].crColor, 0x00FFFFu); // the cells' colour
}

TEST_F(ChartConfig, KeepRevertAndCloseBox) {
    struct Case {
        const char* name;
        int end; // 0: 5010, 1: 5011, 2: the close box
        bool kept;
    };
    const Case cases[] = {{"5010 keeps", 0, true}, {"5011 reverts", 1, false}, {"close box reverts", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew in each pass: the first pass keeps its edits, so the later ones start from
        // those values and not from the fixture's.
        const std::string before = Snapshot(*chart);
        auto dlg = Open();
        Colour(*dlg, Dlg::kPropPlotBack, 0x102030);
        Colour(*dlg, Dlg::kPropBackground, 0x405060);
        Choose(*dlg, Dlg::kPropVertGrid, kOff);
        // The legend goes on before its title, and the title before its text, because each enables
        // the next.
        Choose(*dlg, Dlg::kPropLegendVisible, kOn);
        Choose(*dlg, Dlg::kPropLegendTitleVisible, kOn);
        Text(*dlg, Dlg::kPropLegendTitleText, QStringLiteral("Zones"));
        Text(*dlg, Dlg::kPropSubtitleText, QStringLiteral("Kiln"));
        Text(*dlg, Dlg::kPropXTitleText, QStringLiteral("Heat"));
        Choose(*dlg, Dlg::kPropXLabelsVisible, kOff);
        Choose(*dlg, Dlg::kPropSubtitleVisible, kOff);
        // Door is chosen first so that the colour and style below go to series 1.
        Choose(*dlg, Dlg::kPropSeriesName, 1);
        Colour(*dlg, Dlg::kPropSeriesColour, 0x00AA00);
        Choose(*dlg, Dlg::kPropSeriesStyle, 2);
        Colour(*dlg, Dlg::kPropLegendTitleFill, 0x010101);
        EXPECT_EQ(chart->m_stOption.crPlotBack, 0x102030u); // applied at once
        EXPECT_EQ(chart->GetTextItem(5)->strText, QStringLiteral("Heat"));
        if (c.end == 0) {
            // The buttons are found by object name, not by caption.
            dlg->findChild<QPushButton*>(QStringLiteral("5010"))->click();
        } else if (c.end == 1) {
            dlg->findChild<QPushButton*>(QStringLiteral("5011"))->click();
        } else {
            QCloseEvent ev;
            // sendEvent delivers the event before it returns, so the result can be read straight
            // after.
            QCoreApplication::sendEvent(dlg.get(), &ev);
        }
        if (c.kept) {
            EXPECT_EQ(dlg->result(), QDialog::Accepted);
            EXPECT_NE(Snapshot(*chart), before);
            EXPECT_EQ(chart->m_stOption.crBack, 0x405060u);
        } else {
            EXPECT_EQ(dlg->result(), QDialog::Rejected);
            EXPECT_EQ(Snapshot(*chart), before);
        }
    }
    // Reopened after an accepted background: its item shows it, and a revert comes back to it.
    auto dlg = Open();
    EXPECT_EQ(dynamic_cast<CChartColorProp*>(dlg->Item(Dlg::kPropBackground))->Colour(), 0x405060u);
    // Differs from the kept 0x405060, so the check below can only pass if the revert really writes
    // the colour back. The state to return to is the one found on opening, not the chart's first
    // background.
    Colour(*dlg, Dlg::kPropBackground, 0x0A0B0C);
    dlg->Revert();
    EXPECT_EQ(chart->m_stOption.crBack, 0x405060u);
}

namespace {

// Every name and value of the grid and the buttons show whole.
TEST_F(ChartConfig, ShowsItsTextsWhole) {
    auto dlg = Open();
    dlg->show();
    // Lets the pending show and layout events run, so the texts are measured at their final sizes.
    QCoreApplication::processEvents();
    qvtest::TextFitChecker fit;
    fit.CheckWindow(dlg.get());
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    // A picture for looking at by eye; the result of save is not checked, so a failed write does
    // not fail the test.
    dlg->grab().save(QStringLiteral("/tmp/textfit-chartconfig.png"));
}

} // namespace
