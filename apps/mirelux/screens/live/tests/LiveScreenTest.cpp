// The live screen against simulated cameras on loopback: opening, streaming, loss and
// reconnection, closing at any moment.
#include "screens/live/CameraViewDlg.h"

#include "camsim/CamSim.h"
#include "common/Observer.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "framework/db/GroupInfo.h"
#include "framework/db/GroupManager.h"
#include "framework/controls/BCGPListBoxEx.h"
#include "framework/grouppane/GroupListDlg.h"
#include "framework/msgbox/MSGBox.h"
#include "framework/db/SqlStatement.h"
#include "framework/freespace/NotifyList.h"
#include "platform/sys/DebugOutput.h"
#include "platform/sys/Event.h"
#include "platform/sys/ExeDir.h"
#include "platform/ui/UiThreadHost.h"
#include "framework/uithreads/UICameraThread.h"
#include "framework/util/UtilManager.h"
#include "livekit/ScreenNotices.h"
#include "livekit/LiveRig.h"
#include "livekit/SimGroup.h"
#include "livekit/LiveTestSupport.h"
#include "qttestkit/PumpUntil.h"
#include "testkit/CameraData.h"
#include "testkit/FrameCounter.h"
#include "testkit/TempDir.h"
#include "testkit/TraceLog.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace livetest;

using qvtest::TraceLog;

// ---- opening and streaming ----------------------------------------------------------------

TEST(LiveScreen, GroupOfTwoOpensStreamsAndPaints) {
    camsim::Options still;
    still.prerender = 1; // every frame the same: the painted colours can be checked
    still.fps = 15;
    auto a = StartSim(0, still), b = StartSim(0);
    ASSERT_TRUE(a && b);
    LiveRig rig({a->Port(), b->Port()});
    // The first camera shows a colour palette, so the colour check below tells red from blue.
    const std::vector<SqlValue> keys{std::string("GR0000000001"), std::string("CA1")};
    ASSERT_GE(rig.Db().ExecuteQuery(
                  SqlStatement("INSERT INTO CONFIG_INFO (GROUP_ID, CAMERA_ID, PALETTE) VALUES (?, ?, 0)", keys), true),
              0);
    rig.Open();
    ASSERT_TRUE(rig.Screen(0) && rig.Screen(1));
    FrameCounter frames[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(rig.WaitState(i, LiveScreenState::Streaming))
            << "screen " << i << " state " << int(rig.Screen(i)->ScreenState());
        frames[i].Watch(rig.Screen(i));
    }
    ASSERT_TRUE(PumpUntil([&] { return frames[0].frames > 3 && frames[1].frames > 3; }, 20s));
    EXPECT_EQ(rig.Screen(0)->Title(), "[No.1] Camera 1 : 127.0.0.1");

    CCameraViewDlg* screen = rig.Screen(0);
    EXPECT_TRUE(ShowPanels(screen));
    const QImage shot = Grab(screen);
    EXPECT_TRUE(HasPicture(shot));
    // The caption bar's panel background is drawn over the picture.
    EXPECT_EQ(screen->LayoutRect(CCameraViewDlg::kRcCaption).height(), CCameraViewDlg::kCaptionHeight);
    shot.save(QString::fromStdString((ArtifactDir() / "live_streaming.png").string()));

    // The painted image shows the palette colour of the camera's grey value at the centre.
    if (screen->PanelsShown())
        Click(screen, QPoint(screen->width() / 3, screen->height() / 2), Qt::RightButton);
    ASSERT_EQ(screen->PanelsShown(), 0);
    const QImage full = Grab(screen);
    CCameraDataInfo& cam = screen->Camera();
    const int w = cam.ImageWidth(), h = cam.ImageHeight();
    const int ix = w / 2, iy = h / 2;
    QColor expected;
    {
        const CCameraDataInfo::ReadRecords records(cam);
        const std::uint8_t grey = records.Stream().m_grey[std::size_t(iy) * std::size_t(w) + std::size_t(ix)];
        const std::uint8_t* lut = cam.GetPaletteLUT();
        expected = QColor(lut[grey * 3], lut[grey * 3 + 1], lut[grey * 3 + 2]);
    }
    const QPoint at(int((ix + 0.5) * full.width() / w), int((iy + 0.5) * full.height() / h));
    const QColor painted = full.pixelColor(at);
    EXPECT_NEAR(painted.red(), expected.red(), 12);
    EXPECT_NEAR(painted.green(), expected.green(), 12);
    EXPECT_NEAR(painted.blue(), expected.blue(), 12);

    // The group pane's ping result reaches the screen.
    platform::ui::PostMessage(screen->Handle(), CCameraViewDlg::kMsgScreenNotify, 4, 1);
    ASSERT_TRUE(PumpUntil([&] { return screen->PingState() == 1; }, 5s));
    frames[0].Stop();
    frames[1].Stop();

    EXPECT_TRUE(rig.Close(30s));
}

