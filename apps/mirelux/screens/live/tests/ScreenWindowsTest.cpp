// The live screens as windows of the program: owned by the main frame, so that nothing clicked in the
// frame hides them; their caption and ROI menus opened under the pointer; the tools' value edits
// taking the keys of the click that showed them; the state texts whole on a screen of the 2 by 2 grid.
#include "livekit/ScreenCommandsRig.h"
#include "screens/player/TSQPlayerDlg.h"
#include "livekit/PlayerRig.h"

#include "framework/caption/CaptionImageButtons.h"
#include "analysis/charts/ChartWindows.h"
#include "framework/config/ConfigMan.h"
#include "framework/controls/BCGPListBoxEx.h"
#include "framework/controls/EditEx.h"
#include "framework/db/GroupManager.h"
#include "framework/grouppane/GroupListDlg.h"
#include "screens/levelspan/LevelSpanTool.h"
#include "framework/mainframe/MainFrame.h"
#include "framework/mainframe/MessageBoxDlg.h"
#include "framework/mainview/ChildView.h"
#include "qttestkit/TextFit.h"
#include "qttestkit/VisibleFileDialog.h"
#include "testkit/TempDir.h"
#include "analysis/roi/VantorROI.h"
#include "framework/uithreads/UIChartThread.h"
#include "resources/abi/CommandIds.h"

#include <QFileDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QAbstractButton>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace {

using namespace livetest;

// The frame (at least 1014 by 655) and the menus of its screens need a desktop larger than the offscreen
// platform's own, or menus near its edge would be moved inside it. Set before the application exists.
const bool g_largeDesktop = [] {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen")
        return false;
    static const qvtest::TempDir dir{"screen_windows_desktop_"}; // read when the application starts
    const auto file = dir / "desktop.json";
    std::ofstream(file) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1200,)"
                        << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(file.string()));
    return true;
}();

QString Shot(const QString& name) {
    return QString::fromStdString((ArtifactDir() / (name.toStdString() + ".png")).string());
}

// The pop-up menu shown now, or null.
QMenu* ShownMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

QWidget* WidgetOf(const QWindow* window) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            return w;
    return nullptr;
}

// Whether the window system keeps `w` above the window that owns it: X11 window managers do for the
// kinds of window that get a transient-for hint, not for plain windows that merely have an owner.
bool KeptAboveOwner(const QWindow* w) {
    static constexpr Qt::WindowType kTransientKinds[] = {Qt::Dialog,  Qt::Sheet,  Qt::Tool, Qt::SplashScreen,
                                                         Qt::ToolTip, Qt::Drawer, Qt::Popup};
    return w->transientParent() &&
           std::find(std::begin(kTransientKinds), std::end(kTransientKinds), w->type()) != std::end(kTransientKinds);
}

// The program's shown windows from the bottom up, as window systems stack them once `raised` was
// raised (a user's click on it does that): the raised window's group above the others, and in each
// group every window kept above the window that owns it.
std::vector<QWindow*> StackingOrder(QWindow* raised) {
    std::vector<QWindow*> roots;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && !KeptAboveOwner(w) && w != raised)
            roots.push_back(w);
    if (raised)
        roots.push_back(raised);
    std::vector<QWindow*> order;
    std::function<void(QWindow*)> add = [&](QWindow* window) {
        order.push_back(window);
        for (QWindow* child : QGuiApplication::topLevelWindows())
            if (KeptAboveOwner(child) && child->transientParent() == window && child->isVisible())
                add(child);
    };
    for (QWindow* root : roots)
        add(root);
    return order;
}

// What the desktop shows in `area` (global coordinates) once `raised` was raised. Under a window
// system (xcb) it is asked to raise the window, as a click on it does, and the screen is grabbed;
// offscreen the windows are painted in their stacking order.
QImage Desktop(const QRect& area, QWindow* raised) {
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        if (raised) {
            raised->raise();
            raised->requestActivate();
        }
        QApplication::processEvents();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    QImage out(area.size(), QImage::Format_RGB32);
    out.fill(Qt::magenta);
    QPainter p(&out);
    for (QWindow* window : StackingOrder(raised))
        if (QWidget* w = WidgetOf(window); w && w->isVisible()) {
            auto* screen = qobject_cast<CCameraViewDlg*>(w);
            p.drawImage(w->geometry().topLeft() - area.topLeft(), screen ? Grab(screen) : GrabAny(w));
        }
    return out;
}

