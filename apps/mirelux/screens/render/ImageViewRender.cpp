/*
 * Draws a camera picture with its overlays (alarm frame, minimum and maximum markers, cursor
 * temperature, zoom navigator) and turns mouse drags on the navigator into a new magnified
 * section. The navigator and zoom rectangles exist twice, in this object and in the screen's
 * option record; InitNavigator and the drags write them to both, then call CalcScale so that the
 * record's scale follows. Mouse handling relies on order: an idle OnMouseMove sets the hover
 * flags, OnLButtonDown turns them into one drag mode, later moves apply it and EndDrag clears it.
 * The overlays take temperatures and extreme points from CurrentFrame, or from supplied statistics
 * when exporting.
 */
#include "screens/render/ImageViewRender.h"

#include "analysis/roi/VantorROI.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// `r` moved as little as it takes to lie within `bounds` (its top-left corner inside when larger).
QRectF KeptWithin(QRectF r, const QRectF& bounds) {
    // Left and top are tested last, so they win when `r` is the larger: 96 wide in bounds from 0
    // to 80, it first moves to -16..80 and then to 0..96.
    if (r.right() > bounds.right())
        r.moveRight(bounds.right());
    if (r.bottom() > bounds.bottom())
        r.moveBottom(bounds.bottom());
    if (r.left() < bounds.left())
        r.moveLeft(bounds.left());
    if (r.top() < bounds.top())
        r.moveTop(bounds.top());
    return r;
}

// Red sits in the lowest byte, so 0x0000FF is pure red. The top byte is ignored; transparency
// comes only from `alpha`.
QColor ColorOf(std::uint32_t ref, float alpha = 1.0f) {
    return QColor::fromRgbF(float(ref & 0xFF) / 255.0f, float((ref >> 8) & 0xFF) / 255.0f,
                            float((ref >> 16) & 0xFF) / 255.0f, alpha);
}

// Truncation toward zero that stays defined for a point far outside any image.
int Trunc(double v) {
    // NaN and infinity become -1, which the range test in DrawCursorTemp rejects as outside the
    // image.
    if (!std::isfinite(v))
        return -1;
    // Converting a double beyond the range of int is undefined, so the value is clamped before the
    // cast.
    return int(std::clamp(v, -1.0e9, 1.0e9));
}

// Integer rectangle of a label, as its layout takes it.
QRect Truncated(const QRectF& r) {
    // Both edges are truncated and the size is their difference, so the far edge stays where it
    // belongs: left 10.6 and width 32.5 give 10 to 43, which is 33 wide and not 32.
    const int l = int(r.left()), t = int(r.top()), rr = int(r.left() + r.width()), b = int(r.top() + r.height());
    return QRect(l, t, rr - l, b - t);
}

