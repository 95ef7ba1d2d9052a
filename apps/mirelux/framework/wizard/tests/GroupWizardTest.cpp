// The group wizard offscreen on a real group database: name checks, camera choice, summary colours, Finish and Modify.
#include "framework/wizard/GroupPropertyPage1.h"
#include "framework/wizard/GroupPropertyPage2.h"
#include "framework/wizard/GroupPropertyPage3.h"
#include "framework/wizard/GroupPropertySheet.h"
#include "framework/wizard/NamedColors.h"

#include "fake_dnssd/FakeDnsSdServices.h"
#include "mireluxkit/DbTestSupport.h"
#include "framework/db/DBManager.h"
#include "framework/db/GroupManager.h"
#include "framework/discovery/ServiceDNSMan.h"
#include "platform/sys/ExeDir.h"
#include "qttestkit/PumpUntil.h"
#include "qttestkit/TextFit.h"
#include "qttestkit/TypeText.h"
#include "testkit/ExeDir.h"
#include "framework/util/UtilManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// Drives the real wizard sheet through simulated clicks and key presses and checks what its
// widgets show and what reaches the database. One QApplication serves the whole process; each
// WizardTest gets its own scratch directory, database, group store and discovery object, and feeds
// cameras in by hand. A test usually stores or discovers what it needs, opens the sheet, walks the
// pages and then reads the database file through a separate connection. Modify tests must make a
// stored group the pending one before they open the sheet. Widgets are found by their object
// names, which are numbers written as strings.
QApplication& App() {
    // QApplication keeps a reference to argc and the argv pointer for its whole life, so these
    // must be static and not locals of the call.
    static int argc = 1;
    static char name[] = "wizard_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        CUtilManager::GetInstance().LoadLanguageDLL(platform::ExecutableDir() / "Language_eng_x64.so");
        return a;
    }();
    return *app;
}

