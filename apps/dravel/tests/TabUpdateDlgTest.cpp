// The firmware file page: CRC, file checks and texts, and the upload to the simulator on loopback.
#include "DravelTestKit.h"
#include "testkit/NotAFile.h"
#include "UserInput.h"
#include "qttestkit/FileDialogView.h"
#include "qttestkit/MeetModals.h"
#include "qv_link/QvByteReader.h"
#include "pages/TabUpdateDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTabBar>

#include <cstring>
#include <fstream>

namespace dravel_test {
namespace {

// Each captured firmware packet must start with this word; the upload test compares it with the
// packet's first word.
constexpr std::uint32_t kPacketMagic = qvlink::wire::kPacketMagic;

// Stores the value low byte first, so 0x12345678 becomes 78 56 34 12. It overwrites four existing
// bytes and does not grow the vector: `at` + 3 must lie inside it, because operator[] does not
// check.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reads back what the page put on the wire, low byte first. In a captured packet the offset counts
// from the packet's own first byte, so the block's fields begin at 16.
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return qvlink::ByteReader(b).LE32At(at);
}

// A firmware file of `size` bytes with the magic, the version and the CRC of bytes 8.. in its header.
std::vector<std::uint8_t> Firmware(std::size_t size, std::uint32_t version) {
    // The size must be at least 12, or the version at bytes 8 to 11 would land outside the vector;
    // below 8 the length given to the CRC would wrap round.
    std::vector<std::uint8_t> b(size);
    // Neighbouring bytes differ (7, 38, 69, ...), so data lost or shifted by a few bytes shows up
    // when the buffers are compared.
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(i * 31 + 7);
    Put32(b, 0, CTabUpdateDlg::kFileMagic);
    // The version lies inside the range the CRC covers, so it has to be in place before the CRC is
    // taken. The magic at 0 and the CRC itself at 4 lie outside that range, so a test can change
    // the magic without making the CRC wrong.
    Put32(b, 8, version);
    Put32(b, 4, Crc32(b.data() + 8, size - 8));
    return b;
}

// Answers the page's file question with a preset path instead of opening a dialog, and keeps the
// filter the page asked with. The message boxes are recorded by the base class.
class FileUi : public RecordingUi {
public:
    // Gives the same path on every call until a test changes `file`; the parent and the title are
    // ignored.
    QString OpenFileName(QWidget*, const QString&, const QString& filter) override {
        filters.push_back(filter);
        return file;
    }
    // Left empty, it stands for a cancelled dialog.
    QString file;
    std::vector<QString> filters;
};

// Puts the recording UI in front of the page, so its boxes can be counted and its questions
// answered without a user. Tests that need the real file dialog switch back with SetUi(nullptr).
class UpdatePageTest : public DravelTest {
protected:
    // The base class is set up first, so m_files is the UI in force when the test body starts.
    // SetUi gets a pointer, so what a test later changes in m_files takes effect at the page's
    // next question.
    void SetUp() override {
        DravelTest::SetUp();
        pagekit::SetUi(&m_files);
    }
    // Asks Dlg() afresh each time. After m_dlg.reset() a reference kept from before would point
    // into the destroyed dialog.
    CTabUpdateDlg& Page() { return Dlg().m_tabUpdate; }
    // The stream is a temporary, so the file is flushed and closed before its path is returned and
    // the page can read it whole. A folder named in `name` must exist already; an existing file is
    // replaced.
    QString Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = m_dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return QString::fromStdString(path.string());
    }
    // Picks the file through File Selection (the page's buttons are greyed until a camera connects).
    void Pick(const QString& path) {
        // Set before the call, because OnFileSelection asks for the path while it runs.
        m_files.file = path;
        Page().OnFileSelection();
    }
    // Counts over the boxes recorded since the list was last cleared, so a test that expects one
    // new box clears `boxes` first or allows for the earlier ones.
    int Boxes(const QString& text) const { return m_files.Count(text); }

    FileUi m_files;
};

// Dravel's tests run on a screen as small as the ones it must fit.
const bool g_smallDesktop = qvtest::UseOffscreenDesktop(1024, 768);

