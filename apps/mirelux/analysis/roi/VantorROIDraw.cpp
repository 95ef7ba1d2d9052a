// CVantorROI: drawing of the ROIs on a screen and in exported pictures, their labels and markers.
#include "analysis/roi/VantorROI.h"

#include "model/camdata/CameraDataInfo.h"
#include "model/camdata/PublishedFrame.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/controls/FieldLength.h"
#include "framework/util/ShownName.h"
#include "framework/util/UtilManager.h"
#include "platform/ui/Message.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// LabelText writes these arrows into the text and DrawLabel searches for the same characters to
// colour them, so both have to use these constants.
const QChar kUp(0x25B2);
const QChar kDown(0x25BC);
const QString kCelsius(QChar(0x2103));

// The lowest byte of the reference is red, then green, then blue. 0x0000FF, pure red, becomes (0,
// 255, 255), which stands out on the original colour.
QColor Inverted(std::uint32_t ref) {
    return QColor(255 - int(ref & 0xFF), 255 - int((ref >> 8) & 0xFF), 255 - int((ref >> 16) & 0xFF));
}

QString Temp(float v) {
    return QString::asprintf("%.2f", double(v)) + kCelsius;
}

// Aliased drawing for lines and rectangles; the callers get per-primitive antialiasing back.
struct Aliased {
    explicit Aliased(QPainter& p) : m_p(p) { m_p.setRenderHint(QPainter::Antialiasing, false); }
    // Turns antialiasing on instead of restoring an earlier state, so scopes must not nest: the
    // end of an inner one would switch it on for the rest of the outer one. The drawers therefore
    // call DrawHandles and DrawMinMaxMarkers outside their own scope.
    ~Aliased() { m_p.setRenderHint(QPainter::Antialiasing, true); }
    Aliased(const Aliased&) = delete;
    Aliased& operator=(const Aliased&) = delete;
    QPainter& m_p;
};

// A view without width or height gives the factor 0, so ToPicture lands on the image area's corner
// and not at infinity.
float Div(float num, float den) {
    return den != 0.0f ? num / den : 0.0f;
}

} // namespace

// ---------------------------------------------------------------- mapping

_roi_view_map_ _roi_view_map_::Of(const _scr_option_info_& o, int width, int height) {
    _roi_view_map_ m;
    // Copies just the scale part of the options. The map is a value of its own afterwards, so
    // later changes to the options do not reach a paint or an export that uses it.
    static_cast<_view_scale_&>(m) = o;
    m.m_nWidth = width;
    m.m_nHeight = height;
    return m;
}

// Takes the offset within the view and scales it by picture size over view size. With a 640x480
// view at (100, 50) and a 1280x960 image area at (0, 0), window point (420, 290) is (320, 240) in
// the view and (640, 480) in the picture.
QPointF _roi_view_map_::ToPicture(QPointF window, const QRectF& image) const {
    const QPointF inView = window - QPointF(m_rcView.topLeft());
    return {image.left() + inView.x() * Div(float(image.width()), float(m_rcView.width())),
            image.top() + inView.y() * Div(float(image.height()), float(m_rcView.height()))};
}

namespace {

// Where an image pixel lands in a drawing: on the screen its window point; in an exported picture
// the view's point scaled into the picture's image area, or the pixel itself in a real-size picture
// without the zoom view.
bool ImageSized(const _roi_draw_state_& st) {
    return st.m_bExport && st.m_bRealSize && !st.m_bZoom;
}
QPointF Placed(const _roi_draw_state_& st, QPointF window) {
    return st.m_bExport ? st.m_pMap->ToPicture(window, st.m_rcImage) : window;
}
// For positions known as image pixels only, such as the minimum and maximum. ROI corners go
// through Placement, which uses their stored window points.
QPointF PlacedImage(const _roi_draw_state_& st, QPointF image) {
    if (ImageSized(st))
        return image + st.m_rcImage.topLeft();
    return Placed(st, st.m_pMap->ImageToView(image, st.m_bZoom));
}

// Where a ROI's points land in the drawing: its stored window points (zoomed or not), or its image
// points in a real-size picture without the zoom view.
class Placement {
public:
    // Keeps references to the state, its map and the record, so a Placement may not outlive the
    // drawing call that made it.
    Placement(const _roi_draw_state_& st, const _roi_stats_info_& r) : m_st(st), m_map(*st.m_pMap), m_r(r) {}

