// Geometry and rules of the player's timeline strip: where a frame is drawn on the track, which
// frame lies under a position, and how the play range follows the controls and drags.
#pragma once

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QRect>
#include <QString>

#include <cstdint>

namespace player {

// Height of the strip along the bottom of the player window.
constexpr int kStripHeight = 120;
// Track ends inset from the window's left and right edges.
constexpr int kTrackInset = 50;

// x(n): drawing position of frame n on the track from `left` to `right` (frames 1..count).
int FrameX(int left, int right, int frame, int count);
// F(x): the frame under position x, not clamped (single precision, the inverse of FrameX).
int FrameAt(int left, int right, int x, int count);

// Range edits and handle drags: the range keeps at least two frames and stays inside the file.
int ClampRangeFirst(int value, int rangeLast);
int ClampRangeLast(int value, int rangeFirst, int count);
// The typed seek frame: 1 below 1, the file's last frame above it.
int ClampSeek(int value, int count);
// A number typed into an edit; text that is not a number (or does not fit) reads as 0.
int ParseTyped(const QString& text);

// A band drag to frame `at` with the offsets taken at the press; the band keeps its width.
struct Range {
    int first = 1;
    int last = 1;
};
Range DragBand(int at, int a, int b, int count);

// What of the player's title shows in `width` pixels: the whole title when it fits, else the file name
// (the title's end) cut in the middle so that its time stamp and extension stay whole, or, with no
// stamp, cut in its middle. The title as it stands when not even the stamp fits beside the player's
// number; the caption then cuts it at its end.
QString FitTitle(const QString& title, const QString& fileName, const QFontMetricsF& metrics, qreal width);

// Recording requester mask as text: "C" for bit 0, "A1".."A20" for bits 1..20, comma separated.
QString FormatRecordMask(std::uint32_t mask);

// A range label centred on x from `top`: 30 x 14 px at the least, wide and high enough for the file's
// largest frame number in `fm`.
QRect RangeLabelRect(int x, int top, const QFontMetrics& fm, int frameCount);

// Two range labels (centred on x1 and x2, `half` wide each side) pushed apart when they overlap.
void SeparateLabels(QRect& first, QRect& last);

} // namespace player
