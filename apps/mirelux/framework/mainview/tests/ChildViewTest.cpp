/*
 * Drives a view through a CConfigMan of its own and checks what both hold afterwards: pane and
 * strip geometry, the screen area, the collapse and full-screen flags, and the overlay. The
 * fixture plays the main frame through an inbox that counts message kWmUser + 48. Posted messages
 * take effect once DrainPosted runs, while direct calls and resizes are checked at once. To
 * collapse or dock the pane a test writes m_bPaneCollapsed first, and the next ShowGroupPane makes
 * the view apply it.
 */
#include "framework/mainview/ChildView.h"

#include "common/Subject.h"
#include "framework/config/ConfigMan.h"
#include "platform/ui/Message.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/splash/ShadowDlg.h"
#include "framework/uithreads/UICameraThread.h"
#include "framework/uithreads/UIShadowDlgThread.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::ui::kWmUser;

class ChildView : public ::testing::Test {
protected:
    void SetUp() override {
        frameInbox = std::make_shared<platform::ui::MessageInbox>();
        frameInbox->on(kWmUser + 48, [this](platform::ui::WPARAM, platform::ui::LPARAM) {
            ++fullScreenToFrame;
            return 0;
        });
        // Set before the view exists, so the view has a frame to tell from its first message on.
        manager.m_hMainFrame = frameInbox;
        view = std::make_unique<CChildView>(nullptr, &manager);
        view->resize(1014, 600);
        view->show();
        platform::ui::DrainPosted(); // the overlay host starts
        view->OnFrameMoved();        // shown somewhere on the screen
    }

    // The manager keeps the area in screen coordinates, so the view's own origin is taken off:
    // with the view at x = 100, an area starting at 332 gives 232.
    [[nodiscard]] int AreaLeft() const { return manager.m_rcScreenArea.left() - view->mapToGlobal(QPoint(0, 0)).x(); }

    // Declared before the view and so destroyed after it, because the view keeps a plain pointer
    // to this manager.
    CConfigMan manager;
    std::shared_ptr<platform::ui::MessageInbox> frameInbox;
    int fullScreenToFrame = 0;
    std::unique_ptr<CChildView> view;
};

TEST_F(ChildView, PaneOnTheLeftAndScreenAreaBesideIt) {
    QWidget* pane = view->GroupPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->objectName(), QStringLiteral("106"));
    EXPECT_EQ(view->GroupHide()->objectName(), QStringLiteral("275"));
    EXPECT_EQ(pane->geometry(), QRect(0, 0, 232, 600));
    EXPECT_TRUE(pane->isVisible());
    EXPECT_FALSE(view->GroupHide()->isVisible());
    EXPECT_EQ(AreaLeft(), 232);
    EXPECT_EQ(manager.m_rcScreenArea.width(), 1014 - 232);
    EXPECT_EQ(manager.m_rcView, QRect(view->mapToGlobal(QPoint(0, 0)), QSize(1014, 600)));
    EXPECT_EQ(manager.m_hView.lock(), view->Handle().lock());

    // No drain is needed: a visible widget gets its resize event inside resize().
    view->resize(1200, 700);
    EXPECT_EQ(pane->geometry(), QRect(0, 0, 232, 700));
    EXPECT_EQ(manager.m_rcScreenArea.width(), 1200 - 232);
}

TEST_F(ChildView, FullScreenHidesThePaneAndTellsTheFrame) {
    platform::ui::PostMessage(view->Handle(), kWmUser + 48);
    platform::ui::DrainPosted();
    EXPECT_TRUE(view->IsFullScreen());
    EXPECT_FALSE(view->GroupPane()->isVisible());
    EXPECT_EQ(fullScreenToFrame, 1);
    // Stands in for the frame, which would enlarge the view after hearing the message.
    view->resize(1280, 1024); // the frame goes full screen
    EXPECT_EQ(AreaLeft(), 0);
    EXPECT_FALSE(view->GroupPane()->isVisible());

    view->ToggleFullScreen();
    view->resize(1014, 600);
    EXPECT_FALSE(view->IsFullScreen());
    EXPECT_TRUE(view->GroupPane()->isVisible());
    EXPECT_EQ(AreaLeft(), 232);
    // Nothing was drained since the second toggle, so the frame must have been told during the
    // calls themselves, once per toggle.
    EXPECT_EQ(fullScreenToFrame, 2);
}

