/*
 * Checks the list box, the list control and its header through their data, their handler calls and
 * their painted pixels. List box rows may be added from a worker thread: indexes are given out at
 * once, and the rows are read after the posted calls have been drained. The list control tests
 * share a fixture with two columns and two rows, whose recorder writes handler calls as text lines
 * in order of arrival. Tests that look at pixels first wait until the window is exposed and then
 * grab the viewport.
 */
#include "framework/controls/BCGPListBoxEx.h"
#include "framework/controls/HeaderCtrlEx.h"
#include "framework/controls/ListCtrlEx.h"
#include "TestApp.h"

#include "platform/ui/Message.h"
#include "qttestkit/TextFit.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class ListControls : public WithApp, public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // A static local, so the language library is loaded by the first test that gets here and
        // later ones reuse the result. The assertion runs in each set-up, so after a failed load
        // no test body runs without its texts.
        static const bool loaded = CUtilManager::GetInstance().LoadLanguageDLL(
            (QCoreApplication::applicationDirPath() + QStringLiteral("/Language_eng_x64.so")).toStdString());
        ASSERT_TRUE(loaded);
    }
};

// AddItem returns the row's final index even when the row itself is still queued. With "first" at
// 0, the worker gets 1 to 3 and the next add on the GUI thread gets 4.
TEST_F(ListControls, ListBoxRowsFromWorkerThreadArriveInOrderOnTheGuiThread) {
    CBCGPListBoxEx list;
    EXPECT_EQ(list.AddItem(QStringLiteral("first"), 0x0000FF), 0);
    std::vector<int> indexes;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            indexes.push_back(list.AddItem(QStringLiteral("w%1").arg(i), 0x00FF00));
    });
    // The worker is joined before indexes is read here, so the vector needs no lock.
    worker.join();
    // A GUI-thread add while worker rows are still queued keeps its place behind them.
    EXPECT_EQ(list.AddItem(QStringLiteral("last"), 0xFF0000), 4);
    EXPECT_EQ(indexes, (std::vector<int>{1, 2, 3}));
    // Runs the calls posted so far; row count and texts are checked only after this.
    platform::ui::DrainPosted();
    ASSERT_EQ(list.count(), 5);
    EXPECT_EQ(list.item(2)->text(), QStringLiteral("w1"));
    EXPECT_EQ(list.item(4)->text(), QStringLiteral("last"));
    EXPECT_EQ(list.ItemColourOf(4), std::optional<COLORREF>(0xFF0000));

    std::thread resetter([&] { list.ResetContent(); });
    resetter.join();
    // After a reset from another thread the colours are gone at once, before the posted calls run.
    // The row count is checked after the drain.
    EXPECT_FALSE(list.ItemColourOf(0).has_value());
    platform::ui::DrainPosted();
    EXPECT_EQ(list.count(), 0);
}

TEST_F(ListControls, ListBoxDrawsItemsOnTheirColourAndAnEmptyHint) {
    CBCGPListBoxEx list;
    list.resize(200, 150);
    list.m_clrEmptyText = 0x0000FF;
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // A strip 40 pixels high around the middle of the viewport. The hint has to be painted inside
    // it, and nothing red may appear above it.
    const QRect band(0, list.viewport()->height() / 2 - 20, list.viewport()->width(), 40);
    const QImage empty = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(list.EmptyText().isEmpty());
    EXPECT_GT(CountReddish(empty, band), 0);
    EXPECT_EQ(CountReddish(empty, QRect(0, 0, 200, band.top())), 0);

    list.AddItem(QStringLiteral("Group"), 0x00FFFF); // yellow
    // Selection and current row are removed so that no highlight covers the row's own colour.
    list.clearSelection();
    list.setCurrentRow(-1);
    QApplication::processEvents();
    const QImage one = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect row = list.visualItemRect(list.item(0));
    // The name and other drawing hide part of the fill, so a third of the row's pixels in pure
    // yellow is enough.
    EXPECT_GT(CountPixels(one, row, QColor(255, 255, 0)), row.width() * row.height() / 3);
    EXPECT_EQ(CountReddish(one, band), 0);
}

// Pixels in the area that differ from the first pixel of their line: text breaks a plain fill,
// a highlight that shades from top to bottom does not.
int CountUnlike(const QImage& image, const QRect& area) {
    // Clipping to the image keeps the pixel reads in range; an area wholly outside gives 0.
    const QRect r = area.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        // The leftmost pixel stands for the fill of its line, so the area has to begin beside the
        // text. In a line of fill, fill, ink, fill the count is 1; if it began on ink, the three
        // others would be counted instead.
        const QRgb fill = image.pixel(r.left(), y);
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixel(x, y) != fill ? 1 : 0;
    }
    return n;
}

