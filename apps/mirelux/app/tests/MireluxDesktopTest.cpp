// Mirelux as a user starts it (`make run`'s command line: the group opened at start) on a desktop of
// its own with a window manager, against simulated cameras, driven by the pointer: where its menus
// and windows open on the desktop, how it ends when its main window is closed with chart windows open,
// and what it does when the window system takes one of its windows away.
#include "framework/db/DBManager.h"
#include "framework/db/GroupInfo.h"
#include "framework/db/GroupManager.h"
#include "testkit/CamsimProcess.h"
#include "testkit/ExeDir.h"
#include "testkit/TempDir.h"
#include "testkit/TsqWriter.h"
#include "xvfbkit/XvfbDesktop.h"

#include <gtest/gtest.h>

#include <QDate>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qvtest::xvfb::Clock;
using qvtest::xvfb::Desktop;
using qvtest::xvfb::Geometry;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

template <class Pred>
bool WaitUntil(Pred done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Loopback addresses of this test process's own, so that simulators of other runs are left alone: four
// a process, none shared with a process whose number is near (this program's other entries run beside it).
std::string Address(int camera) {
    const int n = int(::getpid());
    return "127.72." + std::to_string(n / 60 % 250 + 1) + "." + std::to_string((n % 60) * 4 + camera);
}

// A program folder as `make run` prepares one: Mirelux copied, its libraries and the camera data
// files beside it, a group database holding the group "Desk" with one camera per address.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::vector<std::string>& cameras) {
        const fs::path from = qvtest::ExeDir();
        fs::copy_file(from / "mirelux", Bin() / "mirelux");
        for (const char* name : {"ResourceDLL_x64.so", "Language_eng_x64.so"})
            fs::create_symlink(from / name, Bin() / name);
        const std::string gen = (from / "gen_camera_data").string() + " " + Bin().string() + " > /dev/null";
        m_ok = std::system(gen.c_str()) == 0;
        CDBManager db;
        CGroupManager groups(db);
        m_ok = m_ok && groups.ConnectDB(Bin() / "groupdb.db") == 1;
        if (!m_ok)
            return;
        groups.InitLoadDB();
        _group_info_* group = groups.CreatePendingGroup();
        group->strName = "Desk";
        int n = 0;
        for (const std::string& ip : cameras) {
            auto camera = std::make_unique<_camera_info_>();
            camera->strIP = ip;
            camera->nPort = 15001;
            camera->strAlias = "Camera " + std::to_string(++n);
            camera->strModel = "RV";
            camera->strName = "Simulated camera";
            groups.AddPendingCamera(std::move(camera));
        }
        m_ok = groups.AddGroup();
        // The cameras' output folder is the program's own, as when Mirelux itself makes the group
        // (made here, the rows would name the test program's folder).
        const std::string out = Bin().string() + "/";
        m_ok = m_ok &&
               db.ExecuteQuery({"UPDATE ENVIRONMENT_INFO SET OUTPUT_PATH = ?, OUTPUT_ROI_FILE_PATH = ?", {out, out}},
                               true) >= 0;
    }
    bool Ok() const { return m_ok; }
    fs::path Bin() const { return m_root.Path(); }
    fs::path Home() const { return m_home.Path(); }
    std::string Log() const {
        const QDate d = QDate::currentDate();
        char name[32];
        std::snprintf(name, sizeof name, "%.4d%.2d%.2dLog.txt", d.year(), d.month(), d.day());
        return Read(Bin() / "Log" / name);
    }

private:
    qvtest::TempDir m_root{"qv_desk_"};
    qvtest::TempDir m_home{"qv_desk_home_"};
    bool m_ok = false;
};

class MireluxDesktop : public ::testing::Test {
protected:
    MireluxDesktop() : MireluxDesktop(1280, 1024) {}
    MireluxDesktop(int width, int height) : m_desktop(width, height) {}

    void SetUp() override {
        const std::string missing = Desktop::MissingTools();
        if (!missing.empty())
            GTEST_SKIP() << "missing: " << missing;
        ASSERT_TRUE(m_desktop.Ready()) << m_desktop.ServerLog();
    }

    // Where every test begins: `count` simulated cameras and a program folder whose group holds them.
    void PrepareCameras(int count, const std::vector<std::string>& cameraOptions = {}) {
        std::vector<std::string> addresses;
        for (int camera = 1; camera <= count; ++camera) {
            const std::string& a = addresses.emplace_back(Address(camera));
            m_cameras.push_back(std::make_unique<qvtest::CamsimProcess>(m_errors.Path() / ("camsim-" + a + ".txt")));
            std::vector<std::string> args{"--addr", a, "--port", "15001", "--res", "0x21", "--fps", "15"};
            args.insert(args.end(), cameraOptions.begin(), cameraOptions.end());
            ASSERT_TRUE(m_cameras.back()->Start(args)) << m_cameras.back()->Errors();
        }
        m_folder = std::make_unique<ProgramFolder>(addresses);
        ASSERT_TRUE(m_folder->Ok());
    }

    // Mirelux started on that folder up to where a user begins: a live screen up for every camera and a
    // camera connected. m_screens holds the screens' windows, m_place screen 1's place; with `showPanels`
    // screen 1's caption buttons are shown.
    void StartToScreens(bool showPanels, const std::vector<std::string>& extra = {}) {
        ASSERT_NO_FATAL_FAILURE(StartMirelux(extra));
        m_screens.clear();
        for (std::size_t n = 1; n <= m_cameras.size(); ++n) {
            const auto screen = WaitWindow("[No." + std::to_string(n) + "]");
            ASSERT_TRUE(screen) << Output();
            m_screens.push_back(*screen);
        }
        ASSERT_TRUE(WaitUntil([&] { return Output().find("Connect -> HIDE") != std::string::npos; }, 60s)) << Output();
        const auto place = m_desktop.GeometryOf(m_screens.front());
        ASSERT_TRUE(place);
        m_place = *place;
        if (showPanels)
            ShowPanels(m_place, true);
    }

    void StopCameras() {
        for (auto& camera : m_cameras)
            EXPECT_TRUE(camera->Stop()) << camera->Errors();
    }

