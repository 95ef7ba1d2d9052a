// ROI, statistics, histogram, profile, filter and mirror operations through the engine's exports.
#include "GreyReference.h"
#include "IspTestUtil.h"
#include "ispkit/RoiParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using isptest::CpuObject;

using qvtest::RoiParam;

// Comparing the raw bytes covers unused points and fields too, so a refused call that altered any
// part of the stored record would show.
bool SameRecord(const __qv_camera_isp_sdk_roi_config_param__& a, const __qv_camera_isp_sdk_roi_config_param__& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Bit `slot` of the combined mask, drawn as text rows.
std::vector<std::string> MaskRows(const std::vector<std::uint32_t>& mask, int w, int h, int slot) {
    // The mask holds one 32-bit word per pixel, row after row, and each ROI slot owns one bit of
    // it. With slot 3, a word of 8 gives '#', while a word of 1 belongs to slot 0 and gives '.'.
    // Text rows make a failed comparison readable as a picture.
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x)
            row += (mask[static_cast<std::size_t>(y) * w + x] >> slot) & 1u ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(RoiExports, RefusalsLeaveTheSlotAsItWas) {
    CpuObject o(8, 6);
    ASSERT_NE(o.handle(), 0u);
    // This rectangle covers columns 1 to 2 and rows 1 to 2. It is the state that slot 3 must still
    // hold after each refusal below.
    const auto good = RoiParam(QV_ROI_RECTANGLE, 1, 1, 2, 2);
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &good, 3), SUCCESS);

    struct Refusal {
        const char* name;
        __qv_camera_isp_sdk_roi_config_param__ roi;
        int index;
        __qv_camera_isp_sdk_error_code__ expected;
    };
    auto tooMany = RoiParam(QV_ROI_POLYGON, 0, 0, 0, 0);
    tooMany.point_count = 52; // no room left for the closing point
    auto lineTooMany = RoiParam(QV_ROI_LINE, 0, 0, 0, 0);
    // A line needs no closing point, so the count tried here is one higher than the polygon's.
    lineTooMany.point_count = 53;
    auto negative = RoiParam(QV_ROI_LINE, 0, 0, 0, 0);
    negative.point_count = -3;
    // The image is 8 by 6, so columns run from 0 to 7. A rectangle at x = 1 with width 8 would
    // need column 8, a 3x3 point centred at x = 0 would need column -1, and the line's second
    // point has x = 8. Slots run from 0 to 19, which makes 20 and -1 the nearest indices outside.
    const Refusal refusals[] = {
        {"RectangleTooWide", RoiParam(QV_ROI_RECTANGLE, 1, 0, 8, 6), 3, INVALID_ROI_RANGE},
        {"Point3x3AtTheEdge", RoiParam(QV_ROI_POINT3X3, 0, 2, 0, 0), 3, INVALID_ROI_RANGE},
        {"LineLeavesImage", RoiParam(QV_ROI_LINE, 0, 0, 0, 0, {{0, 0}, {8, 1}}), 3, INVALID_ROI_RANGE},
        {"PolygonPointsOverflow", tooMany, 3, INVALID_PARAM},
        {"LinePointsOverflow", lineTooMany, 3, INVALID_PARAM},
        {"NegativePointCount", negative, 3, INVALID_PARAM},
        {"IndexTooLarge", good, 20, INVALID_PARAM},
        {"IndexNegative", good, -1, INVALID_PARAM},
    };
    // The good record is not set again between cases, so slot 3 is read back after each one to tie
    // a change to the call that caused it. The two bad-index cases read slot 3 as well.
    for (const Refusal& r : refusals) {
        EXPECT_EQ(QISPCPUSDK_SetROI(o.handle(), &r.roi, r.index), r.expected) << r.name;
        __qv_camera_isp_sdk_roi_config_param__ stored;
        ASSERT_EQ(QISPCPUSDK_GetROI(o.handle(), &stored, 3), SUCCESS);
        EXPECT_TRUE(SameRecord(stored, good)) << r.name;
    }
    // The mask is checked apart from the record, because a refusal could keep the record and still
    // disturb the drawn pixels. 48 is 8 times 6.
    std::vector<std::uint32_t> mask(48);
    ASSERT_EQ(QISPCPUSDK_GetROIMask(o.handle(), mask.data()), SUCCESS);
    EXPECT_EQ(MaskRows(mask, 8, 6, 3),
              (std::vector<std::string>{"........", ".##.....", ".##.....", "........", "........", "........"}));
}

