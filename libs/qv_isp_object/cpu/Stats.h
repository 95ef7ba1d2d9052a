// Minimum, maximum, mean and deviation of the temperatures inside an ROI.
#pragma once

#include "Roi.h"

#include <cstdint>
#include <vector>

namespace ispcpu {

struct RoiStatsResult {
    float minimum;
    std::int32_t minX;
    std::int32_t minY;
    float maximum;
    std::int32_t maxX;
    std::int32_t maxY;
    float mean;
    float deviation;
    std::int32_t count;
};

// Walks the spans in scan order: the first of equal extremes wins; the sums are those of a plain
// left-to-right walk in double precision. An ROI without pixels gives the empty-set values.
RoiStatsResult RoiStats(const float* image, int width, const std::vector<RoiSpan>& spans);

// The plain walk itself, one pixel after the other.
RoiStatsResult RoiStatsPlain(const float* image, int width, const std::vector<RoiSpan>& spans);

} // namespace ispcpu
