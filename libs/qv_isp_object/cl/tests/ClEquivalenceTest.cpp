// The same calls on the CPU and the OpenCL engine with the same inputs: equal results where the
// arithmetic is the same, a stated tolerance where the order of float operations differs, and each
// documented difference between the engines checked on its own.
#include "EnginePair.h"

#include <algorithm>
#include <cfloat>
#include <limits>

namespace qvcl::test {
namespace {

// 851 is 13 * 64 + 19, so the last reduction group is only partly filled.
constexpr int kW = 37, kH = 23; // 851 pixels: not a multiple of the 64-pixel reduction groups

// Runs all tests of the suite on one pair of engines, while the raw frame and its temperatures are
// made anew for each test. ROI slots, palettes and isotherms therefore live on from one test to
// the next: a test must set what it depends on, or use a slot that no other test sets.
class Equivalence : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_pair = new EnginePair(kW, kH); }
    static void TearDownTestSuite() {
        delete s_pair;
        s_pair = nullptr;
    }
    void SetUp() override {
        // A failed assertion here keeps the test body from running, so the tests can use both
        // handles unchecked.
        ASSERT_NE(P().cpu, 0u) << P().cpuResult;
        ASSERT_NE(P().cl, 0u) << P().clResult;
        raw = SceneRaw(kW, kH);
        temp.resize(raw.size());
        // The CPU engine alone makes the temperatures. Both engines then start from the same
        // input, and a difference found later belongs to the call being tested.
        ASSERT_EQ(QISPCPUSDK_Raw2Temp(P().cpu, temp.data(), raw.data(), 0), SUCCESS);
    }
    static EnginePair& P() { return *s_pair; }

    // Sets the same ROI slot on both engines and checks that they agree on the result.
    void SetRoiBoth(const __qv_camera_isp_sdk_roi_config_param__& roi, int slot) {
        // Compares the two results with each other, not with SUCCESS, so a record that both
        // engines refuse passes too. A test that needs the ROI to be accepted has to pass a valid
        // one.
        ASSERT_EQ(QISPCLSDK_SetROI(P().cl, &roi, slot), QISPCPUSDK_SetROI(P().cpu, &roi, slot));
    }

    static EnginePair* s_pair;
    std::vector<std::uint16_t> raw;
    std::vector<float> temp;
};
EnginePair* Equivalence::s_pair = nullptr;

TEST_F(Equivalence, Raw2TempIsExactInsideTheRawSpan) {
    // Ranges without a table of their own, such as 2, must succeed as well and give the same
    // values on both engines.
    for (int range : {0, 1, 2, 7, -1}) {
        std::vector<float> a(raw.size(), -5.0f), b(raw.size(), -5.0f);
        ASSERT_EQ(QISPCPUSDK_Raw2Temp(P().cpu, a.data(), raw.data(), range), SUCCESS);
        ASSERT_EQ(QISPCLSDK_Raw2Temp(P().cl, b.data(), raw.data(), range), SUCCESS);
        EXPECT_EQ(a, b) << "range " << range;
    }
}

TEST_F(Equivalence, Raw2TempOutsideTheRawSpanDiffers) {
    // The device clamps the raw value to the span; the CPU engine goes 0.1 degree beyond the range.
    std::vector<std::uint16_t> edge(raw.size(), 8000);
    // One count below and one above the span, then the smallest and largest raw values. The
    // remaining pixels stay at 8000, inside the span, where both engines give 50.
    edge[0] = 1999;
    edge[1] = 14001;
    edge[2] = 0;
    edge[3] = 65535;
    std::vector<float> a(raw.size()), b(raw.size());
    ASSERT_EQ(QISPCPUSDK_Raw2Temp(P().cpu, a.data(), edge.data(), 0), SUCCESS);
    ASSERT_EQ(QISPCLSDK_Raw2Temp(P().cl, b.data(), edge.data(), 0), SUCCESS);
    // -30.1 and 130.1 have no exact float form, so these two comparisons allow for rounding; the
    // other expected values are exact.
    EXPECT_FLOAT_EQ(a[0], -30.1f);
    EXPECT_FLOAT_EQ(a[1], 130.1f);
    EXPECT_EQ(b[0], -30.0f);
    EXPECT_EQ(b[1], 130.0f);
    EXPECT_EQ(b[2], -30.0f);
    EXPECT_EQ(b[3], 130.0f);
    EXPECT_EQ(a[4], 50.0f);
    EXPECT_EQ(b[4], 50.0f);
}

TEST_F(Equivalence, MirrorFlip) {
    struct Case {
        int mirror, flip;
        bool same; // the CPU engine acts only when both are 0 or 1
    };
    // The pair 2, 2 counts as the same because neither engine moves a pixel: the CPU engine
    // ignores the call and the device reacts only to a value of 1. With 1, 2 the device still
    // mirrors while the CPU engine does nothing.
    const Case cases[] = {{0, 0, true},  {1, 0, true},  {0, 1, true}, {1, 1, true},
                          {1, 2, false}, {2, 1, false}, {2, 2, true}};
    for (const auto& c : cases) {
        auto a = raw, b = raw;
        ASSERT_EQ(QISPCPUSDK_MirrorFlip(P().cpu, a.data(), c.mirror, c.flip), SUCCESS);
        ASSERT_EQ(QISPCLSDK_MirrorFlip(P().cl, b.data(), c.mirror, c.flip), SUCCESS);
        if (c.same) {
            EXPECT_EQ(a, b) << c.mirror << "," << c.flip;
            continue;
        }
        EXPECT_EQ(a, raw) << "CPU leaves the frame alone for " << c.mirror << "," << c.flip;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // The source position of each output pixel. For mirror 1 and flip 2, the pixel at
                // x 0 comes from x 36 in the same row.
                const int sx = c.mirror == 1 ? kW - 1 - x : x, sy = c.flip == 1 ? kH - 1 - y : y;
                ASSERT_EQ(b[y * kW + x], raw[sy * kW + sx]) << c.mirror << "," << c.flip << " at " << x << "," << y;
            }
    }
}

