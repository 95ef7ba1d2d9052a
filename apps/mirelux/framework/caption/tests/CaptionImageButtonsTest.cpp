/*
 * Drives the caption button row through its public calls, with and without the real resource
 * library. The row tests swap in a loader that paints each image with its own resource id, so
 * reading one pixel tells which slot is showing and the mouse path from hover to press to release
 * can be checked by number. The menu tests flatten a menu into parallel lists of texts and command
 * ids and compare them with the menu resources. Tests that read real menus, texts or images must
 * load the libraries that lie next to the executable first.
 */
#include "framework/caption/CaptionImageButtons.h"

#include "framework/util/UtilManager.h"

#include "platform/sys/ExeDir.h"
#include "resources/abi/CommandIds.h"
#include "resources/abi/ResourceAbi.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Images that say which resource id they came from.
QImage IdImage(unsigned id) {
    // The id itself is stored as the colour of a single pixel, so an id has to fit in the low 24
    // bits for IdOf to give it back; 1042 goes in and comes out as 1042.
    QImage image(1, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, id);
    return image;
}

unsigned IdOf(const QImage& image) {
    // An RGB32 pixel reads back with its top byte set to 0xFF, so the mask is needed to recover
    // the id. A null image gives 0, which the tests therefore treat as an empty slot.
    return image.isNull() ? 0 : unsigned(image.pixel(0, 0) & 0xFFFFFF);
}

struct LiveRow : ::testing::Test {
    void SetUp() override {
        // The loader goes in before anything loads an image, so these tests need no resource
        // library.
        buttons.SetImageLoader(IdImage);
        buttons.Create(9, 1000, 0, QSize(40, 32), 0);
    }
    QPoint Centre(int i) const { return buttons.GetButton(i)->m_rect.center(); }
    CCaptionImageButtons buttons;
};

// Visits an item before the items of its sub-menu, and pushes one text and one id for each action,
// so the same position in both lists belongs to the same item. The lists are appended to, so a
// caller that reuses them clears them first.
void WalkTexts(QMenu* menu, std::vector<QString>& texts, std::vector<int>& ids) {
    for (QAction* a : menu->actions()) {
        texts.push_back(a->text());
        ids.push_back(CCaptionImageButtons::CommandOf(a));
        if (a->menu())
            WalkTexts(a->menu(), texts, ids);
    }
}

// The command ids of a menu's items that name no command of the program.
std::vector<int> UnnamedCommands(QMenu* menu) {
    // Items that open a sub-menu carry -1 and are passed over, while the items inside them are
    // still checked because the walk goes down into them.
    std::vector<QString> texts;
    std::vector<int> ids;
    WalkTexts(menu, texts, ids);
    std::vector<int> unnamed;
    for (int id : ids)
        if (id != -1 && cmd::Name(id).empty())
            unnamed.push_back(id);
    return unnamed;
}

} // namespace

TEST_F(LiveRow, NineButtonsEndTwoPixelsBeforeTheRightEdge) {
    ASSERT_EQ(buttons.GetCount(), 9);
    // The row ends at 1000 - 2 = 998 and nine buttons of 40 take 360, so the first starts at 638
    // and the last at 638 + 8 x 40 = 958.
    EXPECT_EQ(buttons.GetButton(0)->m_rect, QRect(638, 2, 40, 32));
    EXPECT_EQ(buttons.GetButton(8)->m_rect, QRect(958, 2, 40, 32));
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 wherever an edge is
    // compared with the next left side or the row's end.
    for (int i = 1; i < 9; ++i)
        EXPECT_EQ(buttons.GetButton(i)->m_rect.left(), buttons.GetButton(i - 1)->m_rect.right() + 1);
    buttons.Layout(600);
    EXPECT_EQ(buttons.GetButton(8)->m_rect.right() + 1, 598);

    CCaptionImageButtons chart;
    chart.Create(3, 500, 0, QSize(36, 28), 5);
    // Gaps lie between buttons only: 3 x 36 + 2 x 5 = 118, and 498 - 118 = 380. The second button
    // follows at 380 + 36 + 5 = 421.
    EXPECT_EQ(chart.GetButton(0)->m_rect, QRect(380, 2, 36, 28));
    EXPECT_EQ(chart.GetButton(1)->m_rect.left(), 421);
    EXPECT_EQ(chart.GetButton(2)->m_rect.right() + 1, 498);
    EXPECT_EQ(chart.GetButton(3), nullptr);
}