    // The three arguments are one point in three coordinate sets, and exactly one of them is used.
    // The screen and zoomed ones are window points already, so they need no ImageToView, just the
    // scaling of an export.
    QPointF Point(_float_point_ screen, _float_point_ zoomed, _int_point_ image) const {
        if (ImageSized(m_st))
            return PlacedImage(m_st, QPointF(image.x, image.y));
        return Placed(m_st, m_st.m_bZoom ? QPointF(zoomed.x, zoomed.y) : QPointF(screen.x, screen.y));
    }
    QPointF P1() const { return Point(m_r.m_ptScreen1, m_r.m_ptZoom1, {m_r.LEFT, m_r.TOP}); }
    // P2 with the last-pixel rule: a ROI reaching the last column or row reaches the shown image's edge.
    QPointF P2() const {
        QPointF p = Point(m_r.m_ptScreen2, m_r.m_ptZoom2, {m_r.RIGHT, m_r.BOTTOM});
        // In a real-size picture the points stay as they are; the edge rule belongs to scaled
        // output, on the screen or in a picture.
        if (!(m_st.m_bExport && m_st.m_bRealSize))
            LastPixel(p, m_r.RIGHT, m_r.BOTTOM);
        return p;
    }
    // The three point arrays run in parallel. The caller keeps i below the clamped point count, as
    // nothing is checked here.
    QPointF Vertex(int i) const {
        const auto at = std::size_t(i);
        return Point(m_r.m_pScreenPoints[at], m_r.m_pZoomPoints[at], m_r.m_pImagePoints[at]);
    }
    // The 3x3 spot's box: from the point of (x - 1, y - 1) to that of (x + 1, y + 1); in a real-size
    // zoomed picture two pixels around the spot's point.
    QRectF SpotBox() const {
        // The spot's single pixel is held in LEFT and TOP; RIGHT and BOTTOM are not read for this
        // kind.
        const int x = m_r.LEFT, y = m_r.TOP;
        if (m_st.m_bExport && m_st.m_bRealSize && m_st.m_bZoom) {
            const QPointF m = PlacedImage(m_st, QPointF(x, y));
            return QRectF(m - QPointF(1, 1), m + QPointF(1, 1));
        }
        const QPointF a = PlacedImage(m_st, QPointF(x - 1, y - 1));
        QPointF b = PlacedImage(m_st, QPointF(x + 1, y + 1));
        if (!ImageSized(m_st))
            LastPixel(b, x + 1, y + 1);
        return QRectF(a, b);
    }
    // Qt draws an aliased one-pixel line right of and below its mathematical line, so the last pixel
    // column (QRect::right) of the view, or of the picture's image area, is where the shown image ends.
    void LastPixel(QPointF& p, int x, int y) const {
        // Columns and rows are judged separately. In a 640 pixel wide image shown in a view at x =
        // 100 with width 640, a point in column 639 moves to 100 + 640 - 1 = 739, while its y
        // stays unless it is in the last row.
        const QRectF edge = m_st.m_bExport ? m_st.m_rcImage : QRectF(m_map.m_rcView);
        if (x == m_map.m_nWidth - 1)
            p.setX(edge.left() + edge.width() - 1);
        if (y == m_map.m_nHeight - 1)
            p.setY(edge.top() + edge.height() - 1);
    }

private:
    const _roi_draw_state_& m_st;
    const _roi_view_map_& m_map;
    const _roi_stats_info_& m_r;
};

// Cuts the fractions toward zero. The corners are inclusive as in QRect: (10.7, 5.2) to (20.9,
// 9.9) gives 10..20 by 5..9, which is 11 wide and 5 high.
QRect Truncated(double l, double t, double r, double b) {
    return QRect(QPoint(int(l), int(t)), QPoint(int(r), int(b)));
}

// A rectangle's or ellipse's label places, corners P1 (top-left) and P2: above it (its own), below
// it, inside it.
std::array<_roi_label_place_, 3> BoxLabelPlaces(QPointF a, QPointF b) {
    // The order is the order of preference, and the last value is the direction away from the
    // shape: -1 up, 1 down, 0 for no vertical move. For a box from y = 100 to 200 the places are
    // 70..90, 210..230 and 140..160. PlaceLabel relies on the 300 pixel overhang on both sides.
    const double ym = (a.y() + b.y()) / 2;
    return {{{Truncated(a.x() - 300, a.y() - 30, b.x() + 300, a.y() - 10), -1},
             {Truncated(a.x() - 300, b.y() + 10, b.x() + 300, b.y() + 30), 1},
             {Truncated(a.x() - 300, ym - 10, b.x() + 300, ym + 10), 0}}};
}

// Places above (its own) and below a point-like ROI centred at (x, y): a spot's or a 3x3 spot's label
// box 15 pixels off its centre, a line's at its middle.
std::array<_roi_label_place_, 2> AboveAndBelow(double x, double y, int near, int far) {
    // near and far are distances from the centre. With y = 100, near 15 and far 35 the places are
    // 65..85 above and 115..135 below.
    return {
        {{Truncated(x - 300, y - far, x + 300, y - near), -1}, {Truncated(x - 300, y + near, x + 300, y + far), 1}}};
}

} // namespace

// ---------------------------------------------------------------- resources and callers

void CVantorROI::CreateStrokeStyle() {
    // Until this has run, Pen gives solid lines even where dashes are asked for.
    m_bDashStyle = true;
}

void CVantorROI::CreateTextFormats() {
    // Used to measure the label boxes and to draw the handle numbers. The label text itself is
    // drawn in the smaller sizes that DrawLabel sets, which is why a box is roomier than its text.
    m_labelFormat = CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 18.0f, 400);
}

// Flat caps end a line at its end point, so a wide pen does not lengthen crosses, ticks or lines.
QPen CVantorROI::Pen(const QColor& color, double width, bool dashed) const {
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    if (dashed && m_bDashStyle) {
        pen.setJoinStyle(Qt::BevelJoin);
        // Qt counts dash lengths in pen widths: 3.0 means 3 pixels for a one-pixel pen and 15 for
        // a five-pixel pen.
        pen.setDashPattern({3.0, 3.0});
    }
    return pen;
}

// The drawn copies belong to the GUI thread, so a call from another thread changes nothing. The
// caller holds the frame lock at least shared, which keeps the records still during the copy.
void CVantorROI::CopyForPaint() {
    if (!platform::ui::IsGuiThread())
        return;
    for (int i = 0; i < kRoiCount; ++i)
        m_drawnROIs[std::size_t(i)].CopyFrom(*Rec(i), true, false);
}