QString Text(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

// A missing widget is recorded as a failure together with its name, but the test is not stopped
// and the caller receives null.
template <class T>
T* Find(QWidget* root, const char* id) {
    T* w = root->findChild<T*>(QString::fromLatin1(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

std::unique_ptr<_camera_info_> Camera(int n) {
    auto c = std::make_unique<_camera_info_>();
    c->strIP = "127.0.0." + std::to_string(n);
    c->strMAC = "00:11:22:33:44:0" + std::to_string(n);
    c->strModel = "RV640";
    c->strName = "cam" + std::to_string(n);
    c->strFWVer = "1.2." + std::to_string(n);
    c->strFPGAVer = "0x2" + std::to_string(n);
    c->strSerial = "SN" + std::to_string(n);
    c->nPort = 15000 + n;
    return c;
}

class WizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application must exist before the next lines: on its first call it loads the
        // language library from the real executable directory, which is then redirected to the
        // scratch directory.
        App();
        ASSERT_TRUE(CUtilManager::GetInstance().HasLanguageDLL());
        // The database name below is relative, and the tests later open the same file as m_dir /
        // "groupdb.db", so the redirection has to come before ConnectDB().
        platform::SetExecutableDirForTesting(m_dir.Path());
        ASSERT_EQ(m_groups.ConnectDB("groupdb.db"), 1);
    }
    void TearDown() override {
        // The sheet and its pages refer to the group store, so the sheet goes first, before the
        // pending group is dropped.
        m_sheet.reset();
        m_groups.DestroyConnInfo();
        platform::SetExecutableDirForTesting({});
    }

    // Announces cameras `first` to `last`, both included, as if they had been resolved on the
    // network. It may be called before the sheet opens or while the camera page is shown; in the
    // second case the rows appear at once.
    void Discover(int first, int last) {
        for (int n = first; n <= last; ++n)
            m_dns.AddResolveCamera(*Camera(n));
    }
    // Stores a group the way the wizard does: make a pending group, fill it, add it. Camera n gets
    // the alias "alias<n>", so a test can tell a kept alias from the empty one of a newly chosen
    // camera.
    void StoreGroup(const std::string& name, std::int32_t color, const std::vector<int>& cameras) {
        _group_info_* g = m_groups.CreatePendingGroup();
        g->strName = name;
        g->nColor = color;
        for (int n : cameras) {
            auto c = Camera(n);
            c->strAlias = "alias" + std::to_string(n);
            m_groups.AddPendingCamera(std::move(c));
        }
        ASSERT_TRUE(m_groups.AddGroup());
    }
    // Mode 1 needs SetPendingGroup() beforehand. The handler installed here records each message
    // and its detail in m_messages and m_details; a real box would block the test in its own event
    // loop. show() brings up the first page, which makes the sheet refresh it.
    CGroupPropertySheet& Open(int mode) {
        m_sheet = std::make_unique<CGroupPropertySheet>(mode, m_groups, m_dns);
        m_sheet->SetMessageBox([this](unsigned id, QMessageBox::Icon icon, const QString& detail) {
            m_messages.emplace_back(id, icon);
            m_details.push_back(detail);
        });
        m_sheet->show();
        return *m_sheet;
    }
    QAbstractButton* Next() { return m_sheet->button(QWizard::NextButton); }
    QAbstractButton* Finish() { return m_sheet->button(QWizard::FinishButton); }

    void TypeAndCheck(const QString& name) {
        auto* edit = Find<QLineEdit>(m_sheet->NamePage(), "5017");
        edit->selectAll();
        // Typing an empty text would send no key and leave the selected old name in place, so an
        // empty name is entered by deleting the selection.
        if (name.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            qvtest::TypeText(edit, name);
        QTest::mouseClick(Find<QAbstractButton>(m_sheet->NamePage(), "5010"), Qt::LeftButton);
    }
    QString Status() { return Find<QLabel>(m_sheet->NamePage(), "5023")->text(); }
    QColor StatusColor() { return Find<QLabel>(m_sheet->NamePage(), "5023")->palette().color(QPalette::WindowText); }

    // Row 0 of the discovered list is the caption, so with cameras 2 to 7 discovered in order, row
    // 1 is camera 2 and row 4 is camera 5. Whether the camera is really added is left to the
    // caller to check.
    void ChooseDiscovered(int row) {
        auto* list = Find<QListWidget>(m_sheet->CameraPage(), "5021");
        list->setCurrentRow(row);
        QTest::mouseClick(Find<QAbstractButton>(m_sheet->CameraPage(), "5012"), Qt::LeftButton);
    }
    // A camera that cannot be chosen stays listed with its enabled flag cleared, so this flag is
    // how the tests recognise a greyed row.
    static bool Enabled(QListWidget* list, int row) { return list->item(row)->flags() & Qt::ItemIsEnabled; }

    // A new group of camera 2, its name typed by `typeName` after a selectAll and checked: the
    // summary's alias editor of the camera's row, open (null when it did not open).
    QLineEdit* OpenAliasEditor(const std::function<void(QLineEdit*)>& typeName) {
        Discover(2, 2);
        Open(0);
        auto* name = Find<QLineEdit>(m_sheet->NamePage(), "5017");
        name->selectAll();
        typeName(name);
        QTest::mouseClick(Find<QAbstractButton>(m_sheet->NamePage(), "5010"), Qt::LeftButton);
        EXPECT_EQ(Status(), Text(50015));
        QTest::mouseClick(Next(), Qt::LeftButton);
        ChooseDiscovered(1);
        QTest::mouseClick(Next(), Qt::LeftButton);
        auto* list = Find<QTableWidget>(m_sheet->SummaryPage(), "1000");
        list->edit(list->model()->index(0, CGroupPropertyPage3::kAliasColumn));
        // The editor exists as a child of the table just while a cell is being edited. A plain
        // findChild() is used so that a null reaches the caller, which asserts on it.
        return list->findChild<QLineEdit*>("1001");
    }
    // The same, the alias typed by `typeAlias` into that editor, then Finish. The stored group names
    // and aliases.
    std::vector<std::vector<std::string>> StoreTyped(const std::function<void(QLineEdit*)>& typeName,
                                                     const std::function<void(QLineEdit*)>& typeAlias) {
        auto* editor = OpenAliasEditor(typeName);
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return {};
        typeAlias(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        // Qt's delegates commit an edit ended by Enter through a queued call, so the alias reaches
        // the pending camera when events are processed, not during the key press.
        QApplication::processEvents();
        // A closed editor is deleted later, and processEvents() alone does not carry out such
        // deletions. Forcing them here makes sure that a later search for "1001" cannot find the
        // old editor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::mouseClick(Finish(), Qt::LeftButton);
        EXPECT_TRUE(m_messages.empty());
        EXPECT_FALSE(m_sheet->isVisible());
        // A separate connection reads the file after Finish, so the result shows what was really
        // written and not what the store holds in memory.
        RawDb raw(m_dir / "groupdb.db");
        return raw.Rows("SELECT G.GROUP_NAME, CG.CAMERA_ALIAS FROM GROUP_INFO G JOIN CAMERA_GROUP CG ON "
                        "CG.GROUP_ID = G.GROUP_ID");
    }

    // Members are destroyed from the last to the first, so the sheet goes before the services it
    // refers to, and the scratch directory goes last, after the database objects that use a file
    // in it.
    ScratchDir m_dir;
    CDBManager m_db;
    CGroupManager m_groups{m_db};
    // No library of this name exists, so nothing real is browsed and the cameras listed are those
    // that Discover() adds.
    CServiceDNSMan m_dns{"libdns_sd_not_here.so.1"};
    std::unique_ptr<CGroupPropertySheet> m_sheet;
    std::vector<std::pair<unsigned, QMessageBox::Icon>> m_messages;
    std::vector<QString> m_details;
};

TEST_F(WizardTest, NamePageRefusesAndAcceptsNames) {
    // Stored before the sheet opens, so that the name "Stored" is taken when the wizard checks it.
    StoreGroup("Stored", 0, {});
    Open(0);
    EXPECT_EQ(Status(), Text(50013));
    EXPECT_FALSE(Next()->isEnabled());
    // Opening in add mode already creates the pending group that the pages fill in.
    ASSERT_NE(m_groups.GetPendingGroup(), nullptr);

    // Each status stands for one kind of refusal: 50014 for an empty name, 50086 for a forbidden
    // character, 50016 for a name already stored, and 50426 for a name of spaces or invisible
    // marks that would show nothing. The last two rows cover direction controls and a wide space.
    const struct {
        const char* name;
        unsigned status;
    } refused[] = {{"", 50014},    {"a/b", 50086},          {"it's", 50086},
                   {"x:y", 50086}, {"star*", 50086},        {"Stored", 50016},
                   {"   ", 50426}, {"\u202E\u2066", 50426}, {" \u200F\u3000 ", 50426}};
    for (const auto& c : refused) {
        TypeAndCheck(QString::fromUtf8(c.name));
        EXPECT_EQ(Status(), Text(c.status)) << c.name;
        EXPECT_EQ(StatusColor(), kStatusRed) << c.name;
        EXPECT_FALSE(Next()->isEnabled()) << c.name;
        if (c.status == 50426)
            m_sheet->grab().save(QStringLiteral("/tmp/groupwizard1-shows-nothing.png"));
    }

    // Letter case makes another name.
    TypeAndCheck("stored");
    EXPECT_EQ(Status(), Text(50015));
    EXPECT_EQ(StatusColor(), kStatusBlue);
    EXPECT_TRUE(Next()->isEnabled());

    // Any edit after the check asks for it again.
    QTest::keyClicks(Find<QLineEdit>(m_sheet->NamePage(), "5017"), "2");
    EXPECT_EQ(Status(), Text(50019));
    EXPECT_EQ(StatusColor(), kStatusRed);
    EXPECT_FALSE(Next()->isEnabled());

    // Enter in the name edit runs the check; Next writes the name.
    QTest::keyClick(Find<QLineEdit>(m_sheet->NamePage(), "5017"), Qt::Key_Return);
    EXPECT_EQ(Status(), Text(50015));
    // The check alone judges the name; leaving the page with Next writes it to the pending group.
    // The typed "stored" and the added "2" arrive there as "stored2".
    QTest::mouseClick(Next(), Qt::LeftButton);
    EXPECT_EQ(m_sheet->currentId(), CGroupPropertySheet::kPageCameras);
    EXPECT_EQ(m_groups.GetPendingGroup()->strName, "stored2");
    EXPECT_EQ(Find<QLabel>(m_sheet->CameraPage(), "5023")->text(), "* stored2");
}

TEST_F(WizardTest, CameraPageChoosesAtMostFourDiscoveredCameras) {
    Discover(2, 7);
    Open(0);
    TypeAndCheck("G");
    QTest::mouseClick(Next(), Qt::LeftButton);
    auto* page = m_sheet->CameraPage();
    auto* found = Find<QListWidget>(page, "5021");
    auto* chosen = Find<QListWidget>(page, "5022");
    // Six cameras, 2 to 7, and the caption row.
    ASSERT_EQ(found->count(), 7);
    EXPECT_EQ(found->item(0)->data(CGroupPropertyPage2::kRowTextRole).toString(), "Camera\tModel");
    EXPECT_EQ(found->item(1)->data(CGroupPropertyPage2::kRowTextRole).toString(), "127.0.0.2\tRV640");
    EXPECT_TRUE(found->item(1)->text().contains("- Mac : 00:11:22:33:44:02"));
    EXPECT_FALSE(Next()->isEnabled());

    // The caption row adds nothing.
    ChooseDiscovered(0);
    EXPECT_EQ(chosen->count(), 0);

    // A typed address finds its camera by exact comparison and selects it; add takes it.
    auto* search = Find<QLineEdit>(page, "5017");
    // Cleared first, so that a search that finds nothing can be told from one that leaves an
    // earlier selection standing.
    found->setCurrentRow(-1);
    // This text is the beginning of each listed address, so a search by prefix would select a row
    // here.
    QTest::keyClicks(search, "127.0.0.");
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(found->currentRow(), -1);
    ASSERT_EQ(m_messages.size(), 1u); // found nothing, and says so
    EXPECT_EQ(m_messages[0].first, 50443u);
    EXPECT_TRUE(m_details[0].startsWith("127.0.0. is not the address")) << m_details[0].toStdString();
    m_messages.clear();
    m_details.clear();
    // Completes the text already in the box to 127.0.0.4. Camera 4 is in row 3 because of the
    // caption and the start at camera 2.
    QTest::keyClicks(search, "4");
    QTest::mouseClick(Find<QAbstractButton>(page, "5010"), Qt::LeftButton);
    EXPECT_EQ(found->currentRow(), 3);
    QTest::mouseClick(Find<QAbstractButton>(page, "5012"), Qt::LeftButton);
    ASSERT_EQ(chosen->count(), 1);
    EXPECT_EQ(chosen->item(0)->data(CGroupPropertyPage2::kRowTextRole).toString(), "127.0.0.4\tRV640");
    EXPECT_TRUE(chosen->item(0)->text().contains("- Alias : "));
    EXPECT_FALSE(Enabled(found, 3));
    EXPECT_TRUE(Next()->isEnabled());

    // A greyed row cannot be added twice.
    ChooseDiscovered(3);
    EXPECT_EQ(chosen->count(), 1);

    ChooseDiscovered(1);
    ChooseDiscovered(2);
    ChooseDiscovered(4);
    ASSERT_EQ(chosen->count(), 4);
    // The chosen list on the page and the pending cameras in the store must stay in step; both are
    // checked after each kind of change.
    ASSERT_EQ(m_groups.GetPendingCameraList()->size(), 4u);

    // A fifth camera is refused without a message.
    ChooseDiscovered(5);
    EXPECT_EQ(chosen->count(), 4);
    EXPECT_EQ(m_groups.GetPendingCameraList()->size(), 4u);
    // The refused camera 6 stays enabled, so it could still be chosen after another one has been
    // removed.
    EXPECT_TRUE(Enabled(found, 5));
    EXPECT_TRUE(m_messages.empty());

    // Removing makes the discovered row selectable again and selects it.
    chosen->setCurrentRow(0);
    QTest::mouseClick(Find<QAbstractButton>(page, "5013"), Qt::LeftButton);
    EXPECT_EQ(chosen->count(), 3);
    EXPECT_TRUE(Enabled(found, 3));
    EXPECT_EQ(found->currentRow(), 3);
    // The cameras were added in the order 4, 2, 3, 5. Taking out the first leaves camera 2 at the
    // front, which shows that the store removed the same camera as the page.
    EXPECT_EQ((*m_groups.GetPendingCameraList())[0]->strIP, "127.0.0.2");
    // The rows move up after each removal, so removing row 0 three times empties the list; with no
    // camera chosen, Next is disabled again.
    for (int i = 0; i < 3; ++i) {
        chosen->setCurrentRow(0);
        QTest::mouseClick(Find<QAbstractButton>(page, "5013"), Qt::LeftButton);
    }
    EXPECT_EQ(chosen->count(), 0);
    EXPECT_FALSE(Next()->isEnabled());

    // An empty search opens the message box.
    search->clear();
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].first, 50020u);
    EXPECT_EQ(m_messages[0].second, QMessageBox::NoIcon);
}

// A search for an address no camera answered at, typed as the user types it, with a port or without: the
// program's own box says that none answered there and on which port cameras are reached.
TEST_F(WizardTest, ASearchThatFindsNoCameraSaysSo) {
    Discover(2, 3);
    Open(0);
    TypeAndCheck("G");
    QTest::mouseClick(Next(), Qt::LeftButton);
    // An empty handler makes ShowMessage() open its real message box, whose joined text is what
    // this test is about.
    m_sheet->SetMessageBox(nullptr);
    auto* page = m_sheet->CameraPage();
    auto* search = Find<QLineEdit>(page, "5017");
    auto* found = Find<QListWidget>(page, "5021");
    QString shown;
    // The real box runs its own event loop inside the click below, so the test cannot go on until
    // the box is closed. This timer keeps firing in that loop, copies the text of a visible box
    // and accepts it.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QMessageBox* box : m_sheet->findChildren<QMessageBox*>())
            if (box->isVisible()) {
                shown = box->text();
                box->grab().save(QString::fromStdString(
                    (qvtest::ExeDir().parent_path() / "artifacts" / "group_wizard_search_no_camera.png").string()));
                box->accept();
            }
    });
    answer.start();
    // The first address was never discovered. The second carries a port, and since the typed text
    // is compared whole, it is quoted back in the message with its port.
    for (const char* typed : {"127.0.0.99", "127.0.0.132:15077"}) {
        SCOPED_TRACE(typed);
        shown.clear();
        search->clear();
        search->setFocus();
        QTest::keyClicks(search, typed);
        QTest::mouseClick(Find<QAbstractButton>(page, "5010"), Qt::LeftButton);
        ASSERT_TRUE(qvtest::PumpUntil([&] { return !shown.isEmpty(); }, std::chrono::seconds(10)));
        EXPECT_EQ(shown, QStringLiteral("No camera has answered at that address.\n%1 is not the address of a camera "
                                        "that discovery has found on the network. Cameras are reached on port 15001, "
                                        "and the search takes the address alone.")
                             .arg(QString::fromLatin1(typed)));
        EXPECT_EQ(found->currentRow(), -1);
    }
    // A discovered camera's address is found without a word.
    shown.clear();
    search->clear();
    QTest::keyClicks(search, "127.0.0.3");
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(found->currentRow(), 2);
    // The condition never holds, so this simply runs the event loop for 50 ms. The 10 ms timer
    // then has several chances to catch a box that should not have appeared.
    qvtest::PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(shown.isEmpty());
    answer.stop();
    m_sheet->grab().save(QString::fromStdString(
        (qvtest::ExeDir().parent_path() / "artifacts" / "group_wizard_search_found.png").string()));
}

