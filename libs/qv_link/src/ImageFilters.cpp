// In-place filters for 8-bit images: bilateral, box, stack and table-driven blurs, and 3 x 3 convolutions.
#include "qv_link/QvLinkImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Widening both factors first keeps the product out of 32-bit int arithmetic.
std::size_t Pixels(int w, int h) {
    return static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

// In the kernels below the divisor equals the sum of the weights (8 * 1 + 5 = 13, 8 - 4 = 4), so
// an evenly coloured area keeps its value. A new kernel should keep to that.
struct Kernel3 {
    int weights[9];
    float divisor;
};

// Types 2 to 5 pick the four kernels in order: two that smooth, then two that sharpen. For other
// types k is left unset, so the caller must test the result before using it.
bool KernelOf(int type, Kernel3& k) {
    static const Kernel3 kernels[] = {
        {{1, 1, 1, 1, 5, 1, 1, 1, 1}, 13.0f},
        {{1, 1, 1, 1, 10, 1, 1, 1, 1}, 18.0f},
        {{0, -1, 0, -1, 8, -1, 0, -1, 0}, 4.0f},
        {{0, -1, 0, -1, 6, -1, 0, -1, 0}, 2.0f},
    };
    if (type < 2 || type > 5)
        return false;
    k = kernels[type - 2];
    return true;
}

// 3 x 3 convolution of one plane; a neighbour outside the image counts as the centre pixel.
void Convolve(std::uint8_t* plane, int w, int h, const Kernel3& k) {
    // The plane is overwritten as the loop runs, so neighbours are read from this copy.
    const std::vector<std::uint8_t> src(plane, plane + Pixels(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int centre = src[static_cast<std::size_t>(y) * w + x];
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // Using the centre for a missing neighbour keeps the full weight sum in play,
                    // so the divisor also fits at the edges.
                    const int v =
                        (nx < 0 || ny < 0 || nx >= w || ny >= h) ? centre : src[static_cast<std::size_t>(ny) * w + nx];
                    sum += k.weights[(dy + 1) * 3 + dx + 1] * v;
                }
            // Sharpening can leave the 8-bit range: under {0, -1, 0, -1, 8, ...} / 4, a 200 whose
            // four side neighbours are 0 gives 1600 / 4 = 400 and is held at 255, while a 0 among
            // four 200s gives -200 and is held at 0.
            const int g = static_cast<int>(static_cast<float>(sum) / k.divisor);
            plane[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
        }
}

} // namespace

// Runs along the rows into scratch and then along the columns back into image. That costs two
// lines of 2 * radius + 1 samples per pixel instead of a whole square, and neither pass reads
// pixels it has already replaced.
QVLINK_API IRF_RESULT_T BilateralFilter(std::uint8_t* image, std::uint32_t width, std::uint32_t height,
                                        float spatialSigma, float rangeSigma, int radius) {
    if (!image)
        return IRF_BUFFER_ALLOCATION_ERROR;
    if (radius < 0)
        return IRF_FILTER_SIZE_ERROR;
    // Just the low 16 bits of the sizes count. A size of 65536 becomes 0, and the image stays
    // unchanged.
    const int w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
    // Entry k + radius holds the weight for distance k: radius 2 gives five entries with the peak
    // of 1 at index 2.
    std::vector<double> spatial(2 * static_cast<std::size_t>(radius) + 1);
    for (int k = -radius; k <= radius; ++k)
        spatial[static_cast<std::size_t>(k) + static_cast<std::size_t>(radius)] =
            std::exp(-static_cast<double>(k) * k / (2.0 * spatialSigma * spatialSigma));
    const double rangeDen = 2.0 * rangeSigma * rangeSigma;
    // The weight falls with the difference in brightness, which keeps edges sharp. With rangeSigma
    // 10 a difference of 10 weighs about 0.61 and one of 40 about 0.0003.
    auto rangeWeight = [&](int d) { return std::exp(-static_cast<double>(d) * d / rangeDen); };
    std::vector<std::uint8_t> scratch(Pixels(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* row = image + static_cast<std::size_t>(y) * w;
            const int c = row[x];
            double sum = 0, weights = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int px = x + k;
                // A sample outside the row adds neither value nor weight, so the division below
                // still gives a true average.
                if (px < 0 || px >= w)
                    continue;
                const double wt =
                    spatial[static_cast<std::size_t>(k) + static_cast<std::size_t>(radius)] * rangeWeight(row[px] - c);
                sum += wt * row[px];
                weights += wt;
            }
            // A sigma of 0 makes the centre's weight 0 / 0, a NaN. The comparison is then false
            // and the pixel keeps its value instead of a NaN being cast to a byte.
            scratch[static_cast<std::size_t>(y) * w + x] =
                weights > 0 ? static_cast<std::uint8_t>(std::min(sum / weights, 255.0)) : static_cast<std::uint8_t>(c);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int c = scratch[static_cast<std::size_t>(y) * w + x];
            double sum = 0, weights = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int py = y + k;
                if (py < 0 || py >= h)
                    continue;
                const int p = scratch[static_cast<std::size_t>(py) * w + x];
                const double wt = spatial[static_cast<std::size_t>(radius)] * rangeWeight(p - c);
                sum += wt * p;
                weights += wt;
            }
            const double g = weights > 0 ? sum / weights : c;
            image[static_cast<std::size_t>(y) * w + x] = g > 255 ? 255 : static_cast<std::uint8_t>(g);
        }
    return IRF_OK;
}

