// A live screen on a simulated camera of its own for the measurement windows' tests.
#pragma once

#include "analysis/charts/ChartWindows.h"
#include "livekit/LiveRig.h"
#include "framework/uithreads/UIChartThread.h"

#include <gtest/gtest.h>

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
        return WaitPicture(0);
    }
};

// A test on screen 0 of a rig that streams `scene`, with the chart windows' makers registered.
class ScreenTest : public ::testing::Test {
protected:
    explicit ScreenTest(camsim::Options scene = {}) : rig(std::move(scene)) {}
    void SetUp() override {
        RegisterChartWindows();
        ASSERT_TRUE(rig.OpenStreaming());
        screen = rig.Screen(0);
        ASSERT_TRUE(screen);
    }
    void TearDown() override { CUIChartThread::SetHooks({}); }

    ChartRig rig;
    CCameraViewDlg* screen = nullptr;
};

} // namespace charttest
