// Coloured bitmap and isotherm overlay of the CPU engine.
#include "ISPVAR.h"
#include "IspDebug.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Colours a grey image through the current palette and, in a separate call, paints the enabled
// isotherms over a coloured image. GetPalettedImage looks up each grey level in the palette, for
// 16 and 32 bits through a table it first builds in the output format. GetIsoImage works on four
// bytes per pixel, the layout of the 32-bit case, and recolours pixels whose temperature or grey
// level lies in a band. Its AVX2 pass and its plain path paint the same picture: in both, a later
// isotherm slot covers an earlier one.
__qv_camera_isp_sdk_error_code__ ISPVAR::GetPalettedImage(std::uint8_t* bitmap, const std::uint8_t* grey) {
    const int bpp = m_PaletteCfg.bits_per_pixel;
    // The depth is tested before the pointers, so a bad depth is reported even when a pointer is
    // null.
    if (bpp != 16 && bpp != 24 && bpp != 32) {
        ISP_LOG_ERROR_VALUE("Invalid Bits Pixel", bpp, "ISPVAR::GetPalettedImage");
        return INVALID_BITS_PIXEL;
    }
    if (!bitmap || !grey)
        return INVALID_PARAM;
    const std::int64_t n = PixelCount();
    const std::uint8_t* pal = m_CurPalette;
    if (bpp == 16) {
        for (int e = 0; e < 256; ++e) {
            const std::uint8_t* b = &pal[3 * e];
            // Five, six and five bits are kept of the three bytes: 255, 128, 8 gives 31 << 11 | 32
            // << 5 | 1 = 0xFC01.
            m_Palette16[e] = static_cast<std::uint16_t>((b[0] >> 3) << 11 | (b[1] >> 2) << 5 | (b[2] >> 3));
        }
        static_assert(std::endian::native == std::endian::little);
        for (std::int64_t p = 0; p < n; ++p)
            std::memcpy(&bitmap[2 * p], &m_Palette16[grey[p]], 2);
    } else if (bpp == 24) {
        for (std::int64_t p = 0; p < n; ++p)
            std::memcpy(&bitmap[3 * p], &pal[3 * grey[p]], 3);
    } else {
        // The table is a member refilled on each 32-bit call, so it follows a palette change by
        // itself, but two calls on one object must not overlap.
        for (int e = 0; e < 256; ++e) {
            const std::uint8_t* b = &pal[3 * e];
            m_Palette32[e] = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                             static_cast<std::uint32_t>(b[2]) << 16;
        }
        // Little-endian: the entry's bytes are blue, green, red, 0 in memory.
        static_assert(std::endian::native == std::endian::little);
        for (std::int64_t p = 0; p < n; ++p)
            std::memcpy(&bitmap[4 * p], &m_Palette32[grey[p]], 4);
    }
    return SUCCESS;
}

namespace {

// One enabled isotherm: a temperature band lo <= T < hi (mode 1) or a grey band lo <= G <= hi.
struct IsothermBand {
    bool temperature;
    float tempLow, tempHigh;
    int greyLow, greyHigh; // bounded to -1..256, which keeps every comparison with a grey level
    std::uint32_t colour;  // blue, green, red, 0 in memory

