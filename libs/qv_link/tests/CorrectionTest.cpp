// Frame corrections: the level offset with both telemetry layouts, the mean and the two median filters.
#include "linkkit/LinkTestSupport.h"

#include "CamDataRegistry.h"
#include "FrameCorrection.h"

#include <cmath>

namespace {

using qvtest::CameraRecord;

constexpr int W = 384, H = 288;

std::uint16_t Get16(const std::uint16_t* frame, int byteOffset) {
    std::uint16_t v;
    std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(frame + W * H) + byteOffset, 2);
    return v;
}
std::int32_t Get32(const std::uint16_t* frame, int byteOffset) {
    std::int32_t v;
    std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(frame + W * H) + byteOffset, 4);
    return v;
}
void Set16(std::uint16_t* frame, int byteOffset, std::uint16_t v) {
    std::memcpy(reinterpret_cast<std::uint8_t*>(frame + W * H) + byteOffset, &v, 2);
}
void Set32(std::uint16_t* frame, int byteOffset, std::uint32_t v) {
    std::memcpy(reinterpret_cast<std::uint8_t*>(frame + W * H) + byteOffset, &v, 4);
}

// A 384 x 288 RV record with one range from raw 1000 whose slope is given in degC per count.
struct LevelRecord : CameraRecord {
    LevelRecord(float slope, std::int16_t levelOffset) {
        IRF_CAMERA_INFO_T& info = rec.cameraInfo;
        info.modelCode = 0x21;
        info.resolutionCode = IRF_RES_384x288;
        info.levelOffset = levelOffset;
        auto* b = reinterpret_cast<std::uint8_t*>(&info);
        const std::uint16_t mask = 1, rlo = 1000;
        const std::uint16_t rhi = slope < 0.1f ? 18000 : 6000;
        const std::int16_t lo = -200, hi = static_cast<std::int16_t>(-200 + std::lround(slope * (rhi - rlo) * 10));
        std::memcpy(b + 339, &mask, 2);
        std::memcpy(b + 347, &lo, 2);
        std::memcpy(b + 349, &hi, 2);
        std::memcpy(b + 355, &rlo, 2);
        std::memcpy(b + 357, &rhi, 2);
        EXPECT_EQ(IRF_OK, CreateIRCamDataRV(&rec));
        slot = rec.pSlot;
    }
    ~LevelRecord() { CloseIRCamDataRV(&rec); }
    IRF_CAM_DATA_SLOT_T* slot = nullptr;
};

struct LayoutCase {
    std::uint32_t marker;
    int shift;
};

class LevelOffset : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LevelOffset, ShiftsPixelsAndTelemetryWithinTheRange) {
    const auto [marker, s] = GetParam();
    LevelRecord r(0.01f, -20); // -2.0 degC: 200 counts down
    ASSERT_NE(nullptr, r.slot);
    std::uint16_t* px = r.slot->pReceive;
    for (int i = 0; i < W * H; ++i)
        px[i] = static_cast<std::uint16_t>(5000 + i % 7);
    px[0] = 100;  // below the range: lands on the lowest count, not a wrapped value
    px[1] = 1100; // 900 after the shift: clamped up to 1000
    std::memset(px + W * H, 0, W * 2);
    Set32(px, 0, marker);
    for (int region = 0; region < 10; ++region) {
        Set16(px, 108 + s + 4 * region, 1150);
        Set16(px, 110 + s + 4 * region, 9000);
        Set32(px, 152 + s + 4 * region, 40000u + region);
        Set32(px, 196 + s + 4 * region, 10u + region);
    }
    Set16(px, 148 + s, 5000);
    Set16(px, 150 + s, 6000);
    Set32(px, 192 + s, 1000000);
    Set32(px, 236 + s, 1000);
    Set16(px, 240 + s, 150); // the extra count is shifted without a limit
    Set16(px, 650, 4321);

