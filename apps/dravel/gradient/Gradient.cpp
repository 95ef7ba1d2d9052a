/*
 * Turns a position from 0 to 1 into a colour by blending between the start colour, the sorted pegs
 * and the end colour, and reads and writes the scheme as a file. A lookup first snaps the position
 * to its quantization step, then finds the two neighbouring colours and hands them to Interpolate.
 * The peg list must stay sorted by position, because FindSegment searches it by halving; whatever
 * adds, moves or loads pegs therefore sorts again. Sorting changes indices, so a peg is traced
 * across a sort by its id.
 */
#include "gradient/Gradient.h"

#include "qv_link/QvByteReader.h"
#include "qv_link/QvByteWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// NaN fails both comparisons and comes back unchanged, so Deserialize has to refuse it before
// calling this.
float Limit01(float pos) {
    return pos < 0.0f ? 0.0f : (pos > 1.0f ? 1.0f : pos);
}

// A COLORREF holds red in its lowest byte, then green, then blue: 0x0000FF is pure red.
float Red(COLORREF c) {
    return static_cast<float>(c & 0xFF);
}
float Green(COLORREF c) {
    return static_cast<float>(c >> 8 & 0xFF);
}
float Blue(COLORREF c) {
    return static_cast<float>(c >> 16 & 0xFF);
}

// Truncated toward zero and kept modulo 256. Values no integer holds (a blend evaluated far outside
// its segment) give 0 instead of an undefined conversion.
std::uint32_t Channel(float v) {
    // Written as a negated range so that NaN, which fails every comparison, is caught as well.
    if (!(v > -9.0e18f && v < 9.0e18f))
        return 0;
    // The signed 64-bit step keeps negative values defined: -1.0 gives 255, and 256.7 gives 0.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v)) & 0xFF;
}

COLORREF Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return r | g << 8 | b << 16;
}

// Rounds down, not toward zero, so negative hues wrap into the turn: -0.25 gives 0.75.
float Fraction(float x) {
    return x - std::floor(x);
}

// Blends saturation and lightness linearly and moves the hue, counted in turns, from h1 to a
// target. The target is h2, shifted by a whole turn where the chosen direction needs it. The
// caller must rule out s == e, since the blends divide by e - s.
COLORREF HslBlend(int method, COLORREF c1, COLORREF c2, float p, float s, float e) {
    float h1 = 0, s1 = 0, l1 = 0, h2 = 0, s2 = 0, l2 = 0;
    CGradient::RgbToHsl(Red(c1) / 255.0f, Green(c1) / 255.0f, Blue(c1) / 255.0f, h1, s1, l1);
    CGradient::RgbToHsl(Red(c2) / 255.0f, Green(c2) / 255.0f, Blue(c2) / 255.0f, h2, s2, l2);
    // RgbToHsl gives pure red a hue of 1.0; this brings it to 0, so that the comparisons below see
    // one value for one hue.
    h1 = Fraction(h1);
    h2 = Fraction(h2);
    const float sat = (s2 * (p - s) + s1 * (e - p)) / (e - s);
    const float light = (l2 * (p - s) + l1 * (e - p)) / (e - s);
    float target = h2;
    const float d = Fraction(h2 - h1);
    switch (method) {
    // The hue only rises: from 0.9 to 0.1 the target is 1.1, and halfway the hue is 1.0, which
    // wraps to 0 below.
    case CGradient::HslClockwise: target = h2 >= h1 ? h2 : h2 + 1.0f; break;
    // Anti-clockwise also goes up by one turn when h2 is ahead: the blend then runs once round.
    case CGradient::HslAntiClockwise: target = h1 >= h2 ? h2 : h2 + 1.0f; break;
    // d is the way upward from h1 to h2. Above half a turn the way down is shorter: from 0.1 to
    // 0.9 d is 0.8, so the target becomes -0.1 and the blend passes through 0.
    case CGradient::HslShortest:
        if (d > 0.5f)
            target = h1 > h2 ? h2 : h2 - 1.0f;
        else
            target = h2 >= h1 ? h2 : h2 + 1.0f;
        break;
    // The same choice with the test turned round. Two equal hues have d = 0 and take the target h2
    // - 1, so the blend runs through a whole turn, where the shortest way would stand still.
    default: // HslLongest
        if (d < 0.5f)
            target = h1 > h2 ? h2 : h2 - 1.0f;
        else
            target = h2 >= h1 ? h2 : h2 + 1.0f;
        break;
    }
    float hue = (target * (p - s) + h1 * (e - p)) / (e - s);
    if (method == CGradient::HslClockwise || method == CGradient::HslAntiClockwise) {
        if (hue >= 1.0f)
            hue -= 1.0f;
    } else {
        // A target one turn down can make the hue negative, so a single subtraction would not do
        // here. HslToRgb needs a hue of at least 0 and below 1.
        hue = Fraction(hue);
    }
    float r = 0, g = 0, b = 0;
    CGradient::HslToRgb(hue, sat, light, r, g, b);
    return Rgb(Channel(r * 255.0f), Channel(g * 255.0f), Channel(b * 255.0f));
}

} // namespace

