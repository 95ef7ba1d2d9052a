/*
 * Lays out and paints the gradient bar, its pegs and end squares, and keeps the tooltips that
 * belong to them. Geometry is worked out on demand from the owner's size, thickness and
 * orientation and the two peg-side flags, so painting and hit rectangles agree. PosToPixel places
 * a peg along the bar, offsets push crowded pegs into a second row, and GetPegRect and Anchor turn
 * both into coordinates. Tooltip areas are stored instead: RebuildTooltips has to run again after
 * a change of pegs, size, sides or format before TipAt matches what is drawn.
 */
#include "gradient/GradientCtrlImpl.h"

#include "gradient/GradientCtrl.h"
#include "pages/ColorRef.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace {

// A rectangle given by its edges, right and bottom outside it.
QRect Edges(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

enum Direction { kLeft = 0, kRight = 1, kDown = 2, kUp = 3 };

// The first point is the tip, and the base lies nine pixels behind it. The shape is centred one
// pixel past the anchor along the bar, which puts position 0 (pixel 4) on the bar's first pixel,
// 5. With kRight an anchor of (23, 104) gives the tip (22, 105), just outside a frame starting at
// 23.
QPolygon Triangle(QPoint a, int direction) {
    const int x = a.x(), y = a.y();
    switch (direction) {
    case kLeft: return QPolygon({QPoint(x, y + 1), QPoint(x + 9, y - 3), QPoint(x + 9, y + 5)});
    case kRight: return QPolygon({QPoint(x - 1, y + 1), QPoint(x - 10, y - 3), QPoint(x - 10, y + 5)});
    case kDown: return QPolygon({QPoint(x + 1, y), QPoint(x - 3, y - 9), QPoint(x + 5, y - 9)});
    default: return QPolygon({QPoint(x + 1, y + 1), QPoint(x - 3, y + 10), QPoint(x + 5, y + 10)});
    }
}

const QColor kWindowText = Qt::black;
const QColor kWindow = Qt::white;

} // namespace

CGradientCtrlImpl::CGradientCtrlImpl(CGradientCtrl* owner) : m_pOwner(owner) {}

// Defined here because the header only forward-declares QLabel, and unique_ptr needs the complete
// type to delete the tracking tip.
CGradientCtrlImpl::~CGradientCtrlImpl() = default;

bool CGradientCtrlImpl::IsVertical() const {
    if (m_pOwner->m_nOrientation == 0)
        return false;
    if (m_pOwner->m_nOrientation == 1)
        return true;
    // With the orientation left to the shape, a square control counts as vertical.
    return m_pOwner->width() <= m_pOwner->height();
}

// A thickness of -1 means the whole control across the bar. A smaller one keeps a vertical bar at
// the left edge and a horizontal one at the bottom, which is why horizontal coordinates start from
// B - W.
int CGradientCtrlImpl::GetBarThickness() const {
    if (m_pOwner->m_nThickness != -1)
        return m_pOwner->m_nThickness;
    return IsVertical() ? m_pOwner->width() : m_pOwner->height();
}

int CGradientCtrlImpl::Extent() const {
    return IsVertical() ? m_pOwner->height() : m_pOwner->width();
}

// Maps 0..1 to 4..Extent() - 6, dropping the fraction: with an extent of 210, 0.5 gives 100 + 4 =
// 104. The position is not clamped here.
int CGradientCtrlImpl::PosToPixel(float pos) const {
    return static_cast<int>(std::trunc((Extent() - 10.0) * pos)) + 4;
}

float CGradientCtrlImpl::PixelToPos(int coordinate) const {
    // A bar of 10 pixels or less has no length to map onto.
    const int extent = Extent();
    if (extent <= 10)
        return 0.0f;
    // With an extent of 210, coordinate 5 gives 0, 105 gives 100 / 201 = 0.498 and 206 gives 1.
    // Points beyond either end are clamped, so a drag past the bar stays in range.
    const float pos = static_cast<float>(coordinate - 5) / static_cast<float>(extent - 9);
    return pos < 0.0f ? 0.0f : (pos > 1.0f ? 1.0f : pos);
}

// Relies on the pegs being in order of position, since each is compared only with the one before
// it. A peg within 10 pixels of its predecessor continues a run, and the run alternates between
// row 0 and row 1: pixels 50, 55, 60, 90 give 0, 1, 0, 0.
int CGradientCtrlImpl::GetPegOffset(int index) const {
    const CGradient& g = m_pOwner->GetGradient();
    int place = 0;
    int previous = 0;
    for (int i = 0; i <= index && i < g.GetPegCount(); ++i) {
        const int current = PosToPixel(g.GetPeg(i).m_fPos);
        place = (i > 0 && previous >= current - 10) ? place + 1 : 0;
        previous = current;
    }
    return place % 2;
}

