// Player screen: one tsq recording in a frameless window of its own, with the play controls and
// the timeline strip along its bottom.
//
// Threads: the widget lives on the GUI thread; the camera data object's stream thread reads the
// file and notifies `Update`, which only posts to the widget. The frame shown, its time and its
// requester mask come from the published frame (by value), never from the stream's buffers.
// Closing waits for the stream thread on the screen's lifecycle strand, never on the GUI thread.
#pragma once

#include "screens/screenbase/ScreenDlgBase.h"

#include "platform/ui/Message.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QMenu;
class QLineEdit;
class QPushButton;
class QKeyEvent;
struct _scr_option_info_;

// What a player works with; tests replace the window-system calls.
struct PlayerScreenServices {
    // The window moves or resizes through the window system; under the offscreen platform a test
    // records the calls here. edges empty means a move.
    std::function<bool(QWidget*, Qt::Edges edges)> startSystemDrag;
    // The save dialog of a recording (raw or AVI) or an export without automatic names: the chosen
    // path, or empty for Cancel. Unset: a window-modal file dialog.
    std::function<QString(const QString& folder, const QString& defaultName, const QString& filter)> chooseSaveFile;
};

class CTSQPlayerDlg : public CScreenDlgBase {
    Q_OBJECT
public:
    static constexpr unsigned kMsgUIThreadNotify = platform::ui::kWmUser + 23;
    static constexpr unsigned kMsgUpdateSeekEdit = platform::ui::kWmUser + 37;
    static constexpr unsigned kMsgRestoreFocus = platform::ui::kWmUser + 41;

    // Control ids (their object names).
    enum Control {
        kBtnFirst = 5010,
        kBtnBackward = 5011,
        kBtnHold = 5012,
        kBtnForward = 5013,
        kBtnLast = 5014,
        kBtnStepBack = 5015,
        kBtnStepForward = 5016,
        kEditSeek = 5017,
        kEditRangeFirst = 5018,
        kEditRangeLast = 5019,
        kChkLoop = 5001,
    };
    static constexpr int kBorderWidth = 7;
    static constexpr int kCaptionHeight = 35;
    static constexpr int kMinWidth = 384;
    static constexpr int kMinHeight = 358;

    CTSQPlayerDlg(int screenIdx, QString filePath, platform::ui::WindowHandle owner, _scr_option_info_* option,
                  PlayerScreenServices services = {});
    ~CTSQPlayerDlg() override;

    bool OnInitDialog();

    void Update(CSubject* from, int code, platform::ui::WPARAM wParam, platform::ui::LPARAM lParam) override;

    // Play control: the handler of one play button or the loop box.
    void SetPlayMode(int control);
    void EnablePlayButtons(bool enable);
    void HideEditBoxes();
    // The caption's close button: asks the owner (group pane) to close the player.
    void MenuBtnClose();
    void MenuBtnFullScreen();
    // Caption buttons: 0 alarm tool, 1-5 the command menus, 6 full screen, 7 close.
    enum CaptionButton {
        kBtnAlarm = 0,
        kBtnFirstMenu = 1,
        kBtnCharts = 4,
        kBtnLastMenu = 5,
        kBtnFullScreen = 6,
        kBtnClose = 7
    };
    static constexpr int kCaptionButtons = 8;
    // Recording commands: a raw tsq of the frames the player moves to, and an AVI of what it shows.
    void OnRecordingStartRAW();
    void OnRecordingStopRAW();
    void OnRecordingStartAVI();
    void OnRecordingStopAVI();
    bool InitOutput(_output_data_info_* job) override;
    // Whether the window paints (cleared while minimised and deactivated).
    [[nodiscard]] bool PaintEnabled() const { return m_bPaintEnabled; }
    // Whether the Delete key is removing the selected ROIs.
    [[nodiscard]] bool DeletingROIs() const { return m_bDeletingROIs; }
    [[nodiscard]] bool CtrlDown() const { return m_bCtrlDown; }

