// Players opened from the group pane, as a user opens them (the pane's Open button, the file named in
// its file dialog), over a main frame on a 1024 x 768 desktop and on a large one: each player fills its
// cell of the main frame's screen area; the chart windows a player opens lie within the desktop.
#include "livekit/PlayerRig.h"
#include "livekit/ScreenMenus.h"

#include "framework/config/ConfigMan.h"
#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "framework/db/GroupManager.h"
#include "framework/db/SqlStatement.h"
#include "framework/grouppane/GroupListDlg.h"
#include "framework/mainframe/MainFrame.h"
#include "framework/mainframe/MessageBoxDlg.h"
#include "framework/mainview/ChildView.h"
#include "qttestkit/MouseClicks.h"
#include "qttestkit/SmallScreen.h"
#include "qttestkit/VisibleFileDialog.h"
#include "screens/live/CameraViewDlg.h"
#include "screens/player/TSQPlayerDlg.h"
#include "testkit/TempDir.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvtest::PumpUntil;

std::string Text(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" + std::to_string(r.x()) + "+" +
           std::to_string(r.y());
}

// The main frame with its group pane on the program's screen manager, whose screen host makes players.
class PlayerPlacement : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qvtest::player::EnsureProgramFiles());
        ASSERT_EQ(db.SetDBInfo(dir / "groupdb.db"), 1);
        for (const auto& layout : DbTableLayouts())
            db.ExecuteQuery(SqlStatement(BuildCreateTableSql(layout, layout.name)), true);
        store.InitLoadDB();
        manager.SetDatabase(&db);
        // The file dialog opens in the recordings' folder.
        manager.SetPlayerFolders(QString::fromStdString(dir.Path().string()) + QLatin1Char('/'), QString(), QString());
        manager.SetGroupStore(&store);
        LiveScreenServices services;
        services.manager = &manager;
        services.db = &db;
        InstallLiveScreens(services, MakeTSQPlayerScreen);
        CChildView::PaneFactories factories;
        factories.pane = [this](CChildView* view) -> QWidget* {
            CGroupListDlg::Services pieces;
            pieces.manager = &manager;
            pieces.store = &store;
            pieces.db = &db;
            pieces.connectDb = false;
            pane = new CGroupListDlg(view, view->Handle(), pieces);
            pane->OnInitDialog();
            return pane;
        };
        CChildView::SetPaneFactories(std::move(factories));
    }

    void TearDown() override {
        frame.reset(); // the pane closes the players
        CChildView::SetPaneFactories({});
        CUICameraThread::SetScreenFactories(nullptr, nullptr);
        platform::ui::DrainPosted();
        manager.SetGroupStore(nullptr);
        manager.SetDatabase(nullptr);
    }

    // The frame on `screen`: maximised, or at the size it opens with and moved to `at` of the desktop.
    void ShowFrame(QScreen* screen, bool maximised, QPoint at) {
        frame = std::make_unique<CMainFrame>(&manager, false);
        frame->move(screen->geometry().topLeft());
        maximised ? frame->showMaximized() : frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        if (!maximised)
            frame->move(screen->geometry().topLeft() + at);
        platform::ui::DrainPosted();
        ASSERT_TRUE(pane);
        ASSERT_TRUE(PumpUntil([&] { return pane->isVisible(); }, 20s));
        ASSERT_EQ(frame->screen(), screen);
    }

    // The pane's Open button clicked, `file` named in the file dialog and its Open button clicked: the
    // player it opens.
    CTSQPlayerDlg* OpenPlayer(const std::filesystem::path& file) {
        const unsigned before = manager.PlayerCount();
        auto* open = pane->findChild<QAbstractButton*>(QString::number(CGroupListDlg::kIdOpenFile));
        EXPECT_TRUE(open);
        if (!open)
            return nullptr;
        QTest::mouseClick(open, Qt::LeftButton);
        QFileDialog* dialog = qvtest::VisibleFileDialog(20s);
        EXPECT_TRUE(dialog);
        auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")) : nullptr;
        QAbstractButton* accept = nullptr;
        for (QAbstractButton* b : buttons ? buttons->buttons() : QList<QAbstractButton*>{})
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                accept = b;
        EXPECT_TRUE(name && accept);
        if (!name || !accept)
            return nullptr;
        // The name goes into the name box whole: typed key by key, the box's completion would select a
        // row of the folder's list on the way, and a selected row wins over the typed name.
        dialog->selectFile(QString::fromStdString(file.filename().string()));
        name->setText(QString::fromStdString(file.filename().string()));
        QTest::mouseClick(accept, Qt::LeftButton);
        CTSQPlayerDlg* player = nullptr;
        EXPECT_TRUE(PumpUntil(
            [&] {
                if (manager.PlayerCount() != before + 1)
                    return false;
                const auto option = manager.GetPlayerOption(1000 + int(before));
                player = option ? qobject_cast<CTSQPlayerDlg*>(option->m_pScreenWnd) : nullptr;
                return player && player->isVisible();
            },
            20s));
        return player;
    }

    // What the desktop `screen` shows: the frame, then the players over it in the order they opened.
    QImage Desktop(QScreen* screen, const std::vector<CTSQPlayerDlg*>& players) const {
        QImage out(screen->geometry().size(), QImage::Format_RGB32);
        out.fill(Qt::darkCyan);
        QPainter p(&out);
        p.drawImage(frame->geometry().topLeft() - screen->geometry().topLeft(), qvtest::GrabAny(frame.get()));
        for (CTSQPlayerDlg* player : players)
            p.drawImage(player->frameGeometry().topLeft() - screen->geometry().topLeft(), qvtest::GrabAny(player));
        return out;
    }

    qvtest::TempDir dir{"player_place_"};
    CDBManager db;
    CGroupManager store{db};
    CConfigMan& manager = CConfigMan::GetInstance();
    CGroupListDlg* pane = nullptr;
    std::unique_ptr<CMainFrame> frame;
};

