/*
 * Runs the window that plays one recording file, from building its controls and command table to
 * closing its stream. Buttons, typed frames and commands steer the stream thread through shared
 * values (play mode, period, current frame, range) and a wake event. The stream thread reports
 * back through Update, which posts anything that touches widgets to the GUI thread. OnInitDialog
 * has to run after construction, because the constructor makes no controls and opens no file. A
 * stream that breaks either holds, with the controls still working, or ends, which turns the play
 * buttons off for good.
 */
#include "screens/player/TSQPlayerDlg.h"

#include "screens/player/PlayerTimeline.h"

#include "analysis/charts/ChartWindows.h"
#include "screens/environment/CameraEnvironmentPropDlg.h"
#include "framework/caption/CaptionImageButtons.h"
#include "model/camdata/RecordingSource.h"
#include "model/recording/camera/CameraRecorders.h"

#include "common/DebugTrace.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/freespace/NotifyList.h"
#include "framework/msgbox/MSGBox.h"
#include "framework/util/UtilManager.h"
#include "resources/abi/CommandIds.h"
#include "platform/ui/FileDialogColumns.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::WPARAM;

namespace {

constexpr const char* kCtor = "CTSQPlayerDlg::CTSQPlayerDlg";

// Play buttons in control order with the mode each sets and its symbol.
struct PlayButtonInfo {
    int control;
    int mode;
    const char* symbol;
};
// The position here is also the index into m_playButtons. UpdateModeButtons and PlaceControls
// address the buttons by fixed index (1 backward, 2 hold, 3 forward, 5 and 6 the steps), so a new
// order here needs changes there too.
constexpr std::array<PlayButtonInfo, 7> kPlayButtons{{{CTSQPlayerDlg::kBtnFirst, 0, "|<"},
                                                      {CTSQPlayerDlg::kBtnBackward, 1, "<"},
                                                      {CTSQPlayerDlg::kBtnHold, 2, "||"},
                                                      {CTSQPlayerDlg::kBtnForward, 3, ">"},
                                                      {CTSQPlayerDlg::kBtnLast, 4, ">|"},
                                                      {CTSQPlayerDlg::kBtnStepBack, 6, "<|"},
                                                      {CTSQPlayerDlg::kBtnStepForward, 5, "|>"}}};

QString ControlName(int control) {
    return QString::number(control);
}

} // namespace

CTSQPlayerDlg::CTSQPlayerDlg(int screenIdx, QString filePath, platform::ui::WindowHandle owner,
                             _scr_option_info_* option, PlayerScreenServices services)
    : CScreenDlgBase(FrameSource::Recording, screenIdx, nullptr, option, CConfigMan::GetInstance(), nullptr, nullptr),
      m_services(std::move(services)), m_strFilePath(std::move(filePath)), m_hOwner(std::move(owner)) {
    setObjectName(QStringLiteral("CTSQPlayerDlg%1").arg(screenIdx));
    setMinimumSize(kMinWidth, kMinHeight);
    setFont(QFont(QStringLiteral("Arial"), 9));
    // Matches the Loop box, which InitControls creates checked; from then on SetPlayMode copies
    // the box's state here.
    m_camera.Player().m_bLoop = 1;

    // Handles the message Update posts for a shown frame. The setText call also raises
    // textChanged, but OnChangeSeekEdit ignores it while m_bSeekTyping is false, so showing the
    // counter does not start a seek.
    Inbox().on(kMsgUpdateSeekEdit, [this](WPARAM w, LPARAM) {
        // A frame shown before the first key was handled leaves the typed text alone.
        if (w == 1 && m_pSeek && !m_pSeek->hasFocus() && !m_bSeekTyping && !m_pSeek->isModified())
            m_pSeek->setText(QString::number(m_camera.Player().m_nCurrFrame.load()));
        return LPARAM(0);
    });
    // SetPlayMode posts this instead of setting the focus itself, so the window takes the keyboard
    // back after the current event has been handled.
    Inbox().on(kMsgRestoreFocus, [this](WPARAM, LPARAM) {
        setFocus(Qt::OtherFocusReason);
        return LPARAM(0);
    });

    CameraRecorders::Hooks hooks;
    // A held player processes the same file frame again: the tsq takes each frame it moves to once.
    hooks.frameKey = [this] { return static_cast<long long>(m_camera.Player().m_nCurrFrame.load()); };
    MakeRecorders(std::move(hooks));
    MakeAlarmHost({}, {});
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, kCtor);
}

CTSQPlayerDlg::~CTSQPlayerDlg() {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CTSQPlayerDlg::~CTSQPlayerDlg");
    // Called in this destructor's body because the members of this class are still alive here; by
    // the time the base destructor runs they are gone.
    RunCloseStepsOnDelete();
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CTSQPlayerDlg::~CTSQPlayerDlg");
}

int CTSQPlayerDlg::PlayMode() const {
    // Without an option record the player reports 2, the mode the Hold button sets.
    return m_pOption ? m_pOption->m_nPlayMode.load() : 2;
}

// Finds a button by its control id, not by its index. An unknown id gives null, as it does in
// Edit, so callers passing other ids must check.
QAbstractButton* CTSQPlayerDlg::Button(int control) const {
    if (control == kChkLoop)
        return m_pLoop;
    for (std::size_t i = 0; i < kPlayButtons.size(); ++i)
        if (kPlayButtons[i].control == control)
            return m_playButtons[i];
    return nullptr;
}

QLineEdit* CTSQPlayerDlg::Edit(int control) const {
    switch (control) {
    case kEditSeek: return m_pSeek;
    case kEditRangeFirst: return m_pRangeFirstEdit;
    case kEditRangeLast: return m_pRangeLastEdit;
    default: return nullptr;
    }
}