// The default scheme runs from black to white. The positions of these three pegs stay as set here:
// SetPeg and Deserialize change only their colours, and Lookup uses 0 and 1 as the outer ends.
CGradient::CGradient() {
    m_pegStart.m_clrColour = 0x000000;
    m_pegStart.m_fPos = 0.0f;
    m_pegEnd.m_clrColour = 0xFFFFFF;
    m_pegEnd.m_fPos = 1.0f;
    m_pegBackground.m_clrColour = 0x000000;
    m_pegBackground.m_fPos = 0.0f;
}

int CGradient::AddPeg(COLORREF colour, float pos) {
    const CPeg peg(colour, Limit01(pos));
    m_arrPegs.push_back(peg);
    SortPegs();
    // The sort may have moved the new peg away from the end of the list, so its index is looked up
    // by id.
    return FindPegById(peg.m_nPegId);
}

void CGradient::RemovePeg(int index) {
    if (index < 0 || index >= GetPegCount())
        throw std::invalid_argument("peg index out of range");
    m_arrPegs.erase(m_arrPegs.begin() + index);
}

CPeg CGradient::GetPeg(int index) const {
    if (index == PEG_START)
        return m_pegStart;
    if (index == PEG_END)
        return m_pegEnd;
    // PEG_NONE lands here too and yields the background peg, so a caller for whom "none" means
    // something else must test for it first.
    if (index < 0)
        return m_pegBackground;
    if (index >= GetPegCount())
        throw std::invalid_argument("peg index out of range");
    return m_arrPegs[static_cast<std::size_t>(index)];
}

int CGradient::SetPeg(int index, COLORREF colour, float pos) {
    switch (index) {
    case PEG_START: m_pegStart.m_clrColour = colour; return PEG_NONE;
    case PEG_END: m_pegEnd.m_clrColour = colour; return PEG_NONE;
    case PEG_BACKGROUND: m_pegBackground.m_clrColour = colour; return PEG_NONE;
    default: break;
    }
    if (index < 0 || index >= GetPegCount())
        throw std::invalid_argument("peg index out of range");
    CPeg& peg = m_arrPegs[static_cast<std::size_t>(index)];
    peg.m_clrColour = colour;
    peg.m_fPos = Limit01(pos);
    // The id is copied before the sort: afterwards the reference still names the same slot, which
    // may then hold another peg.
    const std::uint32_t id = peg.m_nPegId;
    SortPegs();
    return FindPegById(id);
}

int CGradient::FindSegment(float pos) const {
    if (m_arrPegs.empty())
        throw std::invalid_argument("no pegs");
    if (pos < m_arrPegs.front().m_fPos)
        return PEG_START;
    // Without this test the search would stop at the first peg, since no comparison with NaN is
    // true, and report segment 0.
    if (std::isnan(pos))
        return PEG_NONE;
    // The first i with p(i) <= pos <= p(i + 1), found by halving: the pegs are sorted, and a colour table
    // looks up every entry of a scheme that may hold many thousands of pegs.
    const auto first = std::lower_bound(m_arrPegs.begin(), m_arrPegs.end(), pos,
                                        [](const CPeg& peg, float p) { return peg.m_fPos < p; });
    if (first == m_arrPegs.end())
        return PEG_NONE;
    // With pegs at 0.2, 0.5 and 0.8, position 0.6 finds peg 2 and gives segment 1; position 0.5
    // finds peg 1 and gives segment 0, the earlier of the two it touches.
    const auto at = static_cast<std::size_t>(first - m_arrPegs.begin());
    // pos <= p(at) and p(at - 1) < pos; at 0, pos equals p(0) and the segment is 0 when there is a next peg.
    const std::size_t i = at == 0 ? 0 : at - 1;
    // The test fails only for a lone peg hit exactly, which has no next peg to form a segment
    // with.
    return i + 1 < m_arrPegs.size() ? static_cast<int>(i) : PEG_NONE;
}

