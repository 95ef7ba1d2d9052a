// Per-pixel loops of the equalised and detail-enhanced grey images.
//
// The lanes compute exactly what the one-pixel loops compute: the same float operations in the same
// order. A neighbour a pixel skips adds +0, which changes no sum, since a sum started from +0 is never -0.
#include "GreyLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define QV_GREY_AVX2 1
#endif

namespace ispcpu {

namespace {

constexpr int kBelowCode = 256;
constexpr int kAboveCode = 257;
constexpr int kCodes = 258;
// The detail filter's reach: three pixels either side, so seven rows of the horizontal pass are live.
constexpr int kReach = 3;
constexpr int kLiveRows = 2 * kReach + 1;

// Bin of a scaled value: NaN and negatives to 0, at most 255.
inline int Level(float f) {
    f = f >= 0.0f ? f : 0.0f;
    f = f < 255.0f ? f : 255.0f;
    return static_cast<int>(f);
}

inline int CodeOf(float v, float lo, float hi, float c) {
    if (v < lo)
        return kBelowCode;
    if (v > hi)
        return kAboveCode;
    return Level((v - lo) * c);
}

// Horizontal pass of one pixel: the mean of the row's neighbours within th of the centre.
inline float HorizontalMean(const float* row, int w, int x, float th) {
    const float centre = row[x];
    float sum = 0.0f;
    int count = 0;
    for (int xx = std::max(0, x - kReach); xx <= std::min(w - 1, x + kReach); ++xx) {
        if (std::fabs(row[xx] - centre) <= th) {
            sum += row[xx];
            ++count;
        }
    }
    return count ? sum / static_cast<float>(count) : std::nanf("");
}

// Vertical pass and output grey of one pixel over the horizontal-pass rows around it.
inline std::uint8_t DetailLevel(const float* const* rows, int nrows, int x, float centre, std::uint8_t base, float th,
                                float gain) {
    float sum = 0.0f;
    int count = 0;
    for (int i = 0; i < nrows; ++i) {
        const float dv = rows[i][x] - centre;
        if (std::fabs(dv) <= th) {
            sum += dv;
            ++count;
        }
    }
    if (count == 0)
        return 255;
    float g = static_cast<float>(base) - sum / static_cast<float>(count) * gain;
    if (g > 255.0f)
        g = 255.0f;
    return g > 0.0f ? static_cast<std::uint8_t>(g) : 0;
}

} // namespace

// Bins of n values into out, sixteen at a time in SSE2 lanes.
void LevelsOf(const float* v, std::int64_t n, float lo, float c, std::uint8_t* out) {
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
        out[i] = static_cast<std::uint8_t>(Level((v[i] - lo) * c));
}

namespace {

void HorizontalRow(const float* row, int w, float th, float* out) {
    for (int x = 0; x < w; ++x)
        out[x] = HorizontalMean(row, w, x, th);
}

void VerticalRow(const float* const* rows, int nrows, const float* temp, int w, float th, float gain,
                 std::uint8_t* grey) {
    for (int x = 0; x < w; ++x)
        grey[x] = DetailLevel(rows, nrows, x, temp[x], grey[x], th, gain);
}

#if defined(QV_GREY_AVX2)

// Bin of eight values, NaN and negatives to 0, at most 255.
__attribute__((target("avx2"))) inline __m256i Bins8(__m256 v, __m256 lo, __m256 c) {
    __m256 f = _mm256_mul_ps(_mm256_sub_ps(v, lo), c);
    f = _mm256_and_ps(f, _mm256_cmp_ps(f, _mm256_setzero_ps(), _CMP_GE_OQ));
    return _mm256_cvttps_epi32(_mm256_min_ps(f, _mm256_set1_ps(255.0f)));
}

// Codes of eight values of the given bins: the bin, or below or above the span.
__attribute__((target("avx2"))) inline __m256i Codes8(__m256 x, __m256i bin, __m256 lo, __m256 hi) {
    const __m256i k =
        _mm256_blendv_epi8(bin, _mm256_set1_epi32(kAboveCode), _mm256_castps_si256(_mm256_cmp_ps(x, hi, _CMP_GT_OQ)));
    return _mm256_blendv_epi8(k, _mm256_set1_epi32(kBelowCode), _mm256_castps_si256(_mm256_cmp_ps(x, lo, _CMP_LT_OQ)));
}

// Codes of n values, and their bins as bytes when asked.
__attribute__((target("avx2"))) void CodesAvx2(const float* v, int n, float lo, float hi, float c, std::uint16_t* code,
                                               std::uint8_t* bins) {
    const __m256 vlo = _mm256_set1_ps(lo);
    const __m256 vhi = _mm256_set1_ps(hi);
    const __m256 vc = _mm256_set1_ps(c);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256 x0 = _mm256_loadu_ps(v + i);
        const __m256 x1 = _mm256_loadu_ps(v + i + 8);
        const __m256i b0 = Bins8(x0, vlo, vc);
        const __m256i b1 = Bins8(x1, vlo, vc);
        // packus interleaves by 128-bit lane; the permute puts the sixteen words back in order.
        const __m256i words =
            _mm256_permute4x64_epi64(_mm256_packus_epi32(Codes8(x0, b0, vlo, vhi), Codes8(x1, b1, vlo, vhi)), 0xd8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(code + i), words);
        if (bins) {
            const __m256i binWords = _mm256_permute4x64_epi64(_mm256_packus_epi32(b0, b1), 0xd8);
            const __m128i bytes =
                _mm_packus_epi16(_mm256_castsi256_si128(binWords), _mm256_extracti128_si256(binWords, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bins + i), bytes);
        }
    }
    for (; i < n; ++i) {
        code[i] = static_cast<std::uint16_t>(CodeOf(v[i], lo, hi, c));
        if (bins)
            bins[i] = static_cast<std::uint8_t>(Level((v[i] - lo) * c));
    }
}

// Eight grey levels as the low bytes of eight 32-bit lanes, packed into 8 bytes.
__attribute__((target("avx2"))) inline std::int64_t PackLevels8(__m256i level) {
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(level), _mm256_extracti128_si256(level, 1));
    return _mm_cvtsi128_si64(_mm_packus_epi16(words, words));
}

