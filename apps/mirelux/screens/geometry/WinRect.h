// Window rectangle with exclusive right and bottom edges, the form the screens' geometry computes in.
#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>

struct WinRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr WinRect() = default;
    constexpr WinRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    // QRect keeps an inclusive right/bottom edge; its width and height agree with ours.
    static WinRect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    [[nodiscard]] QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
    [[nodiscard]] QRectF ToQRectF() const { return QRectF(left, top, right - left, bottom - top); }

    [[nodiscard]] constexpr int Width() const { return right - left; }
    [[nodiscard]] constexpr int Height() const { return bottom - top; }
    [[nodiscard]] constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    // Left and top inclusive, right and bottom exclusive.
    [[nodiscard]] constexpr bool Contains(QPoint p) const {
        return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
    }
    [[nodiscard]] constexpr bool Contains(const WinRect& r) const {
        return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
    }
    [[nodiscard]] constexpr bool Intersects(const WinRect& r) const {
        return !IsEmpty() && !r.IsEmpty() && r.left < right && left < r.right && r.top < bottom && top < r.bottom;
    }
    constexpr void Offset(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    constexpr void Inflate(int dx, int dy) {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    [[nodiscard]] constexpr QPoint TopLeft() const { return {left, top}; }
    friend constexpr bool operator==(const WinRect&, const WinRect&) = default;
};