QRect CTSQPlayerDlg::ViewRect() const {
    QRect v = rect();
    // QRect's bottom is inclusive: a window 600 px high has bottom 599, the view ends at 479 and
    // the strip starts at 480.
    v.setBottom(v.bottom() - player::kStripHeight);
    return v;
}

// The track is one pixel high, since both corners share the same y. In a window of 640 x 600 it
// runs from x = 50 to 589 at y = 510.
QRect CTSQPlayerDlg::TrackRect() const {
    const QRect v = ViewRect();
    // Window-system rectangles: right edge exclusive.
    return QRect(QPoint(v.left() + player::kTrackInset, v.bottom() + 1 + 30),
                 QPoint(v.right() + 1 - player::kTrackInset - 1, v.bottom() + 1 + 30));
}

// Pairs command ids with a handler and, for most of them, a function that works out the state when
// it is asked for. The states therefore follow the file, the option record and the recorders
// without the table being rebuilt.
void CTSQPlayerDlg::BuildCommandTable() {
    ScreenCommandTable& t = m_commands;
    // State functions that capture o keep the pointer m_pOption has at this moment, so the option
    // record must be in place before the table is built and has to outlive it.
    _scr_option_info_* o = m_pOption;
    // Without a file nearly everything is disabled; the player's settings stay in its own record.
    auto open = [this](CommandState state) { return IsOpen() ? state : CommandState::Disabled(); };
    auto enable = [this](bool on) { return CommandState::Enable(IsOpen() && on); };
    const auto whenOpen = [open](int) { return open(CommandState::Enable(true)); };
    const auto disabled = [](int) { return CommandState::Disabled(); };
    // Makes a handler that flips one flag of the option record, chosen by a pointer to member.
    // Invert needs more than the flag: the camera is told as well and the colour brush is marked
    // for rebuilding.
    auto toggle = [this](std::atomic<int> _camera_option_info_::*flag) {
        return [this, flag](int) {
            if (!m_pOption)
                return;
            m_pOption->*flag = (m_pOption->*flag).load() ? 0 : 1;
            if (flag == &_camera_option_info_::m_bInvert) {
                m_camera.SetInvert(m_pOption->m_bInvert.load());
                m_scene.MarkBrushDirty();
            }
            update();
        };
    };
    auto checked = [o, open](std::atomic<int> _camera_option_info_::*flag) {
        return [o, open, flag](int) { return open(CommandState::Check(o && (o->*flag).load() != 0)); };
    };
    auto checkedScr = [o, open](std::atomic<int> _scr_option_info_::*flag) {
        return [o, open, flag](int) { return open(CommandState::Check(o && (o->*flag).load() != 0)); };
    };
    auto toggleScr = [this](std::atomic<int> _scr_option_info_::*flag) {
        return [this, flag](int) {
            if (m_pOption)
                m_pOption->*flag = (m_pOption->*flag).load() ? 0 : 1;
            update();
        };
    };

    t.Set(
        cmd::Environment, [this](int) { OnEnvironment(); }, whenOpen);
    t.Set(
        cmd::RoiPointer, [this](int) { m_scene.ROI().EndAddModeAsDrawn(); },
        [o, open](int) { return open(CommandState::Radio(o && o->m_nROITool.load() == -1)); });
    // The tool number is the id's distance from RoiToolFirst, so the first tool is 0; -1 stands
    // for the pointer, with no tool chosen.
    t.SetRange(
        cmd::RoiToolFirst, cmd::RoiToolLast, [this](int id) { OnROICommand(id); },
        [o, open](int id) { return open(CommandState::Radio(o && o->m_nROITool.load() == id - cmd::RoiToolFirst)); });
    t.SetRange(
        cmd::RoiFileFirst, cmd::RoiFileLast, [this](int id) { OnROICommand(id); }, whenOpen);
    // Registered without a handler and with a fixed disabled state, so the three ids are known to
    // the table but cannot be chosen in a player.
    for (int id : {cmd::Freeze, cmd::Live, cmd::FocusZoom})
        t.Set(id, {}, disabled);
    t.Set(cmd::ShowMinMaxTemp, toggleScr(&_scr_option_info_::m_bShowMinMaxTemp),
          checkedScr(&_scr_option_info_::m_bShowMinMaxTemp));
    t.Set(cmd::ShowMinMaxMarkers, toggleScr(&_scr_option_info_::m_bShowMinMax),
          checkedScr(&_scr_option_info_::m_bShowMinMax));
    t.Set(cmd::InvertPalette, toggle(&_camera_option_info_::m_bInvert), checked(&_camera_option_info_::m_bInvert));
    t.Set(cmd::Mirror, toggle(&_camera_option_info_::m_bMirror), checked(&_camera_option_info_::m_bMirror));
    t.Set(cmd::Flip, toggle(&_camera_option_info_::m_bFlip), checked(&_camera_option_info_::m_bFlip));
    t.Set(
        cmd::ZoomView,
        [this](int) {
            m_scene.ToggleZoom(false);
            update();
        },
        checkedScr(&_scr_option_info_::m_bZoomImage));
    t.SetRange(
        cmd::ChartProfile, cmd::ChartOscilloscope, [this](int id) { OnChartWindow(id); }, whenOpen);
    t.Set(
        cmd::ChartTimePlot, [this](int id) { OnChartWindow(id); },
        [enable, this](int) { return enable(m_nFrameCount != 1); });
    // The offset from PaletteFirst is the palette type itself. The handler sets it and the state
    // function compares against the same offset, so the ids must stay in the order of the types.
    t.SetRange(
        cmd::PaletteFirst, cmd::PaletteLast,
        [this](int id) {
            m_camera.SetChangePalette(id - cmd::PaletteFirst);
            m_scene.MarkBrushDirty();
            update();
        },
        [this, open](int id) {
            return open(CommandState::Check(m_camera.GetPaletteType() == id - cmd::PaletteFirst));
        });
    t.Set(cmd::RoiDelete, [this](int id) { OnROICommand(id); });
    t.Set(cmd::PolygonDelete, [this](int id) { OnROICommand(id); });
    t.SetRange(cmd::IsothermMenuFirst, cmd::IsothermMenuLast, [this](int id) {
        m_scene.ColorBar().OnContextCommand(id);
        update();
    });
    t.SetRange(
        cmd::IsothermAddFirst, cmd::IsothermAddLast,
        [this](int id) {
            // The handler checks for a free slot itself and does not rely on the state function
            // having been asked. Add types start at 1: the first command of the range gives type
            // 1.
            if (m_scene.ColorBar().IsothermCount() < CColorBarCtrl::kSlots)
                m_scene.ColorBar().SetAddType(id - cmd::IsothermAddFirst + 1);
        },
        [this, enable](int) { return enable(m_scene.ColorBar().IsothermCount() < CColorBarCtrl::kSlots); });
    // Recordings need a file of other than exactly one frame.
    t.Set(
        cmd::RecordRaw, [this](int) { OnRecordingStartRAW(); },
        [this, enable](int) {
            // Bit 0 of the mask is the manual request. Alarm bits do not disable the command,
            // because OnRecordingStartRAW then joins the alarm recording's file.
            return enable(CanPlay() && m_nFrameCount != 1 && (m_camera.m_dwRecordMask.load() & 1u) == 0);
        });
    t.Set(
        cmd::RecordRawStop, [this](int) { OnRecordingStopRAW(); },
        [this, enable](int) { return enable((m_camera.m_dwRecordMask.load() & 1u) != 0); });
    t.Set(
        cmd::RecordAvi, [this](int) { OnRecordingStartAVI(); },
        [this, enable](int) { return enable(CanPlay() && m_nFrameCount != 1 && !m_recorders->Avi().IsRecording()); });
    // StopAVIRecord leaves the closing of the file to the stream thread's next frame, so this
    // state comes from the recorder and not from a flag of the window.
    t.Set(
        cmd::RecordAviStop, [this](int) { OnRecordingStopAVI(); },
        [this, enable](int) { return enable(m_recorders->Avi().IsRecording()); });
    // A recording has no camera to ask: the rate is the player's setting only.
    t.SetRange(
        cmd::FrameRateFirst, cmd::FrameRateLast,
        [o](int id) {
            if (o)
                o->m_nFrameRate = id - cmd::FrameRateFull;
        },
        [o, open](int id) {
            return open(CommandState::Check(o && o->m_nFrameRate.load() == id - cmd::FrameRateFirst));
        });
    BuildToolCommands();
    AddOutputCommands();
}

