#include "PaneFixture.h"

#include "framework/controls/BCGPListBoxEx.h"
#include "mireluxkit/DbTestSupport.h"
#include "framework/discovery/ServiceDNSMan.h"
#include "framework/ping/Ping.h"
#include "framework/wizard/GroupPropertyPage1.h"
#include "framework/wizard/GroupPropertyPage2.h"
#include "framework/wizard/GroupPropertySheet.h"
#include "qttestkit/TextFit.h"
#include "qttestkit/VisibleFileDialog.h"
#include "resources/abi/CommandIds.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QTreeView>
#include <QHeaderView>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <fstream>
#include <memory>
#include <utility>

namespace {

const std::string kDashes = "-----------------------------------------------------";

TEST(GroupDescription, JoinsOneEntryPerCameraWithPingMarkAndAliasOrAddress) {
    struct Case {
        std::vector<std::tuple<const char*, const char*, int>> cameras; // ip, alias, reachable
        const char* expected;
    };
    const Case cases[] = {
        {{}, ""},
        {{{"10.0.0.5", "", 0}}, "(X) 10.0.0.5"},
        {{{"10.0.0.5", "Kiln", 1}}, "(O) Kiln"},
        {{{"10.0.0.5", "Kiln", 1}, {"10.0.0.6", "", 0}, {"10.0.0.7", "Door", 5}}, "(O) Kiln@(X) 10.0.0.6@(O) Door"},
        // A name that could reorder the entry is isolated from it.
        {{{"10.0.0.5", "live\u202Eexe.jpg", 1}, {"10.0.0.6", "\u05D0", 0}},
         "(O) \u2068live\u202Eexe.jpg\u202C\u2069@(X) \u2068\u05D0\u2069"},
    };
    for (const Case& c : cases) {
        _group_info_ group;
        for (auto& [ip, alias, reachable] : c.cameras) {
            auto* camera = new _camera_info_;
            camera->strIP = ip;
            camera->strAlias = alias;
            camera->nReachable = reachable;
            group.cameras.emplace_back(camera);
        }
        EXPECT_EQ(CGroupListDlg::FormatGroupDescription(group).toStdString(), c.expected);
    }
}

TEST(CleanName, RemovesEveryRefusedCharacter) {
    const std::pair<const char*, const char*> cases[] = {
        {"a<b>:c?", "abc"}, {"\\|/<>?\"':;*", ""}, {"Kiln 2 (east)", "Kiln 2 (east)"}, {"..\\..//x", "....x"}, {"", ""},
    };
    for (auto& [in, out] : cases)
        EXPECT_EQ(CGroupListDlg::CleanName(QString::fromUtf8(in)).toStdString(), out) << in;
}

TEST_F(PaneTest, ListsGroupsAndTurnsAnsweringCamerasToO) {
    AddGroup("Kilns", 0x3366FF, {{"127.0.0.1", "Left"}, {"127.0.0.51", ""}, {"camera-7", ""}});
    AddGroup("Empty", -1, {});
    MakePane();
    CBCGPListBoxEx* list = pane->List();
    EXPECT_EQ(list->objectName(), "5021");
    EXPECT_EQ(list->item(0)->text(), "Kilns");
    EXPECT_EQ(list->item(1)->text(), "Empty");
    EXPECT_EQ(list->ItemColourOf(0), std::optional<COLORREF>(0x3366FF));
    EXPECT_EQ(list->GetItemDescription(1), "");

    if (CPing::Echo("127.0.0.1") == CPing::EchoResult::NoSocket)
        GTEST_SKIP() << "no ICMP socket permitted here";
    // Both loopback addresses answer; the text that is no address never does.
    ASSERT_TRUE(PumpUntil([&] { return list->GetItemDescription(0) == "(O) Left@(O) 127.0.0.51@(X) camera-7"; }))
        << list->GetItemDescription(0).toStdString();
    EXPECT_EQ(pane->PingStateOf("camera-7"), 0);

    // A refresh rebuilds the list on the GUI thread with the states already known.
    pane->OnRefreshPings();
    trace.Clear();
    ASSERT_TRUE(PumpUntil([&] { return trace.Contains("GroupList Refresh."); }));
    ASSERT_TRUE(PumpUntil([&] { return list->count() == 2; }));
    EXPECT_EQ(list->GetItemDescription(0), "(O) Left@(O) 127.0.0.51@(X) camera-7");
}

TEST_F(PaneTest, OpensAndClosesInOrderWithSlowAndFailingScreens) {
    AddGroup("Kilns", 0x3366FF, {{"127.0.0.2", "Left"}, {"127.0.0.3", "Right"}});
    AddGroup("Door", 0x00FF00, {{"127.0.0.4", ""}});
    MakePane();
    startDelayMs = {{0, 300}, {1, 0}}; // the first starts slowly, the second gave up at once
    trace.Clear();
    Connect(0);
    ASSERT_TRUE(Opened(0));
    EXPECT_EQ(manager.LiveCount(), 2u);
    EXPECT_EQ(pane->List()->m_nMarkedItem, 0);
    const std::vector<std::string> opening = {
        kDashes,
        "[ CGroupListDlg::GroupConnect ] Connect[ 0 ]",
        "----------- [ CConfigMan::ResetScreenStartEvt ] All ResetEvent",
        "[ CGroupListDlg::WaitConnect ] WaitForObj ScreenStartEvt - Start, [GroupIdx : 0], [CameraCnt : 2]",
        "[ CGroupListDlg::WaitConnect ] WaitForObj ScreenStartEvt - End, [GroupIdx : 0], [CameraCnt : 2]",
        "----------- [ CConfigMan::ResetScreenCloseEvt ] All ResetEvent",
    };
    EXPECT_EQ(trace.Road(), opening);

    // Commands follow the open group.
    struct Enabled {
        int row;
        int command;
        bool enabled;
    };
    for (const Enabled& e : {Enabled{0, cmd::GroupConnect, false}, Enabled{0, cmd::GroupModify, false},
                             Enabled{0, cmd::GroupDelete, false}, Enabled{0, cmd::GroupDisconnect, true},
                             Enabled{1, cmd::GroupConnect, true}, Enabled{1, cmd::GroupDisconnect, false},
                             Enabled{1, cmd::GroupInformation, true}}) {
        pane->List()->setCurrentRow(e.row);
        EXPECT_EQ(pane->IsCommandEnabled(e.command), e.enabled) << e.row << " " << e.command;
    }

    // Closing twice in one run: each waits for its screens' close events before the hosts end.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            Connect(0);
            ASSERT_TRUE(Opened(0));
        }
        trace.Clear();
        pane->List()->setCurrentRow(0);
        pane->OnGroupDisconnect();
        ASSERT_TRUE(PumpUntil([&] {
            return !manager.m_bGroupOpen && manager.LiveThread(0) == nullptr && manager.LiveThread(1) == nullptr &&
                   notices->Has(1, 1);
        }));
        ASSERT_TRUE(PumpUntil([&] { return trace.Contains("EraseScreenView End"); }));
        const std::vector<std::string> closing = {
            kDashes,
            "[ CGroupListDlg::OnGroupDisconnect ] Disconnect[ 0 ]",
            "[ CGroupListDlg::SendScreenCloseMsg ] Start.",
            "----------- [ CConfigMan::ResetScreenCloseEvt ] All ResetEvent",
            "[ CGroupListDlg::SendScreenCloseMsg ] End.",
            kDashes,
            "[ CGroupListDlg::ScreenClose ] Screen Close.",
            "[ CGroupListDlg::WaitDisconnect ] WaitForObj ScreenCloseEvt - Start, [GroupIdx : 0], [CameraCnt : 2]",
            "[ CGroupListDlg::WaitDisconnect ] WaitForObj ScreenCloseEvt - End, [GroupIdx : 0], [CameraCnt : 2]",
            "----------- [ CConfigMan::ResetScreenStartEvt ] All ResetEvent",
            "[ CGroupListDlg::GroupOpenCloseThread ] EraseScreenView Start",
            "[ CGroupListDlg::GroupOpenCloseThread ] EraseScreenView End",
        };
        EXPECT_EQ(trace.Road(), closing) << "round " << round;
        EXPECT_EQ(manager.LiveCount(), 0u);
        EXPECT_EQ(pane->List()->m_nMarkedItem, -1);
        EXPECT_TRUE(manager.CameraExitEvent().isSet());
    }
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
    EXPECT_EQ(notices->Notices(), expected);
}

