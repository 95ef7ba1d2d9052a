// The named colour table of the group colour picker.
#include "framework/wizard/NamedColors.h"

#include <array>
#include <string>

namespace {

// Turns a fixed list of 140 colour names into a table of QColors and serves it to the group colour
// picker and to the choice of a new group's default colour. The table is built once, on the first
// lookup, and the palette is copied from it, so a colour has the same index in both. The order is
// part of the behaviour: DefaultColorIndex() turns a group counter into a position in this list,
// so moving, adding or removing a name changes the defaults of later groups. Two further functions
// convert between QColor and the integer form in which group colours are stored.
constexpr const char* kNames[kNamedColorCount] = {"Black",
                                                  "MidnightBlue",
                                                  "Indigo",
                                                  "Purple",
                                                  "Maroon",
                                                  "Brown",
                                                  "RosyBrown",
                                                  "DarkKhaki",
                                                  "SeaGreen",
                                                  "DarkGreen",
                                                  "SlateGray",
                                                  "DarkCyan",
                                                  "DeepPink",
                                                  "MediumVioletRed",
                                                  "DarkSlateGray",
                                                  "Navy",
                                                  "DarkSlateBlue",
                                                  "DarkMagenta",
                                                  "DarkRed",
                                                  "Firebrick",
                                                  "BurlyWood",
                                                  "Khaki",
                                                  "MediumSeaGreen",
                                                  "Teal",
                                                  "LightSlateGray",
                                                  "LightSeaGreen",
                                                  "HotPink",
                                                  "PaleVioletRed",
                                                  "DimGray",
                                                  "DarkBlue",
                                                  "SlateBlue",
                                                  "BlueViolet",
                                                  "SaddleBrown",
                                                  "IndianRed",
                                                  "Wheat",
                                                  "PaleGoldenrod",
                                                  "LimeGreen",
                                                  "DarkOliveGreen",
                                                  "CadetBlue",
                                                  "DarkTurquoise",
                                                  "Fuchsia",
                                                  "LightCoral",
                                                  "Gray",
                                                  "MediumBlue",
                                                  "MediumSlateBlue",
                                                  "DarkViolet",
                                                  "Sienna",
                                                  "Crimson",
                                                  "NavajoWhite",
                                                  "LightYellow",
                                                  "LightGreen",
                                                  "Olive",
                                                  "SteelBlue",
                                                  "MediumAquamarine",
                                                  "Magenta",
                                                  "DarkSalmon",
                                                  "DarkGray",
                                                  "Blue",
                                                  "MediumPurple",
                                                  "DarkOrchid",
                                                  "Chocolate",
                                                  "Red",
                                                  "PeachPuff",
                                                  "LightGoldenrodYellow",
                                                  "PaleGreen",
                                                  "OliveDrab",
                                                  "CornflowerBlue",
                                                  "MediumTurquoise",
                                                  "LightPink",
                                                  "Tan",
                                                  "Silver",
                                                  "RoyalBlue",
                                                  "Thistle",
                                                  "MediumOrchid",
                                                  "Peru",
                                                  "OrangeRed",
                                                  "Moccasin",
                                                  "LemonChiffon",
                                                  "SpringGreen",
                                                  "Green",
                                                  "LightSteelBlue",
                                                  "Turquoise",
                                                  "MistyRose",
                                                  "Orange",
                                                  "LightGray",
                                                  "DodgerBlue",
                                                  "Lavender",
                                                  "Orchid",
                                                  "DarkGoldenrod",
                                                  "Tomato",
                                                  "Bisque",
                                                  "OldLace",
                                                  "Lime",
                                                  "ForestGreen",
                                                  "LightBlue",
                                                  "Aquamarine",
                                                  "PapayaWhip",
                                                  "Gold",
                                                  "Gainsboro",
                                                  "DeepSkyBlue",
                                                  "AliceBlue",
                                                  "Violet",
                                                  "Goldenrod",
                                                  "Coral",
                                                  "BlanchedAlmond",
                                                  "Linen",
                                                  "LawnGreen",
                                                  "DarkSeaGreen",
                                                  "PowderBlue",
                                                  "PaleTurquoise",
                                                  "LavenderBlush",
                                                  "Yellow",
                                                  "WhiteSmoke",
                                                  "LightSkyBlue",
                                                  "Honeydew",
                                                  "Plum",
                                                  "DarkOrange",
                                                  "Salmon",
                                                  "Cornsilk",
                                                  "Snow",
                                                  "Chartreuse",
                                                  "YellowGreen",
                                                  "LightCyan",
                                                  "Aqua",
                                                  "FloralWhite",
                                                  "AntiqueWhite",
                                                  "White",
                                                  "SkyBlue",
                                                  "MintCream",
                                                  "Pink",
                                                  "SandyBrown",
                                                  "LightSalmon",
                                                  "Beige",
                                                  "GhostWhite",
                                                  "GreenYellow",
                                                  "MediumSpringGreen",
                                                  "Azure",
                                                  "Cyan",
                                                  "Ivory",
                                                  "SeaShell"};

// Resolves each name through Qt's colour names, lower-cased first, and keeps the list order. The
// list must have a string for each of the kNamedColorCount places: a shorter list would compile,
// but leave null pointers at its end from which no std::string can be made.
std::array<NamedColor, kNamedColorCount> BuildTable() {
    std::array<NamedColor, kNamedColorCount> table{};
    for (int i = 0; i < kNamedColorCount; ++i) {
        // A std::string makes the comparisons below compare the text; comparing the raw pointers
        // with a literal would compare addresses.
        const std::string name = kNames[i];
        QColor c;
        // Among the standard names Fuchsia has the same value as Magenta, and Aqua the same as
        // Cyan. One step less in the two full channels, 254 for 255, keeps each pair apart, so
        // that a stored colour can be told to be one or the other. Looking these two names up like
        // the rest would make them duplicates again.
        if (name == "Fuchsia")
            c = QColor(254, 0, 254);
        else if (name == "Aqua")
            c = QColor(0, 254, 254);
        else
            c = QColor::fromString(QString::fromLatin1(kNames[i]).toLower());
        // The entry keeps the pointer to the string literal, which lives as long as the program. A
        // pointer into the local `name` would dangle after this turn of the loop.
        table[i] = {kNames[i], c};
    }
    return table;
}

} // namespace