int CGradient::FindPegById(std::uint32_t id) const {
    for (std::size_t i = 0; i < m_arrPegs.size(); ++i)
        if (m_arrPegs[i].m_nPegId == id)
            return static_cast<int>(i);
    return PEG_NONE;
}

// Stable: pegs of equal position keep their order, so a peg added where others stand goes after them.
void CGradient::SortPegs() {
    std::stable_sort(m_arrPegs.begin(), m_arrPegs.end(),
                     [](const CPeg& a, const CPeg& b) { return a.m_fPos < b.m_fPos; });
}

float CGradient::Quantize(float pos) const {
    // A quantization below 1 (only -1 is stored) is off: no division by zero.
    if (m_nQuantize < 1)
        return pos;
    // Gives the middle of the step that holds pos: with 4 steps, 0.3 x 4 truncates to 1, and 0.25
    // + 0.125 gives 0.375.
    const auto q = static_cast<float>(m_nQuantize);
    return std::trunc(pos * q) / q + 0.5f / q;
}

COLORREF CGradient::Lookup(float pos) const {
    if (m_arrPegs.empty())
        return Interpolate(m_nMethod, m_pegStart.m_clrColour, m_pegEnd.m_clrColour, pos, 0.0f, 1.0f);
    const CPeg& first = m_arrPegs.front();
    const CPeg& last = m_arrPegs.back();
    // A first peg at position 0 makes this a segment without length; Interpolate handles that case
    // before it divides.
    if (pos <= first.m_fPos)
        return Interpolate(m_nMethod, m_pegStart.m_clrColour, first.m_clrColour, pos, 0.0f, first.m_fPos);
    if (pos > last.m_fPos)
        return Interpolate(m_nMethod, last.m_clrColour, m_pegEnd.m_clrColour, pos, last.m_fPos, 1.0f);
    // Here pos lies above the first peg and not above the last, so a segment is found; only NaN
    // gets past the tests above and takes the last peg's colour.
    const int i = FindSegment(pos);
    if (i < 0)
        return last.m_clrColour;
    const CPeg& a = m_arrPegs[static_cast<std::size_t>(i)];
    const CPeg& b = m_arrPegs[static_cast<std::size_t>(i) + 1];
    return Interpolate(m_nMethod, a.m_clrColour, b.m_clrColour, pos, a.m_fPos, b.m_fPos);
}

COLORREF CGradient::ColourAt(float pos) const {
    if (pos < 0.0f || pos > 1.0f)
        return 0x000000;
    // Tested on the position as given, because Quantize would move 0 to the middle of the first
    // step.
    if (pos == 0.0f && m_bUseBackground != 0)
        return m_pegBackground.m_clrColour;
    return Lookup(Quantize(pos));
}

void CGradient::BuildColourTable(std::uint8_t* out, int count) const {
    if (!out || count <= 0)
        return;
    // Swaps the byte order, as a COLORREF keeps red lowest and the table wants blue first. The
    // caller's buffer must hold 3 x count bytes.
    auto put = [out](int i, COLORREF c) {
        std::uint8_t* entry = out + 3 * static_cast<std::size_t>(i);
        entry[0] = static_cast<std::uint8_t>(c >> 16 & 0xFF);
        entry[1] = static_cast<std::uint8_t>(c >> 8 & 0xFF);
        entry[2] = static_cast<std::uint8_t>(c & 0xFF);
    };
    for (int i = 0; i < count; ++i)
        put(i, Lookup(Quantize(static_cast<float>(i) / static_cast<float>(count))));
    // Only entry 0 lies at position 0, so it alone takes the background, as in ColourAt.
    if (m_bUseBackground != 0)
        put(0, m_pegBackground.m_clrColour);
}

