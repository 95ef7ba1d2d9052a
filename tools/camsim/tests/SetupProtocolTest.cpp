// The simulator's setup protocol through the library road of the setup program: block request,
// settings, refusals, reset, system message and the state it keeps.
#include "linkkit/LinkTestSupport.h"

#include "testkit/CamsimProcess.h"
#include "testkit/TempDir.h"

#include "testkit/WaitFor.h"

#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace wire = qvlink::wire;

using qvtest::CameraRecord;

// A setting of each camera family and the bytes it leaves at its place in the information block.
struct StoredSetting {
    std::uint8_t model;
    std::uint16_t code;
    // Counts from the start of the 512-byte block as SetupLink::Block returns it.
    int offset;
    // The 16-bit value as it is sent; expected holds the same value as stored, low byte first, or
    // the low byte alone for a one-byte field.
    std::uint16_t value;
    std::vector<std::uint8_t> expected;
};
// One row per family, used by the tests that loop over both. 0xFFCE is -50 as a signed 16-bit
// number, so its two bytes are CE FF.
const StoredSetting kStoredSettings[] = {
    {0x11, wire::setting::wz::kLevel, wire::info::kLevel.offset, 0xFFCE, {0xCE, 0xFF}},   // WZ: level, i16
    {0x21, wire::setting::rv::kBrightness, wire::info::kBrightness.offset, 0xFB, {0xFB}}, // RV: brightness
};

// One connection opened with OpenConnect and read with the older parser.
struct SetupLink {
    // Open fills the socket and the timer, and the destructor gives both back. A copy would close
    // the same connection a second time, so the struct is used in place or passed by reference.
    IRF_SOCKET sock = IRF_INVALID_SOCKET;
    IRF_HANDLE timer = nullptr;
    CameraRecord camera;
    IRF_RESULT_T Open(std::uint16_t port) {
        const std::string text = std::to_string(port);
        return OpenConnect(&sock, &timer, "127.0.0.1", text.c_str(), 2, 1);
    }
    // The tests expect 1 from a send but IRF_OK from a receive. The last two parameters are fixed
    // at 0; a setting that needs them goes through SendMessageToCamera directly.
    IRF_RESULT_T Send(std::uint32_t type, std::uint16_t code = 0, std::uint16_t value = 0, std::uint32_t p1 = 0) {
        return SendMessageToCamera(sock, &timer, type, code, value, p1, 0, 0);
    }
    // The next packet of one of the kinds, skipping acknowledgements of other kinds.
    IRF_RESULT_T NextOf(std::int32_t kind) {
        // The limit turns a packet that does not come, while others keep arriving, into a failed
        // test instead of an endless loop. A result other than IRF_OK ends the search at once, so
        // a refusal is seen as its result code.
        for (int i = 0; i < 50; ++i) {
            const IRF_RESULT_T r = GetIRImages(sock, &timer, &camera.rec);
            if (r != IRF_OK || camera.rec.packetKind == kind)
                return r;
        }
        return -9999;
    }
    // Copies the bytes out, so a block kept for comparison is not changed by the next packet,
    // which is read into the same record. It is meaningful only after a camera information packet
    // has been received.
    std::vector<std::uint8_t> Block() const {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&camera.rec.cameraInfo);
        return {p, p + 512};
    }
    // Runs as well when a failed ASSERT leaves the test early, so the connection does not outlive
    // the test body.
    ~SetupLink() { CloseConnect(&sock, timer); }
};

class SetupProtocolTest : public qvtest::SimulatorTest {
protected:
    // Uses EXPECT because GoogleTest's ASSERT macros return without a value and do not compile in
    // a function that returns one. After a failure the test goes on with whatever block the record
    // holds.
    std::vector<std::uint8_t> RequestBlock(SetupLink& link) {
        EXPECT_EQ(1, link.Send(_IRF_REQ_CAM_DATA));
        EXPECT_EQ(IRF_OK, link.NextOf(IRF_KIND_CAMERA_INFO));
        return link.Block();
    }
    int Settings() { return sim().State().settingsApplied; }
};

