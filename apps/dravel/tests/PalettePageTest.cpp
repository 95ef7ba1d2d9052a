// The WZ Palette page in the dialog: its start state and golden colour-scheme file, the selected
// peg's controls, Load and Save (damaged files included), the user-palette message (colour
// conversion, index order, the PNG) and its upload to the camera simulator.
#include "DravelTestKit.h"
#include "dravelkit/SchemeFiles.h"
#include "qv_link/QvByteReader.h"
#include "PageControls.h"
#include "testkit/NotAFile.h"
#include "qttestkit/StalledCamera.h"
#include "UserInput.h"

#include "gradient/GradientCtrlImpl.h"
#include "pages/ColorButton.h"
#include "pages/ColourPopup.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <array>
#include <cstring>
#include <fstream>

namespace dravel_test {
namespace {

// Answers the file dialogs with chosen paths.
class FileUi : public RecordingUi {
public:
    QString OpenFileName(QWidget*, const QString&, const QString& filter) override {
        filters.push_back(filter);
        return openPath;
    }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString& filter) override {
        filters.push_back(filter);
        return savePath;
    }
    QString openPath;
    QString savePath;
    std::vector<QString> filters;
};

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::array<std::uint8_t, 4> EntryBytes(const IRF_USER_PALETTE_MSG_T& msg, int index) {
    std::array<std::uint8_t, 4> b{};
    std::memcpy(b.data(), &msg.entries[4 * index], 4);
    return b;
}

std::uint32_t PngCount(const IRF_USER_PALETTE_MSG_T& msg) {
    return qvlink::ByteReader(msg.pngSize).LE32();
}

class PalettePageTest : public DravelTest {
protected:
    void SetUp() override {
        DravelTest::SetUp();
        pagekit::SetUi(&m_files);
        // Send must leave nothing in the current folder.
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(m_dir.Path().string()));
        // The page as a connected WZ camera enables it; tests with the simulator connect for real.
        Dlg().m_wzTabs->setEnabled(true);
    }
    void TearDown() override {
        QDir::setCurrent(m_oldCwd);
        DravelTest::TearDown();
    }
    CTabPaletteDlg& Page() { return Dlg().m_tabPalette; }
    CGradientCtrl& Editor() { return *Page().m_ctrlGradient; }
    QString SelectedTitle() { return In<QGroupBox>(Page(), "1008")->title(); }
    void PressEditor(QPoint p) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), Editor().mapToGlobal(QPointF(p)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Editor(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), Editor().mapToGlobal(QPointF(p)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&Editor(), &release);
    }
    void DoubleClickEditor(QPoint p) {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(p), Editor().mapToGlobal(QPointF(p)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Editor(), &e);
    }
    // A gradient of one colour, background off.
    void OneColour(COLORREF c) {
        CGradient& g = Editor().GetGradient();
        while (g.GetPegCount() > 0)
            g.RemovePeg(0);
        g.SetPeg(CGradient::PEG_START, c, 0.0f);
        g.SetPeg(CGradient::PEG_END, c, 1.0f);
        g.AddPeg(c, 0.5f);
        g.SetUseBackground(false);
    }

    FileUi m_files;
    QString m_oldCwd;
};

