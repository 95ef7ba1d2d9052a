// Grey image of the CPU engine: linear, plateau-equalised and detail-enhanced automatic gain.
#include "ISPVAR.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// TruncClamp(f, 0, 255) without branches, so that loops over it run in lanes.
inline int ClampedLevel(float f)
{
    f = f >= 0.0f ? f : 0.0f; // NaN and negatives to 0
    f = f < 255.0f ? f : 255.0f;
    return static_cast<int>(f);
}

// ClampedLevel((v - lo) x c) of n values, sixteen at a time where lanes are at hand.
void LevelsOf(const float* v, std::int64_t n, float lo, float c, std::uint8_t* out)
{
    std::int64_t i = 0;
#if defined(__SSE2__)
    const __m128 vlo = _mm_set1_ps(lo);
    const __m128 vc = _mm_set1_ps(c);
    const __m128 top = _mm_set1_ps(255.0f);
    const __m128 zero = _mm_setzero_ps();
    auto four = [&](const float* p) {
        __m128 f = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(p), vlo), vc);
        f = _mm_and_ps(f, _mm_cmpge_ps(f, zero)); // NaN and negatives to 0
        return _mm_cvttps_epi32(_mm_min_ps(f, top));
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_packs_epi32(four(v + i), four(v + i + 4));
        const __m128i b = _mm_packs_epi32(four(v + i + 8), four(v + i + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(ClampedLevel((v[i] - lo) * c));
}

#if defined(__x86_64__)
// Grey levels of the equalised image eight pixels at a time: each pixel's bin, then its level from the
// table; returns how many pixels it did.
__attribute__((target("avx2"))) std::int64_t EqualisedLevelsAvx2(const float* v, std::int64_t n, float lo, float c,
                                                                 const std::int32_t* levelOfBin, std::uint8_t* out)
{
    const __m256 vlo = _mm256_set1_ps(lo);
    const __m256 vc = _mm256_set1_ps(c);
    const __m256 top = _mm256_set1_ps(255.0f);
    const __m256 zero = _mm256_setzero_ps();
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 f = _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(v + i), vlo), vc);
        f = _mm256_and_ps(f, _mm256_cmp_ps(f, zero, _CMP_GE_OQ)); // NaN and negatives to 0
        const __m256i bin = _mm256_cvttps_epi32(_mm256_min_ps(f, top));
        const __m256i level = _mm256_i32gather_epi32(levelOfBin, bin, 4);
        const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(level), _mm256_extracti128_si256(level, 1));
        const std::int64_t packed = _mm_cvtsi128_si64(_mm_packus_epi16(words, words));
        std::memcpy(out + i, &packed, 8);
    }
    return i;
}

// One pass of the detail filter's horizontal mean over pixels x0..x0 + 7 of a row, all of whose
// neighbours x - 3..x + 3 lie inside the row.
__attribute__((target("avx2"))) inline void HorizontalMean8(const float* row, int x0, float th, float* out)
{
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 vth = _mm256_set1_ps(th);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 centre = _mm256_loadu_ps(row + x0);
    __m256 sum = _mm256_setzero_ps();
    __m256 count = _mm256_setzero_ps();
    for (int k = -3; k <= 3; ++k) {
        const __m256 v = _mm256_loadu_ps(row + x0 + k);
        const __m256 take = _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(v, centre), absMask), vth, _CMP_LE_OQ);
        // A skipped neighbour adds +0, which changes no sum (a sum from +0 is never -0).
        sum = _mm256_add_ps(sum, _mm256_and_ps(v, take));
        count = _mm256_add_ps(count, _mm256_and_ps(one, take));
    }
    const __m256 none = _mm256_cmp_ps(count, _mm256_setzero_ps(), _CMP_EQ_OQ);
    _mm256_storeu_ps(out + x0, _mm256_blendv_ps(_mm256_div_ps(sum, count), _mm256_set1_ps(std::nanf("")), none));
}

