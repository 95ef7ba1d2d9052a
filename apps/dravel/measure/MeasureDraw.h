// Drawing helpers the measurement objects share: label font, label text, frame and markers.
#pragma once

#include "measure/MRTObject.h"

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <span>

class QPainter;

namespace measure {

inline const QColor kLabelColour(153, 204, 255);

// "Arial" of the camera programs; Liberation Sans has its metrics on Linux.
QFont LabelFont(bool small);
// Text whose top-left corner stands at (x, y), on a transparent background.
void DrawLabel(QPainter& painter, int x, int y, const QString& text, const QFont& font);
void DrawLabel(QPainter& painter, int x, int y, const QString& text);
// A 1-pixel frame just inside the rectangle (top and left edges one colour, bottom and right the
// other) combined with what lies under it by bitwise OR, so the inside keeps its pixels.
void OrFrame(QPainter& painter, const PageRect& rect, QColor topLeft, QColor bottomRight);
// Marker triangles shaded per pixel from their corner colours; a and h are half-width and height.
void MarkerUp(QPainter& painter, QPoint tip, int a, int h);
void MarkerDown(QPainter& painter, QPoint tip, int a, int h);
// Half-width and height of the markers for a drawing scale.
void MarkerSize(float scale, int& a, int& h);

// The live 8-bit image coloured through the 768-byte palette and stretched smoothly to `size` at
// the client's origin plus the centring offset, clipped to the client rectangle. Nothing without
// a whole image.
void DrawLiveImage(QPainter& painter, const QRect& client, QPoint offset, QSize size,
                   std::span<const std::uint8_t> grey, const std::uint8_t* palette, int width, int height);

} // namespace measure
