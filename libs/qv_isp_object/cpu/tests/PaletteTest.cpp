// Palette bank and its file, SetPalette, the coloured bitmap at 16, 24 and 32 bits and isotherms.
#include "IspTestUtil.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace isptest;

namespace {

using Rgb = std::array<int, 3>;
using PaletteCfg = __qv_camera_isp_sdk_palette_config_param__;
using Isotherm = __qv_camera_isp_sdk_isotherm_config_param__;

// Palette entries whose colours the reference lists one by one. They lie 32 apart, except that the
// last is 255 because entry 256 does not exist.
constexpr int kAnchorEntries[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};
// First and last entry of each flat band, both inclusive. The entries between bands, such as 23 to
// 25, are not compared with the reference.
constexpr int kBands[10][2] = {{0, 22},    {26, 48},   {52, 74},   {77, 100},  {103, 126},
                               {129, 151}, {155, 177}, {181, 203}, {207, 229}, {233, 255}};
// The palettes' documented colours (tests/data/palette_reference.txt), read apart from the generator.
struct PaletteReference {
    // Both maps use the palette number as key. Looking up a missing palette with [] yields an
    // empty list, which is why the tests check the list size before they index it.
    std::map<int, std::vector<Rgb>> anchors, bands;
};

// Reads lines made of a kind, a palette number and then colours as hex words. The kind decides
// which map receives the colours, in the order they stand on the line.
PaletteReference ReadReference() {
    PaletteReference ref;
    std::ifstream f(QV_PALETTE_REFERENCE);
    EXPECT_TRUE(f) << QV_PALETTE_REFERENCE;
    for (std::string line; std::getline(f, line);) {
        std::istringstream in(line);
        std::string kind;
        int palette = -1;
        // Blank lines, remarks and other kinds of line fail this test and are skipped.
        if (!(in >> kind >> palette) || (kind != "anchors" && kind != "bands"))
            continue;
        auto& colours = (kind == "anchors" ? ref.anchors : ref.bands)[palette];
        for (std::string hex; in >> hex;) {
            // The word is red, green, blue from the top byte down, so FF8000 becomes 255, 128, 0.
            const unsigned long v = std::stoul(hex, nullptr, 16);
            colours.push_back({int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)});
        }
    }
    return ref;
}

// colormap.bin, written by the generator into a fresh folder.
class ColormapFile : public ::testing::Test {
protected:
    // Runs once before the tests of this fixture. The file is read into static members here, so
    // the tests work from memory and not from the folder, which is local to this function.
    static void SetUpTestSuite() {
        const qvtest::TempDir dir{"qv_colormap_"};
        ASSERT_FALSE(dir.Path().empty());
        // The single quotes keep a path with spaces together as one shell argument.
        const std::string command =
            std::string("'") + QV_GEN_CAMERA_DATA_PATH + "' --only colormap '" + dir.Path().string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream f(dir / "colormap.bin", std::ios::binary);
        // Stream buffer iterators hand over each byte as it is, whereas formatted reading would
        // drop bytes that look like white space.
        s_bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        s_ref = ReadReference();
    }
    // Each palette takes 1536 bytes: 256 entries of three bytes as they are, then the same again
    // inverted. Entry 10 of palette 2 inverted starts at 3072 + 768 + 30 = 3870. There is no range
    // check, so the file size has to be checked first.
    static Rgb Entry(int palette, bool inverted, int e) {
        const std::size_t at = static_cast<std::size_t>(1536 * palette + (inverted ? 768 : 0) + 3 * e);
        return {s_bytes[at], s_bytes[at + 1], s_bytes[at + 2]};
    }

    static inline std::vector<unsigned char> s_bytes;
    static inline PaletteReference s_ref;
};

TEST_F(ColormapFile, LayoutSamplesAndInversion) {
    // 13 palettes of 1536 bytes make 19968. The test stops here on a short file, because Entry
    // would read past the end.
    ASSERT_EQ(s_bytes.size(), 19968u);
    for (int p = 0; p < 13; ++p) {
        const std::vector<Rgb>& anchors = s_ref.anchors[p];
        ASSERT_EQ(anchors.size(), 9u) << "reference of palette " << p;
        for (int a = 0; a < 9; ++a)
            EXPECT_EQ(Entry(p, false, kAnchorEntries[a]), anchors[std::size_t(a)])
                << "palette " << p << " entry " << kAnchorEntries[a];
        // The inverted half is the plain half read backwards, so its entry 0 equals plain entry
        // 255.
        for (int e = 0; e < 256; ++e)
            ASSERT_EQ(Entry(p, true, e), Entry(p, false, 255 - e)) << "palette " << p << " entry " << e;
    }
}

