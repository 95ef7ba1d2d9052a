/*
 * Drives the edit, combo box and check button controls with simulated keys, mouse and focus, and
 * checks both what they show and what they report. One recorder implements the four handler
 * interfaces and turns the calls into text lines holding the control's id, so a test can compare
 * whole sequences or count single lines. The last test covers the length limit of plain line
 * edits, which needs no handler.
 */
#include "framework/controls/BCGPComboBoxEx.h"
#include "framework/controls/BCGPEditEx.h"
#include "framework/controls/CheckBoxBtn.h"
#include "framework/controls/DlgCtrlId.h"
#include "framework/controls/EditEx.h"
#include "framework/controls/FieldLength.h"
#include "TestApp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records every handler call as one line, e.g. "key 5017 13".
struct Recorder : IEditHandlerEx, IBCGPEditHandlerEx, IComboHandlerEx, ICheckBoxBtnHandlerEx {
    std::vector<std::string> calls;
    bool passFilter = true;
    int filtered = 0;

    void Add(const std::string& s) { calls.push_back(s); }
    void OnEditKeyDown(int id, unsigned key, std::intptr_t) override {
        Add("key " + std::to_string(id) + " " + std::to_string(key));
    }
    void OnEditUpdate(int id) override { Add("update " + std::to_string(id)); }
    void OnEditChange(int id) override { Add("change " + std::to_string(id)); }
    void OnEditSetFocus(int id) override { Add("setfocus " + std::to_string(id)); }
    void OnEditKillFocus(int id) override { Add("killfocus " + std::to_string(id)); }
    void OnEditMouseHover() override { Add("hover"); }
    void OnEditMouseLeave() override { Add("leave"); }
    // Returning false asks the edit to drop the event. Only key presses are counted and refused;
    // other events pass even when passFilter is false, so focus and painting go on as usual.
    bool OnEditPreTranslate(int, QEvent* ev) override {
        if (ev->type() == QEvent::KeyPress)
            ++filtered;
        return passFilter || ev->type() != QEvent::KeyPress;
    }
    void OnComboSelChange(int id, int index) override {
        Add("sel " + std::to_string(id) + " " + std::to_string(index));
    }
    void OnCheckBoxClicked(int id) override { Add("clicked " + std::to_string(id)); }

    [[nodiscard]] int Count(const std::string& s) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), s));
    }
};

class EditControls : public WithApp, public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
};

// Commas already in the text are ignored before grouping: "1,234,5678" is what stands in the field
// when 8 is typed behind "1,234,567", and it must become "12,345,678". Leading zeros go, and text
// with a letter comes back unchanged.
TEST(EditExFormat, GroupsDigitsByThousands) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"1", "1"},
        {"1234", "1,234"},
        {"1234567", "1,234,567"},
        {"1,234,5678", "12,345,678"},
        {"", ""},
        {"0", "0"},
        {"007", "7"},
        {"123456789012", "123,456,789,012"},
        {"12a4", "12a4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CEditEx::FormatNumber(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST_F(EditControls, EditExFormatsWhileTypingWithCaretAtEnd) {
    Recorder rec; // outlives the controls, which call it while they are torn down
    QWidget dlg;
    auto* edit = new CEditEx(&dlg);
    SetDlgCtrlID(edit, 1002);
    edit->m_pHandler = &rec;
    edit->m_bNumberFormat = 1;
    edit->SetNumberStyle(true);
    ASSERT_TRUE(ShowActive(dlg));
    edit->setFocus();
    // Seven digits and one letter are typed; the letter must neither appear nor disturb the
    // grouping of the digits after it.
    QTest::keyClicks(edit, QStringLiteral("12x34567"));
    EXPECT_EQ(edit->GetText(), QStringLiteral("1,234,567"));
    // Regrouping lengthens the text by the added commas. If the caret did not follow to the end,
    // the next digit would land inside the number.
    EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    // One update and one change per typed digit; the refused letter sends nothing.
    EXPECT_EQ(rec.Count("update 1002"), 7);
    EXPECT_EQ(rec.Count("change 1002"), 7);

    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Clearing a formatted field leaves it empty; it does not fall back to "0".
    EXPECT_EQ(edit->GetText(), QString());
}

