// The alarm wizard's second page: the alarm's ROI conditions, edited in place in a list, and the
// combination text that joins them.
#pragma once

#include "alarms/ui/AlarmSchedulePropertySheet.h"

#include "framework/controls/BCGPComboBoxEx.h"
#include "framework/controls/BCGPEditEx.h"
#include "framework/controls/ListCtrlEx.h"
#include "model/camdata/CameraDataInfo.h"

#include <QFont>
#include <QPointer>

#include <array>
#include <cstdint>
#include <memory>

class CAlarmSchedulePropertyPage2;
class CBCGPGroupEx;
class CVantorROI;
class QLabel;
class QLineEdit;
class QPushButton;

// The colours of the combination edit: background, text, prompt text, border, focused border.
struct _comb_edit_colors_ {
    QColor background, text, prompt, border, focusedBorder;
    bool operator==(const _comb_edit_colors_&) const = default;
};

// Draws the condition list and edits its cells in place: drop-down lists for the ROI, target and
// type, an edit for the temperatures.
class MyListHandler final : public IListCtrlHandlerEx, public IComboHandlerEx, public IBCGPEditHandlerEx {
public:
    static constexpr int kComboROI = 20000;
    static constexpr int kComboTarget = 20001;
    static constexpr int kComboType = 20002;
    static constexpr int kEditTemp = 20003;

    MyListHandler(CListCtrlEx* list, CAlarmSchedulePropertyPage2* page, CCameraDataInfo* camera, CVantorROI* roi);
    ~MyListHandler() override;
    MyListHandler(const MyListHandler&) = delete;
    MyListHandler& operator=(const MyListHandler&) = delete;

    // IListCtrlHandlerEx
    void OnDrawCellBack(QPainter* dc, int row, int column, bool selected, bool focused, const QRect& rc) override;
    void OnDrawCellText(QPainter* dc, int row, int column, bool selected, bool focused, const QRect& rc) override;
    void OnClick(int row, int column) override;
    void OnDblClick(int row, int column) override;
    void OnGetDispInfo(LVDISPINFO_EX* info, std::intptr_t* result) override;
    void OnDragOverEdit() override;
    void OnDragElsewhere() override;
    void OnDropOnEdit(int draggedRow) override;
    // IComboHandlerEx
    void OnComboSelChange(int id, int index) override;
    // IBCGPEditHandlerEx
    void OnEditUpdate(int id) override;
    void OnEditKillFocus(int id) override;
    bool OnEditPreTranslate(int id, QEvent* ev) override;

    // The cell text of a row with a condition; refreshes the condition's ROI name and validity.
    [[nodiscard]] QString CellText(int row, int column);
    // Brings the condition's ROI name up to date with its slot and decides its validity. A reconnect
    // reloads the camera's ROIs: meanwhile a condition keeps its ROI; afterwards a condition whose
    // slot holds a ROI of another name has lost its ROI (a ROI is its slot and its name). Painting
    // passes wait = false: while a frame holds the frame lock the condition keeps what it showed.
    void RefreshCondition(_alarm_roi_condition_& cond, bool wait = true) const QV_EXCLUDES(m_pCamera->FrameLock());

    [[nodiscard]] CBCGPComboBoxEx* ComboROI() const { return m_spComboROI; }
    [[nodiscard]] CBCGPComboBoxEx* ComboTarget() const { return m_spComboTarget; }
    [[nodiscard]] CBCGPComboBoxEx* ComboType() const { return m_spComboType; }
    [[nodiscard]] CBCGPEditEx* EditTemp() const { return m_spEditTemp; }
    [[nodiscard]] bool IsComboShown() const { return m_bComboShown != 0; }
    [[nodiscard]] bool IsEditOpen() const { return m_bEditOpen; }

private:
    // The name of a slot the page may offer: in use and not the zoom view's ROI; else empty.
    [[nodiscard]] std::string SlotName(int slot) const QV_REQUIRES_SHARED(m_pCamera->FrameLock());
    // Where the slot lives, kept by a condition that reads it under the frame lock.
    [[nodiscard]] _roi_stats_info_* SlotRecord(int slot) const;
    void RefreshConditionLocked(_alarm_roi_condition_& cond) const QV_REQUIRES_SHARED(m_pCamera->FrameLock());
    void HideCombos();
    void OpenTempEdit(_alarm_roi_condition_& cond, int column);
    // Stores the edit's value into the recorded cell's condition, clamped, and hides the edit.
    void StoreTemp();
    void HideTempEdit();
    void InvalidateRow(int row);
    [[nodiscard]] QRect CellRect(int row, int column) const;