// File Selection opens the program's own file dialog: on a 1024 x 768 screen its columns show whole,
// the date too, and the file typed into it is the one the page loads.
TEST_F(UpdatePageTest, FileSelectionDialogShowsEveryColumnAndLoadsTheChosenFile) {
    // If the small offscreen desktop were not in effect, the column check below would prove
    // nothing about a small screen.
    ASSERT_EQ(1024, QGuiApplication::primaryScreen()->availableGeometry().width());
    // Takes m_files out of the way, so that File Selection opens a real dialog.
    pagekit::SetUi(nullptr);
    const QString path = Write("fw_update.bin", Firmware(3000, 7));
    const QString previous = QDir::currentPath();
    // Only the bare file name is typed, so the working folder must be the one that holds the file.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(m_dir.Path().string())));
    Dlg().show();
    // OnFileSelection does not return while its dialog is open. MeetModals therefore runs it and
    // hands the window shown to the second function, which must close it; the result is the number
    // of windows met.
    const int met = qvtest::MeetModals([&] { Page().OnFileSelection(); },
                                       [&](QWidget& shown) {
                                           // A failed ASSERT in here leaves only this function,
                                           // not the test, so the checks after the call still run.
                                           auto* dialog = qobject_cast<QFileDialog*>(&shown);
                                           ASSERT_NE(nullptr, dialog);
                                           qvtest::ExpectFileColumnsInView(*dialog, "File Selection");
                                           SaveShot(*dialog, QStringLiteral("dravel_file_selection"));
                                           // This is the object name Qt gives the name field of
                                           // its own, non-native file dialog.
                                           auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                           ASSERT_NE(nullptr, name);
                                           QTest::keyClicks(name, QStringLiteral("fw_update.bin"));
                                           QTest::keyClick(name, Qt::Key_Return);
                                       });
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(previous);
    EXPECT_EQ(1, met);
    EXPECT_EQ(path, Page().m_strFilePath);
    // 3000 bytes fill two blocks of 1024 and 952 bytes of a third.
    EXPECT_EQ(3, Page().m_block.count);
}

// The dialog opens in the folder of the file chosen last; once that folder is gone, in the working folder,
// so a name typed is found there instead of in a folder that no longer exists.
TEST_F(UpdatePageTest, FileSelectionOpensInTheLastFolderOrOnceItIsGoneInTheWorkingFolder) {
    pagekit::SetUi(nullptr);
    const QString previous = QDir::currentPath();
    // One round of File Selection: notes the folder the dialog opened in, types a bare name and
    // accepts it. The name must exist in that folder for the dialog to close.
    const auto choose = [&](const QString& folder, const QString& name) {
        QString opened;
        const int met = qvtest::MeetModals([&] { Page().OnFileSelection(); },
                                           [&](QWidget& shown) {
                                               auto* dialog = qobject_cast<QFileDialog*>(&shown);
                                               ASSERT_NE(nullptr, dialog);
                                               opened = dialog->directory().absolutePath();
                                               auto* edit =
                                                   dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                                               ASSERT_NE(nullptr, edit);
                                               QTest::keyClicks(edit, name);
                                               QTest::keyClick(edit, Qt::Key_Return);
                                           });
        EXPECT_EQ(1, met) << name.toStdString();
        // Canonical paths resolve symbolic links, so a temporary folder reached through a link
        // still compares equal.
        EXPECT_EQ(QDir(folder).canonicalPath().toStdString(), QDir(opened).canonicalPath().toStdString())
            << name.toStdString();
    };
    const QString root = QString::fromStdString(m_dir.Path().string());
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("first")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("elsewhere")));
    const QString first = root + QStringLiteral("/first");
    const QString file = Write("first/fw_a.bin", Firmware(2000, 1));
    Write("fw_b.bin", Firmware(3000, 2));
    Dlg().show();

    ASSERT_TRUE(QDir::setCurrent(first));
    // Nothing has been chosen yet, so the working folder decides; this choice is what the next
    // step relies on.
    choose(first, QStringLiteral("fw_a.bin"));
    EXPECT_EQ(file.toStdString(), Page().m_strFilePath.toStdString());
    // Another working folder: the dialog still opens where the file was chosen.
    ASSERT_TRUE(QDir::setCurrent(root + QStringLiteral("/elsewhere")));
    // The working folder has no fw_a.bin, so the name is found only if the dialog went back to the
    // folder of the last file.
    choose(first, QStringLiteral("fw_a.bin"));
    // That folder removed: the working folder.
    ASSERT_TRUE(QDir(first).removeRecursively());
    // Moves on to the folder that holds fw_b.bin; the one left behind is empty.
    ASSERT_TRUE(QDir::setCurrent(root));
    choose(root, QStringLiteral("fw_b.bin"));
    QDir::setCurrent(previous);
    EXPECT_EQ(QDir(root).filePath(QStringLiteral("fw_b.bin")), Page().m_strFilePath);
    // fw_a.bin with its 2000 bytes makes two blocks, so three shows that the new file replaced it.
    EXPECT_EQ(3, Page().m_block.count);
}

