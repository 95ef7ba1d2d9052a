/*
 * Checks the arithmetic and text fitting behind a player's timeline with fixed numbers and without
 * opening a player window. Frames map to pixels and back, typed or dragged values are clamped to
 * the recording, and a selected band moves without changing its width. The remaining tests cover
 * the alarm mask's text, the shortening of a title, and the size and spacing of the two range
 * labels. The tests share the track bounds and one case type but no changing state, so their order
 * does not matter. Those that measure text use real Qt fonts and need a running QApplication.
 */
#include "screens/player/PlayerTimeline.h"

#include "qttestkit/TextFit.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace player;

// A 284-pixel track from x = 50 to x = 334.
constexpr int kL = 50, kR = 334;

// One row serves both directions: the position test feeds in the frame and expects x, the lookup
// test feeds in x and expects the frame. Frames count from 1.
struct XCase {
    int count, frame, x;
};

// Truncation puts several frames on one pixel in long files. With 1000 frames, frame 500 lies 499
// * 284 / 999 = 141.86 pixels in and lands on 191; with 100000, frame 353 is still 0.9997 pixels
// in and stays on 50.
TEST(PlayerTimeline, FramePositionsOnA284PixelTrack) {
    // step = 284 / (n - 1) in single precision, x truncated.
    const XCase cases[] = {
        {2, 1, 50},           {2, 2, 334},          {3, 2, 192},           {3, 3, 334},       {1000, 1, 50},
        {1000, 2, 50},        {1000, 500, 191},     {1000, 999, 333},      {1000, 1000, 334}, {100000, 353, 50},
        {100000, 50000, 191}, {100000, 99999, 333}, {100000, 100000, 334},
    };
    for (const XCase& c : cases)
        EXPECT_EQ(FrameX(kL, kR, c.frame, c.count), c.x) << c.count << " frames, frame " << c.frame;
    // With a single frame the divisor n - 1 is zero, so the step formula cannot apply and the left
    // end is expected.
    EXPECT_EQ(FrameX(kL, kR, 1, 1), kL);
}

// This is not an exact inverse of the drawing, because both directions truncate. With 1000 frames,
// frame 500 is drawn at 191, yet 191 gives trunc(141 * 999 / 284) + 1 = 496.
TEST(PlayerTimeline, FrameUnderAPosition) {
    // F(x) = trunc((x - 50) * (n - 1) / 284) + 1.
    const XCase cases[] = {
        {2, 1, 50},        {2, 1, 333},          {2, 2, 334},          {3, 1, 191},
        {3, 2, 192},       {3, 2, 333},          {3, 3, 334},          {1000, 4, 51},
        {1000, 496, 191},  {1000, 996, 333},     {1000, 1000, 334},    {100000, 353, 51},
        {100000, 705, 52}, {100000, 49648, 191}, {100000, 99647, 333}, {100000, 100000, 334},
    };
    for (const XCase& c : cases)
        EXPECT_EQ(FrameAt(kL, kR, c.x, c.count), c.frame) << c.count << " frames, x " << c.x;
}

TEST(PlayerTimeline, FrameUnderPositionNeverDecreasesAndTheEndsMeetTheDrawing) {
    // The counts cover both extremes: with 2 frames the whole track shares one step, with 100000
    // each pixel stands for about 352 frames.
    for (int count : {2, 3, 7, 1000, 100000}) {
        // The lowest int lets the first comparison pass whatever frame comes back, even one below
        // 1 left of the track.
        int previous = std::numeric_limits<int>::min();
        for (int x = kL - 20; x <= kR + 20; ++x) {
            const int f = FrameAt(kL, kR, x, count);
            EXPECT_GE(f, previous) << count << " frames, x " << x;
            previous = f;
        }
        // Interior frames may come back changed by truncation, but the first and last must survive
        // the round trip, or a marker drawn at an end would select another frame.
        EXPECT_EQ(FrameAt(kL, kR, FrameX(kL, kR, 1, count), count), 1);
        EXPECT_EQ(FrameAt(kL, kR, FrameX(kL, kR, count, count), count), count);
        // Past either end the caller's clamp gives the first and last frame.
        EXPECT_LE(FrameAt(kL, kR, kL - 20, count), 1);
        EXPECT_GE(FrameAt(kL, kR, kR + 20, count), count);
    }
}

