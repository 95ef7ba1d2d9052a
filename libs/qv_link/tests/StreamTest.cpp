// Receiving against the simulator: frames of both families, faults in the stream, replies and reply readers.
#include "linkkit/LinkTestSupport.h"

#include "qv_link/QvByteReader.h"
#include "qv_link/QvLinkProtocol.h"

#include <thread>

namespace {

using qvtest::Connection;
namespace wire = qvlink::wire;
namespace info = wire::info;

// A field of the information block and the value the simulator announces in it.
struct Announced {
    const char* name;
    wire::Field field;
    // Held unsigned, so a signed field has to be cast to 16 bits before it is stored here. A level
    // offset of -35 becomes 65501, which is what a two-byte read returns; widened directly it
    // would be 0xFFFFFFDD and never match.
    std::uint32_t value;
};

// Reads a little-endian number by the field's width. Any width other than 1 or 2 is read as four
// bytes, so the ten-byte range names must not be passed through here.
std::uint32_t ReadField(qvlink::ByteReader& in, wire::Field f) {
    return f.width == 1 ? in.U8At(f.offset) : f.width == 2 ? in.LE16At(f.offset) : in.LE32At(f.offset);
}

// Compares the listed fields through one reader over the whole block. A mismatch prints the
// field's name and offset and the loop continues.
void ExpectAnnounced(const IRF_CAMERA_INFO_T& block, const std::vector<Announced>& fields) {
    auto in = qvlink::ByteReader::Over(block);
    for (const Announced& a : fields)
        EXPECT_EQ(a.value, ReadField(in, a.field)) << a.name << " at " << a.field.offset;
    // Catches a field whose offset or width reaches past the end of the block, apart from whether
    // its value happened to match.
    EXPECT_FALSE(in.Overflow());
}

// The fields both camera lines share, at the simulator's factory values.
std::vector<Announced> FactoryFields() {
    namespace f = camsim::factory;
    // Level and atmosphere go through a 16-bit cast because they may be negative, and the reader
    // returns their two bytes unsigned.
    return {{"camera id", info::kCameraId, f::kCameraId},
            {"baud rate", info::kBaudRate, f::kBaudIndex},
            {"level", info::kLevel, static_cast<std::uint16_t>(f::kLevel)},
            {"span", info::kSpan, f::kSpan},
            {"AGC mode", info::kAgcMode, f::kAgcMode},
            {"NUC period", info::kNucPeriod, f::kNucPeriodIndex},
            {"address", info::kIpAddress, f::kAddress},
            {"subnet", info::kSubnetMask, f::kSubnet},
            {"gateway", info::kGateway, f::kGateway},
            {"correction used", info::kCorrectionUsed, f::kCorrectionUsed},
            {"emissivity", info::kEmissivity, f::kEmissivity},
            {"transmission", info::kTransmission, f::kTransmission},
            {"atmosphere", info::kAtmosphere, static_cast<std::uint16_t>(f::kAtmosphere)}};
}

// Fixture for the main road. Stream starts the simulator, connects and switches the stream on;
// after that a test takes one packet with each call of Next and compares it with the simulator's
// own copy. Tests that run several cases stop the simulator themselves at the end of each.
class StreamTest : public qvtest::SimulatorTest {
protected:
    // Connects to a fresh simulator and starts its stream.
    void Stream(Connection& c, camsim::Options o) {
        // A rate of exactly 30 is taken as not chosen by the test and raised to 200, so that the
        // frames come quickly. Any other rate is kept.
        o.fps = o.fps == 30.0 ? 200.0 : o.fps;
        StartSim(o);
        ASSERT_EQ(IRF_OK, c.Open(port()));
        ASSERT_EQ(IRF_OK, QVSDK_SendCommand(c.sock, &c.timer, _IRF_STREAM_ON));
    }
    // The frame's pixels as the simulator sent them (image and telemetry row).
    void ExpectFrame(const Connection& c, int n) {
        // Frames are counted from 0 in the order the simulator sent them. The check for an empty
        // copy has to come first, because comparing an empty range succeeds whatever the caller's
        // buffer holds.
        const auto sent = sim().SentFrame(n);
        ASSERT_FALSE(sent.empty()) << "frame " << n;
        // Compares as many pixels as were sent. What lies behind them in the caller's buffer is
        // not looked at, so the buffer may be larger than the frame.
        ASSERT_TRUE(std::equal(sent.begin(), sent.end(), c.camera.frame.begin())) << "frame " << n;
    }
};

// Runs four pairs of model and resolution, one of them with the second telemetry layout, and takes
// three frames of each to show that the parser is still in step after the first.
TEST_F(StreamTest, FramesArriveAsSentForEveryResolution) {
    struct Case {
        std::uint8_t model, resolution;
        bool layoutB;
    };
    for (const Case& k :
         std::vector<Case>{{0x21, 0x20, false}, {0x21, 0x21, true}, {0x22, 0x22, false}, {0x20, 0x20, false}}) {
        // A new connection for each case, so no record, slot or buffered bytes of the previous
        // resolution are carried over.
        Connection c;
        camsim::Options o;
        o.model = k.model;
        o.resolution = k.resolution;
        o.telemetryLayoutB = k.layoutB;
        Stream(c, o);
        for (int n = 0; n < 3; ++n) {
            ASSERT_EQ(IRF_OK, c.Next()) << int(k.resolution) << " frame " << n;
            EXPECT_EQ(IRF_KIND_IMAGE, c.camera.rec.packetKind);
            ExpectFrame(c, n);
        }
        // The slot's last-frame copy holds the frame as it arrived.
        const auto sent = sim().SentFrame(2);
        EXPECT_TRUE(std::equal(sent.begin(), sent.end(), c.camera.rec.pSlot->pLastFrame));
        m_sim->Stop();
    }
}

// The SDK's view of the information block, field by field, against what the simulator says it announces.
TEST_F(StreamTest, InformationBlockCarriesTheSimulatorsDefaults) {
    // Model, range, level offset and focus motor are set explicitly, so the block is checked
    // against these choices as well as the factory values. The negative level offset also tests
    // the sign: -35 has to come back as -35 from the packed member.
    camsim::Options o;
    o.model = 0x22;
    o.resolution = wire::model::kRes1024x768;
    o.rangeIndex = 1;
    o.levelOffset = -35;
    o.focusMotor = 1;
    StartSim(o);
    Connection c;
    ASSERT_EQ(IRF_OK, c.Open(port()));
    // Open has already fetched the block, so it can be read here without another request and
    // without starting the stream.
    const IRF_CAMERA_INFO_T& block = c.camera.rec.cameraInfo;
    auto fields = FactoryFields();
    fields.insert(fields.end(), {{"model", info::kModelCode, o.model},
                                 {"resolution", info::kResolutionCode, o.resolution},
                                 {"range", info::kDynamicRange, o.rangeIndex},
                                 {"level offset", info::kLevelOffset, static_cast<std::uint16_t>(o.levelOffset)},
                                 {"focus motor", info::kFocusMotor, 1},
                                 {"zoom motor", info::kZoomMotor, 0},
                                 {"range mask", info::kRangeMask, camsim::kRangeMask}});
    // Both ranges are checked, since a wrong distance between the two entries would leave the
    // first one correct. The temperature limits are signed and take the 16-bit cast; the raw
    // limits do not.
    for (int k = 0; k < 2; ++k) {
        const camsim::RangeSpec& r = camsim::kRanges[k];
        fields.insert(fields.end(), {{"lower", info::kRangeLower.at(k), static_cast<std::uint16_t>(r.lowerTenth)},
                                     {"upper", info::kRangeUpper.at(k), static_cast<std::uint16_t>(r.upperTenth)},
                                     {"lowest raw", info::kRangeLowestRaw.at(k), r.lowestRaw},
                                     {"highest raw", info::kRangeHighestRaw.at(k), r.highestRaw}});
    }
    ExpectAnnounced(block, fields);
    // The record's named members lie where the header says.
    EXPECT_EQ(o.model, block.modelCode);
    const std::int16_t levelOffset = block.levelOffset; // copies: the record is packed
    const std::uint16_t rangeMask = block.rangeMask;
    EXPECT_EQ(o.levelOffset, levelOffset);
    EXPECT_EQ(camsim::kRangeMask, rangeMask);
    auto in = qvlink::ByteReader::Over(block);
    // Four characters are taken from the ten-byte name field, so this holds only while the
    // simulator's second range has a name of exactly four characters.
    EXPECT_EQ(std::string(camsim::kRanges[1].name),
              std::string(reinterpret_cast<const char*>(in.BytesAt(info::kRangeName.at(1).offset, 4).data()), 4));
    // The slot's ranges come from the same fields.
    ASSERT_NE(nullptr, c.camera.rec.pSlot);
    const std::uint16_t highestRaw = c.camera.rec.pSlot->ranges[1].highestRaw;
    EXPECT_EQ(camsim::kRanges[1].highestRaw, highestRaw);
}

// Frames go on arriving whole while the camera's frame counter wraps.
TEST_F(StreamTest, FrameCounterWrapsWithoutAStep) {
    Connection c;
    camsim::Options o;
    o.resolution = wire::model::kRes384x288;
    // Starts two counts below the wrap, so four frames carry 0xFFFFFFFE, 0xFFFFFFFF, 0 and 1 and
    // the wrap falls in the middle of the run.
    o.counterStart = 0xFFFFFFFEu;
    Stream(c, o);
    // Index of the first telemetry pixel: the image takes 384 x 288 = 110592 pixels and the
    // telemetry row comes right after it.
    const std::size_t row = 384u * 288u;
    for (std::uint32_t expected : {0xFFFFFFFEu, 0xFFFFFFFFu, 0u, 1u}) {
        ASSERT_EQ(IRF_OK, c.Next());
        EXPECT_EQ(IRF_KIND_IMAGE, c.camera.rec.packetKind);
        const std::span<const std::uint16_t> telemetry(c.camera.frame.data() + row, 384);
        // The telemetry offsets count bytes while the frame is an array of 16-bit pixels, so the
        // row is viewed as its 768 bytes before anything is read.
        qvlink::ByteReader in(std::as_bytes(telemetry));
        EXPECT_EQ(wire::kPacketMagic, in.LE32At(wire::telemetry::kMarker.offset));
        EXPECT_EQ(expected, in.LE32At(wire::telemetry::kFrameNumber.offset));
        EXPECT_EQ(camsim::kThermistorValue, in.LE16At(wire::telemetry::kThermistor));
    }
}

// The two modes are opposite cases of a stream that keeps no packet borders. In the first a packet
// arrives in many pieces, in the second several may arrive at once, and the parser has to find the
// same frames in both.
TEST_F(StreamTest, PacketsSplitOverManyWritesOrSharingOneWriteParse) {
    for (int mode = 0; mode < 2; ++mode) {
        Connection c;
        camsim::Options o;
        o.resolution = 0x20;
        // The piece size is odd, so the cuts do not keep falling on the borders of pixels or
        // headers.
        o.splitWrites = mode == 0 ? 97 : 0;
        o.coalesce = mode == 1;
        Stream(c, o);
        for (int n = 0; n < 4; ++n) {
            ASSERT_EQ(IRF_OK, c.Next()) << mode << " frame " << n;
            ExpectFrame(c, n);
        }
        m_sim->Stop();
    }
}

TEST_F(StreamTest, BadMagicIsAnsweredAndTheNextFrameStillParses) {
    Connection c;
    camsim::Options o;
    o.resolution = 0x20;
    o.badMagicAfterFrames = 1;
    Stream(c, o);
    ASSERT_EQ(IRF_OK, c.Next());
    ExpectFrame(c, 0);
    // Taken before the damaged packet is read, so that the wait below looks only at messages that
    // came after this point.
    const std::size_t before = sim().Received().size();
    EXPECT_EQ(IRF_PACKET_MAGIC_ERROR, c.Next());
    // The record must not go on saying that it holds an image, as it did after the previous call.
    EXPECT_EQ(IRF_KIND_NONE, c.camera.rec.packetKind);
    // The damaged packet does not count as a frame, so the next good one is number 1 in the
    // simulator's list.
    ASSERT_EQ(IRF_OK, c.Next());
    ExpectFrame(c, 1);
    // The library answered the damaged packet with a negative acknowledgement 35, 1.
    ASSERT_TRUE(WaitForId(wire::packet::kNak, before));
    // Goes through all messages received and checks every refusal among them, not just the one
    // that ended the wait.
    for (const auto& p : sim().Received())
        if (p.id == wire::packet::kNak) {
            EXPECT_EQ(wire::kBadMagicNakValue1, p.code);
            EXPECT_EQ(1, p.value);
        }
}

TEST_F(StreamTest, UnknownPacketIsSkippedAndTheStreamKeepsStep) {
    Connection c;
    camsim::Options o;
    o.resolution = 0x20;
    o.unknownPacketAfterFrames = 1;
    Stream(c, o);
    ASSERT_EQ(IRF_OK, c.Next());
    // The unknown packet costs exactly one call. Its payload has to be consumed as well, or the
    // next header would be read from the wrong place; frames 1 and 2 below show that it was.
    EXPECT_EQ(IRF_NOT_SUPPORTED_PACKET, c.Next());
    ASSERT_EQ(IRF_OK, c.Next());
    ExpectFrame(c, 1);
    ASSERT_EQ(IRF_OK, c.Next());
    ExpectFrame(c, 2);
}

// Two whole frames arrive, then the connection ends inside the third. The part that did arrive
// must not be reported as a frame.
TEST_F(StreamTest, CameraClosingMidFrameEndsWithPeerClosed) {
    Connection c;
    camsim::Options o;
    o.resolution = 0x21;
    o.closeAfterFrames = 2;
    o.closeMidFrame = true;
    Stream(c, o);
    EXPECT_EQ(IRF_OK, c.Next());
    EXPECT_EQ(IRF_OK, c.Next());
    EXPECT_EQ(IRF_CAMERA_DISCONNECTED, c.Next());
    EXPECT_EQ(IRF_CAMERA_DISCONNECTED, c.Next()); // and again, without waiting
}

// The stream is never started here, so each call of Next returns the answer to the request just
// before it. Requests and reads must stay in pairs.
TEST_F(StreamTest, AcknowledgementsAndRefusalsOfTheCamera) {
    StartSim();
    Connection c;
    ASSERT_EQ(IRF_OK, c.Open(port()));
    ASSERT_EQ(IRF_OK, QVSDK_SendCameraConfig(c.sock, &c.timer, wire::setting::kStreamMode, 4, 0, 0, 0));
    EXPECT_EQ(IRF_OK, c.Next());
    EXPECT_EQ(IRF_KIND_ACK, c.camera.rec.packetKind);
    // The acknowledgement names the setting it answers in its first value and carries 0 in the
    // second.
    EXPECT_EQ(wire::setting::kStreamMode, c.camera.rec.ackValue1);
    EXPECT_EQ(0, c.camera.rec.ackValue2);
    // The simulator refuses a command it does not know with "not supported".
    ASSERT_EQ(IRF_OK, QVSDK_SendCommand(c.sock, &c.timer, _IRF_CMD_80));
    // A refusal is returned as an error code, yet the record is filled in: the first value is the
    // refused packet's id and the second the reason, 1.
    EXPECT_EQ(IRF_NAK, c.Next());
    EXPECT_EQ(IRF_KIND_NAK, c.camera.rec.packetKind);
    EXPECT_EQ(wire::packet::kCmd80, c.camera.rec.ackValue1);
    EXPECT_EQ(1, c.camera.rec.ackValue2);
    ASSERT_EQ(IRF_OK, QVSDK_SendCommand(c.sock, &c.timer, _IRF_REQ_162));
    EXPECT_EQ(IRF_OK, c.Next());
    EXPECT_EQ(IRF_KIND_REPLY_162, c.camera.rec.packetKind);
    // One 32-bit and two 16-bit values, all different, so swapped or shortened fields would show.
    EXPECT_EQ(0xCAFEF00Du, c.camera.rec.reply162Value);
    EXPECT_EQ(0x1234, c.camera.rec.reply162Value2);
    EXPECT_EQ(0x5678, c.camera.rec.reply162Value3);
    ASSERT_EQ(IRF_OK, QVSDK_SendCommand(c.sock, &c.timer, _IRF_REQ_SYS_DATA));
    EXPECT_EQ(IRF_OK, c.Next());
    EXPECT_EQ(IRF_KIND_SYSTEM_DATA, c.camera.rec.packetKind);
    EXPECT_EQ(camsim::kSystemValue, c.camera.rec.systemValue);
}

TEST_F(StreamTest, LevelOffsetAndSmoothingOnTheMainRoad) {
    Connection c;
    camsim::Options o;
    o.resolution = 0x20;
    o.levelOffset = -20; // -2.0 degC in a range of 0.01 degC per count: 200 counts lower
    Stream(c, o);
    // Switched on after the stream has started but before the first frame is taken, so frame 0 is
    // already corrected.
    c.camera.rec.levelOffsetOn = 1;
    ASSERT_EQ(IRF_OK, c.Next());
    const auto sent = sim().SentFrame(0);
    const int lowest = camsim::kRanges[0].lowestRaw, highest = camsim::kRanges[0].highestRaw;
    // Only the image rows are compared with the correction. A pixel less than 200 counts above the
    // lowest raw value stops at that value and does not go below it.
    for (std::size_t i = 0; i < 384u * 288u; ++i)
        ASSERT_EQ(std::clamp(sent[i] - 200, lowest, highest), c.camera.frame[i]) << i;

    // Median smoothing of the 3 x 3 neighbourhood of the corrected frame.
    c.camera.rec.levelOffsetOn = 0;
    // With the level offset off again, the expected median can be worked out from the sent pixels
    // alone.
    c.camera.rec.smoothingMode = 3;
    ASSERT_EQ(IRF_OK, c.Next());
    const auto second = sim().SentFrame(1);
    // The chosen rows and columns include all four borders, where neighbours outside the image are
    // replaced by the nearest pixel inside. At the corner 0,0 the nine values are the corner
    // itself four times, its two direct neighbours twice each and the diagonal one once.
    for (int y : {0, 100, 287})
        for (int x : {0, 200, 383}) {
            std::vector<int> v;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    v.push_back(second[static_cast<std::size_t>(std::clamp(y + dy, 0, 287) * 384 +
                                                                std::clamp(x + dx, 0, 383))]);
            // Puts the fifth smallest of the nine values at index 4, which is the median, without
            // sorting the rest.
            std::nth_element(v.begin(), v.begin() + 4, v.end());
            EXPECT_EQ(v[4], c.camera.frame[static_cast<std::size_t>(y * 384 + x)]) << x << "," << y;
        }
    // The telemetry row is passed on as received.
    EXPECT_TRUE(std::equal(second.begin() + 384 * 288, second.end(), c.camera.frame.begin() + 384 * 288));
}

TEST_F(StreamTest, MissingTelemetryMarkerFailsTheLevelOffsetOnTheMainRoad) {
    Connection c;
    camsim::Options o;
    o.resolution = 0x20;
    o.noTelemetryMarker = true;
    o.levelOffset = 10;
    Stream(c, o);
    c.camera.rec.levelOffsetOn = 1;
    // A known pattern in the buffer makes it visible whether the failing call wrote anything.
    std::fill(c.camera.frame.begin(), c.camera.frame.end(), 0xABCD);
    EXPECT_EQ(IRF_INVALID_MODEL, c.Next());
    EXPECT_EQ(0xABCD, c.camera.frame[0]); // the caller's frame keeps its previous content
    // The same stream goes on without the correction, and the frame that arrives is number 1. The
    // failed call had therefore consumed frame 0 completely, and the marker is not needed when the
    // offset is off.
    c.camera.rec.levelOffsetOn = 0;
    EXPECT_EQ(IRF_OK, c.Next());
    ExpectFrame(c, 1);
}

// The setup program's road: the older parser with both families.
class LegacyStreamTest : public qvtest::SimulatorTest {
protected:
    // Connects and asks for the information block explicitly, then checks that the block is what
    // arrived. It does not start the stream; tests that need frames send that command themselves.
    // The caller's frame rate is always replaced by 200.
    void Open(camsim::Options o) {
        o.fps = 200;
        StartSim(o);
        const std::string p = std::to_string(port());
        ASSERT_EQ(IRF_OK, OpenConnect(&m_sock, &m_timer, "127.0.0.1", p.c_str(), 2, 1));
        ASSERT_EQ(IRF_OK, SendMessageToCamera(m_sock, &m_timer, _IRF_REQ_CAM_DATA, 0, 0, 0, 0, 0));
        ASSERT_EQ(IRF_OK, GetIRImages(m_sock, &m_timer, &m_camera.rec));
        ASSERT_EQ(IRF_KIND_CAMERA_INFO, m_camera.rec.packetKind);
    }
    // Runs even when a test stopped at an ASSERT, and closes the connection before the base
    // fixture does its own teardown.
    void TearDown() override {
        CloseConnect(&m_sock, m_timer);
        qvtest::SimulatorTest::TearDown();
    }
    IRF_SOCKET m_sock = IRF_INVALID_SOCKET;
    IRF_HANDLE m_timer = nullptr;
    // One record serves all connections of a test. Tests that reconnect must clear its staging
    // counters in between.
    qvtest::CameraRecord m_camera;
};

TEST_F(LegacyStreamTest, WzInformationIsRewrittenAndFramesArrive) {
    struct Case {
        std::uint8_t model, tv;
        std::uint32_t pixels;
    };
    // The models fall on both sides of the limits 10 and 16 used below. The frame sizes are 320 x
    // 240 = 76800, 384 x 288 = 110592 and 640 x 481 = 307840, so only the last has room for a row
    // beyond 480.
    for (const Case& k : std::vector<Case>{{0x05, 0, 76800}, {0x0C, 1, 110592}, {0x15, 1, 307840}}) {
        camsim::Options o;
        o.model = k.model;
        o.tvSystem = k.tv;
        o.rangeIndex = 1;
        Open(o);
        const IRF_CAMERA_INFO_T& info = m_camera.rec.cameraInfo;
        // Byte view of the block, for checking moved values by their position and not through a
        // named member.
        const auto* b = reinterpret_cast<const std::uint8_t*>(&info);
        EXPECT_EQ(k.model, info.modelCode);
        if (k.model <= 16) {
            EXPECT_EQ(0, info.resolutionCode);
            EXPECT_EQ(k.tv, info.tvSystem);
            EXPECT_EQ(7, b[8]); // camera id moved from byte 5
            EXPECT_EQ(2, b[9]);
            // The simulator was set to range 1 in every case, but model 5 must show range 0 and
            // carry 256 in bytes 128 and 129 instead, low byte first. Model 12 keeps range 1 and
            // has 0 there.
            EXPECT_EQ(k.model <= 10 ? 0 : 1, info.dynamicRange);
            EXPECT_EQ(k.model <= 10 ? 256 : 0, b[128] | b[129] << 8);
        } else {
            EXPECT_EQ(1, info.resolutionCode);
        }
        // These models get no slot on this road, unlike the RV model tested further down.
        EXPECT_EQ(nullptr, m_camera.rec.pSlot);
        ASSERT_EQ(IRF_OK, SendMessageToCamera(m_sock, &m_timer, _IRF_STREAM_ON, 0, 0, 0, 0, 0));
        // STREAM_OFF is sent after each image, and a second frame is still expected, so for these
        // models the command does not end the stream.
        for (int n = 0; n < 2; ++n) {
            ASSERT_EQ(IRF_OK, GetIRImages(m_sock, &m_timer, &m_camera.rec)) << int(k.model);
            EXPECT_EQ(IRF_KIND_IMAGE, m_camera.rec.packetKind);
            const auto sent = sim().SentFrame(n);
            // The size is checked first, so an empty or shortened copy cannot pass the comparison.
            ASSERT_EQ(k.pixels, sent.size());
            EXPECT_TRUE(std::equal(sent.begin(), sent.end(), m_camera.frame.begin()));
            // The stream acknowledgement the setup program sends before each WZ image.
            SendMessageToCamera(m_sock, &m_timer, _IRF_STREAM_OFF, 0, 0, 0, 0, 0);
        }
        CloseConnect(&m_sock, m_timer);
        m_sim->Stop();
        // The record outlives the connection. Bytes still counted as pending from the old stream
        // would otherwise be taken as the start of the next one.
        m_camera.rec.stagingPending = m_camera.rec.stagingOffset = 0;
    }
}

// The small WZ models send their block in a layout of their own; the older road's rewrite gives back
// every factory field at its common place.
TEST_F(LegacyStreamTest, SmallWzBlockCarriesTheSimulatorsDefaultsAfterTheRewrite) {
    for (std::uint8_t model : {std::uint8_t{0x05}, std::uint8_t{0x0C}, std::uint8_t{0x15}}) {
        camsim::Options o;
        o.model = model;
        o.tvSystem = 1;
        Open(o);
        // Built anew for each model, because the model's own rows are added to it.
        auto fields = FactoryFields();
        fields.push_back({"model", info::kModelCode, model});
        fields.push_back({"TV system", info::kTvSystem, 1});
        ExpectAnnounced(m_camera.rec.cameraInfo, fields);
        // Outside the moved bytes the block is the simulator's own.
        const auto sent = sim().FactoryBlock();
        auto in = qvlink::ByteReader::Over(m_camera.rec.cameraInfo);
        for (int k = 0; k < 2; ++k) {
            // Adding a number to a field moves its offset and keeps its width. The colour's place
            // inside a record is moved by the start of the records and by one record size for the
            // second isotherm.
            const wire::Field colour =
                info::wz_isotherm::kColour + (info::kIsothermRecords + info::kIsothermRecordSize * k);
            EXPECT_EQ(camsim::factory::kIsoColour[k], in.LE32At(colour.offset)) << int(model);
            // The same place is read from the simulator's own block, which shows that the rewrite
            // left these bytes where they were.
            EXPECT_EQ(qvlink::ByteReader(sent).LE32At(colour.offset), in.LE32At(colour.offset));
        }
        CloseConnect(&m_sock, m_timer);
        m_sim->Stop();
        m_camera.rec.stagingPending = m_camera.rec.stagingOffset = 0;
    }
}

TEST_F(LegacyStreamTest, WzEightBitImages) {
    camsim::Options o;
    o.model = 0x03;
    o.tvSystem = 0;
    o.image8 = true;
    Open(o);
    ASSERT_EQ(IRF_OK, SendMessageToCamera(m_sock, &m_timer, _IRF_STREAM_ON, 0, 0, 0, 0, 0));
    ASSERT_EQ(IRF_OK, GetIRImages(m_sock, &m_timer, &m_camera.rec));
    EXPECT_EQ(IRF_KIND_IMAGE_8BIT, m_camera.rec.packetKind);
    const auto sent = sim().SentFrame(0);
    // The caller's buffer is declared as 16-bit pixels but holds one byte per pixel for this kind
    // of image, so it is read as bytes.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(m_camera.frame.data());
    // Checks a sample of the pixels. The expected byte is the upper half of the 16-bit pixel, so
    // 0x1234 would arrive as 0x12.
    for (std::size_t i = 0; i < sent.size(); i += 997)
        ASSERT_EQ(sent[i] >> 8, bytes[i]) << i;
}

TEST_F(LegacyStreamTest, RvFramesKeepTheSmoothedMeanAndRefuseASmallBuffer) {
    camsim::Options o;
    o.model = 0x21;
    o.resolution = 0x20;
    Open(o);
    ASSERT_NE(nullptr, m_camera.rec.pSlot);
    m_camera.rec.smoothingMode = 3; // not applied on this road
    ASSERT_EQ(IRF_OK, SendMessageToCamera(m_sock, &m_timer, _IRF_STREAM_ON, 0, 0, 0, 0, 0));
    ASSERT_EQ(IRF_OK, GetIRImages(m_sock, &m_timer, &m_camera.rec));
    const auto sent = sim().SentFrame(0);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), m_camera.frame.begin()));
    // The slot's smoothed buffer holds the 3 x 3 mean of the image rows.
    const std::uint16_t* mean = m_camera.rec.pSmoothed;
    ASSERT_NE(nullptr, mean);
    // The points keep at least one pixel away from the border, so all nine neighbours lie inside
    // the image and no rule for the edges is needed.
    for (int y : {1, 150})
        for (int x : {1, 300}) {
            unsigned sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += sent[static_cast<std::size_t>((y + dy) * 384 + x + dx)];
            // Whole-number division drops the remainder: a sum of 100 gives a mean of 11.
            EXPECT_EQ(sum / 9, mean[y * 384 + x]);
        }
    // A frame larger than the caller's buffer is an error, and the stream keeps step.
    m_camera.rec.frameCapacity = 1000;
    // The refused frame is still taken off the stream. It was number 1, so the next successful
    // call delivers number 2.
    EXPECT_EQ(IRF_SMALL_FRAME_BUFFER, GetIRImages(m_sock, &m_timer, &m_camera.rec));
    // The capacity counts 16-bit pixels, not bytes.
    m_camera.rec.frameCapacity = static_cast<std::uint32_t>(m_camera.frame.size());
    ASSERT_EQ(IRF_OK, GetIRImages(m_sock, &m_timer, &m_camera.rec));
    const auto third = sim().SentFrame(2);
    EXPECT_TRUE(std::equal(third.begin(), third.end(), m_camera.frame.begin()));
}