void CTSQPlayerDlg::InitCaptionButtons() {
    m_captionButtons.SetDarkTheme(m_bDarkTheme);
    m_captionButtons.Create(kCaptionButtons, width(), 0, QSize(40, 32), 0);
    // These three act on the click itself, in the switch of OnCaptionButtonClick, so they are
    // marked as having no menu.
    for (int i : {int(kBtnAlarm), int(kBtnFullScreen), int(kBtnClose)})
        m_captionButtons.GetButton(i)->m_bHasMenu = 0;
    m_captionButtons.LoadMenus(CCaptionImageButtons::kPlayerTable);
    // The live screen's image sets from its alarm button on: the player has no NUC button.
    m_captionButtons.LoadScreenImages(101, kBtnAlarm, m_pOption && m_pOption->m_bAlarm.load(), kBtnFullScreen,
                                      m_bFullScreen);
    AttachCommandMenus();
}

void CTSQPlayerDlg::AttachCommandMenus() {
    AttachCaptionMenus();
    // The ROI set's context menu runs the player's commands too.
    AttachROIMenu();
}

// Builds the scene, the controls, the command table and the caption before it connects the file,
// then goes on to play or to report the failure. Both ways end in UpdateLayout and return true: a
// file that cannot be opened still leaves a window, with its play buttons off and a message box
// giving the reason.
bool CTSQPlayerDlg::OnInitDialog() {
    // Only a forward slash separates folders here: "D:/rec/a.tsq" gives "a.tsq". With no slash
    // lastIndexOf returns -1, the start becomes 0 and the whole path is taken as the name.
    m_strFileName = m_strFilePath.mid(m_strFilePath.lastIndexOf(QLatin1Char('/')) + 1);
    // Screen indexes of players count from 1000, so index 1000 shows as player 1. FitTitle relies
    // on the file name standing at the very end of this title.
    m_strTitle = QString::asprintf("[ TSQ Player %d ] %s", m_nScreenIdx - 999, m_strFileName.toUtf8().constData());
    setWindowTitle(m_strTitle);
    if (m_pOption) {
        m_pOption->m_strTitle = m_strFileName;
        m_pOption->m_pScreenWnd = this;
        m_pOption->m_rcView = ViewRect();
    }
    // Done before Connect, so that notices sent as soon as the stream starts already reach Update.
    m_camera.Attach(this, "TSQPlayViewDlg");
    CUtilManager& util = CUtilManager::GetInstance();
    m_iconOpen = util.D2DGetBitmapFromPNG(5031u);
    m_iconClosed = util.D2DGetBitmapFromPNG(5032u);
    m_bDarkTheme = palette().color(QPalette::Window).lightness() < 128;
    InitScene(QRect(50, 50, 150, 100), CScreenScene::CalcLayout(ViewRect())[CScreenScene::kRcLevelSpan]);
    CVantorROI& roi = m_scene.ROI();
    // The ROI set gets the address of the camera's alarm list together with the lock that guards
    // it, so both sides work on one list.
    roi.SetAlarmList(&m_camera.m_alarms, &m_camera.m_alarmListLock);
    // The colour bar's and the ROI menu's choices come back as the player's commands.
    m_scene.ColorBar().m_fnMenuCommand = [this](int command) { OnCommand(command); };
    InitControls();
    BuildCommandTable();
    InitCaptionButtons();

    bool open = m_camera.Connect(256, m_strFilePath) == 1;
    QString why = open ? QString() : QString::fromStdString(m_camera.OpenFault());
    if (open && m_camera.TotalFrames() < 1) {
        // Headers without one whole frame: nothing to show.
        m_camera.StreamStopThread();
        // Follows the stop of the stream thread, so the file is not closed while that thread may
        // still be reading it.
        m_camera.Close();
        open = false;
        why = QStringLiteral("The file holds no whole frame.");
    }
    if (open) {
        // The range is kept twice: the window's copy serves the timeline and the clamping, the
        // player's copy is shared with the stream side. Every change of the range has to write
        // both.
        m_nFrameCount = m_camera.TotalFrames();
        m_nRangeFirst = 1;
        m_nRangeLast = m_nFrameCount;
        m_camera.Player().m_nRangeFirst = 1;
        m_camera.Player().m_nRangeLast = m_nFrameCount;
        // Mode 3 is forward play, so a file starts playing as soon as it is open. The range is set
        // before this, so the stream thread finds it in place when it wakes.
        Wake(3, kPlayPeriodMs);
        UpdateModeButtons(3);
        InitializeOutput();
        m_alarm.Init(m_nScreenIdx, m_pAlarmHost.get());
        m_scene.ROI().StartThread();
    } else {
        // Stands for "no file". It passes the tests for "other than one frame", so commands rely
        // on IsOpen, and not on the count, to stay disabled.
        m_nFrameCount = -1;
        DebugTrace("[ %d ] %s TSQ Image Open Fail.", m_nScreenIdx, "CTSQPlayerDlg::OnInitDialog");
        EnablePlayButtons(false);
        _msgbox_params_ box;
        box.hwndOwner = this;
        // The reason the log has, for the user too.
        box.lpszText = why.isEmpty() ? QStringLiteral("TSQ Open Fail.") : QStringLiteral("TSQ Open Fail.\n") + why;
        box.lpszCaption = QStringLiteral("TSQ Player");
        box.dwStyle = MB_OK | MB_ICONWARNING;
        PostMSGBox(box);
    }
    UpdateLayout();
    if (m_pOption) {
        // The players' stored output folder (TSQPLAYER_INFO), else the program's.
        _environment_info_ env = m_pOption->GetEnvInfo();
        if (env.m_strOutputPath.isEmpty())
            env.m_strOutputPath = CUtilManager::GetExeFolder();
        m_pOption->SetEnvInfo(env);
        CConfigMan& manager = CConfigMan::GetInstance();
        const QString root = CConfigMan::DriveRootOf(env.m_strOutputPath);
        // Several players may write to the same drive; the lookup keeps it from being entered
        // twice.
        if (!manager.FindWatchDrive(root))
            manager.InsertWatchDrive(root);
    }
    return true;
}

