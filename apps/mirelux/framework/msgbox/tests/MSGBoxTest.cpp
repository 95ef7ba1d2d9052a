/*
 * Drives real message boxes with clicks, keys and posted requests, and checks what they show and
 * which id they end with. Tests of layout, button order and help build a CMSGBox directly and show
 * it without a modal loop. Tests of the result go through RunModal, which queues an action before
 * the blocking MSGBox call, so the action runs inside the box's own loop and has to end the box.
 * The last test posts boxes from a worker thread and answers them with a timer on the GUI thread.
 */
#include "framework/msgbox/ButtonMBEx.h"
#include "framework/msgbox/MSGBox.h"

#include "platform/ui/Message.h"
#include "qttestkit/PumpUntil.h"
#include "qttestkit/TextFit.h"
#include "testkit/WaitFor.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The application is made by the test environment below.
void App() {
    // This runs from SetUp, where a fatal failure makes gtest skip the test body, which could
    // build no widget without the application.
    ASSERT_NE(qApp, nullptr);
}

// The other fields keep their struct defaults, so a test sets by hand just what differs, such as
// the check box or the help id.
_msgbox_params_ Params(const QString& text, const QString& caption, unsigned style) {
    _msgbox_params_ p;
    p.lpszText = text;
    p.lpszCaption = caption;
    p.dwStyle = style;
    return p;
}

// Runs `act` on the box once it is shown modally by MSGBox.
int RunModal(unsigned style, const std::function<void(CMSGBox&)>& act, const QString& text = QStringLiteral("T"),
             const QString& caption = QStringLiteral("C")) {
    // MSGBox does not return until the box is answered, so the action is queued first; the zero
    // timer then fires inside the modal loop.
    QTimer::singleShot(0, [act] {
        CMSGBox* box = nullptr;
        // MSGBox hands out no pointer to its box, so it is looked up among the visible top-level
        // windows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<CMSGBox*>(w); b && b->isVisible())
                box = b;
        ASSERT_NE(box, nullptr);
        if (!QTest::qWaitForWindowActive(box))
            box->activateWindow();
        act(*box);
        // -2 is no button id, so the caller's comparison fails as well. Without a recorded failure
        // the box is left alone, so an action that does not answer it keeps the loop running.
        if (box->isVisible() && box->result() == 0 && ::testing::Test::HasFailure())
            box->done(-2); // a failed expectation must not leave the loop running
    });
    return MSGBox(nullptr, text, caption, style);
}

class MessageBox : public ::testing::Test {
protected:
    void SetUp() override { App(); }
};

// Without icon bits the button type picks the icon: OK and OK/Cancel warn, the Yes/No types ask,
// the others show none. An icon in the style wins, so MB_YESNO | MB_ICONASTERISK shows the
// asterisk and not the question mark.
TEST_F(MessageBox, IconFollowsStyleAndTypeWhenNoneIsGiven) {
    struct Case {
        unsigned style;
        int icon;
    };
    const Case cases[] = {
        {MB_OK, IDI_EXCLAMATION},
        {MB_OKCANCEL, IDI_EXCLAMATION},
        {MB_YESNO, IDI_QUESTION},
        {MB_YESNOCANCEL, IDI_QUESTION},
        {MB_RETRYCANCEL, 0},
        {MB_ABORTRETRYIGNORE, 0},
        {MB_CANCELTRYCONTINUE, 0},
        {MB_OK | MB_ICONERROR, IDI_HAND},
        {MB_YESNO | MB_ICONASTERISK, IDI_ASTERISK},
        {MB_RETRYCANCEL | MB_ICONWARNING, IDI_EXCLAMATION},
    };
    for (const Case& c : cases) {
        CMSGBox box(Params(QStringLiteral("text"), QStringLiteral("caption"), c.style));
        box.show();
        EXPECT_EQ(box.IconId(), c.icon) << "style " << c.style;
        EXPECT_EQ(box.IconRect().isNull(), c.icon == 0) << "style " << c.style;
        if (c.icon == 0) {
            EXPECT_LT(box.TextRect().left(), 30) << "without an icon the text starts at the margin";
        } else {
            // QRect::right() is the icon's last pixel column (left + width - 1), so the text may
            // begin no further left than that.
            EXPECT_GE(box.TextRect().left(), box.IconRect().right()) << "style " << c.style;
        }
    }
}

