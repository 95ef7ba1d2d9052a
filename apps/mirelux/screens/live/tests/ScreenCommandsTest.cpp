// The live screen's menu commands against a simulated camera on loopback: menu states, camera
// options, exports, recordings and the output settings dialog.
#include "live/CameraViewDlg.h"
#include "live/ScreenCommandTable.h"

#include "caption/CaptionImageButtons.h"
#include "config/ConfigMan.h"
#include "config/ScrOptionInfo.h"
#include "db/DBManager.h"
#include "environment/CameraEnvironmentPropDlg.h"
#include "environment/EnvOptionProp.h"
#include "freespace/CamNotify.h"
#include "freespace/FreeSpaceWatch.h"
#include "freespace/NotifyList.h"
#include "livekit/LiveRig.h"
#include "msgbox/MSGBox.h"
#include "platform/propgrid/PropertyGrid.h"
#include "qttestkit/PumpUntil.h"
#include "qv_link/QvLinkTsq.h"
#include "recording/camera/CameraRecorders.h"
#include "testkit/ClosedPort.h"
#include "testkit/TempDir.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvtest::LiveRig;
using qvtest::OneCameraRig;
using qvtest::PumpUntil;
using qvtest::StartSim;
using qvtest::TempDir;

std::filesystem::path ArtifactDir() {
    auto dir = qvtest::ExeDir().parent_path() / "artifacts";
    std::filesystem::create_directories(dir);
    return dir;
}

const std::vector<SqlValue> kKeys{std::string("GR0000000001"), std::string("CA1")};

// The screen's rows, as the group's creation leaves them.
void InsertRows(CDBManager& db) {
    ASSERT_GE(db.ExecuteQuery(SqlStatement("INSERT INTO CONFIG_INFO (GROUP_ID, CAMERA_ID) VALUES (?, ?)", kKeys), true),
              0);
    ASSERT_GE(
        db.ExecuteQuery(SqlStatement("INSERT INTO ENVIRONMENT_INFO (GROUP_ID, CAMERA_ID) VALUES (?, ?)", kKeys), true),
        0);
}

// A column of the screen's row, after every queued statement ran.
std::string Column(CDBManager& db, const std::string& table, const std::string& column) {
    db.Flush();
    CSqlite3QueryPtr rows = db.SelectQuery(
        SqlStatement("SELECT " + column + " FROM " + table + " WHERE GROUP_ID = ? AND CAMERA_ID = ?", kKeys));
    if (!rows || !rows->HasRow())
        return "<no row>";
    return rows->GetField(column);
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir, const std::string& ext) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ext)
            out.push_back(e.path());
    return out;
}

void SetOutput(CCameraViewDlg& screen, CConfigMan& manager, const std::filesystem::path& folder, bool automatic) {
    _scr_option_info_* option = manager.GetOption(screen.ScreenIndex());
    _environment_info_ env = option->GetEnvInfo();
    env.m_strOutputPath = QString::fromStdString(folder.string() + "/");
    env.m_bAutomaticFileName = automatic;
    option->SetEnvInfo(env);
}

QFileDialog* OpenFileDialog(QWidget* screen) {
    QFileDialog* found = nullptr;
    PumpUntil(
        [&] {
            for (QFileDialog* d : screen->findChildren<QFileDialog*>())
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        },
        10s);
    return found;
}

// An image processor whose palette calls can be made to fail.
class PaletteFaults : public CIspApi {
public:
    __qv_camera_isp_sdk_error_code__ GetPalette(void* h, __qv_camera_isp_sdk_palette_config_param__* p) override {
        return failGet ? INVALID_PARAM : CIspApi::GetPalette(h, p);
    }
    __qv_camera_isp_sdk_error_code__ SetPalette(void* h, const __qv_camera_isp_sdk_palette_config_param__* p) override {
        return refuseSet ? INVALID_PARAM : CIspApi::SetPalette(h, p);
    }
    std::atomic<bool> failGet{false}, refuseSet{false};
};

// The folder of a rig's output files; it goes after the screens.
struct OutputDir {
    TempDir out;
};