TEST_F(PaneTest, SwitchOpensTheConfirmedGroupAndKeepsTheExitEventResetUntilItIsOpen) {
    AddGroup("A", 1, {{"127.0.0.2", ""}});
    AddGroup("B", 2, {{"127.0.0.3", ""}, {"127.0.0.4", ""}});
    AddGroup("C", 3, {{"127.0.0.5", ""}});
    MakePane();
    Connect(0);
    ASSERT_TRUE(Opened(0));

    startDelayMs = {{0, 200}, {1, 400}};
    int exitSets = 0;
    const auto handler = manager.CameraExitEvent().addSetHandler([&] { ++exitSets; });
    Connect(1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], CUtilManager::GetInstance().LoadLangString(50005));
    pane->List()->setCurrentRow(2); // the user moves on while the switch runs
    ASSERT_TRUE(Opened(1));
    manager.CameraExitEvent().removeSetHandler(handler);

    EXPECT_EQ(exitSets, 1); // only once B is open
    EXPECT_EQ(manager.LiveCount(), 2u);
    EXPECT_EQ(pane->List()->m_nMarkedItem, 1);
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {0, 2}, {1, 0}};
    EXPECT_EQ(notices->Notices(), expected);
    EXPECT_TRUE(trace.Contains("----- Other Connect !! -----"));

    // A "no" to the switch leaves the open group and sets the exit event again.
    answer = IDNO;
    Connect(2);
    EXPECT_TRUE(manager.CameraExitEvent().isSet());
    EXPECT_EQ(manager.m_nOpenGroupIdx.load(), 1);
}

TEST_F(PaneTest, ScreenThatNeverStartsEndsTheWaitAtItsBoundWithALogLine) {
    AddGroup("Kilns", 1, {{"127.0.0.2", ""}, {"127.0.0.3", ""}});
    MakePane();
    CGroupListDlg::WaitBounds bounds;
    bounds.startMs = 300;
    bounds.closeMs = 300;
    pane->SetWaitBounds(bounds);
    startDelayMs = {{0, 0}, {1, -1}};
    Connect(0);
    ASSERT_TRUE(Opened(0));
    EXPECT_TRUE(notices->Has(1, 0));
    EXPECT_TRUE(trace.Contains("Screen 1 did not report its start within 300 ms."));
}

