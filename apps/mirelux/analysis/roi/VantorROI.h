// ROI set of a screen: adds, names, places, edits by mouse, stores and deletes the screen's ROIs.
#pragma once

#include "model/camdata/ImageDataInfo.h"
#include "model/camdata/ROISetHost.h"
#include "framework/config/ScrOptionInfo.h"

#include "common/IniFile.h"
#include "common/ThreadEx.h"
#include "common/ThreadSafety.h"
#include "platform/sys/Event.h"
#include "platform/ui/Message.h"
#include "platform/ui/UiThreadHost.h"

#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

class CCameraDataInfo;
class CDBManager;
class IChartWindow;
struct PublishedFrame;
class QMenu;
class QPainter;
class QWidget;
struct _alarm_schedule_info_;
struct _d2d_text_info_;

// How an alarming ROI is emphasised: the alarm look the worker copied into the record.
struct _roi_alarm_display_ {
    std::uint32_t m_clrEmphasis = 0; // COLORREF 0x00BBGGRR
    int m_bFill = 0;
    float m_fFillAlpha = 1.0f;
    int m_nLineWidth = 1;
};

// One open chart window (or the statistics viewer) of the screen.
struct _chart_wnd_info_ {
    int m_nChartKind = -1; // 0 statistics, 1 histogram, 2 profile, 3 oscilloscope, 4 time plot
    platform::ui::HostHandle m_hThread;
    std::shared_ptr<platform::Event> m_hEnded;
    QPointer<QWidget> m_pDlg;
    // The window as the stream thread's feed and the ROI notices reach it; set once it exists.
    std::atomic<IChartWindow*> m_pFeed{nullptr};
    int m_nSeq = -1;
};

// What a label and the min/max markers show of one ROI: the frame's statistics on a screen, the
// snapshot record's own in an exported picture.
struct _roi_label_stats_ {
    float m_fMin = 0, m_fMax = 0, m_fAvg = 0;
    _int_point_ m_ptMin, m_ptMax;
};

// Image <-> window mapping of one drawing: the screen's values at paint time, or those an export
// took with its snapshot, so an export never reads the screen state the GUI is changing.
struct _roi_view_map_ : _view_scale_ {
    int m_nWidth = 0, m_nHeight = 0; // image size

    [[nodiscard]] static _roi_view_map_ Of(const _scr_option_info_& option, int width, int height);
    // A window point of the view in a picture whose image lies in `image`: the view is scaled to it.
    [[nodiscard]] QPointF ToPicture(QPointF window, const QRectF& image) const;
};

// What the ROI drawing of an exported picture needs besides the records.
struct _roi_export_info_ {
    bool m_bRealSize = false;
    QRectF m_rcImage; // where the image lies in the picture
    _roi_view_map_ m_map;
};

// The screen's ROIs as a picture taken now draws them: drawing copies in slot order (no whole-frame
// or zoom ROI) with their statistics and alarm look, and the view mapping of that moment.
struct _roi_list_snapshot_ {
    std::vector<_roi_stats_info_> m_rois; // sized once
    bool m_bZoom = false;
    _roi_view_map_ m_map;
};

// A label as one picture shows it: the box (underlaid under an alarm's emphasis) and the part of it
// its text covers.
struct _roi_placed_label_ {
    const _roi_stats_info_* m_pROI = nullptr;
    QRect m_rcBox;
    QRect m_rcText;
};

// A place beside a ROI for its label: the reference box the label is centred on, and the side away
// from the shape (-1 above it, 1 below it, 0 inside it).
struct _roi_label_place_ {
    QRect m_rcReference;
    int m_nOutward = 0;
};

// States of one ROI's drawing call.
struct _roi_draw_state_ {
    bool m_bHighlighted = false;
    bool m_bCreating = false;
    bool m_bSelected = false;
    bool m_bZoom = false;
    bool m_bExport = false;
    bool m_bRealSize = false;
    bool m_bAlarmLook = false; // the shape takes the alarm's look
    bool m_bEmphasis = false;  // the label is underlaid with the alarm's colour
    QRectF m_rcImage;          // all zero on a screen
    const _roi_view_map_* m_pMap = nullptr;
    _roi_label_stats_ m_stats;
    // The labels placed so far in this picture: a later label keeps clear of them where it can, and a
    // ROI drawn again (the selection on top) keeps its label's place. Null: labels take their own place.
    std::vector<_roi_placed_label_>* m_pPlacedLabels = nullptr;
};

