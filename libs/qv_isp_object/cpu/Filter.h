// Box blur through a summed-area table, and the 3 x 3 sharpening filter, on a temperature image.
#pragma once

#include <cstdint>

namespace ispcpu {

// State the blur keeps between frames: the weights of the last radius, and its table.
struct BoxBlurState {
    std::int32_t cachedRadius = 0;
    float* weights = nullptr;  // W x H
    double* table = nullptr;   // W x H summed-area table
};

// Each pixel becomes the mean of its (2r + 1) x (2r + 1) window clipped to the image. r <= 0 does nothing.
void BoxBlur(float* image, int width, int height, int radius, BoxBlurState& state);

// 8 c - up - down - left - right, times 0.25, inside the border; border pixels keep their values.
// scratch holds W x H floats.
void Sharpen(float* image, int width, int height, float* scratch);

}  // namespace ispcpu