TEST_F(EditControls, EditExHandsKeysFocusAndHoverToItsHandler) {
    Recorder rec; // outlives the controls, which call it while they are torn down
    QWidget dlg;
    auto* edit = new CEditEx(&dlg);
    auto* other = new QLineEdit(&dlg);
    other->move(0, 40);
    SetDlgCtrlID(edit, 7);
    edit->m_pHandler = &rec;
    ASSERT_TRUE(ShowActive(dlg));
    QSignalSpy returned(edit, &QLineEdit::returnPressed);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    other->setFocus();
    // Enter and Escape arrive as 13 and 27, the Windows virtual-key codes, not as Qt key values.
    // The focus lines enclose them because focus is gained before the first key and lost to the
    // other edit after the last.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"setfocus 7", "key 7 13", "key 7 27", "killfocus 7"}));
    EXPECT_EQ(returned.count(), 1); // Enter still reaches the edit itself

    // The pointer comes from elsewhere: an earlier test may have left it where the edit now lies.
    QTest::mouseMove(other, QPoint(5, 5));
    // Lets pending events run first, so that clear() also removes whatever the pointer move above
    // caused.
    QTest::qWait(0);
    rec.calls.clear();
    QTest::mouseMove(edit, QPoint(5, 5));
    // The hover call may come some time after the move, so it is awaited for up to five seconds.
    // The leave event below is sent directly and needs no wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rec.Count("hover") == 1; }, 5000));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(edit, &leave);
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"hover", "leave"}));
}

TEST_F(EditControls, EditExCueTextOnlyWhileEmptyAndUnfocused) {
    QWidget dlg;
    auto* edit = new CEditEx(&dlg);
    auto* other = new QLineEdit(&dlg);
    other->move(0, 60);
    edit->resize(160, 30);
    edit->m_bCueText = 1;
    edit->m_strCueText = QStringLiteral("WWWWWWWW");
    edit->m_clrCueText = 0x0000FF; // red
    ASSERT_TRUE(ShowActive(dlg));
    other->setFocus();
    // The cue has a colour of its own, so red pixels show whether it was painted. The three checks
    // cover empty without focus, empty with focus, and filled without focus; only the first may
    // show red.
    EXPECT_GT(CountReddish(Render(*edit), edit->rect()), 0);

    edit->setFocus();
    EXPECT_EQ(CountReddish(Render(*edit), edit->rect()), 0);
    other->setFocus();
    edit->setText(QStringLiteral("x"));
    EXPECT_EQ(CountReddish(Render(*edit), edit->rect()), 0);
}

// The four controls keep m_pHandler unset and must still do their own work: take text, signal
// Enter and toggle.
TEST_F(EditControls, NullHandlerForwardsNothing) {
    QWidget dlg;
    auto* edit = new CEditEx(&dlg);
    auto* bedit = new CBCGPEditEx(&dlg);
    auto* combo = new CBCGPComboBoxEx(&dlg);
    auto* check = new CCheckBoxBtn(&dlg);
    combo->addItems({QStringLiteral("a"), QStringLiteral("b")});
    dlg.show();
    QSignalSpy returned(bedit, &QLineEdit::returnPressed);
    QTest::keyClicks(edit, QStringLiteral("12"));
    QTest::keyClick(bedit, Qt::Key_Return);
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    EXPECT_EQ(returned.count(), 1);
    EXPECT_TRUE(check->isChecked());
}

TEST_F(EditControls, BCGPEditFilterModeCanSwallowKeys) {
    Recorder rec; // outlives the controls, which call it while they are torn down
    QWidget dlg;
    auto* edit = new CBCGPEditEx(&dlg);
    SetDlgCtrlID(edit, 9);
    edit->m_pHandler = &rec;
    ASSERT_TRUE(ShowActive(dlg));
    edit->setFocus();
    QSignalSpy returned(edit, &QLineEdit::returnPressed);

    edit->m_bFilter = true;
    rec.passFilter = false;
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(returned.count(), 0);
    EXPECT_EQ(rec.Count("key 9 13"), 0);
    // Two letters and Enter make three refused key presses. None of them changes the text, emits
    // returnPressed or reaches OnEditKeyDown.
    EXPECT_EQ(rec.filtered, 3);

    rec.passFilter = true;
    QTest::keyClicks(edit, QStringLiteral("c"));
    EXPECT_EQ(edit->text(), QStringLiteral("c"));

    edit->m_bFilter = false;
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(rec.Count("key 9 13"), 1);
    EXPECT_EQ(returned.count(), 1);
    // Of the letters a, b and c only c got into the text, so there is one change and one update in
    // the whole test.
    EXPECT_EQ(rec.Count("change 9"), 1);
    EXPECT_EQ(rec.Count("update 9"), 1);
}

