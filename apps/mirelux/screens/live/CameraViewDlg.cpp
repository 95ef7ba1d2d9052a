#include "screens/live/CameraViewDlg.h"

#include "alarms/ROIUse.h"
#include "analysis/charts/StatisticsViewerDlg.h"
#include "model/recording/camera/CameraRecorders.h"

#include "common/ConfigIni.h"
#include "common/DebugTrace.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/GroupInfo.h"
#include "framework/db/GroupManager.h"
#include "analysis/dialogs/ROIPropertiesDlg.h"
#include "analysis/dialogs/TempCorrectionDlg.h"
#include "analysis/dialogs/TempFilterDlg.h"
#include "framework/freespace/NotifyList.h"
#include "framework/util/ShownName.h"
#include "framework/uithreads/UICameraThread.h"
#include "resources/abi/CommandIds.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>
#include <optional>

// The screen manager keeps a new player off this band.
static_assert(CCameraViewDlg::kCaptionHeight == CConfigMan::kScreenCaptionHeight);

using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::WPARAM;

namespace {

constexpr const char* kCtor = "CCameraViewDlg::CCameraViewDlg";
// The key of the "Reconnect Success." notice, by which a new loss takes it away.
constexpr const char* kReconnectNoticeKey = "reconnect";

// One file-dialog request of a screen; the handler owns it, and its job until the job is handed on.
struct _file_dialog_info_ {
    _file_dialog_info_() = default;
    ~_file_dialog_info_() { delete job; }
    _file_dialog_info_(const _file_dialog_info_&) = delete;
    _file_dialog_info_& operator=(const _file_dialog_info_&) = delete;

    std::uint32_t kind = 0; // 0 load ROI replacing, 1 load ROI adding, 2 save ROI, 3 export, 4 raw recording
    bool open = false;
    CCameraViewDlg* owner = nullptr;
    QString defaultName;
    QString filter;
    QString folder;
    _output_data_info_* job = nullptr;
};

} // namespace

CCameraViewDlg::CCameraViewDlg(int screenIdx, platform::ui::WindowHandle groupPane, const _camera_info_* camera,
                               std::shared_ptr<_scr_option_info_> option, LiveScreenServices services)
    : CScreenDlgBase(FrameSource::Camera, screenIdx, std::move(option), nullptr,
                     services.manager ? *services.manager : CConfigMan::GetInstance(), services.db, services.isp),
      m_services(std::move(services)), m_roi(m_scene.ROI()), m_render(m_scene.Render()), m_colorBar(m_scene.ColorBar()),
      m_levelSpan(m_scene.LevelSpan()), m_hGroupPane(std::move(groupPane)),
      m_thWatchDog(FormatString("[ %d ] [ %s ] WatchDogThread", screenIdx, kCtor)),
      m_thDotMove(FormatString("[ %d ] [ %s ] DotMoveThread", screenIdx, kCtor)),
      m_thConnect(FormatString("[ %d ] [ %s ] CameraConnectThread", screenIdx, kCtor)) {
    setObjectName(QStringLiteral("CCameraViewDlg%1").arg(screenIdx));
    m_fnCommand = [this](int id) { OnCommand(id); };
    BuildCommandTable();
    if (m_pOption && m_manager.GetOption(screenIdx) == m_pOption)
        m_camera.SetPaletteStore([this](int palette) { m_manager.SetPalette(m_nScreenIdx, palette); });
    m_captionText.strFontName = QStringLiteral("Arial");
    m_captionText.fFontSize = 10.0f;
    m_dwLastFrameTick = TickCount();
    m_spCameraInfo = camera ? std::shared_ptr<_camera_info_>(camera->Clone()) : std::make_shared<_camera_info_>();
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, kCtor);

    if (m_services.db)
        m_camera.SetDatabase(m_services.db);
    if (m_services.prepareCamera)
        m_services.prepareCamera(m_camera);

    CameraRecorders::Hooks hooks;
    hooks.driveState = [this](const std::string& path) {
        return m_manager.GetDriveState(QString::fromStdString(path));
    };
    // An unknown drive state gets the watch's counted notice and box; the recording goes on.
    hooks.driveUnknown = [this](const std::string&) {
        (void)m_manager.FreeSpaceWatch().CheckBeforeWrite(m_nScreenIdx, this);
    };
    // Drive warnings and errors go to the free-space watch's counted notices and boxes.
    hooks.watch = [this]() -> CFreeSpaceWatch& { return m_manager.FreeSpaceWatch(); };
    MakeRecorders(std::move(hooks));
    MakeAlarmHost(m_spCameraInfo->strIP, m_spCameraInfo->strAlias);
    m_roi.SetAlarmList(&m_camera.m_alarms, &m_camera.m_alarmListLock);

    m_dwLastFrameTick = TickCount();
    m_nWatchWait = m_services.watchdogMs;
    StartWatchDog();
}

