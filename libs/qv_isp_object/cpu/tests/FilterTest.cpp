// Box blur and sharpening on tiny images with results worked out by hand.
// The library keeps its internals hidden, so the test builds its own copy of them.
#include "../Filter.cpp" // NOLINT(bugprone-suspicious-include): the hidden internals, built into the test

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace ispcpu {
namespace {

// Checks the in-place blur and sharpening against hand-worked values, a second blur routine and a
// per-pixel formula. BlurFixture owns the buffers that a BoxBlurState only points to: two arrays
// of w * h elements sized up front and three vectors handed over empty. Each blur test builds a
// fixture for its image size, blurs a copy of the pixels and compares the result. The pointers
// refer to the fixture's own members, so a copied fixture would still point into the first one.
struct BlurFixture {
    BlurFixture(int w, int h) : weights(static_cast<std::size_t>(w) * h), table(static_cast<std::size_t>(w) * h) {
        state.weights = weights.data();
        state.table = table.data();
        state.rows = &rows;
        state.columns = &columns;
        state.prefix = &prefix;
    }
    std::vector<float> weights;
    std::vector<double> table;
    std::vector<float> rows;
    std::vector<double> columns, prefix;
    BoxBlurState state;
};

const std::vector<float> k3x3 = {1, 2, 3, 4, 5, 6, 7, 8, 9};

TEST(BoxBlur, RadiusOneAveragesTheClippedWindow) {
    BlurFixture f(3, 3);
    std::vector<float> image = k3x3;
    BoxBlur(image.data(), 3, 3, 1, f.state);
    // The corner window is clipped to 2 x 2, (1 + 2 + 4 + 5) / 4 = 3, and its right neighbour's to
    // 3 x 2, 21 / 6 = 3.5.
    EXPECT_EQ(image, (std::vector<float>{3.0f, 3.5f, 4.0f, 4.5f, 5.0f, 5.5f, 6.0f, 6.5f, 7.0f}));
}

TEST(BoxBlur, RadiusChangesRecomputeTheWeights) {
    BlurFixture f(3, 3);
    std::vector<float> image = k3x3;
    BoxBlur(image.data(), 3, 3, 2, f.state); // every window is the whole image
    EXPECT_EQ(image, std::vector<float>(9, 5.0f));
    image = k3x3;
    // The state still holds what the radius 2 call left. Anything reused from it would show at the
    // corner, whose window shrinks from 9 pixels to 4.
    BoxBlur(image.data(), 3, 3, 1, f.state);
    EXPECT_EQ(image[0], 3.0f);
    EXPECT_EQ(image[4], 5.0f);
    image = k3x3;
    // A radius far beyond the image must clip to the whole image again, 45 / 9 = 5.
    BoxBlur(image.data(), 3, 3, 1000000000, f.state);
    EXPECT_EQ(image, std::vector<float>(9, 5.0f));
}

TEST(BoxBlur, KeepsAConstantImageConstantAndIgnoresRadiusZero) {
    BlurFixture f(7, 5);
    std::vector<float> image(35, 36.6f);
    BoxBlur(image.data(), 7, 5, 1, f.state);
    // 36.6 has no exact float form and the arithmetic may round, so this comparison allows a few
    // units in the last place.
    for (float v : image)
        EXPECT_FLOAT_EQ(v, 36.6f);
    std::vector<float> ramp(k3x3);
    BlurFixture g(3, 3);
    // Both calls work on the same ramp, so a change made by either one fails the single comparison
    // below.
    BoxBlur(ramp.data(), 3, 3, 0, g.state);
    BoxBlur(ramp.data(), 3, 3, -4, g.state);
    EXPECT_EQ(ramp, k3x3);
}

TEST(BoxBlur, OneRowImage) {
    BlurFixture f(4, 1);
    std::vector<float> image = {0, 4, 8, 12};
    BoxBlur(image.data(), 4, 1, 1, f.state);
    // With one row the window is clipped to that row: the ends average two pixels, (0 + 4) / 2 =
    // 2, the inner ones three.
    EXPECT_EQ(image, (std::vector<float>{2, 4, 8, 10}));
}

// The running-sum blur must give the summed-area table's results bit for bit, on scenes whose sums
// are exact and on scenes whose sums are not (which take the table walk).
TEST(BoxBlur, SameBitsAsTheSummedAreaTable) {
    struct Scene {
        const char* name;
        int width, height;
        float lo, hi;
        bool tiny; // mixes in values near zero, so the sums round
    };
    const Scene scenes[] = {
        {"Warm", 37, 23, 18.0f, 42.0f, false},         {"Cold", 64, 9, -28.0f, -3.0f, false},
        {"Wide", 200, 3, 20.0f, 900.0f, false},        {"Column", 1, 17, 30.0f, 31.0f, false},
        {"RoundingSums", 41, 29, -20.0f, 40.0f, true},
    };
    // One generator runs on through the scenes, so adding or reordering scenes changes the pixels
    // of those that follow.
    std::mt19937 rng(11);
    for (const Scene& s : scenes) {
        std::uniform_real_distribution<float> d(s.lo, s.hi);
        std::vector<float> image(static_cast<std::size_t>(s.width) * s.height);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = s.tiny && i % 7 == 0 ? d(rng) * 1e-6f : d(rng);
        // Radius 100 is larger than every height here and every width but one, so clipping on both
        // sides at once is covered.
        for (int radius : {1, 2, 3, 5, 16, 100}) {
            // Separate fixtures keep either routine from reading what the other left in its state.
            BlurFixture fast(s.width, s.height), table(s.width, s.height);
            std::vector<float> a = image, b = image;
            BoxBlur(a.data(), s.width, s.height, radius, fast.state);
            BoxBlurThroughTable(b.data(), s.width, s.height, radius, table.state);
            ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << s.name << " r " << radius;
        }
    }
}

TEST(Sharpen, InnerPixelsOnlyFromTheUnsharpenedCopy) {
    // 4 x 3 with one hot pixel at (1, 1).
    std::vector<float> image = {1, 1, 1, 1, 1, 5, 1, 1, 1, 1, 1, 1};
    std::vector<float> scratch(12);
    // Pixel (2, 1) must see the old 5 on its left. Reading the new 9 instead would give (8 - 1 - 1
    // - 9 - 1) / 4 = -1.
    Sharpen(image.data(), 4, 3, scratch.data());
    // (1, 1): (40 - 4) / 4 = 9; (2, 1): (8 - 1 - 1 - 5 - 1) / 4 = 0; borders unchanged.
    EXPECT_EQ(image, (std::vector<float>{1, 1, 1, 1, 1, 9, 0, 1, 1, 1, 1, 1}));
}

TEST(Sharpen, EveryInnerPixelFromTheOriginalNeighbours) {
    const int w = 23, h = 11;
    std::vector<float> image(static_cast<std::size_t>(w) * h);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-20.0f, 60.0f);
    for (float& v : image)
        v = d(rng);
    // Sharpen overwrites the image, so the expected values need the pixels kept from before.
    const std::vector<float> original = image;
    std::vector<float> scratch(image.size());
    Sharpen(image.data(), w, h, scratch.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto at = [&](int xx, int yy) { return original[static_cast<std::size_t>(yy) * w + xx]; };
            // The comparison is exact and float subtraction rounds at each step, so the order of
            // the terms matters. The border test comes first, which keeps at() inside the image.
            const float expected =
                x == 0 || y == 0 || x == w - 1 || y == h - 1
                    ? at(x, y)
                    : (8.0f * at(x, y) - at(x, y - 1) - at(x, y + 1) - at(x - 1, y) - at(x + 1, y)) * 0.25f;
            ASSERT_EQ(image[static_cast<std::size_t>(y) * w + x], expected) << x << "," << y;
        }
}

TEST(Sharpen, ImagesWithoutInnerPixelsStayAsTheyAre) {
    std::vector<float> image = {1, 2, 3, 4, 5, 6};
    std::vector<float> scratch(6);
    // In 3 x 2 every pixel lies in the first or last row, in 2 x 3 in the first or last column.
    Sharpen(image.data(), 3, 2, scratch.data());
    EXPECT_EQ(image, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    Sharpen(image.data(), 2, 3, scratch.data());
    EXPECT_EQ(image, (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

} // namespace
} // namespace ispcpu