TEST_F(LiveRow, PressMoveOffAndReleaseIsNoClick) {
    // Button i gets ids from 1000 + 10i + 1, so button 4 shows 1041 when normal, 1042 when hot and
    // 1043 when pressed.
    for (int i = 0; i < 9; ++i)
        buttons.LoadImages(i, unsigned(100 + i) * 10);
    const QPoint on = Centre(4);
    const QPoint off(100, 100);
    auto b = buttons.GetButton(4);

    EXPECT_TRUE(buttons.OnMouseMove(on));
    EXPECT_EQ(IdOf(b->CurrentImage()), 1042u); // hot
    EXPECT_TRUE(buttons.OnLButtonDown(on));
    EXPECT_EQ(IdOf(b->CurrentImage()), 1043u); // pressed

    EXPECT_TRUE(buttons.OnMouseMove(off));
    EXPECT_EQ(IdOf(b->CurrentImage()), 1042u); // held but away: hot
    EXPECT_TRUE(buttons.OnMouseMove(on));
    EXPECT_EQ(IdOf(b->CurrentImage()), 1043u); // back over it: pressed again
    buttons.OnMouseMove(off);
    // Letting go off the button still has to end the press: the result is false, yet the look
    // returns to normal and the pressed index to -1, or the next move over the button would show
    // it pressed.
    EXPECT_FALSE(buttons.OnLButtonUp(off));
    EXPECT_EQ(IdOf(b->CurrentImage()), 1041u);
    EXPECT_EQ(buttons.GetPressedIndex(), -1);

    // Press and release over the same button is a click.
    buttons.OnMouseMove(on);
    EXPECT_TRUE(buttons.OnLButtonDown(on));
    EXPECT_TRUE(buttons.OnLButtonUp(on));
    // After a click the pointer is still on the button, so it falls back to hot and not to normal.
    EXPECT_EQ(IdOf(b->CurrentImage()), 1042u);

    // Held over a neighbour: the neighbour does not light up, the held one shows hot.
    buttons.OnLButtonDown(on);
    buttons.OnMouseMove(Centre(5));
    EXPECT_EQ(IdOf(buttons.GetButton(5)->CurrentImage()), 1051u);
    EXPECT_EQ(IdOf(b->CurrentImage()), 1042u);
    // The press belongs to button 4, so a release over button 5 counts as a click on neither.
    EXPECT_FALSE(buttons.OnLButtonUp(Centre(5)));
}

TEST_F(LiveRow, ReleaseWithoutPressIsNoClick) {
    // A press that began elsewhere (a rubber band on the image) ends over a button.
    buttons.OnMouseMove(Centre(8));
    EXPECT_EQ(buttons.GetHotIndex(), 8);
    EXPECT_FALSE(buttons.OnLButtonUp(Centre(8)));
    // The row starts at x = 638, so this point hits no button and the press is not taken.
    EXPECT_FALSE(buttons.OnLButtonDown({10, 10}));
}