TEST_F(WizardTest, RefreshShowsCamerasAsTheyArriveAndClosingStopsTheNotices) {
    Discover(2, 3);
    Open(0);
    TypeAndCheck("G");
    QTest::mouseClick(Next(), Qt::LeftButton);
    auto* page = m_sheet->CameraPage();
    auto* found = Find<QListWidget>(page, "5021");
    // Row 2 is camera 3. It is chosen before the refresh, so that its return can be checked later.
    ChooseDiscovered(2);

    QTest::mouseClick(Find<QAbstractButton>(page, "5011"), Qt::LeftButton);
    // A refresh empties the list down to its caption and also makes the discovery object forget
    // its cameras, so a camera has to announce itself again to be listed.
    EXPECT_EQ(found->count(), 1);
    EXPECT_TRUE(m_dns.GetCameras().empty());
    Discover(3, 4);
    ASSERT_EQ(found->count(), 3);
    EXPECT_FALSE(Enabled(found, 1)); // already chosen
    EXPECT_TRUE(Enabled(found, 2));

    // The sheet is cancelled but not destroyed, so its list can still be read. reject() leads to
    // done(), which withdraws the page from discovery, and camera 5 must therefore add no row.
    m_sheet->reject();
    Discover(5, 5);
    EXPECT_EQ(found->count(), 3);
    EXPECT_EQ(m_groups.GetPendingGroup(), nullptr); // cancel in add mode drops the pending group
}

