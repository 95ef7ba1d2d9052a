// The configuration manager: grid cells, screen hosts opened and closed from any thread, player
// slots and events.
#include "framework/config/tests/ConfigManFixture.h"

using namespace configtest;

namespace {

// Where a window was moved to: its frame's corner, as a window position is.
QRect Place(const QWidget* w) {
    return QRect(w->pos(), w->size());
}

} // namespace

TEST_F(ConfigManTest, GridCellsSplitOddAreasAndLeaveGaps) {
    const auto cells = CConfigMan::GridCells(QRect(10, 20, 1001, 801));
    EXPECT_EQ(cells[0], QRect(10, 20, 500, 400));
    EXPECT_EQ(cells[1], QRect(510, 20, 501, 400));
    EXPECT_EQ(cells[2], QRect(10, 420, 500, 401));
    EXPECT_EQ(cells[3], QRect(510, 420, 501, 401));

    manager.m_rcScreenArea = QRect(10, 20, 1001, 801);
    ASSERT_EQ(manager.AddScreen(1, {}), 1);
    EXPECT_EQ(manager.ScreenRect(0), QRect(10, 20, 499, 399));
    EXPECT_EQ(manager.ScreenRect(1), QRect(510, 20, 501, 399));
    EXPECT_EQ(manager.ScreenRect(2), QRect(10, 420, 499, 401));
    EXPECT_EQ(manager.ScreenRect(3), QRect(510, 420, 501, 401));
}

// A player fills its cell of the screen area, less the gap a live screen there leaves, even a cell smaller
// than the player's least size: its least size then shrinks to the cell, and is its own again once the cell
// holds it. No live screen is open, so the n-th player takes cell n.
TEST_F(ConfigManTest, ANewPlayerFitsItsCellWhateverItsSize) {
    const QSize least(384, 358);
    struct Case {
        QRect area;
        int cell;
        QRect expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 800, 760), 0, QRect(0, 0, 399, 379)},        // the cell holds it
        {QRect(0, 100, 800, 760), 3, QRect(400, 480, 400, 380)},  // the lower right cell loses no gap
        {QRect(100, 50, 781, 631), 2, QRect(100, 365, 389, 316)}, // the least main window: lower than a player
        {QRect(100, 50, 300, 200), 1, QRect(250, 50, 150, 99)},   // an area smaller than a player
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.x() << "," << c.area.y() << " " << c.area.width() << "x"
                                        << c.area.height() << " cell " << c.cell);
        manager.m_rcScreenArea = c.area;
        QWidget* player = nullptr;
        for (int n = 0; n <= c.cell; ++n) {
            ASSERT_EQ(manager.AddTSQPlayScreen(QString("/rec/%1.tsq").arg(n), {}), 1);
            platform::ui::DrainPosted();
            player = manager.GetPlayerOption(1000 + n)->m_pScreenWnd;
            ASSERT_TRUE(player);
            player->setMinimumSize(least);
            manager.PlacePlayer(player, 1000 + n);
        }
        EXPECT_EQ(Place(player), c.expected);
        EXPECT_EQ(player->minimumSize(), least.boundedTo(c.expected.size()));
        // A larger area later (the main window made larger) gives it its own least size back.
        manager.m_rcScreenArea = QRect(0, 0, 1600, 1200);
        manager.ArrangeScreens();
        EXPECT_EQ(Place(player), manager.CellRect(c.cell));
        EXPECT_EQ(player->minimumSize(), least);
        for (int n = 0; n <= c.cell; ++n)
            delete manager.GetPlayerOption(1000 + n)->m_pScreenWnd;
        manager.EraseTSQPlayScreen(-1);
    }
}