    ASSERT_EQ(IRF_OK, qvlink::ApplyLevelOffset(r.rec, *r.slot, true));
    EXPECT_EQ(1000, px[0]);
    EXPECT_EQ(1000, px[1]);
    EXPECT_EQ(4802, px[2]);
    EXPECT_EQ(4806, px[6]);
    for (int region = 0; region < 10; ++region) {
        EXPECT_EQ(1000, Get16(px, 108 + s + 4 * region)) << region;
        EXPECT_EQ(8800, Get16(px, 110 + s + 4 * region)) << region;
        EXPECT_EQ(40000 + region - 200 * (10 + region), Get32(px, 152 + s + 4 * region)) << region;
        EXPECT_EQ(10 + region, Get32(px, 196 + s + 4 * region)) << region;
    }
    EXPECT_EQ(4800, Get16(px, 148 + s));
    EXPECT_EQ(5800, Get16(px, 150 + s));
    EXPECT_EQ(1000000 - 200 * 1000, Get32(px, 192 + s));
    EXPECT_EQ(static_cast<std::uint16_t>(150 - 200), Get16(px, 240 + s));
    EXPECT_EQ(4321, Get16(px, 650)); // the thermistor is the camera's
    EXPECT_EQ(marker, static_cast<std::uint32_t>(Get32(px, 0)));
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, LevelOffset,
                         ::testing::Values(LayoutCase{qvlink::wire::kPacketMagic, 0},
                                           LayoutCase{qvlink::wire::kMagicB, qvlink::wire::telemetry::kLayoutBShift}));

TEST(LevelOffsetRules, TruncationMarkersAndRefusals) {
    {
        // 0.1 degC with 0.2 degC a count truncates to no shift, but the row still needs its marker.
        LevelRecord r(0.2f, 1);
        std::uint16_t* px = r.slot->pReceive;
        std::fill(px, px + W * (H + 1), 3000);
        EXPECT_EQ(IRF_INVALID_MODEL, qvlink::ApplyLevelOffset(r.rec, *r.slot, true));
        EXPECT_EQ(IRF_OK, qvlink::ApplyLevelOffset(r.rec, *r.slot, false)); // the older road goes on
        EXPECT_EQ(3000, px[0]);
        Set32(px, 0, qvlink::wire::kPacketMagic);
        EXPECT_EQ(IRF_OK, qvlink::ApplyLevelOffset(r.rec, *r.slot, true));
        EXPECT_EQ(3000, px[W * H - 1]);
    }
    {
        LevelRecord r(0.01f, 50);
        std::uint16_t* px = r.slot->pReceive;
        std::fill(px, px + W * (H + 1), 3000);
        r.rec.cameraInfo.dynamicRange = 4;
        EXPECT_EQ(IRF_INVALID_ARGUMENT, qvlink::ApplyLevelOffset(r.rec, *r.slot, true));
        r.rec.cameraInfo.dynamicRange = 1; // a range the camera did not describe
        EXPECT_EQ(IRF_HANDLE_ERROR, qvlink::ApplyLevelOffset(r.rec, *r.slot, true));
        r.rec.cameraInfo.dynamicRange = 0;
        r.rec.cameraInfo.resolutionCode = 0x30;
        EXPECT_EQ(IRF_HANDLE_ERROR, qvlink::ApplyLevelOffset(r.rec, *r.slot, true));
        EXPECT_EQ(IRF_HANDLE_ERROR, qvlink::ApplySmoothing(r.rec, *r.slot, px));
        EXPECT_EQ(3000, px[0]); // refused before any pixel changed
    }
}

std::vector<std::uint16_t> Image(int w, int h, std::uint16_t value) {
    return std::vector<std::uint16_t>(static_cast<std::size_t>(w) * h, value);
}

