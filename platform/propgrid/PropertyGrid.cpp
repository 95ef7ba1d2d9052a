/*
 * Shows a tree of named values in two columns and edits one value at a time inside its cell.
 * Attach ties each Property to a tree row, with pointers both ways, and RedrawItem copies the
 * property's state into that row. A click on a value leads through OnClickValue to EditItem, which
 * builds the editor from the property's hooks; EndEditItem hands the input back through
 * OnUpdateValue and then calls CloseEditor. The edited property and its editor widgets are shared
 * state of the grid, set and cleared together. Rows hold raw property pointers, so properties must
 * be detached before they are destroyed.
 */
#include "platform/propgrid/PropertyGrid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>

namespace platform::propgrid {

namespace {

// Holds the property's address as a quintptr. It is set on column 0 only, so lookups must ask that
// column whichever cell was hit.
constexpr int kPropRole = Qt::UserRole + 1;

// Draws the name cell through its item so items can colour or cut their names.
class NameDelegate : public QStyledItemDelegate {
public:
    explicit NameDelegate(PropertyGrid* grid) : QStyledItemDelegate(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        Property* prop =
            index.column() == 0 ? reinterpret_cast<Property*>(index.data(kPropRole).value<quintptr>()) : nullptr;
        // The value column, and a name cell without a property, are drawn in the standard way.
        if (!prop) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The cell without its text (background, selection, focus); the item draws the name.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        opt.features &= ~QStyleOptionViewItem::HasDisplay;
        const QWidget* view = opt.widget;
        (view ? view->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);
        // The colour follows the property's own flag, because the tree rows themselves are not
        // disabled along with it.
        const QColor text = prop->IsEnabled() ? option.palette.color(QPalette::Text)
                                              : option.palette.color(QPalette::Disabled, QPalette::Text);
        painter->save();
        QFont font = option.font;
        font.setBold(prop->IsGroup());
        painter->setFont(font);
        // Besides drawing, this records whether the name was cut, which viewportEvent needs for
        // its tooltip.
        prop->OnDrawName(*painter, option.rect, text);
        painter->restore();
    }

    // The whole name in the font it is drawn in (groups bold) within the 3-pixel insets of the drawing.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        Property* prop =
            index.column() == 0 ? reinterpret_cast<Property*>(index.data(kPropRole).value<quintptr>()) : nullptr;
        if (prop) {
            QFont font = option.font;
            font.setBold(prop->IsGroup());
            // The 3 must match the insets in OnDrawName: a name 80 pixels wide needs 86. With
            // less, FitNameColumn would size a column in which the name is still cut.
            size.setWidth(std::max(size.width(), QFontMetrics(font).horizontalAdvance(prop->GetName()) + 2 * 3));
        }
        return size;
    }
};

// Enter commits, Escape cancels.
class EditKeys : public QObject {
public:
    explicit EditKeys(PropertyGrid* grid) : QObject(grid), m_grid(grid) {}

protected:
    // The two keys are swallowed even when EndEditItem refuses the value, so they do not reach the
    // line edit, whose editor may just have been closed.
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(ev)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_grid->EndEditItem(true);
                return true;
            }
            if (key == Qt::Key_Escape) {
                m_grid->EndEditItem(false);
                return true;
            }
        }
        return QObject::eventFilter(obj, ev);
    }

private:
    PropertyGrid* m_grid;
};

} // namespace

Property::Property(QString name, QVariant value, QString description, int id)
    : m_name(std::move(name)), m_description(std::move(description)), m_value(std::move(value)), m_id(id),
      m_group(false) {}

Property::Property(QString groupName, int id) : m_name(std::move(groupName)), m_id(id), m_group(true) {}

Property::~Property() = default;

// Takes ownership of the child. It can be called before or after the parent joins a grid: before,
// the row is made when Attach walks down from the parent; after, it is made here.
void Property::AddSubItem(Property* child) {
    child->m_parent = this;
    m_children.emplace_back(child);
    if (m_grid)
        m_grid->Attach(child, m_row);
}

