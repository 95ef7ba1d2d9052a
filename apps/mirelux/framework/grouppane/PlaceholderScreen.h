// Empty screen windows for the screen hosts until the camera and player screens are built.
#pragma once

class CConfigMan;

// Registers screen factories whose live windows report their start at once and their close when
// they are destroyed, as a screen whose connection attempt ended does.
void InstallPlaceholderScreens(CConfigMan& manager);
