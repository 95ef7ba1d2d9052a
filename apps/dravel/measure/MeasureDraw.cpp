/*
 * Paints what the measurement objects put over the live picture: labels, OR-combined frames,
 * shaded marker triangles and the coloured picture itself. The frame, the triangles and the
 * picture are first built pixel by pixel in a QImage and then drawn through the caller's painter,
 * while labels go straight to it. A caller gets a marker's half-width and height from MarkerSize
 * and passes them to MarkerUp or MarkerDown. No state is kept between calls, and helpers that
 * change the painter's settings save and restore them.
 */
#include "measure/MeasureDraw.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "qv_link/QvLinkImage.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace measure {

// The sizes are in points, so the height in pixels follows the resolution of the device drawn on.
QFont LabelFont(bool small) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(small ? 8 : 10);
    return font;
}

void DrawLabel(QPainter& painter, int x, int y, const QString& text, const QFont& font) {
    painter.save();
    painter.setFont(font);
    painter.setPen(kLabelColour);
    painter.setBackgroundMode(Qt::TransparentMode);
    // drawText takes the baseline, so the font's ascent is added to turn the top edge into it. The
    // metrics come from the painter's own device because the ascent in pixels depends on its
    // resolution.
    painter.drawText(QPoint(x, y + QFontMetrics(font, painter.device()).ascent()), text);
    painter.restore();
}

void DrawLabel(QPainter& painter, int x, int y, const QString& text) {
    DrawLabel(painter, x, y, text, painter.font());
}

void OrFrame(QPainter& painter, const PageRect& rect, QColor topLeft, QColor bottomRight) {
    const int w = rect.Width();
    const int h = rect.Height();
    if (w <= 0 || h <= 0)
        return;
    QImage frame(w, h, QImage::Format_RGB32);
    // Black is zero in every channel, and OR with zero leaves a pixel as it was, which is what
    // keeps the inside visible.
    frame.fill(Qt::black);
    const QRgb tl = topLeft.rgb();
    const QRgb br = bottomRight.rgb();
    // This loop and the next stop one pixel short, leaving the top-right and bottom-left corners
    // to the second colour. With w = 4 the top row gets the first colour at x = 0 to 2, and column
    // 3 belongs to the right edge.
    for (int x = 0; x < w - 1; ++x)
        frame.setPixel(x, 0, tl);
    for (int y = 0; y < h - 1; ++y)
        frame.setPixel(0, y, tl);
    for (int x = 0; x < w; ++x)
        frame.setPixel(x, h - 1, br);
    for (int y = 0; y < h; ++y)
        frame.setPixel(w - 1, y, br);
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
    painter.drawImage(QPoint(rect.left, rect.top), frame);
    painter.restore();
}