// The table is complete before the first pixel is written, which makes the in-place result
// independent of the pixel order. The cost per pixel does not grow with radius.
QVLINK_API IRF_RESULT_T BoxBlur(std::uint8_t* image, int width, int height, int radius) {
    if (!image)
        return IRF_BUFFER_ALLOCATION_ERROR;
    if (radius < 0)
        return IRF_FILTER_SIZE_ERROR;
    if (width <= 0 || height <= 0)
        return IRF_OK;
    // Summed-area table with a zero row and column in front, so a window clipped at an edge divides by the
    // pixels it really covers.
    const int sw = width + 1;
    // 64-bit entries, because 255 per pixel passes the range of a signed 32-bit sum at about 8.4
    // million pixels.
    std::vector<std::int64_t> s(static_cast<std::size_t>(sw) * (height + 1), 0);
    // Each entry is the sum of everything above and to the left: the pixel, plus the sum to its
    // left, plus the sum above, minus the corner that both contain.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s[static_cast<std::size_t>(y + 1) * sw + x + 1] =
                image[static_cast<std::size_t>(y) * width + x] + s[static_cast<std::size_t>(y + 1) * sw + x] +
                s[static_cast<std::size_t>(y) * sw + x + 1] - s[static_cast<std::size_t>(y) * sw + x];
    for (int y = 0; y < height; ++y) {
        // y0 is inclusive and y1 exclusive, matching the table's leading zero row. For y = 0,
        // radius 2 and height 10 they are 0 and 3, so three rows are covered.
        const int y0 = std::max(y - radius, 0), y1 = std::min(y + radius, height - 1) + 1;
        for (int x = 0; x < width; ++x) {
            const int x0 = std::max(x - radius, 0), x1 = std::min(x + radius, width - 1) + 1;
            const std::int64_t sum =
                s[static_cast<std::size_t>(y1) * sw + x1] - s[static_cast<std::size_t>(y0) * sw + x1] -
                s[static_cast<std::size_t>(y1) * sw + x0] + s[static_cast<std::size_t>(y0) * sw + x0];
            const std::int64_t count = static_cast<std::int64_t>(y1 - y0) * (x1 - x0);
            image[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(sum / count);
        }
    }
    return IRF_OK;
}

// Averages with weights that fall off linearly from the centre, first along rows and then along
// columns. For radius 2 the weights are 1, 2, 3, 2, 1.
QVLINK_API IRF_RESULT_T FastStackBlur(std::uint8_t* image, int width, int height, int radius) {
    if (!image)
        return IRF_BUFFER_ALLOCATION_ERROR;
    if (radius < 1)
        return IRF_FILTER_SIZE_ERROR;
    if (width <= 0 || height <= 0)
        return IRF_OK;
    // The sum of those weights is (radius + 1) squared, 9 for radius 2.
    const std::int64_t div = static_cast<std::int64_t>(radius + 1) * (radius + 1);
    // A lookup replaces the division. The largest possible sum is 255 * div, which stays below the
    // table's 256 * div entries. With div 9 a sum of 1000 gives 111.
    std::vector<std::uint8_t> quotient(static_cast<std::size_t>(256 * div));
    for (std::int64_t i = 0; i < 256 * div; ++i)
        quotient[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i / div);
    std::vector<std::uint8_t> rows(Pixels(width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::int64_t sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                // Repeating the edge pixel keeps the weight sum at div everywhere, which the
                // quotient table relies on.
                const int px = std::clamp(x + k, 0, width - 1);
                sum += (radius + 1 - std::abs(k)) * image[static_cast<std::size_t>(y) * width + px];
            }
            rows[static_cast<std::size_t>(y) * width + x] = quotient[static_cast<std::size_t>(sum)];
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::int64_t sum = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int py = std::clamp(y + k, 0, height - 1);
                sum += (radius + 1 - std::abs(k)) * rows[static_cast<std::size_t>(py) * width + x];
            }
            image[static_cast<std::size_t>(y) * width + x] = quotient[static_cast<std::size_t>(sum)];
        }
    return IRF_OK;
}