// Paints from the drawn copies in this order: the ROIs in slot order, the selection again on top,
// then the frame around a multiple selection. A null frame means the newest one of the camera.
void CVantorROI::Draw(QPainter& target, bool zoom, const PublishedFrame* frame) {
    if (!m_pCamera || !m_pScrOption)
        return;
    // Painting never waits for the frame lock, which the stream thread holds over a whole frame, and
    // a connect empties and rebuilds the records on its own thread: the ROIs are copied under a
    // try-lock, and a paint that does not get it draws the copies of the last one that did. The alarm
    // look is atomics, read fresh.
    if (FrameLock().try_lock_shared()) {
        CopyForPaint();
        FrameLock().unlock_shared();
    }
    // Runs whether or not the try-lock succeeded, so the alarm look follows the live records even
    // while the geometry comes from an older copy.
    for (int i = 0; i < kRoiCount; ++i) {
        const _roi_stats_info_& live = *AlarmLookRec(i);
        _roi_stats_info_& drawn = m_drawnROIs[std::size_t(i)];
        drawn.m_dwAlarmOnMask = live.m_dwAlarmOnMask.load();
        drawn.m_dwAlarmDrawMask = live.m_dwAlarmDrawMask.load();
        drawn.m_bAlarmNameEmphasis = live.m_bAlarmNameEmphasis.load();
        drawn.m_clrAlarmEmphasis = live.m_clrAlarmEmphasis.load();
        drawn.m_bAlarmFill = live.m_bAlarmFill.load();
        drawn.m_fAlarmFillAlpha = live.m_fAlarmFillAlpha.load();
        drawn.m_nAlarmLineWidth = live.m_nAlarmLineWidth.load();
    }
    // Keeps the newest frame alive until the end of the paint, since frame is a plain pointer. A
    // frame passed in has to be kept alive by the caller.
    std::shared_ptr<const PublishedFrame> held;
    if (!frame) {
        held = m_pCamera->NewestFrame();
        frame = held.get();
    }
    // Taken once, so the ROIs, labels and selection frame of one paint share the same scale. The
    // draw states point at this local and must not be kept beyond the call.
    const _roi_view_map_ map = _roi_view_map_::Of(*m_pScrOption, Width(), Height());
    // Zoomed, a ROI beyond the part of the image shown maps beyond the picture: over the caption bar
    // and the colour-bar column. Nothing of it is drawn outside the picture.
    target.save();
    // Intersected with the clip the painter already has, so a caller's narrower clip stays in
    // force. The restore at the end undoes it.
    if (zoom)
        target.setClipRect(m_pScrOption->m_rcView, Qt::IntersectClip);
    // The shown numbers come from the published frame, not from the record copies. With no frame,
    // or a slot outside the range, the default statistics are returned.
    const auto statsOf = [frame](int slot) {
        _roi_label_stats_ s;
        if (frame && slot >= 0 && slot < kRoiCount) {
            const PublishedFrame::Roi& r = frame->roi[std::size_t(slot)];
            s = {r.min, r.max, r.avg, {r.minX, r.minY}, {r.maxX, r.maxY}};
        }
        return s;
    };
    const auto selected = [this](int slot) {
        return std::find(m_listSelect.begin(), m_listSelect.end(), slot) != m_listSelect.end();
    };
    // Labels avoid those placed earlier in the same paint, so the list has to start empty;
    // leftovers would push labels away from text that is no longer there.
    m_vecPlacedLabels.clear();
    const auto stateOf = [&](int slot, const _roi_stats_info_& r) {
        _roi_draw_state_ st;
        st.m_pPlacedLabels = &m_vecPlacedLabels;
        st.m_bSelected = selected(slot);
        // Three things highlight a ROI: the pointer over it, the pointer over a handle of the ROI
        // being edited, or its selection. The highlight widens strokes, shows handles and switches
        // the label from values to coordinates.
        st.m_bHighlighted = slot == m_nHoverIdx || (m_bHandleHover && slot == m_nEditIdx) || st.m_bSelected;
        st.m_bCreating = m_bAddMode && slot == m_nNewROIIdx;
        st.m_bZoom = zoom;
        // On the screen the draw mask decides the alarm look; DrawROIList uses the on mask
        // instead.
        st.m_bAlarmLook = r.m_dwAlarmDrawMask.load() != 0;
        st.m_bEmphasis = st.m_bAlarmLook && r.m_bAlarmNameEmphasis.load() != 0;
        st.m_pMap = &map;
        st.m_stats = statsOf(slot);
        return st;
    };
    for (int i = 0; i < kRoiCount; ++i) {
        const _roi_stats_info_* r = &m_drawnROIs[std::size_t(i)];
        if (!r->m_bUsed || IsFixedRole(i))
            continue;
        // ROI points are window points, so a transform left on the painter would shift them. The
        // caller's own transform returns with the restore.
        target.resetTransform();
        DrawROI(target, stateOf(i, *r), *r);
    }
    if (!m_bAddMode) {
        // The selection lies on top of the others.
        for (int slot : m_listSelect) {
            // These slots were drawn in the loop above already. The second pass hands over the
            // same record address, by which PlaceLabel finds the earlier label and reuses its box.
            const _roi_stats_info_* r = slot >= 0 && slot < kRoiCount ? &m_drawnROIs[std::size_t(slot)] : nullptr;
            if (!r || !r->m_bUsed)
                continue;
            _roi_draw_state_ st = stateOf(slot, *r);
            st.m_bHighlighted = true;
            st.m_bCreating = false;
            DrawROI(target, st, *r);
        }
    }
    // A single selected ROI is shown by its own highlight; the common frame needs at least two.
    if (m_listSelect.size() >= 2)
        DrawMultiSelect(target, zoom, map);
    target.restore();
}

void CVantorROI::DrawROIList(QPainter& target, bool zoom, const _roi_export_info_& job, const _roi_stats_info_* rois,
                             int count) const {
    if (!rois || count < 1)
        return;
    // An export keeps its own label list, so it neither sees nor disturbs the one of the screen's
    // paint.
    std::vector<_roi_placed_label_> placed;
    for (int i = 0; i < count; ++i) {
        const _roi_stats_info_& r = rois[i];
        // The selected, highlighted and creating flags are not set here, so they keep the defaults
        // of a new state.
        _roi_draw_state_ st;
        st.m_pPlacedLabels = &placed;
        st.m_bZoom = zoom;
        st.m_bExport = true;
        st.m_bRealSize = job.m_bRealSize;
        st.m_rcImage = job.m_rcImage;
        // Held steady: any alarm on at the snapshot; the name-emphasis flag is a screen matter.
        st.m_bAlarmLook = st.m_bEmphasis = r.m_dwAlarmOnMask.load() != 0;
        // The map taken with the snapshot, not the current view: the stored window points fit just
        // that one.
        st.m_pMap = &job.m_map;
        // A picture's numbers belong to its image: the snapshot record's own statistics.
        st.m_stats = {r.m_fMin, r.m_fMax, r.m_fAvg, r.m_ptMin, r.m_ptMax};
        DrawROI(target, st, r);
    }
}

// Stores the map that SnapshotROIList hands out later. Without options the previous map stays.
void CVantorROI::RememberViewMap() {
    if (!m_pScrOption)
        return;
    m_viewMap = _roi_view_map_::Of(*m_pScrOption, Width(), Height());
}

// Copies the used ROIs without a fixed role into a list that readers share as const. The result is
// packed: used slots 0, 3 and 7 become entries 0, 1 and 2, so an index into it is not a slot.
std::shared_ptr<const _roi_list_snapshot_> CVantorROI::SnapshotROIList() const {
    auto snapshot = std::make_shared<_roi_list_snapshot_>();
    std::vector<int> taken;
    for (int i = 0; i < kRoiCount; ++i)
        if (const _roi_stats_info_* r = Rec(i); r && r->m_bUsed && !IsFixedRole(i))
            taken.push_back(i);
    // Built at its final size in one go and filled by CopyFrom: the records contain atomics, which
    // cannot be copied or moved, so push_back would not do. That is also why the slots are
    // gathered first.
    snapshot->m_rois = std::vector<_roi_stats_info_>(taken.size());
    for (std::size_t i = 0; i < taken.size(); ++i)
        snapshot->m_rois[i].CopyFrom(*Rec(taken[i]), true, false);
    snapshot->m_bZoom = ZoomView();
    snapshot->m_map = m_viewMap;
    return snapshot;
}