// A live screen whose close is refused until the test ends it, as a camera that takes long to let go.
class SlowClosingScreen : public QWidget {
public:
    SlowClosingScreen(CConfigMan& manager, int index, std::shared_ptr<_scr_option_info_> option)
        : m_manager(manager), m_option(std::move(option)) {
        m_option->m_pScreenWnd = this;
        m_manager.SetScreenStartEvt(index);
    }
    ~SlowClosingScreen() override {
        if (m_option->m_pScreenWnd == this)
            m_option->m_pScreenWnd = nullptr;
        m_manager.SetScreenCloseEvt(*m_option);
    }
    [[nodiscard]] bool CloseAsked() const { return m_bCloseAsked; }
    // The end of the close reads the record, as a screen's last steps do.
    QString EndClose() {
        m_bHeld = false;
        close();
        return m_option->m_strCameraIP;
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        m_bCloseAsked = true;
        if (m_bHeld)
            event->ignore();
        else
            QWidget::closeEvent(event);
    }

private:
    CConfigMan& m_manager;
    std::shared_ptr<_scr_option_info_> m_option;
    bool m_bHeld = true;
    bool m_bCloseAsked = false;
};

TEST_F(PaneTest, ScreenClosingPastTheBoundKeepsItsRecordWhileTheNextGroupOpens) {
    AddGroup("Slow", 1, {{"127.0.0.2", ""}});
    AddGroup("Next", 2, {{"127.0.0.3", ""}});
    MakePane();
    CGroupListDlg::WaitBounds bounds;
    bounds.closeMs = 300;
    pane->SetWaitBounds(bounds);
    QPointer<SlowClosingScreen> slow;
    std::weak_ptr<_scr_option_info_> slowRecord;
    std::shared_ptr<platform::Event> slowClosed;
    makeScreen = [&](int index, const std::shared_ptr<_scr_option_info_>& option) -> QWidget* {
        if (option->m_strCameraIP != "127.0.0.2")
            return nullptr;
        slowRecord = option;
        slowClosed = option->m_spCloseEvt;
        slow = new SlowClosingScreen(manager, index, option);
        return slow;
    };
    Connect(0);
    ASSERT_TRUE(Opened(0));
    ASSERT_TRUE(slow);
    EXPECT_EQ(manager.GetOption(0), slowRecord.lock().get());

    // The pane gives up on the close and forgets the group; the screen is still there.
    pane->List()->setCurrentRow(0);
    pane->OnGroupDisconnect();
    ASSERT_TRUE(PumpUntil([&] {
        return !manager.m_bGroupOpen && manager.LiveThread(0) == nullptr && trace.Contains("EraseScreenView End");
    }));
    EXPECT_TRUE(trace.Contains("Screen 0 did not close within 300 ms."));
    ASSERT_TRUE(slow);
    EXPECT_TRUE(slow->CloseAsked());

    // The next group's screen gets a record of its own.
    Connect(1);
    ASSERT_TRUE(Opened(1));
    _scr_option_info_* next = manager.GetOption(0);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, slowRecord.lock().get());
    EXPECT_EQ(next->m_strCameraIP, "127.0.0.3");
    QWidget* nextScreen = next->m_pScreenWnd;
    EXPECT_NE(nextScreen, nullptr);

    // The slow close ends: it still reads its own camera, and leaves the new screen's record alone.
    EXPECT_EQ(slow->EndClose(), "127.0.0.2");
    ASSERT_TRUE(PumpUntil([&] { return slow.isNull(); }));
    EXPECT_EQ(manager.GetOption(0), next);
    EXPECT_EQ(next->m_pScreenWnd, nextScreen);
    EXPECT_TRUE(slowRecord.expired()); // freed with its screen, not before
    // Its close signalled its own event only: the next group's screen in slot 0 still counts as open.
    EXPECT_TRUE(slowClosed->isSet());
    EXPECT_FALSE(manager.ScreenCloseEvent(0).isSet());

    // The next group closes within the bound, on its own screen's close.
    pane->List()->setCurrentRow(1);
    pane->OnGroupDisconnect();
    ASSERT_TRUE(PumpUntil([&] { return !manager.m_bGroupOpen && manager.LiveThread(0) == nullptr; }));
    const auto lines = trace.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("did not close within") != std::string::npos; }),
              1);
}

TEST_F(PaneTest, DeletingAGroupBeforeTheOpenOneKeepsItMarked) {
    AddGroup("A", 1, {});
    AddGroup("B", 2, {{"127.0.0.2", ""}});
    MakePane();
    Connect(1);
    ASSERT_TRUE(Opened(1));
    pane->List()->setCurrentRow(0);
    pane->OnGroupDelete();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], CUtilManager::GetInstance().LoadLangString(50021) + "A Group?");
    EXPECT_EQ(manager.m_nOpenGroupIdx.load(), 0);
    ASSERT_TRUE(PumpUntil([&] { return pane->List()->count() == 1; }));
    EXPECT_EQ(pane->List()->item(0)->text(), "B");
    EXPECT_EQ(pane->List()->m_nMarkedItem, 0);
}

TEST_F(PaneTest, ContextMenuOnlyOnAnItem) {
    AddGroup("A", 1, {{"127.0.0.2", ""}});
    MakePane();
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
    const QRect first = pane->List()->visualItemRect(pane->List()->item(0));
    std::unique_ptr<QMenu> menu(pane->CreateContextMenu(first.center()));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 5);
    EXPECT_EQ(menu->actions()[0]->text(), CUtilManager::GetInstance().LoadLangString(50160));
    EXPECT_EQ(pane->List()->currentRow(), 0);
    EXPECT_EQ(pane->CreateContextMenu(QPoint(first.center().x(), first.bottom() + 200)), nullptr);
}