TEST(NamedColors, TableAndDefaultsInOrder) {
    EXPECT_STREQ(GetNamedColor(0).name, "Black");
    EXPECT_STREQ(GetNamedColor(139).name, "SeaShell");
    for (int i = 0; i < kNamedColorCount; ++i)
        EXPECT_TRUE(GetNamedColor(i).color.isValid()) << GetNamedColor(i).name;
    // Fuchsia and Aqua are checked by position and by their 254 channels, since with the standard
    // values they would equal Magenta and Cyan.
    EXPECT_EQ(GetNamedColor(40).color, QColor(254, 0, 254));
    EXPECT_STREQ(GetNamedColor(40).name, "Fuchsia");
    EXPECT_STREQ(GetNamedColor(123).name, "Aqua");
    EXPECT_EQ(GetNamedColor(123).color, QColor(0, 254, 254));
    EXPECT_EQ(GetNamedColor(29).color, QColor(0, 0, 139));

    // The counters 0 to 4 give the indexes 29, 58, 87, 116 and 145 % 140 = 5.
    const char* expected[] = {"DarkBlue", "MediumPurple", "Orchid", "DarkOrange", "Brown"};
    for (int seq = 0; seq < 5; ++seq)
        EXPECT_STREQ(GetNamedColor(DefaultColorIndex(seq)).name, expected[seq]) << seq;
    // Counter plus one times 29 leaves a remainder of -131 here, so the index must be lifted back
    // into the table, to 9.
    const int idx = DefaultColorIndex(-1000000000);
    EXPECT_TRUE(idx >= 0 && idx < kNamedColorCount);
    // 188, 123 and 62 are 0xBC, 0x7B and 0x3E: blue is the highest of the three bytes and red the
    // lowest.
    EXPECT_EQ(ToColorRef(QColor(62, 123, 188)), 0xBC7B3E);
    EXPECT_EQ(FromColorRef(0xBC7B3E), QColor(62, 123, 188));
}

TEST_F(WizardTest, SummaryDefaultColourFollowsTheGroupCounter) {
    RawDb raw(m_dir / "groupdb.db");
    const char* expected[] = {"DarkBlue", "MediumPurple", "Orchid"};
    for (int seq = 0; seq < 3; ++seq) {
        // The counter is set directly in the database file before the sheet opens. Each round ends
        // in a cancel, so no group is stored and the next round starts from the value written
        // here.
        ASSERT_EQ(raw.Exec("UPDATE SEQUENCE_INFO SET GROUP_SEQ = " + std::to_string(seq)), SQLITE_OK);
        Discover(2, 2);
        Open(0);
        TypeAndCheck(QString("G%1").arg(seq));
        QTest::mouseClick(Next(), Qt::LeftButton);
        ChooseDiscovered(1);
        QTest::mouseClick(Next(), Qt::LeftButton);
        ASSERT_EQ(m_sheet->currentId(), CGroupPropertySheet::kPageSummary);
        EXPECT_EQ(m_sheet->SummaryPage()->GetColor(), GetNamedColor(DefaultColorIndex(seq)).color);
        EXPECT_STREQ(GetNamedColor(DefaultColorIndex(seq)).name, expected[seq]);
        // In add mode a space follows the dash before the name; in modify mode there is none, and
        // the tests of that mode expect the text without it.
        EXPECT_EQ(Find<QLabel>(m_sheet->SummaryPage(), "5023")->text(), QString("%1\n- G%2").arg(Text(50195)).arg(seq));
        m_sheet->reject();
    }
}

// The summary shows four cameras without scrolling, and every title and cell whole.
TEST_F(WizardTest, SummaryShowsFourCamerasWhole) {
    Discover(2, 5);
    Open(0);
    TypeAndCheck("G");
    QTest::mouseClick(Next(), Qt::LeftButton);
    for (int row = 1; row <= 4; ++row)
        ChooseDiscovered(row);
    QTest::mouseClick(Next(), Qt::LeftButton);
    ASSERT_EQ(m_sheet->currentId(), CGroupPropertySheet::kPageSummary);
    // Pending layout and resize events have to run before positions and text widths are measured.
    QCoreApplication::processEvents();
    auto* list = Find<QTableWidget>(m_sheet->SummaryPage(), "1000");
    ASSERT_EQ(list->rowCount(), 4);
    // The lower edge of the fourth row must lie within the viewport, so no row is reached by
    // scrolling alone.
    EXPECT_LE(list->rowViewportPosition(3) + list->rowHeight(3), list->viewport()->height());
    qvtest::TextFitChecker fit;
    fit.CheckWindow(m_sheet.get());
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    m_sheet->grab().save(QStringLiteral("/tmp/textfit-groupwizard3.png"));
    m_sheet->reject();
}

// The name page with its longest status (a refused character) and the camera page with found and
// chosen cameras show their texts whole.
TEST_F(WizardTest, NameAndCameraPagesShowTheirTextsWhole) {
    Discover(2, 7);
    Open(0);
    for (const auto& [typed, status] : {std::pair{"x:y", 50086u}, std::pair{"   ", 50426u}}) {
        TypeAndCheck(QString::fromUtf8(typed));
        ASSERT_EQ(Status(), Text(status));
        QCoreApplication::processEvents();
        qvtest::TextFitChecker fit;
        fit.CheckWindow(m_sheet.get());
        EXPECT_TRUE(fit.Faults().empty()) << "name page\n" << fit.Report();
        m_sheet->grab().save(QStringLiteral("/tmp/textfit-groupwizard1-%1.png").arg(status));
    }
    // A name as long as users give them: the camera page's heading gives way to the lists and the
    // search box, and shows the whole name as its tooltip.
    const QString name = QStringLiteral("Production hall north - line 3 ovens");
    // Confirms that the name is long enough to be cut in the heading while staying below the 64
    // characters the name field takes, so that a cut seen later comes from the heading and not
    // from the field.
    ASSERT_EQ(name.size(), 36);
    TypeAndCheck(name);
    QTest::mouseClick(Next(), Qt::LeftButton);
    ASSERT_EQ(m_sheet->currentId(), CGroupPropertySheet::kPageCameras);
    ChooseDiscovered(1);
    ChooseDiscovered(2);
    // The address fills the search box so that its text is measured too; the search itself is not
    // started.
    QTest::keyClicks(Find<QLineEdit>(m_sheet->CameraPage(), "5017"), QStringLiteral("127.0.0.7"));
    QCoreApplication::processEvents();
    qvtest::TextFitChecker fit;
    fit.CheckWindow(m_sheet.get());
    EXPECT_TRUE(fit.Faults().empty()) << "camera page\n" << fit.Report();
    auto* heading = Find<QLabel>(m_sheet->CameraPage(), "5023");
    EXPECT_TRUE(heading->text().startsWith(QStringLiteral("* Pro"))) << heading->text().toStdString();
    // U+2026 is the ellipsis put in place of the middle of the name, so the beginning and the end
    // both stay readable.
    EXPECT_TRUE(heading->text().contains(QChar(0x2026))) << heading->text().toStdString();
    EXPECT_TRUE(heading->text().endsWith(QStringLiteral("ovens"))) << heading->text().toStdString();
    EXPECT_EQ(heading->toolTip(), "* " + name);
    // Both lists keep half the page each.
    auto* found = Find<QListWidget>(m_sheet->CameraPage(), "5021");
    auto* chosen = Find<QListWidget>(m_sheet->CameraPage(), "5022");
    EXPECT_EQ(found->width(), chosen->width());
    m_sheet->grab().save(QStringLiteral("/tmp/textfit-groupwizard2.png"));
    m_sheet->reject();
}

