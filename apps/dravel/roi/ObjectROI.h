// The ROI shapes of Dravel's ROI editor: spot, rectangle, circle, line and polygon, in image
// pixels. A shape draws itself, answers hit tests and takes the mouse while it is created, moved or
// resized: the canvas starts a tracking state through OnCreateButtonDown/OnEditButtonDown and feeds
// it the mouse until TrackEvent answers that the gesture is over.
#pragma once

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

class QPainter;
class QWidget;

namespace roi {

// The shape's "geometry changed by the user" message to the canvas, posted (queued).
inline constexpr int WM_ROI_CHANGED = 2025;
inline constexpr QEvent::Type kRoiChangedEvent = QEvent::Type(QEvent::User + WM_ROI_CHANGED);

using COLORREF = std::uint32_t; // 0x00BBGGRR

// A rectangle with exclusive right and bottom, as the shapes store geometry.
struct RoiRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(QPoint p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
    RoiRect Moved(QPoint d) const { return {left + d.x(), top + d.y(), right + d.x(), bottom + d.y()}; }
    bool operator==(const RoiRect&) const = default;
};

// The kinds' numbers, as the owner picks them.
enum RoiKind { kSpot = 1, kRect = 2, kCircle = 3, kLine = 4, kPolygon = 5 };

// Handle codes: 0-7 corners and edge middles, 8/9 move, 10 create, 11 any vertex or end point,
// 12/13 line ends, polygon vertices kPolygonVertexBase + index.
inline constexpr int kCodeMove = 9;
inline constexpr int kCodeCreate = 10;
inline constexpr int kCodeVertexKind = 11;
inline constexpr int kCodeLineStart = 12;
inline constexpr int kCodeLineEnd = 13;
inline constexpr int kPolygonVertexBase = 100;

// What the canvas feeds a tracking shape.
enum class TrackInput { Move, Release, DoubleClick, RightPress };

class CObjectROI;
using RoiNotifyFn = void (*)(void* owner, CObjectROI* shape, bool done);

// Class record: the kind's name and its creation function.
struct RoiClass {
    const char* name;
    CObjectROI* (*create)();
};
const RoiClass* RoiClassOfKind(int kind); // null outside 1-5

// The process-wide name counters and colour indexes of every kind back to 1 and 0 (tests).
void ResetRoiCounters();
// Colour tables: (line, handle, select) of the outline kinds, (first, second) of the spot.
struct RoiColours {
    COLORREF line, handle, select;
};
RoiColours RoiColourEntry(int index);
void SpotColourEntry(int index, COLORREF& first, COLORREF& second);

QColor ColorFromRef(COLORREF c, int alpha = 255);

// Label text helpers shared with the canvas. Sizes are in pixels of the painter's device: labels are
// painted over the shown image, so they keep their size however the image is scaled.
QFont LabelFont(const QString& face, int size);
QSize MeasureLabelText(const QString& text, const QString& face, int size);
void DrawOutlinedText(QPainter& painter, const QString& text, int x, int y, COLORREF fill, COLORREF outline,
                      const QString& face, int size);

class CObjectROI {
public:
    virtual ~CObjectROI() = default;
    // The class record of the shape's kind (null for a shape of no kind).
    const RoiClass* GetRuntimeClass() const { return RoiClassOfKind(m_nType); }
    virtual void Initialize() {}

    void SetFlip(int v) { m_bFlip = v; }
    int GetFlip() const { return m_bFlip; }
    void SetMirror(int v) { m_bMirror = v; }
    int GetMirror() const { return m_bMirror; }
    void SetImageSize(QSize s) { m_szImage = s; }
    QSize GetImageSize() const { return m_szImage; }
    void SetViewOffset(QPoint p) { m_ptViewOffset = p; }
    QPoint GetViewOffset() const { return m_ptViewOffset; }
    bool IsSelected() const { return m_nState == 2; }
    void Deselect() { m_nState = 0; }
    void Select() { m_nState = 2; }
    int GetState() const { return m_nState; }