TEST(RoiExports, UnknownTypeIsStoredWithAnEmptyMask) {
    CpuObject o(8, 6);
    // Slot 0 first covers the whole image, so an empty mask later proves that the old drawing was
    // removed and not merely that nothing was drawn.
    const auto rect = RoiParam(QV_ROI_RECTANGLE, 0, 0, 8, 6);
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &rect, 0), SUCCESS);
    const auto odd = RoiParam(7, 0, 0, 8, 6);
    // Unlike the range and parameter refusals, this error still replaces the stored record. A
    // caller must not take INVALID_ROI_TYPE to mean that the slot is unchanged.
    EXPECT_EQ(QISPCPUSDK_SetROI(o.handle(), &odd, 0), INVALID_ROI_TYPE);
    __qv_camera_isp_sdk_roi_config_param__ stored;
    ASSERT_EQ(QISPCPUSDK_GetROI(o.handle(), &stored, 0), SUCCESS);
    EXPECT_EQ(stored.type, 7);
    // Filling the buffer with ones first means the zeros can only come from the call.
    std::vector<std::uint32_t> mask(48, 0xFFFFFFFFu);
    ASSERT_EQ(QISPCPUSDK_GetROIMask(o.handle(), mask.data()), SUCCESS);
    EXPECT_EQ(mask, std::vector<std::uint32_t>(48, 0u));
    std::vector<float> temp(48, 25.0f);
    __qv_camera_isp_sdk_roi_statistics__ st;
    ASSERT_EQ(QISPCPUSDK_GetROIStats(o.handle(), &st, temp.data(), 0), SUCCESS);
    // The record's 8 by 6 extent is not what gets measured: the count follows the mask, which is
    // empty for an unknown type.
    EXPECT_EQ(st.pixel_count, 0);
}

TEST(RoiExports, PolygonKeepsItsClosingPointAndCombinedMaskShowsEnabledSlots) {
    CpuObject o(6, 5);
    auto tri = RoiParam(QV_ROI_POLYGON, 0, 0, 0, 0, {{1, 0}, {5, 4}, {1, 4}});
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &tri, 0), SUCCESS);
    __qv_camera_isp_sdk_roi_config_param__ stored;
    ASSERT_EQ(QISPCPUSDK_GetROI(o.handle(), &stored, 0), SUCCESS);
    // Three points went in, and the fourth stored one repeats the first, (1, 0), to close the
    // outline.
    EXPECT_EQ(stored.points[3].x, 1);
    EXPECT_EQ(stored.points[3].y, 0);

    // Slot 19 is the highest index, so this also checks the top bit in use of the mask word.
    auto dot = RoiParam(QV_ROI_POINT, 5, 0, 0, 0);
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &dot, 19), SUCCESS);
    // The hidden rectangle spans the full image; if the enabled flag were ignored, slot 7 would
    // show '#' everywhere.
    auto hidden = RoiParam(QV_ROI_RECTANGLE, 0, 0, 6, 5);
    hidden.enabled = 0;
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &hidden, 7), SUCCESS);

    std::vector<std::uint32_t> mask(30);
    ASSERT_EQ(QISPCPUSDK_GetROIMask(o.handle(), mask.data()), SUCCESS);
    // The outline belongs to the ROI. The slanted edge from (1, 0) to (5, 4) has x = 1 + y, so row
    // 2 fills columns 1 to 3 and row 4 fills columns 1 to 5.
    EXPECT_EQ(MaskRows(mask, 6, 5, 0), (std::vector<std::string>{".#....", ".##...", ".###..", ".####.", ".#####"}));
    EXPECT_EQ(MaskRows(mask, 6, 5, 19), (std::vector<std::string>{".....#", "......", "......", "......", "......"}));
    EXPECT_EQ(MaskRows(mask, 6, 5, 7), std::vector<std::string>(5, "......"));

    // A disabled slot still measures.
    std::vector<float> temp(30, 30.0f);
    __qv_camera_isp_sdk_roi_statistics__ st;
    ASSERT_EQ(QISPCPUSDK_GetROIStats(o.handle(), &st, temp.data(), 7), SUCCESS);
    EXPECT_EQ(st.pixel_count, 30);
}

