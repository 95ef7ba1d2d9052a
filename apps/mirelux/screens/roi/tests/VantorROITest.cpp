/*
 * Checks how the ROI set stores corner points in the camera's tables, reads names from them and
 * answers before its editor exists. The stream data is allocated only after the first call,
 * because the refusal without it is part of what is tested.
 */
#include "roi/VantorROI.h"

#include "camdata/CameraDataInfo.h"
#include "config/ScrOptionInfo.h"

#include <gtest/gtest.h>

#include <memory>

TEST(VantorROI, PointsAreClampedAndNamesReadFromTheTable) {
    _scr_option_info_ option;
    option.m_nImageWidth = 320;
    option.m_nImageHeight = 240;
    CCameraDataInfo camera(0, &option);
    CVantorROI roi(&camera, 0);
    roi.SetOption(&option);

    // Without the camera's tables nothing is stored.
    EXPECT_FALSE(roi.SetROIPoints(2, {1, 1}, {5, 5}));
    camera.m_pStreamData = std::make_unique<_image_data_info_>();

    // Each coordinate is clamped by itself: 400 becomes 319, -5 becomes 0 and 300 becomes 239. The
    // bound then takes the smaller and larger value per axis, so its left edge, 10, comes from the
    // second point.
    EXPECT_TRUE(roi.SetROIPoints(2, {400, -5}, {10, 300}));
    const _roi_stats_info_& r = camera.m_pStreamData->m_roi[2];
    EXPECT_EQ(r.m_ptImage1.x, 319);
    EXPECT_EQ(r.m_ptImage1.y, 0);
    EXPECT_EQ(r.m_ptImage2.x, 10);
    EXPECT_EQ(r.m_ptImage2.y, 239);
    EXPECT_EQ(r.m_rcBound.left, 10);
    EXPECT_EQ(r.m_rcBound.top, 0);
    EXPECT_EQ(r.m_rcBound.right, 319);
    EXPECT_EQ(r.m_rcBound.bottom, 239);
    EXPECT_FALSE(roi.SetROIPoints(-1, {1, 1}, {5, 5}));
    EXPECT_FALSE(roi.SetROIPoints(kRoiCount, {1, 1}, {5, 5}));

    camera.m_pStreamData->m_roi[3].m_strName = "Spot 1";
    EXPECT_EQ(roi.GetROIName(3), QString()); // not in use
    camera.m_pStreamData->m_roi[3].m_bInUse = 1;
    EXPECT_EQ(roi.GetROIName(3), QStringLiteral("Spot 1"));
    EXPECT_EQ(roi.GetROIName(99), QString());

    // Until the editor exists the set is idle and owns no zoom-area ROI.
    EXPECT_TRUE(roi.IsIdle());
    EXPECT_EQ(roi.GetZoomROIIdx(), -1);
    EXPECT_EQ(roi.GetFrameROIIdx(), camera.GetFrameROIIdx());
    EXPECT_FALSE(roi.GetAlarmDisplay(0).has_value());
}
