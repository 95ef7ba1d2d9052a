// Kernels of detail enhancement, guided filtering, palettes, isotherms and the two image filters.
#include "ClTestSupport.h"

#include <cmath>

namespace qvcl::test {
namespace {

// Runs the image kernels on inputs of a few pixels and compares what they leave in device memory
// with values recomputed on the host or worked out by hand. In each test, data goes up through
// DeviceBuffer, a kernel from MakeKernel gets its arguments by position through SetArgs, Launch
// runs it to completion and ReadBack fetches the result. All buffers live on the one context and
// in-order queue of SharedEntry, so a kernel can take the previous kernel's output as its input,
// as the detail and guided filter chains do. Kernels that work in place get a freshly uploaded
// buffer for each run.
TEST(ClKernelDetail, HorizontalAndVerticalPassesAverageCloseNeighbours) {
    // 9 x 1 row: a step at x = 4. th = 0.15 * 10 = 1.5, so only same-side neighbours are averaged.
    const std::vector<float> row = {20, 20.5f, 21, 20, 30, 30, 29, 31, 30};
    const int w = 9;
    cl::Buffer havg = DeviceBuffer(std::vector<float>(w));
    cl::Buffer temp = DeviceBuffer(row);
    // The span ends are passed as one-element buffers, not as scalars, so the reversed run below
    // only has to swap these two arguments.
    cl::Buffer lo = DeviceBuffer(std::vector<float>{20.0f});
    cl::Buffer hi = DeviceBuffer(std::vector<float>{30.0f});
    auto h = MakeKernel("HDDE");
    SetArgs(h, havg, temp, lo, hi);
    Launch(h, cl::NDRange(w, 1));
    const auto avg = ReadBack<float>(havg, w);
    EXPECT_FLOAT_EQ(avg[0], (20 + 20.5f + 21 + 20) / 4); // columns 0..3
    EXPECT_FLOAT_EQ(avg[4], (30 + 30 + 29 + 31) / 4.0f); // columns 1..7, the cold side is beyond th
    EXPECT_FLOAT_EQ(avg[6], (30 + 30 + 29 + 30) / 4.0f); // columns 3..8 without 20 and 31

    // Vertical pass on a single row: only the pixel's own detail d = avg - c.
    const std::vector<unsigned char> grey = {100, 100, 100, 100, 100, 100, 100, 100, 250};
    // VDDE changes the grey image in place: this buffer is both its input and its output, so it
    // must hold the grey levels before the launch.
    cl::Buffer out = DeviceBuffer(grey);
    auto v = MakeKernel("VDDE");
    SetArgs(v, out, havg, temp, lo, hi, 2.0f);
    Launch(v, cl::NDRange(w, 1));
    const auto g = ReadBack<unsigned char>(out, w);
    for (int x = 0; x < w; ++x) {
        // At x = 0 the average is 20.375, so d = 0.375 and 100 - 0.75 = 99.25 is stored as 99, the
        // cast dropping the fraction. At x = 7 the pixel 31 leaves out 29, the average is 30.25, d
        // = -0.75 and 101.5 becomes 101. Subtracting d pushes a pixel further away from its
        // surroundings.
        const float d = avg[x] - row[x];
        const float expected = std::fabs(d) <= 1.5f ? std::clamp(float(grey[x]) - d * 2.0f, 0.0f, 255.0f) : 0.0f;
        EXPECT_EQ(g[x], static_cast<unsigned char>(expected)) << "x " << x;
    }

    // A reversed span has a negative threshold: no pixel qualifies and the grey level becomes 0.
    cl::Buffer out2 = DeviceBuffer(grey);
    // The horizontal pass runs again because havg still holds the averages of the forward span,
    // and both passes must see the same ends. Here th = 0.15 * (20 - 30) = -1.5, which no absolute
    // difference can stay within, not even the 0 of a pixel against itself.
    auto h2 = MakeKernel("HDDE");
    SetArgs(h2, havg, temp, hi, lo);
    Launch(h2, cl::NDRange(w, 1));
    auto v2 = MakeKernel("VDDE");
    SetArgs(v2, out2, havg, temp, hi, lo, 2.0f);
    Launch(v2, cl::NDRange(w, 1));
    const auto g2 = ReadBack<unsigned char>(out2, w);
    EXPECT_TRUE(std::all_of(g2.begin(), g2.end(), [](unsigned char c) { return c == 0; }));
}

TEST(ClKernelDetail, GuidedFilterSteps) {
    // 3 x 3 image 1..9; radius 1.
    const std::vector<float> src = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Host reference for the clipped neighbourhood: the corner (0, 0) yields 1, 2, 4, 5, an edge
    // pixel six values and the centre all nine. The mean, variance and PDDEStep1 checks all rely
    // on it.
    const auto window = [&](int x, int y) {
        std::vector<float> v;
        for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, 2); ++yy)
            for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, 2); ++xx)
                v.push_back(src[yy * 3 + xx]);
        return v;
    };
    cl::Buffer in = DeviceBuffer(src);
    cl::Buffer mean = DeviceBuffer(std::vector<float>(9));
    cl::Buffer var = DeviceBuffer(std::vector<float>(9));
    auto avg = MakeKernel("Avg2D");
    SetArgs(avg, mean, in, 1);
    Launch(avg, cl::NDRange(3, 3));
    // Var2D reads the means that Avg2D has just written, so the order of the two launches matters
    // and both need the same radius.
    auto vk = MakeKernel("Var2D");
    SetArgs(vk, var, in, mean, 1);
    Launch(vk, cl::NDRange(3, 3));
    const auto m = ReadBack<float>(mean, 9);
    const auto s2 = ReadBack<float>(var, 9);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const auto w = window(x, y);
            float sum = 0;
            for (float v : w)
                sum += v;
            const float mu = sum / w.size();
            // The squared deviations are divided by the number of pixels in the clipped window,
            // not by that number less one. At the corner the mean is 3 and the variance (4 + 1 + 1
            // + 4) / 4 = 2.5.
            float q = 0;
            for (float v : w)
                q += (v - mu) * (v - mu);
            EXPECT_FLOAT_EQ(m[y * 3 + x], mu);
            EXPECT_NEAR(s2[y * 3 + x], q / w.size(), 1e-5f);
        }

    cl::Buffer a = DeviceBuffer(std::vector<float>(9));
    cl::Buffer b = DeviceBuffer(std::vector<float>(9));
    auto s1 = MakeKernel("GfStep1");
    SetArgs(s1, a, b, 0.5f, mean, var);
    Launch(s1, cl::NDRange(3, 3));
    const auto av = ReadBack<float>(a, 9), bv = ReadBack<float>(b, 9);
    for (int i = 0; i < 9; ++i) {
        // With 0.5 added to the divisor, the corner gets a = 2.5 / 3 = 0.833 and b = 0.167 * 3 =
        // 0.5. A flat window would give a = 0 and b = mean, while a large variance brings a close
        // to 1 and b close to 0.
        EXPECT_FLOAT_EQ(av[i], s2[i] / (s2[i] + 0.5f));
        EXPECT_FLOAT_EQ(bv[i], (1.0f - av[i]) * m[i]);
    }

    cl::Buffer out = DeviceBuffer(std::vector<float>(9));
    auto s2k = MakeKernel("GfStep2");
    // The coefficients go in straight from GfStep1, without averaging them over a window first.
    // The result is a blend of pixel and mean, a * src + (1 - a) * mean, so the corner becomes
    // 0.833 * 1 + 0.5 = 1.333.
    SetArgs(s2k, out, a, b, in);
    Launch(s2k, cl::NDRange(3, 3));
    const auto o = ReadBack<float>(out, 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ(o[i], av[i] * src[i] + bv[i]);

    auto had = MakeKernel("HadamardProduct");
    // The same buffer serves as both factors, giving squares. It overwrites the filter result in
    // out, which has already been read into o. Squares up to 81 are exact in float, hence the
    // exact comparison.
    SetArgs(had, out, in, in);
    Launch(had, cl::NDRange(3, 3));
    const auto sq = ReadBack<float>(out, 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(sq[i], src[i] * src[i]);

    // PDDEStep1: min((pp - min) / (max - min), m + sqrt(m)) over the clipped window.
    const std::vector<float> ones(9, 0.25f);
    cl::Buffer ma2 = DeviceBuffer(ones);
    cl::Buffer p = DeviceBuffer(std::vector<float>(9));
    auto p1 = MakeKernel("PDDEStep1");
    SetArgs(p1, p, in, ma2, 1);
    Launch(p1, cl::NDRange(3, 3));
    const auto pv = ReadBack<float>(p, 9);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const auto w = window(x, y);
            // The cap is 0.25 + 0.5 = 0.75. The centre gives (5 - 1) / (9 - 1) = 0.5 and stays
            // below it, while the last pixel, with window 5, 6, 8, 9, gives 1 and is cut to 0.75.
            // The values in a window all differ, so mx - mn is never 0 here.
            const float mn = *std::min_element(w.begin(), w.end()), mx = *std::max_element(w.begin(), w.end());
            EXPECT_FLOAT_EQ(pv[y * 3 + x], std::min((src[y * 3 + x] - mn) / (mx - mn), 0.25f + 0.5f));
        }

    // PDDEStep2: grey + p * (gf1 - gf2) * lambda, saturated.
    const std::vector<unsigned char> grey = {0, 10, 100, 200, 250, 255, 128, 1, 50};
    const std::vector<float> pvals = {1, 1, 1, 1, 1, 1, 0.5f, 1, 1};
    const std::vector<float> gf1 = {-5, 2, 3, 30, 10, 0, 4, 1, 0};
    const std::vector<float> gf2 = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    cl::Buffer gb = DeviceBuffer(grey);
    cl::Buffer pb = DeviceBuffer(pvals), g1 = DeviceBuffer(gf1), g2 = DeviceBuffer(gf2);
    auto p2 = MakeKernel("PDDEStep2");
    SetArgs(p2, gb, pb, g1, g2, 2.0f);
    Launch(p2, cl::NDRange(3, 3));
    // Both ends of the byte range are reached: 0 - 5 * 2 = -10 becomes 0, and 200 + 30 * 2 = 260
    // becomes 255. The seventh pixel shows the weight p: 128 + 0.5 * 4 * 2 = 132.
    const std::vector<unsigned char> expected = {0, 14, 106, 255, 255, 255, 132, 3, 50};
    EXPECT_EQ(ReadBack<unsigned char>(gb, 9), expected);
}