// Players opened one after another beside live screens: each takes a cell no live screen or player holds;
// where none is free it goes into a player's cell below the captions there, so it covers no live screen;
// with every cell live (four cameras) it goes below a live screen's caption, the lower row first. No
// screen's caption and menu buttons end up under another screen.
TEST_F(ConfigManTest, NewPlayersTakeFreeCellsElseLieBelowTheCaptionsOfACell) {
    manager.m_rcScreenArea = QRect(0, 0, 800, 760);
    const auto at = [&](int cell, int depth) {
        return manager.CellRect(cell).adjusted(0, depth * CConfigMan::kScreenCaptionHeight, 0, 0);
    };
    struct Case {
        int group; // MakeGroup(3), MakeGroup(4)
        std::vector<QRect> expected;
    };
    const Case cases[] = {
        {0, {at(3, 0), at(3, 1), at(3, 2), at(3, 3)}},
        {1, {at(2, 1), at(3, 1), at(0, 1), at(1, 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        ASSERT_EQ(manager.AddScreen(c.group, {}), 1);
        platform::ui::DrainPosted();
        manager.ArrangeScreens();
        std::vector<QRect> screens;
        for (unsigned i = 0; i < manager.LiveCount(); ++i)
            screens.push_back(manager.ScreenRect(int(i)));
        for (int n = 0; n < 4; ++n) {
            SCOPED_TRACE(n);
            ASSERT_EQ(manager.AddTSQPlayScreen(QString("/rec/%1.tsq").arg(n), {}), 1);
            platform::ui::DrainPosted();
            QWidget* player = manager.GetPlayerOption(1000 + n)->m_pScreenWnd;
            ASSERT_TRUE(player);
            player->setMinimumSize(384, 358);
            manager.PlacePlayer(player, 1000 + n);
            const QRect place = Place(player);
            EXPECT_EQ(place, c.expected[std::size_t(n)]);
            screens.push_back(place);
        }
        // Every screen's caption band lies clear of every screen placed after it; with a cell of players
        // no live screen has any of a player over it.
        for (std::size_t a = 0; a < screens.size(); ++a) {
            const QRect caption(screens[a].topLeft(), QSize(screens[a].width(), CConfigMan::kScreenCaptionHeight));
            for (std::size_t b = a + 1; b < screens.size(); ++b) {
                EXPECT_FALSE(screens[b].intersects(caption)) << b << " over the caption of " << a;
                if (c.group == 0 && a < manager.LiveCount()) {
                    EXPECT_FALSE(screens[b].intersects(screens[a])) << b << " over live screen " << a;
                }
            }
        }
        for (int slot = 0; slot < 4; ++slot)
            delete manager.GetPlayerOption(1000 + slot)->m_pScreenWnd;
        manager.EraseTSQPlayScreen(-1);
        for (unsigned i = 0; i < manager.LiveCount(); ++i) {
            delete manager.GetOption(int(i))->m_pScreenWnd;
            manager.EraseUIThread(int(i));
        }
        manager.ClearLiveScreens();
    }
}

// Players follow the screen area as the live screens do when the main window moves or resizes, keeping
// their cells; a group opened later takes its cells from the players there, which move to the free cells
// (or below a player's caption when none is left); a player in full screen is left where it is.
TEST_F(ConfigManTest, PlayersFollowTheAreaAndGiveWayToAGroupOpenedLater) {
    manager.m_rcScreenArea = QRect(232, 60, 780, 630);
    std::vector<QWidget*> players;
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(manager.AddTSQPlayScreen(QString("/rec/%1.tsq").arg(n), {}), 1);
        platform::ui::DrainPosted();
        players.push_back(manager.GetPlayerOption(1000 + n)->m_pScreenWnd);
        ASSERT_TRUE(players.back());
        players.back()->setMinimumSize(384, 358);
        manager.PlacePlayer(players.back(), 1000 + n);
    }
    const auto cellsHold = [&](const std::vector<std::pair<int, int>>& expected) {
        for (std::size_t n = 0; n < players.size(); ++n) {
            const auto [cell, depth] = expected[n];
            EXPECT_EQ(Place(players[n]),
                      manager.CellRect(cell).adjusted(0, depth * CConfigMan::kScreenCaptionHeight, 0, 0))
                << "player " << n;
        }
    };
    cellsHold({{0, 0}, {1, 0}, {2, 0}});
    // The main window moved and made larger.
    manager.m_rcScreenArea = QRect(300, 140, 1100, 800);
    manager.ArrangeScreens();
    cellsHold({{0, 0}, {1, 0}, {2, 0}});

    // A group of two comes into cells 0 and 1: the first two players leave them.
    groups.push_back(MakeGroup(2));
    ASSERT_EQ(manager.AddScreen(int(groups.size()) - 1, {}), 1);
    platform::ui::DrainPosted();
    manager.ArrangeScreens();
    cellsHold({{3, 0}, {2, 1}, {2, 0}});
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Place(manager.GetOption(i)->m_pScreenWnd), manager.ScreenRect(i)) << i;

    // In full screen a player keeps the place it took there.
    manager.GetPlayerOption(1000)->m_bEnlarged = 1;
    players[0]->move(0, 0);
    players[0]->resize(1600, 1200);
    manager.m_rcScreenArea = QRect(232, 60, 780, 630);
    manager.ArrangeScreens();
    EXPECT_EQ(Place(players[0]), QRect(0, 0, 1600, 1200));
    manager.GetPlayerOption(1000)->m_bEnlarged = 0;
    manager.PlacePlayer(players[0], 1000);
    cellsHold({{3, 0}, {2, 1}, {2, 0}});
    for (QWidget* p : players)
        delete p;
}

TEST_F(ConfigManTest, ScreensOpenOnHostsArrangeEnlargeAndCloseInOrder) {
    manager.m_rcScreenArea = QRect(0, 0, 800, 600);
    EXPECT_EQ(manager.AddScreen(7, {}), 0); // no such group
    EXPECT_EQ(manager.AddScreen(2, {}), 1); // a group without cameras opens nothing
    EXPECT_EQ(manager.LiveCount(), 0u);

    ASSERT_EQ(manager.AddScreen(0, {}), 1);
    EXPECT_EQ(manager.LiveCount(), 3u);
    EXPECT_TRUE(log.lines.empty()); // the hosts create their windows on their turn
    platform::ui::DrainPosted();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"open 0", "open 1", "open 2"}));
    EXPECT_EQ(manager.GetOption(1)->m_strCameraID, "CA0000000002");
    EXPECT_EQ(manager.GetOption(2)->m_strCameraIP, "127.0.0.4");
    EXPECT_EQ(manager.GetOption(3)->m_pScreenWnd, nullptr); // the fourth quarter stays free

    manager.ArrangeScreens();
    manager.ShowScreens();
    for (int i = 0; i < 3; ++i) {
        QWidget* w = manager.GetOption(i)->m_pScreenWnd;
        EXPECT_EQ(w->pos(), manager.ScreenRect(i).topLeft()) << i;
        EXPECT_EQ(w->size(), manager.ScreenRect(i).size()) << i;
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(manager.GetOption(i)->m_ptScreen, manager.ScreenRect(i).topLeft());
    }

    // Enlarge screen 1, then go back: the grid comes back with the same rectangles.
    const QRect grid1(manager.GetOption(1)->m_pScreenWnd->pos(), manager.GetOption(1)->m_pScreenWnd->size());
    manager.m_nEnlargedScreen = 1;
    manager.ArrangeScreens();
    manager.ShowScreens();
    EXPECT_EQ(manager.GetOption(1)->m_pScreenWnd->pos(), QPoint(1, 0));
    EXPECT_EQ(manager.GetOption(1)->m_pScreenWnd->size(), QSize(798, 598));
    EXPECT_FALSE(manager.GetOption(0)->m_pScreenWnd->isVisible());
    EXPECT_TRUE(manager.GetOption(1)->m_pScreenWnd->isVisible());
    manager.m_nEnlargedScreen = -1;
    manager.ArrangeScreens();
    manager.ShowScreens();
    EXPECT_EQ(QRect(manager.GetOption(1)->m_pScreenWnd->pos(), manager.GetOption(1)->m_pScreenWnd->size()), grid1);
    EXPECT_TRUE(manager.GetOption(0)->m_pScreenWnd->isVisible());

    // Closing: windows first (each sets its close event), then the hosts end.
    manager.ResetScreenCloseEvt(-1);
    for (int i = 0; i < 3; ++i) {
        auto ended = manager.LiveThread(i)->EndedEvent();
        manager.GetOption(i)->m_pScreenWnd->close(); // deletes itself on close
        platform::ui::DrainPosted();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(manager.ScreenCloseEvent(i).isSet()) << i;
        manager.EraseUIThread(i);
        EXPECT_TRUE(ended->isSet());
        EXPECT_EQ(manager.LiveThread(i), nullptr);
    }
    EXPECT_FALSE(manager.ScreenCloseEvent(3).isSet());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"open 0", "open 1", "open 2", "close 0", "close 1", "close 2"}));
    manager.ClearLiveScreens();
    EXPECT_EQ(manager.LiveCount(), 0u);
}

