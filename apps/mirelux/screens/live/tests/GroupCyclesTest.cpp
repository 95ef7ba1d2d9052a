// A long day: a group of four cameras opened and closed again and again leaves no more memory in
// use than it did after its first close. Measured as the bytes the program holds allocated (not the
// resident size, which the allocator's own keeping blurs).
#include "livekit/LiveTestSupport.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <sstream>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's count (its header does not come with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes(); // NOLINT(bugprone-reserved-identifier)
#endif

namespace {

using namespace livetest;

// Bytes allocated and not yet freed.
std::size_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

TEST(LiveGroup, TenOpenCloseCyclesOfFourCamerasEndWhereTheFirstEnded) {
    constexpr int kCameras = 4;
    constexpr int kCycles = 10;
    std::vector<std::unique_ptr<camsim::Simulator>> sims;
    std::vector<std::uint16_t> ports;
    for (int i = 0; i < kCameras; ++i) {
        sims.push_back(StartSim(0));
        ASSERT_TRUE(sims.back());
        ports.push_back(sims.back()->Port());
    }
    LiveRig rig(ports);
    std::vector<std::size_t> live;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        rig.Open();
        for (int i = 0; i < kCameras; ++i) {
            ASSERT_TRUE(rig.WaitPicture(i)) << "cycle " << cycle << ", screen " << i;
            // A paint of each screen, as the window shows it.
            EXPECT_FALSE(GrabAny(rig.Screen(i)).isNull());
        }
        ASSERT_TRUE(rig.Close(60s)) << "cycle " << cycle;
        PumpUntil([] { return false; }, 100ms, qvtest::DeferredDeletes::Run);
        live.push_back(LiveHeapBytes());
    }
    std::ostringstream figures;
    for (std::size_t bytes : live)
        figures << bytes / 1024 << " KiB ";
    RecordProperty("live_kib_after_each_close", figures.str());
    EXPECT_LE(double(live.back()), double(live.front()) * 1.10) << figures.str();
    for (auto& sim : sims)
        sim->Stop();
}

} // namespace