// LabelText switches on the same type numbers, so a new kind needs a case in both. An unknown type
// draws nothing.
void CVantorROI::DrawROI(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi) const {
    switch (roi.ROI_TYPE) {
    case 0: DrawSpot(target, st, roi); break;
    case 1: DrawLine(target, st, roi); break;
    case 2: DrawRect(target, st, roi); break;
    case 3: DrawEllipse(target, st, roi); break;
    case 4: DrawPolygon(target, st, roi); break;
    case 5: Draw3x3Spot(target, st, roi); break;
    default: break;
    }
}

// ---------------------------------------------------------------- kinds

void CVantorROI::DrawSpot(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi) const {
    const Placement at(st, roi);
    const QPointF c = at.P1();
    QColor color = ColorFromRef(roi.ROI_COLOR);
    // A highlighted spot gets 4 pixels, but the alarm look below overrides that with 5 and its own
    // colour.
    double width = st.m_bHighlighted ? 4.0 : 1.0;
    if (st.m_bAlarmLook) {
        color = ColorFromRef(roi.m_clrAlarmEmphasis.load());
        width = 5.0;
    }
    {
        Aliased aliased(target);
        const auto cross = [&] {
            target.drawLine(QPointF(c.x(), c.y() - 10), QPointF(c.x(), c.y() + 10));
            target.drawLine(QPointF(c.x() - 10, c.y()), QPointF(c.x() + 10, c.y()));
        };
        target.setPen(Pen(color, width, false));
        cross();
        // A thin cross in the inverted colour on top of the wide one keeps the selection visible
        // on the ROI's own colour and under an alarm.
        if (st.m_bSelected) {
            target.setPen(Pen(Inverted(roi.ROI_COLOR), 1.0, false));
            cross();
        }
    }
    // The label starts 15 pixels from the centre because the cross reaches 10.
    DrawLabel(target, st, roi, AboveAndBelow(c.x(), c.y(), 15, 35));
}

void CVantorROI::DrawLine(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi) const {
    const Placement at(st, roi);
    const QPointF a = at.P1(), b = at.P2();
    QColor color = ColorFromRef(roi.ROI_COLOR);
    // Drawn before the alarm colour is chosen, so the handles keep the ROI's own colour. The clamp
    // keeps a point count beyond the arrays from reaching the handle loop.
    if (st.m_bHighlighted || st.m_bCreating)
        DrawHandles(target, st, roi, color, std::clamp(roi.POINT_CNT, 0, kRoiMaxPoints), true);
    double width = st.m_bHighlighted ? 3.0 : 1.0;
    if (st.m_bAlarmLook) {
        color = ColorFromRef(roi.m_clrAlarmEmphasis.load());
        width = 5.0;
    }
    {
        Aliased aliased(target);
        target.setPen(Pen(color, width, st.m_bCreating));
        target.drawLine(a, b);
    }
    const double xm = (a.x() + b.x()) / 2, ym = (a.y() + b.y()) / 2;
    // A line has no arms to keep clear of, so its label may start right at the middle: the places
    // are 30..0 pixels above and 0..30 below.
    DrawLabel(target, st, roi, AboveAndBelow(xm, ym, 0, 30));
    // While a ROI is still being drawn its extremes are not marked.
    if (roi.ROI_SHOW_MINMAX != 0 && !st.m_bCreating)
        DrawMinMaxMarkers(target, st);
}

void CVantorROI::DrawRect(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi) const {
    const Placement at(st, roi);
    const QPointF a = at.P1(), b = at.P2();
    const QColor color = ColorFromRef(roi.ROI_COLOR);
    if (st.m_bHighlighted || st.m_bCreating)
        DrawHandles(target, st, roi, color, 8, false);
    {
        Aliased aliased(target);
        target.setBrush(Qt::NoBrush);
        const QRectF box(a, b);
        // The alarm is laid underneath: first the fill, then the emphasis outline, and last the
        // one-pixel outline in the ROI's own colour, so the rectangle stays recognisable during an
        // alarm.
        if (st.m_bAlarmLook) {
            const QColor emphasis = ColorFromRef(roi.m_clrAlarmEmphasis.load());
            double width = double(roi.m_nAlarmLineWidth.load());
            if (roi.m_bAlarmFill.load()) {
                QColor fill = emphasis;
                // setAlphaF accepts 0 to 1, so a stored value such as 1.4 is drawn as fully
                // opaque.
                fill.setAlphaF(std::clamp(roi.m_fAlarmFillAlpha.load(), 0.0f, 1.0f));
                target.fillRect(box, fill);
                // With the area filled, the outline no longer has to carry the alarm, so the
                // configured width gives way to 3.5 or 1.
                width = st.m_bHighlighted ? 3.5 : 1.0;
            }
            target.setPen(Pen(emphasis, width, st.m_bCreating));
            target.drawRect(box);
        }
        target.setPen(Pen(color, 1.0, st.m_bCreating));
        target.drawRect(box);
    }
    DrawLabel(target, st, roi, BoxLabelPlaces(a, b));
    if (roi.ROI_SHOW_MINMAX != 0 && !st.m_bCreating)
        DrawMinMaxMarkers(target, st);
}

void CVantorROI::DrawEllipse(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi) const {
    const Placement at(st, roi);
    const QPointF a = at.P1(), b = at.P2();
    QColor color = ColorFromRef(roi.ROI_COLOR);
    if (st.m_bHighlighted || st.m_bCreating)
        DrawHandles(target, st, roi, color, 8, false);
    double width = st.m_bHighlighted ? 3.0 : 1.0;
    const QRectF box(a, b);
    {
        Aliased aliased(target);
        target.setBrush(Qt::NoBrush);
        if (st.m_bAlarmLook) {
            // Here the alarm colour replaces the ROI's own for the outline too, where a rectangle
            // keeps a thin line of its own colour on top.
            color = ColorFromRef(roi.m_clrAlarmEmphasis.load());
            if (roi.m_bAlarmFill.load()) {
                QColor fill = color;
                fill.setAlphaF(std::clamp(roi.m_fAlarmFillAlpha.load(), 0.0f, 1.0f));
                // The fill goes without a pen and the outline follows without a brush. Left set,
                // the brush would lay the translucent fill a second time under the outline and
                // darken it.
                target.setPen(Qt::NoPen);
                target.setBrush(fill);
                target.drawEllipse(box);
                target.setBrush(Qt::NoBrush);
            } else {
                width = double(roi.m_nAlarmLineWidth.load());
            }
        }
        target.setPen(Pen(color, width, st.m_bCreating));
        target.drawEllipse(box);
    }
    DrawLabel(target, st, roi, BoxLabelPlaces(a, b));
    if (roi.ROI_SHOW_MINMAX != 0 && !st.m_bCreating)
        DrawMinMaxMarkers(target, st);
}

