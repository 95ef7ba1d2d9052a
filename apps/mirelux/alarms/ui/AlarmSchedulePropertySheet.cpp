// The alarm wizard's sheet: pages, captions, header band, keys, results and the close signal.
#include "alarms/ui/AlarmSchedulePropertySheet.h"

#include "alarms/ui/AlarmSchedulePropertyPage2.h"
#include "alarms/ui/AlarmSchedulePropertyPage3.h"
#include "alarms/ui/AlarmSchedulePropertyPage4.h"
#include "alarms/ui/AlarmSummary.h"

#include "model/camdata/CameraDataInfo.h"
#include "common/DebugTrace.h"
#include "framework/db/DBManager.h"
#include "platform/sys/Event.h"
#include "framework/util/UtilManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QGroupBox>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Runs the wizard around one alarm record: the sheet builds five pages, which take the record's
// pointer from the sheet and share it. Each page change calls the new page's OnSetActive. Key
// presses are caught by a filter on the whole application and offered to the current page's OnKey,
// which may come back through PressButton and so act like a mouse click. Ending runs through done,
// which turns Qt's results into the codes the caller acts on and sets the close event. The pages
// also call back into the sheet to have their header band painted.
QString Text(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

const char* kEquals = "=======================================================";

// Qt tells no high-contrast setting; such schemes give windows of pure black or white with text
// of the opposite colour, which ordinary themes avoid.
bool IsHighContrastScheme(const QPalette& pal) {
    // The mask drops the alpha byte, so opaque black (0xFF000000) compares as 0.
    const QRgb window = pal.color(QPalette::Window).rgb() & 0xFFFFFF;
    const QRgb text = pal.color(QPalette::WindowText).rgb() & 0xFFFFFF;
    return (window == 0 && text == 0xFFFFFF) || (window == 0xFFFFFF && text == 0);
}

// The hook is built at first use and returned by reference, so SetMessageBoxHook can assign to it.
// While it is empty, ShowMessage opens real boxes.
CAlarmSchedulePropertySheet::MessageBoxFn& MessageBoxHook() {
    static CAlarmSchedulePropertySheet::MessageBoxFn hook;
    return hook;
}

} // namespace

// ---- common page --------------------------------------------------------------------------------

CAlarmWizardPage::CAlarmWizardPage(CAlarmSchedulePropertySheet& sheet, int step, unsigned headerTextId)
    : m_sheet(sheet), m_pRecord(sheet.Record()), m_nStep(step), m_nHeaderTextId(headerTextId) {
    // Steps count from 1, so the pages are named "5127" to "5131".
    setObjectName(QString::number(5126 + step));
    const QImage bg = CUtilManager::GetInstance().D2DGetBitmapFromPNG(144);
    // Without an image the page keeps its inherited background. With one, auto fill must be on,
    // since a child widget does not paint its Window brush by itself.
    if (!bg.isNull()) {
        QPalette pal = palette();
        pal.setBrush(QPalette::Window, QBrush(QPixmap::fromImage(bg)));
        setPalette(pal);
        setAutoFillBackground(true);
    }
}

void CAlarmWizardPage::OnSetActive() {
    DebugTrace("[ %d ] AlmSked I[%d], S[%d] - WizardUI [ %d / 5 ]", m_sheet.ScreenIdx(), m_pRecord->ALARM_IDX,
               int(m_pRecord->m_nSeq.load()), m_nStep);
}

void CAlarmWizardPage::OnQueryCancel() {
    DebugTrace("[ %d ] AlmSked I[%d], S[%d] - WizardUI [ %d / 5 ] Cancel.", m_sheet.ScreenIdx(), m_pRecord->ALARM_IDX,
               int(m_pRecord->m_nSeq.load()), m_nStep);
}

// N and B count as consumed even when PressButton finds the button hidden or disabled, so the
// focused widget does not get them. A page that needs these letters has to override this and look
// at the target.
bool CAlarmWizardPage::OnKey(QKeyEvent* ev, QObject*) {
    switch (ev->key()) {
    case Qt::Key_N: m_sheet.PressButton(QWizard::NextButton); return true;
    case Qt::Key_B: m_sheet.PressButton(QWizard::BackButton); return true;
    default: return false;
    }
}

void CAlarmWizardPage::paintEvent(QPaintEvent* ev) {
    QWizardPage::paintEvent(ev);
    QPainter dc(this);
    // The header index counts from 0 while the step counts from 1. The base class paints first, so
    // the band lies on top of its output.
    m_sheet.DrawPageHeader(dc, m_nStep - 1, QRect(0, 0, width(), 100));
}

// ---- summary page -----------------------------------------------------------------------------

