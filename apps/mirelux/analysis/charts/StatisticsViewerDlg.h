// Statistics viewer of a screen: one column per ROI with its latest statistics, refreshed from the
// stream at most five times a second, and the switch that records a ROI's statistics to CSV.
#pragma once

#include "analysis/charts/ChartDlgBase.h"
#include "framework/caption/CaptionImageButtons.h"
#include "model/camdata/ImageDataInfo.h"

#include "common/Observer.h"
#include "platform/ui/CoalescedCall.h"
#include "platform/ui/Message.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCameraDataInfo;
class CCheckBoxListHandler;
class CListCtrlEx;
class CSubject;
class CVantorROI;
struct _chart_wnd_info_;

// One ROI column of the viewer.
struct _stat_column_info_ {
    int nROIIndex = -1;
    bool bRecordCSV = false;
};

// What the viewer shows of one ROI: copied from the camera's records at a refresh, so the cells never
// read a record the stream thread is writing.
struct _stat_values_ {
    bool bUsed = false;
    std::string strName;
    std::uint32_t clrROI = 0; // COLORREF
    float fAvg = 0, fMin = 0, fMax = 0, fStdDev = 0;
    std::int32_t nPixelCount = 0;
    _int_point_ ptMin, ptMax;
    bool bFrame = false;      // the whole-frame ROI: its colour means nothing, so it has no swatch
    bool bCorrection = false; // rows 6-9 shown: the whole-frame ROI or a ROI with its own correction
    float fEmissivity = 0, fAtmTemp = 0, fAtmTrans = 0, fZeroOffset = 0;
};

class CStatisticsViewerDlg : public QWidget, public IObserver {
public:
    // WM_USER+33 to the screen: wParam ROI index, lParam 1 start / 0 stop the ROI's CSV recording.
    static constexpr unsigned kMsgRecordCSV = platform::ui::kWmUser + 33;
    // WM_USER+7 to the screen: wParam the viewer, lParam 1.
    static constexpr unsigned kMsgDialogClose = platform::ui::kWmUser + 7;
    static constexpr platform::ui::LPARAM kCloseKind = 1;
    static constexpr int kRows = 11;
    static constexpr int kRecordRow = 10;
    static constexpr int kListId = 1000;
    static constexpr int kCheckBoxId = 10000;
    static constexpr int kColumnWidth = 130;
    static constexpr int kRowHeight = 25;
    static constexpr std::uint32_t kRefreshMs = 200;
    using Clock = std::uint32_t (*)();

    CStatisticsViewerDlg(CCameraDataInfo* camera, CVantorROI* roiSet, platform::ui::WindowHandle owner,
                         CSubject* subject);
    ~CStatisticsViewerDlg() override;
    CStatisticsViewerDlg(const CStatisticsViewerDlg&) = delete;
    CStatisticsViewerDlg& operator=(const CStatisticsViewerDlg&) = delete;

    // Attaches to the screen's subject and builds the table; true.
    bool OnInitDialog();
    // The screen's notices, on the notifying thread under the subject's lock: only posts.
    void Update(CSubject* from, int code, WPARAM wParam, LPARAM lParam) override;
    // The caption's close button and a close from the desktop: stops the recordings this viewer
    // started and tells the screen.
    void OnBtnClose();

    // What the list handler draws.
    [[nodiscard]] QString CellText(int row, int column) const;
    [[nodiscard]] int ColumnCount() const { return int(m_vecColumns.size()); }
    [[nodiscard]] _stat_column_info_* Column(int k);
    // The values of list column `column` (1 and up), null without a copy.
    [[nodiscard]] const _stat_values_* ColumnValues(int column) const;
    // The check box of ROI column k changed: the screen starts or stops that ROI's recording.
    void SendRecordCSV(int k, bool on);
    [[nodiscard]] QColor ListBack() const { return m_clrListBack; }
    [[nodiscard]] QColor Highlight() const { return m_clrHighlight; }
    [[nodiscard]] QColor TitleFill() const { return m_clrTitleFill; }
    [[nodiscard]] QColor TitleFrame() const { return m_clrTitleFrame; }
    [[nodiscard]] QColor TextColour() const { return m_clrText; }