void CVantorROI::DrawPolygon(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi) const {
    const Placement at(st, roi);
    // The count is clamped to the size of the point arrays, and with no vertex there is nothing to
    // start a path from.
    const int n = std::clamp(roi.POINT_CNT, 0, kRoiMaxPoints);
    if (n < 1)
        return;
    QPainterPath path;
    // With the winding rule, overlapping parts of a polygon that crosses itself in the same
    // direction are filled; the default odd-even rule would leave them as holes.
    path.setFillRule(Qt::WindingFill);
    QPointF first = at.Vertex(0);
    // The bounds of the placed vertices serve the label alone, which is centred on them
    // horizontally.
    double minX = first.x(), maxX = first.x(), minY = first.y(), maxY = first.y();
    path.moveTo(first);
    for (int i = 1; i < n; ++i) {
        const QPointF v = at.Vertex(i);
        path.lineTo(v);
        minX = std::min(minX, v.x());
        maxX = std::max(maxX, v.x());
        minY = std::min(minY, v.y());
        maxY = std::max(maxY, v.y());
    }
    path.closeSubpath();
    QColor color = ColorFromRef(roi.ROI_COLOR);
    // The highlight does not widen a polygon's outline; it shows through the handles. An alarm
    // without fill sets the configured width.
    double width = 1.0;
    {
        Aliased aliased(target);
        if (st.m_bAlarmLook) {
            color = ColorFromRef(roi.m_clrAlarmEmphasis.load());
            if (roi.m_bAlarmFill.load()) {
                QColor fill = color;
                fill.setAlphaF(std::clamp(roi.m_fAlarmFillAlpha.load(), 0.0f, 1.0f));
                target.fillPath(path, fill);
            } else {
                width = double(roi.m_nAlarmLineWidth.load());
            }
        }
        target.strokePath(path, Pen(color, width, st.m_bCreating));
    }
    // Comes after the alarm colour is chosen, so in an alarm these handles take the emphasis
    // colour, unlike those of the other kinds. It also stands outside the aliased scope, as
    // DrawHandles opens its own.
    if (st.m_bHighlighted || st.m_bCreating)
        DrawHandles(target, st, roi, color, n, true);
    const double xm = (minX + maxX) / 2;
    // Its own place is inside, just below the topmost vertex.
    const _roi_label_place_ places[] = {{Truncated(xm - 300, minY + 20, xm + 300, minY + 40), 0},
                                        {Truncated(xm - 300, minY - 30, xm + 300, minY - 10), -1},
                                        {Truncated(xm - 300, maxY + 10, xm + 300, maxY + 30), 1}};
    DrawLabel(target, st, roi, places);
    if (roi.ROI_SHOW_MINMAX != 0 && !st.m_bCreating)
        DrawMinMaxMarkers(target, st);
}

void CVantorROI::Draw3x3Spot(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi) const {
    const Placement at(st, roi);
    const QRectF box = at.SpotBox();
    const double left = box.left(), top = box.top(), right = box.right(), bottom = box.bottom();
    const double xm = (left + right) / 2, ym = (top + bottom) / 2;
    QColor color = ColorFromRef(roi.ROI_COLOR);
    double width = st.m_bHighlighted ? 3.0 : 1.0;
    {
        Aliased aliased(target);
        target.setBrush(Qt::NoBrush);
        // The box is drawn before the alarm colour is chosen, so it stays in the ROI's colour; the
        // ticks around it carry the alarm.
        target.setPen(Pen(color, width, false));
        target.drawRect(box);
        if (st.m_bAlarmLook) {
            color = ColorFromRef(roi.m_clrAlarmEmphasis.load());
            width = 3.0;
        }
        target.setPen(Pen(color, width, false));
        const auto line = [&](double x1, double y1, double x2, double y2) {
            target.drawLine(QPointF(x1, y1), QPointF(x2, y2));
        };
        // Four ticks run 10 pixels outward from the middles of the sides. The eight lines after
        // them run 2 pixels to either side of a tick and leave a gap of 2 pixels to the box.
        line(xm, top, xm, top - 10);
        line(xm, bottom, xm, bottom + 10);
        line(left, ym, left - 10, ym);
        line(right, ym, right + 10, ym);
        line(xm - 2, top - 10, xm - 2, top - 2);
        line(xm + 2, top - 10, xm + 2, top - 2);
        line(xm + 2, bottom + 2, xm + 2, bottom + 10);
        line(xm - 2, bottom + 2, xm - 2, bottom + 10);
        line(left - 10, ym - 2, left - 2, ym - 2);
        line(left - 10, ym + 2, left - 2, ym + 2);
        line(right + 2, ym + 2, right + 10, ym + 2);
        line(right + 2, ym - 2, right + 10, ym - 2);
        // The inverted cross goes through the centre and marks the selection, as on a plain spot.
        if (st.m_bSelected) {
            target.setPen(Pen(Inverted(roi.ROI_COLOR), 1.0, false));
            line(xm, ym - 10, xm, ym + 10);
            line(xm - 10, ym, xm + 10, ym);
        }
    }
    DrawLabel(target, st, roi, AboveAndBelow(xm, ym, 15, 35));
}

void CVantorROI::DrawHandles(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi,
                             const QColor& color, int count, bool numbered) const {
    for (int i = 0; i < std::min(count, kRoiMaxPoints); ++i) {
        // Handles are stored as window rectangles in two versions, and the zoom flag picks one.
        // They are not mapped into an exported picture.
        const _roi_handle_info_& h = roi.m_pHandles[std::size_t(i)];
        const _float_rect_& f = st.m_bZoom ? h.m_rcZoom : h.m_rcScreen;
        const QRectF box(QPointF(f.left, f.top), QPointF(f.right, f.bottom));
        // An active handle is filled, the others are outlines, thicker when the ROI is selected.
        if (h.m_bActive) {
            target.fillRect(box, color);
        } else {
            Aliased aliased(target);
            target.setBrush(Qt::NoBrush);
            target.setPen(Pen(color, st.m_bSelected ? 4.0 : 1.0, false));
            target.drawRect(box);
        }
        // Numbers start at 1 and stand right above the handle: for one from y = 100 to 110 the
        // text area is 70 to 100. It is 20 pixels wider on both sides, so two digits fit a small
        // handle.
        if (numbered) {
            target.setFont(m_labelFormat);
            target.setPen(color);
            target.drawText(QRectF(QPointF(f.left - 20, f.top - 30), QPointF(f.right + 20, f.bottom - 10)),
                            Qt::AlignCenter, QString::number(i + 1));
        }
    }
}

