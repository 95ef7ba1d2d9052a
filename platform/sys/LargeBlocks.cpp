#include "platform/sys/LargeBlocks.h"

#include <malloc.h>

namespace platform {

void GiveLargeBlocksTheirOwnPages() {
    // A fixed threshold also ends the allocator's dynamic raising of it. The frame buffers of the
    // smallest camera are larger; nothing the frame pipeline allocates in passing is.
    constexpr int kThreshold = 256 * 1024;
    mallopt(M_MMAP_THRESHOLD, kThreshold);
}

} // namespace platform