// The first number is the usual check value of CRC-32 over these nine digits, which a different
// polynomial, bit order or final inversion would miss. A length of zero gives 0 and must not read
// through the null pointer.
TEST(Crc32Test, CheckValueAndEmpty) {
    const char* text = "123456789";
    EXPECT_EQ(0xCBF43926u, Crc32(reinterpret_cast<const std::uint8_t*>(text), 9));
    EXPECT_EQ(0u, Crc32(nullptr, 0));
}

TEST_F(UpdatePageTest, BlocksTextsAndNoBoxForAGoodFile) {
    struct Case {
        std::size_t size;
        std::uint16_t blocks;
    };
    // The sizes sit on and just past a block's edge: 1024 bytes fill one block exactly, 1025 need
    // a second for a single byte, and 3000 leave the third partly filled.
    for (const Case c : {Case{1024, 1}, Case{1025, 2}, Case{3000, 3}}) {
        m_files.boxes.clear();
        const auto bytes = Firmware(c.size, 0x01020304);
        Pick(Write("fw_" + std::to_string(c.size) + ".bin", bytes));
        EXPECT_TRUE(m_files.boxes.empty()) << c.size;
        EXPECT_EQ(c.blocks, Page().m_block.count) << c.size;
        // The size stays that of the file, not of the padded buffer: 1025, not 2048.
        EXPECT_EQ(c.size, Page().m_block.size);
        EXPECT_EQ(0x01020304u, Page().m_block.version);
        const auto& buffer = Page().FileBuffer();
        // Must hold before the comparisons below, which step through the buffer by the file's
        // length.
        ASSERT_EQ(c.blocks * 1024u, buffer.size());
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.begin()));
        // The rest of the last block is zero: 1023 bytes for the file of 1025, none for the one of
        // 1024.
        EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(c.size), buffer.end(),
                                [](std::uint8_t b) { return b == 0; }));
        // The version is shown as one decimal number: 0x01020304 is 16909060.
        EXPECT_EQ(QStringLiteral("+ File Name : fw_%1.bin\n\r\n+ File Firmware Version : 16909060\r\n").arg(c.size),
                  Page().m_strFileInfo);
    }
    // The controls carry their numbers as object names. After the loop they show the last file,
    // the one of 3000 bytes.
    EXPECT_EQ(Page().m_strFilePath, Page().findChild<QLineEdit*>(QStringLiteral("1043"))->text());
    EXPECT_TRUE(Page()
                    .findChild<QPlainTextEdit*>(QStringLiteral("1047"))
                    ->toPlainText()
                    .contains(QStringLiteral("+ File Firmware Version : 16909060")));
    ASSERT_FALSE(m_files.filters.empty());
    EXPECT_TRUE(m_files.filters.back().contains(QStringLiteral("*.bin")));
    EXPECT_TRUE(m_files.filters.back().contains(QStringLiteral("*.udf")));
}