// The range keeps first at least one frame below last: first is held to 1..last - 1 and last to
// first + 1..count. Seek text without a number ends at frame 1, trailing letters are ignored, and
// a number too large for an int must end at the last frame instead of wrapping round.
TEST(PlayerTimeline, RangeAndSeekClamps) {
    struct Case {
        const char* what;
        int got, want;
    };
    const Case cases[] = {
        {"first below 1", ClampRangeFirst(0, 10), 1},
        {"first at last", ClampRangeFirst(10, 10), 9},
        {"first past last", ClampRangeFirst(50, 10), 9},
        {"first inside", ClampRangeFirst(4, 10), 4},
        {"last past count", ClampRangeLast(600, 3, 500), 500},
        {"last at first", ClampRangeLast(3, 3, 500), 4},
        {"last below first", ClampRangeLast(0, 3, 500), 4},
        {"last inside", ClampRangeLast(77, 3, 500), 77},
        {"seek 0", ClampSeek(ParseTyped("0"), 500), 1},
        {"seek -5", ClampSeek(ParseTyped("-5"), 500), 1},
        {"seek abc", ClampSeek(ParseTyped("abc"), 500), 1},
        {"seek huge", ClampSeek(ParseTyped("99999999999"), 500), 500},
        {"seek 42", ClampSeek(ParseTyped("42"), 500), 42},
        {"seek 42x", ClampSeek(ParseTyped(" 42x"), 500), 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(PlayerTimeline, BandDragKeepsItsWidthAgainstEitherEnd) {
    // Band 20..30 grabbed at 25: a = 5, b = 5.
    const Range inside = DragBand(60, 5, 5, 100);
    EXPECT_EQ(inside.first, 55);
    EXPECT_EQ(inside.last, 65);
    // Centred on 3 the band would be -2..8; it is shifted to 1..11 rather than cut short.
    for (int at : {3, 1, -40}) {
        const Range r = DragBand(at, 5, 5, 100);
        EXPECT_EQ(r.first, 1) << at;
        EXPECT_EQ(r.last - r.first, 10) << at;
    }
    // Centred on 98 the band would be 93..103, so it is shifted back to 90..100.
    for (int at : {98, 100, 400}) {
        const Range r = DragBand(at, 5, 5, 100);
        EXPECT_EQ(r.last, 100) << at;
        EXPECT_EQ(r.last - r.first, 10) << at;
    }
}

TEST(PlayerTimeline, RecordMaskText) {
    // 0x0B has bits 0, 1 and 3 set: bit 0 gives C and bit n gives An, for n up to 20.
    EXPECT_EQ(FormatRecordMask(0x0B), QStringLiteral("C,A1,A3"));
    EXPECT_EQ(FormatRecordMask(0), QString());
    EXPECT_EQ(FormatRecordMask(1), QStringLiteral("C"));
    EXPECT_EQ(FormatRecordMask(1u << 20), QStringLiteral("A20"));
    EXPECT_EQ(FormatRecordMask(1u << 21), QString()); // beyond the alarms
}

// A title that does not fit keeps the player's number and the file name's time stamp whole and cuts
// the name before it; a name without a stamp is cut in its middle; with no room even for the stamp
// the title is left for the caption to cut at its end.
TEST(PlayerTimeline, TitleCutKeepsTheRecordingTime) {
    const QFontMetricsF metrics(QFont(QStringLiteral("Arial"), 13, QFont::ExtraBold));
    const QString number = QStringLiteral("[ TSQ Player 2 ] ");
    struct Case {
        const char* name;
        qreal room;        // pixels beside the number
        const char* shown; // the shown name, "" for the title unchanged
    };
    const QString stampTail = QStringLiteral("20261224_174651072.tsq");
    // The narrowest useful room holds the dots and the whole stamp. The cases lie just above and
    // just below this width, measured with the same font, so they hold whatever font the system
    // substitutes.
    const qreal stampW = metrics.horizontalAdvance(QChar(0x2026) + stampTail);
    const Case cases[] = {
        {"short.tsq", 200, "short.tsq"},
        {"Kiln_Record_20261224_174651072.tsq", 1000, "Kiln_Record_20261224_174651072.tsq"},
        {"Kiln_Record_20261224_174651072.tsq", stampW + 2,
         "\u2026"
         "20261224_174651072.tsq"},
        {"Kiln_Record_20261224_174651072.tsq", stampW - 1, ""},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QString title = number + name;
        const qreal width = metrics.horizontalAdvance(number) + c.room;
        const QString shown = FitTitle(title, name, metrics, width);
        const QString want = *c.shown ? number + QString::fromUtf8(c.shown) : title;
        EXPECT_EQ(shown, want) << c.name << " in " << c.room;
    }
    // Room for some of the name: its start, the dots, the whole stamp, within the width.
    for (const char* n :
         {"Kiln east burner_Record_20261224_174651072.tsq", "Kiln east burner Record 20261224 174651.tsq"}) {
        const QString name = QString::fromUtf8(n);
        const qsizetype at = name.indexOf(QStringLiteral("20261224"));
        // Forty pixels less than the full title forces a cut but leaves room for the start of the
        // name.
        const qreal width = metrics.horizontalAdvance(number + name) - 40;
        const QString shown = FitTitle(number + name, name, metrics, width);
        EXPECT_TRUE(shown.startsWith(number + QStringLiteral("Kiln"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026) + name.mid(at))) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), width);
        // The lower bound catches a cut that drops more of the name than needed.
        EXPECT_GT(metrics.horizontalAdvance(shown), width - 20) << "as much of the name as fits";
    }
    // No stamp: the middle goes, both ends stay.
    const QString plain = QStringLiteral("a recording with a rather long name of its own.tsq");
    const qreal width = metrics.horizontalAdvance(number + plain) / 1.5;
    const QString shown = FitTitle(number + plain, plain, metrics, width);
    EXPECT_TRUE(shown.startsWith(number + QStringLiteral("a rec"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)) && shown.endsWith(QStringLiteral("own.tsq"))) << shown.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shown), width);
}

