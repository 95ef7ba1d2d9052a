#include "screens/screenbase/ROIEditCommands.h"

#include "mireluxkit/ROIFixture.h"
#include "platform/ui/Message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

namespace {

using roitest::RoiRig;

// A camera start resets the records on its own thread while the ROI menu asks about its target
// polygon: the commands read the record under the frame lock (ThreadSanitizer sees a read without it).
TEST(ROIEditCommands, PolygonCommandsReadWhileTheCameraStartRenewsTheRecords) {
    RoiRig rig;
    const int poly = rig.roi.AddPolygonPoints({{10, 10}, {60, 10}, {60, 60}, {10, 60}}, false, {}, 0);
    ASSERT_GE(poly, 0);
    rig.roi.SelectROI(poly, true);
    ASSERT_EQ(roiedit::MenuTarget(rig.roi), poly);
    // The commands keep asking until the connect thread has reset the records a few times: on a busy
    // machine the thread may start only after many rounds.
    std::atomic<int> resets{0};
    std::jthread connect([&](const std::stop_token& stop) {
        do {
            rig.cam.InitObject();
            ++resets;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        } while (!stop.stop_requested());
    });
    for (int round = 0; round < 300 || resets.load() < 3; ++round) {
        // No vertex is hovered and no menu point lies on an edge: neither command applies.
        EXPECT_FALSE(roiedit::CanDeletePolygonPoint(rig.roi)) << round;
        EXPECT_FALSE(roiedit::AddPolygonPoint(rig.roi, nullptr)) << round;
    }
    connect.request_stop();
    connect.join();
    platform::ui::DrainPosted();
    EXPECT_EQ(rig.roi.GetROICount(), 0);
    EXPECT_EQ(roiedit::InsertEdge(rig.roi, nullptr), -1);
}

} // namespace
