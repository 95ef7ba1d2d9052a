// Live camera screen: one window per camera of the open group, with its camera data object, its
// workers (watchdog, connector, animation) and its tools.
//
// Threads: the widget lives on the GUI thread. Workers only post to it (through its message
// inbox, which is gone once the widget is). Every step that waits for a thread or an event -
// closing the window, closing the camera, manual reconnection, handling a lost camera - runs on
// the screen's lifecycle strand, which posts the widget steps back. The window stays alive
// (hidden) until the strand has finished closing; then the close event is set and the widget
// deleted on the GUI thread.
#pragma once

#include "screens/screenbase/ScreenDlgBase.h"

#include "common/ThreadEx.h"
#include "platform/sys/Event.h"
#include "platform/ui/Message.h"
#include "framework/util/UtilManager.h"

#include <QImage>
#include <QPointer>
#include <QDialog>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CConfigMan;
class CDBManager;
class CNotifyList;
class CameraRecorders;
struct _camera_info_;
struct _environment_info_;
struct _scr_option_info_;

// A camera that did not come back within the automatic tries (a reboot, a firmware update, a power
// cut) is tried again at this pace while the screen shows the loss and its Reconnect button.
inline constexpr std::uint32_t kLiveSlowRetryMs = 15000;

// What a screen works with; null members mean the program's own. Tests shorten the waits.
struct LiveScreenServices {
    CConfigMan* manager = nullptr;
    CDBManager* db = nullptr;
    std::uint32_t watchdogMs = 10000; // frame silence before state 1, and the watchdog's pace
    // After the automatic tries have failed: the pace of the further tries (0: none).
    std::uint32_t slowRetryMs = kLiveSlowRetryMs;
    std::uint32_t settleMs = 1000; // pause after the alarms are cleared
    int reconnectTry = -1;         // RECONNECT_TRY; -1 reads Config.ini
    // Called once the camera data object exists (tests point it at their simulator's port).
    std::function<void(CCameraDataInfo&)> prepareCamera;
    // Rigs: called while a paint draws a frame's picture (a slow paint).
    std::function<void()> whilePainting;
    // Rigs: the clock the watchdog measures a frame silence with; null is TickCount.
    std::function<std::uint32_t()> silenceClock;
    // The camera's image-processing binding; null uses the library's. Must outlive the screen.
    CIspApi* isp = nullptr;
};

// States of a live screen, with the numbers its traces use.
enum class LiveScreenState : int {
    None = 0,
    NoFrames = 1,             // connected and streaming, but no frame for longer than the watchdog's wait
    Streaming = 2,            // connected and receiving
    ClosedByUser = 3,         // the caption's close button closed the camera
    ConnectFailed = 4,        // never connected, or every try failed before a first connection
    Lost = 5,                 // lost and not reconnected
    AutoReconnecting = 6,     // an automatic reconnection try is under way
    LostReconnectPending = 7, // lost; the watchdog tries again
    ReconnectFailed = 8,      // a reconnection try outside the automatic and manual paths failed
    ManualReconnecting = 9,   // the Reconnect button's try is under way
    FirstConnect = 10,        // the first connection is under way
};

class CCameraViewDlg : public CScreenDlgBase {
    Q_OBJECT
public:
    static constexpr unsigned kMsgFullScreen = platform::ui::kWmUser + 48;

    static constexpr int kCaptionHeight = CScreenScene::kCaptionHeight;
    static constexpr int kColorColumnWidth = CScreenScene::kColorColumnWidth;
    static constexpr int kMaxTries = 3;
    // What drives the screen's connection (RunLinkTable): the watchdog's tick, the stream thread's
    // loss, the end of a connection attempt, the user's close of the camera.
    enum class LinkEvent { Tick, Lost, ConnectDone, Close };

    CCameraViewDlg(int screenIdx, platform::ui::WindowHandle groupPane, const _camera_info_* camera,
                   std::shared_ptr<_scr_option_info_> option, LiveScreenServices services = {});
    ~CCameraViewDlg() override;

    bool OnInitDialog();

