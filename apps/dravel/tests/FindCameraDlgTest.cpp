// The camera finder against the fake DNS-SD library: rows and names, local names in cam_name.cnm,
// Select and Refresh, resolve errors, no library, and the finder run from the main dialog.
#include "DravelTestKit.h"
#include "FindCameraDlg.h"
#include "platform/sys/DebugOutput.h"
#include "fake_dnssd/FakeDnsSdServices.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <fstream>

namespace dravel_test {
namespace {

const std::string kFakeLibrary = std::string(QV_FAKE_DNSSD_DIR) + "/libdns_sd.so.1";

using fakedns::Add;

std::string Record(const std::string& mac, const std::string& name) {
    std::string r(CFindCameraDlg::kRecordSize, '\0');
    r.replace(0, mac.size(), mac);
    r.replace(CFindCameraDlg::kMacField, name.size(), name);
    return r;
}

struct NamesCase {
    const char* name;
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> records; // mac, name
};

// The names file read record by record: a cut record is left out, a field without its NUL ends a
// byte before its end, a NUL inside a field ends it, and no more than the records kept are read.
TEST(FinderNames, ParsedRecordByRecord) {
    const std::string fullMac(CFindCameraDlg::kMacField, 'M');
    const std::string fullName(CFindCameraDlg::kNameField, 'N');
    std::string many;
    for (std::size_t i = 0; i <= CFindCameraDlg::kMaxRecords; ++i)
        many += Record("m", "n");
    const NamesCase cases[] = {
        {"Empty", "", {}},
        {"OneRecord", Record("00:11", "Gate"), {{"00:11", "Gate"}}},
        {"LastRecordOneShort", Record("a", "b") + Record("c", "d").substr(1), {{"a", "b"}}},
        {"FieldsWithoutNul", fullMac + fullName, {{fullMac.substr(1), fullName.substr(1)}}},
        {"NulInsideField", Record(std::string("ab\0cd", 5), std::string("x\0y", 3)), {{"ab", "x"}}},
    };
    for (const NamesCase& c : cases) {
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& r : CFindCameraDlg::ParseNames(c.bytes))
            got.emplace_back(r.mac, r.name);
        EXPECT_EQ(c.records, got) << c.name;
    }
    EXPECT_EQ(CFindCameraDlg::kMaxRecords, CFindCameraDlg::ParseNames(many).size());
}

class FinderTest : public DravelTest {
protected:
    void SetUp() override {
        DravelTest::SetUp();
        m_services = m_dir / "services.txt";
        ::setenv("FAKE_DNSSD_SERVICES", m_services.c_str(), 1);
        CFindCameraDlg::SetDnsSdLibraryName(kFakeLibrary);
    }
    void TearDown() override {
        m_finder.reset();
        CFindCameraDlg::SetDnsSdLibraryName({});
        ::unsetenv("FAKE_DNSSD_SERVICES");
        DravelTest::TearDown();
    }
    void Services(const std::vector<std::string>& lines) {
        std::ofstream out(m_services, std::ios::trunc);
        for (const auto& l : lines)
            out << l << "\n";
    }
    CFindCameraDlg& Open() {
        m_finder = std::make_unique<CFindCameraDlg>();
        m_finder->show();
        return *m_finder;
    }
    // Waits until every resolve has answered and `rows` rows are listed.
    bool Rows(int rows) {
        return Pump([&] { return m_finder->List()->rowCount() == rows && m_finder->OperationCount() <= 1; }, 10s);
    }
    QString Cell(int row, int column) const {
        const QTableWidgetItem* item = m_finder->List()->item(row, column);
        return item ? item->text() : QString();
    }
    // F2 on a row's name, as the user starts a rename: the list's editor, or null.
    QLineEdit* EditName(int row) {
        QTableWidget* list = m_finder->List();
        list->setFocus();
        list->setCurrentCell(row, 0);
        QTest::keyClick(list, Qt::Key_F2);
        return list->findChild<QLineEdit*>();
    }
    QPushButton* FinderButton(const char* id) { return m_finder->findChild<QPushButton*>(QString::fromLatin1(id)); }
    void ShotFinder(const QString& name) { SaveShot(*m_finder, name); }