TEST(StatsExports, NeverSetSlotGivesTheEmptySetValues) {
    CpuObject o(4, 4);
    std::vector<float> temp(16, 20.0f);
    __qv_camera_isp_sdk_roi_statistics__ st;
    // An unset slot is not an error. The minimum and maximum keep the extreme values a search
    // starts from, and the mean and deviation are NaN, so a caller has to look at pixel_count
    // before using them.
    ASSERT_EQ(QISPCPUSDK_GetROIStats(o.handle(), &st, temp.data(), 12), SUCCESS);
    EXPECT_EQ(st.pixel_count, 0);
    EXPECT_EQ(st.min_value, 3.4028235e38f);
    EXPECT_EQ(st.max_value, -3.4028235e38f);
    EXPECT_TRUE(std::isnan(st.mean));
    EXPECT_TRUE(std::isnan(st.std_dev));
    // Index 20 is one past the last slot, and a null result pointer is refused in the same way.
    EXPECT_EQ(QISPCPUSDK_GetROIStats(o.handle(), &st, temp.data(), 20), INVALID_PARAM);
    EXPECT_EQ(QISPCPUSDK_GetROIStats(o.handle(), nullptr, temp.data(), 0), INVALID_PARAM);
}

TEST(HistogramExports, BinCountBelowOneIsRefusedAndWritesNothing) {
    CpuObject o(4, 4);
    const auto all = RoiParam(QV_ROI_RECTANGLE, 0, 0, 4, 4);
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &all, 0), SUCCESS);
    std::vector<float> temp(16, 25.0f);
    // The -1 values are markers that no successful call here would write, so they reveal whether a
    // refused call touched the outputs. Four bins need five edges.
    int bins[4] = {-1, -1, -1, -1};
    float edges[5] = {-1, -1, -1, -1, -1};
    for (int count : {0, -5}) {
        const __qv_camera_isp_sdk_histogram_config__ req{0, count, 20.0f, 30.0f};
        EXPECT_EQ(QISPCPUSDK_GetHistogram(o.handle(), bins, edges, temp.data(), &req), INVALID_PARAM) << count;
        EXPECT_EQ(bins[0], -1);
        EXPECT_EQ(edges[0], -1.0f);
    }
    // The first field is the ROI slot, and 21 lies outside the slot range. The bin count is valid
    // here, so the refusal can only come from the slot.
    const __qv_camera_isp_sdk_histogram_config__ badRoi{21, 4, 20.0f, 30.0f};
    EXPECT_EQ(QISPCPUSDK_GetHistogram(o.handle(), bins, edges, temp.data(), &badRoi), INVALID_PARAM);
    const __qv_camera_isp_sdk_histogram_config__ req{0, 4, 20.0f, 30.0f};
    ASSERT_EQ(QISPCPUSDK_GetHistogram(o.handle(), bins, edges, temp.data(), &req), SUCCESS);
    // From 20 to 30 in 4 bins, each is 2.5 wide. The value 25 gives (25 - 20) / 2.5 = 2, so a
    // value on an inner edge goes to the bin above it, and the 16 pixels land in bin 2.
    EXPECT_EQ(bins[2], 16);
    EXPECT_EQ(edges[4], 30.0f);
}

TEST(ProfileExports, InvalidStatisticIsRefusedAndCountUntouched) {
    CpuObject o(12, 12);
    const auto line = RoiParam(QV_ROI_LINE, 0, 0, 0, 0, {{0, 0}, {10, 0}, {10, 10}});
    const auto rect = RoiParam(QV_ROI_RECTANGLE, 2, 3, 4, 5);
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &line, 1), SUCCESS);
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &rect, 2), SUCCESS);
    std::vector<float> temp(144, 22.0f);
    std::vector<float> values(3200, -1.0f);

    // Valid statistics are 0 to 4, so 5 and -1 are the nearest values outside. The count starts at
    // -99 because 0 is a legitimate result and would not show whether the call wrote it.
    for (int statistic : {5, -1, 1000}) {
        int count = -99;
        const __qv_camera_isp_sdk_profile_plot_config__ req{2, 0, statistic};
        EXPECT_EQ(QISPCPUSDK_GetProfilePlot(o.handle(), values.data(), &count, temp.data(), &req), INVALID_PARAM);
        EXPECT_EQ(count, -99);
        EXPECT_EQ(values[0], -1.0f);
    }

    struct Case {
        int roi;
        int direction;
        int expected;
    };
    // The line in slot 1 has two legs of 11 pixels that share the corner (10, 0), giving 11 + 11 -
    // 1 = 21 values. The rectangle gives one value per column (4) for direction 0 and one per row
    // (5) for direction 1. Direction 2 and the unset slot 0 succeed with a count of 0, so success
    // does not promise any values.
    const Case cases[] = {{1, 0, 21}, {2, 0, 4}, {2, 1, 5}, {2, 2, 0}, {0, 0, 0}};
    for (const Case& c : cases) {
        int count = -99;
        const __qv_camera_isp_sdk_profile_plot_config__ req{c.roi, c.direction, 2};
        ASSERT_EQ(QISPCPUSDK_GetProfilePlot(o.handle(), values.data(), &count, temp.data(), &req), SUCCESS);
        EXPECT_EQ(count, c.expected) << c.roi << "/" << c.direction;
    }
}