    // GUI thread, at program end: closes the screens still open (players too, CloseAllScreens) and
    // runs the GUI queue until every screen has finished closing, or the bound has passed.
    static bool WaitAllClosed(std::uint32_t boundMs);

    // IObserver: the camera data object's notifications (stream or connector thread).
    void Update(CSubject* from, int code, WPARAM wParam, LPARAM lParam) override;

    // Caption button actions (the alarm button's: MenuBtnAlarmSked).
    void MenuBtnFullScreen();
    void MenuBtnClose();
    // The screen's own ROI commands (add tools, delete); false for a command it leaves to others.
    bool OnROICommand(int command);
    // A .roi file chosen for a ROI file command: load, merge and load, or save.
    void OnROIFileChosen(int command, const QString& path);
    // The Reconnect button was released over itself.
    void StartManualReconnect();

    void LoadIsotherms();
    bool InitOutput(_output_data_info_* job) override;
    // Binds the output jobs to the connected camera (address, alias, frame source, drive watch, notices).
    void InitializeOutput();

    // State.
    [[nodiscard]] LiveScreenState ScreenState() const { return m_nScreenState.load(); }
    // Whether the screen has been in <state> since it was made: some states last one watchdog tick.
    [[nodiscard]] bool HasBeenInState(LiveScreenState state) const {
        return (m_statesEntered.load() & (1u << static_cast<unsigned>(state))) != 0;
    }
    [[nodiscard]] int ScreenIndex() const { return m_nScreenIdx; }
    [[nodiscard]] int PanelsShown() const { return m_bPanelsShown ? 1 : 0; }
    [[nodiscard]] int ReconnectTries() const { return m_nReconnectTries.load(); }
    [[nodiscard]] int PingState() const;
    [[nodiscard]] QString GetStateText() const;
    // The address the camera is connected at.
    [[nodiscard]] QString CameraAddress() const;
    [[nodiscard]] CColorBarCtrl& ColorBar() { return m_colorBar; }
    [[nodiscard]] CLevelSpanTool& LevelSpan() { return m_levelSpan; }
    // The command a caption menu item sends (the screen commands' entry point: OnCommand).
    std::function<void(int command)> m_fnCommand;
    // The live flag of the option record: 1 live, 0 frozen.
    [[nodiscard]] int LiveFlag() const;
    // The open output settings dialog, or null.
    [[nodiscard]] QDialog* EnvironmentDialog() const { return m_envDlg; }
    // The size of the image the last paint drew.
    [[nodiscard]] QSize LastImageSize() const { return m_lastImageSize; }
    // Paints that composed a scene.
    [[nodiscard]] std::uint64_t ScenesComposed() const { return m_nScenes; }
    [[nodiscard]] QRect ReconnectButtonRect() const { return m_rcReconnect; }
    // The state text of a screen without a picture: drawn centred in this box, in this font, and
    // wrapped so that a narrow screen shows it whole.
    static constexpr int kStateTextFlags = Qt::AlignCenter | Qt::TextWordWrap;
    [[nodiscard]] QRect StateTextRect() const;
    [[nodiscard]] static QFont StateTextFont();
    [[nodiscard]] QRect LayoutRect(int which) const { return m_rcLayout[std::size_t(which)]; }
    // Where the caption title is drawn and what of it is handed to the drawing.
    [[nodiscard]] CScreenScene::CaptionTitle CaptionTitleShown() const;

    // Layout rectangles.
    enum LayoutRect {
        kRcCaption = CScreenScene::kRcCaption,
        kRcTitle = CScreenScene::kRcTitle,
        kRcColorColumn = CScreenScene::kRcColorColumn,
        kRcBottomPanel = CScreenScene::kRcBottomPanel,
        kRcColorBar = CScreenScene::kRcColorBar,
        kRcLevelSpan = CScreenScene::kRcLevelSpan
    };

protected:
    void paintEvent(QPaintEvent* ev) override;
    void mouseMoveEvent(QMouseEvent* ev) override;
    void mousePressEvent(QMouseEvent* ev) override;
    void mouseReleaseEvent(QMouseEvent* ev) override;
    void keyPressEvent(QKeyEvent* ev) override;

private:
    // Workers.
    int WatchDogThread();
    int CameraConnectThread();
    int DotMoveThread();
    // The file dialog of a request, window-modal on the GUI thread (one per screen at a time).
    int FileDialogThread(void* request);

