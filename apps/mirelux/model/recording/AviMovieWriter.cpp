#include "model/recording/AviMovieWriter.h"

#include "common/DebugTrace.h"
#include "platform/sys/ThreadName.h"

#include <cerrno>
#include <fcntl.h>
#include <utility>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr const char* kCreateFailed = "Unable to Create the Movie File";
constexpr const char* kStreamFailed = "Unable to Create Video Stream in the Movie File";
constexpr const char* kCodecFailed = "Selected codec does not supported: Check your CODEC options";
constexpr const char* kWriteFailed = "Unable to Write Video Stream to the output Movie File";
constexpr const char* kFinishFailed = "Unable to Finish the Movie File";

// Room kept ahead of what is written: the index takes 16 bytes a frame (an OpenDML file 8 more in
// its standard indexes); the margin holds the index chunks' headers, a RIFF list the muxer opens
// past 1 GB and the header rewrites.
constexpr std::int64_t kIndexBytesPerFrame = 24;
constexpr std::int64_t kReserveMargin = 64 * 1024;
// A packet's chunk header and its pad byte.
constexpr std::int64_t kChunkOverhead = 9;
constexpr int kIoBufferBytes = 64 * 1024;

// The buffer type of the muxer's write callback, which became const with libavformat 61.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using AvioWriteBuffer = const std::uint8_t*;
#else
using AvioWriteBuffer = std::uint8_t*;
#endif

const AVCodec* Video1() {
    return avcodec_find_encoder(AV_CODEC_ID_MSVIDEO1);
}

// A codec opened for one run; its first frame is a key frame.
AVCodecContext* OpenCodec(int width, int height, int frameRate) {
    const AVCodec* codec = Video1();
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!c)
        return nullptr;
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_RGB555LE;
    c->time_base = AVRational{1, frameRate};
    c->framerate = AVRational{frameRate, 1};
    c->gop_size = CAviMovieWriter::kKeyFrameInterval;
    // The encoder starts a key frame once this many delta frames followed the last one.
    c->keyint_min = CAviMovieWriter::kKeyFrameInterval - 1;
    if (avcodec_open2(c, codec, nullptr) < 0)
        avcodec_free_context(&c);
    return c;
}

// Moves every packet the codec has ready into out.
bool Receive(AVCodecContext* c, std::vector<AVPacket*>& out) {
    for (;;) {
        AVPacket* p = av_packet_alloc();
        if (!p)
            return false;
        const int r = avcodec_receive_packet(c, p);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            av_packet_free(&p);
            return true;
        }
        if (r < 0) {
            av_packet_free(&p);
            return false;
        }
        out.push_back(p);
    }
}

} // namespace

// A run of frames from a key frame on, encoded by one encoder thread with a codec of its own.
struct CAviMovieWriter::Run {
    std::deque<AVFrame*> frames; // converted, not yet encoded
    int count = 0;               // frames given to the run
    bool closed = false;         // no frame follows
    bool taken = false;          // an encoder works on it
    bool encoded = false;
    std::vector<AVPacket*> packets;

    ~Run() {
        for (AVFrame* f : frames)
            av_frame_free(&f);
        for (AVPacket* p : packets)
            av_packet_free(&p);
    }
};

// The movie file under the muxer: our own descriptor, so that a failed write keeps the system's
// reason and the file can keep room for its index.
struct CAviMovieWriter::Sink {
    int fd = -1;
    int error = 0;         // errno of the first failed write, seek or reservation
    bool reserving = true; // cleared where the file system cannot keep room ahead
    bool created = false;  // no file was there before
    std::int64_t reservedTo = 0;
    AVIOContext* io = nullptr;

    static int Write(void* opaque, AvioWriteBuffer buf, int size) {
        auto* s = static_cast<Sink*>(opaque);
        for (int done = 0; done < size;) {
            const ssize_t n = ::write(s->fd, buf + done, std::size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int e = n < 0 ? errno : EIO;
                if (s->error == 0)
                    s->error = e;
                return AVERROR(e);
            }
            done += int(n);
        }
        return size;
    }

    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        auto* s = static_cast<Sink*>(opaque);
        if (whence & AVSEEK_SIZE) {
            struct stat st {};
            return ::fstat(s->fd, &st) == 0 ? std::int64_t(st.st_size) : AVERROR(errno);
        }
        const off_t at = ::lseek(s->fd, off_t(offset), whence & ~AVSEEK_FORCE);
        if (at < 0) {
            const int e = errno;
            if (s->error == 0)
                s->error = e;
            return AVERROR(e);
        }
        return at;
    }
};