// Entry of a default-name pool.
struct _roi_default_name_ {
    std::string m_strName;
    std::uint8_t m_bUsed = 0;
};

class CVantorROI : public IROISetHost {
public:
    static constexpr int kKinds = 6;
    static constexpr int kMenuId = 5026;
    // WM_USER+9 to the screen: wParam 1 added, 2 deleted, 0 add mode ended; lParam the slot.
    static constexpr unsigned kMsgROINotify = platform::ui::kWmUser + 9;
    // ROIs a screen keeps besides the whole-frame and zoom ROIs.
    static constexpr int kLiveROILimit = 18;
    static constexpr int kPlayerROILimit = 19;

    CVantorROI(CCameraDataInfo* camera, int screenIdx);
    ~CVantorROI() override;
    CVantorROI(const CVantorROI&) = delete;
    CVantorROI& operator=(const CVantorROI&) = delete;

    // Set-up from the screen's initialisation; `owner` receives WM_USER+9.
    void Initialize(QWidget* owner, _scr_option_info_* option, platform::ui::WindowHandle ownerHandle = {});
    void SetWindow(QWidget* owner) { m_pWnd = owner; }
    void SetOption(_scr_option_info_* option) { m_pScrOption = option; }
    // The database the rows go to; null uses the program's.
    void SetDatabase(CDBManager* db) { m_pDB = db; }
    // Mouse capture of the screen (the handlers ask for it); null captures nothing.
    void SetCaptureHandler(std::function<void(bool capture)> fn) { m_fnCapture = std::move(fn); }
    [[nodiscard]] QWidget* GetWindow() const { return m_pWnd; }
    [[nodiscard]] _scr_option_info_* GetOption() const { return m_pScrOption; }
    [[nodiscard]] CCameraDataInfo* GetCamera() const { return m_pCamera; }
    [[nodiscard]] int GetScreenIdx() const { return m_nScreenIdx; }
    // The camera's frame lock, under which the ROI set changes the records' ROIs (exclusively) and
    // reads them where a connect may be resetting them meanwhile (shared; its paint by try-lock).
    [[nodiscard]] qv::SharedMutex& FrameLock() const QV_RETURN_CAPABILITY(*m_pFrameLock) { return *m_pFrameLock; }
    // The frame lock held exclusively for an edit of the ROIs. An edit on the GUI thread also leaves the
    // ROIs as the paint copies them, so the next paint shows it even when its try-lock finds the stream
    // thread busy.
    class QV_SCOPED_CAPABILITY EditLock {
    public:
        explicit EditLock(CVantorROI& set) QV_ACQUIRE(set.FrameLock()) : m_set(set), m_lock(set.FrameLock()) {}
        ~EditLock() QV_RELEASE() { m_set.CopyForPaint(); }
        EditLock(const EditLock&) = delete;
        EditLock& operator=(const EditLock&) = delete;

    private:
        CVantorROI& m_set;
        qv::WriteLock m_lock;
    };
    // The set belongs to a player: its camera data object plays a recording.
    [[nodiscard]] bool IsPlayer() const;

    // IROISetHost (camera start-up, on its worker). ResetRecords and AddStoredROIs run what they do
    // on the GUI thread: at once there, posted from any other (dropped once the set is gone).
    void ResetRecords() override;
    void AddStoredROIs(std::vector<_stored_roi_info_> rows) override;
    // GUI thread. Reloads so far (a connect's reset of the records): a dialog that keeps a slot
    // across one compares the count. Reloading: a connect of a live camera reset the records and
    // its stored ROIs are not back yet.
    [[nodiscard]] std::uint64_t GetReloadCount() const { return m_nReloadCount; }
    [[nodiscard]] bool IsReloading() const { return m_bReloading; }
    // The whole-frame ROI's slot: the camera's (which set-up places), or the set's own without one.
    void SetFrameROIIdx(int slot);
    [[nodiscard]] int GetFrameROIIdx() const;
    int AddStoredROI(const _stored_roi_info_& row) override;
    void NotifyAdded(int slot) override;

