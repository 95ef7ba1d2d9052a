// The alarm sounds of one screen: one-shot sounds and the repeating sound of each alarm, played
// through the program's sound service and ended with the alarm or the screen.
#pragma once

#include "model/alarms/AlarmHost.h"

#include "platform/ui/Message.h"
#include "framework/util/UtilManager.h"
#include "common/ThreadSafety.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

class ScreenAlarmSounds {
public:
    ScreenAlarmSounds() = default;
    ~ScreenAlarmSounds();
    ScreenAlarmSounds(const ScreenAlarmSounds&) = delete;
    ScreenAlarmSounds& operator=(const ScreenAlarmSounds&) = delete;

    // The screen's alarm-sound message: plays the request's sound, or stops what the alarm plays.
    // `inbox` receives the sound service's end-of-play notices.
    void OnAlarmSound(const AlarmSoundRequest& request, bool play, const platform::ui::WindowHandle& inbox);
    // The sound service's notice: a sound played to its end; a repeating one plays again.
    platform::ui::LRESULT OnMciNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam,
                                      const platform::ui::WindowHandle& inbox);

private:
    qv::Mutex m_csMci;
    std::vector<SoundId> m_mciOnce QV_GUARDED_BY(m_csMci);
    // Repeating alarm sounds by alarm index: the request and the device now playing it.
    std::map<int, std::pair<AlarmSoundRequest, SoundId>> m_mciRepeat QV_GUARDED_BY(m_csMci);
};
