// An alarm of a camera screen: its stored configuration, its ROI conditions and the run-time state
// of its evaluation thread.
#pragma once

#include "platform/sys/Event.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

struct _roi_stats_info_;

inline constexpr int kAlarmMaxCount = 10;
inline constexpr int kAlarmMaxConditions = 4;

// 1 << idx for an alarm index 0-9, 0 for any other.
[[nodiscard]] constexpr std::uint32_t AlarmIdxToMask(int idx) {
    return idx >= 0 && idx < kAlarmMaxCount ? 1u << idx : 0u;
}
// A mask in binary digits, ten of them, split as "%s.%s" after the fifth: "00000.01011".
[[nodiscard]] std::string AlarmMaskText(std::uint32_t mask);

struct _alarm_roi_condition_ {
    std::string CONDITION_ID;
    std::string ALARM_ID;
    int ROI_INDEX = 0;
    std::string ROI_NAME;
    std::uint32_t TARGET = 0; // 0 mean, 1 minimum, 2 maximum
    std::uint32_t TYPE = 0;   // 0 above, 1 below, 2 between, 3 outside
    float TEMPERATURE = 0;
    float TEMP_START = 0;
    float TEMP_END = 0;
    std::uint8_t m_bValid = 1;
    std::uint8_t m_bInCombination = 0;
    // The watched ROI record; null when ROI_INDEX names no slot (the condition is then false).
    _roi_stats_info_* m_pROIInfo = nullptr;

    [[nodiscard]] QString GetTargetText() const;
    [[nodiscard]] QString GetTypeText() const;
    [[nodiscard]] QString GetRangeText() const;
};

[[nodiscard]] std::shared_ptr<_alarm_roi_condition_> NewAlarmROICondition();

// The result of one condition on its ROI's latest statistics; false without a ROI record.
[[nodiscard]] bool CheckROICondition(const _alarm_roi_condition_& cond);
// The value a condition tests: the ROI statistic TARGET names (0 for an unknown TARGET).
[[nodiscard]] float ConditionValue(const _alarm_roi_condition_& cond);
// The tokens of a combination text, conditions and operators alternating.
[[nodiscard]] std::vector<std::string> ParseCombination(const std::string& text);
// "[C1]" 0 ... "[C4]" 3; any other token -1 (it names no condition).
[[nodiscard]] int GetConditionIndex(const std::string& token);
// Combines the four condition results by the tokens, left to right without precedence. One token
// gives the first result; an unknown token, a missing operand or a trailing operator gives false.
[[nodiscard]] bool CombineConditions(const std::vector<std::string>& tokens,
                                     const bool (&results)[kAlarmMaxConditions]);

struct _alarm_schedule_info_ {
    _alarm_schedule_info_(int screenIdx, int alarmIdx, int seq);
    ~_alarm_schedule_info_();
    _alarm_schedule_info_(const _alarm_schedule_info_&) = delete;
    _alarm_schedule_info_& operator=(const _alarm_schedule_info_&) = delete;

