// The gradient model: colour lookup and tables, peg order and identity, the ten blends, and the
// colour-scheme file (round trips, the palette page's start gradient, damaged files).
#include "gradient/Gradient.h"
#include "pages/TabPaletteDlg.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// COLORREF holds red in the low byte, then green, then blue, so these read the other way round
// from web colours.
constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// BuildColourTable writes three bytes for each entry into memory the caller owns, so the buffer
// must be sized for count entries before the call.
std::vector<std::uint8_t> Table(const CGradient& g, int count) {
    std::vector<std::uint8_t> t(3 * static_cast<std::size_t>(count));
    g.BuildColourTable(t.data(), count);
    return t;
}

// The table stores blue, green, red, the reverse of COLORREF's byte order. The entry is put back
// together here so that it can be compared with colour constants.
COLORREF Entry(const std::vector<std::uint8_t>& t, int i) {
    const std::size_t at = 3 * static_cast<std::size_t>(i);
    return static_cast<COLORREF>(t[at + 2]) | static_cast<COLORREF>(t[at + 1]) << 8 |
           static_cast<COLORREF>(t[at]) << 16;
}

float HueOf(COLORREF c) {
    float h = 0, s = 0, l = 0;
    CGradient::RgbToHsl(static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 8 & 0xFF) / 255.0f,
                        static_cast<float>(c >> 16 & 0xFF) / 255.0f, h, s, l);
    // Drops whole turns, so hues that differ by a full circle compare equal: -1/6 and 5/6 both
    // come out as 5/6.
    return h - std::floor(h);
}

// The WZ Palette page's start gradient.
CGradient StartGradient() {
    CGradient g;
    CTabPaletteDlg::SetStartGradient(g);
    return g;
}

TEST(GradientTest, GreyRampWithoutPegs) {
    CGradient g;
    g.SetInterpolationMethod(CGradient::Linear);
    const auto t = Table(g, 256);
    for (int i = 0; i < 256; ++i) {
        // Entry i stands for position i / 256, not i / 255, so the end colour is never quite
        // reached: entry 255 is 255 * 255 / 256 = 254.004, cut to 0xFE.
        const auto grey = static_cast<COLORREF>(255 * i / 256);
        ASSERT_EQ(grey | grey << 8 | grey << 16, Entry(t, i)) << i;
    }
    EXPECT_EQ(0u, Entry(t, 0));
    EXPECT_EQ(0xFEFEFEu, Entry(t, 255));
}

TEST(GradientTest, SegmentsAndTheirEnds) {
    CGradient g;
    g.SetInterpolationMethod(CGradient::Linear);
    g.AddPeg(kRed, 0.25f);
    g.AddPeg(kBlue, 0.75f);
    // A segment is named by the peg it starts from. Segment 0 runs from 0.25 to 0.75 and includes
    // both ends; before it the answer is the start peg, after the last peg PEG_NONE.
    EXPECT_EQ(CGradient::PEG_START, g.FindSegment(0.1f));
    EXPECT_EQ(0, g.FindSegment(0.25f));
    EXPECT_EQ(0, g.FindSegment(0.75f));
    EXPECT_EQ(CGradient::PEG_NONE, g.FindSegment(0.8f));
    // A position exactly at a peg takes the lower segment, whose end is the peg's own colour.
    EXPECT_EQ(kRed, g.ColourAt(0.25f));
    EXPECT_EQ(kBlue, g.ColourAt(0.75f));
    // Halfway between the pegs each channel is 127.5, cut to 0x7F.
    EXPECT_EQ(0x7F007Fu, g.ColourAt(0.5f));
    EXPECT_EQ(kWhite, g.ColourAt(1.0f));
    // Positions outside 0 to 1 give black; they are not pulled to the nearest end.
    EXPECT_EQ(0u, g.ColourAt(-0.01f));
    EXPECT_EQ(0u, g.ColourAt(1.01f));

    CGradient empty;
    // Without pegs there is no segment to name, so callers must check for that case first. One peg
    // is enough to avoid the exception, though its own position then counts as past the last peg.
    EXPECT_THROW((void)empty.FindSegment(0.5f), std::invalid_argument);
    CGradient single;
    single.AddPeg(kRed, 0.5f);
    EXPECT_EQ(CGradient::PEG_NONE, single.FindSegment(0.5f));
}

