// A live screen on a simulated camera of its own for the measurement windows' tests.
#pragma once

#include "livekit/LiveRig.h"

namespace charttest {

// The watchdog stays quiet however slowly a sanitizer lets frames through: the windows must not be
// closed by a camera loss that is no fault of theirs.
class ChartRig : public qvtest::OwnCamera, public qvtest::LiveRig {
public:
    explicit ChartRig(camsim::Options scene = {})
        : qvtest::OwnCamera(std::move(scene)), LiveRig({sim ? sim->Port() : std::uint16_t(0)}, Services()) {}
    static LiveScreenServices Services() {
        LiveScreenServices services;
        services.watchdogMs = 120000;
        return services;
    }
    bool OpenStreaming() {
        if (!sim)
            return false;
        Open();
        return WaitState(0, LiveScreenState::Streaming);
    }
};

} // namespace charttest