TEST_F(EditControls, ComboAndCheckButtonReportUserActionsWithTheirIds) {
    Recorder rec; // outlives the controls, which call it while they are torn down
    QWidget dlg;
    auto* combo = new CBCGPComboBoxEx(&dlg);
    auto* check = new CCheckBoxBtn(&dlg);
    check->move(0, 40);
    SetDlgCtrlID(combo, 301);
    SetDlgCtrlID(check, 302);
    combo->m_pHandler = &rec;
    check->m_pHandler = &rec;
    combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    ASSERT_TRUE(ShowActive(dlg));
    combo->setCurrentIndex(1); // the program's own change is no user selection
    EXPECT_TRUE(rec.calls.empty());
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::mouseClick(check, Qt::LeftButton);
    // The combo box stood at index 1, so the Down key selects index 2, and that is the first
    // selection to be reported.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"sel 301 2", "clicked 302"}));
    // SetDlgCtrlID also makes the id findable as the object name, in decimal.
    EXPECT_EQ(dlg.findChild<QWidget*>(QStringLiteral("302")), check);
}

} // namespace

// A bounded name field counts whole characters: an emoji typed or pasted as the last character that
// fits is kept whole, one past the limit is dropped whole (never half of its pair), and a longer
// name stored earlier is shown whole and not let grow.
TEST_F(EditControls, BoundedFieldsTakeWholeCharactersUpToTheirLimit) {
    // Four bytes in UTF-8 and two UTF-16 units in a QString, yet one character for the limit.
    // Fifty-nine letters plus this emoji are therefore 60 characters but have a QString size of
    // 61.
    const QString fire = QString::fromUtf8("\xF0\x9F\x94\xA5");
    const QString a59(59, QLatin1Char('a')), a60(60, QLatin1Char('a'));
    // One key press carrying the emoji, as a keyboard or an input method hands it over.
    const auto typeEmoji = [fire](QLineEdit& e) {
        // The whole pair travels in the text of one key event; sent as two events, each half would
        // be a character of its own to the field.
        QTest::sendKeyEvent(QTest::Click, &e, Qt::Key_unknown, fire, Qt::NoModifier);
    };
    // Returns an input step that owns its text, so it can be stored in the case table and run
    // later. Running it replaces the clipboard's content.
    const auto paste = [](const QString& text) {
        return [text](QLineEdit& e) {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
        };
    };
    struct Case {
        const char* what;
        QString shown;
        std::function<void(QLineEdit&)> input;
        QString want;
    };
    // In the paste case 58 letters leave room for two characters, so two of the three emojis fit,
    // and the third and the "b" are dropped. In the last case the 70 letters are already above 60,
    // so typing adds nothing.
    const Case cases[] = {
        {"emoji typed as the 60th", a59, typeEmoji, a59 + fire},
        {"emoji typed as the 61st", a60, typeEmoji, a60},
        {"emoji typed before the 59", a59,
         [typeEmoji](QLineEdit& e) {
             QTest::keyClick(&e, Qt::Key_Home);
             typeEmoji(e);
         },
         fire + a59},
        {"pasted past the limit", QString(58, QLatin1Char('a')), paste(fire + fire + fire + QStringLiteral("b")),
         QString(58, QLatin1Char('a')) + fire + fire},
        {"a longer stored name", QString(70, QLatin1Char('s')), [](QLineEdit& e) { QTest::keyClicks(&e, "bc"); },
         QString(70, QLatin1Char('s'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QLineEdit edit;
        fieldlength::SetBoundedText(&edit, c.shown, 60);
        EXPECT_EQ(edit.text(), c.shown);
        // Input starts behind the shown text; the case that types in front moves the caret with
        // Home itself.
        edit.end(false);
        c.input(edit);
        EXPECT_EQ(edit.text(), c.want);
        // What is stored is what was shown: valid UTF-8, no '?' for a lost half.
        EXPECT_EQ(QString::fromStdString(edit.text().toStdString()), c.want);
        EXPECT_EQ(fieldlength::CharacterCount(edit.text()), fieldlength::CharacterCount(c.want));
    }
}
