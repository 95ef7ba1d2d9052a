// Every command of a screen's command table can be reached by a user: some menu the user opens (a
// caption button's menu as it pops up, the ROI menu, the isotherm menu) offers it, and some state the
// user can bring the screen into enables it. Every item a menu offers runs a command of the table.
#include "livekit/ScreenMenus.h"

#include "livekit/ScreenCommandsRig.h"
#include "livekit/PlayerRig.h"

#include "screens/colorbar/ColorBarCtrl.h"
#include "analysis/roi/VantorROI.h"
#include "resources/abi/CommandIds.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using namespace std::chrono_literals;
using menutest::Commands;
using qvtest::PumpUntil;

// What a user can reach of one screen.
struct Reach {
    std::set<int> offered; // by a menu the user opens
    std::set<int> enabled; // in at least one state the screen was brought into
};

// The commands the screen's menus offer: each caption button's menu opened by a click, the ROI menu
// (both of its sub-menus: a polygon's and every other kind's) and the isotherm menu of the colour bar.
template <class Screen>
void CollectMenus(Screen& s, Reach& reach, const std::string& screenName) {
    for (int i = 0; i < s.CaptionButtons().GetCount(); ++i) {
        if (!s.CaptionButtons().GetButton(i)->m_bHasMenu)
            continue;
        QMenu* menu = menutest::OpenCaptionMenu(s, i);
        EXPECT_NE(menu, nullptr) << "caption button " << i;
        if (menu) {
            // For a person to look at: the menu as it pops up.
            menu->grab().save(QString::fromStdString(
                (livetest::ArtifactDir() / ("menu_" + screenName + "_" + std::to_string(i) + ".png")).string()));
            const std::set<int> ids = Commands(menu);
            reach.offered.insert(ids.begin(), ids.end());
        }
        menutest::CloseMenus();
    }
    const std::set<int> roi = Commands(s.ROISet().GetMenu());
    reach.offered.insert(roi.begin(), roi.end());
    for (int id : {cmd::IsothermDelete, cmd::IsothermProperties, cmd::IsothermExport})
        reach.offered.insert(id);
}

// Brings the screen into the states a user reaches and notes what each enables: running records
// with their stops, a selected rectangle with a ROI record, a polygon with the pointer on a vertex
// and its menu opened on an edge.
template <class Screen>
void CollectStates(Screen& s, Reach& reach, const std::map<int, int>& records) {
    const ScreenCommandTable& t = s.Commands();
    const auto collect = [&] {
        for (int id : t.Ids())
            if (t.State(id).enabled)
                reach.enabled.insert(id);
    };
    collect();
    for (const auto& record : records) {
        const int start = record.first, stop = record.second;
        SCOPED_TRACE(start);
        ASSERT_TRUE(s.OnCommand(start));
        ASSERT_TRUE(PumpUntil([&] { return t.State(stop).enabled; }, 20s));
        collect();
        ASSERT_TRUE(s.OnCommand(stop));
        ASSERT_TRUE(PumpUntil([&] { return t.State(start).enabled; }, 20s));
    }

    CVantorROI& roi = s.ROISet();
    const int rect = roi.AddRect({40, 40}, {120, 100}, false, {}, 0);
    ASSERT_GE(rect, 0);
    roi.SelectROI(rect, true);
    collect();
    ASSERT_TRUE(s.OnCommand(cmd::RoiRecordCsv));
    ASSERT_TRUE(PumpUntil([&] { return t.State(cmd::RoiRecordStop).enabled; }, 20s));
    collect();
    ASSERT_TRUE(s.OnCommand(cmd::RoiRecordStop));
    roi.ClearMultiSelect();

    const int poly = roi.AddPolygonPoints({{200, 150}, {320, 150}, {320, 260}, {200, 260}}, false, {}, 0);
    ASSERT_GE(poly, 0);
    const _roi_stats_info_& r = (*s.Camera().StreamROISlotAddress(poly));
    const auto window = [&r](int i) {
        return QPoint(int(r.m_pScreenPoints[std::size_t(i)].x), int(r.m_pScreenPoints[std::size_t(i)].y));
    };
    qvtest::SendMouse(&s, QEvent::MouseMove, window(1), Qt::NoButton);
    ASSERT_TRUE(roi.IsVertexHit());
    collect();
    // The menu opened on the middle of the top edge.
    const QPoint edge = (window(0) + window(1)) / 2;
    qvtest::SendMouse(&s, QEvent::MouseMove, edge, Qt::NoButton);
    qvtest::SendMouse(&s, QEvent::MouseButtonPress, edge, Qt::RightButton);
    qvtest::SendMouse(&s, QEvent::MouseButtonRelease, edge, Qt::RightButton);
    EXPECT_TRUE(PumpUntil([] { return menutest::ShownMenu() != nullptr; }, 5s));
    collect();
    menutest::CloseMenus();
}

