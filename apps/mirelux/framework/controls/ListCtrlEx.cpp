/*
 * Shows a table whose cell texts are either stored in its own model or, in owner-data mode,
 * fetched from the handler whenever they are needed. With a handler set, painting of rows goes to
 * it cell by cell, and mouse, scroll and selection events reach it as rows and columns. A
 * left-button drag can carry a row's caption over the application's windows and drop it on a line
 * edit. m_nSelItem remembers the last known selected row, so that a selection is reported only
 * when the row differs from it.
 */
#include "framework/controls/ListCtrlEx.h"

#include "framework/controls/DlgCtrlId.h"
#include "framework/controls/HeaderCtrlEx.h"

#include <QFontMetrics>
#include <QAbstractTableModel>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <vector>

// Supplies the view with rows in both modes; the list's m_bOwnerData is read at each call to
// choose between the stored rows and the bare count. Changes are wrapped in the begin and end
// calls of QAbstractItemModel, which keep the view's selection and persistent indexes in step.
class ListCtrlExModel : public QAbstractTableModel {
public:
    explicit ListCtrlExModel(CListCtrlEx* list) : QAbstractTableModel(list), m_list(list) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        // The tree view also asks for the children of each row; answering 0 keeps the list flat.
        if (parent.isValid())
            return 0;
        return m_list->m_bOwnerData ? m_virtualCount : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_titles.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return Text(index.row(), index.column());
        if (role == Qt::ToolTipRole) {
            QString tip;
            // A handler that returns true has the last word: an empty tip then means no tooltip at
            // all. Only when it returns false is the check for a cut cell made.
            if (m_list->m_pHandler && m_list->m_pHandler->OnGetToolTip(index.row(), index.column(), tip))
                return tip.isEmpty() ? QVariant() : QVariant(tip);
            // A cell too narrow for its text is drawn cut; the pointer on it tells it whole.
            const QString text = Text(index.row(), index.column());
            // Measured in m_font, which drawRow sets for the handler's painting, rather than in
            // the view's own font.
            if (QFontMetrics(m_list->m_font).horizontalAdvance(text) > m_list->columnWidth(index.column()))
                return text;
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < static_cast<int>(m_titles.size()))
            return m_titles[static_cast<std::size_t>(section)];
        return {};
    }

    QString Text(int row, int column) const {
        if (m_list->m_bOwnerData) {
            LVDISPINFO_EX info;
            info.iItem = row;
            info.iSubItem = column;
            std::intptr_t result = 0;
            if (m_list->m_pHandler)
                m_list->m_pHandler->OnGetDispInfo(&info, &result);
            return info.text;
        }
        if (row < 0 || row >= static_cast<int>(m_rows.size()))
            return {};
        const QStringList& cells = m_rows[static_cast<std::size_t>(row)];
        // A stored row holds cells only up to the last column that was set, so a missing cell
        // reads as empty text.
        return column >= 0 && column < cells.size() ? cells[column] : QString();
    }

    void AddColumn(const QString& title) {
        const int at = static_cast<int>(m_titles.size());
        beginInsertColumns({}, at, at);
        m_titles.push_back(title);
        endInsertColumns();
    }
    bool RemoveColumn(int column) {
        if (column < 0 || column >= static_cast<int>(m_titles.size()))
            return false;
        beginRemoveColumns({}, column, column);
        m_titles.erase(m_titles.begin() + column);
        for (QStringList& cells : m_rows)
            if (column < cells.size())
                cells.removeAt(column);
        endRemoveColumns();
        return true;
    }
    bool SetTitle(int column, const QString& title) {
        if (column < 0 || column >= static_cast<int>(m_titles.size()))
            return false;
        m_titles[static_cast<std::size_t>(column)] = title;
        emit headerDataChanged(Qt::Horizontal, column, column);
        return true;
    }
    int Insert(int row, const QString& text) {
        // Out-of-range positions are moved to the nearest end: with 3 rows, 100 becomes 3 and -1
        // becomes 0. Callers need the returned index, as it can differ from the one they passed.
        row = std::clamp(row, 0, static_cast<int>(m_rows.size()));
        beginInsertRows({}, row, row);
        m_rows.insert(m_rows.begin() + row, QStringList{text});
        endInsertRows();
        return row;
    }
    bool SetText(int row, int column, const QString& text) {
        if (row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0)
            return false;
        QStringList& cells = m_rows[static_cast<std::size_t>(row)];
        // Fills the gap with empty cells: setting column 3 of a row that has only column 0 leaves
        // it with 4 cells.
        while (cells.size() <= column)
            cells.append(QString());
        cells[column] = text;
        emit dataChanged(index(row, column), index(row, column));
        return true;
    }
    bool Remove(int row) {
        if (row < 0 || row >= static_cast<int>(m_rows.size()))
            return false;
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
        return true;
    }
    void Clear() {
        beginResetModel();
        m_rows.clear();
        m_virtualCount = 0;
        endResetModel();
    }
    // Resets even when the count stays the same, so the view reads everything anew and the
    // selection is lost. A negative count is taken as 0.
    void SetCount(int count) {
        beginResetModel();
        m_virtualCount = std::max(count, 0);
        endResetModel();
    }

