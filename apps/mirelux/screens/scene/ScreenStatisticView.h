// A screen's one statistics viewer: opened by the statistics command, forgotten when its window
// reports its close, and its host awaited off the GUI thread when the screen closes.
#pragma once

#include "platform/ui/Message.h"

#include <memory>
#include <vector>

class CCameraDataInfo;
class CSubject;
class CVantorROI;
class QWidget;
struct _chart_wnd_info_;
struct _scr_option_info_;

class CScreenStatisticView {
public:
    explicit CScreenStatisticView(CVantorROI& roiSet) : m_roi(roiSet) {}
    CScreenStatisticView(const CScreenStatisticView&) = delete;
    CScreenStatisticView& operator=(const CScreenStatisticView&) = delete;

    [[nodiscard]] bool IsOpen() const;
    // The open viewer's window; null when none is open (GUI thread).
    [[nodiscard]] QWidget* Window() const;
    // Starts the viewer's host unless one is open; it cascades from the screen's chart position.
    void Open(CCameraDataInfo* camera, platform::ui::WindowHandle owner, CSubject* subject, _scr_option_info_* option);
    // The viewer `window` reported its close: its host is told to quit; false when it is not this
    // screen's viewer.
    bool OnClosed(const QWidget* window, int screenIdx, const char* fn);
    // Lifecycle strand: waits for the end of every viewer host of the screen.
    void EndAll(int screenIdx);

private:
    CVantorROI& m_roi;
    // Under the ROI set's chart-window lock: the open viewer, and those told to end whose end the
    // screen's close still awaits.
    std::shared_ptr<_chart_wnd_info_> m_pOpen;
    std::vector<std::shared_ptr<_chart_wnd_info_>> m_ending;
};
