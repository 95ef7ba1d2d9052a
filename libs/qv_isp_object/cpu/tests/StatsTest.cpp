// ROI statistics of small known images.
// The library keeps its internals hidden, so the test builds its own copy of them.
#include "../Stats.cpp" // NOLINT(bugprone-suspicious-include): the hidden internals, built into the test

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace ispcpu {
namespace {

// 4 x 3, values 1..12 row by row.
const std::vector<float> kStatsRamp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

TEST(RoiStats, RectangleOfARamp) {
    const std::vector<RoiSpan> spans = {{0, 1, 2}, {1, 1, 2}}; // 2, 3, 6, 7
    const RoiStatsResult r = RoiStats(kStatsRamp.data(), 4, spans);
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(r.minimum, 2.0f);
    EXPECT_EQ(r.minX, 1);
    EXPECT_EQ(r.minY, 0);
    EXPECT_EQ(r.maximum, 7.0f);
    EXPECT_EQ(r.maxX, 2);
    EXPECT_EQ(r.maxY, 1);
    EXPECT_EQ(r.mean, 4.5f);
    EXPECT_FLOAT_EQ(r.deviation, std::sqrt(17.0f / 3.0f)); // sample deviation, n - 1
}

TEST(RoiStats, FirstOfEqualExtremesInScanOrderWins) {
    const std::vector<float> image = {5, 9, 5, 1, 1, 9, 7, 7};
    const RoiStatsResult r = RoiStats(image.data(), 4, {{0, 0, 3}, {1, 0, 3}});
    EXPECT_EQ(r.minimum, 1.0f);
    EXPECT_EQ(r.minX, 3);
    EXPECT_EQ(r.minY, 0);
    EXPECT_EQ(r.maximum, 9.0f);
    EXPECT_EQ(r.maxX, 1);
    EXPECT_EQ(r.maxY, 0);
}

TEST(RoiStats, EmptyAndSinglePixelSets) {
    const RoiStatsResult empty = RoiStats(kStatsRamp.data(), 4, {});
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.minimum, FLT_MAX);
    EXPECT_EQ(empty.maximum, -FLT_MAX);
    EXPECT_EQ(empty.minX, 0);
    EXPECT_EQ(empty.maxY, 0);
    EXPECT_TRUE(std::isnan(empty.mean));
    EXPECT_TRUE(std::isnan(empty.deviation));

    const RoiStatsResult one = RoiStats(kStatsRamp.data(), 4, {{2, 3, 3}});
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(one.mean, 12.0f);
    EXPECT_EQ(one.minX, 3);
    EXPECT_EQ(one.minY, 2);
    EXPECT_TRUE(std::isnan(one.deviation));
}

TEST(RoiStats, ConstantValuesHaveNoDeviation) {
    const std::vector<float> image(12, 21.25f);
    const RoiStatsResult r = RoiStats(image.data(), 4, {{0, 0, 3}, {1, 0, 3}, {2, 0, 3}});
    EXPECT_EQ(r.mean, 21.25f);
    EXPECT_EQ(r.deviation, 0.0f);
    // No value is strictly below the first, so the first pixel holds both extremes.
    EXPECT_EQ(r.minX, 0);
    EXPECT_EQ(r.maxX, 0);
}

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0; // NOLINT(bugprone-suspicious-memory-comparison): bits on purpose
}

// The lane-parallel walk must report exactly what the plain walk reports, on scenes where its
// shortcuts hold and on scenes built to defeat them.
TEST(RoiStats, SameBitsAsThePlainWalk) {
    for (bool wide : {true, false}) {
        WideLanesAllowed() = wide;
        struct Scene {
            const char* name;
            float lo, hi;
            int special; // 0 none, 1 values near zero, 2 NaN and infinities, 3 signed zeros and ties
        };
        const Scene scenes[] = {
            {"Warm", 18.0f, 42.0f, 0},     {"AroundZero", -5.0f, 5.0f, 0}, {"Hot", 200.0f, 1400.0f, 0},
            {"NearZero", 10.0f, 30.0f, 1}, {"NonFinite", 20.0f, 30.0f, 2}, {"ZerosAndTies", -1.0f, 1.0f, 3},
        };
        const int w = 97, h = 61;
        std::mt19937 rng(5);
        for (const Scene& sc : scenes) {
            std::uniform_real_distribution<float> d(sc.lo, sc.hi);
            std::vector<float> image(static_cast<std::size_t>(w) * h);
            for (std::size_t i = 0; i < image.size(); ++i) {
                float v = d(rng);
                if (sc.special == 1 && i % 5 == 0)
                    v *= 1e-7f;
                if (sc.special == 2 && i % 211 == 3)
                    v = i % 2 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
                if (sc.special == 3)
                    v = i % 3 == 0 ? (i % 2 ? 0.0f : -0.0f) : std::round(v);
                image[i] = v;
            }
            // Span sets: everything, ragged runs of every length, one pixel, runs shorter than a lane.
            std::vector<std::vector<RoiSpan>> sets(4);
            for (int y = 0; y < h; ++y)
                sets[0].push_back({y, 0, w - 1});
            for (int y = 2; y < h; y += 3)
                sets[1].push_back({y, y % 17, std::min(w - 1, y % 17 + y % 23)});
            sets[2].push_back({h / 2, w / 2, w / 2});
            for (int y = 0; y < h; ++y)
                sets[3].push_back({y, y % 5, y % 5 + y % 3});
            for (std::size_t k = 0; k < sets.size(); ++k) {
                const RoiStatsResult fast = RoiStats(image.data(), w, sets[k]);
                const RoiStatsResult plain = RoiStatsPlain(image.data(), w, sets[k]);
                const std::string where =
                    std::string(sc.name) + " set " + std::to_string(k) + (wide ? " wide" : " narrow");
                EXPECT_EQ(fast.count, plain.count) << where;
                EXPECT_TRUE(SameBits(fast.minimum, plain.minimum)) << where;
                EXPECT_TRUE(SameBits(fast.maximum, plain.maximum)) << where;
                EXPECT_EQ(fast.minX, plain.minX) << where;
                EXPECT_EQ(fast.minY, plain.minY) << where;
                EXPECT_EQ(fast.maxX, plain.maxX) << where;
                EXPECT_EQ(fast.maxY, plain.maxY) << where;
                EXPECT_TRUE(SameBits(fast.mean, plain.mean) || (std::isnan(fast.mean) && std::isnan(plain.mean)))
                    << where;
                EXPECT_TRUE(SameBits(fast.deviation, plain.deviation) ||
                            (std::isnan(fast.deviation) && std::isnan(plain.deviation)))
                    << where;
            }
        }
    }
    WideLanesAllowed() = true;
}

} // namespace
} // namespace ispcpu
