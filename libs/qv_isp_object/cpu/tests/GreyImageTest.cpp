// Grey image: linear, plateau-equalised and detail-enhanced automatic gain.
#include "IspTestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

// The ROI operations live in their own sources; until they are built in, the plateau cases skip.
#pragma weak QISPCPUSDK_SetROI

using namespace isptest;

namespace {

using Agc = __qv_camera_isp_sdk_agc_config_param__;

struct GreyResult {
    __qv_camera_isp_sdk_error_code__ code;
    std::vector<std::uint8_t> grey;
    std::array<float, 257> table;
};

GreyResult Grey(std::uint64_t h, const std::vector<float>& temp, const Agc& agc) {
    GreyResult r{NONE, std::vector<std::uint8_t>(temp.size(), 0xAB), {}};
    r.table.fill(-777.0f);
    r.code = QISPCPUSDK_GetGreyImage(h, r.grey.data(), r.table.data(), temp.data(), &agc);
    return r;
}

bool SetFullFrameRoi(std::uint64_t h, int slot, int w, int hgt) {
    __qv_camera_isp_sdk_roi_config_param__ roi{};
    roi.enabled = 1;
    roi.type = QV_ROI_RECTANGLE;
    roi.width = w;
    roi.height = hgt;
    return QISPCPUSDK_SetROI(h, &roi, slot) == SUCCESS;
}

TEST(GreyLinear, SpanMapsOntoTheGreyLevels) {
    const std::vector<float> temp = {10.0f, 20.0f, 22.5f, 25.0f, 29.99f, 30.0f, 45.0f, -1e30f};
    CpuObject o(static_cast<int>(temp.size()), 1);
    const auto r = Grey(o.handle(), temp, Agc{0, 20.0f, 30.0f, 0, 0, 0.0f});
    ASSERT_EQ(r.code, SUCCESS);
    EXPECT_EQ(r.grey, (std::vector<std::uint8_t>{0, 0, 64, 128, 255, 255, 255, 0}));
    EXPECT_FLOAT_EQ(r.table[0], 20.0f);
    EXPECT_FLOAT_EQ(r.table[128], 25.0f);
    EXPECT_FLOAT_EQ(r.table[256], 30.0f);
    // A span given upside down uses its width.
    const auto flipped = Grey(o.handle(), temp, Agc{0, 30.0f, 20.0f, 0, 0, 0.0f});
    ASSERT_EQ(flipped.code, SUCCESS);
    EXPECT_EQ(flipped.grey[5], 0);
    EXPECT_FLOAT_EQ(flipped.table[0], 30.0f);
}

TEST(GreyLinear, EmptySpanIsAStepNotADivisionByZero) {
    const std::vector<float> temp = {19.9f, 20.0f, 20.1f, 100.0f};
    CpuObject o(4, 1);
    const auto r = Grey(o.handle(), temp, Agc{0, 20.0f, 20.0f, 0, 0, 0.0f});
    ASSERT_EQ(r.code, SUCCESS);
    EXPECT_EQ(r.grey, (std::vector<std::uint8_t>{0, 0, 255, 255}));
    for (float t : r.table)
        EXPECT_EQ(t, 20.0f);
}

TEST(GreyModes, UnknownModeAnswersNoneAndWritesNothing) {
    CpuObject o(2, 2);
    const std::vector<float> temp(4, 25.0f);
    for (int mode : {3, -1, 100}) {
        const auto r = Grey(o.handle(), temp, Agc{mode, 20.0f, 30.0f, 0, 100, 1.0f});
        EXPECT_EQ(r.code, NONE) << mode;
        EXPECT_EQ(r.grey, std::vector<std::uint8_t>(4, 0xAB));
        EXPECT_EQ(r.table[0], -777.0f);
    }
    for (int roi : {-1, 20}) {
        EXPECT_EQ(Grey(o.handle(), temp, Agc{1, 20.0f, 30.0f, roi, 100, 1.0f}).code, INVALID_PARAM) << roi;
    }
}

TEST(GreyPlateau, WithoutMaskedPixelsFallsBackToTheLinearPicture) {
    // Slot 5 was never set: its mask is empty, so the cumulative histogram is flat.
    const std::vector<float> temp = {15.0f, 20.0f, 22.5f, 25.0f, 30.0f, 35.0f};
    CpuObject o(3, 2);
    const auto linear = Grey(o.handle(), temp, Agc{0, 20.0f, 30.0f, 0, 0, 0.0f});
    const auto plateau = Grey(o.handle(), temp, Agc{1, 20.0f, 30.0f, 5, 100, 0.0f});
    ASSERT_EQ(plateau.code, SUCCESS);
    EXPECT_EQ(plateau.grey, linear.grey);
    EXPECT_EQ(plateau.table, linear.table);
}

TEST(GreyPlateau, LargeLimitEqualisesTheMaskedHistogram) {
    if (!&QISPCPUSDK_SetROI)
        GTEST_SKIP() << "ROI operations not built in";
    // Span 0..256 makes bin = (int)v. Four pixels each in bins 0, 10, 100 and 200.
    std::vector<float> temp;
    for (float v : {0.5f, 10.5f, 100.5f, 200.5f})
        temp.insert(temp.end(), 4, v);
    CpuObject o(4, 4);
    ASSERT_TRUE(SetFullFrameRoi(o.handle(), 2, 4, 4));
    const auto r = Grey(o.handle(), temp, Agc{1, 0.0f, 256.0f, 2, 1000, 0.0f});
    ASSERT_EQ(r.code, SUCCESS);
    // C = 4, 8, 12, 16 at bins 0, 10, 100, 200; grey = (C - 4) x 256 / 12.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(r.grey[i], (std::array<int, 4>{0, 85, 170, 255})[i / 4]) << i;
    EXPECT_FLOAT_EQ(r.table[0], 0.0f);
    EXPECT_FLOAT_EQ(r.table[85], 10.0f);
    EXPECT_FLOAT_EQ(r.table[170], 100.0f);
    EXPECT_FLOAT_EQ(r.table[256], 256.0f);
    // Levels never hit are filled linearly between their neighbours.
    EXPECT_FLOAT_EQ(r.table[1], 10.0f / 85.0f);
    EXPECT_FLOAT_EQ(r.table[128], 10.0f + 43.0f * 90.0f / 85.0f);
    EXPECT_FLOAT_EQ(r.table[255], 100.0f + 85.0f * 156.0f / 86.0f);

    // A plateau limit of 2 clips every bin; the excess (8 pixels) is too small to spread (8 >> 8 = 0).
    const auto clipped = Grey(o.handle(), temp, Agc{1, 0.0f, 256.0f, 2, 2, 0.0f});
    ASSERT_EQ(clipped.code, SUCCESS);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(clipped.grey[i], (std::array<int, 4>{0, 85, 170, 255})[i / 4]) << i;
}

TEST(GreyDetail, ConstantSceneKeepsTheEqualisedPicture) {
    const std::vector<float> temp(12, 25.0f);
    CpuObject o(4, 3);
    const auto plateau = Grey(o.handle(), temp, Agc{1, 20.0f, 30.0f, 0, 100, 0.0f});
    const auto detail = Grey(o.handle(), temp, Agc{2, 20.0f, 30.0f, 0, 100, 3.0f});
    ASSERT_EQ(detail.code, SUCCESS);
    EXPECT_EQ(detail.grey, plateau.grey);
    EXPECT_EQ(detail.table, plateau.table);
}

TEST(GreyDetail, HotPixelIsEnhancedByItsLocalDetail) {
    // One row, a hot pixel of 50 among 40s, span 0..100 (threshold 15 lets every neighbour in).
    const std::vector<float> temp = {40, 40, 40, 50, 40, 40, 40};
    CpuObject o(7, 1);
    const auto r = Grey(o.handle(), temp, Agc{2, 0.0f, 100.0f, 0, 100, 1.0f});
    ASSERT_EQ(r.code, SUCCESS);
    // Empty mask: the base is the linear picture, 40 -> 102, 50 -> 128. Detail = window mean - centre.
    const float mean0 = (3 * 40.0f + 50.0f) / 4.0f; // x = 0: window 0..3
    const float mean3 = (6 * 40.0f + 50.0f) / 7.0f; // x = 3: window 0..6
    EXPECT_EQ(r.grey[0], static_cast<int>(102 - (mean0 - 40.0f)));
    EXPECT_EQ(r.grey[3], static_cast<int>(128 - (mean3 - 50.0f)));
    EXPECT_EQ(r.grey[6], static_cast<int>(102 - (mean0 - 40.0f)));
}

TEST(GreyDetail, NegativeThresholdLeavesNoNeighbourAndGivesWhite) {
    const std::vector<float> temp(6, 25.0f);
    CpuObject o(3, 2);
    const auto r = Grey(o.handle(), temp, Agc{2, 30.0f, 20.0f, 0, 100, 1.0f});
    ASSERT_EQ(r.code, SUCCESS);
    EXPECT_EQ(r.grey, std::vector<std::uint8_t>(6, 255));
}

} // namespace
