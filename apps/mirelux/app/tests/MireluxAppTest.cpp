/*
 * Runs CMireluxApp inside the test process, from InitInstance to ExitInstance, with hooks in place
 * of the update check, the splash, the main frame and OpenCL. Unless a test needs the main window,
 * its splash hook returns false, so start-up stops early and no event loop runs. Tests then judge
 * a run by what the hooks recorded and by the order of the captured log lines. The settings, the
 * program folder and the log sink are process-wide, so each test writes its Config.ini and sets
 * the events it depends on before it calls InitInstance.
 */
#include "app/MireluxApp.h"

#include "framework/config/ConfigMan.h"
#include "framework/freespace/FreeSpaceWatch.h"
#include "framework/mainframe/MainFrame.h"
#include "framework/mainframe/MessageBoxDlg.h"
#include "framework/util/UtilManager.h"
#include "platform/sys/DebugOutput.h"
#include "platform/sys/Event.h"
#include "platform/sys/ExeDir.h"
#include "testkit/ExeDir.h"
#include "testkit/TempDir.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Built on the first call and kept for all tests, since a process can hold only one QApplication.
// argc and argv are static too, because Qt goes on using them for as long as the application
// object lives.
QApplication& App() {
    static int argc = 1;
    static char name[] = "mirelux_app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The "program folder" of the in-process runs: one per test process, since the settings and
// the logger are process-wide.
const std::filesystem::path& ProgramDir() {
    // Files in this folder outlast the test that wrote them, so each test that starts the app
    // writes its own Config.ini first.
    static const qvtest::TempDir dir("mirelux_app_");
    return dir.Path();
}

// Collects the debug output for as long as the object lives. The sink is a single process-wide
// slot that holds `this`, so two of these must not overlap in time.
class Lines {
public:
    Lines() {
        platform::SetDebugOutputSinkForTesting([this](std::string_view text) {
            // Lines also arrive from other threads, such as the one that runs ExitInstance in the
            // quit test, while the test thread is reading.
            std::lock_guard lock(m_lock);
            m_lines.emplace_back(text);
        });
    }
    // Detaches the sink before the mutex and the vector it writes to are destroyed.
    ~Lines() { platform::SetDebugOutputSinkForTesting({}); }
    std::vector<std::string> Get() {
        // Returns a copy, so callers search without holding the lock and never hold up a thread
        // that is logging.
        std::lock_guard lock(m_lock);
        return m_lines;
    }
    bool Has(const std::string& needle) {
        for (const auto& l : Get())
            if (l.find(needle) != std::string::npos)
                return true;
        return false;
    }
    // Index of the first line holding the text at or after `from`, -1 when none.
    int Find(const std::string& needle, int from = 0) {
        // Works on a snapshot, but lines are only ever appended, so an index found earlier stays
        // right in later calls. That is what lets the tests compare positions to prove an order.
        const auto lines = Get();
        for (int i = from; i < int(lines.size()); ++i)
            if (lines[std::size_t(i)].find(needle) != std::string::npos)
                return i;
        return -1;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// gtest builds a new fixture for each test, so the log starts empty each time while the singletons
// keep their state; SetUp resets the flags these tests depend on.
class MireluxAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_FALSE(ProgramDir().empty());
        platform::SetExecutableDirForTesting(ProgramDir());
        std::ofstream(ProgramDir() / "colormap.bin") << "palette";
        // The manager is a singleton, so values left by an earlier test would otherwise carry over
        // into this one.
        CConfigMan::GetInstance().m_bOpenCLReady = false;
        CConfigMan::GetInstance().m_bGroupOpen = 0;
    }
    void TearDown() override { platform::SetExecutableDirForTesting({}); }
    // Replaces the whole file, so a language code left by another test goes as well. The temporary
    // stream closes at the end of the statement, so the file is complete when this returns.
    static void WriteSdkType(int sdk) {
        std::ofstream(ProgramDir() / "Config.ini") << "[GENERAL]\nSDK_TYPE=" << sdk << "\nLANGUAGE=eng\n";
    }

    Lines lines;
};

// What the fake OpenCL functions were asked: how often the devices were counted, and the
// (platform, device) pairs in call order.
struct Calls {
    int count = 0;
    std::vector<std::pair<int, int>> init, destroy;
};

// The hooks keep a reference to `calls`, so it must be declared before the app that uses them; the
// device list is copied.
MireluxAppHooks OpenCLHooks(Calls& calls, const std::vector<OpenCLDeviceInfo>& devices) {
    MireluxAppHooks hooks;
    hooks.openCL.getDeviceCount = [&calls, n = int(devices.size())] {
        ++calls.count;
        return n;
    };
    hooks.openCL.getDeviceList = [devices](int) { return devices; };
    hooks.openCL.initContext = [&calls](int p, int d) {
        calls.init.emplace_back(p, d);
        // Platform 1 fails here and succeeds in destroyContext below, and every other platform
        // does the reverse, so one run with two devices logs all four outcomes.
        return p == 1 ? -18 : 2;
    };
    hooks.openCL.destroyContext = [&calls](int p, int d) {
        calls.destroy.emplace_back(p, d);
        return p == 1 ? 2 : -18;
    };
    hooks.splash = [] { return false; }; // no main window: the run ends after start-up
    return hooks;
}

} // namespace

