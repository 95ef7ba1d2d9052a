// A small property grid on QTreeWidget: groups of named values, in-place editing with an optional
// browse button, enabled and error states, and one change notification for the grid's owner.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QTreeWidget>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QContextMenuEvent;
class QMenu;
class QPainter;

namespace platform::propgrid {

class PropertyGrid;

// One row of the grid. Derived items override the hooks below to format, edit and commit their
// value in their own way. The grid owns every item added to it.
class Property {
public:
    // A value row.
    Property(QString name, QVariant value, QString description = {}, int id = -1);
    // A group row (no value; holds sub-items).
    explicit Property(QString groupName, int id = -1);
    virtual ~Property();
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    // Takes ownership of the child.
    void AddSubItem(Property* child);
    [[nodiscard]] int GetSubItemsCount() const { return static_cast<int>(m_children.size()); }
    [[nodiscard]] Property* GetSubItem(int i) const;
    [[nodiscard]] Property* GetParent() const { return m_parent; }

    [[nodiscard]] bool IsGroup() const { return m_group; }
    [[nodiscard]] const QString& GetName() const { return m_name; }
    [[nodiscard]] const QString& GetDescription() const { return m_description; }
    [[nodiscard]] int GetID() const { return m_id; }
    void SetID(int id) { m_id = id; }

    [[nodiscard]] const QVariant& GetValue() const { return m_value; }
    // Stores the value and redraws the row; raises no notification.
    void SetValue(const QVariant& value);

    [[nodiscard]] bool IsEnabled() const { return m_enabled; }
    void Enable(bool enable);

    // The grid the item is shown in, null before it is added.
    [[nodiscard]] PropertyGrid* GetList() const { return m_grid; }
    // The open in-place edit of this item, or null.
    [[nodiscard]] QLineEdit* GetInPlaceEdit() const;
    [[nodiscard]] QWidget* GetInPlaceControl() const;
    [[nodiscard]] bool IsInPlaceEditing() const;

    void SetHasButton(bool on) { m_hasButton = on; }
    [[nodiscard]] bool HasButton() const { return m_hasButton; }
    [[nodiscard]] QToolButton* GetButton() const;
    void SetButtonPressed(bool pressed);
    [[nodiscard]] bool IsButtonPressed() const { return m_buttonPressed; }
    // False: the in-place text is read-only.
    void AllowEdit(bool allow) { m_allowEdit = allow; }
    [[nodiscard]] bool IsAllowEdit() const { return m_allowEdit; }

    // Error state: the row is marked and its message shown as its tooltip.
    void SetError(const QString& message);
    void ClearError();
    [[nodiscard]] bool IsInError() const { return m_inError; }
    [[nodiscard]] const QString& GetErrorText() const { return m_errorText; }

    [[nodiscard]] bool IsNameTruncated() const { return m_nameTruncated; }
    void SetNameTruncated(bool on) { m_nameTruncated = on; }

    // Redraws the row (name and shown value).
    void Redraw();
    // Tells the grid's owner that the value changed.
    void NotifyChanged();

    // Hooks.
    // The value as the row shows it.
    [[nodiscard]] virtual QString FormatProperty() const;
    // The value as the in-place edit holds it; an item that dresses its shown value (isolates a path,
    // say) gives the bare value here, so that what is edited and committed is the value itself.
    [[nodiscard]] virtual QString FormatForEdit() const { return FormatProperty(); }
    // Commit of the in-place text. False refuses the value and keeps the edit open.
    virtual bool OnUpdateValue();
    // A control of the item's own in place of the line edit; null for the line edit.
    virtual QWidget* OnCreateInPlaceControl(QWidget* parent);
    // The value is shown beside the item's own control; false for a control that shows it itself.
    [[nodiscard]] virtual bool ShowsValueBesideControl() const { return true; }
    // Editing ends (after a commit or a cancel).
    virtual void OnEndEdit();
    virtual void OnClickButton();
    // A click on the value; true when the item handled it (no editing starts).
    virtual bool OnClickValue() { return false; }
    // The grid's "Edit Value" command (context menu of items with a browse button).
    virtual void OnEditValueCommand() { OnClickButton(); }
    // Every change of the in-place text.
    virtual void OnEditTextChanged() {}
    // Draws the name cell.
    virtual void OnDrawName(QPainter& painter, const QRect& rect, const QColor& textColor);

private:
    friend class PropertyGrid;

