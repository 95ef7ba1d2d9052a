/*
 * Turns an alarm record into parameter-bound SQL and queues it on the database worker. One column
 * table and one value list, kept in the same order, feed both the insert and the update, so the
 * two statements can't drift apart. Conditions live in their own table and are tied to the alarm
 * by ALARM_ID, so the id must be set before any condition row is built. The code relies on the
 * worker running statements in the order they were queued.
 */
#include "model/alarms/AlarmRows.h"

#include "common/DebugTrace.h"
#include "framework/db/DBManager.h"
#include "framework/db/GroupManager.h"

#include <charconv>

// Uses to_chars because it ignores the locale, so the decimal sign stays a dot: 36.5 with 2
// decimals gives "36.50". A value too long for the 64 characters, such as 1e80, gives an empty
// string rather than a cut number.
std::string AlarmFixedText(double value, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

AlarmDateTexts MakeAlarmDateTexts(const _alarm_schedule_info_& a) {
    AlarmDateTexts t;
    // Types 0 and 2 keep all four texts empty, so dates left in the record from an earlier date
    // range are not stored.
    if (a.SCHEDULE_TYPE != 1)
        return t;
    t.start = a.DATE_TIME_S.toString("yyyy-MM-dd HH:mm").toStdString();
    t.end = a.DATE_TIME_E.toString("yyyy-MM-dd HH:mm").toStdString();
    // Pattern type 0 means all day, so its two times carry no meaning and stay empty in the row.
    if (a.PATTERN_TYPE != 0) {
        t.time1 = a.PATTERN_TIME1.toString("HH:mm").toStdString();
        t.time2 = a.PATTERN_TIME2.toString("HH:mm").toStdString();
    }
    return t;
}

static int Flag(bool b) {
    return b ? 1 : 0;
}

// The 27 values from ALARM_ALIAS to OUTPUT_STAT_ROI_CSV_ENABLE in table order.
static std::vector<SqlValue> ConfigValues(const _alarm_schedule_info_& a) {
    // The texts are made once and placed by position. Each entry below must stand at the same
    // position as its column in kConfigColumns, because the SQL pairs them by order alone.
    const AlarmDateTexts d = MakeAlarmDateTexts(a);
    return {a.ALARM_ALIAS,
            a.ALARM_DISPLAY_ALARMINFO,
            a.ALARM_ROI_COMBAINATION,
            a.THRESHOLD_TIME,
            a.DELAY_TIME,
            a.INTERVAL_TIME,
            a.SCHEDULE_TYPE,
            d.start,
            d.end,
            a.PATTERN_TYPE,
            d.time1,
            d.time2,
            a.DAYOFWEEK,
            Flag(a.ROI_NAME_EMPHASIS),
            a.EMPHASIS_COLOR,
            Flag(a.FILL_ROI),
            AlarmFixedText(a.FILL_ALPHA, 1),
            a.LINE_WIDTH,
            Flag(a.OUTPUT_SOUND_ENABLE),
            a.OUTPUT_SOUND_FILE_PATH,
            Flag(a.OUTPUT_DIGITAL_1),
            Flag(a.OUTPUT_DIGITAL_2),
            Flag(a.OUTPUT_RECORDING_ENABLE),
            Flag(a.OUTPUT_CSV_ENABLE),
            Flag(a.OUTPUT_ROI_CSV_ENABLE),
            Flag(a.OUTPUT_IMG_ENABLE),
            Flag(a.OUTPUT_STAT_ROI_CSV_ENABLE)};
}

// Adding a column means adding its value at the same place in ConfigValues. A mismatch in count
// breaks the placeholders, and a mismatch in order stores values under the wrong column.
static const char* const kConfigColumns[] = {"ALARM_ALIAS",
                                             "ALARM_DISPLAY_ALARMINFO",
                                             "ALARM_ROI_COMBAINATION",
                                             "THRESHOLD_TIME",
                                             "DELAY_TIME",
                                             "INTERVAL_TIME",
                                             "SCHEDULE_TYPE",
                                             "DATE_TIME_S",
                                             "DATE_TIME_E",
                                             "PATTERN_TYPE",
                                             "PATTERN_TIME1",
                                             "PATTERN_TIME2",
                                             "DAYOFWEEK",
                                             "ROI_NAME_EMPHASIS",
                                             "EMPHASIS_COLOR",
                                             "FILL_ROI",
                                             "FILL_ALPHA",
                                             "LINE_WIDTH",
                                             "OUTPUT_SOUND_ENABLE",
                                             "OUTPUT_SOUND_FILE_PATH",
                                             "OUTPUT_DIGITAL_1",
                                             "OUTPUT_DIGITAL_2",
                                             "OUTPUT_RECORDING_ENABLE",
                                             "OUTPUT_CSV_ENABLE",
                                             "OUTPUT_ROI_CSV_ENABLE",
                                             "OUTPUT_IMG_ENABLE",
                                             "OUTPUT_STAT_ROI_CSV_ENABLE"};

// Writes one row per non-null condition. The alarm must already carry its ALARM_ID, which every
// row repeats.
static void InsertConditions(CDBManager& db, CGroupManager& groups, const _alarm_schedule_info_& a) {
    for (const auto& c : a.m_vecCondition) {
        if (!c)
            continue;
        // The sequence is taken and written back in one transaction, before the queued insert runs.
        const std::string conditionId = FormatString("CD%.10d", groups.GetNextConditionSeq());
        db.ExecuteQuery(
            {"INSERT INTO ALARM_ROI_CONDITION (CONDITION_ID, ALARM_ID, ROI_INDEX, ROI_NAME, TARGET, TYPE, "
             "TEMPERATURE, TEMP_START, TEMP_END) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {conditionId, a.ALARM_ID, c->ROI_INDEX, c->ROI_NAME, c->TARGET, c->TYPE, AlarmFixedText(c->TEMPERATURE, 2),
              AlarmFixedText(c->TEMP_START, 2), AlarmFixedText(c->TEMP_END, 2)}},
            false);
    }
}

