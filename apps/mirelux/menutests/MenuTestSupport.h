// What the menu tests share: the commands a menu offers and the caption menus opened by mouse.
#pragma once

#include "caption/CaptionImageButtons.h"
#include "live/tests/ScreenCommandsRig.h"
#include "livekit/LiveRig.h"
#include "qttestkit/PumpUntil.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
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

namespace menutest {

// The item of a shown menu (or of its sub-menus) with this text; null when none.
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
    return qvtest::PumpUntil([&] { return shown->isVisible(); }, 5s) && ClickItem(shown, text);
}

} // namespace menutest

namespace menutest {

// A live screen on a simulated camera of the given scene, with its rows; once Start() returned true
// it streams with its panels shown, its output files named automatically into `out`.
struct SceneRig : qvtest::OwnCamera, livetest::OutputDir, qvtest::LiveRig {
    explicit SceneRig(camsim::Options scene)
        : OwnCamera(std::move(scene)), LiveRig({sim ? sim->Port() : std::uint16_t(0)}) {
        livetest::InsertRows(Db());
    }
    bool Start() {
        if (!sim)
            return false;
        Open();
        if (!WaitPicture(0) || !livetest::ShowPanels(Screen(0)))
            return false;
        livetest::SetOutput(*Screen(0), Manager(), out.Path(), true);
        return true;
    }
};

} // namespace menutest
