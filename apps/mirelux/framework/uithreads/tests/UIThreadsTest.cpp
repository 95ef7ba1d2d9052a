#include "framework/uithreads/NotifyObsvr.h"
#include "framework/uithreads/UICameraThread.h"
#include "framework/uithreads/UIChartThread.h"
#include "framework/uithreads/UIShadowDlgThread.h"

#include "common/Observer.h"
#include "common/Subject.h"
#include "framework/config/ConfigMan.h"
#include "platform/sys/Event.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Built on first use and kept for all tests. The arguments are static because QApplication holds
// on to argc and argv for as long as it lives.
QApplication& App() {
    static int argc = 1;
    static char name[] = "mirelux_uithreads_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// A chart window with a series table of its own.
class FakeChart : public QWidget, public IChartSeriesTable {
public:
    int GetSeriesCount() const override { return int(shown.size()); }
    // The index is not checked here; IsChartEmpty asks only for indices below GetSeriesCount.
    bool IsSeriesShown(int series) const override { return shown[std::size_t(series)]; }
    std::vector<bool> shown;
};

class FakeViewer : public QWidget, public IObserver {
public:
    void Update(CSubject*, int, WPARAM, LPARAM) override {}
};

class UIThreads : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // The viewer is attached to the subject here, so that the host's exit has an observer to
        // detach. The second hook stays empty, which leaves the screen index as StartChart set it.
        CUIChartThread::SetHooks({[this](CUIChartThread& thread) -> QWidget* {
                                      created.push_back(thread.m_nChartKind);
                                      if (thread.m_nChartKind == CUIChartThread::kStatistics) {
                                          auto* viewer = new FakeViewer;
                                          thread.m_pSubject->Attach(viewer, "CStatisticsViewerDlg");
                                          return viewer;
                                      }
                                      return new FakeChart;
                                  },
                                  {}});
    }
    void TearDown() override {
        // Messages still queued run while the hooks are in place, because the create hook captures
        // this fixture.
        platform::ui::DrainPosted();
        CUIChartThread::SetHooks({});
    }

    CUIChartThread* StartChart(int kind, int screen) {
        auto* thread = new CUIChartThread;
        thread->m_nChartKind = kind;
        thread->m_nScreenIdx = screen;
        thread->m_nextChartPosition = [this, screen] {
            _scr_option_info_* option = manager.GetOption(screen);
            return option ? option->NextChartPosition() : QPoint();
        };
        thread->m_pSubject = &subject;
        thread->Resume();
        platform::ui::DrainPosted();
        return thread;
    }
    static void End(CUIChartThread* thread) {
        // The event is taken before the quit is posted, since a host that deletes itself at its
        // end must not be touched afterwards.
        auto ended = thread->EndedEvent();
        thread->PostQuit();
        EXPECT_TRUE(platform::ui::UiThreadHost::WaitEnded(ended, platform::kInfinite));
    }

    CConfigMan manager;
    CSubject subject;
    std::vector<int> created;
};

} // namespace

TEST_F(UIThreads, ChartWindowsCascadeFromTheScreenCornerAndStartOverAtTheTenth) {
    // A corner from which the whole cascade stays within the test's 800 x 600 screen.
    manager.GetOption(2)->m_ptScreen = QPoint(20, 10);
    std::vector<CUIChartThread*> charts;
    for (int n = 1; n <= 11; ++n) {
        charts.push_back(StartChart(CUIChartThread::kHistogram, 2));
        QWidget* w = charts.back()->m_pHistogramDlg;
        ASSERT_NE(w, nullptr);
        // The ninth window stands at x = 20 + 135 = 155 and ends at 705 of 800, so keeping it on
        // the screen moves nothing. The tenth has step 1 again and stands at x = 35.
        const int step = n <= 9 ? n : n - 9; // offsets 15 to 135, then 15 again, below the caption row
        EXPECT_EQ(w->pos(), QPoint(20 + 15 * step, 10 + CConfigMan::kScreenCaptionHeight + 15 * step)) << n;
        EXPECT_EQ(w->size(), QSize(550, 400));
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->parentWidget(), nullptr);
    }
    for (auto* c : charts) {
        // Copied before End, as the host clears its own pointer on exit and may itself be gone.
        QPointer<QWidget> w = c->m_pHistogramDlg;
        End(c);
        EXPECT_FALSE(w.isNull()); // chart windows delete themselves, not through their host
        delete w;
    }
}

