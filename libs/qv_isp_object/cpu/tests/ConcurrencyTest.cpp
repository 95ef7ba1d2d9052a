// Engine objects used from several threads: calls on one object in turn, objects side by side, and a
// DeleteObject racing the calls on its object.
#include "IspTestUtil.h"

#include "ispkit/RoiParam.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace isptest;

namespace {

constexpr int kRaceW = 160, kRaceH = 120;

std::vector<std::uint16_t> RaceFrame(int seed) {
    std::vector<std::uint16_t> raw(std::size_t(kRaceW) * kRaceH);
    for (int y = 0; y < kRaceH; ++y)
        for (int x = 0; x < kRaceW; ++x)
            raw[std::size_t(y) * kRaceW + x] = std::uint16_t(2500 + (x * 37 + y * 91 + seed * 1013) % 11000);
    return raw;
}

// Palette and the whole-frame ROI, as a camera sets its object up.
void SetUpRaceObject(std::uint64_t h) {
    const auto whole = qvtest::RoiParam(QV_ROI_RECTANGLE, 0, 0, kRaceW, kRaceH);
    ASSERT_EQ(QISPCPUSDK_SetROI(h, &whole, 0), SUCCESS);
    __qv_camera_isp_sdk_palette_config_param__ pal;
    std::memset(&pal, 0, sizeof pal);
    pal.palette_index = 4;
    pal.bits_per_pixel = 32;
    ASSERT_EQ(QISPCPUSDK_SetPalette(h, &pal), SUCCESS);
}

// What one frame of the chain gives.
struct RaceResult {
    std::vector<float> temp;
    std::vector<std::uint8_t> grey, bitmap;
    std::vector<int> bins;
    __qv_camera_isp_sdk_roi_statistics__ whole{}, part{};
};

// One frame: raw to temperature, a ROI set again, statistics, histogram, grey and paletted image. The
// result of every call goes to `codes`, the outputs to `out`.
void RaceChain(std::uint64_t h, const std::vector<std::uint16_t>& raw, RaceResult& out,
               std::vector<__qv_camera_isp_sdk_error_code__>& codes) {
    const std::size_t n = raw.size();
    out.temp.resize(n);
    out.grey.resize(n);
    out.bitmap.resize(4 * n);
    out.bins.resize(64);
    std::vector<float> table(257), edges(65);
    const auto part = qvtest::RoiParam(QV_ROI_RECTANGLE, 20, 10, 60, 50);
    const __qv_camera_isp_sdk_histogram_config__ hreq{0, 64, -10.0f, 120.0f};
    const __qv_camera_isp_sdk_agc_config_param__ agc{1, 0.0f, 100.0f, 0, 50, 1.0f};
    codes.clear();
    codes.push_back(QISPCPUSDK_Raw2Temp(h, out.temp.data(), raw.data(), 0));
    codes.push_back(QISPCPUSDK_SetROI(h, &part, 1));
    codes.push_back(QISPCPUSDK_GetROIStats(h, &out.whole, out.temp.data(), 0));
    codes.push_back(QISPCPUSDK_GetROIStats(h, &out.part, out.temp.data(), 1));
    codes.push_back(QISPCPUSDK_GetHistogram(h, out.bins.data(), edges.data(), out.temp.data(), &hreq));
    codes.push_back(QISPCPUSDK_GetGreyImage(h, out.grey.data(), table.data(), out.temp.data(), &agc));
    codes.push_back(QISPCPUSDK_GetPalettedImage(h, out.bitmap.data(), out.grey.data()));
}

} // namespace

