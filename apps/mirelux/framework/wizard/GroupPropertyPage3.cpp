// Group wizard step 3: summary list with in-place alias editing, colour choice and storing the group.
#include "framework/wizard/GroupPropertyPage3.h"

#include "framework/wizard/GroupPropertySheet.h"
#include "framework/controls/FieldLength.h"
#include "framework/wizard/NamedColors.h"

#include "framework/controls/ColorButton.h"

#include "common/DebugTrace.h"
#include "framework/controls/ElidedLabel.h"
#include "framework/db/GroupManager.h"
#include "framework/util/ShownName.h"
#include "framework/util/UtilManager.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

using groupwizard::Text;

namespace {

// Judges by the palette's window colour: lightness runs from 0 to 255, and the lower half counts
// as dark.
bool IsDarkTheme(const QWidget* w) {
    return w->palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

// In-place alias editor: opens with the alias itself (never the placeholder) and writes into the pending camera.
class AliasDelegate : public QStyledItemDelegate {
public:
    // The page becomes the delegate's parent and so deletes it; a table does not take ownership of
    // its delegates.
    explicit AliasDelegate(CGroupPropertyPage3& page) : QStyledItemDelegate(&page), m_page(page) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName("1001");
        edit->setAlignment(Qt::AlignCenter);
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(15);
        edit->setFont(f);
        return edit;
    }
    // Reads the pending camera and not the cell, because a cell without an alias shows a
    // placeholder that must not become text to edit. The table row is the index into the pending
    // list; a row without a camera opens an empty editor.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const CameraInfoList* cams = m_page.m_sheet.Groups().GetPendingCameraList();
        QString alias;
        if (cams && index.row() < static_cast<int>(cams->size()) && (*cams)[static_cast<std::size_t>(index.row())])
            alias = QString::fromStdString((*cams)[static_cast<std::size_t>(index.row())]->strAlias);
        auto* edit = static_cast<QLineEdit*>(editor);
        fieldlength::SetBoundedText(edit, alias, fieldlength::kCameraAlias);
        edit->selectAll();
    }
    // Leaves the model argument alone: SetAlias() stores the text in the pending camera and
    // rebuilds the cells from there.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        m_page.SetAlias(index.row(), static_cast<QLineEdit*>(editor)->text());
    }

private:
    CGroupPropertyPage3& m_page;
};

namespace {

// The summary's column widths at the least.
constexpr int kColumnWidths[] = {20, 100, 110, 120, 50, 80, 80, 100, 60};
// Given to the vertical header as the section size and used again in FillList() for the list's
// height, so the two agree.
constexpr int kRowHeight = 25;
constexpr int kShownRows = 4; // a group's most cameras, all in view

} // namespace

CGroupPropertyPage3::CGroupPropertyPage3(CGroupPropertySheet& sheet)
    : m_sheet(sheet), m_title(new CElidedLabel(this, Qt::ElideMiddle)), m_colorLabel(new QLabel(this)),
      m_colorButton(new QToolButton(this)), m_list(new QTableWidget(this)) {
    m_title->setObjectName("5023");
    m_colorLabel->setObjectName("5024");
    m_colorButton->setObjectName("5010");
    m_list->setObjectName("1000");
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(40);
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    auto* grid = new QGridLayout(this);
    // The title covers both upper grid rows, with the colour label and button beside its first
    // line; the list spans all three columns below.
    grid->addWidget(m_title, 0, 0, 2, 1);
    grid->addWidget(m_colorLabel, 0, 1);
    grid->addWidget(m_colorButton, 0, 2);
    grid->addWidget(m_list, 2, 0, 1, 3);
    grid->setColumnStretch(0, 1);
}

