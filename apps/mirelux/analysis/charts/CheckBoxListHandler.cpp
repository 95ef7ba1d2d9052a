/*
 * Paints the cells of the statistics list and moves one shared check box over whichever record
 * cell was clicked. OnClick stores the row and column that OnDrawCellBack turns into a highlight,
 * and places the box; scrolling or a list notice hides it again, because its geometry is fixed in
 * viewport coordinates. Texts, colours and recording flags come from the dialog, and a toggle is
 * written back to it. List column 0 holds the row titles, so list column c stands for the dialog's
 * Column(c - 1), and m_nCheckCol holds the dialog's index.
 */
#include "analysis/charts/CheckBoxListHandler.h"

#include "analysis/charts/StatisticsViewerDlg.h"
#include "framework/controls/DlgCtrlId.h"
#include "framework/util/UtilManager.h"

#include <QFontMetrics>
#include <QPainter>

QFont CCheckBoxListHandler::CellFont(bool bold) {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(15);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    return f;
}

CCheckBoxListHandler::CCheckBoxListHandler(CListCtrlEx* list, CStatisticsViewerDlg* dlg)
    : m_fontNormal(CellFont(false)), m_fontBold(CellFont(true)), m_pDlg(dlg) {
    SetList(list);
    // The viewport is the parent, so the box shares its coordinates with visualRect and is deleted
    // along with it.
    auto* box = new CCheckBoxBtn(list->viewport());
    box->setText(QStringLiteral("Record to CSV "));
    box->setFont(m_fontNormal);
    QPalette pal = box->palette();
    pal.setColor(QPalette::ButtonText, dlg->TextColour());
    box->setPalette(pal);
    SetDlgCtrlID(box, CStatisticsViewerDlg::kCheckBoxId);
    box->setGeometry(QRect());
    box->hide();
    box->m_pHandler = this;
    m_pCheckBtn = box;
}

// The box can outlive this handler, so its back pointer is cleared. If the list went first, the
// QPointer is already null.
CCheckBoxListHandler::~CCheckBoxListHandler() {
    if (m_pCheckBtn)
        m_pCheckBtn->m_pHandler = nullptr;
}

QRect CCheckBoxListHandler::CheckBoxRect(int column) const {
    if (!m_pList)
        return {};
    const QRect cell = m_pList->visualRect(m_pList->model()->index(CStatisticsViewerDlg::kRecordRow, column));
    // Leaves the grid line free and five more pixels on the right: a cell spanning x 100 to 199
    // gives a box from 101 to 193.
    return cell.adjusted(1, 1, -1 - 5, -1);
}

void CCheckBoxListHandler::OnDrawCellBack(QPainter* dc, int row, int column, bool, bool, const QRect& rc) {
    if (column == 0) {
        // Column 0 gets the row's bounds: its own cell is the first column's width.
        const QRect label(m_pList->columnViewportPosition(0), rc.top(), m_pList->columnWidth(0), rc.height());
        const QRect title = label.adjusted(-1, 1, -3, -1);
        dc->fillRect(title, m_pDlg->TitleFill());
        dc->setPen(m_pDlg->TitleFrame());
        dc->setBrush(Qt::NoBrush);
        dc->drawRect(title.adjusted(0, 0, -1, -1));
        return;
    }
    if (row == CStatisticsViewerDlg::kRecordRow && column - 1 == m_nCheckCol)
        return; // under the check box
    // One click highlights either its whole row or its whole column. The title column has returned
    // above and stays unhighlighted.
    if ((m_bRowMode && row == m_nClickRow) || (!m_bRowMode && column == m_nClickCol)) {
        dc->fillRect(rc.adjusted(1, 1, -1, -1), m_pDlg->Highlight());
        return;
    }
    dc->fillRect(rc, m_pDlg->ListBack());
}