TEST_F(Equivalence, TempCorrWithinTheFormulasRounding) {
    struct Case {
        __qv_camera_isp_sdk_thermal_correction_information__ corr;
        int range;
        float tolerance; // the CPU engine interpolates tables; the device evaluates the closed formula
    };
    // The first member is the emissivity and the last the offset. The tolerance of 0 in the last
    // row demands equal values, which is possible because both engines write plain zeros there.
    const Case cases[] = {
        {{0.95f, 20.0f, 1.0f, 0.0f}, 0, 2e-3f},
        {{0.95f, 20.0f, 1.0f, 2.5f}, 0, 2e-3f}, // offset only, clamped at 130
        {{0.80f, 25.0f, 0.90f, 0.0f}, 0, 0.05f},
        {{1.00f, 10.0f, 1.00f, -1.0f}, 0, 0.05f},
        {{0.60f, 30.0f, 0.95f, 0.0f}, 1, 0.05f},
        {{0.95f, 20.0f, 1.0f, 1.0f}, 2, 0.0f}, // absent range: everything becomes 0
    };
    for (const auto& c : cases) {
        // The correction works in place, so each engine gets its own copy and the original stays
        // available for the failure message.
        auto a = temp, b = temp;
        ASSERT_EQ(QISPCPUSDK_TempCorr(P().cpu, a.data(), &c.corr, c.range), SUCCESS);
        ASSERT_EQ(QISPCLSDK_TempCorr(P().cl, b.data(), &c.corr, c.range), SUCCESS);
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(a[i], b[i], c.tolerance) << "e " << c.corr.emissivity << " pixel " << i << " from " << temp[i];
    }
    // Emissivity must be above 0 and at most 1. A refused call must leave the picture as it was,
    // which the last comparison checks after both engines have had the same buffer.
    for (float bad : {0.0f, 1.5f, -0.1f}) {
        const __qv_camera_isp_sdk_thermal_correction_information__ corr{bad, 20.0f, 1.0f, 0.0f};
        auto b = temp;
        EXPECT_EQ(QISPCLSDK_TempCorr(P().cl, b.data(), &corr, 0), INVALID_CORR_INFO);
        EXPECT_EQ(QISPCPUSDK_TempCorr(P().cpu, b.data(), &corr, 0), INVALID_CORR_INFO);
        EXPECT_EQ(b, temp);
    }
}

TEST_F(Equivalence, FiltersWithinSummationRounding) {
    // Radius 40 is larger than both sides of the 37 by 23 picture, so every window reaches past
    // all four borders. Radius 0 must return the input unchanged.
    for (int radius : {0, 1, 2, 5, 40}) {
        auto a = temp, b = temp;
        ASSERT_EQ(QISPCPUSDK_BoxBlur(P().cpu, a.data(), radius), SUCCESS);
        ASSERT_EQ(QISPCLSDK_BoxBlur(P().cl, b.data(), radius), SUCCESS);
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR(a[i], b[i], 1e-4f) << "radius " << radius << " pixel " << i;
        if (radius == 0) {
            EXPECT_EQ(b, temp);
        }
    }
    // The cached weights of one radius do not leak into the next call with another.
    auto c = temp, d = temp;
    // The call before this one used radius 40 or a smaller one from the loop, while the next call
    // finds weights for 3 already in place. Equal results show that the first call made its
    // weights afresh.
    ASSERT_EQ(QISPCLSDK_BoxBlur(P().cl, c.data(), 3), SUCCESS);
    ASSERT_EQ(QISPCLSDK_BoxBlur(P().cl, d.data(), 3), SUCCESS);
    EXPECT_EQ(c, d);

    auto a = temp, b = temp;
    ASSERT_EQ(QISPCPUSDK_SharpeningFilter(P().cpu, a.data()), SUCCESS);
    ASSERT_EQ(QISPCLSDK_SharpeningFilter(P().cl, b.data()), SUCCESS);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int i = y * kW + x;
            // Border pixels have no full neighbourhood, and the device copies them unchanged. They
            // still go through the comparison below, which holds the CPU engine to the same
            // border.
            if (x == 0 || y == 0 || x == kW - 1 || y == kH - 1) {
                ASSERT_EQ(b[i], temp[i]) << "border " << x << "," << y;
            }
            ASSERT_NEAR(a[i], b[i], 1e-3f) << x << "," << y;
        }
}

TEST_F(Equivalence, LinearGreyImage) {
    struct Case {
        float lo, hi;
    };
    // An ordinary span, the full range, a span of half a degree, and one of no width, where hi -
    // lo is 0 and the engines must still agree on every grey value.
    for (const Case c : {Case{20.0f, 60.0f}, Case{-30.0f, 130.0f}, Case{45.5f, 46.0f}, Case{40.0f, 40.0f}}) {
        // The members are the mode, the low and high temperature, the ROI slot, the class limit
        // and the detail gain. Mode 0 is linear and uses neither limit nor gain.
        const __qv_camera_isp_sdk_agc_config_param__ agc{0, c.lo, c.hi, 0, 100, 0.0f};
        std::vector<std::uint8_t> ga(raw.size()), gb(raw.size());
        // One entry more than there are grey levels, because the table also holds the upper end:
        // entry 0 is the low temperature and entry 256 the high one.
        std::vector<float> ta(257), tb(257);
        ASSERT_EQ(QISPCPUSDK_GetGreyImage(P().cpu, ga.data(), ta.data(), temp.data(), &agc), SUCCESS);
        ASSERT_EQ(QISPCLSDK_GetGreyImage(P().cl, gb.data(), tb.data(), temp.data(), &agc), SUCCESS);
        EXPECT_EQ(ga, gb) << c.lo << ".." << c.hi;
        // The tolerance grows with the value: 0.013 at 130 degrees, and 0.0001 for anything
        // between -1 and 1.
        for (int g = 0; g <= 256; ++g)
            ASSERT_NEAR(ta[g], tb[g], 1e-4f * std::max(1.0f, std::fabs(ta[g]))) << "entry " << g;
        EXPECT_EQ(tb[0], c.lo);
        EXPECT_EQ(tb[256], c.hi);
    }
}