TEST_F(LiveRow, ImageSets) {
    buttons.LoadImages(1, 1010);
    EXPECT_EQ(IdOf(buttons.GetButton(1)->m_pImage[0]), 1011u);
    EXPECT_EQ(IdOf(buttons.GetButton(1)->m_pImage[2]), 1013u);
    // Loading fills slots 0 to 2; the fourth slot of the array stays empty.
    EXPECT_TRUE(buttons.GetButton(1)->m_pImage[3].isNull());

    buttons.SetAlarmButtonImages(true, 1);
    // The "on" set lies three ids above the normal one: for button 1 the base is 1013, giving 1014
    // to 1016, and switching off goes back to 1011 to 1013.
    EXPECT_EQ(IdOf(buttons.GetButton(1)->m_pImage[0]), 1014u);
    EXPECT_EQ(IdOf(buttons.GetButton(1)->m_pImage[2]), 1016u);
    buttons.SetAlarmButtonImages(false, 1);
    EXPECT_EQ(IdOf(buttons.GetButton(1)->m_pImage[0]), 1011u);
    buttons.SetFullScreenButtonImages(true, 7);
    EXPECT_EQ(IdOf(buttons.GetButton(7)->m_pImage[1]), 1075u);
    // This call just sets a flag. The images change with the next call that picks a set, which is
    // why the full-screen images are set again before 2071 is expected.
    buttons.SetDarkTheme(true);
    buttons.SetFullScreenButtonImages(false, 7);
    EXPECT_EQ(IdOf(buttons.GetButton(7)->m_pImage[0]), 2071u);
    buttons.SetAlarmButtonImages(true, 1);
    EXPECT_EQ(IdOf(buttons.GetButton(1)->m_pImage[0]), 2014u);

    // Here the base is the first id itself, not one below it as in LoadImages, so slots 0 to 2 of
    // button 0 hold 3004 to 3006.
    buttons.ChangeImages(3004);
    EXPECT_EQ(IdOf(buttons.GetButton(0)->m_pImage[0]), 3004u);
    EXPECT_EQ(IdOf(buttons.GetButton(0)->m_pImage[2]), 3006u);

    // A bad index or no image source changes nothing.
    buttons.LoadImages(9, 5000);
    buttons.LoadImages(-1, 5000);
    buttons.SetAlarmButtonImages(true, 12);
    buttons.SetImageLoader(nullptr);
    buttons.LoadImages(2, 5000);
    // Buttons that were never loaded read as 0 through IdOf, so one bound covers both kept images
    // and empty slots.
    for (int i = 0; i < 9; ++i)
        for (int s = 0; s < 3; ++s)
            EXPECT_LT(IdOf(buttons.GetButton(i)->m_pImage[std::size_t(s)]), 5000u);
}

TEST(CaptionMenus, DescriptionsParseAndRejectMalformedText) {
    // Two spaces of indent make one level, a "popup" line opens a sub-menu that holds the deeper
    // lines after it, and other lines are a command id followed by the text.
    auto menu = CCaptionImageButtons::ParseMenuDescription(
        QStringLiteral("# comment\npopup Bar\n  10 One\n  popup Sub\n    20 Two\n  30 Three\n"));
    ASSERT_NE(menu, nullptr);
    std::vector<QString> texts;
    std::vector<int> ids;
    WalkTexts(menu.get(), texts, ids);
    EXPECT_EQ(texts, (std::vector<QString>{"Bar", "One", "Sub", "Two", "Three"}));
    EXPECT_EQ(ids, (std::vector<int>{-1, 10, -1, 20, 30}));

    const char* bad[] = {
        "popup Bar\n   10 Odd indent\n",        "popup Bar\n      10 Skips a level\n",
        "popup Bar\n  popup Empty\n  10 One\n", "popup Bar\n  x10 Not a number\n",
        "popup Bar\n  100000 Too large\n",      "popup Bar\n",
    };
    for (const char* text : bad)
        EXPECT_EQ(CCaptionImageButtons::ParseMenuDescription(QString::fromUtf8(text)), nullptr) << text;

    ASSERT_TRUE(CCaptionImageButtons::DeleteMenuCommand(menu.get(), 20));
    // The first call already removed the item from inside "Sub", so a second one finds nothing.
    // The emptied sub-menu itself stays, as the second -1 in the list below shows.
    EXPECT_FALSE(CCaptionImageButtons::DeleteMenuCommand(menu.get(), 20));
    texts.clear();
    ids.clear();
    WalkTexts(menu.get(), texts, ids);
    EXPECT_EQ(ids, (std::vector<int>{-1, 10, -1, 30}));
}