    [[nodiscard]] int GetZoomROIIdx() const { return m_nZoomROIIdx; }
    void SetZoomROIIdx(int slot) { m_nZoomROIIdx = slot; }
    [[nodiscard]] int GetROICount() const { return m_nROICount; }

    // Editing state read by the screens and the renderer.
    [[nodiscard]] bool IsDragging() const { return m_bMoving != 0; }
    [[nodiscard]] bool IsVertexHit() const { return m_bHandleHover != 0; }
    [[nodiscard]] bool IsResizing() const { return m_bResizing != 0; }
    [[nodiscard]] bool IsDrawingMode() const { return m_bAddMode != 0; }
    [[nodiscard]] bool IsIdle() const { return !m_bMoving && !m_bResizing && !m_bAddMode; }
    // GUI thread, when the drawing tool is put down (another tool or the pointer chosen, a loss of the
    // camera): a shape being drawn is finished as drawn so far (a polygon as its right click finishes
    // it) or dropped with its row; never left as the press's stub. A tool waiting for its first press
    // stays.
    void EndDrawing();
    // The pointer tool: add mode ends, a shape being drawn as EndDrawing ends it.
    void EndAddModeAsDrawn();
    [[nodiscard]] int GetHoverROI() const { return m_nHoverIdx; }
    void SetHoverROI(int index) QV_EXCLUDES(FrameLock());
    [[nodiscard]] const std::list<int>& GetSelection() const { return m_listSelect; }
    [[nodiscard]] int GetSelectedCount() const { return int(m_listSelect.size()); }
    // Any thread (the stream thread reads it for the ROI range mode).
    [[nodiscard]] int GetSelectedROI() const { return m_nFirstSelected.load(); }
    [[nodiscard]] QRect GetSelectRect() const; // m_rcSelect as left, top, right, bottom in a QRect's corners
    [[nodiscard]] int GetNewROIIdx() const { return m_nNewROIIdx; }
    [[nodiscard]] int GetEditIdx() const { return m_nEditIdx; }
    [[nodiscard]] int GetHandleIdx() const { return m_nHandleIdx; }
    [[nodiscard]] bool IsMenuOpen() const { return m_bMenuOpen != 0; }
    void CloseMenu() { m_bMenuOpen = 0; }
    [[nodiscard]] QMenu* GetMenu() const { return m_menuROI.get(); }
    // The sub-menu the last right click chose (0 or 1), -1 none.
    [[nodiscard]] int GetMenuShown() const { return m_nMenuShown; }
    [[nodiscard]] QPoint GetMenuPoint() const { return m_ptMenu; }

    // Starts placing a new ROI of the kind (0-5) once a shape still being drawn has ended (EndDrawing);
    // false at the screen's ROI limit.
    bool BeginAddMode(int kind);

    // Names.
    QString GetROIName(int slot) const QV_EXCLUDES(FrameLock());
    std::string MakeROIName(int kind, const std::string& requested) QV_REQUIRES_SHARED(FrameLock());
    void ReleaseROIName(int kind, const std::string& name);
    bool IsROINameUsed(int slot, const std::string& name) const QV_EXCLUDES(FrameLock());
    bool IsDefaultROIName(const std::string& name) const;
    [[nodiscard]] const _roi_default_name_& PoolEntry(int kind, int n) const { return m_namePool[kind][n]; }

