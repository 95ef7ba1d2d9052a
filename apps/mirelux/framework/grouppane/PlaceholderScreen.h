// Empty screen windows for the screen hosts until the camera and player screens are built.
#pragma once

class CConfigMan;
class QWidget;
struct _scr_option_info_;

// Registers screen factories whose live windows report their start at once and their close when
// they are destroyed, as a screen whose connection attempt ended does.
void InstallPlaceholderScreens(CConfigMan& manager);

// An empty player window that is the option record's screen window while it exists.
QWidget* MakePlayerPlaceholder(int index, _scr_option_info_* option);
