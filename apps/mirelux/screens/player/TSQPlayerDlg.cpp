#include "player/TSQPlayerDlg.h"

#include "player/PlayerTimeline.h"

#include "charts/ChartWindows.h"
#include "charts/StatisticsViewerDlg.h"
#include "environment/CameraEnvironmentPropDlg.h"
#include "caption/CaptionImageButtons.h"
#include "recording/RecordFileNames.h"
#include "recording/camera/CameraRecorders.h"

#include "common/DebugTrace.h"
#include "config/ConfigMan.h"
#include "config/ScrOptionInfo.h"
#include "db/DBManager.h"
#include "freespace/NotifyList.h"
#include "msgbox/MSGBox.h"
#include "util/UtilManager.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::WPARAM;

namespace {

constexpr const char* kCtor = "CTSQPlayerDlg::CTSQPlayerDlg";
constexpr int kPlayPeriodMs = 33;
const QColor kHover(62, 122, 188);

// Play buttons in control order with the mode each sets and its symbol.
struct PlayButtonInfo {
    int control;
    int mode;
    const char* symbol;
};
constexpr std::array<PlayButtonInfo, 7> kPlayButtons{{{CTSQPlayerDlg::kBtnFirst, 0, "|<"},
                                                      {CTSQPlayerDlg::kBtnBackward, 1, "<"},
                                                      {CTSQPlayerDlg::kBtnHold, 2, "||"},
                                                      {CTSQPlayerDlg::kBtnForward, 3, ">"},
                                                      {CTSQPlayerDlg::kBtnLast, 4, ">|"},
                                                      {CTSQPlayerDlg::kBtnStepBack, 6, "<|"},
                                                      {CTSQPlayerDlg::kBtnStepForward, 5, "|>"}}};

// The player's own texts over the picture: Arial 13, leading, white with a thin black outline.
_d2d_text_info_ PlayerText() {
    _d2d_text_info_ info;
    info.strFontName = QStringLiteral("Arial");
    info.fFontSize = 13.0f;
    info.nTextAlign = 0;
    info.nParagraphAlign = 2;
    info.clrFill = Qt::white;
    info.clrOutline = Qt::black;
    info.fOutlineWidth = 0.7f;
    return info;
}

QString ControlName(int control) {
    return QString::number(control);
}

} // namespace

CTSQPlayerDlg::CTSQPlayerDlg(int screenIdx, QString filePath, platform::ui::WindowHandle owner,
                             _scr_option_info_* option, PlayerScreenServices services)
    : QWidget(nullptr), m_services(std::move(services)), m_nScreenIdx(screenIdx), m_strFilePath(std::move(filePath)),
      m_hOwner(std::move(owner)), m_pOption(option), m_camera(screenIdx, option), m_scene(m_camera, screenIdx, option),
      m_output(screenIdx), m_alarm(-1), m_strand(FormatString("[ %d ] Lifecycle", screenIdx)) {
    setObjectName(QStringLiteral("CTSQPlayerDlg%1").arg(screenIdx));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(kMinWidth, kMinHeight);
    setFont(QFont(QStringLiteral("Arial"), 9));
    m_camera.m_bLoop = 1;
    m_camera.SetErrorTexts([](int code) { return CUtilManager::GetSDKErrorText(code).toStdString(); });
    m_camera.SetSelectionSource([this] { return m_scene.ROI().GetSelectedROI(); });
    // The option record owns the screen's notice list; a player without a record keeps its own.
    if (m_pOption && m_pOption->m_pNotifyList) {
        m_pNotices = m_pOption->m_pNotifyList;
    } else {
        m_pOwnNotices = std::make_unique<CNotifyList>();
        m_pNotices = m_pOwnNotices.get();
    }

    m_inbox = std::make_shared<platform::ui::MessageInbox>();
    m_inbox->on(kMsgUpdateSeekEdit, [this](WPARAM w, LPARAM) {
        if (w == 1 && m_pSeek && !m_pSeek->hasFocus())
            m_pSeek->setText(QString::number(m_camera.m_nCurrFrame.load()));
        return LPARAM(0);
    });
    m_inbox->on(kMsgRestoreFocus, [this](WPARAM, LPARAM) {
        setFocus(Qt::OtherFocusReason);
        return LPARAM(0);
    });
    m_inbox->on(kMsgScreenNotify, [this](WPARAM w, LPARAM l) {
        if (w == 0 && m_pOption)
            m_pOption->m_nCursorZone = 0;
        else if (w == 1 || w == 2)
            Notify(int(w), 0, l);
        return LPARAM(0);
    });
    m_inbox->on(kMsgDialogCloseNotify, [this](WPARAM w, LPARAM l) { return OnDialogCloseNotify(w, l); });
    m_inbox->on(kMsgStatisticViewNotify, [this](WPARAM w, LPARAM l) { return OnStatisticViewNotify(w, l); });
    m_inbox->on(kMsgAlarmSound, [this](WPARAM w, LPARAM l) { return m_sounds.OnAlarmSound(w, l, m_inbox); });
    m_inbox->on(platform::ui::kMmMciNotify, [this](WPARAM w, LPARAM l) { return m_sounds.OnMciNotify(w, l, m_inbox); });

    CameraRecorders::Hooks hooks;
    hooks.notify = [this](const RecordNotice& notice) {
        AddNotice(QString::fromStdString(notice.text), std::uint32_t(notice.lifetimeMs), notice.colour,
                  notice.success ? NoticeKind::Information : NoticeKind::Warning, QString::fromStdString(notice.key));
    };
    // A held player processes the same file frame again: the tsq takes each frame it moves to once.
    hooks.frameKey = [this] { return static_cast<long long>(m_camera.m_nCurrFrame.load()); };
    m_recorders = std::make_unique<CameraRecorders>(m_camera, std::move(hooks));

    CameraAlarmHost::Parts alarmParts;
    alarmParts.screenIdx = m_nScreenIdx;
    alarmParts.camera = &m_camera;
    alarmParts.roi = &m_scene.ROI();
    alarmParts.output = &m_output;
    alarmParts.raw = &m_recorders->Raw();
    alarmParts.stopAvi = [this] { m_recorders->Avi().StopAVIRecord(); };
    alarmParts.config = &CConfigMan::GetInstance();
    alarmParts.option = m_pOption;
    alarmParts.view = this;
    alarmParts.viewInbox = m_inbox;
    m_pAlarmHost = std::make_unique<CameraAlarmHost>(std::move(alarmParts));
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, kCtor);
}

CTSQPlayerDlg::~CTSQPlayerDlg() {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CTSQPlayerDlg::~CTSQPlayerDlg");
    m_inbox.reset();
    if (!m_bDestroyStepsDone) {
        // Deleted without closing (program end): the close steps run here.
        m_bDestroying = true;
        if (m_pOption && m_pOption->m_pScreenWnd == this)
            m_pOption->m_pScreenWnd = nullptr;
        m_strand.Post([this] { OnDestroyOnStrand(); });
    }
    m_strand.Finish();
    m_strand.Join();
    m_camera.Detach(this);
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CTSQPlayerDlg::~CTSQPlayerDlg");
}

int CTSQPlayerDlg::PlayMode() const {
    return m_pOption ? m_pOption->m_nPlayMode.load() : 2;
}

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
    v.setBottom(v.bottom() - player::kStripHeight);
    return v;
}

QRect CTSQPlayerDlg::TrackRect() const {
    const QRect v = ViewRect();
    // Window-system rectangles: right edge exclusive.
    return QRect(QPoint(v.left() + player::kTrackInset, v.bottom() + 1 + 30),
                 QPoint(v.right() + 1 - player::kTrackInset - 1, v.bottom() + 1 + 30));
}