void CTSQPlayerDlg::InitControls() {
    for (std::size_t i = 0; i < kPlayButtons.size(); ++i) {
        auto* b = new QPushButton(QString::fromLatin1(kPlayButtons[i].symbol), this);
        b->setObjectName(ControlName(kPlayButtons[i].control));
        b->setFixedSize(36, 26);
        // Buttons that take no focus leave the keyboard with the player window when they are
        // clicked.
        b->setFocusPolicy(Qt::NoFocus);
        const int control = kPlayButtons[i].control;
        connect(b, &QPushButton::clicked, this, [this, control] { SetPlayMode(control); });
        m_playButtons[i] = b;
    }
    m_pLoop = new QCheckBox(QStringLiteral("Loop"), this);
    m_pLoop->setObjectName(ControlName(kChkLoop));
    // Set before the signal is connected, and the signal used is clicked, which setChecked does
    // not raise, so this does not run SetPlayMode.
    m_pLoop->setChecked(true);
    m_pLoop->setFocusPolicy(Qt::NoFocus);
    connect(m_pLoop, &QCheckBox::clicked, this, [this] { SetPlayMode(kChkLoop); });
    for (int id : {int(kEditSeek), int(kEditRangeFirst), int(kEditRangeLast)}) {
        auto* e = new QLineEdit(this);
        e->setObjectName(ControlName(id));
        e->hide();
        e->installEventFilter(this);
        (id == kEditSeek ? m_pSeek : id == kEditRangeFirst ? m_pRangeFirstEdit : m_pRangeLastEdit) = e;
    }
    // Connected after the loop, once m_pSeek points to its edit. textChanged also fires when the
    // program sets the text, which is why the slot checks m_bSeekTyping first.
    connect(m_pSeek, &QLineEdit::textChanged, this, [this] { OnChangeSeekEdit(); });
}

// Places the five play buttons side by side around the middle of the track, the two step buttons
// at the track's ends and the Loop box in the bottom left corner. It uses the button widths and
// the loop box, so InitControls must have run.
void CTSQPlayerDlg::PlaceControls() {
    const QRect v = ViewRect();
    const int trackY = v.bottom() + 1 + 30;
    const QRect t = TrackRect();
    const int w = m_playButtons[2]->width();
    // At a window width of 640 the track's centre is 320; with buttons 36 px wide xc is 302, and
    // the five stand at 230, 266, 302, 338 and 374.
    const int xc = (t.left() + t.right() + 1) / 2 - w / 2;
    const int y = trackY + 40;
    const int xs[5] = {xc - 2 * w, xc - w, xc, xc + w, xc + 2 * w};
    for (int i = 0; i < 5; ++i)
        m_playButtons[std::size_t(i)]->move(xs[i], y);
    // At a width of 640 this button covers x = 10 to 45 and the one on the right starts at 594, so
    // both stay clear of the track from 50 to 589.
    m_playButtons[5]->move(v.left() + 10, trackY - 15);
    m_playButtons[6]->move(v.right() + 1 - m_playButtons[6]->width() - 10, trackY - 15);
    m_pLoop->adjustSize();
    m_pLoop->move(15, height() - 30);
    for (auto* b : m_playButtons)
        b->show();
    m_pLoop->show();
}