// The group pane's look: the name in its caption band on the group colour, the description lines
// below it. The name is drawn once, selected or not: the area under the caption band stays one
// plain fill when the description is empty.
TEST_F(ListControls, ListBoxDrawsEachNameOnceInItsCaptionBand) {
    for (bool selected : {false, true}) {
        CBCGPListBoxEx list;
        list.resize(240, 300);
        list.m_nTopPadding = 10;
        list.m_nLineSpacing = 4;
        list.m_nDescPadding = 4;
        // Room for four description lines is reserved while the description stays empty, so
        // anything found below the caption band can only come from the name or stray drawing.
        list.EnableItemDescription(true, 4);
        list.AddItem(QStringLiteral("WWWWWWW"), 0x00FFFF);
        list.SetItemDescription(0, QString());
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        list.setCurrentRow(selected ? 0 : -1);
        if (!selected)
            list.clearSelection();
        QApplication::processEvents();
        SaveShot(list, selected ? QStringLiteral("listbox_name_selected") : QStringLiteral("listbox_name"));
        const QImage image = list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect row = list.visualItemRect(list.item(0));
        // One name line above four description lines makes five, so the top fifth of the row is
        // taken as the caption band.
        const int captionBottom = row.top() + row.height() / 5;
        const QRect caption(row.left() + 2, row.top(), row.width() - 4, captionBottom - row.top());
        // Starts two pixels under the band and keeps clear of the row's sides and bottom, so that
        // edges are not counted as text.
        const QRect below(row.left() + 3, captionBottom + 2, row.width() - 6, row.bottom() - captionBottom - 4);
        EXPECT_GT(CountUnlike(image, caption), 20) << "selected " << selected;
        EXPECT_EQ(CountUnlike(image, below), 0) << "selected " << selected;
    }
}

// The empty hint wraps inside a narrow pane in the pane's 20-pixel bold font and shows whole.
TEST_F(ListControls, ListBoxEmptyHintWrapsWholeInANarrowPane) {
    QFont notice(QStringLiteral("Arial"));
    notice.setPixelSize(20);
    notice.setBold(true);
    // The same text and font at three widths: the narrowest forces the most wrapping, the widest
    // the least.
    for (const int width : {150, 220, 400}) {
        CBCGPListBoxEx list;
        list.m_pEmptyFont = notice;
        list.resize(width, 300);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        const QRect rect = list.EmptyTextRect();
        EXPECT_TRUE(list.viewport()->rect().contains(rect)) << width;
        qvtest::TextFitChecker fit;
        // The checker gets the list's own rectangle, text and flags, so it judges the layout the
        // list declares and not one made up by the test.
        fit.CheckPaintedText(QStringLiteral("group pane"), QStringLiteral("empty hint"), rect, list.EmptyText(), notice,
                             CBCGPListBoxEx::kEmptyTextFlags);
        EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
        if (width == 150)
            list.grab().save(QStringLiteral("/tmp/textfit-grouppane-empty.png"));
    }
}

TEST_F(ListControls, ListBoxClickBelowLastItemClearsSelection) {
    CBCGPListBoxEx list;
    list.resize(200, 200);
    list.AddItem(QStringLiteral("a"), 0xFFFFFF);
    list.AddItem(QStringLiteral("b"), 0x000000);
    list.show();
    // Row 1 is selected first, so that there is a selection for the second click to clear.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_EQ(list.m_nLastClicked, 1);
    // The viewport is about 200 pixels high and two short rows end far above y = 190, so this
    // click hits no item.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(50, 190));
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_TRUE(list.selectedItems().isEmpty());
    EXPECT_EQ(list.m_nLastClicked, -1);
}