    // Lifecycle steps.
    void OnDestroyOnStrand(Deadline deadline) override;
    void PostNcDestroy();
    void CloseCameraOnStrand();
    void ManualReconnectOnStrand();
    void CameraLostOnStrand();
    // The connection's transition table (strand), and the way every event reaches it (any thread).
    void RunLinkTable(LinkEvent event);
    void PostLinkEvent(LinkEvent event);
    // The table's steps.
    void CheckFrameSilence();
    void StartAutoTry();
    void NextAutoTryOrGiveUp();
    void SlowTryOrStop();
    void ArmSlowTry();
    void Reconnected();
    // "Reconnect Success." once the reconnected camera has delivered a frame.
    void PostTellReconnected();
    void TellReconnected();
    void StartWatchDog();
    void StartConnector();
    void StartAnimation();
    void StopAnimationAndWait();
    void StopWatchDogAndWait();
    void CloseChartsOnStrand();
    void CloseChildWindows();
    void SetState(LiveScreenState state);
    // The state a loss leads to: lost for good, or lost with automatic tries to come.
    [[nodiscard]] LiveScreenState StateAfterLoss() const;
    // The state the paint shows: a camera the stream thread has just found lost shows its loss.
    [[nodiscard]] LiveScreenState ShownState() const;
    // The automatic tries have failed and the watchdog goes on trying at the slow pace.
    [[nodiscard]] bool SlowRetrying() const { return m_bSlowRetry.load() && m_services.slowRetryMs != 0; }
    void UnMaximise();
    [[nodiscard]] bool ViewZoomed() const override;
    [[nodiscard]] int AlarmButtonIndex() const override { return 1; }
    void RunMenuCommand(int command) override;

    // Messages.
    platform::ui::LRESULT OnScreenNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    void AfterStartComplete(QSize image);

    // Painting.
    void DrawScene(QPainter& p, const PublishedFrame* frame);
    void DrawDisconnected(QPainter& p, const QImage& bitmap, LiveScreenState state);
    void DrawReconnectAnimation(QPainter& p);
    void DrawCaption(QPainter& p);
    void CalcLayoutRects();
    void UpdateLayout() override;
    void TogglePanels();
    // The tool panels show or hide, and the picture's area with them.
    void SetPanelsShown(bool shown);

    // Commands.
    void BuildCommandTable();
    void OnStream(bool live);
    void OnInvert();
    void OnPalette(int n);
    void OnZoom();
    void OnFrameRate(int n);
    // The caption's NUC button: a correction now, when connected.
    void OnNUC();
    // A posted command's outcome, on the GUI thread while the screen lives.
    CCameraLink::CommandDone OnCommandSent(std::function<void(bool sent)> step);
    // The camera refused a setting (its NAK): the frame rate goes back to the one it took; told.
    void OnSettingRefused(std::uint16_t code);
    void OnFocusZoom();
    void OnCopyROI();
    void OnEnvironment();
    void OnEnvironmentDone(const _environment_info_& env);
    void OnRecordingStartRAW();
    void OnRecordingStopRAW();
    void OnRawFileChosen(const QString& path);
    void OnChartWindow(int id);
    // The save dialog of a manual raw file name (file-dialog request 4); false while one is open.
    bool StartRawFileDialog(const QString& folder);

    // Mouse.
    bool IsBusy() const;
    bool OnCaptionButtonClick(QPoint point);

    LiveScreenServices m_services;
    int m_nHistogramBins = 256;
    int m_nDpiX = 96, m_nDpiY = 96;
    std::atomic<LiveScreenState> m_nScreenState{LiveScreenState::None};
    std::atomic<std::uint32_t> m_statesEntered{0}; // one bit per LiveScreenState entered

