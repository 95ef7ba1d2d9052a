// ROI validation, rasterising and span collection.
#include "Roi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ispcpu {

namespace {

// Checks that an ROI fits the frame, paints it into a byte mask and collects the painted pixels as
// row spans. CheckRoi has to accept the ROI before RasteriseRoi runs, because the painting itself
// does not test against the frame. RasteriseRoi only writes ones and returns a box around the
// shape; BuildSpans scans just that box, so the mask must be zero there beforehand. MaskLine and
// SampleLine share one pixel walk, the first to paint and the second to read an image.
struct PointRange {
    std::int32_t minX, minY, maxX, maxY;
};

// Reads points[0] at once, so count must be at least 1; both callers deal with zero points first.
PointRange RangeOf(const RoiPoint* points, int count) {
    PointRange r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 1; i < count; ++i) {
        r.minX = std::min(r.minX, points[i].x);
        r.maxX = std::max(r.maxX, points[i].x);
        r.minY = std::min(r.minY, points[i].y);
        r.maxY = std::max(r.maxY, points[i].y);
    }
    return r;
}

RoiBox BoxOfPoints(const RoiPoint* points, int count) {
    if (count <= 0)
        return {};
    const PointRange r = RangeOf(points, count);
    return {r.minX, r.minY, r.maxX, r.maxY};
}

// Both ends are inclusive, hence the + 1 on the end of each fill.
void FillRect(std::uint8_t* mask, int width, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
        std::fill(mask + static_cast<std::size_t>(y) * width + x0, mask + static_cast<std::size_t>(y) * width + x1 + 1,
                  std::uint8_t{1});
}

void RasteriseEllipse(const RoiGeometry& roi, std::uint8_t* mask, int width) {
    const float ry = static_cast<float>(roi.height) * 0.5f;
    const float rx = static_cast<float>(roi.width) * 0.5f;
    const float invRy2 = 1.0f / (ry * ry);
    // Coordinates refer to pixel centres, hence the half: x = 10 and width 4 put the centre at
    // 11.5, between pixels 11 and 12.
    const float centreY = static_cast<float>(roi.y) + ry - 0.5f;
    const float centreX = static_cast<float>(roi.x) + rx - 0.5f;
    for (int i = roi.y; i < roi.y + roi.height; ++i) {
        const float dy = static_cast<float>(i) - centreY;
        // The share of the half width this row reaches. In a 4 by 4 ellipse at (10,10), row 10 has
        // dy = -1.5 and l about 0.66, so the row runs from ceil(10.18) = 11 to floor(12.82) = 12;
        // row 11 reaches 10 to 13.
        const float l = std::sqrt(1.0f - dy * dy * invRy2);
        const float leftF = std::ceil(static_cast<float>(roi.x) + rx - 0.5f - l * rx);
        const float rightF = std::floor(l * rx + centreX);
        // A short row can fall between two pixel centres and hold none. The negated test also
        // skips the row if an end is NaN, before the casts to int.
        if (!(leftF <= rightF))
            continue;
        // Rounding never takes the ends outside the rectangle; the clamp keeps the mask safe regardless.
        const int left = static_cast<int>(std::max(leftF, static_cast<float>(roi.x)));
        const int right = static_cast<int>(std::min(rightF, static_cast<float>(roi.x + roi.width - 1)));
        if (left <= right)
            std::fill(mask + static_cast<std::size_t>(i) * width + left,
                      mask + static_cast<std::size_t>(i) * width + right + 1, std::uint8_t{1});
    }
}

// Counts the edges that cross row y on the larger-x side of the point, +1 for rising y and -1 for
// falling; nonzero means inside. In the square (0,0), (4,0), (4,4), (0,4), the point (2,2) meets
// only the edge at x = 4, with s = 8, and gets 1.
int Winding(const RoiPoint* points, int count, std::int64_t x, std::int64_t y) {
    int wn = 0;
    for (int i = 0; i < count; ++i) {
        const RoiPoint p = points[i];
        const RoiPoint q = i + 1 < count ? points[i + 1] : points[0];
        const std::int64_t s = (y - p.y) * (std::int64_t{q.x} - p.x) - (std::int64_t{q.y} - p.y) * (x - p.x);
        // An edge includes its lower y and excludes its higher one, so a corner shared by two
        // edges is not counted twice, and a horizontal edge does not count.
        if (p.y <= y) {
            if (q.y > y && s > 0)
                ++wn;
        } else if (q.y <= y && s < 0) {
            --wn;
        }
    }
    return wn;
}

