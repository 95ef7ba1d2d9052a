// Room a label or a button keeps beside its text, so that a slightly wider font does not cut it.
#pragma once

#include <QWidget>

#include <algorithm>

namespace platform::ui {

// Pixels kept beside a text.
inline constexpr int kTextRoom = 8;

// Makes `w` at least that much wider than its size hint, or than `textWidth` where given (a label
// whose text changes); returns `w`.
inline QWidget* GiveTextRoom(QWidget* w, int textWidth = -1) {
    const int hint = w->sizeHint().width();
    const int text = textWidth >= 0 ? textWidth + w->contentsMargins().left() + w->contentsMargins().right() : hint;
    w->setMinimumWidth(std::max(hint, text) + kTextRoom);
    return w;
}

} // namespace platform::ui