TEST_F(WizardTest, FinishChecksAliasesAndStoresTheGroup) {
    Discover(2, 3);
    Open(0);
    TypeAndCheck("Hall");
    QTest::mouseClick(Next(), Qt::LeftButton);
    ChooseDiscovered(1);
    ChooseDiscovered(2);
    QTest::mouseClick(Next(), Qt::LeftButton);
    auto* page = m_sheet->SummaryPage();
    auto* list = Find<QTableWidget>(page, "1000");
    ASSERT_EQ(list->rowCount(), 2);
    ASSERT_EQ(list->columnCount(), 9);
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), Text(50186));
    // The expected cells of camera 2, from its number in the list to its port. The alias cell is
    // empty in this table because the loop expects the placeholder text 50206 there.
    const char* row0[] = {"1", "", "127.0.0.2", "00:11:22:33:44:02", "RV640", "1.2.2", "0x22", "SN2", "15002"};
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ(list->item(0, c)->text(), c == 1 ? Text(50206) : QString(row0[c])) << c;
    EXPECT_EQ(list->item(1, 0)->text(), "2");

    // The editor opens empty, not with the placeholder; Enter stores the alias.
    auto edit = [&](int row, const QString& text, Qt::Key key) {
        // Opens the alias cell, checks that the editor starts with the stored alias, replaces the
        // text and ends with `key`. A failed ASSERT leaves this lambda but not the test.
        list->edit(list->model()->index(row, CGroupPropertyPage3::kAliasColumn));
        auto* editor = list->findChild<QLineEdit*>("1001");
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), QString::fromStdString((*m_groups.GetPendingCameraList())[row]->strAlias));
        editor->setText(text);
        QTest::keyClick(editor, key);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // The editor takes a colon without complaint and the pending camera holds it; aliases are
    // judged when Finish is pressed.
    edit(0, "Gate:1", Qt::Key_Return);
    EXPECT_EQ((*m_groups.GetPendingCameraList())[0]->strAlias, "Gate:1");
    // Escape discards the typed text, so the pending alias stays empty and the cell shows the
    // placeholder again.
    edit(1, "ignored", Qt::Key_Escape);
    EXPECT_EQ((*m_groups.GetPendingCameraList())[1]->strAlias, "");
    EXPECT_EQ(list->item(1, 1)->text(), Text(50206));

    // A colon blocks Finish and nothing is stored.
    QTest::mouseClick(Finish(), Qt::LeftButton);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].first, 50083u);
    EXPECT_EQ(m_messages[0].second, QMessageBox::Warning);
    EXPECT_EQ(m_details[0], QStringLiteral("127.0.0.2, alias Gate:1: \":\" cannot be used."));
    EXPECT_TRUE(m_sheet->isVisible());
    RawDb raw(m_dir / "groupdb.db");
    EXPECT_EQ(raw.Scalar("SELECT COUNT(*) FROM GROUP_INFO"), "0");

    edit(0, "Gate-1", Qt::Key_Return);
    // Called directly in place of a choice in the colour button.
    page->OnColorChanged(GetNamedColor(61).color); // Red
    QTest::mouseClick(Finish(), Qt::LeftButton);
    EXPECT_FALSE(m_sheet->isVisible());
    // Red is (255, 0, 0), and red is kept in the lowest byte, so the stored number is 0x0000FF, or
    // 255.
    EXPECT_EQ(raw.Rows("SELECT GROUP_ID, GROUP_NAME, GROUP_COLOR FROM GROUP_INFO"),
              (std::vector<std::vector<std::string>>{{"GR0000000001", "Hall", std::to_string(0x0000FF)}}));
    EXPECT_EQ(
        raw.Rows(
            "SELECT CI.CAMERA_IP, CI.CAMERA_MAC, CI.CAMERA_PORT, CG.CAMERA_ALIAS FROM CAMERA_GROUP CG JOIN "
            "CAMERA_INFO CI ON CI.CAMERA_ID = CG.CAMERA_ID WHERE CG.GROUP_ID = 'GR0000000001' ORDER BY CI.CAMERA_IP"),
        (std::vector<std::vector<std::string>>{{"127.0.0.2", "00:11:22:33:44:02", "15002", "Gate-1"},
                                               {"127.0.0.3", "00:11:22:33:44:03", "15003", ""}}));
    // A stored group is no longer pending.
    EXPECT_EQ(m_groups.GetPendingGroup(), nullptr);
}

// Stands in for the group pane: it records the codes in the order in which they arrive.
class CancelWatch : public IObserver {
public:
    void Update(CSubject*, int code, WPARAM, LPARAM) override { codes.push_back(code); }
    std::vector<int> codes;
};

TEST_F(WizardTest, ModifyChangesTheStoredGroupAndCancelLeavesItAlone) {
    StoreGroup("Yard", 0x8B0000, {2, 3});
    Discover(2, 2); // camera 3 is not on the network now
    Discover(4, 4);
    // Reloads the groups from the database, so that GetGroup(0) is the stored group and not
    // something left over from storing it.
    m_groups.InitLoadDB();
    ASSERT_EQ(m_groups.GetGroupCount(), 1);

    // Cancel first: the group pane is told, the store keeps its rows.
    m_groups.SetPendingGroup(m_groups.GetGroup(0));
    Open(1);
    CancelWatch watch;
    // The watcher is attached to two of the three pages. Each page tells its own observers of the
    // cancel, so the code must arrive exactly twice.
    m_sheet->NamePage()->Attach(&watch, "CGroupListDlg");
    m_sheet->SummaryPage()->Attach(&watch, "CGroupListDlg");
    m_sheet->reject();
    EXPECT_EQ(watch.codes, (std::vector<int>{kWizardCancelledCode, kWizardCancelledCode}));
    // The sheet is destroyed while the watcher still exists, so its pages never hold an observer
    // that has gone.
    m_sheet.reset();

    m_groups.SetPendingGroup(m_groups.GetGroup(0));
    Open(1);
    EXPECT_EQ(Find<QLineEdit>(m_sheet->NamePage(), "5017")->text(), "Yard");
    // A stored name counts as checked from the start, so a modify sheet can go on to the cameras
    // without a new check.
    EXPECT_EQ(Status(), Text(50015));
    EXPECT_TRUE(Next()->isEnabled());
    TypeAndCheck("Yard");
    EXPECT_EQ(Status(), Text(50015)); // its own name passes
    TypeAndCheck("Yard East");
    QTest::mouseClick(Next(), Qt::LeftButton);

    auto* page = m_sheet->CameraPage();
    auto* found = Find<QListWidget>(page, "5021");
    auto* chosen = Find<QListWidget>(page, "5022");
    ASSERT_EQ(chosen->count(), 2);
    EXPECT_TRUE(chosen->item(0)->text().contains("- Alias : alias2"));
    // Chosen cameras are rows of their own without a caption: row 0 is camera 2 and row 1 is
    // camera 3, which has not been discovered and is greyed. The next steps show that a greyed
    // camera can still be removed.
    EXPECT_TRUE(Enabled(chosen, 0));
    EXPECT_FALSE(Enabled(chosen, 1)); // not discovered
    // In the discovered list, row 1 is camera 2, greyed because it is already chosen, and row 2 is
    // camera 4, which is free.
    EXPECT_FALSE(Enabled(found, 1));
    EXPECT_TRUE(Enabled(found, 2));
    chosen->setCurrentRow(1);
    QTest::mouseClick(Find<QAbstractButton>(page, "5013"), Qt::LeftButton);
    ChooseDiscovered(2);
    QTest::mouseClick(Next(), Qt::LeftButton);

    EXPECT_EQ(Find<QLabel>(m_sheet->SummaryPage(), "5023")->text(), QString("%1\n-Yard East").arg(Text(50195)));
    // The colour comes from the stored group, not from the group counter as it does for a new
    // group.
    EXPECT_EQ(m_sheet->SummaryPage()->GetColor(), FromColorRef(0x8B0000));
    QTest::mouseClick(Finish(), Qt::LeftButton);

    RawDb raw(m_dir / "groupdb.db");
    EXPECT_EQ(raw.Rows("SELECT GROUP_NAME, GROUP_COLOR FROM GROUP_INFO"),
              (std::vector<std::vector<std::string>>{{"Yard East", std::to_string(0x8B0000)}}));
    // Camera 2 keeps its alias through the change, camera 3 is gone from the group, and camera 4
    // joins with an empty alias.
    EXPECT_EQ(raw.Rows("SELECT CI.CAMERA_IP, CG.CAMERA_ALIAS FROM CAMERA_GROUP CG JOIN CAMERA_INFO CI ON "
                       "CI.CAMERA_ID = CG.CAMERA_ID ORDER BY CI.CAMERA_IP"),
              (std::vector<std::vector<std::string>>{{"127.0.0.2", "alias2"}, {"127.0.0.4", ""}}));
}