    // Adds; each gives the slot or -1. A rectangle goes through AddRect (the callers' add steps).
    // Slot -1 takes the first free one, found under the same lock as the add.
    int AddSpot(_int_point_ pt, bool nameGiven, const std::string& name, std::uint32_t color, int slot = -1);
    int AddLine(_int_point_ p1, _int_point_ p2, bool nameGiven, const std::string& name, std::uint32_t color,
                int slot = -1);
    int AddRect(_int_point_ p1, _int_point_ p2, bool nameGiven, const std::string& name, std::uint32_t color,
                int slot = -1);
    int AddEllipse(_int_point_ p1, _int_point_ p2, bool nameGiven, const std::string& name, std::uint32_t color,
                   int slot = -1);
    // The zoom view's rectangle "Zoom Image" in the first free slot, with that slot's colour.
    int AddZoomRect(_int_point_ p1, _int_point_ p2);
    int AddPolygon(_int_point_ first, bool nameGiven, const std::string& name, std::uint32_t color, int slot = -1);
    int Add3x3Spot(_int_point_ pt, bool nameGiven, const std::string& name, std::uint32_t color, int slot = -1);
    int AddPolygonPoints(const std::vector<_int_point_>& points, bool nameGiven, const std::string& name,
                         std::uint32_t color, int slot = -1);
    // A new ROI of the source's kind at its points, with a default name and colour; -1 when none.
    int CopyROI(int source) QV_EXCLUDES(FrameLock());
    // The copy `slot` becomes the only selection and follows the mouse from `client` until the next
    // left release (placing); EndPlacing stops it.
    void BeginPlacing(int slot, QPoint client) QV_EXCLUDES(FrameLock());
    void EndPlacing();
    [[nodiscard]] bool IsPlacing() const { return m_bPlacing != 0; }

    // Placing (on a record of the StreamData table, which the caller holds the frame lock for).
    void SetSpotPoint(_roi_stats_info_& roi, _int_point_ pt);
    void Set3x3SpotPoint(_roi_stats_info_& roi, _int_point_ pt);
    void SetLinePoints(_roi_stats_info_& roi, _int_point_ p1, _int_point_ p2);
    void MoveLinePoint(_roi_stats_info_& roi, _int_point_ pt, int end);
    void SetROIPoints(_roi_stats_info_& roi, _int_point_ p1, _int_point_ p2);
    void ResizeByHandle(_roi_stats_info_& roi, _int_point_ pt, int handle);
    void SetPolygonPoint(_roi_stats_info_& roi, _int_point_ pt, int i);
    static _rect_ GetPolygonBound(const _roi_stats_info_& roi);
    int NormalizePoints(_int_point_& p1, _int_point_& p2);
    void EnsureMinSize(_roi_stats_info_& roi);
    void UpdateScreenPoints() QV_EXCLUDES(FrameLock());
    // The zoom ROI follows the zoom view (renderer): placed and sent under the frame lock.
    bool SetROIPoints(int slot, QPoint p1, QPoint p2) QV_EXCLUDES(FrameLock());

    // Conversions; the mouse inverse is truncated toward zero.
    [[nodiscard]] _float_point_ ToScreen(_int_point_ p) const;
    [[nodiscard]] _float_point_ ToZoomScreen(_int_point_ p) const;
    [[nodiscard]] _int_point_ ClientToImage(QPoint p) const;

    void DeleteROI(int slot, bool fromDatabase) QV_EXCLUDES(FrameLock());

    // Selection.
    void SelectROI(int slot, bool clearFirst) QV_EXCLUDES(FrameLock());
    void UnselectROI(int slot) QV_EXCLUDES(FrameLock());
    void ClearMultiSelect() QV_EXCLUDES(FrameLock());

    // Mouse; the results follow the handlers' rules (nonzero: repaint).
    // `controls`: the screen's own controls take the pointer (the caption, the zoom navigator): no ROI
    // is hovered.
    int OnMouseMove(QPoint point, bool overlay, bool controls, bool ctrl) QV_EXCLUDES(FrameLock());
    int OnLButtonDown(QPoint point, bool overlay) QV_EXCLUDES(FrameLock());
    void AddMultiSelect() QV_EXCLUDES(FrameLock());
    int OnLButtonUp(QPoint point, bool overlay, bool outside) QV_EXCLUDES(FrameLock());
    int OnRButtonUp(QPoint point, bool overlay) QV_EXCLUDES(FrameLock());
    void SelectROIsInRect(QPoint imagePoint1, QPoint imagePoint2) QV_EXCLUDES(FrameLock());
    bool IsROIInRect(QRect band, const _roi_stats_info_& roi) const;
    void HitTestROIs(QPoint point) QV_EXCLUDES(FrameLock());
    void HitTestHandles(QPoint point) QV_EXCLUDES(FrameLock());
    int MoveSelection(_int_point_ q) QV_EXCLUDES(FrameLock());
    void MovePolygon(_roi_stats_info_& roi);
    int DragHandle(_int_point_ q, int phase) QV_EXCLUDES(FrameLock());
    int AddModeMouse(_int_point_ q, int phase) QV_EXCLUDES(FrameLock());
    void EndAddMode() QV_EXCLUDES(FrameLock());
    void ClearHandleHover() QV_EXCLUDES(FrameLock());