    // Mirelux on the desktop with the group opened at start, as `make run` starts it.
    void StartMirelux(const std::vector<std::string>& extra = {}) {
        const ProgramFolder& folder = *m_folder;
        m_output = m_errors.Path() / ("mirelux-" + std::to_string(++m_starts) + ".txt");
        // The desktop session's message bus library keeps a buffer to the end: not this program's leak.
        const fs::path suppressions = m_errors.Path() / "lsan.supp";
        std::ofstream(suppressions) << "leak:libdbus-1.so\n";
        std::vector<std::string> argv{(folder.Bin() / "mirelux").string(), "updater_pass", "--qv-open-group=Desk"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        ASSERT_TRUE(m_desktop.Launch(
            m_program, argv, m_output,
            {{"HOME", folder.Home().string()}, {"LSAN_OPTIONS", "suppressions=" + suppressions.string()}}));
    }
    std::string Output() const { return Read(m_output); }

    // The visible windows of the program whose title holds `part` (all when empty).
    std::vector<unsigned long> Windows(const std::string& part = {}) const {
        std::vector<unsigned long> out;
        for (unsigned long w : m_desktop.WindowsOf(m_program.Pid(), 0ms))
            if (part.empty() || m_desktop.WindowName(w).find(part) != std::string::npos)
                out.push_back(w);
        return out;
    }
    std::optional<unsigned long> WaitWindow(const std::string& part, std::chrono::milliseconds limit = 60s) const {
        std::optional<unsigned long> found;
        WaitUntil(
            [&] {
                const auto w = Windows(part);
                if (!w.empty())
                    found = w.front();
                return found.has_value();
            },
            limit);
        return found;
    }
    // A pop-up menu of the program (its windows are titled with the program's name alone).
    std::optional<Geometry> WaitMenu() const {
        std::optional<Geometry> menu;
        WaitUntil(
            [&] {
                for (unsigned long w : Windows())
                    if (m_desktop.WindowName(w) == "Mirelux")
                        menu = m_desktop.GeometryOf(w);
                return menu.has_value();
            },
            10s);
        return menu;
    }
    // A pop-up menu of the program that was not up before (a submenu opens beside its menu).
    std::optional<Geometry> WaitNewMenu(const std::set<unsigned long>& before) const {
        std::optional<Geometry> menu;
        WaitUntil(
            [&] {
                for (unsigned long w : Windows())
                    if (!before.contains(w) && m_desktop.WindowName(w) == "Mirelux")
                        menu = m_desktop.GeometryOf(w);
                return menu.has_value();
            },
            10s);
        return menu;
    }
    std::set<unsigned long> Shown() const {
        const std::vector<unsigned long> w = Windows();
        return {w.begin(), w.end()};
    }
    bool MenuShown() const {
        for (unsigned long w : Windows())
            if (m_desktop.WindowName(w) == "Mirelux")
                return true;
        return false;
    }
    void MoveTo(int x, int y) const {
        m_desktop.Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(150ms);
    }
    void ClickAt(int x, int y) const {
        MoveTo(x, y);
        m_desktop.Xdotool({"click", "1"});
    }
    // Clicks caption button `index` of a screen at `screen` (40 x 32 buttons ending 2 px before the
    // right edge) and returns the menu it opened.
    std::optional<Geometry> OpenCaptionMenu(const Geometry& screen, int index, int count) const {
        const int left = screen.width - (count - index) * 40 - 2;
        ClickAt(screen.x + left + 20, screen.y + 18);
        return WaitMenu();
    }
    // A live screen shows its caption buttons once its caption icon is clicked. A player opens with
    // them shown (a click on its icon, or a right press on its picture, would hide them): the pointer
    // is only brought over it.
    void ShowPanels(const Geometry& screen, bool live) const {
        MoveTo(screen.x + screen.width / 2, screen.y + screen.height / 3);
        if (live)
            ClickAt(screen.x + 15, screen.y + 12);
        std::this_thread::sleep_for(300ms);
    }

    // The window that the item at `row` of `rows` of screen 1's caption menu `button` opens.
    std::optional<unsigned long> FromCaptionMenu(int button, int row, int rows) const {
        const auto menu = OpenCaptionMenu(m_place, button, 9);
        if (!menu)
            return std::nullopt;
        return NewWindowAfter([&] { ClickAt(menu->x + 30, menu->y + menu->height * (2 * row + 1) / (2 * rows)); });
    }
    // Display -> Alarm list (the last of its 12 items).
    std::optional<unsigned long> AlarmList() const { return FromCaptionMenu(4, 11, 12); }
    // The alarm list's Add: the alarm wizard over the list.
    std::optional<unsigned long> AlarmWizard(unsigned long list) const {
        const auto area = m_desktop.ClientGeometryOf(list);
        if (!area)
            return std::nullopt;
        return NewWindowAfter([&] { ClickAt(area->x + 85, area->y + 27); });
    }
    // The number of rows of a table in the program's database.
    int RowsOf(const std::string& table) const {
        CDBManager db;
        CGroupManager groups(db);
        if (groups.ConnectDB(m_folder->Bin() / "groupdb.db") != 1)
            return -1;
        auto q = db.SelectQuery({"SELECT COUNT(*) AS N FROM " + table});
        return q && q->HasRow() ? std::stoi(q->GetField("N")) : -1;
    }

    // A window of the program not in `before` and not a menu, waited for.
    std::optional<unsigned long> WaitNewWindow(const std::set<unsigned long>& before,
                                               std::chrono::milliseconds limit) const {
        std::optional<unsigned long> found;
        WaitUntil(
            [&] {
                for (unsigned long w : Windows())
                    if (!before.contains(w) && m_desktop.WindowName(w) != "Mirelux")
                        found = w;
                return found.has_value();
            },
            limit);
        return found;
    }
    // A window of the program that was not up before `act` and is not a menu, waited for.
    std::optional<unsigned long> NewWindowAfter(const std::function<void()>& act) const {
        const std::set<unsigned long> before = Shown();
        act();
        return WaitNewWindow(before, 20s);
    }
    // The group pane's open button: the file dialog of a recording to play.
    std::optional<unsigned long> OpenFileDialog(unsigned long main) const {
        const auto frame = m_desktop.ClientGeometryOf(main);
        if (!frame)
            return std::nullopt;
        auto dialog = NewWindowAfter([&] { ClickAt(frame->x + 17, frame->y + 17); });
        std::this_thread::sleep_for(500ms);
        return dialog;
    }
    // The first chart of a live screen's chart menu (statistics), moved aside from the screen. The
    // caption icon's click that shows the screen's buttons hides them again: once per start only.
    std::optional<unsigned long> OpenChart(unsigned long screen, bool showPanels) const {
        const auto place = m_desktop.GeometryOf(screen);
        if (!place)
            return std::nullopt;
        m_desktop.Xdotool({"windowraise", std::to_string(screen)});
        MoveTo(place->x + place->width / 2, place->y + place->height / 3);
        if (showPanels)
            ShowPanels(*place, true);
        const auto menu = OpenCaptionMenu(*place, 5, 9);
        if (!menu)
            return std::nullopt;
        auto chart = NewWindowAfter([&] { ClickAt(menu->x + 30, menu->y + 11); });
        if (chart)
            m_desktop.Xdotool({"windowmove", std::to_string(*chart), "700", "600"});
        std::this_thread::sleep_for(300ms);
        return chart;
    }
    bool Gone(unsigned long window) const {
        return WaitUntil(
            [&] {
                const auto w = Windows();
                return std::find(w.begin(), w.end(), window) == w.end();
            },
            20s);
    }
    // No sanitizer spoke in what the program printed.
    void ExpectNoReport() const {
        for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
            EXPECT_EQ(Output().find(report), std::string::npos) << Output();
    }

    // A screenshot of the desktop, kept in QV_SHOT_DIR as well when that is set (to look at).
    void Shot(const std::string& name) const {
        const fs::path png = m_errors.Path() / name;
        if (!m_desktop.Screenshot(png))
            return;
        if (const char* keep = std::getenv("QV_SHOT_DIR")) {
            std::error_code ec;
            fs::copy_file(png, fs::path(keep) / name, fs::copy_options::overwrite_existing, ec);
        }
    }

    Desktop m_desktop;
    qvtest::TempDir m_errors{"qv_desk_out_"};
    std::vector<std::unique_ptr<qvtest::CamsimProcess>> m_cameras;
    std::unique_ptr<ProgramFolder> m_folder;
    std::vector<unsigned long> m_screens;
    Geometry m_place;
    qvtest::xvfb::Child m_program;
    fs::path m_output;
    int m_starts = 0;
};

// The menus of a screen opened at start come under their buttons however the window manager took the
// screen over: the program is started a few times, since a stale origin shows only on some starts.
TEST_F(MireluxDesktop, CaptionMenusOfAScreenOpenedAtStartOpenUnderTheirButtons) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(1));
    for (int start = 0; start < 4; ++start) {
        ASSERT_NO_FATAL_FAILURE(StartToScreens(true));
        for (int index : {2, 3, 4}) { // Output, ROI, Display
            const auto menu = OpenCaptionMenu(m_place, index, 9);
            ASSERT_TRUE(menu) << "start " << start << ", button " << index;
            const int left = m_place.width - (9 - index) * 40 - 2;
            EXPECT_EQ(menu->x, m_place.x + left) << "start " << start << ", button " << index;
            EXPECT_EQ(menu->y, m_place.y + 34) << "start " << start << ", button " << index;
            m_desktop.Xdotool({"key", "Escape"});
            WaitUntil([&] { return !MenuShown(); }, 5s);
        }
        m_program.Stop(30s);
        ASSERT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
    }
}

// A caption menu closed by Escape opens again by a second click on its button, the pointer left
// where it was (the menu's close gives the screen the pointer back without a move).
TEST_F(MireluxDesktop, ACaptionMenuClosedByEscapeOpensAgainByAClickWithoutAMove) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(1));
    ASSERT_NO_FATAL_FAILURE(StartToScreens(true));
    for (int index : {2, 3, 4}) { // Output, ROI, Display
        ASSERT_TRUE(OpenCaptionMenu(m_place, index, 9)) << "button " << index;
        m_desktop.Xdotool({"key", "Escape"});
        ASSERT_TRUE(WaitUntil([&] { return !MenuShown(); }, 5s)) << "button " << index;
        std::this_thread::sleep_for(300ms);
        m_desktop.Xdotool({"click", "1"});
        const auto again = WaitMenu();
        ASSERT_TRUE(again) << "button " << index;
        const int left = m_place.width - (9 - index) * 40 - 2;
        EXPECT_EQ(again->x, m_place.x + left) << "button " << index;
        if (index == 4)
            Shot("caption_menu_again.png");
        m_desktop.Xdotool({"key", "Escape"});
        WaitUntil([&] { return !MenuShown(); }, 5s);
    }
    m_program.Stop(30s);
    EXPECT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
}

// Two charts of screen 1, lying over both live screens: a click on screen 1's picture leaves them
// above it; screen 2 raised by a click on its picture covers them, and screen 1's chart button brings
// them to the front again.
TEST_F(MireluxDesktop, ChartsStayAboveTheirScreenAndTheChartButtonBringsThemToTheFront) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(2));
    ASSERT_NO_FATAL_FAILURE(StartToScreens(false));
    const unsigned long first = m_screens[0], second = m_screens[1];
    const auto one = m_desktop.GeometryOf(first);
    const auto two = m_desktop.GeometryOf(second);
    ASSERT_TRUE(one && two);
    ASSERT_GT(two->x, one->x) << "screen 2 is expected right of screen 1";
    ASSERT_GT(two->width, 300);
    ShowPanels(*one, true);

    std::vector<unsigned long> charts;
    for (int item : {1, 2}) { // Profile, Histogram
        const auto menu = OpenCaptionMenu(*one, 5, 9);
        ASSERT_TRUE(menu);
        const std::set<unsigned long> known = Shown();
        ClickAt(menu->x + 30, menu->y + 11 + item * menu->height / 5);
        const auto chart = WaitNewWindow(known, 10s);
        ASSERT_TRUE(chart) << "chart " << item;
        // Over the border of the two screens, below their captions, leaving screen 2's right part free
        // (a press on a chart starts its move).
        const int x = two->x - 350 + int(charts.size()) * 30, y = one->y + 60 + int(charts.size()) * 30;
        m_desktop.Xdotool({"windowmove", std::to_string(*chart), std::to_string(x), std::to_string(y)});
        WaitUntil([&] { return m_desktop.GeometryOf(*chart).value_or(Geometry{}).x == x; }, 5s);
        charts.push_back(*chart);
    }
    // Where in the stack (bottom 0) each window lies.
    const auto level = [&](unsigned long w) {
        const std::vector<unsigned long> stack = m_desktop.Stacking();
        for (std::size_t i = 0; i < stack.size(); ++i)
            if (stack[i] == w)
                return int(i);
        return -1;
    };
    const auto chartsAbove = [&](unsigned long screen) {
        const int under = level(screen);
        for (unsigned long c : charts)
            if (level(c) <= under)
                return false;
        return under >= 0;
    };

    ClickAt(one->x + 40, one->y + one->height / 2); // screen 1's picture, left of the charts
    EXPECT_TRUE(WaitUntil([&] { return chartsAbove(first); }, 5s)) << "screen 1 over its charts";
    Shot("charts_over_their_screen.png");
    ClickAt(two->x + two->width - 40, two->y + two->height / 2); // screen 2's picture, right of them
    ASSERT_TRUE(WaitUntil([&] { return !chartsAbove(second); }, 5s)) << "screen 2 does not cover the charts";
    Shot("charts_covered.png");
    // Screen 1's chart button: its menu, and its charts in front of screen 2.
    ASSERT_TRUE(OpenCaptionMenu(*one, 5, 9));
    EXPECT_TRUE(WaitUntil([&] { return chartsAbove(second) && chartsAbove(first); }, 5s));
    m_desktop.Xdotool({"key", "Escape"});
    WaitUntil([&] { return !MenuShown(); }, 5s);
    Shot("charts_to_the_front.png");

    const auto main = WaitWindow("Mirelux - Ver");
    ASSERT_TRUE(main);
    ASSERT_TRUE(m_desktop.CloseRequest(*main));
    ASSERT_TRUE(m_program.WaitExit(30s)) << Output();
    EXPECT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
}