TEST_F(UpdatePageTest, CrcAndMagicFailuresWarnAndAreNotSent) {
    auto bytes = Firmware(2048, 5);
    // Flips one bit behind the header after the CRC was taken, so the stored CRC no longer fits
    // while the ID stays right.
    bytes[1500] ^= 0x40;
    Pick(Write("damaged.udf", bytes));
    ASSERT_EQ(1u, m_files.boxes.size());
    EXPECT_EQ(QStringLiteral("File CRC error!!"), m_files.boxes[0].text);
    EXPECT_EQ(QStringLiteral("Warining"), m_files.boxes[0].caption);
    EXPECT_EQ(pagekit::BoxIcon::Stop, m_files.boxes[0].icon);
    EXPECT_EQ(2, Page().m_block.count); // loaded all the same
    // Update checks the file again and refuses with the same text, which makes two boxes with the
    // one from loading. The question is never reached.
    Page().OnUpdate();
    EXPECT_EQ(2, Boxes(QStringLiteral("File CRC error!!")));
    EXPECT_EQ(0, Boxes(QStringLiteral("Do you want")));
    EXPECT_FALSE(Page().IsWorkerRunning());

    m_files.boxes.clear();
    bytes = Firmware(1024, 5);
    // The ID is printed as a signed number, so 0xFFFFFFFE reads -2.
    Put32(bytes, 0, 0xFFFFFFFEu);
    // The CRC over the 1016 bytes behind the first 8 is right, so only the ID can be the cause of
    // the refusal.
    Put32(bytes, 4, Crc32(bytes.data() + 8, 1016));
    Pick(Write("other.bin", bytes));
    // A wrong ID raises no box at loading; it shows in the file information, and only Update puts
    // it in a box.
    EXPECT_TRUE(m_files.boxes.empty());
    EXPECT_EQ(QStringLiteral("+ File Name : other.bin\n\r\n*****File ID (-2) doesn't equal. *****"),
              Page().m_strFileInfo);
    Page().OnUpdate();
    EXPECT_EQ(0, Boxes(QStringLiteral("File CRC error!!")));
    EXPECT_EQ(1, Boxes(QStringLiteral("*****File ID (-2) doesn't equal. *****")));
    EXPECT_FALSE(Page().IsWorkerRunning());
}

TEST_F(UpdatePageTest, RefusedFilesReadNothingAndKeepTheLoadedOne) {
    Page().OnUpdate();
    EXPECT_EQ(1, Boxes(QStringLiteral("No firmware file information!!")));
    // 1500 bytes make two blocks. This file and its information are what must survive each refusal
    // below.
    Pick(Write("good.bin", Firmware(1500, 9)));
    const QString info = Page().m_strFileInfo;

    const auto sparse = m_dir / "huge.bin";
    { std::ofstream(sparse, std::ios::binary).put('\x03'); }
    // 65535 blocks of 1024 bytes are 67107840 bytes, and one more byte is just too many. Resizing
    // sets the length without writing all that data.
    std::filesystem::resize_file(sparse, 65535ull * 1024 + 1);
    std::vector<std::pair<QString, QString>> refused = {
        {Write("short.bin", {1, 2, 3, 4, 5, 6, 7}),
         QStringLiteral("The firmware file is too short: 7 bytes, less than its 1024-byte header.")},
        {Write("header_only_minus_one.bin", std::vector<std::uint8_t>(1023, 0)),
         QStringLiteral("The firmware file is too short: 1023 bytes, less than its 1024-byte header.")},
        {QString::fromStdString(sparse.string()),
         QStringLiteral("The firmware file is too large: 67107841 bytes, more than the 67107840 bytes of 65535 "
                        "blocks.")},
        {QString::fromStdString((m_dir / "missing.bin").string()),
         QStringLiteral("Failed to open a firmware file!\nThe file cannot be opened: No such file or directory.")}};
    // A device or a pipe given a firmware file's name is refused at once, without waiting on the pipe.
    const auto notFiles = qvtest::MakeNotFiles(m_dir.Path(), "fw", ".bin");
    // Each of these brings its own reason, which the page must add to its general text.
    for (const auto& n : notFiles)
        refused.emplace_back(QString::fromStdString(n.path.string()),
                             QStringLiteral("Failed to open a firmware file!\n") + QString::fromLatin1(n.why));
    // Four files from the list above and three from MakeNotFiles; fewer would mean that a kind
    // went untested.
    ASSERT_EQ(7u, refused.size());
    // Set up before the first pick and asked after the last, so it covers the whole loop.
    const qvtest::FifoWatch watch(notFiles);
    for (const auto& [path, text] : refused) {
        m_files.boxes.clear();
        Pick(path);
        ASSERT_EQ(1u, m_files.boxes.size()) << path.toStdString();
        EXPECT_EQ(text, m_files.boxes[0].text);
        // Still the two blocks of good.bin: a refused file must not touch what is loaded.
        EXPECT_EQ(2, Page().m_block.count);
        EXPECT_EQ(info, Page().m_strFileInfo);
    }
    EXPECT_FALSE(watch.Freed());
    // Cancelled file dialog: nothing happens.
    m_files.boxes.clear();
    m_files.file.clear();
    Page().OnFileSelection();
    EXPECT_TRUE(m_files.boxes.empty());
    // Cancel on the question sends nothing.
    m_files.answer = pagekit::IDCANCEL;
    // good.bin is still loaded, so Update gets as far as the question; the cancel stops it there.
    Page().OnUpdate();
    EXPECT_EQ(1, Boxes(QStringLiteral("Do you want to update a firmware?")));
    EXPECT_FALSE(Page().IsWorkerRunning());
}