std::vector<int> CGradientCtrlImpl::PegOffsets() const {
    const CGradient& g = m_pOwner->GetGradient();
    std::vector<int> offsets(static_cast<std::size_t>(g.GetPegCount()));
    int place = 0;
    int previous = 0;
    for (int i = 0; i < g.GetPegCount(); ++i) {
        const int current = PosToPixel(g.GetPeg(i).m_fPos);
        // Has to stay the same rule as in GetPegOffset: DrawPegs takes its offsets from here,
        // DrawSelection from there, and the marker would otherwise miss its peg.
        place = (i > 0 && previous >= current - 10) ? place + 1 : 0;
        previous = current;
        offsets[static_cast<std::size_t>(i)] = place % 2;
    }
    return offsets;
}

std::vector<int> CGradientCtrlImpl::VisiblePegs(const std::vector<int>& offsets) const {
    const CGradient& g = m_pOwner->GetGradient();
    std::vector<int> visible;
    std::unordered_set<std::int64_t> covered;
    for (int i = g.GetPegCount() - 1; i >= 0; --i) {
        const std::int64_t place = PosToPixel(g.GetPeg(i).m_fPos);
        // Offsets are 0 or 1, so doubling the pixel makes a unique key: pixel 50 in row 1 is 101.
        // Walking from the last peg down keeps the one that would be painted on top.
        if (covered.insert(place * 2 + offsets[static_cast<std::size_t>(i)]).second)
            visible.push_back(i);
    }
    // Back to ascending order, so that where marks overlap partly the later peg still covers the
    // earlier.
    std::reverse(visible.begin(), visible.end());
    return visible;
}

QRect CGradientCtrlImpl::GetPegRect(int index, int side) const {
    // The start and end squares have negative indices and no second row, so their offset is 0.
    return GetPegRect(index, side, index >= 0 ? GetPegOffset(index) : 0);
}

// Start and end give 7 by 7 squares at fixed places and ignore the offset. Other indices must be
// valid pegs; their rectangle covers just the triangle DrawPeg paints.
QRect CGradientCtrlImpl::GetPegRect(int index, int side, int offset) const {
    const int R = m_pOwner->width(), B = m_pOwner->height(), W = GetBarThickness();
    const bool vertical = IsVertical();
    if (index == CGradient::PEG_START) {
        if (vertical)
            return side == 0 ? Edges(8, 4, 15, 11) : Edges(W - 15, 4, W - 8, 11);
        return side == 0 ? Edges(4, B - 15, 11, B - 8) : Edges(4, B - W + 8, 11, B - W + 15);
    }
    if (index == CGradient::PEG_END) {
        if (vertical)
            return side == 0 ? Edges(8, B - 11, 15, B - 4) : Edges(W - 15, B - 11, W - 8, B - 4);
        return side == 0 ? Edges(R - 11, B - 15, R - 4, B - 8) : Edges(R - 11, B - W + 8, R - 4, B - W + 15);
    }
    const int p = PosToPixel(m_pOwner->GetGradient().GetPeg(index).m_fPos);
    // Row 1 lies 11 pixels further from the bar, one more than the 10 pixel depth of a peg, so the
    // rows don't touch. On the left side of a vertical bar, row 0 spans x 13 to 22 and row 1 spans
    // 2 to 11.
    const int k = 11 * offset;
    if (vertical)
        return side == 0 ? Edges(13 - k, p - 3, 23 - k, p + 6) : Edges(W - 23 + k, p - 3, W - 13 + k, p + 6);
    return side == 0 ? Edges(p - 3, B - 23 + k, p + 6, B - 13 + k)
                     : Edges(p - 3, B - W + 13 - k, p + 6, B - W + 23 - k);
}

// A side that shows pegs gives up 23 pixels, a bare side 4. For a horizontal control of 210 by 50
// with full thickness and pegs only on top, the frame runs from (4, 23) to (205, 45) inclusive.
QRect CGradientCtrlImpl::FrameRect() const {
    const int R = m_pOwner->width(), B = m_pOwner->height(), W = GetBarThickness();
    const int side0 = m_bPegsLeftBottom ? 23 : 4;
    const int side1 = m_bPegsRightTop ? 23 : 4;
    if (IsVertical())
        return Edges(side0, 4, W - side1, B - 4);
    return Edges(4, B - W + side1, R - 4, B - side0);
}

