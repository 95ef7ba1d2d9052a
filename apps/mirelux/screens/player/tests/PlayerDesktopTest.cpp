// The player on a desktop of its own (Xvfb with a window manager), driven by the real pointer and
// keyboard: what only a window system shows (which window takes the keys, a move the window manager
// runs, where the pointer is).
#include "screens/player/TSQPlayerDlg.h"

#include "livekit/PlayerRig.h"
#include "xvfbkit/AppOnDesktop.h"

#include "framework/config/ScrOptionInfo.h"
#include "platform/ui/Message.h"
#include "qttestkit/MenuClicks.h"
#include "qttestkit/PumpUntil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QCursor>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace qvtest::player;
using qvtest::PumpUntil;

[[maybe_unused]] const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new qvtest::xvfb::AppOnDesktop("mirelux_player_desktop_tests"));

class PlayerDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qvtest::xvfb::AppDesktop())
            GTEST_SKIP() << "missing: " << qvtest::xvfb::MissingForApp();
        ASSERT_TRUE(EnsureProgramFiles());
    }

    static void Xdotool(std::vector<std::string> args) { ASSERT_TRUE(qvtest::xvfb::XdotoolInApp(std::move(args))); }
    static void Settle(std::chrono::milliseconds ms) { qvtest::xvfb::SettleApp(ms); }
    // The pointer to a point of the player (its own coordinates).
    static void PointerTo(CTSQPlayerDlg& dlg, QPoint p) {
        const QPoint g = dlg.mapToGlobal(p);
        Xdotool({"mousemove", "--sync", std::to_string(g.x()), std::to_string(g.y())});
        Settle(150ms);
    }
    // The player mapped where the window manager put it, and active.
    static bool Mapped(CTSQPlayerDlg& dlg) {
        return PumpUntil([&] { return dlg.isVisible() && dlg.windowHandle() && dlg.windowHandle()->isExposed(); },
                         20s) &&
               (Settle(300ms), true);
    }
    static void Shot(CTSQPlayerDlg& dlg, const std::string& name) {
        QApplication::processEvents();
        dlg.grab().save(QString::fromStdString((ArtifactDir() / name).string()));
        qvtest::xvfb::AppDesktop()->Screenshot(ArtifactDir() / ("desktop_" + name));
    }

    qvtest::TempDir dir{"player_desk_"};
};

// A click on the frame counter and a typed number with Enter show that frame: the typed number
// replaces the one shown from its first key, while the recording plays on under the click. The same
// for the range's first and last frames.
TEST_F(PlayerDesktop, ATypedFrameNumberReplacesTheShownOneAndGoesToThatFrame) {
    const auto file = WriteRecording(dir.Path(), "typed.tsq", 40);
    Player pl(file);
    ASSERT_TRUE(Mapped(*pl.dlg));
    // Playing: the counter shows another frame at every click.
    for (const char* typed : {"20", "7"}) {
        SCOPED_TRACE(typed);
        pl.Click(CTSQPlayerDlg::kBtnForward);
        ASSERT_TRUE(ProcessesMore(pl, 3));
        PointerTo(*pl.dlg, pl.dlg->CounterRect().center());
        Xdotool({"click", "1"});
        Settle(200ms);
        QLineEdit* seek = pl.dlg->Edit(CTSQPlayerDlg::kEditSeek);
        ASSERT_TRUE(seek->isVisible());
        Xdotool({"type", "--delay", "40", typed});
        Settle(100ms);
        EXPECT_EQ(seek->text().toStdString(), typed);
        Xdotool({"key", "Return"});
        EXPECT_TRUE(pl.SettlesAt(std::atoi(typed))) << "at " << pl.Shown() << ", typed " << typed;
        EXPECT_FALSE(seek->isVisible());
    }
    Shot(*pl.dlg, "player_desktop_typed_frame.png");

    struct RangeCase {
        int control;
        const char* typed;
        int first, last;
    };
    for (const RangeCase& r : {RangeCase{CTSQPlayerDlg::kEditRangeLast, "30", 1, 30},
                               RangeCase{CTSQPlayerDlg::kEditRangeFirst, "12", 12, 30}}) {
        SCOPED_TRACE(r.typed);
        const QRect label =
            r.control == CTSQPlayerDlg::kEditRangeFirst ? pl.dlg->FirstLabelRect() : pl.dlg->LastLabelRect();
        PointerTo(*pl.dlg, label.center());
        Xdotool({"click", "1"});
        Settle(200ms);
        ASSERT_TRUE(pl.dlg->Edit(r.control)->isVisible());
        Xdotool({"type", "--delay", "40", r.typed});
        Xdotool({"key", "Return"});
        Settle(200ms);
        EXPECT_EQ(pl.dlg->RangeFirst(), r.first);
        EXPECT_EQ(pl.dlg->RangeLast(), r.last);
    }
}

