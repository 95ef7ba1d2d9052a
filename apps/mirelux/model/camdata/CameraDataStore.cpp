// CCameraDataInfo: the stored ROIs and alarm schedules of a live camera, read at connect.
#include "model/camdata/CameraDataInfo.h"
#include "model/camdata/StoredFields.h"

#include "framework/db/DBManager.h"
#include "framework/db/Sqlite3Query.h"

#include "common/DebugTrace.h"

#include <QLocale>

#include <algorithm>
#include <sstream>

namespace stored_fields {

// Reads points written as "x,y" pairs separated by colons: "10,20:30,40" gives (10,20) and
// (30,40). Empty text gives an empty list.
std::vector<_int_point_> ParsePolygon(const std::string& text, std::size_t max) {
    std::vector<_int_point_> out;
    std::stringstream ss(text);
    std::string item;
    // The size test comes before the read, so at most max points are kept and the rest of the text
    // is left unread.
    while (out.size() < max && std::getline(ss, item, ':')) {
        const auto comma = item.find(',');
        // An item without a comma ends the parse, but the points read before it are still
        // returned: "10,20:x:30,40" gives one point.
        if (comma == std::string::npos)
            break;
        out.push_back({DbTextToInt(item.substr(0, comma)), DbTextToInt(item.substr(comma + 1))});
    }
    return out;
}

// Tries one format after another and returns the first valid result. When none fits, the returned
// value is invalid, so callers must test isValid() before comparing it.
QDateTime ParseDateTime(const std::string& text) {
    const QString s = QString::fromStdString(text).trimmed();
    QDateTime dt = QDateTime::fromString(s, "yyyy-MM-dd HH:mm");
    // This fallback follows the default locale's short format, so the same text can parse
    // differently under another locale.
    if (!dt.isValid())
        dt = QLocale().toDateTime(s, QLocale::ShortFormat);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, "yyyy-MM-dd HH:mm:ss");
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    return dt;
}

} // namespace stored_fields

// Collects the camera's rows into a local list first and hands them to the ROI set in a single
// call. Without an option record there is no query, and an empty list is handed over.
void CCameraDataInfo::DBLoadROIInfo() {
    DebugTrace("[ %d ] [ %s ] DataBase Load ROI Information.", m_nScreenIdx, "CCameraDataInfo::DBLoadROIInfo");
    {
        // Only an early exit, sparing the query when no set is attached. The lock is released
        // before the database work, so a set attaching or detaching does not wait for it.
        qv::MutexLock lock(m_roiSetLock);
        if (!m_pROISet)
            return;
    }
    std::vector<_stored_roi_info_> rows;
    CDBManager& db = m_pDB ? *m_pDB : CDBManager::GetInstance();
    auto q = m_pOption
                 ? db.SelectQuery({"SELECT * FROM ROI_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? "
                                   "ORDER BY ROI_INDEX ASC",
                                   {m_pOption->m_strGroupID.toStdString(), m_pOption->m_strCameraID.toStdString()}})
                 : nullptr;
    // The query already stands on its first row, so HasRow() starts the loop and Next() moves it
    // on, also after a continue. A null query skips the loop.
    for (bool row = q && q->HasRow(); row; row = q->Next()) {
        _stored_roi_info_ info;
        info.m_nSlot = q->GetFieldInt("ROI_INDEX");
        // A stored index outside the table is skipped; a taken slot is refused by the add.
        if (info.m_nSlot < 0 || info.m_nSlot >= kRoiCount)
            continue;
        info.m_nType = q->GetFieldInt("ROI_TYPE");
        info.m_strName = q->GetField("ROI_NAME");
        info.m_nColor = std::uint32_t(q->GetFieldInt("ROI_COLOR"));
        info.m_pt1 = {q->GetFieldInt("LEFT"), q->GetFieldInt("TOP")};
        info.m_pt2 = {q->GetFieldInt("RIGHT"), q->GetFieldInt("BOTTOM")};
        info.m_points = stored_fields::ParsePolygon(q->GetField("POLYGON_POINT"), kRoiMaxPoints);
        info.m_nShowMinMax = q->GetFieldInt("ROI_SHOW_MINMAX");
        info.m_nShowMinMaxTemp = q->GetFieldInt("ROI_SHOW_MINMAX_TEMP");
        info.m_nShowName = q->GetFieldInt("ROI_SHOW_NAME");
        // Any non-zero value becomes 1 here, while the show flags above keep the stored number.
        info.m_nLocalParam = q->GetFieldInt("ROI_LOCAL_PARAM") != 0 ? 1 : 0;
        info.m_fEmissivity = float(DbTextToReal(q->GetField("ROI_EMISSIVITY")));
        info.m_fAtmTemp = float(DbTextToReal(q->GetField("ROI_ATM_TEMP")));
        info.m_fAtmTrans = float(DbTextToReal(q->GetField("ROI_ATM_TRANS")));
        info.m_fZeroOffset = float(DbTextToReal(q->GetField("ROI_ZERO_OFFSET")));
        rows.push_back(std::move(info));
    }
    // The ROI set's names, selection and editing state are the GUI thread's: the rows are added
    // there, in one step and after the reset the connect posted, so a screen never shows half of it.
    qv::MutexLock lock(m_roiSetLock);
    // Tested again because the set may have detached while the rows were read; they are then
    // dropped. Holding the lock over the call keeps the set alive until it returns.
    if (m_pROISet)
        m_pROISet->AddStoredROIs(std::move(rows));
}