TEST(ClKernelPalette, GreyLevelsBecomePaletteEntries) {
    // The three bytes of an entry differ at every grey level, so swapped channels cannot pass the
    // byte-by-byte checks.
    std::vector<unsigned char> palette(768);
    for (int g = 0; g < 256; ++g) {
        palette[3 * g] = static_cast<unsigned char>(g);
        palette[3 * g + 1] = static_cast<unsigned char>(255 - g);
        palette[3 * g + 2] = static_cast<unsigned char>(g ^ 0x5A);
    }
    const std::vector<unsigned char> grey = {0, 1, 127, 128, 200, 255};
    const std::size_t n = grey.size();
    cl::Buffer pal = DeviceBuffer(palette);
    cl::Buffer gb = DeviceBuffer(grey);

    cl::Buffer out16 = DeviceBuffer(std::vector<unsigned short>(n));
    auto k16 = MakeKernel("Grey2Palette16");
    SetArgs(k16, out16, gb, pal);
    Launch(k16, cl::NDRange(3, 2));
    const auto p16 = ReadBack<unsigned short>(out16, n);

    cl::Buffer out24 = DeviceBuffer(std::vector<unsigned char>(3 * n));
    auto k24 = MakeKernel("Grey2Palette24");
    SetArgs(k24, out24, gb, pal);
    Launch(k24, cl::NDRange(3, 2));
    const auto p24 = ReadBack<unsigned char>(out24, 3 * n);

    // The 0xEE filling makes the check of the fourth byte meaningful: it can only read 0 if the
    // kernel wrote it.
    cl::Buffer out32 = DeviceBuffer(std::vector<unsigned char>(4 * n, 0xEE));
    auto k32 = MakeKernel("Grey2Palette32");
    SetArgs(k32, out32, gb, pal);
    Launch(k32, cl::NDRange(3, 2));
    const auto p32 = ReadBack<unsigned char>(out32, 4 * n);

    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b0 = palette[3 * grey[i]], b1 = palette[3 * grey[i] + 1], b2 = palette[3 * grey[i] + 2];
        // The 16-bit form keeps 5, 6 and 5 bits, with the first palette byte on top. Grey 127 has
        // the entry 127, 128, 37, which packs to (15 << 11) | (32 << 5) | 4 = 0x7C04.
        EXPECT_EQ(p16[i], ((b0 >> 3) << 11) | ((b1 >> 2) << 5) | (b2 >> 3)) << "grey " << int(grey[i]);
        EXPECT_EQ(p24[3 * i], b0);
        EXPECT_EQ(p24[3 * i + 1], b1);
        EXPECT_EQ(p24[3 * i + 2], b2);
        EXPECT_EQ(p32[4 * i], b0);
        EXPECT_EQ(p32[4 * i + 1], b1);
        EXPECT_EQ(p32[4 * i + 2], b2);
        EXPECT_EQ(p32[4 * i + 3], 0);
    }
}