// Every statistic of both directions over an ROI away from the image's corner, against a walk of
// the mask column by column (row by row) written out here.
TEST(ProfileExports, MatchesAWalkOfTheMask) {
    const int w = 11, h = 9;
    CpuObject o(w, h);
    // The ellipse's box spans columns 3 to 8 and rows 2 to 6. Those limits are written into the
    // loops below and must change together with this line.
    const auto ellipse = RoiParam(QV_ROI_ELLIPSE, 3, 2, 6, 5);
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &ellipse, 4), SUCCESS);
    std::vector<std::uint32_t> mask(static_cast<std::size_t>(w) * h);
    ASSERT_EQ(QISPCPUSDK_GetROIMask(o.handle(), mask.data()), SUCCESS);
    std::vector<float> temp(mask.size());
    for (std::size_t i = 0; i < temp.size(); ++i)
        temp[i] = 20.0f + static_cast<float>((i * 37) % 101) * 0.173f;

    for (int direction : {0, 1}) {
        // The numbers select minimum, maximum, mean, sum and standard deviation, in the order of
        // the array built below.
        for (int statistic = 0; statistic <= 4; ++statistic) {
            std::vector<float> expected;
            // The outer loop walks the positions that give one value each, and the inner loop
            // walks the pixels gathered into it. Direction 0 goes over columns 3 to 8 and gathers
            // rows 2 to 6; direction 1 swaps the two.
            const int outer0 = direction == 0 ? 3 : 2, outer1 = direction == 0 ? 8 : 6;
            const int inner0 = direction == 0 ? 2 : 3, inner1 = direction == 0 ? 6 : 8;
            for (int a = outer0; a <= outer1; ++a) {
                int n = 0;
                float mn = FLT_MAX, mx = -FLT_MAX;
                double sum = 0, sq = 0;
                for (int b = inner0; b <= inner1; ++b) {
                    const std::size_t at =
                        direction == 0 ? static_cast<std::size_t>(b) * w + a : static_cast<std::size_t>(a) * w + b;
                    // Slot 4 owns bit 4. Pixels in the corners of the box lie outside the ellipse
                    // and must not count.
                    if (!(mask[at] & (1u << 4)))
                        continue;
                    const float v = temp[at];
                    ++n;
                    mn = v < mn ? v : mn;
                    mx = v > mx ? v : mx;
                    sum += v;
                    // The square is taken in float and only then widened, while the sums run in
                    // double. The results are compared for exact equality, so changing this
                    // precision or the order of adding could break the match.
                    sq += static_cast<double>(v * v);
                }
                // This relies on n being above zero. A row or column with no mask pixel would give
                // NaN, which does not equal itself and would fail the comparison.
                const double mean = sum / n;
                // Rounding can push the mean of squares slightly below the square of the mean when
                // the values are nearly equal. A negative variance is therefore taken as 0 before
                // the root.
                const double var = sq / n - mean * mean;
                const float values[5] = {mn, mx, static_cast<float>(mean), static_cast<float>(sum),
                                         var < 0 ? 0.0f : static_cast<float>(std::sqrt(var))};
                expected.push_back(values[statistic]);
            }
            std::vector<float> values(16, -1.0f);
            int count = 0;
            const __qv_camera_isp_sdk_profile_plot_config__ req{4, direction, statistic};
            ASSERT_EQ(QISPCPUSDK_GetProfilePlot(o.handle(), values.data(), &count, temp.data(), &req), SUCCESS);
            ASSERT_EQ(count, static_cast<int>(expected.size()));
            // The buffer is larger than the result, at most 6 values, so its unused tail is cut
            // off before comparing.
            values.resize(count);
            EXPECT_EQ(values, expected) << direction << "/" << statistic;
        }
    }
}

