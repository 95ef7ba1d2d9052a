// What the alarm manager needs of its screen, camera, output list and program: the clock of its
// threads and the calls its actions make. The screens bind the real ones; tests bind fakes.
#pragma once

#include "model/alarms/AlarmScheduleInfo.h"

#include "common/ThreadSafety.h"

#include <QDateTime>

#include <cstdint>
#include <mutex>
#include <string>

// Tick, local time and the timed wait of the alarm threads, from one source.
class IAlarmClock {
public:
    virtual ~IAlarmClock() = default;
    // Milliseconds, wrapping at 32 bits.
    virtual std::uint32_t Tick() = 0;
    virtual QDateTime Now() = 0;
    // Index of the first set event in order, or -1 when timeoutMs passed.
    virtual int WaitAny(std::initializer_list<platform::Event*> events, std::uint32_t timeoutMs) = 0;
};

// The process's tick, local time and event waits.
IAlarmClock& SystemAlarmClock();
// The clock the program's alarms and the wizard's date checks read: the system's unless a test
// installed its own (null puts the system's back).
IAlarmClock& ProgramAlarmClock();
void SetProgramAlarmClock(IAlarmClock* clock);

// A play request of an alarm sound: values only, so the record may go while it is queued. The key
// (screen, alarm index) names what the screen plays for the alarm.
struct AlarmSoundRequest {
    int screenIdx = 0;
    int alarmIdx = -1;
    std::string path;
    std::string alias;
    bool once = false; // one-shot alarm: plays to the end, no repeat
};

class IAlarmHost {
public:
    virtual ~IAlarmHost() = default;

    // The camera's alarm list and the lock under which it is changed and walked.
    virtual AlarmList& Alarms() = 0;
    virtual qv::Mutex& AlarmListLock() = 0;
    // The camera plays a recording (a player's alarms): nothing is stored, no raw recording of its own.
    [[nodiscard]] virtual bool IsRecording() const = 0;
    // The lock under which the camera writes the ROI statistics the conditions read; null: none.
    virtual qv::SharedMutex* FrameLock() { return nullptr; }

    // Screen; any thread, posts only.
    virtual void PlaySound(const AlarmSoundRequest& request) = 0;
    virtual void StopSound(int screenIdx, int alarmIdx) = 0;
    virtual void Invalidate() = 0;
    // Tells the open alarm list to reload; nothing when none is open.
    virtual void NotifyAlarmList() = 0;
    // The screen's ALARM option.
    virtual bool IsAlarmOptionOn() = 0;

    // The ROI set's alarm-look worker: no pass runs between Pause and Resume.
    virtual void PauseLooks() = 0;
    virtual void ResumeLooks() = 0;

    // Rows (live screens).
    virtual void SaveAlarmEnable(const _alarm_schedule_info_& alarm) = 0;
    virtual void DeleteAlarmRows(const _alarm_schedule_info_& alarm) = 0;

    // Camera. Port 1 or 2, value 0 or 1; nothing while the camera is not connected.
    virtual void SetDigitalOutput(int port, int value) = 0;
    virtual std::uint32_t RecordMask() = 0;
    virtual void RequestRAWRecord(int requester, const std::string& path, const std::string& nameTemplate) = 0;
    virtual void FinishRAWRecord(int requester, bool success) = 0;
    // Ends the raw recording for every requester as failed and the AVI recording.
    virtual void StopRecordingsForDiskFull() = 0;
    virtual std::string CameraAddress() = 0;
    virtual std::string CameraAlias() = 0;

    // Output folder and its drive: -1 unknown, 0 good, 1 warning, 2 full.
    virtual std::string OutputFolder() = 0;
    virtual int DriveState() = 0;
    virtual void DiskWarning() = 0;     // counted notice and box
    virtual void DiskErrorNotice() = 0; // counted notice
    virtual void DiskErrorBox() = 0;    // counted box
    virtual void DriveUnknownNotice() = 0;
    virtual void FailNotice(const std::string& text) = 0;

    // Output jobs of the screen.
    virtual bool StartOutput(int kind, bool oneShot, const _alarm_schedule_info_& alarm) = 0;
    virtual void StopOutputs(int stopCode, int alarmIdx) = 0;
    virtual void StopAndDeleteAll() = 0;

    virtual std::string TimeStamp() = 0;
    virtual IAlarmClock& Clock() { return ProgramAlarmClock(); }
};