// The top-left corner of a window on the desktop as the window system has it. Under xcb it is asked
// (xwininfo), for Qt's own idea of it may be stale; elsewhere Qt's idea is all there is.
QPoint WindowSystemOrigin(QWidget* w) {
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        QProcess info;
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(w->winId())});
        if (info.waitForFinished(10000) && info.exitCode() == 0) {
            const QString out = QString::fromLocal8Bit(info.readAllStandardOutput());
            const auto field = [&](const char* name) {
                return out.section(QLatin1String(name), 1).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
            };
            return {field("Absolute upper-left X:"), field("Absolute upper-left Y:")};
        }
    }
    return w->mapToGlobal(QPoint(0, 0));
}

// The main frame with its group pane on a database of one group of three simulated cameras with long
// names, the frame away from the desktop's corner.
class ProgramWindows : public ::testing::Test {
protected:
    static std::vector<std::uint16_t> Start(std::vector<std::unique_ptr<camsim::Simulator>>& sims) {
        std::vector<std::uint16_t> ports;
        for (int i = 0; i < 3; ++i) {
            sims.push_back(StartSim(0));
            ports.push_back(sims.back() ? sims.back()->Port() : std::uint16_t(1));
        }
        return ports;
    }

    void SetUp() override {
        for (const auto& sim : sims) {
            ASSERT_TRUE(sim);
        }
        ASSERT_EQ(rig.Db().ExecuteQuery(SqlStatement("INSERT INTO SEQUENCE_INFO (GROUP_SEQ, CAMERA_SEQ, ALARM_SEQ, "
                                                     "CONDITION_SEQ) VALUES ('0', '0', '0', '0')"),
                                        true),
                  1);
        _group_info_* g = store.CreatePendingGroup();
        g->strName = "Kiln line";
        g->nColor = 0x3366FF;
        for (const char* alias : {"Kiln entrance north wall camera", "Kiln exit cooling zone camera",
                                  "Clinker cooler grate overview camera"}) {
            auto c = std::make_unique<_camera_info_>();
            c->strIP = "127.0.0.1";
            c->strAlias = alias;
            c->strModel = "SIM";
            c->nPort = 15001;
            store.AddPendingCamera(std::move(c));
        }
        ASSERT_TRUE(store.AddGroup());
        store.InitLoadDB();
        // The group comes from the store, as in the program; the rig points screen i at simulator i.
        rig.Manager().SetGroupSource({});
        rig.Manager().SetGroupStore(&store);
        RegisterChartWindows();

        CChildView::PaneFactories factories;
        factories.pane = [this](CChildView* view) -> QWidget* {
            CGroupListDlg::Services services;
            services.manager = &rig.Manager();
            services.store = &store;
            services.db = &rig.Db();
            services.connectDb = false;
            pane = new CGroupListDlg(view, view->Handle(), services);
            pane->OnInitDialog();
            pane->m_fnPickFile = [](const QString&) { return QString(); };
            return pane;
        };
        CChildView::SetPaneFactories(std::move(factories));
        frame = std::make_unique<CMainFrame>(&rig.Manager(), false);
        frame->move(140, 90);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        platform::ui::DrainPosted();
        ASSERT_TRUE(pane);
        ASSERT_TRUE(PumpUntil([&] { return pane->isVisible() && pane->List()->count() == 1; }, 20s));
    }

    void TearDown() override {
        if (rig.Manager().LiveCount() > 0) {
            EXPECT_TRUE(rig.Close(60s));
        }
        frame.reset();
        CChildView::SetPaneFactories({});
        platform::ui::DrainPosted();
    }

    // The centre of a row of the pane's list, in the frame's window.
    QPoint OnRow(int row) const {
        const QRect r = pane->List()->visualItemRect(pane->List()->item(row));
        return pane->List()->viewport()->mapTo(frame.get(), r.center());
    }

    // Right press on the group's row, then a click on the menu's item of `command`.
    void ChooseFromGroupMenu(int command) {
        QTest::mouseClick(frame->windowHandle(), Qt::RightButton, {}, OnRow(0));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->data().toInt() == command)
                item = a;
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    // Connects the group from the pane by mouse and waits until its three screens show pictures.
    void ConnectByMouse() {
        ChooseFromGroupMenu(cmd::GroupConnect);
        ASSERT_TRUE(PumpUntil(
            [&] {
                return rig.Manager().CameraExitEvent().isSet() && rig.Manager().m_bGroupOpen && !pane->PendingConnect();
            },
            60s));
        ASSERT_EQ(rig.Manager().LiveCount(), 3u);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(rig.WaitPicture(i)) << i;
    }