// Four objects, each on a thread of its own as four cameras run them, give what one object gives
// alone: nothing of one object's work reaches another's.
TEST(ObjectConcurrency, ObjectsOnTheirOwnThreadsGiveTheResultsOfOneAlone) {
    constexpr int kThreads = 4, kFrames = 15;
    std::vector<RaceResult> expected(kThreads);
    std::vector<__qv_camera_isp_sdk_error_code__> codes;
    for (int i = 0; i < kThreads; ++i) {
        CpuObject alone(kRaceW, kRaceH);
        ASSERT_NE(alone.handle(), 0u);
        SetUpRaceObject(alone.handle());
        RaceChain(alone.handle(), RaceFrame(i), expected[std::size_t(i)], codes);
        for (auto c : codes)
            ASSERT_EQ(c, SUCCESS);
    }
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            CpuObject o(kRaceW, kRaceH);
            SetUpRaceObject(o.handle());
            const auto raw = RaceFrame(i);
            const RaceResult& want = expected[std::size_t(i)];
            RaceResult got;
            std::vector<__qv_camera_isp_sdk_error_code__> results;
            for (int f = 0; f < kFrames; ++f) {
                RaceChain(o.handle(), raw, got, results);
                for (auto c : results)
                    mismatches[std::size_t(i)] += c != SUCCESS;
                mismatches[std::size_t(i)] += got.temp != want.temp || got.grey != want.grey ||
                                              got.bitmap != want.bitmap || got.bins != want.bins ||
                                              got.part.pixel_count != want.part.pixel_count ||
                                              got.whole.mean != want.whole.mean;
            }
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(mismatches[std::size_t(i)], 0) << "thread " << i;
}

// Threads share one object while another deletes it: every call either does its whole work on the
// live object (its results those of the object alone) or finds the handle gone, and a handle once
// gone stays gone. AddressSanitizer and ThreadSanitizer see any call that reaches freed memory.
TEST(ObjectConcurrency, DeleteObjectRacingCallsNeverFreesTheObjectUnderThem) {
    constexpr int kThreads = 3, kRounds = 12;
    const auto raw = RaceFrame(7);
    RaceResult alone;
    {
        CpuObject o(kRaceW, kRaceH);
        SetUpRaceObject(o.handle());
        std::vector<__qv_camera_isp_sdk_error_code__> codes;
        RaceChain(o.handle(), raw, alone, codes);
    }
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        auto cfg = MakeConfig(kRaceW, kRaceH);
        const std::uint64_t h = QISPCPUSDK_CreateObject(&cfg, nullptr, nullptr);
        ASSERT_NE(h, 0u);
        SetUpRaceObject(h);
        std::atomic<int> framesDone{0};
        struct Seen {
            int bad = 0;        // a code other than SUCCESS and ISP_OBJECT_NOT_FOUND, or a wrong result
            int revived = 0;    // SUCCESS after ISP_OBJECT_NOT_FOUND
            bool ended = false; // saw the handle gone
        };
        std::vector<Seen> seen(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                Seen& s = seen[std::size_t(i)];
                RaceResult got;
                std::vector<__qv_camera_isp_sdk_error_code__> codes;
                while (!s.ended) {
                    RaceChain(h, raw, got, codes);
                    bool whole = true;
                    for (auto c : codes) {
                        if (c == ISP_OBJECT_NOT_FOUND)
                            s.ended = true, whole = false;
                        else if (c != SUCCESS)
                            ++s.bad;
                        else if (s.ended)
                            ++s.revived;
                    }
                    if (whole) {
                        s.bad += got.temp != alone.temp || got.part.pixel_count != alone.part.pixel_count ||
                                 got.whole.max_value != alone.whole.max_value;
                        ++framesDone;
                    }
                }
            });
        // Every thread is at work on the object before it goes.
        while (framesDone.load() < kThreads)
            std::this_thread::yield();
        EXPECT_EQ(QISPCPUSDK_DeleteObject(h), SUCCESS);
        for (auto& t : threads)
            t.join();
        for (int i = 0; i < kThreads; ++i) {
            EXPECT_EQ(seen[std::size_t(i)].bad, 0) << "thread " << i;
            EXPECT_EQ(seen[std::size_t(i)].revived, 0) << "thread " << i;
        }
        EXPECT_EQ(QISPCPUSDK_DeleteObject(h), DELETE_ISP_OBJECT_FAILURE);
    }
}
