// The alarm wizard's first page: the alias with its check, and the three times.
#include "alarms/ui/AlarmSchedulePropertySheet.h"
#include "framework/controls/FieldLength.h"

#include "model/camdata/CameraDataInfo.h"
#include "common/DebugTrace.h"
#include "framework/db/DBManager.h"
#include "framework/util/ShownName.h"
#include "framework/util/UtilManager.h"
#include "framework/wizard/GroupPropertySheet.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

QString Text(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

// The decimal number at the start of the text; false when there is none or it does not fit.
bool ParseTime(const QString& text, std::uint32_t* out) {
    // The array is a named local because s points into its buffer; a temporary would be gone
    // before the parsing below.
    const QByteArray bytes = text.toLatin1();
    const char* s = bytes.constData();
    while (*s == ' ' || *s == '\t')
        ++s;
    // A sign counts only with a digit right after it. "abc", "" and "- 5" give 0 here, while "-5"
    // goes on to strtoll and is refused below as negative.
    if (!(*s >= '0' && *s <= '9') && !((*s == '+' || *s == '-') && s[1] >= '0' && s[1] <= '9')) {
        *out = 0;
        return true; // no number: 0, which the lower limit refuses
    }
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would otherwise refuse
    // a good number.
    errno = 0;
    char* end = nullptr;
    // Parsing stops at the first character that is not a digit, so "250ms" gives 250.
    const long long v = std::strtoll(s, &end, 10);
    if (errno == ERANGE || v > INT_MAX || v < 0)
        return false;
    *out = std::uint32_t(v);
    return true;
}

} // namespace

CAlarmSchedulePropertyPage1::CAlarmSchedulePropertyPage1(CAlarmSchedulePropertySheet& sheet)
    : CAlarmWizardPage(sheet, 1, 50062) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(15, 110, 15, 15);
    auto* lblAlias = new QLabel(Text(50186), this);
    lblAlias->setObjectName("5023");
    m_editAlias = new QLineEdit(this);
    m_editAlias->setObjectName("5017");
    fieldlength::Bound(m_editAlias, fieldlength::kAlarmAlias);
    m_btnAliasCheck = new QPushButton(Text(50194), this);
    m_btnAliasCheck->setObjectName("5010");
    m_lblAliasState = new QLabel(this);
    m_lblAliasState->setObjectName("341");
    m_lblAliasState->setWordWrap(true);
    grid->addWidget(lblAlias, 0, 0);
    grid->addWidget(m_editAlias, 0, 1);
    grid->addWidget(m_btnAliasCheck, 0, 2);
    grid->addWidget(m_lblAliasState, 1, 1, 1, 2);

    auto* group = new QGroupBox(Text(50263), this);
    group->setObjectName("352");
    auto* times = new QGridLayout(group);
    // Each row carries the address of the member it fills, so the loop both creates the three
    // edits and stores them for FillFromRecord and validatePage.
    const struct {
        const char* edit;
        const char* label;
        unsigned text;
        QLineEdit** field;
    } rows[] = {{"5018", "5024", 50264, &m_editThreshold},
                {"5019", "337", 50265, &m_editDelay},
                {"5020", "339", 50266, &m_editInterval}};
    int r = 0;
    for (const auto& row : rows) {
        auto* label = new QLabel(QStringLiteral("%1 (ms) :").arg(Text(row.text)), group);
        label->setObjectName(row.label);
        *row.field = new QLineEdit(group);
        (*row.field)->setObjectName(row.edit);
        times->addWidget(label, r, 0);
        times->addWidget(*row.field, r, 1);
        times->addWidget(new QLabel(QStringLiteral("ms"), group), r, 2);
        ++r;
    }
    grid->addWidget(group, 2, 0, 1, 3);
    grid->setRowStretch(3, 1);
    setWindowTitle(Text(50260));

    connect(m_btnAliasCheck, &QPushButton::clicked, this, &CAlarmSchedulePropertyPage1::CheckAlias);
    // textChanged also fires for setText from code, which is why OnAliasChange looks at
    // m_bFilling.
    connect(m_editAlias, &QLineEdit::textChanged, this, &CAlarmSchedulePropertyPage1::OnAliasChange);
}

void CAlarmSchedulePropertyPage1::initializePage() {
    // Modify starts with the alias accepted. FillFromRecord raises this flag for a non-empty alias
    // but does not clear it.
    if (m_sheet.IsModify())
        m_bAliasOK = 1;
    FillFromRecord();
}

void CAlarmSchedulePropertyPage1::FillFromRecord() {
    // Without this flag, writing the alias would run OnAliasChange, which drops an accepted alias
    // and shows text 50071.
    m_bFilling = true;
    fieldlength::SetBoundedText(m_editAlias, QString::fromStdString(m_pRecord->ALARM_ALIAS), fieldlength::kAlarmAlias);
    m_editThreshold->setText(QString::number(m_pRecord->THRESHOLD_TIME));
    m_editDelay->setText(QString::number(m_pRecord->DELAY_TIME));
    m_editInterval->setText(QString::number(m_pRecord->INTERVAL_TIME));
    m_bFilling = false;
    if (!m_pRecord->ALARM_ALIAS.empty()) {
        m_bAliasOK = 1;
        SetStatus(50069, true);
    } else {
        SetStatus(50067, true);
    }
    // QWizard asks isComplete() again on this signal and enables or disables Next accordingly.
    emit completeChanged();
}

void CAlarmSchedulePropertyPage1::SetStatus(unsigned textId, bool ok, const QString& arg) {
    m_lblAliasState->setText(arg.isEmpty() ? Text(textId) : Text(textId).arg(arg));
    m_lblAliasState->setStyleSheet(ok ? QStringLiteral("color: rgb(62, 123, 188);")
                                      : QStringLiteral("color: rgb(230, 0, 0);"));
}