    // The part of screen `i` that no window of the program may cover, in the view's coordinates: the
    // screen less the windows the program may keep over it (a chart window, a menu), never the frame.
    QRect UncoveredPart(int i, const QRect& view) const {
        QWidget* screen = rig.Screen(i);
        QRegion open(screen->geometry());
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            QWidget* widget = WidgetOf(w);
            if (!w->isVisible() || w == frame->windowHandle() || widget == screen)
                continue;
            if (qobject_cast<CCameraViewDlg*>(widget) == nullptr)
                open -= w->geometry();
        }
        QRect largest;
        for (const QRect& r : open)
            if (r.width() * r.height() > largest.width() * largest.height())
                largest = r;
        return largest.translated(-view.topLeft());
    }

    // The view's area as the desktop shows it after a click on `clicked`: every screen shows its picture
    // where no other window of the program lies over it (the frame never does). Each look composes the
    // screens' next paints.
    void ExpectScreensShown(const QString& after, QWindow* clicked) {
        QApplication::processEvents();
        const QRect view(frame->View()->mapToGlobal(QPoint(0, 0)), frame->View()->size());
        QImage desktop;
        const auto Uncovered = [&](int i) { return UncoveredPart(i, view).intersected(desktop.rect()); };
        // A sliver beside a window over the screen shows too few pixels to tell a picture.
        const auto Visible = [](const QRect& r) { return r.width() >= 40 && r.height() >= 40; };
        const auto pictures = [&] {
            desktop = Desktop(view, clicked);
            for (int i = 0; i < 3; ++i)
                if (const QRect at = Uncovered(i); Visible(at) && !HasPicture(desktop.copy(at)))
                    return false;
            return true;
        };
        // A window system restacks in its own time; offscreen a screen may be between two pictures.
        (void)PumpUntil(pictures, 5s);
        desktop.save(Shot(QStringLiteral("screens_after_") + after));
        for (int i = 0; i < 3; ++i) {
            CCameraViewDlg* s = rig.Screen(i);
            ASSERT_TRUE(s);
            EXPECT_TRUE(s->isVisible()) << i;
            // A screen under a window of its own (the chart window opens over it) has nothing to show.
            if (const QRect at = Uncovered(i); Visible(at)) {
                EXPECT_TRUE(HasPicture(desktop.copy(at))) << after.toStdString() << ": screen " << i;
            }
        }
    }

    std::vector<std::unique_ptr<camsim::Simulator>> sims;
    LiveRig rig{Start(sims)};
    CGroupManager store{rig.Db()};
    CGroupListDlg* pane = nullptr;
    std::unique_ptr<CMainFrame> frame;
};

