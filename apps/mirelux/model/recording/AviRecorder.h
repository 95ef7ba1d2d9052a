// The AVI recording of one camera data object: start, per-frame append, stop on the next frame.
#pragma once

#include "model/recording/AviMovieWriter.h"
#include "model/recording/RecordingHost.h"
#include "common/ThreadSafety.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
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

// "Record AVI Start" is told once the movie's file is open, on its first frame. A movie that ends
// (stopped, its drive full, its writing failed, the screen closing) is handed to the recorder's
// finishing thread, which writes its last frames and index and then tells how it ended: "Record AVI
// Stop" when every frame is in a complete file; "Record AVI Fail" with the reason when its writing
// failed or no file was begun; a stop for a full drive says so and how many frames the file holds.
// Nobody waits for a finish but the screen's close, and that only as long as it is given.
class AviRecorder {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    explicit AviRecorder(IRecordingHost& host);
    // Waits for the movies still finishing, unless a close already gave up on them: those are left
    // to finish on their own (their file is whole when they do) and are told to nobody.
    ~AviRecorder();
    AviRecorder(const AviRecorder&) = delete;
    AviRecorder& operator=(const AviRecorder&) = delete;

    // Player UI thread.
    void StartAVIRecord(const std::string& path);
    // The player's stop command: only clears the flag; the next frame ends the movie.
    void StopAVIRecord() { m_bAviRecording = false; }
    // Screen closing: ends a movie still being written and waits until every movie is finished and
    // told, or until the deadline; false when a finish is still running then (a dead drive). Once a
    // close has given up, later ones do not wait.
    bool Close(std::optional<Deadline> deadline = std::nullopt);

    // Stream thread, under the frame lock.
    void Streaming2AVI(const AviFrameSource& frame);

    bool IsRecording() const { return m_bAviRecording.load(); }

private:
    // Why a movie ended, beyond what its writer knows.
    enum class EndCause { Stopped, DriveFull };
    struct Ending {
        std::unique_ptr<CAviMovieWriter> writer;
        EndCause cause = EndCause::Stopped;
    };
    // The finishing thread's queue, shared with it: a thread left running past a close outlives the
    // recorder and finds the host gone.
    struct Finishing {
        qv::Mutex lock;
        std::condition_variable_any changed;
        std::deque<Ending> queue QV_GUARDED_BY(lock);
        bool busy QV_GUARDED_BY(lock) = false; // the thread is finishing one
        bool end QV_GUARDED_BY(lock) = false;
        bool started QV_GUARDED_BY(lock) = false;
        // Taken around each notice; cleared when the recorder goes first.
        qv::Mutex hostLock;
        IRecordingHost* host QV_GUARDED_BY(hostLock) = nullptr;
    };

    // Gives the movie to the finishing thread; never waits for a finish.
    void HandOffLocked(EndCause cause = EndCause::Stopped) QV_REQUIRES(m_writerLock);
    static void FinishThread(const std::shared_ptr<Finishing>& state);
    static void TellEnd(Finishing& state, const CAviMovieWriter& writer, bool complete, EndCause cause);

    IRecordingHost& m_host;
    qv::Mutex m_writerLock;
    std::unique_ptr<CAviMovieWriter> m_pAviWriter QV_GUARDED_BY(m_writerLock);
    bool m_bStartTold QV_GUARDED_BY(m_writerLock) = false;
    std::atomic<bool> m_bAviRecording{false};
    // Its lock's place in the order: docs/architecture.md, "Lock order".
    const std::shared_ptr<Finishing> m_finishing;
    // Started by the first movie that ends; detached when a close gave up on it.
    std::thread m_finisher;
    std::atomic<bool> m_bGaveUp{false};
};