// One-time setup, run from the first OnSetActive(), when step 1 has already put the name into the
// pending group. The starting colour depends on the mode: a new group gets a named colour chosen
// from its sequence number, an existing one keeps its own, with black if no group is pending.
void CGroupPropertyPage3::InitControls() {
    const bool dark = IsDarkTheme(this);
    const _group_info_* g = m_sheet.Groups().GetPendingGroup();
    const QString name = g ? QString::fromStdString(g->strName) : QString();
    if (!m_sheet.IsModify()) {
        DebugTrace("m_bDarkTheme : %d", dark ? 1 : 0);
        m_title->SetWholeText(QStringLiteral("%1\n- %2").arg(Text(50195), name));
        m_color = GetNamedColor(DefaultColorIndex(m_sheet.Groups().GetGroupSeq())).color;
    } else {
        m_title->SetWholeText(QStringLiteral("%1\n-%2").arg(Text(50195), name));
        m_color = g ? FromColorRef(g->nColor) : QColor(Qt::black);
    }
    m_colorLabel->setText(QStringLiteral("%1 : ").arg(Text(50196)));
    m_title->setMinimumHeight(m_title->sizeHint().height()); // both lines, however tall the list

    // The picker: the named colours in 14 columns, and the full colour dialog for anything else.
    m_colorButton->setMenu(NewColorPaletteMenu(
        m_colorButton, NamedPalette(), 14, Text(50197), [this] { return m_color; },
        [this](const QColor& c) { OnColorChanged(c); }));
    m_colorButton->setPopupMode(QToolButton::InstantPopup);
    m_colorButton->setFixedSize(100, 20);

    // The default colour of a new group is written back at once, so the pending group carries it
    // even if the user never opens the picker.
    if (g && !m_sheet.IsModify())
        m_sheet.Groups().GetPendingGroup()->nColor = ToColorRef(m_color);
    ShowColor();

    // The column count has to come before the labels, since setHorizontalHeaderLabels() fills only
    // columns that exist.
    m_list->setColumnCount(kColumnCount);
    QStringList titles{QStringLiteral("#")};
    // The eight texts from 50186 to 50193 follow "#", making nine titles, as many as kColumnWidths
    // has entries. Their order must match the columns in GetCellText().
    for (unsigned id = 50186; id <= 50193; ++id)
        titles << Text(id);
    m_list->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < kColumnCount; ++c)
        m_list->setColumnWidth(c, kColumnWidths[c]);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only a double click opens an editor, and only in the alias column, the one whose cells
    // FillList() marks editable.
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked);
    QFont listFont(QStringLiteral("Arial"));
    listFont.setPixelSize(15);
    m_list->setFont(listFont);
    m_list->setItemDelegateForColumn(kAliasColumn, new AliasDelegate(*this));
}

// Shows m_color on the title's text and as the button's background. name() gives the form #rrggbb,
// so pure red becomes "background-color: #ff0000;".
void CGroupPropertyPage3::ShowColor() {
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, m_color);
    m_title->setPalette(p);
    m_colorButton->setStyleSheet(QStringLiteral("background-color: %1;").arg(m_color.name()));
    m_title->repaint();
    update();
}

// Called by the colour menu. m_color must be set before ShowColor(), which reads it, and the
// pending group follows at once.
void CGroupPropertyPage3::OnColorChanged(const QColor& color) {
    m_color = color;
    if (_group_info_* g = m_sheet.Groups().GetPendingGroup())
        g->nColor = ToColorRef(color);
    ShowColor();
}

// Returns the text for one cell of the summary. A row outside the pending list, or one without a
// camera, gives empty text, so FillList() can ask for every cell without checking.
QString CGroupPropertyPage3::GetCellText(int row, int column) const {
    const CameraInfoList* cams = m_sheet.Groups().GetPendingCameraList();
    if (!cams || row < 0 || row >= static_cast<int>(cams->size()) || !(*cams)[static_cast<std::size_t>(row)])
        return {};
    const _camera_info_& c = *(*cams)[static_cast<std::size_t>(row)];
    switch (column) {
    // Numbers shown to the user start at 1: row 2 reads "3".
    case 0: return QString::number(row + 1);
    case 1: return c.strAlias.empty() ? Text(50206) : QString::fromStdString(c.strAlias);
    case 2: return QString::fromStdString(c.strIP);
    case 3: return QString::fromStdString(c.strMAC);
    case 4: return QString::fromStdString(c.strModel);
    case 5: return QString::fromStdString(c.strFWVer);
    case 6: return QString::fromStdString(c.strFPGAVer);
    case 7: return QString::fromStdString(c.strSerial);
    case 8: return QString::number(c.nPort);
    default: return {};
    }
}