    // A copy of a slot's definition, taken under the frame lock, for what runs without it (rows, menu
    // commands); false outside the table or without a camera.
    bool CopyRec(int slot, _roi_stats_info_& copy) const QV_EXCLUDES(FrameLock());
    // Rows and files. The rows are written from a copy of the record, taken under the frame lock.
    void DBInsertROI(const std::string& pointText, const _roi_stats_info_& roi);
    void DBUpdateROIGeometry(const std::string& pointText, const _roi_stats_info_& roi);
    static std::string PointText(const _roi_stats_info_& roi);
    // Name, show flags, colour and local correction of a live screen's row.
    void DBUpdateROIProperties(const _roi_stats_info_& roi);
    // One locked record write (GUI thread): the change goes to the live and the frozen record under
    // the frame lock, and the ROI is sent to the image processor again when asked.
    bool WriteRecord(int slot, const std::function<void(_roi_stats_info_&)>& change, bool resend = false)
        QV_EXCLUDES(FrameLock());
    // One DELETE over the rows of the slots (live screens).
    void DBDeleteROIRows(const std::vector<int>& targets);
    // Writes a temporary file and renames it over the target: false (traced, with the user's text of
    // why in `why`) leaves an old file intact.
    bool SaveROIFile(const std::filesystem::path& path, std::string* why = nullptr) QV_EXCLUDES(FrameLock());
    // One ROI of a .roi file as read and checked, before anything of the screen changes.
    struct FileROI {
        int type = 0;
        std::string name; // valid UTF-8, at most a typed name's length
        std::uint32_t color = 0;
        std::vector<_int_point_> points; // as the file has them, not yet clamped
    };
    // What reading a .roi file comes to.
    enum ROIFileResult { kROIFileLoaded = 0, kROIFileTooMany = 1, kROIFileNoROI = 2 };
    // Reads and checks the whole file. `alone`: as if every user ROI were removed first (a load that
    // replaces them), so that a file it must refuse leaves the screen's ROIs as they were. A section
    // that is no ROI (unknown type, missing) is skipped; a file left with none is refused, *why says why.
    [[nodiscard]] ROIFileResult ReadROIFile(const std::filesystem::path& path, bool alone, std::vector<FileROI>* rois,
                                            std::string* why) const QV_EXCLUDES(FrameLock());
    // Adds the file's ROIs: kROIFileLoaded, or a refusal that changed nothing (*why for kROIFileNoROI).
    int LoadROIFile(const std::filesystem::path& path, std::string* why = nullptr) QV_EXCLUDES(FrameLock());
    std::string GetINIString(const std::string& key) const;

    // Label box of a name for the ROI drawing.
    QRectF GetNameLabelRect(const QString& text, QRect bound, const QFont& format) const;