// Appends the camera's stored alarms to m_alarms without clearing it first. A missing option
// record or a failed query leaves the list as it was.
void CCameraDataInfo::DBLoadAlarmScheduleInfo() {
    DebugTrace("[ %d ] [ %s ] DataBase Load AlarmSchedule Information.", m_nScreenIdx,
               "CCameraDataInfo::DBLoadAlarmScheduleInfo");
    if (!m_pOption)
        return;
    CDBManager& db = m_pDB ? *m_pDB : CDBManager::GetInstance();
    auto q =
        db.SelectQuery({"SELECT * FROM ALARM_SCHEDULE_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? ORDER BY ALARM_ID ASC",
                        {m_pOption->m_strGroupID.toStdString(), m_pOption->m_strCameraID.toStdString()}});
    if (!q)
        return;
    // Taken after the query has started and held to the end of the loop, so whoever walks the list
    // under this lock never meets an alarm whose conditions are still being loaded.
    qv::MutexLock listLock(m_alarmListLock);
    int seq = 0;
    for (bool row = q->HasRow(); row; row = q->Next()) {
        // The range test must stay first, since it keeps the shift count valid. Index 3, for
        // example, tests mask bit 1 << 3 = 8.
        const int idx = q->GetFieldInt("ALARM_IDX");
        // An index outside the mask or taken twice would share another alarm's bits.
        if (idx < 0 || idx >= kAlarmMaxCount || (Lists().alarmIdxMask.load() & (1 << idx))) {
            DebugTrace("[ %d ] AlmSked I[%d] - Row %s skipped: alarm index outside 0-9 or taken.", m_nScreenIdx, idx,
                       q->GetField("ALARM_ID").c_str());
            continue;
        }
        // idx is the stored index that picks the mask bit, while seq counts only accepted rows:
        // stored indexes 2, 2, 5 give two alarms, with seq 0 and 1.
        auto a = std::make_shared<_alarm_schedule_info_>(m_nScreenIdx, idx, seq);
        auto flag = [&](const char* c) { return q->GetFieldInt(c) != 0; };
        a->ALARM_ID = q->GetField("ALARM_ID");
        a->GROUP_ID = q->GetField("GROUP_ID");
        a->CAMERA_ID = q->GetField("CAMERA_ID");
        a->ALARM_ENABLE = flag("ALARM_ENABLE");
        a->ALARM_ALIAS = q->GetField("ALARM_ALIAS");
        a->ALARM_DISPLAY_ALARMINFO = std::uint32_t(q->GetFieldInt("ALARM_DISPLAY_ALARMINFO"));
        a->ALARM_ROI_COMBAINATION = q->GetField("ALARM_ROI_COMBAINATION");
        a->THRESHOLD_TIME = std::uint32_t(q->GetFieldInt("THRESHOLD_TIME"));
        a->DELAY_TIME = std::uint32_t(q->GetFieldInt("DELAY_TIME"));
        a->INTERVAL_TIME = std::uint32_t(q->GetFieldInt("INTERVAL_TIME"));
        a->SCHEDULE_TYPE = std::uint32_t(q->GetFieldInt("SCHEDULE_TYPE"));
        a->PATTERN_TYPE = std::uint32_t(q->GetFieldInt("PATTERN_TYPE"));
        // Only schedule type 1 reads its dates; for other types the date and pattern times stay as
        // the constructor left them.
        if (a->SCHEDULE_TYPE == 1) {
            a->DATE_TIME_S = stored_fields::ParseDateTime(q->GetField("DATE_TIME_S"));
            a->DATE_TIME_E = stored_fields::ParseDateTime(q->GetField("DATE_TIME_E"));
            const QDateTime now = QDateTime::currentDateTime();
            // An end time that could not be parsed does not expire the alarm. An expired one stays
            // in the list but is disabled in memory, whatever its stored enable flag says.
            if (a->DATE_TIME_E.isValid() && a->DATE_TIME_E < now) {
                a->m_bExpired = 1;
                a->ALARM_ENABLE = false;
            }
            if (a->PATTERN_TYPE != 0) {
                const QDate today = QDate::currentDate();
                // The columns hold a time of day, so today's date is put before it and seconds
                // after it: "08:30" becomes today at 08:30:00. The result is tied to the day of
                // loading.
                for (auto [col, out] :
                     {std::pair{"PATTERN_TIME1", &a->PATTERN_TIME1}, std::pair{"PATTERN_TIME2", &a->PATTERN_TIME2}})
                    *out = stored_fields::ParseDateTime(FormatString(
                        "%.4d-%.2d-%.2d %s:00", today.year(), today.month(), today.day(), q->GetField(col).c_str()));
            }
        }
        a->DAYOFWEEK = std::uint32_t(q->GetFieldInt("DAYOFWEEK"));
        a->ROI_NAME_EMPHASIS = flag("ROI_NAME_EMPHASIS");
        // A COLORREF above INT_MAX (0xFFFFFFFF, "no colour") does not fit a 32-bit read.
        a->EMPHASIS_COLOR = std::uint32_t(std::int64_t(q->GetFieldDouble("EMPHASIS_COLOR")));
        a->FILL_ROI = flag("FILL_ROI");
        a->FILL_ALPHA = float(DbTextToReal(q->GetField("FILL_ALPHA")));
        a->LINE_WIDTH = std::uint32_t(q->GetFieldInt("LINE_WIDTH"));
        a->OUTPUT_SOUND_ENABLE = flag("OUTPUT_SOUND_ENABLE");
        a->OUTPUT_SOUND_FILE_PATH = q->GetField("OUTPUT_SOUND_FILE_PATH");
        a->OUTPUT_DIGITAL_1 = flag("OUTPUT_DIGITAL_1");
        a->OUTPUT_DIGITAL_2 = flag("OUTPUT_DIGITAL_2");
        a->OUTPUT_RECORDING_ENABLE = flag("OUTPUT_RECORDING_ENABLE");
        a->OUTPUT_CSV_ENABLE = flag("OUTPUT_CSV_ENABLE");
        a->OUTPUT_ROI_CSV_ENABLE = flag("OUTPUT_ROI_CSV_ENABLE");
        a->OUTPUT_IMG_ENABLE = flag("OUTPUT_IMG_ENABLE");
        a->OUTPUT_STAT_ROI_CSV_ENABLE = flag("OUTPUT_STAT_ROI_CSV_ENABLE");
        m_alarms.push_back(a);
        // Marks the index as taken, which makes the mask test above skip a later row with the same
        // index.
        Lists().UseIdx(m_nScreenIdx, idx, seq);
        DBLoadAlarmROICondition(*a);
        ++seq;
    }
}