CAviMovieWriter::CAviMovieWriter(const std::string& path, std::uint32_t codec, std::uint32_t frameRate,
                                 std::function<void()> onOpened)
    : m_nFrameRate(frameRate == 0 ? 30 : frameRate), m_nCodec(codec), m_strPath(path), m_onOpened(std::move(onOpened)) {
}

CAviMovieWriter::~CAviMovieWriter() {
    (void)Finish();
}

void CAviMovieWriter::Fail(const char* text, int systemError) {
    {
        qv::MutexLock lock(m_lock);
        if (!m_bFailed) {
            m_bFailed = true;
            m_strLastError = std::string(text).substr(0, 259);
            m_nLastErrno = systemError;
        }
        m_nState = 0;
        m_changed.notify_all(); // an append waiting for room gives up
    }
    const std::string reason = systemError ? std::error_code(systemError, std::generic_category()).message() : "";
    DebugTrace("[ %s ] %s%s%s [ %s ]", "CAviMovieWriter", text, reason.empty() ? "" : ": ", reason.c_str(),
               m_strPath.c_str());
}

std::string CAviMovieWriter::LastError() const {
    qv::MutexLock lock(m_lock);
    return m_strLastError;
}

std::string CAviMovieWriter::LastReason() const {
    qv::MutexLock lock(m_lock);
    return m_nLastErrno ? std::error_code(m_nLastErrno, std::generic_category()).message() : std::string();
}

bool CAviMovieWriter::Failed() const {
    qv::MutexLock lock(m_lock);
    return m_bFailed;
}

int CAviMovieWriter::State() const {
    qv::MutexLock lock(m_lock);
    return m_nState;
}

std::uint32_t CAviMovieWriter::FramesWritten() const {
    qv::MutexLock lock(m_lock);
    return m_nWritten;
}

bool CAviMovieWriter::AppendNewFrame(const AviFrameImage& frame) {
    {
        qv::MutexLock lock(m_lock);
        if (m_bAppendsEnded)
            return false;
    }
    if (State() == 1) {
        if (!frame.bits) {
            Fail(kCreateFailed);
            return false;
        }
        if (!Prepare(frame.width, frame.height))
            return false;
    }
    if (State() != 2)
        return false;
    AVFrame* converted = av_frame_alloc();
    if (!converted) {
        Fail(kWriteFailed, ENOMEM);
        return false;
    }
    if (!Convert(frame, converted) || !Queue(converted)) {
        av_frame_free(&converted);
        return false;
    }
    ++m_nFrameIndex;
    return true;
}

bool CAviMovieWriter::Prepare(int width, int height) {
    // No other thread of the writer runs yet: the lock is free.
    qv::MutexLock writing(m_writeLock);
    // The codec works on 4 x 4 blocks.
    if (!Video1() || width <= 0 || height <= 0 || width % 4 != 0 || height % 4 != 0) {
        Fail(kCodecFailed);
        return false;
    }
    if (avformat_alloc_output_context2(&m_pFormat, nullptr, "avi", m_strPath.c_str()) < 0 || !m_pFormat) {
        Fail(kCreateFailed);
        return false;
    }
    m_pStream = avformat_new_stream(m_pFormat, nullptr);
    if (!m_pStream) {
        Fail(kStreamFailed);
        return false;
    }
    AVCodecContext* codec = OpenCodec(width, height, static_cast<int>(m_nFrameRate));
    const bool described = codec && avcodec_parameters_from_context(m_pStream->codecpar, codec) >= 0;
    if (described) {
        m_pStream->time_base = codec->time_base;
        m_pStream->avg_frame_rate = codec->framerate;
    }
    avcodec_free_context(&codec);
    if (!described) {
        Fail(kCodecFailed);
        return false;
    }
    m_pStream->codecpar->codec_tag = m_nCodec;
    m_nWidth = width;
    m_nHeight = height;
    {
        qv::MutexLock lock(m_lock);
        if (m_nState == 1)
            m_nState = 2;
    }
    m_encoders.reserve(kEncoderThreads);
    for (int i = 0; i < kEncoderThreads; ++i)
        m_encoders.emplace_back([this] { EncoderThread(); });
    return true;
}

