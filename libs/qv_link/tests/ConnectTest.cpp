// Opening and closing connections against the simulator, with the network log.
#include "linkkit/LinkTestSupport.h"

#include "CamDataRegistry.h"
#include "CameraConnection.h"
#include "LinkSteps.h"
#include "Packets.h"

#include "platform/sys/ExeDir.h"
#include "platform/sys/PeriodicTimer.h"
#include "testkit/ClosedPort.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sstream>
#include <thread>

namespace {

namespace wire = qvlink::wire;

using Clock = std::chrono::steady_clock;
using qvtest::Connection;

using qvtest::ClosedPort;

class ConnectTest : public qvtest::SimulatorTest {
protected:
    void SetUp() override {
        platform::SetExecutableDirForTesting(m_dir.Path());
        std::filesystem::create_directories(m_dir.Path() / "Log");
    }
    void TearDown() override {
        qvtest::SimulatorTest::TearDown();
        platform::SetExecutableDirForTesting({});
    }
    // The log's lines without their time stamps.
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path() / "Log")) {
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                const auto end = line.find(']');
                lines.push_back(end == std::string::npos ? line : line.substr(end + 1));
            }
        }
        return lines;
    }
    qvtest::TempDir m_dir;
};

TEST_F(ConnectTest, GoodConnectLogsEveryStepInOrder) {
    StartSim();
    Connection c;
    ASSERT_EQ(IRF_OK, c.Open(port()));
    EXPECT_EQ(IRF_KIND_CAMERA_INFO, c.camera.rec.packetKind);
    EXPECT_EQ(0x21, c.camera.rec.cameraInfo.modelCode);
    EXPECT_EQ(0, std::memcmp(&c.camera.rec.cameraInfo, sim().InfoBlock().data(), 512));
    EXPECT_GE(c.camera.rec.slotIndex, 0);
    EXPECT_EQ(camsim::kRangeMask, c.camera.rec.rangeMask);
    EXPECT_NE(nullptr, c.camera.rec.pSlot);

    const std::string p = std::to_string(port());
    const std::vector<std::string> expected = {
        " ===== [ QVSDK_Connect2 ] Start. =====",
        " 01. [ OpenConnect ] Start - pHandle[-1], pTimerID[-1], Dest[127.0.0.1], Port[" + p +
            "], Protocol[2], Type[1]",
        " 02. [ CSocketComm::ConnectTo ] Start.",
        " 03. [ CSocketComm::ConnectTo ] socket() is OK.",
        " 04. [ CSocketComm::ConnectTo ] Create Socket success.",
        " 05. [ OpenConnect ] End - ConnectTo OK. Start Alive Packet.",
        " 06. [ QVSDK_Connect2 ] OpenConnect OK",
        " 07. [ QVSDK_Connect2 ] _IRF_REQ_CAM_DATA -> SendCameraMessage OK",
        " 08. [ QVSDK_Connect2 ] GetIRImages2() OK",
        " 09. [ QVSDK_Connect2 ] IsSupportModel OK",
        " 10. [ QVSDK_Connect2 ] Connect success. -> Finish.",
        " ===== [ QVSDK_Connect2 ] End. =====",
    };
    EXPECT_EQ(expected, LogLines());
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path() / "Log")) {
        const std::string file = entry.path().filename().string();
        EXPECT_EQ(0u, file.rfind("net_", 0));
        EXPECT_EQ(16u, file.size()) << file; // net_YYYYMMDD.log
    }
    // The request for camera data goes out, followed at once by a keep-alive.
    ASSERT_TRUE(WaitForId(wire::packet::kReqCamData));
    std::size_t at = 0;
    auto r = sim().Received();
    while (r[at].id != 36)
        ++at;
    EXPECT_TRUE(WaitForId(wire::packet::kAlive, at + 1, 5000));
}

