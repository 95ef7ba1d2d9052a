// Palette bitmaps of grey images for displays of 16, 24 and 32 bits a pixel.
#include "qv_link/QvLinkImage.h"

#include <cstring>

// The palette holds 768 bytes, red, green and blue for each grey level. The bitmap needs width *
// height * bitsPerPixel / 8 bytes, as its rows follow each other without padding. Any other depth
// returns IRF_OK with the bitmap untouched.
QVLINK_API IRF_RESULT_T GetGrayToPaletteImage(const std::uint8_t* grey, void* bitmap, std::uint32_t width,
                                              std::uint32_t height, const std::uint8_t* palette, int bitsPerPixel,
                                              int mirror, int flip) {
    if (!grey || !bitmap || !palette)
        return IRF_BUFFER_ALLOCATION_ERROR;
    if (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return IRF_OK;
    // Only the low 16 bits of each size count: 65537 becomes 1.
    const int w = static_cast<std::uint16_t>(width);
    const int h = static_cast<std::uint16_t>(height);
    const int bytes = bitsPerPixel / 8;
    std::uint8_t table[256][4];
    for (int g = 0; g < 256; ++g) {
        const std::uint8_t r = palette[3 * g], gr = palette[3 * g + 1], b = palette[3 * g + 2];
        if (bitsPerPixel == 16) {
            // Red 255, green 128 and blue 8 give 0xF800 | 0x0400 | 0x0001 = 0xFC01, stored low
            // byte first as 01 FC.
            const std::uint16_t v = static_cast<std::uint16_t>(((r >> 3) << 11) | ((gr >> 2) << 5) | (b >> 3));
            table[g][0] = static_cast<std::uint8_t>(v & 0xFF);
            table[g][1] = static_cast<std::uint8_t>(v >> 8);
        } else {
            table[g][0] = b;
            table[g][1] = gr;
            table[g][2] = r;
            table[g][3] = 0;
        }
    }
    auto* out = static_cast<std::uint8_t*>(bitmap);
    for (int y = 0; y < h; ++y) {
        // With flip and four rows, output row 0 comes from grey row 3.
        const int sy = flip ? h - 1 - y : y;
        const std::uint8_t* row = grey + static_cast<std::size_t>(sy) * w;
        std::uint8_t* dst = out + static_cast<std::size_t>(y) * w * bytes;
        for (int x = 0; x < w; ++x) {
            const int sx = mirror ? w - 1 - x : x;
            // Copies two, three or four bytes, so the zero fourth byte is used at 32 bits only.
            std::memcpy(dst + static_cast<std::size_t>(x) * bytes, table[row[sx]], static_cast<std::size_t>(bytes));
        }
    }
    return IRF_OK;
}
