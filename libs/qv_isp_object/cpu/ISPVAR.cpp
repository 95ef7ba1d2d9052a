// Engine object: build at creation, settings and the palette bank.
#include "ISPVAR.h"

#include "IspDebug.h"
#include "PaletteResource.h"

#include <cmath>
#include <cstring>

// Builds one camera's engine object and keeps its settings. Initialize creates the buffers, fills
// the raw-to-temperature and radiance tables and sets m_nReady last. LoadPaletteBank fills the
// bank that SetPalette copies built-in palettes from, so it has to run first, or the chosen
// palette is all zeros. The setters check their arguments before they store anything, and the
// getters copy the stored state out. Destruction only logs a line here; the buffers free
// themselves.
ISPVAR::~ISPVAR() {
    try {
        ISP_LOG_MSG("Memory Release Finish", "ISPVAR::~ISPVAR");
    } catch (...) { // a line that cannot be written is lost; a destructor must not throw
    }
}

namespace {

// Gives every 16-bit raw value a temperature, so a lookup needs no bounds check. With raw
// 1000..5000 and 0..100 degrees the slope is 0.025 and raw 3000 gives 50; raw 999 gives -0.1 and
// raw 5001 gives 100.1, just outside the range.
void FillRangeTable(IspRangeTable& t, const __qv_camera_isp_dynamic_range__& r) {
    t.rawLow = r.raw_low;
    t.rawHigh = r.raw_high;
    t.rawSpan = static_cast<std::uint16_t>(r.raw_high - r.raw_low);
    t.tempLow = r.temp_low;
    t.tempHigh = r.temp_high;
    t.tempSpan = r.temp_high - r.temp_low;
    // A range of one raw value would divide by zero; it maps to its lowest temperature.
    t.slope = t.rawSpan == 0 ? 0.0f : t.tempSpan / static_cast<float>(t.rawSpan);
    for (int raw = 0; raw < ISPVAR::kRawValues; ++raw) {
        float v;
        if (raw < t.rawLow) {
            v = t.tempLow - 0.1f;
        } else if (raw > t.rawHigh) {
            v = t.tempHigh + 0.1f;
        } else {
            v = t.tempLow + static_cast<float>(raw - t.rawLow) * t.slope;
            // Rounding in the slope can carry the ends slightly past the limits; the clamp keeps
            // in-range values apart from the 0.1 degree steps outside.
            if (v < t.tempLow)
                v = t.tempLow;
            if (v > t.tempHigh)
                v = t.tempHigh;
        }
        t.table[raw] = v;
    }
}

} // namespace

// The index is checked before the shift, which would be undefined for a negative j.
const IspRangeTable* ISPVAR::Range(int j) const {
    if (j < 0 || j >= kRangeCount || (m_nRangeMask & (1u << j)) == 0)
        return nullptr;
    return &m_Range[j];
}

// A buffer that cannot be created ends the build with ISP_ERROR, before the tables are written and
// without setting m_nReady.
__qv_camera_isp_sdk_error_code__ ISPVAR::Initialize(const __qv_camera_isp_initial_configuration__& config) {
    auto step = [this](__qv_camera_isp_sdk_error_code__ result) {
        m_nLastResult = result;
        return result == SUCCESS;
    };

    m_InitCfg = config;
    m_ImageInfo = config.image;
    m_bMaskStale = true;
    const int w = m_ImageInfo.width;
    const int h = m_ImageInfo.height;

    // The && chain stops at the first failure, so later buffers are not attempted.
    bool made = m_Scratch16.Create(w, h) && m_Scratch8.Create(w, h) && m_ScratchF.Create(w, h);
    for (auto& b : m_RangeBuffer)
        made = made && b.Create(kRawValues, 1);
    for (auto& m : m_RoiMask)
        made = made && m.Create(w, h);
    made = made && m_Histogram.Create(kHistogramEntries, 1) && m_Cumulative.Create(kHistogramEntries, 1);
    made = made && m_CombinedMask.Create(w, h);
    made = made && m_Radiance.Create(kRadianceEntries, 1) && m_InverseRadiance.Create(kInverseRadianceEntries, 1);
    made = made && m_SumTable.Create(w, h) && m_BlurWeights.Create(w, h);
    if (!step(made ? SUCCESS : ISP_ERROR))
        return ISP_ERROR;
    // A maximum below the minimum marks an empty box.
    for (int i = 0; i < kRoiCount; ++i) {
        m_RoiBoxMin[i] = {0, 0};
        m_RoiBoxMax[i] = {-1, -1};
    }

    // Ranges whose mask bit is clear are not filled, and Range() returns null for them.
    for (int j = 0; j < kRangeCount; ++j) {
        if ((config.range_mask & (1 << j)) == 0)
            continue;
        FillRangeTable(m_Range[j], config.ranges[j]);
        std::memcpy(m_RangeBuffer[j].data, m_Range[j].table, sizeof m_Range[j].table);
    }
    m_nRangeMask = static_cast<std::uint16_t>(config.range_mask & 0xFFFF);

    float* a = m_Radiance.data;
    // Entry k belongs to -100 + k * 0.001 degrees: k = 125000 is 25 degrees, and the last entry is
    // 1499.999.
    for (int k = 0; k < kRadianceEntries; ++k) {
        const double t = k * 0.001 - 100.0;
        a[k] = static_cast<float>(1.0 / (std::exp(14.387752 / ((t + 273.15) * 0.009364 + 0.1784)) - 1.0));
    }
    float* b = m_InverseRadiance.data;
    const double r0 = static_cast<double>(0.00176f);
    // Table B solves the table A formula for the temperature, at steps of 0.00001 from r0. The
    // constants of both loops must change together, or a value taken through A and back through B
    // no longer returns to its temperature.
    for (int j = 0; j < kInverseRadianceEntries; ++j) {
        const double r = j * 0.00001 + r0;
        b[j] = static_cast<float>(14.387752 / (std::log(1.0 / r + 1.0) * 0.009364) - 19.05168731311405 - 273.15);
    }

    m_nReady = 1;
    step(SUCCESS);
    return SUCCESS;
}