TEST(GradientTest, AddAndSetKeepOrderAndIdentity) {
    CGradient g;
    g.AddPeg(kRed, 0.5f);
    // Positions are clamped to 0 to 1 before sorting, and the returned index is where the peg
    // ended up, not the order of adding.
    EXPECT_EQ(0, g.AddPeg(kGreen, -0.5f));
    EXPECT_EQ(0.0f, g.GetPeg(0).m_fPos);
    EXPECT_EQ(2, g.AddPeg(kBlue, 1.5f));
    EXPECT_EQ(1.0f, g.GetPeg(2).m_fPos);
    // A peg added where another stands goes after it.
    EXPECT_EQ(2, g.AddPeg(kWhite, 0.5f));
    EXPECT_EQ(kRed, g.GetPeg(1).m_clrColour);
    EXPECT_EQ(kWhite, g.GetPeg(2).m_clrColour);

    // Fourteen pegs, many at equal positions: SetPeg finds the same peg after sorting.
    CGradient many;
    for (int i = 0; i < 14; ++i)
        many.AddPeg(static_cast<COLORREF>(i + 1), (i % 3) * 0.25f);
    for (int round = 0; round < 14; ++round) {
        // 5 and 14 share no factor, so the 14 rounds pick each index once, while the target cycles
        // through 0, 0.25, 0.5 and 0.75. Pegs thus move up, down and onto places already taken.
        const int from = (round * 5) % 14;
        // A copy, because SetPeg may reorder the pegs and index from can then hold another one.
        // The id is what proves that the returned index is the same peg.
        const CPeg before = many.GetPeg(from);
        const float to = (round % 4) * 0.25f;
        const int index = many.SetPeg(from, before.m_clrColour, to);
        ASSERT_GE(index, 0);
        const CPeg after = many.GetPeg(index);
        EXPECT_EQ(before.m_nPegId, after.m_nPegId);
        EXPECT_EQ(before.m_clrColour, after.m_clrColour);
        EXPECT_EQ(to, after.m_fPos);
        for (int i = 1; i < many.GetPegCount(); ++i)
            ASSERT_LE(many.GetPeg(i - 1).m_fPos, many.GetPeg(i).m_fPos);
    }

    // The special pegs: only their colours change.
    EXPECT_EQ(CGradient::PEG_NONE, g.SetPeg(CGradient::PEG_START, kBlue, 0.7f));
    EXPECT_EQ(kBlue, g.GetPeg(CGradient::PEG_START).m_clrColour);
    EXPECT_EQ(0.0f, g.GetPeg(CGradient::PEG_START).m_fPos);
    EXPECT_EQ(4, g.GetPegCount());
    g.SetPeg(CGradient::PEG_BACKGROUND, 0x123456, 0.3f);
    EXPECT_EQ(0x123456u, g.GetPeg(CGradient::PEG_BACKGROUND).m_clrColour);
    // PEG_NONE reads as the background peg, so looking up the colour of an empty selection does
    // not throw.
    EXPECT_EQ(0x123456u, g.GetPeg(CGradient::PEG_NONE).m_clrColour);
    // Four pegs make 0 to 3 the valid indices, so 4 is the first one refused.
    EXPECT_THROW((void)g.GetPeg(4), std::invalid_argument);
    EXPECT_THROW(g.RemovePeg(4), std::invalid_argument);
    g.RemovePeg(0);
    EXPECT_EQ(kRed, g.GetPeg(0).m_clrColour);
    // Copies keep their ids; new pegs do not share one.
    const CPeg copy = g.GetPeg(0);
    EXPECT_EQ(0, g.FindPegById(copy.m_nPegId));
    // Each default-constructed peg draws a new id, while copying keeps the old one. Finding a peg
    // by id after a sort relies on both.
    EXPECT_NE(CPeg().m_nPegId, CPeg().m_nPegId);
}

TEST(GradientTest, QuantizationGivesEqualBands) {
    CGradient g = StartGradient();
    // The background colour would otherwise take entry 0 and break the first band.
    g.SetUseBackground(false);
    g.SetQuantization(8);
    const auto t = Table(g, 256);
    CGradient smooth = g;
    // -1 switches quantization off, which gives the smooth gradient to sample the bands from.
    smooth.SetQuantization(-1);
    for (int k = 0; k < 8; ++k) {
        // A band takes the smooth colour at its middle: band 0 at 0.5 / 8 = 0.0625, band 7 at
        // 0.9375. With 256 entries, each of the 8 bands is 32 entries wide.
        const COLORREF band = smooth.ColourAt((static_cast<float>(k) + 0.5f) / 8.0f);
        for (int i = 32 * k; i < 32 * k + 32; ++i)
            ASSERT_EQ(band, Entry(t, i)) << "band " << k << " entry " << i;
    }
}

