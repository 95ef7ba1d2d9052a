// A camera that goes silent, drops its connection, or comes back only after the automatic tries, as
// the screen shows it over time: its state text, its caption icon, its Reconnect button, and the
// frames arriving again without a click.
#include "screens/live/CameraViewDlg.h"

#include "camsim/CamSim.h"
#include "common/Observer.h"
#include "framework/freespace/NotifyList.h"
#include "livekit/ScreenNotices.h"
#include "livekit/LiveTestSupport.h"
#include "livekit/FrameAlarm.h"
#include "livekit/OutputFolder.h"
#include "model/alarms/AlarmScheduleManager.h"
#include "qttestkit/StalledCamera.h"
#include "testkit/CamsimProcess.h"
#include "testkit/TraceLog.h"
#include "framework/util/UtilManager.h"
#include "platform/ui/Message.h"
#include "resources/abi/CommandIds.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <filesystem>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace livetest;
using qvtest::TraceLog;

// The caption icon as drawn: the live one carries a green sign, the other a red one.
struct IconColours {
    int green = 0;
    int red = 0;
};
IconColours CaptionIconColours(const QImage& shot, const QRect& icon) {
    IconColours c;
    for (int y = icon.top(); y <= icon.bottom(); ++y)
        for (int x = icon.left(); x <= icon.right(); ++x) {
            const QColor p = shot.pixelColor(x, y);
            if (p.green() > p.red() + 60 && p.green() > p.blue() + 30)
                ++c.green;
            else if (p.red() > p.green() + 80 && p.red() > p.blue() + 40)
                ++c.red;
        }
    return c;
}
bool LiveIconShown(const QImage& shot, const QRect& icon) {
    const IconColours c = CaptionIconColours(shot, icon);
    return c.green > 4 && c.green > c.red;
}