TEST(PlayerTimeline, OverlappingLabelsMoveApartSymmetrically) {
    // QRect built from two points includes both corners, so each label is 30 pixels wide and the
    // two share columns 95..114, 20 pixels. Moving each by 11 gives 74..103 and 106..135, with two
    // free columns between.
    QRect first(QPoint(85, 54), QPoint(114, 67));
    QRect last(QPoint(95, 54), QPoint(124, 67));
    SeparateLabels(first, last);
    EXPECT_EQ(first.left(), 85 - 11);
    EXPECT_EQ(last.left(), 95 + 11);
    EXPECT_FALSE(first.intersects(last));
    // These labels touch without sharing a column, so neither may move.
    QRect apart1(QPoint(0, 0), QPoint(29, 13)), apart2(QPoint(30, 0), QPoint(59, 13));
    SeparateLabels(apart1, apart2);
    EXPECT_EQ(apart1.left(), 0);
    EXPECT_EQ(apart2.left(), 30);
}

// Range labels show the file's largest frame number whole in the window's font, also when the two
// labels are pushed apart at neighbouring frames.
TEST(PlayerTimeline, RangeLabelsShowWholeFrameNumbers) {
    const QFont font = QApplication::font();
    const QFontMetrics fm(font);
    for (const int count : {2, 60, 348075, 99999999}) {
        // The anchors are one pixel apart, so the labels overlap before they are separated.
        QRect first = RangeLabelRect(200, 500, fm, count);
        QRect last = RangeLabelRect(201, 500, fm, count);
        EXPECT_GE(first.width(), 30);
        EXPECT_GE(first.height(), 14);
        SeparateLabels(first, last);
        EXPECT_LT(first.right(), last.left()) << count;
        qvtest::TextFitChecker fit;
        // The first label is checked with count - 1, the largest value that the range clamp lets
        // it show.
        fit.CheckPaintedText(QStringLiteral("player"), QStringLiteral("first range label"), first,
                             QString::number(count - 1), font);
        fit.CheckPaintedText(QStringLiteral("player"), QStringLiteral("last range label"), last, QString::number(count),
                             font);
        EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    }
}

} // namespace