    // On the shape: wherever it has a handle code.
    virtual bool HitTest(QPoint p) const { return HitTestHandle(p) != -1; }
    // The bound moved by d stays inside the image.
    virtual bool CanMoveBy(QPoint d) const { return FitsImage(m_rcBound.Moved(d)); }
    virtual bool MoveBy(QPoint d) = 0;
    bool IsInRect(const RoiRect& rc, bool whole) const;
    // Start creating or editing at the image point; true when tracking began (the canvas then feeds
    // TrackEvent until it answers true, and calls EndTrack).
    bool OnCreateButtonDown(Qt::KeyboardModifiers flags, QPoint p);
    bool OnEditButtonDown(Qt::KeyboardModifiers flags, QPoint p);
    // One step of the gesture; true when the gesture is over.
    virtual bool TrackEvent(TrackInput input, QPoint p, Qt::KeyboardModifiers mods) = 0;
    // Ends the gesture (also one cut short): a creation leaves the normal state, an edit the selected.
    void EndTrack();
    bool IsTracking() const { return m_nTrackCode != -1; }
    int TrackCode() const { return m_nTrackCode; }
    // The shape in image pixels (the canvas stretches it with the image).
    virtual void Draw(QPainter& painter) = 0;
    // The label in view pixels, painted over the stretched image so its text keeps the font's size.
    void DrawLabel(QPainter& painter);
    // Where DrawLabel paints the label, in view pixels; empty when there is none.
    QRect LabelRect() const;

    const RoiRect& GetBoundRect() const { return m_rcBound; }
    virtual void SetSpotPoint(QPoint) {}
    virtual QPoint GetSpotPoint() const { return {-1, -1}; }
    virtual void SetRoiRect(RoiRect&) {}
    virtual RoiRect GetRoiRect() const { return {}; }
    virtual void SetCircleRect(RoiRect&, bool) {}
    virtual RoiRect GetCircleRect() const { return {}; }
    virtual void SetLinePoints(QPoint, QPoint, bool) {}
    virtual void GetLinePoints(QPoint&, QPoint&) const {}
    virtual void SetPolygonPoint(QPoint, int, bool) {}
    virtual void SetPolygonPoints(const std::vector<QPoint>&, bool) {}
    virtual std::vector<QPoint> GetPolygonPoints() const { return {}; }
    virtual int HitTestHandle(QPoint) const { return -1; }
    // The handle code with every line end and polygon vertex as kCodeVertexKind.
    int HitTestHandleKind(QPoint p) const;
    // The displayed bound and the displayed shape; these defaults test the mask of circle, line and polygon.
    virtual bool PtInDisplayBound(QPoint p) const { return PtInMaskBound(p); }
    virtual bool BeginPixelTest();
    virtual bool PtInShape(QPoint p) const { return PtInMask(p); }
    void EndPixelTest() { m_bPixelTest = 0; }

    void SetID(unsigned id) { m_nID = id; }
    unsigned GetID() const { return m_nID; }
    void SetName(const QString& name) { m_strName = name; }
    const QString& GetName() const { return m_strName; }
    void SetLineColor(COLORREF c, bool redraw) { m_clrLine = c, Redraw(redraw); }
    void SetSelectColor(COLORREF c, bool redraw) { m_clrSelect = c, Redraw(redraw); }
    void SetHandleColor(COLORREF c, bool redraw) { m_clrHandle = c, Redraw(redraw); }
    void SetTextColor(COLORREF c, bool redraw) { m_clrText = c, Redraw(redraw); }
    void SetTextOutlineColor(COLORREF c, bool redraw) { m_clrTextOutline = c, Redraw(redraw); }
    void SetBoxTextColor(COLORREF c, bool redraw) { m_clrBoxText = c, Redraw(redraw); }
    void SetBoxBkColor(COLORREF c, bool redraw) { m_clrBoxBk = c, Redraw(redraw); }
    COLORREF GetLineColor() const { return m_clrLine; }
    COLORREF GetSelectColor() const { return m_clrSelect; }
    COLORREF GetHandleColor() const { return m_clrHandle; }
    void SetLabelBox(int v) { m_bLabelBox = v; }
    void SetLabelBoxStyle(int v) { m_bLabelBoxStyle = v; }
    void SetShowTemp(int v) { m_bShowTemp = v; }
    void SetShowName(int v) { m_bShowName = v; }
    int GetType() const { return m_nType; }
    void SetShowMinMark(int v) { m_bShowMin = v; }
    void SetShowMaxMark(int v) { m_bShowMax = v; }
    void SetMinPoint(QPoint p, float t, int size) { m_ptMin = p, m_fMinTemp = t, m_nMinMarkSize = size; }
    void SetMaxPoint(QPoint p, float t, int size) { m_ptMax = p, m_fMaxTemp = t, m_nMaxMarkSize = size; }
    bool GetMinPoint(QPoint& p, float& t, int& size) const;
    bool GetMaxPoint(QPoint& p, float& t, int& size) const;
    void SetTempUnit(int u) { m_nTempUnit = u; }
    int GetTempUnit() const { return m_nTempUnit; }
    virtual void SetShowSpotTemp(int) {}
    virtual void SetSpotTemp(float) {}
    virtual void SetSpotColors(COLORREF, COLORREF, bool) {}
    void SetFont(const QString& face, int size) { m_szFontFace = face.left(259), m_nFontSize = size; }

