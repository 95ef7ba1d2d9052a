// The menus of Mirelux's screens as a user opens them: a caption button's menu by a click, a ROI's
// menu by a right click on it, an isotherm's by a right press on its band; and what the opened menu
// shows.
#pragma once

#include "framework/caption/CaptionImageButtons.h"
#include "screens/live/CameraViewDlg.h"
#include "qttestkit/MenuClicks.h"
#include "qttestkit/PumpUntil.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

#include <set>

namespace menutest {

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

// The texts of the checked items of a menu and its sub-menus, in the order the menu shows them.
inline QStringList CheckedItems(const QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->menu())
            out += CheckedItems(a->menu());
        else if (a->isChecked())
            out += a->text();
    }
    return out;
}

// Whether the item of this text in `menu` (or its sub-menus) is enabled; false when there is none.
inline bool Enabled(QMenu* menu, const QString& text) {
    const QAction* item = menu ? ItemNamed(menu, text) : nullptr;
    return item && item->isEnabled();
}

// Clicks caption button `index` of a screen as a user does and returns the menu it shows (null when
// none shows).
template <class Screen>
QMenu* OpenCaptionMenu(Screen& screen, int index) {
    const auto button = screen.CaptionButtons().GetButton(index);
    if (!button)
        return nullptr;
    return OpenMenuByClick(&screen, button->m_rect.center());
}

// The caption buttons of the live screen that open a menu.
enum LiveCaptionMenu { kOutputMenu = 2, kROIMenu = 3, kDisplayMenu = 4, kChartsMenu = 5, kIsothermsMenu = 6 };

// The centre of a ROI as a screen (live or player) draws it: the middle of its box, or of its corners
// for a polygon.
template <class Screen>
QPoint DrawnCentre(Screen& s, int slot) {
    const _roi_stats_info_& r = (*s.Camera().StreamROISlotAddress(slot));
    if (r.ROI_TYPE != 4 || r.POINT_CNT <= 0)
        return QPoint(int((r.m_ptScreen1.x + r.m_ptScreen2.x) / 2), int((r.m_ptScreen1.y + r.m_ptScreen2.y) / 2));
    float x = 0, y = 0;
    for (int i = 0; i < r.POINT_CNT; ++i) {
        x += r.m_pScreenPoints[std::size_t(i)].x;
        y += r.m_pScreenPoints[std::size_t(i)].y;
    }
    return QPoint(int(x / float(r.POINT_CNT)), int(y / float(r.POINT_CNT)));
}

// Opens the ROI menu with a right click on the ROI and returns it (null when none shows). The pointer
// gets there in two steps, as a hand moves it: a single move straight from one ROI onto another
// leaves neither hovered.
template <class Screen>
QMenu* OpenROIMenu(Screen& s, int slot) {
    CloseMenus();
    // A ROI gets its place on the screen from the picture's place, once the screen is laid out and has
    // drawn a frame; until then it has no extent there and the user cannot click it.
    const _roi_stats_info_& r = *s.Camera().StreamROISlotAddress(slot);
    const auto placed = [&r] {
        if (r.ROI_TYPE == 4 && r.POINT_CNT > 0) {
            for (int i = 1; i < r.POINT_CNT; ++i)
                if (r.m_pScreenPoints[std::size_t(i)].x != r.m_pScreenPoints[0].x ||
                    r.m_pScreenPoints[std::size_t(i)].y != r.m_pScreenPoints[0].y)
                    return true;
            return false;
        }
        return r.m_ptScreen2.x != r.m_ptScreen1.x && r.m_ptScreen2.y != r.m_ptScreen1.y;
    };
    qvtest::PumpUntil(placed, std::chrono::seconds(10));
    const QPoint at = DrawnCentre(s, slot);
    qvtest::SendMouse(&s, QEvent::MouseMove, at + QPoint(1, 1), Qt::NoButton);
    return OpenMenuByClick(&s, at, Qt::RightButton);
}

// A rectangle drawn as a user draws it: "Rectangle" from the ROI menu, then a drag over the picture.
// False when the menu or its item was not there.
inline bool DrawRectangle(CCameraViewDlg& s, QPoint from, QPoint to) {
    if (!OpenCaptionMenu(s, kROIMenu) || !Choose(QStringLiteral("Rectangle")))
        return false;
    qvtest::SendMouse(&s, QEvent::MouseMove, from, Qt::NoButton);
    qvtest::SendMouse(&s, QEvent::MouseButtonPress, from, Qt::LeftButton);
    qvtest::SendMouse(&s, QEvent::MouseMove, to, Qt::LeftButton);
    qvtest::SendMouse(&s, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    return true;
}

// An isotherm added as a user adds one: its kind from the Isotherms menu, then a drag on the colour
// bar between two heights (fractions of the bar from its top). False when the item was not offered.
inline bool AddIsotherm(CCameraViewDlg& s, const QString& kind, double from, double to) {
    if (!OpenCaptionMenu(s, kIsothermsMenu) || !Choose(kind))
        return false;
    const QRect bar = s.LayoutRect(CCameraViewDlg::kRcColorBar);
    const QPoint a(bar.left() + 4, bar.top() + int(bar.height() * from));
    const QPoint b(bar.left() + 4, bar.top() + int(bar.height() * to));
    qvtest::SendMouse(&s, QEvent::MouseMove, a, Qt::NoButton);
    qvtest::SendMouse(&s, QEvent::MouseButtonPress, a, Qt::LeftButton);
    qvtest::SendMouse(&s, QEvent::MouseMove, b, Qt::LeftButton);
    qvtest::SendMouse(&s, QEvent::MouseButtonRelease, b, Qt::LeftButton);
    return true;
}

// Right-presses the colour bar at a height (a fraction of the bar from its top) and returns the
// isotherm menu it shows; null when no isotherm lies there.
inline QMenu* OpenIsothermMenu(CCameraViewDlg& s, double at) {
    const QRect bar = s.LayoutRect(CCameraViewDlg::kRcColorBar);
    qvtest::Click(&s, QPoint(bar.left() + 4, bar.top() + int(bar.height() * at)), Qt::RightButton);
    // The press pops the menu up at once.
    return ShownMenu();
}

} // namespace menutest