TEST_F(MireluxAppTest, OpenCLContextsAreTriedForEveryDeviceAndDestroyedAtExit) {
    WriteSdkType(1);
    Calls calls;
    CMireluxApp app({});
    app.SetHooks(OpenCLHooks(calls, {{1, 2, "a"}, {3, 4, "b"}}));
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.MainWindow(), nullptr);
    EXPECT_TRUE(app.IsCLContextInit());
    EXPECT_TRUE(CConfigMan::GetInstance().m_bOpenCLReady);
    // {1, 2} fails with -18, and {3, 4} is tried all the same. At exit both are destroyed, the one
    // whose init failed included.
    EXPECT_EQ(calls.init, (std::vector<std::pair<int, int>>{{1, 2}, {3, 4}}));
    app.ExitInstance();
    EXPECT_EQ(calls.destroy, (std::vector<std::pair<int, int>>{{1, 2}, {3, 4}}));

    const int fail = lines.Find("[ INIT ] [E] QVSDK_InitOpenCLContext Fail. PlatformType : [ 1 ], DeviceType : [ 2 ]");
    const int ok = lines.Find("[ INIT ] [S] QVSDK_InitOpenCLContext Succes. PlatformType [ 3 ], DeviceType : [ 4 ]");
    const int freed = lines.Find("[ EXIT ] QVSDK_DestroyOpenCLContext Succes. PlatformType [ 1 ], DeviceType [ 2 ]");
    const int notFreed = lines.Find("[ EXIT ] QVSDK_DestroyOpenCLContext Fail. PlatformType [ 3 ], DeviceType [ 4 ]");
    EXPECT_GE(fail, 0);
    // Find gives -1 for a missing line, so once the first is known to be at 0 or later, each
    // "greater than" below proves both that the line exists and that it comes after the one
    // before.
    EXPECT_GT(ok, fail);
    EXPECT_GT(freed, ok);
    EXPECT_GT(notFreed, freed);
}

// A driver's context destroy that never returns holds the exit no longer than its one bound: the
// stage is logged with what is left of it, the wait ends at the deadline, and the program is told
// to end at once rather than destroy what the call may still use.
TEST_F(MireluxAppTest, AnOpenCLDestroyThatNeverReturnsHoldsTheExitOnlyToItsDeadline) {
    WriteSdkType(1);
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool released = false, returned = false;
    };
    // Shared ownership, because the thread stuck in the destroy call outlives ExitInstance and
    // still uses the gate; the hook's lambda holds its own reference.
    auto gate = std::make_shared<Gate>();
    Calls calls;
    MireluxAppHooks hooks = OpenCLHooks(calls, {{3, 4, "stuck"}});
    hooks.openCL.destroyContext = [gate](int, int) {
        std::unique_lock lock(gate->lock);
        // Waits without a time limit, so only the test's release at the end lets the call return.
        gate->changed.wait(lock, [&] { return gate->released; });
        gate->returned = true;
        gate->changed.notify_all();
        return 2;
    };
    constexpr std::uint32_t kBoundMs = 500;
    hooks.exitWaitMs = kBoundMs;
    CMireluxApp app({});
    app.SetHooks(hooks);
    ASSERT_TRUE(app.InitInstance());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(app.ExitInstance(), 0);
    // The allowance of 10 s on top of the 500 ms is for a loaded machine: the check tells a
    // bounded exit from a hanging one and does not measure the bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::milliseconds(kBoundMs) + std::chrono::seconds(10));
    int at = 0;
    for (const std::string line :
         {"[ EXIT ] The program ends within 500 ms.", "[ EXIT ] Stage OpenCL contexts - ",
          "[ EXIT ] QVSDK_DestroyOpenCLContext - Timeout at the exit's deadline; the program ends without it.",
          "[ EXIT ] Stage end at once - ", "##### Mirelux End! #####"}) {
        // Each search starts at the line found last, so the texts must appear in this order.
        at = lines.Find(line, at);
        ASSERT_GE(at, 0) << "missing or out of order: " << line;
    }
    // The call returns at last: the thread that made it ends.
    std::unique_lock lock(gate->lock);
    // Set under the lock the stuck call waits with; wait_for then gives the lock up so that the
    // call can wake, mark itself returned and finish.
    gate->released = true;
    gate->changed.notify_all();
    EXPECT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(30), [&] { return gate->returned; }));
}