// The state text is painted in its light grey in the band around the centre, above the button.
bool StateTextPainted(const QImage& shot, const CCameraViewDlg& screen) {
    int pixels = 0;
    for (int y = screen.height() / 2 - 40; y < screen.ReconnectButtonRect().top(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            pixels += shot.pixelColor(x, y) == QColor(230, 230, 230) ? 1 : 0;
    return pixels > 200;
}

// The state text's light pixels inside the Reconnect button.
bool TextOverButton(const QImage& shot, const CCameraViewDlg& screen) {
    const QRect button = screen.ReconnectButtonRect().adjusted(-4, -4, 4, 4);
    for (int y = button.top(); y <= button.bottom(); ++y)
        for (int x = button.left(); x <= button.right(); ++x)
            if (shot.pixelColor(x, y) == QColor(230, 230, 230))
                return true;
    return false;
}

// Light grey, or blue while the pointer is over it (after a click).
bool ReconnectButtonPainted(const QImage& shot, const CCameraViewDlg& screen) {
    const QRect button = screen.ReconnectButtonRect();
    const QColor seen = shot.pixelColor(button.left() + 4, button.top() + 4);
    return seen == QColor(210, 210, 210) || seen == QColor(92, 153, 218);
}

// A frame noted while the watchdog reads its clock is later than the clock's answer: the watchdog's
// clock here answers only once the next frame has been noted after the time it answers with, on every
// check. The screen streams on and never says there are no frames.
TEST(LiveLoss, AFrameNotedWhileTheWatchdogReadsItsClockIsNoSilence) {
    TempDir dir("live_clock_");
    qvtest::CamsimProcess camsim(dir / "camsim.err");
    ASSERT_TRUE(camsim.Start({"--addr", "127.0.0.1", "--port", "0", "--prerender", "2"})) << camsim.Errors();
    std::atomic<CCameraDataInfo*> camera{nullptr};
    std::atomic<int> checks{0};
    std::atomic<int> framesBetween{0};
    LiveScreenServices services = qvtest::FastWatchdog();
    services.silenceClock = [&] {
        const std::uint32_t now = TickCount();
        CCameraDataInfo* streaming = camera.load();
        if (!streaming)
            return now;
        // A bound for a camera that stops; the check then passes without a frame in between.
        const auto bound = std::chrono::steady_clock::now() + 10s;
        while (TickCount() == now && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(1ms);
        // Two frames: the first one's notice is complete once the second is counted.
        const std::uint32_t frames = streaming->FramesSinceConnect();
        while (streaming->FramesSinceConnect() < frames + 2 && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(1ms);
        framesBetween += streaming->FramesSinceConnect() >= frames + 2 ? 1 : 0;
        ++checks;
        return now;
    };
    LiveRig rig({camsim.Port()}, services);
    rig.Open();
    ASSERT_TRUE(rig.WaitPicture(0));
    CCameraViewDlg* screen = rig.Screen(0);
    camera = &screen->Camera();
    int otherState = 0;
    ASSERT_TRUE(PumpUntil(
        [&] {
            otherState += screen->ScreenState() != LiveScreenState::Streaming ? 1 : 0;
            return checks.load() >= 5;
        },
        120s));
    camera = nullptr;
    EXPECT_EQ(checks.load(), framesBetween.load()) << "checks with a frame noted while the clock was read";
    EXPECT_EQ(0, otherState);
}

// The camera simulator as its user runs it: `camsim`, then `kill -USR1` while it streams. Over many
// watchdog periods the screen says there is no picture, over the dimmed last one, with the icon of a
// camera that is not live; the next frame (`kill -USR2`) brings the picture and the live icon back.
TEST(LiveLoss, SilentCameraSaysSoUntilItsNextFrame) {
    TempDir dir("live_silent_");
    qvtest::CamsimProcess camsim(dir / "camsim.err");
    ASSERT_TRUE(camsim.Start({"--addr", "127.0.0.1", "--port", "0", "--prerender", "2"})) << camsim.Errors();
    const LiveScreenServices services = qvtest::FastWatchdog();
    LiveRig rig({camsim.Port()}, services);
    rig.Open();
    ASSERT_TRUE(rig.WaitPicture(0));
    CCameraViewDlg* screen = rig.Screen(0);
    const QRect icon = CScreenDlgBase::CaptionIconRect();
    ASSERT_TRUE(PumpUntil([&] { return LiveIconShown(Grab(screen), icon); }, 10s));

    ASSERT_TRUE(camsim.Signal(SIGUSR1));
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::NoFrames, 20s));
    const QString noPicture = CUtilManager::GetInstance().LoadLangString(50027);
    // Five watchdog periods: each restarts the watchdog's clock, none ends the silence.
    const auto until = std::chrono::steady_clock::now() + 5 * std::chrono::milliseconds(services.watchdogMs);
    int looks = 0, otherState = 0, noText = 0, noPictureBelow = 0, liveIcon = 0;
    QImage shot;
    while (std::chrono::steady_clock::now() < until) {
        PumpUntil([] { return false; }, 50ms);
        shot = Grab(screen);
        ++looks;
        otherState += screen->ScreenState() != LiveScreenState::NoFrames ? 1 : 0;
        noText += screen->GetStateText() != noPicture || !StateTextPainted(shot, *screen) ? 1 : 0;
        noPictureBelow += HasPicture(shot) ? 0 : 1;
        liveIcon += LiveIconShown(shot, icon) ? 1 : 0;
    }
    shot.save(QString::fromStdString((ArtifactDir() / "live_silent_camera.png").string()));
    EXPECT_GT(looks, 5);
    EXPECT_EQ(otherState, 0) << "of " << looks;
    EXPECT_EQ(noText, 0) << "of " << looks;
    EXPECT_EQ(noPictureBelow, 0) << "of " << looks;
    EXPECT_EQ(liveIcon, 0) << "of " << looks;
    EXPECT_GT(CaptionIconColours(shot, icon).red, 4);

    const std::uint64_t framesBefore = screen->Camera().FramesSinceConnect();
    ASSERT_TRUE(camsim.Signal(SIGUSR2));
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Streaming, 20s));
    EXPECT_TRUE(PumpUntil([&] { return screen->Camera().FramesSinceConnect() > framesBefore + 3; }, 20s));
    EXPECT_TRUE(screen->GetStateText().isEmpty());
    EXPECT_TRUE(PumpUntil([&] { return LiveIconShown(Grab(screen), icon); }, 10s));
    EXPECT_TRUE(rig.Close(30s));
    EXPECT_TRUE(camsim.Stop()) << camsim.Errors();
}

