// Send side against the simulator: exact bytes of every packet kind, the keep-alive, whole packets under load.
#include "linkkit/LinkTestSupport.h"
#include "testkit/WaitFor.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

namespace {

namespace wire = qvlink::wire;

using Bytes = std::vector<std::uint8_t>;
using qvtest::Cat;
using qvtest::Packet;

// Low byte first, whatever the byte order of the host, because the expected packets are
// little-endian: Le16(0x123) gives 23 01.
Bytes Le16(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

// Negative parameters are written as their two's complement word, so -2 is expected as 0xFFFFFFFE,
// which comes out as FE FF FF FF.
Bytes Le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// The sequence steps by 31 modulo 256, so neighbouring bytes differ and it repeats after 256
// bytes. Seed 1 gives 1, 32, 63 and so on. A shifted, cut or swapped payload therefore shows up in
// a comparison, and different seeds keep the payload kinds apart.
Bytes Pattern(std::size_t n, int seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 31 + seed);
    return b;
}

// Gives each test a simulator and an open connection to it. The tests send through m_sock and
// &m_timer and then inspect what sim() received, so the checks are made on the bytes that crossed
// the connection and not on the library's own buffers.
class SendTest : public qvtest::SimulatorTest {
protected:
    void SetUp() override {
        camsim::Options o;
        o.model = 0x21;
        StartSim(o);
        char text[16];
        // OpenConnect takes the port as text. The largest port, 65535, needs six characters with
        // its terminator, so 16 are enough.
        std::snprintf(text, sizeof text, "%u", port());
        ASSERT_EQ(IRF_OK, OpenConnect(&m_sock, &m_timer, "127.0.0.1", text, 2, 1));
        // A successful connect must also hand back a keep-alive timer, since the sends below take
        // the address of this handle.
        ASSERT_NE(nullptr, m_timer);
    }
    void TearDown() override {
        // Runs before the base class tears down, so the client end and its timer are gone by then.
        // It also runs when SetUp stopped at a failed assertion, because googletest still calls
        // TearDown in that case.
        CloseConnect(&m_sock, m_timer);
        qvtest::SimulatorTest::TearDown();
    }
    // The next packet other than a keep-alive after the first `after` packets.
    Bytes NextNonKeepAlive(std::size_t after) {
        // Filled from inside the predicate. It stays empty when the wait runs out after 5 seconds,
        // and since a packet has at least its 16 header bytes, the caller's comparison then fails
        // instead of hanging.
        Bytes found;
        sim().WaitFor(
            [&](const std::vector<camsim::ReceivedPacket>& r) {
                // `after` is a count taken before the send, so it is also the index of the first
                // new packet. With after = 3, a keep-alive at index 3 is passed over and the
                // packet at index 4 is returned.
                for (std::size_t i = after; i < r.size(); ++i)
                    if (r[i].id != 0x20) {
                        found = r[i].bytes;
                        return true;
                    }
                return false;
            },
            std::chrono::seconds(5));
        return found;
    }