// The frame correction keeps the corrections of the table indices it has met; every pixel must still
// come out as the single-value correction of its raw count, across frames, scenes, settings and ranges.
TEST(CorrectionExports, FrameEqualsSingleValueCorrections) {
    const int w = 64, h = 16;
    // Range 1 reaches past both ends of the radiance table.
    auto cfg = isptest::MakeConfig(w, h, {isptest::kRange0, {1, -250.0f, 1700.0f, 1000, 60000}});
    CpuObject o(cfg);
    ASSERT_NE(o.handle(), 0u);
    struct Frame {
        int range;
        std::uint16_t rawLow, rawHigh;
        __qv_camera_isp_sdk_thermal_correction_information__ corr;
    };
    // The order of the frames is part of the test, since they share one object and each one meets
    // whatever the earlier ones left behind. The last frame returns to the first settings after
    // both the settings and the range have changed in between.
    const Frame frames[] = {
        {0, 5600, 7400, {0.92f, 23.5f, 0.97f, 0.3f}},
        {0, 5000, 9000, {0.92f, 23.5f, 0.97f, 0.3f}},  // wider scene, same settings
        {0, 6000, 6500, {0.92f, 23.5f, 0.97f, 0.3f}},  // narrower
        {0, 5600, 7400, {0.80f, 10.0f, 0.90f, -1.0f}}, // new settings
        {1, 1000, 60000, {0.70f, 35.0f, 1.00f, 0.0f}}, // the whole second range
        {0, 0, 65535, {0.92f, 23.5f, 0.97f, 0.3f}},    // back, with counts outside the range
    };
    // A fixed seed makes the same pixels on each run, and it is carried from frame to frame so
    // that the scenes differ.
    std::uint32_t seed = 1;
    for (const Frame& f : frames) {
        std::vector<std::uint16_t> raw(static_cast<std::size_t>(w) * h);
        for (auto& r : raw) {
            seed = seed * 1664525u + 1013904223u;
            // The low bits of such a generator repeat quickly, so they are shifted out. The + 1u
            // includes the upper bound: 5600 to 7400 has 1801 possible counts. It also makes the
            // sum unsigned, and 0 to 65535 gives a divisor of 65536.
            r = static_cast<std::uint16_t>(f.rawLow + (seed >> 8) % (f.rawHigh - f.rawLow + 1u));
        }
        std::vector<float> temp(raw.size());
        ASSERT_EQ(QISPCPUSDK_Raw2Temp(o.handle(), temp.data(), raw.data(), f.range), SUCCESS);
        // The correction works in place: it takes the temperatures just converted and overwrites
        // them. Both calls must use the same range.
        ASSERT_EQ(QISPCPUSDK_TempCorr(o.handle(), temp.data(), &f.corr, f.range), SUCCESS);
        for (std::size_t p = 0; p < raw.size(); ++p) {
            float single = 0.0f;
            ASSERT_EQ(QISPCPUSDK_Raw2TempSingle(o.handle(), &single, raw[p], &f.corr, f.range), SUCCESS);
            // Same bits, not just equal values: the single-value path is the frame path.
            // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
            ASSERT_EQ(std::memcmp(&single, &temp[p], sizeof single), 0)
                << "raw " << raw[p] << " range " << f.range << ": " << single << " vs " << temp[p];
        }
    }
}

