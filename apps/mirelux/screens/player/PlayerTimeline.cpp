/*
 * Pure helpers that turn frame numbers into pixels and back, clamp typed or dragged values to the
 * file, and fit texts and labels into their space. They keep no state of their own, so the caller
 * passes in the track ends, the count and the font metrics. Frame numbers start at 1.
 */
#include "screens/player/PlayerTimeline.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace player {

int FrameX(int left, int right, int frame, int count) {
    if (count <= 1)
        return left;
    const float step = float(right - left) / float(count - 1);
    // With a track from 50 to 590 and 10 frames the step is 60 px, so frame 2 lands on 110;
    // FrameAt turns 110 back into 2.
    return left + int(float(frame - 1) * step);
}

int FrameAt(int left, int right, int x, int count) {
    if (count <= 1 || right <= left)
        return 1;
    return int(float(x - left) * float(count - 1) / float(right - left)) + 1;
}

int ClampRangeFirst(int value, int rangeLast) {
    if (value < 1)
        return 1;
    if (value >= rangeLast)
        return rangeLast - 1;
    return value;
}

int ClampRangeLast(int value, int rangeFirst, int count) {
    if (value > count)
        return count;
    if (value <= rangeFirst)
        return rangeFirst + 1;
    return value;
}

int ClampSeek(int value, int count) {
    return value < 1 ? 1 : std::min(value, count);
}

int ParseTyped(const QString& text) {
    // Leading digits count, as the system's conversion reads them; an overflow is taken as the
    // largest value so that a long number still means "the end".
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    long long v = 0;
    bool any = false;
    for (; i < t.size() && t[i].isDigit(); ++i) {
        any = true;
        // Capping after each digit keeps v small, so a digit string of any length cannot overflow
        // the long long.
        v = std::min<long long>(v * 10 + t[i].digitValue(), std::numeric_limits<int>::max());
    }
    if (!any)
        return 0;
    return int(negative ? -v : v);
}

Range DragBand(int at, int a, int b, int count) {
    Range r{at - a, at + b};
    if (r.first < 1) {
        r.first = 1;
        r.last = a + b + 1;
    } else if (r.last > count) {
        r.last = count;
        // Shifting both ends keeps the width. With a = 5, b = 10 and 100 frames, a drag to 95
        // gives 90 to 105 and becomes 85 to 100.
        r.first = count - b - a;
    }
    return r;
}

QString FitTitle(const QString& title, const QString& fileName, const QFontMetricsF& metrics, qreal width) {
    if (metrics.horizontalAdvance(title) <= width || fileName.isEmpty() || !title.endsWith(fileName))
        return title;
    const QString number = title.left(title.size() - fileName.size());
    const qreal room = width - metrics.horizontalAdvance(number);
    // A recording's name ends in the date and time it was started: that is what tells two apart.
    static const QRegularExpression stamp(QStringLiteral("\\d{8}[ _]+\\d{6,9}(\\.[^.]*)?$"));
    const QRegularExpressionMatch m = stamp.match(fileName);
    if (!m.hasMatch()) {
        const QString cut = metrics.elidedText(fileName, Qt::ElideMiddle, room);
        return cut.size() > 1 ? number + cut : title;
    }
    const QString end = QStringLiteral("\u2026") + fileName.mid(m.capturedStart());
    if (metrics.horizontalAdvance(number + end) > width)
        return title;
    QString head = fileName.left(m.capturedStart());
    // The part before the stamp loses characters from its end until the text fits; the check above
    // made sure it fits with none left.
    while (!head.isEmpty() && metrics.horizontalAdvance(number + head + end) > width)
        head.chop(1);
    return number + head + end;
}

QString FormatRecordMask(std::uint32_t mask) {
    QString text;
    if (mask & 1u)
        text += QStringLiteral("C,");
    for (int bit = 1; bit <= 20; ++bit)
        if (mask & (1u << bit))
            text += QStringLiteral("A%1,").arg(bit);
    // Drops the last comma: mask 5 gives "C,A2". On an empty text chop does nothing.
    text.chop(1);
    return text;
}

QRect RangeLabelRect(int x, int top, const QFontMetrics& fm, int frameCount) {
    const int half = std::max(15, (fm.horizontalAdvance(QString::number(std::max(frameCount, 1))) + 5) / 2);
    return {x - half, top, 2 * half, std::max(14, fm.height())};
}

void SeparateLabels(QRect& first, QRect& last) {
    const int overlap = first.right() + 1 - last.left();
    if (overlap <= 0)
        return;
    // The extra pixel makes up for the halving: an overlap of 5 moves each label by 3 and leaves a
    // gap of 1.
    const int shift = overlap / 2 + 1;
    first.translate(-shift, 0);
    last.translate(shift, 0);
}

} // namespace player
