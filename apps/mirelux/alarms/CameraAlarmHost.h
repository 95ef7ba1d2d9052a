// The alarm manager's host on a camera screen: the camera's alarm list, digital outputs and raw
// recorder, the screen's output jobs, ROI set, options and window, and the program's drive watch.
#pragma once

#include "model/alarms/AlarmHost.h"

#include "platform/ui/Message.h"
#include "common/ThreadSafety.h"

#include <QWidget>

#include <string>

// Parts holds these by pointer only, so declarations are enough and users of this header do not
// pull in their headers.
class CCameraDataInfo;
class CConfigMan;
class CDBManager;
class COutputListManager;
class CVantorROI;
class RawRecorder;
struct _scr_option_info_;

// Has no alarm logic of its own. It keeps the Parts it was built with and answers the IAlarmHost
// calls from them.
class CameraAlarmHost final : public IAlarmHost {
public:
    static constexpr unsigned kMsgAlarmListReload = platform::ui::kWmUser + 2;
    // Goes to viewInbox with an AlarmSoundRequest as its value, for starting a sound as well as
    // for stopping one.
    static constexpr unsigned kMsgAlarmSound = platform::ui::kWmUser + 38;

    // Plain pointers that the host uses but does not delete, so what they point to must outlive
    // it. Everything defaults to absent.
    struct Parts {
        int screenIdx = 0;
        // Recording state and frame lock can be asked for without a camera; Alarms(),
        // AlarmListLock(), SetDigitalOutput() and StartOutput() with an output list use it
        // untested.
        CCameraDataInfo* camera = nullptr;
        CVantorROI* roi = nullptr;
        COutputListManager* output = nullptr;
        RawRecorder* raw = nullptr;
        // May be left empty; it is tested before it is called.
        std::function<void()> stopAvi; // ends a running AVI recording
        CConfigMan* config = nullptr;
        CDBManager* db = nullptr; // null: the program's
        _scr_option_info_* option = nullptr;
        // Used for repaints only while viewInbox can still be locked, so both must belong to the
        // same window.
        QWidget* view = nullptr;
        platform::ui::WindowHandle viewInbox; // receives WM_USER+38
        std::string cameraAddress, cameraAlias;
    };
    explicit CameraAlarmHost(Parts parts);

    // The open alarm list's inbox (empty when none is open): receives WM_USER+2.
    void SetAlarmListWindow(platform::ui::WindowHandle list);

    AlarmList& Alarms() override;
    qv::Mutex& AlarmListLock() override;
    bool IsRecording() const override;
    qv::SharedMutex* FrameLock() override;
    void PlaySound(const AlarmSoundRequest& request) override;
    void StopSound(int screenIdx, int alarmIdx) override;
    void Invalidate() override;
    void NotifyAlarmList() override;
    bool IsAlarmOptionOn() override;
    void PauseLooks() override;
    void ResumeLooks() override;
    void SaveAlarmEnable(const _alarm_schedule_info_& alarm) override;
    void DeleteAlarmRows(const _alarm_schedule_info_& alarm) override;
    void SetDigitalOutput(int port, int value) override;
    std::uint32_t RecordMask() override;
    void RequestRAWRecord(int requester, const std::string& path, const std::string& nameTemplate) override;
    void FinishRAWRecord(int requester, bool success) override;
    void StopRecordingsForDiskFull() override;
    std::string CameraAddress() override { return m_parts.cameraAddress; }
    std::string CameraAlias() override { return m_parts.cameraAlias; }
    std::string OutputFolder() override;
    int DriveState() override;
    void DiskWarning() override;
    void DiskErrorNotice() override;
    void DiskErrorBox() override;
    void DriveUnknownNotice() override;
    void FailNotice(const std::string& text) override;
    bool StartOutput(int kind, bool oneShot, const _alarm_schedule_info_& alarm) override;
    void StopOutputs(int stopCode, int alarmIdx) override;
    void StopAndDeleteAll() override;
    std::string TimeStamp() override;

private:
    // Root of the drive that holds OutputFolder(), worked out anew at each call, so a changed
    // output path takes effect at once.
    QString Drive();
    CDBManager& Db();

    Parts m_parts;
    // Guards m_alarmList alone, which can be replaced while another thread sends a reload. m_parts
    // is set in the constructor and not reassigned, so it has no lock.
    qv::Mutex m_listLock;
    platform::ui::WindowHandle m_alarmList QV_GUARDED_BY(m_listLock);
};
