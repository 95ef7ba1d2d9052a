/*
 * Runs both splash windows with real timers and event loops, while FakeCheck takes the place of
 * the update check. Its updater functions log their names as they are called, so a test can
 * compare the whole path, such as notify, ready, ask and install, with the code that exec()
 * returns. Results and installer outcomes can come from separate threads, which exercises the
 * hand-over to the GUI thread. The fixture loads the image and language libraries first, since the
 * tests compare against the real texts and pictures.
 */
#include "framework/splash/LoadingDlg.h"
#include "framework/splash/ShadowDlg.h"

#include "common/ftp/UpdateInstall.h"
#include "framework/config/ConfigMan.h"
#include "framework/msgbox/ButtonMBEx.h"
#include "framework/msgbox/MSGBox.h"
#include "platform/sys/ExeDir.h"
#include "platform/ui/Message.h"
#include "testkit/TempDir.h"
#include "framework/util/UtilManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <atomic>
#include <thread>

namespace {

// A stand-in for the update check: the result is sent from a thread of its own once the splash
// says it is ready.
struct FakeCheck {
    // False makes the splash leave the check alone and close on its own timer.
    bool running = true;
    // Empty means that the check never answers, which differs from 0, the answer that there is
    // nothing to install.
    std::optional<std::uintptr_t> result;
    int delayMs = 300;
    std::string version = "2.0.0.1";
    bool installerStarts = true;
    bool answerYes = false;
    int boundMs = 0;     // the splash's wait for the result; 0: none
    int installerMs = 0; // how long the installer runs
    std::thread installer;

    // The dialog calls the logging functions on the test's own thread, and the sender and
    // installer threads do not append here, so the log needs no lock.
    std::vector<std::string> calls;
    QString askedText, askedCaption, toldText;
    std::function<void(std::uintptr_t)> post;
    std::thread sender;
    // Started on the sender's thread just before the post, to measure how long the splash stays up
    // after the result.
    QElapsedTimer sentAt;

    // The threads use members of this object, so they must end before those go. A std::thread
    // destroyed while still joinable would also terminate the program.
    ~FakeCheck() {
        if (sender.joinable())
            sender.join();
        if (installer.joinable())
            installer.join();
    }

    // The functions capture this object, so it has to outlive the dialog; the tests therefore
    // declare it before the dialog.
    CLoadingDlg::Updater Updater() {
        CLoadingDlg::Updater u;
        u.isCheckRunning = [this] { return running; };
        u.setNotifyWindow = [this](std::function<void(std::uintptr_t)> fn) {
            calls.push_back("notify");
            post = std::move(fn);
        };
        u.setReadyEvent = [this] {
            calls.push_back("ready");
            if (result) {
                sender = std::thread([this] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                    sentAt.start();
                    post(*result);
                });
            }
        };
        u.getNewVersion = [this] { return version; };
        u.startInstaller = [this](const std::function<void(const ftp::InstallerOutcome&)>& done) {
            calls.push_back("install");
            ftp::InstallerOutcome outcome;
            outcome.kind =
                installerStarts ? ftp::InstallerOutcome::Kind::Finished : ftp::InstallerOutcome::Kind::NotStarted;
            outcome.reason = "no verified installer is ready";
            // With 0 the outcome is reported on the caller's thread before startInstaller returns;
            // otherwise it comes from a separate thread after the delay.
            if (installerMs == 0) {
                done(outcome);
                return;
            }
            // Both are captured by value, because the originals may be gone by the time the thread
            // wakes.
            installer = std::thread([this, done, outcome] {
                std::this_thread::sleep_for(std::chrono::milliseconds(installerMs));
                done(outcome);
            });
        };
        u.checkBound = std::chrono::milliseconds(boundMs);
        u.continueInBackground = [this] { calls.push_back("background"); };
        u.tell = [this](QWidget*, const QString& text, const QString&) {
            calls.push_back("tell");
            toldText = text;
        };
        u.ask = [this](QWidget*, const QString& text, const QString& caption) {
            calls.push_back("ask");
            askedText = text;
            askedCaption = caption;
            return answerYes;
        };
        return u;
    }
};

class Splash : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CUtilManager& util = CUtilManager::GetInstance();
        util.LoadResourceDLL(platform::ExecutableDir() / "ResourceDLL_x64.so");
        util.LoadLanguageDLL(platform::ExecutableDir() / "Language_eng_x64.so");
    }
};

