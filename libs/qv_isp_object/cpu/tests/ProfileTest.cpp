// Profiles over an ROI box and along line ROIs.
// The library keeps its internals hidden, so the test builds its own copy of them.
#include "../Profile.cpp" // NOLINT(bugprone-suspicious-include): the hidden internals, built into the test

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace ispcpu {
namespace {

// 4 x 3 ramp 1..12; the mask leaves out (1, 1) and the whole last column.
const std::vector<float> kRamp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// One byte per pixel, row by row, in step with the ramp.
const std::vector<std::uint8_t> kMask = {1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0};
// The corners are inclusive, so the box has four columns and three rows. It covers the last column
// although the mask has no pixel there, which gives the cases a line without values.
const RoiBox kBox{0, 0, 3, 2};

struct BoxCase {
    std::int32_t direction;
    std::int32_t statistic;
    std::vector<float> expected; // NaN where the line has no mask pixel
};

TEST(Profile, EveryStatisticPerColumnAndPerRow) {
    const float nan = std::nanf("");
    // The mean of the squares is 107 / 3 and the square of the mean is 25, so the deviation is
    // about 3.27.
    const float d3 = std::sqrt(107.0f / 3.0f - 25.0f); // population deviation of {1, 5, 9}
    const float d2 = std::sqrt(2.0f / 3.0f);           // of three consecutive integers
    // Direction 0 gives one value per column and 1 gives one per row. Column 1 has only 2 and 10
    // in the mask, hence mean 6 and deviation 4. In the empty column the minimum, maximum and sum
    // are FLT_MAX, -FLT_MAX and 0, while mean and deviation are NaN.
    const BoxCase cases[] = {
        {0, kProfileMinimum, {1, 2, 3, FLT_MAX}},
        {0, kProfileMaximum, {9, 10, 11, -FLT_MAX}},
        {0, kProfileMean, {5, 6, 7, nan}},
        {0, kProfileSum, {15, 12, 21, 0}},
        {0, kProfileDeviation, {d3, 4, d3, nan}},
        {1, kProfileMinimum, {1, 5, 9}},
        {1, kProfileMaximum, {3, 7, 11}},
        {1, kProfileMean, {2, 6, 10}},
        {1, kProfileSum, {6, 12, 30}},
        {1, kProfileDeviation, {d2, 1, d2}},
    };
    std::vector<RoiSpan> spans;
    BuildSpans(kMask.data(), 4, kBox, spans);
    // The same scratch serves all cases, so nothing left by one may affect the next.
    ProfileScratch scratch;
    for (const BoxCase& c : cases) {
        std::vector<float> out(8, -7.0f);
        const int count = BoxProfile(kRamp.data(), 4, kBox, spans, c.direction, c.statistic, out.data(), scratch);
        ASSERT_EQ(count, static_cast<int>(c.expected.size())) << c.direction << "/" << c.statistic;
        for (int i = 0; i < count; ++i) {
            // NaN is not equal to itself and needs a check of its own.
            if (std::isnan(c.expected[i]))
                EXPECT_TRUE(std::isnan(out[i])) << c.direction << "/" << c.statistic << " #" << i;
            else
                EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.direction << "/" << c.statistic << " #" << i;
        }
        // The value behind the last result must still hold the fill.
        EXPECT_EQ(out[count], -7.0f);
    }
}

TEST(Profile, NoValuesForAnEmptyBoxOrAnUnknownDirection) {
    float out[4] = {};
    std::vector<RoiSpan> spans;
    BuildSpans(kMask.data(), 4, kBox, spans);
    ProfileScratch scratch;
    // A default box comes with no spans, and a direction other than 0 or 1 has no lines to report;
    // both return a count of 0.
    EXPECT_EQ(BoxProfile(kRamp.data(), 4, RoiBox{}, {}, 0, kProfileMean, out, scratch), 0);
    EXPECT_EQ(BoxProfile(kRamp.data(), 4, kBox, spans, 2, kProfileMean, out, scratch), 0);
    EXPECT_EQ(BoxProfile(kRamp.data(), 4, kBox, spans, -1, kProfileMean, out, scratch), 0);
}

struct LineCase {
    const char* name;
    std::vector<RoiPoint> points;
    int expected;
};

TEST(Profile, LineLengthsShareTheirCornerPoints) {
    const int w = 3300;
    std::vector<float> image(static_cast<std::size_t>(w) * 12);
    // Each pixel holds its own index, which a float represents exactly at this size, so a value
    // tells where it was read.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<float>(i);
    // A segment counts both ends, and a shared corner counts once: 11 + 11 - 1 = 21. In the last
    // case the first two segments give 3000 + 11 = 3011, and the next 300 points would make 3311,
    // over the limit of 3200.
    const LineCase cases[] = {
        {"Horizontal", {{0, 0}, {10, 0}}, 11},
        {"Corner", {{0, 0}, {10, 0}, {10, 10}}, 21},
        {"BackAndForth", {{0, 0}, {5, 0}, {0, 0}}, 11},
        {"OnePoint", {{3, 3}}, 0},
        {"NoPoints", {}, 0},
        {"ExactlyTheLimit", {{0, 0}, {3199, 0}}, 3200},
        // The second segment would pass the limit, so it is left out whole.
        {"StopsBeforeTheLimit", {{0, 0}, {2999, 0}, {2999, 11}, {3299, 11}}, 3011},
    };
    for (const LineCase& c : cases) {
        std::vector<float> out(3300, -1.0f);
        const int count = LineProfile(image.data(), w, c.points.data(), static_cast<int>(c.points.size()), out.data());
        EXPECT_EQ(count, c.expected) << c.name;
    }

    std::vector<float> out(32, -1.0f);
    const std::vector<RoiPoint> corner = {{0, 0}, {10, 0}, {10, 10}};
    ASSERT_EQ(LineProfile(image.data(), w, corner.data(), 3, out.data()), 21);
    EXPECT_EQ(out[10], image[10]);
    // The point after the corner is already one row down, so the corner at index 10 is not
    // repeated.
    EXPECT_EQ(out[11], image[static_cast<std::size_t>(w) + 10]);
    EXPECT_EQ(out[20], image[static_cast<std::size_t>(w) * 10 + 10]);
    EXPECT_EQ(out[21], -1.0f);
}

} // namespace
} // namespace ispcpu
