// Writes one AVI movie of coloured frames (Microsoft Video 1 in an AVI container).
#pragma once

#include <cstdint>
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// One frame as the pipeline holds it: rows top to bottom, bitsPerPixel 32 (B,G,R,x), 24 (B,G,R)
// or 16 (RGB 5-6-5), little-endian.
struct AviFrameImage {
    const std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
};

class CAviMovieWriter {
public:
    static constexpr std::uint32_t kMsVideo1 = 0x4356534D;
    static constexpr int kKeyFrameInterval = 10;

    CAviMovieWriter(const std::string& path, std::uint32_t codec, std::uint32_t frameRate);
    ~CAviMovieWriter();
    CAviMovieWriter(const CAviMovieWriter&) = delete;
    CAviMovieWriter& operator=(const CAviMovieWriter&) = delete;

    // The first frame opens the file and fixes the movie's size; later frames of another size are
    // scaled to it. false when the file could not be opened or written (see LastError).
    bool AppendNewFrame(const AviFrameImage& frame);
    // Flushes the encoder and writes the index and final header; the file is complete after it.
    void ReleaseMemory();

    const std::string& GetPath() const { return m_strPath; }
    const std::string& LastError() const { return m_strLastError; }
    int State() const { return m_nState; }
    std::uint32_t FrameIndex() const { return m_nFrameIndex; }
    bool m_bActive = false;

private:
    bool Open(int width, int height);
    bool Append(const AviFrameImage& frame);
    bool Drain();
    void Fail(const char* text);

    AVFormatContext* m_pFormat = nullptr;
    AVCodecContext* m_pCodec = nullptr;
    AVStream* m_pStream = nullptr;
    AVFrame* m_pFrame = nullptr;
    AVPacket* m_pPacket = nullptr;
    SwsContext* m_pScaler = nullptr;
    int m_nSourceWidth = 0;
    int m_nSourceHeight = 0;
    int m_nSourceBits = 0;
    std::uint32_t m_nFrameIndex = 0;
    std::uint32_t m_nFrameRate;
    std::uint32_t m_nCodec;
    std::string m_strLastError = "Method Succeeded";
    int m_nState = 1; // 0 released, 1 waiting for the first frame, 2 open
    bool m_bHeaderWritten = false;
    std::string m_strPath;
};