TEST_F(SetupProtocolTest, StoredSettingIsInTheNextBlockPerFamily) {
    // Each row gets its own simulator, so the factory comparison and the count of one applied
    // setting hold for every pass.
    for (const StoredSetting& c : kStoredSettings) {
        SCOPED_TRACE(c.model);
        camsim::Options o;
        o.model = c.model;
        StartSim(o);
        SetupLink link;
        ASSERT_EQ(IRF_OK, link.Open(port()));
        const auto before = RequestBlock(link);
        EXPECT_EQ(before, sim().FactoryBlock());
        EXPECT_EQ(1, link.Send(_IRF_SET_CAM_DATA, c.code, c.value));
        ASSERT_EQ(IRF_OK, link.NextOf(IRF_KIND_ACK));
        EXPECT_EQ(c.code, link.camera.rec.ackValue1);
        const auto after = RequestBlock(link);
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), after.begin() + c.offset));
        // Builds the whole block that should come back: the first block with just the row's bytes
        // replaced. For the WZ row bytes 10 and 11 become CE and FF, and a change anywhere else
        // fails the comparison.
        auto expected = before;
        std::copy(c.expected.begin(), c.expected.end(), expected.begin() + c.offset);
        EXPECT_EQ(expected, after) << "only the row's bytes change";
        EXPECT_EQ(after, sim().State().block);
        EXPECT_EQ(1, Settings());
        sim().Stop();
    }
}

TEST_F(SetupProtocolTest, SmallModelsSendTheirOwnLayoutAndTheLibraryGetsTheStoredBlock) {
    // 16 and 10 lie on the two sides of the model <= 10 branch below, where the range index ends
    // up in different places.
    for (std::uint8_t model : {std::uint8_t{16}, std::uint8_t{10}}) {
        SCOPED_TRACE(int(model));
        camsim::Options o;
        o.model = model;
        // Both options are set to 1 so that their bytes can be told from zeros in either layout.
        o.tvSystem = 1;
        o.rangeIndex = 1;
        StartSim(o);
        SetupLink link;
        ASSERT_EQ(IRF_OK, link.Open(port()));
        EXPECT_EQ(1, link.Send(_IRF_SET_CAM_DATA, wire::setting::wz::kLevel, 0x0123));
        ASSERT_EQ(IRF_OK, link.NextOf(IRF_KIND_ACK));
        const auto block = RequestBlock(link);
        // State() keeps the common layout, and the library must arrive at the same bytes from the
        // different form the camera sent.
        EXPECT_EQ(sim().State().block, block);
        // The wire form differs: the small models keep the TV system at 11 and the range at 52.
        const auto sent = sim().InfoBlock();
        EXPECT_EQ(1, sent[11]);
        EXPECT_EQ(1, sent[52]);
        EXPECT_EQ(0, sent[0]);
        // The level 0x0123, low byte first. Byte 11 is the level's high byte in this layout but
        // the TV system in the wire form, and both happen to be 1 here.
        EXPECT_EQ(0x23, block[10]);
        EXPECT_EQ(0x01, block[11]);
        EXPECT_EQ(camsim::factory::kCameraId, block[8]);
        EXPECT_EQ(camsim::factory::kBaudIndex, block[9]);
        EXPECT_EQ(1, block[6]);
        // With the same range index of 1, model 10 leaves byte 7 at 0 and shows the 1 at byte 129,
        // while model 16 has it at byte 7.
        if (model <= 10) {
            EXPECT_EQ(0, block[7]);
            EXPECT_EQ(0, block[128]);
            EXPECT_EQ(1, block[129]);
        } else {
            EXPECT_EQ(1, block[7]);
        }
        // Copied with memcpy because the vector's bytes carry no promise of alignment for a 32-bit
        // read.
        std::uint32_t head;
        std::memcpy(&head, block.data(), 4);
        EXPECT_NE(0u, head);
        sim().Stop();
    }
}