// Position matters because other tests pick buttons by index: in MB_YESNO, 0 is Yes and 1 is No.
// Help goes last, so it is 2 after a two-button type.
TEST_F(MessageBox, ButtonsOfEachTypeInOrder) {
    struct Case {
        unsigned style;
        std::vector<int> ids;
        std::vector<QString> texts;
    };
    const Case cases[] = {
        {MB_OK, {IDOK}, {"OK"}},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, {"OK", "Cancel"}},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, {"&Abort", "&Retry", "&Ignore"}},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, {"&Yes", "&No", "Cancel"}},
        {MB_YESNO, {IDYES, IDNO}, {"&Yes", "&No"}},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, {"&Retry", "Cancel"}},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, {"Cancel", "&Try Again", "&Continue"}},
        {MB_YESNO | MB_HELP, {IDYES, IDNO, IDHELP}, {"&Yes", "&No", "&Help"}},
    };
    for (const Case& c : cases) {
        CMSGBox box(Params(QStringLiteral("text"), QStringLiteral("caption"), c.style));
        box.show();
        // A fatal check, because the loop below indexes the expected ids and texts by the box's
        // own button count.
        ASSERT_EQ(box.ButtonCount(), int(c.ids.size()));
        for (int i = 0; i < box.ButtonCount(); ++i) {
            EXPECT_EQ(box.Button(i)->Id(), c.ids[std::size_t(i)]);
            EXPECT_EQ(box.Button(i)->text(), c.texts[std::size_t(i)]);
            EXPECT_EQ(box.Button(i)->objectName(), QString::number(c.ids[std::size_t(i)]));
            if (i > 0) {
                EXPECT_GT(box.Button(i)->x(), box.Button(i - 1)->x()) << "left to right";
            }
        }
    }
}

// Every button set, with a caption and a text of a few lines as the program's warnings have.
TEST_F(MessageBox, ShowsItsTextsWhole) {
    const QString text = QStringLiteral("The output folder cannot be written.\nChoose another folder in the output "
                                        "settings, or free some space on the drive, then try again.");
    for (unsigned style : {MB_OK | MB_ICONWARNING, MB_ABORTRETRYIGNORE | MB_ICONERROR, MB_CANCELTRYCONTINUE,
                           MB_YESNOCANCEL | MB_ICONQUESTION, MB_YESNO | MB_HELP}) {
        SCOPED_TRACE(style);
        CMSGBox box(Params(text, QStringLiteral("Mirelux"), style));
        box.show();
        // Events posted by show() are handled before the texts are measured against their widgets.
        QApplication::processEvents();
        EXPECT_EQ(qvtest::ClippedTexts(&box), "");
        if (style == MB_CANCELTRYCONTINUE)
            box.grab().save(QStringLiteral("/tmp/textfit-msgbox.png"));
    }
}

// The second button is clicked where Yes is the default, so the id has to come from the button
// clicked. With MB_DEFBUTTON2 Enter gives Cancel, where a box that ignored the style would give
// OK.
TEST_F(MessageBox, ButtonClickEndsWithItsId) {
    EXPECT_EQ(RunModal(MB_YESNO, [](CMSGBox& box) { QTest::mouseClick(box.Button(1), Qt::LeftButton); }), IDNO);
    EXPECT_EQ(RunModal(MB_YESNOCANCEL, [](CMSGBox& box) { QTest::mouseClick(box.Button(0), Qt::LeftButton); }), IDYES);
    // Enter runs the default button.
    EXPECT_EQ(RunModal(MB_OKCANCEL | MB_DEFBUTTON2, [](CMSGBox& box) { QTest::keyClick(&box, Qt::Key_Return); }),
              IDCANCEL);
}

