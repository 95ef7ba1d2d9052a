/*
 * Drives a real CMainFrame through the messages the program uses and checks its size, warning
 * boxes, full-screen switch, update notice and painting. The fixture gives each test its own
 * CConfigMan, whose m_hMainFrame is the address for posted box records, while CUtilManager is
 * shared by all tests. Posted messages take effect only when DrainPosted runs, and queued Qt calls
 * only when events are processed, so the tests pump both before they look at the result. Some
 * tests also save pictures for a reader to look at.
 */
#include "framework/mainframe/MainFrame.h"
#include "framework/mainframe/MessageBoxDlg.h"

#include "common/Subject.h"
#include "framework/config/ConfigMan.h"
#include "framework/mainview/ChildView.h"
#include "framework/msgbox/MsgBoxInfo.h"
#include "platform/sys/ExeDir.h"
#include "platform/ui/Message.h"
#include "qttestkit/TextFit.h"
#include "framework/util/UtilManager.h"
#include "qttestkit/PumpUntil.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using platform::ui::kWmUser;

// The boxes have no parent widget, so they are found among the application's top-level widgets. A
// box that is closed but not yet deleted is hidden and is left out.
std::vector<CMessageBoxDlg*> VisibleBoxes() {
    std::vector<CMessageBoxDlg*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<CMessageBoxDlg*>(w); box && box->isVisible())
            boxes.push_back(box);
    return boxes;
}

// The notice sits 240 px right of and 80 px below the frame's corner. The test platform places a window
// by its inner corner, so the notice's own frame (a few pixels) is allowed for.
void ExpectNoticeBesideFrame(const QWidget& notice, QPoint frameCorner) {
    // For a frame corner at (300, 200) the notice is expected at (540, 280), and off is the
    // distance from that point.
    const QPoint off = notice.pos() - (frameCorner + QPoint(240, 80));
    const QPoint margin = notice.geometry().topLeft() - notice.frameGeometry().topLeft();
    EXPECT_LE(std::abs(off.x()), margin.x()) << notice.pos().x() << " for a frame at " << frameCorner.x();
    EXPECT_LE(std::abs(off.y()), margin.y()) << notice.pos().y() << " for a frame at " << frameCorner.y();
}

class MainFrame : public ::testing::Test {
protected:
    // Runs once for the suite, because both libraries are loaded into the CUtilManager singleton.
    // They are looked up beside the test executable, so the tests don't depend on the working
    // directory.
    static void SetUpTestSuite() {
        CUtilManager& util = CUtilManager::GetInstance();
        util.LoadResourceDLL(platform::ExecutableDir() / "ResourceDLL_x64.so");
        util.LoadLanguageDLL(platform::ExecutableDir() / "Language_eng_x64.so");
    }
    // The boxes close first, while the frame can still receive their reports. Then the frame goes,
    // deferred deletions are run by hand, and the last drain clears what the closes posted, so
    // nothing reaches the next test.
    void TearDown() override {
        for (CMessageBoxDlg* box : VisibleBoxes())
            box->close();
        frame.reset();
        // Deferred deletions of closed boxes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::ui::DrainPosted();
    }

    // Passes false for connectUpdater, so the frame isn't registered with the update check. The
    // drain handles what construction and showing have posted before the test goes on.
    void Open() {
        frame = std::make_unique<CMainFrame>(&manager, false);
        frame->show();
        platform::ui::DrainPosted();
    }

    // Sends a record the way the program does, through the manager's frame handle, and returns
    // once the frame has handled it. The text is derived from the caption: "full" gives "full
    // text". A failed ASSERT here leaves only this helper, and the calling test goes on.
    void PostBox(int type, const QString& caption) {
        auto info = std::make_unique<_msgbox_info_>();
        info->caption = caption;
        info->text = caption + QStringLiteral(" text");
        info->type = type;
        ASSERT_TRUE(platform::ui::PostValue(manager.m_hMainFrame, kWmUser + 54, std::move(info)));
        platform::ui::DrainPosted();
    }

