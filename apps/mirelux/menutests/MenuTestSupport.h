// What the menu tests share: the commands a menu offers and the caption menus opened by mouse.
#pragma once

#include "caption/CaptionImageButtons.h"
#include "livekit/LiveRig.h"
#include "qttestkit/PumpUntil.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <chrono>
#include <set>

namespace menutest {

using namespace std::chrono_literals;

// The commands of a menu's items, its sub-menus walked.
inline std::set<int> Commands(const QMenu* menu) {
    std::set<int> out;
    for (QAction* a : menu->actions()) {
        if (a->menu()) {
            const std::set<int> sub = Commands(a->menu());
            out.insert(sub.begin(), sub.end());
        } else if (const int id = CCaptionImageButtons::CommandOf(a); id > 0) {
            out.insert(id);
        }
    }
    return out;
}

// The pop-up menu shown now, or null.
inline QMenu* ShownMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

// Clicks caption button `index` of a screen as a user does and returns the menu it shows (null when
// none shows).
template <class Screen>
QMenu* OpenCaptionMenu(Screen& screen, int index) {
    const auto button = screen.CaptionButtons().GetButton(index);
    if (!button)
        return nullptr;
    qvtest::Click(&screen, button->m_rect.center());
    QMenu* shown = nullptr;
    qvtest::PumpUntil([&] { return (shown = ShownMenu()) != nullptr; }, 5s);
    return shown;
}

inline void CloseMenus() {
    while (QMenu* menu = ShownMenu())
        menu->close();
}

} // namespace menutest