TEST_F(ColormapFile, GreyRampBandsAndStepLimit) {
    // Palette 11 is plain grey, where each channel equals the entry number.
    for (int e = 0; e < 256; ++e)
        ASSERT_EQ(Entry(11, false, e), (Rgb{e, e, e}));
    // These two palettes are built of flat bands, so each entry within a band must equal the
    // band's one colour.
    for (const int palette : {3, 6}) {
        const std::vector<Rgb>& bands = s_ref.bands[palette];
        ASSERT_EQ(bands.size(), 10u) << "reference of palette " << palette;
        for (int b = 0; b < 10; ++b)
            for (int e = kBands[b][0]; e <= kBands[b][1]; ++e)
                ASSERT_EQ(Entry(palette, false, e), bands[std::size_t(b)]) << "palette " << palette << " entry " << e;
    }
    for (int p = 0; p < 13; ++p) {
        // Banded palettes can change colour only in the few entries between bands, so the limit of
        // 18 per channel between neighbours is not applied to 3 and 6. Palette 7 is left out as
        // well.
        if (p == 3 || p == 6 || p == 7)
            continue;
        for (int e = 1; e < 256; ++e)
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(std::abs(Entry(p, false, e)[c] - Entry(p, false, e - 1)[c]), 18)
                    << "palette " << p << " entry " << e;
    }
}

TEST_F(ColormapFile, EngineBankHoldsTheSamePalettesInReverseSlotsAsBlueGreenRed) {
    // No image is processed here, so the smallest object will do.
    CpuObject o(1, 1);
    for (int slot = 0; slot < 13; ++slot) {
        for (int inverted = 0; inverted < 2; ++inverted) {
            PaletteCfg cfg{};
            cfg.palette_index = slot;
            cfg.inverted = inverted;
            cfg.bits_per_pixel = 32;
            ASSERT_EQ(QISPCPUSDK_SetPalette(o.handle(), &cfg), SUCCESS);
            std::array<std::uint8_t, 768> buf{};
            ASSERT_EQ(QISPCPUSDK_GetPaletteBuf(o.handle(), buf.data()), SUCCESS);
            for (int e = 0; e < 256; ++e) {
                // The slots run against the file order: slot 0 holds file palette 12 and slot 12
                // holds palette 0.
                const Rgb rgb = Entry(12 - slot, inverted == 1, e);
                // The engine's buffer has blue first, so reading offsets 2, 1, 0 gives the file's
                // red, green, blue.
                ASSERT_EQ((Rgb{buf[3 * e + 2], buf[3 * e + 1], buf[3 * e]}), rgb) << "slot " << slot << " entry " << e;
            }
        }
    }
}

TEST(SetPalette, ValidatesAndKeepsTheOldRecordOnFailure) {
    CpuObject o(1, 1);
    PaletteCfg good{};
    good.palette_index = 4;
    good.bits_per_pixel = 24;
    ASSERT_EQ(QISPCPUSDK_SetPalette(o.handle(), &good), SUCCESS);
    struct Case {
        int index, bpp;
        __qv_camera_isp_sdk_error_code__ code;
    };
    // The last case has both a bad index and a bad depth and expects the depth error, which fixes
    // the order of the two checks.
    for (const Case& c : {Case{0, 8, INVALID_BITS_PIXEL}, Case{0, 0, INVALID_BITS_PIXEL}, Case{14, 16, INVALID_PARAM},
                          Case{-1, 32, INVALID_PARAM}, Case{99, 15, INVALID_BITS_PIXEL}}) {
        PaletteCfg bad{};
        bad.palette_index = c.index;
        bad.bits_per_pixel = c.bpp;
        EXPECT_EQ(QISPCPUSDK_SetPalette(o.handle(), &bad), c.code) << c.index << "/" << c.bpp;
        // The record is read back after each refusal, so a call that stored part of the bad one
        // would show.
        PaletteCfg stored{};
        ASSERT_EQ(QISPCPUSDK_GetPalette(o.handle(), &stored), SUCCESS);
        EXPECT_EQ(std::memcmp(&stored, &good, sizeof good), 0);
    }
}

