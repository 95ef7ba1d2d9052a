// The live screen's menu commands against a simulated camera on loopback: the command table, menu
// states, camera options and the zoom view.
#include "live/CameraViewDlg.h"
#include "screenbase/ScreenCommandTable.h"
#include "live/tests/ScreenCommandsRig.h"

namespace {

using namespace livetest;

// ---- the table itself -----------------------------------------------------------------------

TEST(ScreenCommandTable, RulesMarkTheMenuAndADisabledCommandNeverRuns) {
    ScreenCommandTable table;
    std::vector<int> ran;
    bool enabled = false;
    int radio = 2;
    table.Set(
        1, [&](int id) { ran.push_back(id); }, [&](int) { return CommandState::Enable(enabled); });
    table.SetRange(
        10, 12, [&](int id) { ran.push_back(id); }, [&](int id) { return CommandState::Radio(id == 10 + radio); });
    table.Set(
        20, [&](int id) { ran.push_back(id); }, [&](int) { return CommandState::Check(true); });
    table.Set(30, [&](int id) { ran.push_back(id); });

    EXPECT_FALSE(table.Run(1));
    EXPECT_FALSE(table.Run(99)); // no row: disabled
    EXPECT_TRUE(table.Run(30));
    enabled = true;
    EXPECT_TRUE(table.Run(1));
    EXPECT_EQ(ran, (std::vector<int>{30, 1}));

    auto menu =
        CCaptionImageButtons::ParseMenuDescription(QStringLiteral("popup M\n  1 One\n  popup Sub\n    10 A\n    "
                                                                  "11 B\n    12 C\n  20 Two\n  30 Three\n  99 "
                                                                  "None\n"));
    ASSERT_TRUE(menu);
    QMenu* top = menu->actions().first()->menu();
    table.Attach(top);
    enabled = false;
    emit top->aboutToShow();
    std::map<int, QAction*> items;
    const std::function<void(QMenu*)> collect = [&](QMenu* m) {
        for (QAction* a : m->actions())
            a->menu() ? collect(a->menu()) : void(items[CCaptionImageButtons::CommandOf(a)] = a);
    };
    collect(top);
    EXPECT_FALSE(items[1]->isEnabled());
    EXPECT_TRUE(items[12]->isChecked());
    EXPECT_FALSE(items[10]->isChecked());
    ASSERT_TRUE(items[12]->actionGroup());
    EXPECT_TRUE(items[12]->actionGroup()->isExclusive()); // drawn as a radio mark
    EXPECT_TRUE(items[20]->isCheckable() && items[20]->isChecked());
    EXPECT_TRUE(items[30]->isEnabled() && !items[30]->isCheckable());
    EXPECT_FALSE(items[99]->isEnabled());
    radio = 0;
    enabled = true;
    emit top->aboutToShow();
    EXPECT_TRUE(items[1]->isEnabled());
    EXPECT_TRUE(items[10]->isChecked());
    EXPECT_FALSE(items[12]->isChecked());
}

// ---- menu states over the screen's states -----------------------------------------------------

TEST(ScreenCommands, MenuStatesFollowTheScreen) {
    CommandRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg& s = rig.S();
    const ScreenCommandTable& t = s.Commands();
    const auto enabled = [&](int id) { return t.State(id).enabled; };
    const auto checked = [&](int id) { return t.State(id).checked.value_or(false); };

    // Disabled here: a vertex delete with no vertex under the pointer, a ROI record stop with no
    // record, and the player's AVI.
    for (int id : {40060, 40061, 40085, 40088, 40077, 40092})
        EXPECT_FALSE(enabled(id)) << id;
    for (int id : {40009, 40010, 40016, 40017, 40019, 40022, 40026, 40029, 40030, 40032, 40033, 40044, 40057,
                   40058, 40059, 40062, 40064, 40065, 40066, 40070, 40074, 40083, 40084, 40100, 40109})
        EXPECT_TRUE(enabled(id)) << id;
    // The ROI tools are a radio group over the option record's tool.
    EXPECT_TRUE(t.State(40010).radio.value_or(false));
    EXPECT_TRUE(s.OnCommand(40013));
    for (int id = 40010; id <= 40016; ++id)
        EXPECT_EQ(t.State(id).radio.value_or(false), id == 40013) << id;
    EXPECT_TRUE(s.OnCommand(40010));
    EXPECT_TRUE(t.State(40010).radio.value_or(false));
    EXPECT_FALSE(s.ROISet().IsDrawingMode());

    // Live and frozen.
    EXPECT_TRUE(enabled(40020));
    EXPECT_FALSE(enabled(40021));
    EXPECT_FALSE(s.OnCommand(40021)); // a disabled command runs nothing
    EXPECT_EQ(s.LiveFlag(), 1);

    // Palette, switches and frame rate as the record and the image processor have them.
    const int palette = s.Camera().GetPaletteType();
    for (int n = 0; n <= 12; ++n)
        EXPECT_EQ(checked(40044 + n), n == palette) << n;
    EXPECT_TRUE(checked(40100));
    EXPECT_FALSE(checked(40026) || checked(40027) || checked(40028) || checked(40022) || checked(40029));
    EXPECT_TRUE(s.OnCommand(40027));
    EXPECT_TRUE(s.OnCommand(40022));
    EXPECT_TRUE(checked(40027));
    EXPECT_TRUE(checked(40022));
    EXPECT_EQ(Column(rig.Db(), "CONFIG_INFO", "MIRROR"), "1");

    // Focus and zoom: only with a motorised focus or zoom.
    struct FlagCase {
        int focus, zoom;
        bool enabled;
    };
    for (const FlagCase c : {FlagCase{0, 0, false}, FlagCase{1, 0, true}, FlagCase{0, 1, true}}) {
        rig.Option().m_bFocusControl = c.focus;
        rig.Option().m_bZoomControl = c.zoom;
        EXPECT_EQ(enabled(40034), c.enabled) << c.focus << c.zoom;
    }

    // Isotherm add commands: from 4 isotherms on, disabled.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(enabled(40067) && enabled(40068) && enabled(40069)) << i;
        _isotherm_info_ iso;
        iso.m_nIndex = i;
        iso.m_nType = 1;
        iso.m_fLowTemp = 20.0f + float(i);
        iso.m_fHighTemp = 30.0f + float(i);
        s.ColorBar().AddIsotherm(iso);
    }
    EXPECT_FALSE(enabled(40067) || enabled(40068) || enabled(40069));
    EXPECT_FALSE(s.OnCommand(40068));
    EXPECT_EQ(s.ColorBar().AddType(), 0);
    // Deleting the isotherm under the pointer frees a place.
    s.ColorBar().m_nHoverIdx = 2;
    EXPECT_TRUE(s.OnCommand(40065));
    EXPECT_EQ(s.ColorBar().IsothermCount(), 3);
    EXPECT_TRUE(s.OnCommand(40068));
    EXPECT_EQ(s.ColorBar().AddType(), 2);
    s.ColorBar().SetAddType(0);

