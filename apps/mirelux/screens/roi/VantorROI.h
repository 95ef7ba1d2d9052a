// ROI set of a screen: the calls the renderer and the screens make while the ROI editor is not built.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/ui/UiThreadHost.h"

class CCameraDataInfo;
class QPainter;
class QWidget;
struct _scr_option_info_;

namespace platform {
class Event;
}

// How an alarming ROI is emphasised: chosen by the ROI set from the alarm that applies.
struct _roi_alarm_display_ {
    std::uint32_t m_clrEmphasis = 0; // COLORREF 0x00BBGGRR
    int m_bFill = 0;
    float m_fFillAlpha = 1.0f;
    int m_nLineWidth = 1;
};

// One open chart window (or the statistics viewer) of the screen.
struct _chart_wnd_info_ {
    int m_nChartKind = -1; // 0 statistics, 1 histogram, 2 profile, 3 oscilloscope, 4 time plot
    platform::ui::HostHandle m_hThread;
    std::shared_ptr<platform::Event> m_hEnded;
    QPointer<QWidget> m_pDlg;
    int m_nSeq = -1;
};

class CVantorROI {
public:
    CVantorROI(CCameraDataInfo* camera, int screenIdx);
    ~CVantorROI();
    CVantorROI(const CVantorROI&) = delete;
    CVantorROI& operator=(const CVantorROI&) = delete;

    // Set-up from the screen's initialisation.
    void Initialize(QWidget* owner, _scr_option_info_* option);
    void SetWindow(QWidget* owner);
    void SetOption(_scr_option_info_* option);
    [[nodiscard]] QWidget* GetWindow() const { return m_pWnd; }
    [[nodiscard]] _scr_option_info_* GetOption() const { return m_pOption; }
    [[nodiscard]] CCameraDataInfo* GetCamera() const { return m_pCamera; }
    [[nodiscard]] int GetScreenIdx() const { return m_nScreenIdx; }

    // The whole-frame ROI (the camera's) and the zoom-area ROI; -1 while absent.
    [[nodiscard]] int GetFrameROIIdx() const;
    [[nodiscard]] int GetZoomROIIdx() const { return m_nZoomROIIdx.load(); }
    void SetZoomROIIdx(int index) { m_nZoomROIIdx = index; }

    // Editing state read by the screens and the renderer.
    [[nodiscard]] bool IsDragging() const { return m_bDragging; }
    [[nodiscard]] bool IsVertexHit() const { return m_bVertexHit; }
    [[nodiscard]] bool IsResizing() const { return m_bResizing; }
    [[nodiscard]] bool IsDrawingMode() const { return m_bDrawingMode; }
    [[nodiscard]] bool IsPlacing() const { return m_bPlacing; }
    [[nodiscard]] bool IsRubberBand() const { return m_bRubberBand; }
    // Idle: no drag, resize or drawing in progress.
    [[nodiscard]] bool IsIdle() const { return !m_bDragging && !m_bResizing && !m_bDrawingMode; }
    [[nodiscard]] int GetHoverROI() const { return m_nHoverROI; }
    void SetHoverROI(int index) { m_nHoverROI = index; }

    // Image points of ROI `index`: clamped to the image, stored with the bounding rectangle.
    bool SetROIPoints(int index, QPoint p1, QPoint p2);
    // Recomputes the window positions of the ROIs after the view or zoom changed.
    void UpdateScreenPoints();
    void Draw(QPainter& target, bool zoom);

    // The alarm emphasis of ROI `index`, none while no alarm applies.
    [[nodiscard]] std::optional<_roi_alarm_display_> GetAlarmDisplay(int index) const;

    // Worker of the ROI set.
    bool StartThread();
    void StopThread();

    // Mouse; each returns true when the screen must repaint.
    bool OnMouseMove(QPoint point, bool overPanels, bool naviActive, bool ctrl);
    bool OnLButtonDown(QPoint point, bool overPanels);
    bool OnLButtonUp(QPoint point, bool overPanels, bool inNavigator);
    bool OnRButtonUp(QPoint point, bool overPanels);

    // Selection.
    bool AddMultiSelect(QPoint point);
    void ClearMultiSelect();
    void SelectROIsInRect(QPoint imagePoint1, QPoint imagePoint2);
    [[nodiscard]] int GetSelectedCount() const { return m_nSelectCount; }
    // Any thread (the stream thread reads it for the ROI range mode).
    [[nodiscard]] int GetSelectedROI() const { return m_nSelectedROI.load(); }

    // Name of ROI `index`; empty for an unused or invalid index.
    [[nodiscard]] QString GetROIName(int index) const;

    // Chart windows of the screen.
    std::recursive_mutex m_chartLock;
    std::list<std::shared_ptr<_chart_wnd_info_>> m_chartList;
    // Asks the chart's host to quit and waits for its end; false when it did not end.
    bool TerminateUIThread(_chart_wnd_info_& chart);

private:
    CCameraDataInfo* m_pCamera;
    int m_nScreenIdx;
    QWidget* m_pWnd = nullptr;
    _scr_option_info_* m_pOption = nullptr;
    std::atomic<int> m_nZoomROIIdx{-1}; // the stream thread reads it for the output jobs
    int m_nHoverROI = -1;
    std::atomic<int> m_nSelectedROI{-1};
    int m_nSelectCount = 0;
    bool m_bDragging = false;
    bool m_bVertexHit = false;
    bool m_bResizing = false;
    bool m_bDrawingMode = false;
    bool m_bPlacing = false;
    bool m_bRubberBand = false;
};
