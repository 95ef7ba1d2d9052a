#include "PaneFixture.h"

#include "framework/controls/DlgCtrlId.h"
#include "framework/grouppane/GroupHideDlg.h"
#include "framework/grouppane/GroupInformationDlg.h"
#include "framework/grouppane/HideBar.h"
#include "framework/grouppane/PlaceholderScreen.h"
#include "qttestkit/TextFit.h"
#include "qttestkit/SmallScreen.h"
#include "qttestkit/TypeText.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

bool ShowActive(QWidget& w) {
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

std::string StoredAlias(CGroupManager& store, int group, int camera) {
    store.InitLoadDB();
    const _group_info_* g = store.GetGroup(group);
    return g ? g->cameras.at(std::size_t(camera))->strAlias : "<no group>";
}

class InformationBox : public PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        AddGroup("Kilns", 1, {{"127.0.0.2", "Old"}, {"127.0.0.3", ""}});
        store.InitLoadDB();
    }

    std::unique_ptr<CGroupInformationDlg> Open(int index) {
        auto dlg = std::make_unique<CGroupInformationDlg>(index, store, notifyInbox, nullptr);
        dlg->m_fnWarn = [this](const QString& text, const QString&) { warnings.push_back(text); };
        return dlg;
    }

    // Double-clicks the alias cell of a row and types over it.
    void Type(CGroupInformationDlg& dlg, int row, const QString& text) {
        dlg.OnDblClick(row, 1);
        ASSERT_TRUE(dlg.AliasEdit()->isVisible());
        ASSERT_TRUE(dlg.AliasEdit()->hasFocus());
        dlg.AliasEdit()->selectAll();
        qvtest::TypeText(dlg.AliasEdit(), text);
    }

    std::shared_ptr<platform::ui::MessageInbox> notifyInbox = std::make_shared<platform::ui::MessageInbox>();
    std::vector<QString> warnings;
};

TEST_F(InformationBox, ListsTheGroupsCamerasWithAPlaceholderForMissingAliases) {
    auto dlg = Open(0);
    ASSERT_NE(dlg->List(), nullptr);
    EXPECT_EQ(dlg->List()->GetItemCount(), 2);
    EXPECT_EQ(dlg->CellText(0, 0), "1");
    EXPECT_EQ(dlg->CellText(0, 1), "Old");
    EXPECT_EQ(dlg->CellText(1, 1), CUtilManager::GetInstance().LoadLangString(50206));
    EXPECT_EQ(dlg->CellText(1, 2), "127.0.0.3");
    EXPECT_EQ(dlg->CellText(1, 8), "15001");
    EXPECT_EQ(dlg->CellText(2, 1), ""); // no such camera
    EXPECT_EQ(dlg->CellText(0, 9), ""); // no such column

    // Without a selection, or for a group the store lacks, the box shows no table.
    EXPECT_EQ(Open(-1)->List(), nullptr);
    EXPECT_EQ(Open(7)->List(), nullptr);
}

// Short and long aliases show whole: the list's spare room goes to the alias column, and a box too
// narrow for the longest alias widens.
TEST_F(InformationBox, ShowsItsTextsWhole) {
    AddGroup("Long names", 2,
             {{"127.0.0.4", "Simulated camera"},
              {"127.0.0.5", "Furnace line 2 east wall overview"},
              {"127.0.0.6", "Production hall north - line 3 ovens"}});
    store.InitLoadDB();
    for (int group : {0, 1}) {
        auto dlg = Open(group);
        dlg->show();
        QApplication::processEvents();
        EXPECT_EQ(qvtest::ClippedTexts(dlg.get()), "") << "group " << group;
        // No unused strip at the list's right: the columns fill it.
        const QHeaderView* header = dlg->List()->header();
        EXPECT_GE(header->length(), header->viewport()->width() - 1) << "group " << group;
        dlg->grab().save(QStringLiteral("/tmp/textfit-groupinformation%1.png").arg(group));
    }
}

