// The live screen's menu commands against a simulated camera on loopback, chosen from the menus a
// user opens: the command table, menu states, camera options and the zoom view.
#include "screens/live/CameraViewDlg.h"
#include "livekit/ScreenMenus.h"
#include "screens/screenbase/ScreenCommandTable.h"
#include "livekit/ScreenCommandsRig.h"
#include "livekit/ScreenNotices.h"

#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>

namespace {

using namespace livetest;
using menutest::CheckedItems;
using menutest::Choose;
using menutest::ChooseFrom;
using menutest::CloseMenus;
using menutest::Enabled;
using menutest::ItemNamed;
using menutest::kDisplayMenu;
using menutest::OpenCaptionMenu;

// The Palette sub-menu's items, in the order of the camera's palette numbers.
const QStringList kPalettes{"Glowbow",   "Grey",     "Grey 10", "Grey red", "Iron",    "Iron 10", "Medical",
                            "Mid green", "Mid grey", "Rain 10", "Rain 900", "Rainbow", "Yellow"};

// Opens caption menu `index` of the screen, reads whether its item `text` is enabled, and closes it.
bool OfferedNow(CCameraViewDlg& s, int index, const QString& text) {
    const bool enabled = Enabled(OpenCaptionMenu(s, index), text);
    CloseMenus();
    return enabled;
}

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

TEST(ScreenCommands, TheDisplayMenuShowsTheScreensSwitchesAndFreezeTurnsItRound) {
    CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = rig.S();
    const QString palette = kPalettes.value(s.Camera().GetPaletteType());

    // Streaming: Freeze offered, Live greyed; the camera's palette and frame rate checked, the
    // switches off. The caption menu drops the current time's switch.
    QMenu* display = OpenCaptionMenu(s, kDisplayMenu);
    ASSERT_TRUE(display);
    EXPECT_TRUE(Enabled(display, "Freeze"));
    EXPECT_FALSE(Enabled(display, "Live"));
    EXPECT_EQ(CheckedItems(display), (QStringList{palette, "Full rate"}));
    EXPECT_EQ(ItemNamed(display, "Show current time"), nullptr);

    // Mirror and Flip: checked when the menu opens again, stored in the row.
    ASSERT_TRUE(Choose("Mirror"));
    ASSERT_TRUE(OpenCaptionMenu(s, kDisplayMenu));
    ASSERT_TRUE(Choose("Flip"));
    display = OpenCaptionMenu(s, kDisplayMenu);
    ASSERT_TRUE(display);
    EXPECT_EQ(CheckedItems(display), (QStringList{"Mirror", "Flip", palette, "Full rate"}));
    CloseMenus();
    EXPECT_EQ(Column(rig.Db(), "CONFIG_INFO", "MIRROR"), "1");
    EXPECT_EQ(Column(rig.Db(), "CONFIG_INFO", "FLIP"), "1");

    // Focus and zoom: only with a motorised focus or zoom.
    struct FlagCase {
        int focus, zoom;
        bool offered;
    };
    for (const FlagCase c : {FlagCase{0, 0, false}, FlagCase{1, 0, true}, FlagCase{0, 1, true}}) {
        rig.Option().m_bFocusControl = c.focus;
        rig.Option().m_bZoomControl = c.zoom;
        EXPECT_EQ(OfferedNow(s, kDisplayMenu, "Focus and zoom"), c.offered) << c.focus << c.zoom;
    }

    // Frozen: the other way round.
    ASSERT_TRUE(OpenCaptionMenu(s, kDisplayMenu));
    ASSERT_TRUE(Choose("Freeze"));
    display = OpenCaptionMenu(s, kDisplayMenu);
    ASSERT_TRUE(display);
    EXPECT_FALSE(Enabled(display, "Freeze"));
    EXPECT_TRUE(Enabled(display, "Live"));
    ASSERT_TRUE(Choose("Live"));
    EXPECT_TRUE(OfferedNow(s, kDisplayMenu, "Freeze"));
}

TEST(ScreenCommands, TheROIToolsAreOneChoiceAndAROIsMenuOffersWhatItCanDo) {
    CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = rig.S();

    QMenu* tools = OpenCaptionMenu(s, menutest::kROIMenu);
    ASSERT_TRUE(tools);
    EXPECT_EQ(CheckedItems(tools), QStringList{"Pointer"});
    ASSERT_TRUE(Choose("Rectangle"));
    EXPECT_TRUE(s.ROISet().IsDrawingMode());
    tools = OpenCaptionMenu(s, menutest::kROIMenu);
    ASSERT_TRUE(tools);
    EXPECT_EQ(CheckedItems(tools), QStringList{"Rectangle"});
    ASSERT_TRUE(Choose("Pointer"));
    EXPECT_FALSE(s.ROISet().IsDrawingMode());
    tools = OpenCaptionMenu(s, menutest::kROIMenu);
    ASSERT_TRUE(tools);
    EXPECT_EQ(CheckedItems(tools), QStringList{"Pointer"});
    CloseMenus();

    // A rectangle's own menu: copy, delete, properties and its exports offered; the stop of a CSV
    // recording that does not run greyed.
    const QPoint from(s.width() / 3, s.height() / 3);
    ASSERT_TRUE(menutest::DrawRectangle(s, from, from + QPoint(60, 40)));
    std::string slot;
    ASSERT_TRUE(PumpUntil([&] { return (slot = Column(rig.Db(), "ROI_INFO", "ROI_INDEX")) != "<no row>"; }, 20s));
    QMenu* menu = menutest::OpenROIMenu(s, std::stoi(slot));
    ASSERT_TRUE(menu);
    for (const char* offered : {"Duplicate", "Delete", "Properties...", "Export values to CSV", "Record values to CSV"})
        EXPECT_TRUE(Enabled(menu, offered)) << offered;
    EXPECT_TRUE(ItemNamed(menu, "Stop CSV recording"));
    EXPECT_FALSE(Enabled(menu, "Stop CSV recording"));
    CloseMenus();
}

// The stored isotherms' kinds, by their index.
std::vector<std::string> IsothermKinds(CDBManager& db) {
    db.Flush();
    std::vector<std::string> kinds;
    CSqlite3QueryPtr rows = db.SelectQuery(SqlStatement(
        "SELECT ISO_TYPE FROM ISOTHERM_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? ORDER BY ISO_INDEX", kKeys));
    for (bool more = rows && rows->HasRow(); more; more = rows->Next())
        kinds.push_back(rows->GetField("ISO_TYPE"));
    return kinds;
}

TEST(ScreenCommands, MenusOfferOnlyWhatCanRunNow) {
    camsim::Options still; // a scale that stays put while the isotherms are drawn on the bar
    still.movingSpot = false;
    CommandRig rig(still);
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = rig.S();
    ASSERT_TRUE(PumpUntil([&] { return s.ColorBar().HasScaleTable(); }, 10s));

    // Isotherms: from four on, the menu greys its items; deleting one from its menu on the bar frees
    // a place.
    const QStringList kinds{"Isotherm: interval", "Isotherm: above", "Isotherm: below"};
    for (const double top : {0.1, 0.3, 0.5, 0.7}) {
        for (const QString& kind : kinds)
            EXPECT_TRUE(OfferedNow(s, menutest::kIsothermsMenu, kind)) << top << kind.toStdString();
        ASSERT_TRUE(menutest::AddIsotherm(s, kinds[0], top, top + 0.1));
    }
    EXPECT_EQ(IsothermKinds(rig.Db()), (std::vector<std::string>{"1", "1", "1", "1"}));
    for (const QString& kind : kinds)
        EXPECT_FALSE(OfferedNow(s, menutest::kIsothermsMenu, kind)) << kind.toStdString();
    ASSERT_TRUE(menutest::OpenIsothermMenu(s, 0.55));
    ASSERT_TRUE(Choose("Delete"));
    EXPECT_EQ(IsothermKinds(rig.Db()), (std::vector<std::string>{"1", "1", "1"}));
    ASSERT_TRUE(menutest::AddIsotherm(s, kinds[1], 0.5, 0.55));
    EXPECT_EQ(IsothermKinds(rig.Db()), (std::vector<std::string>{"1", "1", "2", "1"}));

    // One statistics viewer a screen: greyed while its window is open.
    EXPECT_TRUE(OfferedNow(s, menutest::kChartsMenu, "Statistics"));
    ASSERT_TRUE(OpenCaptionMenu(s, menutest::kChartsMenu));
    ASSERT_TRUE(Choose("Statistics"));
    platform::ui::DrainPosted();
    EXPECT_FALSE(OfferedNow(s, menutest::kChartsMenu, "Statistics"));

    // Record and stop pairs: each stop offered exactly while its record runs. A live screen drops the
    // player's AVI items.
    QMenu* output = OpenCaptionMenu(s, menutest::kOutputMenu);
    ASSERT_TRUE(output);
    EXPECT_EQ(ItemNamed(output, "Record AVI"), nullptr);
    EXPECT_EQ(ItemNamed(output, "Stop AVI recording"), nullptr);
    CloseMenus();
    struct RecordCase {
        QString start, stop;
    };
    for (const RecordCase& c :
         {RecordCase{"Record CSV", "Stop CSV recording"}, RecordCase{"Record images (JPEG)", "Stop image recording"},
          RecordCase{"Record raw frames", "Stop raw recording"}}) {
        SCOPED_TRACE(c.start.toStdString());
        EXPECT_FALSE(OfferedNow(s, menutest::kOutputMenu, c.stop));
        ASSERT_TRUE(OpenCaptionMenu(s, menutest::kOutputMenu));
        ASSERT_TRUE(ChooseFrom("Recording", c.start));
        output = OpenCaptionMenu(s, menutest::kOutputMenu);
        ASSERT_TRUE(output);
        EXPECT_FALSE(Enabled(output, c.start));
        EXPECT_TRUE(Enabled(output, c.stop));
        ASSERT_TRUE(ChooseFrom("Stop recording", c.stop));
        EXPECT_TRUE(PumpUntil(
            [&] {
                return OfferedNow(s, menutest::kOutputMenu, c.start) && !OfferedNow(s, menutest::kOutputMenu, c.stop);
            },
            20s));
    }
}

// The camera goes away while the Display menu is open; the choice made then is kept for the next
// connection (the frame rate, which needs the camera, is not), and Freeze still clears the live flag.
TEST(ScreenCommands, AChoiceMadeAfterTheCameraWentAwayIsKeptButSendsNoFrameRate) {
    struct Case {
        QString sub, item;
        std::function<bool(_scr_option_info_&)> kept;
    };
    const std::vector<Case> cases{
        {"Frame rate", "2 seconds per frame", [](_scr_option_info_& o) { return o.m_nFrameRate.load() == 0; }},
        {"Palette", "Invert palette", [](_scr_option_info_& o) { return o.m_bInvert.load() == 1; }},
        {"", "Freeze", [](_scr_option_info_& o) { return o.m_bLive.load() == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        CommandRig rig;
        ASSERT_TRUE(rig.Start());
        CCameraViewDlg& s = rig.S();
        ASSERT_TRUE(OpenCaptionMenu(s, kDisplayMenu));
        rig.sim->Stop();
        ASSERT_TRUE(PumpUntil([&] { return !s.Camera().IsConnected(); }, 20s));
        ASSERT_TRUE(c.sub.isEmpty() ? Choose(c.item) : ChooseFrom(c.sub, c.item));
        EXPECT_TRUE(c.kept(rig.Option()));
    }
}

// ---- camera options through the simulated camera ----------------------------------------------

TEST(ScreenCommands, FrameRateReachesTheCameraAndTheRow) {
    CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = rig.S();
    const QString palette = kPalettes.value(s.Camera().GetPaletteType());
    rig.sim->ClearReceived();
    ASSERT_TRUE(OpenCaptionMenu(s, kDisplayMenu));
    ASSERT_TRUE(ChooseFrom("Frame rate", "2 seconds per frame"));
    EXPECT_TRUE(rig.sim->WaitFor(
        [](const std::vector<camsim::ReceivedPacket>& packets) {
            for (const auto& p : packets)
                if (p.code == qvlink::wire::setting::kStreamMode && p.value == 59)
                    return true;
            return false;
        },
        10s));
    // Stored once the command went out.
    EXPECT_TRUE(PumpUntil([&] { return Column(rig.Db(), "CONFIG_INFO", "FRAME_RATE") == "5"; }, 10s));
    QMenu* display = OpenCaptionMenu(s, kDisplayMenu);
    ASSERT_TRUE(display);
    EXPECT_EQ(CheckedItems(display), (QStringList{palette, "2 seconds per frame"}));
    CloseMenus();
}

// A frame rate or a NUC the camera refuses is told on the screen, and the rate kept (in the row and in
// the menu) stays the one the camera has.
TEST(ScreenCommands, AFrameRateOrNucTheCameraRefusesIsToldAndTheRateStays) {
    struct Case {
        const char* name;
        std::uint16_t refused;
        std::function<void(CCameraViewDlg&)> ask;
        QString notice;
    };
    const std::vector<Case> cases{
        {"frame rate", qvlink::wire::setting::kStreamMode,
         [](CCameraViewDlg& s) {
             ASSERT_TRUE(OpenCaptionMenu(s, kDisplayMenu));
             ASSERT_TRUE(ChooseFrom("Frame rate", "2 seconds per frame"));
         },
         "Frame rate not set: the camera refused it."},
        {"NUC", qvlink::wire::setting::rv::kNucNow,
         [](CCameraViewDlg& s) {
             const auto nuc = s.CaptionButtons().GetButton(0);
             ASSERT_TRUE(nuc);
             Click(&s, nuc->m_rect.center());
         },
         "NUC not run: the camera refused it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camsim::Options refusing;
        refusing.nakCodes = {c.refused};
        CommandRig rig(refusing);
        ASSERT_TRUE(rig.Start());
        CCameraViewDlg& s = rig.S();
        const std::string rateBefore = Column(rig.Db(), "CONFIG_INFO", "FRAME_RATE");
        c.ask(s);
        ASSERT_TRUE(PumpUntil([&] { return HasNotice(&s, c.notice); }, 10s));
        EXPECT_EQ(rateBefore, Column(rig.Db(), "CONFIG_INFO", "FRAME_RATE"));
        QMenu* display = OpenCaptionMenu(s, kDisplayMenu);
        ASSERT_TRUE(display);
        EXPECT_TRUE(CheckedItems(display).contains("Full rate"));
        CloseMenus();
        qvtest::Grab(&s).save(
            QString::fromStdString((ArtifactDir() / ("refused-" + std::string(c.name) + ".png")).string()));
    }
}

TEST(ScreenCommands, PaletteChangesThePaintedColoursAndFreezeHoldsThePicture) {
    camsim::Options still;
    still.prerender = 1;
    still.fps = 15;
    CommandRig rig(still);
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = rig.S();

    // The picture between the caption, the colour column and the bottom panel; the pointer rests on
    // the bottom panel, away from the picture's temperature readout.
    const QRect area(
        0, s.LayoutRect(CCameraViewDlg::kRcCaption).bottom() + 1, s.LayoutRect(CCameraViewDlg::kRcColorColumn).left(),
        s.LayoutRect(CCameraViewDlg::kRcBottomPanel).top() - s.LayoutRect(CCameraViewDlg::kRcCaption).bottom() - 1);
    const auto picture = [&] {
        const QPoint rest = s.LayoutRect(CCameraViewDlg::kRcBottomPanel).center();
        QCursor::setPos(s.mapToGlobal(rest));
        SendMouse(&s, QEvent::MouseMove, rest, Qt::NoButton);
        return qvtest::Grab(&s).copy(area);
    };

    const QString before = kPalettes.value(s.Camera().GetPaletteType());
    const QString chosen = before == "Rainbow" ? "Grey" : "Rainbow";
    const QImage first = picture();
    ASSERT_TRUE(OpenCaptionMenu(s, kDisplayMenu));
    ASSERT_TRUE(ChooseFrom("Palette", chosen));
    ASSERT_TRUE(PumpUntil([&] { return picture() != first; }, 20s));
    qvtest::Grab(&s).save(QString::fromStdString((ArtifactDir() / "live_palette_command.png").string()));
    QMenu* display = OpenCaptionMenu(s, kDisplayMenu);
    ASSERT_TRUE(display);
    EXPECT_EQ(CheckedItems(display), (QStringList{chosen, "Full rate"}));
    EXPECT_EQ(Column(rig.Db(), "CONFIG_INFO", "PALETTE"), std::to_string(kPalettes.indexOf(chosen)));

    // Freeze: frames keep coming, the picture stays; Live: it follows the camera again.
    ASSERT_TRUE(Choose("Freeze"));
    EXPECT_FALSE(s.Camera().IsStreaming());
    const std::uint64_t frozenAt = s.Camera().FramesProcessed();
    const QImage held = picture();
    ASSERT_TRUE(PumpUntil([&] { return s.Camera().FramesProcessed() > frozenAt + 3; }, 20s));
    EXPECT_EQ(picture(), held);
    ASSERT_TRUE(OpenCaptionMenu(s, kDisplayMenu));
    ASSERT_TRUE(Choose("Live"));
    EXPECT_TRUE(s.Camera().IsStreaming());
    EXPECT_TRUE(OfferedNow(s, kDisplayMenu, "Freeze"));
}

TEST(ScreenCommands, RefusedInversionAndFailingPaletteQuery) {
    PaletteFaults isp;
    LiveScreenServices services;
    services.isp = &isp;
    CommandRig rig({}, services);
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = rig.S();
    const auto invert = [&] { return OpenCaptionMenu(s, kDisplayMenu) && ChooseFrom("Palette", "Invert palette"); };

    // Refused by the image processor: the menu, the record and the row keep what the picture shows.
    isp.refuseSet = true;
    ASSERT_TRUE(invert());
    EXPECT_EQ(Column(rig.Db(), "CONFIG_INFO", "INVERT"), "0");
    QMenu* display = OpenCaptionMenu(s, kDisplayMenu);
    ASSERT_TRUE(display);
    EXPECT_FALSE(ItemNamed(display, "Invert palette")->isChecked());
    CloseMenus();
    isp.refuseSet = false;
    ASSERT_TRUE(invert());
    EXPECT_EQ(Column(rig.Db(), "CONFIG_INFO", "INVERT"), "1");

    // A palette the image processor cannot tell: no palette is checked.
    isp.failGet = true;
    display = OpenCaptionMenu(s, kDisplayMenu);
    ASSERT_TRUE(display);
    EXPECT_EQ(CheckedItems(display), (QStringList{"Invert palette", "Full rate"}));
    CloseMenus();
    isp.failGet = false;
}

// ---- zoom view --------------------------------------------------------------------------------

TEST(ScreenCommands, ZoomMakesAndRemovesItsROIAndNeverWritesARow) {
    CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = rig.S();
    const auto zoom = [&] { return OpenCaptionMenu(s, kDisplayMenu) && Choose("Zoom view"); };
    // The record itself, read in place as the steps go (the ROI edits run on this thread).
    const _image_data_info_& data = [&]() -> const _image_data_info_& {
        const CCameraDataInfo::ReadRecords records(s.Camera());
        return records.Stream();
    }();
    const auto usedCount = [&] {
        qv::ReadLock lock(s.Camera().FrameLock());
        int n = 0;
        for (const auto& roi : data.m_roi)
            n += roi.m_bUsed ? 1 : 0;
        return n;
    };
    const int usedBefore = usedCount();

    ASSERT_TRUE(zoom());
    EXPECT_EQ(rig.Option().m_bZoomImage.load(), 1);
    const int slot = s.ROISet().GetZoomROIIdx();
    ASSERT_GE(slot, 0);
    {
        qv::ReadLock lock(s.Camera().FrameLock());
        EXPECT_EQ(data.m_roi[std::size_t(slot)].ROI_NAME, "Zoom Image");
        EXPECT_EQ(data.m_roi[std::size_t(slot)].ROI_TYPE, 2);
        for (int i = 0; i < slot; ++i)
            EXPECT_TRUE(data.m_roi[std::size_t(i)].m_bUsed) << "first free record: " << i;
    }
    QMenu* display = OpenCaptionMenu(s, kDisplayMenu);
    ASSERT_TRUE(display);
    EXPECT_TRUE(ItemNamed(display, "Zoom view")->isChecked());
    CloseMenus();
    ASSERT_TRUE(zoom());
    EXPECT_EQ(rig.Option().m_bZoomImage.load(), 0);
    EXPECT_EQ(s.ROISet().GetZoomROIIdx(), -1);
    EXPECT_EQ(usedCount(), usedBefore);
    EXPECT_EQ(Column(rig.Db(), "ROI_INFO", "count(*)"), "0");

    // Every record taken: the zoom view turns on without an ROI and nothing is overwritten.
    {
        CCameraDataInfo::EditRecords records(s.Camera());
        for (auto& roi : records.Stream().m_roi)
            if (!roi.m_bUsed) {
                roi.m_bUsed = 1;
                roi.ROI_NAME = "taken";
            }
    }
    ASSERT_TRUE(zoom());
    EXPECT_EQ(rig.Option().m_bZoomImage.load(), 1);
    EXPECT_EQ(s.ROISet().GetZoomROIIdx(), -1);
    qv::ReadLock lock(s.Camera().FrameLock());
    for (const auto& roi : data.m_roi)
        EXPECT_NE(roi.ROI_NAME, "Zoom Image");
}

} // namespace

// A caption button's menu closed with the pointer off the button leaves the button in its normal
// look; closed with the pointer over it, the button stays hot. Leaving the screen takes the look away.
TEST(ScreenCommands, ACaptionButtonKeepsItsHoverLookOnlyWhileThePointerIsOverIt) {
    CommandRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraViewDlg& s = rig.S();
    const auto button = s.CaptionButtons().GetButton(kDisplayMenu);
    ASSERT_TRUE(button);
    const auto normalLook = [&] { return button->CurrentImage().cacheKey() == button->m_pImage[0].cacheKey(); };
    struct Case {
        QPoint pointer; // where the pointer is when the menu closes, in screen coordinates
        bool hot;
    };
    for (const Case c : {Case{QPoint(-60, -60), false}, Case{button->m_rect.center(), true}}) {
        QMenu* menu = OpenCaptionMenu(s, kDisplayMenu);
        ASSERT_TRUE(menu);
        QCursor::setPos(s.mapToGlobal(c.pointer));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &escape);
        ASSERT_TRUE(PumpUntil([] { return menutest::ShownMenu() == nullptr; }, 5s));
        EXPECT_EQ(button->m_bHot != 0, c.hot) << c.pointer.x();
        EXPECT_EQ(s.CaptionButtons().GetHotIndex() == kDisplayMenu, c.hot) << c.pointer.x();
        EXPECT_EQ(normalLook(), !c.hot) << c.pointer.x();
    }
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&s, &leave);
    EXPECT_EQ(button->m_bHot, 0);
    EXPECT_TRUE(normalLook());
}