    bool Holds(float t, std::uint8_t g) const {
        return temperature ? (tempLow <= t && t < tempHigh) : (greyLow <= g && g <= greyHigh);
    }
};

IsothermBand BandOf(const __qv_camera_isp_sdk_isotherm_config_param__& iso) {
    IsothermBand b;
    // Any mode other than 1 is taken as a grey band.
    b.temperature = iso.mode == 1;
    b.tempLow = iso.temp_low;
    b.tempHigh = iso.temp_high;
    b.greyLow = std::clamp(iso.grey_low, -1, 256);
    b.greyHigh = std::clamp(iso.grey_high, -1, 256);
    // A painted pixel gets 0 as its fourth byte; a pixel no band holds keeps the fourth byte of
    // the input.
    const std::uint8_t bytes[4] = {iso.blue, iso.green, iso.red, 0};
    std::memcpy(&b.colour, bytes, 4);
    return b;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::int64_t IsoImageAvx2(std::uint8_t* out, const std::uint8_t* in, const float* temp,
                                                          const std::uint8_t* grey, std::int64_t n,
                                                          const IsothermBand* bands, int count) {
    std::int64_t p = 0;
    // Whole groups of eight only: for n = 20 the loop stops at 16, and the caller finishes the
    // last four pixels one by one.
    for (; p + 8 <= n; p += 8) {
        __m256i colour = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * p));
        const __m256 t = _mm256_loadu_ps(temp + p);
        std::int64_t g8;
        std::memcpy(&g8, grey + p, 8);
        const __m256i g = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(g8));
        for (int b = 0; b < count; ++b) {
            const IsothermBand& band = bands[b];
            __m256i hit;
            if (band.temperature) {
                // Ordered comparisons are false for NaN, as in Holds, so a pixel without a valid
                // temperature is not painted by a temperature band.
                hit = _mm256_castps_si256(_mm256_and_ps(_mm256_cmp_ps(t, _mm256_set1_ps(band.tempLow), _CMP_GE_OQ),
                                                        _mm256_cmp_ps(t, _mm256_set1_ps(band.tempHigh), _CMP_LT_OQ)));
            } else {
                // Built from "greater than" alone: a pixel is in the band when neither low > g nor
                // g > high. With 100..200, g = 200 passes both tests and is painted, so both ends
                // are inclusive.
                hit = _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(band.greyLow), g),
                                                          _mm256_cmpgt_epi32(g, _mm256_set1_epi32(band.greyHigh))),
                                          _mm256_set1_epi32(-1));
            }
            // Each lane of hit is all ones or all zeros, so the bytewise blend takes or leaves a
            // pixel as a whole.
            colour = _mm256_blendv_epi8(colour, _mm256_set1_epi32(static_cast<int>(band.colour)), hit);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * p), colour);
    }
    return p;
}
#endif

} // namespace

__qv_camera_isp_sdk_error_code__ ISPVAR::GetIsoImage(std::uint8_t* bitmap, const std::uint8_t* paletted32,
                                                     const float* temp, const std::uint8_t* grey) const {
    if (!bitmap || !paletted32 || !temp || !grey)
        return INVALID_PARAM;
    const std::int64_t n = PixelCount();
    const std::uint8_t* inEnd = paletted32 + 4 * n;
    const std::uint8_t* outEnd = bitmap + 4 * n;
    // Equal pointers are fine for the wide pass, which reads each group before writing it. A
    // shifted overlap is not: with bitmap 16 bytes past paletted32, writing pixels 0 to 7 would
    // overwrite input pixels 8 to 11 before they are read.
    const bool partlyOverlapping = bitmap != paletted32 && bitmap < inEnd && paletted32 < outEnd;
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide && !partlyOverlapping) {
        // One pass: each pixel's colour, then each enabled isotherm in slot order painting over it.
        IsothermBand bands[kIsothermCount];
        int count = 0;
        for (const auto& iso : m_Isotherm)
            if (iso.enabled)
                bands[count++] = BandOf(iso);
        const std::int64_t done = IsoImageAvx2(bitmap, paletted32, temp, grey, n, bands, count);
        // The tail applies the same bands in the same order, so the picture does not change where
        // the wide pass stops.
        for (std::int64_t p = done; p < n; ++p) {
            std::uint32_t colour;
            std::memcpy(&colour, paletted32 + 4 * p, 4);
            for (int b = 0; b < count; ++b)
                if (bands[b].Holds(temp[p], grey[p]))
                    colour = bands[b].colour;
            std::memcpy(bitmap + 4 * p, &colour, 4);
        }
        return SUCCESS;
    }
#endif
    // memmove copes with the overlap that kept the wide pass out. From here on only the output is
    // painted, so the input is no longer needed.
    if (n > 0)
        std::memmove(bitmap, paletted32, static_cast<std::size_t>(4 * n));
    for (const auto& iso : m_Isotherm) {
        if (!iso.enabled)
            continue;
        const std::uint8_t colour[4] = {iso.blue, iso.green, iso.red, 0};
        if (iso.mode == 1) {
            const float lo = iso.temp_low;
            const float hi = iso.temp_high;
            for (std::int64_t p = 0; p < n; ++p)
                if (lo <= temp[p] && temp[p] < hi)
                    std::memcpy(&bitmap[4 * p], colour, 4);
        } else {
            const int lo = iso.grey_low;
            const int hi = iso.grey_high;
            for (std::int64_t p = 0; p < n; ++p)
                if (lo <= grey[p] && grey[p] <= hi)
                    std::memcpy(&bitmap[4 * p], colour, 4);
        }
    }
    return SUCCESS;
}