TEST_F(Equivalence, LinearGreyImageOfAReversedSpan) {
    // The device's gain keeps the span's sign: a reversed ramp. The CPU engine divides by |hi - lo|.
    const __qv_camera_isp_sdk_agc_config_param__ agc{0, 60.0f, 20.0f, 0, 100, 0.0f};
    std::vector<float> flat(raw.size(), 30.0f);
    std::vector<std::uint8_t> ga(raw.size()), gb(raw.size());
    std::vector<float> ta(257), tb(257);
    ASSERT_EQ(QISPCPUSDK_GetGreyImage(P().cpu, ga.data(), ta.data(), flat.data(), &agc), SUCCESS);
    ASSERT_EQ(QISPCLSDK_GetGreyImage(P().cl, gb.data(), tb.data(), flat.data(), &agc), SUCCESS);
    EXPECT_EQ(gb[0], 192); // (30 - 60) * 256 / (20 - 60)
    EXPECT_EQ(ga[0], 0);   // (30 - 60) * 256 / 40 is below 0
    EXPECT_EQ(tb[0], 60.0f);
    EXPECT_EQ(tb[256], 20.0f);
    // Halfway down the reversed ramp: 60 + 128 * (20 - 60) / 256 = 40.
    EXPECT_FLOAT_EQ(tb[128], 40.0f);
}

TEST_F(Equivalence, WorkedLinearValues) {
    // Over 20 to 30 degrees a value t gives (t - 20) * 256 / 10: 20 becomes 0 and 25 becomes 128.
    // 30 would be 256 and 35 would be 384, and both are limited to 255.
    std::vector<float> values(raw.size(), 25.0f);
    values[0] = 20.0f;
    values[1] = 30.0f;
    values[2] = 35.0f;
    const __qv_camera_isp_sdk_agc_config_param__ agc{0, 20.0f, 30.0f, 0, 100, 0.0f};
    std::vector<std::uint8_t> g(raw.size());
    std::vector<float> t(257);
    ASSERT_EQ(QISPCLSDK_GetGreyImage(P().cl, g.data(), t.data(), values.data(), &agc), SUCCESS);
    EXPECT_EQ(g[0], 0);
    EXPECT_EQ(g[3], 128);
    EXPECT_EQ(g[1], 255);
    EXPECT_EQ(g[2], 255);
    EXPECT_EQ(t[0], 20.0f);
    EXPECT_EQ(t[256], 30.0f);

    // Mode 3 does not exist. The call answers NONE and must not touch the grey image, which is
    // filled with 7 to show any write.
    const __qv_camera_isp_sdk_agc_config_param__ other{3, 20.0f, 30.0f, 0, 100, 0.0f};
    std::fill(g.begin(), g.end(), 7);
    EXPECT_EQ(QISPCLSDK_GetGreyImage(P().cl, g.data(), t.data(), values.data(), &other), NONE);
    EXPECT_TRUE(std::all_of(g.begin(), g.end(), [](std::uint8_t v) { return v == 7; }));
}

// Plain histogram equalisation of the masked pixels over the device's 16384 classes.
std::vector<std::uint8_t> Equalised16384(const std::vector<float>& v, float lo, float hi) {
    // Must equal the number of classes the device uses, since the caller compares the result byte
    // for byte.
    const int classes = 16384;
    std::vector<long long> cdf(classes, 0);
    // Values outside the span are not counted. A value equal to hi would land in class 16384, one
    // past the end, and the clamp puts it into the last class.
    for (float t : v)
        if (t >= lo && t <= hi)
            ++cdf[std::clamp(static_cast<int>(((t - lo) / (hi - lo)) * classes), 0, classes - 1)];
    // Turns the counts into running totals, so that the last entry is the number of counted
    // pixels.
    for (int k = 1; k < classes; ++k)
        cdf[k] += cdf[k - 1];
    // The lookup multiplies by a ready-made factor while the counting above divides first. The two
    // forms can round a value into neighbouring classes, so rewriting either could change single
    // bytes of the expected picture.
    const float rdiv = classes / (hi - lo);
    std::vector<std::uint8_t> g(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const int k = std::clamp(static_cast<int>((v[i] - lo) * rdiv), 0, classes - 1);
        // Subtracting the lowest class maps it to grey 0, and the highest class reaches 256, which
        // is then cut to 255. With totals of 1 in class 0, 426 in class k and 851 at the end, the
        // grey is 256 * 425 / 850 = 128. The divisor needs at least one counted pixel above class
        // 0.
        const float f = 256.0f * static_cast<float>(cdf[k] - cdf[0]) / static_cast<float>(cdf[classes - 1] - cdf[0]);
        g[i] = static_cast<std::uint8_t>(std::clamp(f, 0.0f, 255.0f));
    }
    return g;
}

