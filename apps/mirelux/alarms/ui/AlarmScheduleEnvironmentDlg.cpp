/*
 * Shows the alarms of one screen as a list with a text summary, and lets the user add, delete,
 * modify, enable and trace them. The rows are not stored here: each is read from the camera's
 * alarm list under its lock whenever it is measured or drawn, so a change needs only a new count,
 * fitted columns and a repaint. Adding and modifying run a wizard in a nested event loop, during
 * which the owner may ask for closing; a handler count then puts the deletion off until the last
 * handler has left. One cell layout serves column widths, row height, tooltips and drawing alike.
 */
#include "alarms/ui/AlarmScheduleEnvironmentDlg.h"

#include "model/alarms/AlarmRows.h"
#include "model/alarms/AlarmScheduleManager.h"
#include "alarms/CameraAlarmHost.h"
#include "alarms/ui/AlarmSchedulePropertySheet.h"
#include "alarms/ui/AlarmSummary.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/controls/HeaderCtrlEx.h"
#include "model/camdata/ImageDataInfo.h"
#include "common/DebugTrace.h"
#include "framework/db/DBManager.h"
#include "framework/db/GroupManager.h"
#include "framework/msgbox/MSGBox.h"
#include "platform/ui/ScreenFit.h"
#include "framework/util/UtilManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTextEdit>
#include <QWindow>
#include <QPushButton>
#include <QStyleOptionButton>