TEST_F(ConnectTest, ClosedPortFailsFastAndLogsTheFailure) {
    const std::uint16_t closed = ClosedPort();
    Connection c;
    const auto start = Clock::now();
    EXPECT_EQ(IRF_HANDLE_ERROR, c.Open(closed));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(reinterpret_cast<void*>(-1), c.sock);
    EXPECT_EQ(reinterpret_cast<void*>(-1), c.timer);

    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(" ===== [ QVSDK_Connect2 ] Start. =====", lines[0]);
    EXPECT_EQ(0u, lines[1].find(" 01. [ OpenConnect ] Start - "));
    EXPECT_EQ(" 02. [ CSocketComm::ConnectTo ] Start.", lines[2]);
    EXPECT_EQ(" 03. [ CSocketComm::ConnectTo ] socket() is OK.", lines[3]);
    EXPECT_TRUE(lines[4] == " >>> [E] [ CSocketComm::ConnectTo ] FD_ISSET is fail" ||
                lines[4] == " >>> [E] [ CSocketComm::ConnectTo ] connect() is Error")
        << lines[4];
    EXPECT_EQ(" >>> [E] [ OpenConnect ] [ QVDLL ] - nType[1], ConnectTo() Fail.  ==> IRF_HANDLE_ERROR",
              lines[lines.size() - 2]);
    EXPECT_EQ(" >>> [E] [ QVSDK_Connect2 ] Fail.", lines.back());
    // The refusal has its own words, not only the handle error the caller gets.
    EXPECT_EQ(" >>> [E] [ OpenConnect ] Connection refused by 127.0.0.1 port " + std::to_string(closed) + ".",
              lines[lines.size() - 3]);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\tconnect\tConnection refused"), lines.end());
}

// A send that fails on the socket is logged with the socket's own error, once, not as a timeout.
TEST_F(ConnectTest, ASendThatFailsLogsItsOwnErrorNotATimeout) {
    StartSim();
    Connection c;
    ASSERT_EQ(IRF_OK, c.Open(port()));
    const auto connection = qvlink::CameraConnection::Named(c.timer);
    ASSERT_NE(nullptr, connection);
    ASSERT_EQ(0, ::shutdown(static_cast<int>(c.Socket()), SHUT_WR));
    const std::vector<std::uint8_t> packet(32, 0);
    EXPECT_EQ(IRF_SOCKET_RECV_ERROR, connection->Send(packet));
    const auto lines = LogLines();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "\tsend\t" + std::string(std::strerror(EPIPE))));
    for (const auto& line : lines)
        EXPECT_EQ(std::string::npos, line.find(std::strerror(ETIMEDOUT))) << line;
}

TEST_F(ConnectTest, SilentCameraFailsWithinTheBound) {
    camsim::Options o;
    o.silent = true;
    StartSim(o);
    Connection c;
    const auto start = Clock::now();
    EXPECT_EQ(IRF_HANDLE_ERROR, c.Open(port()));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(reinterpret_cast<void*>(-1), c.sock);
    EXPECT_EQ(reinterpret_cast<void*>(-1), c.timer);
    EXPECT_TRUE(WaitForId(wire::packet::kReqCamData, 0, 1000));
    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(" >>> [E] [ QVSDK_Connect2 ] GetIRImages2() Fail.", lines[lines.size() - 3]);
    EXPECT_EQ(" >>> [E] [ QVSDK_Connect2 ] Connect Fail...", lines[lines.size() - 2]);
    EXPECT_EQ(" ===== [ QVSDK_Connect2 ] End. =====", lines.back());
}

TEST_F(ConnectTest, ModelAndResolutionAreCheckedAtConnect) {
    struct Case {
        std::uint8_t model, resolution;
        IRF_RESULT_T result;
    };
    for (const Case& k : std::vector<Case>{{0x21, 0x20, IRF_OK},
                                           {0x20, 0x21, IRF_OK},
                                           {0x22, 0x22, IRF_OK},
                                           {0x21, 0x23, IRF_INVALID_MODEL},
                                           {0x10, 0x00, IRF_NOT_SUPPORTED_MODEL},
                                           {0x1F, 0x01, IRF_NOT_SUPPORTED_MODEL}}) {
        camsim::Options o;
        o.model = k.model;
        o.resolution = k.resolution;
        StartSim(o);
        Connection c;
        EXPECT_EQ(k.result, c.Open(port())) << int(k.model) << "/" << int(k.resolution);
        if (k.result != IRF_OK) {
            EXPECT_EQ(reinterpret_cast<void*>(-1), c.sock);
            EXPECT_EQ(nullptr, c.camera.rec.pSlot);
            EXPECT_EQ(k.model, c.camera.rec.cameraInfo.modelCode); // the block still arrived
        }
        m_sim->Stop();
    }
}