// What the screen would paint at the moment the stream thread tells it of the loss (the observer is
// told after the screen): every loss of a camera that drops its connection in the middle of a frame
// shows the automatic reconnection from then on, never the manual Reconnect button.
class LossWatcher : public IObserver {
public:
    explicit LossWatcher(CCameraViewDlg* screen) : m_screen(screen) {}
    void Update(CSubject*, int code, WPARAM, LPARAM) override {
        if (code != CCameraDataInfo::kCameraLost)
            return;
        std::lock_guard lock(m_lock);
        m_states.push_back(m_screen->ShownView().state);
    }
    std::vector<LiveScreenState> States() {
        std::lock_guard lock(m_lock);
        return m_states;
    }

private:
    CCameraViewDlg* m_screen;
    std::mutex m_lock;
    std::vector<LiveScreenState> m_states;
};

TEST(LiveLoss, EveryLossShowsTheAutomaticReconnectionFromItsFirstMoment) {
    camsim::Options dropping;
    dropping.closeAfterFrames = 20;
    dropping.closeMidFrame = true;
    auto sim = StartSim(0, dropping);
    ASSERT_TRUE(sim);
    LiveRig rig({sim->Port()}, qvtest::FastWatchdog());
    rig.Open();
    ASSERT_TRUE(rig.WaitPicture(0));
    CCameraViewDlg* screen = rig.Screen(0);
    LossWatcher watcher(screen);
    screen->Camera().Attach(&watcher, "LossWatcher");
    const QString pending = CUtilManager::GetInstance().LoadLangString(50031);
    int shots = 0, buttonShown = 0;
    // Three losses, each followed by an automatic reconnection; every paint meanwhile is looked at.
    const bool threeLosses = PumpUntil(
        [&] {
            const QImage shot = Grab(screen);
            ++shots;
            const LiveScreenState state = screen->ScreenState();
            if (state != LiveScreenState::Streaming && state != LiveScreenState::NoFrames &&
                ReconnectButtonPainted(shot, *screen))
                ++buttonShown;
            return watcher.States().size() >= 3 && state == LiveScreenState::Streaming &&
                   screen->Camera().NewestFrame() != nullptr;
        },
        60s);
    screen->Camera().Detach(&watcher);
    ASSERT_TRUE(threeLosses) << int(screen->ScreenState());
    for (LiveScreenState state : watcher.States())
        EXPECT_EQ(state, LiveScreenState::LostReconnectPending);
    EXPECT_EQ(buttonShown, 0) << "of " << shots;
    EXPECT_FALSE(screen->HasBeenInState(LiveScreenState::Lost));
    EXPECT_FALSE(pending.isEmpty());
    EXPECT_TRUE(rig.Close(30s));
}