TEST_F(Splash, WithoutUpdateCheckClosesAfterTwoSecondsWithOk) {
    FakeCheck check;
    check.running = false;
    CLoadingDlg dlg(check.Updater());
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(dlg.exec(), CLoadingDlg::IDOK);
    // The close timer of 2000 ms starts in the constructor, a little before this stopwatch, hence
    // the lower limit of 1900. The upper limit is wide to allow for a busy machine.
    EXPECT_GE(timer.elapsed(), 1900);
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_TRUE(check.calls.empty()) << "nothing registered with a check that does not run";
}

TEST_F(Splash, NothingToInstallClosesShortlyAfterTheResult) {
    FakeCheck check;
    // Assigning 0 gives the optional a value, so a result is sent.
    check.result = 0;
    check.delayMs = 2500; // later than the splash would close on its own
    CLoadingDlg dlg(check.Updater());
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(dlg.exec(), CLoadingDlg::IDOK);
    // The sender's delay begins in the constructor, before the stopwatch; the 100 ms closing delay
    // after the result makes up for that.
    EXPECT_GE(timer.elapsed(), 2500) << "a running check keeps the splash up until its result";
    EXPECT_GE(check.sentAt.elapsed(), 90);
    EXPECT_LT(check.sentAt.elapsed(), 10000);
    EXPECT_EQ(check.calls, (std::vector<std::string>{"notify", "ready"}));
}

TEST_F(Splash, InstallerQuestion) {
    struct Case {
        bool yes;
        bool starts;
        int result;
        std::vector<std::string> calls;
    };
    // In the first row the answer is no, so the installer is not reached and the value of starts
    // has no effect.
    const Case cases[] = {
        {false, true, CLoadingDlg::IDOK, {"notify", "ready", "ask"}},
        {true, true, CLoadingDlg::IDCANCEL, {"notify", "ready", "ask", "install"}},
        // An installer that did not verify is not started; the user is told and the program goes on.
        {true, false, CLoadingDlg::IDOK, {"notify", "ready", "ask", "install", "tell"}},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that the log and the recorded texts begin empty.
        FakeCheck check;
        check.result = 1;
        check.delayMs = 50;
        check.answerYes = c.yes;
        check.installerStarts = c.starts;
        CLoadingDlg dlg(check.Updater());
        EXPECT_EQ(dlg.exec(), c.result);
        EXPECT_EQ(check.calls, c.calls);
        EXPECT_TRUE(check.askedText.contains(QStringLiteral("2.0.0.1"))) << check.askedText.toStdString();
        EXPECT_EQ(check.askedCaption, CUtilManager::GetInstance().LoadLangString(50352));
    }
}

// The wait for the check's result is bounded; the user's question and the installer's run are not.
TEST_F(Splash, BoundEndsOnlyTheWaitForTheResult) {
    {
        FakeCheck check; // no result at all
        check.boundMs = 100;
        CLoadingDlg dlg(check.Updater());
        EXPECT_EQ(dlg.exec(), CLoadingDlg::IDOK);
        // The last entry shows that the check was told to go on alone when the bound of 100 ms ran
        // out.
        EXPECT_EQ(check.calls, (std::vector<std::string>{"notify", "ready", "background"}));
    }
    {
        FakeCheck check; // an installer that runs well past the bound
        check.result = 1;
        check.delayMs = 10;
        // The result comes well inside the bound even on a loaded machine; the installer runs past it.
        check.boundMs = 1000;
        // The outcome comes after about 10 + 1600 ms, well past the bound of 1000. If the result
        // did not stop the bound timer, the splash would close with IDOK and "background" would be
        // in the log.
        check.installerMs = 1600;
        check.answerYes = true;
        CLoadingDlg dlg(check.Updater());
        EXPECT_EQ(dlg.exec(), CLoadingDlg::IDCANCEL) << "the installer took over";
        EXPECT_EQ(check.calls, (std::vector<std::string>{"notify", "ready", "ask", "install"}));
    }
}