    bool IsInsideView(const RoiRect& rc) const;
    static bool GetHandleRect(const RoiRect& rc, RoiRect& out, int code, int w, int h);
    // The label text the shape shows in its current state.
    virtual QString LabelText() const = 0;

    // Wiring, set by the owner.
    RoiNotifyFn m_pfnNotify = nullptr;
    void* m_pOwner = nullptr;
    QWidget* m_hWndCanvas = nullptr;
    RoiRect m_rcView;
    float m_fScale1X = 1.0f, m_fScale1Y = 1.0f, m_fScale2X = 1.0f, m_fScale2Y = 1.0f;

protected:
    CObjectROI();
    void Redraw(bool redraw);
    void Invalidate();
    void PostChanged();
    // Tells the owner a creation starts (done false) or is complete (done true).
    void NotifyOwner(bool done);
    // Announces a completed creation and advances the kind's name counter and colour index.
    void CompleteCreation();
    // Starts tracking with the handle code; with an empty view the gesture ends at once (false).
    bool StartTrack(int code, QPoint p);
    bool InImage(QPoint p) const;
    QString TempLabel() const; // the normal-state label of the outline kinds
    QString WithName(const QString& geometry) const;
    // Whether Draw shows anything (and so a label).
    virtual bool IsShown() const { return !m_rcBound.IsEmpty(); }
    // The label's top-left corner in view pixels for a text of `size`: above the bound, below it
    // when there is no room, moved left to end inside the image (the circle's test is >=).
    virtual QPoint LabelOrigin(QSize size) const;
    // An image coordinate in view pixels.
    int ViewX(int x) const;
    int ViewY(int y) const;
    void DrawLabelText(QPainter& painter, const QString& text, int x, int y);
    void DrawMinMaxMarks(QPainter& painter);
    QPoint DisplayPoint(QPoint p) const;
    RoiRect DisplayRect(const RoiRect& rc) const;
    QPoint Clamp(QPoint p) const; // into 0..width, 0..height
    // An edit starting on the handle code: prepares the kind's tracking and answers the state it runs in.
    virtual int BeginEdit(int code, QPoint p) = 0;
    // The mask is set at the image point (inside the bound and its margin).
    bool MaskCovers(QPoint p) const;
    // The tests of circle, line and polygon: the displayed bound of a built mask, and the mask's pixel
    // at the displayed point while a pixel test runs.
    bool PtInMaskBound(QPoint p) const;
    bool PtInMask(QPoint p) const;

    // Pieces the kinds share.
    // The kind's number and its next name ("Rect %d" ...).
    void TakeKindName(int kind, const char* nameFormat);
    // The kind's name and the outline colours of its colour index.
    void TakeKindLook(int kind, const char* nameFormat);
    // Where a creation may start: inside the image.
    virtual bool CanCreateAt(QPoint p) const { return InImage(p); }
    // A creation starting at p: lays the kind's first geometry and answers the tracking code.
    virtual int BeginCreate(QPoint p) = 0;
    // The release that ends a gesture: completes a creation, announces the change; true (gesture over).
    bool FinishGesture();
    bool FitsImage(const RoiRect& r) const;
    // A move by d limited so the bound stays inside the image.
    QPoint ClampShift(QPoint d, const RoiRect& bound) const;
    // A move that puts the bound on the image's edge when the mouse is on it (a fast mouse skips pixels).
    QPoint LandOnEdge(QPoint d, QPoint p, const RoiRect& bound) const;
    // Geometry while created, edited or selected; the temperature label in the normal state.
    QString OutlineLabel(const QString& geometry) const;
    // The pen of line and polygon outlines in the current state.
    QPen OutlinePen() const;

