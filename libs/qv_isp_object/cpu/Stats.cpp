// ROI statistics over the mask spans.
//
// The result is that of one plain walk in scan order with the sums in double precision. The fast walk
// adds in parallel lanes only where that provably gives the same bits: the sum of the values when no
// partial sum can round (then every order gives the exact sum), and the sum of squares when the
// rounding difference between any two orders cannot move the float variance.
#include "Stats.h"

#include "StatsExactSum.h"
#include "StatsLanes.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
// The eight-lane functions carry their own avx2 target attribute, so they compile in a build whose
// baseline is plain x86-64. Whether they run is decided at run time by UseWideLanes.
#define QV_STATS_AVX2 1
#endif

namespace ispcpu {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Span ends are inclusive, so a span from 3 to 7 counts 5 pixels. The total is 64-bit and also
// serves as the divisor for mean and variance.
std::int64_t PixelCount(const std::vector<RoiSpan>& spans) {
    std::int64_t n = 0;
    for (const RoiSpan& s : spans)
        n += s.x1 - s.x0 + 1;
    return n;
}

// Adds strictly in scan order, which is the order the result is defined by. RoiStats falls back to
// it when the lane sum might have rounded.
double SerialSum(const float* image, int width, const std::vector<RoiSpan>& spans) {
    double sum = 0.0;
    for (const RoiSpan& s : spans) {
        // The row offset is computed in size_t, so y times width cannot overflow int on a large
        // image.
        const float* row = image + static_cast<std::size_t>(s.y) * width;
        for (int x = s.x0; x <= s.x1; ++x)
            sum += row[x];
    }
    return sum;
}

// Second pass of the deviation, in scan order. It takes the unrounded double mean; the float mean
// of the result would shift every difference.
double SerialSquares(const float* image, int width, const std::vector<RoiSpan>& spans, double mean) {
    double squares = 0.0;
    for (const RoiSpan& s : spans) {
        const float* row = image + static_cast<std::size_t>(s.y) * width;
        for (int x = s.x0; x <= s.x1; ++x) {
            const double d = row[x] - mean;
            squares += d * d;
        }
    }
    return squares;
}

// Needs n of at least 2, since it divides by n - 1. The variance is rounded to float before the
// root is taken, so two sums of squares that round to the same float variance give the same
// deviation. A NaN variance fails the comparison and stays NaN.
float DeviationOf(double squares, std::int64_t n) {
    const float variance = static_cast<float>(squares / static_cast<double>(n - 1));
    return variance < 0.0f ? 0.0f : std::sqrt(variance);
}

// First pixel in scan order whose value equals `target` (as floats compare). Returns false when none.
bool FindFirst(const float* image, int width, const std::vector<RoiSpan>& spans, std::size_t from, float target,
               std::int32_t& fx, std::int32_t& fy) {
    // Starting at the span the scan noted skips the rows before it, which cannot hold the extreme.
    for (std::size_t i = from; i < spans.size(); ++i) {
        const RoiSpan& s = spans[i];
        const float* row = image + static_cast<std::size_t>(s.y) * width;
        int x = s.x0;
#if defined(__SSE2__)
        const __m128 t = _mm_set1_ps(target);
        for (; x + 3 <= s.x1; x += 4) {
            const int hits = _mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(row + x), t));
            if (hits != 0) {
                // Bit k of the mask belongs to lane k, so the lowest set bit is the leftmost
                // match: hits of binary 0100 give x + 2.
                fx = x + std::countr_zero(static_cast<unsigned>(hits));
                fy = s.y;
                return true;
            }
        }
#endif
        for (; x <= s.x1; ++x)
            if (row[x] == target) {
                fx = x;
                fy = s.y;
                return true;
            }
    }
    return false;
}

// Result of one pass over the pixels: the extremes with the spans to search for them, the lane
// sum, and the magnitude range that tells whether that sum can be used.
struct Scan {
    float minimum = FLT_MAX;
    float maximum = -FLT_MAX;
    // The span where the running minimum (maximum) last fell (rose): its first occurrence is there.
    std::size_t minSpan = 0;
    std::size_t maxSpan = 0;
    double sum = 0.0; // in lanes: meaningful only when exact
    FloatSpread spread;
};