// Display -> Alarm list -> Add, then the main window's close button: the wizard ends as its Cancel
// does (no alarm stored) and the program ends with exit 0.
TEST_F(MireluxDesktop, TheMainWindowsCloseEndsAnOpenAlarmWizardAsCancelAndQuits) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(1));
    ASSERT_NO_FATAL_FAILURE(StartToScreens(true));

    const auto display = OpenCaptionMenu(m_place, 4, 9);
    ASSERT_TRUE(display);
    const std::set<unsigned long> beforeList = Shown();
    ClickAt(display->x + 30, display->y + display->height * 23 / 24); // "Alarm list", the last of 12
    const auto list = WaitNewWindow(beforeList, 10s);
    ASSERT_TRUE(list) << "no alarm list";
    const auto listArea = m_desktop.ClientGeometryOf(*list);
    ASSERT_TRUE(listArea);
    const std::set<unsigned long> beforeWizard = Shown();
    ClickAt(listArea->x + 85, listArea->y + 27); // Add
    ASSERT_TRUE(WaitNewWindow(beforeWizard, 10s)) << "no alarm wizard";
    std::this_thread::sleep_for(500ms);
    Shot("alarm_wizard_open.png");

    // The close button at the right end of the main window's title bar.
    const auto main = WaitWindow("Mirelux - Ver");
    ASSERT_TRUE(main);
    const auto mainArea = m_desktop.ClientGeometryOf(*main);
    ASSERT_TRUE(mainArea);
    ClickAt(mainArea->x + mainArea->width - 10, mainArea->y - 10);
    ASSERT_TRUE(m_program.WaitExit(30s)) << Output();
    EXPECT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
    EXPECT_NE(Output().find("the dialogs end as Cancel"), std::string::npos) << Output();
    EXPECT_NE(m_folder->Log().find("##### Mirelux End! #####"), std::string::npos);
    CDBManager db;
    CGroupManager groups(db);
    ASSERT_EQ(groups.ConnectDB(m_folder->Bin() / "groupdb.db"), 1);
    auto q = db.SelectQuery({"SELECT COUNT(*) AS N FROM ALARM_SCHEDULE_INFO"});
    ASSERT_TRUE(q && q->HasRow());
    EXPECT_EQ(q->GetField("N"), "0");
}

// Told to end (SIGTERM, as a logout or shutdown does; SIGINT, as Ctrl+C does; SIGHUP, as closing the
// terminal it was started from does: the three taken in turn) with a window of the program open, each
// opened as a user opens it, Mirelux ends as its main window's close does: exit 0 within the exit bound, the
// dialogs ended as their Cancel (the wizard stores no alarm), its log ended, no screen left closing.
struct Opening {
    const char* what;
    // Opens it on the program started to its screens; the window it opened (or the menu).
    std::function<bool()> open;
};

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

class MireluxTerminate : public MireluxDesktop {
protected:
    void TerminateWith(const Opening& opening, int signal) {
        SCOPED_TRACE(opening.what);
        SCOPED_TRACE(::strsignal(signal));
        ASSERT_NO_FATAL_FAILURE(StartToScreens(true));
        ASSERT_TRUE(opening.open()) << Output();
        std::this_thread::sleep_for(500ms);
        std::string name = "terminate_";
        for (const char* c = opening.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        Shot(name + ".png");
        const auto told = Clock::now();
        ASSERT_EQ(::kill(m_program.Pid(), signal), 0);
        const bool ended = m_program.WaitExit(30s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - told);
        ASSERT_TRUE(ended) << Output();
        EXPECT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
        EXPECT_LT(took.count(), 15000) << Output(); // the program's exit bound
        EXPECT_EQ(Output().find("did not close within"), std::string::npos) << Output();
        EXPECT_EQ(Output().find("did not end"), std::string::npos) << Output();
        EXPECT_NE(m_folder->Log().find("##### Mirelux End! #####"), std::string::npos) << m_folder->Log();
        EXPECT_EQ(RowsOf("ALARM_SCHEDULE_INFO"), 0);
        EXPECT_EQ(RowsOf("ALARM_ROI_CONDITION"), 0);
        ExpectNoReport();
    }
};

TEST_F(MireluxTerminate, WithADialogOfAScreenOpenItEndsAsItsCloseDoes) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(1));
    const Opening openings[] = {
        {"Display -> Alarm list", [&] { return AlarmList().has_value(); }},
        {"Display -> Alarm list -> Add",
         [&] {
             const auto list = AlarmList();
             return list && AlarmWizard(*list);
         }},
        {"Display -> Temperature correction", [&] { return FromCaptionMenu(4, 7, 12).has_value(); }},
        {"Display -> Temperature filter", [&] { return FromCaptionMenu(4, 9, 12).has_value(); }},
        {"ROI -> Save ROI", [&] { return FromCaptionMenu(3, 9, 10).has_value(); }},
    };
    for (std::size_t i = 0; i < std::size(openings); ++i)
        ASSERT_NO_FATAL_FAILURE(TerminateWith(openings[i], kEndSignals[i % std::size(kEndSignals)]));
    StopCameras();
}

TEST_F(MireluxTerminate, WithAWindowOrMenuOfTheProgramOpenItEndsAsItsCloseDoes) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(1));
    const Opening openings[] = {
        {"the pane's open button", [&] { return OpenFileDialog(WaitWindow("Mirelux - Ver").value_or(0)).has_value(); }},
        {"Chart -> Statistics", [&] { return FromCaptionMenu(5, 0, 5).has_value(); }},
        {"the Display menu", [&] { return OpenCaptionMenu(m_place, 4, 9).has_value(); }},
    };
    for (std::size_t i = 0; i < std::size(openings); ++i)
        ASSERT_NO_FATAL_FAILURE(TerminateWith(openings[i], kEndSignals[i % std::size(kEndSignals)]));
    StopCameras();
}

// A screen still closing when the exit bound runs out (a bound of 1 ms here) is left running while the
// program ends: the program ends at once then, without destroying the objects its threads use, with
// its log written out.
TEST_F(MireluxDesktop, AScreenStillClosingAtTheExitBoundEndsWithTheProgram) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(1));
    ASSERT_NO_FATAL_FAILURE(StartToScreens(false, {"--qv-exit-wait-ms=1"}));
    ASSERT_EQ(::kill(m_program.Pid(), SIGTERM), 0);
    ASSERT_TRUE(m_program.WaitExit(30s)) << Output();
    EXPECT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
    EXPECT_NE(Output().find("did not close within the exit's deadline"), std::string::npos) << Output();
    const std::string log = m_folder->Log();
    const auto left = log.find("[ EXIT ] Screens still closing; the program ends without waiting for them.");
    EXPECT_NE(left, std::string::npos) << log;
    EXPECT_NE(log.find("##### Mirelux End! #####", left), std::string::npos) << log;
    ExpectNoReport();
    StopCameras();
}

// A screen stuck in its close steps (as a recording's finish on a drive that stopped answering is,
// made so by the developer switch) holds the quit no longer than the exit's one bound: the screens'
// wait and the quit watch's wait for the cameras end at the same deadline, stage by stage in the log.
TEST_F(MireluxDesktop, AQuitWithAScreenStuckInItsFinishEndsWithinTheExitBound) {
    constexpr int kBoundMs = 5000;
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(1));
    ASSERT_NO_FATAL_FAILURE(
        StartToScreens(false, {"--qv-exit-wait-ms=" + std::to_string(kBoundMs), "--qv-stall-screen-close-ms=120000"}));
    const auto told = Clock::now();
    ASSERT_EQ(::kill(m_program.Pid(), SIGTERM), 0);
    ASSERT_TRUE(m_program.WaitExit(60s)) << Output();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - told);
    EXPECT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
    // One bound, not one per wait (two waits of it each took twice as long), with room for the
    // close's start and the process's end on a loaded machine.
    EXPECT_LT(took.count(), kBoundMs + kBoundMs / 2) << Output();
    EXPECT_GE(took.count(), kBoundMs - 500) << "the screen was not stuck\n" << Output();
    const std::string log = m_folder->Log();
    std::size_t at = 0;
    for (const std::string line :
         {"[ EXIT ] The program ends within 5000 ms.", "[ EXIT ] Stage screens - ",
          "[ EXIT ] Screens still closing; the program ends without waiting for them.", "[ EXIT ] Stage quit watch - ",
          "< ForQuitTHREAD > WaitForObj CameraExitEvent - End", "[ EXIT ] Stage free-space watch - ",
          "[ EXIT ] Stage OpenCL contexts - ", "[ EXIT ] Stage end at once - ", "##### Mirelux End! #####"}) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << "\n" << log;
    }
    ExpectNoReport();
    StopCameras();
}

// The Profile window moves when dragged by its title row, as the other chart windows do.
TEST_F(MireluxDesktop, TheProfileWindowMovesWhenDraggedByItsTitleRow) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(1));
    ASSERT_NO_FATAL_FAILURE(StartToScreens(true));
    const auto menu = OpenCaptionMenu(m_place, 5, 9);
    ASSERT_TRUE(menu);
    const std::set<unsigned long> known = Shown();
    ClickAt(menu->x + 30, menu->y + 11 + menu->height / 5); // Profile
    const auto profile = WaitNewWindow(known, 10s);
    ASSERT_TRUE(profile);
    std::this_thread::sleep_for(500ms);
    const auto before = m_desktop.GeometryOf(*profile);
    ASSERT_TRUE(before);
    // Pressed on the title row left of its buttons, dragged 120 right and 80 down in steps, released.
    const int x = before->x + 200, y = before->y + 18;
    MoveTo(x, y);
    m_desktop.Xdotool({"mousedown", "1"});
    std::this_thread::sleep_for(400ms); // held a moment, as a hand does before it drags
    for (int step = 1; step <= 8; ++step)
        MoveTo(x + 15 * step, y + 10 * step);
    m_desktop.Xdotool({"mouseup", "1"});
    EXPECT_TRUE(WaitUntil(
        [&] {
            const auto now = m_desktop.GeometryOf(*profile);
            return now && now->x == before->x + 120 && now->y == before->y + 80;
        },
        5s))
        << "now at " << m_desktop.GeometryOf(*profile).value_or(Geometry{}).x << ","
        << m_desktop.GeometryOf(*profile).value_or(Geometry{}).y << ", was " << before->x << "," << before->y;
    Shot("profile_dragged.png");
    m_program.Stop(30s);
    EXPECT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
}