private:
    CListCtrlEx* m_list;
    std::vector<QString> m_titles;
    std::vector<QStringList> m_rows;
    int m_virtualCount = 0;
};

namespace {

class RowHeightDelegate : public QStyledItemDelegate {
public:
    explicit RowHeightDelegate(CListCtrlEx* list) : QStyledItemDelegate(list), m_list(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Only the height is replaced. The list turns on uniform row heights, so the view applies
        // one row's height to all of them.
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_list->m_nItemHeight};
    }

private:
    CListCtrlEx* m_list;
};

// Turns Qt's slider actions into the scroll codes of the Windows WM_HSCROLL message, the form
// OnHScroll receives. A plain slider move has no case of its own and falls to the default.
unsigned ScrollCode(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return 0; // line left
    case QAbstractSlider::SliderSingleStepAdd: return 1;
    case QAbstractSlider::SliderPageStepSub: return 2;
    case QAbstractSlider::SliderPageStepAdd: return 3;
    case QAbstractSlider::SliderToMinimum: return 6;
    case QAbstractSlider::SliderToMaximum: return 7;
    default: return 5; // thumb track
    }
}

} // namespace

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTreeView(parent), m_model(new ListCtrlExModel(this)) {
    m_font = font();
    m_wndHeader = new CHeaderCtrlEx(this);
    setHeader(m_wndHeader);
    m_wndHeader->setStretchLastSection(false); // columns keep their widths, as in a report list
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setDragEnabled(false);
    setItemDelegate(new RowHeightDelegate(this));
    setMouseTracking(false);
    // Has to follow setModel, which creates a new selection model; a connection made earlier would
    // stay with the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CListCtrlEx::OnSelectionChanged);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &CListCtrlEx::RereadSelection);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &CListCtrlEx::RereadSelection);
    // A reset clears the selection without sending selectionChanged, so the remembered row is
    // dropped here. The handler is not told.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { m_nSelItem = -1; });
    // The signal arrives before the scroll bar takes its new value, so the handler is given
    // sliderPosition(), which already has it, and not value().
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        if (m_pHandler)
            m_pHandler->OnHScroll(ScrollCode(action), horizontalScrollBar()->sliderPosition(), horizontalScrollBar());
    });
    ApplyStyles();
}

CListCtrlEx::~CListCtrlEx() {
    // Frees the mouse grab and the drag image if the list is destroyed in mid-drag; the image has
    // no parent that would delete it.
    EndDrag();
}

void CListCtrlEx::ApplyStyles() {
    setHeaderHidden(!m_bHeader);
    setFrameShape(m_bBorder ? QFrame::Box : QFrame::NoFrame);
}

bool CListCtrlEx::Create(QWidget* parent, int x, int y, int width, int height) {
    // setParent hides the widget, which is why show() is called at the end.
    setParent(parent);
    SetDlgCtrlID(this, 1000);
    m_bHeader = true;
    m_bBorder = true;
    // From here on the rows come from SetItemCount and their texts from the handler's
    // OnGetDispInfo.
    m_bOwnerData = true;
    ApplyStyles();
    setGeometry(x, y, width, height);
    show();
    return true;
}

int CListCtrlEx::AddColumn(int width, const QString& title) {
    // Read before the column is added: the old count is the new column's index.
    const int column = m_model->columnCount();
    m_model->AddColumn(title);
    // The given width is the smallest; a column grows to show its whole title.
    setColumnWidth(column, std::max(width, m_wndHeader->TitleWidth(title)));
    m_wndHeader->setDefaultAlignment(Qt::AlignCenter);
    return column;
}