// What the four- and eight-lane scans share: the values past the last full vector, one at a time, the
// span bookkeeping, and folding the vectors' lanes in at the end, each in the one order that keeps the bits.
struct ScanWalk {
    Scan scan;
    float absMax = 0.0f;
    // Infinity stands for no non-zero value seen so far; Finish translates it for FloatSpread.
    float absMin = std::numeric_limits<float>::infinity();
    double tail = 0.0;
    // The extremes as of the last span that improved them, kept apart from scan.minimum and
    // scan.maximum, which do not include the vector lanes until FoldLanes.
    float runMin = FLT_MAX;
    float runMax = -FLT_MAX;

    // Each comparison is false for NaN, so a NaN leaves the extremes and magnitudes alone and
    // shows up only in the sum. Zeros are kept out of absMin because they need no bits in a sum
    // and would hide the smallest magnitude that does.
    void Add(float v) {
        scan.minimum = v < scan.minimum ? v : scan.minimum;
        scan.maximum = v > scan.maximum ? v : scan.maximum;
        tail += v;
        const float a = std::fabs(v);
        absMax = a > absMax ? a : absMax;
        if (a != 0.0f)
            absMin = a < absMin ? a : absMin;
    }

    // `spanMin` and `spanMax` are the extremes so far, lanes included, after span `si`.
    void EndSpan(std::size_t si, float spanMin, float spanMax) {
        // The comparison is strict, so a later span that only equals the minimum does not take
        // over: span minima of 5, 3, 3 leave minSpan at 1.
        if (spanMin < runMin) {
            runMin = spanMin;
            scan.minSpan = si;
        }
        if (spanMax > runMax) {
            runMax = spanMax;
            scan.maxSpan = si;
        }
    }

    // The vector accumulators, stored lane by lane.
    template <std::size_t N>
    void FoldLanes(const float (&mins)[N], const float (&maxs)[N], const float (&absMaxs)[N],
                   const float (&absMins)[N]) {
        // Lanes that never received a pixel still hold their start values, which change nothing
        // here, so spans shorter than a vector need no special case.
        for (float v : mins)
            scan.minimum = v < scan.minimum ? v : scan.minimum;
        for (float v : maxs)
            scan.maximum = v > scan.maximum ? v : scan.maximum;
        for (float v : absMaxs)
            absMax = v > absMax ? v : absMax;
        for (float v : absMins)
            absMin = v < absMin ? v : absMin;
    }

    // Call it after FoldLanes and after the lane sums have been added to tail. A NaN met only by
    // the vector loop leaves no trace in the magnitudes, so the sum is the one place it can be
    // detected.
    Scan Finish() {
        scan.sum = tail;
        // NaN and infinity make the lane sum non-finite, which the exactness test refuses.
        scan.spread.maxBits = std::isfinite(tail) ? std::bit_cast<std::uint32_t>(absMax) : 0x7f800000u;
        // With no non-zero value, minBits becomes the same marker that FloatSpread starts with.
        scan.spread.minBits = std::isinf(absMin) ? 0x7fffffffu : std::bit_cast<std::uint32_t>(absMin);
        return scan;
    }
};