namespace {

QString Text(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

// The hook lives in a function-local static, so it is built at first use and shared by all dialogs
// of the process; empty means that the real message box is shown.
CAlarmScheduleEnvironmentDlg::MessageBoxFn& MessageBoxHook() {
    static CAlarmScheduleEnvironmentDlg::MessageBoxFn hook;
    return hook;
}

CAlarmScheduleEnvironmentDlg::WizardHook& WizardHookFn() {
    static CAlarmScheduleEnvironmentDlg::WizardHook hook;
    return hook;
}

const char* kDashes = "-------------------------------------------------------";

// The widths the columns start from; alias and condition columns widen to their lines.
constexpr int kNumberWidth = 20, kAliasWidth = 140, kConditionWidth = 280;
// Room right of a cell's longest line.
constexpr int kCellTextEnd = 6;
// Where a condition line that goes on over the next line continues, from the cell's left.
constexpr int kWrapInset = 25;
// The row height the enable column lays out its check box and swatch in; a taller row (conditions
// over more lines) keeps them in its middle.
constexpr int kEnableBand = 100;

// An unknown target gives an empty name, so its condition line still appears, only without the
// target. The text numbers for 1 and 2 run opposite to the values.
QString TargetName(std::uint32_t target) {
    switch (target) {
    case 0: return Text(50278);
    case 1: return Text(50243);
    case 2: return Text(50242);
    default: return {};
    }
}

} // namespace

// Without a camera the answer is also true; callers that need a camera test for it separately.
bool CAlarmScheduleEnvironmentDlg::IsLive() const {
    return !(m_parts.camera && m_parts.camera->IsRecording());
}

CAlarmScheduleEnvironmentDlg::CAlarmScheduleEnvironmentDlg(Parts parts, QWidget* parent)
    : QDialog(parent), m_parts(std::move(parts)), m_inbox(std::make_shared<platform::ui::MessageInbox>()) {
    setObjectName("5132");
    // Closing only hides the dialog. Its deletion is left to CloseFromOwner, which can wait for a
    // running handler.
    setAttribute(Qt::WA_DeleteOnClose, false);
    const QImage icon = CUtilManager::GetInstance().GetIconImage(128);
    if (!icon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    resize(1000, 560);

    m_btnAdd = new QPushButton(QStringLiteral("%1 (A)").arg(Text(50255)), this);
    m_btnAdd->setObjectName("5010");
    m_btnDelete = new QPushButton(QStringLiteral("%1 (D)").arg(Text(50256)), this);
    m_btnDelete->setObjectName("5011");
    m_btnModify = new QPushButton(QStringLiteral("%1 (M)").arg(Text(50257)), this);
    m_btnModify->setObjectName("5012");
    // Without focus on the buttons, a click does not take the keyboard away from the list or the
    // summary.
    for (auto* b : {m_btnAdd, m_btnDelete, m_btnModify})
        b->setFocusPolicy(Qt::NoFocus);

    m_listAlarm = new CListCtrlEx(this);
    const int w = width();
    const int h = height();
    // The same split as in resizeEvent: at 1000 px the list gets 600 - 20 = 580 px and the summary
    // what is right of it.
    m_listAlarm->Create(this, 10, 60, w * 60 / 100 - 10 - 10, h - 10 - 60);
    m_listAlarm->setObjectName("10000");
    m_listAlarm->SetRowFont(QStringLiteral("Arial"), 15);
    const QFontMetrics rowFont(m_listAlarm->m_font);
    // 100 px, or what the combination and four condition lines take in the font used.
    m_listAlarm->m_nItemHeight = std::max(100, CellLinesHeight(kMaxConditionLines, rowFont) + 4);
    m_listAlarm->m_strEmptyText = Text(50253);
    m_listAlarm->AddColumn(kNumberWidth, QStringLiteral("#"));
    m_listAlarm->AddColumn(kAliasWidth, Text(50207));
    m_listAlarm->AddColumn(kConditionWidth, Text(50254));
    // The enable column at 80 px or more: its check box and the longer of its On/Off words whole.
    const QRect enableCell(0, 0, 80, m_listAlarm->m_nItemHeight);
    // In an 80 px cell the word has 15 px: the cell's right edge 79, less the box's left 40, its
    // height 20 and a gap of 4. A longest word of 30 px thus makes the column 80 - 15 + 30 + 2 =
    // 97 px wide.
    const int word = std::max(rowFont.horizontalAdvance(Text(50228)), rowFont.horizontalAdvance(Text(50229)));
    m_listAlarm->AddColumn(std::max(80, 80 - EnableLabelRect(enableCell).width() + word + 2), Text(50218));
    m_listAlarm->m_pHandler = this;
    SetList(m_listAlarm);
    m_listAlarm->SetItemCount(AlarmCount());
    FitColumns();
    DebugTrace("[ %d ] AlmSked - AlmList Init. Alm Size[ %d ]", m_parts.screenIdx, AlarmCount());

    m_grpSummary = new QGroupBox(Text(50258), this);
    m_grpSummary->setObjectName("352");
    m_editSummary = new QTextEdit(this);
    m_editSummary->setAcceptRichText(false);
    m_editSummary->setObjectName("5017");
    m_editSummary->setReadOnly(true);
    // The list's type-ahead search and the edit would take the command letters first.
    m_listAlarm->installEventFilter(this);
    m_editSummary->installEventFilter(this);

    setWindowTitle(Text(50259));
    connect(m_btnAdd, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_btnDelete, &QPushButton::clicked, this, [this] { OnDelete(); });
    // Column 0 is passed because OnModify ignores a call for column 3, where clicks belong to the
    // check box.
    connect(m_btnModify, &QPushButton::clicked, this, [this] { OnModify(m_listAlarm->GetSelectedItem(), 0); });

    // Others reach the dialog through this inbox: the host gets the inbox and not the dialog
    // itself, and a refresh posted there is handled here.
    m_inbox->on(kMsgRefresh, [this](platform::ui::WPARAM, platform::ui::LPARAM) {
        Refresh();
        return platform::ui::LRESULT(0);
    });
    if (m_parts.host)
        m_parts.host->SetAlarmListWindow(m_inbox);
    // The dialog is the receiver of the connection, so Qt drops it when the dialog is destroyed.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &CAlarmScheduleEnvironmentDlg::KeepAboveScreens);
}

bool CAlarmScheduleEnvironmentDlg::IsScreenWindow(const QWidget* window) const {
    // Its own screen, or a window the program's main window holds as that screen is held.
    const QWidget* own = parentWidget() ? parentWidget()->window() : nullptr;
    if (!window || !own)
        return false;
    if (window == own)
        return true;
    // Two windows are held alike when they have the same window type and the same parent widget.
    // If the own screen has no parent, only that screen itself counts, since parentless windows
    // would otherwise all match.
    return window->windowType() == own->windowType() && own->parentWidget() &&
           window->parentWidget() == own->parentWidget();
}

void CAlarmScheduleEnvironmentDlg::KeepAboveScreens(QWindow* focused) {
    if (!focused || !isVisible() || isMinimized())
        return;
    // The signal names a QWindow, so the widget it belongs to is searched among the top-level
    // widgets. Focus going to a window that is not a screen changes nothing in the stacking.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == focused) {
            // Restacked only: the screen keeps the focus the user gave it.
            if (IsScreenWindow(top))
                raise();
            return;
        }
}

CAlarmScheduleEnvironmentDlg::~CAlarmScheduleEnvironmentDlg() {
    const char* fn = "CAlarmScheduleEnvironmentDlg::OnDestroy";
    DebugTrace("[ %d ] [ %s ] Start.", m_parts.screenIdx, fn);
    // The owner deletes the list only after its wizard handler returned, so this does not wait. (The
    // wizard is a child on that handler's stack and holds the close event: a list deleted under it
    // would take both along, so neither the screens' close nor the program's quit runs inside it.)
    if (!m_hEvtWizardDone.wait(0))
        DebugTrace("[ %d ] [ %s ] Wizard still open.", m_parts.screenIdx, fn);
    // The host forgets the inbox first, so that it does not go on posting refreshes to a list that
    // is being destroyed.
    if (m_parts.host)
        m_parts.host->SetAlarmListWindow({});
    // The list is a child widget and is destroyed only by the base class, after this class's
    // members are gone; it must not call back into the dialog by then.
    m_listAlarm->m_pHandler = nullptr;
    DebugTrace("[ %d ] [ %s ] End.", m_parts.screenIdx, fn);
    DebugTrace("[ %d ] AlmSked EnvDlg Close.", m_parts.screenIdx);
    DebugTrace("%s", kDashes);
}

void CAlarmScheduleEnvironmentDlg::SetMessageBoxHook(MessageBoxFn fn) {
    MessageBoxHook() = std::move(fn);
}

void CAlarmScheduleEnvironmentDlg::SetWizardHook(WizardHook fn) {
    WizardHookFn() = std::move(fn);
}

// Every question and warning of the dialog passes here, so a hook can answer in place of the user;
// its return value is used like that of the real box.
int CAlarmScheduleEnvironmentDlg::MessageBox(unsigned textId, unsigned style) {
    if (MessageBoxHook())
        return MessageBoxHook()(textId, style);
    return MSGBox(this, Text(textId), Text(50061), style);
}

// With a database handed in, the dialog builds its own group manager on it at first need and keeps
// it; otherwise the shared one is used.
CGroupManager& CAlarmScheduleEnvironmentDlg::Groups() {
    if (!m_parts.db)
        return CGroupManager::GetInstance();
    if (!m_pGroups)
        m_pGroups = std::make_unique<CGroupManager>(*m_parts.db);
    return *m_pGroups;
}

bool CAlarmScheduleEnvironmentDlg::IsBound() const {
    // A live camera's manager is bound at connect; a player's once the player is built.
    return m_parts.alarmMan && m_parts.camera && (!IsLive() || m_parts.camera->IsConnected());
}

// The count holds only for the moment of the lock. The list may shrink right afterwards, which is
// why AlarmAt checks the row again instead of trusting it.
int CAlarmScheduleEnvironmentDlg::AlarmCount() const {
    if (!m_parts.camera)
        return 0;
    qv::MutexLock lock(m_parts.camera->m_alarmListLock);
    return int(m_parts.camera->m_alarms.size());
}

// Returns a shared pointer taken under the lock, so the alarm stays alive for the caller even if
// it is deleted meanwhile. A row outside the list gives an empty pointer, which callers have to
// test.
std::shared_ptr<_alarm_schedule_info_> CAlarmScheduleEnvironmentDlg::AlarmAt(int row) const {
    if (!m_parts.camera || row < 0)
        return {};
    qv::MutexLock lock(m_parts.camera->m_alarmListLock);
    auto& alarms = m_parts.camera->m_alarms;
    if (row >= int(alarms.size()))
        return {};
    return *std::next(alarms.begin(), row);
}

QString CAlarmScheduleEnvironmentDlg::SummaryText() const {
    return m_editSummary->toPlainText();
}

// Also the answer to a posted refresh, so it must cope with a list that has grown or shrunk since
// the last drawing.
void CAlarmScheduleEnvironmentDlg::Refresh() {
    m_listAlarm->SetItemCount(AlarmCount());
    FitColumns();
    m_listAlarm->viewport()->update();
}

void CAlarmScheduleEnvironmentDlg::FitColumns() {
    SetColumnsToTheirLines();
    // The list keeps its share of the dialog, which widens until every column shows without scrolling,
    // as far as the screen lets it.
    const int listWidth = m_listAlarm->WidthForColumns();
    const int room = platform::ui::AvailableClientSize(this).width();
    const int dialogWidth = std::min(((listWidth + 20) * 100 + 59) / 60, std::max(room, width()));
    if (dialogWidth > width())
        resize(dialogWidth, height());
    // Called even after a resize, because Qt holds back the resize event of a dialog that is not
    // shown yet.
    ShareListWidth();
}

// Sets the first three columns to the width their longest unbroken line needs and notes two limits
// for ShareListWidth: the width of the lines, and the least width a column may be cut to. The
// enable column keeps the width it was created with.
void CAlarmScheduleEnvironmentDlg::SetColumnsToTheirLines() {
    const QFontMetrics fm(m_listAlarm->m_font);
    const int given[] = {kNumberWidth, kAliasWidth, kConditionWidth};
    for (int column = 0; column < 3; ++column) {
        // A line's room is the cell's width less its insets, which do not change with the width; a
        // cell as wide as any line measures them unbroken.
        const QRect cell(0, 0, 1 << 20, m_listAlarm->m_nItemHeight);
        const int title = m_listAlarm->GetHeaderCtrl()->TitleWidth(m_listAlarm->GetColumnText(column));
        int need = title, least = title;
        for (int row = 0; row < AlarmCount(); ++row) {
            const QString text = CellText(row, column);
            // The cell width less the line's rectangle is the left inset. A condition line of 200
            // px needs 15 + 200 + 6 = 221 px, which stays below the starting 280; an alias line of
            // 180 px needs 10 + 180 + 6 = 196 px and widens its column from 140.
            for (const CellLine& line : CellLines(text, column, cell, fm))
                need =
                    std::max(need, cell.width() - line.rect.width() + fm.horizontalAdvance(line.text) + kCellTextEnd);
            // The conditions break between words, never narrower than their longest word.
            if (column == 2)
                for (const QString& word : QString(text).replace(QLatin1Char('@'), QLatin1Char(' ')).split(' '))
                    least = std::max(least, kWrapInset + fm.horizontalAdvance(word) + kCellTextEnd);
        }
        // For number and alias this is the title's width; for the conditions it is the longest
        // single word at the continuation inset, if that is wider.
        m_nLeastWidth[std::size_t(column)] = least;
        m_nLinesWidth[std::size_t(column)] = need;
        m_listAlarm->setColumnWidth(column, std::max(need, given[column]));
    }
}

// Has to run after the condition column has its final width, since that width decides how many
// lines the conditions break into. The list has one height for all rows, so the row with the most
// lines sets it.
void CAlarmScheduleEnvironmentDlg::FitRowHeight() {
    // Rows as high as the most lines a row's conditions take at the column's width.
    const QFontMetrics fm(m_listAlarm->m_font);
    int lines = kMaxConditionLines;
    const QRect cell(0, 0, m_listAlarm->columnWidth(2), m_listAlarm->m_nItemHeight);
    for (int row = 0; row < AlarmCount(); ++row)
        lines = std::max(lines, int(CellLines(CellText(row, 2), 2, cell, fm).size()));
    const int height = std::max(kEnableBand, CellLinesHeight(lines, fm) + 4);
    // An unchanged height skips the new layout of the items, which matters while the dialog is
    // being dragged to another size.
    if (height == m_listAlarm->m_nItemHeight)
        return;
    m_listAlarm->m_nItemHeight = height;
    m_listAlarm->doItemsLayout();
}

// Only ever narrows columns, so SetColumnsToTheirLines must come first; otherwise width given up
// in a small dialog would not return in a larger one.
void CAlarmScheduleEnvironmentDlg::ShareListWidth() {
    // What the list's width lacks comes first off the room the alias and condition columns have beyond
    // their lines, then off their lines, down to their titles (the conditions to their longest
    // word): cut alias lines are shortened in the middle and whole in their tooltips, condition lines
    // go on over the next lines.
    int over = m_listAlarm->WidthForColumns() - (width() * 60 / 100 - 20);
    if (over <= 0) {
        FitRowHeight();
        return;
    }
    // A condition column of 280 px whose lines need 221 has 59 px to spare. If 70 px are lacking
    // it gives those 59, and the alias column is asked for the other 11. The clamp keeps the
    // missing amount from going below zero.
    for (int column : {2, 1}) {
        const int take = std::clamp(m_listAlarm->columnWidth(column) - m_nLinesWidth[std::size_t(column)], 0, over);
        m_listAlarm->setColumnWidth(column, m_listAlarm->columnWidth(column) - take);
        over -= take;
    }
    // The wider of the two gives first, so that the longer lines are the ones cut.
    int alias = m_listAlarm->columnWidth(1), conditions = m_listAlarm->columnWidth(2);
    // Takes single pixels, each from the wider column, or from the other one once the wider is at
    // its limit. With 200 for the alias, 190 for the conditions and 30 px lacking, the alias first
    // drops to 190, then both go down in turn to 180.
    for (; over > 0; --over) {
        const bool aliasGives = alias >= conditions ? alias > m_nLeastWidth[1] : conditions <= m_nLeastWidth[2];
        int& gives = aliasGives ? alias : conditions;
        // Both columns are at their limits; the list stays narrower than its columns and has to be
        // scrolled.
        if (gives <= m_nLeastWidth[aliasGives ? 1 : 2])
            break;
        --gives;
    }
    m_listAlarm->setColumnWidth(1, alias);
    m_listAlarm->setColumnWidth(2, conditions);
    FitRowHeight();
}

// Uses the same line layout as the drawing, at the cell's present width. If one line is cut, the
// tip holds all lines of the cell; if none is, it is empty but still counts as answered.
bool CAlarmScheduleEnvironmentDlg::OnGetToolTip(int row, int column, QString& tip) {
    if (column < 1 || column > 2)
        return false;
    const QRect cell = m_listAlarm->visualRect(m_listAlarm->model()->index(row, column));
    const QFontMetrics fm(m_listAlarm->m_font);
    QStringList texts;
    bool cut = false;
    for (const CellLine& line : CellLines(CellText(row, column), column, cell, fm)) {
        texts << line.text;
        cut = cut || fm.horizontalAdvance(line.text) > line.rect.width();
    }
    tip = cut ? texts.join(QLatin1Char('\n')) : QString();
    return true;
}

// ---- closing ----------------------------------------------------------------------------------

void CAlarmScheduleEnvironmentDlg::closeEvent(QCloseEvent* ev) {
    const char* fn = "CAlarmScheduleEnvironmentDlg::OnClose";
    DebugTrace("[ %d ] [ %s ] Start.", m_parts.screenIdx, fn);
    // The owner is told by a posted message and not by a direct call, so it acts after this event
    // is finished. The QPointer becomes null if the dialog is gone by then.
    platform::ui::PostValue(m_parts.owner, kMsgDialogClose, QPointer<QWidget>(this), kCloseKind);
    DebugTrace("[ %d ] [ %s ] End.", m_parts.screenIdx, fn);
    ev->accept();
}

// The owner's way to end the dialog, and harmless when repeated. An open wizard is ended first,
// which lets its nested event loop return; the dialog vanishes at once, but is deleted here only
// if no handler is on the stack.
void CAlarmScheduleEnvironmentDlg::CloseFromOwner() {
    if (m_bDeletePending)
        return;
    m_bDeletePending = true;
    if (m_pSheet)
        m_pSheet->done(kAlarmWizardOwnerClosed);
    hide();
    if (m_nHandlers == 0)
        PostDelete();
}

// Counterpart of each ++m_nHandlers. The last handler to leave makes up for the deletion that
// CloseFromOwner had to put off, so nothing may leave a handler without passing here.
void CAlarmScheduleEnvironmentDlg::LeaveHandler() {
    if (--m_nHandlers == 0 && m_bDeletePending)
        PostDelete();
}

void CAlarmScheduleEnvironmentDlg::PostDelete() {
    // Queued behind the message being handled, whichever event loop runs it.
    platform::ui::PostToGui([list = QPointer<CAlarmScheduleEnvironmentDlg>(this)] { delete list.data(); });
}

// ---- layout and keys --------------------------------------------------------------------------

void CAlarmScheduleEnvironmentDlg::resizeEvent(QResizeEvent* ev) {
    QDialog::resizeEvent(ev);
    const int w = width();
    const int h = height();
    // Five percent of the height, at least 20 px: at 560 px the buttons are 28 px high.
    const int bh = std::max(h * 5 / 100, 20);
    m_btnAdd->setGeometry(10, 15, 150, bh);
    m_btnDelete->setGeometry(170, 15, 150, bh);
    m_btnModify->setGeometry(330, 15, 150, bh);
    // At a width of 1000 the group begins at 610 and is 380 px wide, which leaves a margin of 10
    // px on both sides.
    const QRect group(10 + w * 60 / 100, 60, w - 10 - (10 + w * 60 / 100), h - 10 - 60);
    m_grpSummary->setGeometry(group);
    m_editSummary->setGeometry(group.adjusted(10, 35, -10, -10));
    m_editSummary->raise();
    m_listAlarm->setGeometry(10, 60, w * 60 / 100 - 20, h - 70);
    // Before all four columns exist there are no widths to share out, so an early resize only
    // places the controls.
    if (m_listAlarm->GetColumnCount() == 4) {
        SetColumnsToTheirLines();
        ShareListWidth();
    }
}

void CAlarmScheduleEnvironmentDlg::showEvent(QShowEvent* ev) {
    QDialog::showEvent(ev);
    // Sized before it had a frame: now that it has one, the frame too keeps within the screen.
    platform::ui::KeepOnScreen(this);
}

// True means that the key is used up. Enter is swallowed without effect, because QDialog would
// otherwise press a default button with it.
bool CAlarmScheduleEnvironmentDlg::OnCommandKey(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return true;
    case Qt::Key_Escape:
        // As any dialog: the list closes, wherever its close button has gone.
        close();
        return true;
    case Qt::Key_A: OnAdd(); return true;
    case Qt::Key_D: OnDelete(); return true;
    case Qt::Key_M: OnModify(m_listAlarm->GetSelectedItem(), 0); return true;
    default: return false;
    }
}

