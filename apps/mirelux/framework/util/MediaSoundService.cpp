#include "framework/util/MediaSoundService.h"

#include "common/DebugTrace.h"
#include "platform/ui/Message.h"
#include "common/ThreadSafety.h"
#include "platform/sys/UserFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <alsa/asoundlib.h>
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>

namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// ALSA reports its own failures on stderr; they belong in the trace with the sound's.
void AlsaErrorToTrace(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    DebugTrace("[ %s ] ALSA %s:%d (%s) %s%s%s", "MediaSoundService", file, line, function, text, err ? ": " : "",
               err ? snd_strerror(err) : "");
}

// One sound file decoded to interleaved signed 16-bit samples, at most two channels, at the
// file's own rate.
class Decoder {
public:
    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder() {
        swr_free(&m_swr);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // False with the reason when the path is no regular file that can be read, or the file has no
    // audio this build can decode. The decoder reads the file it opened, whatever the name stands
    // for later.
    bool Open(const QString& path, std::string& error) {
        platform::UserFile file = platform::UserFile::Open(path.toStdString());
        if (!file.IsOpen()) {
            error = file.Error();
            return false;
        }
        m_fd = file.Release();
        constexpr int kBuffer = 64 * 1024;
        auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
        if (!buffer)
            return Fail(error, "no memory", AVERROR(ENOMEM));
        m_io = avio_alloc_context(buffer, kBuffer, 0, this, &ReadFd, nullptr, &SeekFd);
        if (!m_io) {
            av_free(buffer);
            return Fail(error, "no memory", AVERROR(ENOMEM));
        }
        m_format = avformat_alloc_context();
        if (!m_format)
            return Fail(error, "no memory", AVERROR(ENOMEM));
        m_format->pb = m_io;
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The name only hints at the format: nothing is opened by it.
        int rc = avformat_open_input(&m_format, path.toUtf8().constData(), nullptr, nullptr);
        if (rc < 0)
            return Fail(error, "not a sound file", rc);
        if ((rc = avformat_find_stream_info(m_format, nullptr)) < 0)
            return Fail(error, "no stream information", rc);
        const AVCodec* codec = nullptr;
        m_stream = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec)
            return Fail(error, "no audio that can be decoded", m_stream);
        m_codec = avcodec_alloc_context3(codec);
        if (!m_codec)
            return Fail(error, "no memory", AVERROR(ENOMEM));
        if ((rc = avcodec_parameters_to_context(m_codec, m_format->streams[m_stream]->codecpar)) < 0 ||
            (rc = avcodec_open2(m_codec, codec, nullptr)) < 0)
            return Fail(error, "the decoder does not open", rc);
        if (m_codec->ch_layout.nb_channels < 1 || m_codec->sample_rate < 1)
            return Fail(error, "no channels or no sample rate", AVERROR_INVALIDDATA);
        if (m_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int n = m_codec->ch_layout.nb_channels;
            av_channel_layout_uninit(&m_codec->ch_layout);
            av_channel_layout_default(&m_codec->ch_layout, n);
        }
        m_channels = std::min(m_codec->ch_layout.nb_channels, 2);
        AVChannelLayout out{};
        av_channel_layout_default(&out, m_channels);
        rc = swr_alloc_set_opts2(&m_swr, &out, AV_SAMPLE_FMT_S16, m_codec->sample_rate, &m_codec->ch_layout,
                                 m_codec->sample_fmt, m_codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&out);
        if (rc < 0 || (rc = swr_init(m_swr)) < 0)
            return Fail(error, "the samples cannot be converted", rc);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_packet || !m_frame)
            return Fail(error, "no memory", AVERROR(ENOMEM));
        return true;
    }

    [[nodiscard]] int Channels() const { return m_channels; }
    [[nodiscard]] unsigned Rate() const { return unsigned(m_codec->sample_rate); }
    // How long the sound plays, as the file's header tells or its size and bit rate give; negative when
    // the file does not say.
    [[nodiscard]] double Seconds() const {
        if (m_format->duration != AV_NOPTS_VALUE && m_format->duration >= 0)
            return double(m_format->duration) / AV_TIME_BASE;
        const AVStream* stream = m_format->streams[m_stream];
        if (stream->duration != AV_NOPTS_VALUE && stream->duration >= 0)
            return double(stream->duration) * av_q2d(stream->time_base);
        return -1.0;
    }
    // From here on the file gives no more than `bytes` to read, whatever the demuxer asks for: its end
    // as far as a check is concerned.
    void LimitReads(std::uint64_t bytes) { m_readsLeft = bytes; }

    // Replaces `out` with the next samples; false at the end of the file. A damaged packet is
    // skipped; a read error ends the sound as its end would.
    bool Next(std::vector<std::int16_t>& out) {
        out.clear();
        while (out.empty()) {
            const int rc = avcodec_receive_frame(m_codec, m_frame);
            if (rc == 0) {
                Convert(m_frame->extended_data, m_frame->nb_samples, out);
                av_frame_unref(m_frame);
                continue;
            }
            if (rc == AVERROR_EOF) {
                Convert(nullptr, 0, out); // what the converter still holds
                return !out.empty();
            }
            if (rc != AVERROR(EAGAIN))
                return false;
            if (m_drained) {
                avcodec_send_packet(m_codec, nullptr);
                continue;
            }
            if (av_read_frame(m_format, m_packet) < 0) {
                m_drained = true;
                avcodec_send_packet(m_codec, nullptr);
                continue;
            }
            if (m_packet->stream_index == m_stream)
                avcodec_send_packet(m_codec, m_packet); // a packet the decoder refuses is skipped
            av_packet_unref(m_packet);
        }
        return true;
    }

