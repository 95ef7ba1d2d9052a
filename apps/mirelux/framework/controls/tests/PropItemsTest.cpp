/*
 * Drives the property grid items as a user would: a test adds an item to a shown grid, opens its
 * in-place editor, sends keys, clicks or wheel events, then checks the stored value and how often
 * the grid emitted propertyChanged. The folder item also crosses threads: a click starts a browse
 * on a worker, and its answer reaches the item only when the posted messages are drained on the
 * GUI thread. Those tests therefore wait for the worker first and drain second. The text-format
 * item opens a modal dialog, so the steps for that dialog are queued before the click that opens
 * it.
 */
#include "framework/controls/FloatSliderProp.h"
#include "framework/controls/PropSliderCtrl.h"
#include "framework/controls/RangeValidationProp.h"
#include "TestApp.h"
#include "framework/controls/TextFormatProp.h"
#include "framework/controls/TextProp.h"
#include "framework/controls/ThreadFileProp.h"
#include "framework/controls/VariantToFloat.h"

#include "platform/ui/Message.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

using platform::propgrid::Property;
using platform::propgrid::PropertyGrid;

namespace {

// Numbers are converted directly and strings are parsed with surrounding blanks allowed, so "
// -0.25 " gives -0.25. Text that is no number and an invalid QVariant both give 0, so a caller
// cannot tell them from a real zero.
TEST(VariantToFloatTest, ConvertsEveryValueKindToAFloat) {
    const struct {
        QVariant value;
        float expected;
    } cases[] = {
        {QVariant(2.5f), 2.5f},
        {QVariant(2.25), 2.25f},
        {QVariant(7), 7.0f},
        {QVariant(qulonglong(3)), 3.0f},
        {QVariant(QStringLiteral("1.5")), 1.5f},
        {QVariant(QStringLiteral(" -0.25 ")), -0.25f},
        {QVariant(QStringLiteral("abc")), 0.0f},
        {QVariant(), 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(VariantToFloat(c.value), c.expected) << c.value.toString().toStdString();
}

// WithApp is a base rather than a member so that it is constructed before grid: a QWidget must not
// be created before the QApplication exists.
class PropItems : public WithApp, public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        grid.resize(500, 300);
        grid.show();
        // Waits for the window to be on screen, because the tests send input to editors placed
        // inside it. A fatal failure here makes gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    PropertyGrid grid;
};

TEST_F(PropItems, RangeItemRefusesValuesOutsideItsBounds) {
    // The lower bound of 1000 checked below is not among these arguments, so the item supplies it
    // itself.
    auto* prop = new CRangeValidationProp(QStringLiteral("Interval"), 11, 5000, 600000, QStringLiteral("ms"));
    grid.AddProperty(prop);
    QSignalSpy changed(&grid, &PropertyGrid::propertyChanged);
    // Covers both edges from each side: 999 and 600001 fail, 1000 and 600000 pass. Leading blanks
    // and trailing letters are tolerated, so "3000xyz" counts as 3000, while text with no leading
    // number, empty text and a number too large for an int are refused.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"999", false}, {"600001", false}, {"abc", false},   {"", false},       {"-1000", false},
        {"1000", true}, {"600000", true},  {"  2500", true}, {"3000xyz", true}, {"99999999999999999999", false},
    };
    for (const auto& c : cases) {
        // The editor is opened anew for each case, since an accepted value closes it and a refused
        // one is closed by hand below.
        ASSERT_TRUE(grid.EditItem(prop));
        QLineEdit* edit = prop->GetInPlaceEdit();
        edit->setText(QString::fromLatin1(c.text));
        QTest::keyClick(edit, Qt::Key_Return);
        // Return on a refused value must keep the editor open with the error mark set, so the user
        // can correct the text.
        EXPECT_EQ(prop->IsInPlaceEditing(), !c.accepted) << c.text;
        EXPECT_EQ(prop->IsInError(), !c.accepted) << c.text;
        if (!c.accepted) {
            EXPECT_EQ(prop->GetErrorText(),
                      QStringLiteral("Incorrect Value : the correct value should be between 1000 and 600000"));
            grid.EndEditItem(false);
            EXPECT_FALSE(prop->IsInError()); // leaving the edit clears the mark
        }
    }
    // The last case was refused, so the value is still the 3000 read from "3000xyz". The four
    // accepted entries each differ from the value before them, which gives four notifications;
    // refused ones add none.
    EXPECT_EQ(prop->GetValue(), QVariant(3000));
    EXPECT_EQ(prop->GetValue().typeId(), QMetaType::Int);
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(PropItems, SliderItemStoresTenthsAndNotifiesOnlyOnChange) {
    auto* prop = new CFloatSliderProp(QStringLiteral("Line width"), 2.5f, QStringLiteral("%.1f"), QString());
    grid.AddProperty(prop);
    // The id is not passed to the constructor; this item type brings its own.
    EXPECT_EQ(prop->GetID(), 20);
    EXPECT_EQ(prop->FormatProperty(), QStringLiteral("2.5"));
    QSignalSpy changed(&grid, &PropertyGrid::propertyChanged);
    ASSERT_TRUE(grid.EditItem(prop));
    auto* slider = qobject_cast<CPropSliderCtrl*>(prop->GetInPlaceControl());
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->objectName(), QStringLiteral("3"));
    // The slider counts in tenths: 2.5 is position 25, and the range 1 to 100 stands for 0.1 to
    // 10.0.
    EXPECT_EQ(slider->value(), 25);
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), 100);
    SaveShot(grid, QStringLiteral("property_grid_slider"));

    slider->setFocus();
    // One arrow key moves one position, 25 to 26, and commits at once as 2.6. The stored type must
    // stay float and not become double or int.
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(slider->value(), 26);
    EXPECT_FLOAT_EQ(VariantToFloat(prop->GetValue()), 2.6f);
    EXPECT_EQ(prop->GetValue().typeId(), QMetaType::Float);
    EXPECT_EQ(changed.count(), 1);
    QTest::keyClick(slider, Qt::Key_Left);
    EXPECT_EQ(changed.count(), 2);
    // A commit that finds the value unchanged says nothing, also for values stored a hair below
    // their tenth.
    prop->OnUpdateValue();
    // SetValue from code raises no propertyChanged, so the count stays at 2. The float nearest to
    // 0.7 is slightly below it, so cutting ten times the value down to an integer could give 6
    // instead of 7 and report a false change.
    prop->SetValue(QVariant(0.7f));
    // Signals are blocked so that moving the slider does not commit by itself; the explicit
    // OnUpdateValue is then the call being tested.
    slider->blockSignals(true);
    slider->setValue(7);
    slider->blockSignals(false);
    prop->OnUpdateValue();
    EXPECT_EQ(changed.count(), 2);

    // VariantToFloat would turn this text into 0, but the display must show the error text instead
    // of a plausible "0.0".
    prop->SetValue(QVariant(QStringLiteral("x")));
    EXPECT_EQ(prop->FormatProperty(), QStringLiteral("*** error ***"));
}