TEST(ClKernelPalette, IsothermPaintsInclusiveBands) {
    const std::vector<float> temp = {29.9f, 30.0f, 35.0f, 40.0f, 40.1f, 50.0f};
    const std::vector<unsigned char> grey = {99, 100, 110, 120, 121, 0};
    struct Case {
        int mode;
        std::vector<bool> painted;
    };
    const Case cases[] = {
        {1, {false, true, true, true, false, false}}, // temperature band 30..40, both ends included
        {0, {false, true, true, true, false, false}}, // grey band 100..120
        {2, {false, true, true, true, false, false}}, // any mode but 1 selects by grey level
    };
    const float tlo = 30.0f, thi = 40.0f;
    for (const auto& c : cases) {
        // Each byte starts as its own index, so an unpainted pixel can be recognised exactly. The
        // buffer is rebuilt for each case because the kernel paints into it.
        std::vector<unsigned char> iso(24);
        for (std::size_t i = 0; i < iso.size(); ++i)
            iso[i] = static_cast<unsigned char>(i);
        cl::Buffer isoBuf = DeviceBuffer(iso);
        // Grey band of the temperature case is chosen so that it paints nothing.
        const int gmin = c.mode == 1 ? 300 : 100, gmax = c.mode == 1 ? 301 : 120;
        cl::Buffer gb = DeviceBuffer(grey), tb = DeviceBuffer(temp);
        auto k = MakeKernel("DrawIsotherm");
        // The three colour values are ints that land in bytes 0, 1 and 2 of a painted pixel. 0x1FF
        // does not fit into a byte and must not spill into its neighbour.
        SetArgs(k, isoBuf, gb, tb, c.mode, gmin, gmax, tlo, thi, 0x1FF, 2, 3);
        Launch(k, cl::NDRange(6, 1));
        const auto out = ReadBack<unsigned char>(isoBuf, 24);
        for (int i = 0; i < 6; ++i) {
            if (c.painted[i]) {
                EXPECT_EQ(out[4 * i], 0xFF) << "mode " << c.mode << " pixel " << i; // low byte only
                EXPECT_EQ(out[4 * i + 1], 2);
                EXPECT_EQ(out[4 * i + 2], 3);
                EXPECT_EQ(out[4 * i + 3], 0);
            } else {
                for (int b = 0; b < 4; ++b)
                    EXPECT_EQ(out[4 * i + b], iso[4 * i + b]) << "mode " << c.mode << " pixel " << i;
            }
        }
    }
}

