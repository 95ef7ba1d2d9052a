// Alarm schedules of a live camera. The evaluation threads come with the alarm subsystem; today
// the manager binds to the camera's loaded alarm records, answers which ROIs they use and, when
// cleared, switches every alarm off and tells the screen to stop its sound.
#pragma once

#include <functional>

class CCameraDataInfo;
class COutputListManager;
class QWidget;
struct _alarm_schedule_info_;
struct _camera_info_;

class CAlarmScheduleManager {
public:
    explicit CAlarmScheduleManager(int screenIdx = -1) : m_nScreenIdx(screenIdx) {}

    void Init(int screenIdx, QWidget* screen, CCameraDataInfo* camera, void* roiSet, COutputListManager* output,
              _camera_info_* cameraRecord);
    // Every alarm goes off; `onAlarmOff` runs for each one that was on (it must only post).
    void Clear();
    [[nodiscard]] bool IsROIUsed(int roiIdx) const;

    std::function<void(_alarm_schedule_info_& alarm)> m_fnAlarmOff;

private:
    int m_nScreenIdx;
    CCameraDataInfo* m_pCamera = nullptr;
};
