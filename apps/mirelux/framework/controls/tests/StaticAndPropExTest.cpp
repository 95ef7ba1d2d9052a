/*
 * Checks the static label and the group heading by their visible effects: repaint counts, posted
 * click messages, split text and the pixels they paint. Clicks on a label are posted, not sent, so
 * a handler runs only once the message queue is drained. The painting tests render a widget into
 * an image and sample it, which also makes state that depends on painting current before it is
 * read.
 */
#include "framework/controls/PropEx.h"
#include "framework/controls/StaticEx.h"
#include "TestApp.h"

#include "platform/ui/Message.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using platform::ui::LPARAM;
using platform::ui::MessageInbox;
using platform::ui::WPARAM;

class StaticAndPropEx : public WithApp, public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
};

// Repeating the same text or passing an empty one is ignored: the counter stays at 1 and the old
// text remains, so SetText cannot be used to clear a label.
TEST_F(StaticAndPropEx, SetTextRepaintsOnlyForNewNonEmptyText) {
    QWidget dlg;
    auto* label = new CStaticEx(&dlg);
    dlg.show();
    label->SetText(QStringLiteral("Alarm 1"));
    EXPECT_EQ(label->m_nRefreshes, 1);
    EXPECT_TRUE(label->isVisible());
    label->SetText(QStringLiteral("Alarm 1"));
    label->SetText(QString());
    EXPECT_EQ(label->m_nRefreshes, 1);
    EXPECT_EQ(label->GetWindowText(), QStringLiteral("Alarm 1"));
}

TEST_F(StaticAndPropEx, ClicksPostTheChosenMessagesWithItsId) {
    auto inbox = std::make_shared<MessageInbox>();
    std::vector<std::pair<unsigned, WPARAM>> got;
    LPARAM sender = 0;
    // Both message numbers share one handler; msg is captured by value so that each registration
    // records its own number.
    for (unsigned msg : {0x0400u + 70, 0x0400u + 71})
        inbox->on(msg, [&, msg](WPARAM w, LPARAM l) {
            got.emplace_back(msg, w);
            sender = l;
            return 0;
        });
    QWidget dlg;
    auto* label = new CStaticEx(&dlg);
    label->resize(100, 20);
    label->SetWindowText(QStringLiteral("Monday"));
    dlg.show();

    // Nothing is posted without a window or without a message.
    label->m_nClickMsg = 0x0400 + 70;
    QTest::mouseClick(label, Qt::LeftButton);
    label->m_hNotifyWnd = inbox;
    label->m_nClickMsg = 0;
    QTest::mouseClick(label, Qt::LeftButton);
    platform::ui::DrainPosted();
    EXPECT_TRUE(got.empty());

    label->m_nClickMsg = 0x0400 + 70;
    label->m_nDblClickMsg = 0x0400 + 71;
    label->m_nID = 3;
    QTest::mouseClick(label, Qt::LeftButton);
    QTest::mouseDClick(label, Qt::LeftButton);
    platform::ui::DrainPosted();
    // A double click also contains ordinary presses, so the number of messages in between is left
    // open; only the first and the last are fixed.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.front(), std::make_pair(0x0400u + 70, WPARAM(3)));
    EXPECT_EQ(got.back(), std::make_pair(0x0400u + 71, WPARAM(3)));
    // The second message argument carries the address of the clicked label, the first its m_nID.
    EXPECT_EQ(sender, reinterpret_cast<LPARAM>(label));
}

// A blank is no split point: "Start 08:00" stays whole in upper. With m_bTwoLines off, even a real
// line break does not split.
TEST_F(StaticAndPropEx, TwoLineTextSplitsAtLineBreakOnly) {
    CStaticEx label;
    label.m_bTwoLines = true;
    label.SetWindowText(QStringLiteral("Start\r\n08:00"));
    CStaticEx::Layout l = label.SplitText();
    EXPECT_TRUE(l.twoLines);
    EXPECT_EQ(l.upper, QStringLiteral("Start"));
    EXPECT_EQ(l.lower, QStringLiteral("08:00"));
    label.SetWindowText(QStringLiteral("Start 08:00"));
    l = label.SplitText();
    EXPECT_FALSE(l.twoLines);
    EXPECT_EQ(l.upper, QStringLiteral("Start 08:00"));
    label.m_bTwoLines = false;
    label.SetWindowText(QStringLiteral("a\r\nb"));
    EXPECT_FALSE(label.SplitText().twoLines);
}

TEST_F(StaticAndPropEx, EmptyStaticPaintsOnlyItsFrameAndFocusBackground) {
    CStaticEx label;
    label.resize(60, 20);
    label.m_bFrame = true;
    label.m_nFramePenStyle = Qt::SolidLine;
    // The green palette background makes the unpainted area recognisable: the corner must show the
    // black frame, the centre must stay green.
    QPalette pal = label.palette();
    pal.setColor(QPalette::Window, Qt::green);
    label.setPalette(pal);
    label.setAutoFillBackground(true);
    QImage img = Render(label);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(30, 10), QColor(Qt::green));

    label.m_bFillBack = true;
    // A COLORREF holds red in its low byte, so 0x0000FF is red, not blue.
    label.m_clrBack = 0x0000FF;
    img = Render(label);
    EXPECT_EQ(img.pixelColor(30, 10), QColor(Qt::red));
}

TEST_F(StaticAndPropEx, GroupNameDrawnInItsColourAndMarkedTruncatedOnlyWhenWider) {
    platform::propgrid::PropertyGrid grid;
    grid.resize(700, 200);
    auto* group = new CPropEx(QStringLiteral("Output settings of the camera environment"));
    grid.AddProperty(group);
    grid.setColumnWidth(0, 550);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    QImage img = grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // In COLORREF order 0xBC7B3E is red 0x3E, green 0x7B, blue 0xBC. At least one pixel of exactly
    // that colour must lie in the name area.
    EXPECT_GT(CountPixels(img, grid.GetNameRect(group), ColorFromRef(0xBC7B3E)), 0);
    EXPECT_FALSE(group->IsNameTruncated());

    // The width is measured in bold, the weight the heading is drawn in; the regular font would
    // give too small a limit.
    QFont bold = grid.font();
    bold.setBold(true);
    const int boldWidth = QFontMetrics(bold).horizontalAdvance(group->GetName());
    // Name column exactly as wide as the name plus the 3 px margins: not truncated.
    const int offset = grid.columnWidth(0) - grid.GetNameRect(group).width();
    grid.setColumnWidth(0, boldWidth + 6 + offset);
    // Grabbing paints the grid at the new width, so the truncation flag is read after a fresh
    // paint.
    grid.viewport()->grab();
    EXPECT_FALSE(group->IsNameTruncated()) << boldWidth << " " << offset << " " << grid.GetNameRect(group).width();
    grid.setColumnWidth(0, 60);
    grid.viewport()->grab();
    EXPECT_TRUE(group->IsNameTruncated());
}

} // namespace
