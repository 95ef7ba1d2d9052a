// The 8-bit filters: hand-computed values, constant images that must stay constant, and refused arguments.
#include "qv_link/QvLinkImage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Image = std::vector<std::uint8_t>;

// Drives the in-place 8-bit filters over small images whose results can be worked out by hand.
// Constant images show that the weights balance at the borders as well, single bright pixels show
// the weights themselves, and bad arguments must give their own error code. Because the filters
// overwrite their buffer, a test that needs the input again keeps a copy. Only the Gaussian blur
// depends on an earlier call: GetGaussianKernel has to fill both tables before FastGaussianBlur
// reads them with the same radius.
TEST(ImageFilter, ConvolutionsByType) {
    for (int type : {2, 3, 4, 5}) {
        Image constant(5 * 4, 90);
        ASSERT_EQ(IRF_OK, ApplyImageFilter(constant.data(), 5, 4, type)) << type;
        EXPECT_EQ(Image(5 * 4, 90), constant) << type;
    }
    struct Case {
        int type;
        Image want;
    } cases[] = {
        {2, {7, 7, 7, 7, 38, 7, 7, 7, 7}},
        {3, {5, 5, 5, 5, 55, 5, 5, 5, 5}},
        {4, {0, 0, 0, 0, 200, 0, 0, 0, 0}},
        {5, {0, 0, 0, 0, 255, 0, 0, 0, 0}},
    };
    // Types 2 and 3 spread the dot, types 4 and 5 sharpen it. Type 4 doubles the centre yet keeps
    // a constant image, so its neighbour weights must add up to -1; results below zero come out as
    // 0, and type 5 stops at 255.
    for (const auto& c : cases) {
        Image dot = {0, 0, 0, 0, 100, 0, 0, 0, 0};
        ASSERT_EQ(IRF_OK, ApplyImageFilter(dot.data(), 3, 3, c.type));
        EXPECT_EQ(c.want, dot) << c.type;
    }
    Image image = {1, 2, 3, 4};
    // 1 and 6 lie just outside the accepted types 2 to 5. A refused call must leave the pixels
    // alone.
    EXPECT_EQ(IRF_FILTER_TYPE_ERROR, ApplyImageFilter(image.data(), 2, 2, 1));
    EXPECT_EQ(IRF_FILTER_TYPE_ERROR, ApplyImageFilter(image.data(), 2, 2, 6));
    EXPECT_EQ((Image{1, 2, 3, 4}), image);
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, ApplyImageFilter(nullptr, 2, 2, 2));
}

TEST(ImageFilter, ColourPlanes) {
    // 32 bits: each of the first three bytes filtered on its own, the fourth cleared.
    Image px32 = {0,   0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9, 100, 50,
                  200, 9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0,   9};
    // The 4 is the filter type, not the bytes per pixel. It doubles the lone centre pixel, so 100,
    // 50, 200 become 200, 100 and 400, the last held at 255.
    ASSERT_EQ(IRF_OK, ApplyColorImageFilter(px32.data(), 3, 3, 4, 32));
    EXPECT_EQ((Image{200, 100, 255, 0}), Image(px32.begin() + 16, px32.begin() + 20));
    EXPECT_EQ((Image{0, 0, 0, 0}), Image(px32.begin(), px32.begin() + 4));

    // 16 bits: a constant 5-6-5 image comes back bit for bit.
    for (std::uint16_t value : {0xFFFFu, 0x8410u, 0x07E0u, 0xF81Fu}) {
        // Pixels are stored low byte first. The values fill all fields, set each to half (16, 32,
        // 16), fill green alone and fill all but green, so a bit slipping into a neighbouring
        // field would show.
        Image px16;
        for (int i = 0; i < 6; ++i) {
            px16.push_back(static_cast<std::uint8_t>(value & 0xFF));
            px16.push_back(static_cast<std::uint8_t>(value >> 8));
        }
        const Image before = px16;
        ASSERT_EQ(IRF_OK, ApplyColorImageFilter(px16.data(), 3, 2, 2, 16));
        EXPECT_EQ(before, px16) << std::hex << value;
    }
    Image px24(3 * 4, 60);
    ASSERT_EQ(IRF_OK, ApplyColorImageFilter(px24.data(), 2, 2, 3, 24));
    EXPECT_EQ(Image(3 * 4, 60), px24);
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, ApplyColorImageFilter(nullptr, 2, 2, 2, 24));
}

