// CCameraDataInfo: the stored ROIs and alarm schedules of a live camera, read at connect.
#include "camdata/CameraDataInfo.h"

#include "db/DBManager.h"
#include "db/Sqlite3Query.h"

#include "common/DebugTrace.h"

#include <QLocale>

#include <algorithm>
#include <sstream>

namespace {

// "x,y:x,y:..." into at most max vertices; malformed pieces end the list.
std::vector<_int_point_> ParsePolygon(const std::string& text, std::size_t max) {
    // Empty text gives an empty list. A piece without a comma stops the reading but keeps what
    // came before it: "1,2:3,4:x:5,6" gives the two vertices (1,2) and (3,4).
    std::vector<_int_point_> out;
    std::stringstream ss(text);
    std::string item;
    // The size is tested before the read, so the list never grows past max and the remaining text
    // is ignored.
    while (out.size() < max && std::getline(ss, item, ':')) {
        const auto comma = item.find(',');
        if (comma == std::string::npos)
            break;
        out.push_back({DbTextToInt(item.substr(0, comma)), DbTextToInt(item.substr(comma + 1))});
    }
    return out;
}

// Tries the default locale's short format, then "yyyy-MM-dd HH:mm:ss", then ISO, and keeps the
// first that parses. The locale goes first, so how an ambiguous text is read depends on its
// settings. When none fits, the result is invalid, which callers must test with isValid().
QDateTime ParseDateTime(const std::string& text) {
    const QString s = QString::fromStdString(text).trimmed();
    QDateTime dt = QLocale().toDateTime(s, QLocale::ShortFormat);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, "yyyy-MM-dd HH:mm:ss");
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    return dt;
}

} // namespace

// Each stored row goes to the ROI set first, which decides whether the slot is accepted; only then
// are its display and measuring settings copied into the stream and freeze data. Without camera
// options, an ROI set or a query result, nothing is loaded.
void CCameraDataInfo::DBLoadROIInfo() {
    DebugTrace("[ %d ] [ %s ] DataBase Load ROI Information.", m_nScreenIdx, "CCameraDataInfo::DBLoadROIInfo");
    if (!m_pOption || !m_pROISet)
        return;
    // The object's own database is used when one is set, otherwise the shared instance; the alarm
    // loaders choose the same way.
    CDBManager& db = m_pDB ? *m_pDB : CDBManager::GetInstance();
    auto q = db.SelectQuery({"SELECT * FROM ROI_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? ORDER BY ROI_INDEX ASC",
                             {m_pOption->m_strGroupID.toStdString(), m_pOption->m_strCameraID.toStdString()}});
    if (!q)
        return;
    // The query result already stands on its first row, so the loop tests HasRow before it calls
    // Next; an empty result skips the body.
    for (bool row = q->HasRow(); row; row = q->Next()) {
        _stored_roi_info_ info;
        info.m_nSlot = q->GetFieldInt("ROI_INDEX");
        // A stored index outside the table is skipped; a taken slot is refused by the add.
        if (info.m_nSlot < 0 || info.m_nSlot >= kRoiCount)
            continue;
        info.m_nType = q->GetFieldInt("ROI_TYPE");
        info.m_strName = q->GetField("ROI_NAME");
        // The column is read as a signed number and the cast keeps its bits: a stored -1 becomes
        // 0xFFFFFFFF.
        info.m_nColor = std::uint32_t(q->GetFieldInt("ROI_COLOR"));
        info.m_pt1 = {q->GetFieldInt("LEFT"), q->GetFieldInt("TOP")};
        info.m_pt2 = {q->GetFieldInt("RIGHT"), q->GetFieldInt("BOTTOM")};
        info.m_points = ParsePolygon(q->GetField("POLYGON_POINT"), kRoiMaxPoints);
        const int slot = m_pROISet->AddStoredROI(info);
        if (slot < 0)
            continue;
        // Taken anew for each row and only after AddStoredROI has returned, so this function
        // doesn't hold the frame lock during the add or while it moves to the next row.
        std::unique_lock lock(FrameLock());
        // Both copies get the same settings, so the ROI has them in the live and the frozen data
        // alike.
        for (_roi_stats_info_* roi : {&m_pStreamData->m_roi[slot], &m_pFreezeData->m_roi[slot]}) {
            roi->ROI_SHOW_MINMAX = q->GetFieldInt("ROI_SHOW_MINMAX");
            roi->ROI_SHOW_MINMAX_TEMP = q->GetFieldInt("ROI_SHOW_MINMAX_TEMP");
            roi->ROI_SHOW_NAME = q->GetFieldInt("ROI_SHOW_NAME");
            // Reduced to 0 or 1, unlike the three display settings above, which keep the stored
            // number.
            roi->ROI_LOCAL_PARAM = q->GetFieldInt("ROI_LOCAL_PARAM") != 0 ? 1 : 0;
            roi->ROI_EMISSIVITY = float(DbTextToReal(q->GetField("ROI_EMISSIVITY")));
            roi->ROI_ATM_TEMP = float(DbTextToReal(q->GetField("ROI_ATM_TEMP")));
            roi->ROI_ATM_TRANS = float(DbTextToReal(q->GetField("ROI_ATM_TRANS")));
            roi->ROI_ZERO_OFFSET = float(DbTextToReal(q->GetField("ROI_ZERO_OFFSET")));
        }
    }
}