TEST_F(ListControls, ListBoxRowHeightHoldsCaptionAndDescriptionLines) {
    CBCGPListBoxEx list;
    list.m_nLineSpacing = 3;
    list.m_nDescPadding = 2;
    list.m_nTopPadding = 1;
    list.AddItem(QStringLiteral("Group"), 0xFFFFFF);
    list.SetItemDescription(0, QStringLiteral("cam1@cam2"));
    list.EnableItemDescription(true, 2);
    // Each of the two description lines takes its height plus the spacing of 3, the description
    // padding of 2 counts twice, and the top padding of 1 and the caption are added once. With a
    // description height of 14 and a caption height of 20 that is 34 + 4 + 1 + 20 = 59.
    const int expected = (3 + list.m_nDescHeight) * 2 + 2 * 2 + 1 + list.m_nCaptionHeight;
    EXPECT_EQ(list.MeasureItemHeight(), expected);
    list.resize(200, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // The laid-out row must have the measured height, not merely the number returned by the
    // calculation.
    EXPECT_EQ(list.visualItemRect(list.item(0)).height(), expected);
}

// Records the handler calls of a list control.
struct ListRecorder : IListCtrlHandlerEx {
    std::vector<std::string> calls;
    std::vector<QRect> backRects;
    // Off by default, because a repaint can come at any time and would put drawing lines between
    // the mouse and selection lines that tests compare exactly.
    bool recordDrawing = false;

    void OnDrawCellBack(QPainter* dc, int row, int column, bool, bool, const QRect& rc) override {
        // The background is filled whether or not recording is on, so painting looks the same in
        // both states.
        dc->fillRect(rc, row == 0 ? Qt::blue : Qt::green);
        if (recordDrawing) {
            calls.push_back("back " + std::to_string(row) + " " + std::to_string(column));
            backRects.push_back(rc);
        }
    }
    void OnDrawCellText(QPainter*, int row, int column, bool, bool, const QRect&) override {
        if (recordDrawing)
            calls.push_back("text " + std::to_string(row) + " " + std::to_string(column));
    }
    void OnRowDrawn(int row) override {
        if (recordDrawing)
            calls.push_back("row " + std::to_string(row));
    }
    void OnLButtonDown(QPoint, int row, int column) override { Add("down", row, column); }
    void OnLButtonUp(QPoint, int row, int column) override { Add("up", row, column); }
    void OnClick(int row, int column) override { Add("click", row, column); }
    void OnSelChanged(int row, int column) override { Add("sel", row, column); }
    void OnDblClick(int row, int column) override { Add("dbl", row, column); }
    void OnRClick(int row, int column) override { Add("rclick", row, column); }
    void OnDragOverEdit() override { calls.emplace_back("over-edit"); }
    void OnDragElsewhere() override { calls.emplace_back("elsewhere"); }
    void OnDropOnEdit(int row) override { calls.push_back("drop " + std::to_string(row)); }
    void OnGetDispInfo(LVDISPINFO_EX* info, std::intptr_t*) override {
        // The text is made from the position asked for, so a mixed-up row or column shows in the
        // result: row 2, column 1 gives "v2.1".
        info->text = QStringLiteral("v%1.%2").arg(info->iItem).arg(info->iSubItem);
    }
    void Add(const char* what, int row, int column) {
        calls.push_back(std::string(what) + " " + std::to_string(row) + " " + std::to_string(column));
    }
};

class ListCtrl : public ListControls {
protected:
    void SetUp() override {
        ListControls::SetUp();
        // The handler and the list are linked in both directions before columns, rows and the
        // first paint, so the handler is in place for all calls that follow.
        list.m_pHandler = &rec;
        rec.SetList(&list);
        list.resize(300, 200);
        list.m_nItemHeight = 20;
        list.AddColumn(100, QStringLiteral("Name"));
        list.AddColumn(80, QStringLiteral("Value"));
        list.InsertItem(0, QStringLiteral("alpha"));
        list.InsertItem(1, QStringLiteral("beta"));
        list.SetItemText(1, 1, QStringLiteral("b1"));
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // Centre of the cell in viewport coordinates, as the simulated mouse events expect.
    QPoint Cell(int row, int column) const { return list.visualRect(list.model()->index(row, column)).center(); }

    ListRecorder rec; // outlives the list
    CListCtrlEx list;
};

TEST_F(ListCtrl, RowDrawingGoesThroughTheHandlerCellByCell) {
    rec.recordDrawing = true;
    // Grabbing the viewport paints it within this call, so the drawing lines are complete when
    // recording is switched off again.
    list.viewport()->grab();
    rec.recordDrawing = false;
    const std::vector<std::string> firstRow = {"back 0 0", "text 0 0", "back 0 1", "text 0 1", "row 0"};
    // Two rows with two cells each: four cell lines and one row line per row make ten.
    ASSERT_GE(rec.calls.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(rec.calls.begin(), rec.calls.begin() + 5), firstRow);
    // Column 0 gets the row's bounds for its background; further cells sit side by side.
    EXPECT_EQ(rec.backRects[0].width(), 180);
    EXPECT_EQ(rec.backRects[1], QRect(100, rec.backRects[0].top(), 80, 20));
    EXPECT_EQ(list.visualRect(list.model()->index(0, 0)).height(), 20);
}

TEST_F(ListCtrl, ClicksSelectionAndDoubleClickReachTheHandler) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, Cell(1, 1));
    // The selection changes between press and release. Its line names column 0 although column 1
    // was clicked, so handlers that need the clicked column must take it from the mouse lines.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"down 1 1", "sel 1 0", "up 1 1", "click 1 1"}));
    EXPECT_EQ(list.GetSelectedItem(), 1);

    rec.calls.clear();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, Cell(1, 0)); // same row: no selection change
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"down 1 0", "up 1 0", "click 1 0"}));

    rec.calls.clear();
    // Two rows of 20 pixels end far above y = 180, so the click meets no row and is reported as -1
    // -1.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(150, 180));
    EXPECT_EQ(rec.calls.back(), "click -1 -1");

    rec.calls.clear();
    list.SelectItem(0);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, Cell(0, 1));
    // A double click also brings press, release and click lines, so the one line of interest is
    // counted and the full sequence is not compared.
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "dbl 0 1"), 1);
    QTest::mouseClick(list.viewport(), Qt::RightButton, {}, Cell(0, 0));
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "rclick 0 0"), 1);

    list.DeleteAllItems();
    // Deleting all rows must also forget the selected index, which would otherwise point at a row
    // that is gone.
    EXPECT_EQ(list.m_nSelItem, -1);
}

