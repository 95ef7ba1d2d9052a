// Writes one AVI movie of coloured frames (Microsoft Video 1 in an AVI container).
#pragma once

#include "common/ThreadSafety.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVStream;
struct AVFrame;
struct SwsContext;

// One frame as the pipeline holds it: rows top to bottom, bitsPerPixel 32 (B,G,R,x), 24 (B,G,R)
// or 16 (RGB 5-6-5), little-endian.
struct AviFrameImage {
    const std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
};

// The codec costs more per frame than a player's frame interval at 1024 x 768, so frames are
// encoded on a few threads of the writer's own: each run of kKeyFrameInterval frames starts with a
// key frame, needs nothing of the run before, and goes to one encoder; the runs reach the file in
// order.
//
// Threads: AppendNewFrame and ReleaseMemory on one caller thread at a time (the stream thread, or
// the screen closing); the encoder threads are the writer's own and end in ReleaseMemory.
class CAviMovieWriter {
public:
    static constexpr std::uint32_t kMsVideo1 = 0x4356534D;
    static constexpr int kKeyFrameInterval = 10;
    static constexpr int kEncoderThreads = 4;
    // Converted frames waiting for an encoder; an append beyond waits for room, so none is lost.
    static constexpr int kMaxQueuedFrames = 4 * kKeyFrameInterval;

    CAviMovieWriter(const std::string& path, std::uint32_t codec, std::uint32_t frameRate);
    ~CAviMovieWriter();
    CAviMovieWriter(const CAviMovieWriter&) = delete;
    CAviMovieWriter& operator=(const CAviMovieWriter&) = delete;

    // The first frame opens the file and fixes the movie's size; later frames of another size are
    // scaled to it. The frame is copied: the caller's bits may change once this returns. false when
    // the file could not be opened or written (see LastError).
    bool AppendNewFrame(const AviFrameImage& frame);
    // Blocks until every frame appended so far is in the file.
    void WaitWritten();
    // Writes what is still queued, then the index and final header; the file is complete after it.
    void ReleaseMemory();

    const std::string& GetPath() const { return m_strPath; }
    std::string LastError() const;
    int State() const;
    std::uint32_t FrameIndex() const { return m_nFrameIndex; }
    bool m_bActive = false;

private:
    struct Run;

    bool Open(int width, int height);
    bool Convert(const AviFrameImage& frame, AVFrame* out);
    bool Queue(AVFrame* frame);
    void EncoderThread();
    void EncodeRun(Run& run);
    void WriteFinishedRuns();
    void Fail(const char* text);

    AVFormatContext* m_pFormat = nullptr;
    AVStream* m_pStream = nullptr;
    SwsContext* m_pScaler = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nSourceWidth = 0;
    int m_nSourceHeight = 0;
    int m_nSourceBits = 0;
    std::uint32_t m_nFrameIndex = 0;
    std::uint32_t m_nFrameRate;
    std::uint32_t m_nCodec;
    bool m_bHeaderWritten = false;
    std::string m_strPath;

    // The runs in frame order, from the one being filled back to the oldest not yet written.
    mutable qv::Mutex m_lock;
    std::condition_variable_any m_changed;
    std::deque<std::unique_ptr<Run>> m_runs QV_GUARDED_BY(m_lock);
    int m_nQueued QV_GUARDED_BY(m_lock) = 0;
    bool m_bStopping QV_GUARDED_BY(m_lock) = false;
    int m_nState QV_GUARDED_BY(m_lock) = 1; // 0 released or failed, 1 waiting for the first frame, 2 open
    std::string m_strLastError QV_GUARDED_BY(m_lock) = "Method Succeeded";
    // Taken before m_lock: one thread at a time writes finished runs, so they land in order.
    qv::Mutex m_writeLock;
    std::vector<std::jthread> m_encoders;
};