CCameraViewDlg::~CCameraViewDlg() {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CCameraViewDlg::~CCameraViewDlg");
    RunCloseStepsOnDelete();
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CCameraViewDlg::~CCameraViewDlg");
}

bool CCameraViewDlg::OnInitDialog() {
    m_nHistogramBins = 256;
    const _camera_info_& cam = *m_spCameraInfo;
    // The alias apart from the number and the address, whatever direction its own text takes.
    const std::string name = shownname::Isolated(cam.strAlias.empty() ? cam.strModel : cam.strAlias);
    QString ip = QString::fromStdString(cam.strIP);
    if (ip.isEmpty() && m_pOption)
        ip = m_pOption->m_strCameraIP;
    m_strTitle = QString::asprintf("[No.%d] %s : %s", m_nScreenIdx + 1, name.c_str(), ip.toUtf8().constData());
    if (m_pOption)
        m_pOption->m_strTitle = m_strTitle;
    setWindowTitle(m_strTitle);
    m_camera.Attach(this, "CCameraViewDlg");
    if (QScreen* s = screen()) {
        m_nDpiX = int(s->logicalDotsPerInchX());
        m_nDpiY = int(s->logicalDotsPerInchY());
    }

    // Drawing resources: state icons and the notice icon.
    CUtilManager& util = CUtilManager::GetInstance();
    m_iconConnected = util.D2DGetBitmapFromPNG(5031u);
    m_iconDisconnected = util.D2DGetBitmapFromPNG(5032u);

    // Controls.
    m_bDarkTheme = palette().color(QPalette::Window).lightness() < 128 ? 1 : 0;
    m_clrBackground = palette().color(QPalette::Window);
    m_captionButtons.SetDarkTheme(m_bDarkTheme != 0);
    m_captionButtons.Create(9, width(), 0, QSize(40, 32), 0);
    for (int i : {0, 1, 7, 8})
        if (auto button = m_captionButtons.GetButton(i))
            button->m_bHasMenu = 0;
    m_captionButtons.LoadMenus(CCaptionImageButtons::kLiveTable);
    AttachCaptionMenus();
    m_captionButtons.LoadScreenImages(100, 1, m_pOption && m_pOption->m_bAlarm.load(), 7,
                                      m_pOption && m_pOption->m_bEnlarged.load());
    if (m_pOption)
        m_pOption->m_pScreenWnd = this;
    InitScene(QRect(10, 150, 150, 100), CScreenScene::CalcLayout(rect())[kRcLevelSpan]);
    // The bar's context menu choice comes back as a screen command.
    m_colorBar.m_fnMenuCommand = [this](int command) {
        if (m_fnCommand)
            m_fnCommand(command);
        else
            m_colorBar.OnContextCommand(command);
    };
    AttachROIMenu();
    UpdateLayout();

    PostLinkEvent(LiveLinkEvent::Open);
    return true;
}

bool CCameraViewDlg::WaitAllClosed(std::uint32_t boundMs) {
    return CloseAllScreens(boundMs);
}

// ---- workers ------------------------------------------------------------------------------

void CCameraViewDlg::StartWatchDog() {
    if (!m_thWatchDog.IsRunning()) {
        // Reset before the thread runs, so a break set right after the start is never lost.
        m_hEvtWatchEnded.reset();
        m_hEvtWatchBreak.reset();
        m_thWatchDog.Run(this, &CCameraViewDlg::WatchDogThread);
    }
}

void CCameraViewDlg::StartConnector(std::uint32_t attempt) {
    if (m_thConnect.IsRunning())
        return;
    // Reset here as well as in the connector, so whoever waits for the start event next waits
    // for this connection and not for the one before.
    m_manager.ResetScreenStartEvt(m_nScreenIdx);
    m_thConnect.Run(this, &CCameraViewDlg::CameraConnectThread, reinterpret_cast<void*>(std::uintptr_t(attempt)));
}

void CCameraViewDlg::StartAnimation() {
    if (m_bDestroying.load())
        return;
    if (!m_thDotMove.IsRunning()) {
        // Reset before the thread runs, so a stop set right after the start is never lost.
        m_hEvtDotStop.reset();
        m_hEvtDotEnded.reset();
        m_thDotMove.Run(this, &CCameraViewDlg::DotMoveThread);
    }
}