CAlarmSchedulePropertyPage5::CAlarmSchedulePropertyPage5(CAlarmSchedulePropertySheet& sheet)
    : CAlarmWizardPage(sheet, 5, 50066) {
    auto* layout = new QVBoxLayout(this);
    // The top margin keeps the group clear of the 100 pixel header band that paintEvent draws,
    // with 10 pixels between them.
    layout->setContentsMargins(0, 110, 0, 0);
    auto* group = new QGroupBox(QStringLiteral("%1 %2 %3").arg(Text(50308), Text(50284), Text(50258)), this);
    group->setObjectName("352");
    auto* inner = new QVBoxLayout(group);
    inner->setContentsMargins(15, 25, 15, 15);
    m_editSummary = new QTextEdit(group);
    m_editSummary->setAcceptRichText(false);
    m_editSummary->setObjectName("5017");
    m_editSummary->setReadOnly(true);
    inner->addWidget(m_editSummary);
    layout->addWidget(group);
}

void CAlarmSchedulePropertyPage5::OnSetActive() {
    CAlarmWizardPage::OnSetActive();
    // The text is made anew at each activation, because the user can go back, change the record
    // and return.
    ShowSummary(m_editSummary, MakeSummaryText(*m_pRecord));
    m_editSummary->ensureCursorVisible();
}

// F takes the place of N here. The base version is not called, so N is left to the widget.
bool CAlarmSchedulePropertyPage5::OnKey(QKeyEvent* ev, QObject*) {
    switch (ev->key()) {
    case Qt::Key_B: m_sheet.PressButton(QWizard::BackButton); return true;
    case Qt::Key_F: m_sheet.PressButton(QWizard::FinishButton); return true;
    default: return false;
    }
}

// ---- sheet ------------------------------------------------------------------------------------

CAlarmSchedulePropertySheet::CAlarmSchedulePropertySheet(QWidget* parent, CCameraDataInfo* camera, CVantorROI* roi,
                                                         _alarm_schedule_info_* record, platform::Event* closeEvt,
                                                         bool modify, CDBManager* db)
    : QWizard(parent), m_pCamera(camera), m_pROI(roi), m_pRecord(record), m_hEvtClose(closeEvt), m_pDB(db),
      m_nScreenIdx(camera ? camera->m_nScreenIdx : int(record->m_nScreenIdx)), m_nAlarmIdx(record->ALARM_IDX),
      m_nSeq(int(record->m_nSeq.load())), m_bModify(modify) {
    setWizardStyle(QWizard::ClassicStyle);
    // A page is set up at its first show only; Back keeps what the user entered.
    setOption(QWizard::IndependentPages, true);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setOption(QWizard::HaveHelpButton, false);

    // The pages read Record() in their constructors, so m_pRecord must already be set, as it is by
    // the initialiser list. The ids run from 0 to 4, one less than the step; showEvent relies on
    // id 1 being the conditions page. The wizard owns the pages after setPage.
    m_page1 = new CAlarmSchedulePropertyPage1(*this);
    m_page5 = new CAlarmSchedulePropertyPage5(*this);
    setPage(0, m_page1);
    setPage(1, new CAlarmSchedulePropertyPage2(*this));
    setPage(2, new CAlarmSchedulePropertyPage3(*this));
    setPage(3, new CAlarmSchedulePropertyPage4(*this));
    setPage(4, m_page5);

    DebugTrace("%s", kEquals);
    DebugTrace("[ %d ] AlmSked I[%d], S[%d] - WizardUI Type[%s] Create.", m_nScreenIdx, m_nAlarmIdx, m_nSeq,
               m_bModify ? "Modify" : "Add");

    const QImage icon = CUtilManager::GetInstance().GetIconImage(128);
    if (!icon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    setButtonText(QWizard::NextButton, QStringLiteral("%1 (N)").arg(Text(50198)));
    setButtonText(QWizard::FinishButton, QStringLiteral("%1 (F)").arg(Text(50199)));
    setButtonText(QWizard::BackButton, QStringLiteral("%1 (B)").arg(Text(50200)));
    setButtonText(QWizard::CancelButton, Text(50201));
    setButtonText(QWizard::CommitButton, Text(50202));
    setButtonText(QWizard::HelpButton, Text(50204));
    // The names of Finish and Cancel are the same numbers as kAlarmWizardFinish and
    // kAlarmWizardCancel.
    button(QWizard::NextButton)->setObjectName("12324");
    button(QWizard::FinishButton)->setObjectName("12325");
    button(QWizard::BackButton)->setObjectName("12323");
    button(QWizard::CancelButton)->setObjectName("2");
    setWindowTitle(QStringLiteral("Alarm Schedule Add"));
    resize(640, 560);

    connect(this, &QWizard::currentIdChanged, this, &CAlarmSchedulePropertySheet::OnPageChanged);
    // A filter on the application sees a key before the focused edit or button does, which a
    // handler on the sheet would not.
    qApp->installEventFilter(this);
}

CAlarmSchedulePropertySheet::~CAlarmSchedulePropertySheet() {
    // The filter comes off first, so events raised during the rest of the teardown no longer come
    // here.
    qApp->removeEventFilter(this);
    // This also signals for a sheet destroyed without passing through done. The event may be null,
    // but otherwise has to outlive the sheet.
    if (m_hEvtClose)
        m_hEvtClose->set();
    // The indexes are copies taken at construction, so the record is not read here.
    DebugTrace("[ %d ] AlmSked I[%d], S[%d] - WizardUI Type[%s] Close.", m_nScreenIdx, m_nAlarmIdx, m_nSeq,
               m_bModify ? "Modify" : "Add");
    DebugTrace("%s", kEquals);
}

void CAlarmSchedulePropertySheet::showEvent(QShowEvent* ev) {
    QWizard::showEvent(ev);
    if (m_bWidthFitted)
        return;
    // The wizard opens as wide as its widest page needs, so it does not widen between the pages.
    const auto* conditions = dynamic_cast<const CAlarmSchedulePropertyPage2*>(page(1));
    const QWidget* shown = currentPage();
    if (!conditions || !shown || shown->width() <= 0)
        return;
    // Set only once a page with a real width was found; until then a later show tries again.
    // Afterwards the user's own size is kept.
    m_bWidthFitted = true;
    // The difference is added to the window, which keeps the frame and margins around the page.
    // With a page 600 wide, 680 wanted and a window of 640, the window becomes 720. It is never
    // made narrower.
    if (const int extra = conditions->WidthWanted() - shown->width(); extra > 0)
        resize(width() + extra, height());
}

CDBManager& CAlarmSchedulePropertySheet::Db() const {
    return m_pDB ? *m_pDB : CDBManager::GetInstance();
}

void CAlarmSchedulePropertySheet::SetMessageBoxHook(MessageBoxFn fn) {
    MessageBoxHook() = std::move(fn);
}

void CAlarmSchedulePropertySheet::ShowMessage(unsigned textId) {
    ShowMessage(textId, QString());
}

void CAlarmSchedulePropertySheet::ShowMessage(unsigned textId, const QString& detail) {
    const QString shown = detail.isEmpty() ? Text(textId) : Text(textId) + QLatin1Char('\n') + detail;
    if (MessageBoxHook()) {
        MessageBoxHook()(textId, shown);
        return;
    }
    // The sheet is the box's parent, which is how IsOwnWindow recognises it and EndWindowsInFront
    // can end it while exec is still waiting.
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), shown, QMessageBox::Ok, this);
    box.exec();
}