// Recomputes everything that depends on the window size, starting with the layout rectangles,
// since the image, colour bar and level span are placed from them. The timeline rectangles are
// renewed here too, so a change of size needs no other call.
void CTSQPlayerDlg::UpdateLayout() {
    const QRect v = ViewRect();
    m_rcLayout = CScreenScene::CalcLayout(v);
    m_scene.KeepNavigatorInView(v);
    PlaceControls();
    m_scene.PlaceImage(v, m_rcLayout, m_bPanelsShown, IsOpen());
    if (IsOpen()) {
        m_scene.ColorBar().SetRect(m_rcLayout[CScreenScene::kRcColorBar]);
        // Left out until the source has completed its start. The kStartDone notice brings another
        // UpdateLayout, which gets a new chance to mark the brush.
        if (m_camera.IsStartComplete())
            m_scene.MarkBrushDirty();
        m_scene.LevelSpan().Resize(m_rcLayout[CScreenScene::kRcLevelSpan]);
    }
    CalcTimelineRects();
    update();
}

bool CTSQPlayerDlg::ViewZoomed() const {
    return m_pOption && m_pOption->m_bZoomImage.load() != 0;
}

bool CTSQPlayerDlg::IsToolBusy() const {
    return m_scene.ColorBar().IsBusy() || m_scene.LevelSpan().IsDragging();
}

// Hands the stream thread a new mode and period. Both are stored before the event is set; the
// other way round, the thread could wake and still see the old values.
void CTSQPlayerDlg::Wake(int mode, int period) {
    m_camera.m_nStreamPeriod = period;
    if (m_pOption)
        m_pOption->m_nPlayMode = mode;
    m_camera.m_wakeEvent.set();
}

// Sets three buttons from the mode: the direction already playing cannot be chosen again, and Hold
// works while something runs (1 backward, 3 forward, 8 during a typed seek). The other four
// buttons are left as they are.
void CTSQPlayerDlg::UpdateModeButtons(int mode) {
    m_playButtons[3]->setEnabled(mode != 3);
    m_playButtons[1]->setEnabled(mode != 1);
    m_playButtons[2]->setEnabled(mode == 1 || mode == 3 || mode == 8);
}

void CTSQPlayerDlg::EnablePlayButtons(bool enable) {
    if (!enable) {
        for (auto* b : m_playButtons)
            b->setEnabled(false);
        return;
    }
    // Enables the whole row first, because UpdateModeButtons touches just three of the buttons; it
    // then turns off the ones that do not suit the mode.
    for (auto* b : m_playButtons)
        b->setEnabled(true);
    UpdateModeButtons(PlayMode());
}

void CTSQPlayerDlg::HideEditBoxes() {
    for (QLineEdit* e : {m_pSeek, m_pRangeFirstEdit, m_pRangeLastEdit})
        if (e && e->isVisible())
            e->hide();
    // Lets the frame notices write the counter into the seek edit again; Update posts none while
    // this flag is set.
    m_bSeekTyping = false;
}

// Single entry for the play controls. It closes open edits, turns the control into a mode for the
// stream thread, refreshes the buttons and asks for the focus back. Loop is let through even when
// nothing can play, since it just sets a flag for later.
void CTSQPlayerDlg::SetPlayMode(int control) {
    HideEditBoxes();
    if (!CanPlay() && control != kChkLoop)
        return;
    if (control != kChkLoop)
        m_bStopTold = false; // play asked again: a stop from here on is told anew
    const bool loop = m_pLoop->isChecked();
    switch (control) {
    case kBtnFirst:
        Wake(0, kPlayPeriodMs);
        JumpTimePlots(m_scene.ROI(), true);
        break;
    case kBtnBackward:
        // On the first frame without loop there is nothing to play backwards, so the stream is not
        // woken and the mode stays as it was. Forward does the same on the last frame.
        if (m_camera.Player().m_nCurrFrame.load() == 1 && !loop)
            break;
        // A period already in use is kept, so changing direction does not change the speed. A
        // negative one, such as the -1 OnChangeSeekEdit sets for a moment, is replaced by the
        // normal period.
        Wake(1, m_camera.m_nStreamPeriod.load() < 0 ? kPlayPeriodMs : m_camera.m_nStreamPeriod.load());
        break;
    case kBtnHold:
        // Hold stores its values without setting the wake event: there is no new frame to fetch.
        m_camera.m_nStreamPeriod = kPlayPeriodMs;
        if (m_pOption)
            m_pOption->m_nPlayMode = 2;
        break;
    case kBtnForward:
        if (m_camera.Player().m_nCurrFrame.load() == m_nFrameCount && !loop)
            break;
        Wake(3, m_camera.m_nStreamPeriod.load() < 0 ? kPlayPeriodMs : m_camera.m_nStreamPeriod.load());
        break;
    case kBtnLast:
        Wake(4, kPlayPeriodMs);
        JumpTimePlots(m_scene.ROI(), false);
        break;
    case kBtnStepBack: Wake(6, kPlayPeriodMs); break;
    case kBtnStepForward: Wake(5, kPlayPeriodMs); break;
    case kChkLoop: m_camera.Player().m_bLoop = loop ? 1 : 0; break;
    default: break;
    }
    // In a file with one frame the buttons are turned off through EnablePlayButtons(false);
    // refreshing them by mode here would switch some on again.
    if (control != kChkLoop && m_nFrameCount != 1)
        UpdateModeButtons(PlayMode());
    platform::ui::PostMessage(m_inbox, kMsgRestoreFocus);
}