// Keeps a picture of a window beside the tests (screenshots/<name>.png) for a reader to look at.
void SaveShot(QWidget& w, const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Names as long as users give them end in "…" at the pane's right edge, not mid-letter past it, and
// show whole in the row's tooltip.
TEST_F(PaneTest, LongGroupAndCameraNamesAreCutAtTheEdgeAndShowWholeAsATooltip) {
    const std::string group = "Production hall north - line 3 ovens";
    const std::string camera = "Furnace line 2 east wall overview";
    AddGroup(group, 0x3366FF, {{"127.0.0.2", camera.c_str()}, {"127.0.0.3", ""}});
    MakePane();
    pane->resize(232, 600);
    pane->show();
    CBCGPListBoxEx* list = pane->List();
    ASSERT_TRUE(PumpUntil([&] { return list->count() == 1 && !list->GetItemDescription(0).isEmpty(); }));
    QApplication::processEvents();
    QListWidgetItem* row = list->item(0);
    // The row ends where the list's visible part ends, so the name's "…" is drawn where it shows.
    EXPECT_LE(list->visualItemRect(row).right(), list->viewport()->width() - 1);
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    const QString tip = row->data(Qt::ToolTipRole).toString();
    const QStringList lines = tip.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << tip.toStdString();
    EXPECT_EQ(lines[0], QString::fromStdString(group));
    EXPECT_EQ(lines[1].mid(4), QString::fromStdString(camera)); // after the ping mark "(O) " or "(X) "
    EXPECT_EQ(lines[2].mid(4), QStringLiteral("127.0.0.3"));
    // The name is wider than the list: the row shows it cut.
    EXPECT_GT(QFontMetrics(list->font()).horizontalAdvance(lines[0]), list->viewport()->width());
    SaveShot(*pane, QStringLiteral("group-pane-long-names"));
    pane->grab().save(QStringLiteral("/tmp/textfit-grouppane-long.png"));
}

// The context menu as the user meets it: real input through the pane's window, so the right press
// makes the menu as it does on the desktop, and the program's own question box.
class PaneMenuTest : public PaneTest {
protected:
    void OpenFourCameraGroup() {
        AddGroup("Lab West", 0x8B0000,
                 {{"127.0.0.116", ""}, {"127.0.0.117", "Door"}, {"127.0.0.118", ""}, {"127.0.0.119", ""}});
        MakePane();
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
        Connect(0);
        ASSERT_TRUE(Opened(0));
        ASSERT_EQ(manager.LiveCount(), 4u);
    }

    QPoint OnRow(int row) const {
        const QRect r = pane->List()->visualItemRect(pane->List()->item(row));
        return pane->List()->viewport()->mapTo(pane, r.center());
    }

    QMenu* OpenMenu() const { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

    static QAction* Item(QMenu* menu, int command) {
        for (QAction* a : menu->actions())
            if (a->data().toInt() == command)
                return a;
        return nullptr;
    }

    // Right press and release on a row, the pointer still.
    QMenu* RightClick(int row) {
        QTest::mousePress(pane->windowHandle(), Qt::RightButton, {}, OnRow(row));
        QTest::mouseRelease(pane->windowHandle(), Qt::RightButton, {}, OnRow(row));
        return OpenMenu();
    }

    int ScreensAlive() {
        int n = 0;
        for (int i = 0; i < CConfigMan::kLiveSlots; ++i)
            if (_scr_option_info_* o = manager.GetOption(i); o && o->m_pScreenWnd)
                ++n;
        return n;
    }

    struct BoxSeen {
        QString text;
        QString focused; // object name of the button with the focus: the one a key answers with
        bool onTop = false;
        bool answered = false;
    };
    // Answers the next question box from inside its own event loop, as the user would: a click on
    // the button of that id, or the Return key when the id is 0.
    void AnswerNextBox(int buttonId, BoxSeen& seen) {
        auto* timer = new QTimer(pane);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, buttonId, &seen] {
            auto* box = qobject_cast<CMSGBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            timer->stop();
            timer->deleteLater();
            seen.text = box->ContentsAsText();
            SaveShot(*box, QStringLiteral("pane_question_box"));
            seen.focused = box->focusWidget() ? box->focusWidget()->objectName() : QString();
            seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            if (buttonId)
                QTest::mouseClick(box->findChild<QAbstractButton*>(QString::number(buttonId)), Qt::LeftButton);
            else
                QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            seen.answered = true;
        });
        timer->start(5);
    }
};

// Right click -> menu -> Disconnect -> question: Return (typed ahead or not) and No keep every
// screen; only Yes closes the group.
TEST_F(PaneMenuTest, DisconnectFromTheContextMenuClosesTheGroupOnlyAfterYes) {
    OpenFourCameraGroup();
    pane->m_fnAsk = nullptr; // the program's own box
    for (int answer : {0, IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        QMenu* menu = RightClick(0);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), "274");
        QAction* disconnect = Item(menu, cmd::GroupDisconnect);
        ASSERT_NE(disconnect, nullptr);
        EXPECT_TRUE(disconnect->isEnabled());
        EXPECT_FALSE(Item(menu, cmd::GroupConnect)->isEnabled());
        SaveShot(*menu, QStringLiteral("pane_context_menu"));
        // The menu alone closes nothing.
        PumpUntil([] { return false; }, 50);
        EXPECT_EQ(ScreensAlive(), 4);

        BoxSeen seen;
        AnswerNextBox(answer, seen);
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(disconnect).center());
        ASSERT_TRUE(PumpUntil([&] { return seen.answered; }));
        EXPECT_TRUE(seen.text.contains(CUtilManager::GetInstance().LoadLangString(50006))) << seen.text.toStdString();
        EXPECT_EQ(seen.focused, QString::number(IDNO));
        EXPECT_TRUE(seen.onTop);
        if (answer != IDYES) {
            PumpUntil([] { return false; }, 100);
            EXPECT_EQ(manager.m_bGroupOpen, 1);
            EXPECT_EQ(ScreensAlive(), 4);
            EXPECT_FALSE(notices->Has(0, 1));
            EXPECT_FALSE(trace.Contains("CGroupListDlg::SendScreenCloseMsg"));
        }
    }
    ASSERT_TRUE(PumpUntil([&] { return !manager.m_bGroupOpen && notices->Has(1, 1) && ScreensAlive() == 0; }));
    EXPECT_TRUE(trace.Contains("[ CGroupListDlg::OnGroupDisconnect ] Disconnect[ 0 ]"));
    EXPECT_EQ(pane->List()->m_nMarkedItem, -1);
}