TEST_F(ConnectTest, MissingLogFolderSilencesTheLogOnly) {
    std::filesystem::remove_all(m_dir.Path() / "Log");
    StartSim();
    Connection c;
    EXPECT_EQ(IRF_OK, c.Open(port()));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "Log"));
}

TEST_F(ConnectTest, ConnectOnTheDefaultPortWithoutLogLines) {
    camsim::Options o;
    o.address = "127.0.0.1";
    o.port = 15001;
    camsim::Simulator fixedPort(o);
    std::string error;
    if (!fixedPort.Start(error))
        GTEST_SKIP() << "port 15001 is taken: " << error;
    void* sock = nullptr;
    void* timer = nullptr;
    qvtest::CameraRecord camera;
    EXPECT_EQ(IRF_OK, QVSDK_Connect(&sock, &timer, "127.0.0.1", &camera.rec));
    EXPECT_EQ(IRF_KIND_CAMERA_INFO, camera.rec.packetKind);
    EXPECT_EQ(IRF_OK, QVSDK_Disconnect(&sock, &timer));
    const auto lines = LogLines();
    EXPECT_EQ(lines.end(), std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.find("QVSDK_Connect2") != l.npos; }));
}

TEST_F(ConnectTest, CloseReleasesWhateverIsValid) {
    StartSim();
    {
        // Disconnect with a null timer still closes the socket and frees the slot.
        Connection c;
        ASSERT_EQ(IRF_OK, c.Open(port()));
        IRF_SOCKET sock = c.Socket();
        const int index = c.camera.rec.slotIndex;
        void* nullTimer = nullptr;
        void* s = c.sock;
        EXPECT_EQ(IRF_OK, QVSDK_Disconnect(&s, &nullTimer));
        EXPECT_EQ(reinterpret_cast<void*>(-1), s);
        EXPECT_EQ(reinterpret_cast<void*>(-1), nullTimer);
        EXPECT_EQ(-1, ::fcntl(static_cast<int>(sock), F_GETFD)); // closed
        EXPECT_EQ(0u, qvlink::SlotAt(index)->key);
        CloseConnect(nullptr, c.timer); // stop the keep-alive the connection still holds
        c.sock = reinterpret_cast<void*>(-1);
    }
    {
        Connection c;
        ASSERT_EQ(IRF_OK, c.Open(port()));
        IRF_SOCKET sock = c.Socket();
        EXPECT_EQ(IRF_OK, CloseConnect(&sock, c.timer));
        EXPECT_EQ(IRF_INVALID_SOCKET, sock);
        EXPECT_EQ(IRF_OK, CloseConnect(&sock, c.timer)); // twice is harmless
        c.sock = reinterpret_cast<void*>(-1);
        c.timer = nullptr;
    }
    EXPECT_EQ(IRF_INVALID_ARGUMENT, QVSDK_Connect2(nullptr, nullptr, "127.0.0.1", port(), nullptr));
    EXPECT_EQ(IRF_OK, QVSDK_Disconnect(nullptr, nullptr));
}

TEST_F(ConnectTest, The33rdCameraGetsNoSlotUntilOneCloses) {
    StartSim();
    std::vector<std::unique_ptr<Connection>> cameras;
    for (int i = 0; i < 32; ++i) {
        cameras.push_back(std::make_unique<Connection>());
        ASSERT_EQ(IRF_OK, cameras.back()->Open(port())) << i;
    }
    Connection extra;
    EXPECT_EQ(IRF_HANDLE_ERROR, extra.Open(port()));
    EXPECT_EQ(-1, extra.camera.rec.slotIndex);
    EXPECT_EQ(reinterpret_cast<void*>(-1), extra.sock);
    cameras.erase(cameras.begin() + 7);
    EXPECT_EQ(IRF_OK, extra.Open(port()));
}

TEST_F(ConnectTest, BoundLocalSocket) {
    IRF_SOCKET sock = IRF_INVALID_SOCKET;
    IRF_HANDLE timer = nullptr;
    ASSERT_EQ(IRF_OK, OpenConnect(&sock, &timer, nullptr, "0", 2, 2));
    EXPECT_NE(IRF_INVALID_SOCKET, sock);
    EXPECT_EQ(nullptr, timer); // no keep-alive for a local socket
    EXPECT_EQ(IRF_OK, CloseConnect(&sock, nullptr));
    EXPECT_EQ(IRF_INVALID_SOCKET, sock);
    EXPECT_EQ(IRF_INVALID_ARGUMENT, OpenConnect(nullptr, &timer, "127.0.0.1", "1", 2, 1));
}