TEST(CaptionMenus, EveryItemIsNamedByItsCommand) {
    CUtilManager& util = CUtilManager::GetInstance();
    ASSERT_TRUE(util.LoadResourceDLL(platform::ExecutableDir() / "ResourceDLL_x64.so"));
    ASSERT_TRUE(util.LoadLanguageDLL(platform::ExecutableDir() / "Language_eng_x64.so"));

    CCaptionImageButtons live;
    live.Create(9, 1000, 0, QSize(40, 32), 0);
    // m_bHasMenu starts as 1, so the buttons without a menu must be cleared before LoadMenus. The
    // remaining buttons 2 to 6 then take menus 305 to 309 in order.
    for (int i : {0, 1, 7, 8})
        live.GetButton(i)->m_bHasMenu = 0;
    live.LoadMenus(CCaptionImageButtons::kLiveTable);
    EXPECT_EQ(live.GetButton(0)->GetPopupMenu(), nullptr);

    // The English library names every command as the menu resources do, so each item, renamed from
    // the library by its command, reads as its resource line, wherever it stands in its menu.
    for (int b = 2; b <= 6; ++b) {
        SCOPED_TRACE(b);
        QMenu* popup = live.GetButton(b)->GetPopupMenu();
        ASSERT_NE(popup, nullptr);
        const auto resource =
            CCaptionImageButtons::LoadMenuResource(CCaptionImageButtons::kFirstMenuId + unsigned(b - 2));
        ASSERT_TRUE(resource);
        std::vector<QString> texts, expected;
        std::vector<int> ids, expectedIds;
        WalkTexts(popup, texts, ids);
        // The resource is a menu bar whose first entry holds the real menu, so the walk starts one
        // level down to match what GetPopupMenu returns.
        WalkTexts(resource->actions().front()->menu(), expected, expectedIds);
        EXPECT_EQ(ids, expectedIds);
        EXPECT_EQ(texts, expected);
    }
    // The two temperature dialogs of the Display menu, which stand apart in it.
    std::vector<QString> texts;
    std::vector<int> ids;
    WalkTexts(live.GetButton(4)->GetPopupMenu(), texts, ids);
    // An id that is not in the menu gives an empty text, so a missing item fails the comparison
    // instead of reading past the list.
    const auto textOf = [&](int id) {
        const auto it = std::find(ids.begin(), ids.end(), id);
        return it == ids.end() ? QString() : texts[std::size_t(it - ids.begin())];
    };
    EXPECT_EQ(textOf(cmd::TemperatureFilter), util.LoadLangString(50138));
    EXPECT_EQ(textOf(cmd::TemperatureFilter), QStringLiteral("Temperature filter"));
    EXPECT_EQ(textOf(cmd::TemperatureCorrection), QStringLiteral("Temperature correction"));
    EXPECT_EQ(textOf(cmd::AlarmList), QStringLiteral("Alarm list"));
    // A sub-menu is named too: "Export" before its five exports.
    texts.clear();
    ids.clear();
    WalkTexts(live.GetButton(2)->GetPopupMenu(), texts, ids);
    // The walk puts the sub-menu's own entry first, with id -1, so its first command stands at
    // position 1.
    EXPECT_EQ(texts[0], QStringLiteral("Export"));
    EXPECT_EQ(ids[1], cmd::ExportCsv);

    // The player's row holds the same menus one button earlier.
    CCaptionImageButtons player;
    // With button 0 cleared, buttons 1 to 5 take menus 305 to 309, so button 5 shows the one that
    // button 6 has on the live row.
    player.Create(6, 800, 0, QSize(40, 32), 0);
    player.GetButton(0)->m_bHasMenu = 0;
    player.LoadMenus(CCaptionImageButtons::kPlayerTable);
    ASSERT_NE(player.GetButton(1)->GetPopupMenu(), nullptr);
    EXPECT_EQ(player.GetButton(1)->GetPopupMenu()->actions().front()->text(), QStringLiteral("Export"));
    EXPECT_EQ(player.GetButton(5)->GetPopupMenu()->actions().front()->text(), util.LoadLangString(50157));
}

