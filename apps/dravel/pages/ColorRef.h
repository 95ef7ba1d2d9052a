// Colours as the camera, the files and the pages keep them (COLORREF: 0x00BBGGRR) and as Qt draws them.
#pragma once

#include <QColor>

#include <cstdint>

using COLORREF = std::uint32_t;

// The automatic colour of a colour button.
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

inline QColor ColorRefToQColor(COLORREF c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c >> 16 & 0xFF));
}

inline COLORREF QColorToColorRef(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return static_cast<COLORREF>(rgb.red()) | static_cast<COLORREF>(rgb.green()) << 8 |
           static_cast<COLORREF>(rgb.blue()) << 16;
}