TEST_F(SetupProtocolTest, ListedCodesAreRefusedAndResetRestoresTheFactoryBlock) {
    camsim::Options o;
    o.model = 0x11;
    o.nakCodes = {wire::setting::kTransparency};
    StartSim(o);
    SetupLink link;
    ASSERT_EQ(IRF_OK, link.Open(port()));
    EXPECT_EQ(1, link.Send(_IRF_SET_CAM_DATA, wire::setting::kTransparency, 1));
    // Read without NextOf so that the refusal has to be the very next packet. The record still
    // carries the refused code and the value sent with it.
    EXPECT_EQ(IRF_NAK, GetIRImages(link.sock, &link.timer, &link.camera.rec));
    EXPECT_EQ(wire::setting::kTransparency, link.camera.rec.ackValue1);
    EXPECT_EQ(1, link.camera.rec.ackValue2);

    EXPECT_EQ(1, link.Send(_IRF_SET_CAM_DATA, wire::setting::wz::kLevel, 999));
    ASSERT_EQ(IRF_OK, link.NextOf(IRF_KIND_ACK));
    // Makes the reset below mean something: if the level had changed nothing, the comparison with
    // the factory block would pass without a reset.
    EXPECT_NE(sim().FactoryBlock(), sim().State().block);
    // The reset travels as an ordinary setting code and is acknowledged like one.
    EXPECT_EQ(1, link.Send(_IRF_SET_CAM_DATA, camsim::kSettingReset));
    ASSERT_EQ(IRF_OK, link.NextOf(IRF_KIND_ACK));
    EXPECT_EQ(camsim::kSettingReset, link.camera.rec.ackValue1);
    EXPECT_EQ(sim().FactoryBlock(), RequestBlock(link));
    const auto state = sim().State();
    // The counters are not cleared by the reset. The level and the reset itself make two applied
    // settings, and the refused transparency is counted apart.
    EXPECT_EQ(1, state.resets);
    EXPECT_EQ(1, state.settingsRefused);
    EXPECT_EQ(2, state.settingsApplied);

    // Unknown codes are acknowledged and change nothing.
    EXPECT_EQ(1, link.Send(_IRF_SET_CAM_DATA, 0x7777, 5));
    ASSERT_EQ(IRF_OK, link.NextOf(IRF_KIND_ACK));
    EXPECT_EQ(0x7777, link.camera.rec.ackValue1);
    EXPECT_EQ(sim().FactoryBlock(), sim().State().block);
}

TEST_F(SetupProtocolTest, SystemMessageFollowsTheFirstBlockOnly) {
    camsim::Options o;
    o.model = 0x21;
    o.systemAfterBlock = true;
    o.systemWord = 0x01000100u;
    StartSim(o);
    SetupLink link;
    ASSERT_EQ(IRF_OK, link.Open(port()));
    RequestBlock(link);
    ASSERT_EQ(IRF_OK, link.NextOf(IRF_KIND_SYSTEM_DATA));
    EXPECT_EQ(0x01000100u, link.camera.rec.systemValue);
    RequestBlock(link);
    // An unknown setting serves as a probe: its acknowledgement comes after anything the second
    // block request set off.
    EXPECT_EQ(1, link.Send(_IRF_SET_CAM_DATA, 0x7777));
    // NextOf would skip a second system message and hide it, so the next packet is read directly.
    ASSERT_EQ(IRF_OK, GetIRImages(link.sock, &link.timer, &link.camera.rec));
    EXPECT_EQ(IRF_KIND_ACK, link.camera.rec.packetKind) << "no second system message";
    EXPECT_EQ(2, sim().State().blocksSent);
}

TEST_F(SetupProtocolTest, ResetInsteadOfTheBlockFailsTheReceive) {
    camsim::Options o;
    o.resetInsteadOfBlock = true;
    StartSim(o);
    SetupLink link;
    ASSERT_EQ(IRF_OK, link.Open(port()));
    // The request itself still goes out; the reset shows only in the receive that follows.
    EXPECT_EQ(1, link.Send(_IRF_REQ_CAM_DATA));
    EXPECT_EQ(IRF_SOCKET_RECV_ERROR, GetIRImages(link.sock, &link.timer, &link.camera.rec));
    // A block replaced by a reset does not count as sent.
    EXPECT_EQ(0, sim().State().blocksSent);
}

