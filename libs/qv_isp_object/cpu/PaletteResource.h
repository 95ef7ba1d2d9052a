// The palette bank compiled into the library (13 palettes, normal then inverted, red-green-blue).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ispcpu {

constexpr std::size_t kPaletteResourceSize = 13u * 2u * 768u;

// The resource bytes and their size; size 0 when the library carries none.
const std::uint8_t* PaletteResource(std::size_t* size);

} // namespace ispcpu
