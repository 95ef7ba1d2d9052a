// Grey images of the older pipeline: level and span per camera class, the range finders and the mappings.
#include "qv_link/QvLinkImage.h"

#include "CamDataRegistry.h"
#include "linkkit/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using qvtest::CameraRecord;

IRF_AGC_SETTINGS_T Agc(int manual, int mode, int mapping) {
    IRF_AGC_SETTINGS_T agc{};
    agc.manual = manual;
    agc.autoMode = mode;
    agc.mapping = mapping;
    agc.deviationMultiple = 5.0f;
    agc.tailFraction = 0.01f;
    agc.gamma = 1.0f;
    agc.plateauLimit = 100;
    agc.kneeFactor = 0.1f;
    agc.smoothingWeight = 0.5f;
    return agc;
}

void Camera(CameraRecord& cam, std::uint8_t model, std::uint8_t rangeCode, const std::vector<std::uint16_t>& pixels) {
    cam.rec.cameraInfo.modelCode = model;
    cam.rec.cameraInfo.dynamicRange = rangeCode;
    std::copy(pixels.begin(), pixels.end(), cam.frame.begin());
}

// A WZ table with whole degrees per count: raw i is i - 100 degrees.
std::vector<float> SteppedTable() {
    std::vector<float> table(65536);
    for (int i = 0; i < 65536; ++i)
        table[i] = static_cast<float>(i - 100);
    return table;
}

struct LevelCase {
    const char* name;
    std::uint8_t model;
    std::uint8_t rangeCode;
    std::vector<std::uint16_t> pixels;
    IRF_AGC_SETTINGS_T agc;
    float level, span;                  // given
    float wantLevel, wantSpan;          // written back
    std::vector<std::uint8_t> wantGrey; // of the first pixels
};

TEST(LegacyGrey, LevelSpanAndGreyByCameraClass) {
    const std::vector<LevelCase> cases = {
        // 640 camera, range code 0: level 20, span 10 gives raw 4500 to 5500.
        {"wz640 manual", 17, 0, {4500, 5500, 5000, 4000}, Agc(1, 0, 0), 20, 10, 20, 10, {0, 255, 127, 0}},
        // The span never goes below 6, but the mapping keeps the caller's narrower raw range (4900 to 5100).
        {"wz640 narrow manual", 17, 0, {4900, 5100, 5000}, Agc(1, 0, 0), 20, 2, 20, 6, {0, 255, 127}},
        // Mean 5500, deviation 500, five deviations: raw 3000 to 8000, 0 to 50 degrees.
        {"wz640 deviations", 17, 0, {5000, 6000, 5000, 6000}, Agc(0, 2, 0), 0, 0, 25, 50, {102, 153, 102, 153}},
        // The upper bound stops at 15000 on range code 0.
        {"wz640 clamp", 17, 0, {10000, 20000, 10000, 20000}, Agc(0, 2, 0), 0, 0, 45, 150, {170, 255, 170, 255}},
        // A flat frame at -25 degrees: the bottom rule keeps low at the frame's own count, and the span is 6.
        {"wz640 flat cold", 17, 0, {500, 500, 500, 500}, Agc(0, 0, 0), 0, 10, -22.5f, 6, {0, 0, 0, 0}},
        // Range code 1 counts tenths.
        {"wz640 tenths", 20, 1, {400, 600, 500}, Agc(1, 0, 0), 20, 20, 20, 20, {0, 255, 127}},
    };
    for (const auto& c : cases) {
        CameraRecord cam;
        Camera(cam, c.model, c.rangeCode, c.pixels);
        std::vector<std::uint8_t> grey(c.pixels.size(), 77);
        float level = c.level, span = c.span;
        auto agc = c.agc;
        ASSERT_EQ(IRF_OK,
                  GetImage(grey.data(), &cam.rec, static_cast<int>(c.pixels.size()), nullptr, &level, &span, &agc))
            << c.name;
        EXPECT_NEAR(c.wantLevel, level, 0.01) << c.name;
        EXPECT_NEAR(c.wantSpan, span, 0.01) << c.name;
        for (std::size_t i = 0; i < c.wantGrey.size(); ++i)
            EXPECT_EQ(c.wantGrey[i], grey[i]) << c.name << " pixel " << i;
    }
}