void CAviMovieWriter::OpenFileLocked() {
    if (std::exchange(m_bOpenTried, true) || !m_pFormat)
        return;
    m_pSink = std::make_unique<Sink>();
    struct stat before {};
    m_pSink->created = ::lstat(m_strPath.c_str(), &before) != 0 && errno == ENOENT;
    m_pSink->fd = ::open(m_strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_pSink->fd < 0) {
        Fail(kCreateFailed, errno);
        return;
    }
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
    m_pSink->io = buffer
                      ? avio_alloc_context(buffer, kIoBufferBytes, 1, m_pSink.get(), nullptr, &Sink::Write, &Sink::Seek)
                      : nullptr;
    if (!m_pSink->io) {
        av_free(buffer);
        Fail(kCreateFailed, ENOMEM);
        return;
    }
    m_pFormat->pb = m_pSink->io;
    if (!ReserveLocked(0, 0)) {
        Fail(kCreateFailed, m_pSink->error);
        return;
    }
    if (avformat_write_header(m_pFormat, nullptr) < 0) {
        Fail(kStreamFailed, m_pSink->error);
        return;
    }
    avio_flush(m_pFormat->pb); // the file shows as a movie from its first frame on
    if (m_pFormat->pb->error < 0) {
        Fail(kCreateFailed, m_pSink->error);
        return;
    }
    m_bHeaderWritten = true;
    m_bOpened = true;
}

bool CAviMovieWriter::ReserveLocked(std::int64_t end, std::uint32_t frames) {
    Sink& s = *m_pSink;
    const std::int64_t want = end + kIndexBytesPerFrame * frames + kReserveMargin;
    if (!s.reserving || want <= s.reservedTo)
        return true;
    for (;;) {
        if (::fallocate(s.fd, FALLOC_FL_KEEP_SIZE, off_t(s.reservedTo), off_t(want - s.reservedTo)) == 0) {
            s.reservedTo = want;
            return true;
        }
        const int e = errno;
        if (e == EINTR)
            continue;
        if (e == ENOSPC || e == EDQUOT || e == EFBIG || e == EIO) {
            s.error = e;
            return false;
        }
        // The file system keeps no room ahead (or this is no regular file): written as it comes.
        DebugTrace("[ %s ] No room kept for the index: %s [ %s ]", "CAviMovieWriter",
                   std::error_code(e, std::generic_category()).message().c_str(), m_strPath.c_str());
        s.reserving = false;
        return true;
    }
}

bool CAviMovieWriter::Convert(const AviFrameImage& frame, AVFrame* out) {
    AVPixelFormat source;
    int bytes;
    switch (frame.bitsPerPixel) {
    case 32:
        source = AV_PIX_FMT_BGR0;
        bytes = 4;
        break;
    case 24:
        source = AV_PIX_FMT_BGR24;
        bytes = 3;
        break;
    case 16:
        source = AV_PIX_FMT_RGB565LE;
        bytes = 2;
        break;
    default: Fail(kWriteFailed); return false;
    }
    if (!frame.bits || frame.width <= 0 || frame.height <= 0) {
        Fail(kWriteFailed);
        return false;
    }
    // A frame of another size than the first is scaled to the movie's size.
    if (!m_pScaler || frame.width != m_nSourceWidth || frame.height != m_nSourceHeight ||
        frame.bitsPerPixel != m_nSourceBits) {
        sws_freeContext(m_pScaler);
        m_pScaler = sws_getContext(frame.width, frame.height, source, m_nWidth, m_nHeight, AV_PIX_FMT_RGB555LE,
                                   SWS_POINT, nullptr, nullptr, nullptr);
        m_nSourceWidth = frame.width;
        m_nSourceHeight = frame.height;
        m_nSourceBits = frame.bitsPerPixel;
    }
    out->format = AV_PIX_FMT_RGB555LE;
    out->width = m_nWidth;
    out->height = m_nHeight;
    if (!m_pScaler || av_frame_get_buffer(out, 0) < 0) {
        Fail(kWriteFailed, m_pScaler ? ENOMEM : 0);
        return false;
    }
    const std::uint8_t* src[4] = {frame.bits, nullptr, nullptr, nullptr};
    const int srcStride[4] = {frame.width * bytes, 0, 0, 0};
    sws_scale(m_pScaler, src, srcStride, 0, frame.height, out->data, out->linesize);
    out->pts = m_nFrameIndex.load();
    return true;
}