TEST_F(ListCtrl, HeaderClickDoesNotSort) {
    list.InsertItem(0, QStringLiteral("zulu"));
    QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, QPoint(50, list.header()->height() / 2));
    // The rows stand as zulu, alpha, beta. An ascending sort would put alpha first and a
    // descending one would put beta second, so these two checks notice either direction.
    EXPECT_EQ(list.GetItemText(0, 0), QStringLiteral("zulu"));
    EXPECT_EQ(list.GetItemText(1, 0), QStringLiteral("alpha"));
}

TEST_F(ListCtrl, VirtualListTakesTextsFromTheHandler) {
    QWidget parent;
    auto* virt = new CListCtrlEx;
    virt->m_pHandler = &rec;
    // No id is passed, and the list is then found under the name "1000". It becomes a child of the
    // parent widget, which deletes it.
    ASSERT_TRUE(virt->Create(&parent, 5, 6, 200, 100));
    EXPECT_EQ(parent.findChild<CListCtrlEx*>(QStringLiteral("1000")), virt);
    EXPECT_EQ(virt->geometry(), QRect(5, 6, 200, 100));
    virt->AddColumn(50, QStringLiteral("A"));
    virt->AddColumn(50, QStringLiteral("B"));
    // Sets just a number of rows; no text is stored, so reading a cell has to ask the handler
    // through OnGetDispInfo.
    virt->SetItemCount(3);
    EXPECT_EQ(virt->GetItemCount(), 3);
    EXPECT_EQ(virt->GetItemText(2, 1), QStringLiteral("v2.1"));
}

TEST_F(ListCtrl, EmptyTextIsCentredAndFollowsResize) {
    CListCtrlEx empty;
    empty.m_strEmptyText = QStringLiteral("WWWW");
    empty.resize(200, 200);
    QPalette pal = empty.palette();
    pal.setColor(QPalette::Text, Qt::red);
    empty.setPalette(pal);
    empty.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
    // Returns the bounding box of the reddish pixels together with the image size, so that the
    // text's centre can be compared with the viewport's. If nothing red is painted, the box stays
    // empty.
    const auto redBounds = [&] {
        const QImage img = empty.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QRect bounds;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y).red() > 200 && img.pixelColor(x, y).green() < 80)
                    bounds |= QRect(x, y, 1, 1);
        return std::make_pair(bounds, img.size());
    };
    auto [b1, size1] = redBounds();
    ASSERT_FALSE(b1.isEmpty());
    // Three pixels of tolerance allow for glyph shapes that do not fill their text box evenly.
    EXPECT_NEAR(b1.center().x(), size1.width() / 2.0, 3);
    EXPECT_NEAR(b1.center().y(), size1.height() / 2.0, 3);
    // The same checks at a new size show that the text is placed again and not left at its old
    // position.
    empty.resize(400, 300);
    QApplication::processEvents();
    auto [b2, size2] = redBounds();
    EXPECT_NEAR(b2.center().x(), size2.width() / 2.0, 3);
    EXPECT_NEAR(b2.center().y(), size2.height() / 2.0, 3);
}

