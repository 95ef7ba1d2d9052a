// Draws a screen's frame, min/max markers, cursor readout and zoom navigator, and drives the navigator with the mouse.
#pragma once

#include "framework/util/UtilManager.h"

#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>

class CCameraDataInfo;
class CConfigMan;
class CVantorROI;
class QImage;
class QPainter;
class QWidget;
struct PublishedFrame;
struct _roi_stats_info_;
struct _scr_option_info_;

// Extremes of an exported frame: the marker drawing in export mode reads only these.
struct _export_minmax_info_ {
    float m_fMinTemp = 0;
    float m_fMaxTemp = 0;
    float m_fMinX = 0, m_fMinY = 0;
    float m_fMaxX = 0, m_fMaxY = 0;
};

class CImageViewRender {
public:
    // Milliseconds, wrapping as a 32-bit tick does.
    using TickSource = std::function<std::uint32_t()>;

    // Hit zones of the zoom rectangle's border (the option record's cursor zone).
    enum Zone {
        kZoneNone = 0,
        kZoneLeft = 1,
        kZoneTop = 2,
        kZoneRight = 3,
        kZoneBottom = 4,
        kZoneTopLeft = 5,
        kZoneTopRight = 6,
        kZoneBottomLeft = 7,
        kZoneBottomRight = 8,
        kZoneROIDraw = 9
    };

    static constexpr int kMinZoomSize = 30;
    static constexpr int kBorderBand = 3;
    static constexpr int kCaptionBand = 35;
    static constexpr int kPlayerStrip = 120;

    struct MarkerLabel {
        QRectF rect;
        float angle = 0; // degrees, clockwise on screen
    };

    CImageViewRender();
    ~CImageViewRender();
    CImageViewRender(const CImageViewRender&) = delete;
    CImageViewRender& operator=(const CImageViewRender&) = delete;

    // Filled by the owning screen during its initialisation.
    void SetOwner(QWidget* owner) { m_hWnd = owner; }
    void SetROI(CVantorROI* roi) { m_pROI = roi; }
    void SetCamera(CCameraDataInfo* camera) { m_pCamera = camera; }
    // The camera data object plays a recording (the player's strip below the picture).
    [[nodiscard]] bool PlaysRecording() const;
    // The frame a paint draws, borrowed until the paint resets it to null; while none is set the
    // overlays read the camera's newest frame.
    void SetFrame(const PublishedFrame* frame) { m_pFrame = frame; }
    // The manager whose option records the screen index selects; the process-wide one when unset.
    void SetConfigMan(CConfigMan* config) { m_pConfig = config; }
    // Tests drive the cursor sampling with their own clock.
    void SetTickSource(TickSource tick);

    // Navigator and zoom rectangles (window pixels).
    void SetNaviRect(const QRect& rect) { m_rcNavi = rect; }
    void SetZoomRect(const QRect& rect) { m_rcZoom = rect; }
    [[nodiscard]] const QRect& GetNaviRect() const { return m_rcNavi; }
    [[nodiscard]] const QRect& GetZoomRect() const { return m_rcZoom; }
    // Places the navigator, centres a 50 x 40 zoom rectangle in it and stores both into the option
    // record of the screen (zoom origin and scales recomputed).
    void InitNavigator(int screenIdx, const QRect& navi);

    // Drawing; the overlays read the frame set with SetFrame (no frame lock).
    void DrawImage(const QRect& view, int screenIdx, QPainter& target, const QImage& frame, float opacity,
                   QRect& frameRect);
    // Screen mode: exportMode false, stats and bounds null. Export mode reads stats and bounds.
    void DrawMinMaxMarkers(int screenIdx, QPainter& target, bool exportMode, int offsetY, bool imageSized,
                           const _export_minmax_info_* stats, const QRectF* bounds);
    // `target` is the screen's scene; the readout keeps clear of `keepClear` (a caption title drawn
    // over the picture).
    void DrawCursorTemp(int screenIdx, QPainter& target, QPointF cursor, const QRect& keepClear = {});
    void DrawZoomNavigator(int screenIdx, CCameraDataInfo* camera, QPainter& target, const QImage& frame);

