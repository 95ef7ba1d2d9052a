// Statistics viewer on a hand-filled camera: the row table per kind of ROI, the swatches, the
// record-to-CSV switch and the close handshake, the ROI notices and the refresh rule.
#include "analysis/charts/CheckBoxListHandler.h"
#include "analysis/charts/StatisticsViewerDlg.h"
#include "analysis/charts/tests/ProgramLibraries.h"
#include "mireluxkit/ViewerCells.h"
#include "qttestkit/TextFit.h"
#include "mireluxkit/ROIFixture.h"

#include "common/Subject.h"
#include "framework/config/ConfigMan.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <tuple>

namespace {

using charttest::CellRect;
using charttest::ClickCell;
using charttest::ColumnTitles;
using roitest::RoiRig;
using Message = std::tuple<unsigned, int, int>;

// Stands in for the viewer's time source. It lives at namespace scope because FakeTick has no
// arguments to receive it through, so its value carries over between tests and a test has to set
// it before installing the clock.
std::atomic<std::uint32_t> g_tick{0};
std::uint32_t FakeTick() {
    return g_tick.load();
}

// Runs what is queued for the GUI thread, and what that queues in turn.
void Settle() {
    // Each pass delivers Qt's posted events first and the platform queue second. A platform
    // message that posts a Qt event is therefore finished only by the following pass; three passes
    // cover short chains of that kind, not endless ones.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::sendPostedEvents();
        platform::ui::DrainPosted();
    }
}

// Filled by position in the tests' brace lists, so reordering the fields would silently swap
// values: {24.25f, 22.0f, 26.5f, 1.234f, 5000, ...} is average, minimum, maximum, deviation, pixel
// count, then the two positions.
struct Stats {
    float avg, min, max, stdDev;
    int pixels;
    _int_point_ ptMin, ptMax;
};

// Gives each test its own ROI rig, subject and message log. Tests fill the records first, then
// call Open, and afterwards drive the dialog through clicks or subject notices. What the dialog
// sends to the inbox ends up in the log in order of arrival, so order can be compared as well as
// content.
class StatisticsViewer : public ::testing::Test {
protected:
    void SetUp() override {
        charttest::LoadProgramLibraries();
        rig.inbox->on(CStatisticsViewerDlg::kMsgRecordCSV, [this](platform::ui::WPARAM w, platform::ui::LPARAM l) {
            log.emplace_back(CStatisticsViewerDlg::kMsgRecordCSV, int(w), int(l));
            return platform::ui::LRESULT(0);
        });
        // This message carries a widget pointer rather than a number, so -1 takes the place of the
        // first parameter in the log entry.
        rig.inbox->onValue<QPointer<QWidget>>(CStatisticsViewerDlg::kMsgDialogClose,
                                              [this](const QPointer<QWidget>&, platform::ui::LPARAM l) {
                                                  log.emplace_back(CStatisticsViewerDlg::kMsgDialogClose, -1, int(l));
                                              });
    }
    // The camera is not streaming: the viewer reads the held records.
    void SetStats(int slot, const Stats& s) {
        CCameraDataInfo::EditRecords records(rig.cam);
        // Both record sets get the same values, so the result does not depend on which of the two
        // the viewer reads.
        for (_image_data_info_* data : {&records.Stream(), &records.Freeze()}) {
            _roi_stats_info_& r = data->m_roi[std::size_t(slot)];
            r.m_fAvg = s.avg;
            r.m_fMin = s.min;
            r.m_fMax = s.max;
            r.m_fStdDev = s.stdDev;
            r.m_nPixelCount = s.pixels;
            r.m_ptMin = s.ptMin;
            r.m_ptMax = s.ptMax;
        }
    }
    // The whole-frame ROI in `slot`, as the camera start places it in the first free slot.
    void PlaceFrameROI(int slot) {
        // The edit object stays in scope until the function returns, so the index is set while the
        // records are still held.
        CCameraDataInfo::EditRecords records(rig.cam);
        for (_image_data_info_* data : {&records.Stream(), &records.Freeze()}) {
            _roi_stats_info_& r = data->m_roi[std::size_t(slot)];
            r.m_bUsed = 1;
            r.ROI_INDEX = slot;
            r.ROI_NAME = "Image";
        }
        rig.roi.SetFrameROIIdx(slot);
    }
    // Call it after the ROIs that should have columns from the start are in place. The dialog is
    // given pointers to the fixture's members, and the returned owner is a local of the test, so
    // the dialog is destroyed before them.
    std::unique_ptr<CStatisticsViewerDlg> Open() {
        auto dlg = std::make_unique<CStatisticsViewerDlg>(&rig.cam, &rig.roi, rig.inbox, &subject);
        dlg->OnInitDialog();
        dlg->resize(720, 400);
        dlg->show();
        return dlg;
    }