bool CAviMovieWriter::Queue(AVFrame* frame) {
    qv::MutexLock lock(m_lock);
    if (m_nState != 2 || m_bAppendsEnded)
        return false;
    // A closed run (full, or closed by a wait for written) takes no more frames.
    if (m_runs.empty() || m_runs.back()->closed || m_runs.back()->count == kKeyFrameInterval) {
        if (!m_runs.empty())
            m_runs.back()->closed = true;
        m_runs.push_back(std::make_unique<Run>());
    }
    Run& run = *m_runs.back();
    run.frames.push_back(frame);
    ++run.count;
    ++m_nQueued;
    m_changed.notify_all();
    return true;
}

bool CAviMovieWriter::WaitForRoom(std::chrono::milliseconds stall) {
    qv::MutexLock lock(m_lock);
    return m_changed.wait_for(lock, stall, [this]() QV_REQUIRES(m_lock) {
        return m_nQueued < kMaxQueuedFrames || m_nState != 2 || m_bAppendsEnded;
    });
}

void CAviMovieWriter::EndAppends() {
    qv::MutexLock lock(m_lock);
    m_bAppendsEnded = true;
    m_changed.notify_all();
}

void CAviMovieWriter::EncoderThread() {
    platform::SetCurrentThreadName("AVI Encoder");
    bool opened = false;
    {
        qv::MutexLock writing(m_writeLock);
        if (!m_bOpenTried) {
            OpenFileLocked();
            opened = m_bOpened.load();
        }
    }
    if (opened && m_onOpened)
        m_onOpened();
    for (;;) {
        Run* run = nullptr;
        {
            qv::MutexLock lock(m_lock);
            const auto free = [this]() QV_REQUIRES(m_lock) -> Run* {
                for (auto& r : m_runs)
                    if (!r->taken)
                        return r.get();
                return nullptr;
            };
            m_changed.wait(lock, [&]() QV_REQUIRES(m_lock) { return m_bStopping || free(); });
            run = free();
            if (!run)
                return;
            run->taken = true;
        }
        EncodeRun(*run);
        WriteFinishedRuns();
    }
}

void CAviMovieWriter::EncodeRun(Run& run) {
    AVCodecContext* codec = OpenCodec(m_nWidth, m_nHeight, static_cast<int>(m_nFrameRate));
    bool ok = codec != nullptr;
    std::vector<AVPacket*> packets;
    for (;;) {
        AVFrame* frame = nullptr;
        {
            qv::MutexLock lock(m_lock);
            m_changed.wait(lock,
                           [&]() QV_REQUIRES(m_lock) { return !run.frames.empty() || run.closed || m_bStopping; });
            if (run.frames.empty())
                break;
            frame = run.frames.front();
            run.frames.pop_front();
        }
        ok = ok && avcodec_send_frame(codec, frame) >= 0 && Receive(codec, packets);
        av_frame_free(&frame);
        qv::MutexLock lock(m_lock);
        --m_nQueued;
        m_changed.notify_all();
    }
    ok = ok && avcodec_send_frame(codec, nullptr) >= 0 && Receive(codec, packets);
    avcodec_free_context(&codec);
    if (!ok)
        Fail(kWriteFailed);
    qv::MutexLock lock(m_lock);
    run.packets = std::move(packets);
    run.encoded = true;
    m_changed.notify_all();
}

void CAviMovieWriter::WriteFinishedRuns() {
    qv::MutexLock writing(m_writeLock);
    for (;;) {
        Run* run = nullptr;
        bool write = false;
        std::uint32_t written = 0;
        {
            qv::MutexLock lock(m_lock);
            if (m_runs.empty() || !m_runs.front()->encoded)
                return;
            // It stays at the front while it is written: a wait for written waits for it too.
            run = m_runs.front().get();
            write = !m_bFailed && m_bHeaderWritten;
            written = m_nWritten;
        }
        const bool ok = write && WriteRunLocked(*run, written);
        qv::MutexLock lock(m_lock);
        if (ok)
            m_nWritten += std::uint32_t(run->count);
        m_runs.pop_front();
        m_changed.notify_all();
    }
}

