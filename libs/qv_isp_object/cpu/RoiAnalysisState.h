// Working memory of an engine object's ROI measurements and filters, kept between frames so that
// no frame allocates.
#pragma once

#include "Profile.h"
#include "Roi.h"

#include <cstdint>
#include <vector>

namespace ispcpu {

constexpr int kRoiSlots = 20;

struct RoiAnalysisState {
    // Mask runs of every ROI slot, rebuilt whenever the slot is set.
    std::vector<RoiSpan> spans[kRoiSlots];
    // Box blur: original rows still needed after the image was written in place, the running
    // column sums and their prefix along a row.
    std::vector<float> blurRows;
    std::vector<double> blurColumns;
    std::vector<double> blurPrefix;
    // Histogram counts spread over several copies so that equal neighbours do not wait on each other.
    std::vector<std::int32_t> histogramCopies;
    // Per-column accumulators of a profile.
    ProfileScratch profile;
    // Detail enhancement: the live rows of its horizontal pass and their neighbour masks.
    std::vector<float> detailRows;
};

} // namespace ispcpu