bool CListCtrlEx::DeleteColumn(int column) {
    return m_model->RemoveColumn(column);
}

bool CListCtrlEx::SetColumnText(int column, const QString& title) {
    if (!m_model->SetTitle(column, title))
        return false;
    // Only ever widens: a 120 px column stays at 120 for a title needing 90 and grows to 150 for
    // one needing 150.
    setColumnWidth(column, std::max(columnWidth(column), m_wndHeader->TitleWidth(title)));
    return true;
}

QString CListCtrlEx::GetColumnText(int column) const {
    return m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

int CListCtrlEx::GetColumnCount() const {
    return m_model->columnCount();
}

int CListCtrlEx::WidthForColumns() const {
    // Counts both frame edges and a vertical scroll bar, whether or not the bar is showing, so its
    // appearance does not cover the last column.
    int width = 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    for (int column = 0; column < GetColumnCount(); ++column)
        width += columnWidth(column);
    return width;
}

void CListCtrlEx::SetRowFont(const QString& face, int height) {
    QFont f(face.left(31));
    // The sign is dropped, so -12 and 12 both give 12 px, and 0 becomes 1 because Qt refuses a
    // pixel size of 0. The row height does not follow the font; it stays m_nItemHeight.
    f.setPixelSize(std::max(std::abs(height), 1));
    f.setWeight(QFont::Normal);
    f.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    m_font = f;
    viewport()->update();
}

// Returns the topmost selected row, or -1 for none; the smallest is searched for because
// selectedRows() promises no order.
int CListCtrlEx::GetSelectedItem() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& i : rows) {
        if (first < 0 || i.row() < first)
            first = i.row();
    }
    return first;
}

int CListCtrlEx::InsertItem(int row, const QString& text) {
    return m_model->Insert(row, text);
}

bool CListCtrlEx::SetItemText(int row, int column, const QString& text) {
    return m_model->SetText(row, column, text);
}

QString CListCtrlEx::GetItemText(int row, int column) const {
    return m_model->Text(row, column);
}

bool CListCtrlEx::DeleteItem(int row) {
    return m_model->Remove(row);
}

void CListCtrlEx::DeleteAllItems() {
    m_model->Clear();
}

void CListCtrlEx::SetItemCount(int count) {
    m_model->SetCount(count);
}

int CListCtrlEx::GetItemCount() const {
    return m_model->rowCount();
}