private:
    static int ReadFd(void* opaque, std::uint8_t* buf, int size) {
        auto* self = static_cast<Decoder*>(opaque);
        const std::size_t want = std::size_t(std::min<std::uint64_t>(std::uint64_t(size), self->m_readsLeft));
        if (want == 0)
            return AVERROR_EOF;
        ssize_t n = 0;
        do
            n = ::read(self->m_fd, buf, want);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return AVERROR(errno);
        if (self->m_readsLeft != kNoLimit)
            self->m_readsLeft -= std::uint64_t(n);
        return n == 0 ? AVERROR_EOF : int(n);
    }

    static std::int64_t SeekFd(void* opaque, std::int64_t offset, int whence) {
        const int fd = static_cast<const Decoder*>(opaque)->m_fd;
        if (whence == AVSEEK_SIZE) {
            struct stat st {};
            return ::fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : std::int64_t(AVERROR(errno));
        }
        const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? std::int64_t(AVERROR(errno)) : std::int64_t(at);
    }

    bool Fail(std::string& error, const char* what, int code) {
        error = std::string(what) + ": " + AvError(code);
        return false;
    }

    void Convert(std::uint8_t** in, int count, std::vector<std::int16_t>& out) {
        const int room = swr_get_out_samples(m_swr, count);
        if (room <= 0)
            return;
        const std::size_t had = out.size();
        out.resize(had + std::size_t(room) * std::size_t(m_channels));
        auto* dest = reinterpret_cast<std::uint8_t*>(out.data() + had);
        const int got = swr_convert(m_swr, &dest, room, const_cast<const std::uint8_t**>(in), count);
        out.resize(had + std::size_t(std::max(got, 0)) * std::size_t(m_channels));
    }

    static constexpr std::uint64_t kNoLimit = ~std::uint64_t(0);
    int m_fd = -1;
    std::uint64_t m_readsLeft = kNoLimit;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_swr = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    int m_channels = 0;
    bool m_drained = false;
};

void ClosePcm(snd_pcm_t* pcm) {
    if (pcm)
        snd_pcm_close(pcm);
}
using Pcm = std::unique_ptr<snd_pcm_t, decltype(&ClosePcm)>;

// Opens the device for the decoder's format. Opened without waiting: a device that another
// program holds is a failure, not a hang.
Pcm OpenPcm(const std::string& device, const Decoder& decoder, std::string& error) {
    snd_pcm_t* raw = nullptr;
    int rc = snd_pcm_open(&raw, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    Pcm pcm(raw, &ClosePcm);
    if (rc < 0) {
        error = "the audio device [ " + device + " ] cannot be opened: " + snd_strerror(rc);
        return Pcm(nullptr, &ClosePcm);
    }
    constexpr unsigned kLatencyUs = 200000;
    rc = snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(decoder.Channels()),
                            decoder.Rate(), 1, kLatencyUs);
    if (rc < 0) {
        error = "the audio device [ " + device + " ] does not take the sound's format: " + snd_strerror(rc);
        return Pcm(nullptr, &ClosePcm);
    }
    return pcm;
}

} // namespace