// Draws `source` of a frame into `target` at `opacity`. The pipeline leaves the fourth byte of its
// pixels 0, which an opaque RGB32 copy ignores but a translucent one takes for the pixel's alpha and
// so draws nothing; a translucent picture is scaled first and its pixels made opaque.
void DrawFrame(QPainter& p, const QRectF& target, const QImage& frame, const QRectF& source, qreal opacity) {
    p.save();
    p.setOpacity(opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (opacity >= 1.0) {
        p.drawImage(target, frame, source);
    } else {
        // Only the part shown is copied (none for a whole frame: the image is shared), then scaled
        // down to the target, so the opaque pass runs over the target's pixels only.
        const QRect size = target.toAlignedRect();
        // toAlignedRect rounds outward, so a fractional section keeps its edge pixels: 10.4 to
        // 20.6 copies columns 10 to 20.
        const QRect part = source.toAlignedRect();
        QImage scaled = (part == frame.rect() ? frame : frame.copy(part))
                            .scaled(size.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
        // scanLine on a non-const image detaches it, so even when scaling and conversion left the
        // pixels shared with `frame`, the frame itself is not written.
        for (int y = 0; y < scaled.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(scaled.scanLine(y));
            for (int x = 0; x < scaled.width(); ++x)
                line[x] |= 0xFF000000u;
        }
        p.drawImage(target, scaled);
    }
    p.restore();
}

} // namespace

CImageViewRender::CImageViewRender() : m_tick(TickCount) {
    // The interval starts here, so DrawCursorTemp takes its first reading only once more than 100
    // ticks have passed.
    m_dwTick = m_tick();
    // Base style of the cursor readout. DrawCursorTemp sets size, colours, outline and horizontal
    // alignment again on each draw, while font name, weight, style, stretch and paragraph
    // alignment stay as set here.
    m_textInfo.strText.clear();
    m_textInfo.strFontName = QStringLiteral("Arial");
    m_textInfo.fFontSize = 10.0f;
    m_textInfo.bFill = 1;
    m_textInfo.clrFill = QColor::fromRgbF(1, 1, 1, 1);
    m_textInfo.bOutline = 1;
    m_textInfo.clrOutline = QColor::fromRgbF(0, 0, 0, 1);
    m_textInfo.fOutlineWidth = 0.5f;
    m_textInfo.nFontWeight = 800;
    m_textInfo.nFontStyle = 0;
    m_textInfo.nFontStretch = 5;
    m_textInfo.nTextAlign = 2;
    m_textInfo.nParagraphAlign = 2;
    m_textInfo.nEffectCount = 0;
}

CImageViewRender::~CImageViewRender() {
    // Gives back a mouse grab still held if the renderer is destroyed in the middle of a drag.
    ReleaseCapture();
}

// An empty source falls back to TickCount. The stored tick is read again because a difference
// between values of two clocks would mean nothing.
void CImageViewRender::SetTickSource(TickSource tick) {
    m_tick = tick ? std::move(tick) : TickSource(TickCount);
    m_dwTick = m_tick();
}

// A config set on the renderer takes precedence over the global one. Callers must expect null and
// then leave the option record alone.
_scr_option_info_* CImageViewRender::Option(int screenIdx) const {
    return (m_pConfig ? *m_pConfig : CConfigMan::GetInstance()).GetOption(screenIdx);
}

// A frame set on the renderer takes precedence over the camera's. Otherwise the newest frame is
// kept in m_heldFrame, so the returned pointer lasts only until a later call replaces it. Two
// calls may return different frames, so a method should read one result throughout.
const PublishedFrame* CImageViewRender::CurrentFrame(const CCameraDataInfo* camera) {
    if (m_pFrame)
        return m_pFrame;
    m_heldFrame = camera ? camera->NewestFrame() : nullptr;
    return m_heldFrame.get();
}

bool CImageViewRender::PlaysRecording() const {
    return m_pCamera && m_pCamera->IsRecording();
}

// Area available to the overlays: the whole widget from (0, 0), or the option's view rectangle
// when there is no window. With neither it is empty.
QRect CImageViewRender::OwnerClientRect(int screenIdx) const {
    QRect c;
    if (m_hWnd) {
        c = QRect(0, 0, m_hWnd->width(), m_hWnd->height());
    } else if (const _scr_option_info_* o = Option(screenIdx)) {
        c = o->m_rcView;
    }
    // While a recording is played the lowest kPlayerStrip rows are left out, so boxes fitted into
    // this rectangle stay off them.
    if (PlaysRecording())
        c.setHeight(c.height() - kPlayerStrip);
    return c;
}

void CImageViewRender::InitNavigator(int screenIdx, const QRect& navi) {
    m_rcNavi = navi;
    // Centred on the midpoint of the exclusive edges.
    const int cx = (navi.x() + navi.x() + navi.width()) / 2;
    const int cy = (navi.y() + navi.y() + navi.height()) / 2;
    // A navigator at (10, 20) sized 160 by 120 has its centre at (90, 80), so the zoom rectangle
    // starts at (65, 60) and ends at (115, 100), exclusive.
    m_rcZoom = QRect(cx - 25, cy - 20, 50, 40);
    // The record gets its rectangles and the zoom origin, which is relative to the navigator's
    // corner, before CalcScale derives the scale from them.
    if (_scr_option_info_* o = Option(screenIdx)) {
        o->m_rcNavi = m_rcNavi;
        o->m_rcZoom = m_rcZoom;
        o->m_ptZoomOrigin = m_rcZoom.topLeft() - m_rcNavi.topLeft();
        o->CalcScale();
    }
}

// ---------------------------------------------------------------- drawing

void CImageViewRender::DrawImage(const QRect& view, int screenIdx, QPainter& target, const QImage& frame, float opacity,
                                 QRect& frameRect) {
    const _scr_option_info_* o = Option(screenIdx);
    if (!o)
        return;
    // Zoomed, only the section selected in the navigator is stretched over the view; otherwise the
    // whole frame is. A null frame skips just the picture, and an alarm is still drawn.
    if (!frame.isNull())
        DrawFrame(target, QRectF(view), frame, o->m_bZoomImage.load() ? o->ZoomSourceRect() : QRectF(frame.rect()),
                  opacity);
    if (!m_pROI)
        return;
    // The alarm belongs to the ROI that covers the frame, and is drawn after the picture so that
    // it lies on top.
    if (const auto alarm = m_pROI->GetAlarmDisplay(m_pROI->GetFrameROIIdx()))
        DrawAlarmFrame(target, frameRect, alarm->m_clrEmphasis, alarm->m_bFill != 0, alarm->m_fFillAlpha,
                       alarm->m_nLineWidth);
}

// Marks an alarm either as a translucent fill or as an outline. `frameRect` is the caller's
// rectangle: the fill leaves it alone, the outline shrinks it and it stays shrunk after the call.
void CImageViewRender::DrawAlarmFrame(QPainter& target, QRect& frameRect, std::uint32_t color, bool fill,
                                      float fillAlpha, int lineWidth) {
    target.save();
    if (fill) {
        target.fillRect(QRectF(frameRect), ColorOf(color, std::clamp(fillAlpha, 0.0f, 1.0f)));
    } else {
        // A pen is centred on its path, so the rectangle moves in by half the line width to keep
        // the stroke inside: a width of 6 moves each edge by 3.
        const int half = lineWidth / 2;
        frameRect.adjust(half, half, -half, -half);
        target.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(ColorOf(color), lineWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        target.setPen(pen);
        target.setBrush(Qt::NoBrush);
        target.drawRect(QRectF(frameRect));
    }
    target.restore();
}

// Arrowhead with its point at `tip` and its body below, 14 wide and 15 high, with a notch in the
// base. Unrotated it therefore suits a label below the point; other label positions turn it about
// the tip.
QPainterPath CImageViewRender::BuildMarkerPath(QPointF tip) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(tip);
    path.lineTo(tip.x() - 7, tip.y() + 15);
    path.lineTo(tip.x(), tip.y() + 10);
    path.lineTo(tip.x() + 7, tip.y() + 15);
    path.closeSubpath();
    return path;
}

// Chooses where a 96 by 32 label goes and how far the arrow turns clockwise so that its body
// points at the label: 0 is below, 90 left, 180 above, 270 right, and the odd multiples of 45 are
// the corners.
CImageViewRender::MarkerLabel CImageViewRender::PlaceMarkerLabel(QPointF point, bool isMax, const QRectF& bounds,
                                                                 bool player) {
    const double W = int(bounds.left() + bounds.width());
    const double H = int(bounds.top() + bounds.height()) - (player ? kPlayerStrip : 0);
    const double x = point.x(), y = point.y();
    const auto rect = [](double l, double t, double r, double b) { return QRectF(QPointF(l, t), QPointF(r, b)); };
    // Corners are tested before sides, since a point in a corner also meets a side test and a
    // label placed beside it could run over the other edge. With W 640, the point (620, 10) gets a
    // label from (524, 12) to (620, 44) and angle 45.
    if (x + 40 >= W && y - 40 <= 0)
        return {rect(x - 96, y + 2, x, y + 34), 45};
    if (x + 40 >= W && y + 40 >= H)
        return {rect(x - 96, y - 34, x, y - 2), 135};
    if (x - 40 <= 0 && y + 40 >= H)
        return {rect(x, y - 34, x + 96, y - 2), 225};
    if (x - 40 <= 0 && y - 40 <= 0)
        return {rect(x, y + 2, x + 96, y + 34), 315};
    if (x - 40 < 0)
        return {rect(x + 20, y - 16, x + 116, y + 16), 270};
    if (x + 40 > W)
        return {rect(x - 116, y - 16, x - 20, y + 16), 90};
    // Away from the sides the maximum's label goes below its point and the minimum's above, which
    // keeps the two apart when the points lie close together. Each switches to the other side when
    // its own lacks 40 pixels.
    if (isMax)
        return y + 40 > H ? MarkerLabel{rect(x - 48, y - 44, x + 48, y - 12), 180}
                          : MarkerLabel{rect(x - 48, y + 12, x + 48, y + 44), 0};
    return y - 40 < 0 ? MarkerLabel{rect(x - 48, y + 12, x + 48, y + 44), 0}
                      : MarkerLabel{rect(x - 48, y - 44, x + 48, y - 12), 180};
}

CImageViewRender::MarkerLabel CImageViewRender::ClearOfCaption(MarkerLabel label, QPointF point, int captionBottom) {
    if (label.rect.top() >= captionBottom)
        return label;
    // A label above its point goes below it, as at the picture's top edge; one beside or below its
    // point moves down only as far as the bar's bottom.
    if (label.angle == 180.0f)
        label = {QRectF(QPointF(point.x() - 48, point.y() + 12), QPointF(point.x() + 48, point.y() + 44)), 0};
    // Flipping alone may not be enough: with the bar ending at 30 and the point at y 10, the
    // flipped label starts at 22 and is lowered to 30. The angle is not changed by this.
    if (label.rect.top() < captionBottom)
        label.rect.moveTop(captionBottom);
    return label;
}

// On screen the values come from the current frame's ROI, in an export from `stats`, which must
// then be given. Both paths bring the points into the target's coordinates before labels are
// placed, because the placement compares them with the target's edges.
void CImageViewRender::DrawMinMaxMarkers(int screenIdx, QPainter& target, bool exportMode, int offsetY, bool imageSized,
                                         const _export_minmax_info_* stats, const QRectF* bounds) {
    const _scr_option_info_* o = Option(screenIdx);
    if (!o || (exportMode && !stats))
        return;
    const bool zoom = o->m_bZoomImage.load() != 0;

    // On screen these zeros remain when no frame or ROI in use is found; the markers then stand at
    // image point (0, 0).
    float minTemp = 0, maxTemp = 0;
    QPointF minPt(0, 0), maxPt(0, 0);
    if (!exportMode) {
        // While zoomed the zoom ROI is read instead of the frame ROI, so the extremes are those of
        // the magnified section. The index is checked before it is used on the frame's ROI array.
        const int roi = m_pROI ? (zoom ? m_pROI->GetZoomROIIdx() : m_pROI->GetFrameROIIdx()) : -1;
        const PublishedFrame* data = CurrentFrame(m_pCamera);
        if (data && roi >= 0 && roi < kRoiCount && data->roi[std::size_t(roi)].inUse) {
            const PublishedFrame::Roi& r = data->roi[std::size_t(roi)];
            minTemp = r.min;
            maxTemp = r.max;
            minPt = QPointF(r.minX, r.minY);
            maxPt = QPointF(r.maxX, r.maxY);
        }
        minPt = o->ImageToView(minPt, zoom);
        maxPt = o->ImageToView(maxPt, zoom);
    } else {
        minTemp = stats->m_fMinTemp;
        maxTemp = stats->m_fMaxTemp;
        minPt = QPointF(stats->m_fMinX, stats->m_fMinY);
        maxPt = QPointF(stats->m_fMaxX, stats->m_fMaxY);
        // An unzoomed picture in image size needs no mapping, as the image coordinates are already
        // its pixels.
        if (zoom || !imageSized) {
            // A picture of the view: points relative to the view's place in the window, and in an
            // image-sized picture scaled from the view's size to the image's.
            const QRect& v = o->m_rcView;
            const auto scale = [imageSized](int image, int view) {
                if (!imageSized)
                    return 1.0;
                // For an image 640 wide in a view 320 wide the factor is 2, so a point 100 from
                // the view's left lands at 200. An empty view gives 0 instead of a division by
                // zero.
                return view > 0 ? double(image) / view : 0.0;
            };
            const double fx = scale(o->m_nImageWidth, v.width()), fy = scale(o->m_nImageHeight, v.height());
            const auto toPicture = [&](QPointF image) {
                const QPointF w = o->ImageToView(image, zoom) - QPointF(v.topLeft());
                return QPointF(w.x() * fx, w.y() * fy);
            };
            minPt = toPicture(minPt);
            maxPt = toPicture(maxPt);
        }
        // Moves the points down with a picture that is not drawn at the top of the exported image.
        minPt.ry() += offsetY;
        maxPt.ry() += offsetY;
    }

    const QRectF labelBounds = exportMode && bounds ? *bounds : QRectF(OwnerClientRect(screenIdx));
    const bool player = PlaysRecording();
    MarkerLabel minLabel = PlaceMarkerLabel(minPt, false, labelBounds, player);
    MarkerLabel maxLabel = PlaceMarkerLabel(maxPt, true, labelBounds, player);
    // The caption band is kept clear on screen only; an export uses the labels as placed.
    if (!exportMode) {
        const int captionBottom = OwnerClientRect(screenIdx).top() + kCaptionBand;
        minLabel = ClearOfCaption(minLabel, minPt, captionBottom);
        maxLabel = ClearOfCaption(maxLabel, maxPt, captionBottom);
    }
    // On screen the panels cover what lies beside the picture: a label near its edge is moved in whole.
    if (!exportMode && !o->m_rcView.isEmpty()) {
        // The part of the view within the client area. Only the label moves into it; the arrow
        // keeps its tip and angle.
        const QRectF picture = labelBounds.intersected(QRectF(o->m_rcView));
        for (MarkerLabel* label : {&minLabel, &maxLabel})
            label->rect = KeptWithin(label->rect, picture);
    }

    const auto drawMarker = [&target](QPointF tip, float angle, const QColor& fill) {
        const QPainterPath path = BuildMarkerPath(tip);
        target.save();
        target.setRenderHint(QPainter::Antialiasing, true);
        // Painter rotation is about the origin, so the tip is brought there, the arrow turned, and
        // the tip moved back.
        target.translate(tip);
        target.rotate(angle);
        target.translate(-tip);
        target.fillPath(path, fill);
        target.strokePath(path, QPen(QColor::fromRgbF(0, 0, 0, 1), 2));
        target.restore();
    };
    // Blue marks the minimum and red the maximum. The maximum is drawn second, so it stays visible
    // when both fall on the same point.
    drawMarker(minPt, minLabel.angle, QColor::fromRgbF(0, 0, 1, 1));
    drawMarker(maxPt, maxLabel.angle, QColor::fromRgbF(1, 0, 0, 1));

    _d2d_text_info_ text;
    text.strFontName = QStringLiteral("Arial");
    text.fFontSize = 15.0f;
    text.nFontWeight = 800;
    text.nFontStyle = 0;
    text.nFontStretch = 5;
    text.nTextAlign = 2;
    text.nParagraphAlign = 2;
    text.bFill = 1;
    text.clrFill = QColor::fromRgbF(1, 1, 1, 1);
    text.bOutline = 1;
    text.clrOutline = QColor::fromRgbF(0, 0, 0, 1);
    text.fOutlineWidth = 0.5f;
    text.strText = QString::asprintf("[ %.2f\u00B0C ]", double(minTemp));
    text.rcArea = Truncated(minLabel.rect);
    CUtilManager::D2DDrawText(target, text);
    text.strText = QString::asprintf("[ %.2f\u00B0C ]", double(maxTemp));
    text.rcArea = Truncated(maxLabel.rect);
    CUtilManager::D2DDrawText(target, text);
}

namespace {

// The readout box fitted into the client, as if nothing lay over the picture.
QRect FitIntoClient(QPoint cursor, const QRect& client) {
    constexpr int kW = 80, kH = 40;
    // The box is centred under the cursor and starts 20 below it, so the pointer does not cover
    // the text.
    QRect box(cursor.x() - 40, cursor.y() + 20, kW, kH);
    // Right and bottom edges exclusive, as the client rectangle's size gives them.
    const int clientRight = client.x() + client.width(), clientBottom = client.y() + client.height();
    // Right and bottom are corrected last, so a client smaller than the box keeps those edges,
    // unlike KeptWithin. With a client 640 wide and the cursor at x 630, the box starts at 590 and
    // moves to 560.
    if (box.intersects(client)) {
        if (client.contains(box))
            return box;
        if (box.left() < client.left())
            box.moveLeft(client.left());
        if (box.top() < client.top())
            box.moveTop(client.top());
        if (box.x() + kW > clientRight)
            box.moveLeft(clientRight - kW);
        if (box.y() + kH > clientBottom)
            box.moveTop(clientBottom - kH);
        return box;
    }
    // No overlap at all: shift inward by what lies outside.
    if (box.left() < client.left())
        box.translate(client.left() - box.left(), 0);
    // In a 640 by 480 client the cursor (630, 470) puts the box at (590, 490), below the client;
    // it shifts left by 30 here and up by 50 further down, to (560, 440).
    if (box.x() + kW > clientRight)
        box.translate(clientRight - (box.x() + kW), 0);
    if (box.top() < client.top())
        box.translate(0, client.top() - box.top());
    if (box.y() + kH > clientBottom)
        box.translate(0, clientBottom - (box.y() + kH));
    return box;
}

} // namespace

QRect CImageViewRender::FitReadoutBox(QPoint cursor, const QRect& client, const QRect& keepClear) {
    QRect box = FitIntoClient(cursor, client);
    // QRect's bottom is inclusive, so a box moved above the title ends one row before it: with the
    // title's top at 100 and the client's at 0, the 40 rows from 60 to 99 are used.
    if (keepClear.isEmpty() || !box.intersects(keepClear))
        return box;
    // Above the title while the picture has room there, else below it.
    if (keepClear.top() - box.height() >= client.top())
        box.moveBottom(keepClear.top() - 1);
    else if (keepClear.bottom() + 1 + box.height() <= client.y() + client.height())
        box.moveTop(keepClear.bottom() + 1);
    // With room neither above nor below, the box keeps its place over the title.
    return box;
}

// Shows the temperature and image position under the cursor. The position follows each draw, while
// the temperature is read at intervals, which keeps its digits legible as frames change.
void CImageViewRender::DrawCursorTemp(int screenIdx, QPainter& target, QPointF cursor, const QRect& keepClear) {
    const _scr_option_info_* o = Option(screenIdx);
    if (!o)
        return;
    const bool zoom = o->m_bZoomImage.load() != 0;
    const QPointF image = o->ViewToImage(cursor, zoom);
    const int ix = Trunc(image.x());
    const int iy = Trunc(image.y());

    const PublishedFrame* data = CurrentFrame(m_pCamera);
    if (!data || data->temp.empty())
        return;

    const std::uint32_t now = m_tick();
    // Unsigned subtraction survives a wrap of the counter: from 0xFFFFFFF0 to 0x60 it gives 112,
    // which is due. The tick is stored even when the cursor is beside the image, and the last
    // temperature then stays.
    if (std::uint32_t(now - m_dwTick) > 100u) {
        m_dwTick = now;
        const int w = o->m_nImageWidth, h = o->m_nImageHeight;
        // A point beside the image would otherwise read a pixel of the neighbouring row.
        if (ix >= 0 && ix < w && iy >= 0 && iy < h) {
            // Temperatures lie row by row: in an image 640 wide, the point (3, 2) is entry 1283.
            // The size test covers a frame that holds fewer values than the option's dimensions
            // suggest.
            const std::size_t at = std::size_t(iy) * std::size_t(w) + std::size_t(ix);
            if (at < data->temp.size())
                m_fTemp = data->temp[at];
        }
    }

    // Inside the picture: the panels shown around it would cover the readout.
    QRect picture = OwnerClientRect(screenIdx);
    if (!o->m_rcView.isEmpty())
        picture = picture.intersected(o->m_rcView);
    const QRect box = FitReadoutBox(QPoint(Trunc(cursor.x()), Trunc(cursor.y())), picture, keepClear);
    m_textInfo.fFontSize = 13.0f;
    m_textInfo.nTextAlign = 2;
    m_textInfo.bFill = 1;
    m_textInfo.clrFill = QColor::fromRgbF(1, 1, 1, 1);
    m_textInfo.bOutline = 1;
    m_textInfo.clrOutline = QColor::fromRgbF(0, 0, 0, 1);
    m_textInfo.fOutlineWidth = 0.7f;
    m_textInfo.rcArea = box;
    m_textInfo.strText = QString::asprintf("[ %.2f ]\r\n[%d, %d]", double(m_fTemp), ix, iy);

    // The text drawing lays out one line: each line gets its half of the box.
    _d2d_text_info_ line = m_textInfo;
    const QStringList lines = m_textInfo.strText.split(QStringLiteral("\r\n"));
    // The 40-pixel box holds two lines, so each gets 20.
    const int lineHeight = box.height() / int(lines.size());
    for (int i = 0; i < int(lines.size()); ++i) {
        line.strText = lines[i];
        line.rcArea = QRect(box.left(), box.top() + i * lineHeight, box.width(), lineHeight);
        CUtilManager::D2DDrawText(target, line);
    }
}

void CImageViewRender::DrawZoomNavigator(int screenIdx, CCameraDataInfo* camera, QPainter& target,
                                         const QImage& frame) {
    const _scr_option_info_* o = Option(screenIdx);
    if (!o)
        return;
    const bool active = IsNavigatorActive();
    // The navigator shows the whole frame even while zoomed, and fades to 0.2 when the mouse is
    // not using it so that the picture beneath stays visible.
    if (!frame.isNull())
        DrawFrame(target, QRectF(m_rcNavi), frame, QRectF(frame.rect()), active ? 1.0 : 0.2);

    target.save();
    target.setRenderHint(QPainter::Antialiasing, false);
    target.setBrush(Qt::NoBrush);
    const float alpha = active ? 1.0f : 0.5f;
    target.setPen(QPen(QColor::fromRgbF(0, 0, 0, alpha), 1));
    target.drawRect(QRectF(m_rcNavi));
    target.setPen(QPen(QColor::fromRgbF(1, 0, 0, alpha), 1));
    target.drawRect(QRectF(m_rcZoom));
    target.restore();

    if (!o->m_bShowMinMax.load())
        return;
    const PublishedFrame* data = CurrentFrame(camera);
    // The frame ROI is wanted here even while zoomed, since the navigator pictures the whole
    // frame.
    const int frameROI = m_pROI ? m_pROI->GetFrameROIIdx() : (m_pCamera ? m_pCamera->GetFrameROIIdx() : -1);
    if (!data || frameROI < 0 || frameROI >= kRoiCount || !data->roi[std::size_t(frameROI)].inUse)
        return;
    const PublishedFrame::Roi& r = data->roi[std::size_t(frameROI)];
    // The rectangle merely carries two points: topLeft is drawn as the minimum and bottomRight as
    // the maximum. Normalising it would mix up the dots whenever the minimum lies right of or
    // below the maximum.
    const QRectF dots = o->ImageToNavigatorRect(QPointF(r.minX, r.minY), QPointF(r.maxX, r.maxY));
    target.save();
    target.setRenderHint(QPainter::Antialiasing, true);
    target.setPen(Qt::NoPen);
    target.setBrush(QColor::fromRgbF(0, 0, 1, 1));
    target.drawEllipse(dots.topLeft(), 2.0, 2.0);
    target.setBrush(QColor::fromRgbF(1, 0, 0, 1));
    target.drawEllipse(dots.bottomRight(), 2.0, 2.0);
    target.restore();
}

// ---------------------------------------------------------------- mouse

bool CImageViewRender::IsNavigatorActive() const {
    // The drag flags count as well as the hover flags, so the navigator stays opaque when the
    // pointer leaves it during a drag.
    return m_bInNavi || m_bNaviDrag || m_bInZoom || m_bZoomMove || m_bOnBorder || m_bZoomResize;
}

// The grab keeps mouse moves coming when a drag leaves the widget. It is skipped when already
// held, so ResizeZoomRect can call this on each move.
void CImageViewRender::Capture() {
    if (m_hWnd && m_hWnd->isVisible() && QWidget::mouseGrabber() != m_hWnd)
        m_hWnd->grabMouse();
}

void CImageViewRender::ReleaseCapture() {
    // Only this widget's own grab is released, never one that another widget has taken.
    if (m_hWnd && QWidget::mouseGrabber() == m_hWnd)
        m_hWnd->releaseMouse();
}

// Ends whichever drag is running. The hover flags stay as they were until the next idle
// OnMouseMove tests the pointer again.
void CImageViewRender::EndDrag() {
    ReleaseCapture();
    m_bNaviDrag = 0;
    m_bZoomMove = 0;
    m_bZoomResize = 0;
}

// The target of a press is taken from the hover flags of the last idle OnMouseMove, not tested
// anew from `point`. Without such a move no flag is set and the press does nothing.
void CImageViewRender::OnLButtonDown(bool overPanels, QPoint point) {
    if (overPanels || (!m_bInNavi && !m_bInZoom && !m_bOnBorder) || IsDragging())
        return;
    if (m_bInNavi && !m_bInZoom && !m_bOnBorder) {
        m_bNaviDrag = 1;
        m_bZoomMove = 0;
        m_bZoomResize = 0;
        // Remembering where the navigator was gripped stops it from jumping to the cursor: gripped
        // 30 from its left edge and dragged to x 500, it is asked to start at 470.
        m_ptNaviOffset = point - m_rcNavi.topLeft();
    } else if (m_bInZoom) {
        m_bZoomMove = 1;
        m_bNaviDrag = 0;
        m_bZoomResize = 0;
        m_ptZoomOffset = point - m_rcZoom.topLeft();
    } else {
        // Which edge is pulled is not stored here; ResizeZoomRect reads it from the cursor zone
        // that the hit test left in the option record.
        m_bZoomResize = 1;
        m_bNaviDrag = 0;
        m_bZoomMove = 0;
    }
    Capture();
}

// Returns true only when a drag was applied; updating the hover state gives false. Nothing happens
// unless the screen is zoomed, and a drag or resize of a ROI takes precedence.
bool CImageViewRender::OnMouseMove(int screenIdx, bool overPanels, QPoint point) {
    _scr_option_info_* o = Option(screenIdx);
    if (!o || !o->m_bZoomImage.load())
        return false;
    if (m_pROI && (m_pROI->IsDragging() || m_pROI->IsResizing()))
        return false;
    if (!IsDragging()) {
        m_bInNavi = m_rcNavi.contains(point);
        m_bInZoom = m_rcZoom.contains(point);
        m_bOnBorder = HitTestZoomBorder(screenIdx, overPanels, point);
        // The border band reaches into the zoom rectangle, so there both tests succeed; clearing
        // the inner flag makes a press resize and not move.
        if (m_bOnBorder)
            m_bInZoom = 0;
        return false;
    }
    // Moving the navigator carries the zoom rectangle along, so the magnified section is unchanged
    // and the zoom ROI needs no update.
    if (m_bNaviDrag) {
        MoveNavigator(screenIdx, point);
        return true;
    }
    if (m_bZoomMove)
        MoveZoomRect(screenIdx, point);
    else
        ResizeZoomRect(screenIdx, point);
    // Moving or resizing the zoom rectangle selects another section, so the zoom ROI must follow
    // for its extremes to match what is shown.
    UpdateZoomROI(*o);
    return true;
}

void CImageViewRender::UpdateZoomROI(_scr_option_info_& option) {
    const int zoomROI = m_pROI ? m_pROI->GetZoomROIIdx() : -1;
    // Without a ROI set the index is -1, so this return also guards the use of m_pROI below.
    if (zoomROI < 0 || zoomROI >= kRoiCount)
        return;
    const QRectF src = option.ZoomSourceRect();
    // The ROI set places the record and drives the engine under the frame lock.
    m_pROI->SetROIPoints(zoomROI, QPoint(int(src.left()), int(src.top())),
                         QPoint(int(src.left() + src.width()), int(src.top() + src.height())));
}

// Finds the resize zone under the pointer and leaves it in the option record, where ResizeZoomRect
// reads it. The result tells only whether the pointer is on the zoom rectangle's border.
bool CImageViewRender::HitTestZoomBorder(int screenIdx, bool overPanels, QPoint point) {
    _scr_option_info_* o = Option(screenIdx);
    const auto setZone = [o](int zone) {
        if (o)
            o->m_nCursorZone = zone;
    };
    if (overPanels) {
        setZone(kZoneNone);
        return false;
    }
    // Edges of the zoom rectangle grown (o) and shrunk (i) by the band; right and bottom exclusive.
    const int zl = m_rcZoom.x(), zt = m_rcZoom.y(), zr = zl + m_rcZoom.width(), zb = zt + m_rcZoom.height();
    // The band reaches kBorderBand to either side of each edge, so a corner zone is a square of
    // twice that size centred on the corner.
    const int ol = zl - kBorderBand, ot = zt - kBorderBand, orr = zr + kBorderBand, ob = zb + kBorderBand;
    const int il = zl + kBorderBand, it = zt + kBorderBand, ir = zr - kBorderBand, ib = zb - kBorderBand;
    const auto edges = [](int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); };
    const struct {
        int zone;
        QRect rect;
    } zones[] = {
        {kZoneTopLeft, edges(ol, ot, il, it)},    {kZoneTopRight, edges(ir, ot, orr, it)},
        {kZoneBottomLeft, edges(ol, ib, il, ob)}, {kZoneBottomRight, edges(ir, ib, orr, ob)},
        {kZoneTop, edges(il, ot, ir, it)},        {kZoneLeft, edges(ol, it, il, ib)},
        {kZoneRight, edges(ir, it, orr, ib)},     {kZoneBottom, edges(il, ib, ir, ob)},
    };
    // ROI drawing sets the zone only where no border zone is hit, and it does not count as a
    // border.
    int zone = m_pROI && m_pROI->IsDrawingMode() ? kZoneROIDraw : kZoneNone;
    for (const auto& z : zones) {
        if (z.rect.contains(point)) {
            zone = z.zone;
            break;
        }
    }
    setZone(zone);
    // This needs the eight border zones to have consecutive values from kZoneLeft to
    // kZoneBottomRight, with the other zones outside that range.
    return zone >= kZoneLeft && zone <= kZoneBottomRight;
}

