// ROI, statistics, histogram, profile, filter and mirror operations through the engine's exports.
#include "IspTestUtil.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using isptest::CpuObject;

__qv_camera_isp_sdk_roi_config_param__ Roi(int type, int x, int y, int w, int h,
                                           std::initializer_list<__qv_camera_isp_sdk_roi_point__> points = {})
{
    __qv_camera_isp_sdk_roi_config_param__ r;
    std::memset(&r, 0, sizeof r);
    r.enabled = 1;
    r.type = type;
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    r.point_count = static_cast<int>(points.size());
    int i = 0;
    for (const auto& p : points)
        r.points[i++] = p;
    return r;
}

bool SameRecord(const __qv_camera_isp_sdk_roi_config_param__& a, const __qv_camera_isp_sdk_roi_config_param__& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Bit `slot` of the combined mask, drawn as text rows.
std::vector<std::string> MaskRows(const std::vector<std::uint32_t>& mask, int w, int h, int slot)
{
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string row;
        for (int x = 0; x < w; ++x)
            row += (mask[static_cast<std::size_t>(y) * w + x] >> slot) & 1u ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(RoiExports, RefusalsLeaveTheSlotAsItWas)
{
    CpuObject o(8, 6);
    ASSERT_NE(o.handle(), 0u);
    const auto good = Roi(QV_ROI_RECTANGLE, 1, 1, 2, 2);
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &good, 3), SUCCESS);

    struct Refusal {
        const char* name;
        __qv_camera_isp_sdk_roi_config_param__ roi;
        int index;
        __qv_camera_isp_sdk_error_code__ expected;
    };
    auto tooMany = Roi(QV_ROI_POLYGON, 0, 0, 0, 0);
    tooMany.point_count = 52;  // no room left for the closing point
    auto lineTooMany = Roi(QV_ROI_LINE, 0, 0, 0, 0);
    lineTooMany.point_count = 53;
    auto negative = Roi(QV_ROI_LINE, 0, 0, 0, 0);
    negative.point_count = -3;
    const Refusal refusals[] = {
        {"RectangleTooWide", Roi(QV_ROI_RECTANGLE, 1, 0, 8, 6), 3, INVALID_ROI_RANGE},
        {"Point3x3AtTheEdge", Roi(QV_ROI_POINT3X3, 0, 2, 0, 0), 3, INVALID_ROI_RANGE},
        {"LineLeavesImage", Roi(QV_ROI_LINE, 0, 0, 0, 0, {{0, 0}, {8, 1}}), 3, INVALID_ROI_RANGE},
        {"PolygonPointsOverflow", tooMany, 3, INVALID_PARAM},
        {"LinePointsOverflow", lineTooMany, 3, INVALID_PARAM},
        {"NegativePointCount", negative, 3, INVALID_PARAM},
        {"IndexTooLarge", good, 20, INVALID_PARAM},
        {"IndexNegative", good, -1, INVALID_PARAM},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(QISPCPUSDK_SetROI(o.handle(), &r.roi, r.index), r.expected) << r.name;
        __qv_camera_isp_sdk_roi_config_param__ stored;
        ASSERT_EQ(QISPCPUSDK_GetROI(o.handle(), &stored, 3), SUCCESS);
        EXPECT_TRUE(SameRecord(stored, good)) << r.name;
    }
    std::vector<std::uint32_t> mask(48);
    ASSERT_EQ(QISPCPUSDK_GetROIMask(o.handle(), mask.data()), SUCCESS);
    EXPECT_EQ(MaskRows(mask, 8, 6, 3),
              (std::vector<std::string>{"........", ".##.....", ".##.....", "........", "........", "........"}));
}

TEST(RoiExports, UnknownTypeIsStoredWithAnEmptyMask)
{
    CpuObject o(8, 6);
    const auto rect = Roi(QV_ROI_RECTANGLE, 0, 0, 8, 6);
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &rect, 0), SUCCESS);
    const auto odd = Roi(7, 0, 0, 8, 6);
    EXPECT_EQ(QISPCPUSDK_SetROI(o.handle(), &odd, 0), INVALID_ROI_TYPE);
    __qv_camera_isp_sdk_roi_config_param__ stored;
    ASSERT_EQ(QISPCPUSDK_GetROI(o.handle(), &stored, 0), SUCCESS);
    EXPECT_EQ(stored.type, 7);
    std::vector<std::uint32_t> mask(48, 0xFFFFFFFFu);
    ASSERT_EQ(QISPCPUSDK_GetROIMask(o.handle(), mask.data()), SUCCESS);
    EXPECT_EQ(mask, std::vector<std::uint32_t>(48, 0u));
    std::vector<float> temp(48, 25.0f);
    __qv_camera_isp_sdk_roi_statistics__ st;
    ASSERT_EQ(QISPCPUSDK_GetROIStats(o.handle(), &st, temp.data(), 0), SUCCESS);
    EXPECT_EQ(st.pixel_count, 0);
}