// Names are bounded where they are typed: the name field and the alias editor take no more than
// their limits by keystrokes, while a longer name an earlier version stored is shown whole and
// stored back unchanged.
TEST_F(WizardTest, FieldsBoundWhatIsTypedAndKeepLongerStoredNames) {
    const QString letters(100, QLatin1Char('n'));
    Discover(2, 2);
    Open(0);
    // A hundred letters are typed, of which the field takes 64; the check then judges the
    // shortened name.
    TypeAndCheck(letters);
    auto* name = Find<QLineEdit>(m_sheet->NamePage(), "5017");
    EXPECT_EQ(name->text(), letters.left(64));
    QTest::mouseClick(Next(), Qt::LeftButton);
    ChooseDiscovered(1);
    QTest::mouseClick(Next(), Qt::LeftButton);
    auto* list = Find<QTableWidget>(m_sheet->SummaryPage(), "1000");
    const auto typeAlias = [&](const QString& text) {
        list->edit(list->model()->index(0, CGroupPropertyPage3::kAliasColumn));
        auto* editor = list->findChild<QLineEdit*>("1001");
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return QString();
        QString shown = editor->text();
        editor->selectAll();
        // The text goes in as key presses because the limit applies to typing. Of the hundred
        // letters sent, 60 reach the pending camera.
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return shown;
    };
    typeAlias(QString(100, QLatin1Char('a')));
    EXPECT_EQ((*m_groups.GetPendingCameraList())[0]->strAlias, std::string(60, 'a'));
    m_sheet->SummaryPage()->OnColorChanged(GetNamedColor(61).color);
    QTest::mouseClick(Finish(), Qt::LeftButton);
    EXPECT_FALSE(m_sheet->isVisible());
    m_sheet.reset();

    // An earlier version stored longer texts.
    const std::string oldName(100, 'N'), oldAlias(250, 'A');
    // The longer texts are written past the wizard, straight into the file: 100 letters against a
    // limit of 64 for the name, and 250 against 60 for the alias.
    RawDb raw(m_dir / "groupdb.db");
    ASSERT_EQ(raw.Exec("UPDATE GROUP_INFO SET GROUP_NAME = '" + oldName + "'"), 0);
    ASSERT_EQ(raw.Exec("UPDATE CAMERA_GROUP SET CAMERA_ALIAS = '" + oldAlias + "'"), 0);
    // The store must read the file again, or it would go on with the texts it loaded or saved
    // before the direct update.
    m_groups.InitLoadDB();
    m_groups.SetPendingGroup(m_groups.GetGroup(0));
    Open(1);
    EXPECT_EQ(Find<QLineEdit>(m_sheet->NamePage(), "5017")->text().toStdString(), oldName);
    // Both pages are left without an edit, so the long name passes through them as it was loaded.
    QTest::mouseClick(Next(), Qt::LeftButton);
    QTest::mouseClick(Next(), Qt::LeftButton);
    list = Find<QTableWidget>(m_sheet->SummaryPage(), "1000");
    // Opened and left with Enter, untouched: shown whole, kept whole.
    list->edit(list->model()->index(0, CGroupPropertyPage3::kAliasColumn));
    auto* editor = list->findChild<QLineEdit*>("1001");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text().toStdString(), oldAlias);
    // Enter commits the text the editor holds. If opening the editor had cut the alias to 60
    // characters, this would write the short form back.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    QTest::mouseClick(Finish(), Qt::LeftButton);
    EXPECT_EQ(raw.Rows("SELECT G.GROUP_NAME, CG.CAMERA_ALIAS FROM GROUP_INFO G JOIN CAMERA_GROUP CG ON "
                       "CG.GROUP_ID = G.GROUP_ID"),
              (std::vector<std::vector<std::string>>{{oldName, oldAlias}}));
}

// The box that blocks Finish names the camera whose alias holds a character that cannot be used,
// and the character.
TEST_F(WizardTest, TheFinishRefusalBoxNamesTheCameraAndTheCharacter) {
    auto* editor = OpenAliasEditor([](QLineEdit* name) { QTest::keyClicks(name, "Hall"); });
    ASSERT_NE(editor, nullptr);
    m_sheet->SetMessageBox({}); // the real box
    QTest::keyClicks(editor, "Gate*3");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    QString text;
    using namespace std::chrono_literals;
    // Set up before Finish is pressed, because that click does not return while the box is open.
    // The callback runs inside the box's event loop, waits until the box is visible, copies its
    // text and closes it.
    QTimer::singleShot(0, [&] {
        qvtest::PumpUntil(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                        text = box->text();
                        box->grab().save(QStringLiteral("/tmp/groupwizard-finish-refused.png"));
                        box->accept();
                        return true;
                    }
                return false;
            },
            10s);
    });
    QTest::mouseClick(Finish(), Qt::LeftButton);
    // The language text comes first and the detail on a line of its own, as ShowMessage() joins
    // them.
    EXPECT_EQ(text, Text(50083) + QStringLiteral("\n127.0.0.2, alias Gate*3: \"*\" cannot be used."));
    EXPECT_TRUE(m_sheet->isVisible());
    m_sheet->reject();
}

// An alias of spaces or invisible marks alone would show nothing where the camera's address shows
// for no alias: Finish refuses it with the name page's words and stores nothing.
TEST_F(WizardTest, AnAliasThatShowsNothingBlocksFinish) {
    // Five spaces, one direction override, and three marks in a row: in each case the text is not
    // empty and still shows nothing.
    for (const char* alias : {"     ", "\u202E", "\u2069\u202E\u200F"}) {
        SCOPED_TRACE(alias);
        auto* editor = OpenAliasEditor([](QLineEdit* name) { QTest::keyClicks(name, "Hall"); });
        ASSERT_NE(editor, nullptr);
        qvtest::TypeText(editor, QString::fromUtf8(alias));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::mouseClick(Finish(), Qt::LeftButton);
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0].first, 50426u);
        // The detail names the camera but quotes no alias, since there would be nothing to see
        // between the words.
        EXPECT_EQ(m_details[0], QStringLiteral("127.0.0.2, alias"));
        EXPECT_TRUE(m_sheet->isVisible());
        EXPECT_EQ(RawDb(m_dir / "groupdb.db").Scalar("SELECT COUNT(*) FROM GROUP_INFO"), "0");
        // Each turn starts a new sheet, and the recorded messages are cleared, because the
        // assertion above expects exactly one message per turn.
        m_sheet->reject();
        m_sheet.reset();
        m_messages.clear();
        m_details.clear();
    }
}