Property* Property::GetSubItem(int i) const {
    return i >= 0 && i < GetSubItemsCount() ? m_children[static_cast<std::size_t>(i)].get() : nullptr;
}

// Emits no signal, so a value set by the program is not reported as a change; OnUpdateValue calls
// NotifyChanged itself for what the user typed.
void Property::SetValue(const QVariant& value) {
    m_value = value;
    Redraw();
}

void Property::Enable(bool enable) {
    m_enabled = enable;
    Redraw();
}

QLineEdit* Property::GetInPlaceEdit() const {
    return IsInPlaceEditing() ? m_grid->GetInPlaceEdit() : nullptr;
}

QWidget* Property::GetInPlaceControl() const {
    return IsInPlaceEditing() ? m_grid->GetInPlaceControl() : nullptr;
}

bool Property::IsInPlaceEditing() const {
    return m_grid && m_grid->GetEditedItem() == this;
}

QToolButton* Property::GetButton() const {
    return IsInPlaceEditing() ? m_grid->GetInPlaceButton() : nullptr;
}

// The state is kept as well as shown, because the button exists only during editing; EditItem
// applies it to a newly made one.
void Property::SetButtonPressed(bool pressed) {
    m_buttonPressed = pressed;
    if (QToolButton* button = GetButton())
        button->setDown(pressed);
}

void Property::SetError(const QString& message) {
    m_inError = true;
    m_errorText = message;
    Redraw();
}

void Property::ClearError() {
    m_inError = false;
    m_errorText.clear();
    Redraw();
}

void Property::Redraw() {
    if (m_grid)
        m_grid->RedrawItem(this);
}

void Property::NotifyChanged() {
    if (m_grid)
        emit m_grid->propertyChanged(this);
}

QString Property::FormatProperty() const {
    return m_value.toString();
}

// Takes over the typed text and returns true, so the base class never refuses. An override that
// returns false makes EndEditItem report failure. With a custom control there is no line edit, and
// the value is left as it is.
bool Property::OnUpdateValue() {
    QLineEdit* edit = GetInPlaceEdit();
    if (!edit)
        return true;
    const QString text = edit->text();
    // Unchanged text leaves the value untouched, which spares it a round trip through its text
    // form and sends no signal.
    if (text != FormatForEdit()) {
        QVariant typed(text);
        // Keeps the type of the value: with an int 5 stored, the text "12" is stored as the int 12
        // and not as a string. A property with no value yet takes the text itself.
        if (m_value.isValid() && typed.canConvert(m_value.metaType()))
            typed.convert(m_value.metaType());
        SetValue(typed);
        NotifyChanged();
    }
    return true;
}

// Returning null makes EditItem fall back to a line edit.
QWidget* Property::OnCreateInPlaceControl(QWidget*) {
    return nullptr;
}

void Property::OnEndEdit() {}

void Property::OnClickButton() {}

// Measures with the painter's font, which the delegate has already made bold for groups. A cell
// 100 pixels wide leaves 94 for the name, so one of 95 is shortened and marked as truncated.
void Property::OnDrawName(QPainter& painter, const QRect& rect, const QColor& textColor) {
    painter.setPen(textColor);
    const QRect r = rect.adjusted(3, 0, -3, 0);
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(m_name, Qt::ElideRight, r.width()));
    m_nameTruncated = painter.fontMetrics().horizontalAdvance(m_name) > r.width();
}

PropertyGrid::PropertyGrid(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    header()->setStretchLastSection(true);
    setRootIsDecorated(true);
    // A value too long for its cell (a folder, a file) keeps its end, which tells it apart.
    setTextElideMode(Qt::ElideMiddle);
    // The view does not own its delegate; the grid passed as parent deletes it.
    setItemDelegateForColumn(0, new NameDelegate(this));
    connect(this, &QTreeWidget::itemClicked, this, &PropertyGrid::OnItemClicked);
}