TEST_F(PalettePageTest, StartsWithItsGradientAndControls) {
    CTabPaletteDlg& page = Page();
    EXPECT_EQ(QStringLiteral("Selected Peg - ID -1 [None]"), SelectedTitle());
    EXPECT_FALSE(In<QLineEdit>(page, "1006")->isEnabled());
    EXPECT_FALSE(In<QWidget>(page, "1012")->isEnabled());
    EXPECT_FALSE(In<QWidget>(page, "1007")->isEnabled());
    EXPECT_EQ(QStringLiteral("Cosine"), In<QComboBox>(page, "1023")->currentText());
    EXPECT_EQ(QStringLiteral("8"), In<QLineEdit>(page, "1029")->text());
    EXPECT_FALSE(In<QLineEdit>(page, "1029")->isEnabled());
    EXPECT_FALSE(In<QCheckBox>(page, "1030")->isChecked());
    EXPECT_TRUE(In<QCheckBox>(page, "1031")->isChecked());
    EXPECT_TRUE(In<QCheckBox>(page, "1038")->isChecked());
    EXPECT_FALSE(In<QCheckBox>(page, "1039")->isChecked());
    EXPECT_TRUE(In<QRadioButton>(page, "1073")->isChecked());
    EXPECT_EQ(QStringLiteral("0.5"), In<QLineEdit>(page, "1004")->text());
    EXPECT_EQ(0x0000FFu, In<CColorButton>(page, "1005")->m_clrCurrent);
    EXPECT_EQ(CGradient::PEG_NONE, Editor().GetSelIndex());
    EXPECT_TRUE(Dlg().m_pageLog.end() ==
                std::find_if(Dlg().m_pageLog.begin(), Dlg().m_pageLog.end(),
                             [](const std::string& s) { return s.rfind("CTabPaletteDlg", 0) == 0; }))
        << "the dialog drives the other pages only";

    // Save writes the start gradient as its golden colour-scheme file.
    m_files.savePath = QString::fromStdString((m_dir / "start").string());
    Click(page, "1051");
    const std::vector<std::uint8_t> golden = {
        0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x7F, 0x00, 0x8b, 0x6c, 0xe7, 0x3d, // 0x7FFFFF at 0.113
        0xFF, 0xFF, 0x00, 0x00, 0x9a, 0x99, 0x99, 0x3e,                         // 0x00FFFF at 0.3
        0xFF, 0x7F, 0x00, 0x00, 0xcd, 0xcc, 0xcc, 0x3e,                         // 0x007FFF at 0.4
        0xFF, 0x00, 0x00, 0x00, 0x8f, 0xc2, 0x15, 0x3f,                         // 0x0000FF at 0.585
        0x7F, 0x00, 0x00, 0x00, 0x0a, 0xd7, 0x43, 0x3f,                         // 0x00007F at 0.765
    };
    EXPECT_EQ(golden, ReadFile(m_dir / "start.cip")) << "the default extension is added";
    EXPECT_TRUE(m_ui.boxes.empty() && m_files.boxes.empty());
    EXPECT_EQ(QStringLiteral("Colour Scheme (*.cip)"), m_files.filters.back());

    // Screenshot of the page as a WZ camera shows it.
    auto& sim = StartSim(Model(0x11));
    ASSERT_TRUE(ConnectTo(sim));
    Dlg().m_wzTabs->setCurrentWidget(&Page());
    Dlg().resize(900, 700);
    Dlg().show();
    Settle();
    Shot(QStringLiteral("dravel_wz_palette"));
    // Pegs on both sides with a peg selected.
    Click(page, "1039");
    PressEditor(Editor().Impl().GetPegRect(3, 0).center());
    Settle();
    Shot(QStringLiteral("dravel_wz_palette_selected"));
}