TEST_F(Equivalence, PlateauMappingUsesSixteenThousandClasses) {
    // The helper above selects pixels by the span alone, so the ROI has to cover the whole frame
    // for its result to match the device's.
    SetRoiBoth(Rect(0, 0, kW, kH), 0);
    // With the frame's own extremes as the span, no pixel falls outside it.
    const float lo = *std::min_element(temp.begin(), temp.end()), hi = *std::max_element(temp.begin(), temp.end());
    // A limit above every class: plain equalisation, on the device over 16384 classes.
    const __qv_camera_isp_sdk_agc_config_param__ agc{1, lo, hi, 0, 1 << 20, 0.0f};
    std::vector<std::uint8_t> ga(raw.size()), gb(raw.size());
    std::vector<float> ta(257), tb(257);
    ASSERT_EQ(QISPCPUSDK_GetGreyImage(P().cpu, ga.data(), ta.data(), temp.data(), &agc), SUCCESS);
    ASSERT_EQ(QISPCLSDK_GetGreyImage(P().cl, gb.data(), tb.data(), temp.data(), &agc), SUCCESS);
    EXPECT_EQ(gb, Equalised16384(temp, lo, hi));
    // Both equalise the same pixels: the pictures stay close although the class counts differ.
    int worst = 0;
    for (std::size_t i = 0; i < ga.size(); ++i)
        worst = std::max(worst, std::abs(int(ga[i]) - int(gb[i])));
    EXPECT_LE(worst, 12);
    // The table holds temperatures of the shown span only, rising with the grey level.
    EXPECT_EQ(tb[0], lo);
    EXPECT_EQ(tb[256], hi);
    // Neighbouring entries may be equal, but the table must not fall and must not leave the span.
    for (int g = 0; g <= 256; ++g) {
        ASSERT_GE(tb[g], lo) << g;
        ASSERT_LE(tb[g], hi) << g;
        if (g > 0) {
            ASSERT_GE(tb[g], tb[g - 1]) << g;
        }
    }

    // Detail enhancement with gain 0 is the plateau picture itself.
    const __qv_camera_isp_sdk_agc_config_param__ dde{2, lo, hi, 0, 1 << 20, 0.0f};
    std::vector<std::uint8_t> gd(raw.size());
    std::vector<float> td(257);
    ASSERT_EQ(QISPCLSDK_GetGreyImage(P().cl, gd.data(), td.data(), temp.data(), &dde), SUCCESS);
    EXPECT_EQ(gd, gb);
    EXPECT_EQ(td, tb);
}

TEST_F(Equivalence, PlateauWithNothingToEqualiseFallsBackToLinearLikeTheCpu) {
    // Slot 12 is set by no test of the pair: its mask is empty, the cumulative histogram flat.
    for (int mode : {1, 2}) {
        const __qv_camera_isp_sdk_agc_config_param__ agc{mode, 20.0f, 60.0f, 12, 100, 1.0f};
        // The same span in linear mode on the same engine is the reference: the fallback must
        // produce exactly this table, while the CPU engine's table may differ by rounding.
        const __qv_camera_isp_sdk_agc_config_param__ linear{0, 20.0f, 60.0f, 12, 100, 1.0f};
        std::vector<std::uint8_t> ga(raw.size()), gb(raw.size()), gl(raw.size());
        std::vector<float> ta(257), tb(257), tl(257);
        ASSERT_EQ(QISPCPUSDK_GetGreyImage(P().cpu, ga.data(), ta.data(), temp.data(), &agc), SUCCESS);
        ASSERT_EQ(QISPCLSDK_GetGreyImage(P().cl, gb.data(), tb.data(), temp.data(), &agc), SUCCESS);
        ASSERT_EQ(QISPCLSDK_GetGreyImage(P().cl, gl.data(), tl.data(), temp.data(), &linear), SUCCESS);
        // Only mode 1 is compared by picture. Mode 2 with gain 1 also adds detail, so its grey
        // values need not be those of the plain fallback.
        if (mode == 1) {
            EXPECT_EQ(gb, ga);
        }
        EXPECT_EQ(tb, tl) << "mode " << mode;
        for (int g = 0; g <= 256; ++g) {
            ASSERT_GE(tb[g], 20.0f) << "mode " << mode << " entry " << g;
            ASSERT_LE(tb[g], 60.0f) << "mode " << mode << " entry " << g;
            ASSERT_NEAR(tb[g], ta[g], 1e-3f) << "mode " << mode << " entry " << g;
        }
    }
}