// A screen's first chart opens clear of the screen's caption buttons. A chart's title row moves its
// window from the row's top pixel, its size kept; a click on the row (press and release at once, as a
// touchpad's tap) starts no drag that outlives it: the window stays put as the pointer moves on. The
// statistics viewer and the profile plot, whose title rows are their own.
TEST_F(MireluxDesktop, ChartsOpenClearOfTheCaptionButtonsAndTheirTitleRowMovesThemOnlyWhileHeld) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(1));
    ASSERT_NO_FATAL_FAILURE(StartToScreens(true));
    const int buttonsLeft = m_place.x + m_place.width - 9 * 40 - 2;
    const Geometry buttons{buttonsLeft, m_place.y + 2, 9 * 40, 32};
    const auto overlaps = [](const Geometry& a, const Geometry& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    const auto same = [](const std::optional<Geometry>& a, const Geometry& b) {
        return a && a->x == b.x && a->y == b.y && a->width == b.width && a->height == b.height;
    };
    struct Kind {
        const char* what;
        int row; // of the chart menu's five
    };
    for (const Kind kind : {Kind{"Statistics", 0}, Kind{"Profile", 1}}) {
        SCOPED_TRACE(kind.what);
        const auto menu = OpenCaptionMenu(m_place, 5, 9);
        ASSERT_TRUE(menu);
        const auto chart =
            NewWindowAfter([&] { ClickAt(menu->x + 30, menu->y + menu->height * (2 * kind.row + 1) / 10); });
        ASSERT_TRUE(chart) << Output();
        std::optional<Geometry> opened;
        ASSERT_TRUE(WaitUntil([&] { return (opened = m_desktop.GeometryOf(*chart)).has_value(); }, 5s));
        if (kind.row == 0) {
            Shot("first_chart_opened.png");
            EXPECT_FALSE(overlaps(*opened, buttons))
                << "chart at " << opened->x << "," << opened->y << " " << opened->width << "x" << opened->height;
            // The caption buttons still take a click: the chart menu opens under its button.
            const auto again = OpenCaptionMenu(m_place, 5, 9);
            ASSERT_TRUE(again);
            EXPECT_EQ(again->x, m_place.x + m_place.width - 4 * 40 - 2);
            m_desktop.Xdotool({"key", "Escape"});
            WaitUntil([&] { return !MenuShown(); }, 5s);
        }
        // Aside, where the drags below stay on the desktop.
        m_desktop.Xdotool({"windowmove", std::to_string(*chart), "200", "420"});
        ASSERT_TRUE(WaitUntil([&] { return m_desktop.GeometryOf(*chart).value_or(Geometry{}).x == 200; }, 5s));
        std::this_thread::sleep_for(300ms);
        const auto before = m_desktop.GeometryOf(*chart);
        ASSERT_TRUE(before);

        // Pressed at the title row's top pixel, dragged 120 right and 80 down in steps, released.
        const int x = before->x + 200, y = before->y;
        MoveTo(x, y);
        m_desktop.Xdotool({"mousedown", "1"});
        std::this_thread::sleep_for(300ms);
        for (int step = 1; step <= 8; ++step)
            MoveTo(x + 15 * step, y + 10 * step);
        m_desktop.Xdotool({"mouseup", "1"});
        const Geometry moved{before->x + 120, before->y + 80, before->width, before->height};
        EXPECT_TRUE(WaitUntil([&] { return same(m_desktop.GeometryOf(*chart), moved); }, 5s))
            << "now " << m_desktop.GeometryOf(*chart).value_or(Geometry{}).x << ","
            << m_desktop.GeometryOf(*chart).value_or(Geometry{}).y << " "
            << m_desktop.GeometryOf(*chart).value_or(Geometry{}).width << "x"
            << m_desktop.GeometryOf(*chart).value_or(Geometry{}).height;

        // A click on the title row with no gap between press and release, then the pointer moved on.
        const auto clicked = m_desktop.GeometryOf(*chart);
        ASSERT_TRUE(clicked);
        ClickAt(clicked->x + 200, clicked->y + 4);
        MoveTo(clicked->x + 320, clicked->y + 150);
        MoveTo(clicked->x + 380, clicked->y + 220);
        std::this_thread::sleep_for(500ms);
        EXPECT_TRUE(same(m_desktop.GeometryOf(*chart), *clicked))
            << "the window followed the pointer after a click: now at "
            << m_desktop.GeometryOf(*chart).value_or(Geometry{}).x << ","
            << m_desktop.GeometryOf(*chart).value_or(Geometry{}).y << ", was " << clicked->x << "," << clicked->y;
        // Nor does a drag hold the pointer: the next click reaches what it is on (a caption button).
        EXPECT_TRUE(OpenCaptionMenu(m_place, 5, 9)) << "the click after the quick click went to a drag";
        m_desktop.Xdotool({"key", "Escape"});
        WaitUntil([&] { return !MenuShown(); }, 5s);
        Shot(std::string("title_row_") + kind.what + ".png");
    }
    m_program.Stop(30s);
    EXPECT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
}

// The main window maximised and restored, again and again, with four live screens: after each
// change every screen of the group is mapped (viewable) at its new place.
TEST_F(MireluxDesktop, EveryScreenStaysMappedAsTheMainWindowIsMaximisedAndRestored) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(4));
    ASSERT_NO_FATAL_FAILURE(StartToScreens(false));
    const auto main = WaitWindow("Mirelux - Ver");
    ASSERT_TRUE(main);
    auto size = m_desktop.GeometryOf(*main);
    ASSERT_TRUE(size);
    for (int toggle = 1; toggle <= 30; ++toggle) {
        SCOPED_TRACE("toggle " + std::to_string(toggle));
        const Geometry was = *size;
        ASSERT_TRUE(m_desktop.ToggleMaximized(*main));
        ASSERT_TRUE(WaitUntil(
            [&] {
                size = m_desktop.GeometryOf(*main);
                return size && (size->width != was.width || size->height != was.height);
            },
            10s))
            << "the main window kept its size";
        for (std::size_t n = 0; n < m_screens.size(); ++n)
            EXPECT_TRUE(WaitUntil([&] { return m_desktop.Viewable(m_screens[n]); }, 5s)) << "screen " << n + 1;
        if (HasFailure()) {
            Shot("screen_left_unmapped.png");
            break;
        }
    }
    Shot("screens_after_maximise_restore.png");
    m_program.Stop(30s);
    EXPECT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
    StopCameras();
}

// Two players opened beside a group of two cameras take the two free cells of the screen area, fitted to
// them as the live screens are to theirs, even where a cell is lower than a player; moving the main
// window, and minimising and restoring it, takes the players along with the live screens, each in its own
// cell, none over another. A third player, with no cell left, lies below the first player's caption, over
// no live screen. Recordings the player refuses (one cut short, a sparse file of 2 GiB without headers)
// say why, as the trace of the same refusal does, in the player's message box.
TEST_F(MireluxDesktop, PlayersBesideAGroupOfTwoKeepTheirCellsAsTheMainWindowMoves) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(2));
    const fs::path recording = m_folder->Home() / "Record 20261226 081500000.tsq";
    qvtest::TsqContent content;
    content.frames = 10;
    ASSERT_TRUE(qvtest::WriteTsq(recording, content));
    const fs::path cut = m_folder->Home() / "cut.tsq";
    fs::copy_file(recording, cut);
    fs::resize_file(cut, 500);
    const fs::path sparse = m_folder->Home() / "sparse.tsq";
    std::ofstream(sparse, std::ios::binary).close();
    fs::resize_file(sparse, std::uintmax_t(2) << 30);
    ASSERT_NO_FATAL_FAILURE(StartToScreens(false));
    const auto main = WaitWindow("Mirelux - Ver");
    ASSERT_TRUE(main);

    const auto open = [&](const fs::path& file, const std::string& title) -> std::optional<unsigned long> {
        if (!OpenFileDialog(*main))
            return std::nullopt;
        m_desktop.Xdotool({"type", "--delay", "5", file.string()});
        m_desktop.Xdotool({"key", "Return"});
        return WaitWindow(title);
    };
    std::vector<unsigned long> windows = m_screens;
    for (const char* title : {"[ TSQ Player 1 ]", "[ TSQ Player 2 ]"}) {
        const auto player = open(recording, title);
        ASSERT_TRUE(player) << title << Output();
        windows.push_back(*player);
    }
    std::string shown;
    const auto text = [](const Geometry& g) {
        return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) + "+" +
               std::to_string(g.y);
    };
    // Where the X server has the four windows, each checked against the grid that screen 1's place gives
    // (its cell less the gap pixel), within the main window right of the group pane, none over another.
    // The places come back relative to the main window's own area.
    const auto cellsHold = [&](const std::string& when) -> std::vector<Geometry> {
        SCOPED_TRACE(when);
        const auto frame = m_desktop.ClientGeometryOf(*main);
        std::vector<Geometry> g;
        shown.clear();
        for (unsigned long w : windows) {
            const auto place = m_desktop.ClientGeometryOf(w);
            g.push_back(place.value_or(Geometry{}));
            shown += " \"" + m_desktop.WindowName(w) + "\" " + text(g.back());
        }
        if (!frame)
            return {};
        shown += " main " + text(*frame);
        const Geometry &s1 = g[0], &s2 = g[1], &p1 = g[2], &p2 = g[3];
        const int L = s1.x, T = s1.y, w = s1.width + 1, h = s1.height + 1;
        EXPECT_GE(L, frame->x + 232) << shown;
        EXPECT_EQ(s2.x, L + w) << shown;
        EXPECT_EQ(s2.y, T) << shown;
        EXPECT_EQ(s2.height, h - 1) << shown;
        EXPECT_EQ(p1.x, L) << shown;
        EXPECT_EQ(p1.y, T + h) << shown;
        EXPECT_EQ(p1.width, w - 1) << shown;
        EXPECT_EQ(p2.x, L + w) << shown;
        EXPECT_EQ(p2.y, T + h) << shown;
        EXPECT_EQ(p2.width, s2.width) << shown;
        EXPECT_EQ(p2.height, p1.height) << shown;
        EXPECT_TRUE(p1.height == h || p1.height == h + 1) << shown; // the lower row takes the odd pixel
        for (const Geometry& one : g) {
            EXPECT_LE(one.x + one.width, frame->x + frame->width) << shown;
            EXPECT_LE(one.y + one.height, frame->y + frame->height) << shown;
        }
        for (std::size_t a = 0; a < g.size(); ++a)
            for (std::size_t b = a + 1; b < g.size(); ++b) {
                const bool apart = g[a].x + g[a].width <= g[b].x || g[b].x + g[b].width <= g[a].x ||
                                   g[a].y + g[a].height <= g[b].y || g[b].y + g[b].height <= g[a].y;
                EXPECT_TRUE(apart) << a << " and " << b << " overlap:" << shown;
            }
        for (Geometry& one : g) {
            one.x -= frame->x;
            one.y -= frame->y;
        }
        return g;
    };
    const auto same = [](const std::vector<Geometry>& a, const std::vector<Geometry>& b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width || a[i].height != b[i].height)
                return false;
        return true;
    };
    // The four windows' places relative to the main window's area, as the X server has them now.
    const auto places = [&] {
        std::vector<Geometry> g;
        const auto frame = m_desktop.ClientGeometryOf(*main);
        for (unsigned long w : windows) {
            Geometry one = m_desktop.ClientGeometryOf(w).value_or(Geometry{});
            one.x -= frame ? frame->x : 0;
            one.y -= frame ? frame->y : 0;
            g.push_back(one);
        }
        return g;
    };
    const std::vector<Geometry> opened = cellsHold("opened");
    ASSERT_FALSE(HasFailure());
    Shot("players_beside_group.png");

    // The main window dragged elsewhere: every screen comes along, at the same place in it.
    const auto before = m_desktop.FrameGeometryOf(*main);
    ASSERT_TRUE(before);
    const int toX = before->x + 120, toY = before->y + 90;
    m_desktop.Xdotool({"windowmove", std::to_string(*main), std::to_string(toX), std::to_string(toY)});
    ASSERT_TRUE(WaitUntil([&] { return m_desktop.FrameGeometryOf(*main).value_or(Geometry{}).x != before->x; }, 10s));
    WaitUntil([&] { return same(places(), opened); }, 10s);
    EXPECT_TRUE(same(cellsHold("moved"), opened)) << shown;
    Shot("players_after_move.png");

    // Minimised, then restored.
    m_desktop.Xdotool({"windowminimize", std::to_string(*main)});
    EXPECT_TRUE(WaitUntil([&] { return !m_desktop.Viewable(*main); }, 10s));
    for (unsigned long w : windows)
        EXPECT_TRUE(WaitUntil([&] { return !m_desktop.Viewable(w); }, 10s)) << m_desktop.WindowName(w);
    m_desktop.Xdotool({"windowactivate", std::to_string(*main)});
    EXPECT_TRUE(WaitUntil([&] { return m_desktop.Viewable(*main); }, 10s));
    for (unsigned long w : windows)
        EXPECT_TRUE(WaitUntil([&] { return m_desktop.Viewable(w); }, 10s)) << m_desktop.WindowName(w);
    WaitUntil([&] { return same(places(), opened); }, 10s);
    EXPECT_TRUE(same(cellsHold("restored"), opened)) << shown;
    Shot("players_after_restore.png");

    // A third player finds no cell free: it lies in the first player's cell below that one's caption.
    const auto third = open(recording, "[ TSQ Player 3 ]");
    ASSERT_TRUE(third) << Output();
    const auto frame = m_desktop.ClientGeometryOf(*main);
    ASSERT_TRUE(frame);
    const auto belowFirst = [&] {
        const auto p = m_desktop.ClientGeometryOf(*third);
        return p && p->x - frame->x == opened[2].x && p->y - frame->y == opened[2].y + 35;
    };
    WaitUntil(belowFirst, 10s);
    const auto p3 = m_desktop.ClientGeometryOf(*third);
    ASSERT_TRUE(frame && p3);
    EXPECT_EQ(p3->x - frame->x, opened[2].x);
    EXPECT_EQ(p3->y - frame->y, opened[2].y + 35);
    EXPECT_EQ(p3->width, opened[2].width);
    EXPECT_EQ(p3->height, opened[2].height - 35);
    Shot("players_third_below_caption.png");
    // Closed by its caption's close button (the last of its eight).
    ClickAt(p3->x + p3->width - 2 - 20, p3->y + 18);
    EXPECT_TRUE(Gone(*third)) << Output();

    // Refused recordings: the message box of the player says why, as the trace does.
    const struct {
        const fs::path& file;
        const char* why;
    } refused[] = {{cut, "The file is too short to hold a header."}, {sparse, "The file is not a TSQ recording."}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.file.filename().string());
        const std::set<unsigned long> known = Shown();
        const auto player = open(r.file, "[ TSQ Player 3 ]");
        ASSERT_TRUE(player) << Output();
        std::optional<unsigned long> box;
        EXPECT_TRUE(WaitUntil(
            [&] {
                for (unsigned long w : Windows())
                    if (!known.contains(w) && m_desktop.WindowName(w) == "TSQ Player")
                        box = w;
                return box.has_value();
            },
            20s))
            << Output();
        EXPECT_NE(Output().find(std::string("[Msg : ") + r.why + "]"), std::string::npos) << Output();
        Shot("player_refused_" + r.file.stem().string() + ".png");
        if (box) {
            m_desktop.WindowManagerKey(*box, "Return");
            EXPECT_TRUE(Gone(*box));
        }
        const auto place = m_desktop.ClientGeometryOf(*player);
        ASSERT_TRUE(place);
        ClickAt(place->x + place->width - 2 - 20, place->y + 18);
        EXPECT_TRUE(Gone(*player)) << Output();
    }
    EXPECT_TRUE(same(cellsHold("after the refusals"), opened)) << shown;

    ASSERT_TRUE(m_desktop.CloseRequest(*main));
    EXPECT_TRUE(m_program.WaitExit(30s)) << Output();
    EXPECT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
    ExpectNoReport();
    StopCameras();
}

