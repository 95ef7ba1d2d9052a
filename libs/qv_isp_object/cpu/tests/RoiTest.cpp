// Masks, boxes and validation of every ROI shape, on small images drawn by hand.
// The library keeps its internals hidden, so the test builds its own copy of them.
#include "../Roi.cpp" // NOLINT(bugprone-suspicious-include): the hidden internals, built into the test

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ispcpu {
namespace {

// Checks ROI code along three paths: the mask cases run CheckRoi, RasteriseRoi and BuildSpans in
// that order, the range cases stop at CheckRoi, and the line-walk test calls SampleLine on its
// own. Shape builds a geometry without its points; both parameterised bodies then copy the case's
// points into a padded buffer and aim the geometry at it. Draw turns a mask into rows of text, so
// a failed comparison prints as a picture. The expected drawing also sets the image size, which
// keeps the two from drifting apart.
std::vector<std::string> Draw(const std::vector<std::uint8_t>& mask, int width, int height) {
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            row += mask[static_cast<std::size_t>(y) * width + x] ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

struct MaskCase {
    const char* name;
    // Leaves its points pointer unset in the table; the test body fills it in once the points sit
    // in their final buffer.
    RoiGeometry roi;
    std::vector<RoiPoint> points;
    // The number of rows is the image height and the length of the first row its width, so a case
    // needs at least one row and rows of equal length.
    std::vector<std::string> expected; // '#' inside
    // Corners are inclusive: a 3 x 2 rectangle at (1, 1) has the box {1, 1, 3, 2}. An empty box
    // ends before it starts, as {0, 0, -1, -1}.
    RoiBox box;
};

class RoiMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(RoiMaskTest, MaskAndBoxMatchTheDrawing) {
    const MaskCase& c = GetParam();
    const int h = static_cast<int>(c.expected.size());
    const int w = static_cast<int>(c.expected[0].size());
    std::vector<RoiPoint> points = c.points;
    // The padding must come before data() is taken below, because a resize may move the buffer and
    // leave the geometry with a dangling pointer.
    points.resize(kRoiPointCapacity, RoiPoint{0, 0});
    RoiGeometry roi = c.roi;
    roi.points = points.data();
    // An ASSERT, not an EXPECT: a geometry that does not fit must end the case here, since the
    // mask handed to RasteriseRoi has no room beyond w x h.
    ASSERT_EQ(CheckRoi(roi, w, h), RoiCheck::kFits);
    // One byte per pixel, row after row without padding, all starting as outside.
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h, 0);
    const RoiBox box = RasteriseRoi(roi, mask.data(), w, h);
    EXPECT_EQ(Draw(mask, w, h), c.expected);
    EXPECT_EQ(box.x0, c.box.x0);
    EXPECT_EQ(box.y0, c.box.y0);
    EXPECT_EQ(box.x1, c.box.x1);
    EXPECT_EQ(box.y1, c.box.y1);

    // The spans cover exactly the mask, in scan order.
    std::vector<RoiSpan> spans;
    // Only the width is passed, not the height, so the range of rows has to come from the box that
    // RasteriseRoi returned.
    BuildSpans(mask.data(), w, box, spans);
    std::vector<std::uint8_t> fromSpans(mask.size(), 0);
    // Starts below row 0, so a first span in any row passes the order check.
    int lastRow = -1;
    for (const RoiSpan& s : spans) {
        // Equal rows are allowed because one row can hold several spans: the top row of BowTie,
        // "#...#", needs two.
        EXPECT_GE(s.y, lastRow);
        lastRow = s.y;
        // x1 belongs to the span, so a single pixel has x0 equal to x1.
        for (int x = s.x0; x <= s.x1; ++x)
            fromSpans[static_cast<std::size_t>(s.y) * w + x] = 1;
    }
    // Compares bytes, so the mask must hold exactly 1 inside; Draw alone would accept any nonzero
    // value.
    EXPECT_EQ(fromSpans, mask);
}

// Box and point shapes use x, y, w and h, while lines and polygons pass zeros there and give only
// the count. The points pointer is not set here.
RoiGeometry Shape(std::int32_t type, int x, int y, int w, int h, int count = 0) {
    RoiGeometry g;
    g.type = type;
    g.x = x;
    g.y = y;
    g.width = w;
    g.height = h;
    g.count = count;
    return g;
}

// In LineXMajorTie the line passes y = 0.5 at x = 1 and is drawn in row 1, then y = 1.5 at x = 3
// in row 2. LineSinglePoint draws nothing yet still has the box of its point, so a box that is not
// empty does not prove that pixels were set. The lambda turns each name into part of the test's
// name, so names must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RoiMaskTest,
    ::testing::Values(
        MaskCase{"Point", Shape(kRoiPoint, 2, 1, 0, 0), {}, {".....", "..#..", "....."}, {2, 1, 2, 1}},
        MaskCase{"Point3x3", Shape(kRoiPoint3x3, 1, 1, 0, 0), {}, {"###..", "###..", "###..", "....."}, {0, 0, 2, 2}},
        MaskCase{"Rectangle", Shape(kRoiRectangle, 1, 1, 3, 2), {}, {".....", ".###.", ".###.", "....."}, {1, 1, 3, 2}},
        MaskCase{"RectangleWholeImage", Shape(kRoiRectangle, 0, 0, 3, 2), {}, {"###", "###"}, {0, 0, 2, 1}},
        MaskCase{"EllipseOnePixel", Shape(kRoiEllipse, 1, 1, 1, 1), {}, {"...", ".#.", "..."}, {1, 1, 1, 1}},
        MaskCase{"Ellipse5x5",
                 Shape(kRoiEllipse, 0, 0, 5, 5),
                 {},
                 {".###.", "#####", "#####", "#####", ".###."},
                 {0, 0, 4, 4}},
        MaskCase{"Ellipse7x3", Shape(kRoiEllipse, 0, 0, 7, 3), {}, {".#####.", "#######", ".#####."}, {0, 0, 6, 2}},
        // x-major with an exact tie at every other column: the tie moves the row.
        MaskCase{"LineXMajorTie",
                 Shape(kRoiLine, 0, 0, 0, 0, 2),
                 {{0, 0}, {4, 2}},
                 {"#....", ".##..", "...##"},
                 {0, 0, 4, 2}},
        // y-major with ties: the column does not move on a tie.
        MaskCase{"LineYMajorTie",
                 Shape(kRoiLine, 0, 0, 0, 0, 2),
                 {{0, 0}, {2, 4}},
                 {"#..", "#..", ".#.", ".#.", "..#"},
                 {0, 0, 2, 4}},
        // Ends given right to left are ordered first, so the drawing equals the left-to-right one.
        MaskCase{"LineReversed",
                 Shape(kRoiLine, 0, 0, 0, 0, 2),
                 {{4, 2}, {0, 0}},
                 {"#....", ".##..", "...##"},
                 {0, 0, 4, 2}},
        MaskCase{"Polyline",
                 Shape(kRoiLine, 0, 0, 0, 0, 3),
                 {{0, 0}, {3, 0}, {3, 2}},
                 {"####", "...#", "...#"},
                 {0, 0, 3, 2}},
        MaskCase{"LineSinglePoint", Shape(kRoiLine, 0, 0, 0, 0, 1), {{1, 1}}, {"...", "...", "..."}, {1, 1, 1, 1}},
        MaskCase{"Triangle",
                 Shape(kRoiPolygon, 0, 0, 0, 0, 3),
                 {{0, 0}, {4, 0}, {0, 4}},
                 {"#####", "####.", "###..", "##...", "#...."},
                 {0, 0, 4, 4}},
        // A narrow diagonal sliver: the winding test keeps little, the outline supplies the rest.
        MaskCase{"SliverOutline",
                 Shape(kRoiPolygon, 0, 0, 0, 0, 3),
                 {{0, 0}, {5, 1}, {0, 1}},
                 {"###...", "######"},
                 {0, 0, 5, 1}},
        // A bow tie crossing itself: the side lobes are inside, the top and bottom wedges are not.
        MaskCase{"BowTie",
                 Shape(kRoiPolygon, 0, 0, 0, 0, 4),
                 {{0, 0}, {4, 4}, {4, 0}, {0, 4}},
                 {"#...#", "##.##", "#####", "##.##", "#...#"},
                 {0, 0, 4, 4}},
        MaskCase{"PolygonNoPoints", Shape(kRoiPolygon, 0, 0, 0, 0, 0), {}, {"...", "..."}, {0, 0, -1, -1}}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return info.param.name; });

// Has no drawing, as the image size is fixed in the test body and only the verdict is compared.
struct CheckCase {
    const char* name;
    RoiGeometry roi;
    std::vector<RoiPoint> points;
    RoiCheck expected;
};

class RoiCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(RoiCheckTest, ValidatesAgainstAnImageOf8x6) {
    const CheckCase& c = GetParam();
    std::vector<RoiPoint> points = c.points;
    // Cases such as LineFullRecord list no points at all; the padding gives them points at (0, 0),
    // which lie inside the image, so only the count decides.
    points.resize(kRoiPointCapacity, RoiPoint{0, 0});
    RoiGeometry roi = c.roi;
    roi.points = points.data();
    EXPECT_EQ(CheckRoi(roi, 8, 6), c.expected);
}

// Valid pixels run from 0 to 7 across and 0 to 5 down. A 3x3 point is given by its centre, which
// must therefore stay within 1..6 and 1..4. RectOverflowingWidth adds up to 2147483648, one more
// than a 32-bit int holds, so the sum of x and width must not be trusted to wrap into range. A
// polygon stops at 51 points where a line may have 52, because closing it takes one more slot.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RoiCheckTest,
    ::testing::Values(
        CheckCase{"PointInside", Shape(kRoiPoint, 7, 5, 0, 0), {}, RoiCheck::kFits},
        CheckCase{"PointRight", Shape(kRoiPoint, 8, 0, 0, 0), {}, RoiCheck::kOutOfRange},
        CheckCase{"PointBelow", Shape(kRoiPoint, 0, 6, 0, 0), {}, RoiCheck::kOutOfRange},
        CheckCase{"PointNegative", Shape(kRoiPoint, -1, 0, 0, 0), {}, RoiCheck::kOutOfRange},
        CheckCase{"RectFullWidth", Shape(kRoiRectangle, 0, 0, 8, 6), {}, RoiCheck::kFits},
        CheckCase{"RectShiftedFullWidth", Shape(kRoiRectangle, 1, 0, 8, 6), {}, RoiCheck::kOutOfRange},
        CheckCase{"RectZeroWidth", Shape(kRoiRectangle, 0, 0, 0, 1), {}, RoiCheck::kOutOfRange},
        CheckCase{"RectOverflowingWidth", Shape(kRoiRectangle, 1, 0, 2147483647, 1), {}, RoiCheck::kOutOfRange},
        CheckCase{"EllipseTooTall", Shape(kRoiEllipse, 0, 1, 2, 6), {}, RoiCheck::kOutOfRange},
        CheckCase{"Point3x3AtEdge", Shape(kRoiPoint3x3, 0, 1, 0, 0), {}, RoiCheck::kOutOfRange},
        CheckCase{"Point3x3Inside", Shape(kRoiPoint3x3, 1, 1, 0, 0), {}, RoiCheck::kFits},
        CheckCase{"Point3x3FarCorner", Shape(kRoiPoint3x3, 6, 4, 0, 0), {}, RoiCheck::kFits},
        CheckCase{"Point3x3Bottom", Shape(kRoiPoint3x3, 6, 5, 0, 0), {}, RoiCheck::kOutOfRange},
        CheckCase{"LineInside", Shape(kRoiLine, 0, 0, 0, 0, 2), {{0, 0}, {7, 5}}, RoiCheck::kFits},
        CheckCase{"LineOutside", Shape(kRoiLine, 0, 0, 0, 0, 2), {{0, 0}, {8, 5}}, RoiCheck::kOutOfRange},
        CheckCase{"LineNoPoints", Shape(kRoiLine, 0, 0, 0, 0, 0), {}, RoiCheck::kFits},
        CheckCase{"LineFullRecord", Shape(kRoiLine, 0, 0, 0, 0, 52), {}, RoiCheck::kFits},
        CheckCase{"LineTooManyPoints", Shape(kRoiLine, 0, 0, 0, 0, 53), {}, RoiCheck::kBadPointCount},
        CheckCase{"LineNegativeCount", Shape(kRoiLine, 0, 0, 0, 0, -1), {}, RoiCheck::kBadPointCount},
        CheckCase{"PolygonFullRecord", Shape(kRoiPolygon, 0, 0, 0, 0, 51), {}, RoiCheck::kFits},
        CheckCase{"PolygonNoRoomToClose", Shape(kRoiPolygon, 0, 0, 0, 0, 52), {}, RoiCheck::kBadPointCount},
        CheckCase{
            "PolygonOutside", Shape(kRoiPolygon, 0, 0, 0, 0, 3), {{0, 0}, {3, -1}, {2, 2}}, RoiCheck::kOutOfRange},
        CheckCase{"UnknownTypeUnchecked", Shape(7, -5, -5, 0, 0), {}, RoiCheck::kFits}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST(LineWalk, SamplesInTheGivenDirectionOneValuePerStep) {
    // Image value = 10 y + x, so each sample names its pixel.
    std::vector<float> image(5 * 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image[static_cast<std::size_t>(y) * 5 + x] = static_cast<float>(10 * y + x);
    float out[8] = {};
    // The count is asserted before five values are read back. It is the longer side plus one: 4
    // columns and 2 rows of travel give 5 samples.
    ASSERT_EQ(SampleLine(image.data(), 5, 0, 0, 4, 2, out), 5);
    EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{0, 11, 12, 23, 24}));
    // Walked from the right end the tie falls the other way, as the walk is not reordered.
    ASSERT_EQ(SampleLine(image.data(), 5, 4, 2, 0, 0, out), 5);
    // At x = 3 the line passes y = 1.5; coming from row 2 the tie moves on to row 1 and reads 13,
    // where the forward walk read 23 from row 2.
    EXPECT_EQ(std::vector<float>(out, out + 5), (std::vector<float>{24, 13, 12, 1, 0}));
    // Equal ends still give one sample, the pixel itself: 10 * 1 + 3 = 13.
    ASSERT_EQ(SampleLine(image.data(), 5, 3, 1, 3, 1, out), 1);
    EXPECT_EQ(out[0], 13.0f);
}

} // namespace
} // namespace ispcpu
