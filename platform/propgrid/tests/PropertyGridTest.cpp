/*
 * Drives a shown grid with synthetic clicks and keystrokes, then checks the item's value, its
 * error state and the change signal. The fixture holds one group with one value item that starts
 * at 4 and refuses odd numbers. Its tests open the editor by call or by click, type a text and end
 * with Return or Escape. The last test builds its own grid and inspects rendered pixels instead.
 */
#include "platform/propgrid/PropertyGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using platform::propgrid::Property;
using platform::propgrid::PropertyGrid;

namespace {

QApplication& App() {
    // QApplication keeps references to argc and argv, so both must live as long as it does.
    static int argc = 1;
    static char name[] = "propgrid_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv); // outlives Qt's own statics at exit
    return *app;
}

// Accepts only even numbers, counts button clicks and edit ends.
class EvenProp : public Property {
public:
    using Property::Property;
    // Needs an open line edit. Comparing with 0 rather than 1 also catches negative odd numbers,
    // as -3 % 2 is -1. A refusal returns before the base commit, so the stored value stays
    // untouched.
    bool OnUpdateValue() override {
        const int v = GetInPlaceEdit()->text().toInt();
        if (v % 2 != 0) {
            SetError(QStringLiteral("odd"));
            return false;
        }
        // Drops the mark of an earlier refusal before the accepted text is committed.
        ClearError();
        return Property::OnUpdateValue();
    }
    void OnClickButton() override { ++clicks; }
    void OnEndEdit() override { ++ends; }
    int clicks = 0;
    int ends = 0;
};

// Base classes are constructed before members, so listing this one first creates the application
// before the fixture's grid, a widget that cannot exist without it.
struct WithApp {
    WithApp() { App(); }
};

class PropertyGridTest : public WithApp, public ::testing::Test {
protected:
    void SetUp() override {
        App();
        grid.resize(400, 300);
        group = new Property(QStringLiteral("Group"));
        prop = new EvenProp(QStringLiteral("Count"), QVariant(4), QStringLiteral("even only"), 7);
        // The group owns the item and the grid owns the group; the fixture's raw pointers must not
        // be deleted.
        group->AddSubItem(prop);
        grid.AddProperty(group);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    // A failed assertion here leaves only this helper, not the calling test.
    void Type(const QString& text, Qt::Key key) {
        QLineEdit* edit = prop->GetInPlaceEdit();
        ASSERT_NE(edit, nullptr);
        // Typing replaces the selection; without it, "10" typed after the old 4 would read "410".
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, key);
    }

    PropertyGrid grid;
    Property* group = nullptr;
    EvenProp* prop = nullptr;
};

TEST_F(PropertyGridTest, EnterCommitsTypedValueAndNotifiesOnce) {
    QSignalSpy changed(&grid, &PropertyGrid::propertyChanged);
    ASSERT_EQ(grid.FindItemByID(7), prop);
    ASSERT_TRUE(grid.EditItem(prop));
    Type(QStringLiteral("10"), Qt::Key_Return);
    EXPECT_FALSE(prop->IsInPlaceEditing());
    EXPECT_EQ(prop->GetValue(), QVariant(10));
    // The editor works on text, but the committed value must keep the item's int type.
    EXPECT_EQ(prop->GetValue().typeId(), QMetaType::Int);
    ASSERT_EQ(changed.count(), 1);
    // The first index picks the emission, the second its argument.
    EXPECT_EQ(changed.at(0).at(0).value<Property*>(), prop);
    EXPECT_EQ(prop->ends, 1);

    // Committing the same text again changes nothing.
    ASSERT_TRUE(grid.EditItem(prop));
    Type(QStringLiteral("10"), Qt::Key_Return);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PropertyGridTest, RefusedCommitKeepsEditorOpenAndEscapeCancels) {
    QSignalSpy changed(&grid, &PropertyGrid::propertyChanged);
    ASSERT_TRUE(grid.EditItem(prop));
    // No refusal box is set here, so 3 leaves the editor open on the marked value and Escape has
    // something to cancel.
    Type(QStringLiteral("3"), Qt::Key_Return);
    EXPECT_TRUE(prop->IsInPlaceEditing());
    EXPECT_TRUE(prop->IsInError());
    EXPECT_EQ(prop->GetValue(), QVariant(4));

    QTest::keyClick(prop->GetInPlaceEdit(), Qt::Key_Escape);
    EXPECT_FALSE(prop->IsInPlaceEditing());
    EXPECT_EQ(prop->GetValue(), QVariant(4));
    EXPECT_EQ(changed.count(), 0);
}

// With a refusal box the grid tells the item's message and the item shows its old value again.
TEST_F(PropertyGridTest, RefusalBoxTellsTheMessageAndTheItemKeepsItsValue) {
    QStringList told;
    grid.SetRefusalBox([&](QWidget* owner, const QString& message) {
        EXPECT_EQ(owner, &grid);
        EXPECT_FALSE(prop->IsInPlaceEditing()); // the editor is gone before the box shows
        told << message;
    });
    QSignalSpy changed(&grid, &PropertyGrid::propertyChanged);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.GetValueRect(prop).center());
    ASSERT_TRUE(prop->IsInPlaceEditing());
    Type(QStringLiteral("3"), Qt::Key_Return);
    // The text is the one EvenProp passes to SetError.
    EXPECT_EQ(told, QStringList{QStringLiteral("odd")});
    EXPECT_FALSE(prop->IsInPlaceEditing());
    EXPECT_FALSE(prop->IsInError());
    EXPECT_EQ(prop->GetValue(), QVariant(4));
    // Column 1 holds the shown value, which must be back at 4 rather than the refused 3.
    EXPECT_EQ(grid.topLevelItem(0)->child(0)->text(1), QStringLiteral("4"));
    EXPECT_EQ(changed.count(), 0);