// Charts of every kind open on two live screens and a player, then the main window is closed: the
// program ends within its exit bound, and what it wrote is whole.
TEST_F(MireluxDesktop, ClosingTheMainWindowWithChartsOfEveryKindOpenEndsTheProgram) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(2));
    const fs::path recording = m_folder->Home() / "Record 20261224 174651072.tsq";
    qvtest::TsqContent content;
    content.frames = 20;
    content.fill = [](int frame, std::uint16_t* px) {
        for (int i = 0; i < 640 * 480; ++i)
            px[i] = std::uint16_t(7000 + (i % 640) * 4 + frame * 10);
    };
    ASSERT_TRUE(qvtest::WriteTsq(recording, content));
    ASSERT_NO_FATAL_FAILURE(StartToScreens(false));

    // The player: the pane's open button, the file typed into the file dialog.
    const auto main = WaitWindow("Mirelux - Ver");
    ASSERT_TRUE(main);
    const auto frame = m_desktop.ClientGeometryOf(*main);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(OpenFileDialog(*main));
    m_desktop.Xdotool({"type", "--delay", "5", recording.string()});
    m_desktop.Xdotool({"key", "Return"});
    const auto player = WaitWindow("[ TSQ Player 1 ]");
    ASSERT_TRUE(player) << Output();
    // The player takes the first cell after the two live screens' (the lower left one of the screen
    // area), not the desktop's corner over the group pane, fitted to it as screen 1 is to its own cell.
    const auto first = m_desktop.GeometryOf(*WaitWindow("[No.1]"));
    const auto played = m_desktop.GeometryOf(*player);
    ASSERT_TRUE(first && played);
    // Screen 1 is its cell less the gap pixel; the lower cell is as high or one pixel higher.
    const int cellTop = first->y + first->height + 1, cellHeight = first->height + 1;
    EXPECT_EQ(played->x, first->x);
    EXPECT_EQ(played->y, cellTop);
    EXPECT_EQ(played->width, first->width);
    EXPECT_TRUE(played->height == cellHeight || played->height == cellHeight + 1) << played->height;
    EXPECT_LE(played->y + played->height, frame->y + frame->height);

    struct Screen {
        std::string title;
        int buttons, charts;
        bool live;
    };
    const Screen screens[] = {{"[No.1]", 9, 5, true}, {"[No.2]", 9, 5, true}, {"[ TSQ Player 1 ]", 8, 4, false}};
    const char* kinds[] = {"Statistics", "Profile", "Histogram", "Oscilloscope", "Time plot"};
    int opened = 0;
    for (const Screen& s : screens) {
        const auto window = WaitWindow(s.title);
        ASSERT_TRUE(window) << s.title;
        const auto place = m_desktop.GeometryOf(*window);
        ASSERT_TRUE(place);
        // Brought to the front first, as a user brings a window before going to its menus.
        m_desktop.Xdotool({"windowraise", std::to_string(*window)});
        ShowPanels(*place, s.live);
        for (int item = 0; item < 5; ++item) {
            const auto menu = OpenCaptionMenu(*place, s.charts, s.buttons);
            ASSERT_TRUE(menu) << s.title << " " << kinds[item];
            const std::vector<unsigned long> shown = Windows();
            const std::set<unsigned long> known(shown.begin(), shown.end());
            ClickAt(menu->x + 30, menu->y + 11 + item * menu->height / 5);
            // The chart window opens over its screen: it is moved aside so the next click reaches the
            // screen's caption again.
            // A chart that does not come is told with what the desktop shows then (the menu still open
            // or not, the windows and their places) and the program's last lines.
            const auto desk = [&] {
                std::ostringstream out;
                for (unsigned long w : Windows()) {
                    const Geometry g = m_desktop.GeometryOf(w).value_or(Geometry{});
                    out << "\n  \"" << m_desktop.WindowName(w) << "\" at " << g.x << "," << g.y << " " << g.width << "x"
                        << g.height;
                }
                const std::string output = Output();
                out << "\n" << output.substr(output.size() > 6000 ? output.size() - 6000 : 0);
                return out.str();
            };
            const auto chart = WaitNewWindow(known, 10s);
            ASSERT_TRUE(chart) << s.title << " " << kinds[item] << ", windows shown:" << desk();
            m_desktop.Xdotool({"windowmove", std::to_string(*chart), std::to_string(700 + opened * 8),
                               std::to_string(600 + opened * 8)});
            WaitUntil([&] { return m_desktop.GeometryOf(*chart).value_or(Geometry{}).x >= 700; }, 5s);
            ++opened;
        }
    }
    EXPECT_EQ(opened, 15);
    // The player's statistics viewer is titled with its file.
    EXPECT_EQ(Windows("Statistics - " + recording.filename().string()).size(), 1U);
    Shot("charts.png");

    const auto closed = Clock::now();
    ASSERT_TRUE(m_desktop.CloseRequest(*main));
    const bool ended = m_program.WaitExit(30s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed);
    ASSERT_TRUE(ended) << Output();
    EXPECT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
    EXPECT_LT(took.count(), 15000) << Output(); // the program's exit bound

    const std::string log = m_folder->Log();
    EXPECT_NE(log.find("##### Mirelux End! #####"), std::string::npos) << log;
    EXPECT_EQ(Output().find("did not close within"), std::string::npos) << Output();
    // The group database opens as before, with the group and both cameras.
    CDBManager db;
    CGroupManager groups(db);
    ASSERT_EQ(groups.ConnectDB(m_folder->Bin() / "groupdb.db"), 1);
    groups.InitLoadDB();
    ASSERT_EQ(groups.GetGroupCount(), 1);
    EXPECT_EQ(groups.GetGroup(0)->strName, "Desk");
    // The recording the player read is left as it was.
    EXPECT_EQ(fs::file_size(recording), std::uintmax_t(1022 + 20 * (480 + 2) * 640 * 2));
    StopCameras();
}