TEST(RoiExports, PolygonKeepsItsClosingPointAndCombinedMaskShowsEnabledSlots)
{
    CpuObject o(6, 5);
    auto tri = Roi(QV_ROI_POLYGON, 0, 0, 0, 0, {{1, 0}, {5, 4}, {1, 4}});
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &tri, 0), SUCCESS);
    __qv_camera_isp_sdk_roi_config_param__ stored;
    ASSERT_EQ(QISPCPUSDK_GetROI(o.handle(), &stored, 0), SUCCESS);
    EXPECT_EQ(stored.points[3].x, 1);
    EXPECT_EQ(stored.points[3].y, 0);

    auto dot = Roi(QV_ROI_POINT, 5, 0, 0, 0);
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &dot, 19), SUCCESS);
    auto hidden = Roi(QV_ROI_RECTANGLE, 0, 0, 6, 5);
    hidden.enabled = 0;
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &hidden, 7), SUCCESS);

    std::vector<std::uint32_t> mask(30);
    ASSERT_EQ(QISPCPUSDK_GetROIMask(o.handle(), mask.data()), SUCCESS);
    EXPECT_EQ(MaskRows(mask, 6, 5, 0), (std::vector<std::string>{".#....", ".##...", ".###..", ".####.", ".#####"}));
    EXPECT_EQ(MaskRows(mask, 6, 5, 19), (std::vector<std::string>{".....#", "......", "......", "......", "......"}));
    EXPECT_EQ(MaskRows(mask, 6, 5, 7), std::vector<std::string>(5, "......"));

    // A disabled slot still measures.
    std::vector<float> temp(30, 30.0f);
    __qv_camera_isp_sdk_roi_statistics__ st;
    ASSERT_EQ(QISPCPUSDK_GetROIStats(o.handle(), &st, temp.data(), 7), SUCCESS);
    EXPECT_EQ(st.pixel_count, 30);
}

TEST(StatsExports, NeverSetSlotGivesTheEmptySetValues)
{
    CpuObject o(4, 4);
    std::vector<float> temp(16, 20.0f);
    __qv_camera_isp_sdk_roi_statistics__ st;
    ASSERT_EQ(QISPCPUSDK_GetROIStats(o.handle(), &st, temp.data(), 12), SUCCESS);
    EXPECT_EQ(st.pixel_count, 0);
    EXPECT_EQ(st.min_value, 3.4028235e38f);
    EXPECT_EQ(st.max_value, -3.4028235e38f);
    EXPECT_TRUE(std::isnan(st.mean));
    EXPECT_TRUE(std::isnan(st.std_dev));
    EXPECT_EQ(QISPCPUSDK_GetROIStats(o.handle(), &st, temp.data(), 20), INVALID_PARAM);
    EXPECT_EQ(QISPCPUSDK_GetROIStats(o.handle(), nullptr, temp.data(), 0), INVALID_PARAM);
}

TEST(HistogramExports, BinCountBelowOneIsRefusedAndWritesNothing)
{
    CpuObject o(4, 4);
    const auto all = Roi(QV_ROI_RECTANGLE, 0, 0, 4, 4);
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &all, 0), SUCCESS);
    std::vector<float> temp(16, 25.0f);
    int bins[4] = {-1, -1, -1, -1};
    float edges[5] = {-1, -1, -1, -1, -1};
    for (int count : {0, -5}) {
        const __qv_camera_isp_sdk_histogram_config__ req{0, count, 20.0f, 30.0f};
        EXPECT_EQ(QISPCPUSDK_GetHistogram(o.handle(), bins, edges, temp.data(), &req), INVALID_PARAM) << count;
        EXPECT_EQ(bins[0], -1);
        EXPECT_EQ(edges[0], -1.0f);
    }
    const __qv_camera_isp_sdk_histogram_config__ badRoi{21, 4, 20.0f, 30.0f};
    EXPECT_EQ(QISPCPUSDK_GetHistogram(o.handle(), bins, edges, temp.data(), &badRoi), INVALID_PARAM);
    const __qv_camera_isp_sdk_histogram_config__ req{0, 4, 20.0f, 30.0f};
    ASSERT_EQ(QISPCPUSDK_GetHistogram(o.handle(), bins, edges, temp.data(), &req), SUCCESS);
    EXPECT_EQ(bins[2], 16);
    EXPECT_EQ(edges[4], 30.0f);
}