// Each refusal names its own cause: the file chosen with File Selection, then Update clicked, on
// the shown dialog connected to a camera (a new dialog for each file, so none is loaded before).
TEST_F(UpdatePageTest, EveryRefusalNamesItsCause) {
    // One simulator serves all the cases, so the packet count after the loop covers every one of
    // them.
    auto& sim = StartSim(Model(0x11));
    const QString crc = QStringLiteral("File CRC error!!");
    // 305419896 is 0x12345678, the ID that withId writes.
    const QString id = QStringLiteral("*****File ID (305419896) doesn't equal. *****");
    const QString noFile = QStringLiteral("No firmware file information!!");
    // Works on a copy. With keepCrc the CRC is made to fit the bytes as they are; for a damaged
    // file that would hide the damage, so the case with both faults passes false.
    auto withId = [](std::vector<std::uint8_t> b, bool keepCrc) {
        Put32(b, 0, 0x12345678u);
        if (keepCrc)
            Put32(b, 4, Crc32(b.data() + 8, b.size() - 8));
        return b;
    };
    // Needs more than 1500 bytes; the CRC in the header is left as it was.
    auto damaged = [](std::vector<std::uint8_t> b) {
        b[1500] ^= 0x40;
        return b;
    };
    const auto sparse = m_dir / "huge.bin";
    { std::ofstream(sparse, std::ios::binary).put('\x03'); }
    std::filesystem::resize_file(sparse, 65535ull * 1024 + 1);
    std::filesystem::create_directories(m_dir / "folder.bin");
    // The boxes expected at loading and at Update, in order; an empty list means that none may
    // appear.
    struct Case {
        const char* what;
        QString path;
        QStringList atLoad;
        QStringList atUpdate;
    };
    // The box check at the end picks entries 2 and 5 by position, so a case put in before them
    // must move those numbers too. With both faults, loading reports the CRC alone, while Update
    // names both in one box, a line each.
    const Case cases[] = {
        {"right CRC, wrong ID", Write("id.bin", withId(Firmware(2048, 5), true)), {}, {id}},
        {"wrong CRC, right ID", Write("crc.bin", damaged(Firmware(2048, 5))), {crc}, {crc}},
        {"wrong CRC and ID", Write("both.bin", withId(damaged(Firmware(2048, 5)), false)), {crc}, {crc + "\n" + id}},
        {"empty", Write("empty.bin", {}), {QStringLiteral("The firmware file is empty.")}, {noFile}},
        {"10 bytes",
         Write("ten.bin", std::vector<std::uint8_t>(10, 3)),
         {QStringLiteral("The firmware file is too short: 10 bytes, less than its 1024-byte header.")},
         {noFile}},
        {"beyond 65535 blocks",
         QString::fromStdString(sparse.string()),
         {QStringLiteral("The firmware file is too large: 67107841 bytes, more than the 67107840 bytes of 65535 "
                         "blocks.")},
         {noFile}},
        {"a folder",
         QString::fromStdString((m_dir / "folder.bin").string()),
         {QStringLiteral("Failed to open a firmware file!\nIt is a folder, not a file.")},
         {noFile}},
        {"a good file",
         Write("good.bin", Firmware(2048, 5)),
         {},
         {QStringLiteral("Do you want to update a firmware?")}},
    };
    m_files.answer = pagekit::IDCANCEL; // the good file is not sent
    // Joins the recorded texts and clears them, so each call reports only the boxes since the one
    // before. No box gives an empty string, as an empty expected list does.
    auto texts = [this] {
        QStringList said;
        for (const auto& box : m_files.boxes)
            said << box.text;
        m_files.boxes.clear();
        return said.join(QStringLiteral(" | ")).toStdString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the dialog of the case before; the next Dlg() makes a new one with no file loaded,
        // which is why a refused file leads to the "no file" text at Update.
        m_dlg.reset();
        ASSERT_TRUE(user::Show(Dlg()));
        ASSERT_TRUE(ConnectTo(sim));
        QTabBar* bar = Dlg().m_wzTabs->tabBar();
        // Brings the page to the front with a real click, since the buttons clicked below must be
        // visible.
        user::ClickAt(bar, bar->tabRect(Dlg().m_wzTabs->indexOf(&Page())).center());
        ASSERT_EQ(&Page(), Dlg().m_wzTabs->currentWidget());
        m_files.file = c.path;
        user::ClickAt(Page().findChild<QPushButton*>(QStringLiteral("1042")));
        EXPECT_EQ(c.atLoad.join(QStringLiteral(" | ")).toStdString(), texts());
        user::ClickAt(Page().findChild<QPushButton*>(QStringLiteral("1045")));
        EXPECT_EQ(c.atUpdate.join(QStringLiteral(" | ")).toStdString(), texts());
        Settle();
        EXPECT_FALSE(Page().IsWorkerRunning());
    }
    EXPECT_EQ(0, CountId(sim, packet::kFirmware));

    // The longest of them as the user sees them: whole in their box.
    pagekit::UiService real;
    // Numbers the two pictures, so the second does not take the name of the first.
    int n = 0;
    for (const QString& text : {cases[2].atUpdate.first(), cases[5].atLoad.first()}) {
        // The real message box waits for an answer, so MeetModals has to run it and check it while
        // it is open.
        const int met = qvtest::MeetModals(
            [&] {
                real.MessageBox(&Page(), text, pagekit::kProgramCaption, pagekit::BoxButtons::Ok,
                                pagekit::BoxIcon::Stop);
            },
            [&](QWidget& box) { ExpectTextsWhole(box, QStringLiteral("firmware_refusal_%1").arg(++n)); });
        EXPECT_EQ(1, met);
    }
}