// The properties are destroyed with the members, before the base class removes the rows. Closing
// the editor and detaching first leaves no property pointing at a grid that is going away.
PropertyGrid::~PropertyGrid() {
    CloseEditor();
    for (auto& prop : m_top)
        Detach(prop.get());
}

void PropertyGrid::AddProperty(Property* prop) {
    m_top.emplace_back(prop);
    Attach(prop, nullptr);
    // A hidden grid has no settled width to fit to; showEvent does the fitting then.
    if (isVisible())
        FitNameColumn();
}

// The order matters: the editor is closed while its property and row still exist, and the rows,
// which hold raw pointers, go before the properties they point to.
void PropertyGrid::RemoveAll() {
    CloseEditor();
    for (auto& prop : m_top)
        Detach(prop.get());
    clear();
    m_top.clear();
}

Property* PropertyGrid::GetProperty(int i) const {
    return i >= 0 && i < GetPropertyCount() ? m_top[static_cast<std::size_t>(i)].get() : nullptr;
}

// Searches depth first with its own stack, a parent before its children and later siblings before
// earlier ones. If two top-level properties share an ID, the one added last is returned.
Property* PropertyGrid::FindItemByID(int id) const {
    std::vector<Property*> pending;
    for (const auto& p : m_top)
        pending.push_back(p.get());
    while (!pending.empty()) {
        Property* p = pending.back();
        pending.pop_back();
        if (p->GetID() == id)
            return p;
        for (const auto& c : p->m_children)
            pending.push_back(c.get());
    }
    return nullptr;
}

Property* PropertyGrid::ItemOf(const QTreeWidgetItem* row) const {
    return row ? reinterpret_cast<Property*>(row->data(0, kPropRole).value<quintptr>()) : nullptr;
}

void PropertyGrid::Attach(Property* prop, QTreeWidgetItem* parentRow) {
    prop->m_grid = this;
    auto* row = parentRow ? new QTreeWidgetItem(parentRow) : new QTreeWidgetItem(this);
    row->setData(0, kPropRole, QVariant::fromValue(reinterpret_cast<quintptr>(prop)));
    // Must be set before RedrawItem, which does nothing for a property without a row.
    prop->m_row = row;
    RedrawItem(prop);
    row->setExpanded(true);
    for (auto& child : prop->m_children)
        Attach(child.get(), row);
}

// Clears the links of the whole subtree but leaves the rows in place; removing them is up to the
// caller.
void PropertyGrid::Detach(Property* prop) {
    prop->m_grid = nullptr;
    prop->m_row = nullptr;
    for (auto& child : prop->m_children)
        Detach(child.get());
}

void PropertyGrid::RedrawItem(Property* prop) {
    QTreeWidgetItem* row = prop->m_row;
    if (!row)
        return;
    row->setText(0, prop->GetName());
    row->setText(1, prop->IsGroup() ? QString() : prop->FormatProperty());
    row->setToolTip(0, prop->IsInError() ? prop->GetErrorText() : prop->GetDescription());
    row->setToolTip(1, prop->IsInError() ? prop->GetErrorText() : prop->GetDescription());
    // An empty brush removes the colour again, so the text returns to the palette's once the error
    // is cleared.
    row->setForeground(1, prop->IsInError() ? QBrush(Qt::red) : QBrush());
    if (m_customBack.isValid())
        row->setBackground(1, m_customBack);
    // A label beside a custom control is a separate widget and does not follow the row's text, so
    // it is refreshed here.
    if (m_edited == prop && m_editor) {
        if (auto* label = m_editor->findChild<QLabel*>(QStringLiteral("inPlaceValue")))
            label->setText(prop->FormatProperty());
    }
    viewport()->update(visualItemRect(row));
}