TEST_F(SetupProtocolTest, StreamAcknowledgementsAreCountedAndTheStateFileFollows) {
    qvtest::TempDir dir;
    camsim::Options o;
    o.model = 0x11;
    o.statePath = (dir / "camsim.state").string();
    StartSim(o);
    SetupLink link;
    ASSERT_EQ(IRF_OK, link.Open(port()));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(1, link.Send(_IRF_STREAM_OFF));
    // Sent on the same connection after the three stream messages, to give the file a changed
    // block and a settings counter to show.
    EXPECT_EQ(1, link.Send(_IRF_SET_CAM_DATA, wire::setting::wz::kLevel, 0x0102));
    ASSERT_EQ(IRF_OK, link.NextOf(IRF_KIND_ACK));
    // No reply to the three messages is read, so the test polls the counter. The file is opened
    // afterwards and must already agree with State().
    ASSERT_TRUE(qvtest::WaitFor([&] { return sim().State().streamAcks == 3; }));

    std::map<std::string, std::string> values;
    std::istringstream in(qvtest::TempDir::Read(dir / "camsim.state"));
    std::string line;
    while (std::getline(in, line))
        values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    // The state file has one NAME=VALUE per line, which the loop above split at the first equals
    // sign.
    EXPECT_EQ("3", values["stream_acks"]);
    EXPECT_EQ("1", values["settings_applied"]);
    // Two hexadecimal digits a byte make 1024 for 512 bytes, and byte n starts at character 2n:
    // byte 10 at 20 and byte 4 at 8. The level 0x0102 reads 0201 because its low byte is stored
    // first.
    ASSERT_EQ(1024u, values["block"].size());
    EXPECT_EQ("0201", values["block"].substr(20, 4)) << "level bytes 10..11";
    EXPECT_EQ("11", values["block"].substr(8, 2)) << "model 0x11 at byte 4";
}

TEST_F(SetupProtocolTest, WzSettingsWithMoreThanOneByte) {
    camsim::Options o;
    o.model = 0x11;
    StartSim(o);
    SetupLink link;
    ASSERT_EQ(IRF_OK, link.Open(port()));
    // Sends one setting with all its parameters, waits for the acknowledgement and returns the
    // simulator's stored block, so a step needs no block request of its own.
    auto setting = [&](std::uint16_t code, std::uint16_t value, std::uint32_t p1 = 0, std::uint32_t p2 = 0,
                       std::uint32_t p3 = 0) {
        EXPECT_EQ(1, SendMessageToCamera(link.sock, &link.timer, _IRF_SET_CAM_DATA, code, value, p1, p2, p3));
        EXPECT_EQ(IRF_OK, link.NextOf(IRF_KIND_ACK));
        return sim().State().block;
    };
    // Reads four bytes in the host's byte order from a place that need not be aligned; the caller
    // keeps at + 4 within the block.
    auto u32 = [](const std::vector<std::uint8_t>& b, int at) {
        std::uint32_t v;
        std::memcpy(&v, &b[static_cast<std::size_t>(at)], 4);
        return v;
    };
    // Addresses only with DHCP off.
    auto b = setting(wire::setting::kNetwork, 1, 0x01020304u, 0x05060708u, 0x090A0B0Cu);
    // With DHCP on, the three addresses sent along are dropped and the factory address stays.
    EXPECT_EQ(1, b[wire::info::kDhcp.offset]);
    EXPECT_EQ(camsim::factory::kAddress, u32(b, wire::info::kIpAddress.offset));
    b = setting(wire::setting::kNetwork, 0, 0x0A010203u, 0xFFFF0000u, 0x0A010001u);
    EXPECT_EQ(0, b[wire::info::kDhcp.offset]);
    EXPECT_EQ(0x0A010203u, u32(b, wire::info::kIpAddress.offset));
    EXPECT_EQ(0xFFFF0000u, u32(b, wire::info::kSubnetMask.offset));
    EXPECT_EQ(0x0A010001u, u32(b, wire::info::kGateway.offset));
    // An isotherm record by the number in the high byte; other numbers store nothing.
    b = setting(wire::setting::wz::kIsotherm, (2 << 8) | 1, 0x00123456u, 0xFFCE0100u);
    // Nine bytes, 307 to 315: the low byte of the value, then the first parameter and the second,
    // each low byte first. 0x00123456 gives 56 34 12 00 and 0xFFCE0100 gives 00 01 CE FF.
    const std::vector<std::uint8_t> record(b.begin() + 307, b.begin() + 316);
    EXPECT_EQ((std::vector<std::uint8_t>{1, 0x56, 0x34, 0x12, 0, 0x00, 0x01, 0xCE, 0xFF}), record);
    const auto beforeOther = b;
    EXPECT_EQ(beforeOther, setting(wire::setting::wz::kIsotherm, (3 << 8) | 1, 1, 2));
    // A NUC run is counted and leaves the period.
    b = setting(wire::setting::wz::kNuc, wire::setting::wz::kNucRunNow);
    // The same code carries two meanings: kNucRunNow adds a run and leaves byte 28 alone, while
    // another value such as 3 is stored there as the period.
    EXPECT_EQ(1, sim().State().nucRuns);
    EXPECT_EQ(camsim::factory::kNucPeriodIndex, b[28]);
    EXPECT_EQ(3, setting(wire::setting::wz::kNuc, 3)[28]);
    // The range switches the stream too.
    const auto normal = sim().RenderFrame(0);
    EXPECT_EQ(1, setting(wire::setting::kTempRange, 1)[7]);
    const auto high = sim().RenderFrame(0);
    // Fatal on a mismatch because the next line uses the first frame's middle index in both
    // frames.
    ASSERT_EQ(normal.size(), high.size());
    // Both frames are rendered with the same number and compared at the same place. The bound of 5
    // asks for a clear change of scale and not for an exact factor.
    EXPECT_GT(high[normal.size() / 2], normal[normal.size() / 2] * 5) << "a tenth of the temperature a count";
    // The TV system waits for the camera's reboot (the next connection); the frame keeps its size.
    EXPECT_EQ(1, setting(wire::setting::kTvMode, 0)[6]);
    SetupLink next;
    ASSERT_EQ(IRF_OK, next.Open(port()));
    EXPECT_EQ(0, RequestBlock(next)[6]);
    EXPECT_EQ(normal.size(), sim().RenderFrame(0).size());
}

} // namespace

