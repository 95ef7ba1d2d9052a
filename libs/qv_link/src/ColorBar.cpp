// The colour bar with its temperature scale and the minimum/maximum markers, drawn by hand into 32-bit pixels.
#include "ColorBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qvlink {
namespace {

constexpr std::uint32_t kBand = 0x88ABDAu; // (136, 171, 218)
constexpr std::uint32_t kWhite = 0xFFFFFFu;
constexpr std::uint32_t kBlack = 0x000000u;
// Rows kept free above and below the colour strip for the two end labels: a glyph covers rows 1 to
// 14 of its text box, so it fits in 18.
constexpr int kMargin = 18;

// Offsets are never negative here (callers mirror negative ones).
int Round(double offset) {
    return static_cast<int>(std::lround(offset));
}

// 5 x 7 glyphs of the characters the scale and its labels use, one row a byte, bit 4 the left column.
struct Glyph {
    const char* text; // UTF-8 of the character
    std::uint8_t rows[7];
};
// Text takes the first entry that matches at its position. An entry with an empty text would match
// without moving on, and Text would never end.
constexpr Glyph kGlyphs[] = {
    {"0", {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {"1", {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {"2", {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {"3", {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {"4", {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {"5", {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {"6", {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {"7", {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {"8", {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {"9", {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {".", {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {"-", {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {"C", {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {"F", {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {"K", {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {"\xC2\xB0", {0x0C, 0x12, 0x12, 0x0C, 0x00, 0x00, 0x00}},
};

// Draws on a surface it only refers to, so the surface must outlive it. Every write goes through
// Put, so callers may pass shapes that run over the edges.
class Canvas {
public:
    explicit Canvas(IRF_SURFACE_T& s) : m_s(s) {}
    void Put(int x, int y, std::uint32_t colour) {
        // The stride counts pixels, not bytes, and may exceed the width; a point outside the
        // visible area is dropped.
        if (x >= 0 && y >= 0 && x < m_s.width && y < m_s.height)
            m_s.pixels[static_cast<std::size_t>(y) * m_s.stride + x] = colour;
    }
    // x1 and y1 are exclusive, so an empty or reversed rectangle draws nothing.
    void Fill(int x0, int y0, int x1, int y1, std::uint32_t colour) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                Put(x, y, colour);
    }
    // Text with its top-left corner at (x, y); bold draws each stroke two pixels wide.
    void Text(int x, int y, const std::string& text, bool bold) {
        constexpr int scale = 2;
        for (std::size_t i = 0; i < text.size();) {
            const Glyph* glyph = nullptr;
            for (const Glyph& g : kGlyphs) {
                // Characters are compared by their whole UTF-8 length, so the two bytes of the
                // degree sign make one glyph and one cell.
                const std::size_t len = std::strlen(g.text);
                if (text.compare(i, len, g.text) == 0) {
                    glyph = &g;
                    i += len;
                    break;
                }
            }
            // An unknown byte leaves a blank cell; a longer unknown character therefore leaves one
            // for each of its bytes.
            if (!glyph) {
                ++i;
                x += 6 * scale;
                continue;
            }
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (glyph->rows[row] & (0x10 >> col))
                        Fill(x + col * scale, y + 1 + row * scale, x + col * scale + scale + (bold ? 1 : 0),
                             y + 1 + row * scale + scale, kBlack);
            x += 6 * scale + (bold ? 1 : 0);
        }
    }

private:
    IRF_SURFACE_T& m_s;
};

// A stride below the width would let the end of one row write into the next, so such a surface is
// refused.
bool Usable(const IRF_SURFACE_T* s) {
    return s && s->pixels && s->width > 0 && s->height > 0 && s->stride >= s->width;
}

std::uint32_t Rgb(int r, int g, int b) {
    return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

} // namespace

// Works out positions and labels without drawing. Example in Celsius: height 496, level 30, span
// 23 give 460 rows from 41.5 down to 18.5, so 20 pixels a degree; the steps below follow these
// numbers.
ColorBarLayout LayoutColorBar(int width, int height, float level, float span, int unit) {
    ColorBarLayout l;
    // The bar takes 80 of these 130 pixels. A bold label such as "40.00°C" is 7 x 13 = 91 pixels
    // wide and runs into the remaining 50.
    l.x0 = width - 130;
    l.rows = height - 2 * kMargin;
    l.high = level + span / 2;
    l.low = level - span / 2;
    char unitChar = 'C';
    // The ends are converted, not the span, so the 32 is added once to each and the ticks below
    // fall on whole degrees of the displayed unit. An unknown unit keeps the values as given and
    // gets no labels.
    if (unit == 1) {
        l.high = l.high * 1.8f + 32;
        l.low = l.low * 1.8f + 32;
        unitChar = 'F';
    } else if (unit == 2) {
        l.high += 273.15f;
        l.low += 273.15f;
        unitChar = 'K';
    }
    if (unit >= 0 && unit <= 2) {
        char buf[64];
        // 194 and 176 are the UTF-8 bytes of the degree sign, as kGlyphs spells it.
        std::snprintf(buf, sizeof buf, "%.2f%c%c%c", l.high, 194, 176, unitChar);
        l.highLabel = buf;
        std::snprintf(buf, sizeof buf, "%.2f%c%c%c", l.low, 194, 176, unitChar);
        l.lowLabel = buf;
    }
    // The labels are already set, so an early return below still shows them. The test is written
    // as !(high > low) so that NaN ends leave too.
    const double high = l.high, low = l.low;
    // A span of zero, or no strip to draw on, leaves no degrees to scale.
    if (l.rows <= 0 || !(high > low) || !std::isfinite(high) || !std::isfinite(low) || high - low > 1e6)
        return l;
    // v rounds down and u rounds up, also below zero, to keep whole degrees inside the range: 41.5
    // gives 41, 18.5 gives 19, -3.2 gives -4 as v and -3 as u.
    const int v = static_cast<int>(high < 0 ? high - 0.9999 : high);
    const int u = static_cast<int>(low < 0 ? low : low + 0.9999);
    const int w = v - u;
    int n = 5;
    // Spans under one degree keep the five-degree step of the middle spans.
    if (w >= 26)
        l.step = 10;
    else if (w >= 10 || w < 1)
        l.step = 5;
    else if (w >= 5) {
        // Four parts of a two-degree step make minor ticks of half a degree.
        l.step = 2;
        n = 4;
    } else
        l.step = 1;
    l.count = w / l.step;
    // The top tick drops by the remainder so that whole steps fit between the end ticks: w = 22
    // with step 5 gives count 4, remainder 2 and a top tick at 39, not 41.
    const int rem = w % l.step;
    const double c = l.rows / (high - low);

    // In the example topY = 18 + 2.5 x 20 = 68 and bottomY = 478 - 0.5 x 20 = 468.
    const int topY = kMargin + Round((high - (v - rem)) * c);
    const int bottomY = kMargin + l.rows - Round((u - low) * c);
    l.ticks.push_back({topY, 8, true, v - rem});
    if (v != u)
        l.ticks.push_back({bottomY, 8, true, u});
    // Without one whole interval between the end ticks there is no spacing to divide.
    if (l.count < 1)
        return l;
    // Pixels per step, kept as a double so that rounding does not add up from tick to tick: (468 -
    // 68) / 4 = 100, which puts 24 at row 368.
    const double J = static_cast<double>(bottomY - topY) / l.count;
    for (int i = 1; i < l.count; ++i)
        l.ticks.push_back({bottomY - Round(i * J), 8, true, u + i * l.step});
    // One interval more at each end carries the minor ticks on past the end ticks, up to the ends
    // of the strip.
    for (int i = -1; i <= l.count; ++i)
        for (int j = 1; j < n; ++j) {
            // For i = -1 the example gives rows -12, 8, 28 and 48; the first two lie above the
            // strip and are dropped.
            const double offset = i * J + j * J / n;
            const int y = topY + (offset < 0 ? -Round(-offset) : Round(offset));
            if (y < kMargin || y > kMargin + l.rows)
                continue;
            // With four parts the middle tick stands on a whole degree and is drawn longer.
            l.ticks.push_back({y, (n == 4 && j == 2) ? 5 : 3, false, 0});
        }
    return l;
}

} // namespace qvlink

// Only the window's width and height are used; the pixels go to dc. The palette may be null when
// only the scale is drawn.
QVLINK_API void DrawColorBar(const IRF_SURFACE_T* window, IRF_SURFACE_T* dc, const std::uint8_t* palette, float level,
                             float span, int unit, bool scaleOnly) {
    if (!window || !qvlink::Usable(dc) || (!palette && !scaleOnly))
        return;
    const int W = window->width, H = window->height;
    const qvlink::ColorBarLayout l = qvlink::LayoutColorBar(W, H, level, span, unit);
    qvlink::Canvas canvas(*dc);
    const int o = std::max(l.rows, 0);

    // The 80-pixel-wide memory image, then its copy onto the target.
    std::vector<std::uint32_t> memory(static_cast<std::size_t>(80) * std::max(H, 0), qvlink::kWhite);
    // Clips to the memory image, which has no rows at all when H is not positive.
    auto put = [&](int x, int y, std::uint32_t colour) {
        if (x >= 0 && x < 80 && y >= 0 && y < H)
            memory[static_cast<std::size_t>(y) * 80 + x] = colour;
    };
    if (!scaleOnly) {
        for (int i = 0; i < o; ++i) {
            // Row 0 takes entry 255, the hottest end, and the index falls to no less than 1. The
            // palette must hold 256 entries of three bytes, red first.
            const int entry = 255 - (i * 255 / o);
            const std::uint32_t colour =
                qvlink::Rgb(palette[3 * entry], palette[3 * entry + 1], palette[3 * entry + 2]);
            for (int x = 0; x < 40; ++x)
                put(x, i + qvlink::kMargin, colour);
            put(0, i + qvlink::kMargin, qvlink::kBlack);
        }
    }
    const int m = scaleOnly ? 0 : 40;
    for (int y = 0; y < H; ++y)
        for (int x = m + 3; x < m + 12; ++x)
            put(x, y, qvlink::kBand);
    // Scale only leaves columns 0 to 39 of the target as they are between the margins, so a strip
    // drawn there earlier stays.
    const int from = scaleOnly ? 40 : 0;
    for (int y = 0; y < H; ++y)
        for (int x = from; x < 80; ++x)
            canvas.Put(l.x0 + x, y, memory[static_cast<std::size_t>(y) * 80 + x]);

    canvas.Fill(l.x0, 0, l.x0 + 80, qvlink::kMargin, qvlink::kBand);
    canvas.Fill(l.x0, H - qvlink::kMargin, l.x0 + 80, H, qvlink::kBand);
    if (!l.highLabel.empty()) {
        canvas.Text(l.x0, 0, l.highLabel, true);
        canvas.Text(l.x0, H - qvlink::kMargin, l.lowLabel, true);
    }
    if (o <= 0)
        return;
    // The axis lies 3 pixels right of the 40-pixel strip, on the band's first column.
    const int axis = l.x0 + 43;
    for (int y = qvlink::kMargin; y <= qvlink::kMargin + o; ++y)
        canvas.Put(axis, y, qvlink::kBlack);
    for (const auto& tick : l.ticks) {
        for (int x = axis; x < axis + tick.length; ++x)
            canvas.Put(x, tick.y, qvlink::kBlack);
        // The glyph rows start one pixel below the text's top and are 14 high, so 8 up centres the
        // number on its tick.
        if (tick.labelled)
            canvas.Text(l.x0 + 53, tick.y - 8, std::to_string(tick.value), false);
    }
}

QVLINK_API int DrawMinMaxPos(IRF_SURFACE_T* dc, IRF_POINT_T minimum, IRF_POINT_T maximum, int size) {
    if (!qvlink::Usable(dc) || size < 0)
        return 0;
    qvlink::Canvas canvas(*dc);
    // 1.732 is about the square root of 3: with half a base of size this makes an equilateral
    // triangle, for size 10 a height of 17.
    const int h = static_cast<int>(1.732 * size);
    // Gouraud fill: apex yellow, both base corners the marker's colour.
    auto triangle = [&](IRF_POINT_T apex, int dy, int baseR, int baseB) {
        const int y0 = std::min(apex.y, apex.y + dy), y1 = std::max(apex.y, apex.y + dy);
        for (int y = y0; y <= y1; ++y) {
            // Size 0 has no height to divide by; it draws one pixel in the base colour.
            const double t = h == 0 ? 1.0 : std::fabs(static_cast<double>(y - apex.y)) / h; // 0 apex, 1 base
            const double half = t * size;
            const int r = static_cast<int>(std::lround(255 + (baseR - 255) * t));
            const int g = static_cast<int>(std::lround(255 * (1 - t)));
            const int b = static_cast<int>(std::lround(baseB * t));
            for (int x = static_cast<int>(std::ceil(apex.x - half)); x <= static_cast<int>(std::floor(apex.x + half));
                 ++x)
                canvas.Put(x, y, qvlink::Rgb(r, g, b));
        }
    };
    // The apex is the marked point. The maximum's triangle hangs below it with a red base, the
    // minimum's stands above it with a blue one and covers the other where they overlap.
    triangle(maximum, h, 255, 0);
    triangle(minimum, -h, 0, 255);
    return 1;
}