void CTSQPlayerDlg::BuildCommandTable() {
    ScreenCommandTable& t = m_commands;
    _scr_option_info_* o = m_pOption;
    // Without a file nearly everything is disabled; the player's settings stay in its own record.
    auto open = [this](CommandState state) { return IsOpen() ? state : CommandState::Disabled(); };
    auto enable = [this](bool on) { return CommandState::Enable(IsOpen() && on); };
    const auto whenOpen = [open](int) { return open(CommandState::Enable(true)); };
    const auto disabled = [](int) { return CommandState::Disabled(); };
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
        40009, [this](int) { OnEnvironment(); }, whenOpen);
    t.Set(
        40010,
        [this](int) {
            if (m_scene.ROI().IsDrawingMode())
                m_scene.ROI().EndAddMode();
        },
        [o, open](int) { return open(CommandState::Radio(o && o->m_nROITool.load() == -1)); });
    t.SetRange(
        40011, 40016, [this](int id) { OnROICommand(id); },
        [o, open](int id) { return open(CommandState::Radio(o && o->m_nROITool.load() == id - 40011)); });
    t.SetRange(
        40017, 40019, [this](int id) { OnROICommand(id); }, whenOpen);
    for (int id : {40020, 40021, 40034})
        t.Set(id, {}, disabled);
    t.Set(40023, toggleScr(&_scr_option_info_::m_bShowMinMaxTemp), checkedScr(&_scr_option_info_::m_bShowMinMaxTemp));
    t.Set(40024, toggleScr(&_scr_option_info_::m_bShowMinMax), checkedScr(&_scr_option_info_::m_bShowMinMax));
    t.Set(40026, toggle(&_camera_option_info_::m_bInvert), checked(&_camera_option_info_::m_bInvert));
    t.Set(40027, toggle(&_camera_option_info_::m_bMirror), checked(&_camera_option_info_::m_bMirror));
    t.Set(40028, toggle(&_camera_option_info_::m_bFlip), checked(&_camera_option_info_::m_bFlip));
    t.Set(
        40029,
        [this](int) {
            m_scene.ToggleZoom(false);
            update();
        },
        checkedScr(&_scr_option_info_::m_bZoomImage));
    t.SetRange(
        40036, 40038, [this](int id) { OnChartWindow(id); }, whenOpen);
    t.Set(
        40039, [this](int id) { OnChartWindow(id); }, [enable, this](int) { return enable(m_nFrameCount != 1); });
    t.SetRange(
        40044, 40056,
        [this](int id) {
            m_camera.SetChangePalette(id - 40044);
            m_scene.MarkBrushDirty();
            update();
        },
        [this, open](int id) { return open(CommandState::Check(m_camera.GetPaletteType() == id - 40044)); });
    t.Set(40058, [this](int id) { OnROICommand(id); });
    t.Set(40063, [this](int id) { OnROICommand(id); });
    t.SetRange(40065, 40066, [this](int id) {
        m_scene.ColorBar().OnContextCommand(id);
        update();
    });
    t.SetRange(
        40067, 40069,
        [this](int id) {
            if (m_scene.ColorBar().IsothermCount() < CColorBarCtrl::kSlots)
                m_scene.ColorBar().SetAddType(id - 40066);
        },
        [this, enable](int) { return enable(m_scene.ColorBar().IsothermCount() < CColorBarCtrl::kSlots); });
    // Recordings need a file of other than exactly one frame.
    t.Set(
        40075, [this](int) { OnRecordingStartRAW(); },
        [this, enable](int) {
            return enable(CanPlay() && m_nFrameCount != 1 && (m_camera.m_dwRecordMask.load() & 1u) == 0);
        });
    t.Set(
        40091, [this](int) { OnRecordingStopRAW(); },
        [this, enable](int) { return enable((m_camera.m_dwRecordMask.load() & 1u) != 0); });
    t.Set(
        40077, [this](int) { OnRecordingStartAVI(); },
        [this, enable](int) { return enable(CanPlay() && m_nFrameCount != 1 && !m_recorders->Avi().IsRecording()); });
    t.Set(
        40092, [this](int) { OnRecordingStopAVI(); },
        [this, enable](int) { return enable(m_recorders->Avi().IsRecording()); });
    // A recording has no camera to ask: the rate is the player's setting only.
    t.SetRange(
        40100, 40108,
        [o](int id) {
            if (o)
                o->m_nFrameRate = id - 40100;
        },
        [o, open](int id) { return open(CommandState::Check(o && o->m_nFrameRate.load() == id - 40100)); });
    BuildToolCommands();
    AddOutputCommands();
}

void CTSQPlayerDlg::InitCaptionButtons() {
    m_captionButtons.SetDarkTheme(m_bDarkTheme);
    m_captionButtons.Create(kCaptionButtons, width(), 0, QSize(40, 32), 0);
    for (int i : {int(kBtnAlarm), int(kBtnFullScreen), int(kBtnClose)})
        m_captionButtons.GetButton(i)->m_bHasMenu = 0;
    m_captionButtons.LoadMenus(CCaptionImageButtons::kPlayerTable);
    // The live screen's image sets from its alarm button on: the player has no NUC button.
    m_captionButtons.LoadScreenImages(101, kBtnAlarm, m_pOption && m_pOption->m_bAlarm.load(), kBtnFullScreen,
                                      m_bFullScreen);
    AttachCommandMenus();
}

void CTSQPlayerDlg::AttachCommandMenus() {
    for (const auto& button : m_captionButtons.Buttons())
        if (button->m_bHasMenu)
            m_commands.Attach(button->GetPopupMenu());
    // The ROI set's context menu runs the player's commands too.
    CVantorROI& set = m_scene.ROI();
    m_commands.Attach(set.GetMenu());
    if (QMenu* menu = set.GetMenu())
        for (QAction* sub : menu->actions())
            if (sub->menu())
                connect(sub->menu(), &QMenu::triggered, this, [this](QAction* action) {
                    m_scene.ROI().CloseMenu();
                    const int command = CCaptionImageButtons::CommandOf(action);
                    if (command > 0)
                        OnCommand(command);
                });
}

bool CTSQPlayerDlg::OnCommand(int id) {
    return m_commands.Run(id);
}

bool CTSQPlayerDlg::OnInitDialog() {
    m_strFileName = m_strFilePath.mid(m_strFilePath.lastIndexOf(QLatin1Char('/')) + 1);
    m_strTitle = QString::asprintf("[ TSQ Player %d ] %s", m_nScreenIdx - 999, m_strFileName.toUtf8().constData());
    setWindowTitle(m_strTitle);
    if (m_pOption) {
        m_pOption->m_strTitle = m_strFileName;
        m_pOption->m_pScreenWnd = this;
        m_pOption->m_rcView = ViewRect();
    }
    m_camera.Attach(this, "TSQPlayViewDlg");
    CUtilManager& util = CUtilManager::GetInstance();
    m_iconOpen = util.D2DGetBitmapFromPNG(5031u);
    m_iconClosed = util.D2DGetBitmapFromPNG(5032u);
    m_bDarkTheme = palette().color(QPalette::Window).lightness() < 128;
    CScreenScene::Setup scene;
    scene.owner = this;
    scene.ownerHandle = m_inbox;
    scene.manager = &CConfigMan::GetInstance();
    scene.navigator = QRect(50, 50, 150, 100);
    scene.levelSpan = CScreenScene::CalcLayout(ViewRect())[CScreenScene::kRcLevelSpan];
    scene.histogramBins = 256;
    scene.otherClosed = [this](QWidget* window, LPARAM kind) {
        if (kind == CAlarmScheduleEnvironmentDlg::kCloseKind && window == m_alarmListDlg.data())
            CloseAlarmList();
    };
    m_scene.Initialize(scene);
    CVantorROI& roi = m_scene.ROI();
    roi.SetAlarmList(&m_camera.m_alarms, &m_camera.m_alarmListLock);
    // The colour bar's and the ROI menu's choices come back as the player's commands.
    m_scene.ColorBar().m_fnMenuCommand = [this](int command) { OnCommand(command); };
    InitControls();
    BuildCommandTable();
    InitCaptionButtons();

    bool open = m_camera.Connect(256, m_strFilePath) == 1;
    if (open && m_camera.m_nTotalFrames < 1) {
        // Headers without one whole frame: nothing to show.
        m_camera.StreamStopThread();
        m_camera.Close();
        open = false;
    }
    if (open) {
        m_nFrameCount = m_camera.m_nTotalFrames;
        m_nRangeFirst = 1;
        m_nRangeLast = m_nFrameCount;
        m_camera.m_nRangeFirst = 1;
        m_camera.m_nRangeLast = m_nFrameCount;
        Wake(3, kPlayPeriodMs);
        UpdateModeButtons(3);
        InitializeOutput();
        m_alarm.Init(m_nScreenIdx, m_pAlarmHost.get());
        m_scene.ROI().StartThread();
    } else {
        m_nFrameCount = -1;
        DebugTrace("[ %d ] %s TSQ Image Open Fail.", m_nScreenIdx, "CTSQPlayerDlg::OnInitDialog");
        EnablePlayButtons(false);
        _msgbox_params_ box;
        box.hwndOwner = this;
        box.lpszText = QStringLiteral("TSQ Open Fail.");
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
        b->setFocusPolicy(Qt::NoFocus);
        const int control = kPlayButtons[i].control;
        connect(b, &QPushButton::clicked, this, [this, control] { SetPlayMode(control); });
        m_playButtons[i] = b;
    }
    m_pLoop = new QCheckBox(QStringLiteral("Loop"), this);
    m_pLoop->setObjectName(ControlName(kChkLoop));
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
    connect(m_pSeek, &QLineEdit::textChanged, this, [this] { OnChangeSeekEdit(); });
}