// Gathers extremes, sum and magnitude range in one pass. Without SSE2 every pixel goes through
// ScanWalk::Add and the sum is then in scan order.
Scan ParallelScan(const float* image, int width, const std::vector<RoiSpan>& spans) {
    ScanWalk walk;
#if defined(__SSE2__)
    __m128 vmin = _mm_set1_ps(FLT_MAX);
    __m128 vmax = _mm_set1_ps(-FLT_MAX);
    __m128 amax = _mm_setzero_ps();
    __m128 amin = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 zero = _mm_setzero_ps();
    __m128d s0 = _mm_setzero_pd();
    __m128d s1 = _mm_setzero_pd();
#endif
    for (std::size_t si = 0; si < spans.size(); ++si) {
        const RoiSpan& s = spans[si];
        const float* row = image + static_cast<std::size_t>(s.y) * width;
        int x = s.x0;
#if defined(__SSE2__)
        // The bound is x + 3 because x1 is inclusive: a span 0..9 loads 0..3 and 4..7 and leaves 8
        // and 9 to Add.
        for (; x + 3 <= s.x1; x += 4) {
            const __m128 v = _mm_loadu_ps(row + x);
            vmin = _mm_min_ps(v, vmin); // keeps vmin where v is NaN, as the plain walk does
            vmax = _mm_max_ps(v, vmax);
            // Values are widened to double before they are added, the low pair into s0 and the
            // high pair into s1; adding as floats would round at once and void the exactness test.
            s0 = _mm_add_pd(s0, _mm_cvtps_pd(v));
            s1 = _mm_add_pd(s1, _mm_cvtps_pd(_mm_movehl_ps(v, v)));
            const __m128 a = _mm_and_ps(v, absMask);
            amax = _mm_max_ps(a, amax);
            // A zero lane is turned into infinity so that it cannot win the minimum, matching the
            // zero test in Add.
            amin = _mm_min_ps(_mm_or_ps(a, _mm_and_ps(_mm_cmpeq_ps(a, zero), inf)), amin);
        }
#endif
        for (; x <= s.x1; ++x)
            walk.Add(row[x]);
#if defined(__SSE2__)
        // The lanes are reduced after each span, not each vector, which is enough to know the span
        // an extreme came from. The accumulators are not reset, so these are running extremes over
        // all spans so far.
        float spanMin = walk.scan.minimum, spanMax = walk.scan.maximum;
        float lanesNow[4];
        _mm_storeu_ps(lanesNow, vmin);
        for (float v : lanesNow)
            spanMin = v < spanMin ? v : spanMin;
        _mm_storeu_ps(lanesNow, vmax);
        for (float v : lanesNow)
            spanMax = v > spanMax ? v : spanMax;
        walk.EndSpan(si, spanMin, spanMax);
#else
        walk.EndSpan(si, walk.scan.minimum, walk.scan.maximum);
#endif
    }
#if defined(__SSE2__)
    float mins[4], maxs[4], absMaxs[4], absMins[4];
    _mm_storeu_ps(mins, vmin);
    _mm_storeu_ps(maxs, vmax);
    _mm_storeu_ps(absMaxs, amax);
    _mm_storeu_ps(absMins, amin);
    walk.FoldLanes(mins, maxs, absMaxs, absMins);
    double d0[2], d1[2];
    _mm_storeu_pd(d0, s0);
    _mm_storeu_pd(d1, s1);
    // The lane sums must join tail before Finish, which both stores tail as the sum and tests it
    // for NaN.
    walk.tail += (d0[0] + d0[1]) + (d1[0] + d1[1]);
#endif
    return walk.Finish();
}

// Adds in a different order from SerialSquares, so the last bits may differ. The caller has to
// check that the difference cannot reach the float variance.
double ParallelSquares(const float* image, int width, const std::vector<RoiSpan>& spans, double mean) {
    double tail = 0.0;
#if defined(__SSE2__)
    const __m128d m = _mm_set1_pd(mean);
    __m128d q0 = _mm_setzero_pd();
    __m128d q1 = _mm_setzero_pd();
#endif
    for (const RoiSpan& s : spans) {
        const float* row = image + static_cast<std::size_t>(s.y) * width;
        int x = s.x0;
#if defined(__SSE2__)
        for (; x + 3 <= s.x1; x += 4) {
            const __m128 v = _mm_loadu_ps(row + x);
            const __m128d a = _mm_sub_pd(_mm_cvtps_pd(v), m);
            const __m128d b = _mm_sub_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), m);
            q0 = _mm_add_pd(q0, _mm_mul_pd(a, a));
            q1 = _mm_add_pd(q1, _mm_mul_pd(b, b));
        }
#endif
        for (; x <= s.x1; ++x) {
            const double d = row[x] - mean;
            tail += d * d;
        }
    }
#if defined(__SSE2__)
    double d0[2], d1[2];
    _mm_storeu_pd(d0, q0);
    _mm_storeu_pd(d1, q1);
    tail += (d0[0] + d0[1]) + (d1[0] + d1[1]);
#endif
    return tail;
}