void CTSQPlayerDlg::StepIfMany(int control) {
    // Rules out a file with a single frame as well as a window with no file, whose count is -1.
    if (m_nFrameCount > 1)
        SetPlayMode(control);
}

// Runs for each change of the seek text, so the picture follows the typing: in a file of 200
// frames, typing 350 asks for frames 3, 35 and 200 in turn. An emptied edit parses as 0 and goes
// to frame 1.
void CTSQPlayerDlg::OnChangeSeekEdit() {
    if (!m_bSeekTyping || !CanPlay())
        return;
    m_bStopTold = false;
    // Mode 8 is set before the frame number is written and mode 7 after it, so the number is not
    // stored while the mode still says play, and the thread is woken again once the target stands.
    Wake(8, -1);
    m_camera.Player().m_nCurrFrame = player::ClampSeek(player::ParseTyped(m_pSeek->text()), m_nFrameCount);
    Wake(7, kPlayPeriodMs);
    EnablePlayButtons(m_nFrameCount != 1);
}

// Takes over a typed end of the range, first or last. Expects the id of one of the two range
// edits: Edit returns null for an unknown id, and anything but kEditRangeFirst is treated as the
// last frame.
void CTSQPlayerDlg::ApplyRangeEdit(int control) {
    QLineEdit* e = Edit(control);
    const int n = player::ParseTyped(e->text());
    e->hide();
    if (!IsOpen())
        return;
    if (control == kEditRangeFirst) {
        // The typed end gives way to the other one: with a range of 10 to 50, typing 80 as the
        // first frame gives 49, and typing 5 as the last gives 11.
        m_nRangeFirst = player::ClampRangeFirst(n, m_nRangeLast);
        m_camera.Player().m_nRangeFirst = m_nRangeFirst;
    } else {
        m_nRangeLast = player::ClampRangeLast(n, m_nRangeFirst, m_nFrameCount);
        m_camera.Player().m_nRangeLast = m_nRangeLast;
    }
    CalcTimelineRects();
    update();
    setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- stream notifications

void CTSQPlayerDlg::Update(CSubject*, int code, WPARAM wParam, LPARAM lParam) {
    // Stream thread: nothing of the frame is kept here; the GUI thread reads the published frame.
    switch (code) {
    case CCameraDataInfo::kFrame: {
        // While the user types, no message is posted, so the counter cannot overwrite the number
        // being entered.
        if (!m_bSeekTyping)
            platform::ui::PostMessage(m_inbox, kMsgUpdateSeekEdit, 1);
        Notify(0, 0, 0);
        // Runs on the stream thread with a new frame at hand; this is the step that sets waiting
        // output jobs going.
        if (m_output.HasWork())
            m_output.StartOutputWork();
        break;
    }
    case CCameraDataInfo::kPlayEnd: {
        // The window may be gone by the time the posted call runs. The handle is therefore
        // captured along with this, and this is not touched unless lock() still finds the window.
        // The other posted calls in this method follow the same rule.
        platform::ui::WindowHandle h = m_inbox;
        platform::ui::PostToGui([h, this] {
            if (h.lock())
                EnablePlayButtons(m_nFrameCount != 1);
        });
        break;
    }
    case CCameraDataInfo::kPlayFailed: {
        platform::ui::WindowHandle h = m_inbox;
        const int failed = int(wParam);
        // The two bits are independent: held tells whether play can go on, cut whether the file
        // has become shorter. OnStreamBroken handles each on its own.
        const bool held = (lParam & CRecordingSource::kFailHeld) != 0;
        const bool cut = (lParam & CRecordingSource::kFailCut) != 0;
        platform::ui::PostToGui([h, this, failed, held, cut] {
            if (h.lock())
                OnStreamBroken(failed, held, cut);
        });
        break;
    }
    case CCameraDataInfo::kPaletteSet: m_scene.MarkBrushDirty(); break;
    case CCameraDataInfo::kStartDone: {
        // The image size travels with the notice; the option record is the GUI thread's to write.
        platform::ui::WindowHandle h = m_inbox;
        const QSize image{int(wParam), int(lParam)};
        platform::ui::PostToGui([h, this, image] {
            if (!h.lock())
                return;
            if (m_pOption) {
                m_pOption->m_nImageWidth = image.width();
                m_pOption->m_nImageHeight = image.height();
            }
            UpdateLayout();
        });
        break;
    }
    default: break;
    }
    // Reached for every code, unknown ones included, because the cases leave the switch with break
    // and not with return.
    RequestRepaint();
}

// Brings the window in line with a stream that stopped by itself. A cut file shrinks the count and
// the range, a held stream keeps its controls, and an ended one loses them; after that a notice
// says what happened. Runs on the GUI thread, posted by Update.
void CTSQPlayerDlg::OnStreamBroken(int failed, bool held, bool cut) {
    HideEditBoxes();
    if (cut) {
        // What is left of the file is what the timeline, the counter and the controls reach.
        m_nFrameCount = m_camera.TotalFrames();
        // The last frame is clamped from the new first one, so the range cannot turn round. With a
        // range of 200 to 400 and a file cut to 120 frames, both ends become 120. The max with 1
        // keeps the bounds in order for clamp even when no frame is left.
        m_nRangeFirst = std::clamp(m_camera.Player().m_nRangeFirst.load(), 1, std::max(m_nFrameCount, 1));
        m_nRangeLast = std::clamp(m_camera.Player().m_nRangeLast.load(), m_nRangeFirst, std::max(m_nFrameCount, 1));
        CalcTimelineRects();
    }
    if (held) {
        // Play holds on the last frame read; the frames that played stay in reach of every control.
        EnablePlayButtons(m_nFrameCount != 1);
    } else {
        // The stream thread has ended: nothing that moves to another frame can work any more. The
        // last frame stays on screen, and the counter goes back to it.
        m_bStreamBroken = true;
        // frameIndex counts from 0 and m_nCurrFrame from 1, so index 41 becomes frame 42. A
        // missing frame or a negative index leaves the counter alone.
        if (const std::shared_ptr<const PublishedFrame> last = m_camera.NewestFrame(); last && last->frameIndex >= 0)
            m_camera.Player().m_nCurrFrame = last->frameIndex + 1;
        EnablePlayButtons(false);
        // Drops a drag in progress; its next mouse move would otherwise go on asking an ended
        // stream for frames.
        m_bDragThumb = m_bDragBand = m_bDragFirst = m_bDragLast = false;
        m_bHoverThumb = m_bHoverBand = m_bHoverFirst = m_bHoverLast = false;
    }
    // One notice for one stop: a hold that then fails too (or a stream that ends after it) tells its
    // newer state in the place of the first.
    const QString key = QStringLiteral("player-stop");
    // m_bStopTold stays set until the user plays or seeks again, so a second report of the same
    // stop replaces the first notice and does not add another.
    if (m_bStopTold)
        m_pNotices->RemoveKey(key);
    m_bStopTold = true;
    const QString text = cut ? QStringLiteral("TSQ File Cut to %1 Frames. Play Stopped.").arg(m_nFrameCount)
                             : QStringLiteral("TSQ Frame %1 Read Fail. Play Stopped.").arg(failed);
    AddNotice(text, kBrokenNoticeMs, 0x3C14DC, NoticeKind::Warning, key);
    update();
}

// ---------------------------------------------------------------- window

void CTSQPlayerDlg::moveEvent(QMoveEvent* ev) {
    QWidget::moveEvent(ev);
    if (m_pOption)
        m_pOption->m_ptScreen = pos();
}

void CTSQPlayerDlg::MenuBtnClose() {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CTSQPlayerDlg::MenuBtnClose");
    // Nothing is closed here: the owner gets the screen index by a posted message and takes the
    // window down, so the click handler can finish on a window that still exists.
    platform::ui::PostMessage(m_hOwner, kMsgUIThreadNotify, WPARAM(m_nScreenIdx));
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CTSQPlayerDlg::MenuBtnClose");
}

void CTSQPlayerDlg::MenuBtnFullScreen() {
    m_bFullScreen = !m_bFullScreen;
    if (m_pOption)
        m_pOption->m_bEnlarged = m_bFullScreen ? 1 : 0;
    if (m_bFullScreen) {
        // Saved before the window grows, as this is the rectangle the way back starts from.
        m_rcSaved = geometry();
        QScreen* s = screen();
        if (s)
            setGeometry(s->geometry());
    } else {
        setGeometry(m_rcSaved);
        // Back into its cell, wherever the main window went meanwhile.
        m_manager.PlacePlayer(this, m_nScreenIdx);
    }
    m_captionButtons.SetFullScreenButtonImages(m_bFullScreen, kBtnFullScreen);
    show();
    update();
}

bool CTSQPlayerDlg::OnCaptionButtonClick(QPoint point) {
    // Read before OnLButtonUp, so that it names the button under the mouse at the release even if
    // that call resets the hot button.
    const int index = m_captionButtons.GetHotIndex();
    if (!m_captionButtons.OnLButtonUp(point))
        return false;
    // Gives the mouse grab back before a menu or another window opens, which would otherwise not
    // get its mouse events.
    releaseMouse();
    if (index == kBtnCharts)
        m_scene.RaiseChartWindows(); // the charts it opened come back into sight with its menu
    // A button with a menu ends here; the ones without go on to the switch below.
    if (m_captionButtons.PopupMenu(index, this, {cmd::ShowMinMaxTemp, cmd::ShowCurrentTime},
                                   [this](int command) { OnCommand(command); }))
        return true;
    switch (index) {
    case kBtnAlarm: MenuBtnAlarmSked(); break;
    case kBtnFullScreen: MenuBtnFullScreen(); break;
    case kBtnClose: MenuBtnClose(); break;
    default: break;
    }
    return true;
}

// The player's part of closing: the session ends within the deadline, and the step passed in
// closes the statistics view and then detaches this window, so that the camera stops calling
// Update on it. FinishDestroySteps comes last because it follows the work of the whole sequence.
void CTSQPlayerDlg::OnDestroyOnStrand(Deadline deadline) {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CTSQPlayerDlg::OnDestroy");
    EndSessionOnStrand(0, deadline, [this] {
        CloseStatisticViewOnStrand();
        m_camera.Detach(this);
    });
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CTSQPlayerDlg::OnDestroy");
    FinishDestroySteps();
}

// ---------------------------------------------------------------- commands

void CTSQPlayerDlg::OnROICommand(int command) {
    // Serves three groups of commands: tools start drawing, file commands open a dialog, and the
    // two delete commands remove the chosen ROIs. The first two groups return early, so an id
    // takes one path.
    CVantorROI& roi = m_scene.ROI();
    if (command >= cmd::RoiToolFirst && command <= cmd::RoiToolLast) {
        if (!roi.BeginAddMode(command - cmd::RoiToolFirst))
            QMessageBox::warning(this, QStringLiteral("TSQ Player"), CUtilManager::GetInstance().LoadLangString(50040));
        return;
    }
    if (command >= cmd::RoiFileFirst && command <= cmd::RoiFileLast) {
        // The flag is shared with AskSaveFile, so an ROI dialog and a save dialog of the outputs
        // cannot be open together.
        if (m_bFileDialog)
            return;
        // A load replaces the user's ROIs: alarms and ROI records on them go too, once the user agrees.
        if (command == cmd::RoiLoad && !ROIUse().Confirm(ROIUse().UserROIs(), this, QStringLiteral("TSQ Player")))
            return;
        const QString folder = m_pOption ? m_pOption->GetEnvInfo().m_strOutputROIFilePath : QString();
        auto* dlg = new QFileDialog(this, QString(), folder, QStringLiteral("ROI File (*.roi);;All Files (*.*)"));
        dlg->setObjectName(QStringLiteral("PlayerFileDlg"));
        dlg->setAcceptMode(command == cmd::RoiSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg->setFileMode(command == cmd::RoiSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dlg->setDefaultSuffix(QStringLiteral("roi"));
        // The dialog deletes itself once closed. It is opened without blocking, so playback goes
        // on and the result arrives through the finished signal.
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->setWindowModality(Qt::WindowModal);
        m_bFileDialog = true;
        connect(dlg, &QFileDialog::finished, this, [this, dlg, command](int result) {
            // Cleared on Cancel as well as on OK; left set, it would block every later file dialog
            // of this player.
            m_bFileDialog = false;
            if (result == QDialog::Accepted && !dlg->selectedFiles().isEmpty())
                OnROIFileChosen(command, dlg->selectedFiles().constFirst());
        });
        dlg->open();
        platform::ui::FitFileDialogColumns(*dlg, QString(), QStringLiteral("roi File"));
        return;
    }
    // A player's ROIs have no rows.
    if (command == cmd::RoiDelete || command == cmd::PolygonDelete)
        DeleteChosenROIs(QStringLiteral("TSQ Player"), false);
}

// Does the saving or loading once a path is known. For a load, rc carries the result of the check
// read and then of the load itself, so one set of messages covers both; the folder is remembered
// after a success and not after a failure.
void CTSQPlayerDlg::OnROIFileChosen(int command, const QString& path) {
    CVantorROI& roi = m_scene.ROI();
    const std::filesystem::path file(path.toStdString());
    bool done = false;
    if (command == cmd::RoiSave) {
        std::string why;
        done = roi.SaveROIFile(file, &why);
        if (!done)
            QMessageBox::warning(this, QStringLiteral("TSQ Player"), QString::fromStdString(why));
    } else {
        // The file is read whole first: one that must be refused leaves the ROIs as they were, and says so.
        std::string why;
        int rc = roi.ReadROIFile(file, command == cmd::RoiLoad, nullptr, &why);
        if (rc == CVantorROI::kROIFileLoaded) {
            // The user's ROIs are released after the check read has passed. Another file command
            // than RoiLoad skips this and adds to the ROIs already there.
            if (command == cmd::RoiLoad)
                ReleaseUserROIs(false);
            rc = roi.LoadROIFile(file, &why);
        }
        if (rc == CVantorROI::kROIFileTooMany)
            QMessageBox::warning(this, QStringLiteral("TSQ Player"), CUtilManager::GetInstance().LoadLangString(50041));
        else if (rc == CVantorROI::kROIFileNoROI)
            QMessageBox::warning(this, QStringLiteral("TSQ Player"), QString::fromStdString(why));
        done = rc == CVantorROI::kROIFileLoaded;
    }
    if (done) {
        // The players share one folder, kept in their own row.
        const QString folder = QFileInfo(path).absolutePath();
        if (m_pOption) {
            // The settings record is shared, so the folder is written under its lock. The block
            // ends before the config and database calls, which keeps the lock from being held
            // through a query.
            qv::MutexLock lock(m_pOption->m_envLock);
            m_pOption->m_envInfo.m_strOutputROIFilePath = folder;
        }
        CConfigMan::GetInstance().SetTSQROIFilePath(folder);
        // The folder is bound as a parameter, so a quote character in its name cannot break the
        // statement.
        CDBManager::GetInstance().ExecuteQuery(
            SqlStatement("UPDATE TSQPLAYER_INFO SET TSQ_OUTPUT_ROI_FILE_PATH = ?", {folder.toStdString()}), false);
    }
    update();
}

// Opens the settings dialog without blocking. After OK the drive of the chosen output folder is
// put under watch; Cancel or an empty folder changes nothing there.
void CTSQPlayerDlg::OnEnvironment() {
    if (!m_pOption)
        return;
    auto* dlg = new CCameraEnvironmentPropDlg(m_nScreenIdx, this, m_pOption);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowModality(Qt::WindowModal);
    // The player's settings live in memory only: no row is written.
    connect(dlg, &QDialog::finished, this, [this](int result) {
        if (result != QDialog::Accepted || !m_pOption)
            return;
        const QString output = m_pOption->GetEnvInfo().m_strOutputPath;
        if (!output.isEmpty())
            CConfigMan::GetInstance().AddWatchDrive(CConfigMan::DriveRootOf(output));
    });
    dlg->open();
}

// Opens the chart window for the id. Charts other than the time plot get -1 in place of a frame
// count.
void CTSQPlayerDlg::OnChartWindow(int id) {
    // The time plot runs over the file's frames.
    (void)OnChartCommand(m_scene.ROI(), this, QString(), id, id == cmd::ChartTimePlot ? m_nFrameCount : -1);
}

void CTSQPlayerDlg::changeEvent(QEvent* ev) {
    // Minimised, the window does not paint while it is not active.
    if (ev->type() == QEvent::ActivationChange && isMinimized())
        m_bPaintEnabled = isActiveWindow();
    QWidget::changeEvent(ev);
}

// Creates the player and returns it without showing it or giving it a parent, so the caller takes
// over the window.
QWidget* MakeTSQPlayerScreen(int index, const QString& path, const platform::ui::WindowHandle& owner,
                             _scr_option_info_* option) {
    auto* dlg = new CTSQPlayerDlg(index, path, owner, option);
    // Sized before OnInitDialog, because the view rectangle stored there and the first layout are
    // computed from the window's size.
    dlg->resize(640, 600);
    // The result can be ignored: it is true even when the file fails to open, and the caller still
    // gets a window that tells the user why.
    dlg->OnInitDialog();
    return dlg;
}