TEST_F(MessageBox, EscapeAndCloseBoxOnlyWhereCancellingIsAllowed) {
    // A single OK button: Escape ends the box with OK.
    EXPECT_EQ(RunModal(MB_OK, [](CMSGBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }), IDOK);
    // A Cancel button: Escape and the close box give Cancel.
    EXPECT_EQ(RunModal(MB_RETRYCANCEL, [](CMSGBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }), IDCANCEL);
    // close() sends a close event, the same path as the title bar's close button.
    EXPECT_EQ(RunModal(MB_OKCANCEL, [](CMSGBox& box) { box.close(); }), IDCANCEL);

    // Yes/No: Escape and the close box are ignored, the close button is not offered.
    bool stayedOpen = false;
    // Both flags start at the opposite of what is expected, so an action that never ran fails the
    // test.
    bool closeHint = true;
    const int result = RunModal(MB_YESNO, [&](CMSGBox& box) {
        QTest::keyClick(&box, Qt::Key_Escape);
        box.close();
        QApplication::processEvents();
        stayedOpen = box.isVisible();
        closeHint = box.windowFlags().testFlag(Qt::WindowCloseButtonHint);
        // Escape and close() have left the box open, so a click has to end the modal loop.
        QTest::mouseClick(box.Button(0), Qt::LeftButton);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(closeHint);
    EXPECT_EQ(result, IDYES);

    // Abort/Retry/Ignore has no Cancel either.
    EXPECT_EQ(RunModal(MB_ABORTRETRYIGNORE,
                       [](CMSGBox& box) {
                           QTest::keyClick(&box, Qt::Key_Escape);
                           QTest::mouseClick(box.Button(2), Qt::LeftButton);
                       }),
              IDIGNORE);
}

// MB_DEFBUTTON names a position. MB_YESNO has two buttons, so the third and fourth positions point
// past the end and leave the box with no default and no focused button, instead of falling back to
// the first.
TEST_F(MessageBox, DefaultButtonAndInitialFocus) {
    struct Case {
        unsigned style;
        int defaultId; // 0: none
    };
    const Case cases[] = {
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNO | MB_DEFBUTTON3, 0},
        {MB_YESNO | MB_DEFBUTTON4, 0},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
    };
    for (const Case& c : cases) {
        int defId = -1;
        bool focusOnButton = false;
        int focusedId = 0;
        RunModal(c.style, [&](CMSGBox& box) {
            // The id sits in the low 16 bits and DC_HASDEFID in the high ones: with Yes as default
            // the value is 0x534B0006. Without a default it is 0, so the mark is checked for
            // nonzero values only.
            defId = int(box.GetDefID() & 0xFFFF);
            if (box.GetDefID() != 0) {
                EXPECT_EQ(box.GetDefID() >> 16, DC_HASDEFID);
            }
            // The cast gives null both when nothing has the focus and when something other than a
            // button has it.
            auto* focused = qobject_cast<CButtonMBEx*>(QApplication::focusWidget());
            focusOnButton = focused != nullptr;
            focusedId = focused ? focused->Id() : 0;
            box.done(IDOK);
        });
        EXPECT_EQ(defId, c.defaultId) << "style " << c.style;
        EXPECT_EQ(focusOnButton, c.defaultId != 0) << "style " << c.style;
        if (c.defaultId != 0) {
            EXPECT_EQ(focusedId, c.defaultId) << "style " << c.style;
        }
    }
}

// The default follows the focus and can also be set by id. Either way the mark moves, and the
// button that had it loses it.
TEST_F(MessageBox, FocusedButtonBecomesTheDefault) {
    RunModal(MB_YESNOCANCEL, [](CMSGBox& box) {
        EXPECT_EQ(box.GetDefID() & 0xFFFF, unsigned(IDYES));
        box.Button(2)->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(box.GetDefID() & 0xFFFF, unsigned(IDCANCEL));
        EXPECT_FALSE(box.Button(0)->IsDefault());
        box.SetDefID(IDNO);
        EXPECT_TRUE(box.Button(1)->IsDefault());
        EXPECT_FALSE(box.Button(2)->IsDefault());
        box.done(IDOK);
    });
}

TEST_F(MessageBox, CtrlCCopiesCaptionTextAndButtons) {
    // The copied form drops the '&' mnemonics, ends its lines with CRLF and puts a space after
    // each button, the last one included.
    const QString expected = QStringLiteral("---------------------------\r\n"
                                            "C\r\n"
                                            "---------------------------\r\n"
                                            "T\r\n"
                                            "---------------------------\r\n"
                                            "[ Yes ] [ No ] \r\n"
                                            "---------------------------\r\n");
    for (Qt::Key key : {Qt::Key_C, Qt::Key_Insert}) {
        // A fresh marker for each key, so Ctrl+Insert cannot pass on the text that Ctrl+C left
        // behind.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        const int result = RunModal(MB_YESNO, [key](CMSGBox& box) {
            // Key presses reach the focused widget first, so the shortcut has to work from a
            // focused button too; the box is the fallback when nothing has the focus.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &box, key, Qt::ControlModifier);
            EXPECT_TRUE(box.isVisible()) << "copying leaves the box open";
            box.done(IDNO);
        });
        EXPECT_EQ(result, IDNO);
        EXPECT_EQ(QApplication::clipboard()->text(), expected);
    }

    // Instruction, check box and "&&" in a button text.
    _msgbox_params_ p = Params(QStringLiteral("Body"), QStringLiteral("Cap"), MB_OK);
    p.strInstruction = QStringLiteral("Head");
    p.bShowCheckBox = true;
    p.bChecked = true;
    // A single '&' marks a mnemonic and is dropped, while a doubled one stands for a literal '&'.
    p.strCheckBoxText = QStringLiteral("&Don't ask && again");
    CMSGBox box(p);
    box.show();
    // Asks for the text directly, without modal loop or clipboard. A blank line sets the
    // instruction off from the body, and the ticked check box gets a section of its own.
    EXPECT_EQ(box.ContentsAsText(),
              QStringLiteral("---------------------------\r\nCap\r\n---------------------------\r\n"
                             "Head\r\n\r\nBody\r\n---------------------------\r\n"
                             "[X] Don't ask & again\r\n---------------------------\r\n"
                             "[ OK ] \r\n---------------------------\r\n"));
}