// Blends from c1 at s to c2 at e for position p. Each method that divides by e - s first deals
// with s == e, so pegs at the same position are allowed.
COLORREF CGradient::Interpolate(int method, COLORREF c1, COLORREF c2, float p, float s, float e) {
    // A channel whose two ends are equal keeps that value: the float sums of a blend can land a hair
    // below it and truncate one step down (a gradient of one colour would not be one colour).
    auto linear = [&](COLORREF a, COLORREF b) {
        // channel = (b x (p - s) + a x (e - p)) / (e - s)
        auto ch = [&](float x, float y) {
            return x == y ? Channel(x) : Channel((y * (p - s) + x * (e - p)) / (e - s));
        };
        return Rgb(ch(Red(a), Red(b)), ch(Green(a), Green(b)), ch(Blue(a), Blue(b)));
    };
    switch (method) {
    case FlatStart: return c1;
    case FlatEnd: return c2;
    case FlatMiddle:
        // Whole-number average of each channel, rounded down: 255 and 0 give 127.
        return Rgb(((c1 & 0xFF) + (c2 & 0xFF)) / 2, ((c1 >> 8 & 0xFF) + (c2 >> 8 & 0xFF)) / 2,
                   ((c1 >> 16 & 0xFF) + (c2 >> 16 & 0xFF)) / 2);
    // Linear with its ends swapped inside each segment, so the colour jumps at every peg. From
    // black to white, a quarter of the way in gives 191 where Linear gives 63.
    case Reverse:
        if (s == e)
            return c1;
        if (p == s)
            return c2;
        if (p == e)
            return c1;
        return linear(c2, c1);
    case Cosine:
    case HslClockwise:
    case HslAntiClockwise:
    case HslShortest:
    case HslLongest: {
        // A segment of no length has no inside: its first colour, as for Linear; equal colours as above.
        if (s == e || c1 == c2)
            return c1;
        if (method != Cosine)
            return HslBlend(method, c1, c2, p, s, e);
        // t eases in and out, rising slowly near both ends: a quarter of the way in it is about
        // 0.146, so black to white gives 37 where Linear gives 63.
        const float t = (1.0f - std::cos((p - s) / (e - s) * 3.1415927f)) * 0.5f;
        auto ch = [t](float x, float y) { return x == y ? Channel(x) : Channel(x * (1.0f - t) + y * t); };
        return Rgb(ch(Red(c1), Red(c2)), ch(Green(c1), Green(c2)), ch(Blue(c1), Blue(c2)));
    }
    default: // Linear, and any method a caller made up
        if (s == e || p == s)
            return c1;
        if (p == e)
            return c2;
        return linear(c1, c2);
    }
}

// Takes channels from 0 to 1. Black leaves h and s untouched and any other grey leaves h
// untouched, so the caller must set them beforehand, as HslBlend does with 0.
void CGradient::RgbToHsl(float r, float g, float b, float& h, float& s, float& l) {
    const float v = std::max(std::max(r, g), b);
    const float m = std::min(std::min(r, g), b);
    l = (m + v) / 2.0f;
    if (l <= 0.0f)
        return;
    s = v - m;
    if (s > 0.0f)
        s = l <= 0.5f ? s / (v + m) : s / (2.0f - v - m);
    if (s == 0.0f)
        return;
    const float r2 = (v - r) / (v - m);
    const float g2 = (v - g) / (v - m);
    const float b2 = (v - b) / (v - m);
    // The largest channel and the smallest pick one of six sectors of the colour circle. Pure
    // green has g largest and b smallest, so h is 1 + 1 = 2, and 2 / 6 is a third of a turn.
    if (r == v)
        h = g == m ? 5.0f + b2 : 1.0f - g2;
    else if (g == v)
        h = b == m ? 1.0f + r2 : 3.0f - b2;
    else
        h = r == m ? 3.0f + g2 : 5.0f - r2;
    h /= 6.0f;
}