// A streaming screen on its own camera, with its rows in the database.
class CommandRig : public qvtest::OwnCamera, public OutputDir, public LiveRig {
public:
    explicit CommandRig(LiveScreenServices services = {})
        : LiveRig({sim ? sim->Port() : std::uint16_t(0)}, std::move(services)) {
        InsertRows(Db());
    }
    bool OpenStreaming() {
        if (!sim)
            return false;
        Open();
        return WaitState(0, LiveScreenState::Streaming) &&
               PumpUntil([&] { return Screen(0)->Camera().FramesProcessed() > 2; }, 20s);
    }
    CCameraViewDlg& S() { return *Screen(0); }
    _scr_option_info_& Option() { return *Manager().GetOption(0); }
    // Output files go to `out`, named automatically or by the user.
    void Output(bool automatic) { SetOutput(S(), Manager(), out.Path(), automatic); }
};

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

    // Disabled here: commands of other parts of the program, and the player's AVI.
    for (int id : {40057, 40061, 40062, 40083, 40088, 40077, 40092})
        EXPECT_FALSE(enabled(id)) << id;
    for (int id : {40009, 40010, 40016, 40017, 40019, 40022, 40026, 40029, 40030, 40032, 40033,
                   40044, 40058, 40059, 40064, 40065, 40066, 40070, 40074, 40100, 40109})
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

    // The ROI context menu: delete works, what waits for later parts is greyed.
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
    EXPECT_FALSE(roiItems[40057]->isEnabled());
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
                if (p.code == 0xA01 && p.value == 59)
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

// ---- exports ----------------------------------------------------------------------------------

TEST(ScreenCommands, ExportPNGWithAutomaticAndManualNames) {
    CommandRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg& s = rig.S();
    rig.Output(true);
    ASSERT_TRUE(s.OnCommand(40072));
    EXPECT_FALSE(s.IsFileDialogRunning());
    ASSERT_TRUE(PumpUntil([&] { return FilesIn(rig.out.Path(), ".png").size() == 1 && !s.Outputs().HasWork(); }, 20s));
    EXPECT_FALSE(QImage(QString::fromStdString(FilesIn(rig.out.Path(), ".png")[0].string())).isNull());

    rig.Output(false);
    ASSERT_TRUE(s.OnCommand(40072));
    QFileDialog* dlg = OpenFileDialog(&s);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
    // While the dialog is open a second export that needs one makes no job.
    ASSERT_TRUE(s.OnCommand(40071));
    const auto chosen = rig.out.Path() / "chosen.png";
    dlg->selectFile(QString::fromStdString(chosen.string()));
    static_cast<QDialog*>(dlg)->accept(); // as the Save button does
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(chosen) && !s.Outputs().HasWork(); }, 20s));
    EXPECT_FALSE(s.IsFileDialogRunning());

    ASSERT_TRUE(s.OnCommand(40072));
    dlg = OpenFileDialog(&s);
    ASSERT_TRUE(dlg);
    dlg->reject();
    PumpUntil([&] { return !s.IsFileDialogRunning(); }, 10s);
    EXPECT_EQ(FilesIn(rig.out.Path(), ".png").size(), 2u);
    EXPECT_TRUE(FilesIn(rig.out.Path(), ".bmp").empty());
}

TEST(ScreenCommands, IsothermExportNeedsAnIsothermUnderThePointer) {
    CommandRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg& s = rig.S();
    rig.Output(false); // isotherm CSVs never ask for a name
    _isotherm_info_ iso;
    iso.m_nIndex = 1;
    iso.m_nType = 1;
    iso.m_fLowTemp = -100;
    iso.m_fHighTemp = 1000;
    s.ColorBar().AddIsotherm(iso);

    for (int hover : {-1, 0, 3}) {
        s.ColorBar().m_nHoverIdx = hover;
        ASSERT_TRUE(s.OnCommand(40109));
        EXPECT_FALSE(s.Outputs().HasWork()) << hover;
    }
    s.ColorBar().m_nHoverIdx = 1;
    ASSERT_TRUE(s.OnCommand(40109));
    EXPECT_FALSE(s.ColorBar().IsMenuShown());
    EXPECT_FALSE(s.IsFileDialogRunning());
    ASSERT_TRUE(PumpUntil([&] { return FilesIn(rig.out.Path(), ".csv").size() == 1 && !s.Outputs().HasWork(); }, 20s));
    // Every cell lies inside the bounds, so none is empty.
    std::ifstream csv(FilesIn(rig.out.Path(), ".csv")[0]);
    std::string line;
    ASSERT_TRUE(std::getline(csv, line));
    EXPECT_EQ(line.find(",,"), std::string::npos);
}

// ---- raw recording ----------------------------------------------------------------------------

std::vector<std::shared_ptr<_cam_notify_>> NoticesWith(CCameraViewDlg& s, const QString& piece) {
    std::vector<std::shared_ptr<_cam_notify_>> out;
    for (const auto& n : s.Notices().Snapshot())
        if (n && n->m_strText.contains(piece))
            out.push_back(n);
    return out;
}