// 256-entry byte table lookup of 32 indices: sixteen 16-entry lookups, and bits 4 to 7 of each index
// pick among them, depth first so that few partial results are live at a time. blendv looks at the top
// bit of each byte; the index shifted left by 3, 2 or 1 (in 16-bit lanes) brings bit 4, 5 or 6 there.
template <int kLevel>
__attribute__((target("avx2"))) inline __m256i LookupTree(const __m256i* tables, __m256i low, __m256i index) {
    if constexpr (kLevel == 0) {
        return _mm256_shuffle_epi8(*tables, low);
    } else {
        const __m256i a = LookupTree<kLevel - 1>(tables, low, index);
        const __m256i b = LookupTree<kLevel - 1>(tables + (1 << (kLevel - 1)), low, index);
        return _mm256_blendv_epi8(a, b, kLevel == 4 ? index : _mm256_slli_epi16(index, 4 - kLevel));
    }
}

__attribute__((target("avx2"))) inline __m256i Lookup32(const __m256i* tables, __m256i index) {
    return LookupTree<4>(tables, _mm256_and_si256(index, _mm256_set1_epi8(0x0f)), index);
}

// The level table as sixteen rows of sixteen bytes, each row in both halves of a register.
__attribute__((target("avx2"))) inline void LoadTables(const std::uint8_t* levelOfBin, __m256i* tables) {
    for (int t = 0; t < 16; ++t)
        tables[t] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levelOfBin + 16 * t)));
}

