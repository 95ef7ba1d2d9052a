// Histogram of the temperatures inside an ROI.
#pragma once

#include "Roi.h"

#include <cstdint>
#include <vector>

namespace ispcpu {

// Bin of one value: values outside lo..hi land in the end bins, NaN in bin 0. bins >= 1.
inline std::int32_t HistogramBin(float v, float lo, float hi, std::int32_t bins) {
    const float f = (v - lo) / (hi - lo) * static_cast<float>(bins);
    if (!(f >= 0.0f))
        return 0;
    if (f >= static_cast<float>(bins))
        return bins - 1;
    const auto b = static_cast<std::int32_t>(f);
    return b < bins ? b : bins - 1;
}

// Counts into bins[0..binCount-1] and writes binCount + 1 edges. binCount >= 1. The scratch, when
// given, keeps working counts between calls.
void RoiHistogram(const float* image, int width, const std::vector<RoiSpan>& spans, std::int32_t binCount, float lo,
                  float hi, std::int32_t* bins, float* edges, std::vector<std::int32_t>* scratch = nullptr);

} // namespace ispcpu
