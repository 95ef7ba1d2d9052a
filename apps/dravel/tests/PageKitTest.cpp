// The page kit: bound-control exchange with the framework's validation texts and number format.
#include "DravelTestKit.h"

#include "platform/ui/TextRoom.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

namespace dravel_test {
namespace {

// Exercises pagekit's control exchange in both directions: with false a Ddx call writes the
// variable into the control, with true it reads the control back into the variable. The fixture
// installs a RecordingUi, so the boxes raised by refused input are collected in m_ui.boxes, where
// the tests count them and compare their texts. The last test takes the recorder out again to
// measure real message boxes.
class PageKitTest : public ::testing::Test {
protected:
    void SetUp() override { pagekit::SetUi(&m_ui); }
    void TearDown() override { pagekit::SetUi(nullptr); }
    RecordingUi m_ui;
    // Parent of the controls that the tests create on their stack; those are destroyed first and
    // so leave its child list before it goes.
    QWidget m_page;
};

TEST_F(PageKitTest, RadioGroupIsAnIndex) {
    QRadioButton a(&m_page), b(&m_page), c(&m_page);
    QRadioButton* group[] = {&a, &b, &c};
    int index = 2;
    pagekit::DdxRadio(false, group, index);
    EXPECT_TRUE(c.isChecked());
    b.setChecked(true);
    pagekit::DdxRadio(true, group, index);
    EXPECT_EQ(1, index);
    // Index -1 must clear the whole group, although Qt ignores setChecked(false) on the checked
    // button of an auto-exclusive group.
    index = -1;
    pagekit::DdxRadio(false, group, index);
    EXPECT_FALSE(a.isChecked() || b.isChecked() || c.isChecked());
    // Starts at 0 so that the -1 can only come from the call.
    index = 0;
    pagekit::DdxRadio(true, group, index);
    EXPECT_EQ(-1, index) << "none checked";
}

TEST_F(PageKitTest, IntegersAndTheirRange) {
    QLineEdit edit(&m_page);
    int value = 7;
    pagekit::DdxInt(false, &edit, value);
    EXPECT_EQ(QStringLiteral("7"), edit.text());
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Spaces around the number are accepted; trailing letters, an empty text and a number beyond
    // the range of int are refused.
    const Case cases[] = {
        {"300", true, 300}, {" -4 ", true, -4}, {"12abc", false, 0}, {"", false, 0}, {"99999999999", false, 0}};
    for (const Case& c : cases) {
        m_ui.boxes.clear();
        // With 0 set beforehand, a refused "12abc" must not leave a partial 12 behind.
        value = 0;
        edit.setText(QString::fromLatin1(c.text));
        EXPECT_EQ(c.ok, pagekit::DdxInt(true, &edit, value)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
        EXPECT_EQ(c.ok ? 0u : 1u, m_ui.boxes.size()) << c.text;
        if (!c.ok) {
            EXPECT_EQ(QStringLiteral("Please enter an integer."), m_ui.boxes[0].text);
        }
    }
    m_ui.boxes.clear();
    EXPECT_FALSE(pagekit::DdvMinMaxInt(&edit, 300, 0, 255));
    ASSERT_EQ(1u, m_ui.boxes.size());
    EXPECT_EQ(QStringLiteral("Please enter an integer between 0 and 255."), m_ui.boxes[0].text);
    EXPECT_TRUE(pagekit::DdvMinMaxInt(&edit, 255, 0, 255));
}

TEST_F(PageKitTest, FloatsShowSixDigits) {
    QLineEdit edit(&m_page);
    float value = 0.95f;
    pagekit::DdxFloat(false, &edit, value);
    EXPECT_EQ(QStringLiteral("0.95"), edit.text());
    // Seven digits are one too many, so 1234567 is rounded to 1.23457 and shown with an exponent.
    value = 1234567.0f;
    pagekit::DdxFloat(false, &edit, value);
    EXPECT_EQ(QStringLiteral("1.23457e+06"), edit.text());
    edit.setText(QStringLiteral("20.5"));
    ASSERT_TRUE(pagekit::DdxFloat(true, &edit, value));
    EXPECT_FLOAT_EQ(20.5f, value);
    edit.setText(QStringLiteral("x"));
    EXPECT_FALSE(pagekit::DdxFloat(true, &edit, value));
    // A refused text leaves the variable at its last good value.
    EXPECT_FLOAT_EQ(20.5f, value);
    EXPECT_FALSE(pagekit::DdvMinMaxFloat(&edit, 1.5f, 0.01f, 1.0f));
    ASSERT_EQ(2u, m_ui.boxes.size());
    EXPECT_EQ(QStringLiteral("Please enter a number."), m_ui.boxes[0].text);
    EXPECT_EQ(QStringLiteral("Please enter a number between 0.01 and 1."), m_ui.boxes[1].text);
    // The literal is split because C is a hex digit and would otherwise be read as part of the
    // \xB0 escape.
    EXPECT_EQ("\xC2\xB0"
              "C",
              pagekit::Utf8ToAnsi("\xC2\xB0"
                                  "C"));
}

// The program's own boxes with short texts under longer captions: each opens wide enough for the
// title bar to show its caption whole, and stays on the screen.
TEST_F(PageKitTest, BoxesLeaveTheirTitleBarRoomForTheirCaption) {
    pagekit::SetUi(nullptr);
    struct Case {
        const char* text;
        const char* caption;
    };
    const Case cases[] = {
        {"Upper bound limit!", "Status Message"},
        {"Do you want to update a firmware?", "Information"},
        {"Peg 3", "You just double clicked on a peg!"},
        {"OK", "Dravel"},
    };
    for (const Case& c : cases) {
        const QString caption = QString::fromLatin1(c.caption);
        int width = 0;
        int screenWidth = 0;
        QString shownCaption;
        // Box blocks until its message box closes, so this is queued beforehand and runs inside
        // the box's own event loop, where it measures the box and accepts it.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Without a box shownCaption stays empty, which fails the caption check below.
            if (!box)
                return;
            shownCaption = box->windowTitle();
            width = box->width();
            screenWidth = box->screen()->availableGeometry().width();
            SaveShot(*box, QStringLiteral("box_") + caption.left(12).replace(QLatin1Char(' '), QLatin1Char('_')));
            box->accept();
        });
        pagekit::Box(&m_page, QString::fromLatin1(c.text), caption);
        EXPECT_EQ(caption, shownCaption);
        EXPECT_GE(width, platform::ui::CaptionWidth(caption)) << c.caption;
        EXPECT_LE(width, screenWidth) << c.caption;
    }
}

} // namespace
} // namespace dravel_test