__attribute__((target("avx2"))) void EqualisedLevelsAvx2(const float* v, std::int64_t n, float lo, float c,
                                                         const std::uint8_t* levelOfBin, std::uint8_t* out) {
    __m256i tables[16];
    LoadTables(levelOfBin, tables);
    const __m256 vlo = _mm256_set1_ps(lo);
    const __m256 vc = _mm256_set1_ps(c);
    // packus interleaves the four vectors by 128-bit lane; this puts their bytes back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::int64_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i b0 = Bins8(_mm256_loadu_ps(v + i), vlo, vc);
        const __m256i b1 = Bins8(_mm256_loadu_ps(v + i + 8), vlo, vc);
        const __m256i b2 = Bins8(_mm256_loadu_ps(v + i + 16), vlo, vc);
        const __m256i b3 = Bins8(_mm256_loadu_ps(v + i + 24), vlo, vc);
        const __m256i index = _mm256_packus_epi16(_mm256_packus_epi32(b0, b1), _mm256_packus_epi32(b2, b3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permutevar8x32_epi32(Lookup32(tables, index), order));
    }
    for (; i < n; ++i)
        out[i] = levelOfBin[Level((v[i] - lo) * c)];
}

__attribute__((target("avx2"))) void LevelsOfBinsAvx2(const std::uint8_t* bins, std::int64_t n,
                                                      const std::uint8_t* levelOfBin, std::uint8_t* out) {
    __m256i tables[16];
    LoadTables(levelOfBin, tables);
    std::int64_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bins + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Lookup32(tables, index));
    }
    for (; i < n; ++i)
        out[i] = levelOfBin[bins[i]];
}

// The horizontal pass of one row, eight pixels at a time where all their neighbours lie in the row.
__attribute__((target("avx2"))) void HorizontalRowAvx2(const float* row, int w, float th, float* out) {
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 vth = _mm256_set1_ps(th);
    const __m256 nan = _mm256_set1_ps(std::nanf(""));
    const __m256 zero = _mm256_setzero_ps();
    int x = 0;
    for (; x < std::min(kReach, w); ++x)
        out[x] = HorizontalMean(row, w, x, th);
    for (; x + 8 + kReach <= w; x += 8) {
        const __m256 c = _mm256_loadu_ps(row + x);
        __m256 sum = zero;
        __m256i count = _mm256_setzero_si256();
        for (int k = -kReach; k <= kReach; ++k) {
            const __m256 v = _mm256_loadu_ps(row + x + k);
            const __m256 take = _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(v, c), absMask), vth, _CMP_LE_OQ);
            sum = _mm256_add_ps(sum, _mm256_and_ps(v, take));
            count = _mm256_sub_epi32(count, _mm256_castps_si256(take));
        }
        const __m256 n = _mm256_cvtepi32_ps(count);
        _mm256_storeu_ps(out + x, _mm256_blendv_ps(_mm256_div_ps(sum, n), nan, _mm256_cmp_ps(n, zero, _CMP_EQ_OQ)));
    }
    for (; x < w; ++x)
        out[x] = HorizontalMean(row, w, x, th);
}

// Vertical pass and output grey of the eight pixels at x, as 32-bit lanes.
template <int kRows>
__attribute__((target("avx2"))) inline __m256i DetailLevels8(const float* const* rows, int taps, const float* temp,
                                                             const std::uint8_t* grey, int x, __m256 th, __m256 gain) {
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 zero = _mm256_setzero_ps();
    const __m256 white = _mm256_set1_ps(255.0f);
    const __m256 c = _mm256_loadu_ps(temp + x);
    __m256 sum = zero;
    __m256i count = _mm256_setzero_si256();
    for (int i = 0; i < (kRows > 0 ? kRows : taps); ++i) {
        const __m256 dv = _mm256_sub_ps(_mm256_loadu_ps(rows[i] + x), c);
        const __m256 take = _mm256_cmp_ps(_mm256_and_ps(dv, absMask), th, _CMP_LE_OQ);
        sum = _mm256_add_ps(sum, _mm256_and_ps(dv, take));
        count = _mm256_sub_epi32(count, _mm256_castps_si256(take));
    }
    const __m256 base =
        _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(grey + x))));
    const __m256 n = _mm256_cvtepi32_ps(count);
    __m256 g = _mm256_sub_ps(base, _mm256_mul_ps(_mm256_div_ps(sum, n), gain));
    g = _mm256_min_ps(white, g);                              // above 255 to 255, NaN kept
    g = _mm256_and_ps(g, _mm256_cmp_ps(g, zero, _CMP_GT_OQ)); // NaN and not above 0 to 0
    g = _mm256_blendv_ps(g, white, _mm256_cmp_ps(n, zero, _CMP_EQ_OQ));
    return _mm256_cvttps_epi32(g);
}