// Appends the alarm's conditions in CONDITION_ID order. The schedule loader calls it with
// m_alarmListLock held, so it must not take that lock itself.
void CCameraDataInfo::DBLoadAlarmROICondition(_alarm_schedule_info_& alarm) {
    CDBManager& db = m_pDB ? *m_pDB : CDBManager::GetInstance();
    auto q = db.SelectQuery(
        {"SELECT * FROM ALARM_ROI_CONDITION WHERE ALARM_ID = ? ORDER BY CONDITION_ID", {alarm.ALARM_ID}});
    if (!q)
        return;
    for (bool row = q->HasRow(); row; row = q->Next()) {
        auto c = NewAlarmROICondition();
        c->CONDITION_ID = q->GetField("CONDITION_ID");
        c->ALARM_ID = q->GetField("ALARM_ID");
        c->ROI_INDEX = q->GetFieldInt("ROI_INDEX");
        c->ROI_NAME = q->GetField("ROI_NAME");
        c->TARGET = std::uint32_t(q->GetFieldInt("TARGET"));
        c->TYPE = std::uint32_t(q->GetFieldInt("TYPE"));
        c->TEMPERATURE = float(DbTextToReal(q->GetField("TEMPERATURE")));
        c->TEMP_START = float(DbTextToReal(q->GetField("TEMP_START")));
        c->TEMP_END = float(DbTextToReal(q->GetField("TEMP_END")));
        c->m_bValid = 1;
        c->m_bInCombination = 1;
        // Keeps the slot's address, not its contents, so no frame lock is needed here and the ROI
        // need not have been added yet. An index outside the table gives null and leaves the
        // pointer as the new condition had it.
        if (_roi_stats_info_* roi = StreamROISlotAddress(c->ROI_INDEX))
            c->m_pROIInfo = roi;
        alarm.m_vecCondition.push_back(std::move(c));
    }
}