void CAlarmScheduleEnvironmentDlg::keyPressEvent(QKeyEvent* ev) {
    if (OnCommandKey(ev->key()))
        ev->accept();
    else
        QDialog::keyPressEvent(ev);
}

// Watches the list and the summary, the two controls it is installed on; keys that reach the
// dialog itself go through keyPressEvent instead. Keys that are not commands still reach the
// control.
bool CAlarmScheduleEnvironmentDlg::eventFilter(QObject* watched, QEvent* ev) {
    // The dialog's keys before its controls see them.
    if (ev->type() == QEvent::KeyPress && OnCommandKey(static_cast<QKeyEvent*>(ev)->key()))
        return true;
    return QDialog::eventFilter(watched, ev);
}

// ---- cells ------------------------------------------------------------------------------------

QString CAlarmScheduleEnvironmentDlg::CellText(int row, int column) const {
    // Builds the whole text of a cell in one string in which '@' separates the lines; CellLines
    // splits it there again. A row that has gone meanwhile gives an empty text.
    const auto alarm = AlarmAt(row);
    if (!alarm)
        return {};
    switch (column) {
    case 0: return QString::number(row + 1);
    case 1: {
        QString s = QStringLiteral("%1 : %2").arg(Text(50186), QString::fromStdString(alarm->ALARM_ALIAS));
        // An expired alarm gets a second line below its alias.
        if (alarm->m_bExpired.load())
            s += QStringLiteral("@") + Text(50319);
        return s;
    }
    case 2: {
        QString comb = QString::fromStdString(alarm->ALARM_ROI_COMBAINATION);
        // The ampersands are doubled in the stored cell text, and CellLines makes them single
        // again before drawing.
        comb.replace(QStringLiteral("&"), QStringLiteral("&&"));
        QString s = QStringLiteral("%1 : %2").arg(Text(50254), comb);
        int n = 1;
        for (const auto& c : alarm->m_vecCondition) {
            const QString target = TargetName(c->TARGET);
            s += QStringLiteral("@");
            // The type decides on which side the temperature stands: type 0 with 60 gives "[Cond
            // 1] : 60.00 <= " and the target, type 1 turns the comparison round. A type not listed
            // leaves an empty line but still takes a number, so the numbers keep to the
            // conditions' positions.
            switch (c->TYPE) {
            case 0:
                s += QStringLiteral("[Cond %1] : %2 <= %3").arg(n).arg(double(c->TEMPERATURE), 0, 'f', 2).arg(target);
                break;
            case 1:
                s += QStringLiteral("[Cond %1] : %2 >= %3").arg(n).arg(double(c->TEMPERATURE), 0, 'f', 2).arg(target);
                break;
            case 2:
                s += QStringLiteral("[Cond %1] : %2 <= %3 <= %4")
                         .arg(n)
                         .arg(double(c->TEMP_START), 0, 'f', 2)
                         .arg(target)
                         .arg(double(c->TEMP_END), 0, 'f', 2);
                break;
            case 3:
                // Outside the range: the value at or below the start, or at or above the end.
                s += QStringLiteral("[Cond %1] : %2 <= %3 or %2 >= %4")
                         .arg(QString::number(n), target, QString::number(double(c->TEMP_START), 'f', 2),
                              QString::number(double(c->TEMP_END), 'f', 2));
                break;
            default: break;
            }
            ++n;
        }
        return s;
    }
    default: return {};
    }
}

