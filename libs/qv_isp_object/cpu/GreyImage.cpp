// Grey image of the CPU engine: linear, plateau-equalised and detail-enhanced automatic gain.
#include "GreyLanes.h"
#include "ISPVAR.h"
#include "StatsLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kGreyTableEntries = 257;

// Truncates toward zero, then clamps to lo..hi; NaN lands on lo.
inline int TruncClamp(float f, int lo, int hi) {
    if (!(f >= static_cast<float>(lo)))
        return lo;
    if (f >= static_cast<float>(hi))
        return hi;
    return static_cast<int>(f);
}

void LinearGrey(std::uint8_t* grey, float* table, const float* temp, std::int64_t n, float lo, float hi) {
    if (hi == lo) {
        // No span: a step at lo, which is where narrower and narrower spans lead.
        for (std::int64_t p = 0; p < n; ++p)
            grey[p] = temp[p] > lo ? 255 : 0;
        for (int g = 0; g < kGreyTableEntries; ++g)
            table[g] = lo;
        return;
    }
    const float c = 256.0f / std::fabs(hi - lo);
    ispcpu::LevelsOf(temp, n, lo, c, grey);
    const float step = 1.0f / c;
    for (int g = 0; g < kGreyTableEntries; ++g)
        table[g] = static_cast<float>(g) * step + lo;
}

} // namespace

__qv_camera_isp_sdk_error_code__ ISPVAR::GetGreyImage(std::uint8_t* grey, float* greyTable, const float* temp,
                                                      const __qv_camera_isp_sdk_agc_config_param__* agc) {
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
    std::int32_t* bins = m_Histogram.data;
    std::int32_t* cum = m_Cumulative.data;
    // The mask's runs hold exactly its pixels; counting does not depend on their order. When they cover
    // the whole frame (the usual case), the bins found while counting serve the picture too.
    const bool wide = ispcpu::UseWideLanes();
    std::int64_t masked = 0;
    for (const ispcpu::RoiSpan& span : m_Analysis.spans[k])
        masked += span.x1 - span.x0 + 1;
    std::uint8_t* binImage = masked == n ? m_Scratch8.data : nullptr;
    ispcpu::PlateauCounts counts;
    ispcpu::CountPlateauBins(temp, Width(), m_Analysis.spans[k], lo, hi, c, wide, &counts, binImage);
    std::copy(counts.bins, counts.bins + 256, bins);
    const std::int64_t below = counts.below;
    const std::int64_t above = counts.above;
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
        // Grey level of each bin, then each pixel's bin and its level from the table.
        std::uint8_t levelOfBin[256];
        for (int b = 0; b < 256; ++b)
            levelOfBin[b] = static_cast<std::uint8_t>(TruncClamp(static_cast<float>(cum[b] - c0) * d, 0, 255));
        if (binImage)
            ispcpu::LevelsOfBins(binImage, n, levelOfBin, wide, grey);
        else
            ispcpu::EqualisedLevels(temp, n, lo, c, levelOfBin, wide, grey);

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

    // Detail enhancement: subtract an edge-preserving local detail from the equalised image, in place.
    std::vector<float>& scratch = m_Analysis.detailRows;
    const std::size_t need = ispcpu::DetailScratchFloats(Width());
    if (scratch.size() < need)
        scratch.resize(need); // once per object: a frame allocates nothing
    ispcpu::DetailEnhance(temp, Width(), Height(), (hi - lo) * 0.15f, agc->detail_gain, wide, scratch.data(), grey);
    return SUCCESS;
}
