// ROI shapes rasterised into pixel masks, with their bounding boxes and the row spans the measurements walk.
#pragma once

#include <cstdint>
#include <vector>

namespace ispcpu {

enum RoiType : std::int32_t {
    kRoiPoint = 0,
    kRoiLine = 1,
    kRoiRectangle = 2,
    kRoiEllipse = 3,
    kRoiPolygon = 4,
    kRoiPoint3x3 = 5,
};

// Points a record holds; a polygon also keeps its closing point there, so it has one fewer.
constexpr int kRoiPointCapacity = 52;
constexpr int kRoiPolygonMaxPoints = kRoiPointCapacity - 1;

struct RoiPoint {
    std::int32_t x;
    std::int32_t y;
};

// The geometry fields of an ROI record.
struct RoiGeometry {
    std::int32_t type = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t count = 0;
    const RoiPoint* points = nullptr; // kRoiPointCapacity entries
};

// Inclusive corners; (0, 0)-(-1, -1) is the empty box of an unset slot.
struct RoiBox {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = -1;
    std::int32_t y1 = -1;
    bool Empty() const { return x1 < x0 || y1 < y0; }
};

// One run of mask pixels on a row, x0..x1 inclusive. Spans come in scan order.
struct RoiSpan {
    std::int32_t y;
    std::int32_t x0;
    std::int32_t x1;
};

enum class RoiCheck {
    kFits,
    kOutOfRange,   // the shape leaves the image
    kBadPointCount // more points than the record holds, or a negative count
};

// Validation by type; unknown types pass (they are refused when rasterised).
[[nodiscard]] RoiCheck CheckRoi(const RoiGeometry& roi, int width, int height);

// Sets the shape's pixels in a cleared W x H mask and returns its bounding box. The shape must have
// passed CheckRoi and be of a known type (IsKnownRoiType).
RoiBox RasteriseRoi(const RoiGeometry& roi, std::uint8_t* mask, int width, int height);

[[nodiscard]] inline bool IsKnownRoiType(std::int32_t type) {
    return type >= kRoiPoint && type <= kRoiPoint3x3;
}

// Inclusive Bresenham line into the mask; the ends are ordered by x first. On an x-major line an
// exact tie moves the minor coordinate, on a y-major line it does not.
void MaskLine(std::uint8_t* mask, int width, int x0, int y0, int x1, int y1);

// Reads the image along the same walk, in the given direction, one value per visited pixel.
// Returns the number of values written: max(|dx|, |dy|) + 1.
int SampleLine(const float* image, int width, int x0, int y0, int x1, int y1, float* out);

// Collects the runs of set mask pixels inside the box, row by row.
void BuildSpans(const std::uint8_t* mask, int width, const RoiBox& box, std::vector<RoiSpan>& spans);

} // namespace ispcpu