void CCameraViewDlg::StopAnimationAndWait() {
    if (m_thDotMove.IsRunning()) {
        m_hEvtDotStop.set();
        m_hEvtDotEnded.wait();
    }
}

void CCameraViewDlg::StopWatchDogAndWait() {
    if (m_thWatchDog.IsRunning()) {
        m_hEvtWatchBreak.set();
        m_hEvtWatchEnded.wait();
        // Until its thread has returned the watchdog counts as running, and a start right after this
        // one (the Reconnect button's) would be skipped.
        m_thWatchDog.Wait(platform::kInfinite);
    }
}

int CCameraViewDlg::WatchDogThread() {
    // The watchdog is the connection's clock: it posts a tick to the strand at the pace the table set
    // and does nothing else. A connection's end wakes it, so the next tick comes a whole pace later.
    const char* fn = "CCameraViewDlg::WatchDogThread";
    m_dwLastFrameTick = TickCount();
    PostLinkEvent(LiveLinkEvent::Tick);
    for (;;) {
        const int which =
            platform::Event::waitAny({&m_hEvtWatchBreak, &m_hEvtConnectDone, &m_hEvtWatchPace}, m_nWatchWait.load());
        if (which == 0) {
            DebugTrace("[ %d ] [ %s ] WatchThread Break Signal!.", m_nScreenIdx, fn);
            DebugTrace("[ %d ] [ %s ] Close Thread.", m_nScreenIdx, fn);
            m_hEvtWatchEnded.set();
            return 1;
        }
        if (which == 1)
            DebugTrace("[ %d ] [ %s ] WatchThread[1] Signal.", m_nScreenIdx, fn);
        else if (which != 2)
            PostLinkEvent(LiveLinkEvent::Tick);
    }
}

int CCameraViewDlg::CameraConnectThread(void* attemptArg) {
    // Connects and sets up what runs on a connection; the state that follows is the table's, told
    // with the attempt's number.
    const char* fn = "CCameraViewDlg::CameraConnectThread";
    const auto attempt = std::uint32_t(reinterpret_cast<std::uintptr_t>(attemptArg));
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, fn);
    if (!m_camera.m_endedEvent.isSet()) {
        DebugTrace("[ %d ] [ %s ] StreamThread is Run. Close Wait", m_nScreenIdx, fn);
        m_camera.m_endedEvent.wait();
        DebugTrace("[ %d ] [ %s ] StreamThread is Close OK. Connect Start", m_nScreenIdx, fn);
    }
    m_manager.ResetScreenStartEvt(m_nScreenIdx);
    // Alarms added while the camera was lost run on records the connection replaces.
    m_alarm.Clear();

    const bool ok = m_camera.Connect(m_nHistogramBins, CameraAddress(), m_spCameraInfo->nPort) != 0;
    if (ok) {
        m_nImageWidth = m_camera.ImageWidth();
        m_nImageHeight = m_camera.ImageHeight();
        InitializeOutput();
        m_alarm.Init(m_nScreenIdx, m_pAlarmHost.get());
        m_roi.StartThread();
    }
    RequestRepaint();
    PostLinkEvent(ok ? LiveLinkEvent::Connected : LiveLinkEvent::ConnectFailed, attempt);
    m_hEvtConnectDone.set();
    m_manager.SetScreenStartEvt(m_nScreenIdx);
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, fn);
    return 1;
}

int CCameraViewDlg::DotMoveThread() {
    const char* fn = "CCameraViewDlg::DotMoveThread";
    m_bDotPlace = true; // the paint places the square at the client centre
    while (!m_hEvtDotStop.wait(40))
        RequestRepaint();
    m_hEvtDotEnded.set();
    DebugTrace("[ %d ] [ %s ] DotMoveThread Close.", m_nScreenIdx, fn);
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, fn);
    RequestRepaint();
    return 1;
}

// ---- the connection's table ---------------------------------------------------------------

void CCameraViewDlg::PostLinkEvent(LiveLinkEvent event, std::uint32_t attempt) {
    switch (event) {
    // Ticks fold: one waits on the strand however long a step before it takes.
    case LiveLinkEvent::Tick:
        if (!m_bTickQueued.exchange(true))
            m_strand.Post([this] {
                m_bTickQueued = false;
                RunLink(LiveLinkEvent::Tick);
            });
        break;
    case LiveLinkEvent::Connected:
    case LiveLinkEvent::ConnectFailed:
        m_strand.Post([this, event, attempt] {
            // The connector posts this as its last step: once it has returned, a new try may start.
            m_thConnect.Wait(platform::kInfinite);
            RunLink(event, attempt);
        });
        break;
    default: m_strand.Post([this, event] { RunLink(event); }); break;
    }
}