QString CAlarmSchedulePropertyPage1::StatusText() const {
    return m_lblAliasState->text();
}

// Looks in the camera's memory list while it is recording, otherwise in the database. *known turns
// false only when the query could not run; the returned false then says nothing about the alias.
bool CAlarmSchedulePropertyPage1::IsDuplicate(const std::string& alias, bool* known) {
    *known = true;
    if (CCameraDataInfo* camera = m_sheet.Camera(); camera && camera->IsRecording()) {
        // A player keeps its alarms in memory only; the alarm's own entry is not a duplicate.
        qv::MutexLock lock(camera->m_alarmListLock);
        for (const auto& a : camera->m_alarms) {
            if (!a || a->ALARM_ALIAS != alias)
                continue;
            // In memory the alarm recognises itself by ALARM_IDX, in the database branch by
            // ALARM_ID.
            if (m_sheet.IsModify() && a->ALARM_IDX == m_pRecord->ALARM_IDX)
                continue;
            return true;
        }
        return false;
    }
    // The search covers one camera of one group, so the same alias on another camera is no
    // duplicate. The alias is passed as a parameter, so its characters do not become part of the
    // SQL.
    CSqlite3QueryPtr rows = m_sheet.Db().SelectQuery(SqlStatement(
        "SELECT ALARM_ID FROM ALARM_SCHEDULE_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? AND ALARM_ALIAS = ?",
        {m_pRecord->GROUP_ID, m_pRecord->CAMERA_ID, alias}));
    if (!rows || !rows->GetStatement()) {
        *known = false;
        return false;
    }
    for (bool more = rows->HasRow(); more; more = rows->Next()) {
        // In Modify the alarm's own row (same ALARM_ID) keeps its name.
        if (m_sheet.IsModify() && rows->GetField("ALARM_ID") == m_pRecord->ALARM_ID)
            continue;
        return true;
    }
    return false;
}

// Runs the cheap text checks first and the duplicate lookup last. Each failed text check returns
// with its own message and leaves m_bAliasOK as it was.
void CAlarmSchedulePropertyPage1::CheckAlias() {
    const QString alias = m_editAlias->text();
    if (alias.isEmpty()) {
        SetStatus(50068, false);
        return;
    }
    if (shownname::ShowsNothing(alias)) {
        SetStatus(shownname::kShowsNothingText, false);
        return;
    }
    if (const QChar bad = FirstForbiddenCharacter(alias); !bad.isNull()) {
        // Which character: a quote among letters is easily overlooked.
        SetStatus(50085, false, ForbiddenCharacterName(bad));
        return;
    }
    bool known = true;
    const bool duplicate = IsDuplicate(alias.toStdString(), &known);
    // A lookup that could not run leaves the flag alone: an edited alias stays refused, an
    // accepted one stays accepted.
    if (known)
        m_bAliasOK = duplicate ? 0 : 1;
    if (!m_bAliasOK) {
        SetStatus(50070, false);
    } else {
        SetStatus(50069, true);
        // With the focus out of the alias field, OnKey takes N as Next instead of leaving it as a
        // letter to type.
        m_btnAliasCheck->setFocus();
    }
    emit completeChanged();
}

void CAlarmSchedulePropertyPage1::OnAliasChange() {
    // Only the first edit after an accepted alias gets past this; later keystrokes leave the flag
    // and the shown message until the next check.
    if (m_bFilling || !m_bAliasOK)
        return;
    m_bAliasOK = 0;
    SetStatus(50071, false);
    emit completeChanged();
}

bool CAlarmSchedulePropertyPage1::isComplete() const {
    return m_bAliasOK != 0;
}

void CAlarmSchedulePropertyPage1::OnSetActive() {
    CAlarmWizardPage::OnSetActive();
    emit completeChanged();
}

// QWizard calls this before leaving the page forwards, and false keeps the page open. The alias is
// not checked again, since isComplete() holds Next back until CheckAlias or the fill has accepted
// it.
bool CAlarmSchedulePropertyPage1::validatePage() {
    // The record takes what was typed before the check, so a refused page keeps it.
    m_pRecord->ALARM_ALIAS = m_editAlias->text().toStdString();
    std::uint32_t values[3] = {};
    bool fits = true;
    QLineEdit* edits[3] = {m_editThreshold, m_editDelay, m_editInterval};
    std::uint32_t* fields[3] = {&m_pRecord->THRESHOLD_TIME, &m_pRecord->DELAY_TIME, &m_pRecord->INTERVAL_TIME};
    for (int i = 0; i < 3; ++i) {
        // Each time that parses is stored even when the page is then refused: 50, 200, 200 puts
        // all three in the record and still fails the limit below.
        if (ParseTime(edits[i]->text(), &values[i]))
            *fields[i] = values[i];
        else
            fits = false;
    }
    // 100 is the smallest time accepted. An empty field parses as 0 and so is refused here too.
    if (!fits || values[0] < 100 || values[1] < 100 || values[2] < 100) {
        m_sheet.ShowMessage(50072);
        return false;
    }
    return true;
}

// Returns true when the key was used up. Enter in the alias field runs the check, and N means Next
// everywhere but in that field, where it must remain typable.
bool CAlarmSchedulePropertyPage1::OnKey(QKeyEvent* ev, QObject* target) {
    const int k = ev->key();
    const bool inAlias = target == m_editAlias;
    if ((k == Qt::Key_Return || k == Qt::Key_Enter) && inAlias) {
        CheckAlias();
        return true;
    }
    if (k == Qt::Key_N && !inAlias) {
        m_sheet.PressButton(QWizard::NextButton);
        return true;
    }
    return false;
}