TEST(LiveScreen, PaintWhileFrameLockHeldKeepsThePreviousPicture) {
    OneCameraRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg* screen = rig.Screen(0);
    {
        FrameCounter frames(screen);
        ASSERT_TRUE(PumpUntil([&] { return frames.frames > 3; }, 20s));
    }
    {
        // The stream thread waits in its next frame; the paint does not wait for it and shows the
        // last frame again.
        qv::WriteLock busy(screen->Camera().FrameLock());
        const QImage before = GrabAny(screen);
        const std::uint64_t composed = screen->ScenesComposed();
        const QImage during = GrabAny(screen);
        EXPECT_GT(screen->ScenesComposed(), composed);
        EXPECT_EQ(during, before);
    }
    EXPECT_TRUE(rig.Close(30s));
}

TEST(LiveScreen, SlowPaintNeverHoldsUpTheStream) {
    camsim::Options o;
    o.fps = 60;
    auto sim = StartSim(0, o);
    ASSERT_TRUE(sim);
    // Each slow paint draws its frame for at least 200 ms and until the stream thread has processed
    // kFrames more frames meanwhile; a stream that waited for the paint would never get there.
    constexpr std::uint64_t kFrames = 6;
    CCameraViewDlg* screen = nullptr;
    std::vector<std::uint64_t> processedDuringPaint;
    LiveScreenServices services;
    services.whilePainting = [&] {
        if (!screen || processedDuringPaint.size() >= 3)
            return;
        const std::uint64_t before = screen->Camera().FramesProcessed();
        const auto held = std::chrono::steady_clock::now() + 200ms;
        const auto bound = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < bound &&
               (std::chrono::steady_clock::now() < held || screen->Camera().FramesProcessed() < before + kFrames))
            std::this_thread::sleep_for(5ms);
        processedDuringPaint.push_back(screen->Camera().FramesProcessed() - before);
    };
    LiveRig rig({sim->Port()}, services);
    rig.Open();
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Streaming));
    screen = rig.Screen(0);
    ASSERT_TRUE(PumpUntil(
        [&] {
            (void)GrabAny(screen);
            return processedDuringPaint.size() >= 3;
        },
        90s));
    for (const std::uint64_t n : processedDuringPaint)
        EXPECT_GE(n, kFrames);
    // Every frame the camera sent was processed: none was dropped for the paints.
    const auto sent = std::uint64_t(sim->FramesSent());
    EXPECT_TRUE(PumpUntil([&] { return screen->Camera().FramesProcessed() >= sent; }, 20s))
        << screen->Camera().FramesProcessed() << " of " << sent;
    screen = nullptr;
    EXPECT_TRUE(rig.Close(30s));
}

TEST(LiveScreen, FourScreensInTheGridLayout) {
    std::vector<std::unique_ptr<camsim::Simulator>> sims;
    std::vector<std::uint16_t> ports;
    for (int i = 0; i < 4; ++i) {
        camsim::Options o;
        o.fps = 5;
        sims.push_back(StartSim(0, o));
        ASSERT_TRUE(sims.back());
        ports.push_back(sims.back()->Port());
    }
    LiveRig rig(ports);
    rig.Open();
    FrameCounter frames[4];
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(rig.WaitState(i, LiveScreenState::Streaming)) << i;
        frames[i].Watch(rig.Screen(i));
    }
    ASSERT_TRUE(PumpUntil(
        [&] { return frames[0].frames > 2 && frames[1].frames > 2 && frames[2].frames > 2 && frames[3].frames > 2; },
        20s));
    for (auto& f : frames)
        f.Stop();
    QImage grid(rig.Manager().m_rcScreenArea.size(), QImage::Format_RGB32);
    grid.fill(Qt::darkGray);
    {
        QPainter p(&grid);
        for (int i = 0; i < 4; ++i) {
            CCameraViewDlg* s = rig.Screen(i);
            const QImage shot = Grab(s);
            EXPECT_TRUE(HasPicture(shot)) << i;
            p.drawImage(rig.Manager().ScreenRect(i).topLeft(), shot);
        }
    }
    grid.save(QString::fromStdString((ArtifactDir() / "live_grid_2x2.png").string()));
    EXPECT_TRUE(rig.Close(30s));
}