void CImageViewRender::ResizeZoomRect(int screenIdx, QPoint point) {
    _scr_option_info_* o = Option(screenIdx);
    if (!o)
        return;
    Capture();
    // OnMouseMove does not hit-test during a drag, so the edge chosen at the press stays in force
    // even when the pointer runs ahead of it.
    const int zone = o->m_nCursorZone.load();
    const int x = point.x(), y = point.y();
    // Edges with right and bottom exclusive.
    const int nl = m_rcNavi.x(), nt = m_rcNavi.y(), nr = nl + m_rcNavi.width(), nb = nt + m_rcNavi.height();
    int zl = m_rcZoom.x(), zt = m_rcZoom.y(), zr = zl + m_rcZoom.width(), zb = zt + m_rcZoom.height();
    // The opposite edge stays fixed and the moving one stops at the minimum size or at the
    // navigator's edge. If kMinZoomSize were 20, with the right edge at 150 and the navigator
    // starting at 80, x 140 gives a left edge of 130 and x 60 gives 80.
    const auto moveLeft = [&] { zl = zr - x < kMinZoomSize ? zr - kMinZoomSize : std::max(nl, x); };
    const auto moveTop = [&] { zt = zb - y < kMinZoomSize ? zb - kMinZoomSize : std::max(nt, y); };
    const auto moveRight = [&] { zr = x - zl < kMinZoomSize ? zl + kMinZoomSize : std::min(x, nr); };
    const auto moveBottom = [&] { zb = y - zt < kMinZoomSize ? zt + kMinZoomSize : std::min(y, nb); };
    switch (zone) {
    case kZoneLeft: moveLeft(); break;
    case kZoneTop: moveTop(); break;
    case kZoneRight: moveRight(); break;
    case kZoneBottom: moveBottom(); break;
    case kZoneTopLeft:
        moveTop();
        moveLeft();
        break;
    case kZoneTopRight:
        moveTop();
        moveRight();
        break;
    case kZoneBottomLeft:
        moveBottom();
        moveLeft();
        break;
    case kZoneBottomRight:
        moveBottom();
        moveRight();
        break;
    default: break;
    }
    m_rcZoom = QRect(zl, zt, zr - zl, zb - zt);
    CommitZoomRect(screenIdx);
}

