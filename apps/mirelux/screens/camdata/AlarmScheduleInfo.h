// Alarm records as loaded with a live camera: one schedule and its ROI conditions.
#pragma once

#include <QDateTime>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

struct _roi_stats_info_;

struct _alarm_roi_condition_ {
    std::string m_strConditionID;
    std::string m_strAlarmID;
    int m_nROIIndex = -1;
    std::string m_strROIName;
    int m_nTarget = 0;
    int m_nType = 0;
    float m_fTemperature = 0, m_fTempStart = 0, m_fTempEnd = 0;
    bool m_bLinked = false;
    _roi_stats_info_* m_pROI = nullptr;
};

struct _alarm_schedule_info_ {
    _alarm_schedule_info_(int screenIdx, int alarmIdx, int row)
        : m_nScreenIdx(screenIdx), m_nAlarmIdx(alarmIdx), m_nPos(row) {}

    int m_nScreenIdx;
    int m_nAlarmIdx; // 0 to 9, its bit in the camera's alarm-index mask
    int m_nPos;      // position in the camera's alarm list
    std::string m_strAlarmID, m_strGroupID, m_strCameraID;
    int m_bEnable = 1;
    std::string m_strAlias;
    int m_bDisplayAlarmInfo = 1;
    std::string m_strROICombination;
    int m_nThresholdTime = 1000, m_nDelayTime = 1000, m_nIntervalTime = 1000;
    int m_nScheduleType = 0;
    QDateTime m_dtStart, m_dtEnd; // invalid unless read and parsed
    int m_nPatternType = 0;
    QDateTime m_dtPattern1, m_dtPattern2;
    int m_nDayOfWeek = 127;
    int m_bNameEmphasis = 1;
    std::uint32_t m_emphasisColor = 255;
    int m_bFillROI = 0;
    float m_fFillAlpha = 0;
    int m_nLineWidth = 5;
    int m_bSound = 0;
    std::string m_strSoundPath;
    int m_bDigital1 = 0, m_bDigital2 = 0, m_bRecording = 0, m_bCSV = 0, m_bROICSV = 0, m_bImage = 0, m_bStatROICSV = 0;
    bool m_bExpired = false;
    std::atomic<int> m_bOn{0};
    std::list<std::shared_ptr<_alarm_roi_condition_>> m_conditions;
};
