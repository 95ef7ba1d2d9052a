// Mirror and flip of a raw frame.
#include "Mirror.h"

#include <algorithm>
#include <cstring>

namespace ispcpu {

void MirrorFlip(std::uint16_t* image, int width, int height, int mirror, int flip, std::uint16_t* scratch)
{
    if ((mirror != 0 && mirror != 1) || (flip != 0 && flip != 1) || (mirror == 0 && flip == 0))
        return;
    if (width <= 0 || height <= 0)
        return;
    const std::size_t W = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        const std::uint16_t* in = image + static_cast<std::size_t>(y) * W;
        std::uint16_t* out = scratch + static_cast<std::size_t>(flip ? height - 1 - y : y) * W;
        if (mirror)
            std::reverse_copy(in, in + W, out);
        else
            std::memcpy(out, in, W * sizeof(std::uint16_t));
    }
    std::memcpy(image, scratch, W * static_cast<std::size_t>(height) * sizeof(std::uint16_t));
}

}  // namespace ispcpu