    RoiRig rig;
    CSubject subject;
    std::vector<Message> log;
};

} // namespace

TEST_F(StatisticsViewer, CellsFollowTheRowTableAndOnlyCorrectedROIsShowTheirParameters) {
    const int spot = rig.roi.AddSpot({10, 10}, true, "Spot", 0x0000FF);
    const int oven = rig.roi.AddRect({100, 100}, {199, 149}, true, "Oven", 0x00FF00);
    ASSERT_EQ(spot, 0);
    ASSERT_EQ(oven, 1);
    PlaceFrameROI(2); // a stored ROI took slot 0, so the whole frame is not record 0
    // Takes a slot but gets no column, which is why Door follows Image directly in the titles
    // expected below.
    const int zoom = rig.roi.AddRect({0, 0}, {319, 239}, true, "Zoom Image", 0xFFFFFF);
    rig.roi.SetZoomROIIdx(zoom);
    const int door = rig.roi.AddEllipse({300, 300}, {360, 340}, true, "Door", 0xFF0000);
    // Only Oven gets parameters of its own, so rows 6 to 9 are filled for Oven and the whole frame
    // and stay empty for Spot and Door.
    rig.roi.WriteRecord(oven, [](_roi_stats_info_& r) {
        r.ROI_LOCAL_PARAM = 1;
        r.ROI_EMISSIVITY = 0.8f;
        r.ROI_ATM_TEMP = 25.0f;
        r.ROI_ATM_TRANS = 0.9f;
        r.ROI_ZERO_OFFSET = 2.0f;
    });
    SetStats(spot, {21.5f, 21.5f, 21.5f, 0.0f, 1, {10, 10}, {10, 10}});
    SetStats(oven, {24.25f, 22.0f, 26.5f, 1.234f, 5000, {100, 100}, {199, 149}});
    SetStats(2, {25.0f, 20.0f, 34.0f, 2.5f, 640 * 480, {0, 0}, {639, 479}});
    SetStats(door, {30.0f, 29.0f, 31.0f, 0.5f, 1800, {300, 320}, {360, 320}});

    auto dlg = Open();
    EXPECT_EQ(dlg->objectName(), QStringLiteral("5033"));
    EXPECT_EQ(dlg->List()->objectName(), QStringLiteral("1000"));
    EXPECT_EQ(dlg->List()->GetItemCount(), CStatisticsViewerDlg::kRows);
    EXPECT_EQ(dlg->Title(), QStringLiteral("Statistics - ") + CConfigMan::GetInstance().GetScreenTitle(0));
    EXPECT_EQ(ColumnTitles(*dlg), (QStringList{"Statistics", "Spot", "Oven", "Image", "Door"}));
    EXPECT_GE(dlg->List()->columnWidth(1), 130);
    EXPECT_EQ(dlg->minimumSize(), QSize(384, 380));

    struct Case {
        int row, column;
        const char* text;
    };
    // Expected texts as row, column, text. Values end in three blanks, titles do not. Most numbers
    // round to two decimals, so a deviation of 1.234 reads 1.23, while the offset in row 9 has
    // none, so 2.0 reads 2. Row 11 lies past the record row and yields an empty text.
    const Case cases[] = {
        {0, 0, "Name"},
        {1, 0, "Average (\u2103)"},
        {10, 0, "Record to CSV"},
        {0, 1, "Spot   "},
        {1, 1, "21.50   "},
        {2, 1, "1   "},
        {3, 1, "[ 10, 10 ] 21.50   "},
        {5, 1, "0.00   "}, // a spot has no spread
        {6, 1, ""},
        {9, 1, ""},
        {10, 1, "Off   "},
        {3, 2, "[ 100, 100 ] 22.00   "},
        {4, 2, "[ 199, 149 ] 26.50   "},
        {5, 2, "1.23   "},
        {6, 2, "0.80   "}, // the ROI's own correction
        {7, 2, "25.00   "},
        {8, 2, "0.90   "},
        {9, 2, "2   "},
        {2, 3, "307200   "},
        {6, 3, "0.95   "}, // the whole frame carries the screen's correction
        {7, 3, "20.00   "},
        {8, 3, "1.00   "},
        {9, 3, "0   "},
        {6, 4, ""},
        {11, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dlg->CellText(c.row, c.column), QString::fromUtf8(c.text)) << c.row << "," << c.column;

    // Swatches in the ROIs' colours before their names; the whole frame has none (all columns in view).
    dlg->resize(dlg->List()->columnViewportPosition(4) + dlg->List()->columnWidth(4) + 60, 400);
    const QImage img = dlg->List()->viewport()->grab().toImage();
    // Samples 8 pixels in from the cell's left edge at half height, a point inside the swatch
    // where there is one and plain background otherwise.
    auto swatch = [&](int column) {
        const QRect cell = CellRect(*dlg, 0, column);
        return img.pixelColor(cell.left() + 8, cell.center().y());
    };
    // ROI colours keep red in the lowest byte: Spot's 0x0000FF is pure red here, and Door's
    // 0xFF0000 is blue.
    EXPECT_EQ(swatch(1), QColor(255, 0, 0));
    EXPECT_EQ(swatch(2), QColor(0, 255, 0));
    EXPECT_EQ(swatch(3), dlg->ListBack());
    EXPECT_EQ(swatch(4), QColor(0, 0, 255));
}

TEST_F(StatisticsViewer, TheSwitchSendsStartAndStopAndClosingStopsEveryTickedColumnFirst) {
    PlaceFrameROI(0);
    const int oven = rig.roi.AddRect({100, 100}, {199, 149}, true, "Oven", 0x00FF00);
    const int door = rig.roi.AddRect({300, 100}, {399, 149}, true, "Door", 0x0000FF);
    auto dlg = Open();
    CCheckBoxListHandler* handler = dlg->Handler();
    CCheckBoxBtn* box = handler->CheckBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->objectName(), QStringLiteral("10000"));
    EXPECT_EQ(box->text(), QStringLiteral("Record to CSV "));
    EXPECT_FALSE(box->isVisible());

    ClickCell(*dlg, CStatisticsViewerDlg::kRecordRow, 2);
    ASSERT_TRUE(box->isVisible());
    // The handler counts ROI columns from 0 without the title column, so list column 2 is its
    // column 1. CheckBoxRect and CellText take the list's own numbering.
    EXPECT_EQ(handler->CheckColumn(), 1);
    EXPECT_EQ(box->geometry(), handler->CheckBoxRect(2));
    EXPECT_TRUE(dlg->CellText(CStatisticsViewerDlg::kRecordRow, 2).isEmpty()); // covered by the box
    // On, off, on: an odd number of clicks leaves Oven recording, and each click should send its
    // own message.
    box->click();
    box->click();
    box->click();
    EXPECT_TRUE(dlg->Column(1)->bRecordCSV);
    EXPECT_EQ(dlg->CellText(CStatisticsViewerDlg::kRecordRow, 3), QStringLiteral("Off   "));

    // Another column's switch; the first keeps its state and shows it in its cell.
    ClickCell(*dlg, CStatisticsViewerDlg::kRecordRow, 3);
    EXPECT_EQ(handler->CheckColumn(), 2);
    // One box serves all columns. After moving to Door it has to show Door's state, not the tick
    // it just had over Oven.
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_EQ(dlg->CellText(CStatisticsViewerDlg::kRecordRow, 2), QStringLiteral("On   "));
    // A click elsewhere hides the box and highlights the row from its title.
    ClickCell(*dlg, 4, 0);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(handler->CheckColumn(), -1);
    EXPECT_TRUE(handler->IsRowMode());

    const unsigned rec = CStatisticsViewerDlg::kMsgRecordCSV;
    const unsigned close = CStatisticsViewerDlg::kMsgDialogClose;
    // Moving the box or hiding it sends nothing; the four entries come from the four clicks alone.
    EXPECT_EQ(log, (std::vector<Message>{{rec, oven, 1}, {rec, oven, 0}, {rec, oven, 1}, {rec, door, 1}}));
    log.clear();
    dlg->OnBtnClose();
    Settle();
    // The stops must come ahead of the close message, in column order, and only for columns still
    // ticked.
    EXPECT_EQ(log, (std::vector<Message>{{rec, oven, 0}, {rec, door, 0}, {close, -1, 1}}));
    EXPECT_EQ(subject.ObserverCount(), 0u);
    // A second close (the desktop's after the button's) sends nothing more.
    log.clear();
    dlg->OnBtnClose();
    Settle();
    EXPECT_TRUE(log.empty());
}

