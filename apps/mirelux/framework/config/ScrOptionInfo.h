// Option record of one screen: identity, stored display settings, output settings and view state.
#pragma once

#include "framework/camoption/CameraOptionInfo.h"
#include "framework/freespace/NotifyList.h"
#include "platform/sys/Event.h"
#include "common/ThreadSafety.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class QWidget;

// Output settings of a camera (its ENVIRONMENT_INFO row).
struct _environment_info_ {
    bool m_bAutomaticFileName = true;
    QString m_strOutputPath;
    QString m_strOutputROIFilePath;
    bool m_bRealSize = false;
    bool m_bIncColorBar = false;
    bool m_bShowMinMax = false;
    bool m_bShowTemp = false;
    bool m_bShowROI = false;
    bool m_bShowROIName = false;
    bool m_bTimeStamp = false;
    int m_nTimeStampDateType = 0;
    int m_nTimeStampLoc = 0;
    bool m_bTitle = false;
    QString m_strTitleText;
    int m_nImgInterval = 5000;
    int m_nCSVInterval = 5000;
    int m_nROICSVInterval = 5000;
    int m_nROIStatCSVInterval = 5000;
};

// How a view maps image pixels to window points and back. The view rectangle is where the picture
// is drawn, in window coordinates (below the caption bar and beside the tool panels while they are
// shown), so every mapping goes through the place the picture actually has. The zoom forms show
// the zoom rectangle's area over the whole view.
struct _view_scale_ {
    float m_fSx = 0, m_fSy = 0; // display scale
    float m_fNx = 0, m_fNy = 0; // zoom factor (zoom source)
    float m_fZx = 0, m_fZy = 0; // zoom view factor
    QRect m_rcView;
    QPoint m_ptZoomOrigin;

    // Floats, not truncated.
    [[nodiscard]] QPointF ImageToView(QPointF image, bool zoom) const;
    [[nodiscard]] QPointF ViewToImage(QPointF view, bool zoom) const;
};

// Settings read by a screen's worker threads while its window changes them are whole values
// (atomics), so a reader sees either the old or the new value.
struct _scr_option_info_ : _camera_option_info_, _view_scale_ {
    _scr_option_info_() = default;

    // Identity.
    QString m_strCameraIP;
    int m_nScreenIdx = -1;

    // Player state.
    std::atomic<bool> m_bPlayForward{true};

    QString m_strTitle;
    std::atomic<int> m_bLive{1}; // 1 live, 0 frozen
    std::atomic<int> m_nCursorZone{0};
    std::atomic<int> m_nROITool{-1};

    // Stored in CONFIG_INFO.
    std::atomic<int> m_bShowCurrentTime{0};
    std::atomic<int> m_bShowMinMax{0};
    std::atomic<int> m_bShowMinMaxTemp{0};
    std::atomic<int> m_bZoomImage{0};
    std::atomic<int> m_bEnlarged{0};
    std::atomic<int> m_bAlarm{0};

    // Geometry of the navigator (scales, view rectangle and zoom origin: _view_scale_).
    QRect m_rcNavi;
    QRect m_rcZoom;

    // Output settings: replaced whole under m_envLock; threads read a copy taken under it.
    _environment_info_ m_envInfo QV_GUARDED_BY(m_envLock);
    mutable qv::Mutex m_envLock;
    [[nodiscard]] _environment_info_ GetEnvInfo() const {
        qv::MutexLock lock(m_envLock);
        return m_envInfo;
    }
    void SetEnvInfo(const _environment_info_& info) {
        qv::MutexLock lock(m_envLock);
        m_envInfo = info;
    }

    QWidget* m_pScreenWnd = nullptr;
    QPoint m_ptScreen;
    int m_nChartCascade = 1;
    // The screen's notices: numbered by the count, owned by the record, drawn by the screen. A notice
    // takes its number and its place in the list under m_noticeLock, so the list keeps number order.
    qv::Mutex m_noticeLock;
    int m_nNotifyCount QV_GUARDED_BY(m_noticeLock) = 0;
    CNotifyList m_notifyList;
    CNotifyList* const m_pNotifyList = &m_notifyList;
    // Set when the screen's window is gone. Each screen has its own, so a screen that closes after
    // the group pane gave up on it never signals the next group's screen in its slot.
    const std::shared_ptr<platform::Event> m_spCloseEvt =
        std::make_shared<platform::Event>(platform::Event::Reset::Manual, false);

    // sx = view width / image width, ... each a float division of integer sizes.
    void CalcScale();

    // Image pixel <-> window point with the zoom view off or on.
    [[nodiscard]] QPointF ImageToScreen(QPointF image) const { return ImageToView(image, false); }
    [[nodiscard]] QPointF ImageToZoomScreen(QPointF image) const { return ImageToView(image, true); }
    [[nodiscard]] QPointF ScreenToImage(QPointF view) const { return ViewToImage(view, false); }
    [[nodiscard]] QPointF ZoomScreenToImage(QPointF view) const { return ViewToImage(view, true); }
    // Image pixel -> navigator thumbnail point (the same with the zoom view on or off).
    [[nodiscard]] QPointF ImageToNavigator(QPointF image) const;
    // From the first point's mapping (left, top) to the second's (right, bottom).
    [[nodiscard]] QRectF ImageToNavigatorRect(QPointF image1, QPointF image2) const;
    // Image area shown by the zoom view: integer edges, right and bottom exclusive, an edge at the
    // image's width or height pulled in by one.
    [[nodiscard]] QRectF ZoomSourceRect() const;

    // Where the next chart window of this screen goes: 15 px steps from the screen's corner,
    // offsets 0 to 9 steps and then again from step 1.
    QPoint NextChartPosition();
};