// The right press opens the menu under the pointer; dragging onto Disconnect and letting go there
// chooses nothing, and neither does a trembling pointer. The menu stays for a click of its own.
TEST_F(PaneMenuTest, ReleaseOfThePressThatOpenedTheMenuChoosesNothing) {
    OpenFourCameraGroup();
    QTest::mousePress(pane->windowHandle(), Qt::RightButton, {}, OnRow(0));
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    QAction* disconnect = Item(menu, cmd::GroupDisconnect);
    const QPoint target = menu->actionGeometry(disconnect).center();
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(menu->windowHandle(), QPoint(target.x(), target.y() * step / 8));
    EXPECT_EQ(menu->activeAction(), disconnect);
    QTest::mouseRelease(menu->windowHandle(), Qt::RightButton, {}, target);
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(OpenMenu(), menu);
    EXPECT_EQ(manager.m_bGroupOpen, 1);
    EXPECT_EQ(ScreensAlive(), 4);

    // A click of its own on the item is a choice: the question comes (the test's answer is No).
    answer = IDNO;
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, target);
    ASSERT_TRUE(PumpUntil([&] { return !asked.empty(); }));
    EXPECT_EQ(asked[0], CUtilManager::GetInstance().LoadLangString(50006));
    EXPECT_EQ(ScreensAlive(), 4);
}

// Only the left button double-clicks a group open; a right double click is two presses.
TEST_F(PaneMenuTest, OnlyALeftDoubleClickOpensAGroup) {
    AddGroup("Yard", 1, {{"127.0.0.2", ""}});
    MakePane();
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
    QWidget* viewport = pane->List()->viewport();
    const QPoint row = pane->List()->visualItemRect(pane->List()->item(0)).center();
    QTest::mouseDClick(viewport, Qt::RightButton, {}, row);
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(manager.m_bGroupOpen, 0);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, row);
    EXPECT_TRUE(Opened(0));
}

// The pane on a group database file in a state a user's disk can hold; the pane connects it itself,
// through a database manager of its own.
class PaneDatabaseTest : public PaneMenuTest {
protected:
    // A database file beside the fixture's, holding one group or none.
    std::filesystem::path MakeFile(const std::string& name, bool withGroup) {
        auto path = dir / name;
        CDBManager fileDb;
        CGroupManager fileStore(fileDb);
        EXPECT_EQ(fileStore.ConnectDB(path), 1);
        if (withGroup) {
            fileStore.CreatePendingGroup()->strName = "Lab West";
            auto camera = std::make_unique<_camera_info_>();
            camera->strIP = "127.0.0.116";
            fileStore.AddPendingCamera(std::move(camera));
            EXPECT_TRUE(fileStore.AddGroup());
        }
        return path;
    }

    void MakeOwnPane(const std::filesystem::path& file) {
        ownDb = std::make_unique<CDBManager>();
        ownDb->SetBusyTimeout(200);
        ownStore = std::make_unique<CGroupManager>(*ownDb);
        CGroupListDlg::Services services;
        services.manager = &manager;
        services.store = ownStore.get();
        services.db = ownDb.get();
        services.dbFile = file;
        services.connectDb = true;
        pane = new CGroupListDlg(nullptr, owner, services);
        notices = std::make_unique<NoticeLog>(manager);
        pane->Attach(notices.get(), "NoticeLog");
        pane->m_fnGroupWizard = [this](CGroupListDlg&, bool) { ++wizards; };
        pane->resize(232, 600);
        pane->OnInitDialog();
        // Shown as the main view shows it; a box the start posts comes once events are handled.
        pane->show();
    }

    void DropOwnPane() {
        pane->Detach(notices.get());
        delete pane;
        pane = nullptr;
        ownStore.reset();
        ownDb.reset();
    }

    // Waits for the next box and presses its OK.
    BoxSeen OkNextBox() {
        BoxSeen seen;
        AnswerNextBox(IDOK, seen);
        EXPECT_TRUE(PumpUntil([&] { return seen.answered; }));
        return seen;
    }

    QAbstractButton* AddButton() const { return pane->findChild<QAbstractButton*>("5011"); }
    QAbstractButton* RefreshButton() const { return pane->findChild<QAbstractButton*>("5013"); }

    std::unique_ptr<CDBManager> ownDb;
    std::unique_ptr<CGroupManager> ownStore;
    int wizards = 0;
};

