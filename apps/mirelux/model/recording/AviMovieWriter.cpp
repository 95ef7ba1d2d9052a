#include "model/recording/AviMovieWriter.h"

#include "common/DebugTrace.h"
#include "platform/sys/ThreadName.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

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

namespace {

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

CAviMovieWriter::CAviMovieWriter(const std::string& path, std::uint32_t codec, std::uint32_t frameRate)
    : m_nFrameRate(frameRate == 0 ? 30 : frameRate), m_nCodec(codec), m_strPath(path) {}

CAviMovieWriter::~CAviMovieWriter() {
    ReleaseMemory();
}

void CAviMovieWriter::Fail(const char* text) {
    {
        qv::MutexLock lock(m_lock);
        m_strLastError = std::string(text).substr(0, 259);
    }
    DebugTrace("[ %s ] %s [ %s ]", "CAviMovieWriter", text, m_strPath.c_str());
}

std::string CAviMovieWriter::LastError() const {
    qv::MutexLock lock(m_lock);
    return m_strLastError;
}

int CAviMovieWriter::State() const {
    qv::MutexLock lock(m_lock);
    return m_nState;
}

bool CAviMovieWriter::AppendNewFrame(const AviFrameImage& frame) {
    if (State() == 1) {
        if (!frame.bits || !Open(frame.width, frame.height)) {
            if (!frame.bits)
                Fail("Unable to Create the Movie File");
            ReleaseMemory();
            return false;
        }
        qv::MutexLock lock(m_lock);
        m_nState = 2;
    }
    if (State() != 2)
        return false;
    AVFrame* converted = av_frame_alloc();
    if (!converted || !Convert(frame, converted) || !Queue(converted)) {
        av_frame_free(&converted);
        ReleaseMemory();
        return false;
    }
    ++m_nFrameIndex;
    return true;
}

bool CAviMovieWriter::Open(int width, int height) {
    // The codec works on 4 x 4 blocks.
    if (!Video1() || width <= 0 || height <= 0 || width % 4 != 0 || height % 4 != 0) {
        Fail("Selected codec does not supported: Check your CODEC options");
        return false;
    }
    if (avformat_alloc_output_context2(&m_pFormat, nullptr, "avi", m_strPath.c_str()) < 0 || !m_pFormat) {
        Fail("Unable to Create the Movie File");
        return false;
    }
    m_pStream = avformat_new_stream(m_pFormat, nullptr);
    if (!m_pStream) {
        Fail("Unable to Create Video Stream in the Movie File");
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
        Fail("Selected codec does not supported: Check your CODEC options");
        return false;
    }
    m_pStream->codecpar->codec_tag = m_nCodec;
    if (avio_open(&m_pFormat->pb, m_strPath.c_str(), AVIO_FLAG_WRITE) < 0) {
        Fail("Unable to Create the Movie File");
        return false;
    }
    if (avformat_write_header(m_pFormat, nullptr) < 0) {
        Fail("Unable to Create Video Stream in the Movie File");
        return false;
    }
    m_bHeaderWritten = true;
    avio_flush(m_pFormat->pb); // the file shows as a movie from its first frame on
    m_nWidth = width;
    m_nHeight = height;
    m_encoders.reserve(kEncoderThreads);
    for (int i = 0; i < kEncoderThreads; ++i)
        m_encoders.emplace_back([this] { EncoderThread(); });
    return true;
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
    default: Fail("Unable to Write Video Stream to the output Movie File"); return false;
    }
    if (!frame.bits || frame.width <= 0 || frame.height <= 0) {
        Fail("Unable to Write Video Stream to the output Movie File");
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
        Fail("Unable to Write Video Stream to the output Movie File");
        return false;
    }
    const std::uint8_t* src[4] = {frame.bits, nullptr, nullptr, nullptr};
    const int srcStride[4] = {frame.width * bytes, 0, 0, 0};
    sws_scale(m_pScaler, src, srcStride, 0, frame.height, out->data, out->linesize);
    out->pts = m_nFrameIndex;
    return true;
}

bool CAviMovieWriter::Queue(AVFrame* frame) {
    qv::MutexLock lock(m_lock);
    m_changed.wait(lock, [this]() QV_REQUIRES(m_lock) { return m_nQueued < kMaxQueuedFrames || m_nState != 2; });
    if (m_nState != 2)
        return false;
    if (m_runs.empty() || m_runs.back()->count == kKeyFrameInterval) {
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

void CAviMovieWriter::EncoderThread() {
    platform::SetCurrentThreadName("AVI Encoder");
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
        Fail("Unable to Write Video Stream to the output Movie File");
    qv::MutexLock lock(m_lock);
    run.packets = std::move(packets);
    run.encoded = true;
    if (!ok)
        m_nState = 0;
    m_changed.notify_all();
}

void CAviMovieWriter::WriteFinishedRuns() {
    qv::MutexLock writing(m_writeLock);
    for (;;) {
        std::unique_ptr<Run> run;
        bool write = false;
        {
            qv::MutexLock lock(m_lock);
            if (m_runs.empty() || !m_runs.front()->encoded)
                return;
            run = std::move(m_runs.front());
            m_runs.pop_front();
            write = m_nState != 0;
        }
        bool ok = true;
        for (AVPacket* p : run->packets) {
            if (!write || !ok)
                break;
            av_packet_rescale_ts(p, AVRational{1, static_cast<int>(m_nFrameRate)}, m_pStream->time_base);
            p->stream_index = m_pStream->index;
            ok = av_write_frame(m_pFormat, p) >= 0;
        }
        // What is written reaches the file at once, so a killed program leaves every frame behind.
        if (write)
            avio_flush(m_pFormat->pb);
        qv::MutexLock lock(m_lock);
        if (!ok) {
            m_strLastError = "Unable to Write Video Stream to the output Movie File";
            m_nState = 0;
        }
        m_changed.notify_all();
    }
}

void CAviMovieWriter::WaitWritten() {
    qv::MutexLock lock(m_lock);
    if (!m_runs.empty())
        m_runs.back()->closed = true; // the next frame starts a run of its own
    m_changed.notify_all();
    m_changed.wait(lock, [this]() QV_REQUIRES(m_lock) { return m_runs.empty(); });
}

void CAviMovieWriter::ReleaseMemory() {
    {
        qv::MutexLock lock(m_lock);
        m_bStopping = true;
        for (auto& run : m_runs)
            run->closed = true;
        m_changed.notify_all();
    }
    m_encoders.clear(); // joins: each writes its run before it ends
    WriteFinishedRuns();
    if (m_pFormat) {
        if (m_bHeaderWritten)
            av_write_trailer(m_pFormat); // index and final frame counts
        if (m_pFormat->pb)
            avio_closep(&m_pFormat->pb);
        avformat_free_context(m_pFormat);
        m_pFormat = nullptr;
        m_pStream = nullptr;
    }
    m_bHeaderWritten = false;
    sws_freeContext(m_pScaler);
    m_pScaler = nullptr;
    qv::MutexLock lock(m_lock);
    m_runs.clear();
    m_nQueued = 0;
    m_nState = 0;
    m_bStopping = false;
}
