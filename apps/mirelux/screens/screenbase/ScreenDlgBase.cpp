#include "screens/screenbase/ScreenDlgBase.h"

#include "analysis/charts/StatisticsViewerDlg.h"
#include "analysis/dialogs/TempCorrectionDlg.h"
#include "analysis/dialogs/TempFilterDlg.h"

#include "common/DebugTrace.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/freespace/NotifyList.h"
#include "framework/util/UtilManager.h"
#include "platform/ui/WindowSystemWatch.h"
#include "resources/abi/CommandIds.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::WPARAM;

namespace {

// The screens that exist, live and player (GUI thread only).
std::vector<CScreenDlgBase*>& AllScreens() {
    static std::vector<CScreenDlgBase*> screens;
    return screens;
}

// A developer switch's stall before each screen's close steps (SetCloseStallMs).
std::atomic<std::uint32_t> g_closeStallMs{0};

} // namespace

CScreenDlgBase::CScreenDlgBase(FrameSource source, int screenIdx, std::shared_ptr<_scr_option_info_> keep,
                               _scr_option_info_* option, CConfigMan& manager, CDBManager* db, CIspApi* isp)
    : QWidget(nullptr), m_spOption(std::move(keep)), m_pOption(m_spOption ? m_spOption.get() : option),
      m_manager(manager), m_db(db), m_nScreenIdx(screenIdx), m_camera(source, screenIdx, m_pOption, isp),
      m_output(screenIdx, source), m_scene(m_camera, screenIdx, m_pOption), m_alarm(-1),
      m_strand(FormatString("[ %d ] Lifecycle", screenIdx)) {
    setAttribute(Qt::WA_OpaquePaintEvent, true); // nothing is erased
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setWindowFlag(Qt::FramelessWindowHint, true);
    m_camera.SetErrorTexts([](int code) { return CUtilManager::GetSDKErrorText(code).toStdString(); });
    m_camera.SetSelectionSource([this] { return m_scene.ROI().GetSelectedROI(); });
    // The option record owns the screen's notice list; a screen without a record keeps its own.
    if (m_pOption && m_pOption->m_pNotifyList) {
        m_pNotices = m_pOption->m_pNotifyList;
    } else {
        m_pOwnNotices = std::make_unique<CNotifyList>();
        m_pNotices = m_pOwnNotices.get();
    }

    AllScreens().push_back(this);
    m_inboxOwner = std::make_shared<platform::ui::MessageInbox>();
    m_inbox = m_inboxOwner;
    m_inboxOwner->onValue<QPointer<QWidget>>(
        kMsgDialogCloseNotify,
        [this](const QPointer<QWidget>& window, LPARAM kind) { OnDialogCloseNotify(window, kind); });
    m_inboxOwner->on(kMsgScreenNotify, [this](WPARAM w, LPARAM l) { return OnScreenNotify(w, l); });
    m_inboxOwner->on(kMsgStatisticViewNotify, [this](WPARAM w, LPARAM l) { return OnStatisticViewNotify(w, l); });
    m_inboxOwner->onValue<AlarmSoundRequest>(kMsgAlarmSound, [this](const AlarmSoundRequest& request, LPARAM play) {
        m_sounds.OnAlarmSound(request, play != 0, m_inbox);
    });
    m_inboxOwner->on(platform::ui::kMmMciNotify,
                     [this](WPARAM w, LPARAM l) { return m_sounds.OnMciNotify(w, l, m_inbox); });

    CVantorROI& roi = m_scene.ROI();
    m_pOutputSource = std::make_unique<CameraOutputSource>(m_camera, m_pOption, &m_scene.ColorBar(), &roi, this);
    CScreenOutputCommands::Parts outputParts;
    outputParts.screenIdx = screenIdx;
    outputParts.output = &m_output;
    outputParts.roi = &roi;
    outputParts.colorBar = &m_scene.ColorBar();
    outputParts.imageSize = [this] { return QSize(m_nImageWidth.load(), m_nImageHeight.load()); };
    outputParts.initOutput = [this](_output_data_info_* job) { return InitOutput(job); };
    m_pOutputCommands = std::make_unique<CScreenOutputCommands>(std::move(outputParts));
}