// With SDK_TYPE 0 the devices are not even counted. With 1 they are counted once, and an empty
// list still leaves IsCLContextInit true with no context made or destroyed.
TEST_F(MireluxAppTest, OpenCLIsLeftAloneUnlessSelectedAndZeroDevicesStillCountAsSetUp) {
    for (int sdk : {0, 1}) {
        WriteSdkType(sdk);
        Calls calls;
        CMireluxApp app({});
        app.SetHooks(OpenCLHooks(calls, {}));
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(calls.count, sdk == 1 ? 1 : 0) << sdk;
        EXPECT_EQ(app.IsCLContextInit(), sdk == 1);
        app.ExitInstance();
        EXPECT_TRUE(calls.init.empty());
        EXPECT_TRUE(calls.destroy.empty());
        EXPECT_FALSE(CConfigMan::GetInstance().m_bOpenCLReady);
    }
}

// Results 0, 2 and 3 let start-up go on to the splash; 1, 4 and -1 end it before. InitInstance
// returns true in both cases, so the splash count is what tells them apart.
TEST_F(MireluxAppTest, UpdateResultDecidesWhetherSplashAndMainFrameFollow) {
    WriteSdkType(0);
    const std::pair<int, bool> cases[] = {{0, true}, {2, true}, {3, true}, {1, false}, {4, false}, {-1, false}};
    for (auto [result, goesOn] : cases) {
        int splashes = 0;
        QStringList seenArgs;
        MireluxAppHooks hooks;
        hooks.updateStart = [&, r = result](const QString& language, const QString& version, const QString& path,
                                            const QStringList& args) {
            EXPECT_EQ(language, "eng");
            EXPECT_FALSE(version.isEmpty());
            EXPECT_FALSE(path.isEmpty());
            seenArgs = args;
            return r;
        };
        hooks.splash = [&] {
            ++splashes;
            return false;
        };
        CMireluxApp app({"updater_pass", "--qv-quit-after-start"});
        app.SetHooks(hooks);
        EXPECT_TRUE(app.InitInstance()) << result;
        EXPECT_EQ(splashes, goesOn ? 1 : 0) << result;
        EXPECT_EQ(seenArgs, QStringList{"updater_pass"}); // developer switches are not the program's arguments
        EXPECT_EQ(app.MainWindow(), nullptr);
        app.ExitInstance();
    }
}