TEST_F(Splash, QuestionIsTheProgramsYesNoBox) {
    FakeCheck check;
    check.result = 1;
    check.delayMs = 50;
    CLoadingDlg::Updater u = check.Updater();
    u.ask = nullptr; // the program's own box
    CLoadingDlg dlg(u);
    bool sawBox = false;
    // exec() blocks until the splash ends, so the answer has to come from a timer. The function
    // looks for the box every 20 ms and stops once it has clicked. It captures itself by reference
    // to start the next look, so it must stay alive until exec() returns.
    std::function<void()> answerNo = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<CMSGBox*>(w);
            if (box && box->isVisible()) {
                sawBox = true;
                EXPECT_EQ(box->ButtonCount(), 2);
                // Index 1 is the second button, which answers no; a yes would put "install" in the
                // log checked below.
                QTest::mouseClick(box->Button(1), Qt::LeftButton);
                return;
            }
        }
        QTimer::singleShot(20, answerNo);
    };
    QTimer::singleShot(20, answerNo);
    EXPECT_EQ(dlg.exec(), CLoadingDlg::IDOK);
    EXPECT_TRUE(sawBox);
    EXPECT_EQ(std::count(check.calls.begin(), check.calls.end(), "install"), 0);
}

TEST_F(Splash, EscapeDoesNotEndIt) {
    FakeCheck check;
    check.running = false;
    CLoadingDlg dlg(check.Updater());
    bool visibleAfterEscape = false;
    // 100 ms lies well within the two seconds the splash stays up by itself, so if it is hidden by
    // then, Escape closed it.
    QTimer::singleShot(100, [&] {
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QApplication::processEvents();
        visibleAfterEscape = dlg.isVisible();
    });
    EXPECT_EQ(dlg.exec(), CLoadingDlg::IDOK);
    EXPECT_TRUE(visibleAfterEscape);
}

TEST_F(Splash, LogoFileInTheWorkingFolderReplacesTheBuiltInLogo) {
    FakeCheck check;
    check.running = false;
    {
        // This part needs a working folder without a logo.png, since the dialog would take that
        // file instead.
        CLoadingDlg dlg(check.Updater());
        EXPECT_EQ(dlg.Logo().size(), CUtilManager::GetInstance().D2DGetBitmapFromPNG(5126).size());
        EXPECT_FALSE(dlg.Logo().isNull());
    }
    const qvtest::TempDir dir{"splash_logo_"};
    ASSERT_FALSE(dir.Path().empty());
    // A small, odd size that cannot be mistaken for the built-in logo.
    QImage logo(7, 5, QImage::Format_ARGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(QString::fromStdString((dir / "logo.png").string())));
    // The working folder belongs to the whole process, so it is put back at the end for the tests
    // that follow.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.Path().string())));
    {
        CLoadingDlg dlg(check.Updater());
        EXPECT_EQ(dlg.Logo().size(), QSize(7, 5));
        dlg.show();
        const QImage shot = dlg.grab().toImage();
        // An unscaled image of 7 x 5 would end at row 4, so red at row 5 shows that it was
        // stretched.
        EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::red)) << "stretched over the whole splash";
    }
    ASSERT_TRUE(QDir::setCurrent(before));
}

TEST_F(Splash, IndicatorTurnsAndDotsCount) {
    FakeCheck check;
    check.running = false;
    CLoadingDlg dlg(check.Updater());
    std::vector<QString> dots;
    QTimer sampler;
    // Keeps a text only when it differs from the last one. Sampling every 20 ms against a change
    // every 500 ms should catch each step.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (dots.empty() || dots.back() != dlg.Dots())
            dots.push_back(dlg.Dots());
        EXPECT_GE(dlg.Angle(), 0.0f);
        EXPECT_LT(dlg.Angle(), 360.0f);
    });
    sampler.start(20);
    dlg.exec();
    // In its two seconds the splash changes the dots at about 500, 1000 and 1500 ms. Asking for
    // three texts, the empty one included, leaves room for a late tick.
    ASSERT_GE(dots.size(), 3u);
    EXPECT_EQ(dots[0], QString());
    EXPECT_EQ(dots[1], QStringLiteral("."));
    EXPECT_EQ(dots[2], QStringLiteral(".."));
}

