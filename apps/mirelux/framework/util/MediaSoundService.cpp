#include "util/MediaSoundService.h"

#include "platform/ui/Message.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

MediaSoundService::~MediaSoundService() {
    // Players belong to the application object; once it is gone they have gone with it.
    if (platform::ui::IsGuiThread())
        for (auto* player : std::as_const(m_players))
            delete player;
}

SoundId MediaSoundService::Open(const QString& path, const QString&, const QString&) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return 0;
    const SoundId id = m_next++;
    {
        std::lock_guard lock(m_lock);
        m_open.insert(id, true);
    }
    platform::ui::PostToGui([this, id, url = QUrl::fromLocalFile(info.absoluteFilePath())] {
        auto* player = new QMediaPlayer(QCoreApplication::instance());
        player->setAudioOutput(new QAudioOutput(player));
        player->setSource(url);
        m_players.insert(id, player);
    });
    return id;
}

bool MediaSoundService::Play(SoundId id, std::function<void()> ended) {
    {
        std::lock_guard lock(m_lock);
        if (!m_open.contains(id))
            return false;
    }
    platform::ui::PostToGui([this, id, ended = std::move(ended)] {
        QMediaPlayer* player = m_players.value(id);
        if (!player)
            return;
        QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [ended](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia && ended)
                ended();
        });
        player->play();
    });
    return true;
}

bool MediaSoundService::Close(SoundId id) {
    {
        std::lock_guard lock(m_lock);
        if (!m_open.remove(id))
            return false;
    }
    platform::ui::PostToGui([this, id] {
        if (QMediaPlayer* player = m_players.take(id)) {
            player->stop();
            player->deleteLater();
        }
    });
    return true;
}
