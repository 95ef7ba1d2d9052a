// ROI histogram over the mask spans.
#include "Histogram.h"

#include <algorithm>

namespace ispcpu {

void RoiHistogram(const float* image, int width, const std::vector<RoiSpan>& spans, std::int32_t binCount, float lo,
                  float hi, std::int32_t* bins, float* edges)
{
    std::fill(bins, bins + binCount, 0);
    for (const RoiSpan& s : spans) {
        const float* row = image + static_cast<std::size_t>(s.y) * width;
        for (int x = s.x0; x <= s.x1; ++x)
            ++bins[HistogramBin(row[x], lo, hi, binCount)];
    }
    const float span = hi - lo;
    const float b = static_cast<float>(binCount);
    for (std::int32_t e = 0; e <= binCount; ++e)
        edges[e] = static_cast<float>(e) * span / b + lo;
}

}  // namespace ispcpu
