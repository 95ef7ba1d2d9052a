// Oscilloscope window on a hand-filled 1024 x 768 camera: the copy of a frame with its ROI geometry,
// the oscillogram's cells, the tick labels and their width templates, the window count.
#include "analysis/charts/OscilloscopeDlg.h"
#include "analysis/charts/tests/PanelFit.h"
#include "analysis/charts/tests/ProgramLibraries.h"
#include "mireluxkit/ROIFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using roitest::RoiRig;

constexpr int kW = 1024, kH = 768;

// The oscillogram is stretched with smoothing: a cell's centre keeps its colour within a few levels.
bool Near(QColor got, QColor want) {
    return std::abs(got.red() - want.red()) <= 12 && std::abs(got.green() - want.green()) <= 12 &&
           std::abs(got.blue() - want.blue()) <= 12;
}

class Oscilloscope : public ::testing::Test {
protected:
    void SetUp() override {
        charttest::LoadProgramLibraries();
        rig.PlaceFrameROI();
        CCameraDataInfo::EditRecords records(rig.cam);
        records.Stream().m_roiMask.assign(std::size_t(kW) * kH, 0u);
    }
    // A rectangle ROI of the frame at one temperature: its pixels in the mask and the frame's
    // temperatures (the camera is not streaming, so the held frame is the one read).
    int AddFlatROI(_int_point_ p1, _int_point_ p2, const char* name, std::uint32_t colour, float temp) {
        const int slot = rig.roi.AddRect(p1, p2, true, name, colour);
        EXPECT_GE(slot, 0);
        auto& live = rig.Rec(slot);
        live.m_rcBound = {p1.x, p1.y, p2.x, p2.y};
        CCameraDataInfo::EditRecords records(rig.cam);
        for (int y = p1.y; y <= p2.y; ++y)
            for (int x = p1.x; x <= p2.x; ++x) {
                const std::size_t at = std::size_t(y) * kW + std::size_t(x);
                records.Stream().m_roiMask[at] |= 1u << slot;
                records.Freeze().m_temp[at] = temp;
            }
        auto& held = (*records.FreezeROI(slot));
        held.m_fMin = held.m_fMax = temp;
        return slot;
    }
    std::unique_ptr<COscilloscopeDlg> Open() {
        auto dlg = std::make_unique<COscilloscopeDlg>(0, &rig.cam, &rig.roi, rig.inbox, 0);
        dlg->OnInitDialog();
        dlg->resize(800, 500);
        return dlg;
    }
    // Fed once and painted twice: the first paint fits the label templates and lays the chart out.
    static QImage FeedAndPaint(COscilloscopeDlg& dlg) {
        dlg.SetChartData(-1);
        dlg.grab();
        return dlg.grab().toImage();
    }

    RoiRig rig{0, kW, kH};
};

} // namespace

TEST_F(Oscilloscope, TwoROIsFillTheirCellsInTheirColours) {
    const int a = AddFlatROI({10, 10}, {109, 59}, "Oven", 0x0000FF, 20.0f);    // 100 wide, red
    const int b = AddFlatROI({300, 200}, {349, 249}, "Door", 0x00FF00, 30.0f); // 50 wide, green
    rig.roi.SelectROI(a, true);
    rig.roi.SelectROI(b, false);
    auto dlg = Open();
    ASSERT_EQ(dlg->GetSeriesCount(), 2);
    EXPECT_EQ(dlg->Caption(), QStringLiteral("Oscilloscope : Oven, Door"));
    const QImage img = FeedAndPaint(*dlg);
    EXPECT_EQ(dlg->MaxROIWidth(0), 100);
    EXPECT_FLOAT_EQ(dlg->m_stOption.fYMin, 20);
    EXPECT_FLOAT_EQ(dlg->m_stOption.fYMax, 30);

    // The grid the oscillogram stretches over the plot: 100 columns, square cells.
    const QRectF plot = dlg->GetPlotRect();
    const int cols = 100;
    const int rows = int(std::ceil(plot.height() / (plot.width() / cols)));
    auto centre = [&](int col, int row) {
        return QPoint(int(plot.left() + (col + 0.5) * plot.width() / cols),
                      int(plot.top() + (row + 0.5) * plot.height() / rows));
    };
    struct Cell {
        const char* name;
        int col, row;
        QColor colour;
    };
    const Cell cells[] = {
        {"Oven at 20, first column", 0, rows - 1, QColor(255, 0, 0)},
        {"Oven at 20, last column", 99, rows - 1, QColor(255, 0, 0)},
        {"Door at 30, first column", 0, 0, QColor(0, 255, 0)},
        {"Door at 30, last column", 49, 0, QColor(0, 255, 0)},
        {"beyond Door's width", 75, 0, QColor(192, 192, 192)},
        {"between the two", 30, rows / 2, QColor(192, 192, 192)},
    };
    for (const Cell& c : cells)
        EXPECT_TRUE(Near(img.pixelColor(centre(c.col, c.row)), c.colour))
            << c.name << " " << qPrintable(img.pixelColor(centre(c.col, c.row)).name());

    // The ROI moves after the sample: the buffer keeps the geometry the temperatures came with.
    rig.Rec(a).m_rcBound = {500, 500, 520, 520};
    dlg->grab();
    EXPECT_EQ(dlg->Record(0, 0).rcBound.left, 10);

    dlg->OnROIDeleted(a);
    EXPECT_FALSE(dlg->IsSeriesShown(0));
    EXPECT_TRUE(dlg->IsSeriesShown(1));
    dlg->OnBtnClose();
    dlg.reset();
}

