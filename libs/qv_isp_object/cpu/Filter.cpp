// Box blur and sharpening of a temperature image.
#include "Filter.h"

#include <algorithm>
#include <cstring>

namespace ispcpu {

namespace {

void ComputeWeights(float* weights, int width, int height, int r)
{
    for (int y = 0; y < height; ++y) {
        const int rows = std::min(y + r, height - 1) - std::max(y - r, 0) + 1;
        for (int x = 0; x < width; ++x) {
            const int columns = std::min(x + r, width - 1) - std::max(x - r, 0) + 1;
            weights[static_cast<std::size_t>(y) * width + x] = 1.0f / static_cast<float>(columns * rows);
        }
    }
}

void BuildTable(const float* image, double* table, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const float* in = image + static_cast<std::size_t>(y) * width;
        double* row = table + static_cast<std::size_t>(y) * width;
        const double* up = y > 0 ? row - width : nullptr;
        for (int x = 0; x < width; ++x) {
            const double left = x > 0 ? row[x - 1] : 0.0;
            const double above = up ? up[x] : 0.0;
            const double aboveLeft = up && x > 0 ? up[x - 1] : 0.0;
            row[x] = static_cast<double>(in[x]) + left + above - aboveLeft;
        }
    }
}

}  // namespace

void BoxBlur(float* image, int width, int height, int radius, BoxBlurState& state)
{
    if (radius <= 0 || width <= 0 || height <= 0)
        return;
    // A radius beyond the image clips every window to the whole image; bounding it keeps the sums in range.
    const int r = std::min(radius, std::max(width, height));
    if (radius != state.cachedRadius) {
        ComputeWeights(state.weights, width, height, r);
        state.cachedRadius = radius;
    }
    BuildTable(image, state.table, width, height);
    const double* S = state.table;
    const auto at = [width](int x, int y) { return static_cast<std::size_t>(y) * width + x; };
    for (int y = 0; y < height; ++y) {
        const int y1 = y - r;
        const int y2 = std::min(y + r, height - 1);
        for (int x = 0; x < width; ++x) {
            const int x1 = x - r;
            const int x2 = std::min(x + r, width - 1);
            double box = S[at(x2, y2)];
            if (x1 - 1 >= 0)
                box -= S[at(x1 - 1, y2)];
            if (y1 - 1 >= 0)
                box -= S[at(x2, y1 - 1)];
            if (x1 - 1 >= 0 && y1 - 1 >= 0)
                box += S[at(x1 - 1, y1 - 1)];
            image[at(x, y)] = static_cast<float>(static_cast<double>(state.weights[at(x, y)]) * box);
        }
    }
}

void Sharpen(float* image, int width, int height, float* scratch)
{
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (n == 0)
        return;
    std::memcpy(scratch, image, n * sizeof(float));
    for (int y = 1; y + 1 < height; ++y) {
        const float* c = scratch + static_cast<std::size_t>(y) * width;
        const float* up = c - width;
        const float* down = c + width;
        float* out = image + static_cast<std::size_t>(y) * width;
        for (int x = 1; x + 1 < width; ++x)
            out[x] = (8.0f * c[x] - up[x] - down[x] - c[x - 1] - c[x + 1]) * 0.25f;
    }
}

}  // namespace ispcpu