// After a read failure has stopped play, a click on the disabled timeline or a disabled play button
// starts no window move: the window stays where it was when the pointer then moves, and the next
// click lands where it is aimed.
TEST_F(PlayerDesktop, APressOnADisabledControlStartsNoWindowMove) {
    // Holes where the frames should be: the stream ends at the first frame, every play control off.
    const auto file = WriteRecording(dir.Path(), "holes.tsq", 1);
    std::filesystem::resize_file(file, 1022);
    std::filesystem::resize_file(file, 8ull << 20);
    BoxCloser boxes;
    Player pl(file);
    ASSERT_TRUE(Mapped(*pl.dlg));
    ASSERT_TRUE(PumpUntil([&] { return !pl.dlg->CanPlay(); }, 20s));
    ASSERT_FALSE(pl.dlg->Button(CTSQPlayerDlg::kBtnForward)->isEnabled());
    const QRect track = pl.dlg->TrackRect();
    const QPoint presses[] = {track.center(), QPoint(track.left() + 30, track.center().y()),
                              pl.dlg->Button(CTSQPlayerDlg::kBtnForward)->geometry().center(),
                              pl.dlg->Button(CTSQPlayerDlg::kBtnStepBack)->geometry().center()};
    for (const QPoint at : presses) {
        SCOPED_TRACE(std::to_string(at.x()) + "," + std::to_string(at.y()));
        const QPoint before = pl.dlg->frameGeometry().topLeft();
        PointerTo(*pl.dlg, at);
        Xdotool({"click", "1"});
        Settle(200ms);
        // The pointer goes up and aside with no button held.
        const QPoint g = pl.dlg->mapToGlobal(at);
        Xdotool({"mousemove", "--sync", std::to_string(g.x() + 60), std::to_string(std::max(0, g.y() - 300))});
        Settle(300ms);
        EXPECT_EQ(pl.dlg->frameGeometry().topLeft(), before);
        Xdotool({"mousemove", "--sync", std::to_string(g.x()), std::to_string(g.y())});
        Settle(100ms);
    }
    Shot(*pl.dlg, "player_desktop_disabled_press.png");
    // Dragging the strip's free background still moves the window.
    const QPoint before = pl.dlg->frameGeometry().topLeft();
    const QPoint free(pl.dlg->width() / 2, pl.dlg->height() - 10); // under the play buttons
    PointerTo(*pl.dlg, free);
    const QPoint g = pl.dlg->mapToGlobal(free);
    Xdotool({"mousedown", "1"});
    Settle(100ms);
    for (int step = 1; step <= 5; ++step) {
        Xdotool({"mousemove", "--sync", std::to_string(g.x() - 20 * step), std::to_string(g.y() - 10 * step)});
        Settle(60ms);
    }
    Xdotool({"mouseup", "1"});
    Settle(400ms);
    EXPECT_NE(pl.dlg->frameGeometry().topLeft(), before);
}

// Bright pixels of the desktop in the box of `half` around a point of the player: the pointer's
// temperature readout, white on the black picture of a uniform recording.
int BrightAround(CTSQPlayerDlg& dlg, QPoint p, QSize half = QSize(70, 40)) {
    const auto pixels = qvtest::xvfb::AppDesktop()->Grab();
    if (!pixels)
        return -1;
    const QPoint g = dlg.mapToGlobal(p);
    int bright = 0;
    for (int y = std::max(0, g.y() - half.height()); y < std::min(pixels->height, g.y() + half.height()); ++y)
        for (int x = std::max(0, g.x() - half.width()); x < std::min(pixels->width, g.x() + half.width()); ++x) {
            const unsigned char* c = pixels->At(x, y);
            bright += c[0] > 200 && c[1] > 200 && c[2] > 200;
        }
    return bright;
}

// The pointer's temperature readout follows the pointer over the picture and goes when the pointer
// leaves the picture: out of the window, onto the strip below it, while playing, held, or after a
// read failure stopped play.
TEST_F(PlayerDesktop, TheTemperatureReadoutGoesWhenThePointerLeavesThePicture) {
    const auto file = WriteDamagedRecording(dir.Path(), 12, 9);
    // As the program opens it: the renderer draws the readout from the screen manager's record.
    ProgramPlayer pl(file);
    ASSERT_TRUE(pl.dlg);
    ASSERT_TRUE(Mapped(*pl.dlg));
    const auto click = [&](int control) { pl.dlg->Button(control)->click(); };
    const QPoint inside(200, 160);
    struct Case {
        const char* state;
        std::function<void()> enter;
    };
    const Case cases[] = {
        {"playing", [&] { click(CTSQPlayerDlg::kBtnForward); }},
        {"held", [&] { click(CTSQPlayerDlg::kBtnHold); }},
        {"stopped by a read failure",
         [&] {
             click(CTSQPlayerDlg::kBtnForward);
             ASSERT_TRUE(PumpUntil([&] { return pl.dlg->Notices().Count() > 0; }, 20s));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Out of the window, onto the strip, and in one jump onto a play button (no move reaches the
        // player on the way).
        const QPoint onButton = pl.dlg->Button(CTSQPlayerDlg::kBtnLast)->geometry().center();
        for (const QPoint away : {QPoint(-150, 160), QPoint(200, pl.dlg->height() - 60), onButton}) {
            c.enter();
            PointerTo(*pl.dlg, inside);
            PointerTo(*pl.dlg, inside + QPoint(4, 3));
            Settle(300ms);
            const int shown = BrightAround(*pl.dlg, inside);
            EXPECT_GT(shown, 30) << "no readout at the pointer";
            Shot(*pl.dlg, "player_desktop_readout.png");
            PointerTo(*pl.dlg, away);
            Settle(400ms);
            EXPECT_LT(BrightAround(*pl.dlg, inside), shown / 4)
                << "the readout stayed, away at " << away.x() << "," << away.y();
        }
    }
    Shot(*pl.dlg, "player_desktop_readout_gone.png");
}

// The shown pop-up menu that is not `other` (a sub-menu beside its menu), waited for.
QMenu* WaitMenu(QMenu* other = nullptr) {
    QMenu* found = nullptr;
    PumpUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible() && m != other)
                    found = m;
            return found != nullptr;
        },
        5s);
    return found;
}

