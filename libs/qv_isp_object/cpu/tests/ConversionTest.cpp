// Raw-to-temperature tables, single-value conversions and the radiometric correction.
#include "IspTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace isptest;

namespace {

using Correction = __qv_camera_isp_sdk_thermal_correction_information__;
constexpr Correction kNoCorrection{0.95f, 20.0f, 1.0f, 0.0f};

class Conversion : public ::testing::Test {
protected:
    Conversion() : m_object(MakeConfig(5, 1, {kRange0, RangeSpec{1, 0.0f, 500.0f, 1000, 61000}})) {}
    std::uint64_t h() const { return m_object.handle(); }

    float Single(std::uint16_t raw, const Correction& c, int range = 0) {
        float t = -999.0f;
        EXPECT_EQ(QISPCPUSDK_Raw2TempSingle(h(), &t, raw, &c, range), SUCCESS);
        return t;
    }
    std::uint16_t Inverse(float temp, const Correction& c, int range = 0) {
        std::uint16_t raw = 0xFFFF;
        EXPECT_EQ(QISPCPUSDK_Temp2RawSingle(h(), &raw, temp, &c, range), SUCCESS);
        return raw;
    }

    CpuObject m_object;
};

TEST_F(Conversion, RangeTableEdges) {
    ASSERT_NE(h(), 0u);
    const std::vector<std::uint16_t> raw = {1999, 2000, 8000, 14000, 14001};
    std::vector<float> temp(raw.size(), -1.0f);
    ASSERT_EQ(QISPCPUSDK_Raw2Temp(h(), temp.data(), raw.data(), 0), SUCCESS);
    EXPECT_FLOAT_EQ(temp[0], -30.1f);
    EXPECT_FLOAT_EQ(temp[1], -30.0f);
    EXPECT_NEAR(temp[2], 50.0f, 1e-4f);
    EXPECT_FLOAT_EQ(temp[3], 130.0f);
    EXPECT_FLOAT_EQ(temp[4], 130.1f);
    // Without correction the single value is the table value held inside the range.
    const std::vector<float> clamped = {-30.0f, -30.0f, temp[2], 130.0f, 130.0f};
    for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_EQ(Single(raw[i], kNoCorrection), clamped[i]) << raw[i];
}

TEST(ConversionRange, SingleRawValueRangeHasNoSlope) {
    CpuObject o(MakeConfig(3, 1, {RangeSpec{3, 10.0f, 20.0f, 5000, 5000}}));
    const std::vector<std::uint16_t> raw = {4999, 5000, 5001};
    std::vector<float> temp(3);
    ASSERT_EQ(QISPCPUSDK_Raw2Temp(o.handle(), temp.data(), raw.data(), 3), SUCCESS);
    EXPECT_FLOAT_EQ(temp[0], 9.9f);
    EXPECT_FLOAT_EQ(temp[1], 10.0f);
    EXPECT_FLOAT_EQ(temp[2], 20.1f);
}

TEST_F(Conversion, AbsentRangesGiveZero) {
    const std::vector<std::uint16_t> raw = {0, 2000, 8000, 14000, 65535};
    for (int range : {2, 3, 7, -1}) {
        SCOPED_TRACE(range);
        std::vector<float> temp(raw.size(), -1.0f);
        ASSERT_EQ(QISPCPUSDK_Raw2Temp(h(), temp.data(), raw.data(), range), SUCCESS);
        EXPECT_EQ(temp, std::vector<float>(raw.size(), 0.0f));
        EXPECT_EQ(Single(8000, kNoCorrection, range), 0.0f);
        EXPECT_EQ(Single(8000, Correction{0.8f, 25.0f, 0.9f, 0.0f}, range), 0.0f);
        EXPECT_EQ(Inverse(50.0f, kNoCorrection, range), 0);
        std::vector<float> image = {1, 2, 3, 4, 5};
        ASSERT_EQ(QISPCPUSDK_TempCorr(h(), image.data(), &kNoCorrection, range), SUCCESS);
        EXPECT_EQ(image, std::vector<float>(raw.size(), 0.0f));
    }
}

TEST_F(Conversion, DefaultCorrectionAddsTheOffsetWithinTheRange) {
    const Correction offset2{0.95f, 20.0f, 1.0f, 2.0f};
    EXPECT_NEAR(Single(8000, offset2), 52.0f, 1e-4f);
    EXPECT_FLOAT_EQ(Single(14000, offset2), 130.0f); // 132 lowered to the top
    EXPECT_FLOAT_EQ(Single(1999, offset2), -28.1f);  // below-range marker plus the offset
    EXPECT_FLOAT_EQ(Single(2000, Correction{0.95f, 20.0f, 1.0f, -5.0f}), -30.0f);

    std::vector<float> image = {-40.0f, -29.0f, 50.0f, 129.0f, 200.0f};
    ASSERT_EQ(QISPCPUSDK_TempCorr(h(), image.data(), &offset2, 0), SUCCESS);
    EXPECT_EQ(image, (std::vector<float>{-30.0f, -27.0f, 52.0f, 130.0f, 130.0f}));
}

TEST_F(Conversion, InvalidCorrectionIsRefusedAndWritesNothing) {
    struct Case {
        float e, tau;
        bool valid;
    };
    for (const Case& c :
         {Case{0.0f, 1.0f, false}, Case{1.5f, 1.0f, false}, Case{-0.1f, 1.0f, false}, Case{0.9f, 0.0f, false},
          Case{0.9f, 1.01f, false}, Case{1.0f, 1.0f, true}, Case{0.01f, 0.5f, true}}) {
        SCOPED_TRACE(testing::Message() << "e " << c.e << " tau " << c.tau);
        const Correction corr{c.e, 20.0f, c.tau, 0.0f};
        const auto expected = c.valid ? SUCCESS : INVALID_CORR_INFO;
        float t = -999.0f;
        std::uint16_t raw = 0xBEEF;
        std::vector<float> image = {10, 20, 30, 40, 50};
        EXPECT_EQ(QISPCPUSDK_Raw2TempSingle(h(), &t, 8000, &corr, 0), expected);
        EXPECT_EQ(QISPCPUSDK_Temp2RawSingle(h(), &raw, 50.0f, &corr, 0), expected);
        EXPECT_EQ(QISPCPUSDK_TempCorr(h(), image.data(), &corr, 0), expected);
        if (!c.valid) {
            EXPECT_EQ(t, -999.0f);
            EXPECT_EQ(raw, 0xBEEF);
            EXPECT_EQ(image, (std::vector<float>{10, 20, 30, 40, 50}));
        }
    }
    // Emissivity 1.0 is a real correction, not the default: the object is colder than it reads.
    EXPECT_LT(Single(11000, Correction{1.0f, 20.0f, 1.0f, 0.0f}), Single(11000, kNoCorrection) - 0.5f);
}

TEST_F(Conversion, CorrectedResultsAreClassifiedAndClamped) {
    // With the ambient equal to the scene, any emissivity leaves the temperature as it is; that puts a
    // corrected result exactly where the test wants it.
    struct Case {
        float v;
        float expected;
        float tolerance;
    };
    for (const Case& c : {Case{-5.0f, -5.0f, 0.02f}, Case{50.0f, 50.0f, 0.02f}, Case{-45.0f, -30.0f, 0.0f},
                          Case{129.5f, 129.5f, 0.02f}}) {
        SCOPED_TRACE(c.v);
        std::vector<float> image(5, c.v);
        const Correction corr{0.7f, c.v, 0.9f, 0.0f};
        ASSERT_EQ(QISPCPUSDK_TempCorr(h(), image.data(), &corr, 0), SUCCESS);
        EXPECT_NEAR(image[0], c.expected, c.tolerance);
    }
    // NaN and infinities end as marker values around the range.
    std::vector<float> image = {std::nanf(""), -INFINITY, INFINITY, 20.0f, 20.0f};
    const Correction corr{0.9f, 20.0f, 1.0f, 0.0f};
    ASSERT_EQ(QISPCPUSDK_TempCorr(h(), image.data(), &corr, 0), SUCCESS);
    EXPECT_FLOAT_EQ(image[0], -32.0f);
    EXPECT_FLOAT_EQ(image[2], 131.0f);
    // An emissivity of NaN passes the check and ends as a classified NaN.
    EXPECT_FLOAT_EQ(Single(8000, Correction{std::nanf(""), 20.0f, 1.0f, 0.0f}), -32.0f);
    EXPECT_FLOAT_EQ(Single(8000, Correction{std::nanf(""), 20.0f, 1.0f, 0.0f}, 3), -2.0f);
}

TEST_F(Conversion, RadiancesPastTheInverseTableStayInside) {
    // A tiny emissivity times transmission drives the radiance far past the inverse table's end; the
    // result is the closed inverse, lowered to the range's top, and nothing is read out of bounds.
    const Correction tiny{0.001f, -40.0f, 0.001f, 0.0f};
    EXPECT_FLOAT_EQ(Single(14000, tiny), 130.0f);
    std::vector<float> image = {130.0f, 100.0f, 50.0f, 0.0f, -30.0f};
    ASSERT_EQ(QISPCPUSDK_TempCorr(h(), image.data(), &tiny, 0), SUCCESS);
    for (float v : image) {
        EXPECT_GE(v, -30.0f);
        EXPECT_LE(v, 130.0f);
    }
    // The reverse extreme (a huge ambient share) drops below the table: the low marker o - 50, clamped.
    EXPECT_FLOAT_EQ(Single(2000, Correction{0.001f, 130.0f, 0.001f, 0.0f}), -30.0f);
}

TEST_F(Conversion, Temp2RawFindsTheFirstRawReachingTheTemperature) {
    EXPECT_EQ(Inverse(50.0f, kNoCorrection), 8000);
    EXPECT_EQ(Inverse(52.0f, Correction{0.95f, 20.0f, 1.0f, 2.0f}), 8000);
    EXPECT_EQ(Inverse(500.0f, kNoCorrection), 14000); // above the range: R1
    EXPECT_EQ(Inverse(-100.0f, kNoCorrection), 2000); // below: clamped to T0, first raw at T0
    EXPECT_EQ(Inverse(std::nanf(""), kNoCorrection), 0);
    EXPECT_EQ(Inverse(250.0f, kNoCorrection, 1), 31000);
}

TEST_F(Conversion, CorrectionRoundTrips) {
    struct Case {
        Correction corr;
        int range;
    };
    for (const Case& c :
         {Case{{0.8f, 25.0f, 0.9f, 0.0f}, 0}, Case{{0.5f, 10.0f, 1.0f, 1.5f}, 0}, Case{{0.98f, 30.0f, 0.95f, -0.5f}, 0},
          Case{{0.95f, 20.0f, 1.0f, 3.0f}, 0}, Case{{0.9f, 22.0f, 0.8f, 0.0f}, 1}}) {
        for (std::uint16_t raw : {6000, 8000, 9000}) {
            if (c.range == 1)
                raw = static_cast<std::uint16_t>(raw * 2);
            SCOPED_TRACE(testing::Message() << "e " << c.corr.emissivity << " raw " << raw);
            const float object = Single(raw, c.corr, c.range);
            ASSERT_GT(object, c.range == 0 ? -30.0f : 0.0f);
            ASSERT_LT(object, c.range == 0 ? 130.0f : 500.0f);
            // The corrected value inverts back to the raw count it came from (within table rounding).
            EXPECT_NEAR(Inverse(object, c.corr, c.range), raw, 2);

            // TempCorr on a frame agrees with the single-value form.
            std::vector<float> frame(5);
            ASSERT_EQ(QISPCPUSDK_Raw2Temp(h(), frame.data(), std::vector<std::uint16_t>(5, raw).data(), c.range),
                      SUCCESS);
            ASSERT_EQ(QISPCPUSDK_TempCorr(h(), frame.data(), &c.corr, c.range), SUCCESS);
            EXPECT_EQ(frame[4], object);
        }
    }
}

} // namespace