#if defined(QV_STATS_AVX2)
// The same two walks eight values at a time.
__attribute__((target("avx2"))) Scan ParallelScanAvx2(const float* image, int width,
                                                      const std::vector<RoiSpan>& spans) {
    ScanWalk walk;
    __m256 vmin = _mm256_set1_ps(FLT_MAX);
    __m256 vmax = _mm256_set1_ps(-FLT_MAX);
    __m256 amax = _mm256_setzero_ps();
    __m256 amin = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256 zero = _mm256_setzero_ps();
    __m256d s0 = _mm256_setzero_pd();
    __m256d s1 = _mm256_setzero_pd();
    for (std::size_t si = 0; si < spans.size(); ++si) {
        const RoiSpan& s = spans[si];
        const float* row = image + static_cast<std::size_t>(s.y) * width;
        int x = s.x0;
        // Up to seven pixels per span are left to Add; a span 0..9 loads 0..7 and leaves 8 and 9.
        for (; x + 7 <= s.x1; x += 8) {
            const __m256 v = _mm256_loadu_ps(row + x);
            // The operand order matters: the instruction returns its second operand when either is
            // NaN, so the accumulator must come second or a NaN pixel would replace it.
            vmin = _mm256_min_ps(v, vmin);
            vmax = _mm256_max_ps(v, vmax);
            s0 = _mm256_add_pd(s0, _mm256_cvtps_pd(_mm256_castps256_ps128(v)));
            s1 = _mm256_add_pd(s1, _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)));
            const __m256 a = _mm256_and_ps(v, absMask);
            amax = _mm256_max_ps(a, amax);
            amin = _mm256_min_ps(_mm256_or_ps(a, _mm256_and_ps(_mm256_cmp_ps(a, zero, _CMP_EQ_OQ), inf)), amin);
        }
        for (; x <= s.x1; ++x)
            walk.Add(row[x]);
        // Folds eight lanes to four, two and then one, leaving the running minimum in the lowest
        // lane; the maximum follows the same steps.
        __m128 m4 = _mm_min_ps(_mm256_castps256_ps128(vmin), _mm256_extractf128_ps(vmin, 1));
        m4 = _mm_min_ps(m4, _mm_movehl_ps(m4, m4));
        m4 = _mm_min_ss(m4, _mm_shuffle_ps(m4, m4, 1));
        __m128 x4 = _mm_max_ps(_mm256_castps256_ps128(vmax), _mm256_extractf128_ps(vmax, 1));
        x4 = _mm_max_ps(x4, _mm_movehl_ps(x4, x4));
        x4 = _mm_max_ss(x4, _mm_shuffle_ps(x4, x4, 1));
        const float laneMin = _mm_cvtss_f32(m4);
        const float laneMax = _mm_cvtss_f32(x4);
        walk.EndSpan(si, laneMin < walk.scan.minimum ? laneMin : walk.scan.minimum,
                     laneMax > walk.scan.maximum ? laneMax : walk.scan.maximum);
    }
    float mins[8], maxs[8], absMaxs[8], absMins[8];
    _mm256_storeu_ps(mins, vmin);
    _mm256_storeu_ps(maxs, vmax);
    _mm256_storeu_ps(absMaxs, amax);
    _mm256_storeu_ps(absMins, amin);
    walk.FoldLanes(mins, maxs, absMaxs, absMins);
    double d[4];
    _mm256_storeu_pd(d, _mm256_add_pd(s0, s1));
    walk.tail += (d[0] + d[1]) + (d[2] + d[3]);
    return walk.Finish();
}

// Groups its terms differently from the four-lane version, so the two may differ in the last bits.
// RoiStats accepts either only if the float variance is settled.
__attribute__((target("avx2"))) double ParallelSquaresAvx2(const float* image, int width,
                                                           const std::vector<RoiSpan>& spans, double mean) {
    double tail = 0.0;
    const __m256d m = _mm256_set1_pd(mean);
    __m256d q0 = _mm256_setzero_pd();
    __m256d q1 = _mm256_setzero_pd();
    for (const RoiSpan& s : spans) {
        const float* row = image + static_cast<std::size_t>(s.y) * width;
        int x = s.x0;
        for (; x + 7 <= s.x1; x += 8) {
            const __m256 v = _mm256_loadu_ps(row + x);
            const __m256d a = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(v)), m);
            const __m256d b = _mm256_sub_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)), m);
            q0 = _mm256_add_pd(q0, _mm256_mul_pd(a, a));
            q1 = _mm256_add_pd(q1, _mm256_mul_pd(b, b));
        }
        for (; x <= s.x1; ++x) {
            const double d = row[x] - mean;
            tail += d * d;
        }
    }
    double d[4];
    _mm256_storeu_pd(d, _mm256_add_pd(q0, q1));
    return tail + ((d[0] + d[1]) + (d[2] + d[3]));
}
#endif

} // namespace