void CAlarmScheduleEnvironmentDlg::OnGetDispInfo(LVDISPINFO_EX* info, std::intptr_t* result) {
    info->text = CellText(info->iItem, info->iSubItem);
    if (result)
        *result = 0;
}

// In a row of 160 px the band begins 30 px below the cell's top and is 100 px high. Cells up to
// 100 px are used as they are.
QRect CAlarmScheduleEnvironmentDlg::EnableBand(const QRect& cell) {
    if (cell.height() <= kEnableBand)
        return cell;
    return {cell.left(), cell.top() + (cell.height() - kEnableBand) / 2, cell.width(), kEnableBand};
}

// Both the place of the drawn box and the area a click must hit. For a cell of 80 by 100 px at the
// origin it begins at 40, 25 and measures 30 by 20 px; the box is drawn as a square of its height
// at the left end.
QRect CAlarmScheduleEnvironmentDlg::CheckBoxRect(const QRect& cell) {
    QRect rc = EnableBand(cell);
    rc.setLeft(rc.left() + 30);
    rc.adjust(10, 40, -10, -40);
    rc.translate(0, -15);
    return rc;
}

// Begins 4 px right of the square box, at 64 in an 80 px cell. The width stops at 0 in a cell too
// narrow for any text.
QRect CAlarmScheduleEnvironmentDlg::EnableLabelRect(const QRect& cell) {
    const QRect box = CheckBoxRect(cell);
    return {box.left() + box.height() + 4, box.top(), std::max(cell.right() - box.left() - box.height() - 4, 0),
            box.height()};
}