    CListCtrlEx* m_pListCtrl;
    CCameraDataInfo* m_pCamera;
    CVantorROI* m_pROI;
    mutable std::uint64_t m_nReloadSeen = 0;
    QFont m_font;
    int m_nItem = -1;
    int m_nSubItem = -1;
    CAlarmSchedulePropertyPage2* m_pPage;
    QPointer<CBCGPComboBoxEx> m_spComboROI;
    QPointer<CBCGPComboBoxEx> m_spComboTarget;
    QPointer<CBCGPComboBoxEx> m_spComboType;
    QPointer<CBCGPEditEx> m_spEditTemp;
    std::uint8_t m_bComboShown = 0;
    bool m_bEditOpen = false;
};

class CAlarmSchedulePropertyPage2 final : public CAlarmWizardPage {
    Q_OBJECT
public:
    explicit CAlarmSchedulePropertyPage2(CAlarmSchedulePropertySheet& sheet);
    ~CAlarmSchedulePropertyPage2() override;

    void initializePage() override;
    // The page width the condition list's columns need; the wizard opens at least this wide.
    [[nodiscard]] int WidthWanted() const;
    bool isComplete() const override;
    bool validatePage() override;
    void OnSetActive() override;
    bool OnKey(QKeyEvent* ev, QObject* target) override;

    // The condition of a row, null outside the list.
    [[nodiscard]] _alarm_roi_condition_* GetCondition(int row) const;
    void AppendCondition(int row);
    void OnAdd();
    void OnDelete();
    void OnAnd();
    void OnOr();
    void OnClear();
    // Every column as wide as the texts it shows (the target and type columns as their widest choice),
    // the ROI column within the room the list leaves; a list too narrow for them widens the wizard, as
    // far as its screen has room.
    void FitColumns();

    // Drop-target look of the combination edit (the list handler switches it while a row is dragged).
    void SetDropTarget(bool on);
    [[nodiscard]] bool IsExpectCond() const { return m_bExpectCond != 0; }
    [[nodiscard]] QString CombinationText() const;
    [[nodiscard]] const _comb_edit_colors_& CombColors() const { return m_clrShown; }
    [[nodiscard]] const _comb_edit_colors_& CombNormalColors() const { return m_clrComb; }
    [[nodiscard]] MyListHandler* Handler() const { return m_spListHandler.get(); }
    [[nodiscard]] CAlarmSchedulePropertySheet& Sheet() const { return m_sheet; }

    CListCtrlEx* m_listCond;
    CBCGPGroupEx* m_grpCond;
    CBCGPGroupEx* m_grpComb;
    QPushButton* m_btnAdd;
    QPushButton* m_btnDelete;
    QPushButton* m_btnAnd;
    QPushButton* m_btnOr;
    QPushButton* m_btnClear;
    QLabel* m_lblHint;
    QLineEdit* m_editComb;

protected:
    void resizeEvent(QResizeEvent* ev) override;
    void showEvent(QShowEvent* ev) override;

private:
    void FillFromRecord();
    // The combination into the record (the conditions themselves change as they are edited).
    void StoreToRecord();
    void AppendOperator(const QString& op);
    void ApplyCombColors(const _comb_edit_colors_& colors);
    void SetCombBorderRed();
    void UpdateOperatorButtons();
    void SetItemCount();
    [[nodiscard]] double DpiScale() const;
    void CreateConditionList();
    static constexpr int kListInset = 15; // the list's margin to the page's left and right edges
    static constexpr int kColumnCount = 8;
    std::array<int, kColumnCount> m_columnBase{}; // the columns' widths as made, titles whole

    std::unique_ptr<MyListHandler> m_spListHandler;
    CCameraDataInfo* m_pCamera;
    CVantorROI* m_pROI;
    std::uint8_t m_bExpectCond = 1;
    std::uint8_t m_bDropTarget = 0;
    _comb_edit_colors_ m_clrComb;
    _comb_edit_colors_ m_clrShown;
};
