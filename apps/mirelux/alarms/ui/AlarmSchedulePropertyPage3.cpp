// The alarm wizard's schedule page.
#include "alarms/ui/AlarmSchedulePropertyPage3.h"

#include "model/alarms/AlarmHost.h"
#include "alarms/ui/AlarmWizardLook.h"

#include "framework/controls/BCGPGroupEx.h"
#include "framework/controls/StaticEx.h"
#include "framework/util/UtilManager.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>

namespace {

// Edits when an alarm applies: no schedule, once, or a date range with daily times and weekdays.
// initializePage fills the lists and sets defaults, then FillFromRecord lays the record over them
// and runs the three handlers so that the enabled states match. The pattern list and the day boxes
// write to the shared record as soon as the user changes them; the other controls reach it only
// when validatePage accepts the page and calls StoreToRecord. List positions are stored as they
// are, so the order of the items is part of the data.
QString Text(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

QString Label(unsigned id) {
    return QStringLiteral("%1 :").arg(Text(id));
}

// These are list positions and also the numbers kept in SCHEDULE_TYPE and PATTERN_TYPE, so they
// must follow the order in which initializePage adds the items. SCHEDULE_TYPE has one more value,
// 2, which has no list item: it is the cleared schedule box.
constexpr int kItemOnce = 0;
constexpr int kItemDateRange = 1;
constexpr int kPatternAllDay = 0;
constexpr int kPatternOutside = 2;

// `later` lies beyond the tolerance after `earlier`.
bool IsLater(qint64 msFromEarlierToLater) {
    // The distance is signed: 500 ms passes, 499 ms fails, and a second value that lies before the
    // first gives a negative number and fails too.
    return msFromEarlierToLater >= kAlarmDateToleranceMs;
}

// The picker's value to the minute it shows.
QDateTime ToMinute(const QDateTime& dt) {
    // 10:15:42 becomes 10:15:00. Otherwise a picker would carry seconds that its format hides, and
    // they would count in the comparisons of validatePage.
    return QDateTime(dt.date(), QTime(dt.time().hour(), dt.time().minute()));
}

} // namespace

CAlarmSchedulePropertyPage3::CAlarmSchedulePropertyPage3(CAlarmSchedulePropertySheet& sheet)
    : CAlarmWizardPage(sheet, 3, 50064) {
    const auto label = [this](const char* id, const QString& text) { return NewWizardLabel(this, id, text); };
    const auto group = [this](const char* id, unsigned text) { return NewWizardGroup(this, id, text); };
    // Groups first: the controls they frame lie above them.
    m_grpSchedule = group("352", 50284);
    m_grpPattern = group("354", 50287);
    m_grpDays = group("355", 50289);

    m_chkSchedule = NewImageCheckButton(this, "5001", Text(50283));
    m_comboSchedType = NewWizardControl<QComboBox>(this, "318");
    m_comboPattern = NewWizardControl<QComboBox>(this, "319");
    const auto picker = [this](const char* id) { return NewWizardControl<QDateTimeEdit>(this, id); };
    m_dtStart = picker("5010");
    m_dtEnd = picker("5011");
    m_dtTime1 = NewWizardControl<QTimeEdit>(this, "5012");
    m_dtTime2 = NewWizardControl<QTimeEdit>(this, "5013");
    m_lblSchedType = label("5023", Label(50269));
    m_lblDateRange = label("5024", Label(50286));
    m_lblDateSep = label("5025", QStringLiteral("~"));
    m_lblPatternType = label("337", Label(50269));
    m_lblPatternTime = label("338", Label(50288));
    m_lblPatternPre = label("339", QStringLiteral("~"));
    m_lblPatternSep = label("340", QStringLiteral("~"));
    m_lblPatternPost = label("341", QStringLiteral("~"));
    m_lblDateSep->m_nFormat = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;
    m_lblPatternSep->m_nFormat = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine;
    // Day d has the id 5002 + d and the text 50290 + d, so day 6 gets 5008 and 50296. The same
    // index is the day's bit in DAYOFWEEK.
    for (int day = 0; day < 7; ++day)
        m_chkDay[std::size_t(day)] =
            NewImageCheckButton(this, QByteArray::number(5002 + day).constData(), Text(50290 + unsigned(day)));

    // A button's clicked signal comes from the user and not from setChecked, so code that sets the
    // box has to call the handler itself, as FillFromRecord does.
    connect(m_chkSchedule, &QAbstractButton::clicked, this, &CAlarmSchedulePropertyPage3::OnScheduleCheck);
    // Unlike clicked, this signal also fires when code moves the index, which is why the filling
    // code blocks both lists.
    connect(m_comboSchedType, &QComboBox::currentIndexChanged, this,
            &CAlarmSchedulePropertyPage3::OnScheduleTypeChange);
    connect(m_comboPattern, &QComboBox::currentIndexChanged, this, &CAlarmSchedulePropertyPage3::OnPatternTypeChange);
    for (int day = 0; day < 7; ++day)
        connect(m_chkDay[std::size_t(day)], &QAbstractButton::clicked, this, [this, day] { OnDayCheck(day); });
}

// The lists, formats and default times must be in place before FillFromRecord runs: it selects
// items by index and sets only those pickers that the record's types use.
void CAlarmSchedulePropertyPage3::initializePage() {
    if (CUtilManager::GetInstance().HasResourceDLL()) {
        SetImageCheck(m_chkSchedule, false);
        for (QAbstractButton* day : m_chkDay)
            SetImageCheck(day, true);
    } else {
        m_chkSchedule->setChecked(false);
        for (QAbstractButton* day : m_chkDay)
            day->setChecked(true);
    }
    {
        // The first item added to an empty list moves its index from -1 to 0, which would run the
        // change handlers before the record has been read.
        const QSignalBlocker b1(m_comboSchedType), b2(m_comboPattern);
        m_comboSchedType->addItems({Text(50285), Text(50272)});
        m_comboPattern->addItems({Text(50297), Text(50281), Text(50282)});
    }
    m_comboSchedType->setMaxVisibleItems(10);
    for (QDateTimeEdit* p : {m_dtStart, m_dtEnd}) {
        p->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        p->setCalendarPopup(true);
    }
    for (QTimeEdit* p : {m_dtTime1, m_dtTime2})
        p->setDisplayFormat(QStringLiteral("HH:mm"));
    // Pickers the record does not fill show the current local date and time.
    const QDateTime now = ToMinute(ProgramAlarmClock().Now());
    m_dtStart->setDateTime(now);
    m_dtEnd->setDateTime(now);
    m_dtTime1->setTime(now.time());
    m_dtTime2->setTime(now.time());
    ApplyThemeColours();
    FillFromRecord();
}

void CAlarmSchedulePropertyPage3::ApplyThemeColours() {
    TintWizardGroup(m_grpSchedule, 15, 5);
    TintWizardGroup(m_grpPattern, 15, 5);
    TintWizardGroup(m_grpDays, 20, 15);
    const QColor text = palette().color(QPalette::WindowText);
    // A COLORREF holds red in its lowest byte: red 0x12, green 0x34 and blue 0x56 give 0x563412.
    const COLORREF ref = COLORREF(text.red()) | (COLORREF(text.green()) << 8) | (COLORREF(text.blue()) << 16);
    for (CStaticEx* l : {m_lblSchedType, m_lblDateRange, m_lblDateSep, m_lblPatternType, m_lblPatternTime,
                         m_lblPatternPre, m_lblPatternSep, m_lblPatternPost}) {
        l->m_clrText = ref;
        l->m_bTransparent = true;
    }
}

// Sets the controls from the record while the lists are silent, then calls the handlers once, when
// each of them can read the final state of the others.
void CAlarmSchedulePropertyPage3::FillFromRecord() {
    const _alarm_schedule_info_& r = *m_pRecord;
    {
        const QSignalBlocker b1(m_comboSchedType), b2(m_comboPattern);
        // Type 2 means no schedule. Any other value checks the box, so a stored 7 appears as the
        // first item.
        if (r.SCHEDULE_TYPE != 2) {
            m_chkSchedule->setChecked(true);
            // A value outside the lists (a damaged row) shows their first item.
            m_comboSchedType->setCurrentIndex(r.SCHEDULE_TYPE < 2 ? int(r.SCHEDULE_TYPE) : 0);
            m_comboPattern->setCurrentIndex(r.PATTERN_TYPE < 3 ? int(r.PATTERN_TYPE) : 0);
            // For a single run the date pickers keep the current minute set by initializePage.
            if (r.SCHEDULE_TYPE == 1) {
                m_dtStart->setDateTime(r.DATE_TIME_S);
                m_dtEnd->setDateTime(r.DATE_TIME_E);
            }
            if (r.PATTERN_TYPE != 0) {
                m_dtTime1->setTime(r.PATTERN_TIME1.time());
                m_dtTime2->setTime(r.PATTERN_TIME2.time());
            }
            // Bit 0 is Sunday: 0x41 checks Sunday and Saturday, 0x3E Monday to Friday.
            for (int day = 0; day < 7; ++day)
                m_chkDay[std::size_t(day)]->setChecked((r.DAYOFWEEK & (1u << day)) != 0);
        } else {
            // DAYOFWEEK stays as the record holds it until a day box is clicked.
            m_comboSchedType->setCurrentIndex(0);
            m_comboPattern->setCurrentIndex(0);
            m_chkSchedule->setChecked(false);
            for (QAbstractButton* day : m_chkDay)
                day->setChecked(true);
        }
    }
    OnScheduleCheck();
    OnScheduleTypeChange();
    // With the box checked this also writes the shown item back, so a stored PATTERN_TYPE of 7,
    // shown as item 0, becomes 0 in the record here.
    OnPatternTypeChange();
}

void CAlarmSchedulePropertyPage3::SetDaysEnabled(bool on) {
    m_grpDays->setEnabled(on);
    for (QAbstractButton* day : m_chkDay)
        day->setEnabled(on);
}

void CAlarmSchedulePropertyPage3::SetTimesEnabled(bool on) {
    m_dtTime1->setEnabled(on);
    m_dtTime2->setEnabled(on);
}

// The marks stand around the two pickers. The outside pattern reads "~ 08:00 or 18:00 ~", the
// others "08:00 ~ 18:00".
void CAlarmSchedulePropertyPage3::ShowPatternMarks(int item) {
    m_lblPatternPre->setVisible(item == kPatternOutside);
    m_lblPatternPost->setVisible(item == kPatternOutside);
    m_lblPatternSep->SetWindowText(item == kPatternOutside ? QStringLiteral("or") : QStringLiteral("~"));
}

void CAlarmSchedulePropertyPage3::EnableScheduleControls(bool on) {
    m_grpSchedule->setEnabled(on);
    m_comboSchedType->setEnabled(on);
    // The date pickers need both the schedule box and the date range item, so checking the box
    // alone does not open them.
    const bool dates = on && m_comboSchedType->currentIndex() == kItemDateRange;
    m_dtStart->setEnabled(dates);
    m_dtEnd->setEnabled(dates);
}

void CAlarmSchedulePropertyPage3::EnablePatternControls(bool on) {
    m_grpPattern->setEnabled(on);
    m_comboPattern->setEnabled(on);
    SetDaysEnabled(on);
    // Switched off, the marks stay as they are; only an enabled pattern needs them brought up to
    // date.
    if (!on) {
        SetTimesEnabled(false);
        return;
    }
    const int item = m_comboPattern->currentIndex();
    SetTimesEnabled(item != kPatternAllDay);
    ShowPatternMarks(item);
}

void CAlarmSchedulePropertyPage3::OnScheduleCheck() {
    const bool on = m_chkSchedule->isChecked();
    EnableScheduleControls(on);
    EnablePatternControls(on && m_comboSchedType->currentIndex() != kItemOnce);
}

void CAlarmSchedulePropertyPage3::OnScheduleTypeChange() {
    // OnScheduleCheck has disabled everything while the box is clear; going on would enable the
    // pickers again.
    if (!m_chkSchedule->isChecked())
        return;
    if (m_comboSchedType->currentIndex() == kItemOnce) {
        m_dtStart->setEnabled(false);
        m_dtEnd->setEnabled(false);
        m_grpPattern->setEnabled(false);
        m_comboPattern->setEnabled(false);
        SetTimesEnabled(false);
        SetDaysEnabled(false);
    } else {
        m_dtStart->setEnabled(true);
        m_dtEnd->setEnabled(true);
        EnablePatternControls(true);
    }
}

// Writes the item to the record at once, but only with the box checked. The marks follow the item
// in both cases, so they are right when the box is checked later.
void CAlarmSchedulePropertyPage3::OnPatternTypeChange() {
    const int item = m_comboPattern->currentIndex();
    if (m_chkSchedule->isChecked()) {
        SetDaysEnabled(true);
        SetTimesEnabled(item != kPatternAllDay);
        ShowPatternMarks(item);
        m_pRecord->PATTERN_TYPE = std::uint32_t(item);
    } else {
        SetTimesEnabled(false);
        SetDaysEnabled(false);
        ShowPatternMarks(item);
    }
}

// Runs after the click has changed the box, so isChecked gives the new state. If only Sunday is
// set (0x01) and it is clicked off, the mask becomes 0 and both the bit and the box are put back.
void CAlarmSchedulePropertyPage3::OnDayCheck(int day) {
    QAbstractButton* box = m_chkDay[std::size_t(day)];
    const std::uint32_t bit = 1u << day;
    if (box->isChecked())
        m_pRecord->DAYOFWEEK |= bit;
    else
        m_pRecord->DAYOFWEEK &= ~bit;
    // At least one day always stays selected.
    if ((m_pRecord->DAYOFWEEK & 0x7Fu) == 0) {
        m_pRecord->DAYOFWEEK = bit;
        box->setChecked(true);
    }
}

void CAlarmSchedulePropertyPage3::StoreToRecord() {
    _alarm_schedule_info_& r = *m_pRecord;
    // Without a schedule only the type is written; dates, times and days stay in the record as
    // they were.
    if (!m_chkSchedule->isChecked()) {
        r.SCHEDULE_TYPE = 2;
        return;
    }
    r.SCHEDULE_TYPE = std::uint32_t(m_comboSchedType->currentIndex());
    r.DATE_TIME_S = m_dtStart->dateTime();
    r.DATE_TIME_E = m_dtEnd->dateTime();
    // The pattern fields are date-times, but only their time of day is read back by
    // FillFromRecord, so today merely fills the date part.
    const QDate today = ProgramAlarmClock().Now().date();
    r.PATTERN_TIME1 = QDateTime(today, m_dtTime1->time());
    r.PATTERN_TIME2 = QDateTime(today, m_dtTime2->time());
    r.PATTERN_TYPE = std::uint32_t(m_comboPattern->currentIndex());
    // The days stored are the boxes the user saw checked (an always-alarm shows all seven).
    std::uint32_t days = 0;
    // Monday and Wednesday give 0x02 | 0x08 = 0x0A. The result replaces the whole field, including
    // bits above Saturday.
    for (int day = 0; day < 7; ++day)
        if (m_chkDay[std::size_t(day)]->isChecked())
            days |= 1u << day;
    r.DAYOFWEEK = days;
}

// Returning false keeps the wizard on this page. The checks apply to a date range only and stop at
// the first failure, and StoreToRecord comes last, so a refused page does not store its pickers.
bool CAlarmSchedulePropertyPage3::validatePage() {
    if (m_chkSchedule->isChecked() && m_comboSchedType->currentIndex() == kItemDateRange) {
        const QDateTime start = m_dtStart->dateTime();
        const QDateTime end = m_dtEnd->dateTime();
        if (!IsLater(start.msecsTo(end))) {
            m_sheet.ShowMessage(50077);
            return false;
        }
        // The clock's seconds count here: an end of 10:15 is refused at 10:15:20, when it lies
        // 20000 ms in the past.
        if (!IsLater(ProgramAlarmClock().Now().msecsTo(end))) {
            m_sheet.ShowMessage(50078);
            return false;
        }
        // Times of day only: whatever date part a picker carries does not decide.
        if (m_comboPattern->currentIndex() != kPatternAllDay &&
            !IsLater(m_dtTime1->time().msecsTo(m_dtTime2->time()))) {
            // Both timed patterns need the second time to be the later one on the same day: 22:00
            // to 06:00 measures minus 16 hours and is refused.
            m_sheet.ShowMessage(50079);
            return false;
        }
    }
    StoreToRecord();
    return true;
}

// Places every control by hand in whole pixels. Products are taken before the division by 100,
// since a percentage divided first would round to 0.
void CAlarmSchedulePropertyPage3::resizeEvent(QResizeEvent* ev) {
    CAlarmWizardPage::resizeEvent(ev);
    const int W = width(), H = height();
    const int R = H * 5 / 100, I = W - 30;
    const int comboH = std::max(H * 4 / 100, m_comboSchedType->sizeHint().height());
    const int rowH = std::max(R, comboH);
    m_chkSchedule->setGeometry(15, 110, 200, rowH);
    const QRect sched(0, 110 + rowH + 20, W, H * 25 / 100);
    m_grpSchedule->setGeometry(sched);
    // QRect::bottom() is the last row inside the rectangle, so the + 1 gives the first free one
    // and the gap is exactly 20.
    const QRect pattern(0, sched.bottom() + 1 + 20, W, H * 37 / 100);
    m_grpPattern->setGeometry(pattern);

    // The two rows are centred on one third and two thirds of the group's height, then moved down
    // 8. With height 150 and rowH 30 the first starts at 50 - 15 + 8 = 43 below the group's top.
    const int row1 = sched.top() + sched.height() / 3 - rowH / 2 + 8;
    const int row2 = sched.top() + sched.height() * 2 / 3 - rowH / 2 + 8;
    m_lblSchedType->setGeometry(15, row1, I * 18 / 100, rowH);
    m_comboSchedType->setGeometry(I * 25 / 100, row1, I * 20 / 100, comboH);
    m_lblDateRange->setGeometry(15, row2, I * 18 / 100, rowH);
    m_dtStart->setGeometry(I * 25 / 100, row2, I * 30 / 100, comboH);
    m_lblDateSep->setGeometry(I * 55 / 100, row2, I * 2 / 100 + 8, rowH);
    m_dtEnd->setGeometry(I * 60 / 100, row2, I * 30 / 100, comboH);

    const int prow = sched.bottom() + 1 + R + 30;
    m_lblPatternType->setGeometry(15, prow, I * 18 / 100, rowH);
    m_comboPattern->setGeometry(I * 25 / 100, prow, I * 20 / 100, comboH);
    // A time picker is at least wide enough for its text.
    const int timeW = std::max(I * 8 / 100, m_dtTime1->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 30);
    int x = I * 45 / 100 + 40;
    // Places one control at x and moves x on, so the calls below must stay in left-to-right order.
    // A changed width shifts everything after it.
    const auto place = [&](QWidget* w, int width, int gapAfter) {
        w->setGeometry(x, prow, width, w == m_dtTime1 || w == m_dtTime2 ? comboH : rowH);
        x += width + gapAfter;
    };
    place(m_lblPatternTime, I * 16 / 100, 10);
    place(m_lblPatternPre, I * 3 / 100, 5);
    place(m_dtTime1, timeW, 15);
    place(m_lblPatternSep, I * 4 / 100, 5);
    place(m_dtTime2, timeW, 15);
    place(m_lblPatternPost, I * 3 / 100, 0);

    const QRect days(15, prow + rowH + 15, I, H * 18 / 100);
    m_grpDays->setGeometry(days);
    // With W = 750 a day's cell is 100 wide and its box 75, so the box starts 12 into the cell;
    // day 0 lands at 25 + 12 = 37.
    const int step = (W - 50) / 7;
    const int boxW = I * 105 / 1000;
    for (int day = 0; day < 7; ++day) {
        const int cell = days.left() + 10 + day * step;
        m_chkDay[std::size_t(day)]->setGeometry(cell + (step - boxW) / 2, days.top() + H * 9 / 100, boxW, rowH);
    }
}