// Returns once every keep-alive callback that was already running has returned: the timer thread runs one
// callback at a time, so one scheduled now runs after them.
void WaitForRunningKeepAlives() {
    auto ran = std::make_shared<std::promise<void>>();
    platform::PeriodicTimer::Shared().create([ran] { ran->set_value(); }, std::chrono::milliseconds(0),
                                             std::chrono::milliseconds(0));
    ASSERT_EQ(std::future_status::ready, ran->get_future().wait_for(std::chrono::seconds(20)));
}

// Holds the first thread that reaches a step of the library on the watched socket until the test lets
// it go, and notes which steps were reached on it: a race window opened on purpose, not by chance.
class StepGate {
public:
    static StepGate& Get() {
        static StepGate gate;
        return gate;
    }
    // Watches a socket from now on; the hook stays set until Off.
    void Watch(IRF_SOCKET sock, qvlink::LinkStep holdAt) {
        {
            std::lock_guard lock(m_lock);
            m_sock = sock;
            m_holdAt = holdAt;
            m_held = m_released = m_done = false;
            m_reached = 0;
        }
        qvlink::SetLinkStepHookForTesting(&Hook);
    }
    static void Off() { qvlink::SetLinkStepHookForTesting(nullptr); }
    // The test's own end of a step (say, a close that returned).
    void Done() {
        std::lock_guard lock(m_lock);
        m_done = true;
        m_changed.notify_all();
    }
    [[nodiscard]] bool WaitHeld() {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_held; });
    }
    // Waits until the step was reached on the socket or Done was called; true for the step.
    [[nodiscard]] bool WaitReachedOrDone(qvlink::LinkStep step) {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return Reached(step) || m_done; });
        return Reached(step);
    }
    void Release() {
        std::lock_guard lock(m_lock);
        m_released = true;
        m_sock = IRF_INVALID_SOCKET;
        m_changed.notify_all();
    }

private:
    static void Hook(qvlink::LinkStep step, IRF_SOCKET sock) {
        StepGate& gate = Get();
        std::unique_lock lock(gate.m_lock);
        if (sock != gate.m_sock || sock == IRF_INVALID_SOCKET)
            return;
        gate.m_reached |= 1u << static_cast<unsigned>(step);
        gate.m_changed.notify_all();
        if (step != gate.m_holdAt || gate.m_held)
            return;
        gate.m_held = true;
        gate.m_changed.notify_all();
        gate.m_changed.wait(lock, [&] { return gate.m_released; });
    }
    bool Reached(qvlink::LinkStep step) const { return (m_reached >> static_cast<unsigned>(step)) & 1u; }

    std::mutex m_lock;
    std::condition_variable m_changed;
    IRF_SOCKET m_sock = IRF_INVALID_SOCKET;
    qvlink::LinkStep m_holdAt = qvlink::LinkStep::KeepAliveSending;
    bool m_held = false, m_released = false, m_done = false;
    unsigned m_reached = 0;
};

struct StepGateOff {
    ~StepGateOff() {
        StepGate::Get().Release();
        StepGate::Off();
    }
};

// One round of a close racing a thread the gate holds on the socket: the close runs on a thread of its
// own; once it returned, or is waiting for the held thread (the step `waits`), the held thread goes on.
// A socket opened after the close takes the closed one's number, and must get nothing: neither from
// the held thread nor from a keep-alive it leaves behind. True when nothing reached it.
bool NothingReachesTheNextSocket(qvlink::LinkStep waits, const std::function<void()>& close) {
    StepGate& gate = StepGate::Get();
    std::thread closer([&] {
        close();
        gate.Done();
    });
    std::optional<qvtest::RawPeer> after;
    if (!gate.WaitReachedOrDone(waits))
        after.emplace(); // closed while the other thread was held: the number is free
    gate.Release();
    closer.join();
    if (!after)
        after.emplace();
    WaitForRunningKeepAlives();
    return after->ReadSent().empty();
}