void InsertAlarm(CDBManager& db, CGroupManager& groups, _alarm_schedule_info_& a, const std::string& groupId,
                 const std::string& cameraId) {
    // The ids are written into the caller's record, so later updates and deletes find the row. The
    // number is padded to ten digits: sequence 12 gives "AL0000000012".
    a.ALARM_ID = FormatString("AL%.10d", groups.GetNextAlarmSeq());
    a.GROUP_ID = groupId;
    a.CAMERA_ID = cameraId;
    std::string columns = "ALARM_ID, GROUP_ID, CAMERA_ID, ALARM_IDX, ALARM_ENABLE";
    for (const char* c : kConfigColumns)
        columns += std::string(", ") + c;
    // These five values answer the five columns named in the literal above. With the 27
    // configuration values the statement has 32 parameters.
    std::vector<SqlValue> values{a.ALARM_ID, a.GROUP_ID, a.CAMERA_ID, a.ALARM_IDX, Flag(a.ALARM_ENABLE)};
    for (auto& v : ConfigValues(a))
        values.push_back(std::move(v));
    // Counted before the values are moved into the statement, since a moved-from vector no longer
    // tells its size.
    const std::string placeholders = SqlPlaceholders(values.size());
    db.ExecuteQuery(
        {"INSERT INTO ALARM_SCHEDULE_INFO (" + columns + ") VALUES (" + placeholders + ")", std::move(values)}, false);
    InsertConditions(db, groups, a);
}

// ALARM_IDX and ALARM_ENABLE are not in the SET list, so saving an edited configuration leaves the
// stored on/off state alone; UpdateAlarmEnable writes that one.
void UpdateAlarm(CDBManager& db, CGroupManager& groups, _alarm_schedule_info_& a) {
    std::string set;
    for (const char* c : kConfigColumns)
        set += (set.empty() ? "" : ", ") + std::string(c) + " = ?";
    std::vector<SqlValue> values = ConfigValues(a);
    // The three keys follow the configuration values because their placeholders come last, in the
    // WHERE clause.
    values.emplace_back(a.ALARM_ID);
    values.emplace_back(a.GROUP_ID);
    values.emplace_back(a.CAMERA_ID);
    db.ExecuteQuery({"UPDATE ALARM_SCHEDULE_INFO SET " + set + " WHERE ALARM_ID = ? AND GROUP_ID = ? AND CAMERA_ID = ?",
                     std::move(values)},
                    false);
    // Conditions are replaced as a whole, not matched one by one. The delete must be queued before
    // the inserts: the new rows carry the same ALARM_ID and would be removed with the old ones.
    db.ExecuteQuery({"DELETE FROM ALARM_ROI_CONDITION WHERE ALARM_ID = ?", {a.ALARM_ID}}, false);
    InsertConditions(db, groups, a);
}

void DeleteAlarmRows(CDBManager& db, const _alarm_schedule_info_& a) {
    db.ExecuteQuery({"DELETE FROM ALARM_SCHEDULE_INFO WHERE ALARM_ID = ? AND GROUP_ID = ? AND CAMERA_ID = ?",
                     {a.ALARM_ID, a.GROUP_ID, a.CAMERA_ID}},
                    false);
    db.ExecuteQuery({"DELETE FROM ALARM_ROI_CONDITION WHERE ALARM_ID = ?", {a.ALARM_ID}}, false);
}

// Finds the row by alarm index within group and camera, not by ALARM_ID.
void UpdateAlarmEnable(CDBManager& db, const std::string& groupId, const std::string& cameraId,
                       const _alarm_schedule_info_& a) {
    db.ExecuteQuery({"UPDATE ALARM_SCHEDULE_INFO SET ALARM_ENABLE = ? WHERE GROUP_ID = ? AND CAMERA_ID = ? AND "
                     "ALARM_IDX = ?",
                     {Flag(a.ALARM_ENABLE), groupId, cameraId, a.ALARM_IDX}},
                    false);
}
