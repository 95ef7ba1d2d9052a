// Box blur through a summed-area table, and the 3 x 3 sharpening filter, on a temperature image.
#pragma once

#include <cstdint>
#include <vector>

namespace ispcpu {

// State the blur keeps between frames: the weights of the last radius, its table and working rows.
struct BoxBlurState {
    std::int32_t cachedRadius = 0;
    float* weights = nullptr; // W x H
    double* table = nullptr;  // W x H summed-area table
    std::vector<float>* rows = nullptr;
    std::vector<double>* columns = nullptr;
    std::vector<double>* prefix = nullptr;
};

// Each pixel becomes the mean of its (2r + 1) x (2r + 1) window clipped to the image. r <= 0 does nothing.
// The result is that of the summed-area table built left to right, top to bottom in double precision;
// when its sums are provably exact the same values come from running column sums instead.
void BoxBlur(float* image, int width, int height, int radius, BoxBlurState& state);

// The summed-area table walk itself, always.
void BoxBlurThroughTable(float* image, int width, int height, int radius, BoxBlurState& state);

// 8 c - up - down - left - right, times 0.25, inside the border; border pixels keep their values.
// scratch holds W x H floats.
void Sharpen(float* image, int width, int height, float* scratch);

} // namespace ispcpu