// The exact size is required because the copy below reads at fixed offsets without further checks.
__qv_camera_isp_sdk_error_code__ ISPVAR::LoadPaletteBank() {
    std::size_t size = 0;
    const std::uint8_t* resource = ispcpu::PaletteResource(&size);
    if (!resource || size != ispcpu::kPaletteResourceSize)
        return READ_PALETTE_FILE_FAILURE;
    for (int slot = 0; slot < kPaletteCount; ++slot) {
        // The resource holds the palettes in the opposite order to the slots: slot 0 takes the
        // last one. Each palette is a plain table followed by its inverted one.
        const int palette = kPaletteCount - 1 - slot;
        for (int inverted = 0; inverted < 2; ++inverted) {
            const std::uint8_t* src = resource + static_cast<std::size_t>(inverted + 2 * palette) * kPaletteBytes;
            std::uint8_t* dst = m_PaletteBank[slot][inverted];
            // Swaps the first and third byte of each entry, giving the blue, green, red order of
            // m_CurPalette.
            for (int e = 0; e < 256; ++e) {
                dst[3 * e + 0] = src[3 * e + 2];
                dst[3 * e + 1] = src[3 * e + 1];
                dst[3 * e + 2] = src[3 * e + 0];
            }
        }
    }
    return SUCCESS;
}

__qv_camera_isp_sdk_error_code__ ISPVAR::GetInitCfg(__qv_camera_isp_initial_configuration__* out) const {
    if (!out)
        return INVALID_PARAM;
    *out = m_InitCfg;
    return SUCCESS;
}

__qv_camera_isp_sdk_error_code__ ISPVAR::GetIsotherm(__qv_camera_isp_sdk_isotherm_config_param__* out,
                                                     int index) const {
    if (index < 0 || index >= kIsothermCount || !out)
        return INVALID_PARAM;
    *out = m_Isotherm[index];
    return SUCCESS;
}

__qv_camera_isp_sdk_error_code__ ISPVAR::SetIsotherm(const __qv_camera_isp_sdk_isotherm_config_param__* in, int index) {
    if (index < 0 || index >= kIsothermCount || !in)
        return INVALID_PARAM;
    m_Isotherm[index] = *in;
    return SUCCESS;
}

__qv_camera_isp_sdk_error_code__ ISPVAR::GetPalette(__qv_camera_isp_sdk_palette_config_param__* out) const {
    if (!out)
        return INVALID_PARAM;
    *out = m_PaletteCfg;
    return SUCCESS;
}

// All checks come before the first write, so a refused configuration leaves both the settings and
// the current palette as they were.
__qv_camera_isp_sdk_error_code__ ISPVAR::SetPalette(const __qv_camera_isp_sdk_palette_config_param__* in) {
    if (!in)
        return INVALID_PARAM;
    if (in->bits_per_pixel != 16 && in->bits_per_pixel != 24 && in->bits_per_pixel != 32)
        return INVALID_BITS_PIXEL;
    if (in->palette_index < 0 || in->palette_index > QV_ISP_USER_PALETTE)
        return INVALID_PARAM;
    m_PaletteCfg = *in;
    // Only the value 1 inverts; any other value counts as not inverted.
    const bool inverted = in->inverted == 1;
    if (in->palette_index < kPaletteCount) {
        std::memcpy(m_CurPalette, m_PaletteBank[in->palette_index][inverted ? 1 : 0], kPaletteBytes);
    } else if (!inverted) {
        std::memcpy(m_CurPalette, in->user_palette, kPaletteBytes);
    } else {
        // Reverses the order of the entries but not the bytes inside them: entry 0 comes from user
        // entry 255, with its colour order kept.
        for (int e = 0; e < 256; ++e)
            std::memcpy(&m_CurPalette[3 * e], &in->user_palette[3 * (255 - e)], 3);
    }
    return SUCCESS;
}

// The caller's buffer must hold kPaletteBytes bytes.
__qv_camera_isp_sdk_error_code__ ISPVAR::GetPaletteBuf(std::uint8_t* out) const {
    if (!out)
        return INVALID_PARAM;
    std::memcpy(out, m_CurPalette, kPaletteBytes);
    return SUCCESS;
}