// ---- loss and reconnection ----------------------------------------------------------------

TEST(LiveScreen, LostCameraReconnectsWhenItAnswersAgain) {
    TraceLog trace;
    auto sim = StartSim(0);
    ASSERT_TRUE(sim);
    const std::uint16_t port = sim->Port();
    LiveRig rig({port}, qvtest::FastWatchdog());
    rig.Open();
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Streaming));
    CCameraViewDlg* screen = rig.Screen(0);

    sim->Stop();
    sim.reset();
    ASSERT_TRUE(PumpUntil(
        [&] { return screen->ScreenState() == LiveScreenState::AutoReconnecting && screen->ReconnectTries() >= 1; },
        30s))
        << trace.Text();
    // The pending state lasts one watchdog tick: a busy machine can run the whole tick between two looks.
    EXPECT_TRUE(screen->HasBeenInState(LiveScreenState::LostReconnectPending));
    EXPECT_TRUE(PumpUntil([&] { return trace.Contains("AutoReconnect Try. [ 1 / 3 ]"); }, 5s));
    (void)Grab(screen); // the reconnection state paints

    sim = StartSim(port);
    ASSERT_TRUE(sim);
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Streaming, 30s)) << int(screen->ScreenState());
    // Said once the reconnected camera has delivered a frame.
    ASSERT_TRUE(PumpUntil([&] { return HasNotice(screen, "Reconnect Success."); }, 30s)) << trace.Text();
    EXPECT_GT(screen->Camera().FramesSinceConnect(), 0u);
    EXPECT_TRUE(trace.Contains("[ 0 ] [ CCameraViewDlg::TellReconnected ] Reconnect Success."));
    EXPECT_TRUE(rig.Close(30s));
}

// A camera whose frames are larger than its information block says (resolution code 0x22 frames,
// 0x21 in the block): it connects, but every frame is refused. The screen never says it reconnected
// and does not reconnect without end: it stops in the lost state and its text says why, also after
// a try with the Reconnect button.
TEST(LiveScreen, CameraWhoseFramesNeverFitStopsAndSaysWhyWithoutReconnectSuccess) {
    TraceLog trace;
    camsim::Options options;
    options.resolution = 0x22;
    auto sim = StartSim(0, options);
    ASSERT_TRUE(sim);
    sim->PatchBlock(5, {0x21});
    LiveRig rig({sim->Port()}, qvtest::FastWatchdog());
    rig.Open();
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(screen);
    const QString why = CUtilManager::GetInstance().LoadLangString(50387);
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Lost, 30s)) << int(screen->ScreenState()) << trace.Text();
    EXPECT_EQ(screen->GetStateText(), why);
    // The watchdog sees the lost state and ends itself; no automatic try follows.
    ASSERT_TRUE(
        PumpUntil([&] { return trace.Contains("[ 0 ] [ CCameraViewDlg::WatchDogThread ] Close Thread."); }, 20s));
    EXPECT_FALSE(trace.Contains("AutoReconnect Try."));
    EXPECT_TRUE(trace.Contains("[ 0 ] [ CCameraDataInfo::GetIRImage ] GetIRImages Fail. [ ErrCode : -1005 ]"));
    EXPECT_EQ(screen->ScreenState(), LiveScreenState::Lost);
    EXPECT_EQ(screen->Camera().FramesSinceConnect(), 0u);
    const QImage shot = Grab(screen);
    shot.save(QString::fromStdString((ArtifactDir() / "live_frames_refused.png").string()));
    // The reason is painted in its light text colour around the centre, above the Reconnect button.
    const QRect button = screen->ReconnectButtonRect();
    int textPixels = 0;
    for (int y = screen->height() / 2 - 40; y < button.top(); ++y)
        for (int x = 0; x < screen->width(); ++x)
            textPixels += shot.pixelColor(x, y) == QColor(230, 230, 230) ? 1 : 0;
    EXPECT_GT(textPixels, 200);
    EXPECT_EQ(shot.pixelColor(button.left() + 4, button.top() + 4), QColor(210, 210, 210));

    // The Reconnect button: the camera connects again, its frames are refused again.
    Click(screen, button.center());
    ASSERT_TRUE(PumpUntil(
        [&] {
            return screen->HasBeenInState(LiveScreenState::ManualReconnecting) &&
                   screen->ScreenState() == LiveScreenState::Lost && trace.Count("Frames Refused.") >= 2;
        },
        30s))
        << int(screen->ScreenState()) << trace.Text();
    EXPECT_EQ(screen->GetStateText(), why);
    EXPECT_FALSE(HasNotice(screen, "Reconnect Success."));
    EXPECT_FALSE(trace.Contains("Reconnect Success."));
    EXPECT_TRUE(rig.Close(30s));
}