TEST_F(MireluxAppTest, QuitWaitsForTheOpenGroupsCamerasBeforeQuitDone) {
    WriteSdkType(0);
    MireluxAppHooks hooks;
    hooks.splash = [] { return false; };
    CMireluxApp app({});
    app.SetHooks(hooks);
    ASSERT_TRUE(app.InitInstance());
    CConfigMan& manager = CConfigMan::GetInstance();
    // An open group with this event unset stands for cameras that are still closing. Both must be
    // in place before ExitInstance runs.
    manager.CameraExitEvent().reset();
    manager.m_bGroupOpen = 1;

    std::atomic<bool> exited{false};
    // ExitInstance blocks until the event is set, so it needs a thread of its own while this one
    // looks on.
    std::thread exiting([&] {
        app.ExitInstance();
        exited = true;
    });
    // The log line marks the moment the wait has begun; checked earlier, the two expectations
    // below would hold without proving anything.
    while (!lines.Has("< ForQuitTHREAD > WaitForObj CameraExitEvent - Start"))
        std::this_thread::yield();
    EXPECT_FALSE(exited.load());
    EXPECT_FALSE(lines.Has("[ EXIT ] WaitForObj ForQuitThread - End"));
    manager.CameraExitEvent().set(); // the last camera of the group has closed
    exiting.join();
    manager.m_bGroupOpen = 0;

    const int camerasDone = lines.Find("< ForQuitTHREAD > WaitForObj CameraExitEvent - End");
    const int quitDone = lines.Find("[ EXIT ] WaitForObj ForQuitThread - End");
    const int fsBreak = lines.Find("[ EXIT ] WaitForObj FreeSpaceCheckThread - Start");
    EXPECT_GE(camerasDone, 0);
    EXPECT_GT(quitDone, camerasDone);
    EXPECT_GT(fsBreak, quitDone);
}

TEST_F(MireluxAppTest, ProgramEndWithAGroupStuckOpeningEndsAfterTheBound) {
    WriteSdkType(0);
    MireluxAppHooks hooks;
    hooks.splash = [] { return false; };
    hooks.exitWaitMs = 200;
    CMireluxApp app({});
    app.SetHooks(hooks);
    ASSERT_TRUE(app.InitInstance());
    CConfigMan& manager = CConfigMan::GetInstance();
    manager.CameraExitEvent().reset(); // a screen that never finishes opening never sets it
    manager.m_bGroupOpen = 1;
    EXPECT_EQ(app.ExitInstance(), 0);
    manager.m_bGroupOpen = 0;
    // The manager outlives this test, so its event is left set and no later exit finds it pending.
    manager.CameraExitEvent().set();

    const int timedOut = lines.Find("< ForQuitTHREAD > WaitForObj CameraExitEvent - Timeout at the exit's deadline");
    EXPECT_GE(timedOut, 0);
    EXPECT_GT(lines.Find("[ EXIT ] WaitForObj ForQuitThread - End"), timedOut);
    EXPECT_GE(lines.Find("##### Mirelux End! #####"), 0);
}

TEST_F(MireluxAppTest, FreeSpaceThreadChecksTheProgramsWatchUntilItsBreak) {
    WriteSdkType(0);
    const QString drive = QStringLiteral("qv-test-drive");
    CFreeSpaceWatch& watch = CFreeSpaceWatch::GetInstance();
    platform::Event asked(platform::Event::Reset::Manual, false);
    // The source captures locals of this test by reference, so it must be removed before the test
    // returns.
    watch.SetFreeSpaceSource([&](const QString& d) -> std::optional<std::uint64_t> {
        if (d != drive)
            return std::nullopt;
        asked.set();
        // 100 << 20 is 104857600 bytes, which the watch is expected to report as 100 MB.
        return std::uint64_t(100) << 20;
    });
    CConfigMan& manager = CConfigMan::GetInstance();
    manager.AddWatchDrive(drive);
    ASSERT_TRUE(watch.FindWatchDrive(drive)) << "the manager's drives are the program watch's";
    manager.FreeSpaceBreakEvent().reset();

    MireluxAppHooks hooks;
    hooks.splash = [] { return false; };
    CMireluxApp app({});
    app.SetHooks(hooks);
    ASSERT_TRUE(app.InitInstance());
    manager.FreeSpaceCheckEvent().set(); // check now rather than after 2500 ms
    // Kept in a variable and asserted only after the app has ended and the source is removed: a
    // failed ASSERT returns at once and would leave the source pointing at dead locals.
    const bool checked = asked.wait(20000);
    app.ExitInstance();
    watch.SetFreeSpaceSource({});
    ASSERT_TRUE(checked);

    ASSERT_TRUE(manager.FindWatchDrive(drive));
    EXPECT_EQ(manager.FindWatchDrive(drive)->freeMB, 100u);
    EXPECT_EQ(manager.FindWatchDrive(drive)->state, 2);
    const int start = lines.Find("< FSCheckTHREAD > Start.");
    const int brk = lines.Find("< FSCheckTHREAD > Break Signal.", start);
    EXPECT_GE(start, 0);
    EXPECT_GT(brk, start);
    EXPECT_GT(lines.Find("< FSCheckTHREAD > Close.", brk), brk);
}