void RasterisePolygon(const RoiGeometry& roi, std::uint8_t* mask, int width) {
    const int count = roi.count;
    if (count <= 0)
        return;
    const RoiBox box = BoxOfPoints(roi.points, count);
    for (int y = box.y0; y <= box.y1; ++y)
        for (int x = box.x0; x <= box.x1; ++x)
            if (Winding(roi.points, count, x, y) != 0)
                mask[static_cast<std::size_t>(y) * width + x] = 1;
    // The outline belongs to the ROI even where the winding test leaves it out.
    for (int i = 0; i < count; ++i) {
        // In the square of side 4 from (0,0), (4,2) and (2,4) have winding 0 and are set only
        // here. The last point joins back to the first.
        const RoiPoint p = roi.points[i];
        const RoiPoint q = i + 1 < count ? roi.points[i + 1] : roi.points[0];
        MaskLine(mask, width, p.x, p.y, q.x, q.y);
    }
}

// The shared Bresenham walk; visit(x, y) is called for every pixel from the first end to the second.
template <typename Visit>
void WalkLine(int x0, int y0, int x1, int y1, Visit visit) {
    const int adx = std::abs(x1 - x0);
    const int ady = std::abs(y1 - y0);
    const int sx = x1 >= x0 ? 1 : -1;
    const int sy = y1 >= y0 ? 1 : -1;
    int x = x0;
    int y = y0;
    if (adx >= ady) {
        // The error starts at minus the longer distance so that the shorter axis steps at the
        // halfway mark: (0,0) to (4,2) visits (0,0), (1,1), (2,1), (3,2), (4,2).
        int err = -adx;
        for (int i = 0; i <= adx; ++i) {
            visit(x, y);
            err += 2 * ady;
            if (err >= 0) {
                y += sy;
                err -= 2 * adx;
            }
            x += sx;
        }
    } else {
        int err = -ady;
        for (int i = 0; i <= ady; ++i) {
            visit(x, y);
            err += 2 * adx;
            // An exact half waits here, while the flatter case steps on it: (0,0) to (2,4) stays
            // at x = 0 for two rows, then at x = 1 for two.
            if (err > 0) {
                x += sx;
                err -= 2 * ady;
            }
            y += sy;
        }
    }
}

} // namespace

RoiCheck CheckRoi(const RoiGeometry& roi, int width, int height) {
    // The sums below are made in 64 bits, so a large x plus width cannot wrap round and seem to
    // fit.
    const std::int64_t W = width;
    const std::int64_t H = height;
    switch (roi.type) {
    case kRoiPoint:
        return roi.x >= 0 && roi.x < W && roi.y >= 0 && roi.y <= H - 1 ? RoiCheck::kFits : RoiCheck::kOutOfRange;
    case kRoiLine:
    case kRoiPolygon: {
        const int capacity = roi.type == kRoiPolygon ? kRoiPolygonMaxPoints : kRoiPointCapacity;
        // The count is checked before RangeOf walks the points, so that it stays inside the array.
        if (roi.count < 0 || roi.count > capacity)
            return RoiCheck::kBadPointCount;
        if (roi.count == 0)
            return RoiCheck::kFits;
        const PointRange r = RangeOf(roi.points, roi.count);
        return r.minX >= 0 && r.maxX < W && r.minY >= 0 && r.maxY <= H - 1 ? RoiCheck::kFits : RoiCheck::kOutOfRange;
    }
    case kRoiRectangle:
    case kRoiEllipse:
        return roi.x >= 0 && std::int64_t{roi.x} + roi.width <= W && roi.y >= 0 &&
                       std::int64_t{roi.y} + roi.height <= H && roi.width >= 1 && roi.height >= 1
                   ? RoiCheck::kFits
                   : RoiCheck::kOutOfRange;
    // The point is the middle of its block, so it needs a pixel of margin on each side: in a width
    // of 10, x may be 1 to 8.
    case kRoiPoint3x3:
        return roi.x >= 1 && roi.x <= W - 2 && roi.y >= 1 && roi.y <= H - 2 ? RoiCheck::kFits : RoiCheck::kOutOfRange;
    // An unknown type passes; RasteriseRoi then paints nothing and returns a default box.
    default: return RoiCheck::kFits;
    }
}