// The vertical pass and the output grey of pixels x0..x0 + 7 of row y (rows y0..y1 around it).
__attribute__((target("avx2"))) inline void DetailGrey8(const float* hp, const float* temp, const std::uint8_t* grey,
                                                        std::uint8_t* out, std::int64_t w, std::int64_t p,
                                                        int y0, int y1, int y, float th, float gain)
{
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 vth = _mm256_set1_ps(th);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 centre = _mm256_loadu_ps(temp + p);
    __m256 sum = _mm256_setzero_ps();
    __m256 count = _mm256_setzero_ps();
    for (int yy = y0; yy <= y1; ++yy) {
        const __m256 dv = _mm256_sub_ps(_mm256_loadu_ps(hp + p + (yy - y) * w), centre);
        const __m256 take = _mm256_cmp_ps(_mm256_and_ps(dv, absMask), vth, _CMP_LE_OQ);
        sum = _mm256_add_ps(sum, _mm256_and_ps(dv, take));
        count = _mm256_add_ps(count, _mm256_and_ps(one, take));
    }
    std::int64_t g8;
    std::memcpy(&g8, grey + p, 8);
    const __m256 g0 = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(g8)));
    __m256 g = _mm256_sub_ps(g0, _mm256_mul_ps(_mm256_div_ps(sum, count), _mm256_set1_ps(gain)));
    const __m256 c255 = _mm256_set1_ps(255.0f);
    g = _mm256_blendv_ps(g, c255, _mm256_cmp_ps(g, c255, _CMP_GT_OQ));
    g = _mm256_and_ps(g, _mm256_cmp_ps(g, _mm256_setzero_ps(), _CMP_GT_OQ)); // NaN and <= 0 to 0
    g = _mm256_blendv_ps(g, c255, _mm256_cmp_ps(count, _mm256_setzero_ps(), _CMP_EQ_OQ));
    const __m256i gi = _mm256_cvttps_epi32(g);
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(gi), _mm256_extracti128_si256(gi, 1));
    const __m128i bytes = _mm_packus_epi16(words, words);
    const std::int64_t packed = _mm_cvtsi128_si64(bytes);
    std::memcpy(out + p, &packed, 8);
}
#endif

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
    LevelsOf(temp, n, lo, c, grey);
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
    std::int32_t* bins = m_Histogram.data;
    std::int32_t* cum = m_Cumulative.data;
    std::fill(bins, bins + 256, 0);
    // The mask's runs hold exactly its pixels; counting does not depend on their order. Each value gets
    // a code (its bin, 256 below the span, 257 above), counted in four copies so that equal neighbours
    // do not wait on each other.
    const int w = Width();
    constexpr int kCodes = 258;
    constexpr int kChunk = 256;
    std::int32_t counts[4][kCodes] = {};
    std::uint8_t level[kChunk];
    std::uint16_t code[kChunk];
    for (const ispcpu::RoiSpan& span : m_Analysis.spans[k]) {
        const float* row = temp + static_cast<std::int64_t>(span.y) * w;
        for (int x0 = span.x0; x0 <= span.x1; x0 += kChunk) {
            const int m = std::min(kChunk, span.x1 - x0 + 1);
            const float* v = row + x0;
            LevelsOf(v, m, lo, c, level);
            for (int i = 0; i < m; ++i) {
                std::uint16_t k2 = v[i] > hi ? 257 : level[i];
                code[i] = v[i] < lo ? 256 : k2;
            }
            int i = 0;
            for (; i + 4 <= m; i += 4) {
                ++counts[0][code[i]];
                ++counts[1][code[i + 1]];
                ++counts[2][code[i + 2]];
                ++counts[3][code[i + 3]];
            }
            for (; i < m; ++i)
                ++counts[0][code[i]];
        }
    }
    for (int b = 0; b < 256; ++b)
        bins[b] = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
    const std::int64_t below = std::int64_t{counts[0][256]} + counts[1][256] + counts[2][256] + counts[3][256];
    const std::int64_t above = std::int64_t{counts[0][257]} + counts[1][257] + counts[2][257] + counts[3][257];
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
        // Grey level of each bin, then each pixel's bin in lanes and its level from the table.
        std::uint8_t levelOfBin[256];
        std::int32_t levelOfBin32[256];
        for (int b = 0; b < 256; ++b) {
            levelOfBin32[b] = TruncClamp(static_cast<float>(cum[b] - c0) * d, 0, 255);
            levelOfBin[b] = static_cast<std::uint8_t>(levelOfBin32[b]);
        }
        std::int64_t done = 0;
#if defined(__x86_64__)
        if (__builtin_cpu_supports("avx2"))
            done = EqualisedLevelsAvx2(temp, n, lo, c, levelOfBin32, grey);
#endif
        LevelsOf(temp + done, n - done, lo, c, grey + done);
        for (std::int64_t p = done; p < n; ++p)
            grey[p] = levelOfBin[grey[p]];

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
    const int h = Height();
    const float th = (hi - lo) * 0.15f;
    const float gain = agc->detail_gain;
    float* hp = m_ScratchF.data;
    std::uint8_t* out = m_Scratch8.data;
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2");
#else
    constexpr bool wide = false;
#endif
    auto horizontal = [&](const float* row, float* hrow, int x) {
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
    };
    for (int y = 0; y < h; ++y) {
        const float* row = temp + static_cast<std::int64_t>(y) * w;
        float* hrow = hp + static_cast<std::int64_t>(y) * w;
        int x = 0;
#if defined(__x86_64__)
        if (wide && w >= 14) {
            for (; x < 3; ++x)
                horizontal(row, hrow, x);
            for (; x + 7 <= w - 4; x += 8)
                HorizontalMean8(row, x, th, hrow);
        }
#endif
        for (; x < w; ++x)
            horizontal(row, hrow, x);
    }
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(0, y - 3);
        const int y1 = std::min(h - 1, y + 3);
        int x = 0;
#if defined(__x86_64__)
        if (wide)
            for (; x + 8 <= w; x += 8)
                DetailGrey8(hp, temp, grey, out, w, static_cast<std::int64_t>(y) * w + x, y0, y1, y, th, gain);
#endif
        for (; x < w; ++x) {
            const std::int64_t p = static_cast<std::int64_t>(y) * w + x;
            const float centre = temp[p];
            float sum = 0.0f;
            int count = 0;
            for (int yy = y0; yy <= y1; ++yy) {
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
