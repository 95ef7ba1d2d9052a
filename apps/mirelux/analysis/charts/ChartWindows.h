// The chart windows the screens' chart hosts make, by kind.
#pragma once

// Registers the makers of the chart windows with the chart hosts; the program calls it once at start.
void RegisterChartWindows();

class CVantorROI;
class QString;
class QWidget;

// The screen's chart commands (profile plot, histogram, oscilloscope, time plot): a fifth
// window of one kind is refused with a warning box captioned with the screen's title. False for any
// other command and for the kinds that have no window yet. `frameCount`: the played file's frame count for a player's time plot, else -1.
bool OnChartCommand(CVantorROI& roiSet, QWidget* screen, const QString& title, int command, int frameCount = -1);

// The player's first-frame (`toFirst`) and last-frame buttons: every open time plot of the screen
// moves its time window there at its next paint.
void JumpTimePlots(CVantorROI& roiSet, bool toFirst);
