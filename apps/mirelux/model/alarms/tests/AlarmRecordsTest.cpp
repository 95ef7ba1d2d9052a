// Alarm records: the condition test, the combination, the index mask and the summary texts.
#include "model/alarms/AlarmScheduleInfo.h"

#include "model/camdata/ImageDataInfo.h"
#include "platform/sys/DebugOutput.h"
#include "framework/util/UtilManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Checks the alarm record types on their own, without manager or threads. A condition compares one
// ROI statistic with its bounds, and the combination text joins up to four such results into one
// answer. Further tests cover how alarm indices are taken from a bit mask, what a working copy
// takes over from a live record, and the texts shown for days, times and ranges. Trace output is
// caught through a process-wide sink, so lines from other threads can turn up in it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Types 0 and 1 use bound, types 2 and 3 use start and end. The fields a type does not use are 0
// in the table.
struct ConditionCase {
    std::uint32_t type;
    float bound, start, end, value;
    bool expected;
};

TEST(AlarmCondition, TypesWithInclusiveBoundsAndNaN) {
    // Type 0 is at or above the bound, 1 at or below, 2 inside the range and 3 outside it. Both
    // ends belong to types 2 and 3 alike, so 10 and 20 hold for either. NaN is false for type 3
    // too, so "outside" cannot be written as the negation of "inside". Type 4 is unknown and
    // false.
    const ConditionCase cases[] = {
        {0, 60, 0, 0, 60, true},     {0, 60, 0, 0, 59.99f, false}, {0, 60, 0, 0, kNaN, false},
        {1, 20, 0, 0, 20, true},     {1, 20, 0, 0, 20.01f, false}, {1, 20, 0, 0, kNaN, false},
        {2, 0, 10, 20, 10, true},    {2, 0, 10, 20, 20, true},     {2, 0, 10, 20, 9.99f, false},
        {2, 0, 10, 20, kNaN, false}, {3, 0, 10, 20, 10, true},     {3, 0, 10, 20, 20, true},
        {3, 0, 10, 20, 15, false},   {3, 0, 10, 20, kNaN, false},  {4, 0, 10, 20, 15, false},
    };
    _roi_stats_info_ roi;
    // A slot that is not in use makes every condition on it false, whatever its values.
    roi.m_bUsed = 1;
    for (const ConditionCase& c : cases) {
        _alarm_roi_condition_ cond;
        cond.TYPE = c.type;
        cond.TEMPERATURE = c.bound;
        cond.TEMP_START = c.start;
        cond.TEMP_END = c.end;
        // Target 2 reads m_fMax, the field the loop fills with the tested value.
        cond.TARGET = 2;
        cond.m_pROIInfo = &roi;
        roi.m_fMax = c.value;
        EXPECT_EQ(CheckROICondition(cond), c.expected) << "type " << c.type << " value " << c.value;
    }
}

TEST(AlarmCondition, TargetPicksTheStatisticAndAMissingRoiIsFalse) {
    _roi_stats_info_ roi;
    roi.m_bUsed = 1;
    roi.m_fAvg = 30;
    roi.m_fMin = 10;
    roi.m_fMax = 50;
    _alarm_roi_condition_ cond;
    cond.TYPE = 0;
    cond.TEMPERATURE = 30;
    cond.m_pROIInfo = &roi;
    // Against "at least 30" the average 30 holds, the minimum 10 does not and the maximum 50 does.
    // Target 7 is unknown and counts as 0, which fails.
    const std::pair<std::uint32_t, bool> targets[] = {{0, true}, {1, false}, {2, true}, {7, false}};
    for (auto [target, expected] : targets) {
        cond.TARGET = target;
        EXPECT_EQ(CheckROICondition(cond), expected) << target;
    }
    // Below 0 with an unknown target (t = 0) would hold; without a ROI record nothing holds.
    cond.TYPE = 1;
    cond.TEMPERATURE = 5;
    cond.TARGET = 7;
    EXPECT_TRUE(CheckROICondition(cond));
    // Nor in a slot whose ROI a reconnect has emptied and not yet brought back.
    roi.Reset();
    EXPECT_FALSE(CheckROICondition(cond));
    cond.m_pROIInfo = nullptr;
    EXPECT_FALSE(CheckROICondition(cond));
}