// Four players open into the four cells of the screen area (no group is open), each fitted to its cell as a
// live screen is (less the gap pixel), none over another. With the frame at the size it opens with on the
// small desktop the cells are lower than a player's least height: the player is then as low as its cell and
// its least size that of the cell. Dragged partly off the desktop, the frame keeps its players in its cells.
TEST_F(PlayerPlacement, ANewPlayerFillsItsCellOfTheScreenArea) {
    QScreen* small = qvtest::SmallScreen();
    ASSERT_TRUE(small) << "the program runs on the two offscreen screens";
    QScreen* large = nullptr;
    for (QScreen* s : QGuiApplication::screens())
        if (s != small)
            large = s;
    ASSERT_TRUE(large);
    const auto recording = qvtest::player::WriteRecording(dir.Path(), "Record 20261224 174651072.tsq", 4);
    struct Case {
        const char* name;
        QScreen* screen;
        bool maximised;
        QPoint at;
        bool cellsHoldAPlayer;
    };
    const Case cases[] = {
        {"small_opened", small, false, {3, 100}, false},
        {"small_past_the_bottom", small, false, {3, 200}, false}, // the frame dragged partly off the desktop
        {"small_maximised", small, true, {}, true},
        {"large_maximised", large, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowFrame(c.screen, c.maximised, c.at);
        if (HasFatalFailure())
            return;
        CChildView* view = frame->View();
        // The main view right of the group pane, in desktop coordinates.
        const QRect area(view->mapToGlobal(QPoint(pane->geometry().right() + 1, 0)),
                         view->mapToGlobal(QPoint(view->width() - 1, view->height() - 1)));
        ASSERT_EQ(area, manager.m_rcScreenArea);
        ASSERT_TRUE(frame->geometry().contains(area));
        const auto cells = CConfigMan::GridCells(area);
        const QSize least(CTSQPlayerDlg::kMinWidth, CTSQPlayerDlg::kMinHeight);
        std::vector<CTSQPlayerDlg*> players;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE(i);
            CTSQPlayerDlg* player = OpenPlayer(recording);
            ASSERT_TRUE(player);
            players.push_back(player);
            QApplication::processEvents();
            const QRect place = player->frameGeometry();
            EXPECT_EQ(cells[i].size().expandedTo(least) == cells[i].size(), c.cellsHoldAPlayer);
            EXPECT_EQ(place, manager.CellRect(int(i))) << "player " << Text(place) << " cell " << Text(cells[i]);
            EXPECT_TRUE(area.contains(place)) << "player " << Text(place) << " area " << Text(area);
            EXPECT_EQ(player->minimumSize(), least.boundedTo(place.size()));
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(place.intersects(players[j]->frameGeometry())) << "over player " << j;
        }
        Desktop(c.screen, players)
            .save(QString::fromStdString((qvtest::player::ArtifactDir() / "player_cells_").string()) +
                  QString::fromLatin1(c.name) + QStringLiteral(".png"));
        frame.reset();
        ASSERT_TRUE(PumpUntil([&] { return manager.PlayerCount() == 0; }, 20s));
        pane = nullptr;
    }
}