    // The starting values matter: if OpenConnect fails, TearDown still hands both members to
    // CloseConnect.
    IRF_SOCKET m_sock = IRF_INVALID_SOCKET;
    // Passed by address to the senders, which restart the keep-alive through it and create a timer
    // when the handle is null.
    IRF_HANDLE m_timer = nullptr;
};

TEST_F(SendTest, EveryPacketKindHasItsExactBytes) {
    // The senders get a bare pointer and no length, so these buffers must be at least as long as
    // the payload the packet kind carries; a shorter one would be read past its end.
    const Bytes palette = Pattern(9228, 1), firmware = Pattern(1036, 2), mac = Pattern(32, 3),
                offsets = Pattern(2056, 4), update = Pattern(2068, 5), fpga = Pattern(8, 6), eeprom = Pattern(8194, 7);
    // One send and the complete packet it must produce, header included. The callable takes the
    // socket and timer as arguments, so the table can be built before anything is sent.
    struct Case {
        const char* what;
        std::function<IRF_RESULT_T(IRF_SOCKET, IRF_HANDLE*)> send;
        Bytes expected;
    };
    // A setting payload is 32 bytes: a 16-bit code, a 16-bit value, three 32-bit parameters and
    // these 16 zero bytes.
    const Bytes zeros16(16, 0);
    // The first case spells out its bytes, which pins the header layout without the Packet helper:
    // magic word, total length 0x14 = 16 + 4, id 6, then a zero word. The other cases build on the
    // helper, whose third argument replaces the magic word. Firmware, mac, update and fpga packets
    // carry the caller's word there. Command 41 does so when its value is 1, and keeps the normal
    // magic when its value is 0.
    std::vector<Case> cases = {
        {"ack 3,4",
         [](auto s, auto t) { return SendCameraMessage(s, t, _IRF_ACK, 3, 4); },
         {0x02, 0x52, 0x54, 0x56, 0x14, 0, 0, 0, 0x06, 0, 0, 0, 0, 0, 0, 0, 0x03, 0, 0x04, 0}},
        {"nak 35,1",
         [](auto s, auto t) {
             return SendCameraMessage(s, t, _IRF_NAK, wire::kBadMagicNakValue1, wire::kBadMagicNakValue2);
         },
         Packet(wire::packet::kNak, Cat({Le16(wire::kBadMagicNakValue1), Le16(wire::kBadMagicNakValue2)}))},
        {"ack via camera message", [](auto s, auto t) { return SendMessageToCamera(s, t, _IRF_ACK, 9, 10, 1, 2, 3); },
         Packet(wire::packet::kAck, Cat({Le16(9), Le16(10)}))},
        {"setting stream mode",
         [](auto s, auto t) {
             return SendMessageToCamera(s, t, _IRF_SET_CAM_DATA, wire::setting::kStreamMode, 4, 0, 0, 0);
         },
         Packet(wire::packet::kSetCamData, Cat({Le16(wire::setting::kStreamMode), Le16(4), Bytes(12, 0), zeros16}))},
        {"setting with extras",
         [](auto s, auto t) {
             // Covers parameters that are not zero, one of them negative, so a swapped order or a
             // lost sign bit changes the bytes.
             return SendMessageToCamera(s, t, _IRF_SET_CAM_DATA, wire::setting::kReset, 2, 0x11223344u, -2, 7);
         },
         Packet(wire::packet::kSetCamData,
                Cat({Le16(wire::setting::kReset), Le16(2), Le32(0x11223344u), Le32(0xFFFFFFFEu), Le32(7), zeros16}))},
        {"camera config",
         [](auto s, auto t) { return QVSDK_SendCameraConfig(reinterpret_cast<void*>(s), t, 0x123, 5, 6, 7, 8); },
         Packet(wire::packet::kSetCamData, Cat({Le16(0x123), Le16(5), Le32(6), Le32(7), Le32(8), zeros16}))},
        {"command 41 own word",
         [](auto s, auto t) { return SendMessageToCamera(s, t, _IRF_CMD_41, 0, 1, 0xA5A5A5A5u, 0, 0); },
         Packet(wire::packet::kCmd41, {}, 0xA5A5A5A5u)},
        {"command 41 magic",
         [](auto s, auto t) { return SendMessageToCamera(s, t, _IRF_CMD_41, 0, 0, 0xA5A5A5A5u, 0, 0); },
         Packet(wire::packet::kCmd41)},
        {"send command 7",
         [](auto s, auto t) { return QVSDK_SendCommand(reinterpret_cast<void*>(s), t, _IRF_REQ_CAM_DATA); },
         Packet(wire::packet::kReqCamData)},
        {"palette", [&](auto s, auto t) { return SendPaletteMessage(s, t, palette.data()); },
         Packet(wire::packet::kPalette, Cat({palette}))},
        {"firmware", [&](auto s, auto t) { return SendFirmwareMessage(s, t, 0xA1B2C3D4u, firmware.data()); },
         Packet(wire::packet::kFirmware, Cat({firmware}), 0xA1B2C3D4u)},
        {"mac", [&](auto s, auto t) { return SendMacMessage(s, t, 0x01020304u, mac.data()); },
         Packet(wire::packet::kMac, Cat({mac}), 0x01020304u)},
        {"offset table", [&](auto s, auto t) { return SendTempOffsetTableMessage(s, t, offsets.data()); },
         Packet(wire::packet::kTempOffsetTable, Cat({offsets}))},
        {"update", [&](auto s, auto t) { return SendUpdateMessage(s, t, 0x55667788u, update.data()); },
         Packet(wire::packet::kUpdate, Cat({update}), 0x55667788u)},
        {"fpga", [&](auto s, auto t) { return SendFpgaRegMessage(s, t, 0x99AABBCCu, fpga.data()); },
         Packet(wire::packet::kFpgaReg, Cat({fpga}), 0x99AABBCCu)},
        {"set eeprom", [&](auto s, auto t) { return SendSetEEPROM(s, t, eeprom.data()); },
         Packet(wire::packet::kSetEeprom, Cat({eeprom}))},
        {"get eeprom", [](auto s, auto t) { return SendGetEEPROM(s, t); }, Packet(wire::packet::kGetEeprom)},
    };
    // Header-only packets of both builders, and types without an id (type 2 is the keep-alive's own packet).
    namespace id = wire::packet;
    // SendCameraMessage gets the values 7 and 8 for these types, yet a bare header is expected, so
    // the values must be dropped. A type without an id still returns IRF_OK and sends a header
    // with kNone.
    const std::vector<std::pair<int, std::uint16_t>> shortIds = {{_IRF_STREAM_OFF, id::kStreamOff},
                                                                 {_IRF_CMD_80, id::kCmd80},
                                                                 {_IRF_REQ_CAM_DATA, id::kReqCamData},
                                                                 {_IRF_CMD_41, id::kCmd41},
                                                                 {_IRF_REQ_SYS_DATA, id::kReqSysData},
                                                                 {_IRF_REQ_TEMP_TABLE, id::kReqTempTable},
                                                                 {_IRF_CMD_54, id::kCmd54},
                                                                 {_IRF_REQ_162, id::kReq162},
                                                                 {_IRF_REQ_EEPROM, id::kGetEeprom},
                                                                 {5, id::kNone},
                                                                 {_IRF_CAM_DATA, id::kNone},
                                                                 {_IRF_SET_CAM_DATA, id::kNone},
                                                                 {11, id::kNone}};
    for (const auto& entry : shortIds) {
        // Copied to a local and captured by value, because the lambda runs in the loop further
        // down, after this iteration's variables are gone.
        const int type = entry.first;
        cases.push_back({"short message", [type](auto s, auto t) { return SendCameraMessage(s, t, type, 7, 8); },
                         Packet(entry.second)});
    }
    // The two builders know different types. _IRF_CAM_DATA has an id here but not in the table
    // above, while the system data, temperature table, 162 and EEPROM requests have one there and
    // get kNone here. Merging the two mappings would break these cases.
    const std::vector<std::pair<std::uint32_t, std::uint16_t>> cameraIds = {{_IRF_STREAM_OFF, id::kStreamOff},
                                                                            {_IRF_CMD_80, id::kCmd80},
                                                                            {_IRF_REQ_CAM_DATA, id::kReqCamData},
                                                                            {_IRF_CAM_DATA, id::kCamData},
                                                                            {_IRF_CMD_38, id::kCmd38},
                                                                            {_IRF_CMD_54, id::kCmd54},
                                                                            {_IRF_REQ_SYS_DATA, id::kNone},
                                                                            {_IRF_REQ_TEMP_TABLE, id::kNone},
                                                                            {_IRF_REQ_162, id::kNone},
                                                                            {_IRF_REQ_EEPROM, id::kNone},
                                                                            {5, id::kNone}};
    for (const auto& entry : cameraIds) {
        const std::uint32_t type = entry.first;
        cases.push_back({"camera message",
                         [type](auto s, auto t) { return SendMessageToCamera(s, t, type, 7, 8, 9, 10, 11); },
                         Packet(entry.second)});
    }

    // All cases share one connection and run one after the other. Waiting for the packet of one
    // case before sending the next keeps the answers from being mixed up.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Must be read before the send; taken afterwards, the count could already include the
        // packet being looked for.
        const std::size_t before = sim().Received().size();
        EXPECT_EQ(IRF_OK, cases[i].send(m_sock, &m_timer)) << cases[i].what;
        // The index is printed because all table-driven cases share the names "short message" and
        // "camera message".
        EXPECT_EQ(cases[i].expected, NextNonKeepAlive(before)) << cases[i].what << " #" << i;
    }
}