TEST(ProfileExports, InvalidStatisticIsRefusedAndCountUntouched)
{
    CpuObject o(12, 12);
    const auto line = Roi(QV_ROI_LINE, 0, 0, 0, 0, {{0, 0}, {10, 0}, {10, 10}});
    const auto rect = Roi(QV_ROI_RECTANGLE, 2, 3, 4, 5);
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &line, 1), SUCCESS);
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &rect, 2), SUCCESS);
    std::vector<float> temp(144, 22.0f);
    std::vector<float> values(3200, -1.0f);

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
TEST(ProfileExports, MatchesAWalkOfTheMask)
{
    const int w = 11, h = 9;
    CpuObject o(w, h);
    const auto ellipse = Roi(QV_ROI_ELLIPSE, 3, 2, 6, 5);
    ASSERT_EQ(QISPCPUSDK_SetROI(o.handle(), &ellipse, 4), SUCCESS);
    std::vector<std::uint32_t> mask(static_cast<std::size_t>(w) * h);
    ASSERT_EQ(QISPCPUSDK_GetROIMask(o.handle(), mask.data()), SUCCESS);
    std::vector<float> temp(mask.size());
    for (std::size_t i = 0; i < temp.size(); ++i)
        temp[i] = 20.0f + static_cast<float>((i * 37) % 101) * 0.173f;

    for (int direction : {0, 1}) {
        for (int statistic = 0; statistic <= 4; ++statistic) {
            std::vector<float> expected;
            const int outer0 = direction == 0 ? 3 : 2, outer1 = direction == 0 ? 8 : 6;
            const int inner0 = direction == 0 ? 2 : 3, inner1 = direction == 0 ? 6 : 8;
            for (int a = outer0; a <= outer1; ++a) {
                int n = 0;
                float mn = FLT_MAX, mx = -FLT_MAX;
                double sum = 0, sq = 0;
                for (int b = inner0; b <= inner1; ++b) {
                    const std::size_t at = direction == 0 ? static_cast<std::size_t>(b) * w + a
                                                          : static_cast<std::size_t>(a) * w + b;
                    if (!(mask[at] & (1u << 4)))
                        continue;
                    const float v = temp[at];
                    ++n;
                    mn = v < mn ? v : mn;
                    mx = v > mx ? v : mx;
                    sum += v;
                    sq += static_cast<double>(v * v);
                }
                const double mean = sum / n;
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
            values.resize(count);
            EXPECT_EQ(values, expected) << direction << "/" << statistic;
        }
    }
}

TEST(FilterExports, RefuseNullImagesAndUnknownHandles)
{
    CpuObject o(4, 4);
    EXPECT_EQ(QISPCPUSDK_BoxBlur(o.handle(), nullptr, 1), INVALID_PARAM);
    EXPECT_EQ(QISPCPUSDK_SharpeningFilter(o.handle(), nullptr), INVALID_PARAM);
    EXPECT_EQ(QISPCPUSDK_MirrorFlip(o.handle(), nullptr, 1, 1), INVALID_PARAM);
    std::vector<float> temp(16, 1.0f);
    std::vector<std::uint16_t> raw(16, 7);
    EXPECT_EQ(QISPCPUSDK_BoxBlur(0, temp.data(), 1), INVALID_PARAM);
    EXPECT_EQ(QISPCPUSDK_SharpeningFilter(o.handle() + 12345, temp.data()), ISP_OBJECT_NOT_FOUND);
    EXPECT_EQ(QISPCPUSDK_MirrorFlip(o.handle() + 12345, raw.data(), 1, 0), ISP_OBJECT_NOT_FOUND);
    EXPECT_EQ(QISPCPUSDK_MirrorFlip(o.handle(), raw.data(), 3, 3), SUCCESS);
}

TEST(FilterExports, BlurRadiusIsCachedPerObject)
{
    // Two objects of different sizes blurring alternately keep their own weights.
    CpuObject a(3, 3);
    CpuObject b(4, 1);
    for (int round = 0; round < 2; ++round) {
        std::vector<float> ia = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        std::vector<float> ib = {0, 4, 8, 12};
        ASSERT_EQ(QISPCPUSDK_BoxBlur(a.handle(), ia.data(), 1), SUCCESS);
        ASSERT_EQ(QISPCPUSDK_BoxBlur(b.handle(), ib.data(), round + 1), SUCCESS);
        EXPECT_EQ(ia, (std::vector<float>{3.0f, 3.5f, 4.0f, 4.5f, 5.0f, 5.5f, 6.0f, 6.5f, 7.0f}));
        EXPECT_EQ(ib, round == 0 ? (std::vector<float>{2, 4, 8, 10}) : (std::vector<float>{4, 6, 6, 8}));
    }
}

}  // namespace
