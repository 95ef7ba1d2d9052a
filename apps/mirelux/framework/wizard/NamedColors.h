// The 140 named colours of the group colour picker, in the order the default group colours walk through them.
#pragma once

#include "framework/controls/ColorButton.h"

#include <QColor>

#include <cstdint>
#include <vector>

struct NamedColor {
    const char* name;
    QColor color;
};

inline constexpr int kNamedColorCount = 140;

// Entry `index` (0..139) of the table.
const NamedColor& GetNamedColor(int index);

// The whole table as a picker's palette, in table order.
std::vector<PaletteColor> NamedPalette();

// The default colour index of the group created after counter value `groupSeq`.
int DefaultColorIndex(int groupSeq);

// Group colours are stored as 0x00BBGGRR.
std::int32_t ToColorRef(const QColor& color);
QColor FromColorRef(std::int32_t ref);