// Shifts the zoom rectangle without changing its size, held inside the navigator: in a navigator
// from 100 to 260, a rectangle 50 wide asked to start at 230 stops at 210.
void CImageViewRender::MoveZoomRect(int screenIdx, QPoint point) {
    const QRect& N = m_rcNavi;
    const int w = m_rcZoom.width(), h = m_rcZoom.height();
    int left = std::max(point.x() - m_ptZoomOffset.x(), N.left());
    if (left + w > N.x() + N.width())
        left = N.x() + N.width() - w;
    int top = std::max(point.y() - m_ptZoomOffset.y(), N.top());
    if (top + h > N.y() + N.height())
        top = N.y() + N.height() - h;
    m_rcZoom = QRect(left, top, w, h);
    CommitZoomRect(screenIdx);
}

// Publishes the changed zoom rectangle. The order matters: the origin is taken from the new
// rectangle, CalcScale follows, and the ROIs' screen points are updated last so that they use the
// new scale.
void CImageViewRender::CommitZoomRect(int screenIdx) {
    _scr_option_info_* o = Option(screenIdx);
    if (!o)
        return;
    o->m_rcZoom = m_rcZoom;
    o->m_ptZoomOrigin = m_rcZoom.topLeft() - o->m_rcNavi.topLeft();
    o->CalcScale();
    if (m_pROI)
        m_pROI->UpdateScreenPoints();
}