bool CListCtrlEx::SelectItem(int row) {
    if (row < 0 || row >= GetItemCount())
        return false;
    // Runs through OnSelectionChanged before returning, so the handler hears of a selection made
    // by code just as of one made by the user.
    selectionModel()->setCurrentIndex(m_model->index(row, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void CListCtrlEx::OnSelectionChanged() {
    const int sel = GetSelectedItem();
    if (sel == m_nSelItem)
        return;
    // Stored before the call, so a handler that changes the selection from within OnSelChanged is
    // compared with the new row.
    m_nSelItem = sel;
    if (m_pHandler)
        m_pHandler->OnSelChanged(sel, 0);
}

// Follows the selected row when others are inserted or removed above it: with row 5 selected,
// removing row 2 makes it 4. The handler is not called, since the same row is still selected. With
// no row remembered there is nothing to follow.
void CListCtrlEx::RereadSelection() {
    if (m_nSelItem != -1)
        m_nSelItem = GetSelectedItem();
}

// Without a handler the base class draws the row. With one, the handler draws all of it and the
// item delegate paints nothing.
void CListCtrlEx::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (!m_pHandler) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    painter->save();
    painter->setFont(m_font);
    const int row = index.row();
    const bool selected = selectionModel()->isRowSelected(row, {});
    const bool focused = currentIndex().row() == row && hasFocus();
    const int columns = m_model->columnCount();
    const int top = option.rect.top();
    const int h = option.rect.height();
    const int left0 = columnViewportPosition(0);
    int boundsRight = left0;
    for (int c = 0; c < columns; ++c)
        boundsRight = std::max(boundsRight, columnViewportPosition(c) + columnWidth(c));
    QRect bounds(left0, top, std::max(boundsRight - left0, 0), h);
    const QRect label(left0, top, columnWidth(0), h);
    // The first column's background gets the full width of the columns, while its text gets only
    // its own cell. The other cells must come afterwards, as they are painted over that
    // background.
    m_pHandler->OnDrawCellBack(painter, row, 0, selected, focused, bounds);
    m_pHandler->OnDrawCellText(painter, row, 0, selected, focused, label);
    if (bounds.width() < viewport()->width())
        bounds.setRight(viewport()->width() - 1);
    QRect cell(bounds.left(), top, columnWidth(0), h);
    for (int c = 1; c < columns; ++c) {
        // QRect::right() is the last pixel inside, so the next cell starts one further: a cell at
        // 0 of width 100 ends at 99 and the next begins at 100.
        cell = QRect(cell.right() + 1, top, columnWidth(c), h);
        m_pHandler->OnDrawCellBack(painter, row, c, selected, focused, cell);
        m_pHandler->OnDrawCellText(painter, row, c, selected, focused, cell);
    }
    painter->restore();
    // Called once the painter has its earlier state back and the row's cells are drawn.
    m_pHandler->OnRowDrawn(row);
}

void CListCtrlEx::paintEvent(QPaintEvent* ev) {
    // The message replaces the normal painting only when there are no rows and a text was set.
    if (GetItemCount() > 0 || m_strEmptyText.isEmpty()) {
        QTreeView::paintEvent(ev);
        return;
    }
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    p.setFont(m_font);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, m_strEmptyText);
}

void CListCtrlEx::resizeEvent(QResizeEvent* ev) {
    QTreeView::resizeEvent(ev);
    // The message is centred in the viewport, so a new size moves it and the whole area has to be
    // repainted, not just the newly exposed part.
    if (GetItemCount() == 0)
        viewport()->update();
}

// Gives -1 for both row and column where the point lies on no cell.
void CListCtrlEx::HitTest(QPoint pt, int& row, int& column) const {
    const QModelIndex hit = indexAt(pt);
    row = hit.isValid() ? hit.row() : -1;
    column = hit.isValid() ? hit.column() : -1;
}

void CListCtrlEx::mousePressEvent(QMouseEvent* ev) {
    const QPoint pt = ev->position().toPoint();
    int row = -1;
    int column = -1;
    HitTest(pt, row, column);
    if (ev->button() == Qt::LeftButton) {
        // Told before the base class acts on the press, so OnLButtonDown precedes any OnSelChanged
        // that the click causes.
        if (m_pHandler)
            m_pHandler->OnLButtonDown(pt, row, column);
        m_nPressRow = row;
        m_pressPos = pt;
        QTreeView::mousePressEvent(ev);
        return;
    }
    // For the right button the base class goes first, so the selection has already moved to the
    // clicked row when it is read below.
    QTreeView::mousePressEvent(ev);
    if (ev->button() == Qt::RightButton) {
        m_nSelItem = GetSelectedItem();
        // Reports the selected row, which can remain from before when the click hits no cell; the
        // column is then -1 and is passed as 0.
        if (m_nSelItem >= 0 && m_pHandler)
            m_pHandler->OnRClick(m_nSelItem, std::max(column, 0));
    }
}

void CListCtrlEx::mouseMoveEvent(QMouseEvent* ev) {
    const QPoint global = ev->globalPosition().toPoint();
    // A drag needs a press that began on a row and a move of at least the platform's drag
    // distance, so a slightly shaky click stays a click.
    if (!m_bDragging && m_bDragEnable && (ev->buttons() & Qt::LeftButton) && m_nPressRow >= 0 &&
        (ev->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        BeginDrag(m_nPressRow, global);
    }
    // BeginDrag sets m_bDragging, so the move that starts a drag is also handled below. During a
    // drag the base class gets no moves and cannot change the selection.
    if (!m_bDragging) {
        QTreeView::mouseMoveEvent(ev);
        return;
    }
    if (m_pDragImage)
        m_pDragImage->move(global - QPoint(35, 15));
    m_pDropWnd = WidgetAt(global);
    // One of the two calls is made on every move, not just when the pointer enters or leaves an
    // edit.
    if (m_pHandler) {
        if (IsEditField(m_pDropWnd))
            m_pHandler->OnDragOverEdit();
        else
            m_pHandler->OnDragElsewhere();
    }
}

void CListCtrlEx::mouseReleaseEvent(QMouseEvent* ev) {
    const QPoint pt = ev->position().toPoint();
    if (ev->button() != Qt::LeftButton) {
        QTreeView::mouseReleaseEvent(ev);
        return;
    }
    // Kept because EndDrag clears the flag, and a release that ends a drag must not count as a
    // click.
    const bool dragged = m_bDragging;
    if (m_bDragging) {
        m_pDropWnd = WidgetAt(ev->globalPosition().toPoint());
        if (IsEditField(m_pDropWnd) && m_pHandler) {
            // Ends the over-edit state before the drop is reported. Both calls come before
            // EndDrag, which sets m_nDragItem back to -1.
            m_pHandler->OnDragElsewhere();
            m_pHandler->OnDropOnEdit(m_nDragItem);
        }
    }
    EndDrag();
    m_nPressRow = -1;
    int row = -1;
    int column = -1;
    HitTest(pt, row, column);
    if (m_pHandler)
        m_pHandler->OnLButtonUp(pt, row, column);
    QTreeView::mouseReleaseEvent(ev);
    if (!dragged) {
        m_nSelItem = row;
        if (m_pHandler)
            m_pHandler->OnClick(row, row >= 0 ? column : -1);
    }
}

// Qt sends this in place of the second press, so m_nPressRow stays -1 from the first release and
// no drag can start. The release that follows still produces another OnClick.
void CListCtrlEx::mouseDoubleClickEvent(QMouseEvent* ev) {
    QTreeView::mouseDoubleClickEvent(ev);
    int row = -1;
    int column = -1;
    HitTest(ev->position().toPoint(), row, column);
    m_nSelItem = GetSelectedItem();
    if (m_nSelItem >= 0 && m_pHandler)
        m_pHandler->OnDblClick(m_nSelItem, std::max(column, 0));
}

void CListCtrlEx::BeginDrag(int row, QPoint globalPos) {
    m_nDragItem = row;
    m_bDragging = true;
    m_dragImage = QImage(70, 30, QImage::Format_ARGB32);
    // Pure green is the key colour that the mask below turns transparent, leaving only the caption
    // visible.
    m_dragImage.fill(QColor(0, 255, 0));
    {
        QPainter p(&m_dragImage);
        QFont bold = m_font;
        bold.setWeight(QFont::Bold);
        // Smoothed letters would have edge pixels blended with the green, which do not match the
        // key colour and would show as a fringe.
        bold.setStyleStrategy(QFont::NoAntialias);
        p.setFont(bold);
        p.setPen(palette().color(QPalette::Text));
        p.drawText(m_dragImage.rect(), Qt::AlignCenter | Qt::TextSingleLine,
                   QStringLiteral("Condition %1").arg(GetItemText(row, 0)));
    }
    QPixmap pix = QPixmap::fromImage(m_dragImage);
    pix.setMask(pix.createMaskFromColor(QColor(0, 255, 0)));
    // A window of its own, so it can leave the list's area. It has no parent; EndDrag deletes it.
    m_pDragImage = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    m_pDragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pDragImage->setPixmap(pix);
    m_pDragImage->resize(70, 30);
    m_pDragImage->move(globalPos - QPoint(35, 15));
    m_pDragImage->show();
    // Keeps moves and the release coming to the list while the pointer is over other windows;
    // EndDrag gives the mouse back.
    grabMouse();
}

// Also runs on plain left releases and in the destructor, so it has to work with no drag in
// progress: the mouse is released only if it was grabbed, and deleting a null image does nothing.
void CListCtrlEx::EndDrag() {
    if (m_bDragging)
        releaseMouse();
    m_bDragging = false;
    m_nDragItem = -1;
    delete m_pDragImage;
    m_pDragImage = nullptr;
}

QWidget* CListCtrlEx::WidgetAt(QPoint globalPos) const {
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops) {
        // The drag image is centred under the pointer and would otherwise be found instead of the
        // window below it.
        if (!top->isVisible() || top == m_pDragImage || !top->geometry().contains(globalPos))
            continue;
        QWidget* child = top->childAt(top->mapFromGlobal(globalPos));
        return child ? child : top;
    }
    return nullptr;
}

bool CListCtrlEx::IsEditField(QWidget* wnd) const {
    // Accepts a line edit in any of the application's windows, including classes derived from
    // QLineEdit such as CEditEx; a null widget gives false.
    return wnd && wnd != this && qobject_cast<QLineEdit*>(wnd) != nullptr;
}
