// Room a label or a button keeps beside its text, so that a slightly wider font does not cut it, and
// room a window keeps for its caption.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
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

// Pixels a window manager's title bar keeps beside its caption: the window menu icon, three buttons
// and the frame's padding.
inline constexpr int kTitleBarRoom = 110;

// The width a top-level window needs for its title bar to show `caption` whole: title bars commonly
// set it in bold type of the application's size.
inline int CaptionWidth(const QString& caption) {
    QFont font;
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + kTitleBarRoom;
}

// A message box sizes itself from its text alone, so a short text under a longer caption leaves the
// caption cut: this makes the box wide enough for its caption too (call once its caption is set).
inline void GiveCaptionRoom(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(CaptionWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace platform::ui