    // Drawing. The stroke style and label format are made once per screen; drawing only reads them,
    // so an export can draw a ROI list on its worker while the screen paints.
    void CreateStrokeStyle();
    void CreateTextFormats();
    [[nodiscard]] const QFont& GetLabelFormat() const { return m_labelFormat; }
    // What the screen draws over the picture after the ROIs: a caption title, which labels keep clear
    // of, and marks (the alarm tags), which a label keeps off where it has another place.
    void SetLabelKeepClear(const QRect& title, std::vector<QRect> marks = {}) {
        m_rcLabelKeepClear = title;
        m_vecLabelKeepOff = std::move(marks);
    }
    // The labels the last screen paint drew (GUI thread).
    [[nodiscard]] const std::vector<_roi_placed_label_>& PlacedLabels() const { return m_vecPlacedLabels; }
    // All ROIs of the screen with the editing state; statistics from `frame` (null: the newest).
    void Draw(QPainter& target, bool zoom, const PublishedFrame* frame = nullptr);
    // A snapshot's records (any thread): no editing state, alarm look held, their own statistics.
    void DrawROIList(QPainter& target, bool zoom, const _roi_export_info_& job, const _roi_stats_info_* rois,
                     int count) const;
    // Under the frame lock (shared is enough): records and mapping belong to one frame.
    [[nodiscard]] std::shared_ptr<const _roi_list_snapshot_> SnapshotROIList() const QV_REQUIRES_SHARED(FrameLock());
    void DrawROI(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi) const;
    void DrawSpot(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi) const;
    void DrawLine(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi) const;
    void DrawRect(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi) const;
    void DrawEllipse(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi) const;
    void DrawPolygon(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi) const;
    void Draw3x3Spot(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi) const;
    void DrawMultiSelect(QPainter& target, bool zoom, const _roi_view_map_& map) const;
    void DrawMinMaxMarkers(QPainter& target, const _roi_draw_state_& st) const;
    // The label of a ROI in a drawing state (empty for a min/max mode outside 0-3).
    [[nodiscard]] static QString LabelText(const _roi_stats_info_& roi, bool highlighted, bool creating,
                                           const _roi_label_stats_& stats);
    // A name as labels show it: over 15 characters, its first 10 and " ...".
    [[nodiscard]] static QString ShownName(const std::string& name);
    // The label box kept inside the image (screen) or the image area (export).
    [[nodiscard]] QRect KeepLabelBox(const _roi_draw_state_& st, const QRectF& box) const;
    // Where the label of `roi` drawn as `text` stands: at the first of `places` (the kind's own place),
    // else the first readable one of them, moved by at most half its width sideways and its height
    // away from the shape, nearest first; readable is inside the picture, off the caption bar, a title
    // and the marks over the picture, and off the text of the labels placed before it. Where none is
    // readable it stands at its own place, moved only off the caption bar and the title.
    [[nodiscard]] QRect PlaceLabel(const _roi_draw_state_& st, const _roi_stats_info_& roi, const _d2d_text_info_& text,
                                   std::span<const _roi_label_place_> places) const;
    // Height of the screens' caption bar along the window's top.
    static constexpr int kCaptionBand = 35;
    // The alarm emphasis of a slot, none while no alarm applies. Painting asks: it never waits for the
    // frame lock.
    [[nodiscard]] std::optional<_roi_alarm_display_> GetAlarmDisplay(int slot) const;

    // Alarm-look worker.
    bool StartThread();
    void StopThread();
    [[nodiscard]] bool IsThreadRunning() const { return m_worker.IsRunning() != 0; }
    // The alarm manager's list (null: none); swapped only while the worker is paused.
    // The lock, when given, is the one under which the list's owner changes it; a pass holds it.
    void SetAlarmList(const std::list<std::shared_ptr<_alarm_schedule_info_>>* alarms, qv::Mutex* lock = nullptr) {
        m_pAlarmMan = alarms;
        m_pAlarmListLock = lock;
    }
    // After PauseThread returns no pass runs until ResumeThread.
    void PauseThread();
    void ResumeThread();
    [[nodiscard]] std::uint64_t GetPassCount() const { return m_nPassCount.load(); }
    int ThreadProc();
    // One pass of the worker (tests call it directly).
    void UpdateAlarmLooks() QV_EXCLUDES(FrameLock());

