// ROI statistics of small known images.
// The library keeps its internals hidden, so the test builds its own copy of them.
#include "../Stats.cpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace ispcpu {
namespace {

// 4 x 3, values 1..12 row by row.
const std::vector<float> kRamp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

TEST(RoiStats, RectangleOfARamp)
{
    const std::vector<RoiSpan> spans = {{0, 1, 2}, {1, 1, 2}};  // 2, 3, 6, 7
    const RoiStatsResult r = RoiStats(kRamp.data(), 4, spans);
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(r.minimum, 2.0f);
    EXPECT_EQ(r.minX, 1);
    EXPECT_EQ(r.minY, 0);
    EXPECT_EQ(r.maximum, 7.0f);
    EXPECT_EQ(r.maxX, 2);
    EXPECT_EQ(r.maxY, 1);
    EXPECT_EQ(r.mean, 4.5f);
    EXPECT_FLOAT_EQ(r.deviation, std::sqrt(17.0f / 3.0f));  // sample deviation, n - 1
}

TEST(RoiStats, FirstOfEqualExtremesInScanOrderWins)
{
    const std::vector<float> image = {5, 9, 5, 1,
                                      1, 9, 7, 7};
    const RoiStatsResult r = RoiStats(image.data(), 4, {{0, 0, 3}, {1, 0, 3}});
    EXPECT_EQ(r.minimum, 1.0f);
    EXPECT_EQ(r.minX, 3);
    EXPECT_EQ(r.minY, 0);
    EXPECT_EQ(r.maximum, 9.0f);
    EXPECT_EQ(r.maxX, 1);
    EXPECT_EQ(r.maxY, 0);
}

TEST(RoiStats, EmptyAndSinglePixelSets)
{
    const RoiStatsResult empty = RoiStats(kRamp.data(), 4, {});
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.minimum, FLT_MAX);
    EXPECT_EQ(empty.maximum, -FLT_MAX);
    EXPECT_EQ(empty.minX, 0);
    EXPECT_EQ(empty.maxY, 0);
    EXPECT_TRUE(std::isnan(empty.mean));
    EXPECT_TRUE(std::isnan(empty.deviation));

    const RoiStatsResult one = RoiStats(kRamp.data(), 4, {{2, 3, 3}});
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(one.mean, 12.0f);
    EXPECT_EQ(one.minX, 3);
    EXPECT_EQ(one.minY, 2);
    EXPECT_TRUE(std::isnan(one.deviation));
}

TEST(RoiStats, ConstantValuesHaveNoDeviation)
{
    const std::vector<float> image(12, 21.25f);
    const RoiStatsResult r = RoiStats(image.data(), 4, {{0, 0, 3}, {1, 0, 3}, {2, 0, 3}});
    EXPECT_EQ(r.mean, 21.25f);
    EXPECT_EQ(r.deviation, 0.0f);
    // No value is strictly below the first, so the first pixel holds both extremes.
    EXPECT_EQ(r.minX, 0);
    EXPECT_EQ(r.maxX, 0);
}

}  // namespace
}  // namespace ispcpu
