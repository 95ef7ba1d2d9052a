// ROI profiles.
#include "Profile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ispcpu {

namespace {

struct Accumulator {
    std::int64_t n = 0;
    float minimum = FLT_MAX;
    float maximum = -FLT_MAX;
    double sum = 0.0;
    double squares = 0.0;

    void Add(float v)
    {
        ++n;
        if (v < minimum)
            minimum = v;
        if (v > maximum)
            maximum = v;
        sum += v;
        squares += static_cast<double>(v * v);
    }

    float Value(std::int32_t statistic) const
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        switch (statistic) {
        case kProfileMinimum:
            return minimum;
        case kProfileMaximum:
            return maximum;
        case kProfileMean:
            return n == 0 ? nan : static_cast<float>(sum / static_cast<double>(n));
        case kProfileSum:
            return static_cast<float>(sum);
        default: {
            if (n == 0)
                return nan;
            const double mean = sum / static_cast<double>(n);
            const double variance = squares / static_cast<double>(n) - mean * mean;
            return variance < 0.0 ? 0.0f : static_cast<float>(std::sqrt(variance));
        }
        }
    }
};

}  // namespace

int BoxProfile(const float* image, const std::uint8_t* mask, int width, const RoiBox& box, std::int32_t direction,
               std::int32_t statistic, float* out)
{
    if (box.Empty() || (direction != 0 && direction != 1))
        return 0;
    const bool perColumn = direction == 0;
    const int outer0 = perColumn ? box.x0 : box.y0;
    const int outer1 = perColumn ? box.x1 : box.y1;
    const int inner0 = perColumn ? box.y0 : box.x0;
    const int inner1 = perColumn ? box.y1 : box.x1;
    int count = 0;
    for (int o = outer0; o <= outer1; ++o) {
        Accumulator acc;
        for (int i = inner0; i <= inner1; ++i) {
            const std::size_t at = perColumn ? static_cast<std::size_t>(i) * width + o : static_cast<std::size_t>(o) * width + i;
            if (mask[at] != 0)
                acc.Add(image[at]);
        }
        out[count++] = acc.Value(statistic);
    }
    return count;
}

int LineProfile(const float* image, int width, const RoiPoint* points, int count, float* out)
{
    count = std::min(count, kRoiPointCapacity);
    int values = 0;
    for (int i = 0; i + 1 < count; ++i) {
        const RoiPoint p = points[i];
        const RoiPoint q = points[i + 1];
        const int o = std::max(std::abs(q.x - p.x), std::abs(q.y - p.y)) + 1;
        if (values + o > kMaxLineProfile)
            break;
        if (i == 0) {
            values += SampleLine(image, width, p.x, p.y, q.x, q.y, out);
        } else {
            SampleLine(image, width, p.x, p.y, q.x, q.y, out + values - 1);
            values += o - 1;
        }
    }
    return values;
}

}  // namespace ispcpu