// The window system takes a dialog (the file dialog of the group pane) or a chart window away:
// destroyed by another client or closed from its title bar, each ends as its own close does and the
// program takes the next click; the main window destroyed with the dialog in front ends the program
// as its close button does. Its X connection killed from a dialog or a chart, the program ends without
// a crash. Either way no process is left.
TEST_F(MireluxDesktop, AWindowTakenAwayEndsAsItsCloseDoes) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(1));
    using Attack = std::function<bool(const Desktop&, unsigned long)>;
    const std::pair<const char*, Attack> attacks[] = {
        {"destroyed by another client", [](const Desktop& d, unsigned long w) { return d.DestroyWindow(w); }},
        {"closed from its title bar", [](const Desktop& d, unsigned long w) { return d.CloseRequest(w); }},
    };
    ASSERT_NO_FATAL_FAILURE(StartToScreens(false));
    const auto main = WaitWindow("Mirelux - Ver");
    ASSERT_TRUE(main) << Output();
    // A chart ended its own way is closed for its screen too: the menu offers it again next time.
    for (const auto& [how, attack] : attacks) {
        SCOPED_TRACE(how);
        const auto chart = OpenChart(m_screens.front(), how == attacks[0].first);
        ASSERT_TRUE(chart) << "the screen took no click\n" << Output();
        m_desktop.Screenshot(m_errors.Path() / "chart.png");
        ASSERT_TRUE(attack(m_desktop, *chart));
        EXPECT_TRUE(Gone(*chart));
        const auto dialog = OpenFileDialog(*main);
        ASSERT_TRUE(dialog) << "the main window took no click\n" << Output();
        m_desktop.Screenshot(m_errors.Path() / "dialog.png");
        ASSERT_TRUE(attack(m_desktop, *dialog));
        EXPECT_TRUE(Gone(*dialog));
    }
    // Every window still takes input: a dialog opens again, and the main window destroyed behind it
    // ends the program as its close button does.
    const auto dialog = OpenFileDialog(*main);
    ASSERT_TRUE(dialog) << Output();
    ASSERT_TRUE(m_desktop.DestroyWindow(*main));
    ASSERT_TRUE(m_program.WaitExit(30s)) << Output();
    EXPECT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
    EXPECT_NE(m_folder->Log().find("##### Mirelux End! #####"), std::string::npos) << m_folder->Log();
    ExpectNoReport();

    // The program's X connection killed from a chart window, then from the dialog: it ends, without a
    // crash or a hang in its end.
    for (const bool fromChart : {true, false}) {
        SCOPED_TRACE(fromChart ? "killed from a chart window" : "killed from the file dialog");
        ASSERT_NO_FATAL_FAILURE(StartToScreens(false));
        const auto frame = WaitWindow("Mirelux - Ver");
        ASSERT_TRUE(frame) << Output();
        const auto window = fromChart ? OpenChart(m_screens.front(), true) : OpenFileDialog(*frame);
        ASSERT_TRUE(window) << Output();
        ASSERT_TRUE(m_desktop.KillClient(*window));
        ASSERT_TRUE(m_program.WaitExit(30s)) << Output();
        EXPECT_LT(m_program.ExitCode().value_or(255), 128) << Output();
        ExpectNoReport();
    }
    StopCameras();
}

// A raw recording runs on screen 1 when the main window is closed by Alt+F4: the program ends with
// exit 0, and the recording is the one file in its folder (nothing starts while the program ends).
TEST_F(MireluxDesktop, QuittingDuringARawRecordingStartsNoOtherRecording) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(1));
    ASSERT_NO_FATAL_FAILURE(StartToScreens(true));

    // Output -> Recording -> Record raw frames.
    const auto output = OpenCaptionMenu(m_place, 2, 9);
    ASSERT_TRUE(output);
    const std::set<unsigned long> before = Shown();
    MoveTo(output->x + 30, output->y + output->height * 3 / 8); // the second of four items
    const auto recording = WaitNewMenu(before);
    ASSERT_TRUE(recording) << "no Recording submenu";
    MoveTo(recording->x + 30, output->y + output->height * 3 / 8); // along the item into its submenu
    ClickAt(recording->x + 30, recording->y + recording->height / 8);
    ASSERT_TRUE(WaitUntil([&] { return Output().find("RAW Record Start.") != std::string::npos; }, 20s)) << Output();
    std::this_thread::sleep_for(3s);
    Shot("recording.png");

    const auto main = WaitWindow("Mirelux - Ver");
    ASSERT_TRUE(main);
    const auto frame = m_desktop.ClientGeometryOf(*main);
    ASSERT_TRUE(frame);
    ClickAt(frame->x + 60, frame->y + frame->height / 2); // the group pane
    ASSERT_TRUE(m_desktop.CloseRequest(*main));
    ASSERT_TRUE(m_program.WaitExit(30s)) << Output();
    EXPECT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();

    std::vector<fs::path> recordings;
    for (const auto& entry : fs::recursive_directory_iterator(m_folder->Bin()))
        if (entry.path().extension() == ".tsq")
            recordings.push_back(entry.path());
    ASSERT_EQ(recordings.size(), 1U) << Output();
    // Headers and at least a second of frames at 15 frames/s.
    EXPECT_GT(fs::file_size(recordings.front()), std::uintmax_t(1022 + 15 * (480 + 2) * 640 * 2));
    const std::string out = Output();
    std::size_t starts = 0;
    for (auto at = out.find("RAW Record Start."); at != std::string::npos; at = out.find("RAW Record Start.", at + 1))
        ++starts;
    EXPECT_EQ(starts, 1U) << out;
    StopCameras();
}

