// The device program, compiled into the library from kernels/IspKernels.cl at build time.
#pragma once

#include <cstddef>

namespace qvcl {
extern const char* const kIspKernelSource;     // zero-terminated
extern const std::size_t kIspKernelSourceSize; // without the terminating zero
} // namespace qvcl
