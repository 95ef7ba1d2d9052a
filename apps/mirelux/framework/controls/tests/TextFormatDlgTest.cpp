/*
 * Drives the chart text format dialog through its own widgets and checks three effects: the bound
 * format record, the calls made to the chart and the resize events sent to the chart window. The
 * fixture fills a record with known values, shows the dialog and then clears what opening it
 * caused, so a test sees its own effects alone. Edits reach record and chart at once; OK keeps and
 * marks them, Cancel or closing undoes them.
 */
#include "framework/controls/ColorButton.h"
#include "platform/ui/SpinButton.h"
#include "TestApp.h"
#include "framework/controls/TextFormatDlg.h"
#include "qttestkit/TextFit.h"

#include <QFontComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the chart and turns a setter call into a line of text such as "size 3 20 -1", so
// order, item and value can be compared as plain strings.
struct TextTargetRecorder : IChartTextTarget {
    std::vector<std::string> calls;
    // A series of 0 is left out of the text, which is also the default for setters without one:
    // bold gives "bold 3 1", while size with series -1 ends in " -1".
    void Add(const char* what, int item, long long v, int series = 0) {
        calls.push_back(std::string(what) + " " + std::to_string(item) + " " + std::to_string(v) +
                        (series ? " " + std::to_string(series) : std::string()));
    }
    void SetTextColor(int item, COLORREF c, int series) override { Add("color", item, c, series); }
    void SetTextBold(int item, int v) override { Add("bold", item, v); }
    void SetTextItalic(int item, int v) override { Add("italic", item, v); }
    void SetTextUnderline(int item, int v) override { Add("underline", item, v); }
    void SetTextSize(int item, int size, int series) override { Add("size", item, size, series); }
    void SetTextFontName(int item, const QString& face) override {
        calls.push_back("face " + std::to_string(item) + " " + face.toStdString());
    }
    // The cast drops any fraction, so these tests compare whole degrees.
    void SetTextAngle(int item, float angle) override { Add("angle", item, static_cast<long long>(angle)); }
};

// Counts the layout requests (resize events) the chart window receives.
class ResizeCounter : public QObject {
public:
    int count = 0;

protected:
    // Only counts: the base class returns false, so the window still receives the event.
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::Resize)
            ++count;
        return QObject::eventFilter(obj, ev);
    }
};

class TextFormatDlg : public WithApp, public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        format.nTextItem = 3;
        format.strFaceName = QStringLiteral("Arial");
        format.nSize = 10;
        format.nAngle = 0;
        // A COLORREF keeps red in its lowest byte, so this is red 0x33, green 0x22, blue 0x11;
        // three different bytes make a swapped channel visible.
        format.clrText = 0x112233;
        chartWnd.resize(300, 200);
        chartWnd.installEventFilter(&resizes);
        dlg = std::make_unique<CTextFormatDlg>(&format, &chart, &chartWnd, nullptr);
        // The window must be active, because the tests rely on edits gaining and losing focus.
        ASSERT_TRUE(ShowActive(*dlg));
        size = dlg->findChild<QLineEdit*>(QStringLiteral("5017"));
        angle = dlg->findChild<QLineEdit*>(QStringLiteral("5018"));
        ASSERT_NE(size, nullptr);
        ASSERT_NE(angle, nullptr);
        chart.calls.clear();
        resizes.count = 0;
    }
    // Object names are the decimal control ids. A wrong id or widget type gives null, which the
    // callers here do not check.
    QPushButton* Button(int id) { return dlg->findChild<QPushButton*>(QString::number(id)); }
    platform::ui::SpinButton* Spin(int id) { return dlg->findChild<platform::ui::SpinButton*>(QString::number(id)); }
    // Sends single keys, so the dialog sees each intermediate text: "400" arrives as "4", "40",
    // "400". Tests therefore look at the last recorded call.
    void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Moves the focus without clicking, so the edit is left but the style button is not toggled.
    void LeaveEdit() { Button(5001)->setFocus(); }

    _chart_text_format_ format;
    TextTargetRecorder chart;
    QWidget chartWnd;
    ResizeCounter resizes;
    // Declared after the record, the recorder and the chart window, so it is destroyed before the
    // objects it was given pointers to.
    std::unique_ptr<CTextFormatDlg> dlg;
    QLineEdit* size = nullptr;
    QLineEdit* angle = nullptr;
};