TEST_F(PropItems, DisabledSliderIgnoresWheelAndScrolls) {
    auto* prop = new CFloatSliderProp(QStringLiteral("Line width"), 1.0f, QStringLiteral("%.1f"), QString());
    grid.AddProperty(prop);
    ASSERT_TRUE(grid.EditItem(prop));
    auto* slider = qobject_cast<CPropSliderCtrl*>(prop->GetInPlaceControl());
    ASSERT_NE(slider, nullptr);
    slider->setEnabled(false);
    // An angle delta of 120 is one wheel notch, enough to move an enabled slider. The position
    // must stay at 10, which is 1.0.
    QWheelEvent wheel(QPointF(5, 5), slider->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    EXPECT_EQ(slider->value(), 10);
    EXPECT_FLOAT_EQ(VariantToFloat(prop->GetValue()), 1.0f);
}

TEST_F(PropItems, TextItemCommitsWhileTyping) {
    auto* prop = new CTextProp(QStringLiteral("Title"), 5, QStringLiteral("T"), QString());
    grid.AddProperty(prop);
    QSignalSpy changed(&grid, &PropertyGrid::propertyChanged);
    ASSERT_TRUE(grid.EditItem(prop));
    // Typing continues after the existing "T", and each key commits: "Ta", then "Tab", hence two
    // notifications. Return then finds the value already stored and adds none.
    QTest::keyClicks(prop->GetInPlaceEdit(), QStringLiteral("ab"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(prop->GetValue(), QVariant(QStringLiteral("Tab")));
    QTest::keyClick(prop->GetInPlaceEdit(), Qt::Key_Return);
    EXPECT_EQ(changed.count(), 2);
}

// Answers a browse at once from the worker thread, and notes the thread it ran on.
class FakeBrowser : public IFolderBrowser {
public:
    // Set before the click and read by the worker; an empty optional stands for a cancelled
    // browse. The plain members need no lock as long as a test touches them only before the click
    // or after WaitBrowse.
    std::optional<QString> answer;
    std::thread::id ranOn;
    QString initial;
    std::optional<QString> BrowseForFolder(const QPointer<QWidget>&, const QString& start, const QString&, unsigned,
                                           const std::atomic<bool>&) override {
        ranOn = std::this_thread::get_id();
        initial = start;
        return answer;
    }
};

class FolderItem : public PropItems {
protected:
    void SetUp() override {
        PropItems::SetUp();
        browser = std::make_shared<FakeBrowser>();
        // The browser is set for the whole class, not for one item, so TearDown has to clear it or
        // it would carry over into later tests.
        CThreadFileProp::SetFolderBrowser(browser);
        prop = new CThreadFileProp(QStringLiteral("Folder"), QStringLiteral("/data/old/"), QString());
        grid.AddProperty(prop);
    }
    void TearDown() override { CThreadFileProp::SetFolderBrowser(nullptr); }

    // The order matters: the worker must have finished before the queue is drained, otherwise its
    // result may not be posted yet and the checks would see the old value.
    void Browse() {
        QTest::mouseClick(prop->GetButton(), Qt::LeftButton);
        prop->WaitBrowse();
        platform::ui::DrainPosted();
    }

    std::shared_ptr<FakeBrowser> browser;
    // The grid owns the item once it is added, so this pointer dangles after RemoveAll and must
    // not be used from then on.
    CThreadFileProp* prop = nullptr;
};

TEST_F(FolderItem, ChosenFolderArrivesOnTheGuiThreadWithOneTrailingSeparator) {
    EXPECT_EQ(prop->GetID(), 4);
    QSignalSpy changed(&grid, &PropertyGrid::propertyChanged);
    // A separator is added only where one is missing: "/data/new" gains one, while "/data/new/"
    // and the root "/" stay as they are. The leading double slash of a share is kept.
    const struct {
        const char* chosen;
        const char* stored;
    } cases[] = {
        {"/data/new", "/data/new/"},
        {"/data/new/", "/data/new/"},
        {"/", "/"},
        {"//server/share", "//server/share/"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(grid.EditItem(prop));
        browser->answer = QString::fromLatin1(c.chosen);
        Browse();
        // The browse must run off the GUI thread, while the value and the open editor are updated
        // together once the result is drained.
        EXPECT_NE(browser->ranOn, std::this_thread::get_id());
        EXPECT_EQ(prop->GetValue(), QVariant(QString::fromLatin1(c.stored)));
        EXPECT_EQ(prop->GetInPlaceEdit()->text(), QString::fromLatin1(c.stored));
        EXPECT_FALSE(prop->IsButtonPressed());
        grid.EndEditItem(false);
    }
    EXPECT_EQ(changed.count(), 0); // the owner reads the value when it stores its settings
}

TEST_F(FolderItem, CancelledOrMissingBrowserLeavesTheValueAndReleasesTheButton) {
    ASSERT_TRUE(grid.EditItem(prop));
    browser->answer.reset();
    Browse();
    // The current value is handed to the browser as its starting folder.
    EXPECT_EQ(browser->initial, QStringLiteral("/data/old/"));
    EXPECT_EQ(prop->GetValue(), QVariant(QStringLiteral("/data/old/")));
    EXPECT_FALSE(prop->IsButtonPressed());

    // With no browser set, a click must still end with the button released and no browse left
    // running.
    CThreadFileProp::SetFolderBrowser(nullptr);
    Browse();
    EXPECT_EQ(prop->GetValue(), QVariant(QStringLiteral("/data/old/")));
    EXPECT_FALSE(prop->IsButtonPressed());
    EXPECT_FALSE(prop->IsBrowsing());
}

// WaitBrowse is called here without draining, so the result is still queued when the item is
// deleted. Draining afterwards delivers it to an item that is gone, and the test passes if that
// does no harm.
TEST_F(FolderItem, ItemDeletedWhileTheResultIsQueuedIsLeftAlone) {
    ASSERT_TRUE(grid.EditItem(prop));
    browser->answer = QStringLiteral("/data/x");
    QTest::mouseClick(prop->GetButton(), Qt::LeftButton);
    prop->WaitBrowse();
    grid.RemoveAll(); // deletes the item; its queued result must find nothing
    platform::ui::DrainPosted();
    SUCCEED();
}

// Holds the browse open until released (or the item goes away).
class BlockingBrowser : public IFolderBrowser {
public:
    // Atomic because the test thread and the worker use these at the same time. The count rises
    // before the wait loop, so a test that sees it knows the browse is under way.
    std::atomic<int> calls{0};
    std::atomic<bool> release{false};
    std::atomic<bool> sawCancel{false};
    std::optional<QString> BrowseForFolder(const QPointer<QWidget>&, const QString&, const QString&, unsigned,
                                           const std::atomic<bool>& cancelled) override {
        ++calls;
        while (!release.load() && !cancelled.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Noted before returning, so once the worker has been waited for, the test can tell a
        // cancelled browse from a released one.
        sawCancel = cancelled.load();
        return QStringLiteral("/picked");
    }
};

TEST_F(FolderItem, ClicksWhileBrowsingAreIgnoredAndDeletingTheItemEndsTheBrowse) {
    auto blocking = std::make_shared<BlockingBrowser>();
    CThreadFileProp::SetFolderBrowser(blocking);
    ASSERT_TRUE(grid.EditItem(prop));
    QTest::mouseClick(prop->GetButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocking->calls.load() == 1; }, 10000));
    EXPECT_TRUE(prop->IsBrowsing());
    EXPECT_TRUE(prop->IsButtonPressed());
    // This second click arrives while the first browse is held open; the count staying at 1 shows
    // that it started nothing.
    QTest::mouseClick(prop->GetButton(), Qt::LeftButton);
    blocking->release = true;
    prop->WaitBrowse();
    platform::ui::DrainPosted();
    EXPECT_EQ(blocking->calls.load(), 1);
    EXPECT_EQ(prop->GetValue(), QVariant(QStringLiteral("/picked/")));

    // Must be reset before the next click, or the second browse would return at once and never see
    // the cancel.
    blocking->release = false;
    QTest::mouseClick(prop->GetButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocking->calls.load() == 2; }, 10000));
    grid.RemoveAll(); // the item's end cancels the browse and waits for its worker
    EXPECT_TRUE(blocking->sawCancel.load());
    platform::ui::DrainPosted();
}

// Records the chart setters' calls.
struct ChartRecorder : IChartTextTarget {
    // One entry per call, in call order: the setter's word, then its arguments, so SetTextBold(2,
    // 1) is kept as "bold 2 1". Angles are cut to whole numbers.
    std::vector<std::string> calls;
    void SetTextColor(int item, COLORREF c, int series) override {
        calls.push_back("color " + std::to_string(item) + " " + std::to_string(c) + " " + std::to_string(series));
    }
    void SetTextBold(int item, int v) override {
        calls.push_back("bold " + std::to_string(item) + " " + std::to_string(v));
    }
    void SetTextItalic(int item, int v) override {
        calls.push_back("italic " + std::to_string(item) + " " + std::to_string(v));
    }
    void SetTextUnderline(int item, int v) override {
        calls.push_back("underline " + std::to_string(item) + " " + std::to_string(v));
    }
    void SetTextSize(int item, int size, int series) override {
        calls.push_back("size " + std::to_string(item) + " " + std::to_string(size) + " " + std::to_string(series));
    }
    void SetTextFontName(int item, const QString& face) override {
        calls.push_back("face " + std::to_string(item) + " " + face.toStdString());
    }
    void SetTextAngle(int item, float angle) override {
        calls.push_back("angle " + std::to_string(item) + " " + std::to_string(static_cast<int>(angle)));
    }
};

// Runs `act` on the text-format dialog once it is shown by a modal run.
void OnDialog(std::function<void(QDialog*)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QStringLiteral("5125") && w->isVisible()) {
                act(static_cast<QDialog*>(w));
                return;
            }
        }
        ADD_FAILURE() << "no text-format dialog";
    });
}