    [[nodiscard]] CListCtrlEx* List() const { return m_list; }
    [[nodiscard]] CCheckBoxListHandler* Handler() const { return m_pHandler.get(); }
    [[nodiscard]] const QString& Title() const { return m_strTitle; }
    [[nodiscard]] const CCaptionImageButtons& CaptionButtons() const { return m_captionButtons; }
    // Rigs: the tick the refresh rule reads (the system tick by default); restarts the rule there.
    void SetClock(Clock clock);
    // Refreshes decided by the rule so far and the tick of the last, read together.
    [[nodiscard]] std::pair<std::uint32_t, std::uint32_t> RefreshState() const;
    // Copies of the statistics the viewer has taken.
    [[nodiscard]] std::uint64_t CopiesTaken() const { return m_nCopies; }

protected:
    void paintEvent(QPaintEvent* ev) override;
    void resizeEvent(QResizeEvent* ev) override;
    void mouseMoveEvent(QMouseEvent* ev) override;
    void mousePressEvent(QMouseEvent* ev) override;
    void mouseReleaseEvent(QMouseEvent* ev) override;
    void closeEvent(QCloseEvent* ev) override;

private:
    void AddColumn(int roiIndex, const QString& name);
    void OnROINotice(int code, int roiIndex);
    void PostRefresh();
    void Refresh();
    // Copies every record's statistics under the frame lock (shared); `wait` false only tries.
    bool CopyStatistics(bool wait);
    // The copy itself, under the frame lock held shared.
    bool CopyStatisticsLocked();
    // 130 px (at 96 dpi) at the least; wide enough for the column's widest text in the cells' font:
    // the row titles, or an ROI's name with its swatch and its values.
    [[nodiscard]] int ColumnWidth(const QStringList& texts, int swatchName = -1) const;
    [[nodiscard]] int ScreenIndex() const;
    [[nodiscard]] int FindColumn(int roiIndex) const;

    QString m_strTitle;
    QString m_strTitleName;   // the viewer's own name, shown whole
    QString m_strTitleScreen; // the screen's title, cut in the middle where the caption is short
    CCameraDataInfo* m_pCamera;
    CVantorROI* m_pROISet;
    platform::ui::WindowHandle m_hOwner;
    CSubject* m_pSubject;
    CCaptionImageButtons m_captionButtons;
    CWindowPointerDrag m_drag; // a move or resize by the pointer under way
    QImage m_iconBitmap;
    bool m_bDarkTheme = false;
    QColor m_clrBack;
    QColor m_clrListBack;
    QColor m_clrHighlight;
    QColor m_clrTitleFill;
    QColor m_clrTitleFrame;
    QColor m_clrText;
    CListCtrlEx* m_list = nullptr;
    std::vector<_stat_column_info_> m_vecColumns;
    std::unique_ptr<CCheckBoxListHandler> m_pHandler;
    std::array<QString, kRows> m_rowTitles;
    std::array<_stat_values_, kRoiCount> m_values;
    bool m_bAttached = false;
    bool m_bClosed = false;
    std::uint64_t m_nCopies = 0;

    // The refresh rule runs on the notifying thread: the count of refreshes (high word) and the tick
    // of the last (low word) in one value.
    std::atomic<Clock> m_clock;
    std::atomic<std::uint64_t> m_refresh{0};
    platform::ui::CoalescedCall m_refreshCall{this, [this] { Refresh(); }};
    std::atomic<bool> m_bRetry{false};
};

// A screen's statistics command: starts the viewer's host with the screen's camera, ROI set, window and
// subject. The record's window is set once the viewer exists.
std::shared_ptr<_chart_wnd_info_> OpenStatisticsViewer(CCameraDataInfo* camera, CVantorROI* roiSet,
                                                       platform::ui::WindowHandle owner, CSubject* subject,
                                                       std::function<QPoint()> position);
// Asks the viewer's host to quit and waits for its end (on a worker at most
// CVantorROI::kChartEndBoundMs; the GUI thread only runs what is queued); false when it did not end.
bool EndStatisticsViewer(const _chart_wnd_info_& viewer, int screenIdx);