    // Chart windows of the screen, guarded by the camera's chart-window lock.
    std::list<std::shared_ptr<_chart_wnd_info_>> m_listChart QV_GUARDED_BY(ChartLock());
    [[nodiscard]] qv::Mutex& ChartLock() const;
    // Starts a chart window of kind 1-4 (frame count: a player's time plot, else -1).
    void OpenChartWindow(int kind, int frameCount);
    // Chart windows of one kind in the list.
    [[nodiscard]] int CountChartWindows(int kind) const;
    // Posts WM_USER+49 (ROI index) to every chart window of the list.
    void NotifyChartWindows(int roiIndex);
    // How long a worker waits for a chart host's end: the host ends on the GUI thread, which may be
    // waiting for that worker itself.
    static constexpr std::uint32_t kChartEndBoundMs = 5000;
    // Asks the chart's host to quit and waits for its end (on a worker at most kChartEndBoundMs; the
    // GUI thread runs what is queued); false when it did not end.
    bool TerminateUIThread(_chart_wnd_info_& chart);
    // GUI thread: asks the chart's host to quit without waiting; it ends after what is queued.
    void EndUIThreadLater(_chart_wnd_info_& chart);

private:
    using PointList = std::vector<_int_point_>;
    // Runs `fn` on the GUI thread: now when called there or when no application runs (rigs), else
    // posted behind what is queued, and dropped when the set is gone by then.
    // True when posted.
    bool OnGuiThread(const std::function<void()>& fn);
    void ResetOwnState(bool reloading);
    // colorOfSlot: a given name with the colour of the slot the ROI lands in.
    int AddROI(int kind, const PointList& points, bool nameGiven, const std::string& name, std::uint32_t color,
               int slot, bool colorOfSlot = false) QV_EXCLUDES(FrameLock());
    // A slot of the streaming and of the frozen record, null outside the table or without a camera: read
    // under the frame lock held shared, changed under it held exclusively. The address outlives the
    // lock; what it points to may be reset by a connect as soon as the lock is let go.
    [[nodiscard]] const _roi_stats_info_* Rec(int slot) const QV_REQUIRES_SHARED(FrameLock());
    [[nodiscard]] _roi_stats_info_* EditRec(int slot) QV_REQUIRES(FrameLock());
    [[nodiscard]] const _roi_stats_info_* FreezeRec(int slot) const QV_REQUIRES_SHARED(FrameLock());
    [[nodiscard]] _roi_stats_info_* EditFreezeRec(int slot) QV_REQUIRES(FrameLock());
    // The streaming slot for its alarm look alone: atomics, read without the frame lock (painting).
    [[nodiscard]] const _roi_stats_info_* AlarmLookRec(int slot) const;
    // The same slot for the alarm-look pass, which writes only the look's atomics through it.
    [[nodiscard]] _roi_stats_info_* AlarmLookSlot(int slot);
    // The records' ROIs into m_drawnROIs, on the GUI thread only (elsewhere nothing).
    void CopyForPaint() QV_REQUIRES_SHARED(FrameLock());
    [[nodiscard]] int Width() const;
    [[nodiscard]] int Height() const;
    [[nodiscard]] _int_point_ Clamp(_int_point_ p, int inner = 0) const;
    [[nodiscard]] bool IsFixedRole(int slot) const;
    // The selection's offsets from image point q, taken when a move starts.
    void GrabSelection(_int_point_ q) QV_EXCLUDES(FrameLock());
    [[nodiscard]] bool ZoomView() const;
    void SendOwner(unsigned wParam, int slot);
    void Capture(bool on);
    // The engine's copy of a ROI definition, sent under the frame lock held exclusively. The analysis
    // checks the callers; it cannot tell the set's lock from the camera's own inside.
    bool SendConfig(_roi_stats_info_& roi) QV_REQUIRES(FrameLock()) QV_NO_THREAD_SAFETY_ANALYSIS;
    void ClearConfig(int slot) QV_REQUIRES(FrameLock()) QV_NO_THREAD_SAFETY_ANALYSIS;
    void RebuildSelectRect() QV_EXCLUDES(FrameLock());
    void SetPoint1(_roi_stats_info_& roi, _int_point_ p);
    void SetPoint2(_roi_stats_info_& roi, _int_point_ p);
    void SetBound(_roi_stats_info_& roi);
    // A polygon being drawn loses the vertex that follows the pointer; false (unchanged) with fewer
    // than three vertices left.
    bool DropFollowingVertex(_roi_stats_info_& roi) QV_REQUIRES(FrameLock());
    // A shape other than a polygon at the end of its drawing: sent to the engine, handles built.
    void FinishShape(_roi_stats_info_& roi, int kind) QV_REQUIRES(FrameLock());
    CDBManager& Db() const;
    // WM_USER+52 to every chart window; windows left without a series close.
    void NotifyChartsDeleted(int slot);
    void StartChartFeed();
    void StopChartFeed();