TEST(CaptionMenus, EveryItemOfEveryMenuResourceRunsANamedCommand) {
    // The check finds an id that names nothing, in a sub-menu too.
    const auto made = CCaptionImageButtons::ParseMenuDescription(
        QStringLiteral("popup Bar\n  40020 Freeze\n  popup Sub\n    40099 Nothing\n  40109 Export\n"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(UnnamedCommands(made.get()), std::vector<int>{40099});

    ASSERT_TRUE(CUtilManager::GetInstance().LoadResourceDLL(platform::ExecutableDir() / "ResourceDLL_x64.so"));
    const QDir folder(QStringLiteral("%1/MENU").arg(QLatin1String(kQvResourceDefaultRoot)));
    const QStringList files = folder.entryList({QStringLiteral("*.txt")}, QDir::Files);
    // The caption menus 305 to 309 and the ROI menu at least.
    EXPECT_GE(files.size(), 6);
    for (const QString& file : files) {
        bool numbered = false;
        // The file name without its ending is the menu id, so "305.txt" gives 305; a name that is
        // no number stops the test.
        const unsigned menuId = QFileInfo(file).completeBaseName().toUInt(&numbered);
        ASSERT_TRUE(numbered) << file.toStdString();
        const auto menu = CCaptionImageButtons::LoadMenuResource(menuId);
        ASSERT_NE(menu, nullptr) << file.toStdString();
        // ADD_FAILURE lets the loop go on, so one run reports each unnamed item of each menu.
        for (int id : UnnamedCommands(menu.get()))
            ADD_FAILURE() << "menu " << menuId << ": item " << id << " has no name among the command ids";
    }
}

TEST(CaptionImages, ResourceLibraryHoldsEveryButtonImage) {
    CUtilManager& util = CUtilManager::GetInstance();
    ASSERT_TRUE(util.LoadResourceDLL(platform::ExecutableDir() / "ResourceDLL_x64.so"));
    for (unsigned theme : {1000u, 2000u}) {
        std::vector<unsigned> bases;
        // Nine button sets and the two "on" sets make 11 bases of three ids, 33 images for a
        // theme. For the light theme the first base 1000 covers 1001 to 1003.
        for (unsigned i = 0; i < 9; ++i)
            bases.push_back(theme + i * 10);
        bases.push_back(theme + 13); // alarm on
        bases.push_back(theme + 73); // leave full screen
        for (unsigned base : bases)
            for (unsigned id = base + 1; id <= base + 3; ++id) {
                // A missing image is null and has size 0 x 0, so the size check catches absent ids
                // as well as wrong sizes.
                const QImage image = util.D2DGetBitmapFromPNG(id);
                EXPECT_EQ(image.size(), QSize(40, 32)) << id;
            }
    }
    for (unsigned id : {5031u, 5032u, 5124u, 5122u})
        EXPECT_FALSE(util.D2DGetBitmapFromPNG(id).isNull()) << id;

    // The row's default image source is the resource library.
    CCaptionImageButtons row;
    // No loader is set here, so the images must come from the library loaded at the top of the
    // test.
    row.Create(9, 1000, 0, QSize(40, 32), 0);
    row.LoadImages(8, 1080);
    EXPECT_EQ(row.GetButton(8)->CurrentImage().size(), QSize(40, 32));
}