    // Declared before the frame, so it is destroyed after it: the frame and its view use this
    // manager until their end.
    CConfigMan manager;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrame, OpensAtItsMinimumSizeWithTitleViewAndStatusBar) {
    Open();
    EXPECT_EQ(frame->size(), QSize(1014, 655));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Mirelux - Ver[%1]").arg(CUtilManager::GetFileVersion()));
    EXPECT_EQ(frame->centralWidget(), frame->View());
    // The frame must have registered its own inbox with the manager, since PostBox and the other
    // tests reach it through that handle.
    EXPECT_EQ(manager.m_hMainFrame.lock(), frame->Handle().lock());
    std::vector<QString> indicators;
    for (QLabel* label : frame->statusBar()->findChildren<QLabel*>())
        indicators.push_back(label->text());
    // Comparing whole vectors checks the order of the indicators as well as their texts, and fails
    // on an extra label.
    EXPECT_EQ(indicators, (std::vector<QString>{"CAP", "NUM", "SCRL"}));

    frame->resize(600, 400);
    EXPECT_EQ(frame->size(), QSize(1014, 655)) << "never smaller than the minimum";
    frame->resize(1300, 900);
    EXPECT_EQ(frame->size(), QSize(1300, 900));
}

// The disk-space boxes, raised by the manager for a drive with a long one-word name: caption and
// text whole inside the box (the name broken where it does not fit a line), the OK button below them.
TEST_F(MainFrame, DiskSpaceBoxesShowTheirWholeTextsForALongOneWordDriveName) {
    static CFreeSpaceWatch watch;      // outlives the fixture's manager
    manager.BindFreeSpaceWatch(watch); // its boxes go to the main frame
    Open();
    const QString drive = QStringLiteral("/media/averyveryverylongvolumenamewithoutanyspacesinitatall/");
    const std::pair<const char*, std::function<void()>> raises[] = {
        {"warning", [&] { manager.ShowDiskSpaceWarningBox(drive); }},
        {"error", [&] { manager.ShowDiskSpaceErrorBox(drive); }},
        {"unknown", [&] { watch.ShowDiskSpaceUnknownBox(drive); }},
    };
    // Each pass expects exactly one visible box, so a pass has to close its own box before the
    // next one raises another.
    for (const auto& [what, raise] : raises) {
        SCOPED_TRACE(what);
        raise();
        platform::ui::DrainPosted();
        QCoreApplication::processEvents();
        const std::vector<CMessageBoxDlg*> boxes = VisibleBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        CMessageBoxDlg* box = boxes.front();
        EXPECT_EQ(qvtest::ClippedTexts(box), "");
        // The name whole, broken only by invisible break chances.
        EXPECT_TRUE(box->TextLabel()->text().remove(QChar(0x200B)).contains(drive));
        const QRect text = box->TextLabel()->geometry();
        EXPECT_TRUE(box->rect().contains(text));
        EXPECT_GE(text.top(), box->CaptionLabel()->geometry().bottom()) << "the caption covers the text";
        const QWidget* ok = box->findChild<QWidget*>(QStringLiteral("5010"));
        ASSERT_NE(ok, nullptr);
        // The button must have moved down with the grown text; at its first place, 42 px above a
        // height of 230, a taller text would run under it.
        EXPECT_GE(ok->y(), text.bottom()) << "the button covers the text";
        EXPECT_TRUE(box->rect().contains(ok->geometry()));
        // Beside the tests, for a reader to look at.
        const QString shots = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
        QDir().mkpath(shots);
        box->grab().save(shots + QStringLiteral("/diskspace-box-%1.png").arg(QLatin1String(what)));
        box->close();
        // Deferred deletions have to be sent explicitly, because processEvents does not run them.
        // The drain after it lets the frame handle the box's close report before the next box is
        // raised.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::ui::DrainPosted();
    }
}