TEST_F(UIThreads, ChartIsEmptyOnlyWhenNoSeriesIsShown) {
    CUIChartThread* chart = StartChart(CUIChartThread::kTimePlot, 0);
    auto* window = dynamic_cast<FakeChart*>(chart->m_pTimePlotDlg.data());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(chart->IsChartEmpty()); // no series at all
    window->shown = {false, true, false};
    EXPECT_FALSE(chart->IsChartEmpty());
    window->shown = {false, false, false};
    EXPECT_TRUE(chart->IsChartEmpty());
    End(chart);
    delete window;

    CUIChartThread* stats = StartChart(CUIChartThread::kStatistics, 0);
    EXPECT_FALSE(stats->IsChartEmpty()); // the statistics viewer is never "empty"
    EXPECT_EQ(subject.ObserverCount(), 1u);
    QPointer<QWidget> viewer = stats->m_pStatDlg;
    End(stats);
    EXPECT_EQ(subject.ObserverCount(), 0u); // detached and deleted by the host's exit
    EXPECT_TRUE(viewer.isNull());

    CUIChartThread* odd = StartChart(7, 0); // unknown kind: runs, shows nothing, quits
    EXPECT_TRUE(odd->IsRunning());
    End(odd);
    // Kind 7 returns from InitInstance before the create hook is called, so only the time plot (4)
    // and the statistics viewer (0) were recorded.
    EXPECT_EQ(created, (std::vector<int>{4, 0}));
}

TEST_F(UIThreads, CameraHostMakesTheScreenOfItsKind) {
    std::vector<std::pair<int, QString>> made;
    CUICameraThread::SetScreenFactories(
        [&](int index, const platform::ui::WindowHandle&, _camera_info_*, const std::shared_ptr<_scr_option_info_>&) {
            made.emplace_back(index, QString());
            return new QWidget;
        },
        [&](int index, const QString& path, const platform::ui::WindowHandle&,
            const std::shared_ptr<_scr_option_info_>&) {
            made.emplace_back(index, path);
            return new QWidget;
        });
    auto* live = new CUICameraThread;
    live->m_nScreenIdx = 3;
    auto* player = new CUICameraThread;
    player->m_source = FrameSource::Recording;
    player->m_nScreenIdx = 1002;
    player->m_strFilePath = "/rec/x.tsq";
    live->Resume();
    player->Resume();
    platform::ui::DrainPosted();
    // Both hosts have run by now, in the order of their Resume calls, which fixes the order of the
    // entries.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0], std::make_pair(3, QString()));
    EXPECT_EQ(made[1], std::make_pair(1002, QString("/rec/x.tsq")));
    QPointer<QWidget> liveWnd = live->m_pCameraViewDlg;
    QPointer<QWidget> playerWnd = player->m_pTSQPlayerDlg;
    EXPECT_TRUE(liveWnd && liveWnd->isVisible() && liveWnd->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(playerWnd && player->m_pCameraViewDlg.isNull());

    liveWnd->close();
    playerWnd->close();
    // Closing only schedules the deletion. Outside an event loop deferred deletes have to be sent
    // by name before the pointers turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(liveWnd.isNull());
    auto ended = live->EndedEvent();
    live->PostQuit();
    player->PostQuit();
    EXPECT_TRUE(platform::ui::UiThreadHost::WaitEnded(ended, platform::kInfinite));
    // The factories capture the local vector by reference, so they are unregistered before it goes
    // out of scope.
    CUICameraThread::SetScreenFactories(nullptr, nullptr);
}

namespace {

class FakeView : public INotifyObsvr {
public:
    void OnNotifyObserver(IObserver* o) override { observer = o; }
    void OnNotifyOverlay(QWidget* w) override { overlay = w; }
    IObserver* observer = nullptr;
    QWidget* overlay = nullptr;
};

} // namespace

TEST_F(UIThreads, OverlayHostHandsItsOverlayToTheViewAndOutlivesItsEnd) {
    CUIShadowDlgThread::SetOverlayFactory([] { return new FakeViewer; });
    FakeView view;
    auto host = std::make_unique<CUIShadowDlgThread>();
    host->m_pNotifyTarget = &view;
    host->Resume();
    platform::ui::DrainPosted();
    ASSERT_NE(view.overlay, nullptr);
    EXPECT_EQ(view.overlay, host->m_pShadowDlg.data());
    // The two base parts of the widget lie at different addresses, so the observer is compared
    // after the same cast that the host makes.
    EXPECT_EQ(view.observer, dynamic_cast<IObserver*>(view.overlay));
    EXPECT_FALSE(view.overlay->isVisible());

    QPointer<QWidget> overlay = view.overlay;
    host->PostQuit();
    EXPECT_TRUE(platform::ui::UiThreadHost::WaitEnded(host->EndedEvent(), platform::kInfinite));
    EXPECT_TRUE(overlay.isNull());
    // Reading the host after its end is allowed here because its constructor turned auto-delete
    // off.
    EXPECT_EQ(host->m_pShadowDlg, nullptr);
    host.reset(); // the view deletes the ended host itself
    CUIShadowDlgThread::SetOverlayFactory(nullptr);
}