TEST_F(Oscilloscope, ShowsItsTextsWhole) {
    const int a = AddFlatROI({10, 10}, {109, 59}, "Kiln door, upper edge", 0x0000FF, 20.0f);
    rig.roi.SelectROI(a, true);
    auto dlg = Open();
    dlg->show();
    const QImage img = FeedAndPaint(*dlg);
    EXPECT_EQ(charttest::ClippedTexts(*dlg), "");
    img.save(QStringLiteral("/tmp/textfit-oscilloscope.png"));
}

TEST_F(Oscilloscope, WholeFrameAndLocallyCorrectedROIsTakeTheirOwnTemperatures) {
    const int local = AddFlatROI({0, 0}, {1023, 767}, "Kiln", 0x00FFFF, 40.0f);
    auto& held = (*rig.cam.EditableRecords().FreezeROI(local));
    held.ROI_INDEX = local;
    held.ROI_LOCAL_PARAM = 1;
    held.m_pLocalTemp.assign(std::size_t(kW) * kH, 55.0f);
    rig.roi.SelectROI(0, true); // the whole frame first, then the locally corrected ROI
    rig.roi.SelectROI(local, false);
    auto dlg = Open();
    ASSERT_EQ(dlg->GetSeriesCount(), 2);
    EXPECT_EQ(dlg->m_stOption.stSeries[0].crColor, 0xBC7B3Eu);
    FeedAndPaint(*dlg);
    EXPECT_EQ(dlg->Record(0, 0).pValues.back(), 40.0f); // the image's temperatures
    EXPECT_EQ(dlg->Record(0, 1).pValues.back(), 55.0f); // the ROI's own
    EXPECT_EQ(dlg->Record(0, 1).pValues.size(), std::size_t(kW) * kH);
    EXPECT_EQ(dlg->MaxROIWidth(0), 1024);
    dlg->OnBtnClose();
}

// Publishing hands the frame's temperatures on and leaves the record an older frame's buffer; the feed
// runs after it, so each sample must hold the frame it was fed for.
TEST_F(Oscilloscope, EachSampleHoldsThePublishedFrame) {
    const int slot = AddFlatROI({100, 100}, {199, 149}, "Vat", 0x0000FF, 10.0f);
    rig.roi.SelectROI(slot, true);
    auto dlg = Open();
    const std::size_t inside = std::size_t(120) * kW + 150;
    for (const float temp : {20.0f, 30.0f, 40.0f, 50.0f, 60.0f}) {
        {
            CCameraDataInfo::EditRecords records(rig.cam);
            std::vector<float>& held = records.Freeze().m_temp;
            std::fill(held.begin(), held.end(), temp);
        }
        rig.cam.PublishFrame();
        FeedAndPaint(*dlg);
        const float* shown = dlg->GetSeriesBuffer(0);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown[inside], temp);
    }
    dlg->OnBtnClose();
}

TEST_F(Oscilloscope, TickLabelsAndTheirTemplates) {
    const int wide = AddFlatROI({0, 0}, {999, 9}, "Belt", 0x0000FF, 20.0f);
    rig.roi.SelectROI(wide, true);
    auto dlg = Open();
    FeedAndPaint(*dlg);
    EXPECT_EQ(dlg->XLabelTemplate(), QStringLiteral("10000")); // "1000" and one more
    const QString yTemplate = dlg->YLabelTemplate();

    // Narrower: 99 columns, labels "1" to "99", the template shrinks to three characters.
    rig.Rec(wide).m_rcBound = {0, 0, 98, 9};
    FeedAndPaint(*dlg);
    EXPECT_EQ(dlg->XLabelTemplate().size(), 3);
    EXPECT_EQ(dlg->YLabelTemplate(), yTemplate); // the y template never shrinks

    // 100 columns on a 500-pixel plot with ten ticks.
    rig.Rec(wide).m_rcBound = {0, 0, 99, 9};
    FeedAndPaint(*dlg);
    QStringList labels;
    for (int i = 0; i <= 10; ++i) {
        QString t;
        dlg->GetXAxisLabel(t, i, 10, QRectF(0, 0, 500, 300));
        labels << t;
    }
    EXPECT_EQ(labels.join(QLatin1Char(' ')), QStringLiteral("1 10 20 30 40 50 60 70 80 90 100"));
    dlg->OnBtnClose();
}
