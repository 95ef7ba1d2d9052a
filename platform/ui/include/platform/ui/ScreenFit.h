// Windows kept within the screen they are on: one larger than the screen's free area (the desktop
// less its panels) shrinks to it, and one reaching past an edge moves back inside.
#pragma once

#include <QRect>
#include <QSize>

class QApplication;
class QWidget;

namespace platform::ui {

// Pixels a window manager's frame usually takes around a window (borders, title bar): the room kept for
// it on the screen before a window is shown and its own frame known.
inline constexpr int kFrameRoomWidth = 16;
inline constexpr int kFrameRoomHeight = 48;

// The free area of the screen the widget's window is on (the primary screen before it has one).
[[nodiscard]] QRect AvailableArea(const QWidget* widget);

// The size a top-level window may take on that screen: the free area less the window's frame.
[[nodiscard]] QSize AvailableClientSize(const QWidget* window);

// Resizes the window to `wanted`, but never beyond AvailableClientSize; its minimum size still holds.
void ResizeWithinScreen(QWidget& window, QSize wanted);

// Shrinks the window to the area and moves it inside (not a maximised or full-screen one); true
// when it changed.
bool KeepOnScreen(QWidget* window);

// Keeps every top-level window of the program on screen whenever one is shown or resized, and again
// once the window manager has framed it.
void KeepWindowsOnScreen(QApplication& app);

} // namespace platform::ui