// The loading ring and the built-in logo are images of the size they are shown at (no scaling); the
// ring is open with smooth edges around an empty middle.
TEST_F(Splash, LoadingRingAndLogoAreDrawnAtTheirShownSize) {
    const QImage ring = CUtilManager::GetInstance().D2DGetBitmapFromPNG(102).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(ring.size(), QSize(40, 40));
    EXPECT_EQ(qAlpha(ring.pixel(20, 20)), 0) << "the middle is open";
    EXPECT_EQ(qAlpha(ring.pixel(0, 0)), 0) << "no square behind the ring";
    // Counts opaque and partly transparent pixels separately. A ring cut out with hard edges would
    // leave edge at 0; with 400 solid pixels more than 100 soft ones are required.
    int solid = 0, edge = 0;
    for (int y = 0; y < ring.height(); ++y)
        for (int x = 0; x < ring.width(); ++x) {
            const int a = qAlpha(ring.pixel(x, y));
            solid += a == 255;
            edge += a > 0 && a < 255;
        }
    EXPECT_GT(solid, 0);
    EXPECT_GT(edge, solid / 4) << "antialiased edges";
    FakeCheck check;
    check.running = false;
    CLoadingDlg dlg(check.Updater());
    dlg.show();
    // paintEvent stretches the logo to the window's rectangle, so equal sizes mean that nothing is
    // scaled.
    EXPECT_EQ(dlg.Logo().size(), dlg.size());
    dlg.grab().save(QStringLiteral("/tmp/textfit-splash.png"));
}

// A suite of its own that loads the same libraries through the inherited SetUpTestSuite.
class Overlay : public Splash {};

TEST_F(Overlay, ShowsOverTheViewAndHides) {
    // A manager of the test's own, so that the view's rectangle can be set without touching the
    // program's. The overlay keeps a pointer to it, so it is declared first.
    CConfigMan manager;
    manager.m_rcView = QRect(100, 120, 640, 480);
    CShadowDlg overlay(&manager);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(overlay.Mode(), -1);

    struct Case {
        int mode;
        unsigned text;
    };
    for (const Case& c : {Case{0, 50042}, Case{1, 50043}, Case{2, 50044}}) {
        overlay.Update(nullptr, 0, WPARAM(c.mode), 0);
        EXPECT_TRUE(overlay.isVisible());
        EXPECT_TRUE(overlay.IsShown());
        EXPECT_EQ(overlay.geometry(), manager.m_rcView);
        EXPECT_EQ(overlay.ModeText(), CUtilManager::GetInstance().LoadLangString(c.text));
        QTest::keyClick(&overlay, Qt::Key_Escape);
        QTest::keyClick(&overlay, Qt::Key_Return);
        EXPECT_TRUE(overlay.isVisible()) << "the keyboard cannot close it";
        // The mode is 0 here whichever was shown, as hiding depends on the code alone.
        overlay.Update(nullptr, 1, 0, 0);
        EXPECT_FALSE(overlay.isVisible());
        EXPECT_FALSE(overlay.IsShown());
    }
    overlay.Update(nullptr, 1, 0, 0);
    EXPECT_FALSE(overlay.isVisible()) << "hiding while hidden changes nothing";
    overlay.Update(nullptr, 7, 1, 0);
    EXPECT_FALSE(overlay.isVisible()) << "other codes are ignored";

    // The pane notifies from its own threads; the window changes on the GUI thread.
    manager.m_rcView = QRect(10, 20, 300, 200);
    std::thread notifier([&] { overlay.Update(nullptr, 0, 1, 0); });
    // Joining first makes sure that the change has been posted before DrainPosted runs it on this
    // thread.
    notifier.join();
    platform::ui::DrainPosted();
    EXPECT_TRUE(overlay.isVisible());
    // The rectangle was changed while the overlay was hidden, so this shows that it is read anew
    // at each showing.
    EXPECT_EQ(overlay.geometry(), manager.m_rcView);

    const QImage shot = overlay.grab().toImage();
    // grab() renders the widget without the window's opacity, so the background is pure black.
    EXPECT_EQ(shot.pixelColor(2, 2), QColor(Qt::black));
    // Where the letters lie depends on the font and the language, so one pure white pixel anywhere
    // on the middle row is enough.
    bool white = false;
    for (int x = 0; x < shot.width() && !white; ++x)
        white = shot.pixelColor(x, shot.height() / 2) == QColor(Qt::white);
    EXPECT_TRUE(white) << "the mode text is drawn across the middle";
}

} // namespace
