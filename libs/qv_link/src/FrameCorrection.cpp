/*
 * Corrects 16-bit camera frames held in a receive slot. ApplyLevelOffset turns the level offset
 * into raw counts and adds it in place, to the image and to the telemetry values stored right
 * behind it. ApplySmoothing reads the same receive buffer but writes to a separate destination, so
 * an offset that the smoothed image should contain has to be applied first. Both take the image
 * size from the resolution code and fail before touching a pixel when it is unknown. The filters
 * can also be called alone on plain pixel arrays.
 */
#include "FrameCorrection.h"

#include "CamDataRegistry.h"

#include <algorithm>
#include <cstring>

namespace qvlink {
namespace {

// For 7, 3, 5 this is max(3, min(7, 5)) = 5.
std::uint16_t MedianOf3(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Telemetry fields are reached by byte offset; copying the bytes avoids the alignment and aliasing
// trouble of a cast pointer. The value is taken in host byte order.
template <typename T>
T Load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void Store(std::uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

} // namespace

// The mean is split into a row pass into sum and a column pass out of it, so a pixel costs two
// short additions instead of nine reads. Nine pixels of 65535 add up to 589815, which fits the
// 32-bit sums. src is not read again once the sums are complete.
void Mean3x3(const std::uint16_t* src, std::uint16_t* dst, std::uint32_t* sum, int w, int h) {
    for (int y = 0; y < h; ++y) {
        const std::uint16_t* p = src + static_cast<std::size_t>(y) * w;
        std::uint32_t* s = sum + static_cast<std::size_t>(y) * w;
        // A single column is its own left and right neighbour. Without this case p[1] and p[w - 2]
        // would lie outside the row.
        if (w == 1) {
            s[0] = 3u * p[0];
            continue;
        }
        s[0] = 2u * p[0] + p[1];
        for (int x = 1; x < w - 1; ++x)
            s[x] = static_cast<std::uint32_t>(p[x - 1]) + p[x] + p[x + 1];
        s[w - 1] = 2u * p[w - 1] + p[w - 2];
    }
    for (int y = 0; y < h; ++y) {
        // The first and last rows stand in for their missing neighbours; with h == 1 all three
        // pointers name the same row.
        const std::uint32_t* up = sum + static_cast<std::size_t>(y > 0 ? y - 1 : y) * w;
        const std::uint32_t* mid = sum + static_cast<std::size_t>(y) * w;
        const std::uint32_t* down = sum + static_cast<std::size_t>(y < h - 1 ? y + 1 : y) * w;
        std::uint16_t* out = dst + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x)
            out[x] = static_cast<std::uint16_t>((up[x] + mid[x] + down[x]) / 9u);
    }
}

void Median3(const std::uint16_t* src, std::uint16_t* dst, int w, int h) {
    // The edge steps below read a second column and a second row, so a thinner image is copied
    // unchanged.
    if (w < 2 || h < 2) {
        std::memcpy(dst, src, static_cast<std::size_t>(w) * h * sizeof(std::uint16_t));
        return;
    }
    for (int y = 0; y < h; ++y) {
        const std::uint16_t* p = src + static_cast<std::size_t>(y) * w;
        std::uint16_t* out = dst + static_cast<std::size_t>(y) * w;
        // An end pixel has just one neighbour in its row and takes the smaller of the two: 9 and 4
        // give 4. With w == 2 the loop is empty and both pixels get that minimum.
        out[0] = std::min(p[0], p[1]);
        for (int x = 1; x < w - 1; ++x)
            out[x] = MedianOf3(p[x - 1], p[x], p[x + 1]);
        out[w - 1] = std::min(p[w - 2], p[w - 1]);
    }
    const std::size_t W = static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x)
        dst[x] = std::min(dst[x], dst[W + x]);
    for (int y = 1; y < h - 1; ++y)
        for (int x = 0; x < w; ++x)
            dst[y * W + x] = MedianOf3(src[(y - 1) * W + x], src[y * W + x], src[(y + 1) * W + x]);
    for (int x = 0; x < w; ++x)
        dst[(h - 1) * W + x] = std::min(dst[(h - 1) * W + x], dst[(h - 2) * W + x]);
}

// src and dst must be separate buffers, because later pixels still read the original values of
// earlier ones.
void Median3x3(const std::uint16_t* src, std::uint16_t* dst, int w, int h) {
    const std::size_t W = static_cast<std::size_t>(w);
    // Works anywhere in the image by clamping the coordinates. At the top left corner rows and
    // columns are both 0, 0, 1, so the corner pixel counts four times among the nine.
    auto general = [&](int x, int y) {
        const int rows[3] = {std::max(y - 1, 0), y, std::min(y + 1, h - 1)};
        const int cols[3] = {std::max(x - 1, 0), x, std::min(x + 1, w - 1)};
        std::uint16_t v[9];
        int n = 0;
        for (int r : rows)
            for (int c : cols)
                v[n++] = src[r * W + c];
        // Just the fifth smallest value is needed, so a full sort is not.
        std::nth_element(v, v + 4, v + 9);
        dst[y * W + x] = v[4];
    };
    for (int y = 0; y < h; ++y) {
        // These pixels lack a neighbour on some side, so the direct reads of up, down, x - 1 and x
        // + 1 below would leave the image.
        if (y == 0 || y == h - 1 || w < 3) {
            for (int x = 0; x < w; ++x)
                general(x, y);
            continue;
        }
        general(0, y);
        const std::uint16_t* up = src + (y - 1) * W;
        const std::uint16_t* mid = src + y * W;
        const std::uint16_t* down = src + (y + 1) * W;
        for (int x = 1; x < w - 1; ++x) {
            // Median of nine by a fixed exchange network: no branches, no sorting.
            std::uint16_t p[9] = {up[x - 1],  up[x],       up[x + 1], mid[x - 1], mid[x],
                                  mid[x + 1], down[x - 1], down[x],   down[x + 1]};
            // The smaller value goes to the first index named, not to the lower one: sort2(4, 2)
            // leaves the smaller in p[4].
            auto sort2 = [&p](int a, int b) {
                const std::uint16_t lo = std::min(p[a], p[b]);
                p[b] = std::max(p[a], p[b]);
                p[a] = lo;
            };
            // The first nine exchanges sort each row of three in ascending order.
            sort2(1, 2);
            sort2(4, 5);
            sort2(7, 8);
            sort2(0, 1);
            sort2(3, 4);
            sort2(6, 7);
            sort2(1, 2);
            sort2(4, 5);
            sort2(7, 8);
            // The next seven leave the largest row minimum in p[6], the smallest row maximum in
            // p[2] and the median of the row middles in p[4]. The last three take the median of
            // those three, which is the median of all nine. The order of the exchanges must stay
            // as it is.
            sort2(0, 3);
            sort2(5, 8);
            sort2(4, 7);
            sort2(3, 6);
            sort2(1, 4);
            sort2(2, 5);
            sort2(4, 7);
            sort2(4, 2);
            sort2(6, 4);
            sort2(4, 2);
            dst[y * W + x] = p[4];
        }
        general(w - 1, y);
    }
}

// The checks on range, size and slope come before the first write, so those errors leave the slot
// as it was. The marker is tested after the image has been shifted, so IRF_INVALID_MODEL comes
// back with the pixels already changed.
int ApplyLevelOffset(const IRF_IR_CAM_DATA_T& data, IRF_CAM_DATA_SLOT_T& slot, bool strictMarker) {
    const int r = data.cameraInfo.dynamicRange;
    if (r >= 4)
        return IRF_INVALID_ARGUMENT;
    int w = 0, h = 0;
    if (!RvImageSize(data.cameraInfo.resolutionCode, w, h))
        return IRF_HANDLE_ERROR;
    const IRF_RANGE_TABLE_T& range = slot.ranges[r];
    // A range the camera did not describe has no slope to turn degrees into counts.
    if (!(slot.mask & (1u << r)) || !(range.slope > 0.0f))
        return IRF_HANDLE_ERROR;
    const int lo = range.lowestRaw;
    const int hi = range.highestRaw;
    // levelOffset counts in tenths: 25 with a slope of 0.25 is 2.5 / 0.25 = 10 counts. The cast
    // cuts toward zero, so 4 with the same slope gives 1.6 and moves the image by 1.
    const int d = static_cast<int>(static_cast<float>(data.cameraInfo.levelOffset) * 0.1f / range.slope);

    std::uint16_t* pixels = slot.pReceive;
    const std::size_t count = static_cast<std::size_t>(w) * h;
    // The addition is done in int, so a result below 0 or above 65535 reaches the clamp before it
    // is narrowed to 16 bits.
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = static_cast<std::uint16_t>(std::clamp(pixels[i] + d, lo, hi));

    // The telemetry row follows the last image pixel directly, so the receive buffer must be
    // longer than w * h pixels.
    std::uint8_t* row = reinterpret_cast<std::uint8_t*>(pixels + count);
    const std::uint32_t marker = Load<std::uint32_t>(row);
    int shift;
    if (marker == IRF_PACKET_MAGIC)
        shift = 0;
    else if (marker == IRF_TELEMETRY_MAGIC_B)
        shift = irf_telemetry::kLayoutBShift;
    else
        return strictMarker ? IRF_INVALID_MODEL : IRF_OK;

    using namespace irf_telemetry;
    // Two neighbouring 16-bit values get the same offset and the same limits as the pixels.
    auto shiftPair = [&](int offset) {
        for (int k = 0; k < 2; ++k) {
            std::uint8_t* p = row + shift + offset + 2 * k;
            Store<std::uint16_t>(p, static_cast<std::uint16_t>(std::clamp(Load<std::uint16_t>(p) + d, lo, hi)));
        }
    };
    // A sum over n pixels grows by d for each of them: 1000 over 10 pixels with d = 5 becomes
    // 1050. The product is formed in 64 bits, and the low 32 bits are stored.
    auto shiftSum = [&](int sumOffset, int countOffset) {
        std::uint8_t* p = row + shift + sumOffset;
        const std::int64_t n = Load<std::int32_t>(row + shift + countOffset);
        const std::int64_t value = Load<std::int32_t>(p) + static_cast<std::int64_t>(d) * n;
        Store<std::uint32_t>(p, static_cast<std::uint32_t>(value));
    };
    for (int region = 0; region < 10; ++region) {
        shiftPair(kRegionPairs + 4 * region);
        shiftSum(kRegionSums + 4 * region, kRegionCounts + 4 * region);
    }
    shiftPair(kFramePair);
    shiftSum(kFrameSum, kFrameCount);
    std::uint8_t* extra = row + shift + kExtraRaw;
    Store<std::uint16_t>(extra, static_cast<std::uint16_t>(Load<std::uint16_t>(extra) + d));
    return IRF_OK;
}

// dest needs room for w * h pixels. Modes other than 1, 2 and 3 write nothing to dest and still
// return IRF_OK. The slot's pSum is used by mode 1 alone.
int ApplySmoothing(const IRF_IR_CAM_DATA_T& data, IRF_CAM_DATA_SLOT_T& slot, std::uint16_t* dest) {
    int w = 0, h = 0;
    if (!RvImageSize(data.cameraInfo.resolutionCode, w, h))
        return IRF_HANDLE_ERROR;
    switch (data.smoothingMode) {
    case 1: Mean3x3(slot.pReceive, dest, slot.pSum, w, h); break;
    case 2: Median3(slot.pReceive, dest, w, h); break;
    case 3: Median3x3(slot.pReceive, dest, w, h); break;
    default: break;
    }
    return IRF_OK;
}

} // namespace qvlink