// A camera that stopped reading, its connection full, beside one that streams: the NUC button of its
// screen leaves the window at once, and the window answers a click elsewhere within 100 ms throughout.
// The NUC's send misses its deadline and ends the connection: the screen shows the camera lost and
// that the NUC was not run, and the other camera streams on.
TEST(LiveLoss, ANucToACameraThatStopsReadingNeverHoldsTheWindow) {
    auto stopped = StartSim(0);
    auto healthy = StartSim(0);
    ASSERT_TRUE(stopped && healthy);
    LiveRig rig({stopped->Port(), healthy->Port()});
    rig.Open();
    ASSERT_TRUE(rig.WaitPicture(0));
    ASSERT_TRUE(rig.WaitPicture(1));
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(ShowPanels(screen));
    stopped->SetFaults([](camsim::Options& o) { o.stopReadingAfter = 0; });
    // Read, then the stop begins.
    ASSERT_EQ(1, screen->Camera().LinkForTesting().SendCommand(_IRF_CMD_80));
    ASSERT_TRUE(
        stopped->WaitFor([](const auto& r) { return !r.empty() && r.back().id == qvlink::wire::packet::kCmd80; }, 10s));
    const int fd = qvtest::ConnectionTo(stopped->Port());
    ASSERT_GE(fd, 0);
    qvtest::FillConnection(fd);

    QPushButton elsewhere(QStringLiteral("Elsewhere"));
    int clicks = 0;
    QObject::connect(&elsewhere, &QPushButton::clicked, [&] { ++clicks; });
    elsewhere.show();
    const qvtest::GuiAnswer answer;
    qvtest::TimedCalls timed;
    const auto nuc = screen->CaptionButtons().GetButton(0);
    ASSERT_TRUE(nuc);
    timed([&] { Click(screen, nuc->m_rect.center()); });
    const std::uint64_t framesBefore = rig.Screen(1)->Camera().FramesProcessed();
    int clicked = 0;
    const bool told = qvtest::ClickEvery50msUntil(
        timed, clicked, [&] { QTest::mouseClick(&elsewhere, Qt::LeftButton); },
        [&] {
            return screen->HasBeenInState(LiveScreenState::LostReconnectPending) ||
                   screen->HasBeenInState(LiveScreenState::Lost);
        },
        30s);
    EXPECT_TRUE(told) << "the screen did not show the camera lost: " << int(screen->ScreenState());
    // The NUC that never went out says so.
    EXPECT_TRUE(
        PumpUntil([&] { return HasNotice(screen, "NUC not run: the camera did not receive the command."); }, 20s));
    EXPECT_EQ(clicks, clicked);
    EXPECT_LT(timed.LongestMs(), qvtest::kClickAnswerMs) << "the NUC button or a click held the window";
    // Painting and the pump share the thread with everything else of a loaded machine: no freeze.
    EXPECT_LT(answer.LongestMs(), qvtest::kUnansweredMs) << "the window went unanswered";
    EXPECT_TRUE(PumpUntil([&] { return rig.Screen(1)->Camera().FramesProcessed() > framesBefore + 5; }, 20s))
        << "the other camera stopped streaming";
    EXPECT_EQ(LiveScreenState::Streaming, rig.Screen(1)->ScreenState());
    const QImage shot = Grab(screen);
    shot.save(QString::fromStdString((ArtifactDir() / "live-nuc-stopped-camera.png").string()));
    EXPECT_TRUE(rig.Close(30s));
}