TEST_F(SendTest, KeepAliveGoesOutAtOnceAndAfterEverySend) {
    // Three seconds is well below the 7 second period, so this keep-alive has to come from the
    // connect itself and not from the first tick of the timer.
    ASSERT_TRUE(WaitForId(wire::packet::kAlive, 0, 3000));
    // Nothing may go out ahead of the first keep-alive, and it is a bare header without payload.
    EXPECT_EQ(qvtest::Packet(wire::packet::kAlive), sim().Received().front().bytes);

    const std::size_t before = sim().Received().size();
    ASSERT_EQ(IRF_OK, SendCameraMessage(m_sock, &m_timer, _IRF_CMD_80, 0, 0));
    ASSERT_TRUE(WaitForId(wire::packet::kCmd80, before));
    // Keep-alives may have arrived between the count and the command, so the command's own
    // position is looked up. If it sits at index 1, the wait below starts at index 2 and an
    // earlier keep-alive cannot satisfy it.
    std::size_t commandAt = 0;
    auto received = sim().Received();
    for (std::size_t i = before; i < received.size(); ++i)
        if (received[i].id == wire::packet::kCmd80)
            commandAt = i;
    // The periodic keep-alive is 7 s away; the one after the command must come well before it.
    EXPECT_TRUE(WaitForId(wire::packet::kAlive, commandAt + 1, 5000));
}