struct MediaSoundService::Sound {
    std::unique_ptr<Decoder> decoder; // until it plays
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
};

struct MediaSoundService::Registry {
    qv::Mutex lock;
    SoundId next QV_GUARDED_BY(lock) = 1;
    std::map<SoundId, std::shared_ptr<Sound>> open QV_GUARDED_BY(lock);
};

namespace {

// Writes the sound to the device until it ends or is stopped; true when it played to its end.
// `started` runs once, when the device has begun to play.
bool PlayOut(snd_pcm_t* pcm, Decoder& decoder, const std::atomic<bool>& stop, const std::function<void()>& started,
             std::string& error) {
    bool heard = false;
    // The device starts by itself once its buffer holds enough, or when it is started at the end.
    const auto follow = [&] {
        if (!heard && snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING) {
            heard = true;
            started();
        }
    };
    std::vector<std::int16_t> samples;
    std::size_t done = 0;
    const auto channels = std::size_t(decoder.Channels());
    while (!stop) {
        if (done == samples.size()) {
            if (!decoder.Next(samples))
                break;
            done = 0;
            continue;
        }
        // Waits are bounded so that a stop is seen within a tenth of a second.
        snd_pcm_sframes_t rc = snd_pcm_wait(pcm, 100);
        if (rc == 0)
            continue;
        if (rc > 0) {
            rc = snd_pcm_writei(pcm, samples.data() + done, (samples.size() - done) / channels);
            if (rc >= 0) {
                done += std::size_t(rc) * channels;
                follow();
                continue;
            }
            if (rc == -EAGAIN)
                continue;
        }
        if (const int err = snd_pcm_recover(pcm, int(rc), 1); err < 0) {
            error = std::string("the audio device failed: ") + snd_strerror(err);
            return false;
        }
    }
    if (stop)
        return false;
    // A sound shorter than the device's buffer has not started by itself.
    if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED)
        snd_pcm_start(pcm);
    follow();
    // Let the device play what it holds; bounded by its buffer, in case a device never drains.
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    snd_pcm_get_params(pcm, &buffer, &period);
    const auto limit =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(1000 + buffer * 1000 / decoder.Rate());
    while (!stop && snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING && std::chrono::steady_clock::now() < limit) {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm, &delay) < 0 || delay <= 0)
            break;
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::clamp<long>(long(delay) * 1000 / long(decoder.Rate()), 1, 50)));
    }
    return !stop;
}

} // namespace

// The defaults of the sound services (the fuzz target builds this file without the utility manager).
std::string ISoundService::Check(const QString& path) {
    const platform::UserFile file = platform::UserFile::Open(path.toStdString());
    return file.IsOpen() ? std::string() : file.Error();
}

bool ISoundService::PlayWatched(SoundId id, SoundNotices notices) {
    // Told once, and before the end, however soon the end comes; both run on the GUI thread.
    auto started = std::make_shared<std::function<void()>>(std::move(notices.started));
    const auto tellStarted = [started] {
        if (auto notice = std::exchange(*started, nullptr))
            notice();
    };
    if (!Play(id, [tellStarted, ended = std::move(notices.ended)] {
            tellStarted();
            if (ended)
                ended();
        }))
        return false;
    platform::ui::PostToGui(tellStarted);
    return true;
}

MediaSoundService::MediaSoundService(std::string device)
    : m_device(std::move(device)), m_registry(std::make_shared<Registry>()) {
    static std::once_flag handler;
    std::call_once(handler, [] { snd_lib_error_set_handler(&AlsaErrorToTrace); });
}

MediaSoundService::~MediaSoundService() {
    std::vector<std::shared_ptr<Sound>> all;
    {
        qv::MutexLock lock(m_registry->lock);
        for (auto& [id, sound] : m_registry->open)
            all.push_back(std::move(sound));
        m_registry->open.clear();
        all.insert(all.end(), m_closing.begin(), m_closing.end());
        m_closing.clear();
    }
    for (auto& sound : all) {
        sound->stop = true;
        if (sound->thread.joinable())
            sound->thread.join();
    }
}

