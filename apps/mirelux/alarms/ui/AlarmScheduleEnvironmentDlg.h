// The alarm list of a camera or player screen: the alarms with their conditions and state, the
// clicked alarm's summary, and Add, Delete and Modify through the alarm wizard.
#pragma once

#include "model/alarms/AlarmScheduleInfo.h"

#include "framework/controls/ListCtrlEx.h"
#include "platform/sys/Event.h"
#include "platform/ui/Message.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CAlarmScheduleManager;
class CAlarmSchedulePropertySheet;
class CameraAlarmHost;
class CCameraDataInfo;
class CDBManager;
class CGroupManager;
class CVantorROI;
class QGroupBox;
class QTextEdit;
class QWindow;
class QPushButton;

class CAlarmScheduleEnvironmentDlg final : public QDialog, public IListCtrlHandlerEx {
    Q_OBJECT
public:
    static constexpr unsigned kMsgRefresh = platform::ui::kWmUser + 2;
    static constexpr unsigned kMsgDialogClose = platform::ui::kWmUser + 7;
    static constexpr int kCloseKind = 2;

    struct Parts {
        int screenIdx = 0;
        platform::ui::WindowHandle owner; // receives WM_USER+7 (this, 2)
        CCameraDataInfo* camera = nullptr;
        CVantorROI* roi = nullptr;
        CAlarmScheduleManager* alarmMan = nullptr;
        CameraAlarmHost* host = nullptr; // where the list registers for WM_USER+2
        CDBManager* db = nullptr;        // null: the program's
        std::string groupId, cameraId;
    };
    CAlarmScheduleEnvironmentDlg(Parts parts, QWidget* parent);
    ~CAlarmScheduleEnvironmentDlg() override;

    // Message boxes go through here so tests can answer them: the button id the user chose.
    using MessageBoxFn = std::function<int(unsigned textId, unsigned style)>;
    static void SetMessageBoxHook(MessageBoxFn fn);
    // Called with the wizard before it runs modally (tests drive it from there).
    using WizardHook = std::function<void(CAlarmSchedulePropertySheet&)>;
    static void SetWizardHook(WizardHook fn);

    void OnAdd();
    void OnDelete();
    void OnModify(int item, int column);
    void Refresh();

    // The owner closes the list: an open wizard ends with 10000, and the list is deleted once no
    // handler of it runs any more (the owner's weak pointer clears then).
    void CloseFromOwner();

    [[nodiscard]] bool IsWizardOpen() const { return m_bWizardOpen != 0; }
    [[nodiscard]] CListCtrlEx& List() { return *m_listAlarm; }
    [[nodiscard]] QString SummaryText() const;
    [[nodiscard]] platform::ui::WindowHandle Handle() const { return m_inbox; }
    // The part of a cell of column 3 its check box and swatch are laid out in.
    [[nodiscard]] static QRect EnableBand(const QRect& cell);
    // The check box of column 3 in a cell.
    [[nodiscard]] static QRect CheckBoxRect(const QRect& cell);
    // Where the On/Off word stands right of that box.
    [[nodiscard]] static QRect EnableLabelRect(const QRect& cell);
    [[nodiscard]] QString CellText(int row, int column) const;
    // One line of a cell's text where the list draws it (cut with "..." only where it cannot widen).
    struct CellLine {
        QRect rect;
        QString text;
        Qt::Alignment align;
    };
    // The lines of the text of `column` (0-2) in the cell `rc`, measured with the row font's `fm`.
    [[nodiscard]] static std::vector<CellLine> CellLines(const QString& text, int column, const QRect& rc,
                                                         const QFontMetrics& fm);

    // IListCtrlHandlerEx
    void OnDrawCellBack(QPainter* dc, int row, int column, bool selected, bool focused, const QRect& rc) override;
    void OnDrawCellText(QPainter* dc, int row, int column, bool selected, bool focused, const QRect& rc) override;
    void OnLButtonUp(QPoint pt, int row, int column) override;
    void OnClick(int row, int column) override;
    void OnRClick(int row, int column) override;
    void OnDblClick(int row, int column) override;
    void OnGetDispInfo(LVDISPINFO_EX* info, std::intptr_t* result) override;
    bool OnGetToolTip(int row, int column, QString& tip) override;

protected:
    void closeEvent(QCloseEvent* ev) override;
    void keyPressEvent(QKeyEvent* ev) override;
    bool eventFilter(QObject* watched, QEvent* ev) override;
    void resizeEvent(QResizeEvent* ev) override;
    void showEvent(QShowEvent* ev) override;

private:
    std::shared_ptr<_alarm_schedule_info_> AlarmAt(int row) const;
    int AlarmCount() const;
    bool IsLive() const;
    bool IsBound() const;
    int RunWizard(_alarm_schedule_info_& record, bool modify);
    int MessageBox(unsigned textId, unsigned style);
    // Enter and Esc (swallowed), A (Add), D (Delete), M (Modify): true when the key was one of them.
    bool OnCommandKey(int key);
    CGroupManager& Groups();
    void ClickItem(int row, int column, bool atCursor);
    // Leaves a handler; deletes the list when the owner closed it meanwhile.
    void LeaveHandler();
    void PostDelete();
    // Each text column at its given width or wider, so that every line of its cells shows whole, and
    // the dialog as wide as the list then needs, within the screen.
    void FitColumns();
    void SetColumnsToTheirLines();
    // Takes what the list's width lacks off the alias and condition columns.
    void ShareListWidth();
    // The rows as high as the lines of the conditions at their column's width.
    void FitRowHeight();
    // The screens are windows of their own: one that comes to the front (a click on it) would lie
    // over the list, so the list comes above it again, as a dialog stays above the screens it serves.
    void KeepAboveScreens(QWindow* focused);
    [[nodiscard]] bool IsScreenWindow(const QWidget* window) const;
    // Per text column: the narrowest it gets (its title's width; the conditions' longest word), and
    // the width its title and lines take.
    std::array<int, 3> m_nLeastWidth{};
    std::array<int, 3> m_nLinesWidth{};
    // The line height of the cells, and the height of a block of `lines` condition lines.
    static int LineHeight(const QFontMetrics& fm);
    static int CellLinesHeight(int lines, const QFontMetrics& fm);
    // The combination line and four conditions.
    static constexpr int kMaxConditionLines = 5;

    Parts m_parts;
    std::shared_ptr<platform::ui::MessageInbox> m_inbox;
    std::uint8_t m_bWizardOpen = 0;
    QPointer<CAlarmSchedulePropertySheet> m_pSheet;
    platform::Event m_hEvtWizardDone{platform::Event::Reset::Manual, true};
    platform::Event m_hEvtWizardClose{platform::Event::Reset::Manual, false};
    QPushButton* m_btnAdd;
    QPushButton* m_btnDelete;
    QPushButton* m_btnModify;
    CListCtrlEx* m_listAlarm;
    QGroupBox* m_grpSummary;
    QTextEdit* m_editSummary;
    std::uint8_t m_bModifyStopped = 0;
    std::unique_ptr<CGroupManager> m_pGroups;
    QPoint m_lastUp{-1, -1};
    int m_nHandlers = 0;
    bool m_bDeletePending = false;
};
