// Profile plot windows: the lines a selection makes, the feed's copy of the camera's profile records,
// the statistic buttons, ROI deletion and closing, on a hand-filled camera and on a live screen.
#include "analysis/charts/ChartWindows.h"
#include "analysis/charts/ProfilePlotDlg.h"
#include "analysis/charts/tests/PanelFit.h"
#include "analysis/charts/tests/ProgramLibraries.h"
#include "mireluxkit/ROIFixture.h"

#include "platform/ui/UiThreadHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

using roitest::RoiRig;

std::shared_ptr<_profile_info_> CameraProfile(CCameraDataInfo& cam, int id) {
    std::lock_guard lock(cam.Lists().profileLock);
    for (auto& p : cam.Lists().profiles)
        if (p->m_nId == id)
            return p;
    return nullptr;
}

// The camera's profile `id` as its image processor would leave it: `count` values from `first` by `step`.
void FillProfile(CCameraDataInfo& cam, int id, int count, float first, float step) {
    auto p = CameraProfile(cam, id);
    ASSERT_TRUE(p);
    std::lock_guard lock(cam.Lists().profileLock);
    p->m_nCount = count;
    for (int i = 0; i < std::min(count, int(p->m_values.size())); ++i)
        p->m_values[std::size_t(i)] = first + step * float(i);
}

std::size_t CameraProfileCount(CCameraDataInfo& cam) {
    std::lock_guard lock(cam.Lists().profileLock);
    return cam.Lists().profiles.size();
}

QPushButton* Button(QWidget& dlg, int id) {
    return dlg.findChild<QPushButton*>(QString::number(id));
}

std::vector<int> Checked(QWidget& dlg) {
    std::vector<int> ids;
    for (int k = 0; k < CProfilePlotDlg::kSlots; ++k)
        if (Button(dlg, CProfilePlotDlg::kFirstButton + k)->isChecked())
            ids.push_back(k);
    return ids;
}

std::vector<int> Shown(const CProfilePlotDlg& dlg) {
    std::vector<int> lines;
    for (int j = 0; j < dlg.GetSeriesCount(); ++j)
        if (dlg.IsSeriesShown(j))
            lines.push_back(j);
    return lines;
}

// Whether a pixel within one of (x, y) shows the whole-frame line's blue over the grey plot (the
// smoothed one-pixel line blends with the plot's grey).
bool LineNear(const QImage& img, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = img.pixelColor(x + dx, y + dy);
            if (c.blue() - c.red() > 40 && c.blue() > c.green())
                return true;
        }
    return false;
}

class ProfilePlot : public ::testing::Test {
protected:
    void SetUp() override {
        charttest::LoadProgramLibraries();
        rig.PlaceFrameROI();
        rig.inbox->onValue<QPointer<QWidget>>(CChartDlgBase::kMsgDialogClose, [this](const QPointer<QWidget>&) {
            // What the camera holds at the moment the screen hears of the close.
            std::lock_guard lock(rig.cam.Lists().profileLock);
            activeAtClose = 0;
            for (auto& p : rig.cam.Lists().profiles)
                activeAtClose += p->m_bActive;
            ++closes;
        });
    }
    std::unique_ptr<CProfilePlotDlg> Open() {
        auto dlg = std::make_unique<CProfilePlotDlg>(0, &rig.cam, &rig.roi, rig.inbox, 0);
        dlg->OnInitDialog();
        dlg->resize(700, 450);
        return dlg;
    }
    static QImage Paint(CProfilePlotDlg& dlg) { return dlg.grab().toImage(); }

    RoiRig rig;
    int closes = 0;
    int activeAtClose = -1;
};

} // namespace

TEST_F(ProfilePlot, NothingSelectedPlotsTheWholeFrameMeanInItsOwnColour) {
    auto dlg = Open();
    ASSERT_TRUE(dlg->IsSingleROI());
    ASSERT_EQ(dlg->GetSeriesCount(), 5);
    EXPECT_EQ(Shown(*dlg), std::vector<int>{2});
    EXPECT_EQ(dlg->Caption(), QStringLiteral("Profile : Image"));
    EXPECT_EQ(dlg->m_stOption.stSeries[2].crColor, 0xBC7B3Eu);
    EXPECT_EQ(dlg->m_stOption.stSeries[2].nStyle, 1);
    EXPECT_EQ(dlg->m_stOption.stSeries[0].crColor, 0xFF0000u); // minimum in blue
    EXPECT_EQ(Checked(*dlg), std::vector<int>{2});
    // One camera record a statistic, in button order.
    for (int k = 0; k < 5; ++k) {
        auto p = CameraProfile(rig.cam, dlg->Series()[std::size_t(k)].nProfileID);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->m_nROI, 0);
        EXPECT_EQ(p->m_nStatistic, k);
        EXPECT_EQ(p->m_nDirection, 0u);
    }
    for (const char* id : {"320", "349"})
        EXPECT_TRUE(dlg->findChild<QComboBox*>(QString::fromLatin1(id))) << id;
}