TEST(SetPalette, UserPaletteIsTakenAsItIsAndReversedWhenInverted) {
    CpuObject o(1, 1);
    PaletteCfg cfg{};
    cfg.palette_index = QV_ISP_USER_PALETTE;
    cfg.bits_per_pixel = 16;
    for (int e = 0; e < 256; ++e) {
        cfg.user_palette[3 * e] = static_cast<std::uint8_t>(e);
        cfg.user_palette[3 * e + 1] = static_cast<std::uint8_t>(255 - e);
        cfg.user_palette[3 * e + 2] = static_cast<std::uint8_t>(e / 2);
    }
    // Only the value 1 reverses the palette; 2 gives the same result as 0.
    for (int inverted : {0, 1, 2}) {
        cfg.inverted = inverted;
        ASSERT_EQ(QISPCPUSDK_SetPalette(o.handle(), &cfg), SUCCESS);
        std::array<std::uint8_t, 768> buf{};
        ASSERT_EQ(QISPCPUSDK_GetPaletteBuf(o.handle(), buf.data()), SUCCESS);
        for (int e = 0; e < 256; ++e) {
            // With inversion, entry 10 comes from user entry 245. The three bytes of an entry keep
            // their order, so only whole entries move.
            const int src = inverted == 1 ? 255 - e : e;
            ASSERT_EQ(0, std::memcmp(&buf[3 * e], &cfg.user_palette[3 * src], 3)) << inverted << " entry " << e;
        }
    }
}

class Bitmap : public ::testing::Test {
protected:
    // Width 5, height 2; user palette entry g is blue g, green 255 - g, red g / 2.
    Bitmap() : m_object(5, 2) {
        m_palette.palette_index = QV_ISP_USER_PALETTE;
        for (int e = 0; e < 256; ++e) {
            m_palette.user_palette[3 * e] = static_cast<std::uint8_t>(e);
            m_palette.user_palette[3 * e + 1] = static_cast<std::uint8_t>(255 - e);
            m_palette.user_palette[3 * e + 2] = static_cast<std::uint8_t>(e / 2);
        }
    }
    // Sets the palette at the given depth, then paints the ten grey pixels. The slack bytes behind
    // the image hold 0xEE, so a write past its end shows. The checks here are EXPECT because the
    // ASSERT macros need a function that returns nothing.
    std::vector<std::uint8_t> Paint(int bpp, std::size_t slack = 8) {
        m_palette.bits_per_pixel = bpp;
        EXPECT_EQ(QISPCPUSDK_SetPalette(m_object.handle(), &m_palette), SUCCESS);
        std::vector<std::uint8_t> out(m_grey.size() * static_cast<std::size_t>(bpp / 8) + slack, 0xEE);
        EXPECT_EQ(QISPCPUSDK_GetPalettedImage(m_object.handle(), out.data(), m_grey.data()), SUCCESS);
        return out;
    }

    CpuObject m_object;
    PaletteCfg m_palette{};
    std::vector<std::uint8_t> m_grey = {0, 8, 100, 200, 255, 1, 2, 3, 4, 5};
};

// The fixture only fills its own palette record; the engine gets it in Paint, which this test does
// not call. The call must fail and leave the output as it was.
TEST_F(Bitmap, NeedsAPaletteFirst) {
    std::vector<std::uint8_t> out(40, 0xEE);
    EXPECT_EQ(QISPCPUSDK_GetPalettedImage(m_object.handle(), out.data(), m_grey.data()), INVALID_BITS_PIXEL);
    EXPECT_EQ(out, std::vector<std::uint8_t>(40, 0xEE));
}

TEST_F(Bitmap, LayoutsAtSixteenTwentyFourAndThirtyTwoBits) {
    const auto b16 = Paint(16);
    const auto b24 = Paint(24);
    const auto b32 = Paint(32);
    for (std::size_t p = 0; p < m_grey.size(); ++p) {
        const int g = m_grey[p];
        const int blue = g, green = 255 - g, red = g / 2;
        SCOPED_TRACE(p);
        // Blue takes the top five bits, green the middle six and red the low five. Grey 100 has
        // blue 100, green 155 and red 50, which gives 12 << 11 | 38 << 5 | 6 = 25798. The low byte
        // comes first in memory.
        const int v16 = (blue >> 3) << 11 | (green >> 2) << 5 | (red >> 3);
        EXPECT_EQ(b16[2 * p] | b16[2 * p + 1] << 8, v16);
        EXPECT_EQ((std::array<int, 3>{b24[3 * p], b24[3 * p + 1], b24[3 * p + 2]}),
                  (std::array<int, 3>{blue, green, red}));
        // The fourth byte of a 32-bit pixel is written as 0, not left at the fill value.
        EXPECT_EQ((std::array<int, 4>{b32[4 * p], b32[4 * p + 1], b32[4 * p + 2], b32[4 * p + 3]}),
                  (std::array<int, 4>{blue, green, red, 0}));
    }
    // No row padding: a 24-bit row of width 5 is 15 bytes, and nothing past the image is touched.
    EXPECT_EQ(b24[15], m_palette.user_palette[3 * m_grey[5]]);
    // Ten pixels take 20, 30 and 40 bytes, so the slack starts at these offsets.
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(b16[20 + i], 0xEE);
        EXPECT_EQ(b24[30 + i], 0xEE);
        EXPECT_EQ(b32[40 + i], 0xEE);
    }
}

