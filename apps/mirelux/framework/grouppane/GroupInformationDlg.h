// Light-box listing the cameras of one group, with the camera aliases editable in place.
#pragma once

#include "framework/controls/BCGPEditEx.h"
#include "framework/controls/ListCtrlEx.h"
#include "framework/db/GroupInfo.h"
#include "platform/ui/Message.h"

#include <QDialog>
#include <QFont>

#include <functional>
#include <memory>
#include <optional>

class CGroupManager;

class CGroupInformationDlg : public QDialog, public IListCtrlHandlerEx, public IBCGPEditHandlerEx {
    Q_OBJECT
public:
    static constexpr int kIdAliasEdit = 10000;
    static constexpr unsigned kMsgClosed = platform::ui::kWmUser + 39;

    // groupIndex -1: the pane had no selection and the box lists nothing.
    CGroupInformationDlg(int groupIndex, CGroupManager& store, platform::ui::WindowHandle notify, QWidget* owner);
    ~CGroupInformationDlg() override;

    // The warnings shown when an alias edit starts and when a typed alias is refused (tests answer them).
    std::function<void(const QString& text, const QString& caption)> m_fnWarn;

    [[nodiscard]] CListCtrlEx* List() const { return m_pList; }
    [[nodiscard]] CBCGPEditEx* AliasEdit() const { return m_pEdit.get(); }
    [[nodiscard]] QString CellText(int row, int column) const;
    [[nodiscard]] int EditingRow() const { return m_nEditRow; }

    // List callbacks.
    void OnDrawCellBack(QPainter* dc, int row, int column, bool selected, bool focused, const QRect& rc) override;
    void OnDrawCellText(QPainter* dc, int row, int column, bool selected, bool focused, const QRect& rc) override;
    void OnDblClick(int row, int column) override;
    void OnGetDispInfo(LVDISPINFO_EX* info, std::intptr_t* result) override;
    void OnRowDrawn(int row) override {
        (void)row;
        ++m_nDrawn;
    }

    // Edit callbacks.
    void OnEditKeyDown(int id, unsigned key, std::intptr_t lParam) override;
    void OnEditKillFocus(int id) override;

protected:
    void keyPressEvent(QKeyEvent* ev) override;
    void showEvent(QShowEvent* ev) override;
    void done(int result) override;

private:
    _camera_info_* Camera(int row) const;
    void HideEdit();
    void FitColumns();
    // The edit's alias as it is stored; one that shows nothing is told and the camera's alias stays.
    QString CommittedAlias(const _camera_info_& c);
    void Warn(unsigned textId);

    int m_nDrawn = 0;
    int m_nGroupIdx;
    CListCtrlEx* m_pList = nullptr;
    // A copy: the store may reload its groups while the box is open.
    std::optional<_group_info_> m_group;
    std::vector<std::unique_ptr<_camera_info_>> m_cameras;
    int m_nEditRow = -1;
    int m_nEditCol = -1;
    platform::ui::WindowHandle m_hNotify;
    std::unique_ptr<CBCGPEditEx> m_pEdit;
    QFont m_fontEdit;
    CGroupManager& m_store;
    bool m_bNotified = false;
};