TEST(ScreenCommands, RawRecordingStartsStopsAndLeavesAReadableFile) {
    CommandRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg& s = rig.S();
    rig.Output(true);
    RawRecorder& raw = s.Recorders().Raw();

    ASSERT_TRUE(s.OnCommand(40075));
    EXPECT_EQ(raw.RecordMask(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return raw.FrameCounter() >= 3; }, 20s));
    const std::string path = raw.Path();
    EXPECT_EQ(std::filesystem::path(path).parent_path(), rig.out.Path());
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("127.0.0.1(Camera 1)_Record_", 0), 0u) << path;
    ASSERT_TRUE(s.OnCommand(40091));
    EXPECT_EQ(raw.RecordMask(), 0u);
    EXPECT_FALSE(raw.IsRecording());
    EXPECT_FALSE(NoticesWith(s, QStringLiteral("Record RAW Finish - ")).empty());

    void* file = nullptr;
    IRF_IR_FILE_HEADER_T header{};
    IRF_IR_CAM_DATA_T data{};
    long size = 0, first = 0;
    std::string text = path;
    ASSERT_EQ(QVSDK_OpenTSQ(&file, text.data(), &header, &data, &size, &first), 1) << path;
    const int width = header.width; // a packed field
    EXPECT_EQ(width, s.Camera().m_pStreamData->m_nWidth);
    EXPECT_GT(size, first);
    EXPECT_EQ(QVSDK_CloseTSQ(&file, &data), 1);
}

TEST(ScreenCommands, RawRecordingJoinsAnAlarmRecordingAndLeavesItsFileOpen) {
    CommandRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg& s = rig.S();
    rig.Output(true);
    RawRecorder& raw = s.Recorders().Raw();
    const std::string alarmPath = (rig.out.Path() / "alarm_1.tsq").string();
    raw.RequestRAWRecord(1, alarmPath, (rig.out.Path() / "alarm_@@.tsq").string());
    ASSERT_TRUE(PumpUntil([&] { return raw.FrameCounter() >= 2; }, 20s));

    ASSERT_TRUE(s.OnCommand(40075));
    EXPECT_EQ(raw.RecordMask(), 3u);
    EXPECT_EQ(raw.Path(), alarmPath);
    EXPECT_FALSE(s.Commands().State(40075).enabled);
    ASSERT_TRUE(s.OnCommand(40091));
    EXPECT_EQ(raw.RecordMask(), 2u);
    EXPECT_TRUE(raw.IsRecording());
    EXPECT_FALSE(NoticesWith(s, QStringLiteral("Record RAW Finish - ") + QString::fromStdString(alarmPath)).empty());
    EXPECT_EQ(FilesIn(rig.out.Path(), ".tsq").size(), 1u);
    raw.FinishRAWRecord(1, true);
    EXPECT_FALSE(raw.IsRecording());
}

TEST(ScreenCommands, RawRecordingWithManualNameGoesIntoTheChosenFile) {
    CommandRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg& s = rig.S();
    rig.Output(false);
    RawRecorder& raw = s.Recorders().Raw();

    ASSERT_TRUE(s.OnCommand(40075));
    QFileDialog* dlg = OpenFileDialog(&s);
    ASSERT_TRUE(dlg);
    dlg->reject();
    ASSERT_TRUE(PumpUntil([&] { return !s.IsFileDialogRunning(); }, 10s));
    EXPECT_EQ(raw.RecordMask(), 0u);

    ASSERT_TRUE(s.OnCommand(40075));
    dlg = OpenFileDialog(&s);
    ASSERT_TRUE(dlg);
    const auto chosen = rig.out.Path() / "mine.tsq";
    dlg->selectFile(QString::fromStdString(chosen.string()));
    static_cast<QDialog*>(dlg)->accept(); // as the Save button does
    ASSERT_TRUE(PumpUntil([&] { return raw.FrameCounter() >= 2; }, 20s));
    EXPECT_EQ(raw.Path(), chosen.string());
    ASSERT_TRUE(s.OnCommand(40091));
    EXPECT_TRUE(std::filesystem::exists(chosen));
}

// ---- output settings --------------------------------------------------------------------------

