// Palette bitmaps, the colour bar's scale and its pixels, and the minimum/maximum markers.
#include "ColorBar.h"

#include "qv_link/QvLinkImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<std::uint8_t> RampPalette() {
    std::vector<std::uint8_t> p(768);
    for (int g = 0; g < 256; ++g) {
        p[3 * g] = static_cast<std::uint8_t>(g);
        p[3 * g + 1] = static_cast<std::uint8_t>(255 - g);
        p[3 * g + 2] = static_cast<std::uint8_t>(g / 2);
    }
    p[0] = 10;
    p[1] = 20;
    p[2] = 30;
    return p;
}

TEST(PaletteImage, BytesByDepth) {
    const auto palette = RampPalette();
    const std::uint8_t grey[] = {0, 255};
    std::uint8_t out[8];
    ASSERT_EQ(IRF_OK, GetGrayToPaletteImage(grey, out, 2, 1, palette.data(), 32, 0, 0));
    EXPECT_EQ((std::vector<std::uint8_t>{30, 20, 10, 0, 127, 0, 255, 0}), std::vector<std::uint8_t>(out, out + 8));

    ASSERT_EQ(IRF_OK, GetGrayToPaletteImage(grey, out, 2, 1, palette.data(), 24, 0, 0));
    EXPECT_EQ((std::vector<std::uint8_t>{30, 20, 10, 127, 0, 255}), std::vector<std::uint8_t>(out, out + 6));

    // 5-6-5: (10 >> 3) << 11 | (20 >> 2) << 5 | (30 >> 3) = 0x08A3.
    ASSERT_EQ(IRF_OK, GetGrayToPaletteImage(grey, out, 2, 1, palette.data(), 16, 0, 0));
    EXPECT_EQ(0xA3, out[0]);
    EXPECT_EQ(0x08, out[1]);

    std::fill(out, out + 8, 0xEE);
    EXPECT_EQ(IRF_OK, GetGrayToPaletteImage(grey, out, 2, 1, palette.data(), 8, 0, 0));
    EXPECT_TRUE(std::all_of(out, out + 8, [](std::uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, GetGrayToPaletteImage(nullptr, out, 2, 1, palette.data(), 32, 0, 0));
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, GetGrayToPaletteImage(grey, nullptr, 2, 1, palette.data(), 32, 0, 0));
}

TEST(PaletteImage, MirrorAndFlip) {
    std::vector<std::uint8_t> palette(768);
    for (int g = 0; g < 256; ++g)
        palette[3 * g + 2] = static_cast<std::uint8_t>(g); // blue = grey level
    const std::uint8_t grey[] = {1, 2, 3, 4, 5, 6};        // 3 x 2
    struct Case {
        int mirror, flip;
        std::vector<std::uint8_t> blue;
    } cases[] = {
        {0, 0, {1, 2, 3, 4, 5, 6}}, {1, 0, {3, 2, 1, 6, 5, 4}}, {0, 1, {4, 5, 6, 1, 2, 3}}, {1, 1, {6, 5, 4, 3, 2, 1}}};
    for (const auto& c : cases)
        for (int bits : {24, 32}) {
            std::vector<std::uint8_t> out(6 * 4);
            ASSERT_EQ(IRF_OK, GetGrayToPaletteImage(grey, out.data(), 3, 2, palette.data(), bits, c.mirror, c.flip));
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(c.blue[i], out[i * bits / 8]) << c.mirror << c.flip << " " << bits << " " << i;
        }
}

TEST(ColorBar, ScaleOfTwentyToThirtyCelsius) {
    const auto l = qvlink::LayoutColorBar(300, 236, 25.0f, 10.0f, 0);
    EXPECT_EQ("30.00\xC2\xB0"
              "C",
              l.highLabel);
    EXPECT_EQ("20.00\xC2\xB0"
              "C",
              l.lowLabel);
    EXPECT_EQ(5, l.step);
    EXPECT_EQ(2, l.count);
    // 200 strip rows over 10 degrees: 20 pixels a degree.
    std::vector<std::pair<int, int>> majors;
    int minors = 0;
    for (const auto& t : l.ticks) {
        if (t.labelled)
            majors.emplace_back(t.value, t.y);
        else {
            ++minors;
            EXPECT_EQ(3, t.length);
            EXPECT_TRUE(t.y >= 18 && t.y <= 218) << t.y;
        }
    }
    std::sort(majors.begin(), majors.end());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{20, 218}, {25, 118}, {30, 18}}), majors);
    // Four marks in each of the two intervals; the ones above and below fall outside the strip.
    EXPECT_EQ(8, minors);

    const auto f = qvlink::LayoutColorBar(300, 236, 25.0f, 10.0f, 1);
    EXPECT_EQ("86.00\xC2\xB0"
              "F",
              f.highLabel);
    const auto k = qvlink::LayoutColorBar(300, 236, 25.0f, 10.0f, 2);
    EXPECT_EQ("303.15\xC2\xB0"
              "K",
              k.highLabel);
    EXPECT_TRUE(qvlink::LayoutColorBar(300, 236, 25.0f, 10.0f, 3).highLabel.empty());
}