namespace {

// A user palette (packet 40) is kept by its slot, in State() and in the state file; a slot other
// than 0 and 1 or a PNG count above 1000 is refused and changes nothing.
TEST_F(SetupProtocolTest, UserPalettesAreKeptBySlot) {
    qvtest::TempDir dir;
    camsim::Options o;
    o.model = 0x11;
    o.statePath = (dir / "camsim.state").string();
    StartSim(o);
    SetupLink link;
    ASSERT_EQ(IRF_OK, link.Open(port()));
    // As the checks below use it, the message has the slot at byte 7, 1024 bytes of entries from
    // 8, the PNG count at 1032 with its low byte first, and the PNG bytes from 1036.
    std::vector<std::uint8_t> msg(camsim::kPaletteMessageSize, 0);
    msg[7] = 1;
    // The pattern wraps at 256, so entry 37 is 259 - 256 = 3. Neighbouring bytes differ, which
    // exposes entries stored one place off.
    for (int i = 0; i < 1024; ++i)
        msg[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    msg[1032] = 3;
    msg[1036] = 0xAB;
    msg[1037] = 0xCD;
    msg[1038] = 0xEF;
    msg[1039] = 0x11; // beyond the count: not kept
    ASSERT_EQ(1, SendPaletteMessage(link.sock, &link.timer, msg.data()));
    ASSERT_EQ(IRF_OK, link.NextOf(IRF_KIND_ACK));
    // A copy, so the comparison after the refused messages is made against the state from before
    // them.
    const camsim::UserPalette stored = sim().State().userPalettes[1];
    ASSERT_TRUE(stored.received);
    EXPECT_EQ(std::vector<std::uint8_t>(msg.begin() + 8, msg.begin() + 1032), stored.entries);
    EXPECT_EQ(3u, stored.pngSize);
    EXPECT_EQ((std::vector<std::uint8_t>{0xAB, 0xCD, 0xEF}), stored.png);
    EXPECT_FALSE(sim().State().userPalettes[0].received);

    struct Bad {
        std::size_t offset;
        std::uint8_t value;
    };
    // Each case spoils one byte of a good message. Slot 2 is one past the last, and a 4 in the
    // count's second byte makes 4 * 256 + 3 = 1027, above the limit of 1000.
    for (const Bad& bad : {Bad{7, 2}, Bad{1033, 4} /* count 1027 */}) {
        auto wrong = msg;
        wrong[bad.offset] = bad.value;
        ASSERT_EQ(1, SendPaletteMessage(link.sock, &link.timer, wrong.data()));
        // NextOf returns the refusal's result code straight away, since it is not IRF_OK; the kind
        // passed in does not decide the outcome.
        EXPECT_EQ(-100, link.NextOf(IRF_KIND_NAK));
    }
    EXPECT_EQ(2, sim().State().palettesRefused);
    EXPECT_EQ(stored.entries, sim().State().userPalettes[1].entries);

    const std::string state = qvtest::TempDir::Read(dir / "camsim.state");
    // The file numbers palettes from 1, so slot 1 appears as user_palette2.
    EXPECT_NE(std::string::npos, state.find("user_palette2_png_size=3\n"));
    EXPECT_NE(std::string::npos, state.find("user_palette2_png=abcdef\n"));
    // The first four entries of the pattern: 0, 7, 14 and 21 in hexadecimal.
    EXPECT_NE(std::string::npos, state.find("user_palette2_entries=00070e15"));
    // A slot that received nothing has no entry in the file at all, not an empty one.
    EXPECT_EQ(std::string::npos, state.find("user_palette1_"));
    EXPECT_NE(std::string::npos, state.find("palettes_refused=2\n"));
}

} // namespace

namespace {

// The simulator program with --state: what the camera kept is there again after a restart, and a
// state file it cannot take stops it with a message and stays as it was.
class StateFileTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, which the tests then ask of CamsimProcess.
    std::vector<std::string> Options(std::uint8_t model) const {
        return {"--addr", "127.0.0.1", "--port",        "0", "--model", std::to_string(model), "--fps",
                "5",      "--state",   State().string()};
    }
    std::filesystem::path State() const { return m_dir / "camsim.state"; }
    std::map<std::string, std::string> Entries() const {
        std::map<std::string, std::string> values;
        std::istringstream in(qvtest::TempDir::Read(State()));
        for (std::string line; std::getline(in, line);)
            values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        return values;
    }