TEST(LegacyGrey, SmallWzCameraMapsThroughTheCallersTable) {
    const auto table = SteppedTable();
    CameraRecord cam;
    Camera(cam, 16, 0, {95, 105, 100, 90});
    std::vector<std::uint8_t> grey(4);
    float level = 0, span = 10;
    auto agc = Agc(1, 0, 0);
    ASSERT_EQ(IRF_OK, GetImage(grey.data(), &cam.rec, 4, table.data(), &level, &span, &agc));
    EXPECT_EQ((std::vector<std::uint8_t>{0, 255, 127, 0}), grey);

    // Without the table a small WZ camera cannot be mapped.
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, GetImage(grey.data(), &cam.rec, 4, nullptr, &level, &span, &agc));
}

TEST(LegacyGrey, BuiltInRvRangesAndRefusals) {
    CameraRecord cam;
    Camera(cam, 0x20, 0, std::vector<std::uint16_t>(64, 8000));
    std::vector<std::uint8_t> grey(64);
    float level = 0, span = 10;
    auto agc = Agc(0, 0, 0);
    ASSERT_EQ(IRF_OK, GetImageRV(grey.data(), &cam.rec, 64, &level, &span, &agc));
    // 8000 reads 50 degrees in NORMAL; the raw counts of 45 and 55 are found and the span measured between them.
    EXPECT_NEAR(50.0f, level, 0.02);
    EXPECT_NEAR(10.0f, span, 0.02);
    EXPECT_NEAR(127, grey[0], 1);

    cam.rec.cameraInfo.dynamicRange = 1; // HIGH: 8000 reads 325 degrees
    level = 0;
    span = 10;
    ASSERT_EQ(IRF_OK, GetImageRV(grey.data(), &cam.rec, 64, &level, &span, &agc));
    EXPECT_NEAR(325.0f, level, 0.1);

    cam.rec.cameraInfo.modelCode = 0x1F;
    EXPECT_EQ(IRF_HANDLE_ERROR, GetImageRV(grey.data(), &cam.rec, 64, &level, &span, &agc));
    // A ranged RV camera without its camera-data slot is not served.
    cam.rec.cameraInfo.modelCode = 0x21;
    EXPECT_EQ(IRF_HANDLE_ERROR, GetImageRV(grey.data(), &cam.rec, 64, &level, &span, &agc));

    cam.rec.cameraInfo.modelCode = 0x20;
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, GetImageRV(nullptr, &cam.rec, 64, &level, &span, &agc));
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, GetImageRV(grey.data(), nullptr, 64, &level, &span, &agc));
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, GetImageRV(grey.data(), &cam.rec, 64, &level, &span, nullptr));
    // More pixels than the record's frame holds.
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR,
              GetImageRV(grey.data(), &cam.rec, static_cast<int>(cam.rec.frameCapacity) + 1, &level, &span, &agc));
    cam.rec.pFrame = nullptr;
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR,
              GetCorrectedImageRV(grey.data(), &cam.rec, 64, nullptr, &level, &span, &agc));
}

TEST(LegacyGrey, PlateauOfOneLevelGivesFullWhite) {
    CameraRecord cam;
    Camera(cam, 0x20, 0, std::vector<std::uint16_t>(300, 8000));
    std::vector<std::uint8_t> grey(300);
    float level = 0, span = 10;
    for (int limit : {100, 0, -5}) {
        auto agc = Agc(0, 0, 2);
        agc.plateauLimit = limit;
        ASSERT_EQ(IRF_OK, GetImageRV(grey.data(), &cam.rec, 300, &level, &span, &agc));
        EXPECT_EQ(255, grey[0]) << limit;
    }
}