TEST_F(PalettePageTest, SelectedPegControls) {
    CTabPaletteDlg& page = Page();
    // The start square on the right-hand side.
    PressEditor(Editor().Impl().GetPegRect(CGradient::PEG_START, 1).center());
    EXPECT_EQ(QStringLiteral("Selected Peg - ID -3 [Start Peg]"), SelectedTitle());
    EXPECT_EQ(QStringLiteral("0"), In<QLineEdit>(page, "1006")->text());
    EXPECT_TRUE(In<QLineEdit>(page, "1006")->isEnabled());
    auto* colour = In<CColorButton>(page, "1007");
    EXPECT_TRUE(colour->isEnabled());
    EXPECT_EQ(0xFFFFFFu, colour->m_clrCurrent);
    // A colour chosen in the selected-peg button becomes the start colour.
    colour->click();
    CColourPopup* popup = colour->Popup();
    ASSERT_NE(nullptr, popup);
    const QPoint red = popup->CellRect(16).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(red), popup->mapToGlobal(QPointF(red)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(popup, &move);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(popup, &enter);
    EXPECT_EQ(0x0000FFu, Editor().GetGradient().GetPeg(CGradient::PEG_START).m_clrColour);
    EXPECT_EQ(5, Editor().GetGradient().GetPegCount());

    // A peg: its position typed in the edit moves it; Delete removes it and selects the one before.
    PressEditor(Editor().Impl().GetPegRect(2, 1).center());
    EXPECT_EQ(QStringLiteral("Selected Peg - ID 2"), SelectedTitle());
    EXPECT_EQ(QStringLiteral("0.4"), In<QLineEdit>(page, "1006")->text());
    In<QLineEdit>(page, "1006")->setText(QStringLiteral("0.9"));
    EXPECT_EQ(4, Editor().GetSelIndex());
    EXPECT_EQ(QStringLiteral("Selected Peg - ID 4"), SelectedTitle());
    EXPECT_FLOAT_EQ(0.9f, Editor().GetGradient().GetPeg(4).m_fPos);
    Click(page, "1012");
    EXPECT_EQ(4, Editor().GetGradient().GetPegCount());
    EXPECT_EQ(3, Editor().GetSelIndex());
    EXPECT_EQ(QStringLiteral("Selected Peg - ID 3"), SelectedTitle());

    // Double-clicks: on a peg its values in a box, on the bar a new peg in the bar's colour there.
    DoubleClickEditor(Editor().Impl().GetPegRect(3, 1).center());
    ASSERT_EQ(1u, m_files.boxes.size());
    EXPECT_EQ(QStringLiteral("Position: 0.76\nColour: RGB(127, 0, 0)"), m_files.boxes[0].text);
    EXPECT_EQ(QStringLiteral("You just double clicked on a peg!"), m_files.boxes[0].caption);
    const float pos = Editor().Impl().PixelToPos(150);
    const COLORREF there = Editor().GetGradient().ColourAt(pos);
    DoubleClickEditor(QPoint(40, 150));
    const int added = Editor().GetGradient().FindSegment(pos);
    ASSERT_GE(added, 0);
    EXPECT_EQ(5, Editor().GetGradient().GetPegCount());
    EXPECT_EQ(there, Editor().GetGradient().GetPeg(added + 1).m_clrColour);
}

TEST_F(PalettePageTest, PropertyControlsChangeTheGradient) {
    CTabPaletteDlg& page = Page();
    CGradient& g = Editor().GetGradient();
    Click(page, "1030");
    EXPECT_TRUE(In<QLineEdit>(page, "1029")->isEnabled());
    EXPECT_EQ(8, g.GetQuantization());
    Click(page, "1030");
    EXPECT_EQ(-1, g.GetQuantization());
    Choose(page, "1023", CGradient::HslLongest);
    EXPECT_EQ(CGradient::HslLongest, g.GetInterpolationMethod());
    Click(page, "1039");
    EXPECT_TRUE(Editor().IsPegSideShown(0));
    Click(page, "1038");
    EXPECT_FALSE(Editor().IsPegSideShown(1));
    Click(page, "1031");
    EXPECT_FALSE(Editor().m_bShowTips);
    In<QLineEdit>(page, "1004")->setText(QStringLiteral("0.25"));
    Click(page, "1002");
    ASSERT_EQ(6, g.GetPegCount());
    EXPECT_FLOAT_EQ(0.25f, g.GetPeg(1).m_fPos);
    EXPECT_EQ(0x0000FFu, g.GetPeg(1).m_clrColour);
}

TEST_F(PalettePageTest, LoadResetsTheSelectionAndRefusesDamagedFiles) {
    CTabPaletteDlg& page = Page();
    CGradient scheme;
    scheme.SetInterpolationMethod(CGradient::Reverse);
    scheme.SetQuantization(5);
    scheme.AddPeg(0x00FF00, 0.5f);
    const auto bytes = scheme.Serialize();
    qvtest::TempDir::Write(m_dir / "scheme.cip", std::string(bytes.begin(), bytes.end()));

    Click(page, "1039");
    PressEditor(Editor().Impl().GetPegRect(1, 1).center());
    m_files.openPath = QString::fromStdString((m_dir / "scheme.cip").string());
    Click(page, "1049");
    EXPECT_TRUE(m_files.boxes.empty());
    EXPECT_EQ(bytes, Editor().GetGradient().Serialize());
    EXPECT_EQ(CGradient::PEG_NONE, Editor().GetSelIndex());
    EXPECT_EQ(QStringLiteral("Selected Peg - ID -1 [None]"), SelectedTitle());
    EXPECT_EQ(QStringLiteral("Reverse"), In<QComboBox>(page, "1023")->currentText());
    EXPECT_TRUE(In<QCheckBox>(page, "1038")->isChecked());
    EXPECT_FALSE(In<QCheckBox>(page, "1039")->isChecked());
    // The quantization controls show the scheme's: on with its 5 entries, the count editable.
    EXPECT_TRUE(In<QCheckBox>(page, "1030")->isChecked());
    EXPECT_EQ(QStringLiteral("5"), In<QLineEdit>(page, "1029")->text());
    EXPECT_TRUE(In<QLineEdit>(page, "1029")->isEnabled());
    // A scheme without quantization turns the box off again; the count stays for the next time it is on.
    CGradient plain;
    const auto plainBytes = plain.Serialize();
    qvtest::TempDir::Write(m_dir / "plain.cip", std::string(plainBytes.begin(), plainBytes.end()));
    m_files.openPath = QString::fromStdString((m_dir / "plain.cip").string());
    Click(page, "1049");
    EXPECT_FALSE(In<QCheckBox>(page, "1030")->isChecked());
    EXPECT_FALSE(In<QLineEdit>(page, "1029")->isEnabled());
    EXPECT_EQ(plainBytes, Editor().GetGradient().Serialize());
    m_files.openPath = QString::fromStdString((m_dir / "scheme.cip").string());
    Click(page, "1049");

    // A damaged file: one box, the gradient as it was.
    auto damaged = bytes;
    damaged[20] = 12; // method 12
    qvtest::TempDir::Write(m_dir / "damaged.cip", std::string(damaged.begin(), damaged.end()));
    m_files.openPath = QString::fromStdString((m_dir / "damaged.cip").string());
    Click(page, "1049");
    EXPECT_EQ(1u, m_files.boxes.size());
    EXPECT_EQ(bytes, Editor().GetGradient().Serialize());
    m_files.openPath = QString::fromStdString((m_dir / "missing.cip").string());
    Click(page, "1049");
    EXPECT_EQ(2u, m_files.boxes.size());
    EXPECT_EQ(bytes, Editor().GetGradient().Serialize());
}

// A scheme whose quantization the entry count field cannot hold is refused with the file and changes
// nothing; a disabled field is never checked, so peg clicks and the quantization box ask nothing; and
// after a load the disabled position field shows no position of a peg of the scheme before.
TEST_F(PalettePageTest, AQuantizationBeyondTheFieldIsRefusedAndDisabledFieldsAreNeverChecked) {
    CTabPaletteDlg& page = Page();
    CGradient huge;
    huge.SetQuantization(2147483647);
    huge.AddPeg(0x00FF00, 0.5f);
    const auto hugeBytes = huge.Serialize();
    qvtest::TempDir::Write(m_dir / "huge.cip", std::string(hugeBytes.begin(), hugeBytes.end()));
    const auto before = Editor().GetGradient().Serialize();
    PressEditor(Editor().Impl().GetPegRect(2, 1).center());
    EXPECT_EQ(QStringLiteral("0.4"), In<QLineEdit>(page, "1006")->text());

    m_files.openPath = QString::fromStdString((m_dir / "huge.cip").string());
    Click(page, "1049");
    ASSERT_EQ(1u, m_files.boxes.size());
    EXPECT_EQ(m_files.openPath +
                  QStringLiteral(" could not be loaded:\nIts quantization of 2147483647 entries is more than the "
                                 "1000 the page takes."),
              m_files.boxes[0].text);
    EXPECT_EQ(before, Editor().GetGradient().Serialize());
    EXPECT_EQ(QStringLiteral("8"), In<QLineEdit>(page, "1029")->text());
    EXPECT_FALSE(In<QCheckBox>(page, "1030")->isChecked());

    // The box on, a count past the field's range typed, the box off: the one check is of the field the
    // user had in hand. From then on, with the field disabled, nothing asks.
    m_files.boxes.clear();
    Click(page, "1030");
    auto* entries = In<QLineEdit>(page, "1029");
    entries->selectAll();
    QTest::keyClicks(entries, QStringLiteral("5000"));
    Click(page, "1030");
    ASSERT_EQ(1u, m_files.boxes.size());
    EXPECT_EQ(QStringLiteral("Please enter an integer between 1 and 1000."), m_files.boxes[0].text);
    EXPECT_FALSE(entries->isEnabled());
    EXPECT_EQ(QStringLiteral("1000"), entries->text());
    EXPECT_EQ(-1, Editor().GetGradient().GetQuantization());
    m_files.boxes.clear();
    PressEditor(Editor().Impl().GetPegRect(1, 1).center());
    DoubleClickEditor(QPoint(40, 150));
    PressEditor(Editor().Impl().GetPegRect(CGradient::PEG_START, 1).center());
    Click(page, "1002");
    EXPECT_TRUE(m_files.boxes.empty()) << m_files.boxes[0].text.toStdString();
    // On again: the gradient takes the count the field shows.
    Click(page, "1030");
    EXPECT_EQ(1000, Editor().GetGradient().GetQuantization());
    Click(page, "1030");
    EXPECT_TRUE(m_files.boxes.empty()) << m_files.boxes[0].text.toStdString();

    // A good scheme loads; the position field, disabled with no peg selected, is empty.
    CGradient plain;
    const auto plainBytes = plain.Serialize();
    qvtest::TempDir::Write(m_dir / "plain.cip", std::string(plainBytes.begin(), plainBytes.end()));
    m_files.openPath = QString::fromStdString((m_dir / "plain.cip").string());
    PressEditor(Editor().Impl().GetPegRect(1, 1).center());
    ASSERT_FALSE(In<QLineEdit>(page, "1006")->text().isEmpty());
    Click(page, "1049");
    EXPECT_TRUE(m_files.boxes.empty()) << m_files.boxes[0].text.toStdString();
    EXPECT_EQ(plainBytes, Editor().GetGradient().Serialize());
    EXPECT_FALSE(In<QLineEdit>(page, "1006")->isEnabled());
    EXPECT_EQ(QString(), In<QLineEdit>(page, "1006")->text());
    SaveShot(page, QStringLiteral("palette_after_load"));
    // Selecting a peg shows its position again.
    PressEditor(Editor().Impl().GetPegRect(CGradient::PEG_START, 1).center());
    EXPECT_EQ(QStringLiteral("0"), In<QLineEdit>(page, "1006")->text());
    EXPECT_TRUE(m_files.boxes.empty());
}

// Load through the program's own file dialog: a link to /dev/zero, a FIFO or a socket named as a
// scheme is refused at once with its reason, and the page takes the next click.
TEST_F(PalettePageTest, ADeviceOrAPipeChosenAsASchemeIsRefusedAtOnce) {
    // The real dialog, answered as a user does: the name typed into its file name field, then Open.
    class DialogUi : public FileUi {
    public:
        QString OpenFileName(QWidget* parent, const QString& caption, const QString& filter) override {
            QTimer::singleShot(0, [this] { Answer(); });
            return real.OpenFileName(parent, caption, filter);
        }
        void Answer() {
            QFileDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                    dialog = d;
            if (!dialog) {
                QTimer::singleShot(10, [this] { Answer(); });
                return;
            }
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name->setText(openPath);
            QTest::keyClick(name, Qt::Key_Return);
        }
        pagekit::UiService real; // the program's own dialogs
    };
    DialogUi ui;
    pagekit::SetUi(&ui);
    const auto notFiles = qvtest::MakeNotFiles(m_dir.Path(), "scheme", ".cip");
    ASSERT_EQ(3u, notFiles.size());
    const qvtest::FifoWatch watch(notFiles);
    const auto before = Editor().GetGradient().Serialize();
    for (const auto& n : notFiles) {
        SCOPED_TRACE(n.kind);
        ui.boxes.clear();
        ui.openPath = QString::fromStdString(n.path.string());
        Click(Page(), "1049");
        ASSERT_EQ(1u, ui.boxes.size());
        EXPECT_EQ(ui.openPath + QStringLiteral(" could not be loaded:\n") + QString::fromLatin1(n.why),
                  ui.boxes[0].text);
        EXPECT_EQ(before, Editor().GetGradient().Serialize());
        // The window answers: a click on a peg selects it.
        PressEditor(Editor().Impl().GetPegRect(CGradient::PEG_START, 1).center());
        EXPECT_EQ(QStringLiteral("Selected Peg - ID -3 [Start Peg]"), SelectedTitle());
    }
    EXPECT_FALSE(watch.Freed());
    pagekit::SetUi(&m_files);
}

// A scheme at the size limit (1 MiB: 131,068 pegs) loads, paints and answers a click on a peg; how long
// that takes is measured in bench_dravel_palette.
TEST_F(PalettePageTest, ASchemeAtTheSizeLimitLoadsPaintsAndTakesAClick) {
    const std::vector<std::uint8_t> bytes = dravelkit::SchemeOfManyPegs(dravelkit::kPegsAtTheLimit);
    ASSERT_EQ(std::size_t{1} << 20, bytes.size());
    qvtest::TempDir::Write(m_dir / "large.cip", std::string(bytes.begin(), bytes.end()));
    m_files.openPath = QString::fromStdString((m_dir / "large.cip").string());
    Click(Page(), "1049");
    ASSERT_TRUE(m_files.boxes.empty()) << m_files.boxes[0].text.toStdString();
    ASSERT_EQ(131068, Editor().GetGradient().GetPegCount());
    const QImage shown = Editor().grab().toImage();
    EXPECT_FALSE(shown.isNull());

    // A click on the marks picks the first peg whose mark holds the point, as with few pegs.
    const std::vector<int> offsets = Editor().Impl().PegOffsets();
    const QPoint at = Editor().Impl().GetPegRect(70000, 1, offsets[70000]).center();
    PressEditor(at);
    const int picked = Editor().GetSelIndex();
    ASSERT_GE(picked, 0);
    EXPECT_TRUE(Editor().Impl().GetPegRect(picked, 1, offsets[std::size_t(picked)]).contains(at));
    for (int i = 0; i < picked; ++i)
        ASSERT_FALSE(Editor().Impl().GetPegRect(i, 1, offsets[std::size_t(i)]).contains(at)) << i;
    EXPECT_EQ(QStringLiteral("Selected Peg - ID %1").arg(picked), SelectedTitle());
}

TEST_F(PalettePageTest, PaletteEntriesFromTableColours) {
    struct Case {
        std::uint8_t r, g, b;
        std::uint32_t y, cb, cr;
    };
    const Case cases[] = {
        {255, 255, 255, 235, 128, 128}, {0, 0, 0, 16, 128, 128},  {255, 0, 0, 82, 91, 240},
        {0, 0, 255, 41, 240, 111},      {0, 255, 0, 145, 55, 35}, // negative sums are cut toward zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cr << 24 | c.y << 8 | c.cb, CTabPaletteDlg::PaletteEntry(c.r, c.g, c.b))
            << int(c.r) << "," << int(c.g) << "," << int(c.b);
    // A PNG that does not fit goes without its image rather than cut.
    std::array<std::uint8_t, 768> table{};
    const auto msg = CTabPaletteDlg::BuildMessage(table.data(), 1, QByteArray(1001, 'x'));
    EXPECT_EQ(0u, PngCount(msg));
    EXPECT_EQ(0, msg.png[0]);
    EXPECT_EQ(1, msg.slot);
}

TEST_F(PalettePageTest, SendWithoutACameraBuildsTheMessageAndFails) {
    OneColour(0xFFFFFF);
    Click(Page(), "1050");
    ASSERT_EQ(1u, m_files.boxes.size());
    EXPECT_EQ(QStringLiteral("Failed to send user palette!!!"), m_files.boxes[0].text);
    EXPECT_EQ(QStringLiteral("Warning Message"), m_files.boxes[0].caption);
    const IRF_USER_PALETTE_MSG_T& msg = Page().m_msgUserPalette;
    for (int k = 0; k < 256; ++k)
        ASSERT_EQ((std::array<std::uint8_t, 4>{0x80, 0xEB, 0x00, 0x80}), EntryBytes(msg, k)) << k;
    EXPECT_EQ(0, msg.slot);
    EXPECT_EQ(9, In<QComboBox>(Dlg().m_tabOne, "1013")->currentIndex() + 9)
        << "no camera: the Video page is left alone";
    EXPECT_EQ(0, In<QComboBox>(Dlg().m_tabOne, "1013")->currentIndex());
}

TEST_F(PalettePageTest, StartGradientMessageAndItsImage) {
    {
        QFile victim(QStringLiteral("victim"));
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("keep me");
    }
    ASSERT_TRUE(QFile::link(QDir::current().filePath(QStringLiteral("victim")), QStringLiteral("user_pal.png")));
    Click(Page(), "1050");
    const IRF_USER_PALETTE_MSG_T& msg = Page().m_msgUserPalette;
    std::array<std::uint8_t, 768> table{};
    Editor().GetGradient().BuildColourTable(table.data(), 256);
    auto entry = [&](int i) {
        const std::uint32_t v = CTabPaletteDlg::PaletteEntry(table[3 * i + 2], table[3 * i + 1], table[3 * i]);
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                           static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    };
    for (int k = 0; k < 255; ++k)
        ASSERT_EQ(entry(255 - k), EntryBytes(msg, k)) << k;
    // Index 255 carries entry 1, as index 254 does; the black background (entry 0) is not sent.
    // Index 0 is the end of the gradient.
    EXPECT_EQ(entry(1), EntryBytes(msg, 255));
    EXPECT_EQ(EntryBytes(msg, 254), EntryBytes(msg, 255));
    EXPECT_NE(entry(0), EntryBytes(msg, 255));

    const std::uint32_t count = PngCount(msg);
    ASSERT_GT(count, 0u);
    ASSERT_LE(count, 1000u);
    const QByteArray png(reinterpret_cast<const char*>(msg.png), static_cast<int>(count));
    for (std::size_t i = count; i < sizeof msg.png; ++i)
        ASSERT_EQ(0, msg.png[i]);
    QBuffer buffer;
    buffer.setData(png);
    QImageReader reader(&buffer, "png");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    ASSERT_EQ(QSize(1, 256), image.size());
    for (int y = 0; y < 256; ++y)
        ASSERT_EQ(qRgb(table[3 * y + 2], table[3 * y + 1], table[3 * y]), image.pixel(0, y)) << y;
    // The copy is left in a private folder of its own, never in the current folder: a link planted there
    // leads nowhere.
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("user_pal.png")), QDir::current().filePath(QStringLiteral("victim")));
    QFile victim(QStringLiteral("victim"));
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("keep me"));
    QString left;
    for (const QFileInfo& dir : QDir::temp().entryInfoList({QStringLiteral("dravel-*")}, QDir::Dirs))
        if (QFileInfo(dir.filePath() + QStringLiteral("/user_pal.png")).lastModified() > QFileInfo(left).lastModified())
            left = dir.filePath() + QStringLiteral("/user_pal.png");
    ASSERT_FALSE(left.isEmpty());
    EXPECT_EQ(QFile(QFileInfo(left).path()).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    QFile copy(left);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(png, copy.readAll());
}

