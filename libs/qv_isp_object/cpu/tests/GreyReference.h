// The grey image of the plateau-equalising modes and its table, every step as the definition reads, one
// pixel at a time: the reference the engine's fast loops are checked against bit for bit.
#pragma once

#include "qv_isp_object/IspExports.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace greyref {

using Agc = __qv_camera_isp_sdk_agc_config_param__;

// Turns a frame of temperatures into grey levels and a table that gives a temperature for each
// level. Grey counts the masked pixels into bins, clips and spreads the counts, and maps every
// pixel, masked or not, through their running sum; if that sum is flat, Linear makes the picture
// instead. Mode 1 ends there, while other modes go on to a detail stage that averages along rows,
// then down columns. The mask needs one entry per temperature, and pixels lie row by row.
constexpr int kTableEntries = 257;

struct Picture {
    std::vector<std::uint8_t> grey;
    // One entry more than there are grey levels: entry 256 is the far end of the span.
    std::array<float, kTableEntries> table;
};

inline int TruncClamp(float f, int lo, int hi) {
    // Written as a negation so that NaN also gives lo. Both bounds are checked before the cast,
    // because casting a float outside int's range is undefined.
    if (!(f >= static_cast<float>(lo)))
        return lo;
    if (f >= static_cast<float>(hi))
        return hi;
    return static_cast<int>(f);
}

// Bin of a value: NaN and negatives to 0, at most 255.
inline int Level(float f) {
    f = f >= 0.0f ? f : 0.0f;
    f = f < 255.0f ? f : 255.0f;
    return static_cast<int>(f);
}

inline void Linear(Picture& out, const std::vector<float>& temp, float lo, float hi) {
    // An empty span would divide by zero below, so it becomes a step: above lo is white, the rest,
    // NaN included, black.
    if (hi == lo) {
        for (std::size_t p = 0; p < temp.size(); ++p)
            out.grey[p] = temp[p] > lo ? 255 : 0;
        out.table.fill(lo);
        return;
    }
    // The width is taken without sign, so 45..15 is treated as 45..75. For 20..30 the factor is
    // 25.6 and 22.5 becomes level 64.
    const float c = 256.0f / std::fabs(hi - lo);
    for (std::size_t p = 0; p < temp.size(); ++p)
        out.grey[p] = static_cast<std::uint8_t>(Level((temp[p] - lo) * c));
    const float step = 1.0f / c;
    for (int g = 0; g < kTableEntries; ++g)
        out.table[g] = static_cast<float>(g) * step + lo;
}