TEST_F(ProfilePlot, AStraightProfileIsDrawnEndToEndAtItsComputedHeights) {
    auto dlg = Open();
    const int mean = dlg->Series()[2].nProfileID;
    const int count = 200;
    FillProfile(rig.cam, mean, count, 20.0f, 0.05f); // 20 to 29.95 degC along the ROI
    dlg->SetChartData(-1);
    // The first paint widens the y-label template to the labels and lays the chart out again; the
    // second shows the steady layout.
    Paint(*dlg);
    const QImage img = Paint(*dlg);
    EXPECT_FLOAT_EQ(dlg->m_stOption.fXMin, 1);
    EXPECT_FLOAT_EQ(dlg->m_stOption.fXMax, float(count));
    EXPECT_FLOAT_EQ(dlg->m_stOption.fYMin, 20.0f);
    EXPECT_NEAR(dlg->m_stOption.fYMax, 29.95f, 1e-4);
    const QRectF plot = dlg->GetPlotRect();
    // Just inside both ends, where the plot's border does not cover the line.
    for (int x : {int(plot.left()) + 4, int(plot.right()) - 4}) {
        const double t = (x - plot.left()) / plot.width();
        const int y = int(std::lround(plot.bottom() - t * plot.height()));
        EXPECT_TRUE(LineNear(img, x, y)) << "x " << x << " y " << y;
    }
    // Labels follow the buffer being drawn: the last x tick reads the line's length.
    QString label;
    dlg->GetXAxisLabel(label, 10, 10, plot);
    EXPECT_EQ(label, QStringLiteral("200"));
    dlg->GetXAxisLabel(label, 0, 10, plot);
    EXPECT_EQ(label, QStringLiteral("1"));
}

TEST_F(ProfilePlot, TheCopyNeverExceedsItsBufferAndADroppedRecordKeepsTheLastValues) {
    auto dlg = Open();
    const int mean = dlg->Series()[2].nProfileID;
    FillProfile(rig.cam, mean, 10, 1.0f, 1.0f);
    dlg->SetChartData(-1);
    EXPECT_EQ(dlg->Record(0, 2).m_nCount, 10);
    EXPECT_EQ(dlg->Longest(0), 10);
    // A count beyond what the record can hold (a corrupt or foreign writer) is cut to the buffer.
    CameraProfile(rig.cam, mean)->m_nCount = kMaxProfileValues + 500;
    dlg->SetChartData(-1);
    EXPECT_EQ(dlg->Record(1, 2).m_nCount, kMaxProfileValues);
    // The camera dropped the record: the buffer keeps what it had.
    CameraProfile(rig.cam, mean)->m_bActive = 0;
    {
        qv::WriteLock lock(rig.cam.FrameLock());
        rig.cam.UpdateProfiles(true);
    }
    ASSERT_FALSE(CameraProfile(rig.cam, mean));
    const float before = dlg->Record(2, 2).m_values[0];
    dlg->SetChartData(-1);
    EXPECT_EQ(dlg->Record(2, 2).m_values[0], before);
}

