// Grey image of the CPU engine: linear, plateau-equalised and detail-enhanced automatic gain.
#include "ISPVAR.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kGreyTableEntries = 257;

// Truncates toward zero, then clamps to lo..hi; NaN lands on lo.
inline int TruncClamp(float f, int lo, int hi)
{
    if (!(f >= static_cast<float>(lo)))
        return lo;
    if (f >= static_cast<float>(hi))
        return hi;
    return static_cast<int>(f);
}

void LinearGrey(std::uint8_t* grey, float* table, const float* temp, std::int64_t n, float lo, float hi)
{
    if (hi == lo) {
        // No span: a step at lo, which is where narrower and narrower spans lead.
        for (std::int64_t p = 0; p < n; ++p)
            grey[p] = temp[p] > lo ? 255 : 0;
        for (int g = 0; g < kGreyTableEntries; ++g)
            table[g] = lo;
        return;
    }
    const float c = 256.0f / std::fabs(hi - lo);
    for (std::int64_t p = 0; p < n; ++p)
        grey[p] = static_cast<std::uint8_t>(TruncClamp((temp[p] - lo) * c, 0, 255));
    const float step = 1.0f / c;
    for (int g = 0; g < kGreyTableEntries; ++g)
        table[g] = static_cast<float>(g) * step + lo;
}

} // namespace

__qv_camera_isp_sdk_error_code__ ISPVAR::GetGreyImage(std::uint8_t* grey, float* greyTable, const float* temp,
                                                      const __qv_camera_isp_sdk_agc_config_param__* agc)
{
    if (!grey || !greyTable || !temp || !agc)
        return INVALID_PARAM;
    const int mode = agc->mode;
    if (mode < 0 || mode > 2)
        return NONE;
    const std::int64_t n = PixelCount();
    const float lo = agc->temp_low;
    const float hi = agc->temp_high;
    if (mode == 0) {
        LinearGrey(grey, greyTable, temp, n, lo, hi);
        return SUCCESS;
    }
    const int k = agc->roi_index;
    if (k < 0 || k >= kRoiCount)
        return INVALID_PARAM;

    // Plateau equalisation over the pixels of ROI k's mask.
    const float c = 256.0f / (hi - lo);
    auto binOf = [c, lo](float v) { return TruncClamp((v - lo) * c, 0, 255); };
    std::int32_t* bins = m_Histogram.data;
    std::int32_t* cum = m_Cumulative.data;
    std::fill(bins, bins + 256, 0);
    const std::uint8_t* mask = m_RoiMask[k].data;
    std::int64_t below = 0;
    std::int64_t above = 0;
    for (std::int64_t p = 0; p < n; ++p) {
        if (!mask[p])
            continue;
        const float v = temp[p];
        if (v < lo)
            ++below;
        else if (v > hi)
            ++above;
        else
            ++bins[binOf(v)];
    }
    const std::int32_t limit = agc->plateau_limit;
    std::int64_t excess = 0;
    for (int i = 0; i < 256; ++i) {
        if (bins[i] > limit) {
            excess += bins[i] - limit;
            bins[i] = limit;
        }
    }
    const std::int32_t spread = static_cast<std::int32_t>((above + excess + below) >> 8);
    for (int i = 0; i < 256; ++i)
        bins[i] += spread;
    cum[0] = bins[0];
    for (int i = 1; i < 256; ++i)
        cum[i] = cum[i - 1] + bins[i];

    if (cum[255] == cum[0]) {
        // Nothing to equalise (no masked pixel above the first bin): show the span linearly rather than
        // divide by zero.
        LinearGrey(grey, greyTable, temp, n, lo, hi);
    } else {
        const float d = 256.0f / static_cast<float>(cum[255] - cum[0]);
        const std::int32_t c0 = cum[0];
        for (std::int64_t p = 0; p < n; ++p)
            grey[p] = static_cast<std::uint8_t>(TruncClamp(static_cast<float>(cum[binOf(temp[p])] - c0) * d, 0, 255));

        float* table = greyTable;
        bool hit[kGreyTableEntries] = {};
        std::fill(table, table + kGreyTableEntries, hi);
        table[0] = lo;
        for (int i = 0; i < 256; ++i) {
            const int g = TruncClamp(static_cast<float>(cum[i] - c0) * d, 0, 256);
            table[g] = std::min(table[g], static_cast<float>(i) / c + lo);
            hit[g] = true;
        }
        table[256] = hi;
        hit[0] = hit[256] = true;
        for (int g = 1; g < 256;) {
            if (hit[g]) {
                ++g;
                continue;
            }
            const int g1 = g;
            int g2 = g;
            while (g2 + 1 < 256 && !hit[g2 + 1])
                ++g2;
            const float pv = table[g1 - 1];
            const float qv = table[g2 + 1];
            const int parts = g2 - g1 + 2;
            for (int m = 0; m <= g2 - g1; ++m)
                table[g1 + m] = pv + static_cast<float>(m + 1) * (qv - pv) / static_cast<float>(parts);
            g = g2 + 1;
        }
    }
    if (mode == 1)
        return SUCCESS;

    // Detail enhancement: subtract an edge-preserving local detail from the equalised image.
    const int w = Width();
    const int h = Height();
    const float th = (hi - lo) * 0.15f;
    const float gain = agc->detail_gain;
    float* hp = m_ScratchF.data;
    std::uint8_t* out = m_Scratch8.data;
    for (int y = 0; y < h; ++y) {
        const float* row = temp + static_cast<std::int64_t>(y) * w;
        float* hrow = hp + static_cast<std::int64_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const float centre = row[x];
            float sum = 0.0f;
            int count = 0;
            for (int xx = std::max(0, x - 3); xx <= std::min(w - 1, x + 3); ++xx) {
                if (std::fabs(row[xx] - centre) <= th) {
                    sum += row[xx];
                    ++count;
                }
            }
            hrow[x] = count ? sum / static_cast<float>(count) : std::nanf("");
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::int64_t p = static_cast<std::int64_t>(y) * w + x;
            const float centre = temp[p];
            float sum = 0.0f;
            int count = 0;
            for (int yy = std::max(0, y - 3); yy <= std::min(h - 1, y + 3); ++yy) {
                const float dv = hp[static_cast<std::int64_t>(yy) * w + x] - centre;
                if (std::fabs(dv) <= th) {
                    sum += dv;
                    ++count;
                }
            }
            if (count == 0) {
                out[p] = 255;
                continue;
            }
            float g = static_cast<float>(grey[p]) - sum / static_cast<float>(count) * gain;
            if (g > 255.0f)
                g = 255.0f;
            out[p] = g > 0.0f ? static_cast<std::uint8_t>(g) : 0;
        }
    }
    return m_Scratch8.GetData(grey, __LINE__);
}