void CImageViewRender::MoveNavigator(int screenIdx, QPoint point) {
    const QRect C = OwnerClientRect(screenIdx);
    const int right = C.x() + C.width(), bottom = C.y() + C.height();
    const int w = m_rcNavi.width(), h = m_rcNavi.height();
    int left = point.x() - m_ptNaviOffset.x();
    // A navigator pushed past an edge is set one pixel inside it: in a client 640 wide, one 160
    // wide asked to start at 500 is put at 479.
    if (left < C.left())
        left = C.left() + 1;
    if (left + w > right)
        left = right - w - 1;
    int top = point.y() - m_ptNaviOffset.y();
    // The upper limit lies below the caption band, so the navigator cannot be dragged under the
    // caption.
    if (top < C.top() + kCaptionBand)
        top = C.top() + kCaptionBand + 1;
    if (top + h > bottom)
        top = bottom - h - 1;
    // Both rectangles move by the same corrected distance, so the zoom rectangle keeps its place
    // within the navigator.
    const int dx = left - m_rcNavi.left(), dy = top - m_rcNavi.top();
    m_rcNavi.translate(dx, dy);
    m_rcZoom.translate(dx, dy);

    _scr_option_info_* o = Option(screenIdx);
    if (!o)
        return;
    o->m_rcNavi = m_rcNavi;
    o->m_ptZoomOrigin = o->m_rcZoom.topLeft() - o->m_rcNavi.topLeft();
    o->CalcScale();
    // The origin and scale are worked out again once both rectangles are in the record, since an
    // origin that mixes a moved rectangle with an unmoved one would select another section.
    o->m_rcZoom = m_rcZoom;
    o->m_ptZoomOrigin = o->m_rcZoom.topLeft() - o->m_rcNavi.topLeft();
    o->CalcScale();
}