// The operators have no precedence. For "[C1] | [C2] & [C3]" with only C1 true, the result is (1
// or 0) and 0 = false, where the usual precedence would give true. A malformed text is false as a
// whole, even if its valid part holds.
TEST(AlarmCombination, LeftToRightUnknownTokensAndTrailingOperators) {
    struct Case {
        const char* text;
        bool c1, c2, c3;
        bool expected;
    };
    const Case cases[] = {
        {"[C1]", true, false, false, true},
        {"[C3]", true, false, false, true}, // one token: the first condition
        {"[C3]", false, false, true, false},
        {"[C1] & [C2] | [C3]", false, true, true, true},   // (C1 and C2) or C3
        {"[C1] | [C2] & [C3]", true, false, false, false}, // (C1 or C2) and C3
        {"[C1] | [C2] & [C3]", true, false, true, true},
        {"[C1] & [C4]", true, true, true, false},   // no fourth condition
        {"[C1] | [X9]", false, true, false, false}, // unknown token
        {"[C1] & [C2] |", true, true, true, false}, // trailing operator
        {"[C1] &", true, true, true, false},
        {"", true, true, true, false},
    };
    for (const Case& c : cases) {
        // The fourth result is false, which is what a token for a condition that does not exist
        // reads.
        const bool results[kAlarmMaxConditions] = {c.c1, c.c2, c.c3, false};
        EXPECT_EQ(CombineConditions(ParseCombination(c.text), results), c.expected) << c.text;
    }
    // The text is split at the blanks, and the tokens keep their brackets.
    EXPECT_EQ(ParseCombination("[C1] & [C2]"), (std::vector<std::string>{"[C1]", "&", "[C2]"}));
}

// The sink holds a pointer to this object, so the destructor has to clear it before the members
// go. Any thread may write a trace line, hence the lock, and the text is copied because the view
// belongs to the caller.
struct TraceCapture {
    TraceCapture() {
        platform::SetDebugOutputSinkForTesting([this](std::string_view line) {
            std::lock_guard lock(m);
            lines.emplace_back(line);
        });
    }
    ~TraceCapture() { platform::SetDebugOutputSinkForTesting({}); }
    std::mutex m;
    std::vector<std::string> lines;
};

TEST(AlarmIndexMask, GetIdxTakesTheLowestFreeBitAndTraces) {
    TraceCapture trace;
    _image_data_info_ rec;
    // Bits 0, 1 and 3 are taken, so 2 is the lowest free one and the mask becomes 0b1111.
    rec.m_dwAlarmIdxMask = 0b1011;
    EXPECT_EQ(rec.GetIdx(0, 4), 2);
    // All ten bits are taken: GetIdx returns -1 and leaves the mask as it was.
    rec.m_dwAlarmIdxMask = 0x3FF;
    EXPECT_EQ(rec.GetIdx(0, 10), -1);
    EXPECT_EQ(rec.m_dwAlarmIdxMask.load(), 0x3FF);
    rec.ReleaseIdx(0, 12, 0); // outside 0-9: no change
    EXPECT_EQ(rec.m_dwAlarmIdxMask.load(), 0x3FF);
    // Only the index lines: a record an earlier test left to another thread may trace its release here.
    std::vector<std::string> index;
    {
        // Other threads may still be adding lines while these are read.
        std::lock_guard lock(trace.m);
        for (const std::string& line : trace.lines)
            if (line.find("AlarmIndex") != std::string::npos)
                index.push_back(line);
    }
    // Two GetIdx calls and one ReleaseIdx, which traces even though it changes nothing.
    ASSERT_GE(index.size(), 3u);
    EXPECT_NE(index[0].find("[ 0 ] AlmSked I[2], S[4] - AlarmIndex GetIdx. Mask[00000.01011 -> 00000.01111]"),
              std::string::npos)
        << index[0];
    EXPECT_NE(index[1].find("AlarmIndex GetIdx. Mask[11111.11111 -> 11111.11111]"), std::string::npos);
}