TEST_F(Equivalence, DetailEnhancementWithoutQualifyingNeighbours) {
    // A span with hi below lo makes the threshold negative: the device gives 0, the CPU engine 255.
    SetRoiBoth(Rect(0, 0, kW, kH), 0);
    // Mode 2 with gain 1 over a span running from 60 down to 20. Both pictures come out uniform,
    // whatever the input pixel holds.
    const __qv_camera_isp_sdk_agc_config_param__ agc{2, 60.0f, 20.0f, 0, 100, 1.0f};
    std::vector<std::uint8_t> ga(raw.size()), gb(raw.size());
    std::vector<float> ta(257), tb(257);
    ASSERT_EQ(QISPCPUSDK_GetGreyImage(P().cpu, ga.data(), ta.data(), temp.data(), &agc), SUCCESS);
    ASSERT_EQ(QISPCLSDK_GetGreyImage(P().cl, gb.data(), tb.data(), temp.data(), &agc), SUCCESS);
    EXPECT_TRUE(std::all_of(ga.begin(), ga.end(), [](std::uint8_t v) { return v == 255; }));
    EXPECT_TRUE(std::all_of(gb.begin(), gb.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST_F(Equivalence, PalettedImagesAreByteForByte) {
    std::vector<std::uint8_t> grey(raw.size());
    // The product wraps at 256. As 7 is odd, any 256 pixels in a row take every grey level once,
    // so the 851 pixels cover the whole palette.
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> out(4 * raw.size());
    // Compares the two return codes only. Both engines hold the same palette state at this point,
    // whether or not an earlier test has set one.
    EXPECT_EQ(QISPCLSDK_GetPalettedImage(P().cl, out.data(), grey.data()),
              QISPCPUSDK_GetPalettedImage(P().cpu, out.data(), grey.data()));

    __qv_camera_isp_sdk_palette_config_param__ pal;
    // Clears padding too, because stored palette records are compared with memcmp in another test.
    std::memset(&pal, 0, sizeof pal);
    for (int i = 0; i < 768; ++i)
        pal.user_palette[i] = static_cast<std::uint8_t>(i * 13 + 5);
    struct Case {
        int index, inverted, bpp;
    };
    // All three pixel sizes, with and without inversion, and the palette indexes from 0 up to 13,
    // the highest one accepted.
    const Case cases[] = {{0, 0, 32}, {12, 1, 32}, {3, 0, 24}, {11, 1, 16}, {13, 0, 24}, {13, 1, 16}, {6, 0, 16}};
    for (const auto& c : cases) {
        pal.palette_index = c.index;
        pal.inverted = c.inverted;
        pal.bits_per_pixel = c.bpp;
        ASSERT_EQ(QISPCPUSDK_SetPalette(P().cpu, &pal), SUCCESS);
        ASSERT_EQ(QISPCLSDK_SetPalette(P().cl, &pal), SUCCESS);
        // For 851 pixels this is 3404 bytes at 32 bits, 2553 at 24 and 1702 at 16.
        const std::size_t bytes = raw.size() * c.bpp / 8;
        // Eight bytes beyond the largest bitmap, so that even the 32-bit case has guard bytes.
        // Comparing the whole arrays also checks that the CPU engine leaves its guard bytes alone.
        std::vector<std::uint8_t> a(4 * raw.size() + 8, 0xCD), b(4 * raw.size() + 8, 0xCD);
        ASSERT_EQ(QISPCPUSDK_GetPalettedImage(P().cpu, a.data(), grey.data()), SUCCESS);
        ASSERT_EQ(QISPCLSDK_GetPalettedImage(P().cl, b.data(), grey.data()), SUCCESS);
        EXPECT_EQ(a, b) << "palette " << c.index << " bpp " << c.bpp;
        EXPECT_TRUE(std::all_of(b.begin() + bytes, b.end(), [](std::uint8_t v) { return v == 0xCD; }))
            << "only the bitmap's own bytes are written";
        // Three bytes for each of the 256 grey levels, after any inversion the engine applies to
        // its buffer.
        std::uint8_t pa[768], pb[768];
        ASSERT_EQ(QISPCPUSDK_GetPaletteBuf(P().cpu, pa), SUCCESS);
        ASSERT_EQ(QISPCLSDK_GetPaletteBuf(P().cl, pb), SUCCESS);
        EXPECT_EQ(0, std::memcmp(pa, pb, 768));
    }
    pal.bits_per_pixel = 8;
    EXPECT_EQ(QISPCLSDK_SetPalette(P().cl, &pal), INVALID_BITS_PIXEL);
    // Back to a valid pixel size, so that the index is the only thing wrong with the next record.
    pal.bits_per_pixel = 32;
    pal.palette_index = 14;
    EXPECT_EQ(QISPCLSDK_SetPalette(P().cl, &pal), INVALID_PARAM);
}

TEST_F(Equivalence, IsothermBands) {
    __qv_camera_isp_sdk_palette_config_param__ pal;
    std::memset(&pal, 0, sizeof pal);
    pal.palette_index = 2;
    pal.bits_per_pixel = 32;
    ASSERT_EQ(QISPCPUSDK_SetPalette(P().cpu, &pal), SUCCESS);
    ASSERT_EQ(QISPCLSDK_SetPalette(P().cl, &pal), SUCCESS);
    std::vector<std::uint8_t> grey(raw.size());
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<std::uint8_t>(i * 3);
    // One engine makes the base picture and both get it as input, so a palette difference cannot
    // show up as an isotherm difference.
    std::vector<std::uint8_t> base(4 * raw.size());
    ASSERT_EQ(QISPCPUSDK_GetPalettedImage(P().cpu, base.data(), grey.data()), SUCCESS);

    // A picture whose temperatures never sit exactly on a band's top.
    std::vector<float> t(raw.size());
    // Gives 20.05, 20.55 and so on up to 44.55, then starts again. The band limits are whole
    // degrees, so no value meets one.
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = 20.05f + static_cast<float>(i % 50) * 0.5f;
    __qv_camera_isp_sdk_isotherm_config_param__ iso[4];
    // Clears the padding as well, since the record read back is compared byte for byte at the end.
    std::memset(iso, 0, sizeof iso);
    // The members are the enable flag, a flag that is 1 for temperature and 0 for grey limits, the
    // temperature limits, the grey limits, and then red, green and blue.
    iso[0] = {1, 1, 25.0f, 30.0f, 0, 0, 255, 0, 0, {}};
    iso[1] = {1, 0, 0.0f, 0.0f, 100, 120, 0, 255, 0, {}};
    iso[2] = {0, 1, 0.0f, 100.0f, 0, 0, 1, 2, 3, {}}; // disabled
    // Slots are painted in rising order. A pixel at 28.05 lies in both this band and slot 0's 25
    // to 30, and ends up with this slot's colour.
    iso[3] = {1, 1, 28.0f, 35.0f, 0, 0, 9, 8, 7, {}}; // paints over slot 0 where they overlap
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(QISPCPUSDK_SetIsotherm(P().cpu, &iso[i], i), SUCCESS);
        ASSERT_EQ(QISPCLSDK_SetIsotherm(P().cl, &iso[i], i), SUCCESS);
    }
    std::vector<std::uint8_t> a(base.size()), b(base.size());
    ASSERT_EQ(QISPCPUSDK_GetIsoImage(P().cpu, a.data(), base.data(), t.data(), grey.data()), SUCCESS);
    ASSERT_EQ(QISPCLSDK_GetIsoImage(P().cl, b.data(), base.data(), t.data(), grey.data()), SUCCESS);
    EXPECT_EQ(a, b);

    // A pixel exactly at the top of a temperature band: painted on the device, not on the CPU.
    t[0] = 35.0f;
    // The bottom of slot 3's band belongs to it on both engines. 28 also lies inside slot 0's
    // band, so the expected colour again depends on slot 3 being painted last.
    t[1] = 28.0f;
    ASSERT_EQ(QISPCPUSDK_GetIsoImage(P().cpu, a.data(), base.data(), t.data(), grey.data()), SUCCESS);
    ASSERT_EQ(QISPCLSDK_GetIsoImage(P().cl, b.data(), base.data(), t.data(), grey.data()), SUCCESS);
    const std::uint8_t painted[4] = {7, 8, 9, 0}; // blue (byte 26), green, red, 0
    EXPECT_EQ(0, std::memcmp(&b[0], painted, 4));
    EXPECT_NE(0, std::memcmp(&a[0], painted, 4));
    EXPECT_EQ(0, std::memcmp(&a[4], painted, 4));
    EXPECT_EQ(0, std::memcmp(&b[4], painted, 4));
    // Skips the two pixels of four bytes that were just changed; the rest of the picture must
    // still agree.
    EXPECT_TRUE(std::equal(a.begin() + 8, a.end(), b.begin() + 8));

    __qv_camera_isp_sdk_isotherm_config_param__ back;
    ASSERT_EQ(QISPCLSDK_GetIsotherm(P().cl, &back, 3), SUCCESS);
    // The engine hands back the record it stored byte for byte, padding included.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    EXPECT_EQ(0, std::memcmp(&back, &iso[3], sizeof back));
    // There are four slots, 0 to 3, so 4 is the first index refused.
    EXPECT_EQ(QISPCLSDK_GetIsotherm(P().cl, &back, 4), INVALID_PARAM);
}

// Builds on the rectangle record and then replaces its type and points, so box shapes pass x, y, w
// and h while lines and polygons pass only points. The list must fit into the record's point
// array, as the copy loop does not check its length.
__qv_camera_isp_sdk_roi_config_param__ Shape(int type, std::initializer_list<std::pair<int, int>> points, int x = 0,
                                             int y = 0, int w = 0, int h = 0) {
    auto r = Rect(x, y, w, h);
    r.type = type;
    r.point_count = static_cast<int>(points.size());
    int i = 0;
    for (auto [px, py] : points)
        r.points[i++] = {px, py};
    return r;
}

TEST_F(Equivalence, RoisMasksStatisticsHistogramsAndProfiles) {
    struct Case {
        const char* name;
        __qv_camera_isp_sdk_roi_config_param__ roi;
    };
    // The two last records are meant to be refused: x 1 plus width 37 reaches column 38 of a
    // 37-column frame, and type 7 is no known shape. The comparisons below run for them too, so
    // both engines must also agree on what a refused record leaves behind.
    const Case cases[] = {
        {"point", Shape(QV_ROI_POINT, {}, 5, 7)},
        {"line", Shape(QV_ROI_LINE, {{0, 0}, {30, 12}, {36, 22}})},
        {"rectangle", Rect(3, 2, 20, 15)},
        {"whole frame", Rect(0, 0, kW, kH)},
        {"ellipse", Shape(QV_ROI_ELLIPSE, {}, 4, 3, 25, 17)},
        {"polygon", Shape(QV_ROI_POLYGON, {{2, 2}, {30, 4}, {18, 20}, {5, 15}})},
        {"point 3x3", Shape(QV_ROI_POINT3X3, {}, 10, 10)},
        {"out of range", Rect(1, 0, kW, 5)},
        {"unknown type", Shape(7, {}, 1, 1, 2, 2)},
    };
    // Nine cases fill slots 1 to 9. Tests that need a slot nobody has set use 12 and 19, so a
    // longer list must not reach 12.
    int slot = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const __qv_camera_isp_sdk_error_code__ ra = QISPCPUSDK_SetROI(P().cpu, &c.roi, slot);
        ASSERT_EQ(QISPCLSDK_SetROI(P().cl, &c.roi, slot), ra);
        __qv_camera_isp_sdk_roi_config_param__ ba, bb;
        ASSERT_EQ(QISPCPUSDK_GetROI(P().cpu, &ba, slot), SUCCESS);
        ASSERT_EQ(QISPCLSDK_GetROI(P().cl, &bb, slot), SUCCESS);
        EXPECT_EQ(0, std::memcmp(&ba, &bb, sizeof ba));

        // The mask call takes no slot and returns one word per pixel, so this comparison also
        // covers the slots set by earlier cases and tests.
        std::vector<std::uint32_t> ma(raw.size()), mb(raw.size());
        ASSERT_EQ(QISPCPUSDK_GetROIMask(P().cpu, ma.data()), SUCCESS);
        ASSERT_EQ(QISPCLSDK_GetROIMask(P().cl, mb.data()), SUCCESS);
        EXPECT_EQ(ma, mb);

        __qv_camera_isp_sdk_roi_statistics__ sa, sb;
        ASSERT_EQ(QISPCPUSDK_GetROIStats(P().cpu, &sa, temp.data(), slot), SUCCESS);
        ASSERT_EQ(QISPCLSDK_GetROIStats(P().cl, &sb, temp.data(), slot), SUCCESS);
        EXPECT_EQ(sa.pixel_count, sb.pixel_count);
        // For an empty ROI the engines return different start values as minimum and maximum, so
        // only the pixel count can be compared.
        if (sa.pixel_count > 0) {
            EXPECT_EQ(sa.min_value, sb.min_value);
            EXPECT_EQ(sa.max_value, sb.max_value);
            // Equal positions mean that both engines choose the same pixel when several share the
            // extreme value.
            EXPECT_EQ(sa.min_x, sb.min_x);
            EXPECT_EQ(sa.min_y, sb.min_y);
            EXPECT_EQ(sa.max_x, sb.max_x);
            EXPECT_EQ(sa.max_y, sb.max_y);
            EXPECT_NEAR(sa.mean, sb.mean, 1e-3f);
            if (sa.pixel_count > 1) {
                // Population deviation on the device, sample deviation on the CPU.
                const double n = sa.pixel_count;
                // Multiplying the device's variance by n / (n - 1) turns it into the sample
                // variance. For the values 10 and 20 that is 25 * 2 / 1 = 50, the square of the
                // CPU engine's 7.071. The tolerance is one percent, or 0.01 for small variances.
                EXPECT_NEAR(double(sb.std_dev) * sb.std_dev * n / (n - 1), double(sa.std_dev) * sa.std_dev,
                            1e-2 * std::max(1.0, double(sa.std_dev) * sa.std_dev));
            } else {
                // One pixel: 0 up to the rounding of its square in single precision.
                EXPECT_TRUE(std::isnan(sa.std_dev));
                // Rounding a square to a float can shift it by one part in 2^24, and the root of
                // that is 1/4096 of the value. The bound allows twice as much.
                EXPECT_NEAR(sb.std_dev, 0.0f, std::fabs(sb.mean) / 2048.0f);
            }
        }

        // Every pixel lies inside this span, where both engines count alike.
        const __qv_camera_isp_sdk_histogram_config__ hreq{slot, 17, -30.0f, 130.0f};
        std::vector<int> ha(17, -1), hb(17, -1);
        std::vector<float> ea(18), eb(18);
        ASSERT_EQ(QISPCPUSDK_GetHistogram(P().cpu, ha.data(), ea.data(), temp.data(), &hreq), SUCCESS);
        ASSERT_EQ(QISPCLSDK_GetHistogram(P().cl, hb.data(), eb.data(), temp.data(), &hreq), SUCCESS);
        EXPECT_EQ(ha, hb);
        EXPECT_EQ(ea, eb);

        // Both directions with all five statistics make ten profiles for each ROI.
        for (int direction : {0, 1})
            for (int statistic = 0; statistic <= 4; ++statistic) {
                const __qv_camera_isp_sdk_profile_plot_config__ preq{slot, direction, statistic};
                std::vector<float> pa(3200, -7.0f), pb(3200, -7.0f);
                int na = -1, nb = -1;
                ASSERT_EQ(QISPCPUSDK_GetProfilePlot(P().cpu, pa.data(), &na, temp.data(), &preq), SUCCESS);
                ASSERT_EQ(QISPCLSDK_GetProfilePlot(P().cl, pb.data(), &nb, temp.data(), &preq), SUCCESS);
                // Has to stop the test, because the loop below indexes both arrays by the CPU
                // engine's count.
                ASSERT_EQ(na, nb) << direction << "/" << statistic;
                for (int i = 0; i < na; ++i) {
                    // NaN never compares equal, not even to itself, so it needs a check of its
                    // own.
                    if (std::isnan(pa[i])) {
                        EXPECT_TRUE(std::isnan(pb[i]));
                    } else {
                        EXPECT_EQ(pa[i], pb[i]) << direction << "/" << statistic << " value " << i;
                    }
                }
            }
        ++slot;
    }
}

TEST_F(Equivalence, StatisticsOfAnEmptyAndOfATwoPixelRoi) {
    // Slot 19 was never set.
    __qv_camera_isp_sdk_roi_statistics__ sa, sb;
    ASSERT_EQ(QISPCPUSDK_GetROIStats(P().cpu, &sa, temp.data(), 19), SUCCESS);
    ASSERT_EQ(QISPCLSDK_GetROIStats(P().cl, &sb, temp.data(), 19), SUCCESS);
    EXPECT_EQ(sb.pixel_count, 0);
    // On the device an empty ROI keeps the start values of the search, 2^28 and its negative,
    // while the CPU engine starts from FLT_MAX. Callers should look at pixel_count before using
    // either.
    EXPECT_EQ(sb.min_value, 268435456.0f);
    EXPECT_EQ(sb.max_value, -268435456.0f);
    EXPECT_EQ(sb.min_x, 0);
    EXPECT_EQ(sb.min_y, 0);
    EXPECT_EQ(sb.max_x, 0);
    EXPECT_EQ(sb.max_y, 0);
    EXPECT_TRUE(std::isnan(sb.mean));
    EXPECT_TRUE(std::isnan(sb.std_dev));
    EXPECT_EQ(sa.min_value, FLT_MAX);
    EXPECT_EQ(sa.max_value, -FLT_MAX);

    // One pixel: deviation 0 on the device, NaN on the CPU.
    SetRoiBoth(Shape(QV_ROI_POINT, {}, 2, 1), 17);
    std::vector<float> img(raw.size(), 15.0f);
    // Only the pixel at x 2, y 1 differs from the 15 around it, so a mean of 10 proves that the
    // point ROI picks exactly that one.
    img[1 * kW + 2] = 10.0f;
    ASSERT_EQ(QISPCLSDK_GetROIStats(P().cl, &sb, img.data(), 17), SUCCESS);
    EXPECT_EQ(sb.pixel_count, 1);
    EXPECT_EQ(sb.mean, 10.0f);
    EXPECT_EQ(sb.std_dev, 0.0f);
    ASSERT_EQ(QISPCPUSDK_GetROIStats(P().cpu, &sa, img.data(), 17), SUCCESS);
    EXPECT_TRUE(std::isnan(sa.std_dev));

    // A two-pixel rectangle holding 10 and 20: mean 15, deviation 5 on the device.
    std::vector<float> two(raw.size(), 99.0f);
    // The larger value sits on the left, so the minimum is at x 31 and the maximum at x 30. Both
    // deviations from the mean are 5: the device gives the root of 50 / 2, which is 5, and the CPU
    // engine the root of 50 / 1, which is 7.071.
    two[20 * kW + 30] = 20.0f;
    two[20 * kW + 31] = 10.0f;
    SetRoiBoth(Rect(30, 20, 2, 1), 16);
    ASSERT_EQ(QISPCLSDK_GetROIStats(P().cl, &sb, two.data(), 16), SUCCESS);
    EXPECT_EQ(sb.pixel_count, 2);
    EXPECT_EQ(sb.mean, 15.0f);
    EXPECT_EQ(sb.std_dev, 5.0f);
    EXPECT_EQ(sb.min_value, 10.0f);
    EXPECT_EQ(sb.min_x, 31);
    EXPECT_EQ(sb.max_value, 20.0f);
    EXPECT_EQ(sb.max_x, 30);
    EXPECT_EQ(sb.max_y, 20);
    ASSERT_EQ(QISPCPUSDK_GetROIStats(P().cpu, &sa, two.data(), 16), SUCCESS);
    EXPECT_EQ(sa.mean, 15.0f);
    EXPECT_NEAR(sa.std_dev, 7.0710678f, 1e-5f);

    // Type 7 leaves the slot's mask empty on the device too.
    SetRoiBoth(Rect(30, 20, 2, 1), 15);
    const auto unknown = Shape(7, {}, 30, 20, 2, 1);
    ASSERT_EQ(QISPCLSDK_SetROI(P().cl, &unknown, 15), INVALID_ROI_TYPE);
    ASSERT_EQ(QISPCLSDK_GetROIStats(P().cl, &sb, two.data(), 15), SUCCESS);
    EXPECT_EQ(sb.pixel_count, 0);
    // The CPU engine gets the same refusal, so the pair agrees again for the tests after this one.
    EXPECT_EQ(QISPCPUSDK_SetROI(P().cpu, &unknown, 15), INVALID_ROI_TYPE);
}

TEST_F(Equivalence, HistogramOutsideTheSpan) {
    SetRoiBoth(Rect(0, 0, kW, kH), 0);
    std::vector<float> v(raw.size(), 25.0f);
    // One value below the span, one above it and one exactly at its top. The other 848 pixels hold
    // 25 and fall into class (25 - 20) * 10 / 10 = 5, while 30 itself counts in the last class on
    // both engines.
    v[0] = 19.5f;
    v[1] = 31.0f;
    v[2] = 30.0f;
    const __qv_camera_isp_sdk_histogram_config__ req{0, 10, 20.0f, 30.0f};
    std::vector<int> ha(10), hb(10);
    std::vector<float> ea(11), eb(11);
    ASSERT_EQ(QISPCPUSDK_GetHistogram(P().cpu, ha.data(), ea.data(), v.data(), &req), SUCCESS);
    ASSERT_EQ(QISPCLSDK_GetHistogram(P().cl, hb.data(), eb.data(), v.data(), &req), SUCCESS);
    const int n = kW * kH;
    EXPECT_EQ(hb, (std::vector<int>{0, 0, 0, 0, 0, n - 3, 0, 0, 0, 1})); // 19.5 and 31 are not counted
    EXPECT_EQ(ha, (std::vector<int>{1, 0, 0, 0, 0, n - 3, 0, 0, 0, 2})); // the CPU puts them in the end bins
    for (int e = 0; e <= 10; ++e)
        EXPECT_FLOAT_EQ(eb[e], 20.0f + e);
    EXPECT_EQ(ea, eb);
    // A request for zero classes is refused, just like one for too many.
    const __qv_camera_isp_sdk_histogram_config__ none{0, 0, 20.0f, 30.0f};
    EXPECT_EQ(QISPCLSDK_GetHistogram(P().cl, hb.data(), eb.data(), v.data(), &none), INVALID_PARAM);
}

TEST_F(Equivalence, SingleValuesAndStoredRecords) {
    const __qv_camera_isp_sdk_thermal_correction_information__ corrs[] = {
        {0.95f, 20.0f, 1.0f, 2.0f}, {0.8f, 25.0f, 0.9f, 0.0f}, {1.0f, 0.0f, 1.0f, -3.0f}};
    for (const auto& corr : corrs)
        for (int range : {0, 1, 3})
            for (std::uint16_t r : {0, 1999, 2000, 8000, 14001, 65535}) {
                // Different start values make the comparison fail if neither engine writes its
                // result.
                float a = -1, b = -2;
                ASSERT_EQ(QISPCPUSDK_Raw2TempSingle(P().cpu, &a, r, &corr, range), SUCCESS);
                ASSERT_EQ(QISPCLSDK_Raw2TempSingle(P().cl, &b, r, &corr, range), SUCCESS);
                // Exact equality, unlike the whole-frame correction above, where a tolerance is
                // needed.
                EXPECT_EQ(a, b);
                std::uint16_t ra = 1, rb = 2;
                // Both engines convert back from the same temperature, so a difference here cannot
                // stem from the first conversion.
                ASSERT_EQ(QISPCPUSDK_Temp2RawSingle(P().cpu, &ra, a, &corr, range), SUCCESS);
                ASSERT_EQ(QISPCLSDK_Temp2RawSingle(P().cl, &rb, a, &corr, range), SUCCESS);
                EXPECT_EQ(ra, rb);
            }
    __qv_camera_isp_initial_configuration__ ca, cb;
    ASSERT_EQ(QISPCPUSDK_GetInitCfg(P().cpu, &ca), SUCCESS);
    ASSERT_EQ(QISPCLSDK_GetInitCfg(P().cl, &cb), SUCCESS);
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): both engines store the caller's record whole
    EXPECT_EQ(0, std::memcmp(&ca, &cb, sizeof ca));
    __qv_camera_isp_sdk_palette_config_param__ pa, pb;
    ASSERT_EQ(QISPCPUSDK_GetPalette(P().cpu, &pa), SUCCESS);
    ASSERT_EQ(QISPCLSDK_GetPalette(P().cl, &pb), SUCCESS);
    // Holds for whatever palette the tests before this one left, because they set the same records
    // on both engines.
    EXPECT_EQ(0, std::memcmp(&pa, &pb, sizeof pa));
    int va[4], vb[4];
    ASSERT_EQ(QISPCPUSDK_GetVersion(va), SUCCESS);
    ASSERT_EQ(QISPCLSDK_GetVersion(vb), SUCCESS);
    EXPECT_EQ(0, std::memcmp(va, vb, sizeof va));
}

TEST_F(Equivalence, HandleChecks) {
    float t = 0;
    EXPECT_EQ(QISPCLSDK_Raw2Temp(0, &t, raw.data(), 0), INVALID_PARAM);
    // Relies on no live object having a handle at this distance. Handle 0 is refused as a
    // parameter, whereas a nonzero unknown one is looked up and not found; deletion gives the same
    // error for both.
    EXPECT_EQ(QISPCLSDK_Raw2Temp(P().cl + 12345, &t, raw.data(), 0), ISP_OBJECT_NOT_FOUND);
    EXPECT_EQ(QISPCLSDK_DeleteObject(P().cl + 12345), DELETE_ISP_OBJECT_FAILURE);
    EXPECT_EQ(QISPCLSDK_DeleteObject(0), DELETE_ISP_OBJECT_FAILURE);
}

} // namespace
} // namespace qvcl::test