// Each part sends one request and reads its answer with the matching reader. No stream is running,
// so no image can come between the two.
TEST_F(LegacyStreamTest, ReplyReaders) {
    Open({});
    IRF_SYS_DATA_T sys{};
    ASSERT_EQ(IRF_OK, SendCameraMessage(m_sock, &m_timer, _IRF_REQ_SYS_DATA, 0, 0));
    EXPECT_EQ(IRF_OK, GetCamSysData(m_sock, &m_timer, &sys));
    EXPECT_EQ(IRF_KIND_SYSTEM_DATA, sys.kind);
    EXPECT_EQ(5, sys.payload[5]);
    std::uint32_t value;
    // Copied out because offset 6 in the payload need not be aligned for a 32-bit read.
    std::memcpy(&value, sys.payload + 6, 4);
    EXPECT_EQ(camsim::kSystemValue, value);

    auto tables = std::make_unique<IRF_TEMP_TABLE_DATA_T>();
    ASSERT_EQ(IRF_OK, SendCameraMessage(m_sock, &m_timer, _IRF_REQ_TEMP_TABLE, 0, 0));
    // One request is answered with two tables, and a single call fills both.
    EXPECT_EQ(IRF_OK, GetCamTempTable(m_sock, &m_timer, tables.get()));
    EXPECT_EQ(IRF_KIND_TEMP_TABLE, tables->kind);
    // The expected byte is the index plus the packet id, 10 + 55 = 65 here and 66 in the other
    // table, so swapped tables would show.
    EXPECT_EQ(static_cast<std::uint8_t>(10 + wire::packet::kTempTable), tables->table55[10]);
    EXPECT_EQ(static_cast<std::uint8_t>(10 + wire::packet::kTempOffsetTable), tables->table56[10]);

    std::vector<std::uint8_t> block(IRF_UPDATE_BLOCK_SIZE, 0x3C);
    IRF_UPDATE_DATA_T update{};
    ASSERT_EQ(IRF_OK, SendUpdateMessage(m_sock, &m_timer, 0x01010101u, block.data()));
    EXPECT_EQ(IRF_OK, GetUpdateData(m_sock, &m_timer, &update));
    EXPECT_EQ(IRF_KIND_UPDATE_DATA, update.kind);
    EXPECT_EQ(0x3C, update.data[15]);

    const std::uint8_t regs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    IRF_FPGA_REG_DATA_T fpga{};
    ASSERT_EQ(IRF_OK, SendFpgaRegMessage(m_sock, &m_timer, 0x02020202u, regs));
    EXPECT_EQ(IRF_OK, GetFpgaRegData(m_sock, &m_timer, &fpga));
    EXPECT_EQ(IRF_KIND_FPGA_DATA, fpga.kind);
    // The eight register bytes come back as one little-endian number: the first byte, 1, is the
    // lowest.
    EXPECT_EQ(0x0807060504030201ull, fpga.data);

    // The read buffer starts as zeros and the image gets a changing pattern (0x5A, 0x5B, 0x58 and
    // so on), so lost or shifted bytes make the final comparison fail.
    std::vector<std::uint8_t> image(IRF_EEPROM_SIZE), back(IRF_EEPROM_SIZE);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    ASSERT_EQ(IRF_OK, SendSetEEPROM(m_sock, &m_timer, image.data()));
    IRF_SYS_DATA_T ack{};
    // The acknowledgement must be read before the next request, or it would still be waiting when
    // the EEPROM data is expected.
    EXPECT_EQ(IRF_OK, GetCamSysData(m_sock, &m_timer, &ack)); // the write is acknowledged
    EXPECT_EQ(wire::packet::kSetEeprom, ack.ackValue1);
    ASSERT_EQ(IRF_OK, SendGetEEPROM(m_sock, &m_timer));
    EXPECT_EQ(IRF_OK, RecvEEPROM(m_sock, nullptr, back.data()));
    EXPECT_EQ(image, back);

    // A refusal reaches the reader as -100 with its values.
    ASSERT_EQ(IRF_OK, SendCameraMessage(m_sock, &m_timer, _IRF_CMD_80, 0, 0));
    // The reader for update data is used on purpose with a request it does not belong to: it still
    // has to recognise the refusal. The record is the one filled above, so its kind changes from
    // update data to refusal.
    EXPECT_EQ(IRF_NAK, GetUpdateData(m_sock, &m_timer, &update));
    EXPECT_EQ(IRF_KIND_NAK, update.kind);
    EXPECT_EQ(wire::packet::kCmd80, update.ackValue1);
    EXPECT_EQ(1, update.ackValue2);
}

} // namespace
