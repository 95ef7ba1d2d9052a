// The chart windows the screens' chart hosts make, by kind.
#pragma once

// Registers the makers of the chart windows with the chart hosts; the program calls it once at start.
void RegisterChartWindows();
