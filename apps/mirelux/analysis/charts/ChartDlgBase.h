// The frame every chart window shares: its series, preallocated sample buffers handed between the
// stream thread's feed and the paint through a write and a draw queue, the close handshake, the ROI
// notices, the borderless window's move and resize, and the mouse routing to the chart base.
#pragma once

#include "analysis/charts/ChartHelper.h"
#include "framework/uithreads/UIChartThread.h"

#include "platform/sys/Event.h"
#include "platform/ui/CoalescedCall.h"
#include "platform/ui/Message.h"
#include "common/ThreadSafety.h"

#include <QWidget>

#include <atomic>
#include <initializer_list>
#include <deque>
#include <mutex>
#include <vector>

class CCameraDataInfo;
class QComboBox;
class QPushButton;
class CVantorROI;
struct _roi_stats_info_;

// The 10-pixel border of a borderless measurement window: the edge under a client point (0 inside,
// and along the top between the corners, where the title row moves the window), and the cursor shown
// there.
int HitTestWindowBorder(const QRect& client, QPoint point);
Qt::CursorShape BorderCursor(int hit);

// The move or resize that a left press on a borderless window starts, carried out by the window itself
// from the pointer's motion: it ends with the button's release, however soon that comes (a window
// system's own move begun at the press would start after a quick click and follow the pointer on).
class CWindowPointerDrag {
public:
    // A press at `global` on border part `hit` (kClient: a move).
    void Begin(const QWidget& window, int hit, QPointF global);
    // The pointer at `global` with `held` buttons: the window follows a drag under way; true while one
    // is. A motion without the left button ends the drag (its release went elsewhere).
    bool Follow(QWidget& window, QPointF global, Qt::MouseButtons held);
    void End() { m_hit = -1; }
    [[nodiscard]] bool Active() const { return m_hit >= 0; }

private:
    int m_hit = -1;
    QPointF m_from;
    QRect m_start;
};

class CChartDlgBase : public QWidget, public CChartHelper, public IChartWindow {
public:
    // WM_USER+7 to the screen: wParam the closing window, lParam 0.
    static constexpr unsigned kMsgDialogClose = platform::ui::kWmUser + 7;
    // Hit-test answers of the 10-pixel borders (0: inside; the window is moved by dragging there).
    enum HitTest { kClient = 0, kLeft, kRight, kTop, kTopLeft, kTopRight, kBottom, kBottomLeft, kBottomRight };

    CChartDlgBase(int screenIndex, CCameraDataInfo* camera, CVantorROI* roiSet, platform::ui::WindowHandle owner,
                  int seqNo, int slotCount, int bufferCount, bool cellBuffers, const char* className);
    ~CChartDlgBase() override;

    // Sets up the chart base and the window's texts; returns true.
    virtual bool OnInitDialog() = 0;

    // IChartWindow. The feed runs on the stream thread: it copies one frame into a free buffer,
    // queues it for the paint and asks for one repaint; it never waits for the window.
    void SetChartData(int frameIndex) override;
    void OnROIChanged(int roiIndex) override;
    void OnROIDeleted(int roiIndex) override;
    [[nodiscard]] int GetSeriesCount() const override { return m_nSeriesCount; }
    [[nodiscard]] bool IsSeriesShown(int series) const override;

    // The caption close button: stop the feed, wait for a copy in progress, tell the screen.
    void OnBtnClose() override;

