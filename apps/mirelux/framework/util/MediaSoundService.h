// Alarm sounds: the file is decoded here and its samples are written to an ALSA device from a thread
// of each sound. Nothing of a media framework's plugin set is needed, and a missing device, a missing
// sound server or a file that cannot be decoded is traced and ends only that sound. A file is read
// only through the door for users' files: a pipe or a device given a sound's name is refused.
#pragma once

#include "framework/util/UtilManager.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class MediaSoundService : public ISoundService {
public:
    // `device` is the ALSA device the sounds play on: "default" is the desktop's sound server or the
    // first sound card; tests play on "null" or into a file.
    explicit MediaSoundService(std::string device = "default");
    // Stops every sound and waits for its thread.
    ~MediaSoundService() override;
    MediaSoundService(const MediaSoundService&) = delete;
    MediaSoundService& operator=(const MediaSoundService&) = delete;

    SoundId Open(const QString& path, const QString& deviceType, const QString& alias) override;
    // False when the device cannot be opened or does not take the file's format (traced).
    bool Play(SoundId id, std::function<void()> ended) override;
    bool Close(SoundId id) override;
    // The longest sound an alarm plays: a cue repeated while the alarm is on, not a recording.
    static constexpr int kMostSoundSeconds = 5 * 60;
    // What a check reads of a file at the most: its head, where the format and the length are told.
    static constexpr std::uint64_t kCheckReadBytes = 4u << 20;

    // The file opened and its first samples decoded, as a sound is before it plays, reading no more than
    // kCheckReadBytes of it; a sound longer than kMostSoundSeconds is refused. Safe on any thread.
    [[nodiscard]] std::string Check(const QString& path) override;
    // `started` once the device has begun to play the sound.
    bool PlayWatched(SoundId id, SoundNotices notices) override;

    struct Sound;
    struct Registry;

private:
    // Joins the threads of closed sounds that have finished.
    void ReapLocked();

    const std::string m_device;
    // Shared with the end notices posted to the GUI thread: a notice of a closed sound, or of a
    // service that is gone, is dropped.
    std::shared_ptr<Registry> m_registry;
    std::vector<std::shared_ptr<Sound>> m_closing; // guarded by the registry's lock
};