// The mask is asked for every frame and kept between; each ROI change, refused ones included,
// shows in the next one asked for.
TEST(RoiExports, MaskFollowsEveryChangeAfterBeingAskedFor) {
    CpuObject o(4, 3);
    auto hidden = RoiParam(QV_ROI_RECTANGLE, 0, 0, 4, 3);
    hidden.enabled = 0;
    struct Step {
        const char* name;
        __qv_camera_isp_sdk_roi_config_param__ roi;
        int slot;
        __qv_camera_isp_sdk_error_code__ expected;
        std::vector<std::string> rows0, rows5;
    };
    // The steps build on each other, so their order matters. The refused one asks for columns 3 to
    // 6 of a 4-wide image, and its expected rows are those of the step before. Slot 5 must stay as
    // it is while slot 0 changes.
    const Step steps[] = {
        {"box in slot 0",
         RoiParam(QV_ROI_RECTANGLE, 0, 0, 2, 2),
         0,
         SUCCESS,
         {"##..", "##..", "...."},
         {"....", "....", "...."}},
        {"slot 0 moves",
         RoiParam(QV_ROI_RECTANGLE, 2, 1, 2, 2),
         0,
         SUCCESS,
         {"....", "..##", "..##"},
         {"....", "....", "...."}},
        {"slot 5 added",
         RoiParam(QV_ROI_POINT, 0, 2, 0, 0),
         5,
         SUCCESS,
         {"....", "..##", "..##"},
         {"....", "....", "#..."}},
        {"slot 0 beyond the frame",
         RoiParam(QV_ROI_RECTANGLE, 3, 2, 4, 4),
         0,
         INVALID_ROI_RANGE,
         {"....", "..##", "..##"},
         {"....", "....", "#..."}},
        {"slot 0 disabled", hidden, 0, SUCCESS, {"....", "....", "...."}, {"....", "....", "#..."}},
    };
    std::vector<std::uint32_t> mask(12);
    for (const Step& step : steps) {
        EXPECT_EQ(QISPCPUSDK_SetROI(o.handle(), &step.roi, step.slot), step.expected) << step.name;
        std::fill(mask.begin(), mask.end(), 0xFFFFFFFFu); // the caller's buffer is written whole
        ASSERT_EQ(QISPCPUSDK_GetROIMask(o.handle(), mask.data()), SUCCESS);
        EXPECT_EQ(MaskRows(mask, 4, 3, 0), step.rows0) << step.name;
        EXPECT_EQ(MaskRows(mask, 4, 3, 5), step.rows5) << step.name;
        // 0x21 is bits 0 and 5, the two slots in use. Any other bit set would mean leftovers of
        // the buffer's fill or a stray slot.
        EXPECT_EQ(std::count_if(mask.begin(), mask.end(), [](std::uint32_t m) { return (m & ~0x21u) != 0; }), 0)
            << step.name;
    }
}

TEST(GreyExports, EqualisedAndDetailImagesMatchThePlainWalk) {
    struct Case {
        int w, h;
        int limit;
        float gain;
    };
    // The sizes mix odd, narrow and tall images, and the limits and gains go from tight to loose,
    // including a negative gain.
    const Case cases[] = {{37, 19, 6, 1.5f}, {13, 9, 1000, 0.7f}, {64, 8, 2, -2.0f}, {3, 30, 4, 3.0f}};
    for (const Case& c : cases) {
        CpuObject o(c.w, c.h);
        // The ellipse stays one pixel away from the border, so each image has pixels both inside
        // and outside the ROI.
        const auto ellipse = RoiParam(QV_ROI_ELLIPSE, 1, 1, c.w - 2, c.h - 2);
        ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &ellipse, 2), SUCCESS);
        std::vector<std::uint32_t> bits(static_cast<std::size_t>(c.w) * c.h);
        ASSERT_EQ(QISPCPUSDK_GetROIMask(o.handle(), bits.data()), SUCCESS);
        // The reference takes a mask of 0 and 1 bytes, so bit 2, for slot 2, is pulled out of each
        // combined word.
        std::vector<std::uint8_t> mask(bits.size());
        for (std::size_t i = 0; i < bits.size(); ++i)
            mask[i] = (bits[i] >> 2) & 1u;
        std::vector<float> temp(bits.size());
        std::uint32_t seed = 9;
        for (std::size_t i = 0; i < temp.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Mostly a smooth scene with edges, some values outside the span, one NaN.
            temp[i] = 25.0f + static_cast<float>(i % 11) * 0.7f + static_cast<float>((seed >> 9) % 100) * 0.05f +
                      ((i / 50) % 2 ? 6.0f : 0.0f) - (i % 97 == 5 ? 20.0f : 0.0f);
        }
        // The middle index falls in different places: for 37 by 19 it is 351, the centre at row 9,
        // column 18, but for 64 by 8 it is 256, column 0 of row 4. NaN is thus met both inside and
        // outside the ROI.
        temp[temp.size() / 2] = std::nanf("");
        // A reversed span has a negative detail threshold, so no neighbour qualifies.
        const bool reversedToo = c.w * c.h >= 512;
        // Runs 0 and 1 use modes 1 and 2 with the span 24 to 38, and runs 2 and 3 repeat the modes
        // with the ends swapped. Only the 703-pixel and 512-pixel images get the swapped runs.
        for (int run = 0; run < (reversedToo ? 4 : 2); ++run) {
            const int mode = 1 + run % 2;
            const float lo = run < 2 ? 24.0f : 38.0f, hi = run < 2 ? 38.0f : 24.0f;
            const __qv_camera_isp_sdk_agc_config_param__ agc{mode, lo, hi, 2, c.limit, c.gain};
            std::vector<std::uint8_t> grey(temp.size());
            std::vector<float> table(257);
            ASSERT_EQ(QISPCPUSDK_GetGreyImage(o.handle(), grey.data(), table.data(), temp.data(), &agc), SUCCESS);
            // The reference gets the same temperatures, settings and ROI pixels as the engine, so
            // a difference lies in the calculation and not in the input.
            const greyref::Picture plain = greyref::Grey(temp, c.w, c.h, mask, agc);
            EXPECT_EQ(grey, plain.grey) << c.w << "x" << c.h << " mode " << mode;
            // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the table must match bit for bit
            EXPECT_EQ(std::memcmp(table.data(), plain.table.data(), 257 * sizeof(float)), 0)
                << c.w << "x" << c.h << " mode " << mode;
        }
    }
}

