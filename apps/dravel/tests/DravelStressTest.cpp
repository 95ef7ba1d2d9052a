// The connection under load: settings from the GUI while a WZ camera streams fast, the end of the
// keep-alive at Disconnect, and many connect and disconnect cycles while streaming.
#include "DravelTestKit.h"

#include <map>
#include <tuple>

namespace dravel_test {
namespace {

TEST_F(DravelTest, SettingsWhileStreamingArriveWholeAndOnce) {
    camsim::Options o = Model(0x11);
    o.fps = 60;
    o.prerender = 8;
    auto& sim = StartSim(o);
    ASSERT_TRUE(ConnectTo(sim));
    const int imagesBefore = Dlg().m_tabSpot.m_nImages;

    // Unknown codes: the camera acknowledges them and keeps its block.
    std::uint32_t sent = 0;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        const std::uint16_t code = static_cast<std::uint16_t>(0x7000 + (sent & 0xFFF));
        ASSERT_TRUE(Dlg().SendCommand(code, static_cast<std::int16_t>(sent & 0x7FFF), sent, ~sent, sent * 3));
        ++sent;
        if (sent % 16 == 0) {
            QCoreApplication::processEvents();
            platform::ui::DrainPosted();
        }
        // The sends leave the window at once and queue for the relay: as many ahead of the camera as a
        // window could ever ask for, no more, so the run ends with the camera near.
        while (sent - static_cast<std::uint32_t>(sim.State().settingsApplied) > 512u) {
            QCoreApplication::processEvents();
            platform::ui::DrainPosted();
        }
    }
    ASSERT_TRUE(Pump([&] { return sim.State().settingsApplied == static_cast<int>(sent); }, 60s));
    EXPECT_GT(Dlg().m_tabSpot.m_nImages, imagesBefore) << "images went on";

    std::map<std::uint32_t, int> seen;
    int streamStarts = 0, acks = 0;
    for (const auto& p : sim.Received()) {
        EXPECT_EQ(qvlink::wire::kPacketMagic, p.firstWord);
        EXPECT_EQ(p.length, p.bytes.size());
        streamStarts += p.id == packet::kStreamOn ? 1 : 0;
        acks += p.id == packet::kStreamOff ? 1 : 0;
        if (p.id != packet::kSetCamData)
            continue;
        ASSERT_EQ(48u, p.length);
        const std::uint32_t n = p.p1;
        EXPECT_EQ(0x7000 + (n & 0xFFF), p.code);
        EXPECT_EQ(n & 0x7FFF, p.value);
        EXPECT_EQ(~n, p.p2);
        EXPECT_EQ(n * 3, p.p3);
        ++seen[n];
    }
    EXPECT_EQ(sent, seen.size());
    for (const auto& [n, count] : seen)
        ASSERT_EQ(1, count) << n;
    EXPECT_EQ(1, streamStarts);
    EXPECT_GT(acks, 0);
}

TEST_F(DravelTest, NoKeepAliveAfterDisconnect) {
    auto& sim = StartSim(Model(0x11));
    ASSERT_TRUE(ConnectTo(sim));
    // Sends from both threads replace the keep-alive many times.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(Dlg().SendCommand(0x7777, static_cast<std::int16_t>(i), 0, 0, 0));
    ASSERT_TRUE(Pump([&] { return sim.State().settingsApplied == 200; }));
    Button("1022")->click();
    ASSERT_TRUE(Pump([&] { return sim.Connections() == 1 && !sim.Received().empty(); }));
    const int before = CountId(sim, 32);
    const auto stop = std::chrono::steady_clock::now() + 8s;
    Pump([&] { return std::chrono::steady_clock::now() > stop; }, 10s);
    EXPECT_EQ(before, CountId(sim, 32));
    ExpectIdle();
}

TEST_F(DravelTest, ManyCyclesWhileStreaming) {
    camsim::Options o = Model(0x11);
    o.fps = 60;
    o.prerender = 4;
    auto& sim = StartSim(o);
    for (int cycle = 0; cycle < 50; ++cycle) {
        SCOPED_TRACE(cycle);
        const int images = Dlg().m_tabSpot.m_nImages;
        ASSERT_TRUE(ConnectTo(sim));
        ASSERT_TRUE(Pump([&] { return Dlg().m_tabSpot.m_nImages > images; }));
        Button("1022")->click();
        ASSERT_FALSE(Dlg().HasReceiveThread());
        ASSERT_EQ(IRF_INVALID_SOCKET, Dlg().SocketHandle());
    }
    Settle();
    EXPECT_TRUE(m_ui.boxes.empty());
    ExpectIdle();
    EXPECT_EQ(50, sim.Connections());
}

} // namespace
} // namespace dravel_test