TEST_F(ListCtrl, DraggingARowOntoAnEditDropsIt) {
    QWidget target;
    auto* edit = new QLineEdit(&target);
    edit->resize(200, 30);
    // Stands to the right of the list, which is 300 wide and moved to the origin, so the two
    // windows do not overlap.
    target.setGeometry(600, 100, 200, 40);
    target.show();
    list.move(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    list.m_bDragEnable = true;

    // Plays one whole drag: press on row 1, a short move that starts the drag, a move to the
    // target, and the release. The events all go to the list's viewport, as they would while it
    // holds the mouse, and the global position tells the list what lies under the pointer. After
    // the release the drag state must be reset.
    const auto dragTo = [&](QPoint global) {
        const QPoint start = Cell(1, 0);
        QMouseEvent press(QEvent::MouseButtonPress, start, list.viewport()->mapToGlobal(start), Qt::LeftButton,
                          Qt::LeftButton, {});
        QApplication::sendEvent(list.viewport(), &press);
        QMouseEvent move(QEvent::MouseMove, start + QPoint(20, 0), list.viewport()->mapToGlobal(start + QPoint(20, 0)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(list.viewport(), &move);
        EXPECT_TRUE(list.IsDragging());
        EXPECT_EQ(list.m_nDragItem, 1);
        const QPoint local = list.viewport()->mapFromGlobal(global);
        QMouseEvent over(QEvent::MouseMove, local, global, Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(list.viewport(), &over);
        QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(list.viewport(), &up);
        EXPECT_FALSE(list.IsDragging());
        EXPECT_EQ(list.m_nDragItem, -1);
    };

    rec.calls.clear();
    dragTo(edit->mapToGlobal(QPoint(10, 10)));
    // Only the end of the sequence matters, as the press and the drag start add lines before it.
    // Taking four from the end needs at least four recorded calls.
    std::vector<std::string> tail(rec.calls.end() - 4, rec.calls.end());
    // On release the "elsewhere" call comes before the drop, so a handler that marks the edit
    // during the drag can clear the mark first. The release lies outside the rows and is reported
    // as -1 -1.
    EXPECT_EQ(tail, (std::vector<std::string>{"over-edit", "elsewhere", "drop 1", "up -1 -1"}));
    EXPECT_FALSE(list.DragImage().isNull());
    EXPECT_EQ(list.DragImage().size(), QSize(70, 30));

    rec.calls.clear();
    // A point outside the target window, so no edit is under the pointer and the drop must not be
    // reported.
    dragTo(QPoint(2000, 2000));
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "drop 1"), 0);
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "elsewhere"), 2);
}

TEST_F(ListControls, HeaderLastColumnTileEndsThreePixelsEarly) {
    CListCtrlEx list;
    list.AddColumn(60, QStringLiteral("A"));
    list.AddColumn(60, QStringLiteral("B"));
    list.GetHeaderCtrl()->m_clrBack = Qt::white;
    list.GetHeaderCtrl()->m_clrItem = Qt::blue;
    list.GetHeaderCtrl()->m_nItemInset = 0;
    // With stretching on, the last section would grow to fill the 300-pixel list and the position
    // computed from a width of 60 would be wrong.
    list.GetHeaderCtrl()->setStretchLastSection(false);
    list.resize(300, 100);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QImage img = list.GetHeaderCtrl()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int y = img.height() / 2;
    // A section 60 pixels wide covers offsets 0 to 59, so adding 59 gives its last pixel.
    const int firstEnd = list.GetHeaderCtrl()->sectionViewportPosition(0) + 59;
    const int lastEnd = list.GetHeaderCtrl()->sectionViewportPosition(1) + 59;
    EXPECT_EQ(img.pixelColor(firstEnd, y), QColor(Qt::blue));
    // If the second section starts at 60, its last pixel is 119: the tile still covers 116, and
    // 117 to 119 show the header's background. The first column's tile has no such gap.
    EXPECT_EQ(img.pixelColor(lastEnd - 3, y), QColor(Qt::blue));
    for (int x = lastEnd - 2; x <= lastEnd; ++x)
        EXPECT_EQ(img.pixelColor(x, y), QColor(Qt::white)) << x;
}

} // namespace
