// Keeps a top-level window within the screen it opens on.
#pragma once

#include <QSize>

class QWidget;

namespace platform::ui {

// Pixels the window manager's frame takes around a window (borders, title bar), kept free on the screen.
inline constexpr int kFrameRoomWidth = 16;
inline constexpr int kFrameRoomHeight = 48;

// The largest size the window may have with its frame on the available area of the screen it opens on
// (its own screen, or the primary one before it has one).
QSize RoomOnScreen(const QWidget& window);

// Resizes the window to `wanted`, but never beyond its room on the screen; its minimum size still holds.
void ResizeWithinScreen(QWidget& window, QSize wanted);

} // namespace platform::ui