TEST_F(ChildView, CollapsedPaneFloatsBesideTheStripAndAClickHidesIt) {
    QWidget* pane = view->GroupPane();
    // Docked: a click on the background leaves the pane.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(600, 300));
    EXPECT_TRUE(pane->isVisible());

    manager.m_bPaneCollapsed = 1;
    platform::ui::PostMessage(view->Handle(), kWmUser + 17, 1);
    platform::ui::DrainPosted();
    EXPECT_FALSE(pane->isVisible());
    EXPECT_TRUE(view->GroupHide()->isVisible());
    EXPECT_EQ(view->GroupHide()->geometry(), QRect(0, 0, 35, 600));
    EXPECT_EQ(AreaLeft(), 35);

    // The pane is hidden at this point, so 0 shows it, starting at the strip's right edge, x = 35.
    view->ShowGroupPane(0); // by turns: shown, floating
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->geometry(), QRect(35, 0, 232, 600));
    EXPECT_EQ(manager.m_bPopOutShown.load(), 1);
    EXPECT_EQ(AreaLeft(), 35) << "the floating pane covers the screens, the area stays";

    // The floating pane ends at 35 + 232 = 267, so x = 600 is the view's background.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(600, 300));
    EXPECT_FALSE(pane->isVisible());
    EXPECT_EQ(manager.m_bPopOutShown.load(), 0);

    view->ShowGroupPane(0);
    EXPECT_TRUE(pane->isVisible());
    // Unlike 0, the value 1 hides the pane whatever its state was.
    view->ShowGroupPane(1);
    EXPECT_FALSE(pane->isVisible());

    // Docked again.
    manager.m_bPaneCollapsed = 0;
    view->ShowGroupPane(0);
    EXPECT_TRUE(pane->isVisible());
    EXPECT_FALSE(view->GroupHide()->isVisible());
    EXPECT_EQ(pane->geometry(), QRect(0, 0, 232, 600));
    EXPECT_EQ(AreaLeft(), 232);
}

// With no group open, a player opened over the screen area keeps to its cell as the frame moves, the view
// is resized and the pane collapses: the area it lies over follows them.
TEST_F(ChildView, APlayerWithoutAGroupFollowsTheScreenArea) {
    // Becomes null when the widget is deleted, so the check after the drain also catches a player
    // that is already gone.
    QPointer<QWidget> player;
    CUICameraThread::SetScreenFactories(nullptr, [&](int, const QString&, const platform::ui::WindowHandle&,
                                                     const std::shared_ptr<_scr_option_info_>& option) {
        auto* w = new QWidget;
        option->m_pScreenWnd = w;
        player = w;
        manager.PlacePlayer(w, option->m_nScreenIdx);
        w->show();
        return w;
    });
    ASSERT_EQ(manager.AddTSQPlayScreen(QStringLiteral("/rec/one.tsq"), {}), 1);
    platform::ui::DrainPosted();
    ASSERT_TRUE(player);
    // The player has no parent, so pos() is in screen coordinates and can be compared with the
    // cell.
    const auto inCell = [&] { return QRect(player->pos(), player->size()) == manager.CellRect(0); };
    EXPECT_TRUE(inCell());
    const QRect before = manager.CellRect(0);
    view->move(view->pos() + QPoint(40, 30));
    view->OnFrameMoved();
    // Shows that the cell really moved; otherwise the next check would also pass with nothing
    // following.
    EXPECT_NE(manager.CellRect(0), before);
    EXPECT_TRUE(inCell()) << "the frame moved";
    view->resize(1200, 700);
    EXPECT_TRUE(inCell()) << "the view resized";
    manager.m_bPaneCollapsed = 1;
    view->ShowGroupPane(1);
    EXPECT_EQ(AreaLeft(), 35);
    EXPECT_TRUE(inCell()) << "the pane collapsed";
    delete player.data();
    manager.EraseTSQPlayScreen(-1);
    // The factory is static state and its lambda holds this test's locals by reference, so it is
    // taken out before they go.
    CUICameraThread::SetScreenFactories(nullptr, nullptr);
}

TEST_F(ChildView, BusyOverlayFollowsThePaneAndEndsWithTheView) {
    QPointer<QWidget> overlay = view->Overlay();
    ASSERT_TRUE(overlay);
    EXPECT_FALSE(overlay->isVisible());
    ASSERT_NE(dynamic_cast<CShadowDlg*>(overlay.data()), nullptr);
    auto* subject = dynamic_cast<CSubject*>(view->GroupPane());
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->ObserverCount(), 1u);

    // A first argument of 0 brings the overlay up and 1 takes it down.
    subject->Notify(0, 0, 0);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), manager.m_rcView);
    view->resize(1100, 650);
    EXPECT_EQ(overlay->size(), QSize(1100, 650)) << "a shown overlay keeps covering the view";
    subject->Notify(1, 0, 0);
    EXPECT_FALSE(overlay->isVisible());

    // Fetched while the view lives, since the host is reached through the view.
    const auto ended = view->OverlayHost()->EndedEvent();
    view.reset();
    EXPECT_TRUE(ended->isSet()) << "the host ended by its quit";
    EXPECT_TRUE(overlay.isNull()) << "and deleted its overlay";
}

} // namespace