// The selection rectangle is kept in image pixels, so it is mapped here on each paint instead of
// using stored window points.
void CVantorROI::DrawMultiSelect(QPainter& target, bool zoom, const _roi_view_map_& map) const {
    QPointF a = map.ImageToView(QPointF(m_rcSelect.left, m_rcSelect.top), zoom);
    QPointF b = map.ImageToView(QPointF(m_rcSelect.right, m_rcSelect.bottom), zoom);
    // The same last-pixel rule as for single ROIs: in a 640 pixel wide image, a right edge of 639
    // goes to the view's last column.
    if (m_rcSelect.right == map.m_nWidth - 1)
        b.setX(map.m_rcView.right());
    if (m_rcSelect.bottom == map.m_nHeight - 1)
        b.setY(map.m_rcView.bottom());
    Aliased aliased(target);
    target.setBrush(Qt::NoBrush);
    target.setPen(Pen(Qt::white, 1.0, true));
    target.drawRect(QRectF(a, b));
    target.setPen(Pen(Qt::white, 1.0, false));
    const double xm = (a.x() + b.x()) / 2, ym = (a.y() + b.y()) / 2;
    // Nine squares of 10 pixels: the corners and side middles clockwise from the top left, then
    // the centre.
    const QPointF centres[] = {{a.x(), a.y()}, {xm, a.y()},    {b.x(), a.y()}, {b.x(), ym}, {b.x(), b.y()},
                               {xm, b.y()},    {a.x(), b.y()}, {a.x(), ym},    {xm, ym}};
    for (const QPointF& c : centres)
        target.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
}

// ---------------------------------------------------------------- labels and markers

QString CVantorROI::ShownName(const std::string& name) {
    // Names up to 15 characters stay whole. One of 16 keeps its first 10 and gets " ...", 14
    // characters in the end, so a cut name is shorter than the longest uncut one.
    QString text = QString::fromStdString(name);
    // Counted in characters as the user sees them, so a name in any script is cut between them.
    if (fieldlength::CharacterCount(text) <= 15)
        return text;
    return fieldlength::CutToCharacters(text, 10) + QStringLiteral(" ...");
}

// Builds the text from the kind, the state and the statistics: a highlighted ROI shows where it
// is, others show temperatures. An empty text comes back for an unknown type or display mode.
QString CVantorROI::LabelText(const _roi_stats_info_& r, bool highlighted, bool creating, const _roi_label_stats_& s) {
    // Isolated: a name's own direction marks cannot reorder the coordinates and values after it.
    const QString name = shownname::Isolated(ShownName(r.ROI_NAME));
    // One-pass arguments: a name holding "%2" stays as it is.
    const auto n = [](int v) { return QString::number(v); };
    const auto position = [&](int x, int y) { return QStringLiteral("[ %1 ] [%2, %3]").arg(name, n(x), n(y)); };
    const QString up(kUp), down(kDown);
    // With a maximum of 36.5 and a minimum of 20.1 this reads "[ ▲ 36.50℃] [ ▼ 20.10℃]".
    const QString both = QStringLiteral("[ %1 %2] [ %3 %4]").arg(up, Temp(s.m_fMax), down, Temp(s.m_fMin));
    switch (r.ROI_TYPE) {
    // A plain spot shows its average alone, without arrows, so DrawLabel has nothing to colour
    // there.
    case 0: return highlighted ? position(r.LEFT, r.TOP) : QStringLiteral("%1 [%2]").arg(name, Temp(s.m_fAvg));
    case 5: return highlighted ? position(r.LEFT, r.TOP) : name + QLatin1Char(' ') + both;
    case 4:
        // Tested before the highlight, so a polygon in the making shows its latest vertex, even
        // under the pointer.
        if (creating) {
            // The lower bound of 1 keeps the index from going negative: a count of 0 reads vertex
            // 0, a count of 4 reads vertex 3.
            const int last = std::clamp(r.POINT_CNT, 1, kRoiMaxPoints) - 1;
            return position(r.m_pImagePoints[std::size_t(last)].x, r.m_pImagePoints[std::size_t(last)].y);
        }
        if (highlighted)
            return QStringLiteral("[ %1 ] [Count : %2]").arg(name, n(r.POINT_CNT));
        break;
    case 1:
    case 2:
    case 3:
        if (highlighted)
            return QStringLiteral("[ %1 ] [%2, %3] [%4, %5]").arg(name, n(r.LEFT), n(r.TOP), n(r.RIGHT), n(r.BOTTOM));
        break;
    default: return {};
    }
    // ROI_SHOW_MINMAX_TEMP off leaves the temperatures out of modes 1-3.
    const bool temps = r.ROI_SHOW_MINMAX_TEMP != 0;
    // Modes 0 and 1 show both values, 2 the maximum, 3 the minimum. Mode 0 does not look at the
    // temperature switch; with the switch off the others leave the name and a blank.
    switch (r.ROI_SHOW_MINMAX) {
    case 0: return name + QLatin1Char(' ') + both;
    case 1: return name + QLatin1Char(' ') + (temps ? both : QString());
    case 2: return name + QLatin1Char(' ') + (temps ? QStringLiteral("[ %1 %2]").arg(up, Temp(s.m_fMax)) : QString());
    case 3: return name + QLatin1Char(' ') + (temps ? QStringLiteral("[ %1 %2]").arg(down, Temp(s.m_fMin)) : QString());
    default: return {};
    }
}