// Scans once for extremes and sum, locates the extremes, then makes a second pass for the squares
// around the mean. Each fast sum is checked and replaced by its serial form when the check fails,
// so the result matches RoiStatsPlain.
RoiStatsResult RoiStats(const float* image, int width, const std::vector<RoiSpan>& spans) {
    // These start values are also the answer for an empty ROI, and an extreme that no pixel beats
    // keeps its start value and position (0, 0).
    RoiStatsResult r{FLT_MAX, 0, 0, -FLT_MAX, 0, 0, kNaN, kNaN, 0};
    const std::int64_t n = PixelCount(spans);
    r.count = static_cast<std::int32_t>(n);
    if (n == 0)
        return r;

#if defined(QV_STATS_AVX2)
    // Read once, so both passes take the same path even if the switch changes in between.
    const bool wide = UseWideLanes();
    const Scan scan = wide ? ParallelScanAvx2(image, width, spans) : ParallelScan(image, width, spans);
#else
    const Scan scan = ParallelScan(image, width, spans);
#endif
    // Only a strictly smaller (larger) value than the start replaces it, so the first pixel holding
    // the extreme is where the plain walk stops replacing.
    if (scan.minimum < FLT_MAX && FindFirst(image, width, spans, scan.minSpan, scan.minimum, r.minX, r.minY))
        r.minimum = image[static_cast<std::size_t>(r.minY) * width + r.minX];
    // The value is read back from the image because 0.0 and -0.0 compare equal: the lanes may hold
    // either sign, while the plain walk keeps that of the first such pixel.
    if (scan.maximum > -FLT_MAX && FindFirst(image, width, spans, scan.maxSpan, scan.maximum, r.maxX, r.maxY))
        r.maximum = image[static_cast<std::size_t>(r.maxY) * width + r.maxX];

    // For 307200 pixels with magnitudes from 16 to 127, the exponents differ by 2 and the count
    // adds 19; 21 is within the limit of 29, so the lane sum stands. One pixel of 0.01 raises the
    // difference to 13 and the total to 32, and the serial sum is taken.
    const double sum =
        SumsAreExact(scan.spread, static_cast<std::uint64_t>(n)) ? scan.sum : SerialSum(image, width, spans);
    const double mean = sum / static_cast<double>(n);
    r.mean = static_cast<float>(mean);
    // One pixel has a mean but no deviation, which stays NaN.
    if (n < 2)
        return r;

        // Any two orders of adding n non-negative terms differ by at most about 2 n 2^-53 of the total;
        // with a margin, when both ends of that interval give the same float variance, so does the plain walk.
#if defined(QV_STATS_AVX2)
    const double parallel =
        wide ? ParallelSquaresAvx2(image, width, spans, mean) : ParallelSquares(image, width, spans, mean);
#else
    const double parallel = ParallelSquares(image, width, spans, mean);
#endif
    // NaN or infinite pixels make the squares non-finite; no interval can be formed then, and the
    // serial walk decides.
    if (std::isfinite(parallel)) {
        // The factor is eight times the stated bound. For 307200 pixels the slack is about 5.5e-10
        // of the total, far finer than float spacing, so lo and hi differ only when the variance
        // lies close to a rounding border.
        const double slack = parallel * static_cast<double>(n) * 0x1p-49;
        const float lo = static_cast<float>((parallel - slack) / static_cast<double>(n - 1));
        const float hi = static_cast<float>((parallel + slack) / static_cast<double>(n - 1));
        if (lo == hi && !std::isnan(lo)) {
            r.deviation = DeviationOf(parallel, n);
            return r;
        }
    }
    // Reached when the interval straddles a float rounding border or the squares are not finite.
    r.deviation = DeviationOf(SerialSquares(image, width, spans, mean), n);
    return r;
}

RoiStatsResult RoiStatsPlain(const float* image, int width, const std::vector<RoiSpan>& spans) {
    RoiStatsResult r{FLT_MAX, 0, 0, -FLT_MAX, 0, 0, 0.0f, 0.0f, 0};
    std::int64_t n = 0;
    double sum = 0.0;
    for (const RoiSpan& s : spans) {
        const float* row = image + static_cast<std::size_t>(s.y) * width;
        for (int x = s.x0; x <= s.x1; ++x) {
            const float v = row[x];
            sum += v;
            // A strict comparison keeps the first of equal extremes and is false for NaN, so a NaN
            // pixel is never an extreme, though it still makes the mean and deviation NaN.
            if (v < r.minimum) {
                r.minimum = v;
                r.minX = x;
                r.minY = s.y;
            }
            if (v > r.maximum) {
                r.maximum = v;
                r.maxX = x;
                r.maxY = s.y;
            }
        }
        n += s.x1 - s.x0 + 1;
    }
    r.count = static_cast<std::int32_t>(n);
    if (n == 0) {
        r.mean = kNaN;
        r.deviation = kNaN;
        return r;
    }
    const double mean = sum / static_cast<double>(n);
    r.mean = static_cast<float>(mean);
    // The check on n keeps DeviationOf from dividing by zero for a single pixel.
    r.deviation = n < 2 ? kNaN : DeviationOf(SerialSquares(image, width, spans, mean), n);
    return r;
}

} // namespace ispcpu