void CAlarmScheduleEnvironmentDlg::OnDrawCellBack(QPainter* dc, int, int column, bool selected, bool focused,
                                                  const QRect& rc) {
    const QPalette pal = m_listAlarm->palette();
    // The enable column keeps the plain background even in a selected row, so check box and colour
    // swatch look the same there.
    if (!selected || column == 3)
        dc->fillRect(rc, pal.brush(QPalette::Base));
    else
        dc->fillRect(rc, pal.brush(focused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
}

int CAlarmScheduleEnvironmentDlg::LineHeight(const QFontMetrics& fm) {
    return fm.boundingRect(QStringLiteral("TEST")).height();
}

// For 18 px lines, five of them take (18 + 2) * 5 + 1 = 101 px. That is exactly what CellLines
// fills: 90 px of text, a gap of 5 after the combination and three gaps of 2. A change of the gaps
// there has to be made here too.
int CAlarmScheduleEnvironmentDlg::CellLinesHeight(int lines, const QFontMetrics& fm) {
    return (LineHeight(fm) + 2) * lines + 1;
}

// The single source of a cell's lines, used for measuring, tooltips and drawing, so what is
// measured is what is drawn. The rectangles begin at each line's inset and end at the cell's right
// edge; column 3 has no lines.
std::vector<CAlarmScheduleEnvironmentDlg::CellLine>
CAlarmScheduleEnvironmentDlg::CellLines(const QString& text, int column, const QRect& rc, const QFontMetrics& fm) {
    const int lh = LineHeight(fm);
    const QStringList parts = text.split(QLatin1Char('@'));
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    std::vector<CellLine> lines;
    switch (column) {
    case 0: lines.push_back({rc, text, Qt::AlignHCenter | Qt::AlignVCenter}); break;
    case 1: {
        const QRect inner = rc.adjusted(10, 0, 0, 0);
        if (parts.size() < 2) {
            lines.push_back({inner, parts.value(0), left});
        } else {
            // Two lines are set around the middle of the cell, each 2 px away from it.
            const int mid = rc.center().y();
            lines.push_back({QRect(inner.left(), mid - 2 - lh, inner.width(), lh), parts[0], left});
            lines.push_back({QRect(inner.left(), mid + 2, inner.width(), lh), parts[1], left});
        }
        break;
    }
    case 2: {
        QString first = parts.value(0);
        first.replace(QStringLiteral("&&"), QStringLiteral("&"));
        // A line too wide for the cell goes on over the next lines, further in, broken between
        // words: a threshold is never cut.
        struct Piece {
            QString text;
            int inset;
        };
        std::vector<Piece> pieces;
        // Collects words while they fit. In a cell of 280 px a condition has 280 - 15 - 6 = 259 px
        // on its first line and, at the inset of 25, 249 px on the following ones. The first word
        // of a line is taken even if it is too wide, so words are not split and no empty piece
        // arises before it.
        const auto wrap = [&](const QString& line, int inset) {
            QString shown;
            for (const QString& word : line.split(QLatin1Char(' '))) {
                const QString joined = shown.isEmpty() ? word : shown + QLatin1Char(' ') + word;
                const int room = rc.width() - inset - kCellTextEnd;
                if (shown.isEmpty() || fm.horizontalAdvance(joined) <= room) {
                    shown = joined;
                    continue;
                }
                pieces.push_back({shown, inset});
                shown = word;
                inset = std::max(inset, kWrapInset);
            }
            pieces.push_back({shown, inset});
        };
        wrap(first, 10);
        // How many pieces the combination took, since it may break over lines itself; the wider
        // gap comes after the last of them.
        const std::size_t combination = pieces.size();
        for (int i = 1; i < parts.size(); ++i)
            wrap(parts[i], 15);
        // The block is centred as a whole, so rows with few conditions do not stick to the top.
        int y = rc.top() + (rc.height() - CellLinesHeight(int(pieces.size()), fm)) / 2;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const Piece& piece = pieces[i];
            lines.push_back({QRect(rc.left() + piece.inset, y, rc.width() - piece.inset, lh), piece.text, left});
            y += lh + (i + 1 == combination ? 5 : 2);
        }
        break;
    }
    default: break;
    }
    return lines;
}

// Draws from the alarm as it is now, so a row whose alarm has just been deleted stays blank until
// the count is renewed. Expired alarms are drawn in the disabled text colour.
void CAlarmScheduleEnvironmentDlg::OnDrawCellText(QPainter* dc, int row, int column, bool, bool, const QRect& rc) {
    const auto alarm = AlarmAt(row);
    if (!alarm)
        return;
    const QPalette pal = m_listAlarm->palette();
    const bool expired = alarm->m_bExpired.load() != 0;
    dc->setPen(expired ? pal.color(QPalette::Disabled, QPalette::Text) : pal.color(QPalette::Text));
    const auto line = [&](const QRect& r, const QString& text, Qt::Alignment align) {
        // Cut in the middle: two aliases or conditions alike in their starts differ at their ends.
        dc->drawText(r, align | Qt::TextSingleLine, dc->fontMetrics().elidedText(text, Qt::ElideMiddle, r.width()));
    };
    if (column < 3) {
        for (const CellLine& l : CellLines(CellText(row, column), column, rc, dc->fontMetrics()))
            line(l.rect, l.text, l.align);
        return;
    }
    if (column != 3)
        return;
    const QRect box = CheckBoxRect(rc);
    QStyleOptionButton opt;
    opt.rect = QRect(box.left(), box.top(), box.height(), box.height());
    opt.state = QStyle::State_Enabled | (alarm->ALARM_ENABLE.load() ? QStyle::State_On : QStyle::State_Off);
    opt.palette = pal;
    m_listAlarm->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, dc, m_listAlarm);
    line(EnableLabelRect(rc), Text(alarm->ALARM_ENABLE.load() ? 50228 : 50229), Qt::AlignLeft | Qt::AlignVCenter);
    // The lowest byte is red, then green, then blue: 0x00FF8000 is drawn with red 0, green 128 and
    // blue 255.
    const std::uint32_t c = alarm->EMPHASIS_COLOR;
    // In a band of 100 px the swatch is 14 px high and begins at 53, below the check box, which
    // ends at 44.
    const QRect swatch = EnableBand(rc).adjusted(10, 43, -10, -43).translated(0, 10);
    dc->fillRect(swatch, QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)));
}