// Inclusive summed-area table in double, as the host builds it for the kernel.
std::vector<double> SummedArea(const std::vector<float>& v, int w, int h) {
    std::vector<double> s(v.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double t = v[y * w + x];
            if (x > 0)
                t += s[y * w + x - 1];
            if (y > 0)
                t += s[(y - 1) * w + x];
            // The rectangle above and the one to the left both contain the part up to the diagonal
            // neighbour, so it is taken off once. For the 2 x 2 image 1, 2, 3, 4 the last entry is
            // 4 + 4 + 3 - 1 = 10.
            if (x > 0 && y > 0)
                t -= s[(y - 1) * w + x - 1];
            s[y * w + x] = t;
        }
    return s;
}

TEST(ClKernelFilter, BoxBlurIsTheClippedWindowMean) {
    const int w = 5, h = 4;
    struct Case {
        int radius;
        std::vector<float> image;
    };
    std::vector<float> ramp(w * h);
    for (int i = 0; i < w * h; ++i)
        ramp[i] = static_cast<float>(i * i % 17) + 0.25f;
    // A constant image must come out unchanged, even at the borders. Radius 6 exceeds both image
    // sides, so every window is clipped to the whole image and all pixels get the same mean.
    const Case cases[] = {{1, std::vector<float>(w * h, 42.5f)}, {1, ramp}, {2, ramp}, {6, ramp}};
    for (const auto& c : cases) {
        std::vector<float> mul(w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int cols = std::min(x + c.radius, w - 1) - std::max(x - c.radius, 0) + 1;
                const int rows = std::min(y + c.radius, h - 1) - std::max(y - c.radius, 0) + 1;
                // The kernel receives the reciprocal of the clipped pixel count for each pixel:
                // with radius 1 that is 1/4 in a corner and 1/9 in the interior, and with radius 6
                // it is 1/20 everywhere.
                mul[y * w + x] = 1.0f / (cols * rows);
            }
        cl::Buffer out = DeviceBuffer(std::vector<float>(w * h));
        cl::Buffer sat = DeviceBuffer(SummedArea(c.image, w, h));
        cl::Buffer mb = DeviceBuffer(mul);
        auto k = MakeKernel("BoxBlur");
        SetArgs(k, out, sat, mb, c.radius);
        Launch(k, cl::NDRange(w, h));
        const auto got = ReadBack<float>(out, w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                for (int yy = std::max(y - c.radius, 0); yy <= std::min(y + c.radius, h - 1); ++yy)
                    for (int xx = std::max(x - c.radius, 0); xx <= std::min(x + c.radius, w - 1); ++xx)
                        sum += c.image[yy * w + xx];
                EXPECT_NEAR(got[y * w + x], sum * mul[y * w + x], 1e-4) << "r " << c.radius << " at " << x << "," << y;
            }
    }
}

