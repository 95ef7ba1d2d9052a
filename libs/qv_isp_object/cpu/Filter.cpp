// Box blur and sharpening of a temperature image.
#include "Filter.h"

#include "StatsExactSum.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ispcpu {

namespace {

void ComputeWeights(float* weights, int width, int height, int r) {
    for (int y = 0; y < height; ++y) {
        const int rows = std::min(y + r, height - 1) - std::max(y - r, 0) + 1;
        for (int x = 0; x < width; ++x) {
            const int columns = std::min(x + r, width - 1) - std::max(x - r, 0) + 1;
            weights[static_cast<std::size_t>(y) * width + x] = 1.0f / static_cast<float>(columns * rows);
        }
    }
}

void BuildTable(const float* image, double* table, int width, int height) {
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

// Prefix sums of one row, out[0] = 0 and out[i + 1] = out[i] + in[i], as four interleaved runs that
// are joined afterwards; only for exact sums, where the order does not matter.
void ExactPrefix(const double* in, double* out, int n) {
    const int seg = (n + 3) / 4;
    const int len[4] = {std::min(seg, n), std::clamp(n - seg, 0, seg), std::clamp(n - 2 * seg, 0, seg),
                        std::clamp(n - 3 * seg, 0, seg)};
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    out[0] = 0.0;
    const int full = len[3];
    for (int i = 0; i < full; ++i) {
        out[1 + i] = a0 += in[i];
        out[1 + seg + i] = a1 += in[seg + i];
        out[1 + 2 * seg + i] = a2 += in[2 * seg + i];
        out[1 + 3 * seg + i] = a3 += in[3 * seg + i];
    }
    for (int k = 0; k < 3; ++k) {
        double a = full > 0 ? out[k * seg + full] : 0.0;
        for (int i = full; i < len[k]; ++i)
            out[1 + k * seg + i] = a += in[k * seg + i];
    }
    for (int k = 1; k < 4 && len[k] > 0; ++k) {
        const double offset = out[k * seg];
        double* o = out + 1 + k * seg;
        for (int i = 0; i < len[k]; ++i)
            o[i] += offset;
    }
}

// Windows up to this radius are added directly from the column sums; wider ones through row prefixes.
constexpr int kDirectRadius = 4;

// One output row from column sums padded with R zero columns on either side.
template <int R>
inline void DirectRow(const double* col, const float* weights, float* out, std::ptrdiff_t width) {
    auto at = [&](std::ptrdiff_t x, float weight) {
        double sum = col[x - R];
        for (int k = -R + 1; k <= R; ++k)
            sum += col[x + k];
        out[x] = static_cast<float>(static_cast<double>(weight) * sum);
    };
    // Away from the left and right edges every window is whole, so every weight of the row is the same.
    const std::ptrdiff_t left = std::min<std::ptrdiff_t>(R, width);
    const std::ptrdiff_t right = std::max(left, width - R);
    for (std::ptrdiff_t x = 0; x < left; ++x)
        at(x, weights[x]);
    if (left < right) {
        const float inner = weights[left];
        for (std::ptrdiff_t x = left; x < right; ++x)
            at(x, inner);
    }
    for (std::ptrdiff_t x = right; x < width; ++x)
        at(x, weights[x]);
}

// The running-sum blur, valid only when every sum it and the table walk form is exact.
__attribute__((target_clones("avx2", "default"))) void BoxBlurExact(float* image, int width, int height, int r,
                                                                    BoxBlurState& state) {
    std::vector<float>& rows = *state.rows;
    std::vector<double>& columns = *state.columns;
    std::vector<double>& prefix = *state.prefix;
    const int ringRows = std::min(r + 1, height);
    const std::size_t W = static_cast<std::size_t>(width);
    if (rows.size() < ringRows * W)
        rows.resize(ringRows * W);
    // Column sums with r zero columns on either side, so direct windows need no edge tests.
    static_assert(kDirectRadius == 4, "DirectRow cases");
    const int pad = r <= kDirectRadius ? r : 0;
    columns.assign(W + 2 * pad, 0.0);
    if (prefix.size() < W + 1)
        prefix.resize(W + 1);

    double* col = columns.data() + pad;
    for (int y = 0; y <= std::min(r, height - 1); ++y) {
        const float* in = image + y * W;
        for (std::size_t x = 0; x < W; ++x)
            col[x] += in[x];
    }
    double* P = prefix.data();
    for (int y = 0; y < height; ++y) {
        float* row = image + y * W;
        if (y > 0) {
            const bool adds = y + r <= height - 1;
            const bool drops = y - r - 1 >= 0;
            const float* add = adds ? image + static_cast<std::size_t>(y + r) * W : nullptr;
            const float* sub = drops ? rows.data() + static_cast<std::size_t>((y - r - 1) % ringRows) * W : nullptr;
            if (adds && drops) {
                // Exact sums: adding and dropping in one step changes nothing.
                for (std::size_t x = 0; x < W; ++x)
                    col[x] = col[x] + add[x] - sub[x];
            } else if (adds) {
                for (std::size_t x = 0; x < W; ++x)
                    col[x] += add[x];
            } else if (drops) {
                for (std::size_t x = 0; x < W; ++x)
                    col[x] -= sub[x];
            }
        }
        std::memcpy(rows.data() + static_cast<std::size_t>(y % ringRows) * W, row, W * sizeof(float));
        const float* wrow = state.weights + y * W;
        switch (r) {
        case 1: DirectRow<1>(col, wrow, row, width); continue;
        case 2: DirectRow<2>(col, wrow, row, width); continue;
        case 3: DirectRow<3>(col, wrow, row, width); continue;
        case 4: DirectRow<4>(col, wrow, row, width); continue;
        default: break;
        }
        ExactPrefix(col, P, width);
        // Windows clipped on the left, whole, and clipped on the right.
        const int left = std::min(r, width);
        const int right = std::max(left, width - r);
        for (int x = 0; x < left; ++x)
            row[x] = static_cast<float>(static_cast<double>(wrow[x]) * (P[std::min(x + r, width - 1) + 1] - P[0]));
        for (int x = left; x < right; ++x)
            row[x] = static_cast<float>(static_cast<double>(wrow[x]) * (P[x + r + 1] - P[x - r]));
        for (int x = right; x < width; ++x)
            row[x] = static_cast<float>(static_cast<double>(wrow[x]) * (P[width] - P[std::max(x - r, 0)]));
    }
}

__attribute__((target_clones("avx2", "default"))) bool ImageSumsAreExact(const float* image, std::size_t n) {
    FloatSpread spread;
    Widen(spread, image, n);
    return SumsAreExact(spread, n, 2);
}

} // namespace

void BoxBlur(float* image, int width, int height, int radius, BoxBlurState& state) {
    if (radius <= 0 || width <= 0 || height <= 0)
        return;
    if (!state.rows || !state.columns || !state.prefix ||
        !ImageSumsAreExact(image, static_cast<std::size_t>(width) * static_cast<std::size_t>(height))) {
        BoxBlurThroughTable(image, width, height, radius, state);
        return;
    }
    const int r = std::min(radius, std::max(width, height));
    if (radius != state.cachedRadius) {
        ComputeWeights(state.weights, width, height, r);
        state.cachedRadius = radius;
    }
    BoxBlurExact(image, width, height, r, state);
}

void BoxBlurThroughTable(float* image, int width, int height, int radius, BoxBlurState& state) {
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

void Sharpen(float* image, int width, int height, float* scratch) {
    if (width < 3 || height < 3)
        return;
    // Only the rows above and at the one being written are needed unchanged; the row below is still
    // untouched in the image. So two rows of the scratch stand for the whole copy.
    const std::size_t W = static_cast<std::size_t>(width);
    float* above = scratch;
    float* centre = scratch + W;
    std::memcpy(above, image, W * sizeof(float));
    std::memcpy(centre, image + W, W * sizeof(float));
    for (int y = 1; y + 1 < height; ++y) {
        float* out = image + static_cast<std::size_t>(y) * W;
        const float* below = out + W;
        for (std::size_t x = 1; x + 1 < W; ++x)
            out[x] = (8.0f * centre[x] - above[x] - below[x] - centre[x - 1] - centre[x + 1]) * 0.25f;
        std::swap(above, centre);
        std::memcpy(centre, below, W * sizeof(float));
    }
}

} // namespace ispcpu