    std::filesystem::path m_services;
    std::unique_ptr<CFindCameraDlg> m_finder;
};

TEST_F(FinderTest, RowsNamesAndOneRowPerAddress) {
    qvtest::TempDir::Write(m_dir / "cam_name.cnm", Record("00:11:22:33:44:0d", "Gate") + Record("", "NoMac"));
    const std::string longName(70, 'x');
    Services({
        Add("cam-a", {"model=WZ3", "ip=192.168.0.1", "mac=00:11:22:33:44:0A"}),
        Add("cam-b", {"model=RV4x", "ip=192.168.0.10", "mac=00:11:22:33:44:0B"}),
        Add("cam-c", {"model=WZ30", "ip=192.168.0.20", "mac=00:11:22:33:44:0C"}),
        Add("cam-d", {"name=Door", "model=RV640", "ip=192.168.0.30", "mac=00:11:22:33:44:0D"}),
        Add("cam-e", {"model=\"WZ4\"", "na\\me=Lo\\bby", "ip=192.168.0.40", "color=blue"}),
        Add("cam-f", {"name=" + longName, "model=RV3", "ip=192.168.0.50"}),
        // The same camera seen a second time (another interface) adds no row.
        Add("cam-a-again", {"model=WZ3", "ip=192.168.0.1", "mac=00:11:22:33:44:0A"}),
    });
    Open();
    ASSERT_TRUE(Rows(6));
    struct Row {
        const char* name;
        const char* model;
        const char* address;
        const char* mac;
    };
    const Row expected[] = {
        {"WZ320", "WZ3", "192.168.0.1", "00:11:22:33:44:0A"},
        {"RV640", "RV4x", "192.168.0.10", "00:11:22:33:44:0B"},
        {"WZ30", "WZ30", "192.168.0.20", "00:11:22:33:44:0C"},
        {"Gate", "RV640", "192.168.0.30", "00:11:22:33:44:0D"}, // the stored name wins over "Door"
        {"Lobby", "WZ4", "192.168.0.40", ""},                   // quotes and backslashes dropped
        {"", "RV3", "192.168.0.50", ""},                        // a name whole, however long its entry
    };
    for (int r = 0; r < 6; ++r) {
        const QString name = r == 5 ? QString::fromStdString(longName) : QString::fromLatin1(expected[r].name);
        EXPECT_EQ(name, Cell(r, 0)) << r;
        EXPECT_EQ(QString::fromLatin1(expected[r].model), Cell(r, 1)) << r;
        EXPECT_EQ(QString::fromLatin1(expected[r].address), Cell(r, 2)) << r;
        EXPECT_EQ(QString::fromLatin1(expected[r].mac), Cell(r, 3)) << r;
    }
    EXPECT_TRUE(m_finder->IsBrowsing());
    EXPECT_TRUE(m_ui.boxes.empty());
}

// The finder's buttons, titles and rows show whole with the widest values a camera sends: 19-byte
// names, the longest addresses and MAC addresses.
TEST_F(FinderTest, ShowsItsTextsWhole) {
    Services({
        Add("cam-a",
            {"name=WWWWWWWWWWWWWWWWWWW", "model=WWWWWWWWWWWWWWWWWWW", "ip=255.255.255.255", "mac=DD:DD:DD:DD:DD:DD"}),
        Add("cam-b", {"name=Loading dock north", "model=RV640", "ip=192.168.100.200", "mac=00:11:22:33:44:0B"}),
    });
    Open();
    ASSERT_TRUE(Rows(2));
    ExpectTextsWhole(*m_finder, QStringLiteral("finder"));
    ExpectRoomBeside(*m_finder, {QStringLiteral("Refresh camera list")});
}

// Refreshing lists the same cameras again: the window keeps the width it opened with, on the screen,
// and its buttons keep their texts whole.
TEST_F(FinderTest, RefreshKeepsTheWindowsWidthOnTheScreen) {
    Services({
        Add("cam-a", {"name=Loading dock north", "model=RV640", "ip=192.168.100.200", "mac=00:11:22:33:44:0B"}),
        Add("cam-b", {"model=WZ3", "ip=10.0.0.1", "mac=00:11:22:33:44:0C"}),
    });
    Open();
    ASSERT_TRUE(Rows(2));
    Settle();
    const int width = m_finder->width();
    const QRect screen = m_finder->screen()->availableGeometry();
    for (int refresh = 1; refresh <= 5; ++refresh) {
        QTest::mouseClick(FinderButton("1055"), Qt::LeftButton);
        ASSERT_TRUE(Rows(2)) << refresh;
        Settle();
        EXPECT_EQ(width, m_finder->width()) << "after refresh " << refresh;
    }
    EXPECT_LE(m_finder->frameGeometry().width(), screen.width());
    ExpectTextsWhole(*m_finder, QStringLiteral("finder_refreshed"));
}

TEST_F(FinderTest, RenameAndCloseMergesTheNamesFile) {
    qvtest::TempDir::Write(m_dir / "cam_name.cnm",
                           Record("AA:BB:CC:DD:EE:01", "Warehouse") + Record("00:11:22:33:44:02", "Old name"));
    Services({
        Add("cam-1", {"name=North", "model=WZ640", "ip=10.0.0.1", "mac=00:11:22:33:44:01"}),
        Add("cam-2", {"name=South", "model=RV640", "ip=10.0.0.2", "mac=00:11:22:33:44:02"}),
        Add("cam-3", {"name=East", "model=WZ320", "ip=10.0.0.3"}),
    });
    Open();
    ASSERT_TRUE(Rows(3));
    m_finder->resize(520, 300);
    ShotFinder(QStringLiteral("dravel_finder"));
    EXPECT_EQ(QStringLiteral("Old name"), Cell(1, 0));

    // An edit in the list: the delegate ends it through OnEndLabelEdit.
    QTableWidget* list = m_finder->List();
    list->editItem(list->item(0, 0));
    auto* editor = list->findChild<QLineEdit*>();
    ASSERT_NE(nullptr, editor);
    editor->setText(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY")); // 25 characters
    emit list->itemDelegate()->commitData(editor);
    emit list->itemDelegate()->closeEditor(editor);
    EXPECT_EQ(QStringLiteral("ABCDEFGHIJKLMNOPQRST"), Cell(0, 0)); // the field takes what the file stores
    // A cancelled edit changes nothing; a UTF-8 name is cut between characters.
    m_finder->OnEndLabelEdit(1, std::nullopt);
    EXPECT_EQ(QStringLiteral("Old name"), Cell(1, 0));
    m_finder->OnEndLabelEdit(1, QStringLiteral("ÄÄÄÄÄÄÄÄÄÄÄ")); // 22 bytes
    m_finder->reject();

    const auto records = CFindCameraDlg::ReadNamesFile(m_dir / "cam_name.cnm");
    ASSERT_EQ(3u, records.size()); // the camera without a MAC is not stored
    EXPECT_EQ("AA:BB:CC:DD:EE:01", records[0].mac);
    EXPECT_EQ("Warehouse", records[0].name); // not seen this time, kept
    EXPECT_EQ("00:11:22:33:44:02", records[1].mac);
    EXPECT_EQ("ÄÄÄÄÄÄÄÄÄÄ", records[1].name);
    EXPECT_EQ("00:11:22:33:44:01", records[2].mac);
    EXPECT_EQ("ABCDEFGHIJKLMNOPQRST", records[2].name);
    EXPECT_EQ(3u * CFindCameraDlg::kRecordSize, std::filesystem::file_size(m_dir / "cam_name.cnm"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "cam_name.cnm.tmp"));
}

// A camera's own name shows whole, however long its TXT entry, and closing the finder never stores
// it: cut to the names field, it would hide the whole name from then on. A file that holds such a
// cut copy (as earlier finders wrote one for every row) gives way to the whole name; what the user
// renames is stored, and an edit ended unchanged is no rename.
TEST_F(FinderTest, ACamerasOwnNameIsNeverReplacedByItsCutCopy) {
    const std::string names[] = {
        "Warehouse North Loading Dock 3",                                 // 30 bytes
        "Camera Serial Number 0001 at the east gate, Number 0001-END",    // 59
        "Camera Serial Number 0001 at the east gate, Number 000001-ENDS", // 63 (with name= 68)
        std::string(240, 'L') + "-last-part",                             // 250, the entry's whole length
    };
    std::vector<std::string> services;
    for (std::size_t i = 0; i < std::size(names); ++i)
        services.push_back(
            Add("cam-" + std::to_string(i), {"name=" + names[i], "model=RV640", "ip=10.0.3." + std::to_string(i + 1),
                                             "mac=00:11:22:33:47:0" + std::to_string(i)}));
    Services(services);
    const auto namesFile = m_dir / "cam_name.cnm";
    const auto expectWhole = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(Rows(static_cast<int>(std::size(names))));
        for (int r = 0; r < static_cast<int>(std::size(names)); ++r)
            EXPECT_EQ(QString::fromStdString(names[static_cast<std::size_t>(r)]), Cell(r, 0)) << r;
    };
    // Open, Cancel, open again: the names stay whole and nothing is stored for them.
    for (const char* when : {"first open", "after a Cancel"}) {
        Open();
        expectWhole(when);
        QTest::mouseClick(FinderButton("2"), Qt::LeftButton);
        EXPECT_EQ(0u, std::filesystem::file_size(namesFile)) << when;
    }
    // A file that earlier finders wrote, with the cut copies of the names.
    std::string old;
    for (std::size_t i = 0; i < std::size(names); ++i)
        old += Record("00:11:22:33:47:0" + std::to_string(i), names[i].substr(0, 20));
    qvtest::TempDir::Write(namesFile, old);
    Open();
    expectWhole("with cut copies in the file");
    ShotFinder(QStringLiteral("dravel_finder_whole_names"));
    // F2 and Return on a long name: the editor holds its first 20 bytes, and that is no rename.
    QLineEdit* editor = EditName(1);
    ASSERT_NE(nullptr, editor);
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
    EXPECT_EQ(QString::fromStdString(names[1]), Cell(1, 0));
    // A rename is the user's: stored, and shown the next time.
    editor = EditName(0);
    ASSERT_NE(nullptr, editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Dock 3"));
    QTest::keyClick(editor, Qt::Key_Return);
    Settle();
    QTest::mouseClick(FinderButton("2"), Qt::LeftButton);
    const auto records = CFindCameraDlg::ReadNamesFile(namesFile);
    ASSERT_EQ(std::size(names), records.size()) << "the file keeps its records";
    EXPECT_EQ("Dock 3", records[0].name);
    EXPECT_EQ(names[1].substr(0, 20), records[1].name) << "left as it was";
    Open();
    ASSERT_TRUE(Rows(static_cast<int>(std::size(names))));
    EXPECT_EQ(QStringLiteral("Dock 3"), Cell(0, 0));
    for (int r = 1; r < static_cast<int>(std::size(names)); ++r)
        EXPECT_EQ(QString::fromStdString(names[static_cast<std::size_t>(r)]), Cell(r, 0)) << r;
}

// Long names show whole where their column holds them; one wider than the column is cut in the
// middle with the whole name as its tooltip, and the address and MAC beside it stay in view.
TEST_F(FinderTest, LongNamesShowWholeOrCutInTheMiddleWithTheirTooltip) {
    std::vector<std::string> services;
    for (int n = 1; n <= 30; ++n)
        services.push_back(Add("cam-" + std::to_string(n),
                               {"name=Camera with a long name " + std::to_string(n), "model=RV640",
                                "ip=10.0.1." + std::to_string(n), "mac=00:11:22:33:45:" + std::to_string(10 + n)}));
    const QString longest = QStringLiteral("Loading dock north, second gate by the river road 7");
    services.push_back(
        Add("cam-long", {"name=" + longest.toStdString(), "model=RV640", "ip=10.0.2.1", "mac=00:11:22:33:46:01"}));
    Services(services);
    Open();
    ASSERT_TRUE(Rows(31));
    Settle();
    QTableWidget* list = m_finder->List();
    const QFontMetrics fm(list->font());
    // The help event a resting pointer sends: the tooltip it shows, empty for none.
    const auto tooltipAt = [&](int row) {
        list->scrollToItem(list->item(row, 0));
        QCoreApplication::processEvents();
        const QRect cell = list->visualItemRect(list->item(row, 0));
        QHelpEvent help(QEvent::ToolTip, cell.center(), list->viewport()->mapToGlobal(cell.center()));
        QToolTip::hideText();
        QCoreApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    for (int row : {0, 9, 29}) {
        const QString name = QStringLiteral("Camera with a long name %1").arg(row + 1);
        EXPECT_EQ(name, Cell(row, 0));
        EXPECT_LE(fm.horizontalAdvance(name) + 8, list->columnWidth(0)) << "cut: " << name.toStdString();
        EXPECT_EQ(QString(), tooltipAt(row)) << row;
    }
    EXPECT_EQ(longest, Cell(30, 0));
    EXPECT_GT(fm.horizontalAdvance(longest), list->columnWidth(0));
    EXPECT_EQ(longest, tooltipAt(30));
    const QRect mac = list->visualItemRect(list->item(30, 3));
    EXPECT_LE(list->visualItemRect(list->item(30, 2)).right(), list->viewport()->width());
    EXPECT_LT(mac.left(), list->viewport()->width());
    ShotFinder(QStringLiteral("dravel_finder_long_names"));
}

// A rename typed into the list stops at the 20 characters cam_name.cnm stores: what the row shows is
// what the file holds.
TEST_F(FinderTest, ARenameStopsAtWhatTheNamesFileStores) {
    Services({Add("cam-1", {"name=North", "model=WZ640", "ip=10.0.0.1", "mac=00:11:22:33:44:01"})});
    Open();
    ASSERT_TRUE(Rows(1));
    QLineEdit* editor = EditName(0);
    ASSERT_NE(nullptr, editor);
    editor->selectAll();
    const QString typed = QStringLiteral("Receiving bay, door 12 (west wing)").left(33);
    ASSERT_EQ(33, typed.size());
    QTest::keyClicks(editor, typed);
    EXPECT_EQ(typed.left(20), editor->text());
    ShotFinder(QStringLiteral("dravel_finder_rename"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The edit ends from the event loop.
    Settle();
    EXPECT_EQ(typed.left(20), Cell(0, 0));
    // Two-byte characters count as the file counts them: ten fill the field.
    editor = EditName(0);
    ASSERT_NE(nullptr, editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("ÄÄÄÄÄÄÄÄÄÄÄÄ"));
    EXPECT_EQ(QStringLiteral("ÄÄÄÄÄÄÄÄÄÄ"), editor->text());
    QTest::keyClick(editor, Qt::Key_Escape);
    m_finder->reject();

    std::ifstream in(m_dir / "cam_name.cnm", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(Record("00:11:22:33:44:01", typed.left(20).toStdString()), bytes);
}

TEST_F(FinderTest, SelectWithoutRowWarnsAndStopsBrowsingRefreshStartsAgain) {
    Services({Add("cam-1", {"model=WZ3", "ip=10.0.0.1"}), Add("cam-2", {"model=WZ4", "ip=10.0.0.2"})});
    Open();
    ASSERT_TRUE(Rows(2));
    m_finder->List()->clearSelection();
    FinderButton("1062")->click();
    ASSERT_EQ(1u, m_ui.boxes.size());
    EXPECT_EQ(QStringLiteral("Please must be selected a camera on the list!"), m_ui.boxes[0].text);
    EXPECT_EQ(QStringLiteral("Warning"), m_ui.boxes[0].caption);
    EXPECT_FALSE(m_finder->IsBrowsing());
    EXPECT_EQ(0, m_finder->OperationCount());
    EXPECT_TRUE(m_finder->isVisible());

    // A camera appearing now is not listed until Refresh.
    Services({Add("cam-1", {"model=WZ3", "ip=10.0.0.1"}), Add("cam-2", {"model=WZ4", "ip=10.0.0.2"}),
              Add("cam-3", {"model=RV3", "ip=10.0.0.3"})});
    Settle();
    EXPECT_EQ(2, m_finder->List()->rowCount());
    FinderButton("1055")->click();
    EXPECT_EQ(0, m_finder->List()->rowCount());
    EXPECT_TRUE(m_finder->IsBrowsing());
    ASSERT_TRUE(Rows(3));

    m_finder->List()->selectRow(2);
    FinderButton("1062")->click();
    EXPECT_EQ(QDialog::Accepted, m_finder->result());
    EXPECT_EQ(QStringLiteral("10.0.0.3"), m_finder->AddressText());
    EXPECT_EQ(1u, m_ui.boxes.size());
}

TEST_F(FinderTest, ResolveErrorsAndBadNames) {
    Services({Add("gone", {"ip=10.0.0.9"}), Add("nodot", {"ip=10.0.0.7"}, "nodot"),
              Add("escaped", {"ip=10.0.0.8"}, "escaped\\.only"), Add("good", {"ip=10.0.0.6", "model=WZ3"})});
    Open();
    // The resolves read the services again: "gone" is not there any more.
    Services({Add("nodot", {"ip=10.0.0.7"}, "nodot"), Add("escaped", {"ip=10.0.0.8"}, "escaped\\.only"),
              Add("good", {"ip=10.0.0.6", "model=WZ3"})});
    ASSERT_TRUE(Pump([&] { return m_finder->OperationCount() == 1 && !m_ui.boxes.empty(); }, 10s));
    Settle();
    ASSERT_EQ(1, m_finder->List()->rowCount());
    EXPECT_EQ(QStringLiteral("10.0.0.6"), Cell(0, 2));
    ASSERT_EQ(1u, m_ui.boxes.size());
    EXPECT_EQ(QStringLiteral("Error code -65538"), m_ui.boxes[0].text);
    EXPECT_TRUE(m_finder->IsBrowsing()); // browsing goes on
}

TEST_F(FinderTest, NoLibraryLeavesTheListEmptyWithoutABox) {
    CFindCameraDlg::SetDnsSdLibraryName("libdns_sd_not_here.so.1");
    Services({Add("cam-1", {"model=WZ3", "ip=10.0.0.1"})});
    Open();
    Settle();
    EXPECT_EQ(0, m_finder->List()->rowCount());
    EXPECT_FALSE(m_finder->IsBrowsing());
    EXPECT_TRUE(m_ui.boxes.empty());
    m_finder->reject();
    EXPECT_TRUE(std::filesystem::exists(m_dir / "cam_name.cnm")); // made at the end, empty
    EXPECT_EQ(0u, std::filesystem::file_size(m_dir / "cam_name.cnm"));
}

TEST_F(FinderTest, NamesFileTableOfCases) {
    // Partial records and records past 100 are not read.
    std::string bytes;
    for (int i = 0; i < 105; ++i)
        bytes += Record("MAC" + std::to_string(i), "N" + std::to_string(i));
    qvtest::TempDir::Write(m_dir / "cam_name.cnm", bytes);
    auto records = CFindCameraDlg::ReadNamesFile(m_dir / "cam_name.cnm");
    ASSERT_EQ(100u, records.size());
    EXPECT_EQ("MAC99", records[99].mac);
    qvtest::TempDir::Write(m_dir / "cam_name.cnm", Record("M1", "One") + std::string(20, 'z'));
    records = CFindCameraDlg::ReadNamesFile(m_dir / "cam_name.cnm");
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("One", records[0].name);
    EXPECT_TRUE(CFindCameraDlg::ReadNamesFile(m_dir / "none.cnm").empty());

    struct Case {
        const char* model;
        const char* name;
    };
    const Case cases[] = {{"WZ3", "WZ320"},  {"WZ4", "WZ640"}, {"WZ30", "WZ30"}, {"RV3", "RV320"},
                          {"RV4x", "RV640"}, {"rv4", "rv4"},   {"", ""},         {"XRV4", "XRV4"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.name, CFindCameraDlg::NameFromModel(c.model)) << c.model;
    EXPECT_EQ("ab", CFindCameraDlg::CutUtf8("ab\xC3\x84", 3));
    EXPECT_EQ("ab\xC3\x84", CFindCameraDlg::CutUtf8("ab\xC3\x84", 4));
}

TEST_F(FinderTest, FindCameraPutsTheChosenAddressIntoTheDialog) {
    Services({Add("cam-1", {"model=WZ3", "ip=10.1.2.3"}), Add("cam-2", {"model=WZ4", "ip=10.1.2.4"})});
    Dlg().SetAddressText(QStringLiteral("1.1.1.1"));
    bool driven = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* finder = dynamic_cast<CFindCameraDlg*>(QApplication::activeModalWidget());
        if (!finder || finder->List()->rowCount() < 2 || driven)
            return;
        driven = true;
        finder->List()->selectRow(1);
        emit finder->List()->cellDoubleClicked(1, 0);
    });
    driver.start(10);
    Button("1078")->click();
    driver.stop();
    ASSERT_TRUE(driven);
    std::uint8_t f[4];
    Dlg().findChild<CIPAddressCtrl*>(QStringLiteral("1021"))->GetAddress(f[0], f[1], f[2], f[3]);
    EXPECT_EQ((std::vector<int>{10, 1, 2, 4}), (std::vector<int>{f[0], f[1], f[2], f[3]}));
}

namespace {

// Opens the write end of a pipe that a reader is stuck opening once `limit` has passed without
// `done`, so that a program blocked in its open() goes on and the test fails instead of hanging.
class PipeUnblocker {
public:
    PipeUnblocker(std::filesystem::path fifo, std::chrono::milliseconds limit)
        : m_thread([this, fifo = std::move(fifo), limit] {
              const auto end = std::chrono::steady_clock::now() + limit;
              while (!m_done && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(20ms);
              if (m_done)
                  return;
              m_neededToUnblock = true;
              const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0)
                  ::close(fd);
          }) {}
    ~PipeUnblocker() { Done(); }
    // True when the reader was held in its open until the limit.
    bool Done() {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_neededToUnblock;
    }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_neededToUnblock{false};
    std::thread m_thread;
};

} // namespace

// A pipe put in the place of one of Dravel's own files beside it (company.txt, logo.png or
// cam_name.cnm) holds no window: it is refused as no file, with the word the program has for a file it
// cannot read (the company box), and the window or the finder's list comes up.
TEST_F(FinderTest, APipeAtOneOfItsOwnFilesIsRefusedAndHoldsNoWindow) {
    enum class Check { CompanyBox, NoLogo, FinderRows };
    struct Case {
        const char* file;
        std::string company; // company.txt's text when the pipe is elsewhere
        Check check;
    };
    const Case cases[] = {
        {"company.txt", "", Check::CompanyBox},
        {"logo.png", "1 Company www.example.com\n", Check::NoLogo},
        {"cam_name.cnm", "0 Company www.example.com\n", Check::FinderRows},
    };
    Services({Add("cam-a", {"model=WZ3", "ip=192.168.0.1", "mac=00:11:22:33:44:0A"})});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        m_finder.reset();
        m_dlg.reset();
        m_ui.boxes.clear();
        for (const char* name : {"company.txt", "logo.png", "cam_name.cnm"})
            std::filesystem::remove(m_dir / name);
        if (!c.company.empty())
            qvtest::TempDir::Write(m_dir / "company.txt", c.company);
        const auto fifo = m_dir / c.file;
        ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
        std::vector<std::string> said;
        platform::SetDebugOutputSinkForTesting([&said](std::string_view text) { said.emplace_back(text); });
        PipeUnblocker unblocker(fifo, 10s);
        if (c.check == Check::FinderRows) {
            Open();
            EXPECT_TRUE(Rows(1));
        } else {
            Dlg().show();
        }
        EXPECT_FALSE(unblocker.Done()) << "held in its open() of the pipe";
        platform::SetDebugOutputSinkForTesting({});
        const std::string refusal = std::string("[ Dravel ] ") + c.file + ": It is a pipe, not a file.";
        EXPECT_NE(std::find(said.begin(), said.end(), refusal), said.end()) << refusal;
        switch (c.check) {
        case Check::CompanyBox:
            EXPECT_EQ(1, m_ui.Count(QStringLiteral("Failed to load Company information!!")));
            EXPECT_TRUE(Dlg().isVisible());
            break;
        case Check::NoLogo: {
            EXPECT_TRUE(m_ui.boxes.empty());
            auto* logo = Dlg().findChild<QPushButton*>(QStringLiteral("1095"));
            ASSERT_NE(nullptr, logo);
            EXPECT_TRUE(logo->icon().isNull());
            EXPECT_TRUE(Dlg().isVisible());
            break;
        }
        case Check::FinderRows: EXPECT_EQ(QStringLiteral("WZ320"), Cell(0, 0)); break;
        }
    }
}

} // namespace
} // namespace dravel_test