void CCameraViewDlg::RunLink(LiveLinkEvent event, std::uint32_t attempt) {
    if (!m_bDestroying.load())
        m_link.Run(event, attempt);
}

bool CCameraViewDlg::CameraConnected() {
    return m_camera.IsConnected();
}

bool CCameraViewDlg::CameraLive() {
    return m_camera.IsConnected() && m_camera.IsStreaming();
}

bool CCameraViewDlg::FrameSilence() {
    // The last frame's tick is read before the clock: a frame noted between the two would otherwise
    // be later than "now", and the unsigned silence would wrap to a false one.
    const std::uint32_t lastFrame = m_dwLastFrameTick.load();
    const std::uint32_t clock = m_services.silenceClock ? m_services.silenceClock() : TickCount();
    return clock - lastFrame > m_services.watchdogMs;
}

bool CCameraViewDlg::LossRetries() {
    return LossSettingRetries();
}

bool CCameraViewDlg::FramesRefused() {
    return LossRefusesFrames();
}

bool CCameraViewDlg::HasFrames() {
    return m_camera.FramesSinceConnect() != 0;
}

std::uint32_t CCameraViewDlg::SlowPaceMs() {
    return m_services.slowRetryMs;
}

bool CCameraViewDlg::ConnectorRunning() {
    return m_thConnect.IsRunning() != 0;
}

bool CCameraViewDlg::WatchDogEnding() {
    return m_hEvtWatchBreak.isSet();
}

void CCameraViewDlg::WaitConnector() {
    m_thConnect.Wait(platform::kInfinite);
}

void CCameraViewDlg::Repost(LiveLinkEvent event) {
    PostLinkEvent(event);
}

void CCameraViewDlg::LeavePictureOnGui(bool dialogs, bool lost) {
    platform::ui::PostToGui([h = platform::ui::WindowHandle(m_inbox), this, dialogs, lost] {
        if (!h.lock())
            return;
        // An earlier reconnection's success notice goes with the new loss.
        if (lost) {
            m_pNotices->RemoveKey(QLatin1String(kReconnectNoticeKey));
            m_roi.EndDrawing();
        }
        if (m_bPanelsShown)
            SetPanelsShown(false);
        m_levelSpan.Show(0);
        if (dialogs)
            CloseAlarmList();
        RequestRepaint();
    });
}

void CCameraViewDlg::CloseChildWindows(bool dialogs) {
    m_scene.CloseChartsOffGui();
    // Only a viewer open now goes: one opened later is the user's new one.
    if (dialogs && HasStatisticView())
        CloseStatisticViewOnStrand();
}

void CCameraViewDlg::RestartSilenceClock() {
    m_dwLastFrameTick = TickCount();
}

void CCameraViewDlg::WantFrame() {
    m_bFrameWanted = true;
}

void CCameraViewDlg::EndLostStream(bool refused) {
    EndStreamWork(m_services.settleMs, StreamEnd::Lost);
    if (refused)
        DebugTrace("[ %d ] [ %s ] Frames Refused. [ ErrCode : %d ]", m_nScreenIdx, "CCameraViewDlg::EndLostStream",
                   m_camera.LastStreamError());
}

void CCameraViewDlg::AnnounceAutoTry(int tries) {
    DebugTrace("[ %d ] [ %s ] AutoReconnect Try. [ %d / %d ]", m_nScreenIdx, "CCameraViewDlg::AnnounceAutoTry", tries,
               kMaxTries);
    RequestRepaint();
    StartAnimation();
}

void CCameraViewDlg::AnnounceSlowTry() {
    DebugTrace("[ %d ] [ %s ] Reconnect Try. [ every %u ms ]", m_nScreenIdx, "CCameraViewDlg::AnnounceSlowTry",
               unsigned(m_services.slowRetryMs));
}

void CCameraViewDlg::StopAnimation() {
    m_hEvtDotStop.set();
}

void CCameraViewDlg::SetWatchPace(std::uint32_t ms) {
    m_nWatchWait = ms != 0 ? ms : m_services.watchdogMs;
    // The watchdog takes the new pace now, not after the one it is waiting out.
    m_hEvtWatchPace.set();
}

void CCameraViewDlg::EndWatchDog() {
    m_hEvtWatchBreak.set();
}

void CCameraViewDlg::CloseCamera(const std::function<void()>& closed) {
    m_thConnect.Wait(platform::kInfinite);
    EndSessionOnStrand(m_services.settleMs, std::chrono::steady_clock::now() + kCloseBound, [this, &closed] {
        StopWatchDogAndWait();
        DebugTrace("[ %d ] Waiting for WatchDog Close()", m_nScreenIdx);
        closed();
    });
}