// Holds the stream thread at its first loss, where the camera is marked disconnected and the screen
// has not been told yet; bounded, so a test that fails meanwhile still ends.
class FirstLossHold {
public:
    void AtStep(CCameraLink::DoorStep step) {
        if (step != CCameraLink::DoorStep::LossBeforeNotice)
            return;
        std::unique_lock lock(m_lock);
        if (m_held)
            return;
        m_held = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, 60s, [&] { return m_released; });
    }
    bool Held() {
        std::lock_guard lock(m_lock);
        return m_held;
    }
    void Release() {
        std::lock_guard lock(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false, m_released = false;
};

// A paint in that moment already shows the loss: the automatic reconnection's text, the icon of a
// camera that is not live, and no Reconnect button. Once told, the screen reconnects as after any loss.
TEST(LiveLoss, APaintBeforeTheScreenIsToldOfTheLossShowsTheLoss) {
    camsim::Options dropping;
    dropping.closeAfterFrames = 20;
    dropping.closeMidFrame = true;
    auto sim = StartSim(0, dropping);
    ASSERT_TRUE(sim);
    auto hold = std::make_shared<FirstLossHold>();
    LiveScreenServices services = qvtest::FastWatchdog();
    services.prepareCamera = [hold](CCameraDataInfo& camera) {
        camera.SetLinkDoorHookForTesting([hold](CCameraLink::DoorStep step) { hold->AtStep(step); });
    };
    LiveRig rig({sim->Port()}, services);
    rig.Open();
    ASSERT_TRUE(rig.WaitPicture(0));
    CCameraViewDlg* screen = rig.Screen(0);
    const QRect icon = CScreenDlgBase::CaptionIconRect();
    ASSERT_TRUE(PumpUntil([&] { return hold->Held(); }, 30s));

    const QImage shot = Grab(screen);
    const LiveScreenState told = screen->ScreenState();
    const QString text = screen->GetStateText();
    hold->Release();
    shot.save(QString::fromStdString((ArtifactDir() / "live_loss_before_notice.png").string()));
    EXPECT_EQ(told, LiveScreenState::Streaming) << "the screen was told before the paint";
    EXPECT_EQ(text.toStdString(), CUtilManager::GetInstance().LoadLangString(50031).toStdString());
    EXPECT_TRUE(StateTextPainted(shot, *screen));
    EXPECT_FALSE(ReconnectButtonPainted(shot, *screen));
    EXPECT_FALSE(LiveIconShown(shot, icon));

    EXPECT_TRUE(PumpUntil(
        [&] {
            return screen->HasBeenInState(LiveScreenState::AutoReconnecting) &&
                   screen->ScreenState() == LiveScreenState::Streaming && screen->Camera().FramesSinceConnect() > 0;
        },
        60s))
        << int(screen->ScreenState());
    EXPECT_FALSE(screen->HasBeenInState(LiveScreenState::Lost));
    EXPECT_TRUE(rig.Close(30s));
}

// The camera drops again while "Reconnect Success." still shows: from the new loss on, the screen
// says it is reconnecting without the old success beside it.
TEST(LiveLoss, ANewLossTakesTheLastReconnectionsSuccessNoticeAway) {
    camsim::Options dropping;
    dropping.closeAfterFrames = 20;
    dropping.closeMidFrame = true;
    auto sim = StartSim(0, dropping);
    ASSERT_TRUE(sim);
    LiveRig rig({sim->Port()}, qvtest::FastWatchdog());
    rig.Open();
    ASSERT_TRUE(rig.WaitPicture(0));
    CCameraViewDlg* screen = rig.Screen(0);
    std::shared_ptr<_cam_notify_> success;
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const auto& n : screen->Notices().Snapshot())
                if (n->m_strText == "Reconnect Success.")
                    success = n;
            return success != nullptr;
        },
        30s));

    // The user's look at the next loss: on the GUI thread, once the screen has taken the loss in and
    // after what it posted for it.
    struct LossTold : IObserver {
        std::atomic<bool> lost{false};
        void Update(CSubject*, int code, WPARAM, LPARAM) override {
            if (code == CCameraDataInfo::kCameraLost)
                lost = true;
        }
    } told;
    screen->Camera().Attach(&told, "LossTold");
    const bool lost =
        PumpUntil([&] { return told.lost.load() && screen->ScreenState() != LiveScreenState::Streaming; }, 30s);
    screen->Camera().Detach(&told);
    ASSERT_TRUE(lost);
    platform::ui::DrainPosted();
    struct {
        bool oldListed = false, lostPainted = false;
        QImage shot;
    } look;
    for (const auto& n : screen->Notices().Snapshot())
        look.oldListed = look.oldListed || n.get() == success.get();
    look.shot = Grab(screen);
    const LiveScreenState state = screen->ScreenState();
    look.lostPainted = state == LiveScreenState::LostReconnectPending || state == LiveScreenState::AutoReconnecting;
    look.shot.save(QString::fromStdString((ArtifactDir() / "live_loss_after_reconnect.png").string()));
    EXPECT_TRUE(look.lostPainted);
    EXPECT_FALSE(look.oldListed);
    EXPECT_TRUE(rig.Close(30s));
}

