// Temperature profile of an ROI: per column or row of its box, or along a line ROI.
#pragma once

#include "Roi.h"

#include <cstdint>
#include <vector>

namespace ispcpu {

// A line profile never holds more values than this.
constexpr int kMaxLineProfile = 3200;

enum ProfileStatistic : std::int32_t {
    kProfileMinimum = 0,
    kProfileMaximum = 1,
    kProfileMean = 2,
    kProfileSum = 3,
    kProfileDeviation = 4,
};

[[nodiscard]] inline bool IsProfileStatistic(std::int32_t s) {
    return s >= kProfileMinimum && s <= kProfileDeviation;
}

// Per-column accumulators kept between calls.
struct ProfileScratch {
    std::vector<std::int32_t> count;
    std::vector<float> minimum;
    std::vector<float> maximum;
    std::vector<double> sum;
    std::vector<double> squares;
};

// One value per column (direction 0) or row (direction 1) of the box over the ROI's mask spans; returns
// the number of values, 0 for an empty box or another direction. statistic must be valid.
int BoxProfile(const float* image, int width, const RoiBox& box, const std::vector<RoiSpan>& spans,
               std::int32_t direction, std::int32_t statistic, float* out, ProfileScratch& scratch);

// Samples along the polyline, the shared point of two segments written once. Returns the count.
int LineProfile(const float* image, int width, const RoiPoint* points, int count, float* out);

} // namespace ispcpu
