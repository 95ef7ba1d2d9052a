// Report list whose drawing and interaction go to one handler object; supports a virtual
// (owner-data) mode, a text for the empty list and dragging a row onto an edit field.
#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QTreeView>

#include <cstdint>

class CHeaderCtrlEx;
class CListCtrlEx;
class ListCtrlExModel;
class QLabel;
class QScrollBar;

// What a virtual list asks its handler for one cell.
struct LVDISPINFO_EX {
    int iItem = -1;
    int iSubItem = 0;
    QString text;
};

class IListCtrlHandlerEx {
public:
    virtual ~IListCtrlHandlerEx() = default;
    virtual bool OnQuery() { return true; }
    virtual void OnDrawCellBack(QPainter* dc, int row, int column, bool selected, bool focused, const QRect& rc) = 0;
    virtual void OnDrawCellText(QPainter* dc, int row, int column, bool selected, bool focused, const QRect& rc) = 0;
    virtual void OnReserved1() {}
    virtual void OnLButtonDown(QPoint pt, int row, int column) { (void)pt, (void)row, (void)column; }
    virtual void OnLButtonUp(QPoint pt, int row, int column) { (void)pt, (void)row, (void)column; }
    virtual void OnRClick(int row, int column) { (void)row, (void)column; }
    virtual void OnReserved2() {}
    virtual void OnClick(int row, int column) { (void)row, (void)column; }
    virtual void OnSelChanged(int row, int column) { (void)row, (void)column; }
    virtual void OnDblClick(int row, int column) { (void)row, (void)column; }
    virtual void OnGetDispInfo(LVDISPINFO_EX* info, std::intptr_t* result) { (void)info, (void)result; }
    // The tooltip of a cell the handler draws in its own way; false leaves it to the list, which
    // gives a cell's whole text when it is wider than its column.
    virtual bool OnGetToolTip(int row, int column, QString& tip) {
        (void)row, (void)column, (void)tip;
        return false;
    }
    virtual void OnRowDrawn(int row) { (void)row; }
    virtual void OnPreTranslate(QEvent* ev) { (void)ev; }
    virtual void OnHScroll(unsigned code, int pos, QScrollBar* bar) { (void)code, (void)pos, (void)bar; }
    virtual void OnDragOverEdit() {}
    virtual void OnDragElsewhere() {}
    virtual void OnDropOnEdit(int draggedRow) { (void)draggedRow; }
    virtual void SetList(CListCtrlEx* list) { m_pList = list; }

    CListCtrlEx* m_pList = nullptr;
};

class CListCtrlEx : public QTreeView {
    Q_OBJECT
public:
    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    // Id 1000 at (x, y), with header, border and owner data on.
    bool Create(QWidget* parent, int x, int y, int width, int height);
    int AddColumn(int width, const QString& title);
    bool DeleteColumn(int column);
    bool SetColumnText(int column, const QString& title);
    [[nodiscard]] QString GetColumnText(int column) const;
    [[nodiscard]] int GetColumnCount() const;
    // The width that shows every column without scrolling: the columns, the frame and room for a
    // vertical scroll bar, shown or not.
    [[nodiscard]] int WidthForColumns() const;
    void SetRowFont(const QString& face, int height);
    [[nodiscard]] int GetSelectedItem() const;

    // Rows of a normal list.
    int InsertItem(int row, const QString& text);
    bool SetItemText(int row, int column, const QString& text);
    [[nodiscard]] QString GetItemText(int row, int column) const;
    bool DeleteItem(int row);
    void DeleteAllItems();
    // Rows of a virtual list: their texts come from the handler.
    void SetItemCount(int count);
    [[nodiscard]] int GetItemCount() const;
    bool SelectItem(int row);

    [[nodiscard]] CHeaderCtrlEx* GetHeaderCtrl() const { return m_wndHeader; }
    [[nodiscard]] bool IsDragging() const { return m_bDragging; }
    [[nodiscard]] const QImage& DragImage() const { return m_dragImage; }

    int m_nSelItem = -1;
    IListCtrlHandlerEx* m_pHandler = nullptr;
    bool m_bHeader = true;
    bool m_bBorder = true;
    bool m_bOwnerData = false;
    int m_nItemHeight = 10;
    QFont m_font;
    QString m_strEmptyText;
    CHeaderCtrlEx* m_wndHeader = nullptr;
    bool m_bNoErase = false;
    bool m_bDragEnable = false;
    int m_nDragItem = -1;
    bool m_bDragging = false;
    QLabel* m_pDragImage = nullptr;
    QPointer<QWidget> m_pDropWnd;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* ev) override;
    void resizeEvent(QResizeEvent* ev) override;
    void mousePressEvent(QMouseEvent* ev) override;
    void mouseMoveEvent(QMouseEvent* ev) override;
    void mouseReleaseEvent(QMouseEvent* ev) override;
    void mouseDoubleClickEvent(QMouseEvent* ev) override;

private:
    friend class ListCtrlExModel;
    void ApplyStyles();
    void HitTest(QPoint pt, int& row, int& column) const;
    void BeginDrag(int row, QPoint globalPos);
    void EndDrag();
    [[nodiscard]] QWidget* WidgetAt(QPoint globalPos) const;
    [[nodiscard]] bool IsEditField(QWidget* wnd) const;
    void OnSelectionChanged();
    void RereadSelection();

    ListCtrlExModel* m_model;
    QImage m_dragImage;
    int m_nPressRow = -1;
    QPoint m_pressPos;
};