// The camera is off for longer than the three automatic tries (a reboot): the screen says it was lost,
// shows the Reconnect button, and keeps trying at the slow pace; the camera back, its frames come
// again without a click. A click still tries at once, and the slow tries go on after it failed.
TEST(LiveLoss, CameraBackAfterTheAutomaticTriesIsTakenUpWithoutAClick) {
    TraceLog trace;
    auto sim = StartSim(0);
    ASSERT_TRUE(sim);
    const std::uint16_t port = sim->Port();
    const LiveScreenServices services = qvtest::FastWatchdog();
    const std::string slowTry = "Reconnect Try. [ every " + std::to_string(services.slowRetryMs) + " ms ]";
    LiveRig rig({port}, services);
    rig.Open();
    ASSERT_TRUE(rig.WaitPicture(0));
    CCameraViewDlg* screen = rig.Screen(0);
    // The loss, and that the slow tries go on (rounded up to whole seconds).
    const QString trying =
        QStringLiteral("\n") + CUtilManager::GetInstance().LoadLangString(50392).replace(
                                   QStringLiteral("%d"), QString::number((services.slowRetryMs + 999) / 1000));
    const QString lost = CUtilManager::GetInstance().LoadLangString(50029) + trying;

    // Off; what the screen shows after the automatic tries, over two slow tries.
    const auto offUntilTwoSlowTries = [&](int already) {
        EXPECT_TRUE(PumpUntil([&] { return trace.Count(slowTry) >= already + 2; }, 40s)) << trace.Text();
        QImage shot = Grab(screen);
        EXPECT_EQ(screen->ScreenState(), LiveScreenState::Lost);
        EXPECT_EQ(screen->GetStateText(), lost);
        EXPECT_TRUE(StateTextPainted(shot, *screen));
        EXPECT_TRUE(ReconnectButtonPainted(shot, *screen));
        EXPECT_FALSE(TextOverButton(shot, *screen)) << "the longer text stays clear of the button";
        EXPECT_FALSE(trace.Contains("AutoReconnect Try. [ 4 / 3 ]"));
        return shot;
    };
    sim->Stop();
    sim.reset();
    ASSERT_TRUE(PumpUntil([&] { return trace.Contains("AutoReconnect Try. [ 3 / 3 ]"); }, 40s));
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Lost, 40s)) << int(screen->ScreenState());
    offUntilTwoSlowTries(0).save(QString::fromStdString((ArtifactDir() / "live_lost_slow_tries.png").string()));
    {
        // A narrow screen wraps the text into more lines, which stay above the button.
        const QSize size = screen->size();
        screen->resize(300, 240);
        const QImage narrow = Grab(screen);
        narrow.save(QString::fromStdString((ArtifactDir() / "live_lost_slow_tries_narrow.png").string()));
        EXPECT_TRUE(ReconnectButtonPainted(narrow, *screen));
        EXPECT_FALSE(TextOverButton(narrow, *screen));
        screen->resize(size);
    }
    EXPECT_FALSE(screen->HasBeenInState(LiveScreenState::ManualReconnecting));

    sim = StartSim(port);
    ASSERT_TRUE(sim);
    ASSERT_TRUE(rig.WaitPicture(0, 30s)) << int(screen->ScreenState()) << trace.Text();
    EXPECT_FALSE(screen->HasBeenInState(LiveScreenState::ManualReconnecting));
    const std::uint64_t frames = screen->Camera().FramesSinceConnect();
    EXPECT_TRUE(PumpUntil([&] { return screen->Camera().FramesSinceConnect() > frames + 3; }, 20s));
    EXPECT_TRUE(PumpUntil([&] { return HasNotice(screen, "Reconnect Success."); }, 20s));

    // Off again; a click during the slow tries tries at once, and when it fails the slow tries go on.
    sim->Stop();
    sim.reset();
    ASSERT_TRUE(PumpUntil([&] { return trace.Count("AutoReconnect Try. [ 3 / 3 ]") >= 2; }, 40s));
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Lost, 40s));
    const int slowTries = trace.Count(slowTry);
    Click(screen, screen->ReconnectButtonRect().center());
    EXPECT_TRUE(trace.Contains("[ 0 ] Camera Reconnect Try."));
    EXPECT_TRUE(PumpUntil([&] { return screen->HasBeenInState(LiveScreenState::ManualReconnecting); }, 10s));
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::ConnectFailed, 30s));
    EXPECT_TRUE(PumpUntil([&] { return trace.Count(slowTry) >= slowTries + 2; }, 40s)) << trace.Text();
    EXPECT_EQ(screen->ScreenState(), LiveScreenState::ConnectFailed);
    EXPECT_EQ(screen->GetStateText(),
              QStringLiteral("Could not connect to the camera.\nNo camera answered at 127.0.0.1:%1.").arg(port) +
                  trying);
    const QImage failedShot = Grab(screen);
    EXPECT_TRUE(ReconnectButtonPainted(failedShot, *screen));
    EXPECT_TRUE(StateTextPainted(failedShot, *screen));
    failedShot.save(QString::fromStdString((ArtifactDir() / "live_connect_failed_slow_tries.png").string()));
    sim = StartSim(port);
    ASSERT_TRUE(sim);
    ASSERT_TRUE(rig.WaitPicture(0, 30s)) << int(screen->ScreenState());
    EXPECT_TRUE(rig.Close(30s));
}