std::string MediaSoundService::Check(const QString& path) {
    Decoder decoder;
    // What the file's head says decides; however large the file, no more of it is read.
    decoder.LimitReads(kCheckReadBytes);
    std::string error;
    if (!decoder.Open(path, error))
        return error.ends_with('.') ? error : "It is not a sound file that can be played (" + error + ").";
    if (const double seconds = decoder.Seconds(); seconds > kMostSoundSeconds) {
        const auto whole = static_cast<long long>(seconds);
        char text[200];
        std::snprintf(text, sizeof text,
                      "It plays for %lld min %02lld s, too long for an alarm's sound, which may last at most %d min.",
                      whole / 60, whole % 60, kMostSoundSeconds / 60);
        return text;
    }
    std::vector<std::int16_t> samples;
    if (!decoder.Next(samples))
        return "It holds no sound.";
    return {};
}

SoundId MediaSoundService::Open(const QString& path, const QString&, const QString&) {
    auto sound = std::make_shared<Sound>();
    sound->decoder = std::make_unique<Decoder>();
    std::string error;
    if (!sound->decoder->Open(path, error)) {
        DebugTrace("[ %s ] %s [ %s ]", "MediaSoundService::Open", error.c_str(), qUtf8Printable(path));
        return 0;
    }
    qv::MutexLock lock(m_registry->lock);
    ReapLocked();
    SoundId id = m_registry->next++;
    if (id == 0) // wrapped
        id = m_registry->next++;
    m_registry->open.emplace(id, std::move(sound));
    return id;
}

bool MediaSoundService::Play(SoundId id, std::function<void()> ended) {
    return PlayWatched(id, {.started = {}, .ended = std::move(ended), .failed = {}});
}

bool MediaSoundService::PlayWatched(SoundId id, SoundNotices notices) {
    std::shared_ptr<Sound> sound;
    std::unique_ptr<Decoder> decoder;
    {
        qv::MutexLock lock(m_registry->lock);
        auto it = m_registry->open.find(id);
        if (it == m_registry->open.end() || !it->second->decoder)
            return false; // unknown, or played already
        sound = it->second;
        decoder = std::move(sound->decoder);
    }
    std::string error;
    Pcm pcm = OpenPcm(m_device, *decoder, error);
    if (!pcm) {
        DebugTrace("[ %s ] %s", "MediaSoundService::Play", error.c_str());
        return false;
    }
    // A notice of a sound closed since, or of a service that is gone, is dropped.
    auto tell = [registry = std::weak_ptr<Registry>(m_registry), id](std::function<void()> notice) {
        return [registry, id, notice = std::move(notice)] {
            auto alive = registry.lock();
            if (!alive || !notice)
                return;
            {
                qv::MutexLock lock(alive->lock);
                if (!alive->open.contains(id))
                    return;
            }
            notice();
        };
    };
    qv::MutexLock lock(m_registry->lock);
    if (!m_registry->open.contains(id))
        return false; // closed while the device opened
    Sound* raw = sound.get();
    raw->thread = std::thread([raw, pcm = std::move(pcm), decoder = std::move(decoder),
                               started = tell(std::move(notices.started)), ended = tell(std::move(notices.ended)),
                               failed = tell(std::move(notices.failed))]() mutable {
        std::string failure;
        const bool played = PlayOut(
            pcm.get(), *decoder, raw->stop, [&] { platform::ui::PostToGui(started); }, failure);
        snd_pcm_drop(pcm.get());
        pcm.reset();
        decoder.reset();
        if (!failure.empty())
            DebugTrace("[ %s ] %s", "MediaSoundService::Play", failure.c_str());
        if (played)
            platform::ui::PostToGui(std::move(ended));
        else if (!failure.empty())
            platform::ui::PostToGui(std::move(failed));
        raw->finished = true;
    });
    return true;
}

bool MediaSoundService::Close(SoundId id) {
    qv::MutexLock lock(m_registry->lock);
    auto it = m_registry->open.find(id);
    if (it == m_registry->open.end())
        return false;
    std::shared_ptr<Sound> sound = std::move(it->second);
    m_registry->open.erase(it);
    sound->stop = true;
    // Its thread ends within a tenth of a second; it is joined later rather than waited for here.
    if (sound->thread.joinable())
        m_closing.push_back(std::move(sound));
    ReapLocked();
    return true;
}

void MediaSoundService::ReapLocked() {
    auto done = std::partition(m_closing.begin(), m_closing.end(), [](const auto& s) { return !s->finished; });
    for (auto it = done; it != m_closing.end(); ++it)
        (*it)->thread.join();
    m_closing.erase(done, m_closing.end());
}