QPoint CGradientCtrlImpl::Anchor(int index, int side) const {
    return Anchor(index, side, GetPegOffset(index));
}

// The anchor is chosen per side so that, with Triangle's own shift, the tip of a row 0 peg lands
// on the pixel next to the frame.
QPoint CGradientCtrlImpl::Anchor(int index, int side, int offset) const {
    const int B = m_pOwner->height(), W = GetBarThickness();
    const int p = PosToPixel(m_pOwner->GetGradient().GetPeg(index).m_fPos);
    const int k = 11 * offset;
    if (IsVertical())
        return side == 1 ? QPoint(W - 23 + k, p) : QPoint(23 - k, p);
    return side == 1 ? QPoint(p, B - W + 22 - k) : QPoint(p, B - 24 + k);
}

// Pegs point at the bar: those right of a vertical bar point left, those above a horizontal one
// point down.
int CGradientCtrlImpl::Direction(int side) const {
    if (IsVertical())
        return side == 1 ? kLeft : kRight;
    return side == 1 ? kDown : kUp;
}

void CGradientCtrlImpl::Draw(QPainter& dc) {
    // The index may have gone stale after pegs were removed or SetSelIndex was called, which
    // checks nothing. It is reset before DrawSelection uses it to look up a peg.
    if (m_pOwner->m_nSelected >= m_pOwner->GetGradient().GetPegCount())
        m_pOwner->m_nSelected = CGradient::PEG_NONE;
    DrawColourBar(dc);
    DrawEndSquares(dc);
    DrawPegs(dc);
    // Comes after the squares and pegs because it inverts the pixels already there.
    DrawSelection(dc, m_pOwner->m_nSelected);
    dc.setPen(QPen(kWindowText, 1));
    dc.setBrush(Qt::NoBrush);
    const QRect frame = FrameRect();
    // A one pixel pen makes drawRect cover one pixel more than the rectangle's width and height,
    // hence the reduction here and for the end squares.
    dc.drawRect(frame.adjusted(0, 0, -1, -1));
}

void CGradientCtrlImpl::DrawColourBar(QPainter& dc) {
    const int B = m_pOwner->height(), W = GetBarThickness();
    const int E = Extent();
    // Also no bar along an extent of 10 pixels or less: it would have no length.
    if (B < 11 || E <= 10)
        return;
    // What is left inside the frame: each margin is FrameRect's plus one pixel for the line. A
    // thickness of 50 with pegs on one side leaves 50 - 5 - 24 = 21.
    const int T = W - (m_bPegsLeftBottom ? 24 : 5) - (m_bPegsRightTop ? 24 : 5);
    const int L = E - 10;
    if (T <= 0)
        return;
    std::vector<std::uint8_t> table(3 * static_cast<std::size_t>(L));
    m_pOwner->GetGradient().BuildColourTable(table.data(), L);
    const bool vertical = IsVertical();
    QImage strip(vertical ? 1 : L, vertical ? L : 1, QImage::Format_RGB32);
    for (int i = 0; i < L; ++i) {
        const std::uint8_t* e = &table[3 * static_cast<std::size_t>(i)];
        // The table holds three bytes per pixel of length, blue first and red last, so they are
        // swapped for qRgb.
        strip.setPixel(vertical ? 0 : i, vertical ? i : 0, qRgb(e[2], e[1], e[0]));
    }
    const QRect target =
        vertical ? QRect(m_bPegsLeftBottom ? 24 : 5, 5, T, L) : QRect(5, B - W + (m_bPegsRightTop ? 24 : 5), L, T);
    // The strip is one pixel thick and is stretched across the bar, so the gradient is computed
    // once per step along it.
    dc.drawImage(target, strip);
}

