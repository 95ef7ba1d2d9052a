// Writes one AVI movie of coloured frames (Microsoft Video 1 in an AVI container).
#pragma once

#include "common/ThreadSafety.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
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
// The file keeps room for its index ahead of the frames: a drive that fills up stops the movie
// before a run that would not leave room for it, so the frames written before play.
//
// The caller never waits on the drive: the file is made, written and finished on the writer's own
// threads (the first encoder makes it), and an append only queues its frame. A drive that stops
// answering holds those threads alone; the caller waits only where it asks to (WaitForRoom, Finish).
//
// Threads: AppendNewFrame and WaitForRoom on one caller thread (the stream thread); EndAppends from
// any thread; Finish on one thread at a time after the last append (the recorder's finishing
// thread, or the caller); the encoder threads are the writer's own and end in Finish. A failure
// anywhere leaves the writer in state 0 with its reason; the file is still finished by Finish.
class CAviMovieWriter {
public:
    static constexpr std::uint32_t kMsVideo1 = 0x4356534D;
    static constexpr int kKeyFrameInterval = 10;
    static constexpr int kEncoderThreads = 4;
    // Converted frames waiting for an encoder; a caller that waits for room (WaitForRoom) after
    // each append loses none.
    static constexpr int kMaxQueuedFrames = 4 * kKeyFrameInterval;

    // onOpened: called once the file exists with its header, on the writer's thread that made it.
    CAviMovieWriter(const std::string& path, std::uint32_t codec, std::uint32_t frameRate,
                    std::function<void()> onOpened = {});
    // Finishes the movie when Finish has not.
    ~CAviMovieWriter();
    CAviMovieWriter(const CAviMovieWriter&) = delete;
    CAviMovieWriter& operator=(const CAviMovieWriter&) = delete;

    // The first frame fixes the movie's size and has the file made; later frames of another size
    // are scaled to it. The frame is copied: the caller's bits may change once this returns. Never
    // waits. false when the frame was refused: the movie could not be begun, its file could not be
    // made or written (see LastError), or its appends were ended; the writer takes no frame after.
    bool AppendNewFrame(const AviFrameImage& frame);
    // Waits until the encoders have room for another frame, the writer failed or its appends were
    // ended, or `stall` passed without room (a drive that stopped answering holds every encoder):
    // false then.
    bool WaitForRoom(std::chrono::milliseconds stall);
    // No frame is taken from now on, and a WaitForRoom returns at once (any thread).
    void EndAppends();
    // Blocks until every frame appended so far is in the file (or the writer failed).
    void WaitWritten();
    // Encodes and writes what is still queued, then the index and final header, and closes the
    // file. true when every appended frame is in a complete file; false after any failure, whose
    // text stays in LastError (the frames written before it still play). Later calls return the
    // same.
    bool Finish();

    const std::string& GetPath() const { return m_strPath; }
    // "Method Succeeded", or the text of the first failure.
    std::string LastError() const;
    // What the system said of the first failure ("No space left on device"); empty when it was
    // not the system's.
    std::string LastReason() const;
    bool Failed() const;
    // The movie file exists with its header: the recording has begun.
    bool Opened() const { return m_bOpened.load(); }
    int State() const;
    std::uint32_t FrameIndex() const { return m_nFrameIndex.load(); }
    // Frames in the file so far.
    std::uint32_t FramesWritten() const;

private:
    struct Run;
    struct Sink;

    // The caller's half of the first frame: the movie's geometry and codec, the encoders started.
    bool Prepare(int width, int height);
    // An encoder's half: the file made and its header written (once, by the first encoder).
    void OpenFileLocked() QV_REQUIRES(m_writeLock);
    bool Convert(const AviFrameImage& frame, AVFrame* out);
    bool Queue(AVFrame* frame);
    void EncoderThread();
    void EncodeRun(Run& run);
    void WriteFinishedRuns();
    bool WriteRunLocked(Run& run, std::uint32_t written) QV_REQUIRES(m_writeLock);
    // Room in the file for everything up to `end` and the index of `frames` frames.
    bool ReserveLocked(std::int64_t end, std::uint32_t frames) QV_REQUIRES(m_writeLock);
    bool WriteTrailerLocked() QV_REQUIRES(m_writeLock);
    void ReleaseLocked() QV_REQUIRES(m_writeLock);
    // Keeps the first failure (text, and errno when the system gave one) and ends the movie's
    // appends.
    void Fail(const char* text, int systemError = 0);

    // The caller thread's: the scaler of the frames' source geometry.
    SwsContext* m_pScaler = nullptr;
    int m_nSourceWidth = 0;
    int m_nSourceHeight = 0;
    int m_nSourceBits = 0;
    // Fixed by the first frame before the encoders start; read by them after.
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::atomic<std::uint32_t> m_nFrameIndex{0};
    std::atomic<bool> m_bOpened{false};
    const std::uint32_t m_nFrameRate;
    const std::uint32_t m_nCodec;
    const std::string m_strPath;
    const std::function<void()> m_onOpened;

    // The runs in frame order, from the one being filled back to the oldest not yet written.
    mutable qv::Mutex m_lock;
    std::condition_variable_any m_changed;
    std::deque<std::unique_ptr<Run>> m_runs QV_GUARDED_BY(m_lock);
    int m_nQueued QV_GUARDED_BY(m_lock) = 0;
    bool m_bStopping QV_GUARDED_BY(m_lock) = false;
    bool m_bAppendsEnded QV_GUARDED_BY(m_lock) = false;
    int m_nState QV_GUARDED_BY(m_lock) = 1; // 0 finished or failed, 1 waiting for the first frame, 2 open
    bool m_bFailed QV_GUARDED_BY(m_lock) = false;
    std::string m_strLastError QV_GUARDED_BY(m_lock) = "Method Succeeded";
    int m_nLastErrno QV_GUARDED_BY(m_lock) = 0;
    std::uint32_t m_nWritten QV_GUARDED_BY(m_lock) = 0;

    // Taken before m_lock: one thread at a time writes finished runs, so they land in order, and
    // the file's objects are used under it only.
    mutable qv::Mutex m_writeLock;
    AVFormatContext* m_pFormat QV_GUARDED_BY(m_writeLock) = nullptr;
    AVStream* m_pStream QV_GUARDED_BY(m_writeLock) = nullptr;
    std::unique_ptr<Sink> m_pSink QV_GUARDED_BY(m_writeLock);
    bool m_bOpenTried QV_GUARDED_BY(m_writeLock) = false;
    bool m_bHeaderWritten QV_GUARDED_BY(m_writeLock) = false;
    bool m_bFinished QV_GUARDED_BY(m_writeLock) = false;
    bool m_bComplete QV_GUARDED_BY(m_writeLock) = false;
    // Started by the first frame, joined by Finish.
    std::vector<std::jthread> m_encoders;
};
