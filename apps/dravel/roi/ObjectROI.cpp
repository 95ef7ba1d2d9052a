/*
 * Draws measuring shapes over an image and lets the mouse create, move and reshape them. A button
 * press goes through BeginCreate or BeginEdit to StartTrack, later input goes to TrackEvent, and a
 * finished gesture ends in FinishGesture or, for a polygon being created, in CompleteCreation.
 * m_nState steers drawing and labels: 0 is idle, 1 is being created, 2 is selected and 3 is being
 * reshaped. Geometry is kept in image pixels, and the circle, line and polygon also keep a grey
 * mask of their inside for hit and pixel tests. New shapes take their name and colours from
 * counters shared per kind, which advance when a creation completes.
 */
#include "roi/ObjectROI.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace roi {

namespace {

// The number and colour index the next shape of a kind will take. Constructors read them without
// advancing them, so a shape abandoned before CompleteCreation leaves its number and colour to the
// next one.
struct KindCounters {
    int name = 1;
    int colour = 0;
};
std::array<KindCounters, 6> g_counters; // by kind number
// ResetRoiCounters leaves this alone, so shapes made after a reset repeat old names but not old
// ids.
unsigned g_nextId = 1;

constexpr RoiColours kColourTable[8] = {
    {0x000000, 0xE0E0E0, 0xFF8000}, {0x00FFFF, 0x4080FF, 0xFFFF80}, {0x8080FF, 0x80FFFF, 0x80FF00},
    {0x0000FF, 0x00FFFF, 0x80FF80}, {0x404080, 0x4080FF, 0x80FFFF}, {0x000080, 0x0080FF, 0x8080FF},
    {0x000040, 0x004080, 0x00FF80}, {0xFF8000, 0xC080FF, 0xE08000},
};

// Red sits in the low byte, the reverse of the usual RRGGBB notation: Rgb(255, 128, 64) is
// 0x4080FF. The hexadecimal values in kColourTable are read the same way, so 0x00FFFF there is
// yellow.
constexpr COLORREF Rgb(int r, int g, int b) {
    return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16;
}

constexpr COLORREF kSpotTable[8][2] = {
    {Rgb(0, 0, 0), Rgb(224, 224, 224)},       {Rgb(255, 255, 0), Rgb(255, 128, 64)},
    {Rgb(255, 128, 128), Rgb(255, 255, 128)}, {Rgb(255, 0, 0), Rgb(255, 255, 0)},
    {Rgb(128, 64, 64), Rgb(255, 128, 64)},    {Rgb(128, 0, 0), Rgb(255, 128, 0)},
    {Rgb(64, 0, 0), Rgb(128, 64, 0)},         {Rgb(0, 128, 255), Rgb(255, 128, 192)},
};

// Any unit number other than 1 and 2 falls back to Celsius.
QChar UnitLetter(int unit) {
    return unit == 1 ? u'F' : unit == 2 ? u'K' : u'C';
}

template <class T>
CObjectROI* Make() {
    return new T;
}

// Indexed directly by kind number, so the order of the rows matters and row 0 is a filler that
// RoiClassOfKind does not hand out.
constexpr RoiClass kClasses[6] = {
    {"", nullptr},
    {"CSpotROI", &Make<CSpotROI>},
    {"CRectROI", &Make<CRectROI>},
    {"CCircleROI", &Make<CCircleROI>},
    {"CLineROI", &Make<CLineROI>},
    {"CPolygonROI", &Make<CPolygonROI>},
};

QPen RoiPen(COLORREF c, int alpha, qreal width, Qt::PenStyle style) {
    QPen pen(ColorFromRef(c, alpha), width, style);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Fills a mask of the given size black and lets `paint` draw the inside white, anti-aliased.
template <class F>
QImage BuildMask(int w, int h, F&& paint) {
    // A width or height of zero or less gives a null image, which MaskSet answers with false for
    // any point. The caller gets a null mask back instead of a painter on an image that cannot be
    // drawn on.
    QImage mask(std::max(w, 0), std::max(h, 0), QImage::Format_Grayscale8);
    if (mask.isNull())
        return {};
    mask.fill(0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    paint(p);
    return mask;
}

// The square handle of half size `half` around a point (right and bottom exclusive).
RoiRect BoxAround(QPoint c, int half) {
    return {c.x() - half, c.y() - half, c.x() + half, c.y() + half};
}

// A vertical or horizontal line shorter than 5 pixels gets 5 along its axis, inside 0..limit-1.
void StretchToMinimum(int& start, int& end, int limit) {
    // The direction of the line is kept, and at a border the whole line slides back inside. With
    // limit 320, 317 to 318 first becomes 317 to 322 and then 314 to 319; going the other way, 3
    // to 1 becomes 5 to 0. start and end must differ, because equal values would count as the
    // downward case.
    if (end > start) {
        end = start + 5;
        if (end >= limit)
            start = limit - 6, end = limit - 1;
    } else {
        end = start - 5;
        if (end < 0)
            end = 0, start = 5;
    }
}

QRectF RectF(const RoiRect& r) {
    return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom));
}

// Any non-zero grey counts as inside, so the half-covered pixels of the anti-aliased rim belong to
// the shape. Points beyond the mask are simply outside.
bool MaskSet(const QImage& mask, int x, int y) {
    return x >= 0 && y >= 0 && x < mask.width() && y < mask.height() && mask.constScanLine(y)[x] != 0;
}

} // namespace

const RoiClass* RoiClassOfKind(int kind) {
    return kind >= 1 && kind <= 5 ? &kClasses[kind] : nullptr;
}

void ResetRoiCounters() {
    g_counters = {};
}

// The mask wraps the index into the eight rows: 8 gives row 0 and -1 gives row 7.
RoiColours RoiColourEntry(int index) {
    return kColourTable[index & 7];
}

void SpotColourEntry(int index, COLORREF& first, COLORREF& second) {
    first = kSpotTable[index & 7][0];
    second = kSpotTable[index & 7][1];
}

QColor ColorFromRef(COLORREF c, int alpha) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, alpha);
}