    // A refusal must not block later edits: 6 commits, and the box has still spoken only once.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.GetValueRect(prop).center());
    Type(QStringLiteral("6"), Qt::Key_Return);
    EXPECT_EQ(told.size(), 1);
    EXPECT_EQ(prop->GetValue(), QVariant(6));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PropertyGridTest, ClickOnValueEditsOnlyEnabledValueRows) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.GetValueRect(group).center());
    EXPECT_EQ(grid.GetEditedItem(), nullptr);

    prop->Enable(false);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.GetValueRect(prop).center());
    EXPECT_EQ(grid.GetEditedItem(), nullptr);
    EXPECT_FALSE(grid.EditItem(prop));

    // The same click now opens the editor, which shows that the disabled state, not a missed cell,
    // stopped it before.
    prop->Enable(true);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.GetValueRect(prop).center());
    EXPECT_EQ(grid.GetEditedItem(), prop);
}

TEST_F(PropertyGridTest, BrowseButtonReachesItemAndReadOnlyTextCannotBeTyped) {
    prop->SetHasButton(true);
    prop->AllowEdit(false);
    ASSERT_TRUE(grid.EditItem(prop));
    ASSERT_NE(prop->GetButton(), nullptr);
    // The editor must survive this click, as the lines below use its line edit again.
    QTest::mouseClick(prop->GetButton(), Qt::LeftButton);
    EXPECT_EQ(prop->clicks, 1);
    QTest::keyClicks(prop->GetInPlaceEdit(), QStringLiteral("8"));
    EXPECT_EQ(prop->GetInPlaceEdit()->text(), QStringLiteral("4"));
}

TEST_F(PropertyGridTest, EditValueCommandOnlyForEnabledItemsWithAButton) {
    EXPECT_EQ(grid.CreateContextMenu(prop), nullptr);
    EXPECT_EQ(grid.CreateContextMenu(group), nullptr);
    prop->SetHasButton(true);
    // The test takes ownership of the menu it gets.
    std::unique_ptr<QMenu> menu(grid.CreateContextMenu(prop));
    ASSERT_NE(menu, nullptr);
    auto* edit = menu->findChild<QAction*>(QStringLiteral("editValue"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("Edit Value"));
    // The command's default handler calls OnClickButton, so the click is counted with no editor
    // open.
    edit->trigger();
    EXPECT_EQ(prop->clicks, 1);
    prop->Enable(false);
    EXPECT_EQ(grid.CreateContextMenu(prop), nullptr);
}

} // namespace

namespace {

// An item that draws no name: whatever ink its name cell shows, something else drew.
class Unnamed : public Property {
public:
    using Property::Property;
    void OnDrawName(QPainter&, const QRect&, const QColor&) override {}
};

} // namespace

// The name cell shows the item's own drawing only: no second copy of the name beneath it (a group's
// bold caption over a regular one read "Generall").
TEST(PropertyGridNames, TheNameIsDrawnOnlyByItsItem) {
    App();
    PropertyGrid grid;
    grid.resize(400, 200);
    auto* group = new Unnamed(QStringLiteral("General"));
    auto* value = new Unnamed(QStringLiteral("Background"), QVariant(1));
    group->AddSubItem(value);
    grid.AddProperty(group);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // A selection highlight could be dark enough to count as ink.
    grid.setCurrentItem(nullptr);
    grid.clearSelection();
    const QImage img = grid.viewport()->grab().toImage();
    for (Property* p : {static_cast<Property*>(group), static_cast<Property*>(value)}) {
        const QRect cell = grid.GetNameRect(p);
        // An empty cell would scan no pixels and pass without proving anything.
        ASSERT_FALSE(cell.isEmpty());
        int ink = 0;
        // QRect's bottom and right are inclusive, hence <=. A pixel is ink when its lightness, 0
        // to 255, is below 128, so the cells need a light background.
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                ink += img.pixelColor(x, y).lightness() < 128;
        EXPECT_EQ(ink, 0) << p->GetName().toStdString();
    }
}
