// Statistics viewer of a live screen on a simulated camera on loopback (the still scene, 20 + 10 x / w
// + 4 y / h degC): its columns and cells, the refresh rule on the stream's frames, the CSV recordings
// it starts and stops, its close, and ROIs added, renamed and deleted while frames arrive.
#include "analysis/charts/CheckBoxListHandler.h"
#include "analysis/charts/HistogramDlg.h"
#include "analysis/charts/ChartWindows.h"
#include "analysis/charts/StatisticsViewerDlg.h"
#include "analysis/charts/tests/ChartRig.h"
#include "mireluxkit/ViewerCells.h"
#include "livekit/LiveRig.h"
#include "framework/config/ScrOptionInfo.h"
#include "screens/live/CameraViewDlg.h"
#include "qttestkit/PumpUntil.h"
#include "analysis/roi/VantorROI.h"
#include "testkit/TempDir.h"
#include "framework/uithreads/UIChartThread.h"
#include "resources/abi/CommandIds.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <shared_mutex>

namespace {

using namespace std::chrono_literals;
using charttest::CellRect;
using charttest::ClickCell;
using charttest::ColumnTitles;
using qvtest::PumpUntil;

// Frames every 33 ms on a clock of their own: the tick is the count of processed frames times 33.
std::atomic<CCameraDataInfo*> g_camera{nullptr};
std::uint32_t FrameClock() {
    CCameraDataInfo* cam = g_camera.load();
    return cam ? std::uint32_t(cam->FramesProcessed() * 33u) : 0u;
}

class ViewerScreen : public charttest::ScreenTest {
protected:
    ViewerScreen() : ScreenTest(Scene()) {}
    static camsim::Options Scene() {
        camsim::Options o;
        o.movingSpot = false;
        return o;
    }
    void TearDown() override {
        g_camera = nullptr;
        ScreenTest::TearDown();
    }
    bool Enabled(int id) const { return screen->Commands().State(id).enabled; }
    CStatisticsViewerDlg* OpenViewer() {
        EXPECT_TRUE(screen->OnCommand(cmd::Statistics));
        return charttest::ShownViewer();
    }
    // Waits for `n` more frames of the camera.
    void Frames(int n) {
        const auto until = screen->Camera().FramesProcessed() + std::uint64_t(n);
        EXPECT_TRUE(PumpUntil([&] { return screen->Camera().FramesProcessed() >= until; }, 60s));
    }
    // The cell's "[ x, y ] t" parts.
    static std::tuple<int, int, double> Place(const QString& text) {
        const auto m = QRegularExpression(QStringLiteral(R"(^\[ (\d+), (\d+) \] (-?[\d.]+)   $)")).match(text);
        EXPECT_TRUE(m.hasMatch()) << text.toStdString();
        return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toDouble()};
    }
};

double SceneAt(int x, int y) {
    return 20.0 + 10.0 * x / 640.0 + 4.0 * y / 480.0;
}

} // namespace

