// The camera link's commands against its close: sends from several threads while the simulated
// camera's connection is closed and opened again.
#include "model/camdata/CameraDataInfo.h"

#include "camsim/CamSim.h"
#include "framework/camoption/CameraOptionInfo.h"
#include "testkit/CameraData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using DoorStep = CCameraLink::DoorStep;

// Once armed, holds the send of one thread where it has taken the connection's handles, until released.
class SendGate {
public:
    void Arm(std::thread::id sender) {
        std::lock_guard lock(m_lock);
        m_sender = sender;
        m_armed = true;
        m_held = m_released = false;
    }
    void Hook(DoorStep step) {
        std::unique_lock lock(m_lock);
        if (!m_armed)
            return;
        if (step != DoorStep::SendHoldsConnection || m_held || std::this_thread::get_id() != m_sender)
            return;
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
    }
    [[nodiscard]] bool WaitHeld() {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_held; });
    }
    void Release() {
        std::lock_guard lock(m_lock);
        m_released = true;
        m_armed = false;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::thread::id m_sender;
    bool m_armed = false, m_held = false, m_released = false;
};

// Sockets opened just after a close: among the lowest free numbers they take, the closed one's.
class NextSockets {
public:
    NextSockets() {
        for (auto& pair : m_pairs)
            EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    }
    ~NextSockets() {
        for (auto& pair : m_pairs)
            for (int fd : pair)
                ::close(fd);
    }
    NextSockets(const NextSockets&) = delete;
    NextSockets& operator=(const NextSockets&) = delete;
    // Bytes any of them got so far.
    std::size_t Received() const {
        std::size_t n = 0;
        char buf[4096];
        for (const auto& pair : m_pairs)
            for (int fd : pair)
                for (ssize_t got; (got = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
                    n += std::size_t(got);
        return n;
    }

private:
    int m_pairs[4][2] = {};
};

struct SendRig {
    SendRig() : sim(Options()), cam(FrameSource::Camera, 0, &option) {
        std::string error;
        started = sim.Start(error);
        cam.SetConnectPort(sim.Port());
        cam.SetConnectPauseMs(0);
        cam.SetLinkDoorHookForTesting([this](DoorStep step) { gate.Hook(step); });
    }
    ~SendRig() {
        cam.StreamStopThread();
        cam.Close();
        sim.Stop();
    }
    static camsim::Options Options() {
        EXPECT_TRUE(qvtest::EnsureCameraData());
        camsim::Options o;
        o.address = "127.0.0.1";
        o.port = 0;
        o.resolution = 0x20;
        o.fps = 30;
        o.prerender = 2;
        return o;
    }
    // Closes the connection as the close path does while the stream thread receives, and waits for
    // the thread to end, as a reconnect does.
    void Drop() {
        cam.Disconnect();
        ASSERT_TRUE(cam.m_endedEvent.wait(20000));
    }

    camsim::Simulator sim;
    _camera_option_info_ option;
    SendGate gate;
    CCameraDataInfo cam;
    bool started = false;
};

// Every command of the link, from threads of their own (the GUI, the alarm worker, the screen's
// strand), while the connection drops and comes back. A command that comes after the close sends
// nothing, and one under way when it comes ends first, so nothing reaches the sockets opened just
// after: the next camera's connection would take the closed one's number. Every 5th round one
// command is held after it took the connection's handles, while the connection closes and the next
// sockets open; it then reaches the library's door with the closed connection's handles.
TEST(CameraLinkSends, NoCommandReachesTheSocketThatTakesTheClosedConnectionsNumber) {
    SendRig rig;
    ASSERT_TRUE(rig.started);
    CCameraDataInfo& cam = rig.cam;
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    // Each as often as a user or an alarm could, without starving the connect.
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::microseconds(500)); };
    senders.emplace_back([&] {
        while (!stop) {
            cam.LinkForTesting().SendNUC();
            pause();
        }
    });
    senders.emplace_back([&] {
        for (int level = 0; !stop; level = (level + 1) % 9) {
            cam.LinkForTesting().SetFrameRateSkip(level);
            pause();
        }
    });
    senders.emplace_back([&] {
        for (int on = 0; !stop; on ^= 1) {
            cam.SetAlarmDigitalOutput(on, on);
            pause();
        }
    });
    senders.emplace_back([&] {
        while (!stop) {
            cam.LinkForTesting().SendMessageToCamera(qvlink::wire::setting::kStreamMode, 0, 0);
            pause();
        }
    });

    // The sockets of the last two rounds: a keep-alive left running on a closed number sends later.
    std::deque<std::unique_ptr<NextSockets>> next;
    int stray = 0;
    // A round's connect runs the whole set-up (about 0.15 s under the sanitizers).
    constexpr int kRounds = 100;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(cam.Connect(256, "127.0.0.1", 15001), 1) << round;
        if (round % 5 == 0) {
            std::atomic<bool> go{false};
            std::thread held([&] {
                while (!go)
                    std::this_thread::yield();
                cam.LinkForTesting().SendNUC();
            });
            rig.gate.Arm(held.get_id());
            go = true;
            ASSERT_TRUE(rig.gate.WaitHeld()) << round;
            // The close does not wait for a command that has not reached the door.
            rig.Drop();
            next.push_back(std::make_unique<NextSockets>());
            rig.gate.Release();
            held.join();
        } else {
            rig.Drop();
            next.push_back(std::make_unique<NextSockets>());
        }
        for (const auto& sockets : next)
            if (sockets->Received() != 0)
                ++stray;
        if (next.size() > 1)
            next.pop_front();
    }
    stop = true;
    for (auto& t : senders)
        t.join();
    EXPECT_EQ(0, stray);
}

} // namespace