// The table is a function-local static, so it is built on the first call and the returned
// reference stays valid until the program ends.
const NamedColor& GetNamedColor(int index) {
    static const auto table = BuildTable();
    // An index outside 0 to 139 wraps round instead of reading past the table: 140 gives 0, and -1
    // gives (-1 + 140) % 140 = 139. The first remainder keeps the addition from overflowing for
    // large indexes.
    return table[static_cast<std::size_t>(((index % kNamedColorCount) + kNamedColorCount) % kNamedColorCount)];
}

// Steps through the table 29 entries at a time, so that groups created one after another get
// colours from distant places in the list. 29 and 140 have no common factor, so 140 consecutive
// counter values reach each entry once before the colours repeat. Counter 0 gives 29 (DarkBlue), 1
// gives 58 (MediumPurple), and 4 gives 145 % 140 = 5 (Brown).
int DefaultColorIndex(int groupSeq) {
    // Wide arithmetic and a non-negative remainder: a damaged counter still picks a table entry.
    const long long index = ((static_cast<long long>(groupSeq) + 1) * 29) % kNamedColorCount;
    // In C++ the remainder takes the sign of the dividend, so a negative counter needs one table
    // length added. For -1000000000 the remainder is -131, which becomes 9.
    return static_cast<int>(index < 0 ? index + kNamedColorCount : index);
}

// Red goes into the lowest byte and blue into the third, the reverse of the usual 0xRRGGBB
// reading: QColor(62, 123, 188) is 0x3E, 0x7B, 0xBC and becomes 0xBC7B3E. Alpha is not stored, and
// an invalid colour comes out as 0, the same as black.
std::int32_t ToColorRef(const QColor& color) {
    return static_cast<std::int32_t>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

// The inverse of ToColorRef() for opaque colours: 0x8B0000 gives red 0, green 0 and blue 139. The
// masks discard the top byte, so a stored value with bits set there, even a negative one, still
// yields channels from 0 to 255.
QColor FromColorRef(std::int32_t ref) {
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

// Copies the names into QStrings and keeps the table order, so a position in the picker's palette
// can be passed to GetNamedColor() and gives the same colour.
std::vector<PaletteColor> NamedPalette() {
    std::vector<PaletteColor> out;
    out.reserve(kNamedColorCount);
    for (int i = 0; i < kNamedColorCount; ++i)
        out.push_back({QString::fromLatin1(GetNamedColor(i).name), GetNamedColor(i).color});
    return out;
}