TEST_F(ViewerScreen, ColumnsForTheScreensROIsCellsFromTheirStatisticsAndARefreshEverySeventhFrame) {
    CVantorROI& roi = screen->ROISet();
    const int spot = roi.AddSpot({320, 240}, true, "Spot", 0x0000FF);
    const int oven = roi.AddRect({100, 100}, {199, 149}, true, "Oven", 0x00FF00);
    ASSERT_GE(spot, 0);
    ASSERT_GE(oven, 0);
    Frames(3);
    EXPECT_TRUE(Enabled(cmd::Statistics));
    CStatisticsViewerDlg* dlg = OpenViewer();
    ASSERT_TRUE(dlg);
    EXPECT_FALSE(Enabled(cmd::Statistics));
    EXPECT_EQ(ColumnTitles(*dlg), (QStringList{"Statistics", "Image", "Spot", "Oven"}));

    // Against the scene: the spot's one pixel, the rectangle's corners as its extremes.
    EXPECT_NEAR(dlg->CellText(1, 2).toDouble(), SceneAt(320, 240), 0.02);
    EXPECT_EQ(dlg->CellText(2, 2), QStringLiteral("1   "));
    EXPECT_EQ(dlg->CellText(5, 2), QStringLiteral("0.00   "));
    const auto [minX, minY, minT] = Place(dlg->CellText(3, 3));
    EXPECT_EQ(minX, 100);
    EXPECT_EQ(minY, 100);
    EXPECT_NEAR(minT, SceneAt(100, 100), 0.02);
    const auto [maxX, maxY, maxT] = Place(dlg->CellText(4, 3));
    EXPECT_EQ(maxX, 199);
    EXPECT_EQ(maxY, 149);
    EXPECT_NEAR(maxT, SceneAt(199, 149), 0.02);
    EXPECT_NEAR(dlg->CellText(1, 3).toDouble(), (SceneAt(100, 100) + SceneAt(199, 149)) / 2.0, 0.03);
    // The whole frame carries the screen's correction; a ROI without its own shows none.
    {
        const CCameraDataInfo::ReadRecords records(screen->Camera());
        const auto& image = records.Stream().m_roi[std::size_t(screen->Camera().GetFrameROIIdx())];
        EXPECT_EQ(dlg->CellText(6, 1), QString::asprintf("%.2f   ", double(image.ROI_EMISSIVITY)));
        EXPECT_EQ(dlg->CellText(9, 1), QString::asprintf("%.0f   ", double(image.ROI_ZERO_OFFSET)));
        EXPECT_EQ(dlg->CellText(2, 1), QString::asprintf("%d   ", image.m_nPixelCount));
    }
    EXPECT_TRUE(dlg->CellText(6, 3).isEmpty());
    EXPECT_EQ(dlg->CellText(10, 3), QStringLiteral("Off   "));
    const QImage shot = dlg->grab().toImage();
    shot.save(QStringLiteral("statistics_viewer.png"));
    const QImage list = dlg->List()->viewport()->grab().toImage();
    const QRect image = CellRect(*dlg, 0, 1), spotCell = CellRect(*dlg, 0, 2);
    EXPECT_EQ(list.pixelColor(spotCell.left() + 8, spotCell.center().y()), QColor(255, 0, 0));
    EXPECT_EQ(list.pixelColor(image.left() + 8, image.center().y()), dlg->ListBack()); // "Image" has none

    g_camera = &screen->Camera();
    dlg->SetClock(&FrameClock);
    ASSERT_TRUE(PumpUntil([&] { return dlg->RefreshState().first >= 2; }, 60s));
    const auto before = dlg->RefreshState(); // (refreshes, tick of the last)
    const auto copies = dlg->CopiesTaken();
    ASSERT_TRUE(PumpUntil([&] { return dlg->RefreshState().first >= before.first + 3; }, 60s));
    const auto after = dlg->RefreshState();
    // 7 x 33 ms: the first frame more than 200 ms after the last refresh.
    EXPECT_EQ(after.second - before.second, 231u * (after.first - before.first));
    EXPECT_TRUE(PumpUntil([&] { return dlg->CopiesTaken() > copies; }, 20s));
}

TEST_F(ViewerScreen, TickingStartsAndUntickingStopsTheROIsRecordingAndClosingStopsEveryOneItStarted) {
    const qvtest::TempDir out("viewer_csv_");
    {
        _scr_option_info_* option = rig.Manager().GetOption(0);
        _environment_info_ env = option->GetEnvInfo();
        env.m_strOutputPath = QString::fromStdString(out.Path().string() + "/");
        env.m_bAutomaticFileName = true;
        option->SetEnvInfo(env);
    }
    CVantorROI& roi = screen->ROISet();
    const int oven = roi.AddRect({100, 100}, {199, 149}, true, "Oven", 0x00FF00);
    const int frame = screen->Camera().GetFrameROIIdx();
    QPointer<CStatisticsViewerDlg> dlg = OpenViewer();
    ASSERT_TRUE(dlg);
    CCheckBoxBtn* box = dlg->Handler()->CheckBox();
    COutputListManager& outputs = screen->Outputs();

    ClickCell(*dlg, CStatisticsViewerDlg::kRecordRow, 2);
    ASSERT_TRUE(box->isVisible());
    box->click();
    EXPECT_TRUE(outputs.HasJob(11, oven));
    box->click();
    EXPECT_TRUE(PumpUntil([&] { return !outputs.HasJob(11, oven); }, 20s));
    box->click();
    ClickCell(*dlg, CStatisticsViewerDlg::kRecordRow, 1);
    box->click();
    EXPECT_TRUE(outputs.HasJob(11, oven));
    EXPECT_TRUE(outputs.HasJob(11, frame));

    // The caption's close button: the recordings stop, the screen ends the viewer and allows another.
    const auto button = dlg->CaptionButtons().GetButton(0);
    ASSERT_TRUE(button);
    const QPoint at = button->m_rect.center();
    qvtest::Click(dlg, at);
    EXPECT_TRUE(PumpUntil([&] { return dlg.isNull(); }, 20s));
    EXPECT_TRUE(PumpUntil([&] { return !outputs.HasJob(11, oven) && !outputs.HasJob(11, frame); }, 20s));
    EXPECT_TRUE(Enabled(cmd::Statistics));
    EXPECT_TRUE(OpenViewer());
}

namespace {

// The visible top-level windows of a type.
template <class T>
std::vector<T*> Shown() {
    std::vector<T*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<T*>(w); t && t->isVisible())
            found.push_back(t);
    return found;
}