TEST(ClKernelFilter, SharpeningWritesTheInteriorOnly) {
    const int w = 5, h = 4;
    std::vector<float> img(w * h);
    for (int i = 0; i < w * h; ++i)
        img[i] = static_cast<float>((i * 7) % 11);
    // The filter results lie far above -999, as the inputs are 0 to 10, so a surviving marker
    // proves that the border pixel was not written.
    const std::vector<float> marker(w * h, -999.0f);
    cl::Buffer out = DeviceBuffer(marker);
    cl::Buffer tmp = DeviceBuffer(img);
    auto k = MakeKernel("SharpeningFilter");
    SetArgs(k, out, tmp);
    // Offset (1, 1) with a range of 3 x 2 gives x = 1..3 and y = 1..2, exactly the pixels that
    // have all four neighbours. The offset is the last parameter of Launch, so the local size has
    // to be spelled out as NullRange.
    Launch(k, cl::NDRange(w - 2, h - 2), cl::NullRange, cl::NDRange(1, 1));
    const auto got = ReadBack<float>(out, w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                EXPECT_EQ(got[i], -999.0f) << x << "," << y;
            } else {
                // The weights add up to 4 before the factor 0.25, so a flat area keeps its value.
                // For i = 6: (8 * 9 - 7 - 2 - 5 - 0) / 4 = 14.5, without rounding in float.
                EXPECT_EQ(got[i], (8 * img[i] - img[i - w] - img[i - 1] - img[i + 1] - img[i + w]) * 0.25f);
            }
        }
}

} // namespace
} // namespace qvcl::test
