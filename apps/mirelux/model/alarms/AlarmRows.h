// The rows of an alarm: ALARM_SCHEDULE_INFO and its ALARM_ROI_CONDITION rows. Statements are queued on
// the database worker in order, values bound as parameters.
#pragma once

#include "model/alarms/AlarmScheduleInfo.h"

#include <string>

class CDBManager;
class CGroupManager;

// The four date texts a row holds: the dates only for SCHEDULE_TYPE 1, the pattern times only
// when it also has a pattern; empty otherwise.
struct AlarmDateTexts {
    std::string start, end, time1, time2;
};
[[nodiscard]] AlarmDateTexts MakeAlarmDateTexts(const _alarm_schedule_info_& alarm);
// "%.1f" / "%.2f" with a dot in any locale.
[[nodiscard]] std::string AlarmFixedText(double value, int decimals);

// A new ALARM_ID ("AL%.10d"), the screen's group and camera ids, the alarm row and a row for each
// condition with a new CONDITION_ID.
void InsertAlarm(CDBManager& db, CGroupManager& groups, _alarm_schedule_info_& alarm, const std::string& groupId,
                 const std::string& cameraId);
// The 27 columns from ALARM_ALIAS on; the conditions are written again with new ids.
void UpdateAlarm(CDBManager& db, CGroupManager& groups, _alarm_schedule_info_& alarm);
void DeleteAlarmRows(CDBManager& db, const _alarm_schedule_info_& alarm);
// ALARM_ENABLE of the row with that group, camera and alarm index.
void UpdateAlarmEnable(CDBManager& db, const std::string& groupId, const std::string& cameraId,
                       const _alarm_schedule_info_& alarm);