// Adaptive mappings: a zero state starts from the frame's own candidate, and the state stays a usable number
// even when the histogram has no tails at all.
TEST(LegacyGrey, AdaptivePlateauStartsFromTheFirstCandidate) {
    std::vector<std::uint16_t> pixels(4096);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint16_t>(4000 + (i * i) % 3000 + (i % 7 == 0 ? 2000 : 0));
    for (int mapping : {3, 4}) {
        for (const auto& frame : {pixels, std::vector<std::uint16_t>(4096, 6000)}) {
            CameraRecord cam;
            Camera(cam, 17, 0, frame);
            std::vector<std::uint8_t> first(frame.size()), second(frame.size());
            float level = 0, span = 10;
            auto agc = Agc(0, 0, mapping);
            ASSERT_EQ(IRF_OK, GetImage(first.data(), &cam.rec, 4096, nullptr, &level, &span, &agc));
            const float state = agc.smoothedPlateau;
            EXPECT_TRUE(std::isfinite(state)) << mapping;
            EXPECT_GT(state, 0.0f) << mapping;
            if (mapping == 4) {
                EXPECT_GE(state, 10.0f);
            }
            // Starting from the state the first frame left gives the same image as starting from nothing.
            ASSERT_EQ(IRF_OK, GetImage(second.data(), &cam.rec, 4096, nullptr, &level, &span, &agc));
            EXPECT_EQ(first, second) << mapping;
            const float after = agc.smoothedPlateau;
            EXPECT_EQ(state, after) << mapping;
        }
    }
}

TEST(LegacyGrey, CorrectedWzFormMapsACorrectedCopy) {
    const auto table = SteppedTable();
    const std::vector<std::uint16_t> raw = {100, 150, 200, 250, 300, 350};
    IRF_CORRECTION_PARAM_T param{1.0f, 20.0f, 1.0f};
    // Information byte 5 at 1: k = 0.05, ambient as given: raw' = (raw + 1) / 1.05.
    std::vector<std::uint16_t> corrected;
    for (auto r : raw)
        corrected.push_back(static_cast<std::uint16_t>((r + 0.05 * 20.0) / 1.05));

    CameraRecord cam, reference;
    Camera(cam, 16, 0, raw);
    cam.rec.cameraInfo.resolutionCode = 1;
    Camera(reference, 16, 0, corrected);
    for (int mode : {0, 2}) {
        std::vector<std::uint8_t> a(raw.size()), b(raw.size());
        float la = 0, sa = 10, lb = 0, sb = 10;
        auto agcA = Agc(0, mode, 0), agcB = Agc(0, mode, 0);
        ASSERT_EQ(IRF_OK, GetCorrectedImage(a.data(), &cam.rec, 6, table.data(), &param, &la, &sa, &agcA));
        ASSERT_EQ(IRF_OK, GetImage(b.data(), &reference.rec, 6, table.data(), &lb, &sb, &agcB));
        EXPECT_EQ(b, a) << mode;
        EXPECT_FLOAT_EQ(lb, la) << mode;
        EXPECT_FLOAT_EQ(sb, sa) << mode;
    }
    // The caller's frame is left as it came.
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), cam.frame.begin()));

    // Zero emissivity leaves nothing to divide by: the frame maps uncorrected.
    IRF_CORRECTION_PARAM_T zero{0.0f, 20.0f, 1.0f};
    cam.rec.cameraInfo.resolutionCode = 0;
    std::vector<std::uint8_t> g(raw.size());
    float level = 0, span = 10;
    auto agc = Agc(0, 0, 0);
    EXPECT_EQ(IRF_OK, GetCorrectedImage(g.data(), &cam.rec, 6, table.data(), &zero, &level, &span, &agc));
}

TEST(LegacyGrey, DenseRangeMappingRisesWithTheRaw) {
    // A dense block of 150 pixels a count between sparse tails.
    std::vector<std::uint16_t> pixels;
    for (int v = 5000; v < 5010; ++v)
        pixels.insert(pixels.end(), 150, static_cast<std::uint16_t>(v));
    for (int v = 4000; v < 7000; v += 37)
        pixels.push_back(static_cast<std::uint16_t>(v));
    CameraRecord cam;
    Camera(cam, 0x20, 0, pixels);
    std::vector<std::uint8_t> grey(pixels.size());
    float level = 0, span = 10;
    auto agc = Agc(0, 4, 0);
    IRF_CORRECTION_PARAM_T param{0.95f, 20.0f, 1.0f};
    ASSERT_EQ(IRF_OK,
              GetCorrectedImageRV(grey.data(), &cam.rec, static_cast<int>(pixels.size()), &param, &level, &span, &agc));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        for (std::size_t j = 0; j < pixels.size(); j += 97)
            if (pixels[i] < pixels[j]) {
                ASSERT_LE(grey[i], grey[j]) << pixels[i] << " " << pixels[j];
            }
    // The uncorrected form knows no mode 4: low and high fall to the flat-frame rule.
    EXPECT_EQ(IRF_OK, GetImageRV(grey.data(), &cam.rec, static_cast<int>(pixels.size()), &level, &span, &agc));
}