// Chooses the item of command `id` from the Charts menu of the screen's caption, as a hand does.
bool ChooseChart(CCameraViewDlg& screen, int id) {
    const int charts = 5; // the caption button of the Charts menu
    const auto button = screen.CaptionButtons().GetButton(charts);
    if (!button)
        return false;
    qvtest::Click(&screen, button->m_rect.center());
    QMenu* menu = nullptr;
    const bool shown = PumpUntil(
        [&] {
            const auto menus = Shown<QMenu>();
            menu = menus.empty() ? nullptr : menus.front();
            return menu != nullptr;
        },
        5s);
    if (!shown)
        return false;
    for (QAction* a : menu->actions()) {
        if (CCaptionImageButtons::CommandOf(a) != id || !a->isEnabled())
            continue;
        const QPoint at = menu->actionGeometry(a).center();
        qvtest::SendMouse(menu, QEvent::MouseMove, at, Qt::NoButton);
        qvtest::SendMouse(menu, QEvent::MouseButtonPress, at, Qt::LeftButton);
        qvtest::SendMouse(menu, QEvent::MouseButtonRelease, at, Qt::LeftButton);
        return true;
    }
    menu->close();
    return false;
}

} // namespace

// The camera goes away: the viewer opened from the Charts menu
// closes with the chart windows, and its host ends.
TEST(ViewerLoss, TheViewerClosesWithTheChartWindowsWhenTheCameraIsLost) {
    RegisterChartWindows();
    struct Unhook {
        ~Unhook() { CUIChartThread::SetHooks({}); }
    } unhook;
    // A watchdog quick enough to find the loss soon, slow enough not to find a busy machine's
    // slow frames silent.
    LiveScreenServices services;
    services.watchdogMs = 3000;
    qvtest::OneCameraRig rig(services);
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(screen);
    if (!screen->PanelsShown())
        qvtest::Click(screen, screen->rect().center(), Qt::RightButton);
    ASSERT_NE(screen->PanelsShown(), 0);
    ASSERT_TRUE(ChooseChart(*screen, cmd::Statistics));
    ASSERT_TRUE(PumpUntil([] { return Shown<CStatisticsViewerDlg>().size() == 1; }, 20s));
    QPointer<CStatisticsViewerDlg> viewer = Shown<CStatisticsViewerDlg>().front();
    ASSERT_TRUE(ChooseChart(*screen, cmd::ChartHistogram));
    ASSERT_TRUE(PumpUntil([] { return Shown<CHistogramDlg>().size() == 1; }, 20s));
    QPointer<CHistogramDlg> histogram = Shown<CHistogramDlg>().front();
    EXPECT_FALSE(screen->Commands().State(cmd::Statistics).enabled);
    ASSERT_EQ(screen->ScreenState(), LiveScreenState::Streaming);
    ASSERT_FALSE(viewer.isNull());

    rig.sim->Stop();
    EXPECT_TRUE(PumpUntil([&] { return histogram.isNull() || !histogram->isVisible(); }, 60s));
    EXPECT_TRUE(PumpUntil([&] { return viewer.isNull() || !viewer->isVisible(); }, 60s));
    EXPECT_TRUE(Shown<CStatisticsViewerDlg>().empty());
    EXPECT_NE(screen->ScreenState(), LiveScreenState::Streaming);
    EXPECT_TRUE(rig.Close(30s));
}

TEST_F(ViewerScreen, ROIsAddedRenamedAndDeletedWhileFramesArriveKeepTheColumnsInStep) {
    CVantorROI& roi = screen->ROISet();
    CStatisticsViewerDlg* dlg = OpenViewer();
    ASSERT_TRUE(dlg);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const int slot = roi.AddRect({10 + 20 * round, 300}, {60 + 20 * round, 350}, true, "Belt", 0xFF0000);
        ASSERT_GE(slot, 0);
        const QString name = roi.GetROIName(slot);
        ASSERT_TRUE(
            PumpUntil([&] { return ColumnTitles(*dlg).size() == 3 && ColumnTitles(*dlg).back() == name; }, 20s));
        ClickCell(*dlg, CStatisticsViewerDlg::kRecordRow, 2); // the box over the new column
        ASSERT_EQ(dlg->Handler()->CheckColumn(), 1);

        roi.WriteRecord(slot, [](_roi_stats_info_& r) { r.ROI_NAME = "Kiln"; });
        screen->Notify(3, platform::ui::WPARAM(slot), 0);
        ASSERT_TRUE(PumpUntil([&] { return ColumnTitles(*dlg).back() == QStringLiteral("Kiln"); }, 20s));
        EXPECT_TRUE(PumpUntil([&] { return dlg->CellText(0, 2) == QStringLiteral("Kiln   "); }, 20s));

        roi.SelectROI(slot, true);
        ASSERT_TRUE(screen->OnCommand(cmd::RoiDelete)); // the screen's delete command
        ASSERT_TRUE(PumpUntil([&] { return ColumnTitles(*dlg) == QStringList{"Statistics", "Image"}; }, 20s));
        EXPECT_TRUE(PumpUntil([&] { return dlg->Handler()->CheckColumn() == -1; }, 20s));
        EXPECT_FALSE(dlg->Handler()->CheckBox()->isVisible());
    }
}