// A click anywhere in the frame (the pane, its Open button, a right press on the group) raises the
// frame; the screens, and the chart windows a screen opens, stay in front of it, placed over the view.
TEST_F(ProgramWindows, ScreensAndTheirWindowsStayInFrontOfTheMainFrame) {
    ConnectByMouse();
    for (int i = 0; i < 3; ++i) {
        CCameraViewDlg* s = rig.Screen(i);
        ASSERT_TRUE(s->windowHandle());
        EXPECT_TRUE(s->isWindow());
        EXPECT_EQ(s->windowHandle()->transientParent(), frame->windowHandle()) << i;
        EXPECT_TRUE(KeptAboveOwner(s->windowHandle())) << i;
        EXPECT_EQ(s->geometry(), rig.Manager().ScreenRect(i)) << i;
    }
    QWindow* main = frame->windowHandle();
    ExpectScreensShown(QStringLiteral("connect"), main);

    QTest::mouseClick(pane, Qt::LeftButton, {}, QPoint(pane->width() / 2, pane->height() - 5));
    ExpectScreensShown(QStringLiteral("pane_click"), main);

    auto* open = pane->findChild<QPushButton*>(QString::number(CGroupListDlg::kIdOpenFile));
    ASSERT_TRUE(open);
    QTest::mouseClick(open, Qt::LeftButton);
    ExpectScreensShown(QStringLiteral("open_button"), main);

    QTest::mouseClick(frame->windowHandle(), Qt::RightButton, {}, OnRow(0));
    if (QWidget* menu = QApplication::activePopupWidget())
        QTest::keyClick(menu, Qt::Key_Escape);
    ExpectScreensShown(QStringLiteral("right_press"), main);

    // A chart window belongs to its screen, and through it to the frame: it stays above that screen.
    CCameraViewDlg* s = rig.Screen(1);
    ASSERT_TRUE(OnChartCommand(s->ROISet(), s, QStringLiteral("Screen"), cmd::ChartHistogram));
    platform::ui::DrainPosted();
    QPointer<QWidget> chart;
    ASSERT_TRUE(PumpUntil(
        [&] {
            std::lock_guard lock(s->ROISet().ChartLock());
            for (const auto& c : s->ROISet().m_listChart)
                chart = c->m_pDlg;
            return chart && chart->isVisible();
        },
        20s));
    EXPECT_TRUE(chart->isWindow());
    EXPECT_EQ(chart->windowHandle()->transientParent(), s->windowHandle());
    EXPECT_TRUE(KeptAboveOwner(chart->windowHandle()));
    ExpectScreensShown(QStringLiteral("chart"), main);
    const std::vector<QWindow*> order = StackingOrder(main);
    const auto at = [&](const QWindow* w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
    EXPECT_GT(at(chart->windowHandle()), at(s->windowHandle()));
    EXPECT_GT(at(s->windowHandle()), at(main));
}

// Connected from the pane (also a second time, after Disconnect), every caption menu opens with its
// top-left corner under its button, and the ROI menu at the press, in desktop coordinates.
TEST_F(ProgramWindows, MenusOpenUnderTheirButtonsOnScreensConnectedFromThePane) {
    pane->m_fnAsk = [](QWidget*, const QString&, const QString&, unsigned) { return IDYES; };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ConnectByMouse();
        for (int i = 0; i < 3; ++i) {
            CCameraViewDlg* s = rig.Screen(i);
            ASSERT_TRUE(ShowPanels(s));
            const QPoint origin = WindowSystemOrigin(s);
            EXPECT_EQ(s->mapToGlobal(QPoint(0, 0)), origin) << "screen " << i;
            for (int b = 0; b < s->CaptionButtons().GetCount(); ++b) {
                const auto button = s->CaptionButtons().GetButton(b);
                if (!button || !button->m_bHasMenu)
                    continue;
                const QPoint press = button->m_rect.center();
                QTest::mouseClick(s->windowHandle(), Qt::LeftButton, {}, press);
                QMenu* menu = nullptr;
                ASSERT_TRUE(PumpUntil([&] { return (menu = ShownMenu()) != nullptr; }, 5s)) << i << "/" << b;
                const QPoint expected = origin + QPoint(button->m_rect.left(), button->m_rect.bottom() + 1);
                EXPECT_EQ(menu->pos(), expected) << "screen " << i << " button " << b;
                if (i == 1 && b == 2)
                    menu->grab().save(Shot(QStringLiteral("caption_menu")));
                menu->close();
            }
            // A rectangle of the screen's image, its menu opened by a right click on it.
            CVantorROI& roi = s->ROISet();
            const QRect image = s->LayoutRect(CCameraViewDlg::kRcCaption);
            const QPoint centre(s->width() / 2, (s->height() + image.bottom()) / 2);
            const QPoint a = s->ImagePointOf(centre - QPoint(30, 20)), c = s->ImagePointOf(centre + QPoint(30, 20));
            ASSERT_GE(roi.AddRect({a.x(), a.y()}, {c.x(), c.y()}, true, "Box", 0x00FF00), 0);
            QApplication::processEvents();
            QTest::mouseMove(s->windowHandle(), centre);
            QTest::mouseClick(s->windowHandle(), Qt::RightButton, {}, centre);
            QMenu* menu = nullptr;
            ASSERT_TRUE(PumpUntil([&] { return (menu = ShownMenu()) != nullptr; }, 5s)) << i;
            EXPECT_EQ(menu->pos(), origin + centre) << "screen " << i;
            menu->close();
        }
        if (round == 0) {
            ChooseFromGroupMenu(cmd::GroupDisconnect);
            ASSERT_TRUE(PumpUntil([&] { return !rig.Manager().m_bGroupOpen && rig.Manager().LiveCount() == 0; }, 60s));
        }
    }
}

