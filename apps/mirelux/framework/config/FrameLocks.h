// Frame locks of the screens: exclusive while a frame is processed, tried shared by painting.
#pragma once

#include <shared_mutex>

// Live screen i uses g_srwLiveScreen[i] (0-3); player screen i uses g_srwPlayerScreen[i - 1000].
extern std::shared_mutex g_srwLiveScreen[4];
extern std::shared_mutex g_srwPlayerScreen[4];

// The lock of a screen index, or null for an index that is neither.
std::shared_mutex* FrameLockOf(int screenIdx);