// A file cut in half, one overwritten with garbage and one another program holds exclusively:
// a box names what failed and where the file is; the list invites no group that would not be
// kept, the add button is off; the file is left byte for byte. A damaged file is to be repaired or
// removed; a locked one is sound and only in use, and the box and the list say that instead.
TEST_F(PaneDatabaseTest, UnusableFileIsToldInABoxAndNoGroupIsInvited) {
    struct Case {
        const char* name;
        const char* reason;
        unsigned box;
        unsigned list;
    };
    const Case cases[] = {{"cut in half", "malformed", 50380, 50383},
                          {"garbage", "not a database", 50380, 50383},
                          {"held", "locked", 50388, 50389}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = MakeFile(std::string("groupdb_") + c.name + ".db", true);
        std::unique_ptr<RawDb> holder;
        if (std::string(c.name) == "cut in half")
            DamageFile(path, Damage::CutInHalf);
        else if (std::string(c.name) == "garbage")
            DamageFile(path, Damage::Garbage);
        else {
            holder = std::make_unique<RawDb>(path);
            ASSERT_EQ(holder->Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
        }
        const std::string before = FileBytes(path);

        MakeOwnPane(path);
        const BoxSeen box = OkNextBox();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
        EXPECT_TRUE(box.text.contains(CUtilManager::GetInstance().LoadLangString(c.box))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QString::fromStdString(path.string()))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QLatin1String(c.reason))) << box.text.toStdString();
        EXPECT_EQ(box.text.contains(QLatin1String("repaired or removed")), c.box == 50380) << box.text.toStdString();
        PumpUntil([&] { return pane->List()->EmptyText() == CUtilManager::GetInstance().LoadLangString(c.list); });
        EXPECT_EQ(pane->List()->count(), 0);
        EXPECT_EQ(pane->List()->EmptyText(), CUtilManager::GetInstance().LoadLangString(c.list));
        ASSERT_NE(AddButton(), nullptr);
        EXPECT_FALSE(AddButton()->isEnabled());
        QTest::mouseClick(AddButton(), Qt::LeftButton);
        EXPECT_EQ(wizards, 0);
        SaveShot(*pane,
                 QStringLiteral("pane_database_cannot_be_opened_") + QString::fromLatin1(c.name).replace(' ', '_'));

        DropOwnPane();
        holder.reset();
        EXPECT_EQ(FileBytes(path), before);
    }
}

// Another program takes the write lock while the pane runs: deleting a group through the context
// menu fails, a box says the database cannot be written, and the group stays, in the list and on
// disk.
TEST_F(PaneDatabaseTest, WriteRefusedByAnotherProgramsLockIsToldAndTheGroupStays) {
    const auto path = MakeFile("groupdb_locked.db", true);
    MakeOwnPane(path);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
    ASSERT_TRUE(PumpUntil([&] { return pane->List()->count() == 1; }));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(AddButton()->isEnabled());

    RawDb other(path);
    ASSERT_EQ(other.Exec("BEGIN IMMEDIATE"), SQLITE_OK);
    QMenu* menu = RightClick(0);
    ASSERT_NE(menu, nullptr);
    BoxSeen question;
    AnswerNextBox(IDYES, question);
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {},
                      menu->actionGeometry(Item(menu, cmd::GroupDelete)).center());
    ASSERT_TRUE(PumpUntil([&] { return question.answered; }));
    EXPECT_TRUE(question.text.contains(QLatin1String("Lab West Group?"))) << question.text.toStdString();
    const BoxSeen box = OkNextBox();
    EXPECT_TRUE(box.text.contains(CUtilManager::GetInstance().LoadLangString(50381))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QString::fromStdString(path.string())));
    EXPECT_TRUE(box.text.contains(QLatin1String("locked"))) << box.text.toStdString();
    PumpUntil([] { return false; }, 100);
    ASSERT_EQ(pane->List()->count(), 1);
    EXPECT_EQ(pane->List()->item(0)->text(), "Lab West");
    ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
    EXPECT_EQ(other.Scalar("SELECT GROUP_NAME FROM GROUP_INFO"), "Lab West");
    DropOwnPane();
}

// Another program holds the file exclusively at the start. While it does, a click on refresh
// tries the file again without a second box; once the lock has ended, a click on refresh opens
// the file and shows its groups, and groups can be added again.
TEST_F(PaneDatabaseTest, LockedFileAtTheStartOpensWithARefreshOnceFree) {
    const auto path = MakeFile("groupdb_held.db", true);
    RawDb other(path);
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    MakeOwnPane(path);
    const BoxSeen box = OkNextBox();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
    EXPECT_TRUE(box.text.contains(CUtilManager::GetInstance().LoadLangString(50388))) << box.text.toStdString();
    PumpUntil([&] { return pane->List()->EmptyText() == CUtilManager::GetInstance().LoadLangString(50389); });
    EXPECT_EQ(pane->List()->EmptyText(), CUtilManager::GetInstance().LoadLangString(50389));
    EXPECT_FALSE(AddButton()->isEnabled());
    SaveShot(*pane, QStringLiteral("pane_database_locked"));

    QTest::mouseClick(RefreshButton(), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return trace.Contains("Sqlite3DataBase Interface Reopen Fail."); }));
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(pane->List()->count(), 0);
    EXPECT_EQ(pane->List()->EmptyText(), CUtilManager::GetInstance().LoadLangString(50389));

    ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
    QTest::mouseClick(RefreshButton(), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return pane->List()->count() == 1; }));
    EXPECT_EQ(pane->List()->item(0)->text(), "Lab West");
    EXPECT_TRUE(AddButton()->isEnabled());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    SaveShot(*pane, QStringLiteral("pane_database_reopened"));
    QTest::mouseClick(AddButton(), Qt::LeftButton);
    EXPECT_EQ(wizards, 1);
    DropOwnPane();
}