// A dialog of a live screen is open, the modal ROI Properties (from a ROI's right-click menu) or the
// alarm list (from the Display menu), and the user goes on around it: clicks the main window's view
// between the screens and its group pane, maximises and restores the main window; the list, which
// leaves the rest of the program to the user, has another screen clicked and is moved down. After
// each step every screen is mapped and above the main window, no other window of the program lies
// over the view, and each screen's cell of the desktop shows its picture, not the view's background,
// wherever the dialog leaves it uncovered. Last, the group is closed from the pane with the list open
// and opened again: the pane's overlay goes and the screens come back so.
TEST_F(MireluxDesktop, ADialogOfAScreenKeepsEveryScreenInView) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(4));
    ASSERT_NO_FATAL_FAILURE(StartToScreens(true));
    const auto main = WaitWindow("Mirelux - Ver");
    ASSERT_TRUE(main);

    // A rectangle ROI on screen 1's picture: ROI -> Rectangle (the fourth of ten), then a drag.
    // Four streams on a slow build can hold the window thread past the icon's click: the panels are
    // shown again until the menu opens (a click taken late may have shown them and the next one hidden
    // them again, so a few tries).
    auto tools = OpenCaptionMenu(m_place, 3, 9);
    for (int again = 0; !tools && again < 3; ++again) {
        ShowPanels(m_place, true);
        tools = OpenCaptionMenu(m_place, 3, 9);
    }
    ASSERT_TRUE(tools);
    ClickAt(tools->x + 30, tools->y + tools->height * 7 / 20);
    ASSERT_TRUE(WaitUntil([&] { return !MenuShown(); }, 5s));
    const int roiX = m_place.x + 30, roiY = m_place.y + 60;
    MoveTo(roiX, roiY);
    m_desktop.Xdotool({"mousedown", "1"});
    for (int step = 1; step <= 8; ++step)
        MoveTo(roiX + 10 * step, roiY + 9 * step);
    m_desktop.Xdotool({"mouseup", "1"});

    const auto inside = [](const std::optional<Geometry>& g, int x, int y) {
        return g && x >= g->x && x < g->x + g->width && y >= g->y && y < g->y + g->height;
    };
    // The dialog as the desktop shows it, its frame too: the part of the desktop it covers.
    const auto cover = [&](unsigned long dialog) -> std::optional<Geometry> {
        if (dialog == 0) // none: the X tools would ask for a window to be picked
            return std::nullopt;
        auto frame = m_desktop.FrameGeometryOf(dialog);
        return frame ? frame : m_desktop.ClientGeometryOf(dialog);
    };
    // The first of the points that the dialog leaves uncovered.
    const auto uncovered = [&](unsigned long dialog, const std::vector<std::pair<int, int>>& points) {
        const auto covered = cover(dialog);
        std::optional<std::pair<int, int>> free;
        for (const auto& [x, y] : points)
            if (!free && !inside(covered, x, y))
                free = std::make_pair(x, y);
        return free;
    };
    const auto clickFree = [&](unsigned long dialog, const std::vector<std::pair<int, int>>& points) {
        const auto point = uncovered(dialog, points);
        if (point)
            ClickAt(point->first, point->second);
        return point.has_value();
    };

    // The screens' cells: the screen area (the main window's client area less the group pane at its left
    // and the status bar at its bottom, as the screens first took it) in two rows of two, 1 px apart.
    const auto first = m_desktop.ClientGeometryOf(*main);
    const auto one = m_desktop.ClientGeometryOf(m_screens[0]), four = m_desktop.ClientGeometryOf(m_screens[3]);
    ASSERT_TRUE(first && one && four);
    const int paneWidth = one->x - first->x, statusHeight = first->y + first->height - (four->y + four->height);
    ASSERT_GT(paneWidth, 100);
    ASSERT_GE(statusHeight, 0);
    const auto cells = [&] {
        std::vector<Geometry> out;
        if (const auto client = m_desktop.ClientGeometryOf(*main)) {
            const Geometry area{client->x + paneWidth, client->y, client->width - paneWidth,
                                client->height - statusHeight};
            const int w = (area.width - 1) / 2, h = (area.height - 1) / 2;
            for (int n = 0; n < 4; ++n)
                out.push_back({area.x + (n % 2) * (w + 1), area.y + (n / 2) * (h + 1), w, h});
        }
        return out;
    };
    const auto near = [](const Geometry& a, const Geometry& b) {
        return std::abs(a.x - b.x) <= 2 && std::abs(a.y - b.y) <= 2 && std::abs(a.width - b.width) <= 2 &&
               std::abs(a.height - b.height) <= 2;
    };

    // What the user would find wrong on the desktop with `dialog` open; empty when nothing is.
    const auto faults = [&](unsigned long dialog) {
        std::ostringstream out;
        for (unsigned long w : Windows())
            if (w != *main && w != dialog && std::find(m_screens.begin(), m_screens.end(), w) == m_screens.end())
                if (const auto g = m_desktop.GeometryOf(w))
                    out << " \"" << m_desktop.WindowName(w) << "\" (" << w << ") at " << g->x << "," << g->y << " "
                        << g->width << "x" << g->height << " is up;";
        const std::vector<unsigned long> stack = m_desktop.Stacking();
        const auto level = [&](unsigned long w) {
            const auto at = std::find(stack.begin(), stack.end(), w);
            return at == stack.end() ? -1 : int(at - stack.begin());
        };
        const auto covered = cover(dialog);
        const auto pixels = m_desktop.Grab();
        const std::vector<Geometry> places = cells();
        if (!pixels || places.size() != m_screens.size())
            out << " no pixels or no main window;";
        for (std::size_t n = 0; n < m_screens.size() && n < places.size(); ++n) {
            const std::string screen = " screen " + std::to_string(n + 1);
            if (!m_desktop.Viewable(m_screens[n]))
                out << screen << " is not mapped;";
            if (level(m_screens[n]) <= level(*main))
                out << screen << " lies below the main window;";
            const Geometry& cell = places[n];
            if (const auto at = m_desktop.ClientGeometryOf(m_screens[n]); !at || !near(*at, cell)) {
                out << screen << " is not in its cell at " << cell.x << "," << cell.y << " " << cell.width << "x"
                    << cell.height;
                if (at)
                    out << " but at " << at->x << "," << at->y << " " << at->width << "x" << at->height;
                if (const auto client = m_desktop.ClientGeometryOf(*main))
                    out << " (the main window's client area at " << client->x << "," << client->y << " "
                        << client->width << "x" << client->height << ")";
                out << ";";
            }
            if (!pixels)
                continue;
            // The view's background is a light grey-blue gradient; a picture (its palette, its panels)
            // is mostly darker.
            int samples = 0, background = 0;
            for (int y = std::max(cell.y, 0); y < std::min(cell.y + cell.height, pixels->height); y += 4)
                for (int x = std::max(cell.x, 0); x < std::min(cell.x + cell.width, pixels->width); x += 4) {
                    if (inside(covered, x, y))
                        continue;
                    const unsigned char* p = pixels->At(x, y);
                    const int low = std::min({p[0], p[1], p[2]}), high = std::max({p[0], p[1], p[2]});
                    ++samples;
                    background += low >= 190 && high - low <= 40;
                }
            if (samples >= 200 && background * 2 > samples)
                out << screen << " shows the view's background in " << background * 100 / samples
                    << " % of its uncovered cell;";
        }
        return out.str();
    };

    // Points of the view between the screens' cells.
    const auto viewPoints = [&] {
        std::vector<std::pair<int, int>> points;
        const std::vector<Geometry> places = cells();
        if (places.size() != 4)
            return points;
        const Geometry &left = places[0], &right = places[1], &below = places[2];
        for (int y = left.y + 40; y < below.y + below.height - 20; y += 20)
            points.emplace_back(left.x + left.width, y);
        for (int x = left.x + 20; x < right.x + right.width - 20; x += 20)
            points.emplace_back(x, left.y + left.height);
        return points;
    };
    const auto panePoints = [&] {
        std::vector<std::pair<int, int>> points;
        if (const auto frame = m_desktop.ClientGeometryOf(*main))
            for (int y = frame->y + frame->height - 60; y > frame->y + frame->height / 2; y -= 30)
                points.emplace_back(frame->x + 60, y);
        return points;
    };
    // The pictures of screens 2 to 4, below their captions.
    const auto otherScreenPoints = [&] {
        std::vector<std::pair<int, int>> points;
        for (std::size_t n = 1; n < m_screens.size(); ++n)
            if (const auto g = m_desktop.ClientGeometryOf(m_screens[n]))
                for (int y = g->y + g->height - 40; y > g->y + 60; y -= 40)
                    points.emplace_back(g->x + g->width / 2, y);
        return points;
    };
    // The main window maximised or restored by the button in its title bar (the second from the right,
    // left of the close button), unless the dialog lies over it.
    const auto toggleMaximised = [&](unsigned long dialog) {
        const auto frame = m_desktop.FrameGeometryOf(*main);
        const auto client = m_desktop.ClientGeometryOf(*main);
        if (!frame || !client || !clickFree(dialog, {{client->x + client->width - 27, (frame->y + client->y) / 2}}))
            return false;
        return WaitUntil(
            [&] {
                const auto now = m_desktop.ClientGeometryOf(*main);
                return now && (now->width != client->width || now->height != client->height);
            },
            10s);
    };

    // The dialog moved down to the desktop's bottom edge.
    const auto moveDown = [&](unsigned long dialog) {
        const auto g = cover(dialog);
        const auto area = m_desktop.WorkArea();
        if (!g || !area)
            return false;
        const int y = area->y + area->height - g->height - 10;
        m_desktop.Xdotool({"windowmove", std::to_string(dialog), std::to_string(g->x), std::to_string(y)});
        return WaitUntil([&] { return cover(dialog).value_or(Geometry{}).y != g->y; }, 5s);
    };

    struct Step {
        const char* what;
        std::function<bool(unsigned long)> act;
        bool modelessOnly;
    };
    const Step steps[] = {
        {"opened", [](unsigned long) { return true; }, false},
        {"the view clicked", [&](unsigned long dialog) { return clickFree(dialog, viewPoints()); }, false},
        {"the group pane clicked", [&](unsigned long dialog) { return clickFree(dialog, panePoints()); }, false},
        {"another screen clicked", [&](unsigned long dialog) { return clickFree(dialog, otherScreenPoints()); }, true},
        {"moved down", moveDown, true},
        {"the main window maximised", toggleMaximised, false},
        {"the main window restored", toggleMaximised, false},
    };

    struct Dialog {
        const char* what;
        std::function<std::optional<unsigned long>()> open;
        bool modal;
    };
    const Dialog dialogs[] = {
        {"ROI Properties",
         [&]() -> std::optional<unsigned long> {
             // Over the ROI, then its menu: Properties, the third of six.
             MoveTo(roiX + 38, roiY + 34);
             MoveTo(roiX + 40, roiY + 36);
             m_desktop.Xdotool({"click", "3"});
             const auto menu = WaitMenu();
             if (!menu)
                 return std::nullopt;
             return NewWindowAfter([&] { ClickAt(menu->x + 30, menu->y + menu->height * 5 / 12); });
         },
         true},
        {"Alarm list", [&] { return AlarmList(); }, false},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.what);
        m_place = m_desktop.GeometryOf(m_screens.front()).value_or(m_place);
        const auto dialog = d.open();
        ASSERT_TRUE(dialog) << Output();
        for (const Step& step : steps) {
            if (step.modelessOnly && d.modal)
                continue;
            SCOPED_TRACE(step.what);
            ASSERT_TRUE(step.act(*dialog));
            std::string wrong;
            EXPECT_TRUE(WaitUntil([&] { return (wrong = faults(*dialog)).empty(); }, 10s)) << wrong;
            std::string name = std::string(d.what) + "_" + step.what;
            std::replace(name.begin(), name.end(), ' ', '_');
            if (std::getenv("QV_SHOT_DIR") || HasFailure())
                Shot(name + ".png");
            EXPECT_TRUE(m_desktop.Viewable(*dialog)) << "the dialog went";
        }
        ASSERT_TRUE(m_desktop.CloseRequest(*dialog));
        EXPECT_TRUE(Gone(*dialog));
    }

    // The group closed from the pane with the list open, then opened again: the overlay the pane puts
    // over the view meanwhile goes, and every screen of the group comes back in its cell with its picture.
    SCOPED_TRACE("the group closed and opened again");
    // The list opened again from screen 1's caption menu, where the screen is now: a restored main
    // window need not come back to the place it left, and the screens follow it (a click at the old
    // place found no caption button, rarely, on a loaded machine).
    m_place = m_desktop.GeometryOf(m_screens.front()).value_or(m_place);
    const auto list = AlarmList();
    if (!list)
        Shot("alarm_list_not_opened_again.png");
    ASSERT_TRUE(list) << "the alarm list did not open again\n" << Output();
    ASSERT_TRUE(moveDown(*list)) << "the alarm list did not move down\n" << Output();
    const auto groupRow = [&] {
        const auto client = m_desktop.ClientGeometryOf(*main);
        ASSERT_TRUE(client);
        // The group's row, the pane list's first (the pointer brought there anew each time: a move to
        // where it already is would wait for a motion that never comes).
        MoveTo(client->x + 40, client->y + 87);
        MoveTo(client->x + 50, client->y + 87);
        m_desktop.Xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    };
    const std::set<unsigned long> before = Shown();
    ASSERT_NO_FATAL_FAILURE(groupRow());
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (unsigned long w : Windows())
                if (!before.contains(w))
                    return true;
            return false;
        },
        10s))
        << "no question to close the group";
    m_desktop.Xdotool({"key", "alt+y"}); // Yes
    // Closed once the overlay over the view has gone too: the main window alone is left.
    EXPECT_TRUE(WaitUntil([&] { return Windows() == std::vector<unsigned long>{*main}; }, 30s));
    EXPECT_TRUE(Gone(*list));
    ASSERT_NO_FATAL_FAILURE(groupRow());
    for (std::size_t n = 0; n < m_screens.size(); ++n) {
        const auto screen = WaitWindow("[No." + std::to_string(n + 1) + "]");
        ASSERT_TRUE(screen) << Output();
        m_screens[n] = *screen;
    }
    std::string wrong;
    EXPECT_TRUE(WaitUntil([&] { return (wrong = faults(0)).empty(); }, 30s)) << wrong;
    Shot("group_opened_again.png");
    m_program.Stop(30s);
    EXPECT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
    ExpectNoReport();
    StopCameras();
}