TEST(AlarmRecord, DefaultsCopyAndWorkingCopies) {
    _alarm_schedule_info_ live(0, 3, 1);
    EXPECT_EQ(live.SCHEDULE_TYPE, 2u);
    EXPECT_EQ(live.LINE_WIDTH, 6u);
    EXPECT_EQ(live.EMPHASIS_COLOR, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(live.FILL_ALPHA, 0.5f);
    EXPECT_TRUE(live.m_hEvtExit && live.m_hEvtDone);
    EXPECT_TRUE(live.DATE_TIME_S.isValid());

    TraceCapture trace;
    {
        // Index -1 makes a working copy: it is marked temporary and gets no thread events.
        _alarm_schedule_info_ copy(0, -1, 0);
        EXPECT_EQ(copy.m_bTemporary, 1);
        EXPECT_FALSE(copy.m_hEvtExit);
        // The copy starts with one condition more than the live record has, so CopyFrom must
        // replace the list and not add to it.
        for (int i = 0; i < 4; ++i)
            copy.m_vecCondition.push_back(NewAlarmROICondition());
        for (int i = 0; i < 3; ++i) {
            auto c = NewAlarmROICondition();
            c->ROI_INDEX = i + 5;
            live.m_vecCondition.push_back(c);
        }
        live.ALARM_ALIAS = "Kiln";
        live.m_bRunCSV = 1;
        copy.CopyFrom(live);
        EXPECT_EQ(copy.m_vecCondition.size(), 3u);
        // The conditions are copied as objects of their own, so editing the copy leaves the
        // running alarm alone.
        EXPECT_NE(copy.m_vecCondition[0].get(), live.m_vecCondition[0].get());
        EXPECT_TRUE(copy.HasROI(7));
        EXPECT_FALSE(copy.HasROI(8));
        EXPECT_EQ(copy.ALARM_ALIAS, "Kiln");
        // The copy takes over index 3 from the live record and still stays temporary.
        EXPECT_EQ(copy.ALARM_IDX, 3);
        EXPECT_EQ(copy.m_bRunCSV, 0); // run-time state stays
        EXPECT_EQ(copy.m_bTemporary, 1);
    }
    // The copy's destructor has run at the end of the block, so a trace from there would be
    // caught. The live record is declared before the capture and outlives it.
    EXPECT_TRUE(trace.lines.empty()); // a working copy goes without a trace
}

TEST(AlarmRecord, SummaryTexts) {
    _alarm_schedule_info_ a(0, 0, 0);
    // The day names come from the language table, so the expected texts fit whichever language is
    // loaded.
    const QString sun = CUtilManager::GetInstance().LoadLangString(50290);
    const QString mon = CUtilManager::GetInstance().LoadLangString(50291);
    const QString tue = CUtilManager::GetInstance().LoadLangString(50292);
    a.DAYOFWEEK = 0;
    EXPECT_EQ(a.GetDayOfWeekText(), QString());
    a.DAYOFWEEK = 2;
    EXPECT_EQ(a.GetDayOfWeekText(), " " + mon);
    // Bit 0 is Sunday, so 1 | 4 is Sunday and Tuesday. The names after Sunday carry a leading
    // blank of their own, which gives two blanks after the comma here and one before a lone
    // Monday.
    a.DAYOFWEEK = 1 | 4;
    EXPECT_EQ(a.GetDayOfWeekText(), sun + ",  " + tue);
    a.DAYOFWEEK = 127;
    EXPECT_EQ(a.GetDayOfWeekText().count(","), 6);
    // Pattern 2 is the time outside the two, so the text is open at both ends.
    a.PATTERN_TYPE = 2;
    a.PATTERN_TIME1 = QDateTime(QDate(2024, 1, 1), QTime(8, 0));
    a.PATTERN_TIME2 = QDateTime(QDate(2024, 1, 1), QTime(17, 5));
    EXPECT_EQ(a.GetPatternTimeText(), "~ 08:00 or 17:05 ~");
    a.DATE_TIME_S = QDateTime(QDate(2024, 1, 5), QTime(14, 30));
    a.DATE_TIME_E = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
    EXPECT_EQ(a.GetDateRangeText(), "2024/01/05 14:30 ~ 2024/02/01 00:00");
    _alarm_roi_condition_ c;
    c.TYPE = 3;
    c.TEMP_START = -1.5f;
    c.TEMP_END = 20;
    EXPECT_EQ(c.GetRangeText(), "~ -1.50 or 20.00 ~");
    // An unknown type gives an empty text, just as an empty day mask does.
    c.TYPE = 9;
    EXPECT_EQ(c.GetRangeText(), QString());
}

} // namespace