// A change refused by a full disk greys the add button as a read-only file does; once space has
// been freed, a click on refresh lets the user add again, and the group is kept.
TEST_F(PaneDatabaseTest, FullDiskGreysTheAddButtonLikeAReadOnlyFileUntilARefresh) {
    FullDiskVfs disk; // the file system of the files the pane opens
    const auto path = MakeFile("groupdb_full.db", true);
    MakeOwnPane(path);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
    ASSERT_TRUE(PumpUntil([&] { return pane->List()->count() == 1; }));
    // The wizard's finish stores the group, as the real wizard's does.
    pane->m_fnGroupWizard = [this](CGroupListDlg&, bool) {
        ++wizards;
        ownStore->CreatePendingGroup()->strName = "Yard " + std::to_string(wizards);
        auto camera = std::make_unique<_camera_info_>();
        camera->strIP = "127.0.0.117";
        ownStore->AddPendingCamera(std::move(camera));
        ownStore->AddGroup();
    };
    ASSERT_TRUE(AddButton()->isEnabled());

    disk.SetFull(true);
    BoxSeen box;
    AnswerNextBox(IDOK, box);
    QTest::mouseClick(AddButton(), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return box.answered; }));
    EXPECT_TRUE(box.text.contains(CUtilManager::GetInstance().LoadLangString(50381))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QLatin1String("full"))) << box.text.toStdString();
    PumpUntil([&] { return !AddButton()->isEnabled(); });
    EXPECT_FALSE(AddButton()->isEnabled());
    QTest::mouseClick(AddButton(), Qt::LeftButton);
    EXPECT_EQ(wizards, 1);
    SaveShot(*pane, QStringLiteral("pane_database_disk_full"));

    disk.SetFull(false);
    QTest::mouseClick(RefreshButton(), Qt::LeftButton);
    EXPECT_TRUE(AddButton()->isEnabled());
    QTest::mouseClick(AddButton(), Qt::LeftButton);
    EXPECT_EQ(wizards, 2);
    ASSERT_TRUE(PumpUntil([&] { return pane->List()->count() == 2; }));
    EXPECT_EQ(pane->List()->item(1)->text(), "Yard 2");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    DropOwnPane();
    RawDb check(path);
    EXPECT_EQ(check.Scalar("SELECT GROUP_CONCAT(GROUP_NAME) FROM GROUP_INFO"), "Lab West,Yard 2");
}

// A file the program may only read: the box comes at the start, before any change is made, and
// the empty list says groups cannot be added instead of inviting one.
TEST_F(PaneDatabaseTest, ReadOnlyFileIsToldAtTheStartAndNoGroupIsInvited) {
    const auto path = MakeFile("groupdb_readonly.db", false);
    ReadOnlyFile readOnly(path);
    if (!readOnly.Ok())
        GTEST_SKIP() << "no way to make a file read-only for this user here";
    MakeOwnPane(path);
    const BoxSeen box = OkNextBox();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane));
    EXPECT_TRUE(box.text.contains(CUtilManager::GetInstance().LoadLangString(50381))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QString::fromStdString(path.string())));
    EXPECT_TRUE(box.text.contains(QLatin1String("readonly"))) << box.text.toStdString();
    PumpUntil([&] { return pane->List()->EmptyText() == CUtilManager::GetInstance().LoadLangString(50384); });
    EXPECT_EQ(pane->List()->count(), 0);
    EXPECT_EQ(pane->List()->EmptyText(), CUtilManager::GetInstance().LoadLangString(50384));
    EXPECT_FALSE(AddButton()->isEnabled());
    SaveShot(*pane, QStringLiteral("pane_database_read_only"));
    DropOwnPane();
}

TEST_F(PaneTest, PingResultsArriveByValueAndReachTheOpenGroupsScreens) {
    AddGroup("A", 1, {{"10.9.9.9", "Gate"}});
    AddGroup("B", 2, {{"10.9.9.8", ""}, {"10.9.9.9", ""}});
    MakePane();
    Connect(1);
    ASSERT_TRUE(Opened(1));
    std::vector<std::pair<int, int>> screenPings;
    pane->m_fnScreenPing = [&](int idx, int state) { screenPings.emplace_back(idx, state); };
    platform::ui::PostValue(pane->Handle(), WM_PING_RESULT, _ping_result_{"10.9.9.9", 1});
    PumpUntil([&] { return !screenPings.empty(); });
    EXPECT_EQ(pane->List()->GetItemDescription(0), "(O) Gate");
    EXPECT_EQ(pane->List()->GetItemDescription(1), "(X) 10.9.9.8@(O) 10.9.9.9");
    EXPECT_EQ(screenPings, (std::vector<std::pair<int, int>>{{1, 1}}));
}