// The small desktop a laptop user has.
// A screen's alarm list with a player opened while the list is up: the list is above every screen
// once the user works in it (a click in its right-hand panel), and again after the player and the
// other screen were clicked and the list was clicked anew; no screen lies over the list then.
TEST_F(MireluxDesktop, TheAlarmListComesAboveAPlayerOpenedAfterIt) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(2));
    const fs::path recording = m_folder->Home() / "Record 20261225 101500000.tsq";
    qvtest::TsqContent content;
    content.frames = 10;
    ASSERT_TRUE(qvtest::WriteTsq(recording, content));
    ASSERT_NO_FATAL_FAILURE(StartToScreens(true));
    const auto main = WaitWindow("Mirelux - Ver");
    ASSERT_TRUE(main);
    const auto list = AlarmList();
    ASSERT_TRUE(list) << Output();
    // Moved down off the group pane's open button, where the player will come.
    const auto opened = m_desktop.FrameGeometryOf(*list);
    const auto work = m_desktop.WorkArea();
    ASSERT_TRUE(opened && work);
    const int low = work->y + work->height - opened->height - 10;
    m_desktop.Xdotool({"windowmove", std::to_string(*list), std::to_string(opened->x), std::to_string(low)});
    ASSERT_TRUE(WaitUntil([&] { return m_desktop.FrameGeometryOf(*list).value_or(Geometry{}).y != opened->y; }, 5s));
    ASSERT_TRUE(OpenFileDialog(*main));
    m_desktop.Xdotool({"type", "--delay", "5", recording.string()});
    m_desktop.Xdotool({"key", "Return"});
    const auto player = WaitWindow("[ TSQ Player 1 ]");
    ASSERT_TRUE(player) << Output();
    std::vector<unsigned long> screens = m_screens;
    screens.push_back(*player);
    // The list over the player's lower part, the upper part of its picture left to click.
    const auto played = m_desktop.ClientGeometryOf(*player);
    const auto before = m_desktop.FrameGeometryOf(*list);
    ASSERT_TRUE(played && before);
    m_desktop.Xdotool(
        {"windowmove", std::to_string(*list), std::to_string(before->x), std::to_string(played->y + 110)});
    ASSERT_TRUE(WaitUntil([&] { return m_desktop.FrameGeometryOf(*list).value_or(Geometry{}).y != before->y; }, 5s));

    const auto inside = [](const std::optional<Geometry>& g, int x, int y) {
        return g && x >= g->x && x < g->x + g->width && y >= g->y && y < g->y + g->height;
    };
    // What lies over the list: the screens above it in the stacking, as names bottom to top.
    const auto over = [&] {
        const std::vector<unsigned long> stack = m_desktop.Stacking();
        const auto level = [&](unsigned long w) { return std::find(stack.begin(), stack.end(), w) - stack.begin(); };
        std::ostringstream out;
        bool covered = false;
        for (unsigned long w : screens)
            covered = covered || level(w) > level(*list);
        if (covered)
            for (unsigned long w : stack)
                out << " \"" << m_desktop.WindowName(w) << "\"";
        return out.str();
    };
    const auto listArea = [&] { return m_desktop.ClientGeometryOf(*list); };
    // A point of the window's picture that the list leaves free.
    const auto clickFree = [&](unsigned long window) {
        const auto g = m_desktop.ClientGeometryOf(window);
        const auto covered = m_desktop.FrameGeometryOf(*list);
        if (!g)
            return false;
        for (int y = g->y + g->height - 30; y > g->y + 50; y -= 20)
            for (int x = g->x + 20; x < g->x + g->width - 20; x += 40)
                if (!inside(covered, x, y)) {
                    ClickAt(x, y);
                    return true;
                }
        return false;
    };
    const auto clickPanel = [&] {
        const auto area = listArea();
        if (area)
            ClickAt(area->x + area->width * 4 / 5, area->y + area->height / 2);
        return area.has_value();
    };
    const struct {
        const char* what;
        std::function<bool()> act;
    } steps[] = {
        {"its right-hand panel clicked", clickPanel},
        {"the player clicked, then the panel", [&] { return clickFree(*player) && clickPanel(); }},
        {"screen 2 clicked, then the panel", [&] { return clickFree(m_screens[1]) && clickPanel(); }},
        {"the group pane clicked",
         [&] {
             const auto client = m_desktop.ClientGeometryOf(*main);
             if (client)
                 ClickAt(client->x + 60, client->y + 200);
             return client.has_value();
         }},
        {"the player clicked", [&] { return clickFree(*player); }},
        {"screen 2 clicked", [&] { return clickFree(m_screens[1]); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.act());
        std::string wrong;
        EXPECT_TRUE(WaitUntil([&] { return (wrong = over()).empty(); }, 10s))
            << "a screen lies over the list; stacking, bottom to top:" << wrong;
        std::string name = std::string("alarm_list_player_") + step.what + ".png";
        std::replace(name.begin(), name.end(), ' ', '_');
        if (std::getenv("QV_SHOT_DIR") || HasFailure())
            Shot(name);
    }
    ASSERT_TRUE(m_desktop.CloseRequest(*list));
    EXPECT_TRUE(Gone(*list));
    ASSERT_TRUE(m_desktop.CloseRequest(*main));
    EXPECT_TRUE(m_program.WaitExit(30s)) << Output();
    EXPECT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
    StopCameras();
}

class MireluxSmallDesktop : public MireluxDesktop {
protected:
    MireluxSmallDesktop() : MireluxDesktop(1024, 768) {}
};

// At 1024x768 the focus and zoom dialog (Display -> Focus and zoom, on a camera with both motors) comes
// framed whole on the desktop, with room in its title bar for its whole caption (the screenshot).
TEST_F(MireluxSmallDesktop, TheFocusAndZoomDialogShowsItsWholeTitle) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(1, {"--focus-motor", "--zoom-motor"}));
    ASSERT_NO_FATAL_FAILURE(StartToScreens(true));
    const auto dialog = FromCaptionMenu(4, 10, 12);
    ASSERT_TRUE(dialog) << Output();
    std::this_thread::sleep_for(700ms);
    Shot("focus_zoom_1024x768.png");
    // Framed whole on the desktop, its title bar included.
    const auto frame = m_desktop.GeometryOf(*dialog);
    ASSERT_TRUE(frame);
    EXPECT_GE(frame->x, 0);
    EXPECT_GE(frame->y, 0);
    EXPECT_LE(frame->x + frame->width, 1024);
    EXPECT_LE(frame->y + frame->height, 768);
    m_desktop.Xdotool({"key", "Escape"});
    StopCameras();
}

// At 1024x768 the windows a user opens come with their whole frame on the desktop, title bar too, so
// each can be dragged: the Save ROI dialog (centred over a screen at the desktop's top) the first time
// and the next, the group pane's open dialog and a chart window (which draws its own title row). The
// window manager frames a window at its own pace, after the window has placed itself: the program is
// started a few times.
TEST_F(MireluxSmallDesktop, WindowsComeWithTheirWholeFrameOnTheDesktop) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(1));
    const auto area = m_desktop.WorkArea();
    ASSERT_TRUE(area);
    const auto fromCaptionMenu = [&](int button, int row, int rows) { return FromCaptionMenu(button, row, rows); };
    struct Opening {
        const char* what;
        std::function<std::optional<unsigned long>()> open;
        bool dialog; // framed by the window manager, closed by Escape
    };
    const Opening openings[] = {
        {"ROI -> Save ROI", [&] { return fromCaptionMenu(3, 9, 10); }, true},
        {"the pane's open button", [&] { return OpenFileDialog(WaitWindow("Mirelux - Ver").value_or(0)); }, true},
        {"ROI -> Save ROI again", [&] { return fromCaptionMenu(3, 9, 10); }, true},
        {"Chart -> Statistics", [&] { return fromCaptionMenu(5, 0, 5); }, false},
    };
    for (int start = 0; start < 4; ++start) {
        ASSERT_NO_FATAL_FAILURE(StartToScreens(true));
        for (const Opening& opening : openings) {
            SCOPED_TRACE("start " + std::to_string(start) + ", " + opening.what);
            const auto window = opening.open();
            ASSERT_TRUE(window) << Output();
            // Read once the window manager has framed it and nothing moves it any more.
            std::optional<Geometry> frame;
            ASSERT_TRUE(WaitUntil(
                [&] {
                    const auto was = frame;
                    std::this_thread::sleep_for(300ms);
                    frame = m_desktop.FrameGeometryOf(*window);
                    return frame && was && frame->x == was->x && frame->y == was->y && frame->width == was->width &&
                           frame->height == was->height;
                },
                10s));
            const auto client = m_desktop.ClientGeometryOf(*window);
            ASSERT_TRUE(client);
            if (opening.dialog) {
                EXPECT_GT(client->y, frame->y) << "no title bar";
            }
            EXPECT_GE(frame->x, area->x);
            EXPECT_GE(frame->y, area->y) << "title bar above the desktop";
            EXPECT_LE(frame->x + frame->width, area->x + area->width);
            EXPECT_LE(frame->y + frame->height, area->y + area->height);
            if (start == 0)
                Shot(std::string("whole_frame_") + std::to_string(&opening - openings) + ".png");
            if (opening.dialog) {
                m_desktop.Xdotool({"key", "Escape"});
                EXPECT_TRUE(Gone(*window));
            }
        }
        m_program.Stop(30s);
        ASSERT_EQ(m_program.ExitCode().value_or(-1), 0) << Output();
    }
    StopCameras();
}

// The top-right screen's Output -> Recording opens its sub-menu to the left: the pointer goes
// straight left from Recording onto "Record raw frames" and clicks, or presses Return there, and the
// recording starts, as on a sub-menu that opens to the right.
TEST_F(MireluxSmallDesktop, AnItemOfASubMenuThatOpensToTheLeftRuns) {
    ASSERT_NO_FATAL_FAILURE(PrepareCameras(2));
    ASSERT_NO_FATAL_FAILURE(StartToScreens(false));
    const auto place = m_desktop.GeometryOf(m_screens[1]);
    ASSERT_TRUE(place);
    ShowPanels(*place, true);
    std::size_t starts = 0;
    for (const bool byReturn : {false, true}) {
        SCOPED_TRACE(byReturn ? "Return" : "click");
        const auto output = OpenCaptionMenu(*place, 2, 9);
        ASSERT_TRUE(output);
        const std::set<unsigned long> before = Shown();
        const int rowY = output->y + output->height * 3 / 8; // the second of four items
        MoveTo(output->x + output->width / 2, rowY);
        const auto recording = WaitNewMenu(before);
        ASSERT_TRUE(recording) << "no Recording submenu";
        ASSERT_LT(recording->x, output->x) << "the sub-menu opens to the right";
        // Straight left along the row, a few pixels a step, onto the sub-menu's first item.
        const int toX = recording->x + recording->width / 2, toY = recording->y + recording->height / 8;
        for (int x = output->x + output->width / 2; x > toX; x -= 12)
            m_desktop.Xdotool({"mousemove", std::to_string(x),
                               std::to_string(rowY + (toY - rowY) * (output->x + output->width / 2 - x) /
                                                         (output->x + output->width / 2 - toX))});
        // The hand clicks on arriving, as it does when it aims straight.
        m_desktop.Xdotool({"mousemove", "--sync", std::to_string(toX), std::to_string(toY)});
        m_desktop.Xdotool(byReturn ? std::vector<std::string>{"key", "Return"}
                                   : std::vector<std::string>{"click", "1"});
        const auto started = [&] {
            std::size_t n = 0;
            const std::string out = Output();
            for (auto at = out.find("RAW Record Start."); at != std::string::npos;
                 at = out.find("RAW Record Start.", at + 1))
                ++n;
            return n;
        };
        EXPECT_TRUE(WaitUntil([&] { return started() == starts + 1; }, 10s)) << "nothing recorded";
        starts = started();
        EXPECT_TRUE(WaitUntil([&] { return !MenuShown(); }, 5s));
        Shot(byReturn ? "submenu_left_return.png" : "submenu_left_click.png");
        // Output -> Stop recording -> Stop raw recording, by keys.
        ASSERT_TRUE(OpenCaptionMenu(*place, 2, 9));
        for (const char* key : {"Down", "Down", "Down", "Right", "Return"})
            m_desktop.Xdotool({"key", key});
        ASSERT_TRUE(WaitUntil([&] { return !MenuShown(); }, 5s));
        std::this_thread::sleep_for(500ms);
    }
    m_program.Stop(30s);
    StopCameras();
}

} // namespace
