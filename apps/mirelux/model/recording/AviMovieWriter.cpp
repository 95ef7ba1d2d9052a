#include "model/recording/AviMovieWriter.h"

#include "common/DebugTrace.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

CAviMovieWriter::CAviMovieWriter(const std::string& path, std::uint32_t codec, std::uint32_t frameRate)
    : m_nFrameRate(frameRate == 0 ? 30 : frameRate), m_nCodec(codec), m_strPath(path) {}

CAviMovieWriter::~CAviMovieWriter() {
    ReleaseMemory();
}

void CAviMovieWriter::Fail(const char* text) {
    m_strLastError = std::string(text).substr(0, 259);
    DebugTrace("[ %s ] %s [ %s ]", "CAviMovieWriter", text, m_strPath.c_str());
}

bool CAviMovieWriter::AppendNewFrame(const AviFrameImage& frame) {
    switch (m_nState) {
    case 1:
        if (!frame.bits || !Open(frame.width, frame.height)) {
            if (!frame.bits)
                Fail("Unable to Create the Movie File");
            ReleaseMemory();
            return false;
        }
        m_nState = 2;
        [[fallthrough]];
    case 2:
        if (!Append(frame)) {
            ReleaseMemory();
            return false;
        }
        return true;
    default: return false;
    }
}

bool CAviMovieWriter::Open(int width, int height) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MSVIDEO1);
    // The codec works on 4 x 4 blocks.
    if (!codec || width <= 0 || height <= 0 || width % 4 != 0 || height % 4 != 0) {
        Fail("Selected codec does not supported: Check your CODEC options");
        return false;
    }
    if (avformat_alloc_output_context2(&m_pFormat, nullptr, "avi", m_strPath.c_str()) < 0 || !m_pFormat) {
        Fail("Unable to Create the Movie File");
        return false;
    }
    m_pStream = avformat_new_stream(m_pFormat, nullptr);
    m_pCodec = avcodec_alloc_context3(codec);
    if (!m_pStream || !m_pCodec) {
        Fail("Unable to Create Video Stream in the Movie File");
        return false;
    }
    m_pCodec->width = width;
    m_pCodec->height = height;
    m_pCodec->pix_fmt = AV_PIX_FMT_RGB555LE;
    m_pCodec->time_base = AVRational{1, static_cast<int>(m_nFrameRate)};
    m_pCodec->framerate = AVRational{static_cast<int>(m_nFrameRate), 1};
    m_pCodec->gop_size = kKeyFrameInterval;
    // The encoder starts a key frame once this many delta frames followed the last one.
    m_pCodec->keyint_min = kKeyFrameInterval - 1;
    if (avcodec_open2(m_pCodec, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(m_pStream->codecpar, m_pCodec) < 0) {
        Fail("Selected codec does not supported: Check your CODEC options");
        return false;
    }
    m_pStream->codecpar->codec_tag = m_nCodec;
    m_pStream->time_base = m_pCodec->time_base;
    m_pStream->avg_frame_rate = m_pCodec->framerate;
    if (avio_open(&m_pFormat->pb, m_strPath.c_str(), AVIO_FLAG_WRITE) < 0) {
        Fail("Unable to Create the Movie File");
        return false;
    }
    if (avformat_write_header(m_pFormat, nullptr) < 0) {
        Fail("Unable to Create Video Stream in the Movie File");
        return false;
    }
    m_bHeaderWritten = true;
    m_pFrame = av_frame_alloc();
    m_pPacket = av_packet_alloc();
    if (!m_pFrame || !m_pPacket) {
        Fail("Unable to Allocate Memory on Heap");
        return false;
    }
    m_pFrame->format = AV_PIX_FMT_RGB555LE;
    m_pFrame->width = width;
    m_pFrame->height = height;
    if (av_frame_get_buffer(m_pFrame, 0) < 0) {
        Fail("Unable to Allocate Memory on Heap");
        return false;
    }
    return true;
}

bool CAviMovieWriter::Append(const AviFrameImage& frame) {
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
        m_pScaler = sws_getContext(frame.width, frame.height, source, m_pCodec->width, m_pCodec->height,
                                   AV_PIX_FMT_RGB555LE, SWS_POINT, nullptr, nullptr, nullptr);
        m_nSourceWidth = frame.width;
        m_nSourceHeight = frame.height;
        m_nSourceBits = frame.bitsPerPixel;
    }
    if (!m_pScaler || av_frame_make_writable(m_pFrame) < 0) {
        Fail("Unable to Write Video Stream to the output Movie File");
        return false;
    }
    const std::uint8_t* src[4] = {frame.bits, nullptr, nullptr, nullptr};
    const int srcStride[4] = {frame.width * bytes, 0, 0, 0};
    sws_scale(m_pScaler, src, srcStride, 0, frame.height, m_pFrame->data, m_pFrame->linesize);
    m_pFrame->pts = m_nFrameIndex;
    if (avcodec_send_frame(m_pCodec, m_pFrame) < 0 || !Drain()) {
        Fail("Unable to Write Video Stream to the output Movie File");
        return false;
    }
    // What is written reaches the file at once, so a killed program leaves every frame behind.
    avio_flush(m_pFormat->pb);
    ++m_nFrameIndex;
    return true;
}

bool CAviMovieWriter::Drain() {
    for (;;) {
        const int r = avcodec_receive_packet(m_pCodec, m_pPacket);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        av_packet_rescale_ts(m_pPacket, m_pCodec->time_base, m_pStream->time_base);
        m_pPacket->stream_index = m_pStream->index;
        const int w = av_write_frame(m_pFormat, m_pPacket);
        av_packet_unref(m_pPacket);
        if (w < 0)
            return false;
    }
}

void CAviMovieWriter::ReleaseMemory() {
    if (m_pCodec && m_bHeaderWritten && avcodec_is_open(m_pCodec)) {
        if (avcodec_send_frame(m_pCodec, nullptr) >= 0)
            Drain();
    }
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
    avcodec_free_context(&m_pCodec);
    av_frame_free(&m_pFrame);
    av_packet_free(&m_pPacket);
    sws_freeContext(m_pScaler);
    m_pScaler = nullptr;
    m_nState = 0;
}
