// The AVI recording of one camera data object: start, per-frame append, stop on the next frame.
#pragma once

#include "model/recording/AviMovieWriter.h"
#include "model/recording/RecordingHost.h"
#include "common/ThreadSafety.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The coloured images of the frame just processed (StreamData).
struct AviFrameSource {
    const std::uint8_t* paletted = nullptr;
    const std::uint8_t* isotherm = nullptr;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    int isothermsOn = 0;
    bool connected = true;
};

// A movie that ends (stopped, its drive full, its writing failed, the screen closing) is handed to
// the recorder's finishing thread, which writes its last frames and index and then tells how it
// ended: "Record AVI Stop" when every frame is in a complete file, "Record AVI Fail" with the
// reason otherwise. Nobody waits for a finish but the screen's close.
class AviRecorder {
public:
    explicit AviRecorder(IRecordingHost& host);
    ~AviRecorder();
    AviRecorder(const AviRecorder&) = delete;
    AviRecorder& operator=(const AviRecorder&) = delete;

    // Player UI thread.
    void StartAVIRecord(const std::string& path);
    // The player's stop command: only clears the flag; the next frame ends the movie.
    void StopAVIRecord() { m_bAviRecording = false; }
    // Screen closing: ends a movie still being written; returns once every movie is finished and
    // told.
    void Close();

    // Stream thread, under the frame lock.
    void Streaming2AVI(const AviFrameSource& frame);

    bool IsRecording() const { return m_bAviRecording.load(); }

private:
    // Gives the movie to the finishing thread; never waits for a finish.
    void HandOffLocked() QV_REQUIRES(m_writerLock);
    void FinishThread();
    void TellEnd(const CAviMovieWriter& writer, bool complete);

    IRecordingHost& m_host;
    qv::Mutex m_writerLock;
    std::unique_ptr<CAviMovieWriter> m_pAviWriter QV_GUARDED_BY(m_writerLock);
    std::atomic<bool> m_bAviRecording{false};

    // Taken under the writer lock (a hand-off) or alone; a leaf.
    qv::Mutex m_finishLock;
    std::condition_variable_any m_finishChanged;
    std::deque<std::unique_ptr<CAviMovieWriter>> m_toFinish QV_GUARDED_BY(m_finishLock);
    bool m_bFinishing QV_GUARDED_BY(m_finishLock) = false; // the thread is finishing one
    bool m_bEnd QV_GUARDED_BY(m_finishLock) = false;
    // Started by the first movie that ends.
    std::thread m_finisher QV_GUARDED_BY(m_finishLock);
};