TEST(ImageFilter, BoxBlurAveragesWhatTheWindowCovers) {
    Image ramp(6 * 5);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::uint8_t>(i * 7);
    Image same = ramp;
    ASSERT_EQ(IRF_OK, BoxBlur(same.data(), 6, 5, 0));
    EXPECT_EQ(ramp, same); // radius 0 changes nothing, borders included

    Image constant(6 * 5, 200);
    ASSERT_EQ(IRF_OK, BoxBlur(constant.data(), 6, 5, 2));
    EXPECT_EQ(Image(6 * 5, 200), constant); // no darkened border

    // With radius 1 the window covers the whole 2 x 2 image from each pixel: 24 / 4 = 6. In the
    // row below, the ends average two pixels, (0 + 30) / 2 = 15, and the inner ones three, 90 / 3
    // = 30.
    Image square = {0, 4, 8, 12};
    ASSERT_EQ(IRF_OK, BoxBlur(square.data(), 2, 2, 1));
    EXPECT_EQ((Image{6, 6, 6, 6}), square);
    Image row = {0, 30, 60, 90};
    ASSERT_EQ(IRF_OK, BoxBlur(row.data(), 4, 1, 1));
    EXPECT_EQ((Image{15, 30, 60, 75}), row);

    EXPECT_EQ(IRF_FILTER_SIZE_ERROR, BoxBlur(row.data(), 4, 1, -1));
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, BoxBlur(nullptr, 4, 1, 1));
}

TEST(ImageFilter, StackBlur) {
    Image constant(7 * 3, 123);
    ASSERT_EQ(IRF_OK, FastStackBlur(constant.data(), 7, 3, 1));
    EXPECT_EQ(Image(7 * 3, 123), constant);
    // Radius 1 weighs 1 2 1 over 4, fractions dropped: 255 x 2 / 4 = 127 and 255 / 4 = 63. Unlike
    // BoxBlur, radius 0 is refused here.
    Image impulse = {0, 0, 255, 0, 0};
    ASSERT_EQ(IRF_OK, FastStackBlur(impulse.data(), 5, 1, 1));
    EXPECT_EQ((Image{0, 63, 127, 63, 0}), impulse);
    EXPECT_EQ(IRF_FILTER_SIZE_ERROR, FastStackBlur(impulse.data(), 5, 1, 0));
}

TEST(ImageFilter, GaussianTables) {
    std::vector<std::uint32_t> kernel(2 * 248 + 1, 0xDEAD), table((2 * 248 + 1) * 256, 0xDEAD);
    // Radius 0 is raised to 1 and 1000 is cut to 248, the largest these buffers hold. The return
    // value is 255 times the centre weight, radius squared.
    EXPECT_EQ(255, GetGaussianKernel(kernel.data(), table.data(), 0));
    EXPECT_EQ(1u, kernel[1]);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(static_cast<std::uint32_t>(i), table[256 + i]);
    EXPECT_EQ(0xDEADu, kernel[0]); // the zero-weight ends are not written
    EXPECT_EQ(255 * 248 * 248, GetGaussianKernel(kernel.data(), table.data(), 1000));

    // The centre sits at kernel[3] and a weight is (3 - distance) squared: 9, 4, 1.
    ASSERT_EQ(255 * 9, GetGaussianKernel(kernel.data(), table.data(), 3));
    EXPECT_EQ((std::vector<std::uint32_t>{4, 9, 4, 1}),
              std::vector<std::uint32_t>(kernel.begin() + 2, kernel.begin() + 6));
    Image constant(8 * 6, 77);
    ASSERT_EQ(IRF_OK, FastGaussianBlur(constant.data(), 8, 6, kernel.data(), table.data(), 3));
    EXPECT_EQ(Image(8 * 6, 77), constant);
    Image impulse = {0, 0, 0, 200, 0, 0, 0};
    ASSERT_EQ(IRF_OK, FastGaussianBlur(impulse.data(), 7, 1, kernel.data(), table.data(), 3));
    // Weights 1 4 9 4 1 over the taps inside the row: 200 x 9 / 19 = 94, 200 x 4 / 19 = 42, 200 / 18 = 11.
    EXPECT_EQ((Image{0, 11, 42, 94, 42, 11, 0}), impulse);

    EXPECT_EQ(IRF_FILTER_SIZE_ERROR, FastGaussianBlur(impulse.data(), 7, 1, kernel.data(), table.data(), 0));
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, FastGaussianBlur(impulse.data(), 7, 1, nullptr, table.data(), 3));
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, FastGaussianBlur(impulse.data(), 7, 1, kernel.data(), nullptr, 3));
}

TEST(ImageFilter, BilateralKeepsEdgesAndFlatAreas) {
    Image step = {0, 0, 0, 128, 128, 128, 0, 0, 0, 128, 128, 128};
    const Image before = step;
    // The step of 128 is at least 64 times either sigma, so pixels across the edge get practically
    // no weight and each side averages only itself.
    ASSERT_EQ(IRF_OK, BilateralFilter(step.data(), 6, 2, 2.0f, 1.0f, 2));
    EXPECT_EQ(before, step);
    // A wide range sigma averages across the edge.
    ASSERT_EQ(IRF_OK, BilateralFilter(step.data(), 6, 2, 100.0f, 10000.0f, 1));
    EXPECT_GT(step[2], 0);
    EXPECT_LT(step[3], 128);
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, BilateralFilter(nullptr, 6, 2, 2.0f, 1.0f, 2));
}

} // namespace