// ---- clicks -----------------------------------------------------------------------------------

void CAlarmScheduleEnvironmentDlg::OnLButtonUp(QPoint pt, int, int) {
    // The click callback brings only row and column, so the point of the release is kept here for
    // the check box test in ClickItem.
    m_lastUp = pt;
}

void CAlarmScheduleEnvironmentDlg::OnClick(int row, int column) {
    ClickItem(row, column, true);
}

// Shows the alarm's summary and, for a real click on the check box, switches the alarm. Callers
// that select a row by program pass atCursor as false, so that the last mouse position cannot
// switch anything. A negative row clears the summary.
void CAlarmScheduleEnvironmentDlg::ClickItem(int row, int column, bool atCursor) {
    if (row < 0) {
        m_editSummary->clear();
        return;
    }
    const auto alarm = AlarmAt(row);
    if (!alarm)
        return;
    ShowSummary(m_editSummary, MakeSummaryText(*alarm));
    // An expired alarm cannot be switched by its check box; finishing the Modify wizard brings it
    // back.
    if (atCursor && column == 3 && !alarm->m_bExpired.load() && m_parts.alarmMan) {
        const QRect cell = m_listAlarm->visualRect(m_listAlarm->model()->index(row, 3));
        if (CheckBoxRect(cell).contains(m_lastUp)) {
            alarm->ALARM_ENABLE = !alarm->ALARM_ENABLE.load();
            DebugTrace("[ %d ] AlmSked I[%d], S[%d] - Alarm %s", m_parts.screenIdx, alarm->ALARM_IDX,
                       int(alarm->m_nSeq.load()), alarm->ALARM_ENABLE.load() ? "On" : "Off");
            m_parts.alarmMan->SetAlarmEnable(*alarm, true);
            m_listAlarm->viewport()->update();
            return;
        }
    }
    DebugTrace("[ %d ] AlmSked I[%d], S[%d] - ItemClick", m_parts.screenIdx, alarm->ALARM_IDX,
               int(alarm->m_nSeq.load()));
}