// A player in full screen stays there while the frame moves under it; its full-screen button brings it back
// into its cell where the frame went, not where the cell was before.
TEST_F(PlayerPlacement, APlayerLeavingFullScreenComesBackIntoItsCellWhereTheFrameWent) {
    QScreen* small = qvtest::SmallScreen();
    ASSERT_TRUE(small) << "the program runs on the two offscreen screens";
    const auto recording = qvtest::player::WriteRecording(dir.Path(), "Record 20261224 174651072.tsq", 4);
    ShowFrame(small, false, {3, 60});
    if (HasFatalFailure())
        return;
    CTSQPlayerDlg* player = OpenPlayer(recording);
    ASSERT_TRUE(player);
    QApplication::processEvents();
    const QRect cell = manager.CellRect(0);
    ASSERT_EQ(player->frameGeometry(), cell);
    const auto fullScreenButton = [&] {
        qvtest::Click(player, player->CaptionButtons().GetButton(CTSQPlayerDlg::kBtnFullScreen)->m_rect.center());
        QApplication::processEvents();
    };
    fullScreenButton();
    EXPECT_EQ(player->geometry(), small->geometry());
    frame->move(frame->pos() + QPoint(0, 40));
    ASSERT_TRUE(PumpUntil([&] { return manager.CellRect(0) != cell; }, 5s));
    EXPECT_EQ(player->geometry(), small->geometry()) << "moved out of full screen by the frame";
    fullScreenButton();
    EXPECT_EQ(player->frameGeometry(), manager.CellRect(0))
        << "player " << Text(player->frameGeometry()) << " cell " << Text(manager.CellRect(0));
    frame.reset();
    ASSERT_TRUE(PumpUntil([&] { return manager.PlayerCount() == 0; }, 20s));
    pane = nullptr;
}

// On the 1024 x 768 desktop, the chart windows of the player in the right-hand cell open within the
// desktop (a chart placed at its screen reached past the right edge), and each one's option panel and
// controls lie whole inside its window.
TEST_F(PlayerPlacement, ChartWindowsOfAPlayerOnTheSmallDesktopOpenWithinItAndShowTheirPanelsWhole) {
    QScreen* small = qvtest::SmallScreen();
    ASSERT_TRUE(small) << "the program runs on the two offscreen screens";
    const auto recording = qvtest::player::WriteRecording(dir.Path(), "Record 20261224 174651072.tsq", 4);
    ShowFrame(small, true, {});
    if (HasFatalFailure())
        return;
    CTSQPlayerDlg* left = OpenPlayer(recording);
    CTSQPlayerDlg* right = OpenPlayer(recording);
    ASSERT_TRUE(left && right);
    ASSERT_GT(right->frameGeometry().right(), small->geometry().center().x());
    const QRect desk = small->availableGeometry();
    const QStringList kinds{QStringLiteral("Statistics"), QStringLiteral("Profile"), QStringLiteral("Histogram"),
                            QStringLiteral("Oscilloscope"), QStringLiteral("Time plot")};
    std::vector<QPointer<QWidget>> charts;
    for (const QString& kind : kinds) {
        SCOPED_TRACE(kind.toStdString());
        const QWidgetList before = QApplication::topLevelWidgets();
        ASSERT_NE(menutest::OpenCaptionMenu(*right, CTSQPlayerDlg::kBtnCharts), nullptr);
        ASSERT_TRUE(menutest::Choose(kind));
        QWidget* chart = nullptr;
        ASSERT_TRUE(PumpUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w->windowTitle().startsWith(kind) && !before.contains(w))
                        chart = w;
                return chart != nullptr;
            },
            20s));
        QApplication::processEvents();
        const QRect place = chart->frameGeometry();
        EXPECT_TRUE(desk.contains(place)) << "chart " << Text(place) << " desktop " << Text(desk);
        for (QWidget* control : chart->findChildren<QWidget*>()) {
            if (control->isVisible() && control->parentWidget() == chart) {
                EXPECT_TRUE(chart->rect().contains(control->geometry()))
                    << control->objectName().toStdString() << " " << Text(control->geometry()) << " in "
                    << Text(chart->rect());
            }
        }
        qvtest::GrabAny(chart).save(QString::fromStdString((qvtest::player::ArtifactDir() / "chart_small_").string()) +
                                    kind + QStringLiteral(".png"));
        charts.emplace_back(chart);
    }
    frame.reset();
    ASSERT_TRUE(PumpUntil([&] { return manager.PlayerCount() == 0; }, 20s));
    pane = nullptr;
}

} // namespace