    // One statistics viewer a screen: the command is disabled while its host runs.
    EXPECT_TRUE(enabled(40035));
    EXPECT_TRUE(s.OnCommand(40035));
    platform::ui::DrainPosted();
    EXPECT_FALSE(enabled(40035));
    EXPECT_FALSE(s.OnCommand(40035));

    // Record and stop pairs: each stop enabled exactly while its record runs.
    rig.Output(true);
    struct RecordCase {
        int start, stop;
    };
    for (const RecordCase c : {RecordCase{40076, 40089}, RecordCase{40078, 40090}, RecordCase{40075, 40091}}) {
        EXPECT_TRUE(enabled(c.start)) << c.start;
        EXPECT_FALSE(enabled(c.stop)) << c.stop;
        EXPECT_FALSE(s.OnCommand(c.stop));
        EXPECT_TRUE(s.OnCommand(c.start));
        EXPECT_FALSE(enabled(c.start)) << c.start;
        EXPECT_TRUE(enabled(c.stop)) << c.stop;
        EXPECT_TRUE(s.OnCommand(c.stop));
        EXPECT_TRUE(PumpUntil([&] { return enabled(c.start) && !enabled(c.stop); }, 20s)) << c.start;
    }

    // The caption menu shows the same states when it opens.
    QMenu* display = s.CaptionButtons().GetButton(4)->GetPopupMenu();
    ASSERT_TRUE(display);
    emit display->aboutToShow();
    std::map<int, QAction*> items;
    const std::function<void(QMenu*)> collect = [&](QMenu* m) {
        for (QAction* a : m->actions())
            a->menu() ? collect(a->menu()) : void(items[CCaptionImageButtons::CommandOf(a)] = a);
    };
    collect(display);
    ASSERT_TRUE(items.count(40020) && items.count(40021) && items.count(40027) && items.count(40100));
    EXPECT_TRUE(items[40020]->isEnabled());
    EXPECT_FALSE(items[40021]->isEnabled());
    EXPECT_TRUE(items[40027]->isChecked());
    EXPECT_TRUE(items[40100]->isChecked());
    EXPECT_EQ(items[40044 + palette]->isChecked(), true);

