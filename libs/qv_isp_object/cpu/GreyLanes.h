// Per-pixel loops of the plateau-equalised and detail-enhanced grey images, in lanes where the processor
// has them and one pixel at a time otherwise; both give the same bits.
#pragma once

#include "Roi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ispcpu {

// out[i] = (v[i] - lo) x c truncated into 0..255, NaN to 0; sixteen at a time where lanes are at hand.
void LevelsOf(const float* v, std::int64_t n, float lo, float c, std::uint8_t* out);

// Masked pixels by bin (values inside lo..hi), and those below lo and above hi.
struct PlateauCounts {
    std::int32_t bins[256];
    std::int64_t below;
    std::int64_t above;
};

// Counts the pixels of the spans; a value's bin is (v - lo) x c truncated into 0..255, NaN in bin 0.
// When binImage is given (an image of the frame's size), each counted pixel's bin is written there too.
void CountPlateauBins(const float* image, int width, const std::vector<RoiSpan>& spans, float lo, float hi, float c,
                      bool wide, PlateauCounts* out, std::uint8_t* binImage);

// grey[p] = levelOfBin[bin of temp[p]], the bin taken as CountPlateauBins takes it.
void EqualisedLevels(const float* temp, std::int64_t n, float lo, float c, const std::uint8_t* levelOfBin, bool wide,
                     std::uint8_t* grey);

// grey[p] = levelOfBin[bins[p]].
void LevelsOfBins(const std::uint8_t* bins, std::int64_t n, const std::uint8_t* levelOfBin, bool wide,
                  std::uint8_t* grey);

// Floats of scratch DetailEnhance needs for rows of this width.
std::size_t DetailScratchFloats(int width);

// Subtracts the edge-preserving local detail (threshold th, times gain) from the grey image in place.
void DetailEnhance(const float* temp, int width, int height, float th, float gain, bool wide, float* scratch,
                   std::uint8_t* grey);

} // namespace ispcpu