void CCameraViewDlg::Repaint() {
    RequestRepaint();
}

void CCameraViewDlg::TellReconnected() {
    // Told on the GUI thread: the notice list and the screen belong to it.
    platform::ui::PostToGui([h = platform::ui::WindowHandle(m_inbox), this] {
        if (!h.lock())
            return;
        AddNotice(QStringLiteral("Reconnect Success."), 10000, 0xDA995C, NoticeKind::Information,
                  QLatin1String(kReconnectNoticeKey));
        DebugTrace("[ %d ] [ %s ] Reconnect Success.", m_nScreenIdx, "CCameraViewDlg::TellReconnected");
    });
}

bool CCameraViewDlg::LossRefusesFrames() const {
    return m_camera.FramesSinceConnect() == 0 && CCameraDataInfo::IsFrameSizeError(m_camera.LastStreamError());
}

bool CCameraViewDlg::LossSettingRetries() const {
    const int tries = m_services.reconnectTry >= 0 ? m_services.reconnectTry : CConfigIni::GetInstance().RECONNECT_TRY;
    return tries != 0;
}

// ---- lifecycle ----------------------------------------------------------------------------

bool CCameraViewDlg::ViewZoomed() const {
    return m_manager.GetZoomImage(m_nScreenIdx) != 0;
}

void CCameraViewDlg::RunMenuCommand(int command) {
    if (m_fnCommand)
        m_fnCommand(command);
}

void CCameraViewDlg::OnDestroyOnStrand(Deadline deadline) {
    const char* fn = "CCameraViewDlg::OnDestroy";
    StopAnimationAndWait();
    if (m_thWatchDog.IsRunning()) {
        m_hEvtWatchBreak.set();
        m_hEvtWatchEnded.wait();
        DebugTrace("[ %d ] [ %s ] Waiting for WatchDog Close()", m_nScreenIdx, fn);
    }
    StopAnimationAndWait(); // one the watchdog may have started meanwhile
    DebugTrace("[ %d ] [ %s ] WaitForObj - ScreenStartEvt[ %d ]", m_nScreenIdx, fn, m_nScreenIdx);
    m_thConnect.Wait(platform::kInfinite);
    DebugTrace("[ %d ] [ %s ] ScreenStartEvt OK Signal.", m_nScreenIdx, fn);
    // The pause after the alarms only where a camera ran.
    const LiveScreenState state = m_link.State();
    const bool ran =
        state == LiveScreenState::NoFrames || state == LiveScreenState::Streaming || !m_camera.m_endedEvent.isSet();
    EndSessionOnStrand(ran ? m_services.settleMs : 0, deadline, [this] {
        CloseStatisticViewOnStrand();
        m_camera.Detach(this);
    });
    PostNcDestroy();
}

void CCameraViewDlg::PostNcDestroy() {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CCameraViewDlg::PostNcDestroy");
    // The deletion is queued before the close event lets the group pane go on.
    FinishDestroySteps();
    if (m_spOption)
        m_manager.SetScreenCloseEvt(*m_spOption);
    else
        m_manager.SetScreenCloseEvt(m_nScreenIdx);
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CCameraViewDlg::PostNcDestroy");
}

void CCameraViewDlg::UnMaximise() {
    if (!m_pOption)
        return;
    m_pOption->m_bEnlarged = 0;
    m_manager.m_nEnlargedScreen = -1;
    m_captionButtons.SetFullScreenButtonImages(false, 7);
}

void CCameraViewDlg::MenuBtnFullScreen() {
    const char* fn = "CCameraViewDlg::MenuBtnFullScreen";
    if (!m_pOption)
        return;
    if (m_pOption->m_bEnlarged.load()) {
        DebugTrace("[ %d ] [ %s ] Full : False", m_nScreenIdx, fn);
        UnMaximise();
    } else {
        DebugTrace("[ %d ] [ %s ] Full : TRUE", m_nScreenIdx, fn);
        m_pOption->m_bEnlarged = 1;
        m_manager.m_nEnlargedScreen = m_nScreenIdx;
    }
    m_captionButtons.SetFullScreenButtonImages(m_pOption->m_bEnlarged.load() != 0, 7);
    m_manager.ArrangeScreens();
    m_manager.ShowScreens();
}

