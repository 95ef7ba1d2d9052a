// Mirror and flip of a raw frame, in place: a mirrored row is the row reversed, a flipped frame has its
// rows swapped end for end, and both together reverse the whole frame.
#include "Mirror.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ispcpu {

namespace {

#if defined(__SSE2__)
inline __m128i Reverse8(__m128i v) {
    v = _mm_shufflelo_epi16(v, 0x1B);
    v = _mm_shufflehi_epi16(v, 0x1B);
    return _mm_shuffle_epi32(v, 0x4E);
}
#endif

void ReverseInPlace(std::uint16_t* p, std::size_t n) {
    std::size_t i = 0;
    std::size_t j = n; // one past the back block
#if defined(__SSE2__)
    for (; j - i >= 16; i += 8, j -= 8) {
        const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j - 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), Reverse8(back));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + j - 8), Reverse8(front));
    }
#endif
    std::reverse(p + i, p + j);
}

} // namespace

void MirrorFlip(std::uint16_t* image, int width, int height, int mirror, int flip, std::uint16_t* /*scratch*/) {
    if ((mirror != 0 && mirror != 1) || (flip != 0 && flip != 1) || (mirror == 0 && flip == 0))
        return;
    if (width <= 0 || height <= 0)
        return;
    const std::size_t W = static_cast<std::size_t>(width);
    if (mirror && flip) {
        ReverseInPlace(image, W * static_cast<std::size_t>(height));
    } else if (mirror) {
        for (int y = 0; y < height; ++y)
            ReverseInPlace(image + static_cast<std::size_t>(y) * W, W);
    } else {
        for (int y = 0, z = height - 1; y < z; ++y, --z)
            std::swap_ranges(image + static_cast<std::size_t>(y) * W, image + static_cast<std::size_t>(y + 1) * W,
                             image + static_cast<std::size_t>(z) * W);
    }
}

} // namespace ispcpu
