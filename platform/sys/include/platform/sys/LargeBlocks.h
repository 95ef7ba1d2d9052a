// Where the allocator puts large blocks.
#pragma once

namespace platform {

// Gives every block of 256 KiB or more pages of its own, returned to the system when it is
// freed. glibc's default raises that limit to the size of each large block freed, after which
// such blocks come from the arena of the thread that asked for them, and an arena keeps its pages:
// frame buffers made by the threads of each camera stream left the program larger after every
// close of a group. Call once at start, before other threads run.
void GiveLargeBlocksTheirOwnPages();

} // namespace platform
