// The configuration manager: grid cells, screen hosts opened and closed from any thread, player
// slots and events.
#include "framework/config/tests/ConfigManFixture.h"

#include <QGuiApplication>
#include <QScreen>

using namespace configtest;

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

// A player gets its cell of the screen area at the cell's size, but never below its least size: a cell
// too small for it gets it moved up and left just as far as it takes to keep it inside the screen area,
// and then inside the desktop's free area (the offscreen 800 x 800). No live screen is open, so player
// slot i takes cell i.
TEST_F(ConfigManTest, ANewPlayerFillsItsCellOrComesUpAndLeftIntoTheAreaAndTheDesktop) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    struct Case {
        QRect area;
        int slot;
        QRect expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 800, 760), 0, QRect(0, 0, 400, 380)},         // the cell holds it
        {QRect(0, 100, 800, 760), 3, QRect(400, 420, 400, 380)},   // the area reaches below the desktop
        {QRect(100, 50, 600, 500), 0, QRect(100, 50, 384, 358)},   // a small cell with room below it
        {QRect(100, 50, 600, 500), 2, QRect(100, 192, 384, 358)},  // the lower row: up to the area's bottom
        {QRect(100, 50, 600, 500), 3, QRect(316, 192, 384, 358)},  // and left to its right edge
        {QRect(300, 400, 600, 500), 3, QRect(416, 442, 384, 358)}, // inside the area, then the desktop
        {QRect(100, 50, 300, 200), 3, QRect(100, 50, 384, 358)},   // an area smaller than a player
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.x() << "," << c.area.y() << " " << c.area.width() << "x"
                                        << c.area.height() << " slot " << c.slot);
        manager.m_rcScreenArea = c.area;
        QWidget player;
        player.setMinimumSize(384, 358);
        manager.PlaceNewPlayer(&player, 1000 + c.slot);
        EXPECT_EQ(player.geometry(), c.expected);
    }
}

// Players opened one after another beside live screens, as a user opens them from the pane's folder
// button: each takes a cell no screen or player holds; where none is free it goes over a live screen
// below its caption, the lower row first, so no live screen's caption and menu buttons end up under it.
TEST_F(ConfigManTest, NewPlayersTakeFreeCellsElseLeaveTheLiveCaptionsInReach) {
    manager.m_rcScreenArea = QRect(0, 0, 800, 760);
    const auto cells = CConfigMan::GridCells(manager.m_rcScreenArea);
    const auto below = [&](std::size_t i) {
        const QSize size(cells[i].width(), cells[i].height() - CConfigMan::kScreenCaptionHeight);
        return QRect(cells[i].topLeft() + QPoint(0, CConfigMan::kScreenCaptionHeight), size.expandedTo({384, 358}));
    };
    struct Case {
        int group; // MakeGroup(3), MakeGroup(4)
        std::vector<QRect> expected;
    };
    const Case cases[] = {
        {0, {cells[3], below(2), below(0), below(1)}},
        {1, {below(2), below(3), below(0), below(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        ASSERT_EQ(manager.AddScreen(c.group, {}), 1);
        platform::ui::DrainPosted();
        manager.ArrangeScreens();
        std::vector<QRect> captions;
        for (unsigned i = 0; i < manager.LiveCount(); ++i) {
            const QRect r = manager.ScreenRect(int(i));
            captions.push_back(QRect(r.left(), r.top(), r.width(), CConfigMan::kScreenCaptionHeight));
        }
        for (int n = 0; n < 4; ++n) {
            SCOPED_TRACE(n);
            ASSERT_EQ(manager.AddTSQPlayScreen(QString("/rec/%1.tsq").arg(n), {}), 1);
            platform::ui::DrainPosted();
            QWidget* player = manager.GetPlayerOption(1000 + n)->m_pScreenWnd;
            ASSERT_TRUE(player);
            player->setMinimumSize(384, 358);
            manager.PlaceNewPlayer(player, 1000 + n);
            // The window's frame goes where it is moved to.
            const QRect place(player->pos(), player->size());
            EXPECT_EQ(place, c.expected[std::size_t(n)]);
            // The lower row's players cover no caption; the upper row's reach into the lower screens'
            // captions only where a cell is lower than a player.
            const bool lowerRow = place.top() >= cells[2].top();
            for (std::size_t s = 0; s < captions.size(); ++s) {
                if (lowerRow || s < 2) {
                    EXPECT_FALSE(place.intersects(captions[s])) << "screen " << s;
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
