// Where a screen's frames come from: a camera on the network or a recording played back. It is fixed
// when the screen's camera data object and output jobs are built (the live screen builds them on a
// camera, the player on a recording); whoever needs to tell the two apart asks them, never the
// screen's slot number.
#pragma once

enum class FrameSource {
    Camera,    // frames received from the camera's socket
    Recording, // frames read from a tsq recording
};
