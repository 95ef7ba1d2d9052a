/*
 * Holds the data side of an alarm: the tests of its ROI conditions, the combination of their
 * results, and the texts that describe the settings. A pass takes each condition's true or false
 * from the ROI statistics, splits the combination text into tokens and folds the results from left
 * to right. The record also carries the mailbox of its evaluation thread, a command value plus
 * events that wake the thread. Working copies have no events and therefore no thread, and CopyFrom
 * moves settings between them and running alarms.
 */
#include "model/alarms/AlarmScheduleInfo.h"

#include "model/camdata/ImageDataInfo.h"
#include "common/DebugTrace.h"
#include "framework/util/UtilManager.h"

#include <cmath>

// Writes the highest bit first, so alarm 0 is the rightmost digit. Alarms 0, 1 and 3 make mask 11,
// which reads "00000.01011". Bits above 9 are not shown.
std::string AlarmMaskText(std::uint32_t mask) {
    std::string s;
    for (int b = 9; b >= 0; --b) {
        s += (mask >> b) & 1 ? '1' : '0';
        if (b == 5)
            s += '.';
    }
    return s;
}

QDateTime AlarmZeroDateTime() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

static QString Lang(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

// "%.2f" with a dot whatever the locale.
static QString Fixed2(float v) {
    return QString::number(double(v), 'f', 2);
}

// ---------------------------------------------------------------- conditions

std::shared_ptr<_alarm_roi_condition_> NewAlarmROICondition() {
    return std::make_shared<_alarm_roi_condition_>();
}

QString _alarm_roi_condition_::GetTargetText() const {
    switch (TARGET) {
    case 0: return Lang(50278);
    case 1: return Lang(50243);
    case 2: return Lang(50242);
    default: return {};
    }
}

// The four type names have consecutive string ids, 50279 to 50282, so TYPE is the offset. TYPE is
// unsigned, so the one upper check covers every bad value.
QString _alarm_roi_condition_::GetTypeText() const {
    return TYPE <= 3 ? Lang(50279 + TYPE) : QString();
}

QString _alarm_roi_condition_::GetRangeText() const {
    switch (TYPE) {
    case 0: return Fixed2(TEMPERATURE) + " <=";
    case 1: return Fixed2(TEMPERATURE) + " >=";
    case 2: return Fixed2(TEMP_START) + " ~ " + Fixed2(TEMP_END);
    case 3: return "~ " + Fixed2(TEMP_START) + " or " + Fixed2(TEMP_END) + " ~";
    default: return {};
    }
}

// A result of 0 can be a real temperature or the fallback, so a caller that must tell them apart
// has to check the ROI record first, as CheckROICondition does.
float ConditionValue(const _alarm_roi_condition_& cond) {
    const _roi_stats_info_* roi = cond.m_pROIInfo;
    if (!roi)
        return 0.0f;
    switch (cond.TARGET) {
    case 0: return roi->m_fAvg;
    case 1: return roi->m_fMin;
    case 2: return roi->m_fMax;
    default: return 0.0f;
    }
}

bool CheckROICondition(const _alarm_roi_condition_& cond) {
    // A slot without its ROI (a reconnect has emptied the records and not yet rebuilt the stored
    // ROIs) holds no statistics to compare.
    if (!cond.m_pROIInfo || !cond.m_pROIInfo->m_bUsed)
        return false;
    const float t = ConditionValue(cond);
    // Every comparison with NaN is false, so a NaN value fails every type.
    switch (cond.TYPE) {
    // Limits are inclusive in all four types. With limits 20 and 30, a value of exactly 30
    // satisfies both between and outside.
    case 0: return t >= cond.TEMPERATURE;
    case 1: return t <= cond.TEMPERATURE;
    case 2: return cond.TEMP_START <= t && t <= cond.TEMP_END;
    case 3: return t <= cond.TEMP_START || t >= cond.TEMP_END;
    default: return false;
    }
}

// Splits by position, not by searching: four characters for a condition, one for an operator, and
// one skipped separator after each. "[C1] & [C2]" gives "[C1]", "&", "[C2]". Nothing is validated
// here; a malformed text gives odd tokens that CombineConditions turns into false.
std::vector<std::string> ParseCombination(const std::string& text) {
    std::vector<std::string> tokens;
    std::string rest = text;
    bool condition = true;
    while (!rest.empty()) {
        if (condition) {
            tokens.push_back(rest.substr(0, 4));
            // The last condition has no separator after it, so the count is limited to what is
            // left. This also guarantees that a short rest is used up and the loop ends.
            rest.erase(0, rest.size() == 4 ? 4 : std::min<std::size_t>(5, rest.size()));
        } else {
            tokens.push_back(rest.substr(0, 1));
            rest.erase(0, std::min<std::size_t>(2, rest.size()));
        }
        condition = !condition;
    }
    return tokens;
}

// The digit is turned into a zero-based slot of the results array, so "[C3]" gives 2. The match is
// exact: "[c3]" or "[C5]" gives -1.
int GetConditionIndex(const std::string& token) {
    if (token.size() == 4 && token[0] == '[' && token[1] == 'C' && token[3] == ']' && token[2] >= '1' &&
        token[2] <= '4')
        return token[2] - '1';
    return -1;
}

bool CombineConditions(const std::vector<std::string>& tokens, const bool (&results)[kAlarmMaxConditions]) {
    if (tokens.empty())
        return false;
    // The token itself is not read in this case; the result comes from slot 0 whatever the token
    // says.
    if (tokens.size() == 1)
        return results[0];
    if (tokens.size() % 2 == 0)
        return false; // an operator without a condition after it
    // Reads one result and clears ok for an unknown token. Once cleared, ok stays false, so a
    // single bad token makes the whole combination false.
    auto slot = [&](const std::string& token, bool& ok) {
        const int i = GetConditionIndex(token);
        ok = ok && i >= 0;
        return i >= 0 && results[i];
    };
    bool ok = true;
    bool result = slot(tokens[0], ok);
    for (std::size_t i = 1; i + 1 < tokens.size(); i += 2) {
        // The operand is looked up before the operator is applied. Inside the && or || it could be
        // skipped by short-circuiting, and a bad token would go unnoticed.
        const bool value = slot(tokens[i + 1], ok);
        // Anything other than "&" counts as or. With results true, false, false, "[C1] | [C2] &
        // [C3]" is (true or false) and false, so false, where usual precedence would give true.
        result = tokens[i] == "&" ? (result && value) : (result || value);
    }
    return ok && result;
}

// ---------------------------------------------------------------- alarm record

_alarm_schedule_info_::_alarm_schedule_info_(int screenIdx, int alarmIdx, int seq)
    : m_nScreenIdx(std::uint32_t(screenIdx)), ALARM_IDX(alarmIdx), m_nSeq(std::uint32_t(seq)) {
    DATE_TIME_S = DATE_TIME_E = PATTERN_TIME1 = PATTERN_TIME2 = AlarmZeroDateTime();
    // Index -1 marks a working copy. It returns without events, and the manager's StartThread and
    // EndThreads skip records that have none.
    if (alarmIdx == -1) {
        m_bTemporary = 1;
        return;
    }
    using platform::Event;
    // Manual reset keeps an event set until it is reset. The thread relies on this to clear START
    // and STOP together, and DONE stays set for everyone who waits for the same thread.
    m_hEvtExit = std::make_unique<Event>(Event::Reset::Manual);
    m_hEvtStart = std::make_unique<Event>(Event::Reset::Manual);
    m_hEvtStop = std::make_unique<Event>(Event::Reset::Manual);
    m_hEvtDone = std::make_unique<Event>(Event::Reset::Manual);
}

// No sound call here: the record may go on any thread, and the screen stops the sounds it plays.
_alarm_schedule_info_::~_alarm_schedule_info_() {
    if (!m_bTemporary)
        DebugTrace("[ %d ] AlmSked I[%d], S[%d] - AlmSked Struct Release.", int(m_nScreenIdx), ALARM_IDX,
                   int(m_nSeq.load()));
}

void _alarm_schedule_info_::RequestStart() {
    // The command is stored before the event is set, so a thread woken by the event finds it. A
    // later request overwrites an earlier one that has not been taken.
    m_nCommand = kCmdStart;
    if (m_hEvtStart)
        m_hEvtStart->set();
}

void _alarm_schedule_info_::RequestStop(bool resetStates) {
    m_nCommand = resetStates ? kCmdStopReset : kCmdStop;
    if (m_hEvtStop)
        m_hEvtStop->set();
}

// Copies the configuration, identity, enable state, expiry and disk-full mark. Events, pending
// command, timers and run flags stay with the target, so a running alarm can take over edited
// settings without losing its state.
void _alarm_schedule_info_::CopyFrom(const _alarm_schedule_info_& src) {
    // Without this check, clearing the conditions below would empty the source as well.
    if (&src == this)
        return;
    // Conditions are cloned, so editing the copy does not change the source. The clones still
    // point to the same ROI records.
    m_vecCondition.clear();
    for (const auto& c : src.m_vecCondition)
        if (c)
            m_vecCondition.push_back(std::make_shared<_alarm_roi_condition_>(*c));
    m_nScreenIdx = src.m_nScreenIdx;
    ALARM_ID = src.ALARM_ID;
    GROUP_ID = src.GROUP_ID;
    CAMERA_ID = src.CAMERA_ID;
    ALARM_DISPLAY_ALARMINFO = src.ALARM_DISPLAY_ALARMINFO;
    ALARM_ROI_COMBAINATION = src.ALARM_ROI_COMBAINATION;
    ALARM_ALIAS = src.ALARM_ALIAS;
    ALARM_IDX = src.ALARM_IDX;
    m_nSeq = src.m_nSeq.load();
    ALARM_ENABLE = src.ALARM_ENABLE.load();
    m_bExpired = src.m_bExpired.load();
    THRESHOLD_TIME = src.THRESHOLD_TIME;
    DELAY_TIME = src.DELAY_TIME;
    INTERVAL_TIME = src.INTERVAL_TIME;
    SCHEDULE_TYPE = src.SCHEDULE_TYPE;
    DATE_TIME_S = src.DATE_TIME_S;
    DATE_TIME_E = src.DATE_TIME_E;
    PATTERN_TYPE = src.PATTERN_TYPE;
    PATTERN_TIME1 = src.PATTERN_TIME1;
    PATTERN_TIME2 = src.PATTERN_TIME2;
    DAYOFWEEK = src.DAYOFWEEK;
    ROI_NAME_EMPHASIS = src.ROI_NAME_EMPHASIS;
    EMPHASIS_COLOR = src.EMPHASIS_COLOR;
    FILL_ROI = src.FILL_ROI;
    FILL_ALPHA = src.FILL_ALPHA;
    LINE_WIDTH = src.LINE_WIDTH;
    OUTPUT_SOUND_ENABLE = src.OUTPUT_SOUND_ENABLE;
    OUTPUT_SOUND_FILE_PATH = src.OUTPUT_SOUND_FILE_PATH;
    OUTPUT_DIGITAL_1 = src.OUTPUT_DIGITAL_1;
    OUTPUT_DIGITAL_2 = src.OUTPUT_DIGITAL_2;
    OUTPUT_RECORDING_ENABLE = src.OUTPUT_RECORDING_ENABLE;
    OUTPUT_CSV_ENABLE = src.OUTPUT_CSV_ENABLE;
    OUTPUT_ROI_CSV_ENABLE = src.OUTPUT_ROI_CSV_ENABLE;
    OUTPUT_IMG_ENABLE = src.OUTPUT_IMG_ENABLE;
    OUTPUT_STAT_ROI_CSV_ENABLE = src.OUTPUT_STAT_ROI_CSV_ENABLE;
    m_bDiskFullNotified = src.m_bDiskFullNotified.load();
}

bool _alarm_schedule_info_::HasROI(int roiIdx) const {
    for (const auto& c : m_vecCondition)
        if (c && c->ROI_INDEX == roiIdx)
            return true;
    return false;
}

// Looks at outputs only; an alarm that is on or in its on-delay without a running output gives
// false.
bool _alarm_schedule_info_::AnyActionRuns() const {
    return m_bSoundPlay || m_bRunCSV || m_bRunROICSV || m_bRunStatROICSV || m_bRunImage || m_bRunRecord ||
           m_bRunDigital1 || m_bRunDigital2;
}

QString _alarm_schedule_info_::GetScheduleTypeText() const {
    switch (SCHEDULE_TYPE) {
    case 0: return Lang(50285);
    case 1: return Lang(50272);
    default: return {};
    }
}

QString _alarm_schedule_info_::GetDateRangeText() const {
    const QString f = QStringLiteral("yyyy/MM/dd HH:mm");
    return DATE_TIME_S.toString(f) + " ~ " + DATE_TIME_E.toString(f);
}

// Joins the names of the set days, Sunday first. The first name gets a leading space unless it is
// Sunday: DAYOFWEEK 6 gives a space, the name of day 1, a comma with two spaces, and the name of
// day 2. No days give an empty text.
QString _alarm_schedule_info_::GetDayOfWeekText() const {
    QString text;
    bool first = true;
    for (unsigned day = 0; day < 7; ++day) {
        if (!(DAYOFWEEK & (1u << day)))
            continue;
        const QString name = Lang(50290 + day);
        if (first)
            text = day == 0 ? name : " " + name;
        else
            text += ",  " + name;
        first = false;
    }
    return text;
}

QString _alarm_schedule_info_::GetPatternTypeText() const {
    switch (PATTERN_TYPE) {
    case 0: return Lang(50297);
    case 1: return Lang(50281);
    case 2: return Lang(50282);
    default: return {};
    }
}

QString _alarm_schedule_info_::GetPatternTimeText() const {
    const QString t1 = PATTERN_TIME1.toString("HH:mm");
    const QString t2 = PATTERN_TIME2.toString("HH:mm");
    switch (PATTERN_TYPE) {
    case 1: return t1 + " ~ " + t2;
    case 2: return "~ " + t1 + " or " + t2 + " ~";
    default: return {};
    }
}