CScreenDlgBase::~CScreenDlgBase() {
    std::erase(AllScreens(), this);
}

int CScreenDlgBase::ScreenCount() {
    return int(AllScreens().size());
}

void CScreenDlgBase::SetCloseStallMs(std::uint32_t ms) {
    g_closeStallMs = ms;
}

bool CScreenDlgBase::CloseAllScreens(std::chrono::steady_clock::time_point deadline) {
    const char* fn = "CScreenDlgBase::CloseAllScreens";
    using Clock = std::chrono::steady_clock;
    for (CScreenDlgBase* screen : std::vector<CScreenDlgBase*>(AllScreens())) {
        if (screen->m_bDestroying.load())
            continue;
        // The chart windows read the screen's camera data and their hosts end on this thread: they go
        // before the screen's close steps, which would otherwise wait for them.
        screen->EndChartWindowsOnGui();
        screen->CloseBy(deadline);
    }
    // The queue runs below, and what a worker posted may open a box or menu with a loop of its own,
    // which would hold this wait past its deadline: from the deadline on, every such loop ends as its
    // Cancel (the timer runs inside the box's loop too), again until the wait has returned.
    QTimer endLoops;
    QObject::connect(&endLoops, &QTimer::timeout, [&endLoops, fn] {
        endLoops.setInterval(50);
        bool ended = false;
        for (int guard = 0; guard < 32 && QApplication::activePopupWidget(); ++guard, ended = true)
            QApplication::activePopupWidget()->close();
        if (QApplication::activeModalWidget()) {
            ended = true;
            platform::ui::WindowSystemWatch::EndModalsInFront(nullptr);
        }
        if (ended)
            DebugTrace("[E] >> [ %s ] A box opened while the screens closed was ended at the exit's deadline.", fn);
    });
    const auto msLeft = [deadline] {
        return std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    };
    endLoops.start(int(std::min<long long>(msLeft(), INT32_MAX)));
    while (!AllScreens().empty()) {
        if (Clock::now() >= deadline) {
            DebugTrace("[E] >> [ %s ] %d screen(s) did not close within the exit's deadline.", fn,
                       int(AllScreens().size()));
            // Not deleted with the frame: its destructor would wait for the steps still running.
            for (CScreenDlgBase* screen : AllScreens())
                if (screen->parentWidget())
                    screen->setParent(nullptr, screen->windowFlags());
            return false;
        }
        platform::ui::DrainPosted();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Its screen gone, a finish left waiting for a drive still runs and uses the program's objects.
    if (const int left = AviRecorder::FinishesLeftRunning(); left > 0) {
        DebugTrace("[E] >> [ %s ] %d movie finish(es) still wait for their drive.", fn, left);
        return false;
    }
    return true;
}

void CScreenDlgBase::MakeRecorders(CameraRecorders::Hooks hooks) {
    hooks.notify = [this](const RecordNotice& notice) {
        AddNotice(QString::fromStdString(notice.text), std::uint32_t(notice.lifetimeMs), notice.colour,
                  notice.success ? NoticeKind::Information : NoticeKind::Warning, QString::fromStdString(notice.key),
                  QString::fromStdString(notice.path));
    };
    m_recorders = std::make_unique<CameraRecorders>(m_camera, std::move(hooks));
}

void CScreenDlgBase::MakeAlarmHost(const std::string& cameraAddress, const std::string& cameraAlias) {
    CameraAlarmHost::Parts alarmParts;
    alarmParts.screenIdx = m_nScreenIdx;
    alarmParts.camera = &m_camera;
    alarmParts.roi = &m_scene.ROI();
    alarmParts.output = &m_output;
    alarmParts.raw = &m_recorders->Raw();
    alarmParts.stopAvi = [this] { m_recorders->Avi().StopAVIRecord(); };
    alarmParts.config = &m_manager;
    alarmParts.db = m_db;
    alarmParts.option = m_pOption;
    alarmParts.view = this;
    alarmParts.viewInbox = m_inbox;
    alarmParts.cameraAddress = cameraAddress;
    alarmParts.cameraAlias = cameraAlias;
    m_pAlarmHost = std::make_unique<CameraAlarmHost>(std::move(alarmParts));
}

void CScreenDlgBase::InitScene(QRect navigator, QRect levelSpan) {
    CScreenScene::Setup scene;
    scene.owner = this;
    scene.ownerHandle = m_inbox;
    scene.manager = &m_manager;
    scene.db = m_db;
    scene.navigator = navigator;
    scene.levelSpan = levelSpan;
    scene.histogramBins = 256;
    scene.otherClosed = [this](QWidget* window, LPARAM kind) {
        if (kind == CAlarmScheduleEnvironmentDlg::kCloseKind && window == m_alarmListDlg.data())
            CloseAlarmList();
    };
    m_scene.Initialize(scene);
}

void CScreenDlgBase::AttachCaptionMenus() {
    for (const auto& button : m_captionButtons.Buttons())
        if (button && button->m_bHasMenu)
            m_commands.Attach(button->GetPopupMenu());
}

void CScreenDlgBase::AttachROIMenu() {
    CVantorROI& roi = m_scene.ROI();
    m_commands.Attach(roi.GetMenu());
    if (QMenu* menu = roi.GetMenu())
        for (QAction* sub : menu->actions())
            if (sub->menu())
                connect(sub->menu(), &QMenu::triggered, this, [this](QAction* action) {
                    m_scene.ROI().CloseMenu();
                    const int command = CCaptionImageButtons::CommandOf(action);
                    if (command > 0)
                        RunMenuCommand(command);
                });
}

void CScreenDlgBase::BindOutput(const QString& cameraAddress, const QString& cameraAlias, bool darkTheme) {
    m_output.Initialize(cameraAddress, cameraAlias, darkTheme ? 1 : 0, this, m_pOutputSource.get(),
                        CScreenOutputCommands::Services(m_manager, m_nScreenIdx, this, m_pOption, m_pNotices));
}

bool CScreenDlgBase::OnCommand(int id) {
    return m_commands.Run(id);
}

void CScreenDlgBase::resizeEvent(QResizeEvent* ev) {
    QWidget::resizeEvent(ev);
    m_captionButtons.Layout(width());
    UpdateLayout();
}

bool CScreenDlgBase::event(QEvent* ev) {
    const QEvent::Type type = ev->type();
    if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        KeepOriginTrue(*static_cast<const QMouseEvent*>(ev));
    // A button's menu or dialog may close with the pointer elsewhere: no move tells the row then.
    if ((type == QEvent::Leave || type == QEvent::WindowDeactivate) && m_captionButtons.ClearHover())
        update();
    return QWidget::event(ev);
}

void CScreenDlgBase::KeepOriginTrue(const QMouseEvent& ev) {
    if (!isWindow() || !isVisible())
        return;
    const QPoint offset = ev.globalPosition().toPoint() - mapToGlobal(ev.position().toPoint());
    if (offset.manhattanLength() <= 1) // rounding of scaled positions
        return;
    DebugTrace("[ %d ] [ %s::KeepOriginTrue ] Origin (%d, %d) is (%d, %d).", m_nScreenIdx, ClassName(),
               mapToGlobal(QPoint(0, 0)).x(), mapToGlobal(QPoint(0, 0)).y(), mapToGlobal(QPoint(0, 0)).x() + offset.x(),
               mapToGlobal(QPoint(0, 0)).y() + offset.y());
    move(pos() + offset);
}

void CScreenDlgBase::NoteCtrl(const QKeyEvent* ev) {
    m_bCtrlDown = ev->key() == Qt::Key_Control || (ev->modifiers() & Qt::ControlModifier) != 0;
}

void CScreenDlgBase::keyReleaseEvent(QKeyEvent* ev) {
    m_bCtrlDown = ev->key() != Qt::Key_Control && (ev->modifiers() & Qt::ControlModifier) != 0;
    QWidget::keyReleaseEvent(ev);
}

// ---- closing ------------------------------------------------------------------------------

void CScreenDlgBase::closeEvent(QCloseEvent* ev) {
    // The widget stays (hidden) until its strand has finished closing; then it deletes itself.
    ev->ignore();
    CloseBy(std::chrono::steady_clock::now() + kCloseBound);
}

void CScreenDlgBase::CloseBy(Deadline deadline) {
    if (m_bDestroying.exchange(true))
        return;
    OnClose(deadline);
}

void CScreenDlgBase::OnClose(Deadline deadline) {
    DebugTrace("[ %d ] [ %s::OnClose ] Start.", m_nScreenIdx, ClassName());
    if (const std::uint32_t stall = g_closeStallMs.load(); stall > 0)
        m_strand.Post([stall] { std::this_thread::sleep_for(std::chrono::milliseconds(stall)); });
    if (m_pOption && m_pOption->m_pScreenWnd == this)
        m_pOption->m_pScreenWnd = nullptr;
    // OnDestroy: the window goes at once; the waiting steps run on the strand.
    m_bDestroying = true;
    CloseAlarmList();
    hide();
    m_strand.Post([this, deadline] { OnDestroyOnStrand(deadline); });
    DebugTrace("[ %d ] [ %s::OnClose ] End.", m_nScreenIdx, ClassName());
}

void CScreenDlgBase::EndChartWindowsOnGui() {
    m_scene.EndChartsOnGui();
}

void CScreenDlgBase::RunCloseStepsOnDelete() {
    // Nothing posted from now on reaches this window: first, for the steps below run the GUI queue, where
    // a close already under way may have queued this screen's deletion.
    m_inboxOwner.reset();
    // The list is a child, but it must go while the alarm host it is registered with still exists.
    delete m_alarmListDlg.data();
    EndChartWindowsOnGui();
    // Deleted without closing (program end): the close steps run here, without the posts. A screen
    // whose close already posted them (its steps may still be running) does not post them twice.
    if (!m_bDestroying.exchange(true)) {
        if (m_pOption && m_pOption->m_pScreenWnd == this)
            m_pOption->m_pScreenWnd = nullptr;
        m_strand.Post(
            [this, deadline = std::chrono::steady_clock::now() + kCloseBound] { OnDestroyOnStrand(deadline); });
    }
    m_strand.Finish();
    // A step under way may wait for a chart host it took from the list before the GUI could; the
    // hosts end on this thread, so the queue runs while the strand finishes.
    while (!m_strand.WaitDone(5))
        platform::ui::DrainPosted();
    m_strand.Join();
    m_camera.Detach(this);
}

void CScreenDlgBase::FinishDestroySteps() {
    m_strand.Finish();
    // The deletion is queued before the screen's close is announced.
    if (!m_inbox.expired()) {
        platform::ui::WindowHandle h = m_inbox;
        CScreenDlgBase* self = this;
        platform::ui::PostToGui([h, self] {
            if (h.lock())
                delete self;
        });
    }
}

void CScreenDlgBase::EndStreamWork(std::uint32_t settleMs, StreamEnd end, Deadline closeBy) {
    // The alarms end before what they feed: once they are gone nothing starts a job, a recording or an
    // output switch, and the closed output jobs take none from an alarm that outlived its end's wait.
    m_alarm.Clear();
    if (settleMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    if (end == StreamEnd::Closed) {
        // The stream's stop and the camera's close still come: they get a share of what is left.
        using Clock = std::chrono::steady_clock;
        const Clock::duration left = std::max(Clock::duration::zero(), closeBy - Clock::now());
        const Deadline recordersBy = closeBy - std::min<Clock::duration>(std::chrono::seconds(1), left / 4);
        if (!m_recorders->OnScreenClose(recordersBy))
            DebugTrace("[E] >> [ %d ] [ %s ] A movie's finish did not end within the close's deadline.", m_nScreenIdx,
                       "CScreenDlgBase::EndStreamWork");
        m_camera.StreamStopThread();
    }
    m_scene.ROI().StopThread();
    m_output.Close();
}

void CScreenDlgBase::EndSessionOnStrand(std::uint32_t settleMs, Deadline closeBy,
                                        const std::function<void()>& beforeClose) {
    EndStreamWork(settleMs, StreamEnd::Closed, closeBy);
    m_scene.CloseChartsOffGui();
    if (beforeClose)
        beforeClose();
    m_camera.Close();
    m_pNotices->StopAll();
}

void CScreenDlgBase::RequestRepaint() {
    // One repaint pending however many frames ask; the workers that ask are stopped before the
    // widget goes.
    m_repaint.Request();
}

// ---- notices and messages -----------------------------------------------------------------

void CScreenDlgBase::AddNotice(const QString& text, std::uint32_t lifetimeMs, std::uint32_t colour, NoticeKind kind,
                               const QString& key, const QString& path) {
    if (!m_pOption || !m_manager.AddNotify(m_nScreenIdx, text, path, this, true, false, lifetimeMs, key, colour, kind))
        m_pNotices->AddNotify(0, m_nScreenIdx, text, path, this, true, false, lifetimeMs, key, colour, kind);
}

LRESULT CScreenDlgBase::OnScreenNotify(WPARAM wParam, LPARAM lParam) {
    switch (wParam) {
    case 0:
        if (m_pOption)
            m_pOption->m_nCursorZone = 0;
        UpdateCursor();
        break;
    // The ROI set's notice carries the slot, which the observers read from wParam.
    case 1:
    case 2: Notify(int(wParam), WPARAM(lParam), 0); break;
    default: break;
    }
    return 0;
}

void CScreenDlgBase::OnDialogCloseNotify(const QPointer<QWidget>& window, LPARAM kind) {
    const QByteArray fn = QByteArray(ClassName()) + "::OnDialogCloseNotify";
    m_scene.OnDialogClosed(window.data(), kind, fn.constData());
}

LRESULT CScreenDlgBase::OnStatisticViewNotify(WPARAM wParam, LPARAM lParam) {
    m_pOutputCommands->OnStatisticView(int(wParam), lParam != 0);
    return 0;
}

// ---- view ---------------------------------------------------------------------------------

bool CScreenDlgBase::IsPointInPanels(QPoint point) const {
    if (!m_bPanelsShown)
        return false;
    return m_rcLayout[CScreenScene::kRcCaption].contains(point) ||
           m_rcLayout[CScreenScene::kRcColorColumn].contains(point) ||
           m_rcLayout[CScreenScene::kRcBottomPanel].contains(point);
}

bool CScreenDlgBase::IsOnScreenControls(QPoint point) const {
    if (CaptionIconRect().contains(point))
        return true;
    if (m_bPanelsShown && m_rcLayout[CScreenScene::kRcCaption].contains(point))
        return true;
    return ViewZoomed() && m_scene.Render().IsNavigatorActive();
}

bool CScreenDlgBase::ControlsTakeMove(QPoint point) const {
    return m_scene.ROI().IsIdle() && IsOnScreenControls(point);
}

bool CScreenDlgBase::HandleHoldsPointer(QPoint point) const {
    return m_scene.ROI().IsVertexHit() && !ControlsTakeMove(point);
}

QPoint CScreenDlgBase::ImagePointOf(QPoint point) const {
    if (!m_pOption || m_pOption->m_fSx == 0 || m_pOption->m_fSy == 0)
        return point;
    const QPointF image = m_pOption->ViewToImage(QPointF(point), ViewZoomed());
    return QPoint(int(image.x()), int(image.y()));
}

void CScreenDlgBase::UpdateCursor() {
    const Qt::CursorShape shape = CScreenScene::CursorOfZone(m_pOption ? m_pOption->m_nCursorZone.load() : 0);
    if (cursor().shape() != shape)
        setCursor(shape);
}

// ---- tools --------------------------------------------------------------------------------

void CScreenDlgBase::MenuBtnAlarmSked() {
    if (m_pOption && m_pOption->m_bAlarm.load()) {
        DebugTrace("[ %d ] [ %s::MenuBtnAlarmSked ] AlarmTool Off.", m_nScreenIdx, ClassName());
        m_manager.SetAlarm(m_nScreenIdx, 0);
        if (m_pOption->m_bAlarm.load())
            m_pOption->m_bAlarm = 0; // a screen the manager does not list keeps its own flag
        m_captionButtons.SetAlarmButtonImages(false, AlarmButtonIndex());
        m_alarm.ApplyAlarmOption(false);
    } else if (m_pOption) {
        DebugTrace("[ %d ] [ %s::MenuBtnAlarmSked ] AlarmTool On.", m_nScreenIdx, ClassName());
        m_manager.SetAlarm(m_nScreenIdx, 1);
        if (!m_pOption->m_bAlarm.load())
            m_pOption->m_bAlarm = 1;
        m_captionButtons.SetAlarmButtonImages(true, AlarmButtonIndex());
        m_alarm.ApplyAlarmOption(true);
    }
    update();
}

void CScreenDlgBase::OnAlarmList() {
    if (m_alarmListDlg || !ToolsAvailable())
        return;
    CAlarmScheduleEnvironmentDlg::Parts parts;
    parts.screenIdx = m_nScreenIdx;
    parts.owner = m_inbox;
    parts.camera = &m_camera;
    parts.roi = &m_scene.ROI();
    parts.alarmMan = &m_alarm;
    parts.host = m_pAlarmHost.get();
    parts.db = m_db;
    if (m_pOption) {
        parts.groupId = m_pOption->m_strGroupID.toStdString();
        parts.cameraId = m_pOption->m_strCameraID.toStdString();
    }
    m_alarmListDlg = new CAlarmScheduleEnvironmentDlg(std::move(parts), this);
    m_alarmListDlg->show();
}

void CScreenDlgBase::CloseAlarmList() {
    if (!m_alarmListDlg)
        return;
    m_alarmListDlg->CloseFromOwner();
    DebugTrace("[ %d ] [ %s::CloseAlarmList ] AlarmEnvDlg Delete.", m_nScreenIdx, ClassName());
}

void CScreenDlgBase::OnStatistic() {
    m_scene.StatisticView().Open(&m_camera, m_inbox, this, m_pOption);
}

bool CScreenDlgBase::HasStatisticView() const {
    return m_scene.StatisticView().IsOpen();
}

void CScreenDlgBase::CloseStatisticViewOnStrand() {
    m_scene.StatisticView().EndAll(m_nScreenIdx);
}

void CScreenDlgBase::OnMeasureDialog(int command) {
    if (!CUtilManager::GetInstance().HasResourceDLL())
        return;
    if (command == cmd::TemperatureCorrection) {
        CTempCorrectionDlg dlg(m_nScreenIdx, &m_camera, this, m_inbox, &m_manager, m_db);
        dlg.exec();
    } else {
        CTempFilterDlg dlg(m_nScreenIdx, &m_camera, this, m_inbox, &m_manager);
        dlg.exec();
    }
}

// ---- ROIs ---------------------------------------------------------------------------------

CROIUse CScreenDlgBase::ROIUse() {
    return CROIUse({m_nScreenIdx, &m_alarm, &m_output, &m_camera, m_pAlarmHost.get(), &m_scene.ROI()});
}

void CScreenDlgBase::DeleteChosenROIs(const QString& title, bool rows) {
    const CROIUse use = ROIUse();
    const std::vector<int> targets = use.ConfirmedTargets([this] { return m_scene.TakeDeleteTargets(); }, this, title);
    use.Release(targets);
    for (int slot : targets) {
        Notify(2, WPARAM(slot), 0);
        m_scene.ROI().DeleteROI(slot, rows);
    }
    update();
}

void CScreenDlgBase::ReleaseUserROIs(bool rows) {
    CVantorROI& roi = m_scene.ROI();
    const CROIUse use = ROIUse();
    const std::vector<int> user = use.UserROIs();
    roi.ClearMultiSelect();
    roi.SetHoverROI(-1);
    use.Release(user);
    for (int slot : user)
        Notify(2, WPARAM(slot), 0);
    if (rows)
        roi.DBDeleteROIRows(user);
    for (int slot : user)
        roi.DeleteROI(slot, false);
}