TEST(ColorBar, StepsAndDegenerateRanges) {
    struct Case {
        float level, span;
        int step, count;
    } cases[] = {{50, 40, 10, 4}, {25, 6, 2, 3}, {25, 3, 1, 2}, {25.4f, 0.5f, 5, 0}};
    for (const auto& c : cases) {
        const auto l = qvlink::LayoutColorBar(300, 236, c.level, c.span, 0);
        EXPECT_EQ(c.step, l.step) << c.span;
        EXPECT_EQ(c.count, l.count) << c.span;
    }
    // Less than a whole degree: only the end ticks, no spacing to divide.
    const auto narrow = qvlink::LayoutColorBar(300, 236, 25.4f, 0.5f, 0);
    EXPECT_LE(narrow.ticks.size(), 2u);
    // No span and no strip height draw no scale at all.
    EXPECT_TRUE(qvlink::LayoutColorBar(300, 236, 25, 0, 0).ticks.empty());
    EXPECT_TRUE(qvlink::LayoutColorBar(300, 30, 25, 10, 0).ticks.empty());
}

struct Surface {
    std::vector<std::uint32_t> pixels;
    IRF_SURFACE_T s;
    Surface(int w, int h) : pixels(static_cast<std::size_t>(w) * h, 0x123456u), s{pixels.data(), w, h, w} {}
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * s.width + x]; }
};

TEST(ColorBar, RenderedPixels) {
    const auto palette = RampPalette();
    Surface target(300, 236);
    DrawColorBar(&target.s, &target.s, palette.data(), 25.0f, 10.0f, 0, false);
    const int x0 = 170;
    auto entry = [&](int e) {
        return (std::uint32_t(palette[3 * e]) << 16) | (std::uint32_t(palette[3 * e + 1]) << 8) | palette[3 * e + 2];
    };
    EXPECT_EQ(0x123456u, target.At(x0 - 1, 100));  // left of the bar untouched
    EXPECT_EQ(entry(255), target.At(x0 + 20, 18)); // top row of the strip
    EXPECT_EQ(entry(255 - 100 * 255 / 200), target.At(x0 + 20, 118));
    EXPECT_EQ(entry(255 - 199 * 255 / 200), target.At(x0 + 20, 217));
    EXPECT_EQ(0u, target.At(x0, 100));             // black line down the strip's left edge
    EXPECT_EQ(0x88ABDAu, target.At(x0 + 45, 100)); // band beside the strip
    EXPECT_EQ(0x88ABDAu, target.At(x0 + 79, 16));  // top band
    EXPECT_EQ(0x88ABDAu, target.At(x0 + 79, 234)); // bottom band
    EXPECT_EQ(0u, target.At(x0 + 43, 60));         // axis
    EXPECT_EQ(0u, target.At(x0 + 50, 118));        // major tick at 25
    EXPECT_EQ(0x88ABDAu, target.At(x0 + 50, 119)); // band beside it
    EXPECT_EQ(0u, target.At(x0 + 45, 38));         // minor tick one degree below the top
    EXPECT_EQ(0x88ABDAu, target.At(x0 + 46, 38));  // three pixels long
    EXPECT_EQ(0xFFFFFFu, target.At(x0 + 60, 100)); // white right of the band
    const bool labelInk = [&] {
        for (int y = 0; y < 18; ++y)
            for (int x = x0; x < x0 + 80; ++x)
                if (target.At(x, y) == 0u)
                    return true;
        return false;
    }();
    EXPECT_TRUE(labelInk);

    // Scale only: the strip's half stays as it was.
    Surface scale(300, 236);
    DrawColorBar(&scale.s, &scale.s, nullptr, 25.0f, 10.0f, 0, true);
    EXPECT_EQ(0x123456u, scale.At(x0 + 20, 100));
    EXPECT_EQ(0u, scale.At(x0 + 43, 60));

    // Surfaces too small for the bar are drawn clipped, never outside.
    for (auto [w, h] : {std::pair{40, 20}, std::pair{1, 1}, std::pair{130, 36}}) {
        Surface tiny(w, h);
        DrawColorBar(&tiny.s, &tiny.s, palette.data(), 25.0f, 0.0f, 0, false);
    }
}

TEST(MinMaxMarkers, TrianglesBelowAndAboveThePoints) {
    Surface target(100, 100);
    ASSERT_NE(0, DrawMinMaxPos(&target.s, IRF_POINT_T{30, 60}, IRF_POINT_T{60, 20}, 10));
    // Maximum: apex yellow at the point, base 17 rows below, red at the corners.
    EXPECT_EQ(0xFFFF00u, target.At(60, 20));
    EXPECT_EQ(0xFF0000u, target.At(50, 37));
    EXPECT_EQ(0xFF0000u, target.At(70, 37));
    EXPECT_EQ(0x123456u, target.At(60, 38));
    // Minimum: base 17 rows above, blue corners.
    EXPECT_EQ(0xFFFF00u, target.At(30, 60));
    EXPECT_EQ(0x0000FFu, target.At(20, 43));
    EXPECT_EQ(0x123456u, target.At(30, 42));
    EXPECT_EQ(0, DrawMinMaxPos(nullptr, IRF_POINT_T{0, 0}, IRF_POINT_T{0, 0}, 10));
    EXPECT_NE(0, DrawMinMaxPos(&target.s, IRF_POINT_T{-5, 2}, IRF_POINT_T{99, 99}, 10)); // clipped at the edges
}

} // namespace