TEST(Smoothing, MeanOfConstantAndOfOneBrightPixel) {
    const int w = 8, h = 6;
    std::vector<std::uint32_t> sum(w * h);
    auto flat = Image(w, h, 1234), out = Image(w, h, 0);
    qvlink::Mean3x3(flat.data(), out.data(), sum.data(), w, h);
    EXPECT_EQ(flat, out);

    auto spot = Image(w, h, 0);
    spot[3 * w + 4] = 900;
    qvlink::Mean3x3(spot.data(), out.data(), sum.data(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool near = std::abs(x - 4) <= 1 && std::abs(y - 3) <= 1;
            EXPECT_EQ(near ? 100 : 0, out[y * w + x]) << x << "," << y;
        }
    // At a corner the border pixel counts twice in each direction.
    auto corner = Image(w, h, 0);
    corner[0] = 900;
    qvlink::Mean3x3(corner.data(), out.data(), sum.data(), w, h);
    EXPECT_EQ(400, out[0]);
    EXPECT_EQ(200, out[1]);
    EXPECT_EQ(100, out[w + 1]);
}

TEST(Smoothing, MediansRemoveAHotPixel) {
    const int w = 7, h = 5;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{3, 2}, {0, 0}, {6, 4}, {0, 2}}) {
        auto img = Image(w, h, 50);
        img[y * w + x] = 4000;
        auto out = Image(w, h, 0);
        qvlink::Median3x3(img.data(), out.data(), w, h);
        EXPECT_EQ(Image(w, h, 50), out) << "3x3 at " << x << "," << y;
    }
    // The three-point median removes it in interior rows.
    for (int y = 1; y < h - 1; ++y) {
        auto img = Image(w, h, 50);
        img[y * w + 3] = 4000;
        auto out = Image(w, h, 0);
        qvlink::Median3(img.data(), out.data(), w, h);
        EXPECT_EQ(Image(w, h, 50), out) << "row " << y;
    }
}

TEST(Smoothing, ThreePointMedianEdges) {
    const int w = 4, h = 3;
    // rows:  10 20 30 40 / 5 50 1 60 / 7 8 9 100
    const std::vector<std::uint16_t> src = {10, 20, 30, 40, 5, 50, 1, 60, 7, 8, 9, 100};
    std::vector<std::uint16_t> out(src.size());
    qvlink::Median3(src.data(), out.data(), w, h);
    // Row pass: 10 20 30 30 / 5 5 50 1 / 7 8 9 9 (ends take the smaller of two).
    // Column pass: first row min with the row below; middle rows the vertical median of the source;
    // last row min with the new row above.
    const std::vector<std::uint16_t> expected = {5, 5, 30, 1, 7, 20, 9, 60, 7, 8, 9, 9};
    EXPECT_EQ(expected, out);
}

TEST(Smoothing, ModesOnTheSlotAndTheRecordingMean) {
    LevelRecord r(0.01f, 0);
    std::uint16_t* px = r.slot->pReceive;
    for (int i = 0; i < W * H; ++i)
        px[i] = static_cast<std::uint16_t>(2000 + (i * 37) % 500);
    std::vector<std::uint16_t> out(W * (H + 1), 0), expect(W * H);
    std::vector<std::uint32_t> sum(W * H);
    r.rec.smoothingMode = 2;
    ASSERT_EQ(IRF_OK, qvlink::ApplySmoothing(r.rec, *r.slot, out.data()));
    qvlink::Median3(px, expect.data(), W, H);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), out.begin()));
    r.rec.smoothingMode = 1;
    ASSERT_EQ(IRF_OK, qvlink::ApplySmoothing(r.rec, *r.slot, out.data()));
    qvlink::Mean3x3(px, expect.data(), sum.data(), W, H);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), out.begin()));
    // The recording reader's mean goes to the slot's smoothed buffer.
    ASSERT_EQ(IRF_OK, LoadIRCamDataRV(&r.rec, px));
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), r.rec.pSmoothed));
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, LoadIRCamDataRV(&r.rec, nullptr));
}

} // namespace

namespace {

// The 3 x 3 median against a plain sort of each neighbourhood, on noise with many equal values.
TEST(Smoothing, MedianOfNineMatchesASortedNeighbourhood) {
    const int w = 37, h = 23;
    std::vector<std::uint16_t> img(w * h), out(w * h);
    std::uint32_t state = 12345;
    for (auto& v : img) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<std::uint16_t>((state >> 16) % 12);
    }
    qvlink::Median3x3(img.data(), out.data(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::vector<std::uint16_t> v;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    v.push_back(img[std::clamp(y + dy, 0, h - 1) * w + std::clamp(x + dx, 0, w - 1)]);
            std::sort(v.begin(), v.end());
            ASSERT_EQ(v[4], out[y * w + x]) << x << "," << y;
        }
}

} // namespace