template <int kRows>
__attribute__((target("avx2"))) void VerticalRowAvx2(const float* const* rows, int nrows, const float* temp, int w,
                                                     float th, float gain, std::uint8_t* grey) {
    const float* r[kLiveRows];
    std::copy(rows, rows + nrows, r);
    const __m256 vth = _mm256_set1_ps(th);
    const __m256 vgain = _mm256_set1_ps(gain);
    // packus interleaves the four vectors by 128-bit lane; this puts their bytes back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int x = 0;
    // Four groups at a time: their chains of additions overlap, and they are packed to bytes together.
    for (; x + 32 <= w; x += 32) {
        const __m256i l0 = DetailLevels8<kRows>(r, nrows, temp, grey, x, vth, vgain);
        const __m256i l1 = DetailLevels8<kRows>(r, nrows, temp, grey, x + 8, vth, vgain);
        const __m256i l2 = DetailLevels8<kRows>(r, nrows, temp, grey, x + 16, vth, vgain);
        const __m256i l3 = DetailLevels8<kRows>(r, nrows, temp, grey, x + 24, vth, vgain);
        const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(l0, l1), _mm256_packus_epi32(l2, l3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(grey + x), _mm256_permutevar8x32_epi32(bytes, order));
    }
    for (; x + 8 <= w; x += 8) {
        const std::int64_t packed = PackLevels8(DetailLevels8<kRows>(r, nrows, temp, grey, x, vth, vgain));
        std::memcpy(grey + x, &packed, 8);
    }
    for (; x < w; ++x)
        grey[x] = DetailLevel(r, nrows, x, temp[x], grey[x], th, gain);
}

#endif

std::size_t RowStride(int width) {
    return (static_cast<std::size_t>(width) + 15) & ~std::size_t{7};
}

} // namespace

void CountPlateauBins(const float* image, int width, const std::vector<RoiSpan>& spans, float lo, float hi, float c,
                      bool wide, PlateauCounts* out, std::uint8_t* binImage) {
    // Counted in eight copies so that runs of equal codes do not wait on each other's increments.
    constexpr int kCopies = 8;
    constexpr int kChunk = 256;
    std::int32_t counts[kCopies][kCodes] = {};
    alignas(32) std::uint16_t code[kChunk];
#if !defined(QV_GREY_AVX2)
    (void)wide;
#endif
    for (const RoiSpan& span : spans) {
        const std::int64_t rowStart = static_cast<std::int64_t>(span.y) * width;
        for (int x0 = span.x0; x0 <= span.x1; x0 += kChunk) {
            const int m = std::min(kChunk, span.x1 - x0 + 1);
            const float* v = image + rowStart + x0;
            std::uint8_t* bins = binImage ? binImage + rowStart + x0 : nullptr;
#if defined(QV_GREY_AVX2)
            if (wide) {
                CodesAvx2(v, m, lo, hi, c, code, bins);
            } else
#endif
            {
                for (int i = 0; i < m; ++i)
                    code[i] = static_cast<std::uint16_t>(CodeOf(v[i], lo, hi, c));
                if (bins)
                    LevelsOf(v, m, lo, c, bins);
            }
            // Four codes per load, taken apart in registers.
            int i = 0;
            for (; i + kCopies <= m; i += kCopies) {
                std::uint64_t q[kCopies / 4];
                std::memcpy(q, code + i, sizeof q);
                for (int k = 0; k < kCopies; ++k)
                    ++counts[k][(q[k / 4] >> (16 * (k % 4))) & 0xffff];
            }
            for (; i < m; ++i)
                ++counts[0][code[i]];
        }
    }
    std::int64_t total[kCodes] = {};
    for (int k = 0; k < kCopies; ++k)
        for (int b = 0; b < kCodes; ++b)
            total[b] += counts[k][b];
    for (int b = 0; b < 256; ++b)
        out->bins[b] = static_cast<std::int32_t>(total[b]);
    out->below = total[kBelowCode];
    out->above = total[kAboveCode];
}