TEST_F(SendTest, KeepAliveRepeatsEverySevenSeconds) {
    ASSERT_TRUE(WaitForId(wire::packet::kAlive, 0, 3000));
    // Starting at index 1 skips the first keep-alive. The limit of 15 seconds leaves room for one
    // full period and about as much again.
    ASSERT_TRUE(WaitForId(wire::packet::kAlive, 1, 15000));
    auto r = sim().Received();
    std::vector<std::chrono::steady_clock::time_point> times;
    for (const auto& p : r)
        if (p.id == wire::packet::kAlive)
            times.push_back(p.when);
    // Guards the two index accesses below, which would read past the vector if it held fewer
    // entries.
    ASSERT_GE(times.size(), 2u);
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(times[1] - times[0]).count();
    // The gap is measured between arrivals at the simulator, so delivery delays shift it. The
    // bounds allow 500 ms below the 7 second period and 5 seconds above it.
    EXPECT_GE(gap, 6500);
    EXPECT_LE(gap, 12000);
}

TEST_F(SendTest, PacketsFromSeveralThreadsAndTheKeepAliveArriveWhole) {
    const Bytes palette = Pattern(9228, 9);
    // The connection's handle stays the same for its life, so the threads share it.
    auto sender = [&](int kind) {
        // The senders take the address of the handle, so each thread works on its own copy of the
        // variable. All copies name the same timer, but no two threads touch the same variable.
        IRF_HANDLE timer = m_timer;
        // The results of the sends are not looked at here; a lost packet shows up as a total below
        // 180 in the wait that follows the joins.
        for (int i = 0; i < 60; ++i) {
            if (kind == 0)
                SendPaletteMessage(m_sock, &timer, palette.data());
            else
                SendMessageToCamera(m_sock, &timer, _IRF_SET_CAM_DATA, static_cast<std::uint16_t>(i), 1, 2, 3, 4);
        }
    };
    // Two palette senders and one setting sender mix long and short packets: 2 x 60 palettes of
    // 9244 bytes and 60 settings of 48 bytes, 180 packets in all besides the keep-alives.
    std::thread a(sender, 0), b(sender, 1), c(sender, 0);
    a.join();
    b.join();
    c.join();
    ASSERT_TRUE(sim().WaitFor(
        [](const std::vector<camsim::ReceivedPacket>& r) {
            return std::count_if(r.begin(), r.end(), [](const auto& p) {
                       return p.id == wire::packet::kPalette || p.id == wire::packet::kSetCamData;
                   }) >= 180;
        },
        std::chrono::seconds(20)));
    for (const auto& p : sim().Received()) {
        // If two sends interleaved, the receiver would take the next header from the middle of
        // another payload, and the first word would no longer be the magic.
        ASSERT_EQ(wire::kPacketMagic, p.firstWord);
        ASSERT_TRUE(p.id == wire::packet::kAlive || p.id == wire::packet::kSetCamData || p.id == wire::packet::kPalette)
            << p.id;
        // The whole packet is compared, since bytes mixed into a palette payload need not disturb
        // its header.
        if (p.id == wire::packet::kPalette) {
            ASSERT_EQ(Packet(wire::packet::kPalette, Cat({palette})), p.bytes);
        }
    }
}