bool CAviMovieWriter::WriteRunLocked(Run& run, std::uint32_t written) {
    AVIOContext* io = m_pFormat->pb;
    std::int64_t bytes = 0;
    for (const AVPacket* p : run.packets)
        bytes += p->size + kChunkOverhead;
    // A run that would not leave room for the index is not begun: the movie ends whole before it.
    if (!ReserveLocked(avio_tell(io) + bytes, written + std::uint32_t(run.packets.size()))) {
        Fail(kWriteFailed, m_pSink->error);
        return false;
    }
    for (AVPacket* p : run.packets) {
        av_packet_rescale_ts(p, AVRational{1, static_cast<int>(m_nFrameRate)}, m_pStream->time_base);
        p->stream_index = m_pStream->index;
        if (av_write_frame(m_pFormat, p) < 0) {
            Fail(kWriteFailed, m_pSink->error);
            return false;
        }
    }
    // What is written reaches the file at once, so a killed program leaves every frame behind.
    avio_flush(io);
    if (io->error < 0) {
        Fail(kWriteFailed, m_pSink->error);
        return false;
    }
    return true;
}

void CAviMovieWriter::WaitWritten() {
    qv::MutexLock lock(m_lock);
    if (!m_runs.empty())
        m_runs.back()->closed = true; // the next frame starts a run of its own
    m_changed.notify_all();
    m_changed.wait(lock, [this]() QV_REQUIRES(m_lock) { return m_runs.empty(); });
}

bool CAviMovieWriter::WriteTrailerLocked() {
    if (!m_bHeaderWritten)
        return true;
    AVIOContext* io = m_pFormat->pb;
    // After a failed write the muxer's index may name frames the file lacks: nothing more is
    // written, the frames before play without it.
    bool ok = io->error == 0 && av_write_trailer(m_pFormat) >= 0; // index and final frame counts
    if (ok) {
        avio_flush(io);
        ok = io->error == 0;
    }
    if (!ok)
        Fail(kFinishFailed, m_pSink->error);
    return ok;
}

void CAviMovieWriter::ReleaseLocked() {
    if (m_pSink) {
        if (m_pSink->io) {
            av_freep(&m_pSink->io->buffer);
            avio_context_free(&m_pSink->io);
        }
        if (m_pSink->fd >= 0) {
            if (!m_bOpened.load()) {
                // Made here, but its header could not be written: no movie is left behind.
                struct stat st {};
                const bool regular = ::fstat(m_pSink->fd, &st) == 0 && S_ISREG(st.st_mode);
                ::close(m_pSink->fd);
                if (m_pSink->created && regular)
                    ::unlink(m_strPath.c_str());
            } else {
                // The room kept beyond the end goes back to the drive.
                const off_t end = ::lseek(m_pSink->fd, 0, SEEK_END);
                if (m_pSink->reserving && m_pSink->reservedTo > 0 && end >= 0 && ::ftruncate(m_pSink->fd, end) != 0)
                    Fail(kFinishFailed, errno);
                if (::close(m_pSink->fd) != 0)
                    Fail(kFinishFailed, errno);
            }
            m_pSink->fd = -1;
        }
        m_pSink.reset();
    }
    if (m_pFormat) {
        m_pFormat->pb = nullptr;
        avformat_free_context(m_pFormat);
        m_pFormat = nullptr;
        m_pStream = nullptr;
    }
    m_bHeaderWritten = false;
}

bool CAviMovieWriter::Finish() {
    {
        qv::MutexLock lock(m_lock);
        m_bStopping = true;
        for (auto& run : m_runs)
            run->closed = true;
        m_changed.notify_all();
    }
    m_encoders.clear(); // joins: each writes its run before it ends
    WriteFinishedRuns();
    qv::MutexLock writing(m_writeLock);
    if (m_bFinished)
        return m_bComplete;
    m_bFinished = true;
    (void)WriteTrailerLocked();
    ReleaseLocked();
    sws_freeContext(m_pScaler);
    m_pScaler = nullptr;
    qv::MutexLock lock(m_lock);
    m_runs.clear();
    m_nQueued = 0;
    m_nState = 0;
    m_bComplete = !m_bFailed;
    return m_bComplete;
}