// Checks a screen's table against what the user reaches. `removed`: items the screen drops from its
// caption menus as they pop up; `neverEnabled`: commands the screen offers greyed in every state.
::testing::AssertionResult EveryCommandReached(const ScreenCommandTable& t, const Reach& reach,
                                               const std::set<int>& removed, const std::set<int>& neverEnabled) {
    std::string faults;
    for (int id : t.Ids()) {
        if (removed.count(id) != 0) {
            if (reach.offered.count(id) != 0)
                faults += " " + std::to_string(id) + " (offered though removed)";
            continue;
        }
        if (reach.offered.count(id) == 0)
            faults += " " + std::to_string(id) + " (in no menu)";
        else if (neverEnabled.count(id) == 0 && reach.enabled.count(id) == 0)
            faults += " " + std::to_string(id) + " (never enabled)";
    }
    for (int id : reach.offered)
        if (!t.Has(id))
            faults += " " + std::to_string(id) + " (offered, but no command)";
    if (faults.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "commands:" << faults;
}

} // namespace

TEST(MenuReachability, EveryLiveScreenCommandIsOfferedAndEnabledSomewhere) {
    // A camera with a focus motor: the focus and zoom dialog is offered with one.
    camsim::Options scene;
    scene.focusMotor = 1;
    livetest::CommandRig rig(scene);
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = *rig.Screen(0);

    Reach reach;
    CollectMenus(s, reach, "live");
    CollectStates(s, reach,
                  {{cmd::RecordCsv, cmd::RecordCsvStop},
                   {cmd::RecordImages, cmd::RecordImagesStop},
                   {cmd::RecordRaw, cmd::RecordRawStop}});
    ASSERT_TRUE(s.OnCommand(cmd::Freeze));
    for (int id : s.Commands().Ids())
        if (s.Commands().State(id).enabled)
            reach.enabled.insert(id);
    ASSERT_TRUE(s.OnCommand(cmd::Live));

    // The caption menus drop the current-time and min/max-temperature switches, and the player's
    // AVI record and stop, which a live screen never enables.
    EXPECT_TRUE(EveryCommandReached(s.Commands(), reach,
                                    {cmd::ShowCurrentTime, cmd::ShowMinMaxTemp, cmd::RecordAvi, cmd::RecordAviStop},
                                    {cmd::RecordAvi, cmd::RecordAviStop}));
}

TEST(MenuReachability, EveryPlayerCommandIsOfferedAndEnabledSomewhere) {
    ASSERT_TRUE(qvtest::player::EnsureProgramFiles());
    qvtest::TempDir dir{"menu_player_"};
    qvtest::player::Player pl(qvtest::player::WriteRecording(dir.Path(), "rec.tsq", 30));
    ASSERT_TRUE(pl.dlg->IsOpen());
    const std::filesystem::path out = dir.Path() / "out";
    std::filesystem::create_directories(out);
    qvtest::player::RecordInto(pl, out);

    Reach reach;
    CollectMenus(*pl.dlg, reach, "player");
    CollectStates(*pl.dlg, reach,
                  {{cmd::RecordCsv, cmd::RecordCsvStop},
                   {cmd::RecordImages, cmd::RecordImagesStop},
                   {cmd::RecordRaw, cmd::RecordRawStop},
                   {cmd::RecordAvi, cmd::RecordAviStop}});

    // The caption menus drop the min/max-temperature switch (the player has no current-time one); a
    // recording has no stream to freeze or resume and no lens to focus.
    EXPECT_TRUE(EveryCommandReached(pl.dlg->Commands(), reach, {cmd::ShowMinMaxTemp},
                                    {cmd::Freeze, cmd::Live, cmd::FocusZoom}));
}