namespace {

struct Vertex {
    double x;
    double y;
    QColor colour;
};

// Every pixel whose centre lies in the triangle gets the colours of the corners weighted by
// their barycentric coordinates.
void GouraudTriangle(QPainter& painter, const std::array<Vertex, 3>& v) {
    // The bounding box is rounded outwards to whole pixels, so no pixel touched by the triangle is
    // missed.
    const int x0 = static_cast<int>(std::floor(std::min({v[0].x, v[1].x, v[2].x})));
    const int y0 = static_cast<int>(std::floor(std::min({v[0].y, v[1].y, v[2].y})));
    const int x1 = static_cast<int>(std::ceil(std::max({v[0].x, v[1].x, v[2].x})));
    const int y1 = static_cast<int>(std::ceil(std::max({v[0].y, v[1].y, v[2].y})));
    // Twice the signed area. The weights below are divided by it, so its sign cancels and the
    // corners may be given in either turning direction; zero means the corners lie on one line and
    // must not reach the division.
    const double area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    if (area == 0.0 || x1 <= x0 || y1 <= y0)
        return;
    // Both loops include their end value, hence the extra column and row.
    QImage tri(x1 - x0 + 1, y1 - y0 + 1, QImage::Format_ARGB32);
    tri.fill(Qt::transparent);
    for (int py = y0; py <= y1; ++py) {
        for (int px = x0; px <= x1; ++px) {
            const double cx = px + 0.5;
            const double cy = py + 0.5;
            // Each weight is the share of the area opposite its corner. For corners (0,0), (-3,6),
            // (3,6) the area is -36, and pixel (0,1) with centre (0.5,1.5) gets w0 = -27 / -36 =
            // 0.75. With a yellow tip and red base its green is 0.75 * 255, rounded to 191.
            const double w0 = ((v[1].x - cx) * (v[2].y - cy) - (v[2].x - cx) * (v[1].y - cy)) / area;
            const double w1 = ((v[2].x - cx) * (v[0].y - cy) - (v[0].x - cx) * (v[2].y - cy)) / area;
            const double w2 = 1.0 - w0 - w1;
            // A negative weight puts the centre beyond an edge; a weight of zero lies on the edge
            // and is still painted.
            if (w0 < 0.0 || w1 < 0.0 || w2 < 0.0)
                continue;
            auto mix = [&](int (QColor::*channel)() const) {
                const double c =
                    w0 * (v[0].colour.*channel)() + w1 * (v[1].colour.*channel)() + w2 * (v[2].colour.*channel)();
                return std::clamp(static_cast<int>(std::lround(c)), 0, 255);
            };
            tri.setPixel(px - x0, py - y0, qRgb(mix(&QColor::red), mix(&QColor::green), mix(&QColor::blue)));
        }
    }
    painter.drawImage(QPoint(x0, y0), tri);
}

} // namespace

void MarkerUp(QPainter& painter, QPoint tip, int a, int h) {
    const QColor yellow(255, 255, 0);
    const QColor red(255, 0, 0);
    GouraudTriangle(painter, {{{double(tip.x()), double(tip.y()), yellow},
                               {double(tip.x() - a), double(tip.y() + h), red},
                               {double(tip.x() + a), double(tip.y() + h), red}}});
}

void MarkerDown(QPainter& painter, QPoint tip, int a, int h) {
    const QColor yellow(255, 255, 0);
    const QColor blue(0, 0, 255);
    GouraudTriangle(painter, {{{double(tip.x() - a), double(tip.y() - h), blue},
                               {double(tip.x() + a), double(tip.y() - h), blue},
                               {double(tip.x()), double(tip.y()), yellow}}});
}

// A scale of 0 skips the first branch and gets the middle size through the second. So 1.0 gives 3
// and 6, 0 and 1.5 give 4 and 8, and 2.0 gives 6 and 10.
void MarkerSize(float scale, int& a, int& h) {
    if (scale != 0.0f && scale < 1.5f) {
        a = 3;
        h = 6;
    } else if (scale < 2.0f) {
        a = 4;
        h = 8;
    } else {
        a = 6;
        h = 10;
    }
}

void DrawLiveImage(QPainter& painter, const QRect& client, QPoint offset, QSize size,
                   std::span<const std::uint8_t> grey, const std::uint8_t* palette, int width, int height) {
    // The converter gets a bare pointer without a length, so the size is checked here. The factors
    // are widened before multiplying, so large dimensions do not overflow an int.
    if (width <= 0 || height <= 0 || !palette ||
        grey.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return;
    // Four bytes per pixel leave no padding at the row ends, so the converter can fill bits() as
    // one continuous block.
    QImage colour(width, height, QImage::Format_RGB32);
    GetGrayToPaletteImage(grey.data(), colour.bits(), static_cast<std::uint32_t>(width),
                          static_cast<std::uint32_t>(height), palette, 32, 0, 0);
    painter.save();
    painter.setClipRect(client);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(client.topLeft() + offset, size), colour);
    painter.restore();
}

} // namespace measure
