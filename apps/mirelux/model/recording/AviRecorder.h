// The AVI recording of one camera data object: start, per-frame append, stop on the next frame.
#pragma once

#include "model/recording/AviMovieWriter.h"
#include "model/recording/RecordingHost.h"
#include "common/ThreadSafety.h"

#include <atomic>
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

class AviRecorder {
public:
    explicit AviRecorder(IRecordingHost& host);
    ~AviRecorder();
    AviRecorder(const AviRecorder&) = delete;
    AviRecorder& operator=(const AviRecorder&) = delete;

    // Player UI thread.
    void StartAVIRecord(const std::string& path);
    // The player's stop command: only clears the flag; the next frame finishes the file.
    void StopAVIRecord() { m_bAviRecording = false; }
    // Screen closing: finishes a movie still being written; returns once every movie is complete.
    void Close();

    // Stream thread, under the frame lock.
    void Streaming2AVI(const AviFrameSource& frame);

    bool IsRecording() const { return m_bAviRecording.load(); }

private:
    void FinishLocked() QV_REQUIRES(m_writerLock);

    IRecordingHost& m_host;
    qv::Mutex m_writerLock;
    std::unique_ptr<CAviMovieWriter> m_pAviWriter QV_GUARDED_BY(m_writerLock);
    std::atomic<bool> m_bAviRecording{false};
    // Finishes a stopped movie off the stream thread: its last frames still take the encoders a moment.
    std::jthread m_finisher;
};