TEST_F(StatisticsViewer, ROINoticesChangeTheColumnsOnlyWhereAColumnIsOrIsMissing) {
    PlaceFrameROI(0);
    const int oven = rig.roi.AddRect({100, 100}, {199, 149}, true, "Oven", 0x00FF00);
    auto dlg = Open();
    ASSERT_EQ(subject.ObserverCount(), 1u);
    // Added after the dialog opened and without a notice, so Door has no column until the first
    // case below announces it.
    const int door = rig.roi.AddRect({300, 100}, {399, 149}, true, "Door", 0x0000FF);
    ClickCell(*dlg, CStatisticsViewerDlg::kRecordRow, 2); // the box over Oven's cell
    ASSERT_TRUE(dlg->Handler()->CheckBox()->isVisible());

    struct Case {
        const char* name;
        int code, roi;
        std::function<void()> before;
        QStringList titles;
    };
    // The cases build on each other and must run in this order: the rename acts on the columns
    // left by the add, and the last delete leaves Door alone beside the whole frame. Codes 1, 2
    // and 3 are add, delete and rename.
    const Case cases[] = {
        {"added ROI becomes the last column", 1, door, {}, {"Statistics", "Image", "Oven", "Door"}},
        {"a second add notice adds none", 1, door, {}, {"Statistics", "Image", "Oven", "Door"}},
        {"renamed",
         3,
         oven,
         [&] { rig.roi.WriteRecord(oven, [](_roi_stats_info_& r) { r.ROI_NAME = "Kiln"; }); },
         {"Statistics", "Image", "Kiln", "Door"}},
        {"deleting a ROI without a column changes nothing", 2, 7, {}, {"Statistics", "Image", "Kiln", "Door"}},
        {"deleted", 2, oven, {}, {"Statistics", "Image", "Door"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            c.before();
        // The record is changed before the notice goes out, because the new name is not part of
        // the notice.
        subject.Notify(c.code, platform::ui::WPARAM(c.roi), 0);
        Settle();
        EXPECT_EQ(ColumnTitles(*dlg), c.titles);
    }
    // The box stood over a deleted column: it is hidden.
    EXPECT_FALSE(dlg->Handler()->CheckBox()->isVisible());
    EXPECT_EQ(dlg->Handler()->CheckColumn(), -1);
    // Door has moved from list column 3 to 2, and nothing may remain in the place it left.
    EXPECT_EQ(dlg->CellText(0, 2), QStringLiteral("Door   "));
    EXPECT_EQ(dlg->CellText(0, 3), QString());
}

TEST_F(StatisticsViewer, FramesRefreshOnlyMoreThan200msAfterTheLastAndABusyFrameWaitsForTheNextNotice) {
    PlaceFrameROI(0);
    auto dlg = Open();
    g_tick = 1000;
    dlg->SetClock(&FakeTick);
    struct Step {
        std::uint32_t tick;
        std::uint32_t refreshes; // after the frame
    };
    // A refresh needs a gap of more than 200, measured from the last refresh and not from the last
    // frame. From 1000, tick 1200 is a gap of exactly 200 and is skipped, 1201 refreshes. From
    // 1201, tick 1401 is again 200 and skipped, 1402 refreshes.
    for (const Step s : {Step{1199, 0}, Step{1200, 0}, Step{1201, 1}, Step{1232, 1}, Step{1401, 1}, Step{1402, 2}}) {
        g_tick = s.tick;
        subject.Notify(0, 0, 0);
        EXPECT_EQ(dlg->RefreshState().first, s.refreshes) << s.tick;
    }
    EXPECT_EQ(dlg->RefreshState().second, 1402u);
    // Lets copies still queued from the two refreshes finish, so that the count taken next is a
    // steady baseline.
    Settle();
    const auto copies = dlg->CopiesTaken();

    // The stream thread holds the frame: the refresh cannot copy and waits for the next frame.
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread stream([&] {
        // Taken before held is signalled and kept through the wait, which gives up only the mutex
        // m. The frame thus stays locked until release is set.
        qv::WriteLock frame(rig.cam.FrameLock());
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(m);
        // Without this wait the notice below could arrive before the thread has the frame lock,
        // and the copy would succeed.
        cv.wait(lock, [&] { return held; });
    }
    // 298 after the refresh at 1402, so a refresh is due and only the held frame prevents the
    // copy. The notice must return without waiting for that lock, since this same thread releases
    // it further down.
    g_tick = 1700;
    subject.Notify(0, 0, 0);
    Settle();
    EXPECT_EQ(dlg->CopiesTaken(), copies);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // After the join the frame lock is certainly free, so the next notice cannot meet it again.
    stream.join();
    g_tick = 1710; // not due by the clock, but the missed refresh is made up
    subject.Notify(0, 0, 0);
    Settle();
    EXPECT_EQ(dlg->CopiesTaken(), copies + 1);
    // The notices at 1700 and 1710 together count as one refresh, taking the total from 2 to 3.
    EXPECT_EQ(dlg->RefreshState().first, 3u);
}

// Every cell shows its whole text in the cells' font: the row titles, a long ROI name beside its
// swatch, corner positions of four-digit pixels with negative temperatures.
TEST_F(StatisticsViewer, CellsShowTheirWholeTexts) {
    const int oven = rig.roi.AddRect({100, 100}, {199, 149}, true, "Oven door left side", 0x00FF00);
    PlaceFrameROI(1);
    // Set independently of the rectangle's real corners, to get long texts: four-digit coordinates
    // next to negative temperatures.
    SetStats(oven, {-123.25f, -128.5f, -101.0f, 11.234f, 5000, {1279, 1023}, {1278, 1022}});
    auto dlg = Open();
    dlg->List()->viewport()->grab().save(QStringLiteral("/tmp/textfit-statistics.png"));
    qvtest::TextFitChecker fit;
    fit.CheckWindow(dlg.get());
    CCheckBoxListHandler* cells = dlg->Handler();
    // The cells' texts are painted by the handler rather than held in child widgets, so each one
    // is laid out through the handler and checked against its box and font, title column included.
    for (int row = 0; row < CStatisticsViewerDlg::kRows; ++row)
        for (int column = 0; column < dlg->List()->GetColumnCount(); ++column) {
            const auto cell = cells->LayOutCellText(row, column, CellRect(*dlg, row, column));
            fit.CheckPaintedText(dlg->Title(), QStringLiteral("cell %1,%2").arg(row).arg(column), cell.box, cell.text,
                                 cell.font);
        }
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
}
