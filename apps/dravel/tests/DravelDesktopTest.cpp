// Dravel on a desktop of its own: what the window system does to its main window, and to a box in
// front of it, while it holds a camera. Dravel runs as a child process, connected to a simulated camera in the test process.
#include "camsim/CamSim.h"
#include "testkit/CameraData.h"
#include "testkit/ExeDir.h"
#include "testkit/TempDir.h"
#include "testkit/WaitFor.h"
#include "xvfbkit/XvfbDesktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvtest::xvfb::Child;
using qvtest::xvfb::Desktop;

// Dravel copied into a folder of its own (its data files and company.txt beside it, its profile
// pointing at the camera), so nothing of the build's folder is changed.
class DravelOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = Desktop::MissingTools(); !missing.empty())
            GTEST_SKIP() << "missing on this machine: " << missing;
        ASSERT_TRUE(qvtest::EnsureCameraData());
        for (const char* name : {"dravel", "colormap.bin", "TempMapTable_L.bin"})
            std::filesystem::copy_file(qvtest::ExeDir() / name, m_dir / name);
        qvtest::TempDir::Write(m_dir / "company.txt", "0 Company www.example.com\n");
        // The program's camera port is fixed: an address of the loopback network few others use.
        camsim::Options o;
        o.model = 0x11;
        o.fps = 10;
        o.port = 15001;
        for (int attempt = 0; attempt < 20 && !m_sim; ++attempt) {
            o.address = "127.73." + std::to_string(::getpid() % 250 + 1) + "." + std::to_string(attempt + 10);
            auto sim = std::make_unique<camsim::Simulator>(o);
            std::string error;
            if (sim->Start(error))
                m_sim = std::move(sim);
        }
        ASSERT_TRUE(m_sim) << "no loopback address to listen on";
        std::filesystem::create_directories(m_dir / "config" / "dravel");
        qvtest::TempDir::Write(m_dir / "config" / "dravel" / "Dravel.ini", "[VQV SDK]\nCAM IP=" + o.address + "\n");
        ASSERT_TRUE(m_desktop.Ready()) << m_desktop.ServerLog();
    }
    void TearDown() override {
        m_dravel.Kill();
        if (m_sim)
            m_sim->Stop();
    }

    // Starts Dravel connecting at once; its main window once the camera streams to it. A connection
    // the program gave up on (its 2.5 s wait for the camera's block, missed on a loaded machine)
    // leaves a box no one answers: Dravel is started again then.
    unsigned long StartConnected() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int acks = m_sim->State().streamAcks;
            const int connections = m_sim->Connections();
            EXPECT_TRUE(m_desktop.Launch(m_dravel, {(m_dir / "dravel").string(), "--qv-connect"}, m_dir / "dravel.log",
                                         {{"XDG_CONFIG_HOME", (m_dir / "config").string()}}));
            const auto windows = m_desktop.WindowsOf(m_dravel.Pid(), 60s, "^Dravel \\(Version");
            if (windows.size() == 1 &&
                qvtest::WaitFor([&] { return m_sim->Connections() > connections && m_sim->State().streamAcks > acks; },
                                20s))
                return windows.front();
            m_dravel.Kill();
            qvtest::WaitFor([&] { return m_sim->ConnectionsEnded() == m_sim->Connections(); }, 20s);
        }
        ADD_FAILURE() << "Dravel never took the stream\n" << m_dravel.Output();
        return 0;
    }

    // Opens About Dravel from the right-click menu of the dialog's margin (its About item by its key);
    // the box's windows once it is shown, with a screenshot of the desktop.
    std::vector<unsigned long> OpenAboutBox(unsigned long window) {
        const auto client = m_desktop.ClientGeometryOf(window);
        if (!client)
            return {};
        m_desktop.Xdotool({"mousemove", "--sync", "1", "1"});
        m_desktop.Xdotool({"mousemove", "--sync", std::to_string(client->x + client->width - 4),
                           std::to_string(client->y + client->height - 4)});
        m_desktop.Xdotool({"click", "3"});
        std::this_thread::sleep_for(500ms);
        m_desktop.Xdotool({"key", "a"});
        // The box is shown once its window is made anew for its caption's room: the one left.
        std::vector<unsigned long> boxes;
        qvtest::WaitFor(
            [&] {
                std::this_thread::sleep_for(200ms);
                boxes = m_desktop.WindowsOf(m_dravel.Pid(), 0ms, "^About Dravel$");
                return boxes.size() == 1;
            },
            20s);
        std::filesystem::create_directories(qvtest::ExeDir().parent_path() / "screenshots");
        m_desktop.Screenshot(qvtest::ExeDir().parent_path() / "screenshots" / "dravel_desktop_about_box.png");
        return boxes;
    }

    qvtest::TempDir m_dir{"dravel_desktop_"};
    Desktop m_desktop{1024, 768};
    std::unique_ptr<camsim::Simulator> m_sim;
    Child m_dravel;
};