// An emoji as the last character that fits the group name or an alias is kept whole: stored as its
// four bytes, not as '?', and Finish takes it; one more character is not taken.
TEST_F(WizardTest, AnEmojiAsTheLastCharacterThatFitsIsStoredWhole) {
    const QString fire = QString::fromUtf8("\xF0\x9F\x94\xA5");
    const std::string fireBytes = "\xF0\x9F\x94\xA5";
    const auto typeEmojiAndOneMore = [&](QLineEdit* edit) {
        // The emoji is two UTF-16 units and is sent as the text of a single key event; keyClicks()
        // would split it into two halves. The first one fills the last free place, and the second
        // one and the "z" must then be refused.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, fire, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, fire, Qt::NoModifier);
        QTest::keyClicks(edit, "z");
    };
    EXPECT_EQ(
        StoreTyped(
            [&](QLineEdit* name) {
                // 63 letters and the emoji make 64 characters, although they take 65 UTF-16 units,
                // so the limit cannot be a plain count of units. The alias is built the same way
                // with 59 letters for its limit of 60.
                QTest::keyClicks(name, QString(63, QLatin1Char('g')));
                typeEmojiAndOneMore(name);
            },
            [&](QLineEdit* alias) {
                QTest::keyClicks(alias, QString(59, QLatin1Char('a')));
                typeEmojiAndOneMore(alias);
            }),
        (std::vector<std::vector<std::string>>{{std::string(63, 'g') + fireBytes, std::string(59, 'a') + fireBytes}}));
}

// A flag (two regional indicators, each its own key press) as the last character of the group name
// and a letter with its combining accent as the last of an alias are stored whole; the key after
// each is not taken.
TEST_F(WizardTest, AFlagOrAnAccentedLetterAsTheLastCharacterThatFitsIsStoredWhole) {
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    EXPECT_EQ(StoreTyped(
                  [&](QLineEdit* name) {
                      QTest::keyClicks(name, QString(63, QLatin1Char('g')));
                      // Each regional indicator is a surrogate pair, so the flag is four UTF-16
                      // units and is sent as two halves of two units. The second half has to be
                      // accepted although the first has already filled the 64th place, because the
                      // two form one character.
                      QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, flag.left(2), Qt::NoModifier);
                      QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, flag.mid(2), Qt::NoModifier);
                      QTest::keyClicks(name, "z");
                  },
                  [](QLineEdit* alias) {
                      // The 59 letters and the "e" reach the limit of 60. The combining accent
                      // that follows joins the "e" and is still taken, while the "z" would be a
                      // new character and is not.
                      QTest::keyClicks(alias, QString(59, QLatin1Char('a')) + QStringLiteral("e"));
                      QTest::sendKeyEvent(QTest::Click, alias, Qt::Key_unknown, QString(QChar(0x0301)), Qt::NoModifier);
                      QTest::keyClicks(alias, "z");
                  }),
              (std::vector<std::vector<std::string>>{
                  {std::string(63, 'g') + flag.toStdString(), std::string(59, 'a') + "e\u0301"}}));
}

// Names typed with direction controls they leave open are stored closed, as the pane and the
// summary show them: the bytes in the database file.
TEST_F(WizardTest, NamesWithOpenDirectionControlsAreStoredBalanced) {
    struct Case {
        const char* name;
        const char* alias;
        const char* storedName;
        const char* storedAlias;
    };
    // An override, U+202E, is closed by U+202C, and an isolate, U+2066 or U+2067, by U+2069. Two
    // open isolates get two closing marks. In the last alias the U+2069 closes nothing, so it is
    // dropped, and the override after it is closed.
    const Case cases[] = {
        {"\u202E RLO group", "open \u2066 LRI", "\u202E RLO group\u202C", "open \u2066 LRI\u2069"},
        {"\u2067 \u2067 Double", "r\u2069\u202E", "\u2067 \u2067 Double\u2069\u2069", "r\u202E\u202C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedName);
        const auto rows = StoreTyped([&](QLineEdit* name) { qvtest::TypeText(name, QString::fromUtf8(c.name)); },
                                     [&](QLineEdit* alias) { qvtest::TypeText(alias, QString::fromUtf8(c.alias)); });
        ASSERT_FALSE(rows.empty());
        // Groups from earlier turns stay in the same database, so the last row is taken as the one
        // just stored.
        EXPECT_EQ(rows.back(), (std::vector<std::string>{c.storedName, c.storedAlias}));
        m_sheet.reset();
    }
    // The balanced name is the stored one: typed again as it was, it is taken as that group's.
    Open(0);
    // The name is typed in its open form and still refused as already stored, so it must be
    // balanced before it is compared with the stored names.
    TypeAndCheck(QString::fromUtf8("\u202E RLO group"));
    EXPECT_EQ(Status(), Text(50016));
}

TEST_F(WizardTest, RefreshBrowsesThroughTheDnsSdLibrary) {
    const auto services = m_dir / "services.txt";
    {
        std::ofstream out(services);
        out << fakedns::Add("cam-a", {"ip=127.0.0.2", "model=RV640", "mac=aa"}) << "\n";
        out << fakedns::Add("cam-b", {"ip=127.0.0.3", "model=WZ320", "mac=bb"}) << "\n";
    }
    setenv("FAKE_DNSSD_SERVICES", services.c_str(), 1);
    CServiceDNSMan dns(std::string(QV_FAKE_DNSSD_DIR) + "/libdns_sd.so.1");
    ASSERT_TRUE(dns.IsLibraryLoaded());
    // The sheet is built here and not with Open(), which would tie it to m_dns instead of the
    // local discovery object.
    m_sheet = std::make_unique<CGroupPropertySheet>(0, m_groups, dns);
    m_sheet->show();
    TypeAndCheck("Net");
    QTest::mouseClick(Next(), Qt::LeftButton);
    auto* found = Find<QListWidget>(m_sheet->CameraPage(), "5021");
    // Opening the page starts no search with this library; the list holds its caption until the
    // refresh button is pressed.
    EXPECT_EQ(found->count(), 1);

    QTest::mouseClick(Find<QAbstractButton>(m_sheet->CameraPage(), "5011"), Qt::LeftButton);
    QElapsedTimer timer;
    timer.start();
    // Cameras arrive through the event loop, so it has to run while the test waits. Two cameras
    // and the caption make three rows, and ten seconds is the limit.
    while (found->count() < 3 && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(found->count(), 3);
    EXPECT_EQ(found->item(2)->data(CGroupPropertyPage2::kRowTextRole).toString(), "127.0.0.3\tWZ320");
    EXPECT_TRUE(m_sheet->CameraPage()->DiscoveryNotice()->isHidden());
    m_sheet->reject();
    // The sheet refers to the local `dns`, so it must be destroyed before the end of the test does
    // away with that object; TearDown() would come too late.
    m_sheet.reset();
    unsetenv("FAKE_DNSSD_SERVICES");
}

// Discovery that cannot find cameras says why where the list is, at the page's start and after a
// refresh: no library, a service that refuses the search, a service that ends it on the way.
TEST_F(WizardTest, DiscoveryThatCannotRunSaysWhyWhereTheListIs) {
    struct Case {
        const char* what;
        std::string library;     // empty: the fake library
        const char* browseError; // FAKE_DNSSD_BROWSE_ERROR, or null
        bool endsOnTheWay;       // the services file ends the browse after one camera
        QString reason;
    };
    const std::string fake = std::string(QV_FAKE_DNSSD_DIR) + "/libdns_sd.so.1";
    // Each reason is the language text with its placeholder filled in: the library's name in the
    // first case, the error code in the other two.
    const Case cases[] = {
        {"no library", "libdns_sd_not_here.so.1", nullptr, false,
         Text(50422).arg(QStringLiteral("libdns_sd_not_here.so.1"))},
        {"service refuses", fake, "-65537", false, Text(50423).arg(-65537)},
        {"service ends the search", fake, nullptr, true, Text(50425).arg(-65537)},
    };
    const auto services = m_dir / "services.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(services);
            out << fakedns::Add("cam-a", {"ip=127.0.0.2", "model=RV640", "mac=aa"}) << "\n";
            // In the last case the browse ends with an error after one camera has been announced,
            // so a partly filled list and the notice are shown together.
            if (c.endsOnTheWay)
                out << fakedns::End(-65537) << "\n";
        }
        setenv("FAKE_DNSSD_SERVICES", services.c_str(), 1);
        if (c.browseError)
            setenv("FAKE_DNSSD_BROWSE_ERROR", c.browseError, 1);
        {
            // The discovery object lives for one case, and the sheet that refers to it is reset
            // before this block ends.
            CServiceDNSMan dns(c.library);
            m_sheet = std::make_unique<CGroupPropertySheet>(0, m_groups, dns);
            m_sheet->resize(900, 600);
            m_sheet->show();
            TypeAndCheck("Net");
            QTest::mouseClick(Next(), Qt::LeftButton);
            CGroupPropertyPage2* page = m_sheet->CameraPage();
            auto* found = Find<QListWidget>(page, "5021");
            QLabel* notice = page->DiscoveryNotice();
            ASSERT_NE(notice, nullptr);
            // Missing library: told before any search.
            EXPECT_EQ(notice->isVisible(), c.library != fake);

            QTest::mouseClick(Find<QAbstractButton>(page, "5011"), Qt::LeftButton);
            ASSERT_TRUE(qvtest::PumpUntil([&] { return notice->isVisible(); }, std::chrono::seconds(10)));
            EXPECT_EQ(notice->text(), c.reason);
            // In the list, below its rows, and wholly inside it.
            EXPECT_EQ(notice->parentWidget(), found->viewport());
            // The notice must start below the last row, so that it covers neither the caption nor
            // a camera found before the search ended.
            EXPECT_GT(notice->y(), found->visualItemRect(found->item(found->count() - 1)).bottom());
            EXPECT_TRUE(found->viewport()->rect().contains(notice->geometry())) << notice->geometry().height();
            // The camera announced before the end stays listed.
            EXPECT_EQ(found->count(), c.endsOnTheWay ? 2 : 1);
            m_sheet->grab().save(QStringLiteral("/tmp/wizard_discovery_%1.png").arg(QString::fromLatin1(c.what)));
            m_sheet->reject();
            m_sheet.reset();
        }
        // The variables belong to the whole process, so they are removed after each case;
        // otherwise the refusal of the second case would also stop the search of the third.
        unsetenv("FAKE_DNSSD_BROWSE_ERROR");
        unsetenv("FAKE_DNSSD_SERVICES");
    }
}

} // namespace

