// The recording source of a player's camera data object: opens a tsq recording, reads its frames
// into the stream thread's receive record, and closes it.
//
// Who calls it, on which thread, under which lock:
//  - Connect: the player's open path (its lifecycle strand); it runs the shared set-up sequence and
//    starts the stream thread.
//  - GetIRImage: the stream thread only, outside the frame lock (it writes the receive record, and
//    the play position the screen reads as atomics).
//  - CloseTSQPlay: the stream thread when a read fails, or the stop path after the thread is joined.
// It owns no lock; the play state it reads (position, range, loop) lives in CCameraDataInfo as atomics.
#pragma once

#include <QString>

class CCameraDataInfo;

class CRecordingSource {
public:
    explicit CRecordingSource(CCameraDataInfo& cam) : m_cam(cam) {}
    CRecordingSource(const CRecordingSource&) = delete;
    CRecordingSource& operator=(const CRecordingSource&) = delete;

    int Connect(int histogramBins, const QString& tsqPath);
    void CloseTSQPlay();
    // Reads the frame the play mode asks for; false when it could not be read.
    bool GetIRImage(int playMode);

private:
    CCameraDataInfo& m_cam;
};
