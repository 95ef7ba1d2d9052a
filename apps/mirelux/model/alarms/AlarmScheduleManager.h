// The alarms of one screen: one evaluation thread an alarm, the on/off state machine with its
// delays, the ROI alarm bits and blink phase, and the actions while an alarm is on.
#pragma once

#include "model/alarms/AlarmHost.h"
#include "model/alarms/AlarmScheduleInfo.h"
#include "common/ThreadSafety.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CAlarmScheduleManager {
public:
    // How long removal and Clear wait for an alarm thread before they go on without it (the
    // thread keeps its record alive and ends on its own).
    static constexpr std::uint32_t kThreadEndWaitMs = 5000;

    explicit CAlarmScheduleManager(int screenIdx = -1);
    virtual ~CAlarmScheduleManager();
    CAlarmScheduleManager(const CAlarmScheduleManager&) = delete;
    CAlarmScheduleManager& operator=(const CAlarmScheduleManager&) = delete;

    // Binds the host and starts one thread for every alarm in its list. Threads of an earlier
    // binding end first, and the digital-output holders are emptied (a new connection).
    void Init(int screenIdx, IAlarmHost* host);
    void AddAlarm(const std::shared_ptr<_alarm_schedule_info_>& alarm);
    void DeleteAlarm(int pos);
    void AlarmDeleteFromIdx(int alarmIdx);
    [[nodiscard]] std::shared_ptr<_alarm_schedule_info_> GetAlarmFromIdx(int alarmIdx);
    [[nodiscard]] bool IsROIUsed(int roiIdx);
    void GetAlarmIdxListOfROI(int roiIdx, std::vector<std::string>* out);
    void SetAlarmEnable(_alarm_schedule_info_& alarm, bool save);
    // The screen's ALARM switch: START for the enabled alarms when on, STOP with reset for all when off.
    void ApplyAlarmOption(bool on);
    // Ends every alarm thread (records stay in the list).
    void Clear();
    [[nodiscard]] bool IsAnyAlarmOn();

    int m_nScreenIdx;
    std::atomic<int> m_nTraceSeq{-1};
    std::atomic<std::uint8_t> m_bTrace{0};

    // Evaluation pieces; public for tests, which drive them on a fake clock.
    void AlarmProcess(_alarm_schedule_info_& alarm);
    void AlarmOnce(_alarm_schedule_info_& alarm);
    void AlarmRange(_alarm_schedule_info_& alarm);
    void AlarmNoSchedule(_alarm_schedule_info_& alarm);
    void AlarmStop(_alarm_schedule_info_& alarm);
    bool CheckConditions(_alarm_schedule_info_& alarm);
    void AlarmOn(_alarm_schedule_info_& alarm);
    void AlarmOff(_alarm_schedule_info_& alarm);
    void DropRemovedActions(_alarm_schedule_info_& alarm);
    void StartAlarmOutput(int kind, _alarm_schedule_info_& alarm);

    // Alarms holding a digital output (port 1 or 2).
    [[nodiscard]] std::size_t DigitalHolders(int port);

private:
    int AlarmScheduleThread(void* arg);
    void StartThread(const std::shared_ptr<_alarm_schedule_info_>& alarm);
    // Sets STOP and EXIT of each and waits (bounded) for their threads.
    void EndThreads(const std::vector<std::shared_ptr<_alarm_schedule_info_>>& alarms, const char* fn);
    void Remove(const std::shared_ptr<_alarm_schedule_info_>& alarm, bool traceDelete);
    // Steps 4-9 of the always and date-range passes.
    void RunStateMachine(_alarm_schedule_info_& alarm, bool r, bool maskTrace);
    void SetMasks(_alarm_schedule_info_& alarm, bool traceMask, bool r);
    bool Traced(const _alarm_schedule_info_& alarm) const;
    void SetDigital(int port, int alarmIdx, bool on);
    bool IsLive() const { return m_nScreenIdx >= 0 && m_pHost && !m_pHost->IsRecording(); }

    IAlarmHost* m_pHost = nullptr;
    // Alarms whose threads were started and not yet seen ending.
    qv::Mutex m_threadsLock;
    std::vector<std::shared_ptr<_alarm_schedule_info_>> m_threads QV_GUARDED_BY(m_threadsLock);
    // Per port: the alarm indices that hold it on.
    qv::Mutex m_secDigitalOut;
    std::set<int> m_digitalHolders[2] QV_GUARDED_BY(m_secDigitalOut);
};