void CTSQPlayerDlg::PlaceControls() {
    const QRect v = ViewRect();
    const int trackY = v.bottom() + 1 + 30;
    const QRect t = TrackRect();
    const int w = m_playButtons[2]->width();
    const int xc = (t.left() + t.right() + 1) / 2 - w / 2;
    const int y = trackY + 40;
    const int xs[5] = {xc - 2 * w, xc - w, xc, xc + w, xc + 2 * w};
    for (int i = 0; i < 5; ++i)
        m_playButtons[std::size_t(i)]->move(xs[i], y);
    m_playButtons[5]->move(v.left() + 10, trackY - 15);
    m_playButtons[6]->move(v.right() + 1 - m_playButtons[6]->width() - 10, trackY - 15);
    m_pLoop->adjustSize();
    m_pLoop->move(15, height() - 30);
    for (auto* b : m_playButtons)
        b->show();
    m_pLoop->show();
}

void CTSQPlayerDlg::UpdateLayout() {
    const QRect v = ViewRect();
    m_layout = CScreenScene::CalcLayout(v);
    m_scene.KeepNavigatorInView(v);
    PlaceControls();
    m_scene.PlaceImage(v, m_layout, m_bPanelsShown, IsOpen());
    if (IsOpen()) {
        m_scene.ColorBar().SetRect(m_layout[CScreenScene::kRcColorBar]);
        if (m_camera.IsStartComplete())
            m_scene.MarkBrushDirty();
        m_scene.LevelSpan().Resize(m_layout[CScreenScene::kRcLevelSpan]);
    }
    CalcTimelineRects();
    update();
}

bool CTSQPlayerDlg::IsPointInPanels(QPoint point) const {
    if (!m_bPanelsShown)
        return false;
    return m_layout[CScreenScene::kRcCaption].contains(point) ||
           m_layout[CScreenScene::kRcColorColumn].contains(point) ||
           m_layout[CScreenScene::kRcBottomPanel].contains(point);
}

QPoint CTSQPlayerDlg::ImagePointOf(QPoint point) const {
    if (!m_pOption || m_pOption->m_fSx == 0 || m_pOption->m_fSy == 0)
        return point;
    const QPointF image = m_pOption->ViewToImage(QPointF(point), m_pOption->m_bZoomImage.load() != 0);
    return QPoint(int(image.x()), int(image.y()));
}

bool CTSQPlayerDlg::IsToolBusy() const {
    return m_scene.ColorBar().IsBusy() || m_scene.LevelSpan().IsDragging();
}

void CTSQPlayerDlg::Wake(int mode, int period) {
    m_camera.m_nStreamPeriod = period;
    if (m_pOption)
        m_pOption->m_nPlayMode = mode;
    m_camera.m_wakeEvent.set();
}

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
    for (auto* b : m_playButtons)
        b->setEnabled(true);
    UpdateModeButtons(PlayMode());
}

void CTSQPlayerDlg::HideEditBoxes() {
    for (QLineEdit* e : {m_pSeek, m_pRangeFirstEdit, m_pRangeLastEdit})
        if (e && e->isVisible())
            e->hide();
    m_bSeekTyping = false;
}

void CTSQPlayerDlg::SetPlayMode(int control) {
    HideEditBoxes();
    if (!CanPlay() && control != kChkLoop)
        return;
    const bool loop = m_pLoop->isChecked();
    switch (control) {
    case kBtnFirst:
        Wake(0, kPlayPeriodMs);
        JumpTimePlots(m_scene.ROI(), true);
        break;
    case kBtnBackward:
        if (m_camera.m_nCurrFrame.load() == 1 && !loop)
            break;
        Wake(1, m_camera.m_nStreamPeriod.load() < 0 ? kPlayPeriodMs : m_camera.m_nStreamPeriod.load());
        break;
    case kBtnHold:
        m_camera.m_nStreamPeriod = kPlayPeriodMs;
        if (m_pOption)
            m_pOption->m_nPlayMode = 2;
        break;
    case kBtnForward:
        if (m_camera.m_nCurrFrame.load() == m_nFrameCount && !loop)
            break;
        Wake(3, m_camera.m_nStreamPeriod.load() < 0 ? kPlayPeriodMs : m_camera.m_nStreamPeriod.load());
        break;
    case kBtnLast:
        Wake(4, kPlayPeriodMs);
        JumpTimePlots(m_scene.ROI(), false);
        break;
    case kBtnStepBack: Wake(6, kPlayPeriodMs); break;
    case kBtnStepForward: Wake(5, kPlayPeriodMs); break;
    case kChkLoop: m_camera.m_bLoop = loop ? 1 : 0; break;
    default: break;
    }
    if (control != kChkLoop && m_nFrameCount != 1)
        UpdateModeButtons(PlayMode());
    platform::ui::PostMessage(m_inbox, kMsgRestoreFocus);
}

void CTSQPlayerDlg::StepIfMany(int control) {
    if (m_nFrameCount > 1)
        SetPlayMode(control);
}

void CTSQPlayerDlg::OnChangeSeekEdit() {
    if (!m_bSeekTyping || !CanPlay())
        return;
    Wake(8, -1);
    m_camera.m_nCurrFrame = player::ClampSeek(player::ParseTyped(m_pSeek->text()), m_nFrameCount);
    Wake(7, kPlayPeriodMs);
    EnablePlayButtons(m_nFrameCount != 1);
}

void CTSQPlayerDlg::ApplyRangeEdit(int control) {
    QLineEdit* e = Edit(control);
    const int n = player::ParseTyped(e->text());
    e->hide();
    if (!IsOpen())
        return;
    if (control == kEditRangeFirst) {
        m_nRangeFirst = player::ClampRangeFirst(n, m_nRangeLast);
        m_camera.m_nRangeFirst = m_nRangeFirst;
    } else {
        m_nRangeLast = player::ClampRangeLast(n, m_nRangeFirst, m_nFrameCount);
        m_camera.m_nRangeLast = m_nRangeLast;
    }
    CalcTimelineRects();
    update();
    setFocus(Qt::OtherFocusReason);
}