// However the window goes (destroyed or its connection killed by another client, or closed from its
// title bar), Dravel ends and lets go of the camera: nothing runs on unseen holding it.
TEST_F(DravelOnDesktop, EndsAndFreesTheCameraWhenItsWindowIsTakenAway) {
    struct Case {
        const char* how;
        std::function<bool(const Desktop&, unsigned long)> act;
        bool cleanExit;
    };
    const Case cases[] = {
        {"destroyed by another client", [](const Desktop& d, unsigned long w) { return d.DestroyWindow(w); }, true},
        {"closed from its title bar", [](const Desktop& d, unsigned long w) { return d.CloseRequest(w); }, true},
        {"its X connection killed", [](const Desktop& d, unsigned long w) { return d.KillClient(w); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const unsigned long window = StartConnected();
        ASSERT_NE(0u, window);
        const int connections = m_sim->Connections();
        ASSERT_EQ(connections - 1, m_sim->ConnectionsEnded());
        ASSERT_TRUE(c.act(m_desktop, window));
        ASSERT_TRUE(m_dravel.WaitExit(20s)) << "Dravel still runs without its window\n" << m_dravel.Output();
        if (c.cleanExit) {
            EXPECT_EQ(0, m_dravel.ExitCode().value_or(-1)) << m_dravel.Output();
        }
        // Whatever ended it, it ended without a crash: no signal, nothing the sanitizers report.
        EXPECT_LT(m_dravel.ExitCode().value_or(255), 128) << m_dravel.Output();
        EXPECT_EQ(std::string::npos, m_dravel.Output().find("ERROR: AddressSanitizer")) << m_dravel.Output();
        // The camera saw its connection end: another program may take it now.
        EXPECT_TRUE(qvtest::WaitFor([&] { return m_sim->ConnectionsEnded() == connections; }, 20s));
    }
}

// A box in front of the connected main window (About Dravel, from the right-click menu) is taken
// away: destroyed or closed from its title bar, it ends as its OK does and the main window takes the
// next input (its own close ends the program and frees the camera); its X connection killed, the
// program ends and frees the camera. The main window destroyed behind the box ends the program too.
TEST_F(DravelOnDesktop, ABoxTakenAwayEndsAsItsCloseDoesAndTheCameraIsFreed) {
    enum class Attack { Destroy, Kill, CloseButton, DestroyMain };
    struct Case {
        const char* how;
        Attack attack;
        bool answersAfter; // the main window is still there and takes its close
        bool cleanExit;
    };
    const Case cases[] = {
        {"box destroyed by another client", Attack::Destroy, true, true},
        {"box closed from its title bar", Attack::CloseButton, true, true},
        {"box's X connection killed", Attack::Kill, false, false},
        {"main window destroyed behind the box", Attack::DestroyMain, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const unsigned long window = StartConnected();
        ASSERT_NE(0u, window);
        const int connections = m_sim->Connections();
        const std::vector<unsigned long> boxes = OpenAboutBox(window);
        ASSERT_EQ(1u, boxes.size()) << "no About box\n" << m_dravel.Output();
        switch (c.attack) {
        case Attack::Destroy: ASSERT_TRUE(m_desktop.DestroyWindow(boxes.front())); break;
        case Attack::Kill: ASSERT_TRUE(m_desktop.KillClient(boxes.front())); break;
        case Attack::CloseButton: ASSERT_TRUE(m_desktop.CloseRequest(boxes.front())); break;
        case Attack::DestroyMain: ASSERT_TRUE(m_desktop.DestroyWindow(window)); break;
        }
        if (c.answersAfter) {
            EXPECT_TRUE(qvtest::WaitFor([&] { return m_desktop.WindowsOf(m_dravel.Pid(), 0ms).size() == 1; }, 20s))
                << m_dravel.Output();
            // Still connected: the box's end is not the connection's.
            EXPECT_EQ(connections - 1, m_sim->ConnectionsEnded());
            ASSERT_TRUE(m_desktop.CloseRequest(window));
        }
        ASSERT_TRUE(m_dravel.WaitExit(20s)) << "Dravel still runs\n" << m_dravel.Output();
        if (c.cleanExit) {
            EXPECT_EQ(0, m_dravel.ExitCode().value_or(-1)) << m_dravel.Output();
        }
        EXPECT_LT(m_dravel.ExitCode().value_or(255), 128) << m_dravel.Output();
        for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
            EXPECT_EQ(std::string::npos, m_dravel.Output().find(report)) << m_dravel.Output();
        EXPECT_TRUE(qvtest::WaitFor([&] { return m_sim->ConnectionsEnded() == connections; }, 20s));
    }
}

// Told to end (SIGTERM from a logout, SIGINT from Ctrl+C, SIGHUP from its terminal closing) with a box
// open in front of the connected window, Dravel ends as its close button does: the box as its OK, the
// connection ended by the program (exit 0, not ended by the signal), and the camera is free again.
TEST_F(DravelOnDesktop, AnEndSignalWithABoxOpenEndsItAsItsCloseDoes) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        const unsigned long window = StartConnected();
        ASSERT_NE(0u, window);
        const int connections = m_sim->Connections();
        ASSERT_EQ(1u, OpenAboutBox(window).size()) << "no About box\n" << m_dravel.Output();
        ASSERT_EQ(0, ::kill(m_dravel.Pid(), signal));
        ASSERT_TRUE(m_dravel.WaitExit(20s)) << "Dravel still runs\n" << m_dravel.Output();
        EXPECT_EQ(0, m_dravel.ExitCode().value_or(-1)) << m_dravel.Output();
        for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
            EXPECT_EQ(std::string::npos, m_dravel.Output().find(report)) << m_dravel.Output();
        EXPECT_TRUE(qvtest::WaitFor([&] { return m_sim->ConnectionsEnded() == connections; }, 20s));
    }
}

// Without company.txt beside it Dravel shows its box at start. Told to end while that box is open (each
// of the three signals in turn), it ends within a bound with the exit status of its close, and its start
// goes no further: the main window is never shown and the camera is not connected.
TEST_F(DravelOnDesktop, AnEndSignalWithTheStartBoxOpenEndsIt) {
    std::filesystem::remove(m_dir / "company.txt");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        const int connections = m_sim->Connections();
        ASSERT_TRUE(m_desktop.Launch(m_dravel, {(m_dir / "dravel").string(), "--qv-connect"}, m_dir / "dravel.log",
                                     {{"XDG_CONFIG_HOME", (m_dir / "config").string()}}));
        ASSERT_EQ(1u, m_desktop.WindowsOf(m_dravel.Pid(), 60s, "^Dravel$").size()) << "no box at start\n"
                                                                                   << m_dravel.Output();
        if (signal == SIGTERM) {
            std::filesystem::create_directories(qvtest::ExeDir().parent_path() / "screenshots");
            m_desktop.Screenshot(qvtest::ExeDir().parent_path() / "screenshots" / "dravel_desktop_start_box.png");
        }
        ASSERT_EQ(0, ::kill(m_dravel.Pid(), signal));
        ASSERT_TRUE(m_dravel.WaitExit(20s)) << "Dravel still runs\n" << m_dravel.Output();
        EXPECT_EQ(0, m_dravel.ExitCode().value_or(-1)) << m_dravel.Output();
        for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
            EXPECT_EQ(std::string::npos, m_dravel.Output().find(report)) << m_dravel.Output();
        EXPECT_EQ(m_sim->Connections(), connections) << "the start went on to connect\n" << m_dravel.Output();
    }
}

} // namespace
