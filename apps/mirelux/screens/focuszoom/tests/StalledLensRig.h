// Lens rigs for the focus and zoom tests: a camera with or without motors, and one whose connection
// has stopped taking bytes.
#pragma once

#include "livekit/CameraToolRig.h"
#include "qttestkit/StalledCamera.h"

#include <gtest/gtest.h>

#include <chrono>

namespace qvtest::lens {

using namespace std::chrono_literals;

inline camsim::Options Motors(bool on) {
    camsim::Options o;
    o.focusMotor = on ? 1 : 0;
    o.zoomMotor = on ? 1 : 0;
    return o;
}

// The camera stops reading (or reads only a trickle) and its connection takes no more.
inline void StallAndFill(CameraToolRig& rig, bool trickle) {
    rig.sim.SetFaults([trickle](camsim::Options& o) {
        if (trickle)
            o.trickleBytesPerSecond = 64;
        else
            o.stopReadingAfter = 0;
    });
    // Read, then the stop (or the trickle) begins.
    ASSERT_EQ(1, rig.cam.LinkForTesting().SendCommand(_IRF_CMD_80));
    ASSERT_TRUE(
        rig.sim.WaitFor([](const auto& r) { return !r.empty() && r.back().id == qvlink::wire::packet::kCmd80; }, 10s));
    const int fd = qvtest::ConnectionTo(rig.sim.Port());
    ASSERT_GE(fd, 0);
    qvtest::FillConnection(fd);
}

} // namespace qvtest::lens