// Fills entries 1 to 2r - 1 with squared weights that peak in the middle: r = 3 gives 1, 4, 9, 4,
// 1. The arrays must hold at least 2r weights and 2r * 256 products. The radius is clamped here
// without telling the caller, who has to size and later use the tables by the clamped value.
QVLINK_API std::int32_t GetGaussianKernel(std::uint32_t* kernel, std::uint32_t* productTable, int radius) {
    const int r = std::clamp(radius, 1, 248);
    if (kernel)
        for (int j = 0; j < r; ++j)
            kernel[r + j] = kernel[r - j] = static_cast<std::uint32_t>((r - j) * (r - j));
    // Row t holds every byte value times weight t, so row 3 for r = 3 has 900 at index 100. The
    // rows are built from the kernel just filled, so a product table passed without a kernel is
    // left alone.
    if (kernel && productTable)
        for (int t = 1; t < 2 * r; ++t)
            for (int i = 0; i < 256; ++i)
                productTable[static_cast<std::size_t>(t) * 256 + i] = static_cast<std::uint32_t>(i) * kernel[t];
    // This is the largest product in the table, 255 times the peak weight r * r: 2295 for r = 3.
    // It is returned even when both pointers are null.
    return 255 * r * r;
}

// kernel and productTable must come from GetGaussianKernel with this same radius; another radius
// would put the peak at a different tap and shift the image or read past the tables.
QVLINK_API IRF_RESULT_T FastGaussianBlur(std::uint8_t* image, int width, int height, const std::uint32_t* kernel,
                                         const std::uint32_t* productTable, int radius) {
    if (!image || !kernel || !productTable)
        return IRF_BUFFER_ALLOCATION_ERROR;
    // The kernel builder makes radii up to 248; a larger one would read past its tables.
    if (radius < 1 || radius > 248)
        return IRF_FILTER_SIZE_ERROR;
    if (width <= 0 || height <= 0)
        return IRF_OK;
    const int taps = 2 * radius + 1;
    // Taps 0 and 2r carry weight 0 and are never written by the kernel builder.
    std::vector<std::uint32_t> k(static_cast<std::size_t>(taps), 0);
    std::copy(kernel + 1, kernel + taps - 1, k.begin() + 1);
    std::vector<std::uint32_t> table(static_cast<std::size_t>(taps) * 256, 0);
    std::memcpy(table.data() + 256, productTable + 256,
                static_cast<std::size_t>(taps - 2) * 256 * sizeof(std::uint32_t));
    // One routine serves both directions. a picks the line and b the position along it, and read
    // and write translate them into image coordinates, so the second call simply swaps x and y.
    auto pass = [&](auto read, auto write, int lines, int length) {
        for (int a = 0; a < lines; ++a)
            for (int b = 0; b < length; ++b) {
                std::uint64_t sum = 0, weight = 0;
                for (int t = 0; t < taps; ++t) {
                    const int p = b - radius + t;
                    if (p < 0 || p >= length)
                        continue;
                    // Value and weight are added together and skipped together, so near an edge
                    // the sum is divided by the weights that took part.
                    sum += table[static_cast<std::size_t>(t) * 256 + read(a, p)];
                    weight += k[static_cast<std::size_t>(t)];
                }
                // An all-zero kernel from the caller gives no weight, and the pixel is then kept.
                write(a, b, weight ? static_cast<std::uint32_t>(sum / weight) : read(a, b));
            }
    };
    std::vector<std::uint32_t> rows(Pixels(width, height));
    pass([&](int y, int x) { return image[static_cast<std::size_t>(y) * width + x]; },
         [&](int y, int x, std::uint32_t v) { rows[static_cast<std::size_t>(y) * width + x] = v; }, height, width);
    // The value read here becomes an index into a 256-entry table row. Products supplied by the
    // caller may yield quotients above 255, so they are capped first.
    pass([&](int x, int y) { return std::min<std::uint32_t>(rows[static_cast<std::size_t>(y) * width + x], 255); },
         [&](int x, int y, std::uint32_t v) {
             image[static_cast<std::size_t>(y) * width + x] =
                 static_cast<std::uint8_t>(std::min<std::uint32_t>(v, 255));
         },
         width, height);
    return IRF_OK;
}