void EqualisedLevels(const float* temp, std::int64_t n, float lo, float c, const std::uint8_t* levelOfBin, bool wide,
                     std::uint8_t* grey) {
#if defined(QV_GREY_AVX2)
    if (wide) {
        EqualisedLevelsAvx2(temp, n, lo, c, levelOfBin, grey);
        return;
    }
#else
    (void)wide;
#endif
    LevelsOf(temp, n, lo, c, grey);
    for (std::int64_t p = 0; p < n; ++p)
        grey[p] = levelOfBin[grey[p]];
}

void LevelsOfBins(const std::uint8_t* bins, std::int64_t n, const std::uint8_t* levelOfBin, bool wide,
                  std::uint8_t* grey) {
#if defined(QV_GREY_AVX2)
    if (wide) {
        LevelsOfBinsAvx2(bins, n, levelOfBin, grey);
        return;
    }
#else
    (void)wide;
#endif
    for (std::int64_t p = 0; p < n; ++p)
        grey[p] = levelOfBin[bins[p]];
}

std::size_t DetailScratchFloats(int width) {
    return kLiveRows * RowStride(width);
}

void DetailEnhance(const float* temp, int width, int height, float th, float gain, bool wide, float* scratch,
                   std::uint8_t* grey) {
    if (!(th >= 0.0f)) {
        // No value is within a negative (or undefined) threshold of another: no pixel has a neighbour.
        std::memset(grey, 255, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        return;
    }
#if !defined(QV_GREY_AVX2)
    (void)wide;
#endif
    // The horizontal pass runs three rows ahead of the vertical one, into a ring of the seven live rows.
    const std::size_t stride = RowStride(width);
    auto passRow = [&](int y) { return scratch + static_cast<std::size_t>(y % kLiveRows) * stride; };
    int ahead = 0;
    for (int y = 0; y < height; ++y) {
        const int y0 = std::max(0, y - kReach);
        const int y1 = std::min(height - 1, y + kReach);
        for (; ahead <= y1; ++ahead) {
            const float* row = temp + static_cast<std::int64_t>(ahead) * width;
#if defined(QV_GREY_AVX2)
            if (wide)
                HorizontalRowAvx2(row, width, th, passRow(ahead));
            else
#endif
                HorizontalRow(row, width, th, passRow(ahead));
        }
        const float* rows[kLiveRows];
        const int nrows = y1 - y0 + 1;
        for (int i = 0; i < nrows; ++i)
            rows[i] = passRow(y0 + i);
        const float* trow = temp + static_cast<std::int64_t>(y) * width;
        std::uint8_t* grow = grey + static_cast<std::int64_t>(y) * width;
#if defined(QV_GREY_AVX2)
        if (wide) {
            if (nrows == kLiveRows)
                VerticalRowAvx2<kLiveRows>(rows, nrows, trow, width, th, gain, grow);
            else
                VerticalRowAvx2<0>(rows, nrows, trow, width, th, gain, grow);
            continue;
        }
#endif
        VerticalRow(rows, nrows, trow, width, th, gain, grow);
    }
}

} // namespace ispcpu