void CGradientCtrlImpl::DrawEndSquares(QPainter& dc) {
    const CGradient& g = m_pOwner->GetGradient();
    dc.setPen(QPen(kWindowText, 1));
    for (int side = 0; side < 2; ++side) {
        if (!(side == 0 ? m_bPegsLeftBottom : m_bPegsRightTop))
            continue;
        for (int which : {CGradient::PEG_START, CGradient::PEG_END}) {
            const QRect r = GetPegRect(which, side);
            dc.setBrush(ColorRefToQColor(g.GetPeg(which).m_clrColour));
            dc.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
}

void CGradientCtrlImpl::DrawPegs(QPainter& dc) {
    const CGradient& g = m_pOwner->GetGradient();
    const std::vector<int> offsets = PegOffsets();
    for (int i : VisiblePegs(offsets))
        for (int side = 0; side < 2; ++side)
            if (side == 0 ? m_bPegsLeftBottom : m_bPegsRightTop)
                DrawPeg(dc, Anchor(i, side, offsets[static_cast<std::size_t>(i)]), g.GetPeg(i).m_clrColour,
                        Direction(side));
}

void CGradientCtrlImpl::DrawPeg(QPainter& dc, QPoint anchor, COLORREF colour, int direction) {
    const QPolygon corners = Triangle(anchor, direction);
    dc.setPen(Qt::NoPen);
    dc.setBrush(ColorRefToQColor(colour));
    dc.drawPolygon(corners);
    dc.setPen(QPen(kWindowText, 1));
    dc.setBrush(Qt::NoBrush);
    dc.drawPolygon(corners);
}

// Takes a peg index or the negative index of an end square; PEG_NONE and anything below PEG_START
// draw nothing. End squares get a ring just inside their outline, pegs a smaller triangle.
void CGradientCtrlImpl::DrawSelection(QPainter& dc, int selection) {
    if (selection == CGradient::PEG_NONE || selection < CGradient::PEG_START)
        return;
    // Inverted, so that the mark shows on any colour.
    dc.save();
    dc.setCompositionMode(QPainter::RasterOp_NotDestination);
    dc.setPen(QPen(Qt::black, 1));
    dc.setBrush(Qt::NoBrush);
    for (int side = 0; side < 2; ++side) {
        if (!(side == 0 ? m_bPegsLeftBottom : m_bPegsRightTop))
            continue;
        if (selection < 0)
            dc.drawRect(GetPegRect(selection, side).adjusted(1, 1, -2, -2));
        else
            DrawSelMarker(dc, Anchor(selection, side), Direction(side));
    }
    // Ends the inverting mode, which would otherwise also apply to the frame drawn next.
    dc.restore();
}

void CGradientCtrlImpl::DrawSelMarker(QPainter& dc, QPoint a, int direction) {
    const int x = a.x(), y = a.y();
    QPolygon marker;
    switch (direction) {
    case kLeft: marker = QPolygon({QPoint(x + 8, y - 2), QPoint(x + 2, y + 1), QPoint(x + 8, y + 4)}); break;
    case kRight: marker = QPolygon({QPoint(x - 9, y - 2), QPoint(x - 3, y + 1), QPoint(x - 9, y + 4)}); break;
    case kDown: marker = QPolygon({QPoint(x - 2, y - 8), QPoint(x + 1, y - 2), QPoint(x + 4, y - 8)}); break;
    default: marker = QPolygon({QPoint(x - 2, y + 9), QPoint(x + 1, y + 3), QPoint(x + 4, y + 9)}); break;
    }
    dc.drawPolygon(marker);
}

// Order matters, as TipAt takes the first area that holds the point: pegs, then end squares, then
// the bar. Ids 1 to 4 are the end squares, 5 is the bar and pegs start at 6, with both sides of a
// peg sharing one id. An empty format line leaves out its tools.
void CGradientCtrlImpl::RebuildTooltips() {
    const CGradient& g = m_pOwner->GetGradient();
    m_tools.clear();
    // Holds the number of pegs, not the size of m_tools, and is set even when the format is empty.
    m_nToolCount = g.GetPegCount();
    const QString& format = m_pOwner->m_strTipFormat;
    if (format.isEmpty())
        return;
    auto shown = [this](int side) { return side == 0 ? m_bPegsLeftBottom : m_bPegsRightTop; };
    const QString pegLine = GetTipLine(format, 1);
    if (!pegLine.isEmpty()) {
        // A point shows the tip of the first peg whose area holds it: a later peg with the very same area
        // can never show its own, so it gets no tool.
        const std::vector<int> offsets = PegOffsets();
        std::unordered_set<std::int64_t> placed;
        for (int i = 0; i < g.GetPegCount(); ++i) {
            const int offset = offsets[static_cast<std::size_t>(i)];
            if (!placed.insert(std::int64_t{PosToPixel(g.GetPeg(i).m_fPos)} * 2 + offset).second)
                continue;
            for (int side = 0; side < 2; ++side)
                if (shown(side))
                    m_tools.push_back({i + 6, GetPegRect(i, side, offset), ExpandTipTags(pegLine, g.GetPeg(i))});
        }
    }
    const QString start = ExpandTipTags(GetTipLine(format, 2), g.GetPeg(CGradient::PEG_START));
    if (!start.isEmpty()) {
        if (shown(1))
            m_tools.push_back({1, GetPegRect(CGradient::PEG_START, 1), start});
        if (shown(0))
            m_tools.push_back({2, GetPegRect(CGradient::PEG_START, 0), start});
    }
    const QString end = ExpandTipTags(GetTipLine(format, 3), g.GetPeg(CGradient::PEG_END));
    if (!end.isEmpty()) {
        if (shown(1))
            m_tools.push_back({3, GetPegRect(CGradient::PEG_END, 1), end});
        if (shown(0))
            m_tools.push_back({4, GetPegRect(CGradient::PEG_END, 0), end});
    }
    // Used as it stands, without expanding tags, since no peg belongs to the bar.
    const QString bar = GetTipLine(format, 4);
    if (!bar.isEmpty()) {
        QRect frame = FrameRect();
        if (IsVertical()) {
            if (frame.bottom() + 1 > 10)
                frame.setBottom(frame.bottom() - 4);
        } else if (frame.right() + 1 > 10) {
            frame.setRight(frame.right() - 4);
        }
        m_tools.push_back({5, frame, bar});
    }
}

QString CGradientCtrlImpl::TipAt(QPoint point) const {
    if (!m_pOwner->m_bShowTips || !m_bTipsActive)
        return {};
    for (const Tool& tool : m_tools)
        if (tool.rect.contains(point))
            return tool.text;
    return {};
}

// Empty text leaves a tip already on screen as it is. The label is created on first use and reused
// until DestroyTrackingTip deletes it.
void CGradientCtrlImpl::ShowTrackingTip(QPoint screenPoint, const QString& text) {
    if (text.isEmpty())
        return;
    if (!m_hTrackTip) {
        m_hTrackTip = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::WindowStaysOnTopHint);
        m_hTrackTip->setObjectName(QStringLiteral("GradientTrackTip"));
        m_hTrackTip->setMargin(2);
    }
    m_hTrackTip->setText(text);
    m_hTrackTip->adjustSize();
    m_hTrackTip->move(screenPoint);
    m_hTrackTip->show();
}

void CGradientCtrlImpl::DestroyTrackingTip() {
    m_hTrackTip.reset();
}

QString CGradientCtrlImpl::TrackingTipText() const {
    return m_hTrackTip ? m_hTrackTip->text() : QString();
}

// Lines count from 0, and empty ones keep their place. A line past the end gives an empty string,
// which callers take as no tip.
QString CGradientCtrlImpl::GetTipLine(const QString& text, int line) {
    if (text.isEmpty())
        return {};
    const QStringList lines = text.split(QLatin1Char('\n'));
    return line >= 0 && line < lines.size() ? lines[line] : QString();
}

QString CGradientCtrlImpl::ExpandTipTags(QString line, const CPeg& peg) {
    // Red is the low byte: 0x0000FF80 gives r 128, g 255, b 0, so &R becomes 128, &HEXR 80 and
    // &FLOATR 0.502.
    const unsigned r = peg.m_clrColour & 0xFF, g = peg.m_clrColour >> 8 & 0xFF, b = peg.m_clrColour >> 16 & 0xFF;
    line.replace(QStringLiteral("&&"), QStringLiteral("&"));
    line.replace(QStringLiteral("&SELPOS"), QString::asprintf("%.2f", static_cast<double>(peg.m_fPos)));
    line.replace(QStringLiteral("&HEXR"), QString::asprintf("%2.2X", r));
    line.replace(QStringLiteral("&HEXG"), QString::asprintf("%2.2X", g));
    line.replace(QStringLiteral("&HEXB"), QString::asprintf("%2.2X", b));
    line.replace(QStringLiteral("&FLOATR"), QString::asprintf("%0.3f", r / 255.0));
    line.replace(QStringLiteral("&FLOATG"), QString::asprintf("%0.3f", g / 255.0));
    line.replace(QStringLiteral("&FLOATB"), QString::asprintf("%0.3f", b / 255.0));
    line.replace(QStringLiteral("&R"), QString::asprintf("%u", r));
    line.replace(QStringLiteral("&G"), QString::asprintf("%u", g));
    line.replace(QStringLiteral("&B"), QString::asprintf("%u", b));
    return line;
}