// An RV camera with one range of -30 to 130 degrees over raw 2000 to 14000, held in a camera-data slot.
struct RangedCamera : CameraRecord {
    RangedCamera() {
        IRF_CAMERA_INFO_T& info = rec.cameraInfo;
        auto* b = reinterpret_cast<std::uint8_t*>(&info);
        auto put16 = [&](int offset, std::uint16_t v) {
            b[offset] = static_cast<std::uint8_t>(v);
            b[offset + 1] = static_cast<std::uint8_t>(v >> 8);
        };
        info.modelCode = 0x21;
        info.resolutionCode = IRF_RES_384x288;
        put16(339, 1);
        put16(347, static_cast<std::uint16_t>(-300));
        put16(349, 1300);
        put16(355, 2000);
        put16(357, 14000);
        EXPECT_EQ(IRF_OK, CreateIRCamDataRV(&rec));
    }
    ~RangedCamera() { CloseIRCamDataRV(&rec); }
};

TEST(LegacyGrey, RangedRvTakesTheHistogramFromTheSmoothedFrame) {
    RangedCamera cam;
    ASSERT_NE(nullptr, cam.rec.pSmoothed);
    std::fill(cam.frame.begin(), cam.frame.begin() + 64, 8000);
    std::fill(cam.rec.pSmoothed, cam.rec.pSmoothed + 64, 5000); // 10 degrees
    std::vector<std::uint8_t> grey(64);
    float level = 0, span = 10;
    auto agc = Agc(0, 0, 0);
    ASSERT_EQ(IRF_OK, GetImageRV(grey.data(), &cam.rec, 64, &level, &span, &agc));
    EXPECT_NEAR(10.0f, level, 0.05);
    EXPECT_EQ(255, grey[0]); // the frame itself lies far above the range found

    // Object temperatures: an automatic level is reported corrected, a manual one is read back uncorrected.
    const IRF_CORRECTION_PARAM_T standard{0.95f, 20.0f, 1.0f}, param{0.8f, 30.0f, 0.9f};
    float plainLevel = 0, plainSpan = 10, objLevel = 0, objSpan = 10;
    auto a1 = Agc(0, 0, 0), a2 = Agc(0, 0, 0);
    ASSERT_EQ(IRF_OK, GetCorrectedImageRV(grey.data(), &cam.rec, 64, &standard, &plainLevel, &plainSpan, &a1));
    ASSERT_EQ(IRF_OK, GetCorrectedImageRV(grey.data(), &cam.rec, 64, &param, &objLevel, &objSpan, &a2));
    EXPECT_FLOAT_EQ(qvlink::CorrectTemperature(plainLevel, param), objLevel);
    EXPECT_FLOAT_EQ(plainSpan, objSpan);

    std::vector<std::uint16_t> ramp(64);
    for (int i = 0; i < 64; ++i)
        ramp[i] = static_cast<std::uint16_t>(4000 + 50 * i);
    std::copy(ramp.begin(), ramp.end(), cam.frame.begin());
    std::vector<std::uint8_t> corrected(64), reference(64);
    float l1 = 25, s1 = 20, l2 = qvlink::UncorrectTemperature(25, param), s2 = 20;
    auto m1 = Agc(1, 0, 0), m2 = Agc(1, 0, 0);
    ASSERT_EQ(IRF_OK, GetCorrectedImageRV(corrected.data(), &cam.rec, 64, &param, &l1, &s1, &m1));
    ASSERT_EQ(IRF_OK, GetImageRV(reference.data(), &cam.rec, 64, &l2, &s2, &m2));
    EXPECT_EQ(reference, corrected);
    EXPECT_EQ(25.0f, l1); // a manual level is the caller's and stays as given

    // A range code without a range table is not served.
    cam.rec.cameraInfo.dynamicRange = 2;
    EXPECT_EQ(IRF_HANDLE_ERROR, GetImageRV(grey.data(), &cam.rec, 64, &level, &span, &agc));
}

} // namespace