// A keep-alive that fired just before the close must not go out after it: the socket's number is free
// then, and the next socket the process opens takes it.
TEST(CloseAndKeepAlive, NoKeepAliveReachesTheSocketThatTakesTheClosedOnesNumber) {
    const struct {
        const char* what;
        void (*close)(int fd, IRF_HANDLE timer);
    } closers[] = {
        {"close with the socket",
         [](int fd, IRF_HANDLE timer) {
             IRF_SOCKET sock = fd;
             CloseConnect(&sock, timer);
         }},
        {"timer stopped, socket closed by the caller",
         [](int fd, IRF_HANDLE timer) {
             CloseConnect(nullptr, timer);
             ::close(fd);
         }},
    };
    const StepGateOff gateOff;
    for (const auto& c : closers) {
        int stray = 0;
        for (int round = 0; round < 1000; ++round) {
            qvtest::RawPeer before;
            const int fd = before.fds[0];
            StepGate::Get().Watch(fd, qvlink::LinkStep::KeepAliveSending);
            // A connection's keep-alive sends its first packet at once from the timer thread: the gate
            // holds it just before its send.
            IRF_HANDLE timer = qvlink::CameraConnection::Open(fd, true)->Handle();
            ASSERT_TRUE(StepGate::Get().WaitHeld()) << c.what;
            if (!NothingReachesTheNextSocket(qvlink::LinkStep::StopWaitsForKeepAlive, [&] { c.close(fd, timer); }))
                ++stray;
            before.fds[0] = -1;
        }
        EXPECT_EQ(0, stray) << c.what;
    }
}

// A command under way when its connection is closed on another thread: its keep-alive restart comes
// before the close stops the socket's keep-alives, so none is left running on the closed number.
TEST(CloseAndKeepAlive, ASendUnderWayAtTheCloseLeavesNoKeepAliveForTheNextSocket) {
    const StepGateOff gateOff;
    int stray = 0;
    for (int round = 0; round < 1000; ++round) {
        qvtest::RawPeer before;
        const int fd = before.fds[0];
        StepGate::Get().Watch(fd, qvlink::LinkStep::SendRestartsKeepAlive);
        IRF_HANDLE timer = nullptr;
        std::thread sender([&] { SendCameraMessage(fd, &timer, _IRF_STREAM_ON, 0, 0); });
        // Held between its packet and its keep-alive's restart.
        ASSERT_TRUE(StepGate::Get().WaitHeld());
        if (!NothingReachesTheNextSocket(qvlink::LinkStep::CloseWaitsForSend, [&] {
                IRF_SOCKET sock = fd;
                CloseConnect(&sock, nullptr);
            }))
            ++stray;
        sender.join();
        before.fds[0] = -1;
        CloseConnect(nullptr, timer); // names no timer any more
    }
    EXPECT_EQ(0, stray);
}

// A command on a number that was closed (a caller's handle that outlived its close) fails and leaves no
// keep-alive behind for the socket that takes the number next.
TEST(CloseAndKeepAlive, ASendOnAClosedNumberStartsNoKeepAlive) {
    int closed = -1;
    {
        qvtest::RawPeer gone;
        closed = gone.fds[0];
    }
    IRF_HANDLE timer = reinterpret_cast<IRF_HANDLE>(-1);
    EXPECT_EQ(IRF_SOCKET_RECV_ERROR, SendCameraMessage(closed, &timer, _IRF_STREAM_ON, 0, 0));
    EXPECT_EQ(nullptr, timer);
    qvtest::RawPeer after;
    WaitForRunningKeepAlives();
    EXPECT_TRUE(after.ReadSent().empty());
}

// A command with the handles of a connection that was closed, whose number the next socket took: the
// keep-alive handle names the closed connection, so the command reaches neither socket.
TEST(CloseAndKeepAlive, ACommandWithAClosedConnectionsKeepAliveReachesNotTheSocketThatTookItsNumber) {
    int fd = -1;
    IRF_HANDLE timer = nullptr;
    {
        qvtest::RawPeer gone;
        fd = gone.fds[0];
        timer = qvlink::CameraConnection::Open(fd, true)->Handle();
        ASSERT_NE(nullptr, qvlink::CameraConnection::Named(timer));
        IRF_SOCKET sock = fd;
        CloseConnect(&sock, nullptr);
        gone.fds[0] = -1;
    }
    qvtest::RawPeer after;
    ASSERT_EQ(fd, after.fds[0]) << "the next socket did not take the closed number";
    EXPECT_EQ(IRF_SOCKET_RECV_ERROR, SendCameraMessage(fd, &timer, _IRF_STREAM_ON, 0, 0));
    WaitForRunningKeepAlives();
    EXPECT_TRUE(after.ReadSent().empty());
}

} // namespace