// The recording's file dialog opens wide enough for its columns: a recording's size and its date
// show whole, and no column lies beyond the list's right edge.
TEST_F(PaneTest, PlayerFileDialogOpensWideEnoughForItsColumns) {
    const auto folder = dir / "recordings";
    std::filesystem::create_directories(folder);
    const auto file = folder / "127.0.0.1(Kiln)_RAW_20261218_104757.tsq";
    { std::ofstream(file, std::ios::binary).put('\0'); }
    std::filesystem::resize_file(file, 44 * 1024 * 1024 + 123456);
    manager.SetPlayerFolders(QString::fromStdString(folder.string()) + "/", QString(), QString());
    MakePane();
    pane->show();
    QTest::mouseClick(pane->findChild<QAbstractButton*>(QStringLiteral("5010")), Qt::LeftButton);
    QFileDialog* dlg = qvtest::VisibleFileDialog(std::chrono::seconds(20), qvtest::DeferredDeletes::Run);
    ASSERT_TRUE(dlg);
    auto* files = dlg->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        const QModelIndex row = files->model()->index(0, 0, files->rootIndex());
        return row.isValid() && !row.siblingAtColumn(1).data().toString().isEmpty() &&
               !row.siblingAtColumn(3).data().toString().isEmpty();
    }));
    QApplication::processEvents();
    qvtest::TextFitChecker fit;
    fit.CheckWindow(files);
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    EXPECT_LE(files->header()->length(), files->viewport()->width());
    dlg->grab().save(QStringLiteral("/tmp/textfit-playeropen.png"));
    dlg->reject();
    PumpUntil([] { return false; }, 50);
}

TEST_F(PaneTest, PlayerFileChosenBecomesTheLoadFolderAndOpensAPlayer) {
    MakePane();
    std::vector<QString> started;
    pane->m_fnPickFile = [&](const QString& start) {
        started.push_back(start);
        return QString::fromStdString((dir / "rec" / "a.tsq").string());
    };
    pane->OnOpenFile();
    const QString folder = QString::fromStdString((dir / "rec").string()) + "/";
    EXPECT_EQ(manager.GetTSQLoadPath(), folder);
    db.Flush();
    auto q = db.SelectQuery("SELECT TSQ_LOAD_PATH FROM TSQPLAYER_INFO");
    ASSERT_TRUE(q && q->HasRow());
    EXPECT_EQ(q->GetField("TSQ_LOAD_PATH"), folder.toStdString()); // bound, so any folder text is stored as is
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(manager.PlayerCount(), 1u);
    EXPECT_EQ(pane->PlayerFilePath(), QString::fromStdString((dir / "rec" / "a.tsq").string()));
}

} // namespace

namespace {

TEST_F(PaneTest, MissingOpenClContextsDisableThePaneWithoutWorkers) {
    AddGroup("A", 1, {{"127.0.0.2", ""}});
    store.InitLoadDB();
    CGroupListDlg::Services services;
    services.manager = &manager;
    services.store = &store;
    services.db = &db;
    services.connectDb = false;
    services.sdkType = 1;
    manager.m_bOpenCLReady = false;
    pane = new CGroupListDlg(nullptr, owner, services);
    pane->m_fnAsk = [this](QWidget*, const QString& text, const QString&, unsigned) {
        asked.push_back(text);
        return IDOK;
    };
    EXPECT_FALSE(pane->OnInitDialog());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], CUtilManager::GetInstance().LoadLangString(50002));
    EXPECT_EQ(pane->List()->count(), 1);
    EXPECT_FALSE(pane->List()->isEnabled());
    EXPECT_TRUE(pane->PingEndedEvent().isSet());
    EXPECT_FALSE(pane->PingSet().HasAddress("127.0.0.2"));
}

} // namespace

namespace {

// Modify through the launcher the program uses: edits made in place and then cancelled are thrown
// away by the pane's reload, so opening the group finds what is stored.
TEST_F(PaneTest, CancelledModifyWizardLeavesTheStoredGroupToOpen) {
    AddGroup("Yard", 0x8B0000, {{"127.0.0.2", "Gate"}, {"127.0.0.3", ""}});
    MakePane();
    CServiceDNSMan discovery("libqv-no-such-dns-sd.so");
    pane->m_fnGroupWizard = [this, &discovery](CGroupListDlg& owner, bool modify) {
        RunGroupWizard(store, discovery, modify, owner.GetSelectedGroupIndex(), &owner, &owner);
    };
    bool edited = false;
    QTimer::singleShot(0, pane, [this, &edited] {
        auto* sheet = pane->findChild<CGroupPropertySheet*>();
        ASSERT_NE(sheet, nullptr);
        auto* name = sheet->NamePage()->findChild<QLineEdit*>("5017");
        ASSERT_NE(name, nullptr);
        name->setText("Yard East");
        QTest::mouseClick(sheet->NamePage()->findChild<QAbstractButton*>("5010"), Qt::LeftButton);
        QTest::mouseClick(sheet->button(QWizard::NextButton), Qt::LeftButton);
        auto* chosen = sheet->CameraPage()->findChild<QListWidget*>("5022");
        ASSERT_NE(chosen, nullptr);
        chosen->setCurrentRow(1);
        QTest::mouseClick(sheet->CameraPage()->findChild<QAbstractButton*>("5013"), Qt::LeftButton);
        // The edits sit in the store's own record until the pane reloads it.
        edited = store.GetGroup(0)->strName == "Yard East" && store.GetGroup(0)->cameras.size() == 1;
        QTest::mouseClick(sheet->button(QWizard::CancelButton), Qt::LeftButton);
    });
    pane->List()->setCurrentRow(0);
    pane->OnGroupModify();
    EXPECT_TRUE(edited);

    ASSERT_TRUE(PumpUntil([&] { return store.GetGroup(0) && store.GetGroup(0)->strName == "Yard"; }));
    ASSERT_EQ(store.GetGroup(0)->cameras.size(), 2u);
    EXPECT_EQ(pane->List()->item(0)->text(), "Yard");
    Connect(0);
    ASSERT_TRUE(Opened(0));
    EXPECT_EQ(manager.LiveCount(), 2u);
}

} // namespace