    // The ROI context menu: copy, delete and the ROI exports are offered; the stop of a ROI record
    // that does not run is greyed.
    QMenu* roiMenu = s.ROISet().GetMenu();
    ASSERT_TRUE(roiMenu);
    std::map<int, QAction*> roiItems;
    for (QAction* sub : roiMenu->actions())
        if (sub->menu()) {
            emit sub->menu()->aboutToShow();
            for (QAction* a : sub->menu()->actions())
                roiItems[CCaptionImageButtons::CommandOf(a)] = a;
        }
    ASSERT_TRUE(roiItems.count(40058) && roiItems.count(40057) && roiItems.count(40088));
    EXPECT_TRUE(roiItems[40058]->isEnabled());
    EXPECT_TRUE(roiItems[40063]->isEnabled());
    EXPECT_TRUE(roiItems[40057]->isEnabled());
    EXPECT_TRUE(roiItems[40083]->isEnabled());
    EXPECT_FALSE(roiItems[40088]->isEnabled());

    // Frozen: the other way round.
    EXPECT_TRUE(s.OnCommand(40020));
    EXPECT_EQ(s.LiveFlag(), 0);
    emit display->aboutToShow();
    EXPECT_FALSE(items[40020]->isEnabled());
    EXPECT_TRUE(items[40021]->isEnabled());
    EXPECT_TRUE(s.OnCommand(40021));
}

TEST(ScreenCommands, DisconnectedScreenStoresSwitchesButSendsNoFrameRate) {
    LiveRig rig({qvtest::ClosedPort()});
    InsertRows(rig.Db());
    rig.Open();
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::ConnectFailed));
    CCameraViewDlg& s = *rig.Screen(0);
    EXPECT_TRUE(s.OnCommand(40105));
    EXPECT_EQ(rig.Manager().GetOption(0)->m_nFrameRate.load(), 0);
    EXPECT_TRUE(s.Commands().State(40100).checked.value_or(false));
    // Inversion without a camera is kept for the next connection.
    EXPECT_TRUE(s.OnCommand(40026));
    EXPECT_EQ(rig.Manager().GetOption(0)->m_bInvert.load(), 1);
    // Freeze clears the live flag also without a camera.
    EXPECT_TRUE(s.OnCommand(40020));
    EXPECT_EQ(s.LiveFlag(), 0);
    EXPECT_TRUE(s.Commands().State(40021).enabled);
    // The image processor does not exist: no palette item is checked.
    for (int id = 40044; id <= 40056; ++id)
        EXPECT_FALSE(s.Commands().State(id).checked.value_or(false)) << id;
}

// ---- camera options through the simulated camera ----------------------------------------------

TEST(ScreenCommands, FrameRateReachesTheCameraAndTheRow) {
    CommandRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    rig.sim->ClearReceived();
    ASSERT_TRUE(rig.S().OnCommand(40105)); // "2 Second Per Frame"
    EXPECT_TRUE(rig.sim->WaitFor(
        [](const std::vector<camsim::ReceivedPacket>& packets) {
            for (const auto& p : packets)
                if (p.code == qvlink::wire::setting::kStreamMode && p.value == 59)
                    return true;
            return false;
        },
        10s));
    EXPECT_EQ(Column(rig.Db(), "CONFIG_INFO", "FRAME_RATE"), "5");
    for (int id = 40100; id <= 40108; ++id)
        EXPECT_EQ(rig.S().Commands().State(id).checked.value_or(false), id == 40105) << id;
}

TEST(ScreenCommands, PaletteChangesThePaintedColoursAndFreezeHoldsThePicture) {
    camsim::Options still;
    still.prerender = 1;
    still.fps = 15;
    auto sim = StartSim(0, still);
    ASSERT_TRUE(sim);
    LiveRig rig({sim->Port()});
    InsertRows(rig.Db());
    rig.Open();
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Streaming));
    CCameraViewDlg& s = *rig.Screen(0);
    ASSERT_TRUE(PumpUntil([&] { return s.Camera().FramesProcessed() > 2; }, 20s));

    const int before = s.Camera().GetPaletteType();
    const int chosen = before == 11 ? 1 : 11; // rainbow, or grey
    const QImage first = qvtest::Grab(&s);
    ASSERT_TRUE(s.OnCommand(40044 + chosen));
    ASSERT_TRUE(PumpUntil([&] { return qvtest::Grab(&s) != first; }, 20s));
    const QImage after = qvtest::Grab(&s);
    after.save(QString::fromStdString((ArtifactDir() / "live_palette_command.png").string()));
    EXPECT_TRUE(s.Commands().State(40044 + chosen).checked.value_or(false));
    EXPECT_FALSE(s.Commands().State(40044 + before).checked.value_or(true));
    EXPECT_EQ(Column(rig.Db(), "CONFIG_INFO", "PALETTE"), std::to_string(chosen));

    // Freeze: frames keep coming, the picture stays; Live: it follows the camera again.
    ASSERT_TRUE(s.OnCommand(40020));
    EXPECT_FALSE(s.Camera().IsStreaming());
    const std::uint64_t frozenAt = s.Camera().FramesProcessed();
    const QImage held = qvtest::Grab(&s);
    ASSERT_TRUE(PumpUntil([&] { return s.Camera().FramesProcessed() > frozenAt + 3; }, 20s));
    EXPECT_EQ(qvtest::Grab(&s), held);
    ASSERT_TRUE(s.OnCommand(40021));
    EXPECT_TRUE(s.Camera().IsStreaming());
    EXPECT_EQ(s.LiveFlag(), 1);
}