TEST(LiveScreen, CameraThatNeverComesBackEndsLostAfterThreeTries) {
    TraceLog trace;
    OneCameraRig rig(qvtest::FastWatchdog());
    ASSERT_TRUE(rig.OpenStreaming());
    rig.sim->Stop();
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Lost, 40s)) << int(rig.Screen(0)->ScreenState());
    EXPECT_TRUE(trace.Contains("AutoReconnect Try. [ 3 / 3 ]"));
    EXPECT_FALSE(trace.Contains("AutoReconnect Try. [ 4 / 3 ]"));
    EXPECT_TRUE(rig.Close(30s));
}

TEST(LiveScreen, LostWithoutReconnectSettingGoesStraightToLost) {
    auto sim = StartSim(0);
    ASSERT_TRUE(sim);
    LiveScreenServices services;
    services.reconnectTry = 0;
    LiveRig rig({sim->Port()}, services);
    rig.Open();
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Streaming));
    sim->Stop();
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Lost, 20s));
    EXPECT_EQ(rig.Screen(0)->ReconnectTries(), 0);
    EXPECT_TRUE(rig.Close(30s));
}

// The slot events are the screen manager's: opening the next group resets them all, whatever the
// screens are doing. A loss afterwards is still handled and the screen still closes.
TEST(LiveScreen, LossAfterTheSlotEventsWereResetEndsLostAndCloses) {
    auto sim = StartSim(0);
    ASSERT_TRUE(sim);
    LiveScreenServices services;
    services.reconnectTry = 0;
    LiveRig rig({sim->Port()}, services);
    rig.Open();
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Streaming));
    ASSERT_TRUE(PumpUntil([&] { return rig.Manager().ScreenStartEvent(0).isSet(); }, 20s));
    rig.Manager().ResetScreenStartEvt(-1);
    sim->Stop();
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Lost, 20s)) << int(rig.Screen(0)->ScreenState());
    EXPECT_TRUE(rig.Close(30s));
}

TEST(LiveScreen, UnreachableCameraShowsReconnectAndTriesOnlyWhenAsked) {
    TraceLog trace;
    LiveRig rig({UnusedPort()}, qvtest::FastWatchdog());
    rig.Open();
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::ConnectFailed));
    std::this_thread::sleep_for(1500ms); // longer than two watchdog periods
    PumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(screen->ScreenState(), LiveScreenState::ConnectFailed);
    EXPECT_FALSE(trace.Contains("AutoReconnect Try."));
    EXPECT_TRUE(trace.Contains("[ 0 ] [ CCameraViewDlg::WatchDogThread ] Close Thread."));
    const QImage shot = Grab(screen);
    shot.save(QString::fromStdString((ArtifactDir() / "live_disconnected.png").string()));
    // The Reconnect button is drawn in its light grey.
    const QRect button = screen->ReconnectButtonRect();
    EXPECT_EQ(shot.pixelColor(button.left() + 4, button.top() + 4), QColor(210, 210, 210));

    // Pressed on the button and released outside: nothing.
    SendMouse(screen, QEvent::MouseMove, button.center(), Qt::NoButton);
    SendMouse(screen, QEvent::MouseButtonPress, button.center(), Qt::LeftButton);
    SendMouse(screen, QEvent::MouseButtonRelease, button.bottomRight() + QPoint(40, 40), Qt::LeftButton);
    PumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(screen->ScreenState(), LiveScreenState::ConnectFailed);
    EXPECT_FALSE(trace.Contains("Camera Reconnect Try."));

    // Released on it: a manual try, which fails back to 4.
    Click(screen, button.center());
    EXPECT_TRUE(trace.Contains("[ 0 ] Camera Reconnect Try."));
    EXPECT_TRUE(PumpUntil([&] { return screen->HasBeenInState(LiveScreenState::ManualReconnecting); }, 10s));
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::ConnectFailed, 30s));
    EXPECT_TRUE(rig.Close(30s));
}