// Isotherm overlay over the 32-bit bitmap, in its own buffer and in place, against the bands applied
// slot after slot the plain way.
TEST(IsoExports, BandsPaintInSlotOrder) {
    const int w = 29, h = 5;
    const std::size_t n = static_cast<std::size_t>(w) * h;
    CpuObject o(w, h);
    std::vector<float> temp(n);
    std::vector<std::uint8_t> grey(n), p32(4 * n);
    for (std::size_t i = 0; i < n; ++i) {
        temp[i] = 20.0f + static_cast<float>((i * 13) % 40) * 0.5f;
        grey[i] = static_cast<std::uint8_t>((i * 37) % 256);
        for (int b = 0; b < 4; ++b)
            p32[4 * i + b] = static_cast<std::uint8_t>(i * 7 + b * 50);
    }
    // A comparison with NaN is false, so no temperature band can paint this pixel. Its grey value,
    // 3 * 37 = 111, lies outside both grey bands as well, so it must keep its bitmap colour.
    temp[3] = std::nanf("");
    temp[4] = 30.0f; // a band's upper end is outside it
    struct Band {
        int enabled, mode;
        float tlo, thi;
        int glo, ghi;
        std::uint8_t r, g, b;
    };
    // Mode 1 selects by temperature, and other modes, 7 included, select by grey value. The grey
    // limits may lie outside a byte: -50 to 40 acts as 0 to 40, and 200 to 300 as 200 to 255.
    // Unlike the temperature band, a grey band includes its upper end.
    const Band bands[4] = {
        {1, 1, 25.0f, 30.0f, 0, 0, 10, 20, 30},
        {1, 0, 0.0f, 0.0f, -50, 40, 40, 50, 60},
        {0, 1, -100.0f, 100.0f, 0, 0, 1, 2, 3}, // disabled
        {1, 7, 0.0f, 0.0f, 200, 300, 70, 80, 90},
    };
    for (int i = 0; i < 4; ++i) {
        __qv_camera_isp_sdk_isotherm_config_param__ iso;
        // Clearing the record first gives the fields not set below a defined value of zero.
        std::memset(&iso, 0, sizeof iso);
        iso.enabled = bands[i].enabled;
        iso.mode = bands[i].mode;
        iso.temp_low = bands[i].tlo;
        iso.temp_high = bands[i].thi;
        iso.grey_low = bands[i].glo;
        iso.grey_high = bands[i].ghi;
        iso.red = bands[i].r;
        iso.green = bands[i].g;
        iso.blue = bands[i].b;
        ASSERT_EQ(QISPCPUSDK_SetIsotherm(o.handle(), &iso, i), SUCCESS);
    }
    // The expected image starts as the input bitmap, since pixels in no band keep their colour.
    // Bands are applied in slot order, so where two overlap the higher slot wins.
    std::vector<std::uint8_t> expected = p32;
    for (const Band& b : bands) {
        if (!b.enabled)
            continue;
        for (std::size_t i = 0; i < n; ++i) {
            const bool in =
                b.mode == 1 ? (b.tlo <= temp[i] && temp[i] < b.thi) : (b.glo <= grey[i] && grey[i] <= b.ghi);
            if (in) {
                // A pixel's bytes are blue, green, red and a fourth one that painting sets to 0.
                expected[4 * i] = b.b;
                expected[4 * i + 1] = b.g;
                expected[4 * i + 2] = b.r;
                expected[4 * i + 3] = 0;
            }
        }
    }
    // The output starts with a filler, so pixels outside the bands pass only if the call copies
    // them from the source bitmap.
    std::vector<std::uint8_t> out(4 * n, 0xEE);
    ASSERT_EQ(QISPCPUSDK_GetIsoImage(o.handle(), out.data(), p32.data(), temp.data(), grey.data()), SUCCESS);
    EXPECT_EQ(out, expected);
    std::vector<std::uint8_t> inPlace = p32;
    // Source and destination are the same buffer here, which must give the same picture as
    // separate ones.
    ASSERT_EQ(QISPCPUSDK_GetIsoImage(o.handle(), inPlace.data(), inPlace.data(), temp.data(), grey.data()), SUCCESS);
    EXPECT_EQ(inPlace, expected);
}

