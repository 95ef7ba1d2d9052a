// What the live screen and the player share: a frameless window with its camera data object, its
// scene (renderer, ROI set, colour bar, level and span), caption buttons and command table, its
// notices, alarms, recorders and output jobs, and the steps that close it.
//
// Threads: the widget lives on the GUI thread. Workers only post to it, through its message inbox,
// which is gone once the widget is. Every step that waits for a thread runs on the screen's
// lifecycle strand: a close hides the window, runs the screen's destroy steps on the strand
// (OnDestroyOnStrand) by the close's deadline, and the widget is deleted on the GUI thread once
// they have finished.
#pragma once

#include "model/alarms/AlarmScheduleManager.h"
#include "alarms/CameraAlarmHost.h"
#include "alarms/ROIUse.h"
#include "alarms/ui/AlarmScheduleEnvironmentDlg.h"
#include "model/camdata/CameraDataInfo.h"
#include "framework/caption/CaptionImageButtons.h"
#include "framework/config/ScreenClose.h"
#include "model/output/OutputListManager.h"
#include "screens/output/camera/CameraOutputSource.h"
#include "screens/output/camera/ScreenOutputCommands.h"
#include "model/recording/camera/CameraRecorders.h"
#include "screens/scene/ScreenScene.h"
#include "screens/screenbase/LifecycleStrand.h"
#include "screens/screenbase/ScreenAlarmSounds.h"
#include "screens/screenbase/ScreenCommandTable.h"

#include "common/Observer.h"
#include "common/Subject.h"
#include "platform/ui/CoalescedCall.h"
#include "platform/ui/Message.h"

#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class CConfigMan;
class CDBManager;
class CNotifyList;
struct _scr_option_info_;

class CScreenDlgBase : public QWidget, public IObserver, public CSubject, public IScreenClose {
    Q_OBJECT
public:
    static constexpr unsigned kMsgDialogCloseNotify = platform::ui::kWmUser + 7;
    static constexpr unsigned kMsgScreenNotify = platform::ui::kWmUser + 9;
    static constexpr unsigned kMsgStatisticViewNotify = platform::ui::kWmUser + 33;
    static constexpr unsigned kMsgAlarmSound = platform::ui::kWmUser + 38;

    ~CScreenDlgBase() override;

    // GUI thread, at program end, before the main frame (which owns the screens and their chart
    // windows) goes: every screen ends its chart windows here and closes as its own close does, and
    // the GUI queue runs until every screen has finished closing. A screen still closing at the
    // deadline is left out of the frame's deletion; false then, and the program ends at once without
    // destroying its static objects (CMireluxApp::Run), so the screen's threads never meet one gone.
    // A box or menu opened meanwhile (a worker's message) runs a loop of its own: it is ended as its
    // Cancel at the deadline, so that no loop outlives it. A movie's finish left waiting for its
    // drive makes the result false too.
    static bool CloseAllScreens(std::chrono::steady_clock::time_point deadline);
    static bool CloseAllScreens(std::uint32_t boundMs) {
        return CloseAllScreens(std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs));
    }
    // Developer switch for the exit's tests: from now on each screen's close steps first wait this
    // long (as a recording's finish on a drive that stopped answering does); 0 = none.
    static void SetCloseStallMs(std::uint32_t ms);
    // The number of screens that exist (GUI thread).
    [[nodiscard]] static int ScreenCount();

    // IScreenClose: the window goes at once, its close steps end by the deadline (a movie still
    // being finished then is given up). The window's own close takes kCloseBound.
    void CloseBy(Deadline deadline) override;

    // Notices on the screen: through the screen manager while it lists the screen's record, else
    // on the screen's own list. `path`: the file the text ends with, if any (shown by its own name).
    void AddNotice(const QString& text, std::uint32_t lifetimeMs, std::uint32_t colour, NoticeKind kind,
                   const QString& key = {}, const QString& path = {});
    // The caption's alarm button: the screen's alarm tool on or off.
    void MenuBtnAlarmSked();
    // Screen commands (the menu ids of mirelux_resources/CommandIds.h): a command runs only while its rule enables it; false
    // when nothing ran.
    bool OnCommand(int id);
    // The alarms and ROI record jobs that use the screen's ROIs.
    [[nodiscard]] CROIUse ROIUse();
    // Hands an output job to the output manager, asking for its file first when the user names it;
    // false (the caller deletes the job) while another file dialog of the screen is open.
    virtual bool InitOutput(_output_data_info_* job) = 0;

    [[nodiscard]] platform::ui::WindowHandle Handle() const { return m_inbox; }
    [[nodiscard]] CCameraDataInfo& Camera() { return m_camera; }
    [[nodiscard]] CScreenScene& Scene() { return m_scene; }
    [[nodiscard]] CVantorROI& ROISet() { return m_scene.ROI(); }
    [[nodiscard]] CNotifyList& Notices() { return *m_pNotices; }
    [[nodiscard]] COutputListManager& Outputs() { return m_output; }
    [[nodiscard]] CameraRecorders& Recorders() { return *m_recorders; }
    [[nodiscard]] CAlarmScheduleManager& Alarms() { return m_alarm; }
    [[nodiscard]] CCaptionImageButtons& CaptionButtons() { return m_captionButtons; }
    [[nodiscard]] const ScreenCommandTable& Commands() const { return m_commands; }
    [[nodiscard]] ScreenCommandTable& Commands() { return m_commands; }
    [[nodiscard]] CAlarmScheduleEnvironmentDlg* AlarmListDialog() const { return m_alarmListDlg; }
    [[nodiscard]] QString Title() const { return m_strTitle; }
    [[nodiscard]] bool IsFileDialogRunning() const { return m_bFileDialog; }
    [[nodiscard]] bool IsPointInPanels(QPoint point) const;
    [[nodiscard]] QPoint ImagePointOf(QPoint point) const;
    // The caption icon at the caption's left end, drawn over the picture while the panels are hidden.
    [[nodiscard]] static QRect CaptionIconRect() { return QRect(QPoint(2, 4), QPoint(33, 28)); }
    // The screen's own controls over the picture come before the ROIs under them: the caption icon,
    // the caption band with its buttons while the panels show, and the zoom navigator while the
    // pointer is on it or drags it (as its last move found). A press there reaches no ROI.
    [[nodiscard]] bool IsOnScreenControls(QPoint point) const;
    // A move there leaves the ROIs unhovered, unless a ROI is being moved, resized or drawn: that
    // gesture keeps the mouse it has.
    [[nodiscard]] bool ControlsTakeMove(QPoint point) const;
    // A ROI handle keeps the pointer over the caption icon only while it is dragged across it (the
    // icon is dimmed then); any other handle hover there yields to the icon.
    [[nodiscard]] bool HandleHoldsPointer(QPoint point) const;

