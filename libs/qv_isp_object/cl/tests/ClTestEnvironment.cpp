// Process set-up of the OpenCL tests, done before the runtime is first touched.
#include <cstdlib>

// The portable runtime keeps compiler allocations alive at exit; they are not ours to report. Its compiler
// also puts its own alternate signal stack on a thread that builds kernels, which the sanitizer would
// try to unmap as its own when that thread ends.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "detect_leaks=0:use_sigaltstack=0";
}

namespace {
// Compiled kernels are cached in the build tree, so only the first run pays for LLVM.
const bool kCacheSet = [] {
    setenv("POCL_CACHE_DIR", QV_POCL_CACHE_DIR, 0);
    return true;
}();
} // namespace
