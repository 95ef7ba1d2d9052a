// Mouse presses, moves and releases sent straight to a page, in page coordinates.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace dravel_test {

// Builds mouse events and delivers them with sendEvent, so the page has handled each one when the
// call returns. Click and Drag chain these into whole gestures. Outside a release the left button
// counts as held, which makes a move part of a drag rather than a hover.
inline void Mouse(QWidget* page, QEvent::Type type, QPoint at, Qt::MouseButton button,
                  Qt::KeyboardModifiers modifiers = {}) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), page->mapToGlobal(QPointF(at)), button, buttons, modifiers);
    QApplication::sendEvent(page, &event);
}
inline void Click(QWidget* page, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
    Mouse(page, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
    Mouse(page, QEvent::MouseButtonRelease, at, Qt::LeftButton, modifiers);
}
inline void Drag(QWidget* page, QPoint from, QPoint to) {
    Mouse(page, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A single move jumps straight to the end point; its button is NoButton because no button
    // changes state during a move.
    Mouse(page, QEvent::MouseMove, to, Qt::NoButton);
    Mouse(page, QEvent::MouseButtonRelease, to, Qt::LeftButton);
}

} // namespace dravel_test
