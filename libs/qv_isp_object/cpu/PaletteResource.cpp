// Embeds the palette data written by gen_camera_data at build time.
#include "PaletteResource.h"

#ifndef QV_PALETTE_RESOURCE_PATH
#error "QV_PALETTE_RESOURCE_PATH must name the generated colormap.bin"
#endif

// Places the bytes of the generated file in read-only data between two hidden labels and returns
// where they start, with the distance between the labels as their size.
asm(".section .rodata\n"
    ".balign 16\n"
    ".hidden qv_palette_resource_begin\n"
    ".hidden qv_palette_resource_end\n"
    "qv_palette_resource_begin:\n"
    ".incbin \"" QV_PALETTE_RESOURCE_PATH "\"\n"
    "qv_palette_resource_end:\n"
    ".previous\n");

extern "C" {
__attribute__((visibility("hidden"))) extern const std::uint8_t qv_palette_resource_begin[];
__attribute__((visibility("hidden"))) extern const std::uint8_t qv_palette_resource_end[];
}

namespace ispcpu {

const std::uint8_t* PaletteResource(std::size_t* size) {
    *size = static_cast<std::size_t>(qv_palette_resource_end - qv_palette_resource_begin);
    // The bytes are part of the loaded library, so the caller must neither free nor write them.
    return qv_palette_resource_begin;
}

} // namespace ispcpu