void CAlarmScheduleEnvironmentDlg::OnRClick(int row, int) {
    CAlarmScheduleManager* man = m_parts.alarmMan;
    if (!man)
        return;
    // While tracing is on, a right click on another row moves the trace there; any other right
    // click turns it on or off. Clicking row 2, then 3, then 3 again starts at 2, moves to 3 and
    // stops.
    if (row != man->m_nTraceSeq.load() && man->m_bTrace.load()) {
        man->m_nTraceSeq = row;
    } else {
        man->m_bTrace = man->m_bTrace.load() ? 0 : 1;
        man->m_nTraceSeq = row;
    }
    DebugTrace("a_nItem : %d, show : %d", row, int(man->m_bTrace.load()));
}

void CAlarmScheduleEnvironmentDlg::OnDblClick(int row, int column) {
    OnModify(row, column);
}

// ---- Add, Delete, Modify ----------------------------------------------------------------------

int CAlarmScheduleEnvironmentDlg::RunWizard(_alarm_schedule_info_& record, bool modify) {
    // The sheet lives on this function's stack, and m_pSheet points to it only while it runs, so
    // that CloseFromOwner can end it. The open flag keeps Add, Delete and Modify from starting
    // meanwhile.
    m_hEvtWizardClose.reset();
    CAlarmSchedulePropertySheet sheet(this, m_parts.camera, m_parts.roi, &record, &m_hEvtWizardClose, modify,
                                      m_parts.db);
    m_pSheet = &sheet;
    m_hEvtWizardDone.reset();
    m_bWizardOpen = 1;
    if (WizardHookFn())
        WizardHookFn()(sheet);
    // The owner may have ended the wizard from the hook already.
    const int result = sheet.result() == kAlarmWizardOwnerClosed ? kAlarmWizardOwnerClosed : sheet.exec();
    m_pSheet = nullptr;
    m_bWizardOpen = 0;
    m_hEvtWizardDone.set();
    return result;
}