TEST(ScreenCommands, RefusedInversionAndFailingPaletteQuery) {
    PaletteFaults isp;
    LiveScreenServices services;
    services.isp = &isp;
    CommandRig rig(services);
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg& s = rig.S();

    isp.refuseSet = true;
    ASSERT_TRUE(s.OnCommand(40026));
    EXPECT_EQ(rig.Option().m_bInvert.load(), 0);
    EXPECT_FALSE(s.Commands().State(40026).checked.value_or(true));
    EXPECT_EQ(Column(rig.Db(), "CONFIG_INFO", "INVERT"), "0");
    isp.refuseSet = false;
    ASSERT_TRUE(s.OnCommand(40026));
    EXPECT_EQ(rig.Option().m_bInvert.load(), 1);
    EXPECT_EQ(Column(rig.Db(), "CONFIG_INFO", "INVERT"), "1");

    isp.failGet = true;
    for (int id = 40044; id <= 40056; ++id)
        EXPECT_FALSE(s.Commands().State(id).checked.value_or(false)) << id;
    isp.failGet = false;
}

// ---- zoom view --------------------------------------------------------------------------------

TEST(ScreenCommands, ZoomMakesAndRemovesItsROIAndNeverWritesARow) {
    CommandRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg& s = rig.S();
    _image_data_info_& data = *s.Camera().m_pStreamData;
    const auto usedCount = [&] {
        std::shared_lock lock(s.Camera().FrameLock());
        int n = 0;
        for (const auto& roi : data.m_roi)
            n += roi.m_bUsed ? 1 : 0;
        return n;
    };
    const int usedBefore = usedCount();

    ASSERT_TRUE(s.OnCommand(40029));
    EXPECT_EQ(rig.Option().m_bZoomImage.load(), 1);
    const int zoom = s.ROISet().GetZoomROIIdx();
    ASSERT_GE(zoom, 0);
    {
        std::shared_lock lock(s.Camera().FrameLock());
        EXPECT_EQ(data.m_roi[std::size_t(zoom)].ROI_NAME, "Zoom Image");
        EXPECT_EQ(data.m_roi[std::size_t(zoom)].ROI_TYPE, 2);
        for (int i = 0; i < zoom; ++i)
            EXPECT_TRUE(data.m_roi[std::size_t(i)].m_bUsed) << "first free record: " << i;
    }
    EXPECT_TRUE(s.Commands().State(40029).checked.value_or(false));
    ASSERT_TRUE(s.OnCommand(40029));
    EXPECT_EQ(rig.Option().m_bZoomImage.load(), 0);
    EXPECT_EQ(s.ROISet().GetZoomROIIdx(), -1);
    EXPECT_EQ(usedCount(), usedBefore);
    EXPECT_EQ(Column(rig.Db(), "ROI_INFO", "count(*)"), "0");

    // Every record taken: the zoom view turns on without an ROI and nothing is overwritten.
    {
        std::unique_lock lock(s.Camera().FrameLock());
        for (auto& roi : data.m_roi)
            if (!roi.m_bUsed) {
                roi.m_bUsed = 1;
                roi.ROI_NAME = "taken";
            }
    }
    ASSERT_TRUE(s.OnCommand(40029));
    EXPECT_EQ(rig.Option().m_bZoomImage.load(), 1);
    EXPECT_EQ(s.ROISet().GetZoomROIIdx(), -1);
    std::shared_lock lock(s.Camera().FrameLock());
    for (const auto& roi : data.m_roi)
        EXPECT_NE(roi.ROI_NAME, "Zoom Image");
}

} // namespace