TEST_F(PalettePageTest, UploadReachesTheCameraSlot) {
    auto& sim = StartSim(Model(0x11));
    ASSERT_TRUE(ConnectTo(sim));
    auto* list = In<QComboBox>(Dlg().m_tabOne, "1013");
    const std::size_t before = sim.Received().size();
    Click(Page(), "1074");
    Click(Page(), "1050");
    // Told once the camera has taken it.
    ASSERT_TRUE(Pump([&] { return !m_files.boxes.empty(); }));
    Settle();
    ASSERT_EQ(1u, m_files.boxes.size());
    EXPECT_EQ(QStringLiteral("Sended user palette!!!"), m_files.boxes[0].text);
    EXPECT_EQ(QStringLiteral("Message"), m_files.boxes[0].caption);
    const IRF_USER_PALETTE_MSG_T msg = Page().m_msgUserPalette;
    EXPECT_EQ(1, msg.slot);
    ASSERT_TRUE(Pump([&] { return sim.State().userPalettes[1].received; }));
    const camsim::UserPalette stored = sim.State().userPalettes[1];
    EXPECT_FALSE(sim.State().userPalettes[0].received);
    EXPECT_EQ(std::vector<std::uint8_t>(msg.entries, msg.entries + 1024), stored.entries);
    EXPECT_EQ(PngCount(msg), stored.pngSize);
    EXPECT_EQ(std::vector<std::uint8_t>(msg.png, msg.png + PngCount(msg)), stored.png);
    EXPECT_EQ(QStringLiteral("User Color2"), list->currentText());
    for (std::size_t i = before; i < sim.Received().size(); ++i)
        EXPECT_NE(39, sim.Received()[i].id) << "the Video page sends no command for it";

    // The camera refuses a slot it does not have and a PNG count beyond 1000.
    IRF_USER_PALETTE_MSG_T bad = msg;
    bad.slot = 2;
    ASSERT_TRUE(Dlg().SendUserPalette(reinterpret_cast<const std::uint8_t*>(&bad)));
    bad.slot = 0;
    bad.pngSize[0] = 0xE9; // 1001
    bad.pngSize[1] = 0x03;
    ASSERT_TRUE(Dlg().SendUserPalette(reinterpret_cast<const std::uint8_t*>(&bad)));
    ASSERT_TRUE(Pump([&] { return sim.State().palettesRefused == 2; }));
    EXPECT_FALSE(sim.State().userPalettes[0].received);
}

