// The readers of the data files beside the program, on an open file (tests and fuzzing give them
// files of their own).
#pragma once

#include "qv_link/QvLink.h"

#include <cstdint>
#include <cstdio>

namespace qvlink {

// A WZ temperature table: 65536 little-endian floats; a shorter file is an error.
IRF_RESULT_T ReadTempMapTable(std::FILE* f, float* table);
// Palette `index` of colormap.bin (1536 bytes each: normal, then inverted), 768 bytes into lut.
IRF_RESULT_T ReadImageLUT(std::FILE* f, std::uint8_t* lut, int index, int inverted);

} // namespace qvlink