    QString m_strName;
    RoiRect m_rcBound;
    int m_nState = 0;
    int m_bLabelBox = 0;
    int m_bLabelBoxStyle = 0;
    unsigned m_nID = 0;
    COLORREF m_clrLine = 0xFFFFFF, m_clrSelect = 0xFFFFFF, m_clrHandle = 0xFFFFFF;
    COLORREF m_clrText = 0xFFFFFF, m_clrTextOutline = 0x1E1E1E, m_clrBoxText = 0xFFFFFF, m_clrBoxBk = 0x0000FF;
    int m_bShowTemp = 0, m_bShowName = 1, m_nType = 0;
    int m_bShowMin = 1;
    QPoint m_ptMin{-1, -1};
    float m_fMinTemp = 0.0f;
    int m_nMinMarkSize = 4;
    int m_bShowMax = 1;
    QPoint m_ptMax{-1, -1};
    float m_fMaxTemp = 0.0f;
    int m_nMaxMarkSize = 4;
    int m_nTempUnit = 0;
    QSize m_szImage{0, 0};
    QPoint m_ptViewOffset{0, 0};
    int m_bPixelTest = 0;
    int m_bFlip = 0, m_bMirror = 0;
    QString m_szFontFace = QStringLiteral("Arial");
    int m_nFontSize = 11;
    // Tracking: the code of the running gesture (-1 none), the last applied point.
    int m_nTrackCode = -1;
    QPoint m_ptPrev;
    // The mask of circle, line and polygon (8-bit, 0 outside), null until built; it has m_nMaskMargin
    // pixels around the bound (the line's width).
    QImage m_imgMask;
    int m_nMaskMargin = 0;
    bool m_bMaskValid = false;
};

class CRectROI : public CObjectROI {
public:
    CRectROI();
    int HitTestHandle(QPoint p) const override;
    bool MoveBy(QPoint d) override;
    bool TrackEvent(TrackInput input, QPoint p, Qt::KeyboardModifiers mods) override;
    void Draw(QPainter& painter) override;
    void SetRoiRect(RoiRect& rc) override { SetRect(rc); }
    RoiRect GetRoiRect() const override { return m_rcBound; }
    bool PtInDisplayBound(QPoint p) const override { return m_rcBound.Contains(p); }
    bool PtInShape(QPoint p) const override { return DisplayRect(m_rcBound).Contains(p); }
    QString LabelText() const override;

protected:
    CRectROI(int kind);
    int BeginCreate(QPoint p) override;
    int BeginEdit(int code, QPoint p) override;
    virtual void SetRect(RoiRect& rc, bool makeMask = true);
    // The outline through rc: the tracked one while created or resized, else the shape's.
    virtual void DrawOutline(QPainter& painter, const QRectF& rc, bool tracked);
    void Adjust(RoiRect& rc) const;
    RoiRect ClampMove(const RoiRect& r) const;
    void TrackGeometry(QPoint p, bool release);
    RoiRect m_rcTrack{-1, -1, -1, -1};
    RoiRect m_rcHandles[8];
};

class CCircleROI : public CRectROI {
public:
    CCircleROI();
    void SetRoiRect(RoiRect&) override {}
    RoiRect GetRoiRect() const override { return {}; }
    void SetCircleRect(RoiRect& rc, bool makeMask) override { SetRect(rc, makeMask); }
    RoiRect GetCircleRect() const override { return m_rcBound; }
    // The mask's tests, not the rectangle's.
    bool PtInDisplayBound(QPoint p) const override { return PtInMaskBound(p); }
    bool PtInShape(QPoint p) const override { return PtInMask(p); }

protected:
    void SetRect(RoiRect& rc, bool makeMask = true) override;
    void DrawOutline(QPainter& painter, const QRectF& rc, bool tracked) override;
};

class CLineROI : public CObjectROI {
public:
    CLineROI();
    int HitTestHandle(QPoint p) const override;
    bool MoveBy(QPoint d) override;
    bool TrackEvent(TrackInput input, QPoint p, Qt::KeyboardModifiers mods) override;
    void Draw(QPainter& painter) override;
    void SetLinePoints(QPoint start, QPoint end, bool makeMask) override;
    void GetLinePoints(QPoint& start, QPoint& end) const override { start = m_ptStart, end = m_ptEnd; }
    QString LabelText() const override;

protected:
    int BeginCreate(QPoint p) override;
    int BeginEdit(int code, QPoint p) override;
    // By the end points: above the upper one, else below the lower one.
    QPoint LabelOrigin(QSize size) const override;

private:
    // The end points drawn: the tracked ones while created or edited.
    void ShownEnds(QPoint& a, QPoint& b) const;
    QPoint m_ptAnchor{-1, -1}, m_ptMoving{-1, -1};
    RoiRect m_rcStartHandle, m_rcEndHandle;
    QPoint m_ptStart{-1, -1}, m_ptEnd{-1, -1};
};

class CPolygonROI : public CObjectROI {
public:
    CPolygonROI();
    void AddPoint(QPoint p);
    void ReplacePoint(int index, QPoint p);
    // Inside the bound only: a vertex's handle reaches past it.
    bool HitTest(QPoint p) const override { return m_rcBound.Contains(p) && HitTestHandle(p) != -1; }
    int HitTestHandle(QPoint p) const override;
    bool MoveBy(QPoint d) override;
    bool TrackEvent(TrackInput input, QPoint p, Qt::KeyboardModifiers mods) override;
    void Draw(QPainter& painter) override;
    void SetPolygonPoint(QPoint p, int index, bool makeMask) override;
    void SetPolygonPoints(const std::vector<QPoint>& points, bool makeMask) override;
    void BuildPolygonMask(bool make);
    std::vector<QPoint> GetPolygonPoints() const override { return m_listPoints; }
    QString LabelText() const override;

protected:
    int BeginCreate(QPoint p) override;
    int BeginEdit(int code, QPoint p) override;
    bool IsShown() const override { return !m_listPoints.empty(); }

private:
    void Recompute();
    std::vector<QPoint> m_listPoints;
    QPoint m_ptLast{-1, -1}, m_ptMoving{-1, -1};
};

class CSpotROI : public CObjectROI {
public:
    CSpotROI();
    void Initialize() override;
    int HitTestHandle(QPoint p) const override { return m_rcBound.Contains(p) ? kCodeMove : -1; }
    bool CanMoveBy(QPoint d) const override;
    bool MoveBy(QPoint d) override;
    bool TrackEvent(TrackInput input, QPoint p, Qt::KeyboardModifiers mods) override;
    void Draw(QPainter& painter) override;
    void SetSpotPoint(QPoint p) override;
    QPoint GetSpotPoint() const override { return m_ptSpot; }
    bool PtInDisplayBound(QPoint p) const override { return DisplayRect(m_rcBound).Contains(p); }
    bool PtInShape(QPoint p) const override { return p == DisplayPoint(m_ptSpot); }
    void SetShowSpotTemp(int v) override { m_bShowSpotTemp = v; }
    void SetSpotTemp(float t) override { m_fSpotTemp = t; }
    void SetSpotColors(COLORREF c1, COLORREF c2, bool redraw) override;
    void GetSpotColors(COLORREF& c1, COLORREF& c2) const { c1 = m_clrSpot1, c2 = m_clrSpot2; }
    const QImage& Marker() const { return m_imgMarker; }
    QString LabelText() const override;

protected:
    int BeginCreate(QPoint p) override;
    int BeginEdit(int code, QPoint p) override;

private:
    bool CanCreateAt(QPoint p) const override { return InSpotLimits(p); }
    bool InSpotLimits(QPoint p) const;
    QPoint ClampSpot(QPoint p) const;
    void BuildMarker();
    QPoint m_ptSpot{-1, -1};
    int m_bShowSpotTemp = 0;
    float m_fSpotTemp = 0.0f;
    COLORREF m_clrSpot1 = 0, m_clrSpot2 = 0;
    QImage m_imgMarker; // 21 x 21, white where transparent
};

} // namespace roi