namespace {

// Keep-alives the simulator has received.
std::size_t KeepAlivesIn(const std::vector<camsim::ReceivedPacket>& received) {
    return static_cast<std::size_t>(
        std::count_if(received.begin(), received.end(), [](const auto& p) { return p.id == wire::packet::kAlive; }));
}

struct ShortKeepAlivePeriod {
    explicit ShortKeepAlivePeriod(std::chrono::milliseconds period) {
        qvlink::CameraConnection::SetKeepAlivePeriodForTesting(period);
    }
    ~ShortKeepAlivePeriod() { qvlink::CameraConnection::SetKeepAlivePeriodForTesting(std::chrono::milliseconds(0)); }
    ShortKeepAlivePeriod(const ShortKeepAlivePeriod&) = delete;
    ShortKeepAlivePeriod& operator=(const ShortKeepAlivePeriod&) = delete;
};

struct ShortSendDeadline {
    explicit ShortSendDeadline(std::chrono::milliseconds d) { qvlink::CameraConnection::SetSendDeadlineForTesting(d); }
    ~ShortSendDeadline() { qvlink::CameraConnection::SetSendDeadlineForTesting(std::chrono::milliseconds(0)); }
    ShortSendDeadline(const ShortSendDeadline&) = delete;
    ShortSendDeadline& operator=(const ShortSendDeadline&) = delete;
};

std::unique_ptr<camsim::Simulator> StartedSimulator() {
    camsim::Options o;
    o.address = "127.0.0.1";
    o.port = 0;
    auto sim = std::make_unique<camsim::Simulator>(o);
    std::string error;
    EXPECT_TRUE(sim->Start(error)) << error;
    return sim;
}

} // namespace