TEST_F(InformationBox, AliasesAreCleanedHoweverTheyAreCommitted) {
    struct Case {
        const char* typed;
        bool enter;  // Enter first, then the focus goes elsewhere; otherwise only the focus moves
        bool escape; // Escape first
        const char* shown;
        const char* stored;
    };
    const Case cases[] = {
        {"a<b>:c?", true, false, "abc", "abc"},
        {"a<b>:c?", false, false, "abc", "abc"},
        {"x/y*z", false, false, "xyz", "xyz"},
        {"Front", false, true, "Old", "Old"},
        // Direction controls left open are closed, as the list shows them.
        {"\u202E RLO cam", true, false, "\u202E RLO cam\u202C", "\u202E RLO cam\u202C"},
        {"open \u2066 LRI", false, false, "open \u2066 LRI\u2069", "open \u2066 LRI\u2069"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(
            store.UpdateCameraAlias(store.GetGroup(0)->strId, store.GetGroup(0)->cameras[0]->strCameraId, "Old"));
        store.InitLoadDB();
        auto dlg = Open(0);
        ASSERT_TRUE(ShowActive(*dlg));
        Type(*dlg, 0, QString::fromUtf8(c.typed));
        EXPECT_EQ(warnings.back(), CUtilManager::GetInstance().LoadLangString(50083));
        if (c.enter)
            QTest::keyClick(dlg->AliasEdit(), Qt::Key_Return);
        if (c.escape)
            QTest::keyClick(dlg->AliasEdit(), Qt::Key_Escape);
        dlg->List()->setFocus(); // click elsewhere
        PumpUntil([&] { return dlg->EditingRow() == -1 && !dlg->AliasEdit()->isVisible(); });
        EXPECT_FALSE(dlg->AliasEdit()->isVisible()) << c.typed;
        EXPECT_EQ(dlg->CellText(0, 1).toStdString(), c.shown) << c.typed;
        EXPECT_EQ(dlg->EditingRow(), -1);
        EXPECT_EQ(StoredAlias(store, 0, 0), c.stored) << c.typed;
        if (c.enter && !c.escape)
            dlg->grab().save(QStringLiteral("/tmp/groupinformation-alias-%1.png").arg(int(&c - cases)));
    }
}

// An alias of spaces or invisible marks alone would show nothing in the lists: Enter or a click
// elsewhere tells so with the group wizard's words, and the alias stays as it was.
TEST_F(InformationBox, AnAliasThatShowsNothingIsRefusedAndTheOldOneStays) {
    const QString refusal = CUtilManager::GetInstance().LoadLangString(50426);
    for (const char* typed : {"     ", "\u202E", "\u2069\u202E\u200F"}) {
        for (const bool enter : {true, false}) {
            SCOPED_TRACE(std::string(typed) + (enter ? " Enter" : " click elsewhere"));
            auto dlg = Open(0);
            ASSERT_TRUE(ShowActive(*dlg));
            Type(*dlg, 0, QString::fromUtf8(typed));
            warnings.clear();
            if (enter)
                QTest::keyClick(dlg->AliasEdit(), Qt::Key_Return);
            dlg->List()->setFocus();
            PumpUntil([&] { return dlg->EditingRow() == -1 && !dlg->AliasEdit()->isVisible(); });
            ASSERT_FALSE(warnings.empty());
            EXPECT_EQ(warnings.front(), refusal);
            EXPECT_EQ(dlg->CellText(0, 1).toStdString(), "Old");
            EXPECT_EQ(StoredAlias(store, 0, 0), "Old");
        }
    }
}

TEST_F(InformationBox, ClosingTellsThePaneWhichGroupToRedraw) {
    std::vector<platform::ui::WPARAM> closed;
    notifyInbox->on(CGroupInformationDlg::kMsgClosed, [&](platform::ui::WPARAM w, platform::ui::LPARAM) {
        closed.push_back(w);
        return platform::ui::LPARAM(0);
    });
    auto dlg = Open(0);
    dlg->show();
    // Enter and Escape do not close the box.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
    dlg->reject();
    dlg.reset();
    PumpUntil([&] { return !closed.empty(); });
    EXPECT_EQ(closed, std::vector<platform::ui::WPARAM>{0});
}

TEST_F(PaneTest, HideBarButtonsDriveThePane) {
    AddGroup("Kilns", 1, {{"camera-2", ""}}); // never answers, so the mark stays X
    MakePane();
    int wizards = 0, picks = 0;
    pane->m_fnGroupWizard = [&](CGroupListDlg&, bool modify) { wizards += modify ? 100 : 1; };
    pane->m_fnPickFile = [&](const QString&) {
        ++picks;
        return QString();
    };
    std::vector<platform::ui::WPARAM> collapses;
    ownerInbox->on(CGroupListDlg::kMsgShowGroupPane, [&](platform::ui::WPARAM w, platform::ui::LPARAM) {
        collapses.push_back(w);
        return platform::ui::LPARAM(0);
    });

    struct Case {
        int button;
        bool staysOpen;
        int wizards, picks;
        std::vector<platform::ui::WPARAM> collapses;
    };
    const Case cases[] = {
        {10002, true, 1, 0, {}},
        {10001, false, 1, 1, {}},
        {10003, false, 1, 1, {1}},
        {10004, true, 1, 1, {1}},
    };
    for (const Case& c : cases) {
        manager.m_bPaneCollapsed = 1;
        auto* bar = new CHideBar(pane->Handle(), store, manager, nullptr);
        bar->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<CHideBar> alive(bar);
        bar->show();
        EXPECT_EQ(bar->List()->count(), 1);
        EXPECT_EQ(bar->List()->GetItemDescription(0), "(X) camera-2");
        auto* button = bar->findChild<QPushButton*>(QString::number(c.button));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        PumpUntil([&] {
            return (bool(alive) && alive->isVisible()) == c.staysOpen && collapses == c.collapses &&
                   wizards == c.wizards && picks == c.picks;
        });
        EXPECT_EQ(bool(alive) && alive->isVisible(), c.staysOpen) << c.button;
        EXPECT_EQ(manager.m_bPaneCollapsed.load(), c.button == 10003 ? 1 : 0) << c.button;
        EXPECT_EQ(wizards, c.wizards) << c.button;
        EXPECT_EQ(picks, c.picks) << c.button;
        EXPECT_EQ(collapses, c.collapses) << c.button;
        delete alive.data();
    }
    EXPECT_EQ(pane->IsCollapsed(), 1);
}

// The bar the collapsed pane opens: its buttons, title and groups show whole.
TEST_F(PaneTest, HideBarShowsItsTextsWhole) {
    AddGroup("Dryer and cooling belt", 0x3366FF, {{"camera-2", "Dryer inlet"}, {"camera-3", ""}});
    MakePane();
    CHideBar bar(pane->Handle(), store, manager, nullptr);
    bar.show();
    QApplication::processEvents();
    EXPECT_EQ(qvtest::ClippedTexts(&bar), "");
    bar.grab().save(QStringLiteral("/tmp/textfit-hidebar.png"));
}

TEST_F(PaneTest, StripHoversOnItsBarAndOpensTheHideBarOnClick) {
    MakePane();
    CGroupHideDlg strip(pane->Handle(), store, manager, nullptr);
    strip.resize(CGroupHideDlg::kWidth, 400);
    strip.show();
    strip.OnMouseMove(QPoint(3, 200));
    strip.OnLButtonDown();
    EXPECT_FALSE(strip.IsHovering());
    EXPECT_EQ(strip.HideBar(), nullptr);
    strip.OnMouseMove(QPoint(20, 60));
    EXPECT_TRUE(strip.IsHovering());
    const QImage hovered = strip.grab().toImage();
    EXPECT_EQ(hovered.pixelColor(2, 60), QColor(0xBC, 0x7B, 0x3F));
    strip.OnLButtonDown();
    ASSERT_NE(strip.HideBar(), nullptr);
    EXPECT_TRUE(strip.HideBar()->isVisible());
    strip.OnMouseMove(QPoint(20, 300));
    EXPECT_NE(strip.grab().toImage().pixelColor(2, 60), QColor(0xBC, 0x7B, 0x3F));
    delete strip.HideBar();
}

TEST_F(PaneTest, PlaceholderScreensLetAGroupOpenAndClose) {
    AddGroup("Kilns", 1, {{"127.0.0.2", ""}, {"127.0.0.3", ""}});
    MakePane();
    InstallPlaceholderScreens(manager);
    Connect(0);
    ASSERT_TRUE(Opened(0));
    ASSERT_NE(manager.GetOption(1)->m_pScreenWnd, nullptr);
    EXPECT_EQ(manager.GetOption(1)->m_pScreenWnd->objectName(), "ScreenPlaceholder1");
    pane->OnGroupDisconnect();
    ASSERT_TRUE(PumpUntil([&] { return notices->Has(1, 1) && manager.LiveThread(0) == nullptr; }));
    EXPECT_EQ(manager.GetOption(0)->m_pScreenWnd, nullptr);
}

} // namespace