TEST_F(TextFormatDlg, ControlsStartFromTheRecord) {
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("FontFormat"));
    EXPECT_EQ(size->text(), QStringLiteral("10"));
    EXPECT_EQ(angle->text(), QStringLiteral("0"));
    EXPECT_EQ(dlg->findChild<ColorButton*>(QStringLiteral("5010"))->GetColor(), QColor(0x33, 0x22, 0x11));
    for (int id : {5001, 5002, 5003}) {
        EXPECT_TRUE(Button(id)->isEnabled());
        EXPECT_FALSE(Button(id)->isChecked());
    }
    EXPECT_TRUE(chart.calls.empty());
    SaveShot(*dlg, QStringLiteral("text_format_dialog"));
}

TEST_F(TextFormatDlg, ShowsItsTextsWhole) {
    EXPECT_EQ(qvtest::ClippedTexts(dlg.get()), "");
    dlg->grab().save(QStringLiteral("/tmp/textfit-textformat.png"));
}

// The edit keeps the raw text during typing because correcting it at once would spoil longer
// numbers: the 1 of "12" is below the minimum of 8 and would be replaced before the 2 arrived.
TEST_F(TextFormatDlg, SizeIsClampedForTheChartWhileTypingAndInTheEditOnLeaving) {
    const struct {
        const char* typed;
        int chart;
        const char* shownWhileTyping;
    } cases[] = {{"5", 8, "5"}, {"400", 50, "400"}, {"12", 12, "12"}};
    for (const auto& c : cases) {
        Type(size, QString::fromLatin1(c.typed));
        EXPECT_EQ(format.nSize, c.chart) << c.typed;
        EXPECT_EQ(chart.calls.back(), "size 3 " + std::to_string(c.chart) + " -1");
        EXPECT_EQ(size->text(), QString::fromLatin1(c.shownWhileTyping));
        LeaveEdit();
        EXPECT_EQ(size->text(), QString::number(c.chart)) << c.typed;
    }
    // Checks that new layouts were requested, not how many, as that depends on the keys typed.
    EXPECT_GT(resizes.count, 0);
}

TEST_F(TextFormatDlg, AngleWrapsWhenTypedAndAtTheSpinsEnds) {
    // This is no modulo: a value below 0 goes to 359 and one above 359 goes to 0, so 725 gives 0
    // and not 5.
    const struct {
        const char* typed;
        int expected;
    } cases[] = {{"-5", 359}, {"360", 0}, {"725", 0}, {"45", 45}};
    for (const auto& c : cases) {
        angle->setFocus();
        angle->setText(QString::fromLatin1(c.typed)); // a paste; typing offers digits only
        EXPECT_EQ(format.nAngle, c.expected) << c.typed;
        EXPECT_EQ(chart.calls.back(), "angle 3 " + std::to_string(c.expected));
        LeaveEdit();
        EXPECT_EQ(angle->text(), QString::number(c.expected));
    }

    platform::ui::SpinButton* spin = Spin(322);
    angle->setText(QStringLiteral("359"));
    QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
    EXPECT_EQ(angle->text(), QStringLiteral("0"));
    EXPECT_EQ(format.nAngle, 0);
    QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
    EXPECT_EQ(angle->text(), QStringLiteral("359"));
    EXPECT_EQ(format.nAngle, 359);
    // The arrow key in the edit steps the value like the spin button does, from 359 to 358.
    angle->setFocus();
    QTest::keyClick(angle, Qt::Key_Down);
    EXPECT_EQ(format.nAngle, 358);
}

// Unlike the angle, the size does not wrap: up at 50 stays 50, and down then gives 49.
TEST_F(TextFormatDlg, SizeSpinStopsAtItsRange) {
    platform::ui::SpinButton* spin = Spin(321);
    size->setText(QStringLiteral("50"));
    QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
    EXPECT_EQ(size->text(), QStringLiteral("50"));
    QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
    EXPECT_EQ(size->text(), QStringLiteral("49"));
    EXPECT_EQ(format.nSize, 49);
}