    [[nodiscard]] bool IsOpen() const { return m_nFrameCount > 0; }
    // Open, and its stream still reads frames (a damaged frame ends it).
    [[nodiscard]] bool CanPlay() const { return IsOpen() && !m_bStreamBroken; }
    // Open with a picture to show: not a file whose stream broke before its first frame.
    [[nodiscard]] bool ShowsFrames() const { return IsOpen() && (m_lastFrame || !m_bStreamBroken); }
    [[nodiscard]] int FrameCount() const { return m_nFrameCount; }
    [[nodiscard]] int RangeFirst() const { return m_nRangeFirst; }
    [[nodiscard]] int RangeLast() const { return m_nRangeLast; }
    [[nodiscard]] int CurrentFrame() const { return m_camera.Player().m_nCurrFrame.load(); }
    [[nodiscard]] int PlayMode() const;
    [[nodiscard]] bool PanelsShown() const { return m_bPanelsShown; }
    [[nodiscard]] const CScreenScene::Layout& Layout() const { return m_rcLayout; }
    [[nodiscard]] bool RubberBandRunning() const { return m_bRubberBand; }
    [[nodiscard]] QAbstractButton* Button(int control) const;
    [[nodiscard]] QLineEdit* Edit(int control) const;
    // Timeline geometry in window coordinates.
    [[nodiscard]] QRect TrackRect() const;
    [[nodiscard]] QRect ThumbRect() const { return m_rcThumb; }
    [[nodiscard]] QRect BandRect() const { return m_rcBand; }
    [[nodiscard]] QRect FirstHandleRect() const { return m_rcFirstHandle; }
    [[nodiscard]] QRect LastHandleRect() const { return m_rcLastHandle; }
    [[nodiscard]] QRect FirstLabelRect() const { return m_rcFirstLabel; }
    [[nodiscard]] QRect LastLabelRect() const { return m_rcLastLabel; }
    [[nodiscard]] QRect CounterRect() const { return m_rcCounter; }
    [[nodiscard]] QRect ViewRect() const;
    // Where the title is drawn and what of it: in the caption, left of the caption buttons while the
    // panels show them, or on a line over the picture when they leave no room for the recording's time.
    [[nodiscard]] CScreenScene::CaptionTitle CaptionTitleShown() const;
    // The texts of the frame shown: time and requesters.
    [[nodiscard]] QString FrameTimeText() const { return m_strFrameTime; }
    [[nodiscard]] std::uint32_t FrameRequesters() const { return m_dwFrameRequesters; }
    // The frame index (0-based) of the picture on screen, -1 without one.
    [[nodiscard]] int ShownFrameIndex() const { return m_nShownFrame; }

protected:
    void paintEvent(QPaintEvent* ev) override;
    void mouseMoveEvent(QMouseEvent* ev) override;
    void mousePressEvent(QMouseEvent* ev) override;
    void mouseReleaseEvent(QMouseEvent* ev) override;
    void mouseDoubleClickEvent(QMouseEvent* ev) override;
    void leaveEvent(QEvent* ev) override;
    void enterEvent(QEnterEvent* ev) override;
    void keyPressEvent(QKeyEvent* ev) override;
    void moveEvent(QMoveEvent* ev) override;
    bool eventFilter(QObject* watched, QEvent* ev) override;
    void changeEvent(QEvent* ev) override;

private:
    void InitControls();
    void PlaceControls();
    void UpdateLayout() override;
    void OnFrameShown();
    // A frame could not be read: held, play stopped on the last frame read; else the stream has ended.
    // `cut`: the file was cut short; its frames are counted again.
    void OnStreamBroken(int failed, bool held, bool cut);
    void OnChangeSeekEdit();
    void ApplyRangeEdit(int control);
    void StepIfMany(int control);
    void UpdateModeButtons(int mode);
    void SetBorderCursorZone(QPoint p);
    void TogglePanels();
    // A press on the border band or the strip's free background arms a resize or move; the window
    // system runs it from the first move with the button still held, so a click alone starts none.
    bool HitTestFrameBorder(QPoint p);
    bool DragByTimeline(QPoint p);
    // Starts the armed resize or move once the held button has moved; true while one is armed.
    bool RunPendingDrag(QPoint p, Qt::MouseButtons buttons);
    // The strip without its controls (buttons, enabled or not, the track, the labels and the counter).
    [[nodiscard]] bool OnStripBackground(QPoint p) const;
    // An edit that shows its value as the program set it: the first key typed replaces it.
    void ReplaceUntouched(QLineEdit* edit, const QKeyEvent& key);
    bool AnyTimelineHover() const { return m_bHoverThumb || m_bHoverBand || m_bHoverFirst || m_bHoverLast; }
    void DrawScene(QPainter& p, const PublishedFrame* frame);
    void DrawFrameTexts(QPainter& p, const QRect& view);
    void DrawNotOpen(QPainter& p, const QRect& view);
    [[nodiscard]] bool IsToolBusy() const;
    void DrawCaption(QPainter& p);
    void DrawTimeline(QPainter& p);
    void CalcTimelineRects();
    void OnDestroyOnStrand(Deadline deadline) override;
    [[nodiscard]] bool ViewZoomed() const override;
    [[nodiscard]] int AlarmButtonIndex() const override { return kBtnAlarm; }
    [[nodiscard]] bool ToolsAvailable() const override { return IsOpen(); }
    void Wake(int mode, int period);
    void BuildCommandTable();
    // The output jobs (PlayerOutputs.cpp): their commands and the manager bound to the file.
    void AddOutputCommands();
    void InitializeOutput();
    // Rows of the measuring tools: dialogs, alarm list, statistics viewer, ROI copy and properties.
    void BuildToolCommands();
    void InitCaptionButtons();
    void AttachCommandMenus();
    bool OnCaptionButtonClick(QPoint point);
    void OnCopyROI();
    void OnPropertiesROI();
    // Delete (the selected ROIs) and Escape (a copy being placed); true when the key was used.
    bool OnROIKey(int key);
    void OnROICommand(int command);
    void OnROIFileChosen(int command, const QString& path);
    void OnEnvironment();
    void OnChartWindow(int id);
    // The save dialog of a file the user names (window-modal, or the services' chooser): `chosen` gets
    // the path, empty on Cancel. False while another file dialog of the player is open.
    bool AskSaveFile(const QString& defaultName, const QString& filter,
                     std::function<void(const QString& path)> chosen);
    [[nodiscard]] QString OutputFolder() const;

