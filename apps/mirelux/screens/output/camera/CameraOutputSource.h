// The output jobs' view of a camera data object and its screen: the frame just processed and the facts an export needs.
#pragma once

#include "model/output/OutputListManager.h"

#include <QObject>

#include <atomic>
#include <memory>

class CCameraDataInfo;
class CColorBarCtrl;
class CVantorROI;
class QWidget;
struct _roi_stats_info_;
struct _scr_option_info_;

struct PublishedFrame;

class CameraOutputSource : public QObject, public IOutputFrameSource {
public:
    // Made on the GUI thread with the screen; it follows the view's client size from there.
    CameraOutputSource(CCameraDataInfo& camera, _scr_option_info_* option, CColorBarCtrl* colorBar, CVantorROI* roi,
                       QWidget* view);

    bool GetFrame(_output_frame_view_& view) override;
    bool GetROI(int index, _output_roi_info_& roi) override;
    const float* GetLocalTemp(int index) override;
    bool GetROIMask(std::uint32_t* out) override;
    std::vector<_output_alarm_info_> GetAlarms() override;
    void GetViewFacts(_output_frame_info_& snapshot) override;
    _output_settings_ GetSettings() override;
    std::shared_ptr<const IOutputROIDrawing> GetROIDrawing() override;
    std::shared_ptr<const IOutputColorBarDrawing> GetColorBarDrawing() override;
    bool GetIsothermBounds(int slot, float& low, float& high) override;

    static void CopyROI(const _roi_stats_info_& from, _output_roi_info_& to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CCameraDataInfo& m_camera;
    std::shared_ptr<const PublishedFrame> m_held; // the frame the last GetFrame pointed into
    _scr_option_info_* m_pOption;
    CColorBarCtrl* m_pColorBar;
    CVantorROI* m_pROI;
    std::atomic<int> m_nClientWidth{0}, m_nClientHeight{0};
};