// Needs h from 0 to below 1. At 1.0 the sextant would be 6, which no case matches, and the result
// would stay black.
void CGradient::HslToRgb(float h, float s, float l, float& r, float& g, float& b) {
    r = g = b = 0.0f;
    // v is the largest channel of the result and m the smallest; the third lies between them. For
    // h 0.25, s 1, l 0.5: v is 1, m is 0, the sextant is 1 and fract 0.5, which gives red 0.5,
    // green 1, blue 0.
    const float v = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    if (v <= 0.0f)
        return;
    const float m = l + l - v;
    const float sv = (v - m) / v;
    h *= 6.0f;
    const int sextant = static_cast<int>(h);
    const float fract = h - static_cast<float>(sextant);
    const float vsf = v * sv * fract;
    const float mid1 = m + vsf;
    const float mid2 = v - vsf;
    switch (sextant) {
    case 0: r = v, g = mid1, b = m; break;
    case 1: r = mid2, g = v, b = m; break;
    case 2: r = m, g = v, b = mid1; break;
    case 3: r = m, g = mid2, b = v; break;
    case 4: r = mid1, g = m, b = v; break;
    case 5: r = v, g = m, b = mid2; break;
    default: break;
    }
}

// Six 32-bit values and the 64-bit count fill the 32-byte header, so two pegs make 48 bytes.
// Deserialize must read the fields in this same order. Peg ids are not stored.
std::vector<std::uint8_t> CGradient::Serialize() const {
    std::vector<std::uint8_t> out(kFileHeaderSize + kFilePegSize * m_arrPegs.size(), 0);
    qvlink::ByteWriter w(out);
    w.LE32(m_pegBackground.m_clrColour);
    w.LE32(m_pegStart.m_clrColour);
    w.LE32(m_pegEnd.m_clrColour);
    w.LE32(static_cast<std::uint32_t>(m_bUseBackground));
    w.LE32(static_cast<std::uint32_t>(m_nQuantize));
    w.LE32(static_cast<std::uint32_t>(m_nMethod));
    w.LE64(static_cast<std::uint64_t>(m_arrPegs.size()));
    for (const CPeg& peg : m_arrPegs) {
        w.LE32(peg.m_clrColour);
        w.LE32(std::bit_cast<std::uint32_t>(peg.m_fPos));
    }
    return out;
}

bool CGradient::Deserialize(std::span<const std::uint8_t> file, std::string& error) {
    if (file.size() < kFileHeaderSize) {
        error = "The file is too short for a colour scheme.";
        return false;
    }
    qvlink::ByteReader reader(file);
    const COLORREF background = reader.LE32() & 0x00FFFFFFu;
    const COLORREF start = reader.LE32() & 0x00FFFFFFu;
    const COLORREF end = reader.LE32() & 0x00FFFFFFu;
    const auto useBackground = static_cast<std::int32_t>(reader.LE32());
    const auto quantize = static_cast<std::int32_t>(reader.LE32());
    const auto method = static_cast<std::int32_t>(reader.LE32());
    // The low half is read in a statement of its own, because the order in which the two sides of
    // | are evaluated is not fixed.
    const std::uint64_t countLow = reader.LE32();
    const auto count = static_cast<std::int64_t>(countLow | std::uint64_t{reader.LE32()} << 32);
    // The count must be what the file holds, before anything is sized from it.
    if (count < 0 || static_cast<std::uint64_t>(count) != reader.Remaining() / kFilePegSize ||
        reader.Remaining() % kFilePegSize != 0) {
        error = "The peg count does not match the length of the file.";
        return false;
    }
    if (method < 0 || method >= kMethodCount) {
        error = "The interpolation method is unknown.";
        return false;
    }
    // -1 is the stored form of "off"; 0 and other negative values are refused.
    if (quantize != -1 && quantize < 1) {
        error = "The quantization is invalid.";
        return false;
    }
    // Pegs are gathered in a local list, so a bad position in a later record leaves the gradient
    // as it was.
    std::vector<CPeg> pegs;
    pegs.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const COLORREF colour = reader.LE32() & 0x00FFFFFFu;
        const std::uint32_t bits = reader.LE32();
        float pos = 0.0f;
        std::memcpy(&pos, &bits, sizeof pos);
        // A NaN would pass through Limit01 and leave the sort without a valid order.
        if (!std::isfinite(pos)) {
            error = "A peg position is not a number.";
            return false;
        }
        pegs.emplace_back(colour, Limit01(pos));
    }
    // Every check has passed by now, so the members are replaced together.
    m_pegBackground.m_clrColour = background;
    m_pegStart.m_clrColour = start;
    m_pegEnd.m_clrColour = end;
    m_bUseBackground = useBackground;
    m_nQuantize = quantize;
    m_nMethod = method;
    m_arrPegs = std::move(pegs);
    // The file may list its pegs in any order, while FindSegment needs them sorted.
    SortPegs();
    return true;
}