TEST_F(Bitmap, IsothermBandsPaintOverThePalettedImage) {
    const auto base = Paint(32, 0);
    // The temperature band includes its lower limit and excludes its upper one: 30.0 and 39.99 are
    // painted, 29.99 and 40.0 are not.
    const std::vector<float> temp = {29.99f, 30.0f, 35.0f, 39.99f, 40.0f, 0, 0, 0, 0, 0};
    // The grey band includes both limits, so 100 and 120 are painted while 99 and 121 are not. The
    // first five pixels have grey 0, which keeps the two bands apart in the first pass.
    std::vector<std::uint8_t> grey = {0, 0, 0, 0, 0, 99, 100, 110, 120, 121};

    Isotherm byTemp{};
    byTemp.enabled = 1;
    byTemp.mode = 1;
    byTemp.temp_low = 30.0f;
    byTemp.temp_high = 40.0f;
    byTemp.red = 200;
    byTemp.green = 10;
    byTemp.blue = 20;
    Isotherm byGrey{};
    byGrey.enabled = 1;
    byGrey.mode = 0;
    byGrey.grey_low = 100;
    byGrey.grey_high = 120;
    byGrey.red = 1;
    byGrey.green = 2;
    byGrey.blue = 3;
    Isotherm inverted = byTemp; // stored as given, paints nothing
    inverted.temp_low = 50.0f;
    inverted.temp_high = 10.0f;
    inverted.red = 77;
    // This band covers all grey values from the last slot, so ignoring the enabled field would
    // repaint the whole image.
    Isotherm disabled = byGrey;
    disabled.enabled = 0;
    disabled.grey_low = 0;
    disabled.grey_high = 255;
    ASSERT_EQ(QISPCPUSDK_SetIsotherm(m_object.handle(), &byTemp, 0), SUCCESS);
    ASSERT_EQ(QISPCPUSDK_SetIsotherm(m_object.handle(), &byGrey, 1), SUCCESS);
    ASSERT_EQ(QISPCPUSDK_SetIsotherm(m_object.handle(), &inverted, 2), SUCCESS);
    ASSERT_EQ(QISPCPUSDK_SetIsotherm(m_object.handle(), &disabled, 3), SUCCESS);
    Isotherm back{};
    ASSERT_EQ(QISPCPUSDK_GetIsotherm(m_object.handle(), &back, 2), SUCCESS);
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the engine hands back the stored record whole
    EXPECT_EQ(std::memcmp(&back, &inverted, sizeof back), 0);
    // Slots run from 0 to 3, and an index on either side is refused.
    EXPECT_EQ(QISPCPUSDK_SetIsotherm(m_object.handle(), &byTemp, 4), INVALID_PARAM);
    EXPECT_EQ(QISPCPUSDK_GetIsotherm(m_object.handle(), &back, -1), INVALID_PARAM);

    std::vector<std::uint8_t> out(40, 0xEE);
    ASSERT_EQ(QISPCPUSDK_GetIsoImage(m_object.handle(), out.data(), base.data(), temp.data(), grey.data()), SUCCESS);
    // Isotherm colours are written in the bitmap's order of blue, green, red and a zero byte.
    const std::array<std::uint8_t, 4> tempColour = {20, 10, 200, 0};
    const std::array<std::uint8_t, 4> greyColour = {3, 2, 1, 0};
    const std::array<bool, 10> inTemp = {false, true, true, true, false, false, false, false, false, false};
    const std::array<bool, 10> inGrey = {false, false, false, false, false, false, true, true, true, false};
    for (int p = 0; p < 10; ++p) {
        SCOPED_TRACE(p);
        std::array<std::uint8_t, 4> px = {out[4 * p], out[4 * p + 1], out[4 * p + 2], out[4 * p + 3]};
        std::array<std::uint8_t, 4> expected = {base[4 * p], base[4 * p + 1], base[4 * p + 2], base[4 * p + 3]};
        if (inTemp[p])
            expected = tempColour;
        if (inGrey[p])
            expected = greyColour;
        EXPECT_EQ(px, expected);
    }

    // A later slot paints over an earlier one.
    byGrey.grey_low = 0;
    byGrey.grey_high = 0;
    ASSERT_EQ(QISPCPUSDK_SetIsotherm(m_object.handle(), &byGrey, 1), SUCCESS);
    ASSERT_EQ(QISPCPUSDK_GetIsoImage(m_object.handle(), out.data(), base.data(), temp.data(), grey.data()), SUCCESS);
    // Pixel 1 is at 30.0 degrees and grey 0, so it now lies in both bands. Slot 1 is painted after
    // slot 0, and its colour stays.
    EXPECT_EQ((std::array<std::uint8_t, 4>{out[4], out[5], out[6], out[7]}), greyColour);
}

} // namespace