// Follows which box the frame remembers. A new warning takes over the remembered place without
// closing the older box, while an error closes the warning remembered at that moment.
TEST_F(MainFrame, ErrorBoxReplacesTheWarningBox) {
    Open();
    PostBox(48, QStringLiteral("first"));
    PostBox(48, QStringLiteral("second"));
    ASSERT_EQ(VisibleBoxes().size(), 2u) << "a second warning opens a second box";
    ASSERT_TRUE(frame->WarningBox());
    EXPECT_EQ(frame->WarningBox()->CaptionLabel()->text(), QStringLiteral("second"));
    EXPECT_EQ(frame->WarningBox()->IconKind(), CMessageBoxDlg::kIconWarning);
    // A QPointer, because the box deletes itself after closing and the later check must also
    // accept a box that is already gone.
    QPointer<CMessageBoxDlg> second = frame->WarningBox();

    PostBox(16, QStringLiteral("full"));
    // A newer warning arrives before the replaced box has reported its close.
    PostBox(48, QStringLiteral("third"));
    // Lets any pending close of "second" run and its report arrive. That report carries only 48,
    // which is also the type of "third", so a frame that went by the number alone would forget the
    // wrong box.
    QCoreApplication::processEvents();
    platform::ui::DrainPosted();
    EXPECT_TRUE(second.isNull() || !second->isVisible()) << "the remembered warning box closed";
    ASSERT_NE(frame->WarningBox(), nullptr) << "the newer warning stays remembered";
    EXPECT_EQ(frame->WarningBox()->CaptionLabel()->text(), QStringLiteral("third"));
    CMessageBoxDlg* error = frame->ErrorBox();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(error->IconKind(), CMessageBoxDlg::kIconError);
    EXPECT_EQ(error->windowTitle(), QStringLiteral("Mirelux"));
    EXPECT_EQ(error->CaptionLabel()->text(), QStringLiteral("full"));
    EXPECT_EQ(error->TextLabel()->text(), QStringLiteral("full text"));
    EXPECT_EQ(error->CaptionLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(error->TextLabel()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(error->CaptionLabel()->y(), 25 + 15) << "an error's caption sits lower";
    // The three are "first", "third" and "full"; only "second" has closed.
    EXPECT_EQ(VisibleBoxes().size(), 3u) << "the first warning box is not tracked and stays";

    // Closing the error box forgets only the error box.
    QTest::mouseClick(error->findChild<QWidget*>(QStringLiteral("5010")), Qt::LeftButton);
    // The click merely queues the close, so events are processed first to run it. Only then is the
    // report with type 16 in the queue for DrainPosted to deliver.
    QCoreApplication::processEvents();
    platform::ui::DrainPosted();
    EXPECT_EQ(frame->ErrorBox(), nullptr);
    ASSERT_NE(frame->WarningBox(), nullptr);
    EXPECT_EQ(frame->WarningBox()->CaptionLabel()->text(), QStringLiteral("third"));

    // A box of another type is shown but never tracked.
    PostBox(64, QStringLiteral("other"));
    EXPECT_EQ(frame->WarningBox()->CaptionLabel()->text(), QStringLiteral("third"));
    EXPECT_EQ(frame->ErrorBox(), nullptr);
    // Now "first", "third" and "other" are open, the error box having closed.
    EXPECT_EQ(VisibleBoxes().size(), 3u);
}

// The free-space watch's warning and error boxes, with a long mount point as the drive, and the
// frame itself show their texts whole.
TEST_F(MainFrame, ShowsItsTextsWholeWithItsBoxes) {
    Open();
    const QString drive = QStringLiteral("/media/recordings/camera-archive");
    const struct {
        int type;
        QString caption, text;
    } boxes[] = {{48, QStringLiteral("Insufficient hard disk space !"),
                  QStringLiteral("[ WARNING ] %1 drive has insufficient disk space. Free up space on your hard disk, "
                                 "If this condition persists, all file outpus will stop.")
                      .arg(drive)},
                 {16, QStringLiteral("No free hard disk space !"),
                  QStringLiteral("[ ERROR ] %1 Drive disk is full. Stop all file outpus. Please restart the program "
                                 "after you have free disk space.")
                      .arg(drive)}};
    // Gathers faults from the frame and both boxes and is judged once at the end, so one failure
    // report covers all three windows.
    qvtest::TextFitChecker fit;
    fit.CheckWindow(frame.get());
    for (const auto& b : boxes) {
        // Built here and not by PostBox, which would replace the long text with one made from the
        // caption.
        auto info = std::make_unique<_msgbox_info_>();
        info->caption = b.caption;
        info->text = b.text;
        info->type = b.type;
        ASSERT_TRUE(platform::ui::PostValue(manager.m_hMainFrame, kWmUser + 54, std::move(info)));
        platform::ui::DrainPosted();
        QApplication::processEvents();
        // The warning is checked before the error is posted, since the arriving error closes the
        // remembered warning box.
        CMessageBoxDlg* box = b.type == 48 ? frame->WarningBox() : frame->ErrorBox();
        ASSERT_NE(box, nullptr);
        fit.CheckWindow(box);
        box->grab().save(QStringLiteral("/tmp/textfit-box%1.png").arg(b.type));
    }
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
}

// Errors do not replace each other: both boxes stay open and the frame remembers the later one,
// "e2".
TEST_F(MainFrame, ErrorWhileNoWarningIsShown) {
    Open();
    PostBox(16, QStringLiteral("e1"));
    PostBox(16, QStringLiteral("e2"));
    ASSERT_NE(frame->ErrorBox(), nullptr);
    EXPECT_EQ(frame->ErrorBox()->CaptionLabel()->text(), QStringLiteral("e2"));
    EXPECT_EQ(VisibleBoxes().size(), 2u);
}

// The record is posted while the frame still exists and is delivered after it has gone, the order
// that occurs when the program closes with a box on its way.
TEST_F(MainFrame, BoxForAFrameThatIsGoneIsFreed) {
    Open();
    auto info = std::make_unique<_msgbox_info_>();
    info->type = 48;
    ASSERT_TRUE(platform::ui::PostValue(manager.m_hMainFrame, kWmUser + 54, std::move(info)));
    frame.reset();
    platform::ui::DrainPosted(); // the record is freed, nothing shown (the leak check watches)
    EXPECT_TRUE(VisibleBoxes().empty());
}

// The message goes to the view, not the frame. The view switches its pane and flag, then sends the
// same number on to the frame, which changes the window state; a second message undoes both.
TEST_F(MainFrame, FullScreenFromAScreenGoesThroughTheView) {
    Open();
    platform::ui::PostMessage(frame->View()->Handle(), kWmUser + 48);
    platform::ui::DrainPosted();
    EXPECT_TRUE(frame->windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_FALSE(frame->View()->GroupPane()->isVisible());
    platform::ui::PostMessage(frame->View()->Handle(), kWmUser + 48);
    platform::ui::DrainPosted();
    EXPECT_FALSE(frame->windowState().testFlag(Qt::WindowFullScreen));
    EXPECT_TRUE(frame->View()->GroupPane()->isVisible());
}

TEST_F(MainFrame, DownloadedUpdateIsAnnounced) {
    // The flag belongs to the shared CUtilManager, so it is cleared right after the frame has read
    // it. Otherwise the second Open below would show a notice too, and so would later tests.
    CUtilManager::GetInstance().m_bUpdateDownloaded = 1;
    Open();
    CUtilManager::GetInstance().m_bUpdateDownloaded = 0;
    QPointer<QWidget> notice = frame->UpdateNotice();
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->windowTitle(), QStringLiteral("Download finish."));
    EXPECT_EQ(notice->findChild<QLabel*>()->text(), CUtilManager::GetInstance().LoadLangString(50372));
    ExpectNoticeBesideFrame(*notice, frame->frameGeometry().topLeft());
    // No events are processed between this and the next check, so the notice must be deleted
    // together with the frame and not merely scheduled for deletion.
    frame.reset();
    EXPECT_TRUE(notice.isNull()) << "closed with the frame";

    Open();
    EXPECT_EQ(frame->UpdateNotice(), nullptr);
    // The other way to a notice: the download finishes while the frame is already open, and a
    // message tells of it.
    platform::ui::PostMessage(frame->Handle(), kWmUser + 55);
    platform::ui::DrainPosted();
    EXPECT_NE(frame->UpdateNotice(), nullptr);
}

// The notice of a download finished during the splash waits for the frame to be placed, and keeps its
// place beside the frame when the window manager moves it.
TEST_F(MainFrame, DownloadNoticeIsPlacedBesideTheFrameWhereverItIs) {
    CUtilManager::GetInstance().m_bUpdateDownloaded = 1;
    // Built without Open, because the notice has to be examined between construction and the first
    // show.
    frame = std::make_unique<CMainFrame>(&manager, false);
    CUtilManager::GetInstance().m_bUpdateDownloaded = 0;
    QPointer<QWidget> notice = frame->UpdateNotice();
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->isVisible()) << "not before the frame";
    frame->move(300, 200);
    frame->show();
    platform::ui::DrainPosted();
    EXPECT_TRUE(notice->isVisible());
    ExpectNoticeBesideFrame(*notice, QPoint(300, 200));
    frame->move(420, 150);
    // A window manager may carry out a move later, so the test pumps events until the frame
    // reports its new corner, for at most five seconds.
    EXPECT_TRUE(qvtest::PumpUntil([&] { return frame->frameGeometry().topLeft() == QPoint(420, 150); },
                                  std::chrono::seconds(5)));
    // The notice has to follow to about (660, 230), within the margin of its own frame.
    ExpectNoticeBesideFrame(*notice, QPoint(420, 150));
    std::filesystem::create_directories("/tmp/s9-update");
    notice->grab().save(QStringLiteral("/tmp/s9-update/download_finish_notice.png"));
}

TEST_F(MainFrame, ScreenshotShowsPaneAndScreenArea) {
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    const QImage shot = frame->grab().toImage();
    const QString folder = QString::fromStdString((platform::ExecutableDir().parent_path() / "screenshots").string());
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(shot.save(folder + QStringLiteral("/mirelux_main_window.png")));

    // The pane area (left 232 px of the view) differs from the gradient of the screen area, and
    // the title is drawn near the lower right corner.
    CChildView* view = frame->View();
    const QPoint viewOrigin = view->mapTo(frame.get(), QPoint(0, 0));
    // The sample at x 100 lies in the pane; the one at x 260 is 28 px past the pane's edge, near
    // the light or dark start of the gradient.
    const QColor pane = shot.pixelColor(viewOrigin + QPoint(100, 100));
    const QColor area = shot.pixelColor(viewOrigin + QPoint(260, 20));
    EXPECT_NE(pane, area);
    int titlePixels = 0;
    const QRect titleZone(viewOrigin + QPoint(view->width() - 320, view->height() - 140), QSize(270, 90));
    // Taken 5 px from the corner, outside the title, where the gradient has almost reached the
    // plain window colour. It is the reference for telling title pixels from background.
    const QColor face = shot.pixelColor(viewOrigin + QPoint(view->width() - 5, view->height() - 5));
    // Every second pixel in both directions is enough: 135 by 45 gives 6075 samples, of which more
    // than 50 must differ clearly in lightness from the background.
    for (int y = titleZone.top(); y < titleZone.bottom(); y += 2)
        for (int x = titleZone.left(); x < titleZone.right(); x += 2)
            if (qAbs(shot.pixelColor(x, y).lightness() - face.lightness()) > 40)
                ++titlePixels;
    EXPECT_GT(titlePixels, 50);
}

} // namespace
