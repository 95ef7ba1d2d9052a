// Synthetic radiometric JPEGs for the tests: a small picture saved as JPEG in memory, with
// parameter (or other) segments spliced in after the start marker or after the APP0 segment.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>

#include "qv_link/QvByteReader.h"

#include <cstdint>

namespace halveytest {

struct Params {
    std::int16_t level = 0;
    std::int16_t span = 0;
    std::int32_t atmTemp = 0;
    std::uint16_t atmTrans = 0;
    std::uint16_t emissivity = 0;
};

inline QByteArray PlainJpeg(QColor colour = QColor(200, 60, 40), int width = 64, int height = 48) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// The JPEG with the picture size in its baseline frame header (SOF0) replaced.
inline QByteArray WithFrameSize(QByteArray jpeg, int width, int height) {
    const int at = static_cast<int>(jpeg.indexOf(QByteArray("\xFF\xC0", 2)));
    if (at < 0 || at + 9 > jpeg.size())
        return jpeg;
    jpeg[at + 5] = char((height >> 8) & 0xFF);
    jpeg[at + 6] = char(height & 0xFF);
    jpeg[at + 7] = char((width >> 8) & 0xFF);
    jpeg[at + 8] = char(width & 0xFF);
    return jpeg;
}

// FF <marker>, the big-endian length (the body plus its own two bytes, unless given), the body.
inline QByteArray Segment(std::uint8_t marker, const QByteArray& body, int length = -1) {
    const int l = length >= 0 ? length : static_cast<int>(body.size()) + 2;
    QByteArray out;
    out.append(char(0xFF)).append(char(marker)).append(char((l >> 8) & 0xFF)).append(char(l & 0xFF));
    return out + body;
}

// An APP1 segment of the camera: 32-byte header "WZ" with the block kind in byte 4, then the payload.
inline QByteArray WzSegment(std::uint8_t kind, const QByteArray& payload, int length = -1) {
    QByteArray header(32, '\0');
    header[0] = 'W';
    header[1] = 'Z';
    header[4] = char(kind);
    return Segment(0xE1, header + payload, length);
}

// A parameter payload of `size` bytes: the values at their offsets, a running pattern elsewhere.
inline QByteArray ParamPayload(const Params& p, int size = 256, std::uint8_t seed = 0) {
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 7 + seed) & 0xFF);
    auto put = [&out](int offset, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes && offset + i < out.size(); ++i)
            out[offset + i] = char((value >> (8 * i)) & 0xFF);
    };
    put(5, static_cast<std::uint16_t>(p.level), 2);
    put(7, static_cast<std::uint16_t>(p.span), 2);
    put(9, static_cast<std::uint32_t>(p.atmTemp), 4);
    put(13, p.atmTrans, 2);
    put(15, p.emissivity, 2);
    return out;
}

inline QByteArray ExifSegment() {
    QByteArray body("Exif\0\0", 6);
    body += QByteArray("II*\0\x08\0\0\0\0\0", 10);
    body += QByteArray(40, 'x');
    return Segment(0xE1, body);
}

enum class Where { AfterSoi, AfterApp0 };

// The JPEG with the segments inserted at the given place (the writer's JFIF APP0 follows the start marker).
inline QByteArray Splice(const QByteArray& jpeg, const QList<QByteArray>& segments, Where where = Where::AfterApp0) {
    int at = 2;
    if (where == Where::AfterApp0 && jpeg.size() > 6 && std::uint8_t(jpeg[2]) == 0xFF && std::uint8_t(jpeg[3]) == 0xE0)
        at = 4 + qvlink::ByteReader(std::as_bytes(std::span(jpeg.constData(), std::size_t(jpeg.size())))).BE16At(4);
    QByteArray out = jpeg.left(at);
    for (const QByteArray& s : segments)
        out += s;
    return out + jpeg.mid(at);
}

inline QByteArray RadiometricJpeg(const Params& p, QColor colour = QColor(200, 60, 40)) {
    return Splice(PlainJpeg(colour), {WzSegment(0, ParamPayload(p))});
}

// A picture of noise: its scan data is long, so a cut lands well inside it.
inline QByteArray NoisyJpeg(int width = 160, int height = 120) {
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// Where the start-of-scan segment begins (`body` false) or the scan data after it (`body` true); -1
// when the file has none.
inline int ScanAt(const QByteArray& jpeg, bool body) {
    int at = 2;
    while (at + 4 <= jpeg.size() && std::uint8_t(jpeg[at]) == 0xFF) {
        const int length = (std::uint8_t(jpeg[at + 2]) << 8) | std::uint8_t(jpeg[at + 3]);
        if (std::uint8_t(jpeg[at + 1]) == 0xDA)
            return body ? at + 2 + length : at;
        at += 2 + length;
    }
    return -1;
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace halveytest