// Turns each schedule row of this camera into a shared record, appends it to m_alarms and then
// loads its ROI conditions.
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
    // Counts rows from 0 and becomes the record's m_nPos. It equals the index in m_alarms only if
    // that list is empty on entry, since rows are appended.
    int rowNo = 0;
    for (bool row = q->HasRow(); row; row = q->Next(), ++rowNo) {
        auto a = std::make_shared<_alarm_schedule_info_>(m_nScreenIdx, q->GetFieldInt("ALARM_IDX"), rowNo);
        auto flag = [&](const char* c) { return q->GetFieldInt(c) != 0 ? 1 : 0; };
        a->m_strAlarmID = q->GetField("ALARM_ID");
        a->m_strGroupID = q->GetField("GROUP_ID");
        a->m_strCameraID = q->GetField("CAMERA_ID");
        a->m_bEnable = flag("ALARM_ENABLE");
        a->m_strAlias = q->GetField("ALARM_ALIAS");
        a->m_bDisplayAlarmInfo = flag("ALARM_DISPLAY_ALARMINFO");
        a->m_strROICombination = q->GetField("ALARM_ROI_COMBAINATION");
        a->m_nThresholdTime = q->GetFieldInt("THRESHOLD_TIME");
        a->m_nDelayTime = q->GetFieldInt("DELAY_TIME");
        a->m_nIntervalTime = q->GetFieldInt("INTERVAL_TIME");
        a->m_nScheduleType = q->GetFieldInt("SCHEDULE_TYPE");
        // Dates and patterns are read for schedule type 1 only; with other types the dates stay
        // invalid and the alarm can't expire here.
        if (a->m_nScheduleType == 1) {
            a->m_dtStart = ParseDateTime(q->GetField("DATE_TIME_S"));
            a->m_dtEnd = ParseDateTime(q->GetField("DATE_TIME_E"));
            const QDateTime now = QDateTime::currentDateTime();
            // msecsTo(now) is now minus end, so an alarm counts as expired from half a second
            // before its end. With an end of 12:00:00.000, a load at 11:59:59.600 gives -400 and
            // expires it, while one at 11:59:59.400 gives -600 and doesn't. An invalid end never
            // expires it.
            if (a->m_dtEnd.isValid() && a->m_dtEnd.msecsTo(now) >= -500) {
                a->m_bExpired = true;
                // Overrides the enable flag read above, in the loaded record only.
                a->m_bEnable = 0;
            }
            a->m_nPatternType = q->GetFieldInt("PATTERN_TYPE");
            if (a->m_nPatternType != 0) {
                // The pattern columns are completed with today's date and zero seconds: "08:30"
                // loaded on 5 March 2026 becomes "2026-03-05 08:30:00". The date is that of the
                // load and doesn't move on by itself.
                const QDate today = QDate::currentDate();
                for (auto [col, out] :
                     {std::pair{"PATTERN_TIME1", &a->m_dtPattern1}, std::pair{"PATTERN_TIME2", &a->m_dtPattern2}})
                    *out = ParseDateTime(FormatString("%.4d-%.2d-%.2d %s:00", today.year(), today.month(), today.day(),
                                                      q->GetField(col).c_str()));
            }
        }
        a->m_nDayOfWeek = q->GetFieldInt("DAYOFWEEK");
        a->m_bNameEmphasis = flag("ROI_NAME_EMPHASIS");
        a->m_emphasisColor = std::uint32_t(q->GetFieldInt("EMPHASIS_COLOR"));
        a->m_bFillROI = flag("FILL_ROI");
        a->m_fFillAlpha = float(DbTextToReal(q->GetField("FILL_ALPHA")));
        a->m_nLineWidth = q->GetFieldInt("LINE_WIDTH");
        a->m_bSound = flag("OUTPUT_SOUND_ENABLE");
        a->m_strSoundPath = q->GetField("OUTPUT_SOUND_FILE_PATH");
        a->m_bDigital1 = flag("OUTPUT_DIGITAL_1");
        a->m_bDigital2 = flag("OUTPUT_DIGITAL_2");
        a->m_bRecording = flag("OUTPUT_RECORDING_ENABLE");
        a->m_bCSV = flag("OUTPUT_CSV_ENABLE");
        a->m_bROICSV = flag("OUTPUT_ROI_CSV_ENABLE");
        a->m_bImage = flag("OUTPUT_IMG_ENABLE");
        a->m_bStatROICSV = flag("OUTPUT_STAT_ROI_CSV_ENABLE");
        m_alarms.push_back(a);
        // Passes on the alarm's index together with its row number; the two are separate values,
        // as the index comes from the ALARM_IDX column.
        m_pStreamData->UseIdx(m_nScreenIdx, a->m_nAlarmIdx, rowNo);
        DBLoadAlarmROICondition(*a);
    }
}

