// Writes "colormap.bin": 13 palettes of 256 red-green-blue entries, each normal then inverted.
#include "Generator.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

namespace {

using Rgb = std::array<int, 3>;

// Sizes the kAnchors table and the output buffer. Raising it without adding a row to kAnchors
// still compiles, but the new palette comes out black, because missing rows are zero-filled.
constexpr int kPaletteCount = 13;
constexpr int kEntries = 256;
// The last step is 31 entries wide, not 32, since entry 256 does not exist. Code that interpolates
// must take each width from neighbouring values here.
constexpr std::array<int, 9> kAnchorEntries = {0, 32, 64, 96, 128, 160, 192, 224, 255};

// Colours every palette must show at entries 0, 32, ..., 224 and 255.
constexpr Rgb kAnchors[kPaletteCount][9] = {
    {{53, 2, 0},
     {54, 33, 0},
     {84, 65, 0},
     {136, 97, 0},
     {196, 129, 0},
     {239, 160, 0},
     {254, 192, 0},
     {244, 223, 0},
     {229, 254, 0}},
    {{6, 0, 6},
     {242, 0, 242},
     {30, 0, 189},
     {0, 206, 240},
     {0, 148, 66},
     {160, 200, 0},
     {227, 127, 0},
     {215, 74, 74},
     {251, 239, 239}},
    {{1, 3, 74},
     {0, 62, 155},
     {0, 113, 223},
     {66, 170, 61},
     {210, 215, 3},
     {253, 177, 18},
     {252, 39, 57},
     {250, 99, 111},
     {255, 228, 205}},
    {{0, 0, 0},
     {255, 0, 255},
     {0, 0, 255},
     {0, 255, 255},
     {205, 255, 0},
     {255, 150, 0},
     {255, 0, 0},
     {255, 200, 200},
     {255, 255, 255}},
    {{0, 0, 151},
     {0, 36, 255},
     {37, 201, 255},
     {77, 199, 199},
     {100, 101, 101},
     {188, 100, 41},
     {255, 124, 0},
     {255, 220, 20},
     {255, 249, 206}},
    {{0, 0, 151},
     {0, 36, 255},
     {0, 201, 255},
     {20, 237, 103},
     {73, 226, 0},
     {178, 230, 0},
     {250, 189, 0},
     {255, 93, 0},
     {255, 2, 0}},
    {{24, 24, 208},
     {64, 64, 255},
     {15, 181, 204},
     {0, 164, 0},
     {205, 129, 193},
     {255, 16, 16},
     {255, 160, 92},
     {249, 128, 0},
     {255, 210, 30}},
    {{0, 0, 0},
     {41, 0, 137},
     {122, 0, 157},
     {185, 4, 149},
     {234, 83, 23},
     {248, 139, 0},
     {254, 191, 0},
     {255, 232, 63},
     {255, 255, 249}},
    {{0, 0, 14},
     {56, 0, 143},
     {147, 0, 156},
     {200, 16, 135},
     {231, 71, 21},
     {245, 123, 0},
     {254, 182, 0},
     {255, 230, 55},
     {255, 255, 246}},
    {{246, 229, 222},
     {207, 215, 209},
     {155, 200, 195},
     {122, 186, 181},
     {149, 168, 164},
     {200, 147, 145},
     {239, 122, 121},
     {255, 88, 91},
     {250, 9, 34}},
    {{0, 0, 0},
     {28, 28, 28},
     {57, 57, 57},
     {85, 85, 85},
     {136, 136, 136},
     {170, 170, 170},
     {198, 198, 198},
     {227, 227, 227},
     {255, 255, 255}},
    {{0, 0, 0},
     {32, 32, 32},
     {64, 64, 64},
     {96, 96, 96},
     {128, 128, 128},
     {160, 160, 160},
     {192, 192, 192},
     {224, 224, 224},
     {255, 255, 255}},
    {{3, 0, 0},
     {111, 12, 21},
     {207, 26, 38},
     {232, 60, 18},
     {255, 95, 0},
     {255, 157, 0},
     {255, 219, 4},
     {255, 237, 131},
     {255, 255, 253}},
};

// The ten flat bands of the banded palettes (3 and 6), first and last entry of each.
constexpr std::array<std::array<int, 2>, 10> kBands = {{
    {0, 22},
    {26, 48},
    {52, 74},
    {77, 100},
    {103, 126},
    {129, 151},
    {155, 177},
    {181, 203},
    {207, 229},
    {233, 255},
}};
// Entries 32, 64 and so on take their final colour from kAnchors, so a band colour changed only
// here leaves a single entry of the old colour inside its band.
constexpr Rgb kBandColours3[10] = {{0, 0, 0},     {255, 0, 255}, {0, 0, 255}, {0, 255, 255},   {0, 255, 0},
                                   {255, 255, 0}, {255, 150, 0}, {255, 0, 0}, {255, 200, 200}, {255, 255, 255}};
constexpr Rgb kBandColours6[10] = {{24, 24, 208},   {64, 64, 255}, {15, 181, 204}, {0, 164, 0},   {0, 0, 124},
                                   {255, 160, 210}, {255, 16, 16}, {255, 160, 92}, {249, 128, 0}, {255, 210, 30}};

// Rounds to the nearest integer, halves away from zero. With f from 0 to 1 the result stays
// between a and b, and f = 0 and f = 1 give them exactly.
int Mix(int a, int b, double f) {
    return static_cast<int>(std::lround(a + (b - a) * f));
}

// Interpolates each channel linearly between neighbouring anchors. For palette 0, entry 16 lies
// halfway between {53, 2, 0} and {54, 33, 0} and becomes {54, 18, 0}.
std::array<Rgb, kEntries> RampPalette(const Rgb (&anchors)[9]) {
    std::array<Rgb, kEntries> out{};
    for (std::size_t s = 0; s + 1 < kAnchorEntries.size(); ++s) {
        const int e0 = kAnchorEntries[s];
        const int e1 = kAnchorEntries[s + 1];
        // Both ends are included, so an inner anchor entry is written by two segments. Both write
        // the same colour, the anchor itself.
        for (int e = e0; e <= e1; ++e) {
            const double f = static_cast<double>(e - e0) / (e1 - e0);
            for (int c = 0; c < 3; ++c)
                out[e][c] = Mix(anchors[s][c], anchors[s + 1][c], f);
        }
    }
    return out;
}

// Fills the flat bands first, then the gaps between them, and puts the anchors on top last, so
// they win over both.
std::array<Rgb, kEntries> BandedPalette(const Rgb (&bands)[10], const Rgb (&anchors)[9]) {
    std::array<Rgb, kEntries> out{};
    for (std::size_t b = 0; b < kBands.size(); ++b) {
        for (int e = kBands[b][0]; e <= kBands[b][1]; ++e)
            out[e] = bands[b];
        // The last band has no successor; going on would read past the end of kBands and bands.
        if (b + 1 == kBands.size())
            break;
        // Blending entries between two bands.
        const int first = kBands[b][1] + 1;
        const int last = kBands[b + 1][0] - 1;
        const int count = last - first + 1;
        for (int e = first; e <= last; ++e) {
            // The divisor is count + 1 so that no blend entry repeats a band colour. Between bands
            // 0 and 1 the entries 23, 24 and 25 get f = 1/4, 2/4 and 3/4; in palette 3 their red
            // is 64, 128 and 191.
            const double f = static_cast<double>(e - first + 1) / (count + 1);
            for (int c = 0; c < 3; ++c)
                out[e][c] = Mix(bands[b][c], bands[b + 1][c], f);
        }
    }
    // Entry 128 sits in a blend; the fixed samples hold there too.
    for (std::size_t s = 0; s < kAnchorEntries.size(); ++s)
        out[kAnchorEntries[s]] = anchors[s];
    return out;
}

// Expects an index from 0 to kPaletteCount - 1 and does not check it.
std::array<Rgb, kEntries> MakePalette(int index) {
    if (index == 3)
        return BandedPalette(kBandColours3, kAnchors[3]);
    if (index == 6)
        return BandedPalette(kBandColours6, kAnchors[6]);
    // Here the entry number is itself the grey level: entry 200 is {200, 200, 200}.
    if (index == 11) {
        std::array<Rgb, kEntries> grey{};
        for (int e = 0; e < kEntries; ++e)
            grey[e] = {e, e, e};
        return grey;
    }
    return RampPalette(kAnchors[index]);
}

// The layout has no header: palette p starts at byte p * 1536, its inverted copy 768 bytes later,
// 19,968 bytes in all. The inverted copy of palette 3 starts at byte 5376 with entry 255, white.
std::vector<std::uint8_t> BuildColormap() {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kPaletteCount * 2 * kEntries * 3);
    for (int p = 0; p < kPaletteCount; ++p) {
        const auto palette = MakePalette(p);
        for (int inverted = 0; inverted < 2; ++inverted) {
            for (int e = 0; e < kEntries; ++e) {
                const Rgb& c = palette[inverted ? kEntries - 1 - e : e];
                for (int k = 0; k < 3; ++k)
                    bytes.push_back(static_cast<std::uint8_t>(c[k]));
            }
        }
    }
    return bytes;
}

// Writes a temporary file beside the target and renames it over the old one, so a failed write
// leaves an existing colormap.bin untouched.
bool WriteColormap(const std::filesystem::path& dir, std::string& error) {
    const auto bytes = BuildColormap();
    const auto target = dir / "colormap.bin";
    const auto temp = dir / "colormap.bin.tmp";
    {
        // The inner block closes the stream before the rename, which must not run while data is
        // still buffered.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Catches a failed open too: the stream is then already in a failed state and the write
        // does nothing.
        if (!out) {
            error = "cannot write " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    if (ec) {
        error = "cannot replace " + target.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Constructing this object during static initialisation adds the entry to the registry, so main
// needs no mention of it by name.
const gencam::Register kColormap({"colormap", "palette data colormap.bin (13 palettes, normal and inverted)",
                                  WriteColormap});

} // namespace