TEST(GradientTest, BackgroundTakesEntryZeroAndPositionZero) {
    CGradient g;
    // A white start peg differs from the background, so the checks can tell which of the two was
    // used.
    g.SetPeg(CGradient::PEG_START, kWhite, 0.0f);
    g.SetBackgroundColour(0x102030);
    g.SetUseBackground(true);
    EXPECT_EQ(0x102030u, Entry(Table(g, 256), 0));
    EXPECT_EQ(0x102030u, Entry(Table(g, 17), 0));
    EXPECT_EQ(0x102030u, g.ColourAt(0.0f));
    // Only position 0 itself is replaced; just beyond it the ordinary blend applies.
    EXPECT_NE(0x102030u, g.ColourAt(0.001f));
}

TEST(GradientTest, SimpleBlends) {
    struct Case {
        int method;
        COLORREF c1, c2;
        float p, s, e;
        COLORREF expected;
    };
    // Results are cut, not rounded: a quarter of 255 is 63.75 and gives 0x3F, three quarters is
    // 191.25 and gives 0xBF, and the flat middle of 1 and 2 gives 1. Where start and end are
    // equal, dividing by the length would be a division by zero.
    const Case cases[] = {
        {CGradient::FlatMiddle, 0x000001, 0x000002, 0.3f, 0.0f, 1.0f, 0x000001},
        {CGradient::FlatMiddle, 0x00FF00, 0xFF0000, 0.3f, 0.0f, 1.0f, 0x7F7F00},
        {CGradient::FlatStart, kRed, kBlue, 0.9f, 0.0f, 1.0f, kRed},
        {CGradient::FlatEnd, kRed, kBlue, 0.1f, 0.0f, 1.0f, kBlue},
        {CGradient::Linear, 0x000000, 0x0000FF, 0.25f, 0.0f, 1.0f, 0x00003F},
        {CGradient::Linear, kRed, kBlue, 0.5f, 0.5f, 0.5f, kRed},
        {CGradient::Reverse, 0x000000, 0x0000FF, 0.25f, 0.0f, 1.0f, 0x0000BF},
        {CGradient::Reverse, kRed, kBlue, 0.0f, 0.0f, 1.0f, kBlue},
        {CGradient::Reverse, kRed, kBlue, 1.0f, 0.0f, 1.0f, kRed},
        {CGradient::Cosine, 0x000000, 0x0000FF, 0.5f, 0.0f, 1.0f, 0x00007F},
        {CGradient::Cosine, 0x000000, 0x0000FF, 0.0f, 0.0f, 1.0f, 0x000000},
        // Zero-length segments give the first colour for every blend.
        {CGradient::Cosine, kRed, kBlue, 0.5f, 0.5f, 0.5f, kRed},
        {CGradient::HslShortest, kRed, kBlue, 0.5f, 0.5f, 0.5f, kRed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CGradient::Interpolate(c.method, c.c1, c.c2, c.p, c.s, c.e))
            << "method " << c.method << " p " << c.p;
}

// Equal ends blend to themselves under every method, at every entry (the float sums of the blends
// would otherwise drift one step below some colours).
TEST(GradientTest, OneColourGivesOneColourEverywhere) {
    // The explicit COLORREF is needed because a braced list in a range-for must have elements of
    // one type, and a bare 0x123456 is an int.
    for (COLORREF colour : {kWhite, COLORREF{0x123456}, COLORREF{0x7F7F7F}}) {
        for (int method = 0; method < CGradient::kMethodCount; ++method) {
            CGradient g;
            g.SetInterpolationMethod(method);
            g.SetPeg(CGradient::PEG_START, colour, 0.0f);
            g.SetPeg(CGradient::PEG_END, colour, 1.0f);
            // Two inner pegs split the range into three segments, so the blends are also checked
            // where one segment meets the next.
            g.AddPeg(colour, 0.3f);
            g.AddPeg(colour, 0.8f);
            const auto t = Table(g, 256);
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(colour, Entry(t, i)) << "method " << method << " entry " << i;
        }
    }
}

TEST(GradientTest, HslRoutesRunTheirWayRoundTheHueCircle) {
    EXPECT_FLOAT_EQ(0.0f, HueOf(kRed));
    EXPECT_NEAR(1.0f / 6, HueOf(0x00FFFF), 1e-6);
    EXPECT_NEAR(1.0f / 3, HueOf(kGreen), 1e-6);
    EXPECT_NEAR(2.0f / 3, HueOf(kBlue), 1e-6);
    EXPECT_NEAR(5.0f / 6, HueOf(0xFF00FF), 1e-6);
    struct Case {
        int method;
        COLORREF from, to;
        float p;
        float hue;
    };
    // Hues are fractions of a turn: red 0, green 1/3, blue 2/3. As an example, anti-clockwise from
    // red to blue at 0.75 is 5/3 * 0.75 = 1.25 turns, which HueOf reduces to 0.25.
    const Case cases[] = {
        // Clockwise red to blue through yellow, green, cyan; blue to red through magenta.
        {CGradient::HslClockwise, kRed, kBlue, 0.25f, 1.0f / 6},
        {CGradient::HslClockwise, kRed, kBlue, 0.5f, 1.0f / 3},
        {CGradient::HslClockwise, kBlue, kRed, 0.5f, 5.0f / 6},
        // Anti-clockwise blue to red through cyan, green, yellow.
        {CGradient::HslAntiClockwise, kBlue, kRed, 0.25f, 0.5f},
        {CGradient::HslAntiClockwise, kBlue, kRed, 0.5f, 1.0f / 3},
        {CGradient::HslAntiClockwise, kBlue, kRed, 0.75f, 1.0f / 6},
        // Red to blue anti-clockwise aims at 5/3: once round, then on to blue.
        {CGradient::HslAntiClockwise, kRed, kBlue, 0.3f, 0.5f},
        {CGradient::HslAntiClockwise, kRed, kBlue, 0.5f, 5.0f / 6},
        {CGradient::HslAntiClockwise, kRed, kBlue, 0.75f, 0.25f},
        // Shortest red to blue through magenta, longest through yellow, green, cyan.
        {CGradient::HslShortest, kRed, kBlue, 0.5f, 5.0f / 6},
        {CGradient::HslShortest, kRed, kGreen, 0.5f, 1.0f / 6},
        {CGradient::HslLongest, kRed, kBlue, 0.5f, 1.0f / 3},
        {CGradient::HslLongest, kRed, kGreen, 0.5f, 2.0f / 3},
    };
    for (const Case& c : cases) {
        const COLORREF got = CGradient::Interpolate(c.method, c.from, c.to, c.p, 0.0f, 1.0f);
        // The tolerance covers the loss from storing channels as whole bytes. None of the expected
        // hues is near 0, where a tiny error could wrap round to almost 1.
        EXPECT_NEAR(c.hue, HueOf(got), 0.01) << "method " << c.method << " p " << c.p << " colour " << std::hex << got;
    }
    // Hue 1/3 at full saturation and half lightness is pure green.
    EXPECT_EQ(kGreen, CGradient::Interpolate(CGradient::HslClockwise, kRed, kBlue, 0.5f, 0.0f, 1.0f));
}

TEST(GradientTest, SchemeFilesRoundTripByteForByte) {
    for (int n : {0, 1, 20}) {
        CGradient g;
        g.SetInterpolationMethod(n % 10);
        g.SetQuantization(n == 1 ? 12 : -1);
        g.SetUseBackground(n == 20);
        g.SetBackgroundColour(0x010203);
        g.SetPeg(CGradient::PEG_START, 0x0A0B0C, 0.0f);
        g.SetPeg(CGradient::PEG_END, 0x0D0E0F, 1.0f);
        // 7 and 20 share no factor, so twenty pegs get twenty different positions in mixed order:
        // 0, 7/19, 14/19, 1/19 and so on. The file therefore has to come from the sorted list.
        for (int i = 0; i < n; ++i)
            g.AddPeg(static_cast<COLORREF>(0x10000 * i + 7), static_cast<float>((i * 7) % 20) / 19.0f);
        const auto bytes = g.Serialize();
        // A fixed part of 32 bytes is followed by 8 for each peg, four of colour and four of
        // position. Ids are not stored, which is why pegs read back have new ones.
        ASSERT_EQ(32u + 8u * static_cast<unsigned>(n), bytes.size());
        CGradient back;
        std::string error;
        ASSERT_TRUE(back.Deserialize(bytes, error)) << error;
        EXPECT_EQ(bytes, back.Serialize()) << n;
        EXPECT_EQ(n, back.GetPegCount());
        EXPECT_EQ(g.GetInterpolationMethod(), back.GetInterpolationMethod());
        EXPECT_EQ(g.GetQuantization(), back.GetQuantization());
        EXPECT_EQ(g.GetUseBackground(), back.GetUseBackground());
        if (n > 0) {
            EXPECT_NE(g.GetPeg(0).m_nPegId, back.GetPeg(0).m_nPegId) << "a peg read from a file takes a fresh id";
        }
    }
}

TEST(GradientTest, DamagedFilesChangeNothing) {
    const CGradient good = StartGradient();
    const auto base = good.Serialize();
    // Returns a copy of the good file with one 32-bit value replaced, low byte first, so each case
    // is damaged in a single place.
    auto with = [&](std::size_t offset, std::uint32_t v) {
        auto b = base;
        for (int i = 0; i < 4; ++i)
            b[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    // The count takes eight bytes, 24 to 31, and all of them must be 0xFF to make it -1.
    auto negativeCount = with(24, 0xFFFFFFFFu);
    negativeCount[28] = negativeCount[29] = negativeCount[30] = negativeCount[31] = 0xFF;
    // The first peg starts at 32 with its colour, so its position is at 36. The pattern is a quiet
    // NaN, for which every ordering comparison is false, so neither clamping nor sorting can be
    // relied on to deal with it.
    auto nanPosition = with(36, 0x7FC00000u);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The short case lacks one byte of the fixed part, and the cut peg keeps 5 of its 8 bytes. The
    // value at 28 is the upper half of the count and makes it at least 2 to the power 60.
    // Quantization -1 is valid, so 0 and -2 test the values on either side of it.
    const Case cases[] = {
        {"short", std::vector<std::uint8_t>(base.begin(), base.begin() + 31)},
        {"empty", {}},
        {"negative count", negativeCount},
        {"count beyond the file", with(24, 6)},
        {"count beyond memory", with(28, 0x10000000u)},
        {"cut peg", std::vector<std::uint8_t>(base.begin(), base.end() - 3)},
        {"method 12", with(20, 12)},
        {"method -1", with(20, 0xFFFFFFFFu)},
        {"quantization 0", with(16, 0)},
        {"quantization -2", with(16, 0xFFFFFFFEu)},
        {"position not a number", nanPosition},
    };
    for (const Case& c : cases) {
        CGradient g = StartGradient();
        std::string error;
        EXPECT_FALSE(g.Deserialize(c.bytes, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // The gradient must be byte for byte what it was, so Deserialize has to settle on failure
        // before it alters anything.
        EXPECT_EQ(base, g.Serialize()) << c.what;
    }
}

TEST(GradientTest, OddValuesInAFileAreMadeSound) {
    CGradient g;
    g.AddPeg(kRed, 0.9f);
    g.AddPeg(kBlue, 0.1f);
    // The pegs are written in sorted order, so blue at 0.1 comes first in the file although red
    // was added first.
    auto bytes = g.Serialize();
    bytes[3] = 0xFF;  // background top byte
    bytes[35] = 0x7F; // first peg's colour top byte
    // Positions out of order and beyond 0..1.
    const float positions[] = {1.5f, -2.0f};
    // The float goes in with the machine's own byte order, which matches the file's low-byte-first
    // layout on a little-endian machine.
    for (int i = 0; i < 2; ++i)
        std::memcpy(&bytes[36 + 8 * static_cast<std::size_t>(i)], &positions[i], 4);
    CGradient back;
    std::string error;
    ASSERT_TRUE(back.Deserialize(bytes, error)) << error;
    EXPECT_EQ(0u, back.GetBackgroundColour() >> 24);
    ASSERT_EQ(2, back.GetPegCount());
    // Blue at 1.5 becomes 1 and red at -2 becomes 0, and sorting then puts red first. The exact
    // colour comparison for blue also shows that the 0x7F in its top byte was dropped.
    EXPECT_EQ(0.0f, back.GetPeg(0).m_fPos);
    EXPECT_EQ(kRed, back.GetPeg(0).m_clrColour);
    EXPECT_EQ(1.0f, back.GetPeg(1).m_fPos);
    EXPECT_EQ(kBlue, back.GetPeg(1).m_clrColour);
}

} // namespace