TEST_F(SendTest, AFailedSendIsReportedAndANullPayloadIsRefused) {
    // Tested while the connection is still good, so the refusal comes from the null pointer and
    // not from the socket.
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, SendPaletteMessage(m_sock, &m_timer, nullptr));
    sim().Stop();
    // The close reaches this end of the connection some time after the stop.
    IRF_RESULT_T result = IRF_OK;
    // The system can accept data for a connection whose other end has just gone, so the first
    // sends may still succeed. Sending is repeated until one fails; if none does, result stays
    // IRF_OK and the check below fails.
    qvtest::WaitFor([&] {
        result = SendCameraMessage(m_sock, &m_timer, _IRF_CMD_80, 0, 0);
        return result != IRF_OK;
    });
    // A failed send reports the same code as a failed receive.
    EXPECT_EQ(IRF_SOCKET_RECV_ERROR, result);
}

TEST(SendWithoutSocket, SendsNothingButStillRenewsTheKeepAlive) {
    IRF_HANDLE timer = nullptr;
    // An invalid socket is not an error for the sender: it skips the transmission, still returns
    // IRF_OK and creates the timer, which was null before the call.
    EXPECT_EQ(IRF_OK, SendCameraMessage(IRF_INVALID_SOCKET, &timer, _IRF_STREAM_ON, 0, 0));
    EXPECT_NE(nullptr, timer);
    IRF_SOCKET none = IRF_INVALID_SOCKET;
    // CloseConnect takes the timer by value, so the variable keeps its old value and the second
    // call passes a handle that has already been closed.
    EXPECT_EQ(IRF_OK, CloseConnect(&none, timer));
    EXPECT_EQ(IRF_OK, CloseConnect(&none, timer)); // twice is harmless
}

} // namespace

namespace {

// Programs that start the simulator as a process read what it received from its log file.
TEST(SimulatorLog, EveryReceivedPacketIsOneLine) {
    // Declared before the simulator so that it is destroyed after it; the log file's directory
    // outlives the object that writes to it.
    qvtest::TempDir dir;
    camsim::Options o;
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The real number is
    // known only after Start, from sim.Port().
    o.port = 0;
    o.logPath = (dir.Path() / "received.log").string();
    camsim::Simulator sim(o);
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;
    const std::string port = std::to_string(sim.Port());
    IRF_SOCKET sock = IRF_INVALID_SOCKET;
    IRF_HANDLE timer = nullptr;
    ASSERT_EQ(IRF_OK, OpenConnect(&sock, &timer, "127.0.0.1", port.c_str(), 2, 1));
    ASSERT_EQ(IRF_OK, SendMessageToCamera(sock, &timer, _IRF_SET_CAM_DATA, wire::setting::kStreamMode, 4, 5, 6, 7));
    // The packet must have been received before the connection is closed and the simulator
    // stopped, or the log could lack its line.
    ASSERT_TRUE(sim.WaitFor(
        [](const auto& r) {
            return std::any_of(r.begin(), r.end(), [](const auto& p) { return p.id == wire::packet::kSetCamData; });
        },
        std::chrono::seconds(5)));
    CloseConnect(&sock, timer);
    sim.Stop();
    // The line as the simulator's log writes it, with the setting packet's id, length, magic and code.
    char expected[128];
    // The length is the 16 byte header plus the 32 byte setting payload, so len=48. The value and
    // the three parameters are 4, 5, 6 and 7, all different, so fields logged in the wrong order
    // do not match.
    std::snprintf(expected, sizeof expected, "id=%u len=%u word=0x%08X code=0x%04X value=4 p1=5 p2=6 p3=7",
                  unsigned{wire::packet::kSetCamData}, unsigned{wire::kHeaderSize + wire::payload::kSetting},
                  unsigned{wire::kPacketMagic}, unsigned{wire::setting::kStreamMode});
    std::ifstream in(dir.Path() / "received.log");
    std::string line;
    bool found = false;
    // Other lines, such as those of keep-alives, may surround the wanted one, but that line must
    // match as a whole. If the file cannot be opened, the loop does not run and found stays false.
    while (std::getline(in, line))
        found = found || line == expected;
    EXPECT_TRUE(found) << expected;
}

} // namespace
