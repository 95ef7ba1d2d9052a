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

// "Record AVI Start" is told once the movie's file is open (made on the writer's own thread after
// the first frame). A movie that ends (stopped, its drive full, its writing failed, the screen
// closing) is handed to the recorder's finishing thread, which writes its last frames and index and
// then tells how it ended: "Record AVI Stop" when every frame is in a complete file; "Record AVI
// Fail" with the reason when its writing failed or no file was begun; a stop for a full drive says
// so and how many frames the file holds.
//
// The stream thread never waits on the drive under the frame lock: there it only hands the frame
// over. Once the lock is released it waits for the encoders' room (WaitForRoom); a drive that stops
// answering gives no room, and once the stall bound has passed without any the movie is given up:
// told as a stop that names the stall and the frames in the file, which keeps them. A close waits
// for the finishing movies only until its deadline; a movie still finishing then is given up too,
// logged, and left to finish on its own should the drive answer again.
class AviRecorder {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    // How long an append may find no room before its movie is given up: far above what the
    // encoders need for a frame, far below what a user waits for a stalled player.
    static constexpr std::chrono::milliseconds kStallBound{10000};
    // The close of a recorder whose owner gave it none (its destruction).
    static constexpr std::chrono::milliseconds kCloseBound{15000};

    explicit AviRecorder(IRecordingHost& host, std::chrono::milliseconds stallBound = kStallBound);
    // Closes within kCloseBound unless a close already gave up; the movies left finishing then
    // finish on their own (their file is whole when they do) and are told to nobody.
    ~AviRecorder();
    AviRecorder(const AviRecorder&) = delete;
    AviRecorder& operator=(const AviRecorder&) = delete;

    // Player UI thread.
    void StartAVIRecord(const std::string& path);
    // The player's stop command (UI or alarm thread): clears the flag, so the next frame ends the
    // movie, and ends a stream thread's wait for room.
    void StopAVIRecord();
    // Screen closing: ends a movie still being written and waits until every movie is finished and
    // told, or until the deadline; false when a finish is still running then (a dead drive). Once a
    // close has given up, later ones do not wait.
    bool Close(Deadline deadline);

    // Stream thread, under the frame lock: never waits.
    void Streaming2AVI(const AviFrameSource& frame);
    // Stream thread, after the frame lock is released: waits for the encoders' room, at most the
    // stall bound, and gives the movie up when none came.
    void WaitForRoom();

    bool IsRecording() const { return m_bAviRecording.load(); }

    // Finishing threads left running by recorders that have gone (a drive that never answered);
    // the program must not destroy what they use.
    static int FinishesLeftRunning();

private:
    // Why a movie ended, beyond what its writer knows.
    enum class EndCause { Stopped, DriveFull, Stalled };
    // Whether a movie's end was told (or it was given up): nothing is told of it after.
    struct Told {
        std::atomic<bool> ended{false};
    };
    struct Ending {
        std::shared_ptr<CAviMovieWriter> writer;
        std::shared_ptr<Told> told;
        EndCause cause = EndCause::Stopped;
    };
    // The finishing thread's queue, shared with it: a thread left running past a close outlives the
    // recorder and finds the host gone.
    struct Finishing {
        qv::Mutex lock;
        std::condition_variable_any changed;
        std::deque<Ending> queue QV_GUARDED_BY(lock);
        Ending current QV_GUARDED_BY(lock); // the one being finished
        bool busy QV_GUARDED_BY(lock) = false;
        bool end QV_GUARDED_BY(lock) = false;
        bool started QV_GUARDED_BY(lock) = false;
        bool detached QV_GUARDED_BY(lock) = false;
        // Taken around each notice; cleared when the recorder goes first.
        qv::Mutex hostLock;
        IRecordingHost* host QV_GUARDED_BY(hostLock) = nullptr;
    };

    // Gives the movie to the finishing thread; never waits for a finish.
    void HandOffLocked(EndCause cause = EndCause::Stopped) QV_REQUIRES(m_writerLock);
    static void FinishThread(const std::shared_ptr<Finishing>& state);
    static void TellStart(Finishing& state, const std::string& path, Told& told);
    static void TellEnd(Finishing& state, const Ending& ending, bool complete);
    // The notice of a movie whose drive stopped answering.
    static RecordNotice StalledNotice(int screenIndex, const CAviMovieWriter& writer);

    IRecordingHost& m_host;
    const std::chrono::milliseconds m_stallBound;
    qv::Mutex m_writerLock;
    // Shared with a stream thread waiting for its room outside the writer lock.
    std::shared_ptr<CAviMovieWriter> m_pAviWriter QV_GUARDED_BY(m_writerLock);
    std::shared_ptr<Told> m_pTold QV_GUARDED_BY(m_writerLock);
    std::atomic<bool> m_bAviRecording{false};
    // Its lock's place in the order: docs/architecture.md, "Lock order".
    const std::shared_ptr<Finishing> m_finishing;
    // Started by the first movie that ends; detached when a close gave up on it.
    std::thread m_finisher;
    std::atomic<bool> m_bGaveUp{false};
};
