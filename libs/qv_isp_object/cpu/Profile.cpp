// ROI profiles.
#include "Profile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ispcpu {

namespace {

// Reduces the pixels of an ROI to one value per column or row of its box, or samples the image
// along a polyline. BoxProfile picks the column or the row walk; each gathers a pixel count,
// extremes and sums over the spans and has ValueOf turn them into the wanted statistic. The column
// walk keeps its running values in the caller's scratch vectors, the row walk in locals.
// LineProfile uses no statistic: it joins the samples SampleLine takes on each segment.
float ValueOf(std::int32_t statistic, std::int64_t n, float minimum, float maximum, double sum, double squares) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    switch (statistic) {
    // With no pixels the extremes come back as their start values, FLT_MAX and -FLT_MAX, and the
    // sum as 0; mean and deviation are NaN.
    case kProfileMinimum: return minimum;
    case kProfileMaximum: return maximum;
    case kProfileMean: return n == 0 ? nan : static_cast<float>(sum / static_cast<double>(n));
    case kProfileSum: return static_cast<float>(sum);
    default: {
        if (n == 0)
            return nan;
        const double mean = sum / static_cast<double>(n);
        // Mean of the squares less the square of the mean: for 2 and 4 that is 20 / 2 - 3 * 3 = 1.
        const double variance = squares / static_cast<double>(n) - mean * mean;
        // Rounding can leave a tiny negative variance when the values are nearly equal, and its
        // root would be NaN.
        return variance < 0.0 ? 0.0f : static_cast<float>(std::sqrt(variance));
    }
    }
}

// One value per column: the rows of each column are added top to bottom, as a column walk would,
// but a whole row of columns at a time.
int ColumnProfile(const float* image, int width, const RoiBox& box, const std::vector<RoiSpan>& spans,
                  std::int32_t statistic, float* out, ProfileScratch& scratch) {
    const std::size_t columns = static_cast<std::size_t>(box.x1) - static_cast<std::size_t>(box.x0) + 1;
    const bool wantsMin = statistic == kProfileMinimum;
    const bool wantsMax = statistic == kProfileMaximum;
    const bool wantsSquares = statistic == kProfileDeviation;
    const bool wantsSum = !wantsMin && !wantsMax;
    // assign wipes what the last call left. Only the vectors this statistic needs are reset, so
    // the others may be stale or too short and must not be read.
    scratch.count.assign(columns, 0);
    if (wantsMin)
        scratch.minimum.assign(columns, FLT_MAX);
    if (wantsMax)
        scratch.maximum.assign(columns, -FLT_MAX);
    if (wantsSum)
        scratch.sum.assign(columns, 0.0);
    if (wantsSquares)
        scratch.squares.assign(columns, 0.0);

    for (const RoiSpan& s : spans) {
        const float* v = image + static_cast<std::size_t>(s.y) * width + s.x0;
        // The vectors start at the box's left column: with x0 = 5 a span from 7 adds to entries 2
        // onwards.
        const std::size_t at = static_cast<std::size_t>(s.x0 - box.x0);
        const int len = s.x1 - s.x0 + 1;
        std::int32_t* count = scratch.count.data() + at;
        for (int i = 0; i < len; ++i)
            ++count[i];
        if (wantsMin) {
            // A NaN pixel fails the comparison and leaves the extreme as it was, though it is
            // still counted.
            float* m = scratch.minimum.data() + at;
            for (int i = 0; i < len; ++i)
                m[i] = v[i] < m[i] ? v[i] : m[i];
        }
        if (wantsMax) {
            float* m = scratch.maximum.data() + at;
            for (int i = 0; i < len; ++i)
                m[i] = v[i] > m[i] ? v[i] : m[i];
        }
        if (wantsSum) {
            double* sum = scratch.sum.data() + at;
            for (int i = 0; i < len; ++i)
                sum[i] += static_cast<double>(v[i]);
        }
        if (wantsSquares) {
            double* sq = scratch.squares.data() + at;
            for (int i = 0; i < len; ++i)
                sq[i] += static_cast<double>(v[i] * v[i]);
        }
    }
    for (std::size_t c = 0; c < columns; ++c)
        out[c] = ValueOf(statistic, scratch.count[c], wantsMin ? scratch.minimum[c] : FLT_MAX,
                         wantsMax ? scratch.maximum[c] : -FLT_MAX, wantsSum ? scratch.sum[c] : 0.0,
                         wantsSquares ? scratch.squares[c] : 0.0);
    return static_cast<int>(columns);
}

int RowProfile(const float* image, int width, const RoiBox& box, const std::vector<RoiSpan>& spans,
               std::int32_t statistic, float* out) {
    // One iterator serves all rows, which needs the spans in ascending row order, as BuildSpans
    // makes them.
    auto span = spans.begin();
    int count = 0;
    for (int y = box.y0; y <= box.y1; ++y) {
        std::int64_t n = 0;
        float minimum = FLT_MAX;
        float maximum = -FLT_MAX;
        double sum = 0.0;
        double squares = 0.0;
        for (; span != spans.end() && span->y == y; ++span) {
            const float* row = image + static_cast<std::size_t>(y) * width;
            for (int x = span->x0; x <= span->x1; ++x) {
                const float v = row[x];
                minimum = v < minimum ? v : minimum;
                maximum = v > maximum ? v : maximum;
                sum += v;
                squares += static_cast<double>(v * v);
            }
            n += span->x1 - span->x0 + 1;
        }
        // A row without spans still writes a value, so out[k] belongs to row y0 + k.
        out[count++] = ValueOf(statistic, n, minimum, maximum, sum, squares);
    }
    return count;
}

} // namespace

int BoxProfile(const float* image, int width, const RoiBox& box, const std::vector<RoiSpan>& spans,
               std::int32_t direction, std::int32_t statistic, float* out, ProfileScratch& scratch) {
    // Must come first: ColumnProfile derives an unsigned column count from the ends of the box.
    if (box.Empty())
        return 0;
    if (direction == 0)
        return ColumnProfile(image, width, box, spans, statistic, out, scratch);
    if (direction == 1)
        return RowProfile(image, width, box, spans, statistic, out);
    return 0;
}

int LineProfile(const float* image, int width, const RoiPoint* points, int count, float* out) {
    count = std::min(count, kRoiPointCapacity);
    int values = 0;
    for (int i = 0; i + 1 < count; ++i) {
        const RoiPoint p = points[i];
        const RoiPoint q = points[i + 1];
        // The number of pixels SampleLine writes for the segment: (0,0) to (3,1) gives 4.
        const int o = std::max(std::abs(q.x - p.x), std::abs(q.y - p.y)) + 1;
        // A segment is taken whole or not at all: with 3000 values held, one of 300 is refused and
        // ends the profile.
        if (values + o > kMaxLineProfile)
            break;
        if (i == 0) {
            values += SampleLine(image, width, p.x, p.y, q.x, q.y, out);
        } else {
            // Starts on the last value written, which is the same pixel as this segment's first.
            // After 4 values, a segment of 3 fills entries 3 to 5 and the count becomes 6.
            SampleLine(image, width, p.x, p.y, q.x, q.y, out + values - 1);
            values += o - 1;
        }
    }
    return values;
}

} // namespace ispcpu
