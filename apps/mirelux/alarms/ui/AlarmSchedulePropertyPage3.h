// The alarm wizard's third page: when the alarm is evaluated (always, once, or within a date range
// with a daily time pattern and days of the week).
#pragma once

#include "alarms/ui/AlarmSchedulePropertySheet.h"

#include <array>

class CBCGPGroupEx;
class CStaticEx;
class QAbstractButton;
class QComboBox;
class QDateTimeEdit;
class QTimeEdit;

// Two date-time values closer than this count as equal (half a second).
inline constexpr qint64 kAlarmDateToleranceMs = 500;

class CAlarmSchedulePropertyPage3 final : public CAlarmWizardPage {
    Q_OBJECT
public:
    explicit CAlarmSchedulePropertyPage3(CAlarmSchedulePropertySheet& sheet);

    void initializePage() override;
    bool validatePage() override;

    void FillFromRecord();
    void StoreToRecord();

    // Handlers of the schedule box, the two lists and the day boxes (day 0 Sunday ... 6 Saturday).
    void OnScheduleCheck();
    void OnScheduleTypeChange();
    void OnPatternTypeChange();
    void OnDayCheck(int day);

    QAbstractButton* m_chkSchedule;
    QComboBox* m_comboSchedType;
    QComboBox* m_comboPattern;
    QDateTimeEdit* m_dtStart;
    QDateTimeEdit* m_dtEnd;
    QTimeEdit* m_dtTime1;
    QTimeEdit* m_dtTime2;
    CBCGPGroupEx* m_grpSchedule;
    CBCGPGroupEx* m_grpPattern;
    CStaticEx* m_lblSchedType;
    CStaticEx* m_lblDateRange;
    CStaticEx* m_lblDateSep;
    CStaticEx* m_lblPatternType;
    CStaticEx* m_lblPatternTime;
    CStaticEx* m_lblPatternPre;
    CStaticEx* m_lblPatternSep;
    CStaticEx* m_lblPatternPost;
    CBCGPGroupEx* m_grpDays;
    std::array<QAbstractButton*, 7> m_chkDay{};

protected:
    void resizeEvent(QResizeEvent* ev) override;

private:
    void EnableScheduleControls(bool on);
    void EnablePatternControls(bool on);
    void SetDaysEnabled(bool on);
    void SetTimesEnabled(bool on);
    // The marks and the separator of the pattern item.
    void ShowPatternMarks(int item);
    void ApplyThemeColours();
};