TEST_F(TextFormatDlg, CancelRestoresExactlyTheChangedAttributes) {
    dlg->findChild<ColorButton*>(QStringLiteral("5010"))->ChooseColor(QColor(255, 0, 0));
    Type(size, QStringLiteral("20"));
    LeaveEdit();
    EXPECT_EQ(format.clrText, 0x0000FFu);
    EXPECT_EQ(format.nSize, 20);
    // Forgets the calls made by the edits, so the comparison below sees the undo alone.
    chart.calls.clear();
    resizes.count = 0;
    QTest::mouseClick(Button(5012), Qt::LeftButton);
    // Comparing the whole list also proves that untouched attributes are not sent again, and it
    // fixes the order: size before colour.
    EXPECT_EQ(chart.calls, (std::vector<std::string>{"size 3 10 -1", "color 3 " + std::to_string(0x112233) + " -1"}));
    // Two attributes are restored, but the chart window is laid out once.
    EXPECT_EQ(resizes.count, 1);
    EXPECT_EQ(format.nSize, 10);
    EXPECT_EQ(format.clrText, 0x112233u);
    EXPECT_EQ(format.bSizeChanged + format.bColorChanged, 0);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(TextFormatDlg, CancellingOnlyBoldNeedsNoNewLayout) {
    QTest::mouseClick(Button(5001), Qt::LeftButton);
    EXPECT_EQ(format.bBold, 1);
    EXPECT_EQ(chart.calls.back(), "bold 3 1");
    resizes.count = 0;
    dlg->close(); // the close box undoes like Cancel
    EXPECT_EQ(chart.calls.back(), "bold 3 0");
    EXPECT_EQ(format.bBold, 0);
    EXPECT_EQ(resizes.count, 0);
}

TEST_F(TextFormatDlg, OkKeepsChangesAndMarksThem) {
    QTest::mouseClick(Button(5002), Qt::LeftButton);
    auto* face = dlg->findChild<QFontComboBox*>(QStringLiteral("318"));
    ASSERT_NE(face, nullptr);
    // With a single font no key could change the selection; on the last entry the key goes up
    // instead of down.
    if (face->count() > 1) {
        face->setFocus();
        QTest::keyClick(face, face->currentIndex() + 1 < face->count() ? Qt::Key_Down : Qt::Key_Up);
        EXPECT_EQ(format.bFaceChanged, 0); // marks reach the record only on OK
        EXPECT_EQ(format.strFaceName, face->currentFont().family());
    }
    QTest::mouseClick(Button(5011), Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(format.bItalic, 1);
    EXPECT_EQ(format.bItalicChanged, 1);
    EXPECT_EQ(format.bFaceChanged, face->count() > 1 ? 1 : 0);
    EXPECT_EQ(format.bSizeChanged, 0);
}

TEST_F(TextFormatDlg, OkWithOutOfRangeEditStaysOpen) {
    // The edit is not left first, so "-5" is still its text when OK checks the range.
    angle->setText(QStringLiteral("-5"));
    QTest::mouseClick(Button(5011), Qt::LeftButton);
    EXPECT_TRUE(dlg->isVisible());
    // The box is looked up right after the click, so OK has to return while it is open; a blocking
    // message would hang the test here.
    auto* box = dlg->findChild<QMessageBox*>(QStringLiteral("rangeMessage"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("0 and 359")));
    box->close();
}

// QDialog by default rejects on Escape and presses a default button on Enter, and a line edit
// passes such keys on to its parent, hence both receivers are tried.
TEST_F(TextFormatDlg, EnterAndEscapeDoNotCloseIt) {
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    QTest::keyClick(size, Qt::Key_Return);
    QTest::keyClick(size, Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
}

TEST(TextFormatDlgStyles, ItemWithoutStylesDisablesTheStyleButtons) {
    TestApp();
    _chart_text_format_ format;
    format.strFaceName = QStringLiteral("Arial");
    format.bStyle = 0;
    format.bBold = 1;
    // Null chart and window are accepted by the constructor; the dialog is never shown here.
    CTextFormatDlg dlg(&format, nullptr, nullptr, nullptr);
    for (int id : {5001, 5002, 5003})
        EXPECT_FALSE(dlg.findChild<QPushButton*>(QString::number(id))->isEnabled());
    // Disabled buttons still show the record's state: bBold is 1, so the button stays checked.
    EXPECT_TRUE(dlg.findChild<QPushButton*>(QStringLiteral("5001"))->isChecked());
}

} // namespace