protected:
    // `source`: a live camera or a recording, for the screen's life. `keep` holds the record (when the
    // screen owns a share of it) until every member that reads it has gone; without it the screen
    // works with `option`, which may be null. `db` null means the program's database.
    CScreenDlgBase(FrameSource source, int screenIdx, std::shared_ptr<_scr_option_info_> keep,
                   _scr_option_info_* option, CConfigMan& manager, CDBManager* db, CIspApi* isp);
    // GUI thread, while the window exists: its message table, for a screen's own handlers.
    platform::ui::MessageInbox& Inbox() { return *m_inboxOwner; }

    // The screen's own steps.
    // Runs on the strand once the window has gone: stops the workers and the stream by the close's
    // deadline, then calls FinishDestroySteps.
    virtual void OnDestroyOnStrand(Deadline deadline) = 0;
    // Places the picture, the panels and the screen's controls in the window.
    virtual void UpdateLayout() = 0;
    // Whether the view zooms the picture (the point a mouse position stands for).
    [[nodiscard]] virtual bool ViewZoomed() const = 0;
    // The index of the caption's alarm button.
    [[nodiscard]] virtual int AlarmButtonIndex() const = 0;
    // Whether the measuring tools have a picture to work on.
    [[nodiscard]] virtual bool ToolsAvailable() const { return true; }
    // A menu item's command (caption menus, the ROI set's menu).
    virtual void RunMenuCommand(int command) { OnCommand(command); }
    // Messages of kMsgScreenNotify: 0 the cursor zone is reset, 1 and 2 a ROI was added or deleted.
    virtual platform::ui::LRESULT OnScreenNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam);

    // Set-up, in the constructor of the screen: the recorders with the screen's own hooks (the
    // notices are added here), then the alarm host, which records into them.
    void MakeRecorders(CameraRecorders::Hooks hooks);
    void MakeAlarmHost(const std::string& cameraAddress, const std::string& cameraAlias);
    // Set-up, in OnInitDialog: the scene with the navigator's and the level and span's places.
    void InitScene(QRect navigator, QRect levelSpan);
    // The caption buttons' menus and the ROI set's context menu run the screen's commands.
    void AttachCaptionMenus();
    void AttachROIMenu();
    // Binds the output jobs to the screen's source (camera address and alias, empty for a file).
    void BindOutput(const QString& cameraAddress, const QString& cameraAlias, bool darkTheme);

    // The caption buttons follow the width; the screen lays out the rest.
    void resizeEvent(QResizeEvent* ev) override;
    // Pointer events keep the window's desktop origin true before the screen handles them; leaving
    // the window or its deactivation takes the caption buttons' hover look away.
    bool event(QEvent* ev) override;
    // A window shown, hidden and placed again while the window manager is still taking it over may be
    // left believing a stale origin (the desktop's corner), and menus, the chart cascade and popups
    // of its controls would open from there. A pointer event carries the pointer's true desktop
    // position beside the window one: when the two disagree with the believed origin, the window is
    // placed where it really is, which tells the window system again and corrects the belief.
    void KeepOriginTrue(const QMouseEvent& ev);
    // Ctrl held adds ROIs to the selection with the mouse. A key's own press or release counts,
    // however the platform reports the modifier with it.
    void NoteCtrl(const QKeyEvent* ev);
    void keyReleaseEvent(QKeyEvent* ev) override;
    // Closing: the window goes at once and the destroy steps run on the strand.
    void closeEvent(QCloseEvent* ev) override;
    void OnClose(Deadline deadline);
    // The destructor of the screen calls this first: a screen deleted without closing runs its
    // destroy steps here, without the posts. Its chart windows end first, here on the GUI thread,
    // and the GUI queue keeps running while the strand finishes, so no step waits for the GUI.
    void RunCloseStepsOnDelete();
    // GUI thread: the chart windows and the statistics viewer close and their hosts end.
    void EndChartWindowsOnGui();
    // The last destroy step on the strand: the strand ends and the widget is deleted on the GUI
    // thread (unless it is being deleted already).
    void FinishDestroySteps();
    // How a stream ends: the camera was lost (its stream thread has ended by itself and the recorders
    // have finished on the loss), or the screen closes it.
    enum class StreamEnd { Lost, Closed };
    // Strand: ends the work that runs on the stream, in the one order every end of a stream takes (a
    // loss, the automatic tries given up, a close): the alarms first (they record, start output jobs
    // and switch the camera's outputs), then a pause of settleMs, the recorders and the stream thread
    // (a close), the alarm-look worker, and the output jobs, which take none until the next connect
    // binds them again. closeBy: a close's deadline, by which the recorders have let go of their
    // files (a movie still finishing is given up a little before, so the steps after still fit).
    void EndStreamWork(std::uint32_t settleMs, StreamEnd end, Deadline closeBy = {});
    // Strand: ends what runs for the screen's camera or recording and closes it, in the one order
    // every close of a screen takes: the stream's work (EndStreamWork), the chart windows, the
    // screen's own steps (beforeClose), the close of the camera or recording, and the notices.
    void EndSessionOnStrand(std::uint32_t settleMs, Deadline closeBy, const std::function<void()>& beforeClose);
    void RequestRepaint();
    void UpdateCursor();
    // Dialog-closed notices of the scene's windows and the alarm list.
    void OnDialogCloseNotify(const QPointer<QWidget>& window, platform::ui::LPARAM kind);
    platform::ui::LRESULT OnStatisticViewNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam);

    // Tools.
    void OnAlarmList();
    // Ends an open alarm wizard with 10000 and deletes the alarm list once its handler returned.
    void CloseAlarmList();
    // The statistics command: the screen's one statistics viewer.
    void OnStatistic();
    [[nodiscard]] bool HasStatisticView() const;
    void CloseStatisticViewOnStrand();
    // The temperature filter and correction commands: they open only with the resource library loaded.
    void OnMeasureDialog(int command);
    // The ROI delete commands: the ROIs the user chose to delete, once the alarms and records on them
    // are released; `rows` also deletes their database rows.
    void DeleteChosenROIs(const QString& title, bool rows);
    // Before a ROI file replaces them: the user's ROIs go, with what uses them.
    void ReleaseUserROIs(bool rows);

    const char* ClassName() const { return metaObject()->className(); }

    // First: the record outlives every member that reads it, however late the close ends.
    std::shared_ptr<_scr_option_info_> m_spOption;
    _scr_option_info_* const m_pOption;
    CConfigMan& m_manager;
    CDBManager* const m_db;
    const int m_nScreenIdx;

    CCameraDataInfo m_camera;
    COutputListManager m_output;
    // Renderer, ROI set, colour bar and level and span.
    CScreenScene m_scene;
    // What the output jobs take of each frame, and the export and record commands.
    std::unique_ptr<CameraOutputSource> m_pOutputSource;
    std::unique_ptr<CScreenOutputCommands> m_pOutputCommands;
    std::unique_ptr<CameraAlarmHost> m_pAlarmHost;
    CAlarmScheduleManager m_alarm;
    std::unique_ptr<CameraRecorders> m_recorders;
    // The size of the source's frames, for the output jobs.
    std::atomic<int> m_nImageWidth{0};
    std::atomic<int> m_nImageHeight{0};

    // Before the caption buttons: their menus ask it while they open.
    ScreenCommandTable m_commands;
    CCaptionImageButtons m_captionButtons;
    QPointer<CAlarmScheduleEnvironmentDlg> m_alarmListDlg;
    QString m_strTitle;
    bool m_bPanelsShown = true;
    CScreenScene::Layout m_rcLayout{};
    CNotifyList* m_pNotices = nullptr;
    std::unique_ptr<CNotifyList> m_pOwnNotices;
    ScreenAlarmSounds m_sounds;
    bool m_bCtrlDown = false;

    platform::ui::CoalescedCall m_repaint{this, [this] { update(); }};
    std::atomic<bool> m_bDestroying{false};
    // One file dialog per screen at a time.
    std::atomic<bool> m_bFileDialog{false};
    // The window's message table, held here on the GUI thread and let go when the window goes, so
    // what is posted later is dropped. Workers post through m_inbox, a handle set once in the
    // constructor, which they may read while the GUI thread lets the table go.
    std::shared_ptr<platform::ui::MessageInbox> m_inboxOwner;
    platform::ui::WindowHandle m_inbox;
    CLifecycleStrand m_strand;
};