// The program's own frame keeps the title with the version it gives itself; nothing renames it
// to an untitled document.
TEST_F(MireluxAppTest, MainFrameIsShownWithItsVersionTitleAndClosingItEndsTheLoop) {
    WriteSdkType(0);
    const QString title = QStringLiteral("Mirelux - Ver[%1]").arg(CUtilManager::GetFileVersion());
    // The first round supplies a frame through the hook, the second leaves the hook empty; a
    // visible main window is expected either way, but the exact title only of the supplied frame.
    for (bool ownFrame : {true, false}) {
        CConfigMan manager;
        MireluxAppHooks hooks;
        QPointer<QWidget> made;
        if (ownFrame) {
            hooks.mainFrame = [&] {
                made = new CMainFrame(&manager, false);
                return made.data();
            };
        }
        CMireluxApp app({});
        app.SetHooks(hooks);
        ASSERT_TRUE(app.InitInstance());
        QPointer<QWidget> frame = app.MainWindow();
        ASSERT_FALSE(frame.isNull());
        if (ownFrame) {
            EXPECT_EQ(frame.data(), made.data());
            EXPECT_EQ(frame->windowTitle().toStdString(), title.toStdString());
        }
        EXPECT_TRUE(frame->isVisible());
        EXPECT_FALSE(frame->windowTitle().startsWith(QStringLiteral("Untitled"))) << frame->windowTitle().toStdString();

        app.RequestQuit();
        // No event loop runs here, so the deferred deletion has to be delivered by hand. The
        // QPointer turning null then proves that the window was destroyed, not just hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(frame.isNull());
        app.ExitInstance();
    }
}

TEST_F(MireluxAppTest, LanguageCodeNamesOnlyAFileBesideTheProgram) {
    const std::filesystem::path bin = qvtest::ExeDir();
    std::error_code ec;
    // A code with a path in it would reach this copy of the library; it must not be loaded.
    std::filesystem::create_directories(ProgramDir() / "Language_..", ec);
    // The library name is built as "Language_" + code + "_x64.so", so the code "../x" gives
    // "Language_../x_x64.so". A real library is put at exactly that path, so a refusal cannot be
    // put down to a missing file.
    std::filesystem::copy_file(bin / "Language_eng_x64.so", ProgramDir() / "Language_.." / "x_x64.so",
                               std::filesystem::copy_options::overwrite_existing, ec);
    // copy_file sets ec anew and cannot succeed without the folder, so this one check covers both
    // steps.
    ASSERT_FALSE(ec);
    std::ofstream(ProgramDir() / "Config.ini") << "[GENERAL]\nSDK_TYPE=0\nLANGUAGE=../x\n";
    MireluxAppHooks hooks;
    hooks.splash = [] { return false; };
    CMireluxApp app({});
    app.SetHooks(hooks);
    ASSERT_TRUE(app.InitInstance());
    app.ExitInstance();
    EXPECT_TRUE(lines.Has("[ INIT ] [E] Language ResourceDLL Load Fail. [Language_../x_x64.so]"));
    EXPECT_FALSE(CUtilManager::GetInstance().HasLanguageDLL());
    // The program folder is shared by all tests, so an ordinary language code is put back.
    WriteSdkType(0);
}

// Needs no fixture, since nothing is started. Looks 9, 16 and 29 have no menu command and give 0;
// a new app begins with look 25, whose command is 32847.
TEST(MireluxAppLook, LooksMapToTheirMenuCommands) {
    const std::pair<int, int> cases[] = {{0, 32829},  {1, 32826},  {12, 32840}, {13, 32837}, {22, 32841},
                                         {25, 32847}, {28, 32850}, {9, 0},      {16, 0},     {29, 0}};
    for (auto [look, command] : cases)
        EXPECT_EQ(CMireluxApp::AppLookCommand(look), command) << look;
    EXPECT_EQ(CMireluxApp({}).AppLook(), 25);
}