    [[nodiscard]] int HitTestBorder(QPoint client) const;
    [[nodiscard]] const std::vector<_chart_series_info_>& Series() const { return m_stSeries; }
    [[nodiscard]] const QString& Caption() const { return m_strCaption; }
    // Buffers free for the feed and waiting for the paint (tests and traces).
    [[nodiscard]] std::size_t WriteQueueSize();
    [[nodiscard]] std::size_t DrawQueueSize();
    [[nodiscard]] std::uint64_t CopiesMade() const { return m_nCopies.load(); }

protected:
    // The window's own copy of one frame into sample buffer `buffer` (stream thread).
    virtual void CopySample(int buffer, int frameIndex) = 0;
    // A series' ROI was deleted: drop its records and its camera registration (window thread).
    virtual void OnSeriesDeleted(int /*series*/) {}
    // The window closes: release what the series hold at the camera.
    virtual void OnClosing() {}
    // The buffer the chart draws from, -1 before the first paint.
    [[nodiscard]] int CurrentBuffer() const { return m_nCurData; }
    // For a window that copies every waiting sample at its paint: the oldest waiting buffer (-1 when
    // none waits) and the return of a buffer to the feed once its contents are copied.
    int TakeDrawBuffer();
    void ReturnWriteBuffer(int buffer);
    // The series' ROIs: the screen's selection in order, or the whole-frame ROI.
    [[nodiscard]] std::vector<int> SeriesROIs() const;
    void AddSeries(int roiIndex);
    // The set-up every chart window shares: icon, image record, chart base, colours and item 1
    // ("<name> - <screen title>"). Returns the dialog's text colour.
    COLORREF InitChartWindow(int pointCount, int chartKind, bool timeBar, const QString& name);
    // The set-up of a window whose lines are its series ROIs: the shared set-up, one series of
    // `style` per line with its legend label, and the caption ("name : " and the lines' names) as
    // window title and item 2. Gives the text colour.
    COLORREF SetUpWindow(unsigned nameId, int style, int pointCount, int chartKind, bool timeBar);
    // The caption as window title and item 2 (size 20, bold).
    void ShowCaption();
    // The legend's title (item 3): hidden, size 15, gap 5.
    void SetUpLegendTitle();
    // The series legend (item 4) hidden and the legend's title set up, both filled in the window's
    // background and outlined in the text colour.
    void SetUpHiddenLegend(COLORREF text);
    // An axis text (5 x title, 6 x labels, 7 y title, 8 y labels): shown with its text and size; gap,
    // angle and alignment where given (-1, 0 and no alignment leave the item's own).
    struct AxisText {
        int item;
        QString text;
        int size;
        int gap = -1;
        float angle = 0.0f;
        Qt::Alignment align = {};
    };
    void SetUpAxisTexts(std::initializer_list<AxisText> texts);
    // The temperature axis' title: the language's word and the Celsius sign.
    [[nodiscard]] static QString TemperatureTitle();
    // The side panel's controls: a flat check button with the theme's check-box images, and a list
    // of the items with one current.
    QPushButton* AddPanelCheckButton(const QString& text, const QString& id, bool checked, bool dark);
    QComboBox* AddPanelList(const QString& id, const QStringList& items, int current);
    [[nodiscard]] static QStringList LangStrings(std::initializer_list<unsigned> ids);
    // Places and shows the side panel's controls, right of the plot and the shown legend.
    struct PanelPlace {
        QWidget* control;
        int left, top, width;
        int height = 23;
    };
    void PlacePanel(std::initializer_list<PanelPlace> places);
    // A series' legend label: size 15, gap 5.
    void AddSeriesLegend(const QString& label, COLORREF colour);
    // Brings the x-label width template to the last tick's label length + 1 (cut, or padded with "0").
    void FitXLabelTemplate(const QString& label);
    // A slot's name and colour as the record holds them, read under the frame lock (a connect resets
    // the records on its own thread); empty and 0 outside the table or without a camera.
    struct ROILook {
        QString name;
        COLORREF colour = 0;
    };
    [[nodiscard]] ROILook ROIRecordLook(int roiIndex) const;
    // A ROI's name, empty for an unused slot, read under the frame lock.
    [[nodiscard]] QString ROIName(int roiIndex) const;

    void paintEvent(QPaintEvent* ev) override;
    void resizeEvent(QResizeEvent* ev) override;
    void mouseMoveEvent(QMouseEvent* ev) override;
    void mousePressEvent(QMouseEvent* ev) override;
    void mouseReleaseEvent(QMouseEvent* ev) override;
    void closeEvent(QCloseEvent* ev) override;
    void changeEvent(QEvent* ev) override;
    bool IsActive() override { return isActiveWindow(); }

    CWindowPointerDrag m_drag; // a move or resize by the pointer under way
    const char* m_szClass;
    int m_nScreenIndex;
    platform::ui::WindowHandle m_hOwnerWnd;
    CCameraDataInfo* m_pCameraDataInfo;
    CVantorROI* m_pROISet;
    QString m_strCaption;
    QString m_strXLabelWidth;
    QString m_strYLabelWidth;
    int m_nSeqNo;
    int m_nSeriesCount = 0;
    std::vector<_chart_series_info_> m_stSeries;

private:
    qv::Mutex m_queueLock; // every look at, append to and removal from a queue
    std::deque<int> m_WriteQueue QV_GUARDED_BY(m_queueLock);
    std::deque<int> m_DrawQueue QV_GUARDED_BY(m_queueLock);
    int m_nCurData = -1; // the GUI thread's own: written under the lock with the queue it comes from
    platform::Event m_hEvtSetData{platform::Event::Reset::Manual, true};
    std::atomic<int> m_nClosing{0};
    platform::ui::CoalescedCall m_repaint{this, [this] { update(); }};
    std::atomic<std::uint64_t> m_nCopies{0};
};