TEST_F(UpdatePageTest, UploadArrivesWholeAtTheCamera) {
    auto& sim = StartSim(Model(0x11));
    ASSERT_TRUE(ConnectTo(sim));
    ASSERT_EQ(9, Dlg().m_wzTabs->count());
    EXPECT_EQ(QStringLiteral("Update"), Dlg().m_wzTabs->tabText(8));
    EXPECT_EQ(&Page(), Dlg().m_wzTabs->widget(8));

    // 2348 bytes: two full blocks and 300 bytes in a third.
    const auto bytes = Firmware(2 * 1024 + 300, 77);
    m_files.file = Write("camera.bin", bytes);
    // click() does nothing on a disabled button, so getting any further also shows that connecting
    // enabled these two.
    Page().findChild<QPushButton*>(QStringLiteral("1042"))->click();
    Page().findChild<QPushButton*>(QStringLiteral("1045"))->click();
    ASSERT_EQ(1, Boxes(QStringLiteral("Do you want to update a firmware?")));
    // The worker sends while the test keeps handling events; the box appears only once the worker
    // has finished.
    ASSERT_TRUE(Pump([&] { return Boxes(QStringLiteral("Completed to send a firmware file!")) == 1; }));
    EXPECT_EQ(0, Boxes(QStringLiteral("Failed")));
    EXPECT_FALSE(Page().IsWorkerRunning());

    // The page reports when it has sent everything, which can be before the camera has read it, so
    // the camera's side is waited for separately.
    ASSERT_TRUE(Pump([&] { return sim.State().firmware.complete; }));
    const camsim::FirmwareUpload up = sim.State().firmware;
    // The camera holds the file's own 2348 bytes, without the zeros that pad the last block.
    EXPECT_EQ(bytes, up.bytes);
    EXPECT_TRUE(up.crcOk);
    EXPECT_TRUE(up.magicOk);
    EXPECT_EQ(3, up.blocksReceived);
    EXPECT_EQ(77u, up.version);
    EXPECT_EQ(bytes.size(), up.size);
    std::vector<std::uint16_t> numbers;
    for (const auto& p : sim.Received()) {
        if (p.id != packet::kFirmware)
            continue;
        // 16 bytes of packet header, 12 of block fields and 1024 of data. The last packet is as
        // long as the others although only 300 of its data bytes belong to the file.
        ASSERT_EQ(16u + 1036u, p.bytes.size());
        EXPECT_EQ(kPacketMagic, p.firstWord);
        // The block fields follow the packet header: version at 16, file size at 20, number of
        // blocks at 24 and this block's number at 26, the last two 16 bits wide.
        EXPECT_EQ(77u, Get32(p.bytes, 16));
        EXPECT_EQ(bytes.size(), Get32(p.bytes, 20));
        EXPECT_EQ(3, qvlink::ByteReader(p.bytes).LE16At(24));
        numbers.push_back(qvlink::ByteReader(p.bytes).LE16At(26));
    }
    // Block numbers start at 1 and arrive in order, with none missing or repeated.
    EXPECT_EQ((std::vector<std::uint16_t>{1, 2, 3}), numbers);
}