    // Mouse (window client coordinates).
    [[nodiscard]] bool IsNavigatorActive() const;
    // A navigator move, zoom move or zoom resize is running.
    [[nodiscard]] bool IsDragging() const { return m_bNaviDrag || m_bZoomMove || m_bZoomResize; }
    [[nodiscard]] bool IsNaviDrag() const { return m_bNaviDrag; }
    // The cursor was on a border zone of the zoom rectangle at the last mouse move.
    [[nodiscard]] bool IsOnBorder() const { return m_bOnBorder != 0; }
    [[nodiscard]] bool IsZoomMove() const { return m_bZoomMove; }
    [[nodiscard]] bool IsZoomResize() const { return m_bZoomResize; }
    void OnLButtonDown(bool overPanels, QPoint point);
    // True when a drag step was handled (the caller repaints).
    bool OnMouseMove(int screenIdx, bool overPanels, QPoint point);
    // Writes the cursor zone; true for zones 1 to 8.
    bool HitTestZoomBorder(int screenIdx, bool overPanels, QPoint point);
    // The button-up end of a drag: releases the mouse and clears the three drag flags.
    void EndDrag();

    // Steps of the operations above.
    void ResizeZoomRect(int screenIdx, QPoint point);
    void MoveZoomRect(int screenIdx, QPoint point);
    void MoveNavigator(int screenIdx, QPoint point);
    void CommitZoomRect(int screenIdx);
    // Arrow head pointing up at `tip`.
    [[nodiscard]] static QPainterPath BuildMarkerPath(QPointF tip);
    // Label of a marker at `point`; bounds right/bottom are its edges (the player's strip taken off
    // when `player`).
    [[nodiscard]] static MarkerLabel PlaceMarkerLabel(QPointF point, bool isMax, const QRectF& bounds, bool player);
    // A screen's marker label kept off the caption bar (its icon and title lie over a picture that
    // reaches the window's top), which ends at `captionBottom`: below its point where it stood above
    // it, else moved down just clear of the bar.
    [[nodiscard]] static MarkerLabel ClearOfCaption(MarkerLabel label, QPointF point, int captionBottom);
    // The 80 x 40 readout box under `cursor`, fitted into `client` (the picture area the panels leave),
    // above or else below `keepClear` where it would cover it.
    [[nodiscard]] static QRect FitReadoutBox(QPoint cursor, const QRect& client, const QRect& keepClear = {});
    // The owner's client rectangle, less the player's control strip for a player screen.
    [[nodiscard]] QRect OwnerClientRect(int screenIdx) const;
    [[nodiscard]] float GetSampledTemp() const { return m_fTemp; }
    [[nodiscard]] const _d2d_text_info_& GetReadoutText() const { return m_textInfo; }
    // The alarm frame of the whole-frame ROI: fills `frameRect`, or shrinks it by half the line
    // width and outlines it, in the emphasis colour.
    static void DrawAlarmFrame(QPainter& target, QRect& frameRect, std::uint32_t color, bool fill, float fillAlpha,
                               int lineWidth);

private:
    [[nodiscard]] _scr_option_info_* Option(int screenIdx) const;
    [[nodiscard]] const PublishedFrame* CurrentFrame(const CCameraDataInfo* camera);
    void Capture();
    void ReleaseCapture();
    void UpdateZoomROI(_scr_option_info_& option);

    int m_bInNavi = 0;
    int m_bNaviDrag = 0;
    int m_bInZoom = 0;
    int m_bZoomMove = 0;
    int m_bOnBorder = 0;
    int m_bZoomResize = 0;
    QRect m_rcNavi;
    QRect m_rcZoom;
    QWidget* m_hWnd = nullptr;
    CVantorROI* m_pROI = nullptr;
    CCameraDataInfo* m_pCamera = nullptr;
    const PublishedFrame* m_pFrame = nullptr;
    std::shared_ptr<const PublishedFrame> m_heldFrame;
    QPoint m_ptZoomOffset;
    QPoint m_ptNaviOffset;
    std::uint32_t m_dwTick = 0;
    _d2d_text_info_ m_textInfo;
    float m_fTemp = 0;

    CConfigMan* m_pConfig = nullptr;
    TickSource m_tick;
};
