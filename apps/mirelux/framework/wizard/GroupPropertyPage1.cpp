// Group wizard step 1: name entry, the check against forbidden characters and stored names.
#include "framework/wizard/GroupPropertyPage1.h"

#include "framework/wizard/GroupPropertySheet.h"
#include "framework/controls/FieldLength.h"

#include "framework/db/GroupManager.h"
#include "framework/util/ShownName.h"
#include "framework/util/UtilManager.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using groupwizard::Text;

// The page starts accepted in modify mode, because the group already has a name, and unaccepted in
// add mode, where the name must first pass CheckGroupName. isComplete() reads that flag, so it
// decides whether the wizard lets the user go on.
CGroupPropertyPage1::CGroupPropertyPage1(CGroupPropertySheet& sheet)
    : m_sheet(sheet), m_bNameAccepted(sheet.IsModify() ? 1 : 0), m_edit(new QLineEdit(this)),
      m_check(new QPushButton(this)), m_status(new QLabel(this)), m_label(new QLabel(this)) {
    m_edit->setObjectName("5017");
    m_check->setObjectName("5010");
    m_status->setObjectName("5023");
    m_label->setObjectName("5024");
    m_edit->setTextMargins(1, 2, 1, 0);
    fieldlength::Bound(m_edit, fieldlength::kGroupName);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_label, 0, 0, 1, 2);
    grid->addWidget(m_edit, 1, 0);
    grid->addWidget(m_check, 1, 1);
    grid->addWidget(m_status, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    // The filter sees Return and Escape before the line edit does, so neither reaches the wizard
    // as a button press.
    m_edit->installEventFilter(this);
    connect(m_check, &QPushButton::clicked, this, &CGroupPropertyPage1::CheckGroupName);
    // textEdited fires for the user's typing but not for setText(), so text set by code does not
    // count as an edit.
    connect(m_edit, &QLineEdit::textEdited, this, &CGroupPropertyPage1::OnNameChanged);
}

// Runs once, from the first OnSetActive(). Add mode needs a pending group created here, since
// validatePage() and the later steps write into it; modify mode expects one to be there and shows
// its name.
void CGroupPropertyPage1::OnInitDialog() {
    CGroupManager& groups = m_sheet.Groups();
    if (!m_sheet.IsModify()) {
        groups.CreatePendingGroup();
        SetStatus(50013, kStatusBlue);
    } else {
        SetStatus(50015, kStatusBlue);
        if (const _group_info_* g = groups.GetPendingGroup())
            fieldlength::SetBoundedText(m_edit, QString::fromStdString(g->strName), fieldlength::kGroupName);
    }
    m_check->setText(Text(50194));
    m_label->setText(Text(50195));
}

void CGroupPropertyPage1::OnSetActive() {
    // Without this guard, coming back from step 2 would create another pending group in add mode.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    emit completeChanged();
}

void CGroupPropertyPage1::SetStatus(unsigned textId, const QColor& color) {
    m_status->setText(Text(textId));
    QPalette p = m_status->palette();
    p.setColor(QPalette::WindowText, color);
    m_status->setPalette(p);
}

// The tests run from cheap to costly, and the first that fails sets the status line. The three
// early returns leave m_bNameAccepted alone, as an edit has already cleared it in OnNameChanged().
void CGroupPropertyPage1::CheckGroupName() {
    const QString name = m_edit->text();
    if (name.isEmpty()) {
        SetStatus(50014, kStatusRed);
        return;
    }
    // Spaces or direction marks alone would stand in the pane as an empty bar.
    if (shownname::ShowsNothing(name)) {
        SetStatus(shownname::kShowsNothingText, kStatusRed);
        return;
    }
    if (HasForbiddenCharacter(name)) {
        SetStatus(50086, kStatusRed);
        return;
    }
    // Compared as it will be stored.
    const std::string stored = StoredName();
    const _group_info_* pending = m_sheet.Groups().GetPendingGroup();
    // When modifying, the pending group's own name skips the lookup, so keeping the name is not
    // reported as a duplicate.
    const bool ownName = m_sheet.IsModify() && pending && stored == pending->strName;
    if (!ownName && m_sheet.Groups().GroupNameExists(stored)) {
        m_bNameAccepted = 0;
        SetStatus(50016, kStatusRed);
        emit completeChanged();
        return;
    }
    m_bNameAccepted = 1;
    SetStatus(50015, kStatusBlue);
    emit completeChanged();
}

// Acts on the first edit after an acceptance only. Later keystrokes return at once, so the message
// of a failed check stays readable while the user corrects the name.
void CGroupPropertyPage1::OnNameChanged() {
    if (!m_bNameAccepted)
        return;
    m_bNameAccepted = 0;
    SetStatus(50019, kStatusRed);
    emit completeChanged();
}

// Called by QWizard before it moves on. The name goes into the pending group here, where steps 2
// and 3 read it for their headings.
bool CGroupPropertyPage1::validatePage() {
    if (!m_bNameAccepted)
        return false;
    if (_group_info_* g = m_sheet.Groups().GetPendingGroup())
        g->strName = StoredName();
    return true;
}

// Used both for the duplicate check and for the write in validatePage(), so the name tested is the
// name kept.
std::string CGroupPropertyPage1::StoredName() const {
    return shownname::Stored(m_edit->text(), fieldlength::kGroupName).toStdString();
}

// Returning true consumes the key. Return runs the check instead of pressing the wizard's default
// button, and Escape does not close the wizard while the name has the focus.
bool CGroupPropertyPage1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CheckGroupName();
            return true;
        }
        if (key == Qt::Key_Escape)
            return true;
    }
    return QWizardPage::eventFilter(watched, event);
}
