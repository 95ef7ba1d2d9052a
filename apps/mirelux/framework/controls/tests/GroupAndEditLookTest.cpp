/*
 * Renders the group box, the edit and the list box into images and checks their colours pixel by
 * pixel. Colours are set as 0xBBGGRR numbers but compared as QColor, so 0xFF0000 is expected as
 * blue. Sample points lie away from text where a plain fill is checked, and whole areas are
 * counted where glyphs are.
 */
#include "TestApp.h"
#include "framework/controls/BCGPGroupEx.h"
#include "framework/controls/BCGPListBoxEx.h"
#include "framework/controls/EditEx.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

class ControlLook : public WithApp, public ::testing::Test {};

TEST_F(ControlLook, GroupCaptionHeightAndBoxUnderTheCaptionTab) {
    CBCGPGroupEx group;
    QFont big = group.font();
    big.setPixelSize(20);
    group.m_fontCaption = big;
    // With no title set, the height is measured on the sample text "CALC_TEST". Once a title is
    // set and painted, the second check expects the title's own text height, again plus 10.
    EXPECT_EQ(group.CalcCaptionHeight(), QFontMetrics(big).boundingRect(QStringLiteral("CALC_TEST")).height() + 10);

    group.setTitle(QStringLiteral("Cameras"));
    group.resize(300, 150);
    group.m_clrBox = 0xFF0000;    // blue box
    group.m_clrBorder = 0x0000FF; // red border
    const QImage img = Render(group);
    ASSERT_GT(group.m_nCaptionHeight, 0);
    SaveShot(group, QStringLiteral("group_box_own_look"));
    EXPECT_EQ(group.m_nCaptionHeight, QFontMetrics(big).boundingRect(QStringLiteral("Cameras")).height() + 10);
    // The box begins two pixels above the caption's lower edge; the points 20 pixels further down
    // are clear of the caption.
    const int boxTop = group.m_nCaptionHeight - 2;
    EXPECT_EQ(img.pixelColor(150, boxTop + 20), QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(0, boxTop + 20), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(15, 3), QColor(255, 0, 0)); // caption tab's left side
    EXPECT_NE(img.pixelColor(5, 3), QColor(0, 0, 255));  // nothing of the box beside the tab

    group.m_bNoDraw = true;
    const QImage none = Render(group);
    EXPECT_EQ(CountPixels(none, none.rect(), QColor(0, 0, 255)), 0);
}

TEST_F(ControlLook, EditBackgroundAndTextColoursFollowItsState) {
    CEditEx edit;
    edit.resize(120, 24);
    edit.m_clrBack = 0x00FF00;
    edit.m_clrDisabledBack = 0xFF0000;
    edit.m_clrText = 0x0000FF;
    edit.m_clrReadOnlyText = 0x00FF00;
    edit.m_clrBorder = 0x000000;
    edit.setText(QStringLiteral("MMMM"));
    QImage img = Render(edit);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(0, 0, 0)); // one-pixel frame
    // Near the right end, behind the four letters, so the background is read and no glyph.
    EXPECT_EQ(img.pixelColor(110, 12), QColor(0, 255, 0));
    EXPECT_GT(CountReddish(img, img.rect()), 0);

    edit.setEnabled(false);
    img = Render(edit);
    EXPECT_EQ(img.pixelColor(110, 12), QColor(0, 0, 255));
    EXPECT_EQ(CountReddish(img, img.rect()), 0); // read-only text colour now
}

TEST_F(ControlLook, ListBoxTextIsTheComplementOfItsColourOnABlackHalo) {
    CBCGPListBoxEx list;
    list.resize(300, 100);
    // Red and green are full and blue is zero in 0x00FFFF; the complement has only blue, 0xFF0000.
    list.AddItem(QStringLiteral("MMMMMMMM"), 0x00FFFF); // yellow: text in blue
    list.m_nMarkedItem = 0;
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QApplication::processEvents();
    const QImage img = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect row = list.visualItemRect(list.item(0));
    int blue = 0;
    int black = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left() + 3; x < row.right() - 3; ++x) {
            const QColor c = img.pixelColor(x, y);
            // Glyph edges are blended with their surroundings, so near-pure blue and near-black
            // are counted and no exact colour is asked for.
            if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
                ++blue;
            if (c.red() < 30 && c.green() < 30 && c.blue() < 30)
                ++black;
        }
    }
    EXPECT_GT(blue, 0);
    EXPECT_GT(black, 0);
    SaveShot(list, QStringLiteral("list_box_marked_item"));
}

} // namespace