// Steps 2 and 3 of adding and of changing a group: a name too long for the heading is cut in the
// middle, so that names alike in their starts read apart, with the whole heading as its tooltip; a
// short name shows whole, without one.
TEST_F(WizardTest, SummaryHeadingCutsALongNameInTheMiddleWithTheWholeAsTooltip) {
    // The two names differ in one digit, seven characters from the end, so a heading cut at its
    // end could show them alike.
    const QString names[] = {QStringLiteral("Production hall north - line 3 ovens"),
                             QStringLiteral("Production hall north - line 4 ovens")};
    for (int mode : {0, 1}) {
        for (const QString& name : names) {
            SCOPED_TRACE(std::string(mode ? "modify " : "add ") + name.toStdString());
            Discover(2, 2);
            if (mode == 1) {
                StoreGroup("Short", 0x8B0000, {2});
                m_groups.InitLoadDB();
                // Each modify turn stores another group, and the newest one, the last in the list,
                // is made the pending one. The sheet is cancelled afterwards, so the stored name
                // stays "Short".
                m_groups.SetPendingGroup(m_groups.GetGroup(m_groups.GetGroupCount() - 1));
            }
            Open(mode);
            TypeAndCheck(name);
            QTest::mouseClick(Next(), Qt::LeftButton);
            ASSERT_EQ(m_sheet->currentId(), CGroupPropertySheet::kPageCameras);
            QCoreApplication::processEvents();
            auto* cameraHeading = Find<QLabel>(m_sheet->CameraPage(), "5023");
            EXPECT_TRUE(cameraHeading->text().contains(QChar(0x2026))) << cameraHeading->text().toStdString();
            EXPECT_TRUE(cameraHeading->text().startsWith(QStringLiteral("* ")));
            // The last seven characters, such as "3 ovens", include the digit that tells the names
            // apart.
            EXPECT_TRUE(cameraHeading->text().endsWith(name.right(7))) << cameraHeading->text().toStdString();
            EXPECT_LE(cameraHeading->fontMetrics().horizontalAdvance(cameraHeading->text()),
                      cameraHeading->contentsRect().width());
            EXPECT_EQ(cameraHeading->toolTip(), "* " + name);
            m_sheet->grab().save(QStringLiteral("/tmp/groupwizard2-longname-%1.png").arg(mode));
            // The stored group of a modify turn already has its camera, so Next is enabled there;
            // a new group needs one chosen first.
            if (mode == 0)
                ChooseDiscovered(1);
            QTest::mouseClick(Next(), Qt::LeftButton);
            ASSERT_EQ(m_sheet->currentId(), CGroupPropertySheet::kPageSummary);
            QCoreApplication::processEvents();
            auto* heading = Find<QLabel>(m_sheet->SummaryPage(), "5023");
            // The tooltip holds the caption line and the uncut name; the space after the dash is
            // there in add mode alone.
            const QString whole = QString("%1\n-%2%3").arg(Text(50195), mode == 0 ? " " : "", name);
            // The heading has two lines, and the name is on the second, so just the part after the
            // line break is examined for the cut and measured against the label's width.
            const QString shown = heading->text().section('\n', 1);
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(name.right(7))) << shown.toStdString() << ": the end that tells it apart";
            EXPECT_LE(heading->fontMetrics().horizontalAdvance(shown), heading->contentsRect().width());
            EXPECT_EQ(heading->toolTip(), whole);
            m_sheet->grab().save(QStringLiteral("/tmp/groupwizard3-longname-%1.png").arg(mode));
            m_sheet->reject();
            m_sheet.reset();
        }
    }
    // A short name shows whole, with no tooltip.
    Discover(2, 2);
    Open(0);
    TypeAndCheck("Yard");
    QTest::mouseClick(Next(), Qt::LeftButton);
    ChooseDiscovered(1);
    QTest::mouseClick(Next(), Qt::LeftButton);
    QCoreApplication::processEvents();
    auto* heading = Find<QLabel>(m_sheet->SummaryPage(), "5023");
    EXPECT_EQ(heading->text(), QString("%1\n- Yard").arg(Text(50195)));
    EXPECT_TRUE(heading->toolTip().isEmpty());
}