// Moves a label box back inside the image. On a screen the limits are those of the whole image, so
// the box goes to image pixels, is corrected there and is mapped back; in a picture it is shifted
// directly against the image area.
QRect CVantorROI::KeepLabelBox(const _roi_draw_state_& st, const QRectF& box) const {
    const _roi_view_map_& map = *st.m_pMap;
    if (!st.m_bExport) {
        const QPointF a = map.ViewToImage(box.topLeft(), st.m_bZoom);
        const QPointF b = map.ViewToImage(box.bottomRight(), st.m_bZoom);
        const QPoint ia(int(a.x()), int(a.y())), ib(int(b.x()), int(b.y()));
        const QRect kept = CConfigMan::KeepRectInImage(QRect(ia.x(), ia.y(), ib.x() - ia.x(), ib.y() - ia.y()),
                                                       map.m_nWidth, map.m_nHeight);
        const QPointF ka = map.ImageToView(QPointF(kept.left(), kept.top()), st.m_bZoom);
        // left + width is used and not right(), which is one less in QRect and would shrink the
        // box a little on the way back.
        const QPointF kb = map.ImageToView(QPointF(kept.left() + kept.width(), kept.top() + kept.height()), st.m_bZoom);
        return QRect(int(ka.x()), int(ka.y()), int(kb.x()) - int(ka.x()), int(kb.y()) - int(ka.y()));
    }
    // Windows-style edges: right and bottom are left + width and top + height.
    int l = int(box.left()), t = int(box.top()), r = int(box.left() + box.width()), b = int(box.top() + box.height());
    const int al = int(st.m_rcImage.left()), at = int(st.m_rcImage.top());
    const int ar = int(st.m_rcImage.left() + st.m_rcImage.width()),
              ab = int(st.m_rcImage.top() + st.m_rcImage.height());
    int dx = 0, dy = 0;
    // The corner cases come first because just one branch runs: a box over two edges must move on
    // both axes. In an area from (0, 0) to (640, 480), a box with left -20 and top -5 gets dx = 20
    // and dy = 5; a test for the left edge alone would leave the top outside.
    if (t < at && l < al) {
        dx = al - l;
        dy = at - t;
    } else if (t < at && r > ar) {
        dx = ar - r;
        dy = at - t;
    } else if (b > ab && r > ar) {
        dx = ar - r;
        dy = ab - b;
    } else if (b > ab && l < al) {
        dx = al - l;
        dy = ab - b;
    } else if (l < al) {
        dx = al - l;
    } else if (t < at) {
        dy = at - t;
    } else if (r > ar) {
        dx = ar - r;
    } else if (b > ab) {
        dy = ab - b;
    }
    // Opposite edges move by the same amount, so the size stays as measured.
    l += dx;
    r += dx;
    t += dy;
    b += dy;
    return QRect(l, t, r - l, b - t);
}

// Chooses the label's box among the given places: where this ROI's label already stands, else the
// nearest readable candidate, else its own place with corrections. Each result with places given
// is in the list of placed labels afterwards, if there is one, so later labels can avoid it.
QRect CVantorROI::PlaceLabel(const _roi_draw_state_& st, const _roi_stats_info_& roi, const _d2d_text_info_& text,
                             std::span<const _roi_label_place_> places) const {
    if (places.empty())
        return {};
    std::vector<QRect> boxes;
    // boxes runs parallel to places, since candidates use one index for both. It is not changed
    // after this loop, which keeps the reference to its first entry valid.
    for (const _roi_label_place_& place : places)
        boxes.push_back(KeepLabelBox(st, GetNameLabelRect(text.strText, place.m_rcReference, m_labelFormat)));
    const QRect& own = boxes.front();
    // What of the box the text covers, from the box's top-left: the box itself is roomier.
    const QRect textInBox = [&] {
        // Laid out in a box at the origin, so the measured area can be moved along with a
        // candidate instead of being measured anew.
        _d2d_text_info_ at = text;
        at.rcArea = QRect(QPoint(0, 0), own.size());
        const TextLine line = CUtilManager::LayoutText(at);
        const QFontMetricsF fm(CUtilManager::FontOf(at));
        // The text's top is its baseline less the ascent. toAlignedRect rounds outward, so partly
        // covered pixels count as covered.
        return QRectF(line.baseline.x(), line.baseline.y() - fm.ascent(), line.width, fm.height())
            .toAlignedRect()
            .intersected(at.rcArea);
    }();
    std::vector<_roi_placed_label_>* placed = st.m_pPlacedLabels;
    if (placed) {
        // Drawn again (the selection on top): where it stood, as long as its label is the same size.
        const auto again =
            std::find_if(placed->begin(), placed->end(), [&roi](const auto& l) { return l.m_pROI == &roi; });
        // The size decides whether the old place still fits. If it differs, the old entry is
        // removed, as the new label would otherwise avoid its own former text.
        if (again != placed->end() && again->m_rcBox.size() == own.size())
            return again->m_rcBox;
        if (again != placed->end())
            placed->erase(again);
    }
    const auto placeAt = [&](const QRect& box) {
        if (placed)
            placed->push_back({&roi, box, textInBox.translated(box.topLeft())});
        return box;
    };

    // The picture in the target's points: the image area of an export; on a screen the image as shown.
    const _roi_view_map_& map = *st.m_pMap;
    // QRect corners are inclusive, hence the -1: an image area from 0 with width 640 covers
    // 0..639. Zoomed, the image can reach beyond the view, so just the visible part counts.
    QRect picture;
    if (st.m_bExport) {
        const QRectF& a = st.m_rcImage;
        picture = QRect(QPoint(int(a.left()), int(a.top())),
                        QPoint(int(a.left() + a.width()) - 1, int(a.top() + a.height()) - 1));
    } else {
        const QPointF a = map.ImageToView(QPointF(0, 0), st.m_bZoom);
        const QPointF b = map.ImageToView(QPointF(map.m_nWidth, map.m_nHeight), st.m_bZoom);
        picture = QRect(QPoint(int(a.x()), int(a.y())), QPoint(int(b.x()) - 1, int(b.y()) - 1));
        if (st.m_bZoom)
            picture = picture.intersected(map.m_rcView);
    }
    // Read only on a screen: an export draws on its worker while the GUI thread sets it.
    const QRect title = st.m_bExport ? QRect() : m_rcLabelKeepClear;
    const std::span<const QRect> marks = st.m_bExport ? std::span<const QRect>() : std::span(m_vecLabelKeepOff);
    // A box is readable when it lies wholly in the picture and, on a screen, clear of the caption
    // bar, the title and the marks. Against other labels the text areas are compared, so the empty
    // margins of two boxes may overlap.
    const auto readable = [&](const QRect& box) {
        if (!picture.contains(box))
            return false;
        // The caption bar (icon, title, buttons) lies over the window's top.
        if (!st.m_bExport && box.top() < kCaptionBand)
            return false;
        if (!title.isEmpty() && box.intersects(title))
            return false;
        if (std::any_of(marks.begin(), marks.end(), [&box](const QRect& mark) { return box.intersects(mark); }))
            return false;
        if (placed) {
            const QRect ink = textInBox.translated(box.topLeft());
            for (const _roi_placed_label_& other : *placed)
                if (ink.intersects(other.m_rcText))
                    return false;
        }
        return true;
    };

    // Each place as it is, then moved a quarter or half of the label's width sideways and half or
    // all of its height away from the shape, nearest first: never further from its ROI than that.
    struct Candidate {
        std::size_t place;
        QPoint shift;
    };
    // A place above or below yields 5 x 3 = 15 candidates and one inside yields 5, so a rectangle
    // has 35. With a label of 200x24, one step sideways is 50 pixels and one step up 12.
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < places.size(); ++i)
        for (const int across : {0, 1, -1, 2, -2})
            for (const int away : {0, 1, 2})
                if (away == 0 || places[i].m_nOutward != 0)
                    candidates.push_back(
                        {i, QPoint(across * own.width() / 4, places[i].m_nOutward * away * own.height() / 2)});
    // Sorted by squared distance: a shift of (0, -12) counts 144 and one of (50, 0) counts 2500.
    // Unmoved places come first, and the stable sort keeps equally near ones in the caller's order
    // of preference.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return QPoint::dotProduct(a.shift, a.shift) < QPoint::dotProduct(b.shift, b.shift);
    });
    for (const Candidate& c : candidates) {
        const QRect box = boxes[c.place].translated(c.shift);
        // Moved sideways it still reaches over its ROI, even where the picture's edge had moved it
        // already (a reference box reaches 300 pixels beyond its ROI on either side).
        const QRect& ref = places[c.place].m_rcReference;
        // Taking off the 300 pixels gives back the ROI's own span. For a spot at x = 400 the
        // reference runs from 100 to 700, so the box has to cover x = 400.
        if (box.left() <= ref.right() - 300 && box.right() >= ref.left() + 300 && readable(box))
            return placeAt(box);
    }

    // No readable place: at its own, off the title over the picture (above it where the picture has
    // room, else below) and off the caption bar; over other labels where it must.
    QRect box = own;
    if (!st.m_bExport) {
        if (!title.isEmpty() && box.intersects(title)) {
            // For a title from y = 60 to 79 and a box 24 high, above is 36. If that lies under
            // neither the picture's top nor the caption band it is used; otherwise the box starts
            // at 80.
            const int above = title.top() - box.height();
            box.moveTop(above >= std::max(picture.top(), kCaptionBand) ? above : title.bottom() + 1);
        }
        // A box that ends above the window's top is left where it is; one that reaches into the
        // caption band is moved just below it.
        if (box.top() < kCaptionBand && box.bottom() >= 0)
            box.moveTop(kCaptionBand);
    }
    return placeAt(box);
}