void CCameraViewDlg::MenuBtnClose() {
    DebugTrace("[ %d ] [ %s ] Close.", m_nScreenIdx, "CCameraViewDlg::MenuBtnClose");
    if (!m_camera.IsConnected() || m_bDestroying.load())
        return;
    CloseAlarmList();
    if (m_pOption && m_pOption->m_bEnlarged.load()) {
        UnMaximise();
        m_manager.ArrangeScreens();
        m_manager.ShowScreens();
    }
    PostLinkEvent(LiveLinkEvent::Close);
}

void CCameraViewDlg::StartManualReconnect() {
    if (m_bDestroying.load())
        return;
    DebugTrace("[ %d ] Camera Reconnect Try.", m_nScreenIdx);
    PostLinkEvent(LiveLinkEvent::Reconnect);
}

// ---- notifications ------------------------------------------------------------------------

void CCameraViewDlg::Update(CSubject*, int code, WPARAM wParam, LPARAM lParam) {
    // Runs on the stream or connector thread under the camera's subject lock: copy, flip, post.
    m_dwLastFrameTick = TickCount();
    switch (code) {
    case CCameraDataInfo::kFrame:
        // The table asked for the next frame (after a silence, after a reconnection).
        if (m_bFrameWanted.load(std::memory_order_relaxed) && m_bFrameWanted.exchange(false))
            PostLinkEvent(LiveLinkEvent::Frame);
        Notify(0, 0, 0);
        if (m_output.HasWork())
            m_output.StartOutputWork();
        break;
    case CCameraDataInfo::kCameraLost: PostLinkEvent(LiveLinkEvent::Lost); break;
    case CCameraDataInfo::kPaletteSet: m_scene.MarkBrushDirty(); break;
    case CCameraDataInfo::kSettingRefused: {
        const auto setting = std::uint16_t(wParam);
        platform::ui::PostToGui([h = platform::ui::WindowHandle(m_inbox), this, setting] {
            if (h.lock())
                OnSettingRefused(setting);
        });
        break;
    }
    case CCameraDataInfo::kStartDone: {
        platform::ui::WindowHandle h = m_inbox;
        const QSize image{int(wParam), int(lParam)};
        platform::ui::PostToGui([h, this, image] {
            if (h.lock())
                AfterStartComplete(image);
        });
        break;
    }
    default: break;
    }
    RequestRepaint();
}

void CCameraViewDlg::AfterStartComplete(QSize image) {
    if (m_pOption) {
        m_pOption->m_nImageWidth = image.width();
        m_pOption->m_nImageHeight = image.height();
        // The group's information shows the camera as it answered, not as it was announced.
        const CCameraDataInfo::ConnectedCamera connected = m_camera.Connected();
        m_manager.GroupStore().CameraConnected(m_pOption->m_strCameraID.toStdString(), connected.model, connected.port);
    }
    UpdateLayout();
    LoadIsotherms();
}

LRESULT CCameraViewDlg::OnScreenNotify(WPARAM wParam, LPARAM lParam) {
    if (wParam != 4)
        return CScreenDlgBase::OnScreenNotify(wParam, lParam);
    // The group pane's ping of the camera.
    m_nPingState = int(lParam);
    m_spCameraInfo->nReachable = int(lParam);
    update();
    return 0;
}

int CCameraViewDlg::PingState() const {
    return m_nPingState.load();
}

void CCameraViewDlg::LoadIsotherms() {
    if (!m_pOption)
        return;
    CDBManager& db = m_services.db ? *m_services.db : CDBManager::GetInstance();
    const std::vector<SqlValue> keys{m_pOption->m_strGroupID.toStdString(), m_pOption->m_strCameraID.toStdString()};
    CSqlite3QueryPtr rows =
        db.SelectQuery(SqlStatement("SELECT * FROM ISOTHERM_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ?", keys));
    if (!rows || !rows->GetStatement())
        return;
    for (bool more = rows->HasRow(); more; more = rows->Next()) {
        _isotherm_info_ iso;
        iso.m_nIndex = DbTextToInt(rows->GetField("ISO_INDEX"));
        iso.m_color = std::uint32_t(DbTextToInt(rows->GetField("ISO_COLOR")));
        iso.m_nTrackBy = DbTextToInt(rows->GetField("ISO_TRACKBY"));
        iso.m_nType = DbTextToInt(rows->GetField("ISO_TYPE"));
        iso.m_fLowTemp = float(DbTextToReal(rows->GetField("ISO_MIN_TEMP")));
        iso.m_fHighTemp = float(DbTextToReal(rows->GetField("ISO_MAX_TEMP")));
        iso.m_nLowGrey = DbTextToInt(rows->GetField("ISO_MIN_VAL"));
        iso.m_nHighGrey = DbTextToInt(rows->GetField("ISO_MAX_VAL"));
        iso.m_bEnable = 1;
        m_colorBar.AddIsotherm(iso);
    }
}

