// ROI histogram over the mask spans.
#include "Histogram.h"

#include "StatsLanes.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
// Counts the pixels of the ROI spans into bins and writes the bin edges. RoiHistogram cuts each
// span into chunks, BinsOf turns a chunk into bin numbers, and the counting then works from those
// numbers alone. BinsOf goes through eight lanes, four lanes and HistogramBin in turn, each taking
// over at the index where the one before stopped, so all three must place a value in the same bin.
#define QV_HISTOGRAM_AVX2 1
#endif

namespace ispcpu {

namespace {

// Bins of up to this many values are worked out in lanes, then counted.
constexpr int kChunk = 256;
// Below this bin count the counts are spread over several copies, so that equal neighbours (most of an
// image) do not wait on each other's increments.
constexpr std::int32_t kMaxSpreadBins = 4096;
constexpr int kCopies = 8;

#if defined(QV_HISTOGRAM_AVX2)
// Returns how many values it has done, a multiple of eight; the caller finishes the rest. The
// target attribute allows AVX2 instructions in this function only, so it may be called only after
// UseWideLanes() has said yes.
__attribute__((target("avx2"))) int BinsOfAvx2(const float* v, int n, float lo, float hi, std::int32_t bins,
                                               std::int32_t* out) {
    int i = 0;
    const __m256 vlo = _mm256_set1_ps(lo);
    const __m256 vspan = _mm256_set1_ps(hi - lo);
    const __m256 vb = _mm256_set1_ps(static_cast<float>(bins));
    const __m256i last = _mm256_set1_epi32(bins - 1);
    const __m256 zero = _mm256_setzero_ps();
    for (; i + 8 <= n; i += 8) {
        const __m256 f = _mm256_mul_ps(_mm256_div_ps(_mm256_sub_ps(_mm256_loadu_ps(v + i), vlo), vspan), vb);
        // The last bin is chosen by this comparison and not from the converted integer, because a
        // float too large for 32 bits converts to a negative number. NaN fails both comparisons
        // and ends in bin 0.
        const __m256 top = _mm256_cmp_ps(f, vb, _CMP_GE_OQ);
        const __m256 inside = _mm256_and_ps(f, _mm256_cmp_ps(f, zero, _CMP_GE_OQ));
        const __m256i b = _mm256_cvttps_epi32(inside);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blendv_epi8(b, last, _mm256_castps_si256(top)));
    }
    return i;
}
#endif

void BinsOf(const float* v, int n, float lo, float hi, std::int32_t bins, std::int32_t* out) {
    int i = 0;
#if defined(QV_HISTOGRAM_AVX2)
    if (bins <= (1 << 24) && UseWideLanes())
        i = BinsOfAvx2(v, n, lo, hi, bins, out);
#endif
#if defined(__SSE2__)
    // float(bins) is exact up to 2^24, so (int)f stays below bins whenever f < float(bins).
    if (bins <= (1 << 24)) {
        const __m128 vlo = _mm_set1_ps(lo);
        const __m128 vspan = _mm_set1_ps(hi - lo);
        const __m128 vb = _mm_set1_ps(static_cast<float>(bins));
        const __m128i last = _mm_set1_epi32(bins - 1);
        const __m128 zero = _mm_setzero_ps();
        for (; i + 4 <= n; i += 4) {
            const __m128 f = _mm_mul_ps(_mm_div_ps(_mm_sub_ps(_mm_loadu_ps(v + i), vlo), vspan), vb);
            const __m128i top = _mm_castps_si128(_mm_cmpge_ps(f, vb));
            const __m128 inside = _mm_and_ps(f, _mm_cmpge_ps(f, zero)); // NaN and negatives to 0
            const __m128i b = _mm_cvttps_epi32(inside);
            // SSE2 has no blend instruction, so the mask takes last where top is set and b
            // elsewhere.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_or_si128(_mm_and_si128(top, last), _mm_andnot_si128(top, b)));
        }
    }
#endif
    // Also does the whole chunk when bins is above 2^24, where HistogramBin itself guards against
    // rounding up to bins.
    for (; i < n; ++i)
        out[i] = HistogramBin(v[i], lo, hi, bins);
}

} // namespace

void RoiHistogram(const float* image, int width, const std::vector<RoiSpan>& spans, std::int32_t binCount, float lo,
                  float hi, std::int32_t* bins, float* edges, std::vector<std::int32_t>* scratch) {
    const bool spread = scratch && binCount <= kMaxSpreadBins;
    std::int32_t* counts = bins;
    if (spread) {
        scratch->assign(static_cast<std::size_t>(binCount) * kCopies, 0);
        counts = scratch->data();
    } else {
        std::fill(bins, bins + binCount, 0);
    }
    std::int32_t index[kChunk];
    for (const RoiSpan& s : spans) {
        const float* row = image + static_cast<std::size_t>(s.y) * width;
        // x1 is inclusive, hence the + 1 below. A span of 600 pixels runs as 256, 256 and 88, so
        // index never overflows.
        for (int x = s.x0; x <= s.x1; x += kChunk) {
            const int n = std::min(kChunk, s.x1 - x + 1);
            BinsOf(row + x, n, lo, hi, binCount, index);
            if (spread) {
                int i = 0;
                // Neighbouring pixels go to different copies: with 256 bins, a pixel with c = 3 in
                // bin 10 is counted at 3 * 256 + 10 = 778.
                for (; i + kCopies <= n; i += kCopies)
                    for (int c = 0; c < kCopies; ++c)
                        ++counts[c * binCount + index[i + c]];
                // The leftovers may all go to copy 0, since only the sum over the copies is kept.
                for (; i < n; ++i)
                    ++counts[index[i]];
            } else {
                for (int i = 0; i < n; ++i)
                    ++counts[index[i]];
            }
        }
    }
    if (spread)
        for (std::int32_t b = 0; b < binCount; ++b) {
            std::int32_t total = 0;
            for (int c = 0; c < kCopies; ++c)
                total += counts[c * binCount + b];
            bins[b] = total;
        }

    const float span = hi - lo;
    const float b = static_cast<float>(binCount);
    // With lo = 20, hi = 40 and 4 bins the edges are 20, 25, 30, 35 and 40; a value of 26 gives
    // 1.2 and counts in bin 1, between 25 and 30.
    for (std::int32_t e = 0; e <= binCount; ++e)
        edges[e] = static_cast<float>(e) * span / b + lo;
}

} // namespace ispcpu