TEST(ScreenCommands, EnvironmentDialogStoresTheRowAndWatchesTheDrive) {
    CFreeSpaceWatch watch; // outlives the rig's manager
    CommandRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    rig.Manager().BindFreeSpaceWatch(watch); // empty: loading the screen watched its default folder
    CCameraViewDlg& s = rig.S();
    const QString folder = QString::fromStdString(rig.out.Path().string() + "/");
    const QString drive = CConfigMan::DriveRootOf(folder);
    _environment_info_ env = rig.Option().GetEnvInfo();
    env.m_bShowTemp = true; // not edited by the dialog, yet stored back
    env.m_strOutputPath.clear();
    rig.Option().SetEnvInfo(env);

    // An empty folder adds no drive to the watch.
    ASSERT_FALSE(watch.FindWatchDrive(drive).has_value()) << drive.toStdString();
    ASSERT_TRUE(s.OnCommand(40009));
    auto* dlg = qobject_cast<CCameraEnvironmentPropDlg*>(s.EnvironmentDialog());
    ASSERT_TRUE(dlg);
    dlg->Grid()->FindItemByID(CCameraEnvironmentPropDlg::kItemTitleText)->SetValue(QStringLiteral("Oven: 2"));
    QTimer::singleShot(0, [] {
        PumpUntil(
            [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<CMSGBox*>(w); box && box->isVisible()) {
                        box->OnCommand(1);
                        return true;
                    }
                return false;
            },
            10s);
    });
    dlg->findChild<QPushButton*>(QStringLiteral("5010"))->click();
    EXPECT_TRUE(dlg->isVisible()); // refused title
    dlg->Grid()->FindItemByID(CCameraEnvironmentPropDlg::kItemTitleText)->SetValue(QStringLiteral("Oven 2"));
    dlg->findChild<QPushButton*>(QStringLiteral("5010"))->click();
    ASSERT_TRUE(PumpUntil([&] { return !s.EnvironmentDialog(); }, 10s, qvtest::DeferredDeletes::Run));
    EXPECT_EQ(Column(rig.Db(), "ENVIRONMENT_INFO", "IMG_TITLE_TEXT"), "Oven 2");
    EXPECT_FALSE(watch.FindWatchDrive(drive).has_value());

    ASSERT_TRUE(s.OnCommand(40009));
    dlg = qobject_cast<CCameraEnvironmentPropDlg*>(s.EnvironmentDialog());
    ASSERT_TRUE(dlg);
    platform::propgrid::PropertyGrid* grid = dlg->Grid();
    grid->FindItemByID(CCameraEnvironmentPropDlg::kItemOutputPath)->SetValue(folder);
    const auto choose = [&](int id, int index) {
        dynamic_cast<CEnvOptionProp*>(grid->FindItemByID(id))->Choose(index);
    };
    choose(CCameraEnvironmentPropDlg::kItemAutomaticName, 1);
    for (int id : {6, 7, 8, 9, 10, 11, 14})
        choose(id, 0);
    choose(CCameraEnvironmentPropDlg::kItemDateType, 1);
    choose(CCameraEnvironmentPropDlg::kItemTimeStampLoc, 1);
    grid->FindItemByID(16)->SetValue(3600000);
    grid->FindItemByID(17)->SetValue(1000);
    grid->FindItemByID(18)->SetValue(2000);
    grid->FindItemByID(19)->SetValue(600000);
    dlg->findChild<QPushButton*>(QStringLiteral("5010"))->click();
    ASSERT_TRUE(PumpUntil([&] { return !s.EnvironmentDialog(); }, 10s, qvtest::DeferredDeletes::Run));

    rig.Db().Flush();
    CSqlite3QueryPtr rows = rig.Db().SelectQuery(
        SqlStatement("SELECT OUTPUT_PATH, AUTOMATIC_FILENAME, IMG_REALSIZE, IMG_INC_COLORBAR, IMG_SHOW_MINMAX, "
                     "IMG_SHOW_TEMP, IMG_SHOW_ROI, IMG_SHOW_ROI_NAME, IMG_TIMESTAMP_ENABLE, IMG_TIMESTAMP_DATE_TYPE, "
                     "IMG_TIMESTAMP_LOC, IMG_TITLE_ENABLE, IMG_TITLE_TEXT, IMG_INTERVAL, CSV_INTERVAL, "
                     "ROICSV_INTERVAL, ROISTATCSV_INTERVAL, OUTPUT_ROI_FILE_PATH FROM ENVIRONMENT_INFO "
                     "WHERE GROUP_ID = ? AND CAMERA_ID = ?",
                     kKeys));
    ASSERT_TRUE(rows && rows->HasRow());
    const std::vector<std::string> expected{folder.toStdString(),
                                            "0",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "Oven 2",
                                            "3600000",
                                            "1000",
                                            "2000",
                                            "600000",
                                            ""};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rows->GetFieldByIndex(int(i)), expected[i]) << "column " << i;
    EXPECT_FALSE(rig.Option().GetEnvInfo().m_bAutomaticFileName);
    EXPECT_TRUE(watch.FindWatchDrive(drive).has_value());
}

} // namespace