    // Declared before m_camsim, whose initialiser uses the path. Members are destroyed in reverse,
    // so the process object goes before the directory it writes into.
    qvtest::TempDir m_dir;
    qvtest::CamsimProcess m_camsim{m_dir / "camsim.err"};
};

TEST_F(StateFileTest, SettingsAndPalettesSurviveARestart) {
    for (const StoredSetting& c : kStoredSettings) {
        SCOPED_TRACE(c.model);
        // The file left by the previous row belongs to another model, and the simulator would
        // refuse to start with it.
        std::filesystem::remove(State());
        ASSERT_TRUE(m_camsim.Start(Options(c.model))) << m_camsim.Errors();
        std::vector<std::uint8_t> palette(camsim::kPaletteMessageSize, 0);
        palette[7] = 1; // slot 2
        for (int i = 0; i < 1024; ++i)
            palette[8 + std::size_t(i)] = static_cast<std::uint8_t>(i * 5);
        palette[1032] = 2;
        palette[1036] = 0x12;
        palette[1037] = 0x34;
        {
            // The inner scope closes this connection before the simulator is stopped.
            SetupLink link;
            ASSERT_EQ(IRF_OK, link.Open(m_camsim.Port()));
            EXPECT_EQ(1, link.Send(_IRF_SET_CAM_DATA, c.code, c.value));
            ASSERT_EQ(IRF_OK, link.NextOf(IRF_KIND_ACK));
            ASSERT_EQ(1, SendPaletteMessage(link.sock, &link.timer, palette.data()));
            ASSERT_EQ(IRF_OK, link.NextOf(IRF_KIND_ACK));
        }
        ASSERT_TRUE(m_camsim.Stop()) << m_camsim.Errors();
        // Taken after the process has ended, so the file can no longer change while it is read.
        const auto before = Entries();

        ASSERT_TRUE(m_camsim.Start(Options(c.model))) << m_camsim.Errors();
        SetupLink link;
        ASSERT_EQ(IRF_OK, link.Open(m_camsim.Port()));
        EXPECT_EQ(1, link.Send(_IRF_REQ_CAM_DATA));
        ASSERT_EQ(IRF_OK, link.NextOf(IRF_KIND_CAMERA_INFO));
        const auto block = link.Block();
        // The block comes over a new connection to the restarted program, so the setting must have
        // travelled through the file.
        EXPECT_EQ(c.expected, std::vector<std::uint8_t>(block.begin() + c.offset,
                                                        block.begin() + c.offset + std::ptrdiff_t(c.expected.size())));
        const auto after = Entries();
        // The restored counter still says 1: neither the restart nor the block request counts as a
        // setting.
        EXPECT_EQ("1", after.at("settings_applied"));
        // at() throws when an entry is missing, whereas operator[] would add an empty string and
        // let two missing entries compare equal.
        EXPECT_EQ(before.at("user_palette2_entries"), after.at("user_palette2_entries"));
        EXPECT_EQ("1234", after.at("user_palette2_png"));
        EXPECT_EQ(0u, after.count("user_palette1_entries"));
        EXPECT_TRUE(m_camsim.Stop()) << m_camsim.Errors();
    }
}

// A whole upload comes back as it was; one cut short comes back empty, so the next upload starts afresh.
TEST_F(StateFileTest, FirmwareUploadComesBackOnlyWhenWhole) {
    camsim::Options o;
    o.model = 0x11;
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole" : "cut");
        // The state of a simulator that is not started supplies valid values for everything else,
        // so the firmware record is the one thing that varies.
        camsim::SetupState state = camsim::Simulator(o).State();
        camsim::FirmwareUpload& fw = state.firmware;
        fw.version = 7;
        fw.size = 1500;
        fw.count = 2;
        // The cut upload has one block of two, is not marked complete, and holds 2048 bytes where
        // the whole one holds exactly its size of 1500.
        fw.blocksReceived = whole ? 2 : 1;
        fw.complete = whole;
        fw.bytes.assign(whole ? 1500 : 2048, 0x5A);
        ASSERT_TRUE(camsim::Simulator::WriteStateFile(state, State().string()));
        camsim::SetupState read;
        std::string error;
        // An incomplete upload does not make the file damaged: the read succeeds, and every
        // firmware field checked below comes back as zero or empty.
        ASSERT_TRUE(camsim::Simulator::ReadStateFile(State().string(), read, error)) << error;
        const camsim::FirmwareUpload& back = read.firmware;
        EXPECT_EQ(whole ? 2 : 0, back.blocksReceived);
        EXPECT_EQ(whole, back.complete);
        EXPECT_EQ(whole ? 7u : 0u, back.version);
        EXPECT_EQ(whole ? 1500u : 0u, back.size);
        EXPECT_EQ(whole ? 2 : 0, back.count);
        EXPECT_EQ(whole ? fw.bytes : std::vector<std::uint8_t>{}, back.bytes);
    }
}

