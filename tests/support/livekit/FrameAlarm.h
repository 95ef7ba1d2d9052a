// The alarm a live screen's tests set off with every frame, and the camera settings its outputs send.
#pragma once

#include "camsim/CamSim.h"
#include "livekit/AlarmConditions.h"
#include "model/alarms/AlarmScheduleInfo.h"
#include "model/camdata/CameraDataInfo.h"
#include "qv_link/QvLinkProtocol.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qvtest {

// An alarm `alias` on the frame ROI in `slot` that every frame sets off, with no output yet: the test
// chooses those before it gives the alarm to the screen.
inline std::shared_ptr<_alarm_schedule_info_> EveryFrameAlarm(CCameraDataInfo& camera, int slot,
                                                              const std::string& alias) {
    auto alarm = std::make_shared<_alarm_schedule_info_>(0, camera.Lists().GetIdx(0, 0), 0);
    alarm->ALARM_ID = "AL0000000001";
    alarm->ALARM_ALIAS = alias;
    alarm->ALARM_ROI_COMBAINATION = "[C1]";
    alarm->THRESHOLD_TIME = 1000;
    alarm->m_vecCondition.push_back(EveryFrameCondition(camera, slot));
    return alarm;
}

// How many camera settings `code` with `value` the simulator has received.
inline int SettingsReceived(const camsim::Simulator& sim, std::uint16_t code, std::uint16_t value) {
    int n = 0;
    for (const auto& p : sim.Received())
        if (p.id == qvlink::wire::packet::kSetCamData && p.code == code && p.value == value)
            ++n;
    return n;
}

} // namespace qvtest