void CCameraViewDlg::InitializeOutput() {
    BindOutput(QString::fromStdString(m_spCameraInfo->strIP), QString::fromStdString(m_spCameraInfo->strAlias),
               m_bDarkTheme != 0);
}

bool CCameraViewDlg::InitOutput(_output_data_info_* job) {
    if (!job)
        return false;
    const _environment_info_ env = m_pOption ? m_pOption->GetEnvInfo() : _environment_info_();
    if (!IsOutputNamedByUser(job->m_nKind, m_pOption && env.m_bAutomaticFileName))
        return m_output.AddOutput(job);

    // One file dialog per screen: a second request while one is open is refused.
    if (m_bFileDialog.exchange(true))
        return false;
    auto request = std::make_unique<_file_dialog_info_>();
    request->kind = 3;
    request->open = false;
    request->owner = this;
    const OutputSaveDialog dialog = OutputSaveDialogOf(job->m_nKind);
    request->defaultName = dialog.defaultName;
    request->filter = dialog.filter;
    request->folder = m_pOption ? QString(env.m_strOutputPath).replace("\\\\", "\\") : QString();
    request->job = job;
    DebugTrace("[ %d ] [ %s ] Output ManualName FileDlgThread", m_nScreenIdx, "CCameraViewDlg::InitOutput");
    FileDialogThread(request.release());
    return true;
}

int CCameraViewDlg::FileDialogThread(void* arg) {
    // The dialog runs window-modal on the GUI thread (the stream keeps running); the request
    // is finished when the user has chosen.
    std::shared_ptr<_file_dialog_info_> request(static_cast<_file_dialog_info_*>(arg));
    QString folder = request->folder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = CUtilManager::GetExePath(false);
    CScreenOutputCommands::OpenFileDialog(
        this, folder, request->filter, request->defaultName, request->open, [this, request](const QString& path) {
            m_bFileDialog = false;
            if (path.isEmpty())
                return; // the request frees its job
            const QFileInfo info(path);
            if (request->kind <= 2) {
                OnROIFileChosen(cmd::RoiFileFirst + int(request->kind), info.absoluteFilePath());
                return;
            }
            if (request->kind == 3 && request->job) {
                _output_data_info_* job = request->job;
                SetOutputManualName(*job, info.absoluteFilePath());
                if (m_output.AddOutput(job))
                    request->job = nullptr;
            } else if (request->kind == 4) {
                OnRawFileChosen(info.absoluteFilePath());
            }
        });
    return 1;
}

bool CCameraViewDlg::StartRawFileDialog(const QString& folder) {
    if (m_bFileDialog.exchange(true))
        return false;
    auto request = std::make_unique<_file_dialog_info_>();
    request->kind = 4;
    request->open = false;
    request->owner = this;
    request->defaultName = QStringLiteral(".tsq");
    request->filter = QStringLiteral("All Files (*.*)|*.*|RAW Image File (*.tsq)|*.tsq||");
    request->folder = folder;
    DebugTrace("[ %d ] [ %s ] Output ManualName FileDlgThread", m_nScreenIdx, "CCameraViewDlg::OnRecordingStartRAW");
    FileDialogThread(request.release());
    return true;
}

// ---- the screen hosts ---------------------------------------------------------------------

void InstallLiveScreens(
    const LiveScreenServices& services,
    std::function<QWidget*(int, const QString&, const platform::ui::WindowHandle&, _scr_option_info_*)> player) {
    CUICameraThread::SetScreenFactories(
        [services](int index, const platform::ui::WindowHandle& owner, _camera_info_* camera,
                   const std::shared_ptr<_scr_option_info_>& option) -> QWidget* {
            auto* screen = new CCameraViewDlg(index, owner, camera, option, services);
            CConfigMan& manager = services.manager ? *services.manager : CConfigMan::GetInstance();
            manager.OwnByMainWindow(screen);
            manager.PlaceNewScreen(screen, index);
            screen->OnInitDialog();
            return screen;
        },
        [player = std::move(player),
         manager = services.manager](int index, const QString& path, const platform::ui::WindowHandle& owner,
                                     const std::shared_ptr<_scr_option_info_>& option) -> QWidget* {
            QWidget* screen = player ? player(index, path, owner, option.get()) : nullptr;
            // The player's record goes with its window.
            if (screen) {
                CConfigMan& screens = manager ? *manager : CConfigMan::GetInstance();
                screens.OwnByMainWindow(screen);
                screens.PlacePlayer(screen, index);
                QObject::connect(screen, &QObject::destroyed, [keep = option] {});
            }
            return screen;
        });
}