QFont LabelFont(const QString& face, int size) {
    QFont font(face);
    font.setPixelSize(std::max(1, size));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// Cuts the text at 255 characters just as DrawOutlinedText does, so the measured box fits what is
// drawn.
QSize MeasureLabelText(const QString& text, const QString& face, int size) {
    const QFontMetrics fm(LabelFont(face, size));
    return {fm.horizontalAdvance(text.left(255)), fm.height()};
}

void DrawOutlinedText(QPainter& painter, const QString& text, int x, int y, COLORREF fill, COLORREF outline,
                      const QString& face, int size) {
    const QFont font = LabelFont(face, size);
    QPainterPath path;
    // y is the top of the text, but addText wants the baseline, so the ascent is added.
    path.addText(x, y + QFontMetrics(font).ascent(), font, text.left(255));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The stroke comes first: the fill then covers its inner half, and about one pixel of outline
    // stays visible around the letters.
    painter.strokePath(path, QPen(ColorFromRef(outline), 2));
    painter.fillPath(path, ColorFromRef(fill));
    painter.restore();
}

// ---------------------------------------------------------------- base

CObjectROI::CObjectROI() : m_nID(g_nextId++) {}

// With whole unset, an overlap of the two rectangles is enough; with whole set, the bound must lie
// completely inside rc. An empty overlap fails in both cases, so an unplaced spot with its empty
// bound is not found.
bool CObjectROI::IsInRect(const RoiRect& rc, bool whole) const {
    const RoiRect& b = m_rcBound;
    const RoiRect cut{std::max(b.left, rc.left), std::max(b.top, rc.top), std::min(b.right, rc.right),
                      std::min(b.bottom, rc.bottom)};
    if (cut.IsEmpty())
        return false;
    return !whole || (b.left >= rc.left && b.top >= rc.top && b.right <= rc.right && b.bottom <= rc.bottom);
}

// A shape whose creation ends goes back to idle, while an edited one stays selected.
void CObjectROI::EndTrack() {
    m_nTrackCode = -1;
    m_nState = m_nState == 1 ? 0 : 2;
    Invalidate();
}

// Sets the flag without which PtInMask answers false. It refuses a shape that is being created,
// selected or edited, and for the kinds from kCircle upwards also one that has no mask yet.
bool CObjectROI::BeginPixelTest() {
    if (m_nState != 0)
        return false;
    if (m_nType >= kCircle && (m_imgMask.isNull() || m_imgMask.width() == 0 || m_imgMask.height() == 0))
        return false;
    m_bPixelTest = 1;
    return true;
}

// A negative coordinate marks a minimum that has not been set; the output arguments are then left
// untouched.
bool CObjectROI::GetMinPoint(QPoint& p, float& t, int& size) const {
    if (m_ptMin.x() < 0 || m_ptMin.y() < 0)
        return false;
    p = m_ptMin, t = m_fMinTemp, size = m_nMinMarkSize;
    return true;
}

bool CObjectROI::GetMaxPoint(QPoint& p, float& t, int& size) const {
    if (m_ptMax.x() < 0 || m_ptMax.y() < 0)
        return false;
    p = m_ptMax, t = m_fMaxTemp, size = m_nMaxMarkSize;
    return true;
}

// Scales the rectangle by the second pair of factors and compares it with the size of the view,
// not its position, so the view is taken to start at 0, 0. The track code uses it to refuse a move
// that would leave the view.
bool CObjectROI::IsInsideView(const RoiRect& rc) const {
    const RoiRect s{int(rc.left * m_fScale2X), int(rc.top * m_fScale2Y), int(rc.right * m_fScale2X),
                    int(rc.bottom * m_fScale2Y)};
    return !s.IsEmpty() && s.left >= 0 && s.top >= 0 && s.right <= m_rcView.Width() && s.bottom <= m_rcView.Height();
}

// Codes 0 to 3 are the corners clockwise from the top left, and 4 to 7 the middles of the top,
// right, bottom and left sides. BeginEdit and TrackGeometry depend on this numbering. Side handles
// reach half the size to either side of the middle in integer arithmetic, so a w of 5 gives a top
// handle 4 pixels wide.
bool CObjectROI::GetHandleRect(const RoiRect& rc, RoiRect& out, int code, int w, int h) {
    out = {};
    const int midX = rc.left + int(std::ceil((rc.right - rc.left) / 2.0));
    const int midY = rc.top + int(std::ceil((rc.bottom - rc.top) / 2.0));
    switch (code) {
    case 0: out = {rc.left, rc.top, rc.left + w, rc.top + h}; break;
    case 1: out = {rc.right - w, rc.top, rc.right, rc.top + h}; break;
    case 2: out = {rc.right - w, rc.bottom - h, rc.right, rc.bottom}; break;
    case 3: out = {rc.left, rc.bottom - h, rc.left + w, rc.bottom}; break;
    case 4: out = {midX - w / 2, rc.top, midX + w / 2, rc.top + h}; break;
    case 5: out = {rc.right - w, midY - h / 2, rc.right, midY + h / 2}; break;
    case 6: out = {midX - w / 2, rc.bottom - h, midX + w / 2, rc.bottom}; break;
    case 7: out = {rc.left, midY - h / 2, rc.left + w, midY + h / 2}; break;
    default: return false;
    }
    return true;
}

void CObjectROI::Redraw(bool redraw) {
    if (redraw)
        Invalidate();
}

void CObjectROI::Invalidate() {
    if (m_hWndCanvas)
        m_hWndCanvas->update();
}

// The event is queued and Qt deletes it after delivery, so the canvas reacts once the current
// mouse handling has returned rather than in the middle of it.
void CObjectROI::PostChanged() {
    if (m_hWndCanvas)
        QCoreApplication::postEvent(m_hWndCanvas, new QEvent(kRoiChangedEvent));
}

QString CObjectROI::WithName(const QString& geometry) const {
    return m_bShowName == 1 ? m_strName + u' ' + geometry : geometry;
}

// With m_bShowTemp off, just the name is left, or an empty text that suppresses the label. One of
// the two extremes is shown when exactly one flag is 1; with both or neither set, both appear, as
// in "[20.5°C 31.2°C]".
QString CObjectROI::TempLabel() const {
    if (m_bShowTemp != 1)
        return m_bShowName == 1 ? m_strName : QString();
    const QChar unit = UnitLetter(m_nTempUnit);
    QString values;
    if (m_bShowMin == 1 && m_bShowMax != 1)
        values = QString::asprintf("[%.1f", double(m_fMinTemp)) + u'\u00B0' + unit + u']';
    else if (m_bShowMax == 1 && m_bShowMin != 1)
        values = QString::asprintf("[%.1f", double(m_fMaxTemp)) + u'\u00B0' + unit + u']';
    else
        values = QString::asprintf("[%.1f", double(m_fMinTemp)) + u'\u00B0' + unit +
                 QString::asprintf(" %.1f", double(m_fMaxTemp)) + u'\u00B0' + unit + u']';
    return WithName(values);
}

void CObjectROI::DrawLabelText(QPainter& painter, const QString& text, int x, int y) {
    if (text.isEmpty())
        return;
    // The filled box belongs to idle shapes and needs both box flags; during creation or editing
    // the text is drawn without it.
    if (m_nState == 0 && m_bLabelBox == 1 && m_bLabelBoxStyle == 1) {
        const QSize sz = MeasureLabelText(text, m_szFontFace, m_nFontSize);
        painter.fillRect(QRect(x, y, sz.width(), sz.height()), ColorFromRef(m_clrBoxBk));
        DrawOutlinedText(painter, text, x, y, m_clrBoxText, m_clrTextOutline, m_szFontFace, m_nFontSize);
    } else {
        DrawOutlinedText(painter, text, x, y, m_clrText, m_clrTextOutline, m_szFontFace, m_nFontSize);
    }
}

// Goes from image to view pixels through both scale factors and rounds once, at the end, so that
// no error builds up between the two steps.
int CObjectROI::ViewX(int x) const {
    return int(std::lround(double(x) * double(m_fScale1X) * double(m_fScale2X)));
}

int CObjectROI::ViewY(int y) const {
    return int(std::lround(double(y) * double(m_fScale1Y) * double(m_fScale2Y)));
}

// Puts the label above the top left corner, shifts it left if it would pass the right border, and
// puts it below the shape if there is no room above. With a 320-pixel image at scale 1, a 60-pixel
// label for a left edge of 280 starts at 281, would end at 341, and is moved to 320 - 60 - 1 =
// 259.
QPoint CObjectROI::LabelOrigin(QSize sz) const {
    const RoiRect& rc = m_rcBound;
    const int width = ViewX(m_szImage.width());
    int x = ViewX(rc.left) + 1;
    int y = ViewY(rc.top) - sz.height() - 1;
    const int limit = width - 1;
    if (m_nType == kCircle ? x + sz.width() >= limit : x + sz.width() > limit)
        x = width - sz.width() - 1;
    if (y < 1)
        y = ViewY(rc.bottom) + 1;
    return {x, y};
}

// An empty rectangle means there is no label. DrawLabel takes its position from here, so the drawn
// label and the reported rectangle agree.
QRect CObjectROI::LabelRect() const {
    const QString text = LabelText();
    if (!IsShown() || text.isEmpty())
        return {};
    const QSize sz = MeasureLabelText(text, m_szFontFace, m_nFontSize);
    return {LabelOrigin(sz), sz};
}

void CObjectROI::DrawLabel(QPainter& painter) {
    const QRect r = LabelRect();
    if (!r.isEmpty())
        DrawLabelText(painter, LabelText(), r.x(), r.y());
}

// Single pixels need the extra -1: in an image 320 wide, mirrored column 0 becomes 319.
QPoint CObjectROI::DisplayPoint(QPoint p) const {
    return {m_bMirror == 1 ? m_szImage.width() - p.x() - 1 : p.x(),
            m_bFlip == 1 ? m_szImage.height() - p.y() - 1 : p.y()};
}

RoiRect CObjectROI::DisplayRect(const RoiRect& rc) const {
    RoiRect r = rc;
    if (m_bMirror == 1)
        r.left = m_szImage.width() - rc.right, r.right = m_szImage.width() - rc.left;
    if (m_bFlip == 1)
        r.top = m_szImage.height() - rc.bottom, r.bottom = m_szImage.height() - rc.top;
    return r;
}

// Allows a coordinate equal to the width or height, one past the last pixel, whereas InImage does
// not.
QPoint CObjectROI::Clamp(QPoint p) const {
    return {std::clamp(p.x(), 0, m_szImage.width()), std::clamp(p.y(), 0, m_szImage.height())};
}

// Takes the current number without advancing it; CompleteCreation does that once the shape is
// finished. kind must be a valid index into g_counters.
void CObjectROI::TakeKindName(int kind, const char* nameFormat) {
    m_nType = kind;
    m_strName = QString::asprintf(nameFormat, g_counters[kind].name);
}

void CObjectROI::TakeKindLook(int kind, const char* nameFormat) {
    TakeKindName(kind, nameFormat);
    const RoiColours c = kColourTable[g_counters[kind].colour];
    m_clrLine = c.line, m_clrHandle = c.handle, m_clrSelect = c.select;
}

bool CObjectROI::OnCreateButtonDown(Qt::KeyboardModifiers, QPoint p) {
    if (!CanCreateAt(p))
        return false;
    // The start geometry is set before the owner hears of the shape. State 1 has to precede
    // StartTrack, because with an empty view that function calls EndTrack, which turns a 1 into 0
    // but anything else into 2.
    const int code = BeginCreate(p);
    NotifyOwner(false);
    m_nState = 1;
    return StartTrack(code, p);
}

void CObjectROI::NotifyOwner(bool done) {
    if (m_pfnNotify)
        m_pfnNotify(m_pOwner, this, done);
}

// Folds both line ends and any polygon vertex into one code, for callers that care about the sort
// of handle and not which one it is.
int CObjectROI::HitTestHandleKind(QPoint p) const {
    const int code = HitTestHandle(p);
    return code == kCodeLineStart || code == kCodeLineEnd || code >= kPolygonVertexBase ? kCodeVertexKind : code;
}

// BeginEdit gets the code from the hit test and chooses the state, 2 or 3, before tracking starts.
// The press counts as taken even if StartTrack ends at once on an empty view; the shape is then
// left selected.
bool CObjectROI::OnEditButtonDown(Qt::KeyboardModifiers, QPoint p) {
    if (!HitTest(p))
        return false;
    const int code = HitTestHandle(p);
    m_nState = BeginEdit(code, p);
    StartTrack(code, p);
    return true;
}

// Shared end of a mouse gesture; its true is what TrackEvent passes back to say that tracking is
// over. m_nState is not changed here, so a new shape stays in state 1 until EndTrack is called.
bool CObjectROI::FinishGesture() {
    if (m_nState == 1)
        CompleteCreation();
    PostChanged();
    Invalidate();
    return true;
}

bool CObjectROI::FitsImage(const RoiRect& r) const {
    return r.left >= 0 && r.top >= 0 && r.right <= m_szImage.width() && r.bottom <= m_szImage.height();
}

// Limits a shift so that the bound stays within 0 and the image size on both axes. The bound must
// not be larger than the image, or the lower limit passed to std::clamp would exceed the upper
// one.
QPoint CObjectROI::ClampShift(QPoint d, const RoiRect& bound) const {
    return {std::clamp(d.x(), -bound.left, m_szImage.width() - bound.right),
            std::clamp(d.y(), -bound.top, m_szImage.height() - bound.bottom)};
}

QPoint CObjectROI::LandOnEdge(QPoint d, QPoint p, const RoiRect& bound) const {
    const int W = m_szImage.width(), H = m_szImage.height();
    if (p.y() == H - 1)
        d.setY(p.y() - bound.bottom);
    if (p.y() == 0)
        d.setY(-bound.top);
    if (p.x() == W - 1)
        d.setX(p.x() - bound.right);
    if (p.x() == 0)
        d.setX(-bound.left);
    return d;
}

// Shows the geometry while the shape is created, selected or edited, and the temperatures when it
// is idle.
QString CObjectROI::OutlineLabel(const QString& geometry) const {
    return m_nState != 0 ? WithName(geometry) : TempLabel();
}

// Idle is thin and solid, selected is three pixels wide in the selection colour, and states 1 and
// 3 are dashed. The round cap replaces RoiPen's flat one outside the idle state.
QPen CObjectROI::OutlinePen() const {
    if (m_nState == 0)
        return RoiPen(m_clrLine, 200, 1, Qt::SolidLine);
    QPen pen = m_nState == 2 ? RoiPen(m_clrSelect, 200, 3, Qt::SolidLine) : RoiPen(m_clrLine, 200, 1, Qt::DashLine);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// Works in unmirrored image coordinates and does not ask for m_bPixelTest, unlike PtInMask. The
// margin allows for a mask larger than the bound: with a margin of 3, the bound's left edge is
// mask column 3.
bool CObjectROI::MaskCovers(QPoint p) const {
    return MaskSet(m_imgMask, p.x() - m_rcBound.left + m_nMaskMargin, p.y() - m_rcBound.top + m_nMaskMargin);
}

bool CObjectROI::PtInMaskBound(QPoint p) const {
    return !m_imgMask.isNull() && DisplayRect(m_rcBound).Contains(p);
}

// Takes a point as displayed and finds the mask pixel behind it. The mask is stored unmirrored, so
// the offset from the displayed bound is turned back: in a mask 10 wide without margin, offset 2
// of a mirrored shape reads column 7.
bool CObjectROI::PtInMask(QPoint p) const {
    if (m_bPixelTest != 1 || m_imgMask.isNull() || !PtInDisplayBound(p))
        return false;
    const RoiRect shown = DisplayRect(m_rcBound);
    int dx = p.x() - shown.left + m_nMaskMargin;
    int dy = p.y() - shown.top + m_nMaskMargin;
    if (m_bMirror == 1)
        dx = m_imgMask.width() - dx - 1;
    if (m_bFlip == 1)
        dy = m_imgMask.height() - dy - 1;
    return MaskSet(m_imgMask, dx, dy);
}

void CObjectROI::DrawMinMaxMarks(QPainter& painter) {
    if (m_bShowMin == 0 && m_bShowMax == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The tip of the triangle touches the measured pixel. A dir of 1 spreads it downwards for the
    // blue minimum, and -1 upwards for the red maximum.
    auto mark = [&](QPoint at, int s, int dir, QColor colour) {
        const QPoint q = DisplayPoint(at);
        const QPoint tri[3] = {q, {q.x() - s, q.y() + dir * s}, {q.x() + s, q.y() + dir * s}};
        painter.setBrush(colour);
        painter.drawPolygon(tri, 3, Qt::WindingFill);
    };
    if (m_bShowMin == 1 && m_ptMin.x() >= 0 && m_ptMin.y() >= 0)
        mark(m_ptMin, m_nMinMarkSize, 1, QColor(0, 0, 255));
    if (m_bShowMax == 1 && m_ptMax.x() >= 0 && m_ptMax.y() >= 0)
        mark(m_ptMax, m_nMaxMarkSize, -1, QColor(255, 0, 0));
    painter.restore();
}

// ---------------------------------------------------------------- rectangle

CRectROI::CRectROI() : CRectROI(kRect) {}

CRectROI::CRectROI(int kind) {
    TakeKindLook(kind, kind == kRect ? "Rect %d" : "Circ %d");
}

// Sorts the edges first, since a reversed rectangle has a negative width and would be taken for a
// small one. Then it enforces 12 pixels a side and slides the result back inside at the same size.
// In an image 320 wide, 315..318 grows to 315..327 and ends as 307..319.
void CRectROI::Adjust(RoiRect& rc) const {
    if (rc.left > rc.right)
        std::swap(rc.left, rc.right);
    if (rc.top > rc.bottom)
        std::swap(rc.top, rc.bottom);
    if (rc.Width() < 12)
        rc.right = rc.left + 12;
    if (rc.Height() < 12)
        rc.bottom = rc.top + 12;
    const int w = rc.Width(), h = rc.Height();
    if (rc.right >= m_szImage.width())
        rc.right = m_szImage.width() - 1, rc.left = rc.right - w;
    if (rc.bottom >= m_szImage.height())
        rc.bottom = m_szImage.height() - 1, rc.top = rc.bottom - h;
    // A shape as wide as the image would start at -1; nothing lies left of or above the image.
    rc.left = std::max(rc.left, 0);
    rc.top = std::max(rc.top, 0);
}

// Writes the adjusted rectangle back into rc, so callers and CCircleROI::SetRect go on with the
// final size. The plain rectangle makes no use of the mask flag.
void CRectROI::SetRect(RoiRect& rc, bool) {
    Adjust(rc);
    m_rcBound = rc;
    // A handle takes at most a quarter of a side: a small rectangle keeps a middle that moves it
    // (six-pixel handles would cover all of a 12-pixel one).
    const int w = std::clamp(rc.Width() / 4, 1, 6), h = std::clamp(rc.Height() / 4, 1, 6);
    // The index of a handle is also its hit code, which HitTestHandle returns and BeginEdit
    // interprets.
    for (int i = 0; i < 8; ++i)
        GetHandleRect(rc, m_rcHandles[i], i, w, h);
}

int CRectROI::HitTestHandle(QPoint p) const {
    if (!m_rcBound.Contains(p))
        return -1;
    // The corners come first in the array, so a corner wins where it overlaps a side handle. What
    // is left of the inside moves the shape.
    for (int i = 0; i < 8; ++i)
        if (m_rcHandles[i].Contains(p))
            return i;
    return kCodeMove;
}

// Shifts the rectangle back over a crossed border and keeps its size, where clamping the edges one
// by one would shrink it.
RoiRect CRectROI::ClampMove(const RoiRect& moved) const {
    RoiRect r = moved;
    const int w = r.Width(), h = r.Height();
    if (r.left < 0)
        r.left = 0, r.right = w;
    if (r.right >= m_szImage.width())
        r.right = m_szImage.width() - 1, r.left = r.right - w;
    if (r.top < 0)
        r.top = 0, r.bottom = h;
    if (r.bottom >= m_szImage.height())
        r.bottom = m_szImage.height() - 1, r.top = r.bottom - h;
    return r;
}

// A move that goes too far is shortened and still reported as done; lines and polygons refuse such
// a move instead.
bool CRectROI::MoveBy(QPoint d) {
    RoiRect r = ClampMove(m_rcBound.Moved(d));
    SetRect(r, true);
    return true;
}

// In m_rcTrack, left and top hold the fixed corner and right and bottom the moving one, so the
// rectangle may be reversed while it is dragged.
int CRectROI::BeginCreate(QPoint p) {
    m_rcTrack = {p.x(), p.y(), p.x(), p.y()};
    return kCodeCreate;
}

// Puts the corner opposite the grabbed handle into left/top as the fixed point and the dragged one
// into right/bottom. For the top right corner, code 1, the fixed point is (left, bottom). For a
// side handle one moving coordinate keeps its old value: code 4 stores r.left and takes just y
// from the pointer. Returns state 3 for a handle and 2 for a move.
int CRectROI::BeginEdit(int code, QPoint p) {
    const RoiRect& r = m_rcBound;
    switch (code) {
    case 0: m_rcTrack = {r.right, r.bottom, p.x(), p.y()}; break;
    case 1: m_rcTrack = {r.left, r.bottom, p.x(), p.y()}; break;
    case 2: m_rcTrack = {r.left, r.top, p.x(), p.y()}; break;
    case 3: m_rcTrack = {r.right, r.top, p.x(), p.y()}; break;
    case 4: m_rcTrack = {r.right, r.bottom, r.left, p.y()}; break;
    case 5: m_rcTrack = {r.left, r.top, p.x(), r.bottom}; break;
    case 6: m_rcTrack = {r.left, r.top, r.right, p.y()}; break;
    case 7: m_rcTrack = {r.right, r.bottom, p.x(), r.top}; break;
    case 8:
    case 9: m_rcTrack = r; break;
    default: break;
    }
    return code >= 0 && code <= 7 ? 3 : 2;
}

void CRectROI::TrackGeometry(QPoint p, bool release) {
    const int code = m_nTrackCode;
    if ((code >= 0 && code <= 7) || code == kCodeCreate) {
        // Corners and creation follow the pointer on both axes, the top and bottom handles in y,
        // and the left and right ones in x.
        QPoint moving(m_rcTrack.right, m_rcTrack.bottom);
        if (code <= 3 || code == kCodeCreate)
            moving = p;
        else if (code == 4 || code == 6)
            moving.setY(p.y());
        else
            moving.setX(p.x());
        moving = Clamp(moving);
        m_rcTrack.right = moving.x(), m_rcTrack.bottom = moving.y();
        // The sorted and enlarged result goes into the copy r, while m_rcTrack keeps the raw
        // points. Dragging the top left corner of 100,100..200,200 to 250,240 thus gives
        // 200,200..250,240, and dragging back still pivots on 200,200.
        RoiRect r{m_rcTrack.left, m_rcTrack.top, moving.x(), moving.y()};
        SetRect(r, release);
    } else if (code == 8 || code == kCodeMove) {
        QPoint d = p - m_ptPrev;
        const int W = m_szImage.width(), H = m_szImage.height();
        RoiRect r = m_rcBound.Moved(d);
        // An axis that would leave the image is stopped on its own, so the shape still slides
        // along the border on the other axis.
        if (r.left < 0 || r.right > W)
            d.setX(0);
        if (r.top < 0 || r.bottom > H)
            d.setY(0);
        // Closes the gap that stopping an axis leaves. With left at 5 and a shift of -10, d.x has
        // become 0; if the pointer is on column 0, it is now set to -5 and the shape touches the
        // border.
        if (!release)
            d = LandOnEdge(d, p, m_rcBound);
        r = m_rcBound.Moved(d);
        // A shift that would leave the view is dropped, and m_ptPrev stays, so the next event
        // measures from the last accepted position.
        if (IsInsideView(r)) {
            SetRect(r, true);
            m_rcTrack = r;
            m_ptPrev = p;
        }
    }
}

// The owner is told before the counters advance, so a shape of the same kind constructed inside
// that callback still gets the number just used. Colours repeat after eight shapes.
void CObjectROI::CompleteCreation() {
    NotifyOwner(true);
    KindCounters& k = g_counters[m_nType];
    ++k.name;
    k.colour = (k.colour + 1) % 8;
}

// Without a view nothing can be tracked, so the gesture is closed at once. Otherwise m_ptPrev
// becomes the origin from which the first move is measured.
bool CObjectROI::StartTrack(int code, QPoint p) {
    if (m_rcView.IsEmpty()) {
        EndTrack();
        return false;
    }
    m_nTrackCode = code;
    m_ptPrev = p;
    return true;
}

bool CObjectROI::InImage(QPoint p) const {
    return p.x() >= 0 && p.y() >= 0 && p.x() < m_szImage.width() && p.y() < m_szImage.height();
}

// True comes back on release and ends the gesture; double-clicks and right presses are ignored.
// The release runs the geometry once more, with the flag that lets a resized circle build its
// mask.
bool CRectROI::TrackEvent(TrackInput input, QPoint p, Qt::KeyboardModifiers) {
    if (input == TrackInput::Move) {
        TrackGeometry(p, false);
        Invalidate();
        return false;
    }
    if (input != TrackInput::Release)
        return false;
    TrackGeometry(p, true);
    return FinishGesture();
}

QString CRectROI::LabelText() const {
    return OutlineLabel(
        QString::asprintf("[%3d,%3d,%3d,%3d]", m_rcBound.left, m_rcBound.top, m_rcBound.right, m_rcBound.bottom));
}

void CRectROI::Draw(QPainter& painter) {
    if (m_rcBound.IsEmpty())
        return;
    const bool tracked = m_nState == 1 || m_nState == 3;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // During creation and resizing the outline follows the raw drag, while the handles below come
    // from the adjusted rectangle.
    DrawOutline(painter, RectF(tracked ? m_rcTrack : m_rcBound), tracked);
    painter.restore();
    painter.save();
    if (m_nState == 2 || m_nState == 3)
        for (const RoiRect& h : m_rcHandles)
            painter.fillRect(QRect(h.left, h.top, h.Width(), h.Height()), ColorFromRef(m_clrHandle));
    if (m_nState == 2) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(RoiPen(m_clrSelect, 255, 1, Qt::SolidLine));
        painter.drawRect(
            QRectF(QPointF(m_rcBound.left - 1, m_rcBound.top - 1), QPointF(m_rcBound.right + 1, m_rcBound.bottom + 1)));
    }
    painter.restore();
    if (m_nState == 0)
        DrawMinMaxMarks(painter);
}

void CRectROI::DrawOutline(QPainter& painter, const QRectF& rc, bool tracked) {
    painter.setPen(RoiPen(m_clrLine, 255, 1, tracked ? Qt::DashLine : Qt::SolidLine));
    painter.drawRect(rc);
}

// ---------------------------------------------------------------- circle

CCircleROI::CCircleROI() : CRectROI(kCircle) {}

// The base call must come first: it corrects rc, and the mask has to match the final bound in
// size. While a circle is being resized the flag is false and the old mask stays until release.
void CCircleROI::SetRect(RoiRect& rc, bool makeMask) {
    CRectROI::SetRect(rc, makeMask);
    if (makeMask)
        m_imgMask = BuildMask(rc.Width(), rc.Height(),
                              [&](QPainter& p) { p.drawEllipse(QRectF(0, 0, rc.Width(), rc.Height())); });
}

void CCircleROI::DrawOutline(QPainter& painter, const QRectF& rc, bool tracked) {
    painter.setPen(tracked ? RoiPen(m_clrLine, 200, 1.5, Qt::DashLine) : RoiPen(m_clrLine, 200, 1, Qt::SolidLine));
    painter.drawEllipse(rc);
}

// ---------------------------------------------------------------- line

CLineROI::CLineROI() {
    TakeKindLook(kLine, "Line %d");
    // Three pixels on each side leave room for the 7-pixel pen that SetLinePoints uses for the
    // mask.
    m_nMaskMargin = 3;
}

// Stores the ends and derives the bound, the handles and, on request, the mask. A line without
// length gets a 5-pixel diagonal towards the middle of the image: in 320 x 240, a click at 200,50
// ends at 195,55. Short vertical and horizontal lines are stretched, short slanted ones are kept.
void CLineROI::SetLinePoints(QPoint start, QPoint end, bool makeMask) {
    const int W = m_szImage.width(), H = m_szImage.height();
    if (start == end) {
        end.setX(start.x() <= W / 2 ? start.x() + 5 : start.x() - 5);
        end.setY(start.y() <= H / 2 ? start.y() + 5 : start.y() - 5);
    } else if (start.x() == end.x() && std::abs(end.y() - start.y()) < 5) {
        StretchToMinimum(start.ry(), end.ry(), H);
    } else if (start.y() == end.y() && std::abs(end.x() - start.x()) < 5) {
        StretchToMinimum(start.rx(), end.rx(), W);
    }
    m_ptStart = start, m_ptEnd = end;
    RoiRect box{std::min(start.x(), end.x()), std::min(start.y(), end.y()), std::max(start.x(), end.x()),
                std::max(start.y(), end.y())};
    // A vertical or horizontal line would have an empty bound, which Draw skips and Contains could
    // not match, so it gets one pixel of thickness.
    if (box.right == box.left)
        box.right = box.left + 1;
    if (box.bottom == box.top)
        box.bottom = box.top + 1;
    m_rcBound = box;
    m_rcStartHandle = BoxAround(start, 5);
    m_rcEndHandle = BoxAround(end, 5);
    if (makeMask) {
        // The ends are moved into mask coordinates, with the bound's corner at 3,3. The 7-pixel
        // pen makes a thin line easier to hit, and the 6 extra pixels keep its width from being
        // cut off at the bound.
        const QPointF a = QPointF(start - QPoint(box.left, box.top) + QPoint(3, 3));
        const QPointF b = QPointF(end - QPoint(box.left, box.top) + QPoint(3, 3));
        m_imgMask = BuildMask(box.Width() + 6, box.Height() + 6, [&](QPainter& p) {
            p.setPen(QPen(Qt::white, 7));
            p.drawLine(a, b);
        });
    }
}

int CLineROI::HitTestHandle(QPoint p) const {
    if (m_imgMask.isNull())
        return -1;
    // The end handles reach 5 pixels beyond the ends, so they are tested before the bound, which
    // would reject those outer pixels.
    if (m_rcStartHandle.Contains(p))
        return kCodeLineStart;
    if (m_rcEndHandle.Contains(p))
        return kCodeLineEnd;
    if (!m_rcBound.Contains(p))
        return -1;
    return MaskCovers(p) ? kCodeMove : -1;
}

// Refuses the whole move if either end would leave the image, so the line keeps its length and
// slope.
bool CLineROI::MoveBy(QPoint d) {
    const QPoint s = m_ptStart + d, e = m_ptEnd + d;
    if (!InImage(s) || !InImage(e))
        return false;
    SetLinePoints(s, e, true);
    return true;
}

int CLineROI::BeginCreate(QPoint p) {
    m_ptAnchor = m_ptMoving = p;
    return kCodeCreate;
}

// The anchor is the end that stays and m_ptMoving the one that follows the pointer. SetLinePoints
// later stores the anchor as the start, so after dragging the start handle the two ends have
// changed roles. For a whole move the pair just mirrors start and end.
int CLineROI::BeginEdit(int code, QPoint) {
    if (code == kCodeLineStart)
        m_ptAnchor = m_ptEnd, m_ptMoving = m_ptStart;
    else if (code == kCodeLineEnd || code == 8 || code == kCodeMove)
        m_ptAnchor = m_ptStart, m_ptMoving = m_ptEnd;
    return 2;
}

bool CLineROI::TrackEvent(TrackInput input, QPoint p, Qt::KeyboardModifiers mods) {
    if (input != TrackInput::Move && input != TrackInput::Release)
        return false;
    const bool release = input == TrackInput::Release;
    const int code = m_nTrackCode;
    if (code == kCodeCreate || code == kCodeLineStart || code == kCodeLineEnd) {
        QPoint moving = p;
        if (!release && code == kCodeCreate && (mods & Qt::ShiftModifier)) {
            const int dx = p.x() - m_ptAnchor.x(), dy = p.y() - m_ptAnchor.y();
            // With Shift held, the line follows the axis of the longer travel while it is drawn:
            // 30 across and 8 down gives a horizontal line. Equal distances are left as a
            // diagonal.
            if (std::abs(dx) < std::abs(dy))
                moving.setX(m_ptAnchor.x());
            else if (std::abs(dx) > std::abs(dy))
                moving.setY(m_ptAnchor.y());
        }
        m_ptMoving = Clamp(moving);
        SetLinePoints(m_ptAnchor, m_ptMoving, release);
    } else if (code == 8 || code == kCodeMove) {
        const QPoint d = ClampShift(p - m_ptPrev, m_rcBound);
        // The anchor and the moving point shift together with the line, and they and m_ptPrev
        // change just when the move is accepted.
        if (IsInsideView(m_rcBound.Moved(d))) {
            m_ptAnchor += d, m_ptMoving += d;
            SetLinePoints(m_ptAnchor, m_ptMoving, release);
            m_ptPrev = p;
        } else if (release) {
            // Moves do not build a mask, so if the last shift is refused on release, the mask is
            // still made here for the position reached.
            SetLinePoints(m_ptStart, m_ptEnd, true);
        }
    }
    Invalidate();
    if (!release)
        return false;
    return FinishGesture();
}

QString CLineROI::LabelText() const {
    return OutlineLabel(
        QString::asprintf("[%3d,%3d] [%3d,%3d]", m_ptStart.x(), m_ptStart.y(), m_ptEnd.x(), m_ptEnd.y()));
}

// During creation the live drag points are shown. BeginEdit returns 2 for a line, so an edited
// line is drawn from its stored ends, which TrackEvent keeps up to date.
void CLineROI::ShownEnds(QPoint& a, QPoint& b) const {
    const bool tracked = m_nState == 1 || m_nState == 3;
    a = tracked ? m_ptAnchor : m_ptStart;
    b = tracked ? m_ptMoving : m_ptEnd;
}

void CLineROI::Draw(QPainter& painter) {
    if (m_rcBound.IsEmpty())
        return;
    QPoint a, b;
    ShownEnds(a, b);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(OutlinePen());
    painter.drawLine(a, b);
    painter.restore();
    if (m_nState == 0)
        DrawMinMaxMarks(painter);
}

// Tries above the upper end first and then below the lower one. At scale 1, a label 14 high for an
// upper end at y = 5 would start at -10, so with the lower end at y = 60 it starts at 61. If it
// would cross the bottom there, it is lifted by its own height.
QPoint CLineROI::LabelOrigin(QSize sz) const {
    QPoint a, b;
    ShownEnds(a, b);
    const QPoint u = a.y() < b.y() ? a : b;
    const QPoint v = a.y() < b.y() ? b : a;
    const int W = ViewX(m_szImage.width());
    int x = ViewX(u.x()) + 1, y = ViewY(u.y()) - sz.height() - 1;
    if (x + sz.width() > W - 1)
        x = W - sz.width() - 1;
    if (y < 1) {
        x = ViewX(v.x()) + 1, y = ViewY(v.y()) + 1;
        if (y + sz.height() >= ViewY(m_szImage.height()))
            y -= sz.height();
        if (x + sz.width() > W - 1)
            x = W - sz.width() - 1;
    }
    return {x, y};
}

// ---------------------------------------------------------------- polygon

CPolygonROI::CPolygonROI() {
    TakeKindLook(kPolygon, "Poly %d");
}

// Widens the bound to take in the new point. For the first point an all-zero bound is replaced,
// because widening it would stretch the shape to the image's origin.
void CPolygonROI::AddPoint(QPoint p) {
    RoiRect& b = m_rcBound;
    if (m_listPoints.empty() && b.IsEmpty() && b == RoiRect{})
        b = {p.x(), p.y(), p.x(), p.y()};
    b = {std::min(b.left, p.x()), std::min(b.top, p.y()), std::max(b.right, p.x()), std::max(b.bottom, p.y())};
    m_listPoints.push_back(p);
}

// Rebuilds the bound from the points, since a replaced vertex may shrink it, and AddPoint can just
// widen it.
void CPolygonROI::Recompute() {
    if (m_listPoints.empty()) {
        m_rcBound = {};
        return;
    }
    const QPoint f = m_listPoints.front();
    RoiRect b{f.x(), f.y(), f.x(), f.y()};
    for (QPoint p : m_listPoints)
        b = {std::min(b.left, p.x()), std::min(b.top, p.y()), std::max(b.right, p.x()), std::max(b.bottom, p.y())};
    m_rcBound = b;
}

void CPolygonROI::ReplacePoint(int index, QPoint p) {
    if (index < 0 || index >= int(m_listPoints.size()))
        return;
    m_listPoints[std::size_t(index)] = p;
    Recompute();
}

// points must not be the shape's own list, which is cleared before it is read; MoveBy passes a
// separate vector for this reason.
void CPolygonROI::SetPolygonPoints(const std::vector<QPoint>& points, bool makeMask) {
    m_listPoints.clear();
    m_rcBound = {};
    if (!points.empty())
        m_rcBound = {points[0].x(), points[0].y(), points[0].x(), points[0].y()};
    for (QPoint p : points)
        AddPoint(p);
    BuildPolygonMask(makeMask);
}

void CPolygonROI::SetPolygonPoint(QPoint p, int index, bool makeMask) {
    ReplacePoint(index, p);
    BuildPolygonMask(makeMask);
}

// With fewer than three points there is no area, and an existing mask is left as it is. Points are
// taken relative to the bound, so mask pixel 0,0 is its top left corner. Winding fill makes the
// middle of a five-pointed star count as inside.
void CPolygonROI::BuildPolygonMask(bool make) {
    if (!make || m_listPoints.size() < 3)
        return;
    const RoiRect& b = m_rcBound;
    QPolygonF poly;
    for (QPoint p : m_listPoints)
        poly << QPointF(p.x() - b.left, p.y() - b.top);
    m_imgMask = BuildMask(b.Width(), b.Height(), [&](QPainter& p) { p.drawPolygon(poly, Qt::WindingFill); });
}

int CPolygonROI::HitTestHandle(QPoint p) const {
    if (m_imgMask.isNull() || m_listPoints.empty())
        return -1;
    // Vertices come before the inside, so a corner can be grabbed within the shape and up to 8
    // pixels outside it. Where two handles overlap, the earlier vertex wins. TrackEvent subtracts
    // the base again to get the index.
    for (std::size_t i = 0; i < m_listPoints.size(); ++i) {
        if (BoxAround(m_listPoints[i], 8).Contains(p))
            return kPolygonVertexBase + int(i);
    }
    return MaskCovers(p) ? kCodeMove : -1;
}

// Collects the moved points in a copy first, so that one vertex outside the image refuses the move
// and leaves the shape untouched.
bool CPolygonROI::MoveBy(QPoint d) {
    if (m_listPoints.empty())
        return false;
    std::vector<QPoint> moved;
    for (QPoint p : m_listPoints) {
        const QPoint q = p + d;
        if (!InImage(q))
            return false;
        moved.push_back(q);
    }
    SetPolygonPoints(moved, true);
    return true;
}

// The press itself adds no vertex; the first one is stored when the button is released, at the
// position it has then.
int CPolygonROI::BeginCreate(QPoint p) {
    m_rcBound = {p.x(), p.y(), p.x(), p.y()};
    m_ptLast = m_ptMoving = p;
    m_listPoints.clear();
    return kCodeCreate;
}

int CPolygonROI::BeginEdit(int code, QPoint) {
    return code == 8 || code == kCodeMove ? 2 : 3;
}

bool CPolygonROI::TrackEvent(TrackInput input, QPoint p, Qt::KeyboardModifiers) {
    const int code = m_nTrackCode;
    // A double-click or right press ends the gesture. A creation with fewer than three points ends
    // too, but without CompleteCreation, so the owner gets no completion notice and the name and
    // colour counters stay.
    if (input == TrackInput::DoubleClick || input == TrackInput::RightPress) {
        if (m_nState == 1 && m_listPoints.size() >= 3) {
            CompleteCreation();
            BuildPolygonMask(true);
        }
        Invalidate();
        return true;
    }
    const bool release = input == TrackInput::Release;
    if (code == kCodeCreate) {
        m_ptMoving = Clamp(p);
        // Each release adds a vertex and the gesture goes on, which is why this branch returns
        // false even then. m_ptLast is where the next open segment starts.
        if (release) {
            AddPoint(m_ptMoving);
            m_ptLast = m_ptMoving;
            PostChanged();
        }
        Invalidate();
        return false;
    }
    if (code == 8 || code == kCodeMove) {
        QPoint d = ClampShift(p - m_ptPrev, m_rcBound);
        if (!release)
            d = LandOnEdge(d, p, m_rcBound); // a fast mouse still lands the shape on the image's edge
        // MoveBy runs after the view test passes and may still refuse. m_ptPrev then stays, so the
        // refused distance counts again in the next event.
        if (IsInsideView(m_rcBound.Moved(d)) && MoveBy(d))
            m_ptPrev = p;
    } else if (code >= kPolygonVertexBase) {
        // The bound and vertex follow the pointer at once, while the mask waits for the release.
        SetPolygonPoint(Clamp(p), code - kPolygonVertexBase, release);
    }
    Invalidate();
    if (!release)
        return false;
    return FinishGesture();
}

QString CPolygonROI::LabelText() const {
    return OutlineLabel(QString::asprintf("[%3d]", int(m_listPoints.size())));
}

void CPolygonROI::Draw(QPainter& painter) {
    if (m_listPoints.empty())
        return;
    QPolygonF poly;
    for (QPoint p : m_listPoints)
        poly << QPointF(p);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(OutlinePen());
    // An unfinished polygon is drawn open, with a segment from the last vertex to the pointer.
    // Before the first vertex is stored, the empty list has already ended this method.
    if (m_nState == 1) {
        if (poly.size() >= 2)
            painter.drawPolyline(poly);
        painter.drawLine(m_ptLast, m_ptMoving);
    } else {
        painter.drawPolygon(poly);
    }
    painter.restore();
    if (m_nState == 0)
        DrawMinMaxMarks(painter);
}

// ---------------------------------------------------------------- spot

CSpotROI::CSpotROI() {
    // A spot takes just its name here because its two colours come from a table of their own,
    // though through the same kind counter.
    TakeKindName(kSpot, "Spot %d");
    m_rcBound = {-1, -1, -1, -1};
    SpotColourEntry(g_counters[kSpot].colour, m_clrSpot1, m_clrSpot2);
}

// Keeps a marker that already exists; a change of colour goes through SetSpotColors, which
// rebuilds it.
void CSpotROI::Initialize() {
    if (m_imgMarker.isNull())
        BuildMarker();
}

// Paints the marker on white, which Draw later treats as transparent, so a marker colour of pure
// white would disappear.
void CSpotROI::BuildMarker() {
    QImage img(21, 21, QImage::Format_ARGB32);
    img.fill(Qt::white);
    const QColor first = ColorFromRef(m_clrSpot1), second = ColorFromRef(m_clrSpot2);
    // Takes row before column, the reverse of setPixelColor's x and y.
    auto set = [&](int row, int col, const QColor& c) { img.setPixelColor(col, row, c); };
    for (int i = 0; i <= 20; ++i) {
        if (i <= 7 || i >= 13)
            set(10, i, first); // horizontal hair
        if (i <= 6 || i >= 14)
            set(i, 10, first); // vertical hair
    }
    for (int c = 9; c <= 11; ++c)
        set(7, c, first), set(13, c, first);
    set(8, 8, first), set(8, 12, first), set(12, 8, first), set(12, 12, first);
    for (int r = 9; r <= 11; ++r)
        set(r, 7, first), set(r, 13, first);
    set(10, 10, first);
    // Brackets: corners at rows/columns 7 and 13, arms of 5 pixels pointing away from the centre.
    for (int cr : {7, 13})
        for (int cc : {7, 13}) {
            // The signs lead away from the centre: from corner 7,7 the arms cover columns 7 to 3
            // of row 7 and rows 7 to 3 of column 7.
            const int dr = cr == 7 ? -1 : 1, dc = cc == 7 ? -1 : 1;
            for (int k = 0; k < 5; ++k)
                set(cr, cc + dc * k, second), set(cr + dr * k, cc, second);
        }
    m_imgMarker = img;
}

void CSpotROI::SetSpotColors(COLORREF c1, COLORREF c2, bool redraw) {
    m_clrSpot1 = c1, m_clrSpot2 = c2;
    BuildMarker();
    Redraw(redraw);
}

// Position and bound change together. A spot at 50,60 gets the bound 39,49..61,71, which holds the
// whole 21-pixel marker.
void CSpotROI::SetSpotPoint(QPoint p) {
    m_ptSpot = p;
    m_rcBound = BoxAround(p, 11);
}

// Leaves room for the bound on every side: in an image 320 wide, x may run from 11 to 307.
bool CSpotROI::InSpotLimits(QPoint p) const {
    return p.x() >= 11 && p.y() >= 11 && p.x() < m_szImage.width() - 12 && p.y() < m_szImage.height() - 12;
}

QPoint CSpotROI::ClampSpot(QPoint p) const {
    if (InSpotLimits(p))
        return p;
    // The inner max keeps the upper limit from falling below 11 in images narrower or lower than
    // 23 pixels, as std::clamp needs ordered limits. In such an image the spot is held at 11.
    return {std::clamp(p.x(), 11, std::max(11, m_szImage.width() - 12)),
            std::clamp(p.y(), 11, std::max(11, m_szImage.height() - 12))};
}

bool CSpotROI::CanMoveBy(QPoint d) const {
    return InSpotLimits(m_ptSpot + d);
}

// Shortens a move that goes too far and reports success; CanMoveBy is the test that tells
// beforehand whether the full shift fits.
bool CSpotROI::MoveBy(QPoint d) {
    SetSpotPoint(ClampSpot(m_ptSpot + d));
    return true;
}

// The point is taken unclamped here; the first move or release brings it inside the limits.
int CSpotROI::BeginCreate(QPoint p) {
    SetSpotPoint(p);
    return HitTestHandle(p);
}

// The spot jumps so that its centre is under the pointer, whatever part was grabbed, and so needs
// no stored offset for the drag.
int CSpotROI::BeginEdit(int, QPoint p) {
    SetSpotPoint(p);
    return 3;
}

bool CSpotROI::TrackEvent(TrackInput input, QPoint p, Qt::KeyboardModifiers) {
    switch (input) {
    case TrackInput::Move:
        SetSpotPoint(ClampSpot(p));
        Invalidate();
        return false;
    case TrackInput::Release: SetSpotPoint(ClampSpot(p)); return FinishGesture();
    // A right press is ignored while an existing spot is dragged; in other states it ends the
    // gesture without completing a creation.
    case TrackInput::RightPress:
        if (m_nState == 3)
            return false;
        Invalidate();
        return true;
    case TrackInput::DoubleClick: return false;
    }
    return false;
}

QString CSpotROI::LabelText() const {
    if (m_nState != 0)
        return WithName(QString::asprintf("[%3d,%3d]", m_ptSpot.x(), m_ptSpot.y()));
    if (m_bShowSpotTemp == 1) {
        const QString v = QString::asprintf("[%.1f", double(m_fSpotTemp)) + u'\u00B0' + UnitLetter(m_nTempUnit) + u']';
        return WithName(v);
    }
    return m_bShowName == 1 ? m_strName : QString();
}

void CSpotROI::Draw(QPainter& painter) {
    if (m_ptSpot.x() == -1 || m_ptSpot.y() == -1)
        return;
    if (m_imgMarker.isNull())
        BuildMarker();
    // The copy shares its pixels with the cached marker until scanLine detaches it, so clearing
    // the white here leaves m_imgMarker intact.
    QImage shown = m_imgMarker;
    for (int y = 0; y < shown.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            if ((row[x] & 0xFFFFFF) == 0xFFFFFF)
                row[x] = 0; // white is the transparent colour
    }
    // Offset 10 puts the middle pixel of the 21 x 21 marker, row and column 10, on the spot.
    painter.drawImage(QPoint(m_ptSpot.x() - 10, m_ptSpot.y() - 10), shown);
    if (m_nState == 2 || m_nState == 3) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(m_nState == 2 ? QPen(QColor(128, 255, 0, 200), 1, Qt::SolidLine)
                                     : QPen(QColor(0, 255, 255, 200), 1, Qt::DashLine));
        painter.drawRect(RectF(m_rcBound));
        painter.restore();
    }
}

} // namespace roi
