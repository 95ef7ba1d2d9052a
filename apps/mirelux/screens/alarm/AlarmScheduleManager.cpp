/*
 * Works in place on the alarm list of the camera bound by Init; before that, clearing does nothing
 * and no ROI counts as used.
 */
#include "alarm/AlarmScheduleManager.h"

#include "camdata/CameraDataInfo.h"

void CAlarmScheduleManager::Init(int screenIdx, QWidget*, CCameraDataInfo* camera, void*, COutputListManager*,
                                 _camera_info_*) {
    m_nScreenIdx = screenIdx;
    m_pCamera = camera;
}

void CAlarmScheduleManager::Clear() {
    if (!m_pCamera)
        return;
    for (const auto& alarm : m_pCamera->m_alarms) {
        // The exchange switches the alarm off and returns its old state in one step, so one
        // switch-off is reported once.
        if (alarm && alarm->m_bOn.exchange(0) != 0 && m_fnAlarmOff)
            m_fnAlarmOff(*alarm);
    }
}

bool CAlarmScheduleManager::IsROIUsed(int roiIdx) const {
    if (!m_pCamera)
        return false;
    for (const auto& alarm : m_pCamera->m_alarms)
        for (const auto& cond : alarm->m_conditions)
            if (cond && cond->m_nROIIndex == roiIdx)
                return true;
    return false;
}