CCheckBoxListHandler::CellLayout CCheckBoxListHandler::LayOutCellText(int row, int column, const QRect& rc) const {
    CellLayout cell;
    cell.text = m_pList ? m_pList->GetItemText(row, column) : QString();
    cell.box = rc;
    cell.align = Qt::AlignRight;
    if (column == 0) {
        cell.box.setLeft(cell.box.left() - 4);
        cell.align = Qt::AlignHCenter; // the list's columns are centred
    }
    const _stat_column_info_* info = column > 0 ? m_pDlg->Column(column - 1) : nullptr;
    cell.recording = row == CStatisticsViewerDlg::kRecordRow && info && info->bRecordCSV;
    cell.font = cell.recording ? m_fontBold : m_fontNormal;
    const QFontMetrics fm(cell.font);
    // Row 0 carries the ROI names, and columns whose values have bFrame set get no swatch. In a
    // cell 100 wide and 24 high at x 0, a 40-pixel name starts at 60 and the swatch fills 5 to 55.
    // A 90-pixel name would leave one pixel, so the swatch becomes a 14-pixel square from 5 to 18
    // and the name starts at 24, left-aligned.
    if (row == 0 && column > 0 && !cell.text.isEmpty()) {
        if (const _stat_values_* v = m_pDlg->ColumnValues(column); v && !v->bFrame) {
            const int square = rc.height() - 10;
            const int nameLeft = rc.right() + 1 - fm.horizontalAdvance(cell.text);
            cell.swatch = QRect(QPoint(rc.left() + 5, rc.top() + 5), QPoint(nameLeft - 5, rc.bottom() - 5));
            if (cell.swatch.width() < square) {
                cell.swatch = QRect(rc.left() + 5, rc.top() + 5, square, square);
                cell.box.setLeft(cell.swatch.right() + 1 + 5);
                cell.align = Qt::AlignLeft;
            }
        }
    }
    return cell;
}

void CCheckBoxListHandler::OnDrawCellText(QPainter* dc, int row, int column, bool, bool, const QRect& rc) {
    const CellLayout cell = LayOutCellText(row, column, rc);
    dc->save();
    dc->setFont(cell.font);
    dc->setPen(cell.recording ? QColor(255, 0, 0) : m_pDlg->TextColour());
    // A swatch is set only when ColumnValues found a record for this column, so v is used without
    // a test.
    if (!cell.swatch.isNull()) {
        const _stat_values_* v = m_pDlg->ColumnValues(column);
        dc->fillRect(cell.swatch, ColorFromRef(v->clrROI));
        dc->setPen(Qt::black);
        dc->setBrush(Qt::NoBrush);
        dc->drawRect(cell.swatch.adjusted(0, 0, -1, -1));
        dc->setPen(m_pDlg->TextColour());
    }
    const QFontMetrics fm(cell.font);
    const QString shown = fm.elidedText(cell.text, Qt::ElideRight, std::max(cell.box.width(), 0));
    dc->drawText(cell.box, cell.align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextIncludeTrailingSpaces, shown);
    dc->restore();
}

void CCheckBoxListHandler::OnClick(int row, int column) {
    m_nClickRow = row;
    m_nClickCol = column;
    // A click on a row title selects the row, a click elsewhere the column.
    m_bRowMode = column == 0;
    m_pList->viewport()->update();
    if (column > 0 && row == CStatisticsViewerDlg::kRecordRow && m_pDlg->Column(column - 1) && m_pCheckBtn) {
        m_nCheckCol = column - 1;
        m_pCheckBtn->setGeometry(CheckBoxRect(column));
        m_pCheckBtn->show();
        m_pCheckBtn->setFocus();
        // One box serves all columns, so its state is loaded from the clicked column each time.
        m_pCheckBtn->setChecked(m_pDlg->Column(m_nCheckCol)->bRecordCSV);
        return;
    }
    HideCheckBox();
}

void CCheckBoxListHandler::OnGetDispInfo(LVDISPINFO_EX* info, std::intptr_t*) {
    if (info)
        info->text = m_pDlg->CellText(info->iItem, info->iSubItem);
}

void CCheckBoxListHandler::HideCheckBox() {
    if (m_pCheckBtn && m_pCheckBtn->isVisible())
        m_pCheckBtn->hide();
    // Reset even when the box is already hidden, since OnDrawCellBack leaves the background of the
    // m_nCheckCol cell unpainted.
    m_nCheckCol = -1;
}

void CCheckBoxListHandler::OnHScroll(unsigned, int, QScrollBar*) {
    HideCheckBox();
}

void CCheckBoxListHandler::OnListNotify() {
    HideCheckBox();
}

void CCheckBoxListHandler::OnCheckBoxClicked(int) {
    if (!m_pCheckBtn)
        return;
    const bool on = m_pCheckBtn->isChecked();
    _stat_column_info_* column = m_pDlg->Column(m_nCheckCol);
    if (!column)
        return;
    // LayOutCellText reads this flag to draw the record cell in bold red.
    column->bRecordCSV = on;
    m_pDlg->SendRecordCSV(m_nCheckCol, on);
}