bool PropertyGrid::viewportEvent(QEvent* ev) {
    // A name cut by its column shows whole as the tooltip; the cut is known only after drawing.
    if (ev->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(ev);
        const QModelIndex index = indexAt(help->pos());
        Property* prop = index.column() == 0 ? ItemOf(itemFromIndex(index)) : nullptr;
        // An item in error is left to the base class, which shows the row's tooltip with the error
        // text.
        if (prop && prop->IsNameTruncated() && !prop->IsInError()) {
            QToolTip::showText(help->globalPos(), prop->GetName(), viewport(), visualRect(index));
            return true;
        }
        // A value cut by its cell shows whole, above the item's description.
        Property* valueOf = index.column() == 1 ? ItemOf(itemFromIndex(index)) : nullptr;
        if (valueOf && !valueOf->IsInError() && IsValueCut(valueOf)) {
            QString tip = valueOf->FormatProperty();
            if (!valueOf->GetDescription().isEmpty())
                tip += QStringLiteral("\n\n") + valueOf->GetDescription();
            QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
            return true;
        }
    }
    return QTreeWidget::viewportEvent(ev);
}

// Compares the width the delegate asks for with the cell's: a hint of 140 in a cell of 120 counts
// as cut. Groups show no value and never do.
bool PropertyGrid::IsValueCut(const Property* prop) const {
    if (!prop || !prop->m_row || prop->IsGroup())
        return false;
    const QModelIndex index = indexFromItem(prop->m_row, 1);
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.rect = visualRect(index);
    const QAbstractItemDelegate* delegate = itemDelegateForIndex(index);
    return delegate && delegate->sizeHint(opt, index).width() > opt.rect.width();
}

void PropertyGrid::showEvent(QShowEvent* ev) {
    QTreeWidget::showEvent(ev);
    FitNameColumn();
}

// Only widens the column, up to two thirds of the viewport. With 100 now, 250 wanted and a
// viewport of 300 it becomes 200; a column already at 220 stays there, since the cap never falls
// below the present width.
void PropertyGrid::FitNameColumn() {
    const int now = header()->sectionSize(0);
    const int want = sizeHintForColumn(0);
    if (want > now)
        header()->resizeSection(0, std::min(want, std::max(now, viewport()->width() * 2 / 3)));
}

// Gives a menu only for an enabled, non-group property that has a button, and null otherwise.
QMenu* PropertyGrid::CreateContextMenu(Property* prop) {
    if (!prop || prop->IsGroup() || !prop->IsEnabled() || !prop->HasButton())
        return nullptr;
    auto* menu = new QMenu(this);
    QAction* edit = menu->addAction(QStringLiteral("Edit Value"));
    edit->setObjectName(QStringLiteral("editValue"));
    connect(edit, &QAction::triggered, this, [this, prop] {
        if (prop->GetList() == this)
            prop->OnEditValueCommand();
    });
    return menu;
}

void PropertyGrid::contextMenuEvent(QContextMenuEvent* ev) {
    Property* prop = ItemOf(itemAt(viewport()->mapFrom(this, ev->pos())));
    if (QMenu* menu = CreateContextMenu(prop)) {
        // popup returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(ev->globalPos());
        return;
    }
    QTreeWidget::contextMenuEvent(ev);
}

// Only stores the colour; a row takes it on at its next RedrawItem.
void PropertyGrid::SetCustomBackground(const QColor& color) {
    m_customBack = color;
}

QColor PropertyGrid::GetBackground() const {
    return m_customBack.isValid() ? m_customBack : palette().color(QPalette::Base);
}

QRect PropertyGrid::GetNameRect(const Property* prop) const {
    if (!prop->m_row)
        return {};
    return visualRect(indexFromItem(prop->m_row, 0));
}

QRect PropertyGrid::GetValueRect(const Property* prop) const {
    if (!prop->m_row)
        return {};
    return visualRect(indexFromItem(prop->m_row, 1));
}

void PropertyGrid::OnItemClicked(QTreeWidgetItem* row, int column) {
    Property* prop = ItemOf(row);
    if (!prop || column != 1 || prop->IsGroup() || !prop->IsEnabled())
        return;
    if (m_edited == prop)
        return;
    // A property that handles the click itself returns true, and no editor is opened.
    if (prop->OnClickValue())
        return;
    EditItem(prop);
}