// Rebuilds every cell from the pending cameras, so it can be called after any change to them. Row
// r of the table is entry r of the list, which the alias editor relies on.
void CGroupPropertyPage3::FillList() {
    const CameraInfoList* cams = m_sheet.Groups().GetPendingCameraList();
    const int rows = cams ? static_cast<int>(cams->size()) : 0;
    m_list->setRowCount(rows);
    const QColor placeholder = IsDarkTheme(this) ? QColor(120, 120, 120) : QColor(200, 200, 200);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < kColumnCount; ++c) {
            auto* item = new QTableWidgetItem(GetCellText(r, c));
            item->setTextAlignment(Qt::AlignCenter);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            // Only the alias can be edited. An empty one shows the placeholder text, greyed to
            // suit the theme so that it does not pass for a real alias.
            if (c == kAliasColumn) {
                flags |= Qt::ItemIsEditable;
                if ((*cams)[static_cast<std::size_t>(r)] && (*cams)[static_cast<std::size_t>(r)]->strAlias.empty())
                    item->setForeground(placeholder);
            }
            item->setFlags(flags);
            // The table takes ownership of the item and deletes the one it replaces, so refilling
            // does not pile up items.
            m_list->setItem(r, c, item);
        }
    }
    // A column grows to its title and its widest cell in the list's font; the list shows every camera
    // without scrolling, below a horizontal scroll bar should the columns outgrow it.
    for (int c = 0; c < kColumnCount; ++c) {
        // Fits the column to its content first, then applies the minimum: with a minimum of 50,
        // content of 72 gives 72 and content of 40 gives 50.
        m_list->resizeColumnToContents(c);
        m_list->setColumnWidth(c, std::max(kColumnWidths[c], m_list->columnWidth(c)));
    }
    // Always room for four rows, 4 * 25 = 100 pixels, plus header, frame and scroll bar, so the
    // page keeps its height when the group has fewer cameras.
    m_list->setMinimumHeight(m_list->horizontalHeader()->sizeHint().height() + kShownRows * kRowHeight +
                             2 * m_list->frameWidth() + m_list->horizontalScrollBar()->sizeHint().height());
}

// Called by the delegate when an edit is committed. The alias is put into its stored form before
// it is kept, and the refill then shows that form, or the placeholder if it is empty, and fits the
// columns again.
void CGroupPropertyPage3::SetAlias(int row, const QString& alias) {
    CameraInfoList* cams = m_sheet.Groups().GetPendingCameraList();
    if (!cams || row < 0 || row >= static_cast<int>(cams->size()) || !(*cams)[static_cast<std::size_t>(row)])
        return;
    (*cams)[static_cast<std::size_t>(row)]->strAlias =
        shownname::Stored(alias, fieldlength::kCameraAlias).toStdString();
    FillList();
}

void CGroupPropertyPage3::OnSetActive() {
    if (!m_initialised) {
        m_initialised = true;
        InitControls();
    }
    // Refilled on every visit, because going back to step 2 can add or remove cameras.
    FillList();
}

// The wizard's last step. All aliases are checked before anything is stored, and the first bad one
// shows a message and returns false, which keeps the user on this page with no group added or
// changed.
bool CGroupPropertyPage3::validatePage() {
    CGroupManager& groups = m_sheet.Groups();
    if (const CameraInfoList* cams = groups.GetPendingCameraList()) {
        for (const auto& c : *cams) {
            // A missing camera counts as an empty alias, so the test below skips it before c is
            // dereferenced.
            const QString alias = c ? QString::fromStdString(c->strAlias) : QString();
            // No alias shows the camera's address; one of spaces or invisible marks would show nothing.
            if (!alias.isEmpty() && shownname::ShowsNothing(alias)) {
                m_sheet.ShowMessage(shownname::kShowsNothingText, QMessageBox::Warning,
                                    QStringLiteral("%1, alias").arg(QString::fromStdString(c->strIP)));
                return false;
            }
            if (const QChar bad = FirstForbiddenCharacter(alias); !bad.isNull()) {
                // Which camera's alias, and what in it: the alias is isolated so its own direction
                // cannot reorder the line.
                m_sheet.ShowMessage(
                    50083, QMessageBox::Warning,
                    QStringLiteral("%1, alias %2: \"%3\" cannot be used.")
                        .arg(QString::fromStdString(c->strIP), shownname::Isolated(alias), QString(bad)));
                return false;
            }
        }
    }
    // The colour has to be in the pending group before it is stored, since AddGroup() and
    // ModifyGroup() are given no arguments.
    if (_group_info_* g = groups.GetPendingGroup())
        g->nColor = ToColorRef(m_color);
    if (m_sheet.IsModify())
        groups.ModifyGroup();
    else
        groups.AddGroup();
    return true;
}