TEST(FilterExports, RefuseNullImagesAndUnknownHandles) {
    CpuObject o(4, 4);
    EXPECT_EQ(QISPCPUSDK_BoxBlur(o.handle(), nullptr, 1), INVALID_PARAM);
    EXPECT_EQ(QISPCPUSDK_SharpeningFilter(o.handle(), nullptr), INVALID_PARAM);
    EXPECT_EQ(QISPCPUSDK_MirrorFlip(o.handle(), nullptr, 1, 1), INVALID_PARAM);
    std::vector<float> temp(16, 1.0f);
    std::vector<std::uint16_t> raw(16, 7);
    // A zero handle counts as a bad parameter, while a non-zero handle that matches no object gets
    // ISP_OBJECT_NOT_FOUND. Callers can tell the two apart.
    EXPECT_EQ(QISPCPUSDK_BoxBlur(0, temp.data(), 1), INVALID_PARAM);
    EXPECT_EQ(QISPCPUSDK_SharpeningFilter(o.handle() + 12345, temp.data()), ISP_OBJECT_NOT_FOUND);
    EXPECT_EQ(QISPCPUSDK_MirrorFlip(o.handle() + 12345, raw.data(), 1, 0), ISP_OBJECT_NOT_FOUND);
    // The flip flags are not limited to 0 and 1: a value of 3 is accepted too.
    EXPECT_EQ(QISPCPUSDK_MirrorFlip(o.handle(), raw.data(), 3, 3), SUCCESS);
}

TEST(FilterExports, BlurRadiusIsCachedPerObject) {
    // Two objects of different sizes blurring alternately keep their own weights.
    CpuObject a(3, 3);
    CpuObject b(4, 1);
    for (int round = 0; round < 2; ++round) {
        std::vector<float> ia = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        std::vector<float> ib = {0, 4, 8, 12};
        ASSERT_EQ(QISPCPUSDK_BoxBlur(a.handle(), ia.data(), 1), SUCCESS);
        // In the second round only this radius changes, from 1 to 2, while the other object keeps
        // 1. Weights held over from the wrong object or the old radius would give wrong numbers.
        ASSERT_EQ(QISPCPUSDK_BoxBlur(b.handle(), ib.data(), round + 1), SUCCESS);
        // The blur averages only the neighbours inside the image. The first corner is (1 + 2 + 4 +
        // 5) / 4 = 3, and the centre is 45 / 9 = 5.
        EXPECT_EQ(ia, (std::vector<float>{3.0f, 3.5f, 4.0f, 4.5f, 5.0f, 5.5f, 6.0f, 6.5f, 7.0f}));
        // With radius 1 the first value is (0 + 4) / 2 = 2; with radius 2 it is (0 + 4 + 8) / 3 =
        // 4. The divisor shrinks at the ends of the row.
        EXPECT_EQ(ib, round == 0 ? (std::vector<float>{2, 4, 8, 10}) : (std::vector<float>{4, 6, 6, 8}));
    }
}

} // namespace
