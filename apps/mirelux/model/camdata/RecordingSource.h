// The recording source of a player's camera data object: opens a tsq recording, reads its frames
// into the stream thread's receive record, and closes it.
//
// Who calls it, on which thread, under which lock:
//  - Connect: the player's open path (its lifecycle strand); it runs the shared set-up sequence and
//    starts the stream thread.
//  - ReceiveFrame and GetIRImage: the stream thread only, outside the frame lock (they write the
//    receive record, and the play position the screen reads as atomics).
//  - CloseTSQPlay: the stream thread when a read fails, or the stop path after the thread is joined.
// It owns no lock; the play controls it reads (position, range, loop) are atomics (PlayControls).
// The open and the close write the recording's own camera record, whose address the camera library
// keys the recording's camera-data slot by; the stream record takes a copy under the frame lock.
#pragma once

#include "model/camdata/FrameReceiver.h"
#include "model/camdata/ImageDataInfo.h"

#include "qv_link/QvLinkTypes.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <string>

class CCameraDataInfo;

// A player's controls of its recording's play, each written whole and read at the next step; the
// screen reaches them through CCameraDataInfo::Player(). A live camera's object never reads them.
struct PlayControls {
    // The frame shown (1-based): the screen writes a seek, the stream thread each step and a failed
    // read's hold; both read it.
    std::atomic<int> m_nCurrFrame{1};
    // The play range (1-based, inclusive): the screen writes its edits and handles, a connect resets
    // it to the whole file and a cut file's recount narrows it (stream thread); the stream thread reads
    // it at each step, the screen when it restores its own copy.
    std::atomic<int> m_nRangeFirst{1};
    std::atomic<int> m_nRangeLast{1};
    // Play starts over at the range's other end (1) or stops there (0): the screen writes, the
    // stream thread reads.
    std::atomic<int> m_bLoop{0};
};

class CRecordingSource final : public IFrameReceiver {
public:
    explicit CRecordingSource(CCameraDataInfo& cam) : m_cam(cam) {}
    CRecordingSource(const CRecordingSource&) = delete;
    CRecordingSource& operator=(const CRecordingSource&) = delete;

    int Connect(int histogramBins, const QString& tsqPath);
    void CloseTSQPlay();
    // Reads the frame the play mode asks for; false when it could not be read.
    bool GetIRImage(int playMode);
    // The stream thread's step: the next frame as the play mode asks. A one-frame file is read once and
    // then shown again on every wake. A frame that cannot be read holds play on the last frame read
    // (kPlayFailed, wParam the frame, lParam kFailHeld); with none read, or that one failing too, it
    // closes the file and ends the thread (lParam without kFailHeld). A file cut short since it opened
    // (kFailCut) counts its frames again: play holds on the last frame still in it, which stays in reach.
    Received ReceiveFrame() override;
    static constexpr long kFailHeld = 1, kFailCut = 2;

    // See CCameraDataInfo::TotalFrames and OpenFault. The count drops when the file is cut short.
    [[nodiscard]] int TotalFrames() const { return m_nTotalFrames.load(); }
    [[nodiscard]] const std::string& OpenFault() const { return m_strOpenFault; }
    [[nodiscard]] long FrameStride() const { return m_nFrameStride; }
    [[nodiscard]] bool IsOpen() const { return m_hTSQ != nullptr; }
    // The frame read last: its recorded tick, local time and recorder mask (stream thread).
    struct FrameInfo {
        std::uint32_t dwTick = 0;
        _frame_time_ time{};
        std::uint32_t dwRecordMask = 0;
    };
    [[nodiscard]] const FrameInfo& LastFrameInfo() const { return m_frameInfo; }
    // Frames read since the last Connect; any thread.
    [[nodiscard]] std::uint32_t FramesSinceConnect() const { return m_nConnectionFrames.load(); }
    // See PlayControls.
    [[nodiscard]] PlayControls& Controls() { return m_controls; }
    [[nodiscard]] const PlayControls& Controls() const { return m_controls; }

private:
    CCameraDataInfo& m_cam;
    PlayControls m_controls;
    // Written by Connect and the close, read after them; the stream thread reads them between the two.
    // The stream thread lowers it when the file was cut; the screen reads it on the GUI thread.
    std::atomic<int> m_nTotalFrames{0};
    std::string m_strOpenFault;
    std::string m_strPath;
    long m_nFileSize = 0;
    long m_nFrameStride = 0;
    void* m_hTSQ = nullptr;
    FrameInfo m_frameInfo;           // stream thread
    bool m_bSingleFrameRead = false; // a one-frame file's frame is in the records
    // After a failed read: true when the file now holds fewer frames than counted (stream thread).
    bool RecountCutFile();
    int m_nLastReadFrame = 0; // the number of the last frame read whole (stream thread), 0 before one
    // The open recording's record (connect thread, then the stream thread, then the stop path).
    IRF_IR_CAM_DATA_T m_fileCam{};
    std::atomic<std::uint32_t> m_nConnectionFrames{0}; // the stream thread counts, Connect resets
};
