// Common part of everything the multi-selection tracker moves: a rectangle in page coordinates.
#pragma once

#include <QRect>

// A rectangle by its edges; right and bottom lie outside, as for every rectangle of the pages.
struct PageRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    PageRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    PageRect Inflate(int d) const { return {left - d, top - d, right + d, bottom + d}; }
    QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    static PageRect FromQRect(const QRect& r) {
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    bool operator==(const PageRect&) const = default;
};

class CMRTObject {
public:
    virtual ~CMRTObject() = default;

    PageRect m_rect;
    bool m_bResizable = true;
};
