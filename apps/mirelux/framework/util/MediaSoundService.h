// Alarm sounds through Qt Multimedia; every player lives on the GUI thread.
#pragma once

#include "util/UtilManager.h"

#include <QHash>

#include <atomic>

class QMediaPlayer;

class MediaSoundService : public ISoundService {
public:
    MediaSoundService() = default;
    ~MediaSoundService() override;

    MCIDEVICEID Open(const QString& path, const QString& deviceType, const QString& alias) override;
    bool Play(MCIDEVICEID id, std::function<void()> ended) override;
    bool Close(MCIDEVICEID id) override;

private:
    std::atomic<MCIDEVICEID> m_next{1};
    std::mutex m_lock;
    QHash<MCIDEVICEID, QMediaPlayer*> m_players; // touched on the GUI thread only
    QHash<MCIDEVICEID, bool> m_open;             // guarded by m_lock
};
