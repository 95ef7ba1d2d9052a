// Coloured bitmap and isotherm overlay of the CPU engine.
#include "ISPVAR.h"
#include "IspDebug.h"

#include <cstring>

__qv_camera_isp_sdk_error_code__ ISPVAR::GetPalettedImage(std::uint8_t* bitmap, const std::uint8_t* grey)
{
    const int bpp = m_PaletteCfg.bits_per_pixel;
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
            m_Palette16[e] = static_cast<std::uint16_t>((b[0] >> 3) << 11 | (b[1] >> 2) << 5 | (b[2] >> 3));
        }
        for (std::int64_t p = 0; p < n; ++p) {
            const std::uint16_t v = m_Palette16[grey[p]];
            bitmap[2 * p] = static_cast<std::uint8_t>(v & 0xFF);
            bitmap[2 * p + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    } else if (bpp == 24) {
        for (std::int64_t p = 0; p < n; ++p)
            std::memcpy(&bitmap[3 * p], &pal[3 * grey[p]], 3);
    } else {
        for (int e = 0; e < 256; ++e) {
            const std::uint8_t* b = &pal[3 * e];
            m_Palette32[e] = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                             static_cast<std::uint32_t>(b[2]) << 16;
        }
        for (std::int64_t p = 0; p < n; ++p) {
            const std::uint32_t v = m_Palette32[grey[p]];
            std::uint8_t* px = &bitmap[4 * p];
            px[0] = static_cast<std::uint8_t>(v);
            px[1] = static_cast<std::uint8_t>(v >> 8);
            px[2] = static_cast<std::uint8_t>(v >> 16);
            px[3] = 0;
        }
    }
    return SUCCESS;
}

__qv_camera_isp_sdk_error_code__ ISPVAR::GetIsoImage(std::uint8_t* bitmap, const std::uint8_t* paletted32,
                                                     const float* temp, const std::uint8_t* grey) const
{
    if (!bitmap || !paletted32 || !temp || !grey)
        return INVALID_PARAM;
    const std::int64_t n = PixelCount();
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
