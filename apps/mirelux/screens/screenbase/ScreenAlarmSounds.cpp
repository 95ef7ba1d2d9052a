#include "screens/screenbase/ScreenAlarmSounds.h"

#include <algorithm>
#include <memory>
#include <optional>

using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::WPARAM;

ScreenAlarmSounds::~ScreenAlarmSounds() {
    qv::MutexLock lock(m_csMci);
    m_mciOnce.clear();
    m_mciRepeat.clear();
}

void ScreenAlarmSounds::OnAlarmSound(const AlarmSoundRequest& request, bool play,
                                     const platform::ui::WindowHandle& inbox) {
    // The request is the alarm's values, not the alarm: the alarm may be gone by now.
    CUtilManager& util = CUtilManager::GetInstance();
    if (play) {
        const SoundId id =
            util.PlaySoundFile(QString::fromStdString(request.path), QString::fromStdString(request.alias), inbox);
        if (id == 0)
            return;
        SoundId replaced = 0;
        {
            qv::MutexLock lock(m_csMci);
            if (request.once) {
                m_mciOnce.push_back(id);
            } else {
                auto it = m_mciRepeat.find(request.alarmIdx);
                if (it != m_mciRepeat.end())
                    replaced = it->second.second;
                m_mciRepeat[request.alarmIdx] = {request, id};
            }
        }
        if (replaced)
            util.StopSound(replaced);
        return;
    }
    // Stop: whatever the alarm's key plays now, a replay included. A one-shot sound plays to its end.
    SoundId id = 0;
    {
        qv::MutexLock lock(m_csMci);
        auto it = m_mciRepeat.find(request.alarmIdx);
        if (it == m_mciRepeat.end())
            return;
        id = it->second.second;
        m_mciRepeat.erase(it);
    }
    util.StopSound(id);
}

LRESULT ScreenAlarmSounds::OnMciNotify(WPARAM wParam, LPARAM lParam, const platform::ui::WindowHandle& inbox) {
    if (wParam != 1) // only "played to the end"
        return 0;
    CUtilManager& util = CUtilManager::GetInstance();
    const auto id = SoundId(lParam);
    std::optional<AlarmSoundRequest> repeat;
    {
        qv::MutexLock lock(m_csMci);
        auto once = std::find(m_mciOnce.begin(), m_mciOnce.end(), id);
        if (once != m_mciOnce.end()) {
            m_mciOnce.erase(once);
        } else {
            for (const auto& [alarmIdx, entry] : m_mciRepeat)
                if (entry.second == id)
                    repeat = entry.first;
            if (!repeat)
                return 0;
        }
    }
    util.StopSound(id);
    if (repeat) {
        // The sound service has no seek: a repeating sound is played again from a new device.
        const SoundId next =
            util.PlaySoundFile(QString::fromStdString(repeat->path), QString::fromStdString(repeat->alias), inbox);
        bool stale = false;
        {
            qv::MutexLock lock(m_csMci);
            auto it = m_mciRepeat.find(repeat->alarmIdx);
            // The alarm went off while the last round ended: no new round.
            if (it == m_mciRepeat.end() || it->second.second != id)
                stale = true;
            else if (next)
                it->second.second = next;
            else
                m_mciRepeat.erase(it);
        }
        if (stale && next)
            util.StopSound(next);
    }
    return 0;
}