TEST_F(MessageBox, TextWrapsToAWideBlockWithinTheWorkArea) {
    // A short text is laid out on the caption's width.
    const QString caption = QStringLiteral("A rather long caption for a short text");
    CMSGBox small(Params(QStringLiteral("Hi"), caption, MB_OK));
    small.show();
    EXPECT_GE(small.TextRect().width(), 1);
    EXPECT_GE(small.width(), QFontMetrics(QApplication::font("QMessageBox")).horizontalAdvance(caption));

    // words(3) gives "word0 word1 word2 ". The text holds no line breaks, so a height above one
    // line proves that the box wrapped it.
    const auto words = [](int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("word%1 ").arg(i);
        return text;
    };
    const QRect work = QApplication::primaryScreen()->availableGeometry();
    const int line = QFontMetrics(QApplication::font("QMessageBox")).height();

    // A long text stays within the work area.
    CMSGBox huge(Params(words(300), QStringLiteral("Caption"), MB_OK));
    huge.show();
    EXPECT_GT(huge.TextRect().height(), line) << "wrapped";
    EXPECT_LE(huge.TextRect().width(), work.width());
    EXPECT_LE(huge.width(), work.width());

    // Few enough words that the block's shape, not the work area, sets its width, whatever the
    // system's font: wider than high, by about five.
    CMSGBox wide(Params(words(50), QStringLiteral("Caption"), MB_OK));
    wide.show();
    const QRect text = wide.TextRect();
    EXPECT_GT(text.height(), line) << "wrapped";
    // The bounds are loose because fonts and word breaks shift the ratio: a block 60 high must be
    // wider than 120 and at most 6 * 60 + 20 = 380.
    EXPECT_GT(text.width(), 2 * text.height());
    EXPECT_LE(text.width(), 6 * text.height() + 20);
}