// Finds the conditions by the alarm's ID alone, so m_strAlarmID must be filled in before the call.
// The query sets no order, so the list follows whatever order the database returns.
void CCameraDataInfo::DBLoadAlarmROICondition(_alarm_schedule_info_& alarm) {
    CDBManager& db = m_pDB ? *m_pDB : CDBManager::GetInstance();
    auto q = db.SelectQuery({"SELECT * FROM ALARM_ROI_CONDITION WHERE ALARM_ID = ?", {alarm.m_strAlarmID}});
    if (!q)
        return;
    for (bool row = q->HasRow(); row; row = q->Next()) {
        auto c = std::make_shared<_alarm_roi_condition_>();
        c->m_strConditionID = q->GetField("CONDITION_ID");
        c->m_strAlarmID = q->GetField("ALARM_ID");
        c->m_nROIIndex = q->GetFieldInt("ROI_INDEX");
        c->m_strROIName = q->GetField("ROI_NAME");
        c->m_nTarget = q->GetFieldInt("TARGET");
        c->m_nType = q->GetFieldInt("TYPE");
        c->m_fTemperature = float(DbTextToReal(q->GetField("TEMPERATURE")));
        c->m_fTempStart = float(DbTextToReal(q->GetField("TEMP_START")));
        c->m_fTempEnd = float(DbTextToReal(q->GetField("TEMP_END")));
        c->m_bLinked = true;
        // A condition whose index lies outside the table is still kept, with m_pROI left null, so
        // test the pointer before use. Otherwise it points into the stream data's own array, not
        // the freeze copy, and is valid only as long as that data lives.
        if (c->m_nROIIndex >= 0 && c->m_nROIIndex < kRoiCount)
            c->m_pROI = &m_pStreamData->m_roi[c->m_nROIIndex];
        alarm.m_conditions.push_back(std::move(c));
    }
}

// Compares whole strings exactly, including case, against the alarms loaded so far; an empty alias
// matches an alarm that has none.
bool CCameraDataInfo::IsAlarmAliasExist(const std::string& alias) const {
    for (const auto& a : m_alarms)
        if (a->m_strAlias == alias)
            return true;
    return false;
}