    // The scene's parts, under the names the screen's code uses.
    CVantorROI& m_roi;
    CImageViewRender& m_render;
    CColorBarCtrl& m_colorBar;
    CLevelSpanTool& m_levelSpan;

    QPointer<QDialog> m_envDlg;
    platform::ui::WindowHandle m_hGroupPane;
    int m_bDarkTheme = 0;
    int m_bRubberBand = 0;
    QPoint m_ptRubberStart, m_ptRubberCurrent;
    QColor m_clrBackground{240, 240, 240};
    _d2d_text_info_ m_captionText;
    // Caption icon: hover, pressed, captured, disabled.
    int m_bIconHover = 0, m_bIconPressed = 0, m_bIconCaptured = 0, m_bIconDisabled = 0;
    std::atomic<std::uint32_t> m_dwLastFrameTick{0};

    platform::Event m_hEvtWatchBreak{platform::Event::Reset::Manual};
    platform::Event m_hEvtConnectDone{platform::Event::Reset::Auto};
    platform::Event m_hEvtWatchEnded{platform::Event::Reset::Manual};
    platform::Event m_hEvtDotStop{platform::Event::Reset::Auto};
    platform::Event m_hEvtDotEnded{platform::Event::Reset::Manual};
    platform::Event m_hEvtWatchPace{platform::Event::Reset::Auto}; // the table changed the watchdog's pace
    std::atomic<std::uint32_t> m_nWatchWait{10000};                // the watchdog's pace, set by the table
    std::atomic<bool> m_bTickQueued{false};
    // Connection attempts started; an attempt's end is told with its number.
    std::atomic<std::uint32_t> m_nConnectAttempt{0};
    // Strand: the slow pace is armed, and its next tick tries.
    bool m_bSlowArmed = false;
    std::atomic<int> m_bWasConnected{0};
    std::atomic<int> m_nReconnectTries{0};
    std::atomic<int> m_bManualReconnect{0};
    std::atomic<int> m_bChildrenClosed{0};
    // Frames the camera data object announced, and their count when the watchdog called it silent:
    // the no-picture state lasts until a frame beyond that count.
    std::atomic<std::uint64_t> m_nFramesSeen{0};
    std::atomic<std::uint64_t> m_nFramesAtSilence{0};
    // A loss is shown from its first moment; a tick waits until the loss's steps are done.
    std::atomic<bool> m_bLossQueued{false};
    // The automatic tries have failed; the camera is tried again every slowRetryMs.
    std::atomic<bool> m_bSlowRetry{false};
    // A reconnection has connected; its first frame says so.
    std::atomic<bool> m_bReconnectPending{false};
    // GUI thread: the frame rate stored before the last one sent, until the camera refuses that one.
    int m_nFrameRateBefore = -1;
    // The camera was lost because its frames never fitted its information block (shown in state 5).
    std::atomic<bool> m_bFramesRefused{false};
    // Reconnection animation square and its direction (1 right).
    QRectF m_rcDot;
    int m_nDotDir = 1;
    std::atomic<bool> m_bDotPlace{false};
    QRect m_rcReconnect;
    int m_bReconnectHover = 0, m_bReconnectPressed = 0;
    std::shared_ptr<_camera_info_> m_spCameraInfo;
    std::atomic<int> m_nPingState{0};

    QImage m_iconConnected, m_iconDisconnected;
    QImage m_sceneImage;
    QSize m_lastImageSize;
    std::uint64_t m_nScenes = 0;

    // Declared last: stopped and joined before the members they use go away.
    CThreadEx<CCameraViewDlg> m_thWatchDog;
    CThreadEx<CCameraViewDlg> m_thDotMove;
    CThreadEx<CCameraViewDlg> m_thConnect;
};

// Registers the live screen with the screen hosts; the player screens keep `player`.
void InstallLiveScreens(
    const LiveScreenServices& services,
    std::function<QWidget*(int, const QString&, const platform::ui::WindowHandle&, _scr_option_info_*)> player);

// A ping state of the group pane for live screen `screenIdx` (WM_USER+9 code 4); nothing without a screen.
void PostScreenPing(CConfigMan& manager, int screenIdx, int state);