// A camera that answers with a resolution or model code the program cannot work with is not called
// unreachable: the screen says what it did not understand, and a camera of the family this viewer does
// not show is named with its model code.
TEST(LiveScreen, ACameraOfAnUnknownResolutionOrModelIsToldAsSuch) {
    qvtest::EnsureProgramFiles();
    CUtilManager& util = CUtilManager::GetInstance();
    const QString unreachable = util.LoadLangString(50028);
    const QString notUnderstood = util.LoadLangString(50390);
    ASSERT_FALSE(notUnderstood.isEmpty());
    struct Case {
        std::uint8_t model;
        std::uint8_t resolution;
        int patchOffset; // -1: the block as the simulator's model sends it
        std::uint8_t patchValue;
        QString text;
        const char* shot;
    };
    // (An RV model code above the known ones streams: its frames are laid out as the resolution says.)
    const Case cases[] = {
        {0x21, 0x21, 5, 0xFF, notUnderstood, "live_not_understood.png"},
        {0x11, 0x21, -1, 0, QStringLiteral("This is a WZ camera (model code 0x11).\nMirelux shows RV cameras only."),
         "live_wz_camera.png"},
        {0x05, 0x21, -1, 0, QStringLiteral("This is a WZ camera (model code 0x05).\nMirelux shows RV cameras only."),
         "live_small_wz_camera.png"},
        {0x20, 0x20, -1, 0,
         QStringLiteral("This is an RV camera with built-in ranges (model code 0x20).\nMirelux shows RV cameras of "
                        "model code 0x21 and above."),
         "live_rv_builtin_ranges.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        camsim::Options o;
        o.address = "127.0.0.1";
        o.port = 0;
        o.prerender = 2;
        o.model = c.model;
        o.resolution = c.resolution;
        camsim::Simulator sim(o);
        if (c.patchOffset >= 0)
            sim.PatchBlock(std::size_t(c.patchOffset), {c.patchValue});
        std::string error;
        ASSERT_TRUE(sim.Start(error)) << error;
        LiveRig rig({sim.Port()});
        rig.Open();
        CCameraViewDlg* screen = rig.Screen(0);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(rig.WaitState(0, LiveScreenState::ConnectFailed, 30s)) << int(screen->ScreenState());
        EXPECT_EQ(screen->GetStateText(), c.text);
        EXPECT_NE(screen->GetStateText(), unreachable);
        Grab(screen).save(QString::fromStdString((ArtifactDir() / c.shot).string()));
        EXPECT_TRUE(rig.Close(30s));
    }
    // Nobody there: the connection failure's own text, with the address and port it tried.
    const std::uint16_t port = UnusedPort();
    LiveRig nobody({port});
    nobody.Open();
    ASSERT_TRUE(nobody.WaitState(0, LiveScreenState::ConnectFailed, 30s));
    EXPECT_EQ(nobody.Screen(0)->GetStateText(),
              QStringLiteral("%1\nNo camera answered at 127.0.0.1:%2.").arg(unreachable).arg(port));
    Grab(nobody.Screen(0)).save(QString::fromStdString((ArtifactDir() / "live_connect_failed_address.png").string()));
    EXPECT_TRUE(nobody.Close(30s));
}

TEST(LiveScreen, ManualReconnectFromClosedCameraStreamsAgain) {
    OneCameraRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg* screen = rig.Screen(0);
    // The close button of the caption bar (button 8) closes the camera, not the window.
    ASSERT_TRUE(ShowPanels(screen));
    auto closeButton = screen->CaptionButtons().GetButton(8);
    ASSERT_TRUE(closeButton);
    Click(screen, closeButton->m_rect.center());
    ASSERT_TRUE(PumpUntil(
        [&] { return screen->ScreenState() == LiveScreenState::ClosedByUser && !screen->Camera().IsConnected(); },
        30s));
    // The close button on a closed camera does nothing.
    screen->MenuBtnClose();
    PumpUntil([] { return false; }, 100ms);
    EXPECT_EQ(screen->ScreenState(), LiveScreenState::ClosedByUser);
    Click(screen, screen->ReconnectButtonRect().center());
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Streaming, 30s));
    EXPECT_TRUE(rig.Close(30s));
}