// Help is a request and not an answer: the callback gets the context id, while the box stays
// visible and its result stays 0. OK and Cancel take indices 0 and 1, so Help is button 2.
TEST_F(MessageBox, HelpGoesToTheCallbackAndKeepsTheBoxOpen) {
    _msgbox_params_ p = Params(QStringLiteral("T"), QStringLiteral("C"), MB_OKCANCEL | MB_HELP);
    p.dwContextHelpId = 77;
    unsigned asked = 0;
    p.lpfnMsgBoxCallback = [&asked](unsigned id) { asked = id; };
    CMSGBox box(p);
    box.show();
    QTest::mouseClick(box.Button(2), Qt::LeftButton);
    EXPECT_EQ(asked, 77u);
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.result(), 0);
}

// A box asked for by a worker thread: the worker goes on at once and builds no widget; the GUI thread's
// loop shows the box, and where the worker needs the answer the GUI step that continues its work gets it.
TEST_F(MessageBox, WorkerThreadPostsTheBoxAndNeverWaitsForIt) {
    std::atomic<bool> workerDone{false};
    // -99 is none of MSGBox's results, so the 0 checked later must have come from the call.
    int fromWorker = -99;
    int answer = 0;
    bool checked = false;
    QThread* answeredOn = nullptr;
    std::thread worker([&] {
        fromWorker = MSGBox(nullptr, QStringLiteral("Recording stopped"), QStringLiteral("W"), MB_OK);
        _msgbox_params_ p = Params(QStringLiteral("Keep recording?"), QStringLiteral("W"), MB_YESNO);
        p.bShowCheckBox = true;
        p.strCheckBoxText = QStringLiteral("Ask again");
        QFont font(QStringLiteral("Arial"), 17); // gone before the box shows (ASan sees a late read)
        p.pTextFont = &font;
        // The callback runs on the GUI thread, which is also the test's thread, so these locals
        // need no lock. They have to outlive it, and the test pumps events below until it has run.
        PostMSGBox(p, [&](int id, bool isChecked) {
            answer = id;
            checked = isChecked;
            answeredOn = QThread::currentThread();
        });
        workerDone = true;
    });
    // No event of the GUI thread runs meanwhile: a worker waiting for the box would never finish.
    const bool finished = qvtest::WaitFor([&] { return workerDone.load(); });
    // Joined before the ASSERT, whose early return would otherwise destroy a joinable std::thread
    // and terminate the program. The join also makes the plain int fromWorker readable here.
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(fromWorker, 0);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<CMSGBox*>(w), nullptr) << "a box was built before the GUI thread ran";

    std::vector<QString> shown;
    QTimer answering;
    // Plays the user. Modal loops handle timers too, so the ticks go on while a box waits, even
    // with one box nested in the other's loop.
    QObject::connect(&answering, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<CMSGBox*>(w);
            // A nonzero result means the box has been answered; skipping it keeps its text from
            // being recorded again.
            if (!box || !box->isVisible() || box->result() != 0)
                continue;
            EXPECT_EQ(box->thread(), qApp->thread());
            shown.push_back(box->ContentsAsText());
            // Ticked before the command, because ending the box is what hands the state to the
            // callback.
            if (auto* check = box->findChild<QCheckBox*>())
                check->setChecked(true);
            // Two buttons mean the Yes/No box, which is ended with No; the one-button notice is
            // ended with OK.
            box->OnCommand(box->ButtonCount() > 1 ? IDNO : IDOK);
        }
    });
    answering.start(5);
    // No button id is 0, so answer changes only when the callback has run. The limit keeps a box
    // that never shows from hanging the test.
    ASSERT_TRUE(qvtest::PumpUntil([&] { return answer != 0; }, std::chrono::seconds(20)));
    answering.stop();
    // Both boxes, in either order: the second may open inside the first one's modal loop.
    ASSERT_EQ(shown.size(), 2u);
    // Joined into one string, so the checks do not depend on which box was seen first.
    const QString both = shown[0] + shown[1];
    EXPECT_TRUE(both.contains(QStringLiteral("Recording stopped")));
    EXPECT_TRUE(both.contains(QStringLiteral("Keep recording?")));
    EXPECT_EQ(answer, IDNO);
    EXPECT_TRUE(checked);
    EXPECT_EQ(answeredOn, qApp->thread());
}

} // namespace
