/*
 * Maps a screen index to its slot's lock: 2 gives g_srwLiveScreen[2], 1003 gives
 * g_srwPlayerScreen[3], 4 gives null.
 */
#include "config/FrameLocks.h"

std::shared_mutex g_srwLiveScreen[4];
std::shared_mutex g_srwPlayerScreen[4];

std::shared_mutex* FrameLockOf(int screenIdx) {
    if (screenIdx >= 0 && screenIdx < 4)
        return &g_srwLiveScreen[screenIdx];
    if (screenIdx >= 1000 && screenIdx < 1004)
        return &g_srwPlayerScreen[screenIdx - 1000];
    return nullptr;
}
