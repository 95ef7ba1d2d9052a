// What Mirelux's menu tests share beyond the generic menu clicks: the commands a menu offers, the
// caption menus opened by mouse and a streaming screen on a scene of the simulator.
#pragma once

#include "caption/CaptionImageButtons.h"
#include "live/tests/ScreenCommandsRig.h"
#include "livekit/LiveRig.h"
#include "qttestkit/MenuClicks.h"

#include <QAction>
#include <QMenu>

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

// Clicks caption button `index` of a screen as a user does and returns the menu it shows (null when
// none shows).
template <class Screen>
QMenu* OpenCaptionMenu(Screen& screen, int index) {
    const auto button = screen.CaptionButtons().GetButton(index);
    if (!button)
        return nullptr;
    return OpenMenuByClick(&screen, button->m_rect.center());
}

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
