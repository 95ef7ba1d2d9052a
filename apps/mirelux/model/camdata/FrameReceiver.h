// One step of the stream thread: the camera data object's source (CCameraLink for a camera,
// CRecordingSource for a recording) puts the next frame into the receive record.
// Called on the stream thread only, outside the frame lock.
#pragma once

#include "framework/camoption/FrameSource.h"

class IFrameReceiver {
public:
    enum class Received {
        Frame,   // a frame (or the frame shown again) is ready for the pipeline
        Nothing, // no frame this time; the thread waits for its next turn
        Ended,   // the source cannot go on (a recording that cannot be read): the thread ends
    };
    virtual Received ReceiveFrame() = 0;

protected:
    ~IFrameReceiver() = default;
};