QVLINK_API IRF_RESULT_T ApplyImageFilter(std::uint8_t* image, std::uint32_t width, std::uint32_t height, int type) {
    if (!image)
        return IRF_BUFFER_ALLOCATION_ERROR;
    Kernel3 k;
    if (!KernelOf(type, k))
        return IRF_FILTER_TYPE_ERROR;
    Convolve(image, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), k);
    return IRF_OK;
}

// Splits the pixels into three planes, runs the grey convolution on each and packs them again, so
// the channels do not mix. Rows must follow each other without padding, since pixel i is found at
// i * bytes.
QVLINK_API IRF_RESULT_T ApplyColorImageFilter(std::uint8_t* image, std::uint32_t width, std::uint32_t height, int type,
                                              int bitsPerPixel) {
    if (!image)
        return IRF_BUFFER_ALLOCATION_ERROR;
    Kernel3 k;
    if (!KernelOf(type, k))
        return IRF_FILTER_TYPE_ERROR;
    const int w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
    const std::size_t n = Pixels(w, h);
    std::vector<std::uint8_t> planes[3];
    for (auto& p : planes)
        p.resize(n);
    // Depths other than 32 and 24 are handled as 16-bit 5-6-5.
    const int bytes = bitsPerPixel == 32 ? 4 : bitsPerPixel == 24 ? 3 : 2;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* px = image + i * bytes;
        if (bytes >= 3) {
            for (int c = 0; c < 3; ++c)
                planes[c][i] = px[c];
        } else {
            // The low byte comes first. Each field is moved to the top of its byte, and the casts
            // drop the bits of the neighbouring field: 0xFFFF splits into 248, 252 and 248.
            const std::uint16_t u = static_cast<std::uint16_t>(px[0] | (px[1] << 8));
            planes[0][i] = static_cast<std::uint8_t>((u >> 8) & 0xF8);
            planes[1][i] = static_cast<std::uint8_t>((u >> 5) << 2);
            planes[2][i] = static_cast<std::uint8_t>(u << 3);
        }
    }
    for (auto& p : planes)
        Convolve(p.data(), w, h, k);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t* px = image + i * bytes;
        if (bytes >= 3) {
            for (int c = 0; c < 3; ++c)
                px[c] = planes[c][i];
            // The fourth byte is not carried through the planes and comes out as 0.
            if (bytes == 4)
                px[3] = 0;
        } else {
            // Back into 5-6-5 from the top bits of each plane, the layout the planes were split from.
            const std::uint16_t u = static_cast<std::uint16_t>(((planes[0][i] & 0xF8) << 8) |
                                                               ((planes[1][i] & 0xFC) << 3) | (planes[2][i] >> 3));
            px[0] = static_cast<std::uint8_t>(u & 0xFF);
            px[1] = static_cast<std::uint8_t>(u >> 8);
        }
    }
    return IRF_OK;
}
