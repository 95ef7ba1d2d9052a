// A ROI set over a camera data object whose image processor accepts every ROI but a chosen slot.
#pragma once

#include "analysis/roi/VantorROI.h"

#include "model/camdata/CameraDataInfo.h"
#include "model/camdata/IspApi.h"
#include "framework/config/ScrOptionInfo.h"
#include "common/DebugTrace.h"
#include "platform/ui/Message.h"

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace roitest {

class FakeIsp : public CIspApi {
public:
    __qv_camera_isp_sdk_error_code__ SetROI(void*, const __qv_camera_isp_sdk_roi_config_param__* roi,
                                            int idx) override {
        if (idx == refuse && roi->enabled)
            return __qv_camera_isp_sdk_error_code__(-8);
        sent.push_back({idx, *roi});
        return SUCCESS;
    }
    __qv_camera_isp_sdk_error_code__ GetInitCfg(void*, __qv_camera_isp_initial_configuration__*) override {
        return SUCCESS;
    }
    // An engine object of its own: the camera data object holds a handle, nothing is made or freed.
    void* CreateObject(const __qv_camera_isp_initial_configuration__*, __qv_camera_isp_sdk_error_code__* err) override {
        if (err)
            *err = SUCCESS;
        return this;
    }
    __qv_camera_isp_sdk_error_code__ DeleteObject(void*) override { return SUCCESS; }
    int refuse = -1;
    std::vector<std::pair<int, __qv_camera_isp_sdk_roi_config_param__>> sent;
};

// Screen 0 (or a player index) with a w x h image at scale 1; WM_USER+9 messages are collected.
struct RoiRig {
    explicit RoiRig(int screenIdx = 0, int w = 640, int h = 480)
        : cam(screenIdx >= kPlayerSlotBase ? FrameSource::Recording : FrameSource::Camera, screenIdx, &option, &isp),
          roi(&cam, screenIdx) {
        option.m_nScreenIdx = screenIdx;
        option.m_strGroupID = "G1";
        option.m_strCameraID = "C1";
        option.m_nImageWidth = w;
        option.m_nImageHeight = h;
        option.m_rcView = QRect(0, 0, w, h);
        option.CalcScale();
        cam.InitObject();
        cam.EditableRecords().Stream().m_nWidth = cam.EditableRecords().Freeze().m_nWidth = w;
        cam.EditableRecords().Stream().m_nHeight = cam.EditableRecords().Freeze().m_nHeight = h;
        cam.CreateEngine();
        inbox->on(CVantorROI::kMsgROINotify, [this](platform::ui::WPARAM wp, platform::ui::LPARAM lp) {
            messages.push_back({int(wp), int(lp)});
            return platform::ui::LRESULT(0);
        });
        roi.Initialize(nullptr, &option, inbox);
    }
    // The whole-frame ROI in the first free slot, as the camera start places it.
    int PlaceFrameROI() {
        _roi_stats_info_& r = (*cam.StreamROISlotAddress(0));
        r.m_bUsed = 1;
        r.ROI_TYPE = 2;
        r.POINT_CNT = 8;
        r.RIGHT = cam.ImageWidth() - 1;
        r.BOTTOM = cam.ImageHeight() - 1;
        r.m_rcBound = {0, 0, r.RIGHT, r.BOTTOM};
        r.ROI_NAME = "Image";
        roi.SetFrameROIIdx(0);
        return 0;
    }
    _roi_stats_info_& Rec(int slot) { return (*cam.StreamROISlotAddress(slot)); }

    _scr_option_info_ option;
    FakeIsp isp;
    CCameraDataInfo cam;
    CVantorROI roi;
    std::shared_ptr<platform::ui::MessageInbox> inbox = std::make_shared<platform::ui::MessageInbox>();
    std::vector<std::pair<int, int>> messages;
};

} // namespace roitest