    // Editing state (GUI thread).
    int m_bMoving = 0;
    int m_bPlacing = 0;
    QPoint m_ptMenu;
    std::unique_ptr<QMenu> m_menuROI;
    std::uint8_t m_bMenuOpen = 0;
    int m_nMenuShown = -1;
    int m_nHoverIdx = -1;
    std::list<int> m_listSelect;
    std::atomic<int> m_nFirstSelected{-1}; // m_listSelect's front for other threads
    void SelectionChanged() { m_nFirstSelected = m_listSelect.empty() ? -1 : m_listSelect.front(); }
    int m_bHandleHover = 0, m_bResizing = 0;
    int m_nEditIdx = -1, m_nHandleIdx = -1;
    int m_bAddMode = 0;
    // The last left press was on the picture: only its release is a point of a ROI being drawn.
    bool m_bPressOnPicture = false;
    int m_nAddROIType = -1; // the screen's kind while placing (mirrors the option's tool)
    QWidget* m_pWnd = nullptr;
    platform::ui::WindowHandle m_hWndOwner;
    _scr_option_info_* m_pScrOption = nullptr;
    int m_nScreenIdx;
    std::atomic<int> m_nFrameROIIdx{-1}; // a set without a camera (rigs); else the camera keeps it
    std::atomic<int> m_nZoomROIIdx{-1};  // written on the GUI thread, read by the alarm-look worker and output jobs
    int m_nNewROIIdx = -1;
    std::atomic<int> m_nChartCount{0};
    _rect_ m_rcSelect;
    std::array<int, 4> m_rcGrab{};

    // Alarm-look worker.
    CThreadEx<CVantorROI> m_worker;
    platform::Event m_hEvtStop{platform::Event::Reset::Manual};
    platform::Event m_hEvtDone{platform::Event::Reset::Manual};
    platform::Event m_hEvtIdle{platform::Event::Reset::Manual};
    platform::Event m_hEvtRun{platform::Event::Reset::Manual, true};
    std::uint32_t m_dwPeriod = 100;
    // A pass and a pause exclude each other through this state.
    qv::Mutex m_passLock;
    std::condition_variable_any m_passCv;
    bool m_bPaused QV_GUARDED_BY(m_passLock) = false;
    bool m_bInPass QV_GUARDED_BY(m_passLock) = false;
    bool m_bStopReq QV_GUARDED_BY(m_passLock) = false;
    std::atomic<std::uint64_t> m_nPassCount{0};

    std::array<std::array<_roi_default_name_, kRoiCount>, kKinds> m_namePool;
    CCameraDataInfo* m_pCamera;
    int m_nROICount = 0;
    const std::list<std::shared_ptr<_alarm_schedule_info_>>* m_pAlarmMan = nullptr;
    qv::Mutex* m_pAlarmListLock = nullptr;
    CDBManager* m_pDB = nullptr;
    std::function<void(bool)> m_fnCapture;
    // The camera's frame lock, or one that stands in for it in a set without a camera.
    mutable qv::SharedMutex m_noCameraLock;
    qv::SharedMutex* m_pFrameLock = &m_noCameraLock;
    std::uint64_t m_nReloadCount = 0;
    bool m_bReloading = false;
    // The slot of a shape dropped at a loss whose row the next rebuild of stored ROIs may still bring.
    int m_nDroppedSlot = -1;
    // Posted calls hold it weakly: the set is destroyed on the GUI thread, where they run.
    std::shared_ptr<int> m_pAlive = std::make_shared<int>(0);

    // Drawing resources (GUI thread once, then read only).
    bool m_bDashStyle = false;
    // The ROIs as the last paint that got the frame lock copied them (GUI thread).
    std::array<_roi_stats_info_, kRoiCount> m_drawnROIs;
    QFont m_labelFormat;
    QRect m_rcLabelKeepClear;
    std::vector<QRect> m_vecLabelKeepOff;
    std::vector<_roi_placed_label_> m_vecPlacedLabels;
    // The mapping the records' screen points were made with; written under the frame lock.
    _roi_view_map_ m_viewMap;
    void RememberViewMap();
    void DrawHandles(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi, const QColor& color,
                     int count, bool numbered) const;
    void DrawLabel(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi,
                   std::span<const _roi_label_place_> places) const;
    [[nodiscard]] QPen Pen(const QColor& color, double width, bool dashed) const;

    // Current file operation.
    std::string m_strSection;
    std::filesystem::path m_strFilePath;
    ini::IniFile m_ini; // the file a load reads
};