RoiBox RasteriseRoi(const RoiGeometry& roi, std::uint8_t* mask, int width, int /*height*/) {
    switch (roi.type) {
    case kRoiPoint: mask[static_cast<std::size_t>(roi.y) * width + roi.x] = 1; return {roi.x, roi.y, roi.x, roi.y};
    case kRoiLine:
        for (int i = 0; i + 1 < roi.count; ++i)
            MaskLine(mask, width, roi.points[i].x, roi.points[i].y, roi.points[i + 1].x, roi.points[i + 1].y);
        return BoxOfPoints(roi.points, roi.count);
    case kRoiRectangle:
        FillRect(mask, width, roi.x, roi.y, roi.x + roi.width - 1, roi.y + roi.height - 1);
        return {roi.x, roi.y, roi.x + roi.width - 1, roi.y + roi.height - 1};
    case kRoiEllipse:
        RasteriseEllipse(roi, mask, width);
        // The box is the whole rectangle even though the ellipse leaves its corners unset;
        // BuildSpans skips those zeros.
        return {roi.x, roi.y, roi.x + roi.width - 1, roi.y + roi.height - 1};
    case kRoiPolygon: RasterisePolygon(roi, mask, width); return BoxOfPoints(roi.points, roi.count);
    case kRoiPoint3x3:
        FillRect(mask, width, roi.x - 1, roi.y - 1, roi.x + 1, roi.y + 1);
        return {roi.x - 1, roi.y - 1, roi.x + 1, roi.y + 1};
    default: return {};
    }
}

void MaskLine(std::uint8_t* mask, int width, int x0, int y0, int x1, int y1) {
    // Ties in the walk depend on its direction: (4,2) to (0,0) would take (3,1) where the reverse
    // takes (3,2). Walking from the smaller x gives the same mask whichever end comes first.
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    WalkLine(x0, y0, x1, y1, [&](int x, int y) { mask[static_cast<std::size_t>(y) * width + x] = 1; });
}

// The ends are not swapped, so the samples run from the first point to the second, as LineProfile
// needs to join segments. out must have room for the longer axis distance plus one.
int SampleLine(const float* image, int width, int x0, int y0, int x1, int y1, float* out) {
    int n = 0;
    WalkLine(x0, y0, x1, y1, [&](int x, int y) { out[n++] = image[static_cast<std::size_t>(y) * width + x]; });
    return n;
}

void BuildSpans(const std::uint8_t* mask, int width, const RoiBox& box, std::vector<RoiSpan>& spans) {
    // Cleared before the empty test, so an empty box leaves no spans of an earlier ROI behind.
    spans.clear();
    if (box.Empty())
        return;
    for (int y = box.y0; y <= box.y1; ++y) {
        const std::uint8_t* row = mask + static_cast<std::size_t>(y) * width;
        int x = box.x0;
        while (x <= box.x1) {
            while (x <= box.x1 && row[x] == 0)
                ++x;
            if (x > box.x1)
                break;
            const int start = x;
            while (x <= box.x1 && row[x] != 0)
                ++x;
            // x already stands one past the run. With pixels 3, 4 and 7 set, the row gives 3..4
            // and 7..7, both ends inclusive.
            spans.push_back({y, start, x - 1});
        }
    }
}

} // namespace ispcpu