// Fifty times over: the camera streams, drops the connection, and the Reconnect button streams it again,
// while the GUI thread paints the screen as fast as it runs. Every cycle ends within its bound; what a
// cycle leaks LeakSanitizer reports at the end of the run.
TEST(LiveScreen, FiftyDropsAndReconnectsWhilePainting) {
    camsim::Options dropping;
    dropping.closeAfterFrames = 8;
    auto sim = StartSim(0, dropping);
    ASSERT_TRUE(sim);
    LiveScreenServices services;
    services.reconnectTry = 0;
    LiveRig rig({sim->Port()}, services);
    rig.Open();
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(screen);
    FrameCounter frames(screen);
    std::uint64_t paints = 0;
    // Lost again after frames beyond `before`: the click's reconnection is the strand's, a moment later.
    auto paintUntilLost = [&](int before) {
        return PumpUntil(
            [&] {
                screen->repaint();
                ++paints;
                return screen->ScreenState() == LiveScreenState::Lost && frames.frames.load() > before;
            },
            30s);
    };
    for (int cycle = 0; cycle < 50; ++cycle) {
        const int before = frames.frames.load();
        ASSERT_TRUE(paintUntilLost(before)) << "cycle " << cycle << " state " << int(screen->ScreenState());
        Click(screen, screen->ReconnectButtonRect().center());
    }
    ASSERT_TRUE(paintUntilLost(frames.frames.load()));
    EXPECT_GT(screen->ScenesComposed(), 50u);
    EXPECT_GT(paints, 50u);
    frames.Stop();
    EXPECT_TRUE(rig.Close(30s));
}

// ---- closing at any moment ----------------------------------------------------------------

TEST(LiveScreen, ClosingWhileConnectingStreamingOrReconnectingEndsWithinBound) {
    {
        // Connecting: the camera takes the connection but never answers.
        camsim::Options silent;
        silent.silent = true;
        auto sim = StartSim(0, silent);
        ASSERT_TRUE(sim);
        LiveRig rig({sim->Port()});
        rig.Open();
        ASSERT_TRUE(rig.WaitState(0, LiveScreenState::FirstConnect));
        EXPECT_TRUE(rig.Close(30s));
    }
    {
        // Streaming, and a camera that then went silent (the stream thread sits in its receive).
        OneCameraRig rig(qvtest::FastWatchdog());
        ASSERT_TRUE(rig.OpenStreaming());
        rig.sim->SetSilent(true);
        ASSERT_TRUE(rig.WaitState(0, LiveScreenState::NoFrames, 20s));
        EXPECT_TRUE(rig.Close(30s));
    }
    {
        // Reconnecting.
        OneCameraRig rig(qvtest::FastWatchdog());
        ASSERT_TRUE(rig.OpenStreaming());
        rig.sim->Stop();
        ASSERT_TRUE(rig.WaitState(0, LiveScreenState::AutoReconnecting, 20s));
        EXPECT_TRUE(rig.Close(30s));
    }
}

class OpenCloseStress : public ::testing::TestWithParam<int> {};

TEST_P(OpenCloseStress, RepeatedOpenAndCloseNeverHangs) {
    // A hang fails the run instead of blocking it.
    std::atomic<bool> done{false};
    std::thread guard([&done] {
        for (int i = 0; i < 1500 && !done; ++i)
            std::this_thread::sleep_for(100ms);
        if (!done) {
            std::fprintf(stderr, "open/close stress hangs\n");
            std::abort();
        }
    });
    auto a = StartSim(0), b = StartSim(0);
    ASSERT_TRUE(a && b);
    const std::uint16_t dead = UnusedPort();
    const int shard = GetParam();
    for (int round = 0; round < 10; ++round) {
        const bool withDead = (round + shard) % 3 == 0;
        LiveRig rig({a->Port(), withDead ? dead : b->Port()});
        rig.Open();
        const int delayMs[] = {0, 30, 250, 900, 1500};
        const int wait = delayMs[(round + shard) % 5];
        PumpUntil([] { return false; }, std::chrono::milliseconds(wait));
        ASSERT_TRUE(rig.Close(30s)) << "shard " << shard << " round " << round;
    }
    done = true;
    guard.join();
}

INSTANTIATE_TEST_SUITE_P(Shards, OpenCloseStress, ::testing::Range(0, 5));

} // namespace
