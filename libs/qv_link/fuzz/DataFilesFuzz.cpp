// libFuzzer entry for the data files installed beside the programs: a WZ temperature table
// (TempMapTable_*.bin) and the palette file (colormap.bin). The input is the file as it stands (often
// too short), then repeated to the whole size; a whole table drives a grey image of a small WZ frame,
// in the gain mode and form its last byte picks, as the programs use it.
#include "DataFiles.h"

#include "qv_link/QvLinkImage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kTableBytes = 65536 * 4;
static_assert(std::endian::native == std::endian::little, "a table's bytes are its floats as they stand");
constexpr std::size_t kPaletteFileBytes = 13 * 1536;

// The input repeated to `whole` bytes into `out`, copied in doubling runs (a byte loop costs more than
// the reads).
void TileInto(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t size, std::size_t whole) {
    out.resize(whole);
    std::size_t filled = std::min(size, whole);
    std::memcpy(out.data(), data, filled);
    while (filled < whole) {
        const std::size_t n = std::min(filled, whole - filled);
        std::memcpy(out.data() + filled, out.data(), n);
        filled += n;
    }
}

std::vector<std::uint8_t> Tiled(const std::uint8_t* data, std::size_t size, std::size_t whole) {
    std::vector<std::uint8_t> out;
    TileInto(out, data, size, whole);
    return out;
}

// Reads through a file over the bytes, as the programs read the installed file.
template <class Read>
IRF_RESULT_T OverBytes(std::vector<std::uint8_t>& bytes, Read read) {
    std::FILE* f = ::fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.size(), "rb");
    if (!f)
        return IRF_FILE_OPEN_ERROR;
    const IRF_RESULT_T result = read(f);
    std::fclose(f);
    return result;
}

// One grey image of the frame: the input's last byte picks the gain mode and the form (plain or
// corrected), so that one input costs one image; each image scans a histogram of every raw count.
void GreyImage(const float* table, const std::uint8_t* data, std::size_t size) {
    constexpr int kPixels = 64;
    std::array<std::uint16_t, kPixels + 16> frame{};
    for (int i = 0; i < kPixels; ++i)
        frame[std::size_t(i)] =
            std::uint16_t(data[std::size_t(2 * i) % size] << 8 | data[std::size_t(2 * i + 1) % size]);
    const int pick = data[size - 1] % 12;
    const int mode = pick % 6;
    const bool corrected = pick >= 6;
    {
        IRF_IR_CAM_DATA_T rec{};
        rec.pFrame = frame.data();
        rec.frameCapacity = kPixels;
        rec.cameraInfo.modelCode = 0x10;
        rec.cameraInfo.resolutionCode = 0;
        IRF_AGC_SETTINGS_T agc{};
        agc.manual = mode == 5 ? 1 : 0;
        agc.autoMode = mode;
        agc.mapping = mode % 5;
        agc.tailFraction = 0.01f;
        agc.deviationMultiple = 2.0f;
        agc.gamma = 1.0f;
        agc.plateauLimit = 10;
        agc.kneeFactor = 1.0f;
        agc.smoothingWeight = 0.5f;
        float level = 30.0f, span = 20.0f;
        std::array<std::uint8_t, kPixels> grey{};
        IRF_CORRECTION_PARAM_T param{};
        param.emissivity = 0.95f;
        param.transmission = 1.0f;
        param.ambientTemp = 25.0f;
        if (corrected)
            (void)GetCorrectedImage(grey.data(), &rec, kPixels, table, &param, &level, &span, &agc);
        else
            (void)GetImage(grey.data(), &rec, kPixels, table, &level, &span, &agc);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static std::vector<float> table(65536);
    std::vector<std::uint8_t> asIs(data, data + size);
    const IRF_RESULT_T short_ =
        OverBytes(asIs, [&](std::FILE* f) { return qvlink::ReadTempMapTable(f, table.data()); });
    if ((short_ == IRF_OK) != (size >= kTableBytes))
        std::abort();
    // The input repeated to a whole table. The reader turns a whole file into its little-endian floats
    // whatever it holds, which the first input checks; every input's table is then its bytes as they
    // stand, so one input costs what it holds rather than a whole table's read.
    static std::vector<std::uint8_t> whole;
    TileInto(whole, data, size, kTableBytes);
    static const bool wholeReads = [&] {
        return OverBytes(whole, [&](std::FILE* f) { return qvlink::ReadTempMapTable(f, table.data()); }) == IRF_OK &&
               // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bits, NaNs included, are the point
               std::memcmp(table.data(), whole.data(), kTableBytes) == 0;
    }();
    if (!wholeReads)
        std::abort();
    std::memcpy(table.data(), whole.data(), kTableBytes);
    GreyImage(table.data(), data, size);

    std::vector<std::uint8_t> palettes = Tiled(data, size, kPaletteFileBytes);
    std::array<std::uint8_t, 768> lut{};
    const int index = int(data[0] % 16) - 1; // -1 and 13..14 lie outside the file
    for (int inverted = 0; inverted < 2; ++inverted) {
        const IRF_RESULT_T r =
            OverBytes(palettes, [&](std::FILE* f) { return qvlink::ReadImageLUT(f, lut.data(), index, inverted); });
        if ((r == IRF_OK) != (index >= 0 && index < 13))
            std::abort();
        if (r == IRF_OK &&
            std::memcmp(lut.data(), palettes.data() + std::size_t(index) * 1536 + (inverted ? 768 : 0), 768) != 0)
            std::abort();
    }
    (void)OverBytes(asIs, [&](std::FILE* f) { return qvlink::ReadImageLUT(f, lut.data(), index, 0); });
    return 0;
}