// Reserves an alarm index, lets the wizard fill a new record and hands it to the manager only
// after Finish. All other endings give the index back.
void CAlarmScheduleEnvironmentDlg::OnAdd() {
    if (m_bWizardOpen || m_bDeletePending || !IsBound() || !m_parts.camera)
        return;
    const int count = AlarmCount();
    if (count >= kAlarmMaxCount) {
        MessageBox(50026, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The alarm indexes are the record's atomic mask, kept with the alarm list rather than the frame lock.
    CCameraDataInfo::RecordLists data = m_parts.camera->Lists();
    // The index is taken before the wizard opens, so the record carries its final one from the
    // start. A negative answer means that none is free, and the user gets the same message as for
    // a full list.
    const int idx = data.GetIdx(m_parts.screenIdx, count);
    if (idx < 0) {
        MessageBox(50026, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    auto record = std::make_shared<_alarm_schedule_info_>(m_parts.screenIdx, idx, count);
    record->GROUP_ID = m_parts.groupId;
    record->CAMERA_ID = m_parts.cameraId;
    DebugTrace("[ %d ] AlmSked I[%d], S[%d] - Alarm <ADD> BtnClk.", m_parts.screenIdx, idx, count);

    // From here on a close by the owner must not delete the dialog, because this function still
    // uses its members after the wizard.
    ++m_nHandlers;
    // The owner's close ends the wizard with 10000, never refused: a wizard that finished did so
    // before any close, and its alarm is stored.
    const int result = RunWizard(*record, false);
    if (result == kAlarmWizardFinish) {
        // Only the alarm of a live screen is written to the database; one in a player goes to the
        // manager alone.
        if (IsLive())
            InsertAlarm(m_parts.db ? *m_parts.db : CDBManager::GetInstance(), Groups(), *record, m_parts.groupId,
                        m_parts.cameraId);
        m_parts.alarmMan->AddAlarm(record);
        m_listAlarm->SetItemCount(AlarmCount());
        FitColumns();
    } else {
        if (result == kAlarmWizardOwnerClosed)
            DebugTrace("[ %d ] AlmSked I[%d], S[%d] - Dialog Close Signal RECV.", m_parts.screenIdx, idx, count);
        data.ReleaseIdx(m_parts.screenIdx, idx, count);
    }
    LeaveHandler();
}

// Asks first, then gives the index back and removes the alarm. Count, columns, selection and
// summary follow, so nothing still refers to the row that has gone.
void CAlarmScheduleEnvironmentDlg::OnDelete() {
    const int row = m_listAlarm->GetSelectedItem();
    if (m_bWizardOpen || m_bDeletePending || !IsBound() || row < 0 || !AlarmAt(row))
        return;
    ++m_nHandlers;
    const int answer = MessageBox(50025, MB_YESNO);
    // Looked up again after the message box: its event loop may have let the list change or the
    // owner ask for closing, and in both cases nothing must be deleted on the strength of the
    // earlier check.
    const auto alarm = AlarmAt(row);
    if (answer == IDYES && alarm && !m_bDeletePending) {
        DebugTrace("[ %d ] AlmSked I[%d], S[%d] - Alarm <DELETE> BtnClk.", m_parts.screenIdx, alarm->ALARM_IDX,
                   int(alarm->m_nSeq.load()));
        if (m_parts.camera)
            m_parts.camera->Lists().ReleaseIdx(m_parts.screenIdx, alarm->ALARM_IDX, int(alarm->m_nSeq.load()));
        m_parts.alarmMan->DeleteAlarm(row);
        m_listAlarm->SetItemCount(AlarmCount());
        FitColumns();
        ClickItem(-1, 0, false);
        m_listAlarm->clearSelection();
        m_listAlarm->setCurrentIndex({});
        m_listAlarm->viewport()->update();
        m_editSummary->clear();
    }
    LeaveHandler();
}

// The wizard edits a copy while the real alarm is paused, so half-made settings never take effect.
// Finish copies them back into the alarm; a cancel only starts the alarm again if it was running
// before.
void CAlarmScheduleEnvironmentDlg::OnModify(int item, int column) {
    if (m_bWizardOpen || m_bDeletePending || !IsBound() || column == 3)
        return;
    const auto alarm = AlarmAt(item);
    if (!alarm)
        return;
    _alarm_schedule_info_ copy(m_parts.screenIdx, -1, -1);
    // Taken before the alarm is paused below, so the copy keeps the enabled state to which a
    // Finish returns.
    copy.CopyFrom(*alarm);
    DebugTrace("[ %d ] AlmSked I[%d], S[%d] - Alarm <Modify> BtnClk.", m_parts.screenIdx, copy.ALARM_IDX,
               int(copy.m_nSeq.load()));
    if (alarm->ALARM_ENABLE.load()) {
        alarm->ALARM_ENABLE = false;
        // Notes that the pause came from here, so that a cancel does not enable an alarm the user
        // had switched off.
        m_bModifyStopped = 1;
        m_parts.alarmMan->SetAlarmEnable(*alarm, false);
        m_listAlarm->viewport()->update();
    }

    ++m_nHandlers;
    const int result = RunWizard(copy, true);
    if (result == kAlarmWizardFinish) {
        // Finishing the wizard for an alarm that has expired and is off counts as using it anew:
        // it is enabled and no longer expired.
        if (!copy.ALARM_ENABLE.load() && copy.m_bExpired.load()) {
            copy.ALARM_ENABLE = true;
            copy.m_bExpired = 0;
        }
        // The alarm may have gone while the wizard was open (a ROI deletion on the screen).
        const auto target = m_parts.alarmMan->GetAlarmFromIdx(copy.ALARM_IDX);
        if (!target) {
            DebugTrace("[ %d ] AlmSked - Modify GetAlarmInfo NULL!", m_parts.screenIdx);
            m_bModifyStopped = 0;
            m_listAlarm->viewport()->update();
        } else {
            // The listed record is overwritten in place, not exchanged, so everyone who holds a
            // pointer to it sees the new settings.
            target->CopyFrom(copy);
            DebugTrace("[ %d ] AlmSked I[%d], S[%d] - Src[%d, %d] -> Dst[%d, %d] Apply.", m_parts.screenIdx,
                       copy.ALARM_IDX, int(copy.m_nSeq.load()), copy.ALARM_IDX, int(copy.m_nSeq.load()),
                       target->ALARM_IDX, int(target->m_nSeq.load()));
            m_bModifyStopped = 0;
            if (IsLive())
                UpdateAlarm(m_parts.db ? *m_parts.db : CDBManager::GetInstance(), Groups(), *target);
            // The manager is told only after the record holds the new settings and, on a live
            // screen, the database has them.
            m_parts.alarmMan->SetAlarmEnable(*target, true);
            ClickItem(item, column, false);
            FitColumns();
            m_listAlarm->viewport()->update();
        }
    } else if (result == kAlarmWizardOwnerClosed) {
        DebugTrace("[ %d ] AlmSked I[%d], S[%d] - Dialog Close Signal RECV.", m_parts.screenIdx, copy.ALARM_IDX,
                   int(copy.m_nSeq.load()));
    } else if (m_bModifyStopped) {
        m_bModifyStopped = 0;
        // Found by its index and not through the pointer from the beginning, because that one
        // would also keep alive an alarm deleted while the wizard was open.
        if (const auto still = m_parts.alarmMan->GetAlarmFromIdx(copy.ALARM_IDX)) {
            still->ALARM_ENABLE = true;
            m_parts.alarmMan->SetAlarmEnable(*still, false);
        }
        m_listAlarm->viewport()->update();
    }
    LeaveHandler();
}
