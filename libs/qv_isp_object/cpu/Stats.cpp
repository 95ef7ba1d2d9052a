// ROI statistics over the mask spans.
#include "Stats.h"

#include <cfloat>
#include <cmath>
#include <limits>

namespace ispcpu {

RoiStatsResult RoiStats(const float* image, int width, const std::vector<RoiSpan>& spans)
{
    RoiStatsResult r{FLT_MAX, 0, 0, -FLT_MAX, 0, 0, 0.0f, 0.0f, 0};
    std::int64_t n = 0;
    double sum = 0.0;
    for (const RoiSpan& s : spans) {
        const float* row = image + static_cast<std::size_t>(s.y) * width;
        for (int x = s.x0; x <= s.x1; ++x) {
            const float v = row[x];
            sum += v;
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
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if (n == 0) {
        r.mean = nan;
        r.deviation = nan;
        return r;
    }
    const double mean = sum / static_cast<double>(n);
    r.mean = static_cast<float>(mean);
    if (n < 2) {
        r.deviation = nan;
        return r;
    }
    double squares = 0.0;
    for (const RoiSpan& s : spans) {
        const float* row = image + static_cast<std::size_t>(s.y) * width;
        for (int x = s.x0; x <= s.x1; ++x) {
            const double d = row[x] - mean;
            squares += d * d;
        }
    }
    const float variance = static_cast<float>(squares / static_cast<double>(n - 1));
    r.deviation = variance < 0.0f ? 0.0f : std::sqrt(variance);
    return r;
}

}  // namespace ispcpu