bool CTSQPlayerDlg::eventFilter(QObject* watched, QEvent* ev) {
    if (ev->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(ev);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == m_pSeek) {
            if (enter || key->key() == Qt::Key_Escape) {
                HideEditBoxes();
                setFocus(Qt::OtherFocusReason);
                return true;
            }
            if (!m_bSeekTyping && CanPlay()) {
                // The first key holds playback while the user types.
                m_bSeekTyping = true;
                m_camera.m_nStreamPeriod = kPlayPeriodMs;
                if (m_pOption)
                    m_pOption->m_nPlayMode = 2;
                EnablePlayButtons(m_nFrameCount != 1);
            }
        } else if (watched == m_pRangeFirstEdit || watched == m_pRangeLastEdit) {
            if (enter) {
                ApplyRangeEdit(watched == m_pRangeFirstEdit ? kEditRangeFirst : kEditRangeLast);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                static_cast<QWidget*>(watched)->hide();
                setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, ev);
}

void CTSQPlayerDlg::keyPressEvent(QKeyEvent* ev) {
    const int key = ev->key();
    if ((key == Qt::Key_Escape || key == Qt::Key_Delete) && OnROIKey(key)) {
        ev->accept();
        return;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: ev->accept(); return; // never close the player
    case Qt::Key_F: StepIfMany(kBtnStepForward); break;
    case Qt::Key_B: StepIfMany(kBtnStepBack); break;
    default: break;
    }
    if (IsOpen() && m_scene.LevelSpan().PreTranslateKey(ev) == 0) {
        ev->accept();
        return;
    }
    // Ctrl held adds ROIs to the selection with the mouse.
    m_bCtrlDown = key == Qt::Key_Control || (ev->modifiers() & Qt::ControlModifier) != 0;
    QWidget::keyPressEvent(ev);
}

void CTSQPlayerDlg::keyReleaseEvent(QKeyEvent* ev) {
    m_bCtrlDown = ev->key() != Qt::Key_Control && (ev->modifiers() & Qt::ControlModifier) != 0;
    QWidget::keyReleaseEvent(ev);
}

// ---------------------------------------------------------------- stream notifications

void CTSQPlayerDlg::Update(CSubject*, int code, WPARAM wParam, LPARAM lParam) {
    // Stream thread: nothing of the frame is kept here; the GUI thread reads the published frame.
    switch (code) {
    case CCameraDataInfo::kFrame: {
        if (!m_bSeekTyping)
            platform::ui::PostMessage(m_inbox, kMsgUpdateSeekEdit, 1);
        Notify(0, 0, 0);
        if (m_output.HasWork())
            m_output.StartOutputWork();
        break;
    }
    case CCameraDataInfo::kPlayEnd: {
        platform::ui::WindowHandle h = m_inbox;
        platform::ui::PostToGui([h, this] {
            if (h.lock())
                EnablePlayButtons(m_nFrameCount != 1);
        });
        break;
    }
    case CCameraDataInfo::kPlayFailed: {
        platform::ui::WindowHandle h = m_inbox;
        platform::ui::PostToGui([h, this] {
            if (h.lock())
                OnStreamBroken();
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
    RequestRepaint();
}

void CTSQPlayerDlg::OnStreamBroken() {
    // The stream thread has ended: nothing that moves to another frame can work any more. The
    // last frame stays on screen, and the counter goes back to it.
    m_bStreamBroken = true;
    const int failed = m_camera.m_nCurrFrame.load();
    if (const std::shared_ptr<const PublishedFrame> last = m_camera.NewestFrame(); last && last->frameIndex >= 0)
        m_camera.m_nCurrFrame = last->frameIndex + 1;
    HideEditBoxes();
    EnablePlayButtons(false);
    m_bDragThumb = m_bDragBand = m_bDragFirst = m_bDragLast = false;
    m_bHoverThumb = m_bHoverBand = m_bHoverFirst = m_bHoverLast = false;
    AddNotice(QStringLiteral("TSQ Frame %1 Read Fail. Play Stopped.").arg(failed), kBrokenNoticeMs, 0x3C14DC,
              NoticeKind::Warning);
    update();
}

void CTSQPlayerDlg::AddNotice(const QString& text, std::uint32_t lifetimeMs, std::uint32_t colour, NoticeKind kind,
                              const QString& key) {
    // Through the screen manager while the player has its record there, else on the player's own list.
    if (!m_pOption || !CConfigMan::GetInstance().AddNotify(m_nScreenIdx, text, QString(), this, true, false, lifetimeMs,
                                                           key, colour, kind))
        m_pNotices->AddNotify(0, m_nScreenIdx, text, QString(), this, true, false, lifetimeMs, key, colour, kind);
}

void CTSQPlayerDlg::RequestRepaint() {
    if (!m_bRepaintPosted.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_bRepaintPosted = false;
                update();
            },
            Qt::QueuedConnection);
}

// ---------------------------------------------------------------- painting

void CTSQPlayerDlg::paintEvent(QPaintEvent*) {
    if (!m_bPaintEnabled)
        return;
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    {
        // The stream thread holds the frame lock while it makes a frame: a busy lock keeps the
        // last picture instead of waiting.
        std::shared_lock lock(m_camera.FrameLock(), std::try_to_lock);
        if (lock.owns_lock() && IsOpen()) {
            std::shared_ptr<const PublishedFrame> frame = m_camera.NewestFrame();
            if (frame && frame->HasImage())
                m_lastFrame = std::move(frame);
        }
    }
    if (m_lastFrame) {
        const PublishedFrame& f = *m_lastFrame;
        m_nShownFrame = f.frameIndex;
        m_strFrameTime = QString::asprintf("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", f.time.wYear, f.time.wMonth, f.time.wDay,
                                           f.time.wHour, f.time.wMinute, f.time.wSecond);
        m_dwFrameRequesters = f.recordMask;
    }
    DrawScene(p, m_lastFrame.get());
    CalcTimelineRects();
    DrawTimeline(p);
    if (IsOpen())
        m_pNotices->RemoveInvisible();
}

void CTSQPlayerDlg::DrawScene(QPainter& p, const PublishedFrame* frame) {
    const QRect v = ViewRect();
    p.save();
    p.setClipRect(v);
    p.fillRect(v, Qt::black);
    const QImage bitmap = IsOpen() ? m_scene.CreateImageBitmap(frame) : QImage();
    if (bitmap.isNull()) {
        if (m_bPanelsShown) {
            CScreenScene::DrawPanelBackgrounds(p, m_layout, m_bDarkTheme);
            CScreenScene::DrawCaptionButtons(p, m_captionButtons);
        }
        DrawCaption(p);
        DrawNotOpen(p, v);
        p.restore();
        return;
    }
    m_scene.Render().SetFrame(frame);
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    CScreenScene::Overlay overlay;
    overlay.client = v;
    overlay.alarmLabels = m_pOption && m_pOption->m_bAlarm.load();
    overlay.cursorInside = v.contains(cursor) && !IsPointInPanels(cursor) && underMouse();
    overlay.cursor = cursor;
    m_scene.DrawImageLayers(p, overlay, *frame, bitmap);
    if (m_bPanelsShown) {
        CScreenScene::DrawPanelBackgrounds(p, m_layout, m_bDarkTheme);
        CScreenScene::DrawCaptionButtons(p, m_captionButtons);
        m_scene.DrawTools(p, m_layout, m_bDarkTheme);
    }
    if (m_bRubberBand)
        m_scene.DrawRubberBand(p, m_ptRubberStart, m_ptRubberCurrent, true);
    m_scene.Render().SetFrame(nullptr);
    DrawCaption(p);
    DrawFrameTexts(p, v);
    if (m_pNotices->Count() != 0)
        m_scene.DrawNotices(p, *m_pNotices, v, m_layout, m_bPanelsShown, m_bDarkTheme);
    p.restore();
}

void CTSQPlayerDlg::DrawFrameTexts(QPainter& p, const QRect& v) {
    // Left of the right panel and above the bottom panel while the panels are shown.
    const int dx = m_bPanelsShown ? m_layout[CScreenScene::kRcColorColumn].width() : 0;
    const int dy = m_bPanelsShown ? m_layout[CScreenScene::kRcBottomPanel].height() : 0;
    const int right = v.x() + v.width() - dx, bottom = v.y() + v.height() - dy;
    _d2d_text_info_ info = PlayerText();
    info.strText = m_strFrameTime;
    info.rcArea = QRect(right - 160, bottom - 30, 150, 20);
    CUtilManager::D2DDrawText(p, info);
    info.strText = player::FormatRecordMask(m_dwFrameRequesters);
    info.rcArea = QRect(v.left() + 10, bottom - 30, right - 160 - v.left() - 10, 20);
    if (!info.strText.isEmpty() && info.rcArea.width() > 0)
        CUtilManager::D2DDrawText(p, info);
}

void CTSQPlayerDlg::DrawNotOpen(QPainter& p, const QRect& v) {
    p.setFont(CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 30, 800));
    QRect box(0, 0, 400, 100);
    box.moveCenter(v.center());
    p.setPen(QColor(100, 100, 100));
    p.drawText(box.translated(2, 2), Qt::AlignCenter, QStringLiteral("Not Open TSQ File."));
    p.setPen(QColor(230, 230, 230));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("Not Open TSQ File."));
}

void CTSQPlayerDlg::DrawCaption(QPainter& p) {
    QRectF icon(CaptionIconRect());
    if (m_bIconHover)
        p.fillRect(icon, QColor(76, 76, 76));
    if (m_bIconPressed && m_bIconPressedInside) {
        p.fillRect(icon, QColor(62, 123, 188));
        icon.translate(1, 1);
    }
    p.setOpacity(m_bIconDimmed ? 0.3 : 1.0);
    const QImage& image = IsOpen() ? m_iconOpen : m_iconClosed;
    if (!image.isNull()) {
        p.drawImage(icon, image);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(IsOpen() ? kHover : QColor(120, 120, 120));
        p.drawEllipse(icon.adjusted(6, 4, -6, -4));
    }
    p.setOpacity(1.0);
    QRect title = m_layout[CScreenScene::kRcTitle];
    if (m_bPanelsShown)
        title.setWidth(title.width() - 330);
    _d2d_text_info_ info = PlayerText();
    info.strText = m_strTitle;
    info.nFontWeight = 800;
    CScreenScene::DrawTitle(p, info, title, 10);
}

void CTSQPlayerDlg::CalcTimelineRects() {
    const QRect t = TrackRect();
    const int left = t.left(), right = t.right() + 1;
    const int y0 = ViewRect().bottom() + 1;
    const int n = m_nFrameCount;
    const int cur = std::clamp(m_camera.m_nCurrFrame.load(), 1, std::max(n, 1));
    auto X = [&](int frame) { return player::FrameX(left, right, frame, n); };
    const int xf = X(m_nRangeFirst), xl = X(m_nRangeLast) - 1, xc = X(cur);
    m_rcBand = QRect(QPoint(X(m_nRangeFirst), y0 + 27), QPoint(X(m_nRangeLast) - 1, y0 + 32));
    m_rcFirstHandle = QRect(QPoint(xf - 5, y0 + 42), QPoint(xf + 4, y0 + 49));
    m_rcLastHandle = QRect(QPoint(xl - 5, y0 + 42), QPoint(xl + 4, y0 + 49));
    m_rcThumb = QRect(QPoint(xc - 5, y0 + 21), QPoint(xc + 4, y0 + 39));
    const QFontMetrics fm(font());
    m_rcFirstLabel = player::RangeLabelRect(xf, y0 + 54, fm, n);
    m_rcLastLabel = player::RangeLabelRect(xl, y0 + 54, fm, n);
    player::SeparateLabels(m_rcFirstLabel, m_rcLastLabel);
    const QString total = QStringLiteral(" / %1").arg(std::max(n, 0));
    const int totalW = fm.horizontalAdvance(total);
    const int boxW = fm.horizontalAdvance(QStringLiteral("9999"));
    const int totalRight = width() - 10;
    m_rcCounter = QRect(QPoint(totalRight - totalW - boxW, y0 + 90), QPoint(totalRight - totalW - 1, y0 + 109));
}

void CTSQPlayerDlg::DrawTimeline(QPainter& p) {
    const QRect strip(QPoint(0, ViewRect().bottom() + 1), QPoint(width() - 1, height() - 1));
    p.fillRect(strip, palette().window());
    const QColor text = palette().windowText().color();
    const QRect t = TrackRect();
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.drawLine(t.left(), t.top(), t.right(), t.top());
    p.setFont(font());
    const int cur = m_camera.m_nCurrFrame.load();
    if (m_nFrameCount > 1) {
        const bool drag = m_bDragThumb || m_bDragBand || m_bDragFirst || m_bDragLast;
        p.setPen(text);
        p.drawText(m_rcFirstLabel, Qt::AlignCenter, QString::number(m_nRangeFirst));
        p.drawText(m_rcLastLabel, Qt::AlignCenter, QString::number(m_nRangeLast));
        const QColor band(140, 140, 140);
        p.setPen(m_bHoverBand ? text : QColor(Qt::black));
        p.setBrush(m_bHoverBand ? kHover : band);
        p.drawRect(m_rcBand.adjusted(0, 0, -1, -1));
        p.setPen(m_bHoverThumb ? text : QColor(Qt::black));
        p.setBrush(m_bHoverThumb ? kHover : QColor(230, 230, 230));
        p.drawRect(m_rcThumb.adjusted(0, 0, -1, -1));
        auto handle = [&](const QRect& r, bool hover) {
            const int x = r.left() + 5, top = r.top();
            QPainterPath path;
            path.moveTo(x, top);
            path.lineTo(x - 5, top + 8);
            path.lineTo(x + 5, top + 8);
            path.closeSubpath();
            p.setPen(hover ? QPen(text) : QPen(Qt::NoPen));
            p.setBrush(hover ? kHover : band);
            p.drawPath(path);
            if (hover)
                p.drawLine(x, top, x, top - 10);
        };
        const bool overlap = m_rcFirstHandle.intersects(m_rcLastHandle) && m_nRangeLast == m_nFrameCount;
        handle(m_rcFirstHandle, m_bHoverFirst);
        if (!overlap || m_bHoverFirst)
            handle(m_rcLastHandle, m_bHoverLast);
        if (!drag) {
            p.setBrush(Qt::NoBrush);
            p.setPen(kHover);
            for (const QRect& r : {m_rcFirstLabel, m_rcLastLabel})
                if (r.contains(m_ptMouse))
                    p.drawRect(r.adjusted(-2, -2, 1, 1));
        }
        p.setPen(text);
        p.drawText(QRect(QPoint(m_rcThumb.center().x() - 15, strip.top() + 1),
                         QPoint(m_rcThumb.center().x() + 14, strip.top() + 19)),
                   Qt::AlignCenter, QString::number(cur));
    }
    p.setPen(text);
    p.setBrush(Qt::NoBrush);
    p.drawText(m_rcCounter, Qt::AlignRight | Qt::AlignVCenter, QString::number(IsOpen() ? cur : 0));
    p.drawText(QRect(QPoint(m_rcCounter.right() + 1, m_rcCounter.top()), QPoint(width() - 11, m_rcCounter.bottom())),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(" / %1").arg(std::max(m_nFrameCount, 0)));
    const bool drag = m_bDragThumb || m_bDragBand || m_bDragFirst || m_bDragLast;
    if (!drag && m_rcCounter.contains(m_ptMouse)) {
        p.setPen(kHover);
        p.drawRect(m_rcCounter.adjusted(-10, 0, -1, -1));
    }
}

// ---------------------------------------------------------------- window

void CTSQPlayerDlg::resizeEvent(QResizeEvent* ev) {
    QWidget::resizeEvent(ev);
    m_captionButtons.Layout(width());
    UpdateLayout();
}

void CTSQPlayerDlg::moveEvent(QMoveEvent* ev) {
    QWidget::moveEvent(ev);
    if (m_pOption)
        m_pOption->m_ptScreen = pos();
}

void CTSQPlayerDlg::MenuBtnClose() {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CTSQPlayerDlg::MenuBtnClose");
    platform::ui::PostMessage(m_hOwner, kMsgUIThreadNotify, WPARAM(m_nScreenIdx));
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CTSQPlayerDlg::MenuBtnClose");
}

void CTSQPlayerDlg::MenuBtnFullScreen() {
    m_bFullScreen = !m_bFullScreen;
    if (m_pOption)
        m_pOption->m_bEnlarged = m_bFullScreen ? 1 : 0;
    if (m_bFullScreen) {
        m_rcSaved = geometry();
        QScreen* s = screen();
        if (s)
            setGeometry(s->geometry());
    } else {
        setGeometry(m_rcSaved);
    }
    m_captionButtons.SetFullScreenButtonImages(m_bFullScreen, kBtnFullScreen);
    show();
    update();
}

void CTSQPlayerDlg::MenuBtnAlarmSked() {
    if (!m_pOption)
        return;
    const bool on = m_pOption->m_bAlarm.load() == 0;
    // A player's options stay in memory; a record the manager does not list keeps its own flag.
    CConfigMan::GetInstance().SetAlarm(m_nScreenIdx, on ? 1 : 0);
    m_pOption->m_bAlarm = on ? 1 : 0;
    m_captionButtons.SetAlarmButtonImages(on, kBtnAlarm);
    m_alarm.ApplyAlarmOption(on);
    update();
}

bool CTSQPlayerDlg::OnCaptionButtonClick(QPoint point) {
    const int index = m_captionButtons.GetHotIndex();
    if (!m_captionButtons.OnLButtonUp(point))
        return false;
    releaseMouse();
    if (m_captionButtons.PopupMenu(index, this, {40023, 40022}, [this](int command) { OnCommand(command); }))
        return true;
    switch (index) {
    case kBtnAlarm: MenuBtnAlarmSked(); break;
    case kBtnFullScreen: MenuBtnFullScreen(); break;
    case kBtnClose: MenuBtnClose(); break;
    default: break;
    }
    return true;
}

void CTSQPlayerDlg::closeEvent(QCloseEvent* ev) {
    // The widget stays (hidden) until its strand has stopped the stream; then it deletes itself.
    ev->ignore();
    if (m_bDestroying.exchange(true))
        return;
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CTSQPlayerDlg::OnClose");
    if (m_pOption && m_pOption->m_pScreenWnd == this)
        m_pOption->m_pScreenWnd = nullptr;
    CloseAlarmList();
    hide();
    m_strand.Post([this] { OnDestroyOnStrand(); });
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CTSQPlayerDlg::OnClose");
}

void CTSQPlayerDlg::OnDestroyOnStrand() {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CTSQPlayerDlg::OnDestroy");
    if (!m_camera.m_endedEvent.isSet())
        m_camera.m_stopEvent.set();
    m_recorders->OnScreenClose();
    m_camera.StreamStopThread();
    m_scene.ROI().StopThread();
    m_output.Close();
    m_alarm.Clear();
    m_scene.StatisticView().EndAll(m_nScreenIdx);
    m_scene.CloseChartsOffGui();
    m_camera.Detach(this);
    m_camera.Close();
    m_pNotices->StopAll();
    m_bDestroyStepsDone = true;
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CTSQPlayerDlg::OnDestroy");
    m_strand.Finish();
    if (m_inbox) {
        platform::ui::WindowHandle h = m_inbox;
        CTSQPlayerDlg* self = this;
        platform::ui::PostToGui([h, self] {
            if (h.lock())
                delete self;
        });
    }
}

// ---------------------------------------------------------------- mouse

void CTSQPlayerDlg::enterEvent(QEnterEvent* ev) {
    m_bMouseInside = true;
    QWidget::enterEvent(ev);
}

void CTSQPlayerDlg::leaveEvent(QEvent* ev) {
    m_bMouseInside = false;
    if (m_pOption)
        m_pOption->m_nCursorZone = 0;
    m_ptMouse = QPoint(-1, -1);
    update();
    QWidget::leaveEvent(ev);
}

void CTSQPlayerDlg::SetBorderCursorZone(QPoint p) {
    if (!m_pOption)
        return;
    const int b = kBorderWidth, r = width() - 1, btm = height() - 1;
    int zone = 0;
    if (m_bMouseInside) {
        const bool left = p.x()<b, top = p.y() < b, right = p.x()> r - b, bottom = p.y() > btm - b;
        zone = left && top       ? 5
               : right && top    ? 6
               : left && bottom  ? 7
               : right && bottom ? 8
               : left            ? 1
               : top             ? 2
               : right           ? 3
               : bottom          ? 4
                                 : 0;
    }
    m_pOption->m_nCursorZone = zone;
    UpdateCursor();
}

void CTSQPlayerDlg::UpdateCursor() {
    const Qt::CursorShape shape = CScreenScene::CursorOfZone(m_pOption ? m_pOption->m_nCursorZone.load() : 0);
    if (cursor().shape() != shape)
        setCursor(shape);
}

bool CTSQPlayerDlg::HitTestFrameBorder(QPoint p) {
    if (m_bFullScreen || m_scene.ROI().GetSelectedROI() != -1)
        return false;
    const int b = kBorderWidth, r = width() - 1, btm = height() - 1;
    const bool left = p.x()<b, top = p.y() < b, right = p.x()> r - b, bottom = p.y() > btm - b;
    Qt::Edges edges;
    if (left)
        edges |= Qt::LeftEdge;
    if (right)
        edges |= Qt::RightEdge;
    if (top)
        edges |= Qt::TopEdge;
    if (bottom)
        edges |= Qt::BottomEdge;
    if (!edges)
        return false;
    if (m_services.startSystemDrag)
        return m_services.startSystemDrag(this, edges);
    return windowHandle() && windowHandle()->startSystemResize(edges);
}

bool CTSQPlayerDlg::DragByTimeline(QPoint p) {
    if (m_bFullScreen || p.y() < height() - player::kStripHeight)
        return false;
    if (m_services.startSystemDrag)
        return m_services.startSystemDrag(this, {});
    return windowHandle() && windowHandle()->startSystemMove();
}

void CTSQPlayerDlg::mouseMoveEvent(QMouseEvent* ev) {
    const QPoint p = ev->position().toPoint();
    m_ptMouse = p;
    CVantorROI& roi = m_scene.ROI();
    CImageViewRender& render = m_scene.Render();
    if (IsOpen()) {
        const bool inIcon = CaptionIconRect().contains(p);
        m_bIconHover = !roi.IsVertexHit() && inIcon;
        m_bIconDimmed = roi.IsVertexHit() && inIcon;
        if (m_bIconPressed) {
            // Pressed: it counts as hovered until the release, drawn pressed while the cursor is on it.
            m_bIconPressedInside = m_bIconHover;
            m_bIconHover = true;
            update();
            return;
        }
    }
    const int zone = m_pOption ? m_pOption->m_nCursorZone.load() : 0;
    if (!m_bFullScreen && zone != 9 && !render.IsOnBorder() && roi.GetSelectedROI() == -1)
        SetBorderCursorZone(p);
    const bool over = IsPointInPanels(p);
    if (!IsOpen()) {
        if (m_bPanelsShown)
            m_captionButtons.OnMouseMove(p);
        update();
        return;
    }
    if (!IsToolBusy() && !m_bRubberBand) {
        render.OnMouseMove(m_nScreenIdx, over, p);
        const bool navigator = roi.IsIdle() && render.IsNavigatorActive();
        if (roi.OnMouseMove(p, over, navigator, m_bCtrlDown))
            update();
        UpdateCursor();
    }
    if (m_bPanelsShown) {
        m_captionButtons.OnMouseMove(p);
        m_scene.ColorBar().OnMouseMove(p);
        m_scene.LevelSpan().OnMouseMove(p);
    }
    if (m_bRubberBand) {
        m_ptRubberCurrent = ImagePointOf(p);
        if (m_ptRubberCurrent != m_ptRubberStart)
            roi.SelectROIsInRect(m_ptRubberStart, m_ptRubberCurrent);
    }
    if (m_nFrameCount > 1 && CanPlay()) {
        m_bHoverThumb = m_rcThumb.contains(p) || m_bDragThumb;
        m_bHoverBand =
            m_rcBand.contains(p) ? !(m_bHoverThumb || m_bDragThumb || m_bDragFirst || m_bDragLast) : m_bDragBand;
        m_bHoverLast =
            m_rcLastHandle.contains(p) ? (!m_rcFirstHandle.contains(p) || m_nRangeLast != m_nFrameCount) : m_bDragLast;
        m_bHoverFirst = m_rcFirstHandle.contains(p) ? !m_bHoverLast : m_bDragFirst;
        const QRect t = TrackRect();
        const int at = player::FrameAt(t.left(), t.right() + 1, p.x(), m_nFrameCount);
        if (m_bDragThumb) {
            m_camera.m_nCurrFrame = std::clamp(at, 1, m_nFrameCount);
            Wake(7, kPlayPeriodMs);
            EnablePlayButtons(m_nFrameCount != 1);
        }
        if (m_bDragFirst) {
            m_nRangeFirst = at < 1 ? 1 : at + 1 > m_nRangeLast ? m_nRangeLast - 1 : at;
            m_camera.m_nRangeFirst = m_nRangeFirst;
        }
        if (m_bDragLast) {
            m_nRangeLast = at > m_nFrameCount ? m_nFrameCount : at - 1 < m_nRangeFirst ? m_nRangeFirst + 1 : at;
            m_camera.m_nRangeLast = m_nRangeLast;
        }
        if (m_bDragBand) {
            const player::Range r = player::DragBand(at, m_nBandA, m_nBandB, m_nFrameCount);
            m_nRangeFirst = r.first;
            m_nRangeLast = r.last;
            m_camera.m_nRangeFirst = r.first;
            m_camera.m_nRangeLast = r.last;
        }
        CalcTimelineRects();
    }
    update();
}

void CTSQPlayerDlg::mousePressEvent(QMouseEvent* ev) {
    const QPoint p = ev->position().toPoint();
    m_ptMouse = p;
    CVantorROI& roi = m_scene.ROI();
    CImageViewRender& render = m_scene.Render();
    m_bCtrlDown = (ev->modifiers() & Qt::ControlModifier) != 0;
    const bool over = IsPointInPanels(p);
    if (ev->button() == Qt::RightButton) {
        setFocus(Qt::MouseFocusReason);
        HideEditBoxes();
        if (!IsOpen()) {
            m_bPanelsShown = !m_bPanelsShown;
            m_scene.PlaceImage(ViewRect(), m_layout, m_bPanelsShown, false);
            update();
            return;
        }
        // A press on a ROI opens its menu and leaves the panels (and so the ROIs' place) as they are.
        if (!over && !roi.IsDrawingMode() && roi.GetSelectedROI() == -1 && roi.GetHoverROI() == -1 &&
            m_scene.ColorBar().AddType() == 0 && ViewRect().contains(p))
            TogglePanels();
        update();
        m_scene.ColorBar().OnRButtonDown(p);
        m_scene.LevelSpan().Show(m_bPanelsShown ? 1 : 0);
        return;
    }
    if (ev->button() != Qt::LeftButton)
        return;
    if (IsOpen() && !roi.IsVertexHit() && CaptionIconRect().contains(p)) {
        // The release toggles the tool panels, also when the cursor has left the icon.
        m_bIconPressed = true;
        m_bIconPressedInside = true;
        m_bIconHover = true;
        update();
        return;
    }
    if (m_rcCounter.contains(p) && CanPlay()) {
        m_pSeek->setGeometry(m_rcCounter);
        m_pSeek->setText(QString::number(m_camera.m_nCurrFrame.load()));
        m_pSeek->show();
        m_pSeek->setFocus(Qt::MouseFocusReason);
        // The typed frame number replaces the shown one.
        m_pSeek->selectAll();
    } else if (m_pSeek->isVisible()) {
        m_pSeek->hide();
        m_bSeekTyping = false;
    }
    if (m_nFrameCount > 1 && m_rcFirstLabel.contains(p)) {
        m_pRangeFirstEdit->setGeometry(m_rcFirstLabel);
        m_pRangeFirstEdit->setText(QString::number(m_nRangeFirst));
        m_pRangeFirstEdit->show();
        m_pRangeFirstEdit->setFocus(Qt::MouseFocusReason);
    } else if (m_pRangeFirstEdit->isVisible()) {
        m_pRangeFirstEdit->hide();
    }
    if (m_nFrameCount > 1 && m_rcLastLabel.contains(p)) {
        m_pRangeLastEdit->setGeometry(m_rcLastLabel);
        m_pRangeLastEdit->setText(QString::number(m_nRangeLast));
        m_pRangeLastEdit->show();
        m_pRangeLastEdit->setFocus(Qt::MouseFocusReason);
    } else if (m_pRangeLastEdit->isVisible()) {
        m_pRangeLastEdit->hide();
    }
    if (HitTestFrameBorder(p))
        return;
    if (!AnyTimelineHover() && DragByTimeline(p))
        return;
    bool repaint = false;
    bool captionPressed = false;
    if (m_bPanelsShown && m_captionButtons.OnLButtonDown(p)) {
        grabMouse();
        repaint = captionPressed = true;
    }
    if (IsOpen() && ViewRect().contains(p)) {
        render.OnLButtonDown(over, p);
        if (m_bCtrlDown)
            roi.AddMultiSelect();
        else
            repaint = roi.OnLButtonDown(p, over) != 0 || repaint;
        if (m_bPanelsShown && !captionPressed) {
            m_scene.ColorBar().OnLButtonDown(p);
            m_scene.LevelSpan().OnLButtonDown(p);
        }
        if (!over && roi.IsIdle() && !roi.IsDragging() && !render.IsDragging() && !IsToolBusy() && !m_bCtrlDown) {
            m_bRubberBand = true;
            m_ptRubberStart = m_ptRubberCurrent = ImagePointOf(p);
            roi.SetHoverROI(-1);
            roi.ClearMultiSelect();
            grabMouse();
        }
    }
    if (m_bHoverThumb)
        m_bDragThumb = true;
    else if (m_bHoverFirst)
        m_bDragFirst = true;
    else if (m_bHoverLast)
        m_bDragLast = true;
    else if (m_bHoverBand) {
        const QRect t = TrackRect();
        const int at = player::FrameAt(t.left(), t.right() + 1, p.x(), m_nFrameCount);
        m_bDragBand = true;
        m_nBandA = at - m_nRangeFirst;
        m_nBandB = m_nRangeLast - at;
    }
    if (repaint)
        update();
}

void CTSQPlayerDlg::mouseReleaseEvent(QMouseEvent* ev) {
    const QPoint p = ev->position().toPoint();
    CVantorROI& roi = m_scene.ROI();
    CImageViewRender& render = m_scene.Render();
    const bool over = IsPointInPanels(p);
    if (ev->button() == Qt::RightButton) {
        if (IsOpen() && roi.OnRButtonUp(p, over))
            update();
        return;
    }
    if (ev->button() != Qt::LeftButton)
        return;
    if (!m_pSeek->isVisible() && !m_pRangeFirstEdit->isVisible() && !m_pRangeLastEdit->isVisible())
        setFocus(Qt::MouseFocusReason);
    if (m_bIconPressed) {
        m_bIconPressed = m_bIconPressedInside = false;
        m_bIconHover = CaptionIconRect().contains(p);
        if (!roi.IsVertexHit() && !roi.IsDragging() && !m_bRubberBand)
            TogglePanels();
        update();
        return;
    }
    bool repaint = false;
    if (IsOpen() && !IsToolBusy() && !m_bRubberBand) {
        if (render.IsDragging()) {
            if (over)
                render.HitTestZoomBorder(m_nScreenIdx, true, p);
            render.EndDrag();
            UpdateCursor();
            update();
            return;
        }
        if (roi.OnLButtonUp(p, over, render.GetNaviRect().contains(p))) {
            update();
            return;
        }
    }
    if (IsOpen() && m_bPanelsShown) {
        if (m_scene.ColorBar().OnLButtonUp(p))
            return;
        m_scene.LevelSpan().OnLButtonUp(p);
    }
    if (m_bPanelsShown && !m_bRubberBand && OnCaptionButtonClick(p))
        repaint = true;
    if (m_bRubberBand) {
        m_bRubberBand = false;
        releaseMouse();
        repaint = true;
    }
    if (m_bDragThumb || m_bDragFirst || m_bDragLast || m_bDragBand) {
        m_bDragThumb = m_bDragFirst = m_bDragLast = m_bDragBand = false;
        CalcTimelineRects();
        m_bHoverThumb = m_rcThumb.contains(p);
        m_bHoverFirst = m_rcFirstHandle.contains(p);
        m_bHoverLast = m_rcLastHandle.contains(p);
        m_bHoverBand = m_rcBand.contains(p) && !m_bHoverThumb;
        m_nBandA = m_nBandB = 0;
        repaint = true;
    }
    if (repaint)
        update();
}

void CTSQPlayerDlg::TogglePanels() {
    m_bPanelsShown = !m_bPanelsShown;
    m_scene.PlaceImage(ViewRect(), m_layout, m_bPanelsShown, IsOpen());
    m_scene.LevelSpan().Show(m_bPanelsShown ? 1 : 0);
    if (m_bPanelsShown)
        m_scene.LevelSpan().Resize(m_layout[CScreenScene::kRcLevelSpan]);
}

void CTSQPlayerDlg::mouseDoubleClickEvent(QMouseEvent* ev) {
    const QPoint p = ev->position().toPoint();
    const int mode = PlayMode();
    QAbstractButton* disabled = mode == 1                               ? Button(kBtnBackward)
                                : mode == 3                             ? Button(kBtnForward)
                                : (mode == 0 || mode == 2 || mode == 4) ? Button(kBtnHold)
                                                                        : nullptr;
    if (disabled && disabled->geometry().contains(p))
        return;
    if (ViewRect().contains(p) && !AnyTimelineHover())
        MenuBtnFullScreen();
}

// ---------------------------------------------------------------- commands

void CTSQPlayerDlg::OnROICommand(int command) {
    CVantorROI& roi = m_scene.ROI();
    if (command >= 40011 && command <= 40016) {
        if (!roi.BeginAddMode(command - 40011))
            QMessageBox::warning(this, QStringLiteral("TSQ Player"), CUtilManager::GetInstance().LoadLangString(50040));
        return;
    }
    if (command >= 40017 && command <= 40019) {
        if (m_bFileDialog)
            return;
        // A load replaces the user's ROIs: alarms and ROI records on them go too, once the user agrees.
        if (command == 40017 && !ROIUse().Confirm(ROIUse().UserROIs(), this, QStringLiteral("TSQ Player")))
            return;
        const QString folder = m_pOption ? m_pOption->m_envInfo.m_strOutputROIFilePath : QString();
        auto* dlg = new QFileDialog(this, QString(), folder, QStringLiteral("ROI File (*.roi);;All Files (*.*)"));
        dlg->setObjectName(QStringLiteral("PlayerFileDlg"));
        dlg->setAcceptMode(command == 40019 ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg->setFileMode(command == 40019 ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dlg->setDefaultSuffix(QStringLiteral("roi"));
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dlg->setWindowModality(Qt::WindowModal);
        m_bFileDialog = true;
        connect(dlg, &QFileDialog::finished, this, [this, dlg, command](int result) {
            m_bFileDialog = false;
            if (result == QDialog::Accepted && !dlg->selectedFiles().isEmpty())
                OnROIFileChosen(command, dlg->selectedFiles().constFirst());
        });
        dlg->open();
        return;
    }
    if (command == 40058 || command == 40063) {
        const CROIUse use = ROIUse();
        const std::vector<int> targets =
            use.ConfirmedTargets([this] { return m_scene.TakeDeleteTargets(); }, this, QStringLiteral("TSQ Player"));
        use.Release(targets);
        // A player's ROIs have no rows.
        for (int slot : targets) {
            Notify(2, WPARAM(slot), 0);
            roi.DeleteROI(slot, false);
        }
        update();
    }
}

CROIUse CTSQPlayerDlg::ROIUse() {
    return CROIUse({m_nScreenIdx, &m_alarm, &m_output, &m_camera, m_pAlarmHost.get(), &m_scene.ROI()});
}

void CTSQPlayerDlg::OnROIFileChosen(int command, const QString& path) {
    CVantorROI& roi = m_scene.ROI();
    const std::filesystem::path file(path.toStdString());
    bool done = false;
    if (command == 40019) {
        done = roi.SaveROIFile(file);
    } else {
        if (command == 40017) {
            const CROIUse use = ROIUse();
            const std::vector<int> user = use.UserROIs();
            roi.ClearMultiSelect();
            roi.SetHoverROI(-1);
            use.Release(user);
            for (int slot : user) {
                Notify(2, WPARAM(slot), 0);
                roi.DeleteROI(slot, false);
            }
        }
        const int rc = roi.LoadROIFile(file);
        if (rc == 1 && command == 40018)
            QMessageBox::warning(this, QStringLiteral("TSQ Player"), CUtilManager::GetInstance().LoadLangString(50041));
        done = rc == 0;
    }
    if (done) {
        // The players share one folder, kept in their own row.
        const QString folder = QFileInfo(path).absolutePath();
        if (m_pOption)
            m_pOption->m_envInfo.m_strOutputROIFilePath = folder;
        CConfigMan::GetInstance().SetTSQROIFilePath(folder);
        CDBManager::GetInstance().ExecuteQuery(
            SqlStatement("UPDATE TSQPLAYER_INFO SET TSQ_OUTPUT_ROI_FILE_PATH = ?", {folder.toStdString()}), false);
    }
    update();
}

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

void CTSQPlayerDlg::OnChartWindow(int id) {
    // The time plot runs over the file's frames.
    (void)OnChartCommand(m_scene.ROI(), this, QString(), id, id == 40039 ? m_nFrameCount : -1);
}

QString CTSQPlayerDlg::OutputFolder() const {
    QString folder = m_pOption ? m_pOption->GetEnvInfo().m_strOutputPath : QString();
    folder.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    if (folder.isEmpty())
        folder = CUtilManager::GetExeFolder();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool CTSQPlayerDlg::AskSaveFile(const QString& defaultName, const QString& filter,
                                std::function<void(const QString& path)> chosen) {
    // One file dialog of the player at a time.
    if (m_bFileDialog)
        return false;
    const QString folder = OutputFolder();
    if (m_services.chooseSaveFile) {
        chosen(m_services.chooseSaveFile(folder, defaultName, filter));
        return true;
    }
    // Window-modal: the player keeps painting and playing while the user chooses.
    m_bFileDialog = true;
    QFileDialog* dlg = CScreenOutputCommands::OpenFileDialog(this, folder, filter, defaultName, false,
                                                             [this, chosen = std::move(chosen)](const QString& path) {
                                                                 m_bFileDialog = false;
                                                                 if (!m_bDestroying.load())
                                                                     chosen(path);
                                                             });
    dlg->setObjectName(QStringLiteral("PlayerFileDlg"));
    return true;
}

void CTSQPlayerDlg::OnRecordingStartRAW() {
    RawRecorder& raw = m_recorders->Raw();
    const bool automatic = !m_pOption || m_pOption->GetEnvInfo().m_bAutomaticFileName;
    if (raw.RecordMask() != 0) {
        raw.RequestRAWRecord(0, {}, {}); // joins the alarm recording's file
        return;
    }
    if (!automatic) {
        (void)AskSaveFile(QStringLiteral("*.tsq"), QStringLiteral("All Files (*.*)|*.*|TSQ File (*.tsq)|*.tsq||"),
                          [this](const QString& path) {
                              if (path.isEmpty())
                                  return;
                              RawRecorder& rec = m_recorders->Raw();
                              // An alarm recording started meanwhile: the manual requester joins its file.
                              if (rec.RecordMask() != 0)
                                  rec.RequestRAWRecord(0, {}, {});
                              else
                                  rec.RequestRAWRecord(0, path.toStdString(), path.toStdString());
                          });
        return;
    }
    const auto name = recording::PlayerManualTsqName(OutputFolder().toStdString(), recording::LocalTimeStamp());
    if (name)
        raw.RequestRAWRecord(0, name->path, name->nameTemplate);
}

void CTSQPlayerDlg::OnRecordingStopRAW() {
    m_recorders->Raw().FinishRAWRecord(0, true);
}

void CTSQPlayerDlg::OnRecordingStartAVI() {
    AviRecorder& avi = m_recorders->Avi();
    if (avi.IsRecording())
        return;
    const bool automatic = !m_pOption || m_pOption->GetEnvInfo().m_bAutomaticFileName;
    if (!automatic) {
        (void)AskSaveFile(QStringLiteral("*.avi"), QStringLiteral("All Files (*.*)|*.*|AVI Movie File (*.avi)|*.avi||"),
                          [this](const QString& path) {
                              AviRecorder& rec = m_recorders->Avi();
                              if (!path.isEmpty() && !rec.IsRecording())
                                  rec.StartAVIRecord(path.toStdString());
                          });
        return;
    }
    if (const auto name =
            recording::PlayerAviName(OutputFolder().toStdString(), m_nScreenIdx - 999, recording::LocalTimeStamp()))
        avi.StartAVIRecord(*name);
}

void CTSQPlayerDlg::OnRecordingStopAVI() {
    // The stream thread closes the file at its next frame.
    m_recorders->Avi().StopAVIRecord();
}

LRESULT CTSQPlayerDlg::OnDialogCloseNotify(WPARAM wParam, LPARAM lParam) {
    m_scene.OnDialogClosed(reinterpret_cast<QWidget*>(wParam), lParam, "CTSQPlayerDlg::OnDialogCloseNotify");
    return 0;
}

void CTSQPlayerDlg::changeEvent(QEvent* ev) {
    // Minimised, the window does not paint while it is not active.
    if (ev->type() == QEvent::ActivationChange && isMinimized())
        m_bPaintEnabled = isActiveWindow();
    QWidget::changeEvent(ev);
}

QWidget* MakeTSQPlayerScreen(int index, const QString& path, const platform::ui::WindowHandle& owner,
                             _scr_option_info_* option) {
    auto* dlg = new CTSQPlayerDlg(index, path, owner, option);
    dlg->resize(640, 600);
    dlg->OnInitDialog();
    return dlg;
}