// One camera stops reading its connection, so its socket has no room and a command to it waits out the
// send deadline. Meanwhile the keep-alives of every camera share one timer thread: the other camera's go on
// at their pace, and a command to it (a window's NUC, say) reaches it at once, both before the stalled
// command gives up.
TEST(KeepAlivePace, ACameraThatStopsReadingHoldsNeitherTheOtherCamerasKeepAlivesNorTheirCommands) {
    const ShortKeepAlivePeriod period(std::chrono::milliseconds(20));
    const ShortSendDeadline deadline(std::chrono::milliseconds(2000));
    const auto stalledSim = StartedSimulator();
    const auto healthySim = StartedSimulator();
    Connection stalled, healthy;
    ASSERT_EQ(IRF_OK, stalled.Open(stalledSim->Port()));
    ASSERT_EQ(IRF_OK, healthy.Open(healthySim->Port()));

    // The stalled camera reads one more packet and then nothing.
    stalledSim->SetFaults([](camsim::Options& o) { o.stopReadingAfter = 0; });
    ASSERT_EQ(IRF_OK, SendCameraMessage(stalled.Socket(), &stalled.timer, _IRF_ACK, 0, 0));
    ASSERT_TRUE(stalledSim->WaitFor([](const auto& r) { return !r.empty() && r.back().id == wire::packet::kAck; },
                                    std::chrono::seconds(20)));
    // Whole keep-alive packets until the connection takes no more.
    const auto alive = qvlink::MakeKeepAlive();
    for (bool full = false; !full;) {
        const ssize_t n =
            ::send(static_cast<int>(stalled.Socket()), alive.data(), alive.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        full = n < static_cast<ssize_t>(alive.size());
    }

    std::atomic<bool> stallEnded{false};
    // Commands to the stalled camera (palettes, the largest), until one has waited out the stall.
    std::thread stalledCommand([&] {
        const std::vector<std::uint8_t> palette(IRF_PALETTE_MSG_SIZE, 0x5A);
        while (SendPaletteMessage(stalled.Socket(), &stalled.timer, palette.data()) == IRF_OK) {}
        stallEnded = true;
    });
    const std::size_t before = KeepAlivesIn(healthySim->Received());
    constexpr std::size_t kKeepAlives = 5;
    const bool paced = healthySim->WaitFor([&](const auto& r) { return KeepAlivesIn(r) >= before + kKeepAlives; },
                                           std::chrono::seconds(20));
    const bool pacedInStall = !stallEnded;
    const std::size_t commandAt = healthySim->Received().size();
    EXPECT_EQ(IRF_OK, SendMessageToCamera(healthy.Socket(), &healthy.timer, wire::command::kSetCamData,
                                          wire::setting::rv::kNucNow, 0, 0, 0, 0));
    const bool commandArrived = healthySim->WaitFor(
        [&](const auto& r) {
            return std::any_of(r.begin() + static_cast<std::ptrdiff_t>(std::min(commandAt, r.size())), r.end(),
                               [](const auto& p) {
                                   return p.id == wire::packet::kSetCamData && p.code == wire::setting::rv::kNucNow;
                               });
        },
        std::chrono::seconds(20));
    const bool commandInStall = !stallEnded;
    stalledCommand.join();

    EXPECT_TRUE(paced);
    EXPECT_TRUE(pacedInStall) << "the other camera's keep-alives waited for the stalled camera";
    EXPECT_TRUE(commandArrived);
    EXPECT_TRUE(commandInStall) << "the command to the other camera waited for the stalled camera";
    // The stalled command missed its deadline and ended its connection as lost: the receive ends at
    // once, and a later command fails without waiting.
    EXPECT_NE(IRF_OK, stalled.Next());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(IRF_SOCKET_RECV_ERROR, SendCameraMessage(stalled.Socket(), &stalled.timer, _IRF_ACK, 0, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// A send far larger than the room of a camera that stopped reading ends within the send deadline, not
// when the camera reads again (it never does): the connection is lost then.
TEST(SendDeadline, ALargeSendToACameraThatStopsReadingEndsWithinItsDeadline) {
    const ShortSendDeadline deadline(std::chrono::milliseconds(1500));
    const auto sim = StartedSimulator();
    Connection stopped;
    ASSERT_EQ(IRF_OK, stopped.Open(sim->Port()));
    // It streams on while it reads nothing.
    ASSERT_EQ(IRF_OK, SendCameraMessage(stopped.Socket(), &stopped.timer, _IRF_STREAM_ON, 0, 0));
    // The camera reads what it was sent so far (the stream-on and the keep-alive after it), then one
    // packet more, the ACK, and nothing after (not the ACK's keep-alive).
    const auto lastRead = [sim = sim.get()](std::uint16_t before, std::uint16_t last) {
        return sim->WaitFor(
            [=](const auto& r) { return r.size() >= 2 && r[r.size() - 2].id == before && r.back().id == last; },
            std::chrono::seconds(20));
    };
    ASSERT_TRUE(lastRead(wire::packet::kStreamOn, wire::packet::kAlive));
    sim->SetFaults([](camsim::Options& o) { o.stopReadingAfter = 0; });
    ASSERT_EQ(IRF_OK, SendCameraMessage(stopped.Socket(), &stopped.timer, _IRF_ACK, 0, 0));
    ASSERT_TRUE(lastRead(wire::packet::kAlive, wire::packet::kAck));
    const auto connection = qvlink::CameraConnection::Named(stopped.timer);
    ASSERT_NE(nullptr, connection);
    // More than the socket's and the camera's buffers can hold.
    const std::vector<std::uint8_t> large(64u << 20, 0x5A);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(IRF_SOCKET_RECV_ERROR, connection->Send(large));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_LT(took, std::chrono::milliseconds(1500) + std::chrono::seconds(3));
    // Lost: the receive ends though frames were on their way, and a close does not wait.
    IRF_RESULT_T received = IRF_OK;
    for (int frames = 0; received == IRF_OK && frames < 1000; ++frames)
        received = stopped.Next();
    EXPECT_NE(IRF_OK, received);
    const auto closeStart = std::chrono::steady_clock::now();
    QVSDK_Disconnect(&stopped.sock, &stopped.timer);
    EXPECT_LT(std::chrono::steady_clock::now() - closeStart, std::chrono::seconds(1));
}
