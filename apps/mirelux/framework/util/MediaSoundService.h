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

    SoundId Open(const QString& path, const QString& deviceType, const QString& alias) override;
    bool Play(SoundId id, std::function<void()> ended) override;
    bool Close(SoundId id) override;

private:
    std::atomic<SoundId> m_next{1};
    std::mutex m_lock;
    QHash<SoundId, QMediaPlayer*> m_players; // touched on the GUI thread only
    QHash<SoundId, bool> m_open;             // guarded by m_lock
};