void PostScreenPing(CConfigMan& manager, int screenIdx, int state) {
    _scr_option_info_* option = manager.GetOption(screenIdx);
    if (auto* screen = option ? qobject_cast<CCameraViewDlg*>(option->m_pScreenWnd) : nullptr)
        platform::ui::PostMessage(screen->Handle(), CCameraViewDlg::kMsgScreenNotify, 4, LPARAM(state));
}

bool CCameraViewDlg::OnROICommand(int command) {
    if (command == cmd::RoiProperties || command == cmd::PolygonProperties) {
        const int slot = m_roi.GetHoverROI();
        if (slot >= 0 && CUtilManager::GetInstance().HasResourceDLL()) {
            CROIPropertiesDlg dlg(m_nScreenIdx, &m_roi, this);
            // The dialog knows whether it stored a rename: a reconnect while it was open may have
            // reloaded the ROI it found again at this slot.
            if (dlg.exec() == QDialog::Accepted && dlg.NameStored()) {
                m_roi.WriteRecord(slot, [](_roi_stats_info_& roi) { roi.m_bNameChanged = 0; });
                Notify(3, WPARAM(slot), 0);
                m_roi.NotifyChartWindows(slot);
            }
        }
        m_roi.CloseMenu();
        update();
        return true;
    }
    if (command == cmd::TemperatureCorrection || command == cmd::TemperatureFilter) {
        OnMeasureDialog(command);
        return true;
    }
    if (command >= cmd::RoiToolFirst && command <= cmd::RoiToolLast) {
        if (!m_roi.BeginAddMode(command - cmd::RoiToolFirst)) {
            const QString text = CUtilManager::GetInstance().LoadLangString(50040);
            QMessageBox::warning(this, m_pOption ? m_pOption->m_strTitle : QString(), text);
        }
        return true;
    }
    if (command >= cmd::RoiFileFirst && command <= cmd::RoiFileLast) {
        if (m_bFileDialog)
            return true;
        // A load replaces the user's ROIs: alarms and ROI records on them go too, once the user agrees.
        if (command == cmd::RoiLoad && !ROIUse().Confirm(ROIUse().UserROIs(), this, Title()))
            return true;
        if (m_bFileDialog.exchange(true))
            return true;
        auto request = std::make_unique<_file_dialog_info_>();
        request->kind = std::uint32_t(command - cmd::RoiFileFirst);
        request->open = command != cmd::RoiSave;
        request->owner = this;
        request->defaultName = QStringLiteral("*.roi");
        request->filter = QStringLiteral("All Files (*.*)|*.*|ROI File (*.roi)|*.roi||");
        request->folder = m_pOption ? m_pOption->GetEnvInfo().m_strOutputROIFilePath : QString();
        FileDialogThread(request.release());
        return true;
    }
    if (command == cmd::RoiDelete || command == cmd::PolygonDelete) {
        DeleteChosenROIs(Title(), true);
        return true;
    }
    return false;
}

void CCameraViewDlg::OnROIFileChosen(int command, const QString& path) {
    const std::filesystem::path file(path.toStdString());
    // The folder is kept (and stored) only for a file that was written or loaded.
    const auto keepFolder = [&] { m_manager.SetOutputROIFilePath(m_nScreenIdx, QFileInfo(path).absolutePath()); };
    if (command == cmd::RoiSave) {
        // Written beside and renamed over: a failed save leaves the user's old file as it was.
        if (std::string why; m_roi.SaveROIFile(file, &why))
            keepFolder();
        else
            QMessageBox::warning(this, m_pOption ? m_pOption->m_strTitle : QString(), QString::fromStdString(why));
        return;
    }
    // The file is read whole first: one that must be refused leaves the ROIs and their rows as they were.
    std::string why;
    int result = m_roi.ReadROIFile(file, command == cmd::RoiLoad, nullptr, &why);
    if (result == CVantorROI::kROIFileLoaded) {
        if (command == cmd::RoiLoad)
            ReleaseUserROIs(true);
        result = m_roi.LoadROIFile(file, &why);
    }
    const QString title = m_pOption ? m_pOption->m_strTitle : QString();
    if (result == CVantorROI::kROIFileTooMany)
        QMessageBox::warning(this, title, CUtilManager::GetInstance().LoadLangString(50041));
    else if (result == CVantorROI::kROIFileNoROI)
        QMessageBox::warning(this, title, QString::fromStdString(why));
    else
        keepFolder();
    update();
}
