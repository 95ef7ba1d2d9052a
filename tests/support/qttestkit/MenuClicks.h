// Pop-up menus driven as a user drives them: a click opens the menu, the pointer goes to an item and
// clicks it, a sub-menu opens by its own click. Items are found by the text the user reads.
#pragma once

#include "qttestkit/MouseClicks.h"
#include "qttestkit/PumpUntil.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>

#include <chrono>

namespace menutest {

// The pop-up menu shown now, or null.
inline QMenu* ShownMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// Clicks `widget` at `at` with `button` and returns the menu the click shows (null when none shows).
inline QMenu* OpenMenuByClick(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // The pointer is where the click is: a menu takes the pointer's place at its opening as the start
    // of the user's moves, and one left on an item of an earlier menu would not open its sub-menu.
    QCursor::setPos(widget->mapToGlobal(at));
    qvtest::Click(widget, at, button);
    QMenu* shown = nullptr;
    qvtest::PumpUntil([&] { return (shown = ShownMenu()) != nullptr; }, std::chrono::seconds(5));
    return shown;
}

inline void CloseMenus() {
    while (QMenu* menu = ShownMenu())
        menu->close();
}

// The item of a menu (or of its sub-menus) with this text; null when none.
inline QAction* ItemNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* found = ItemNamed(a->menu(), text))
                return found;
    }
    return nullptr;
}

// Clicks the item of `menu` (shown) as a user does: the pointer goes to it, presses and releases.
// False when the menu holds no enabled item of that text.
inline bool ClickItem(QMenu* menu, const QString& text) {
    QAction* item = menu ? ItemNamed(menu, text) : nullptr;
    if (!item || !item->isEnabled() || !menu->actions().contains(item))
        return false;
    const QPoint at = menu->actionGeometry(item).center();
    QCursor::setPos(menu->mapToGlobal(at));
    qvtest::SendMouse(menu, QEvent::MouseMove, at, Qt::NoButton);
    qvtest::SendMouse(menu, QEvent::MouseButtonPress, at, Qt::LeftButton);
    qvtest::SendMouse(menu, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    return true;
}

// Clicks the item of the shown menu.
inline bool Choose(const QString& text) {
    return ClickItem(ShownMenu(), text);
}

// Opens the sub-menu `sub` of the shown menu by clicking it, then clicks its item `text`.
inline bool ChooseFrom(const QString& sub, const QString& text) {
    QMenu* menu = ShownMenu();
    QAction* opener = menu ? ItemNamed(menu, sub) : nullptr;
    if (!opener || !opener->menu() || !ClickItem(menu, sub))
        return false;
    QMenu* shown = opener->menu();
    return qvtest::PumpUntil([&] { return shown->isVisible(); }, std::chrono::seconds(5)) && ClickItem(shown, text);
}

} // namespace menutest