// Send to a camera that stopped reading, its connection full: no press is told as sent; each is told
// as not sent once its message is given up (the send's deadline ends the connection), and the camera
// never got a palette.
TEST_F(PalettePageTest, ASendToACameraThatStoppedReadingIsToldAsNotSent) {
    auto& sim = StartSim(Model(0x11));
    ASSERT_TRUE(ConnectTo(sim));
    ASSERT_TRUE(user::Show(Dlg()));
    QTabBar* const tabs = Dlg().m_wzTabs->tabBar();
    user::ClickAt(tabs, tabs->tabRect(Dlg().m_wzTabs->indexOf(&Page())).center());
    ASSERT_NO_FATAL_FAILURE(StopReadingAndFill(sim));

    m_files.boxes.clear();
    constexpr int kPresses = 3;
    for (int i = 0; i < kPresses; ++i)
        user::ClickAt(In<QPushButton>(Page(), "1050"));
    EXPECT_EQ(0, m_files.Count(QStringLiteral("Sended user palette!!!"))) << "told as sent before it went";
    Shot(QStringLiteral("palette_send_pending"));
    ASSERT_TRUE(Pump([&] { return m_files.Count(QStringLiteral("Failed to send user palette!!!")) == kPresses; }, 30s));
    Settle();
    EXPECT_EQ(0, m_files.Count(QStringLiteral("Sended user palette!!!")));
    for (const auto& box : m_files.boxes) {
        if (box.text.startsWith(QStringLiteral("Failed to send user palette"))) {
            EXPECT_EQ(QStringLiteral("Warning Message"), box.caption);
        }
    }
    EXPECT_EQ(0u, Dlg().m_nConnected) << "the given-up send ends the connection";
    EXPECT_FALSE(sim.State().userPalettes[0].received);
    Shot(QStringLiteral("palette_send_not_sent"));
}

TEST_F(PalettePageTest, AnRvCameraKeepsItsVideoPage) {
    auto& sim = StartSim(Model(0x21));
    ASSERT_TRUE(ConnectTo(sim));
    auto* list = In<QComboBox>(Dlg().m_tabOne, "1013");
    const int shown = list->currentIndex();
    // The WZ pages are out of reach with an RV camera; the handler itself still leaves Video alone.
    Page().m_nUserPaletteSlot = 1;
    Page().UpdateData(false);
    Page().OnSend();
    ASSERT_TRUE(Pump([&] { return !m_files.boxes.empty(); }));
    EXPECT_EQ(QStringLiteral("Sended user palette!!!"), m_files.boxes.at(0).text);
    EXPECT_EQ(shown, list->currentIndex());
    ASSERT_TRUE(Pump([&] { return sim.State().userPalettes[1].received; }));
}

} // namespace
} // namespace dravel_test