    PlayerScreenServices m_services;
    QString m_strFilePath;
    QString m_strFileName;
    platform::ui::WindowHandle m_hOwner;
    bool m_bPaintEnabled = true;

    int m_nFrameCount = 0;
    int m_nRangeFirst = 1, m_nRangeLast = 1;
    bool m_bFullScreen = false;
    QRect m_rcSaved;
    // The GUI thread sets it while the user types a frame number; the stream thread reads it for
    // every frame.
    std::atomic<bool> m_bSeekTyping{false};
    bool m_bMouseInside = false;
    bool m_bIconPressed = false;
    bool m_bIconHover = false;
    bool m_bIconPressedInside = false;
    bool m_bIconDimmed = false;
    bool m_bDarkTheme = false;
    bool m_bRubberBand = false;
    QPoint m_ptRubberStart, m_ptRubberCurrent;

    std::array<QPushButton*, 7> m_playButtons{};
    QCheckBox* m_pLoop = nullptr;
    QLineEdit* m_pSeek = nullptr;
    QLineEdit* m_pRangeFirstEdit = nullptr;
    QLineEdit* m_pRangeLastEdit = nullptr;
    static constexpr int kPlayPeriodMs = 33;
    bool m_bDeletingROIs = false;
    bool m_bStreamBroken = false;
    // The stop of play by a failed read was told, and play was not asked for again since.
    bool m_bStopTold = false;
    static constexpr std::uint32_t kBrokenNoticeMs = 10000;

    // Timeline state.
    QRect m_rcThumb, m_rcBand, m_rcFirstHandle, m_rcLastHandle, m_rcFirstLabel, m_rcLastLabel, m_rcCounter;
    bool m_bHoverThumb = false, m_bHoverBand = false, m_bHoverFirst = false, m_bHoverLast = false;
    bool m_bDragThumb = false, m_bDragBand = false, m_bDragFirst = false, m_bDragLast = false;
    int m_nBandA = 0, m_nBandB = 0;
    QPoint m_ptMouse{-1, -1};
    // A resize (its edges) or move (no edges) armed by a press, waiting for the button to move.
    std::optional<Qt::Edges> m_pendingDrag;
    QPoint m_ptDragFrom;

    // What the paint shows of the last frame (GUI thread; copied from the published frame).
    QString m_strFrameTime;
    std::uint32_t m_dwFrameRequesters = 0;
    int m_nShownFrame = -1;
    // The frame on screen: a published frame is immutable, so holding it keeps its picture for the
    // paint while the stream thread makes the next one.
    std::shared_ptr<const PublishedFrame> m_lastFrame;
    QImage m_iconOpen, m_iconClosed;
};

// Registers the player with the screen hosts' player factory (keeps the live screens' factory).
QWidget* MakeTSQPlayerScreen(int index, const QString& path, const platform::ui::WindowHandle& owner,
                             _scr_option_info_* option);