// A screen out of sight (another one shown full screen) loses its camera: its alarm list closes and its
// panels hide with the loss itself, though the screen never paints meanwhile.
TEST(LiveLoss, AHiddenScreenThatLosesItsCameraClosesItsWindowsWithoutAPaint) {
    LiveScreenServices services;
    services.reconnectTry = 0;
    OneCameraRig rig(services);
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(ShowPanels(screen));
    ASSERT_TRUE(screen->OnCommand(cmd::AlarmList));
    ASSERT_TRUE(PumpUntil([&] { return screen->AlarmListDialog() != nullptr; }, 10s));
    QPointer<QWidget> list(screen->AlarmListDialog());
    screen->hide();
    platform::ui::DrainPosted();
    const std::uint64_t scenes = screen->ScenesComposed();

    rig.sim->Stop();
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Lost, 30s));
    EXPECT_TRUE(PumpUntil([&] { return list.isNull() && screen->PanelsShown() == 0; }, 20s));
    EXPECT_EQ(screen->ScenesComposed(), scenes) << "the hidden screen painted";
    EXPECT_TRUE(rig.Close(30s));
}

// CSV files the alarm jobs wrote into `folder`.
std::size_t CsvFiles(const std::filesystem::path& folder) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        n += e.path().extension() == ".csv" ? 1 : 0;
    return n;
}

// An alarm whose CSV record runs when the camera goes away mid-stream (no automatic tries, so the
// last statistics stay); another alarm added and set off by them while the camera is lost. Once the
// loss has ended the stream's work, no output job starts: not from the alarm that ran through the
// loss, not from the new one.
TEST(LiveLoss, NoAlarmStartsAnOutputJobAfterTheLossHasClosedThem) {
    TraceLog trace;
    auto sim = StartSim(0);
    ASSERT_TRUE(sim);
    const std::uint16_t port = sim->Port();
    LiveScreenServices services;
    services.reconnectTry = 0;
    services.slowRetryMs = 0;
    LiveRig rig({port}, qvtest::FastWatchdog(services));
    rig.Open();
    ASSERT_TRUE(rig.WaitPicture(0));
    CCameraViewDlg* screen = rig.Screen(0);
    TempDir out("live_loss_jobs_");
    ASSERT_TRUE(qvtest::SendOutputTo(rig.Manager(), 0, out.Path())) << "the test folder's drive is short of space";
    rig.Manager().GetOption(0)->m_bAlarm = 1;
    CCameraDataInfo& camera = screen->Camera();
    const int slot = camera.GetFrameROIIdx();
    ASSERT_GE(slot, 0);
    auto running = qvtest::EveryFrameAlarm(camera, slot, "Hot");
    running->OUTPUT_CSV_ENABLE = true;
    screen->Alarms().AddAlarm(running);
    ASSERT_TRUE(PumpUntil([&] { return screen->Outputs().HasJob(16) && CsvFiles(out.Path()) > 0; }, 20s));

    sim->Stop();
    sim.reset();
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Lost, 40s));
    // The loss ends the stream's work on the strand.
    ASSERT_TRUE(PumpUntil([&] { return trace.Contains("[ 0 ] [ COutputListManager::Close ] End."); }, 20s));
    EXPECT_FALSE(screen->Outputs().HasWork());
    const int jobsStarted = trace.Count("OutputThread.");
    const std::size_t files = CsvFiles(out.Path());

    auto later = qvtest::EveryFrameAlarm(camera, slot, "Warm");
    later->ALARM_ID = "AL0000000002";
    later->OUTPUT_CSV_ENABLE = true;
    screen->Alarms().AddAlarm(later);
    ASSERT_TRUE(PumpUntil([&] { return later->m_bAlarmOn.load() != 0; }, 20s));
    PumpUntil([] { return false; }, 500ms);
    EXPECT_FALSE(screen->Outputs().HasWork());
    EXPECT_EQ(trace.Count("OutputThread."), jobsStarted) << trace.Text();
    EXPECT_EQ(CsvFiles(out.Path()), files);
    EXPECT_TRUE(rig.Close(30s));
}

} // namespace