bool CAlarmSchedulePropertySheet::PressButton(QWizard::WizardButton which) {
    QAbstractButton* b = button(which);
    // Next is disabled while the page is incomplete, and some buttons are hidden on some pages;
    // the keys must not get past that. Using click() keeps the page's validation in the path.
    if (!b || !b->isVisible() || !b->isEnabled())
        return false;
    b->click();
    return true;
}

void CAlarmSchedulePropertySheet::OnPageChanged(int id) {
    // An id without a page, such as -1, gives null and is ignored.
    if (auto* p = qobject_cast<CAlarmWizardPage*>(page(id)))
        p->OnSetActive();
}

bool CAlarmSchedulePropertySheet::IsOwnWindow(const QWidget* w) const {
    // The walk starts at the parent, so the sheet does not count as its own window, and null gives
    // false. Parent links cross window borders, so a box opened from another box is found too.
    for (const QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (p == this)
            return true;
    return false;
}

void CAlarmSchedulePropertySheet::EndWindowsInFront() {
    // Innermost first; each one ended leaves the modal list at once, and the guard stops a box that
    // opens another.
    for (int guard = 0; guard < 32; ++guard) {
        // A pop-up lies over modal dialogs, so it is tried first. Once the sheet itself is the
        // active modal widget, IsOwnWindow is false and the loop ends.
        QWidget* front = QApplication::activePopupWidget();
        if (!IsOwnWindow(front))
            front = QApplication::activeModalWidget();
        if (!IsOwnWindow(front))
            return;
        if (auto* dialog = qobject_cast<QDialog*>(front))
            dialog->reject();
        else
            front->close();
        // A window may refuse to close; hiding it takes it out of the way so the loop can reach
        // the next one.
        if (front->isVisible())
            front->hide();
    }
}

void CAlarmSchedulePropertySheet::done(int result) {
    if (result == kAlarmWizardOwnerClosed) {
        // The owner's end is not the user's: no page's check may refuse it (QWizard::done checks the
        // page for every result but Rejected), and what a page opened over the wizard ends with it.
        EndWindowsInFront();
        QDialog::done(result); // NOLINT(bugprone-parent-virtual-call): past QWizard's page check on purpose
        if (m_hEvtClose)
            m_hEvtClose->set();
        return;
    }
    // Accepted (1) becomes 12325 and Rejected (0) becomes 2; other values pass unchanged.
    int mapped = result;
    if (result == QDialog::Accepted) {
        DebugTrace("[ %d ] AlmSked I[%d], S[%d] - WziardUI Finish.", m_nScreenIdx, m_nAlarmIdx, m_nSeq);
        mapped = kAlarmWizardFinish;
    } else if (result == QDialog::Rejected) {
        if (auto* p = qobject_cast<CAlarmWizardPage*>(currentPage()))
            p->OnQueryCancel();
        mapped = kAlarmWizardCancel;
    }
    QWizard::done(mapped);
    if (m_hEvtClose)
        m_hEvtClose->set();
}

bool CAlarmSchedulePropertySheet::eventFilter(QObject* watched, QEvent* ev) {
    // Installed for the whole program: a call posted by another thread passes here too, and its event is
    // the GUI thread's to read only once its receiver takes it. A key goes to a widget.
    if (!watched->isWidgetType())
        return QWizard::eventFilter(watched, ev);
    if (ev->type() != QEvent::KeyPress || !isVisible())
        return QWizard::eventFilter(watched, ev);
    auto* w = static_cast<QWidget*>(watched);
    // Boxes and pop-ups over the wizard are windows of their own and keep their keys, Enter and
    // Esc included.
    if (w->window() != this)
        return QWizard::eventFilter(watched, ev);
    auto* key = static_cast<QKeyEvent*>(ev);
    // Ctrl and Alt combinations go on to the widget, so copying and mnemonics work. Shift is not
    // excluded, and key() is the same for "n" and "N".
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return QWizard::eventFilter(watched, ev);
    // The page is asked before Enter and Esc are dropped, so it can give them a use. A press the
    // widget does not accept is passed to its parents by Qt, and each delivery comes here again
    // with that parent as the target.
    auto* p = qobject_cast<CAlarmWizardPage*>(currentPage());
    if (p && p->OnKey(key, watched))
        return true;
    // Enter and Esc neither advance nor close the wizard.
    const int k = key->key();
    return k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape;
}

void CAlarmSchedulePropertySheet::DrawPageHeader(QPainter& dc, int page, const QRect& header) const {
    // The small distances follow the screen's DPI (96 is 100 %).
    const int dpi = dc.device() ? dc.device()->logicalDpiY() : 96;
    // Scales and rounds a distance: at 144 DPI, px(10) is 15. A device reporting 0 is treated as
    // 96.
    const auto px = [dpi](int v) { return int(std::lround(v * (dpi > 0 ? dpi : 96) / 96.0)); };
    QRect rc = header.adjusted(0, px(10), -px(2), -px(10));
    const QPalette pal = palette();
    // In a high-contrast scheme the band is left out and the title alone is drawn.
    if (!IsHighContrastScheme(pal)) {
        dc.fillRect(rc.adjusted(1, 1, -1, -1), pal.color(QPalette::Window));
        dc.setPen(QPen(pal.color(QPalette::Mid), 1));
        dc.setBrush(Qt::NoBrush);
        // An outline one pixel wide reaches one pixel beyond the rectangle at the right and
        // bottom, hence the shrinking by 1.
        dc.drawRoundedRect(rc.adjusted(0, 0, -1, -1), px(5) / 2.0, px(5) / 2.0);
    }
    static constexpr unsigned kTitles[] = {50062, 50063, 50064, 50065, 50066};
    // Checked before kTitles is indexed; a page out of range gets the band without a title.
    if (page < 0 || page >= 5)
        return;
    const QString title = Text(kTitles[page]);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(20);
    font.setBold(true);
    dc.setFont(font);
    dc.setPen(pal.color(QPalette::WindowText));
    QRect text = rc.adjusted(px(16) + px(5) + px(10), 0, -px(10), 0);
    // Measured on a fixed sample, so the line height does not depend on the letters of the title.
    const int lineHeight = QFontMetrics(font).boundingRect(QStringLiteral("CalcTest")).height();
    const int lines = int(title.count(QLatin1Char('\n'))) + 1;
    const int block = lines * lineHeight + px(10);
    // The extra px(10) in the block and the px(5) here cancel out, which centres the lines. At 96
    // DPI the band starts at 10 and is 80 high; two lines of 22 make a block of 54, so the text
    // starts at 10 + 5 + 13 = 28 and ends at 72, leaving 18 above and below.
    text.setTop(rc.top() + px(5) + (rc.height() - block) / 2);
    dc.drawText(text, Qt::AlignLeft | Qt::AlignTop, title);
}
