// libFuzzer entry for the data files installed beside the programs: a WZ temperature table
// (TempMapTable_*.bin) and the palette file (colormap.bin). The input is the file as it stands (often
// too short), then repeated to the whole size; a whole table drives the grey images of a small WZ
// frame, in every gain mode, as the programs use it.
#include "DataFiles.h"

#include "qv_link/QvLinkImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kTableBytes = 65536 * 4;
constexpr std::size_t kPaletteFileBytes = 13 * 1536;

// The input repeated to `size` bytes.
std::vector<std::uint8_t> Tiled(const std::uint8_t* data, std::size_t size, std::size_t whole) {
    std::vector<std::uint8_t> out(whole);
    for (std::size_t i = 0; i < whole; ++i)
        out[i] = data[i % size];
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

void GreyImages(const float* table, const std::uint8_t* data, std::size_t size) {
    constexpr int kPixels = 64;
    std::array<std::uint16_t, kPixels + 16> frame{};
    for (int i = 0; i < kPixels; ++i)
        frame[std::size_t(i)] =
            std::uint16_t(data[std::size_t(2 * i) % size] << 8 | data[std::size_t(2 * i + 1) % size]);
    for (int mode = 0; mode < 6; ++mode) {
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
        (void)GetImage(grey.data(), &rec, kPixels, table, &level, &span, &agc);
        IRF_CORRECTION_PARAM_T param{};
        param.emissivity = 0.95f;
        param.transmission = 1.0f;
        param.ambientTemp = 25.0f;
        (void)GetCorrectedImage(grey.data(), &rec, kPixels, table, &param, &level, &span, &agc);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::vector<float> table(65536);
    std::vector<std::uint8_t> asIs(data, data + size);
    const IRF_RESULT_T short_ =
        OverBytes(asIs, [&](std::FILE* f) { return qvlink::ReadTempMapTable(f, table.data()); });
    if ((short_ == IRF_OK) != (size >= kTableBytes))
        std::abort();
    std::vector<std::uint8_t> whole = Tiled(data, size, kTableBytes);
    if (OverBytes(whole, [&](std::FILE* f) { return qvlink::ReadTempMapTable(f, table.data()); }) != IRF_OK)
        std::abort();
    GreyImages(table.data(), data, size);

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
