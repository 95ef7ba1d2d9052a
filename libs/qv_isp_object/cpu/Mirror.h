// Mirror and flip of a raw frame.
#pragma once

#include <cstdint>

namespace ispcpu {

// mirror reverses every row, flip the order of the rows; values other than 0 and 1 do nothing.
// Works in place; the scratch frame is not needed.
void MirrorFlip(std::uint16_t* image, int width, int height, int mirror, int flip, std::uint16_t* scratch);

} // namespace ispcpu