TEST_F(UpdatePageTest, DamagedFileIsNotSent) {
    auto& sim = StartSim(Model(0x11));
    ASSERT_TRUE(ConnectTo(sim));
    auto bytes = Firmware(3000, 1);
    // Changes the very last byte, so this also shows that the CRC check reaches to the end of the
    // file.
    bytes[2999] ^= 1;
    Pick(Write("bad.bin", bytes));
    Page().OnUpdate();
    Settle();
    EXPECT_FALSE(Page().IsWorkerRunning());
    EXPECT_EQ(0, CountId(sim, 49));
    EXPECT_EQ(0, sim.State().firmware.blocksReceived);
}

TEST_F(UpdatePageTest, DisconnectMidUploadFailsAndTheWorkerEnds) {
    camsim::Options o = Model(0x11);
    o.fps = 5;
    o.firmwareStallAfter = 5; // the camera stops reading: the upload cannot finish
    auto& sim = StartSim(o);
    ASSERT_TRUE(ConnectTo(sim));
    // 4000 blocks, about 4 MB: far more than the five the camera reads, so the worker is still
    // busy when the connection ends. A small file could fit in the socket buffers and count as
    // sent.
    Pick(Write("large.bin", Firmware(4000 * 1024, 3)));
    Page().OnUpdate();
    ASSERT_TRUE(Pump([&] { return sim.State().firmware.blocksReceived == 5; }));
    Button("1022")->click(); // Disconnect
    // The worker has already ended when the click returns; its failure box follows later, so that
    // is waited for.
    EXPECT_FALSE(Page().IsWorkerRunning());
    ASSERT_TRUE(Pump([&] { return Boxes(QStringLiteral("Failed to send firmware file!!!")) == 1; }));
    EXPECT_EQ(0, Boxes(QStringLiteral("Completed")));
    const auto& box = m_files.boxes.back();
    EXPECT_EQ(QStringLiteral("Warning Message"), box.caption);
    const camsim::FirmwareUpload up = sim.State().firmware;
    EXPECT_FALSE(up.complete);
    EXPECT_EQ(5, up.blocksReceived);
    // The number of blocks comes with each packet, so the camera knows of all 4000 after reading
    // only five.
    EXPECT_EQ(4000, up.count);

    // Without a connection a new run fails at once.
    m_files.boxes.clear();
    // The file is still loaded, so the run gets past the file checks and fails for want of a
    // connection.
    Page().OnUpdate();
    ASSERT_TRUE(Pump([&] { return Boxes(QStringLiteral("Failed to send firmware file!!!")) == 1; }));
    EXPECT_FALSE(Page().IsWorkerRunning());
}

// Dravel closed in the middle of an upload: the connection ends, the worker's failure box is posted as
// it stops, and the page it was for is gone by the time the post is due. The post is dropped; nothing
// is shown for a window that is not there.
TEST_F(UpdatePageTest, ClosedMidUploadShowsNoBoxForThePageGone) {
    camsim::Options o = Model(0x11);
    o.fps = 5;
    o.firmwareStallAfter = 5;
    auto& sim = StartSim(o);
    ASSERT_TRUE(ConnectTo(sim));
    Pick(Write("large.bin", Firmware(4000 * 1024, 3)));
    Page().OnUpdate();
    ASSERT_TRUE(Pump([&] { return sim.State().firmware.blocksReceived == 5; }));
    // Without a worker still running at this point, closing the dialog would test nothing.
    ASSERT_TRUE(Page().IsWorkerRunning());
    // Removes the question's box, so any box found at the end came from the closing.
    m_files.boxes.clear();
    m_dlg.reset();
    // Handles the events still queued; a failure box that had not been dropped would be recorded
    // here.
    Settle();
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(m_files.boxes.empty()) << m_files.boxes.front().text.toStdString();
    EXPECT_FALSE(sim.State().firmware.complete);
}

} // namespace
} // namespace dravel_test
