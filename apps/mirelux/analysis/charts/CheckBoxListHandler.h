// Cells of the statistics viewer's list: row titles, ROI values with their colour swatch, the row
// and column highlight, and the one record-to-CSV check box moved over the cell being edited.
#pragma once

#include "framework/controls/CheckBoxBtn.h"
#include "framework/controls/ListCtrlEx.h"

#include <QFont>
#include <QPointer>

class CStatisticsViewerDlg;

class CCheckBoxListHandler : public IListCtrlHandlerEx, public ICheckBoxBtnHandlerEx {
public:
    CCheckBoxListHandler(CListCtrlEx* list, CStatisticsViewerDlg* dlg);
    ~CCheckBoxListHandler() override;
    CCheckBoxListHandler(const CCheckBoxListHandler&) = delete;
    CCheckBoxListHandler& operator=(const CCheckBoxListHandler&) = delete;

    // IListCtrlHandlerEx.
    void OnDrawCellBack(QPainter* dc, int row, int column, bool selected, bool focused, const QRect& rc) override;
    void OnDrawCellText(QPainter* dc, int row, int column, bool selected, bool focused, const QRect& rc) override;
    void OnClick(int row, int column) override;
    void OnGetDispInfo(LVDISPINFO_EX* info, std::intptr_t* result) override;
    void OnHScroll(unsigned code, int pos, QScrollBar* bar) override;
    // The list's WM_USER+34 notice (a column was deleted).
    void OnListNotify();
    // ICheckBoxBtnHandlerEx.
    void OnCheckBoxClicked(int id) override;

    [[nodiscard]] CCheckBoxBtn* CheckBox() const { return m_pCheckBtn; }
    // Index of the ROI column whose check box is shown, -1 none.
    [[nodiscard]] int CheckColumn() const { return m_nCheckCol; }
    [[nodiscard]] int ClickRow() const { return m_nClickRow; }
    [[nodiscard]] int ClickColumn() const { return m_nClickCol; }
    [[nodiscard]] bool IsRowMode() const { return m_bRowMode; }
    // Where the check box goes over row 10 of list column `column`.
    [[nodiscard]] QRect CheckBoxRect(int column) const;
    // The cells' font, regular or bold (a recording column's check row).
    [[nodiscard]] static QFont CellFont(bool bold);
    // What a cell's text is drawn as: its box and alignment, the text and font, and the colour swatch
    // before an ROI's name (empty for none).
    struct CellLayout {
        QRect box;
        int align = 0;
        QString text;
        QFont font;
        QRect swatch;
        bool recording = false;
    };
    [[nodiscard]] CellLayout LayOutCellText(int row, int column, const QRect& rc) const;

private:
    void HideCheckBox();

    QFont m_fontNormal;
    QFont m_fontBold;
    int m_nClickRow = -1;
    int m_nClickCol = -1;
    CStatisticsViewerDlg* m_pDlg;
    QPointer<CCheckBoxBtn> m_pCheckBtn; // a child of the list
    bool m_bRowMode = false;
    int m_nCheckCol = -1;
};