// Cameras told apart by the end of their MAC addresses and aliases: every MAC shows whole, the columns
// the cameras leave empty give up their room first, and on a 1024 x 768 screen the box stays inside
// it, an alias too long for the room left cut in the middle with the whole alias as its tooltip.
TEST_F(InformationBox, ValuesThatTellCamerasApartShowWholeOrInTheirTooltips) {
    _group_info_* g = store.CreatePendingGroup();
    g->strName = "Production hall";
    g->nColor = 3;
    const std::string aliases[] = {"Production hall north - line 3 ovens, upper left corner, zone A, rack 12",
                                   "Production hall north - line 3 ovens, upper right corner, zone A, rack 12"};
    for (int i = 0; i < 2; ++i) {
        auto camera = std::make_unique<_camera_info_>();
        camera->strIP = "127.0.0." + std::to_string(4 + i);
        camera->strAlias = aliases[i];
        camera->strMAC = "00:11:22:33:44:5" + std::to_string(i);
        camera->strModel = "RV";
        camera->nPort = 15001;
        store.AddPendingCamera(std::move(camera));
    }
    ASSERT_TRUE(store.AddGroup());
    store.InitLoadDB();
    QScreen* small = qvtest::SmallScreen();
    ASSERT_NE(small, nullptr) << "the program runs on two offscreen screens";
    for (QScreen* screen : {QGuiApplication::primaryScreen(), small}) {
        SCOPED_TRACE(screen->name().toStdString());
        auto dlg = Open(1);
        dlg->setScreen(screen);
        dlg->move(screen->availableGeometry().topLeft() + QPoint(20, 20));
        dlg->show();
        QApplication::processEvents();
        EXPECT_TRUE(screen->availableGeometry().contains(dlg->frameGeometry()));
        CListCtrlEx& list = *dlg->List();
        const QFontMetrics fm(list.m_font);
        for (int row = 0; row < 2; ++row) {
            for (int column : {2, 3}) {
                const QModelIndex cell = list.model()->index(row, column);
                EXPECT_LT(fm.horizontalAdvance(dlg->CellText(row, column)), list.columnWidth(column)) << column;
                EXPECT_TRUE(cell.data(Qt::ToolTipRole).isNull()) << column;
            }
            // An alias shown whole has no tooltip; one cut has itself.
            const QString alias = QString::fromStdString(aliases[row]);
            const bool cut = fm.horizontalAdvance(alias) > list.columnWidth(1);
            EXPECT_EQ(list.model()->index(row, 1).data(Qt::ToolTipRole).toString(), cut ? alias : QString());
            EXPECT_EQ(cut, screen == small) << "the aliases fit the large screen, not the small one";
        }
        // Firmware, FPGA and serial number are empty: their columns shrink to their titles.
        for (const auto& [column, width] : {std::pair{5, 80}, std::pair{6, 80}, std::pair{7, 100}})
            EXPECT_LT(list.columnWidth(column), width) << column;
        // Everything shows in the box: no column pushed out of the list's view.
        EXPECT_LE(list.header()->length(), list.viewport()->width());
        dlg->grab().save(QStringLiteral("/tmp/groupinformation-%1.png").arg(screen->geometry().width()));
    }
}