TEST_F(ProfilePlot, StatisticButtonsKeepOneLineOrPickOneStatistic) {
    const int a = rig.roi.AddRect({10, 10}, {60, 40}, true, "Oven", 0x00FF00);
    const int b = rig.roi.AddRect({100, 10}, {160, 40}, true, "Door", 0x0000FF);
    struct Case {
        const char* name;
        bool several;
        std::vector<int> clicks; // statistics clicked in order
        std::vector<int> checked;
        std::vector<int> shown; // lines
    };
    const Case cases[] = {
        {"minimum added", false, {0}, {0, 2}, {0, 2}},
        {"minimum added and removed", false, {0, 0}, {2}, {2}},
        {"the only line stays", false, {2}, {2}, {2}},
        {"mean off once another is on", false, {4, 2}, {4}, {4}},
        {"several: the picked one stays", true, {2}, {2}, {0, 1}},
        {"several: radio", true, {1}, {1}, {0, 1}},
        {"several: radio twice", true, {1, 3}, {3}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.roi.SelectROI(a, true);
        if (c.several)
            rig.roi.SelectROI(b, false);
        auto dlg = Open();
        ASSERT_EQ(dlg->IsSingleROI(), !c.several);
        for (int k : c.clicks)
            Button(*dlg, CProfilePlotDlg::kFirstButton + k)->click();
        EXPECT_EQ(Checked(*dlg), c.checked);
        EXPECT_EQ(Shown(*dlg), c.shown);
        for (int j : c.shown)
            EXPECT_EQ(dlg->m_stOption.stSeries[std::size_t(j)].bShow, 1);
        dlg->OnBtnClose();
    }
}

TEST_F(ProfilePlot, SeveralROIsMakeOneMeanLineEachInTheROIsColours) {
    const int a = rig.roi.AddRect({10, 10}, {60, 40}, true, "Oven", 0x00FF00);
    const int b = rig.roi.AddLine({100, 10}, {300, 200}, true, "Belt", 0x0000FF);
    const int c = rig.roi.AddEllipse({20, 100}, {80, 160}, true, "Door", 0xFF0000);
    rig.roi.SelectROI(b, true);
    rig.roi.SelectROI(a, false);
    rig.roi.SelectROI(c, false);
    auto dlg = Open();
    ASSERT_FALSE(dlg->IsSingleROI());
    ASSERT_EQ(dlg->GetSeriesCount(), 3);
    EXPECT_EQ(Shown(*dlg), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(dlg->Caption(), QStringLiteral("Profile : Belt, Oven, Door"));
    EXPECT_EQ(dlg->m_stOption.stSeries[0].crColor, 0x0000FFu);
    EXPECT_EQ(dlg->m_stOption.stSeries[1].crColor, 0x00FF00u);
    auto* box = dlg->findChild<QComboBox*>(QStringLiteral("320"));
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(2), QStringLiteral("Door"));
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(CameraProfile(rig.cam, dlg->Series()[std::size_t(j)].nProfileID)->m_nStatistic, 2);

    // The line ROI's profile is longer than either image side: the whole of it reaches the window.
    const int longLine = kMaxProfileValues - 1;
    FillProfile(rig.cam, dlg->Series()[0].nProfileID, longLine, 0.0f, 0.01f);
    dlg->SetChartData(-1);
    Paint(*dlg);
    EXPECT_EQ(dlg->Record(0, 0).m_nCount, longLine);
    EXPECT_FLOAT_EQ(dlg->m_stOption.fXMax, float(longLine));

    // Deleting one ROI hides its line and drops its camera record; the others stay.
    const int gone = dlg->Series()[1].nProfileID;
    dlg->OnROIDeleted(a);
    EXPECT_EQ(Shown(*dlg), (std::vector<int>{0, 2}));
    EXPECT_EQ(CameraProfile(rig.cam, gone)->m_bActive, 0);
    EXPECT_EQ(CameraProfile(rig.cam, dlg->Series()[0].nProfileID)->m_bActive, 1);
    dlg->OnBtnClose();
}

TEST_F(ProfilePlot, RenamingAnotherROIKeepsTheLabelsOfAOneROIWindow) {
    const int a = rig.roi.AddRect({10, 10}, {60, 40}, true, "Oven", 0x00FF00);
    const int b = rig.roi.AddRect({100, 10}, {160, 40}, true, "Door", 0x0000FF);
    rig.roi.SelectROI(a, true);
    auto dlg = Open();
    EXPECT_EQ(dlg->GetTextItem(4, 2)->strText, QStringLiteral("Oven (Average)"));
    rig.Rec(b).ROI_NAME = "Gate";
    dlg->OnROIChanged(b);
    EXPECT_EQ(dlg->GetTextItem(4, 2)->strText, QStringLiteral("Oven (Average)"));
    rig.Rec(a).ROI_NAME = "Kiln";
    dlg->OnROIChanged(a);
    EXPECT_EQ(dlg->GetTextItem(4, 2)->strText, QStringLiteral("Kiln (Average)"));
    dlg->OnBtnClose();
}

TEST_F(ProfilePlot, ClosingMakesTheRecordsInactiveBeforeTheScreenHearsAndTheCameraDropsThem) {
    auto dlg = Open();
    ASSERT_EQ(CameraProfileCount(rig.cam), 5u);
    dlg->OnBtnClose();
    platform::ui::DrainPosted();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(activeAtClose, 0);
    {
        qv::WriteLock lock(rig.cam.FrameLock());
        rig.cam.UpdateProfiles(true); // the camera's next frame
    }
    EXPECT_EQ(CameraProfileCount(rig.cam), 0u);
}

TEST_F(ProfilePlot, LinesWithoutAFreeCameraSlotStayEmpty) {
    std::vector<std::unique_ptr<CProfilePlotDlg>> windows;
    for (int w = 0; w < 4; ++w)
        windows.push_back(Open()); // twenty records: every slot taken
    auto last = Open();
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(last->Series()[std::size_t(j)].nProfileID, -1);
    last->SetChartData(-1);
    Paint(*last);
    EXPECT_EQ(last->Record(0, 2).m_nCount, 0);
    EXPECT_FLOAT_EQ(last->m_stOption.fXMax, 0);
    last->OnBtnClose();
    for (auto& w : windows)
        w->OnBtnClose();
}

namespace {

// The option panel's controls and painted labels show their whole texts, the panel shown and hidden.
TEST_F(ProfilePlot, OptionPanelShowsItsTextsWhole) {
    auto dlg = Open();
    dlg->show();
    for (int pass = 0; pass < 2; ++pass) {
        dlg->SetChartData(-1);
        Paint(*dlg);
        const QImage img = Paint(*dlg);
        EXPECT_EQ(charttest::ClippedTexts(*dlg), "");
        img.save(QStringLiteral("/tmp/textfit-profileplot-%1.png").arg(pass));
        dlg->resize(900, 500);
    }
}

} // namespace
