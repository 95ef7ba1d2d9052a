// The text of a grabbed picture as a mask: its pixels darker than mid grey, for comparing what two cells
// or fields show.
#pragma once

#include <QImage>

namespace qvtest {

inline QImage Ink(const QImage& shot) {
    const QImage grey = shot.convertToFormat(QImage::Format_Grayscale8);
    QImage ink(grey.size(), QImage::Format_Mono);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            ink.setPixel(x, y, qGray(grey.pixel(x, y)) < 128 ? 1 : 0);
    return ink;
}

} // namespace qvtest