bool PropertyGrid::EditItem(Property* prop) {
    if (!prop || prop->m_grid != this || prop->IsGroup() || !prop->IsEnabled())
        return false;
    // Only one editor exists at a time. The open one is committed first, and if its value is
    // refused the new edit does not start.
    if (m_edited && m_edited != prop && !EndEditItem(true))
        return false;
    if (m_edited == prop)
        return true;

    auto* editor = new QWidget(viewport());
    editor->setAutoFillBackground(true); // covers the cell's own text
    editor->setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Set before the hook below runs, so the property already counts as being edited while it
    // creates its control.
    m_edited = prop;
    m_editor = editor;
    if (QWidget* control = prop->OnCreateInPlaceControl(editor)) {
        if (prop->ShowsValueBesideControl()) {
            auto* label = new QLabel(prop->FormatProperty(), editor);
            label->setObjectName(QStringLiteral("inPlaceValue"));
            // A fixed width of four digits keeps the control from shifting as the value beside it
            // changes.
            label->setFixedWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000")));
            layout->addWidget(label);
        }
        layout->addWidget(control, 1);
        m_control = control;
    } else {
        auto* edit = new QLineEdit(prop->FormatForEdit(), editor);
        edit->setObjectName(QStringLiteral("inPlaceEdit"));
        edit->setReadOnly(!prop->IsAllowEdit());
        edit->setFrame(false);
        edit->installEventFilter(new EditKeys(this));
        // Connected after the constructor has set the initial text, so only later changes reach
        // the property. The check ignores signals from an editor that is no longer the current
        // one.
        connect(edit, &QLineEdit::textChanged, this, [this, prop] {
            if (m_edited == prop)
                prop->OnEditTextChanged();
        });
        layout->addWidget(edit, 1);
        m_edit = edit;
    }
    if (prop->HasButton()) {
        auto* button = new QToolButton(editor);
        button->setObjectName(QStringLiteral("inPlaceButton"));
        button->setText(QStringLiteral("..."));
        button->setDown(prop->IsButtonPressed());
        connect(button, &QToolButton::clicked, this, [this, prop] {
            if (m_edited == prop)
                prop->OnClickButton();
        });
        layout->addWidget(button);
        m_button = button;
    }
    setCurrentItem(prop->m_row, 1);
    setItemWidget(prop->m_row, 1, editor);
    // Focus comes last, once the editor has been placed in its cell.
    if (m_edit)
        m_edit->setFocus();
    else if (m_control)
        m_control->setFocus();
    return true;
}

// Returns true when no editor is left in the way, also when none was open. A cancel skips
// OnUpdateValue and keeps the old value; a refused commit returns false and leaves the editor
// open, unless a refusal box is set and the item is in error.
bool PropertyGrid::EndEditItem(bool commit) {
    Property* prop = m_edited;
    if (!prop)
        return true;
    if (commit && !prop->OnUpdateValue()) {
        if (!m_refusalBox || !prop->IsInError())
            return false;
        // Told in a box; the editor closes on the value the item still holds.
        const QString message = prop->GetErrorText();
        CloseEditor();
        prop->OnEndEdit();
        prop->ClearError();
        RedrawItem(prop);
        setFocus();
        m_refusalBox(this, message);
        return false;
    }
    // The editor is closed before OnEndEdit, so in that hook the property no longer counts as
    // being edited.
    CloseEditor();
    prop->OnEndEdit();
    RedrawItem(prop);
    setFocus();
    return true;
}

void PropertyGrid::CloseEditor() {
    Property* prop = m_edited;
    // Cleared before the widget is removed, so signals sent meanwhile fail the m_edited check in
    // the editor's handlers.
    m_edited = nullptr;
    // Removing the item widget also deletes the editor with its children; the other branch covers
    // an editor whose property has no row.
    if (prop && prop->m_row)
        removeItemWidget(prop->m_row, 1);
    else if (m_editor)
        m_editor->deleteLater();
    m_editor = nullptr;
    m_edit = nullptr;
    m_control = nullptr;
    m_button = nullptr;
}

} // namespace platform::propgrid