// With the group's three screens live, the pane's folder button and a recording chosen in its file
// dialog open a player fitted to the free cell; a second one, with no cell free, goes into the first
// player's cell below its caption: neither covers any of a live screen, nor the first player's caption.
TEST_F(ProgramWindows, PlayersFromTheFolderButtonLeaveTheLiveScreensCaptionsReachable) {
    ASSERT_TRUE(qvtest::player::EnsureProgramFiles());
    const qvtest::TempDir recordings{"folder_button_"};
    const auto recording = qvtest::player::WriteRecording(recordings.Path(), "Record 20261225 071500123.tsq", 4);
    ConnectByMouse();
    // The rig's screens make no players; the program's player now, placed as the program places it.
    LiveScreenServices services;
    services.manager = &rig.Manager();
    services.db = &rig.Db();
    InstallLiveScreens(services,
                       [](int index, const QString& path, const platform::ui::WindowHandle& owner,
                          _scr_option_info_* option) { return MakeTSQPlayerScreen(index, path, owner, option); });
    pane->m_fnPickFile = {}; // the real file dialog
    CConfigMan& manager = rig.Manager();
    const QRect area = manager.m_rcScreenArea;
    std::vector<QWidget*> players;
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        auto* open = pane->findChild<QPushButton*>(QString::number(CGroupListDlg::kIdOpenFile));
        ASSERT_TRUE(open);
        QTest::mouseClick(open, Qt::LeftButton);
        QFileDialog* dialog = qvtest::VisibleFileDialog(20s);
        ASSERT_TRUE(dialog);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_TRUE(name && buttons);
        QAbstractButton* accept = nullptr;
        for (QAbstractButton* b : buttons->buttons())
            if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                accept = b;
        ASSERT_TRUE(accept);
        const QString path = QString::fromStdString(recording.string());
        dialog->selectFile(path);
        name->setText(path);
        QTest::mouseClick(accept, Qt::LeftButton);
        QWidget* player = nullptr;
        ASSERT_TRUE(PumpUntil(
            [&] {
                const auto option = manager.GetPlayerOption(1000 + n);
                player = option ? option->m_pScreenWnd : nullptr;
                return player && player->isVisible();
            },
            20s));
        players.push_back(player);
        QApplication::processEvents();
        const QRect place = player->frameGeometry();
        const QRect cell = manager.CellRect(3);
        EXPECT_EQ(place, n == 0 ? cell : cell.adjusted(0, CConfigMan::kScreenCaptionHeight, 0, 0));
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(place.intersects(rig.Screen(i)->frameGeometry())) << "over screen " << i;
        if (n == 1) {
            const QRect first = players[0]->frameGeometry();
            EXPECT_FALSE(
                place.intersects(QRect(first.topLeft(), QSize(first.width(), CConfigMan::kScreenCaptionHeight))))
                << "over the first player's caption";
        }
        EXPECT_TRUE(area.contains(place));
        Desktop(frame->frameGeometry(), player->windowHandle())
            .save(Shot(QStringLiteral("folder_button_player_%1").arg(n + 1)));
    }
}

// Shown panels, one click on the low value box: the edit is there with the keys and its whole text
// selected, so typing a value and Enter applies the typed value, stored in the screen's row.
TEST(LevelSpanEdit, OneClickOnTheValueBoxTakesTheTypedValue) {
    CommandRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg& s = rig.S();
    ASSERT_TRUE(ShowPanels(&s));
    (void)Grab(&s);
    CLevelSpanTool& tool = s.LevelSpan();
    for (const bool high : {false, true}) {
        SCOPED_TRACE(high);
        const QPoint box = (high ? tool.HighBox() : tool.LowBox()).center().toPoint();
        QTest::mouseClick(s.windowHandle(), Qt::LeftButton, {}, box);
        CEditEx* edit = tool.Edit(high);
        ASSERT_TRUE(edit->isVisible());
        EXPECT_EQ(s.focusWidget(), edit);
        EXPECT_FALSE(edit->text().isEmpty());
        EXPECT_EQ(edit->selectedText(), edit->text());
        if (!high)
            s.grab().save(Shot(QStringLiteral("levelspan_edit")));
        const _scr_option_info_& o = rig.Option();
        const float lo = o.m_fAGCMinTemp.load(), hi = o.m_fAGCMaxTemp.load();
        // A whole number inside the current range, typed over the selected text.
        const int typed = high ? int(std::ceil(lo)) + 2 : int(std::floor(hi)) - 2;
        ASSERT_LT(lo, float(typed) + (high ? 0.0f : 3.0f));
        for (const QChar c : QString::number(typed))
            QTest::keyClick(s.windowHandle(), c.toLatin1());
        EXPECT_EQ(edit->text(), QString::number(typed));
        QTest::keyClick(s.windowHandle(), Qt::Key_Return);
        EXPECT_FALSE(edit->isVisible());
        EXPECT_FLOAT_EQ(high ? o.m_fAGCMaxTemp.load() : o.m_fAGCMinTemp.load(), float(typed));
        EXPECT_EQ(Column(rig.Db(), "CONFIG_INFO", high ? "AGC_MAX_TEMP" : "AGC_MIN_TEMP"),
                  SqlRealText(float(typed), 2));
    }
}

