// Histogram bins and edges.
// The library keeps its internals hidden, so the test builds its own copy of them.
#include "../Histogram.cpp" // NOLINT(bugprone-suspicious-include): the hidden internals, built into the test

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ispcpu {
namespace {

// Checks the bin index of single values, then the counts and edges of histograms over a mask.
// HistogramBin maps one value to a bin, while RoiHistogram walks spans of a row and its first and
// last column, both inclusive, and fills two output arrays. The comparison test takes HistogramBin
// as its reference, so it relies on the table of single values being right. WideLanesAllowed is a
// switch shared by the tests, and the test that changes it sets it back.
struct BinCase {
    float value;
    std::int32_t bin;
};

TEST(Histogram, BinOfAValueOverTwentyToThirtyInTenBins) {
    const float inf = std::numeric_limits<float>::infinity();
    // Each bin is 1 wide, so 20.99 stays in bin 0 and 21 opens bin 1. The upper limit 30 and
    // values beyond it go to bin 9, values below 20 to bin 0, and NaN counts in bin 0.
    const BinCase cases[] = {
        {19.5f, 0}, {20.0f, 0},  {20.99f, 0}, {21.0f, 1}, {25.0f, 5}, {29.99f, 9},        {30.0f, 9},
        {31.0f, 9}, {-1e30f, 0}, {1e30f, 9},  {inf, 9},   {-inf, 0},  {std::nanf(""), 0},
    };
    for (const BinCase& c : cases)
        EXPECT_EQ(HistogramBin(c.value, 20.0f, 30.0f, 10), c.bin) << c.value;
}

TEST(Histogram, CountsOnlyMaskPixelsAndWritesEdges) {
    const std::vector<float> image = {19.5f, 25.0f, 31.0f, 25.5f, 22.0f, 22.0f, 99.0f, 99.0f};
    // The second row's last two pixels are outside the ROI.
    const std::vector<RoiSpan> spans = {{0, 0, 3}, {1, 0, 1}};
    // The -1 fill shows that the bins are set and not added to.
    std::vector<std::int32_t> bins(10, -1);
    std::vector<float> edges(11, -1.0f);
    RoiHistogram(image.data(), 4, spans, 10, 20.0f, 30.0f, bins.data(), edges.data());
    EXPECT_EQ(bins, (std::vector<std::int32_t>{1, 0, 2, 0, 0, 2, 0, 0, 0, 1}));
    for (int e = 0; e <= 10; ++e)
        EXPECT_FLOAT_EQ(edges[e], 20.0f + static_cast<float>(e));
}

// The lane bins and the spread counts give the counts of one value after the other.
TEST(Histogram, LanesAndCopiesCountLikeOneByOne) {
    const int w = 131, h = 7;
    std::vector<float> image(static_cast<std::size_t>(w) * h);
    // The values run from 15 to about 51.4, so some fall on either side of the 20 to 45 range.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = 15.0f + static_cast<float>((i * 7919) % 4000) * 0.0091f;
    image[5] = std::nanf("");
    image[77] = -std::numeric_limits<float>::infinity();
    image[300] = 1e30f;
    const std::vector<RoiSpan> spans = {{0, 0, w - 1}, {2, 3, 3}, {3, 1, 6}, {5, 9, 120}, {6, 0, w - 1}};
    for (int run = 0; run < 10; ++run) {
        // Each bin count runs once with wide lanes allowed and once without.
        const int binCount = std::vector<int>{1, 3, 10, 256, 5000}[run % 5];
        WideLanesAllowed() = run < 5;
        std::vector<std::int32_t> expected(binCount, 0);
        for (const RoiSpan& s : spans)
            for (int x = s.x0; x <= s.x1; ++x)
                ++expected[HistogramBin(image[static_cast<std::size_t>(s.y) * w + x], 20.0f, 45.0f, binCount)];
        std::vector<std::int32_t> bins(binCount, -1), scratch;
        std::vector<float> edges(binCount + 1);
        RoiHistogram(image.data(), w, spans, binCount, 20.0f, 45.0f, bins.data(), edges.data(), &scratch);
        EXPECT_EQ(bins, expected) << binCount;
        // Without the optional scratch, the counts must replace those of the first call.
        RoiHistogram(image.data(), w, spans, binCount, 20.0f, 45.0f, bins.data(), edges.data());
        EXPECT_EQ(bins, expected) << binCount;
    }
    WideLanesAllowed() = true;
}

TEST(Histogram, SingleBinTakesEverything) {
    const std::vector<float> image = {-5.0f, 0.0f, 5.0f, 50.0f};
    std::int32_t bin = -1;
    float edges[2] = {};
    RoiHistogram(image.data(), 4, {{0, 0, 3}}, 1, 0.0f, 10.0f, &bin, edges);
    EXPECT_EQ(bin, 4);
    EXPECT_EQ(edges[0], 0.0f);
    EXPECT_EQ(edges[1], 10.0f);
}

} // namespace
} // namespace ispcpu
