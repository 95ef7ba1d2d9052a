// Alarm conditions a live screen's tests give their alarms.
#pragma once

#include "model/alarms/AlarmScheduleInfo.h"
#include "model/camdata/CameraDataInfo.h"

#include <memory>

namespace qvtest {

// A condition on the ROI in `slot` that every frame meets: its maximum above -200 °C.
inline std::shared_ptr<_alarm_roi_condition_> EveryFrameCondition(CCameraDataInfo& camera, int slot) {
    auto cond = NewAlarmROICondition();
    cond->ROI_INDEX = slot;
    cond->TARGET = 2;
    cond->TYPE = 0;
    cond->TEMPERATURE = -200;
    cond->m_pROIInfo = camera.StreamROISlotAddress(slot);
    return cond;
}

} // namespace qvtest