void CVantorROI::DrawLabel(QPainter& target, const _roi_draw_state_& st, const _roi_stats_info_& roi,
                           std::span<const _roi_label_place_> places) const {
    // Leaves before anything is placed, so a ROI with a hidden name takes no room from other
    // labels.
    if (!roi.ROI_SHOW_NAME)
        return;
    _d2d_text_info_ info;
    info.strText = LabelText(roi, st.m_bHighlighted, st.m_bCreating, st.m_stats);
    info.strFontName = QStringLiteral("Arial");
    info.fFontSize = roi.ROI_TYPE == 0 ? 11.0f : 13.0f;
    info.bFill = 1;
    info.clrFill = Qt::white;
    info.bOutline = 1;
    info.clrOutline = ColorFromRef(roi.ROI_COLOR);
    info.fOutlineWidth = 0.5f;
    info.nFontWeight = 800;
    info.nFontStyle = 0;
    info.nFontStretch = 5;
    info.nTextAlign = 2;
    info.nParagraphAlign = 2;
    // Comes after the text and font are set, because PlaceLabel measures with them, and before the
    // band, which fills the chosen box.
    info.rcArea = PlaceLabel(st, roi, info, places);
    const QString& text = info.strText;
    const QRect& box = info.rcArea;
    if (roi.ROI_TYPE != 0) {
        const int mode = roi.ROI_SHOW_MINMAX;
        const auto range = [&](QChar c, const QColor& colour) {
            // A missing arrow adds no effect: highlighted labels show coordinates and have none.
            // The size test keeps the count within the fixed effects array.
            const int at = int(text.indexOf(c));
            if (at < 0 || info.nEffectCount >= int(info.effects.size()))
                return;
            info.effects[std::size_t(info.nEffectCount++)] = {at, 1, QBrush(colour)};
        };
        // The modes match those in LabelText: red marks the maximum's arrow, blue the minimum's.
        if (mode == 0 || mode == 1 || mode == 2)
            range(kUp, QColor::fromRgbF(1, 0, 0, 1));
        if (mode == 0 || mode == 1 || mode == 3)
            range(kDown, QColor::fromRgbF(0, 0, 1, 1));
    }
    // The band has to be filled before the text is drawn over it.
    if (st.m_bEmphasis) {
        const QColor band = ColorFromRef(roi.m_clrAlarmEmphasis.load());
        target.fillRect(box, band);
        // White on a light band (yellow, the usual alarm colour) cannot be read: dark text there.
        if (0.299 * band.red() + 0.587 * band.green() + 0.114 * band.blue() > 150)
            info.clrFill = Qt::black;
    }
    CUtilManager::D2DDrawText(target, info);
}

void CVantorROI::DrawMinMaxMarkers(QPainter& target, const _roi_draw_state_& st) const {
    // The extremes are image pixels, so they are mapped here and land right in a zoomed view as
    // well as in an exported picture.
    const auto place = [&](_int_point_ p) { return PlacedImage(st, QPointF(p.x, p.y)); };
    const QPointF lo = place(st.m_stats.m_ptMin), hi = place(st.m_stats.m_ptMax);
    Aliased aliased(target);
    // A filled dot of radius 2 under a thin cross of 7 pixels each way. It leaves the painter
    // without a brush, which the rings below depend on to stay hollow.
    const auto marker = [&](QPointF c, const QColor& colour) {
        target.setPen(Qt::NoPen);
        target.setBrush(colour);
        target.drawEllipse(c, 2.0, 2.0);
        target.setBrush(Qt::NoBrush);
        target.setPen(Pen(colour, 1.0, false));
        target.drawLine(QPointF(c.x(), c.y() - 7), QPointF(c.x(), c.y() + 7));
        target.drawLine(QPointF(c.x() - 7, c.y()), QPointF(c.x() + 7, c.y()));
    };
    marker(lo, QColor::fromRgbF(0, 0, 1, 1));
    // The maximum is drawn second and covers the minimum where both fall on the same point, as in
    // a ROI of uniform temperature.
    marker(hi, QColor::fromRgbF(1, 0, 0, 1));
    // The black rings come after both markers, so neither cross runs over them and the dots stay
    // visible on red or blue parts of the image.
    target.setPen(Pen(Qt::black, 1.0, false));
    target.drawEllipse(lo, 2.0, 2.0);
    target.drawEllipse(hi, 2.0, 2.0);
}