    std::uint32_t m_nScreenIdx;
    std::uint32_t ALARM_DISPLAY_ALARMINFO = 1;
    std::uint8_t m_bTemporary = 0;
    std::atomic<std::uint8_t> m_bExpired{0};
    // Null on a working copy (alarm index -1).
    std::unique_ptr<platform::Event> m_hEvtExit, m_hEvtStart, m_hEvtStop, m_hEvtDone;
    std::atomic<std::uint32_t> m_dwPeriod{50};
    std::atomic<std::uint8_t> m_bDelay{0};
    std::atomic<std::uint8_t> m_bInterval{0};
    std::atomic<std::uint8_t> m_bThreshold{0};
    std::atomic<std::uint8_t> m_bAlarmOn{0};
    std::atomic<std::uint8_t> m_bDrawOn{0};
    std::string ALARM_ID;
    std::string GROUP_ID;
    std::string CAMERA_ID;
    std::int32_t ALARM_IDX;
    std::atomic<std::uint32_t> m_nSeq;
    std::atomic<bool> ALARM_ENABLE{true};
    std::string ALARM_ALIAS;
    std::vector<std::shared_ptr<_alarm_roi_condition_>> m_vecCondition;
    std::string ALARM_ROI_COMBAINATION;
    std::uint32_t THRESHOLD_TIME = 1000;
    std::uint32_t DELAY_TIME = 1000;
    std::uint32_t INTERVAL_TIME = 1000;
    std::uint32_t SCHEDULE_TYPE = 2; // 0 once, 1 date range, 2 always
    QDateTime DATE_TIME_S, DATE_TIME_E;
    std::uint32_t PATTERN_TYPE = 0; // 0 all day, 1 between the times, 2 outside them
    QDateTime PATTERN_TIME1, PATTERN_TIME2;
    std::uint32_t DAYOFWEEK = 127; // bit 0 Sunday ... bit 6 Saturday
    bool ROI_NAME_EMPHASIS = true;
    std::uint32_t EMPHASIS_COLOR = 0xFFFFFFFFu;
    bool FILL_ROI = false;
    float FILL_ALPHA = 0.5f;
    std::uint32_t LINE_WIDTH = 6;
    bool OUTPUT_SOUND_ENABLE = false;
    std::string OUTPUT_SOUND_FILE_PATH;
    std::atomic<std::uint8_t> m_bSoundPlay{0};
    std::string m_strSoundAlias;
    bool OUTPUT_DIGITAL_1 = false;
    bool OUTPUT_DIGITAL_2 = false;
    bool OUTPUT_RECORDING_ENABLE = false;
    bool OUTPUT_CSV_ENABLE = false;
    bool OUTPUT_ROI_CSV_ENABLE = false;
    bool OUTPUT_IMG_ENABLE = false;
    bool OUTPUT_STAT_ROI_CSV_ENABLE = false;
    std::uint32_t m_dwThresholdTick = 0;
    std::uint32_t m_dwDelayTick = 0;
    std::uint32_t m_dwIntervalTick = 0;
    std::uint32_t m_dwDrawOnTick = 0;
    std::uint32_t m_dwDrawOffTick = 0;
    std::atomic<std::uint8_t> m_bRunCSV{0};
    std::atomic<std::uint8_t> m_bRunROICSV{0};
    std::atomic<std::uint8_t> m_bRunStatROICSV{0};
    std::atomic<std::uint8_t> m_bRunImage{0};
    std::atomic<std::uint8_t> m_bRunRecord{0};
    std::atomic<std::uint8_t> m_bRunDigital1{0};
    std::atomic<std::uint8_t> m_bRunDigital2{0};
    std::atomic<std::uint8_t> m_bDiskFullNotified{0};
    // The drive could not be read: its notice was shown once for this START.
    std::atomic<std::uint8_t> m_bDriveUnknownNotified{0};

    // START and STOP requests: the one asked for last wins when both are pending; a STOP from the
    // UI carries the reset of the delay, interval and on-delay states, which the thread applies.
    enum Command : int { kCmdNone = 0, kCmdStart = 1, kCmdStop = 2, kCmdStopReset = 3 };
    std::atomic<int> m_nCommand{kCmdNone};
    void RequestStart();
    void RequestStop(bool resetStates);

    void CopyFrom(const _alarm_schedule_info_& src);
    [[nodiscard]] bool HasROI(int roiIdx) const;
    // Any action runs (sound or one of the seven run flags).
    [[nodiscard]] bool AnyActionRuns() const;

    [[nodiscard]] QString GetScheduleTypeText() const;
    [[nodiscard]] QString GetDateRangeText() const;
    [[nodiscard]] QString GetDayOfWeekText() const;
    [[nodiscard]] QString GetPatternTypeText() const;
    [[nodiscard]] QString GetPatternTimeText() const;
};

using AlarmList = std::list<std::shared_ptr<_alarm_schedule_info_>>;

// The date-time "0" that new records hold: valid, 1899-12-30 00:00.
[[nodiscard]] QDateTime AlarmZeroDateTime();