    QString m_name;
    QString m_description;
    QVariant m_value;
    int m_id;
    bool m_group;
    bool m_enabled = true;
    bool m_hasButton = false;
    bool m_buttonPressed = false;
    bool m_allowEdit = true;
    bool m_inError = false;
    bool m_nameTruncated = false;
    QString m_errorText;
    Property* m_parent = nullptr;
    PropertyGrid* m_grid = nullptr;
    QTreeWidgetItem* m_row = nullptr;
    std::vector<std::unique_ptr<Property>> m_children;
};

class PropertyGrid : public QTreeWidget {
    Q_OBJECT
public:
    explicit PropertyGrid(QWidget* parent = nullptr);
    ~PropertyGrid() override;

    // Takes ownership.
    void AddProperty(Property* prop);
    void RemoveAll();
    [[nodiscard]] int GetPropertyCount() const { return static_cast<int>(m_top.size()); }
    [[nodiscard]] Property* GetProperty(int i) const;
    [[nodiscard]] Property* FindItemByID(int id) const;
    [[nodiscard]] Property* ItemOf(const QTreeWidgetItem* row) const;

    // Opens the in-place editor of a value item; false for groups and disabled items.
    bool EditItem(Property* prop);
    // Commit (or cancel) of the open editor; false when the item refused the value. A refusal with a
    // message goes to the refusal box when the grid has one, and the item keeps the value it had;
    // otherwise the editor stays open on the marked value.
    bool EndEditItem(bool commit = true);
    // The box that tells the user why an item refused a value (the grid, the item's message).
    void SetRefusalBox(std::function<void(QWidget* owner, const QString& message)> box) {
        m_refusalBox = std::move(box);
    }
    [[nodiscard]] Property* GetEditedItem() const { return m_edited; }
    [[nodiscard]] QLineEdit* GetInPlaceEdit() const { return m_edit; }
    [[nodiscard]] QWidget* GetInPlaceControl() const { return m_control; }
    [[nodiscard]] QToolButton* GetInPlaceButton() const { return m_button; }

    // Background of the value cells; an invalid colour means the default one.
    void SetCustomBackground(const QColor& color);
    [[nodiscard]] QColor GetBackground() const;

    [[nodiscard]] QRect GetNameRect(const Property* prop) const;
    [[nodiscard]] QRect GetValueRect(const Property* prop) const;
    void RedrawItem(Property* prop);
    // Whether the item's value is cut by its cell (and then shown whole as the cell's tooltip).
    [[nodiscard]] bool IsValueCut(const Property* prop) const;
    // The context menu of a row: "Edit Value" for enabled items with a browse button; null otherwise.
    [[nodiscard]] QMenu* CreateContextMenu(Property* prop);

signals:
    void propertyChanged(platform::propgrid::Property* prop);

protected:
    bool viewportEvent(QEvent* ev) override;
    void showEvent(QShowEvent* ev) override;
    void contextMenuEvent(QContextMenuEvent* ev) override;

private:
    friend class Property;
    void Attach(Property* prop, QTreeWidgetItem* parentRow);
    void Detach(Property* prop);
    void OnItemClicked(QTreeWidgetItem* row, int column);
    void CloseEditor();
    // Widens the name column to its widest name, leaving the values a third of the view at least.
    void FitNameColumn();

    std::vector<std::unique_ptr<Property>> m_top;
    Property* m_edited = nullptr;
    QPointer<QWidget> m_editor;
    QPointer<QLineEdit> m_edit;
    QPointer<QWidget> m_control;
    QPointer<QToolButton> m_button;
    QColor m_customBack;
    std::function<void(QWidget*, const QString&)> m_refusalBox;
};

} // namespace platform::propgrid

Q_DECLARE_METATYPE(platform::propgrid::Property*)