TEST_F(ConfigManTest, AWorkerEndsAHostWhileTheGuiThreadRuns) {
    ASSERT_EQ(manager.AddScreen(1, {}), 1);
    platform::ui::DrainPosted();
    for (int i = 0; i < 4; ++i)
        delete manager.GetOption(i)->m_pScreenWnd;

    std::atomic<bool> done{false};
    std::thread closer([&] {
        for (int i = 0; i < 4; ++i)
            manager.EraseUIThread(i); // blocks on the ended event; the GUI thread does the work
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    closer.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(manager.LiveThread(i), nullptr);
    EXPECT_EQ(manager.AddScreen(0, {}), 0); // still four live screens counted until the pane clears them
}

TEST_F(ConfigManTest, ClosingAPlayerFromAWorkerLeavesTheManagerUsableMeanwhile) {
    ASSERT_EQ(manager.AddTSQPlayScreen("/rec/a.tsq", {}), 1);
    platform::ui::DrainPosted();
    manager.GetPlayerOption(1000)->m_strTitle = "TSQ Player";
    delete manager.GetPlayerOption(1000)->m_pScreenWnd;

    // A screen message already queued asks the manager for a title while a worker erases the slot.
    QString seen;
    platform::ui::PostToGui([&] { seen = manager.GetScreenTitle(1000); });
    std::atomic<bool> done{false};
    std::thread closer([&] {
        manager.EraseTSQPlayScreen(1000);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the worker reach its wait
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    closer.join();
    EXPECT_EQ(seen, "TSQ Player");
    EXPECT_EQ(manager.PlayerCount(), 0u);
    EXPECT_TRUE(manager.PlayerCloseEvent(0).isSet());
    EXPECT_EQ(manager.PlayerThread(0), nullptr);
}

TEST_F(ConfigManTest, PlayerSlotsFillInOrderAndFreeAgain) {
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(manager.AddTSQPlayScreen(QString("/rec/%1.tsq").arg(i), {}), 1);
    EXPECT_EQ(manager.AddTSQPlayScreen("/rec/5.tsq", {}), 0);
    platform::ui::DrainPosted();
    EXPECT_EQ(manager.PlayerCount(), 4u);
    EXPECT_EQ(paths, (std::vector<QString>{"/rec/0.tsq", "/rec/1.tsq", "/rec/2.tsq", "/rec/3.tsq"}));
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_FALSE(manager.PlayerCloseEvent(slot).isSet());
        EXPECT_EQ(manager.GetPlayerOption(1000 + slot)->m_nScreenIdx, 1000 + slot);
    }

    delete manager.GetPlayerOption(1001)->m_pScreenWnd;
    manager.EraseTSQPlayScreen(1001);
    EXPECT_TRUE(manager.PlayerCloseEvent(1).isSet());
    EXPECT_FALSE(manager.PlayerSlotUsed(1));
    EXPECT_EQ(manager.GetPlayerOption(1001), nullptr);
    EXPECT_EQ(manager.PlayerCount(), 3u);

    ASSERT_EQ(manager.AddTSQPlayScreen("/rec/again.tsq", {}), 1);
    EXPECT_TRUE(manager.PlayerSlotUsed(1));
    EXPECT_EQ(manager.GetPlayerOption(1001)->m_nScreenIdx, 1001);
    platform::ui::DrainPosted();
    EXPECT_EQ(paths.back(), "/rec/again.tsq");

    for (int slot = 0; slot < 4; ++slot)
        if (auto option = manager.GetPlayerOption(1000 + slot); option && option->m_pScreenWnd)
            delete option->m_pScreenWnd;
    platform::ui::DrainPosted();
    manager.EraseTSQPlayScreen(-1);
    EXPECT_EQ(manager.PlayerCount(), 0u);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_TRUE(manager.PlayerCloseEvent(slot).isSet());
    manager.EraseTSQPlayScreen(-1); // none open: nothing happens
    EXPECT_EQ(manager.PlayerCount(), 0u);
}

TEST_F(ConfigManTest, EventsByIndexOrAll) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(manager.ScreenCloseEvent(i).isSet());
        EXPECT_FALSE(manager.ScreenStartEvent(i).isSet());
        EXPECT_TRUE(manager.PlayerCloseEvent(i).isSet()); // free player slots start signalled
    }
    manager.SetScreenCloseEvt(-1);
    manager.SetScreenStartEvt(2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(manager.ScreenCloseEvent(i).isSet());
        EXPECT_EQ(manager.ScreenStartEvent(i).isSet(), i == 2);
    }
    manager.ResetScreenCloseEvt(1);
    manager.SetScreenStartEvt(9); // out of range: all
    manager.ResetTSQPlayScreenCloseEvt(1003);
    EXPECT_FALSE(manager.ScreenCloseEvent(1).isSet());
    EXPECT_TRUE(manager.ScreenCloseEvent(0).isSet());
    EXPECT_TRUE(manager.ScreenStartEvent(0).isSet());
    EXPECT_FALSE(manager.PlayerCloseEvent(3).isSet());
    EXPECT_TRUE(manager.PlayerCloseEvent(2).isSet());
}
