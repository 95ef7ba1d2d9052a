// Empty screen windows for the screen hosts until the camera and player screens are built.
#pragma once

#include <memory>

class CConfigMan;
class QWidget;
struct _scr_option_info_;

// Registers screen factories whose live windows report their start at once and their close when
// they are destroyed, as a screen whose connection attempt ended does.
void InstallPlaceholderScreens(CConfigMan& manager);

// An empty player window that is the option record's screen window while it exists; the window
// holds the record.
QWidget* MakePlayerPlaceholder(int index, const std::shared_ptr<_scr_option_info_>& option);