// Modes 1 and 2; mask holds ROI k's pixels.
inline Picture Grey(const std::vector<float>& temp, int w, int h, const std::vector<std::uint8_t>& mask,
                    const Agc& agc) {
    Picture out{std::vector<std::uint8_t>(temp.size()), {}};
    const float lo = agc.temp_low;
    const float hi = agc.temp_high;
    const float c = 256.0f / (hi - lo);
    std::int32_t bins[256] = {};
    std::int64_t below = 0;
    std::int64_t above = 0;
    for (std::size_t p = 0; p < temp.size(); ++p) {
        if (!mask[p])
            continue;
        const float v = temp[p];
        // NaN fails both tests and lands in bin 0. A value equal to hi scales to about 256 and is
        // held at bin 255. With an upside-down span every number counts as below or above, and
        // only NaN reaches a bin.
        if (v < lo)
            ++below;
        else if (v > hi)
            ++above;
        else
            ++bins[Level((v - lo) * c)];
    }
    std::int64_t excess = 0;
    for (std::int32_t& b : bins) {
        // A limit below zero also applies to empty bins: at -3 each adds 3 to the excess, so the
        // spread comes to at least 3 and the running sum never falls.
        if (b > agc.plateau_limit) {
            excess += b - agc.plateau_limit;
            b = agc.plateau_limit;
        }
    }
    // Each bin gets a 256th of the clipped and outside pixels, and the remainder is dropped: 600
    // pixels give 2 per bin, 200 give none.
    const auto spread = static_cast<std::int32_t>((above + excess + below) >> 8);
    std::int32_t cum[256];
    for (int i = 0; i < 256; ++i)
        cum[i] = (i ? cum[i - 1] : 0) + bins[i] + spread;

    // The sum is flat when no pixel is masked, or when all counts sit in bin 0 with nothing to
    // spread. Dividing by the difference would then fail.
    if (cum[255] == cum[0]) {
        Linear(out, temp, lo, hi);
    } else {
        const float d = 256.0f / static_cast<float>(cum[255] - cum[0]);
        for (std::size_t p = 0; p < temp.size(); ++p) {
            const int b = Level((temp[p] - lo) * c);
            out.grey[p] = static_cast<std::uint8_t>(TruncClamp(static_cast<float>(cum[b] - cum[0]) * d, 0, 255));
        }
        bool hit[kTableEntries] = {};
        out.table.fill(hi);
        out.table[0] = lo;
        for (int i = 0; i < 256; ++i) {
            const int g = TruncClamp(static_cast<float>(cum[i] - cum[0]) * d, 0, 256);
            // Several bins can share a level; on a rising span the minimum keeps the start of the
            // lowest. For 15..45, bin 64 starts at 22.5.
            out.table[g] = std::min(out.table[g], static_cast<float>(i) / c + lo);
            hit[g] = true;
        }
        // The last bin usually maps to 256 and pulls this entry down to its own start, so hi is
        // put back. Marking both ends as hit gives every gap a neighbour on each side.
        out.table[256] = hi;
        hit[0] = hit[256] = true;
        for (int g = 1; g < 256;) {
            if (hit[g]) {
                ++g;
                continue;
            }
            int g2 = g;
            while (g2 + 1 < 256 && !hit[g2 + 1])
                ++g2;
            const float pv = out.table[g - 1];
            const float qv = out.table[g2 + 1];
            // With 20 at entry 0 and 28 at entry 4, the gap 1..3 has 4 parts and is filled with
            // 22, 24 and 26.
            const int parts = g2 - g + 2;
            for (int m = 0; m <= g2 - g; ++m)
                out.table[g + m] = pv + static_cast<float>(m + 1) * (qv - pv) / static_cast<float>(parts);
            g = g2 + 1;
        }
    }
    if (agc.mode == 1)
        return out;

    // The sign is kept: an upside-down span gives a negative threshold that no difference meets,
    // so every pixel ends up 255.
    const float th = (hi - lo) * 0.15f;
    const float gain = agc.detail_gain;
    std::vector<float> hp(temp.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* row = temp.data() + static_cast<std::size_t>(y) * w;
            float sum = 0.0f;
            int count = 0;
            for (int xx = std::max(0, x - 3); xx <= std::min(w - 1, x + 3); ++xx) {
                if (std::fabs(row[xx] - row[x]) <= th) {
                    sum += row[xx];
                    ++count;
                }
            }
            // NaN marks a pixel without neighbours in reach. It fails the threshold test in the
            // column pass and so drops out there.
            hp[static_cast<std::size_t>(y) * w + x] = count ? sum / static_cast<float>(count) : std::nanf("");
        }
    std::vector<std::uint8_t> detail(temp.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t p = static_cast<std::size_t>(y) * w + x;
            float sum = 0.0f;
            int count = 0;
            for (int yy = std::max(0, y - 3); yy <= std::min(h - 1, y + 3); ++yy) {
                const float dv = hp[static_cast<std::size_t>(yy) * w + x] - temp[p];
                if (std::fabs(dv) <= th) {
                    sum += dv;
                    ++count;
                }
            }
            if (count == 0) {
                detail[p] = 255;
                continue;
            }
            // A pixel hotter than its surroundings has a negative mean difference and gets
            // brighter: level 128, mean -2 and gain 1.5 give 131.
            float g = static_cast<float>(out.grey[p]) - sum / static_cast<float>(count) * gain;
            if (g > 255.0f)
                g = 255.0f;
            detail[p] = g > 0.0f ? static_cast<std::uint8_t>(g) : 0;
        }
    out.grey = std::move(detail);
    return out;
}

} // namespace greyref
