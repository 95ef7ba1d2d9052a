/*
 * Limits a window's size to the available area of its screen, less a fixed allowance for the frame
 * and at least 1 by 1; without a screen, Qt's largest widget size serves as the limit.
 */
#include "platform/ui/ScreenRoom.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform::ui {

QSize RoomOnScreen(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QSize area = screen->availableGeometry().size();
    return {std::max(1, area.width() - kFrameRoomWidth), std::max(1, area.height() - kFrameRoomHeight)};
}

void ResizeWithinScreen(QWidget& window, QSize wanted) {
    window.resize(wanted.boundedTo(RoomOnScreen(window)));
}

} // namespace platform::ui