// A screen of the 2 by 2 grid, 390 pixels wide, that lost its camera: the state text is wrapped inside
// the screen, above the reconnection's animation, its edge columns free of text.
TEST(LiveScreenStateText, TheLostConnectionTextWrapsInsideANarrowScreen) {
    OneCameraRig rig;
    rig.Manager().m_rcScreenArea = QRect(0, 0, 782, 562);
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg* s = rig.Screen(0);
    ASSERT_EQ(s->width(), 390);
    rig.sim->Stop();
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::LostReconnectPending, 30s));
    const QString text = s->GetStateText();
    EXPECT_EQ(text, CUtilManager::GetInstance().LoadLangString(50031));
    const QImage shot = GrabAny(s);
    shot.save(Shot(QStringLiteral("state_text_390")));

    qvtest::TextFitChecker fit;
    fit.CheckPaintedText(QStringLiteral("screen"), QStringLiteral("state"), s->StateTextRect(), text,
                         CCameraViewDlg::StateTextFont(), CCameraViewDlg::kStateTextFlags);
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    const QRect lines = QFontMetrics(CCameraViewDlg::StateTextFont())
                            .boundingRect(s->StateTextRect(), CCameraViewDlg::kStateTextFlags, text);
    EXPECT_GE(lines.height(), 2 * QFontMetrics(CCameraViewDlg::StateTextFont()).height() - 1) << "wrapped";
    EXPECT_TRUE(s->rect().contains(lines.translated(-2, -2)));
    EXPECT_TRUE(s->rect().contains(lines));
    EXPECT_LT(lines.bottom(), s->height() / 2 + 40) << "above the animation";
    // No light text pixel in the edge columns along the lines.
    for (int y = std::max(0, lines.top() - 2); y <= std::min(shot.height() - 1, lines.bottom() + 2); ++y)
        for (const int x : {0, 1, 2, shot.width() - 3, shot.width() - 2, shot.width() - 1})
            ASSERT_LT(qGray(shot.pixel(x, y)), 120) << x << "," << y;
}

// One click on the player's frame counter: the seek edit is there with the keys and its number
// selected, so a typed frame number replaces it and the player goes to that frame.
TEST(PlayerCounterEdit, OneClickOnTheCounterTakesTheTypedFrame) {
    ASSERT_TRUE(qvtest::player::EnsureProgramFiles());
    qvtest::TempDir dir{"player_counter_"};
    qvtest::player::Player pl(qvtest::player::WriteRecording(dir.Path(), "counter.tsq", 8));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pl.dlg));
    ASSERT_TRUE(PumpUntil([&] { return pl.Shown() > 0; }, 20s));
    QTest::mouseClick(pl.dlg->windowHandle(), Qt::LeftButton, {}, pl.dlg->CounterRect().center());
    QLineEdit* seek = pl.dlg->Edit(CTSQPlayerDlg::kEditSeek);
    ASSERT_TRUE(seek->isVisible());
    EXPECT_EQ(pl.dlg->focusWidget(), seek);
    EXPECT_EQ(seek->selectedText(), seek->text());
    QTest::keyClick(pl.dlg->windowHandle(), '6');
    EXPECT_EQ(seek->text(), QStringLiteral("6"));
    EXPECT_TRUE(pl.SettlesAt(6)) << pl.Shown();
    QTest::keyClick(pl.dlg->windowHandle(), Qt::Key_Return);
    EXPECT_FALSE(seek->isVisible());
    EXPECT_EQ(pl.dlg->CurrentFrame(), 6);
}

} // namespace