// Output -> Recording -> Record raw frames, by the pointer as a user goes: the caption button clicked,
// the pointer on Recording, then straight across onto the sub-menu's item and a click (or Return).
// The sub-menu opens to the left of a player at the desktop's right edge and to the right of one at
// its left edge; either way the item runs.
TEST_F(PlayerDesktop, AnItemOfASubMenuRunsWhicheverSideTheSubMenuOpens) {
    const auto file = WriteRecording(dir.Path(), "menus.tsq", 20);
    struct Case {
        bool rightEdge;
        bool byReturn;
        // The hand is quicker than the sub-menu: it is on the item's place before the sub-menu shows there.
        bool quick;
    };
    int run = 0;
    for (const Case c : {Case{true, false, false}, Case{false, false, false}, Case{true, true, false},
                         Case{true, false, true}, Case{true, true, true}, Case{false, false, true}}) {
        SCOPED_TRACE(std::string(c.rightEdge ? "left-opening" : "right-opening") +
                     (c.byReturn ? ", Return" : ", click") + (c.quick ? ", quick" : ""));
        const auto out = dir.Path() / ("out" + std::to_string(++run));
        std::filesystem::create_directories(out);
        Player pl(file);
        RecordInto(pl, out);
        const QRect screen = pl.dlg->screen()->geometry();
        pl.dlg->move(c.rightEdge ? screen.right() + 1 - pl.dlg->frameGeometry().width() : 0, 0);
        ASSERT_TRUE(Mapped(*pl.dlg));
        const auto button = pl.dlg->CaptionButtons().GetButton(CTSQPlayerDlg::kBtnFirstMenu);
        ASSERT_TRUE(button);
        PointerTo(*pl.dlg, button->m_rect.center() + QPoint(0, 60));
        PointerTo(*pl.dlg, button->m_rect.center());
        Xdotool({"click", "1"});
        QMenu* menu = WaitMenu();
        ASSERT_TRUE(menu);
        QAction* recording = menutest::ItemNamed(menu, QStringLiteral("Recording"));
        ASSERT_TRUE(recording && menu->actions().contains(recording));
        const QPoint on = menu->mapToGlobal(menu->actionGeometry(recording).center());
        QMenu* sub = recording->menu();
        Xdotool({"mousemove", "--sync", std::to_string(on.x()), std::to_string(on.y())});
        ASSERT_TRUE(PumpUntil([&] { return sub->isVisible(); }, 5s));
        Settle(200ms);
        EXPECT_EQ(sub->geometry().center().x() < menu->geometry().center().x(), c.rightEdge);
        QAction* raw = menutest::ItemNamed(sub, QStringLiteral("Record raw frames"));
        ASSERT_TRUE(raw && raw->isEnabled());
        const QPoint target = sub->mapToGlobal(sub->actionGeometry(raw).center());
        // Straight across, a few pixels a step, as a hand moves; the quick hand jumps there and clicks
        // or presses Return in one go.
        const int steps = c.quick ? 0 : 8;
        for (int i = 1; i <= steps; ++i) {
            const int x = on.x() + (target.x() - on.x()) * i / steps, y = on.y() + (target.y() - on.y()) * i / steps;
            Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
            Settle(15ms);
        }
        if (!c.quick) {
            Settle(100ms);
            Shot(*pl.dlg, std::string("player_desktop_submenu_") + (c.rightEdge ? "left" : "right") + ".png");
        }
        std::vector<std::string> act =
            c.byReturn ? std::vector<std::string>{"key", "Return"} : std::vector<std::string>{"click", "1"};
        if (c.quick)
            act.insert(act.begin(), {"mousemove", std::to_string(target.x()), std::to_string(target.y())});
        Xdotool(act);
        EXPECT_TRUE(PumpUntil([&] { return pl.dlg->Recorders().Raw().IsRecording(); }, 5s)) << "nothing recorded";
        EXPECT_FALSE(menu->isVisible());
        pl.dlg->OnRecordingStopRAW();
        Settle(200ms);
        EXPECT_FALSE(FilesStartingWith(out, "").empty());
    }
}

} // namespace