TEST_F(PropItems, TextFormatItemShowsFaceAndSizeAndMarksOkChanges) {
    _chart_text_format_ format;
    format.nTextItem = 2;
    format.strFaceName = QStringLiteral("Arial");
    format.nSize = 10;
    ChartRecorder chart;
    QWidget chartWnd;
    // The format goes in with size 10, and the item shows it as face and size, "Arial (10)", while
    // its grid value is still the number 0.
    auto* prop = new CTextFormatProp(QStringLiteral("Title font"), 30, format, &chart, &grid, &chartWnd, QString());
    grid.AddProperty(prop);
    EXPECT_EQ(prop->FormatProperty(), QStringLiteral("Arial (10)"));
    EXPECT_EQ(prop->GetValue(), QVariant(qulonglong(0)));
    QSignalSpy changed(&grid, &PropertyGrid::propertyChanged);

    ASSERT_TRUE(grid.EditItem(prop));
    EXPECT_TRUE(prop->GetInPlaceEdit()->isReadOnly());
    // First run: the size is changed to 12 but the dialog is left through the button that
    // discards, so format, modified mark and notification count must stay as they were.
    OnDialog([](QDialog* dlg) {
        dlg->findChild<QLineEdit*>(QStringLiteral("5017"))->setText(QStringLiteral("12"));
        dlg->findChild<QPushButton*>(QStringLiteral("5012"))->click();
    });
    QTest::mouseClick(prop->GetButton(), Qt::LeftButton);
    EXPECT_FALSE(prop->IsModified());
    EXPECT_EQ(prop->GetFormat().nSize, 10);
    EXPECT_EQ(changed.count(), 0);

    // Same edit, now confirmed: the item takes size 12, marks itself modified, refreshes the open
    // editor's text and notifies once.
    OnDialog([](QDialog* dlg) {
        dlg->findChild<QLineEdit*>(QStringLiteral("5017"))->setText(QStringLiteral("12"));
        dlg->findChild<QPushButton*>(QStringLiteral("5011"))->click();
    });
    QTest::mouseClick(prop->GetButton(), Qt::LeftButton);
    EXPECT_TRUE(prop->IsModified());
    EXPECT_EQ(prop->GetInPlaceEdit()->text(), QStringLiteral("Arial (12)"));
    EXPECT_EQ(changed.count(), 1);
    grid.EndEditItem(false);

    // Third run, reached from the context menu with no editor open. Nothing is edited in the
    // dialog, yet confirming still counts as a change, and the grid value is now the display text.
    OnDialog([](QDialog* dlg) { dlg->findChild<QPushButton*>(QStringLiteral("5011"))->click(); });
    std::unique_ptr<QMenu> menu(grid.CreateContextMenu(prop));
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(QStringLiteral("editValue"))->trigger();
    EXPECT_EQ(prop->GetValue(), QVariant(QStringLiteral("Arial (12)")));
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
