// Live camera screen: one window per camera of the open group, with its camera data object, its
// workers (watchdog, connector, animation) and its tools.
//
// Threads: the widget lives on the GUI thread. Workers only post to it (through its message
// inbox, which is gone once the widget is). Every step that waits for a thread or an event -
// closing the window, closing the camera, manual reconnection, handling a lost camera - runs on
// the screen's lifecycle strand, which posts the widget steps back. The screen's state moves only
// there, in its connection's table (LiveLinkTable): the GUI thread, the watchdog, the connector and
// the stream thread post their events to it and read the view it publishes. The window stays alive
// (hidden) until the strand has finished closing; then the close event is set and the widget
// deleted on the GUI thread.
#pragma once

#include "screens/live/LiveLinkTable.h"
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

class CCameraViewDlg : public CScreenDlgBase, private LiveLinkSteps {
    Q_OBJECT
public:
    static constexpr unsigned kMsgFullScreen = platform::ui::kWmUser + 48;

    static constexpr int kCaptionHeight = CScreenScene::kCaptionHeight;
    static constexpr int kColorColumnWidth = CScreenScene::kColorColumnWidth;
    static constexpr int kMaxTries = LiveLinkTable::kMaxTries;

    CCameraViewDlg(int screenIdx, platform::ui::WindowHandle groupPane, const _camera_info_* camera,
                   std::shared_ptr<_scr_option_info_> option, LiveScreenServices services = {});
    ~CCameraViewDlg() override;

    bool OnInitDialog();

    // GUI thread, at program end: closes the screens still open (players too, CloseAllScreens) and
    // runs the GUI queue until every screen has finished closing, or the bound has passed.
    static bool WaitAllClosed(std::uint32_t boundMs);

    // IObserver: the camera data object's notifications (stream or connector thread): they post.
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

    // State, as the strand last published it (any thread).
    [[nodiscard]] LiveScreenState ScreenState() const { return m_link.View().state; }
    // Whether the screen has been in <state> since it was made: some states last one watchdog tick.
    [[nodiscard]] bool HasBeenInState(LiveScreenState state) const { return m_link.HasBeenIn(state); }
    // What a paint shows now: a camera the stream thread has just found lost shows its loss before
    // the strand has taken it in.
    [[nodiscard]] LiveLinkView ShownView() const;
    [[nodiscard]] int ScreenIndex() const { return m_nScreenIdx; }
    [[nodiscard]] int PanelsShown() const { return m_bPanelsShown ? 1 : 0; }
    [[nodiscard]] int ReconnectTries() const { return m_link.View().tries; }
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
    // `attempt`: the attempt's number, which its end is told with.
    int CameraConnectThread(void* attempt);
    int DotMoveThread();
    // The file dialog of a request, window-modal on the GUI thread (one per screen at a time).
    int FileDialogThread(void* request);
    void StartWatchDog() override;
    void StopWatchDogAndWait() override;
    void StartAnimation() override;
    void StopAnimationAndWait();

    // Lifecycle steps.
    void OnDestroyOnStrand(Deadline deadline) override;
    void PostNcDestroy();
    // Any thread: the event goes to the table on the strand.
    void PostLinkEvent(LiveLinkEvent event, std::uint32_t attempt = 0);
    // Strand.
    void RunLink(LiveLinkEvent event, std::uint32_t attempt = 0);
    // What the table asks and does (strand).
    bool CameraConnected() override;
    bool CameraLive() override;
    bool FrameSilence() override;
    bool LossRetries() override;
    bool FramesRefused() override;
    bool HasFrames() override;
    std::uint32_t SlowPaceMs() override;
    bool ConnectorRunning() override;
    bool WatchDogEnding() override;
    void StartConnector(std::uint32_t attempt) override;
    void WaitConnector() override;
    void Repost(LiveLinkEvent event) override;
    void LeavePictureOnGui(bool dialogs, bool lost) override;
    void CloseChildWindows(bool dialogs) override;
    void RestartSilenceClock() override;
    void WantFrame() override;
    void TellReconnected() override;
    void EndLostStream(bool refused) override;
    void AnnounceAutoTry(int tries) override;
    void AnnounceSlowTry() override;
    void StopAnimation() override;
    void SetWatchPace(std::uint32_t ms) override;
    void EndWatchDog() override;
    void CloseCamera(const std::function<void()>& closed) override;
    void Repaint() override;
    // A loss of this connection: its frames never fitted; the setting asks for automatic tries.
    [[nodiscard]] bool LossRefusesFrames() const;
    [[nodiscard]] bool LossSettingRetries() const;
    void UnMaximise();
    [[nodiscard]] bool ViewZoomed() const override;
    [[nodiscard]] int AlarmButtonIndex() const override { return 1; }
    void RunMenuCommand(int command) override;

    // Messages.
    platform::ui::LRESULT OnScreenNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;
    void AfterStartComplete(QSize image);

    // Painting.
    void DrawScene(QPainter& p, const PublishedFrame* frame);
    void DrawDisconnected(QPainter& p, const QImage& bitmap, const LiveLinkView& view);
    void DrawReconnectAnimation(QPainter& p);
    void DrawCaption(QPainter& p, LiveScreenState shown);
    [[nodiscard]] QString StateText(const LiveLinkView& view) const;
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
    // The table asked for the stream thread's next frame.
    std::atomic<bool> m_bFrameWanted{false};
    // GUI thread: the frame rate stored before the last one sent, until the camera refuses that one.
    int m_nFrameRateBefore = -1;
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

    // The connection's state and its table (strand); after the members its steps use.
    LiveLinkTable m_link{*this};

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