TEST_F(StateFileTest, DamagedStateFileStopsTheStartAndIsKept) {
    // A whole file of the WZ camera, from the simulator's own writer.
    camsim::Options o;
    o.model = 0x11;
    ASSERT_TRUE(camsim::Simulator::WriteStateFile(camsim::Simulator(o).State(), State().string()));
    const std::string whole = qvtest::TempDir::Read(State());
    // Changes the first occurrence in a copy of the whole file. The text must occur in it:
    // otherwise find gives npos and replace throws out_of_range.
    auto replaced = [&whole](const std::string& from, const std::string& to) {
        std::string text = whole;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        std::uint8_t model;
        const char* says;
    };
    const Case cases[] = {
        {"cut in its block", whole.substr(0, 300), 0x11, "is damaged: block has no valid value"},
        {"cut after its block", whole.substr(0, whole.find('\n') + 1), 0x11, "is damaged: no blocks_sent"},
        {"not hexadecimal", replaced("block=00", "block=zz"), 0x11, "is damaged: block has no valid value"},
        {"a negative counter", replaced("resets=0", "resets=-4"), 0x11, "is damaged: resets has no valid value"},
        {"a line without a value", whole + "garbage\n", 0x11, "is damaged: line 15 is not NAME=VALUE"},
        {"an unknown entry", whole + "colour=red\n", 0x11, "is damaged: unknown entry colour"},
        {"a palette without its image", whole + "user_palette1_png_size=0\n", 0x11,
         "is damaged: no user_palette1_entries"},
        {"another camera's", whole, 0x21,
         "does not fit: it is of a camera of model 0x11 (resolution 0x01), not of model 0x21 (resolution 0x21)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir::Write(State(), c.text);
        EXPECT_FALSE(m_camsim.Start(Options(c.model)));
        // 1 is the status main returns for a state file it cannot take, as opposed to 2 for a bad
        // command line.
        EXPECT_EQ(1, m_camsim.ExitCode()) << "ended by itself, no crash";
        // A search and not an equality, because main adds its own prefix and a hint around this
        // text.
        EXPECT_NE(std::string::npos, m_camsim.Errors().find(c.says)) << m_camsim.Errors();
        EXPECT_EQ(c.text, qvtest::TempDir::Read(State())) << "the file is left as it was";
    }
}

} // namespace
