// Every result of the packet parsers and reply readers, from bytes written by hand on a local socket pair.
#include "linkkit/LinkTestSupport.h"

#include <cctype>
#include <fcntl.h>
#include <functional>

namespace {

namespace wire = qvlink::wire;

using Bytes = std::vector<std::uint8_t>;
using qvtest::Cat;
using qvtest::Packet;

// Builds the payload of an information packet: model code at offset 4, resolution code at 5, and
// one temperature range when the block is long enough for it. Tests pass another size to get a
// block that differs from a good one in its length alone.
Bytes Info(std::uint8_t model, std::uint8_t resolution, std::size_t size = 512) {
    Bytes b(size, 0);
    b[4] = model;
    b[5] = resolution;
    // The last write below ends at offset 358, so a shorter block must skip this part or it would
    // be written past its end.
    if (size >= 400) {
        b[339] = 0x01; // one range: -20..150 degC over raw 1000..18000
        // Temperatures are in tenths of a degree, so -200 stands for -20.0 and 1500 for 150.0.
        const std::int16_t lo = -200, hi = 1500;
        const std::uint16_t rlo = 1000, rhi = 18000;
        // These offsets are odd, so the 16-bit values are copied bytewise instead of being stored
        // through a cast pointer.
        std::memcpy(&b[347], &lo, 2);
        std::memcpy(&b[349], &hi, 2);
        std::memcpy(&b[355], &rlo, 2);
        std::memcpy(&b[357], &rhi, 2);
    }
    return b;
}

// Writes 16-bit little-endian pixels. The high byte runs from 0x10 to 0x2F, which keeps the values
// between 0x1000 and 0x2FFF (4096 to 12287), inside the raw range 1000..18000 that Info declares.
// Pixel 300, or 0x12C, becomes 0x112C. The pattern repeats after 8192 pixels.
Bytes Frame(std::size_t pixels) {
    Bytes b(pixels * 2);
    for (std::size_t i = 0; i < pixels; ++i) {
        b[2 * i] = static_cast<std::uint8_t>(i);
        b[2 * i + 1] = static_cast<std::uint8_t>(0x10 + (i >> 8) % 0x20);
    }
    return b;
}

// One scripted conversation: the state the record starts with, the bytes the camera sends, and the
// result of each parser call in order. The length of `results` decides how many calls are made.
struct Case {
    const char* what;
    bool legacy;                        // the older parser
    std::uint8_t model, resolution, tv; // preset information block
    Bytes stream;                       // what the camera sends before closing
    std::vector<IRF_RESULT_T> results;  // one per call
    // The packetKind in the record after the last listed call; the cases that end in an error
    // other than a nak expect IRF_KIND_NONE.
    std::int32_t lastKind;
    // Counted in pixels, not bytes: a frame of 76800 pixels is refused at a capacity of 76799. The
    // default of 1048576 is larger than the biggest frame used here, 307840 pixels.
    std::uint32_t capacity = 1024 * 1024;
};

// Both parsers run through the same test body, so a difference between the two suites below is a
// difference between the parsers.
class ParserCodes : public ::testing::TestWithParam<Case> {};

TEST_P(ParserCodes, ResultsInOrder) {
    const Case& k = GetParam();
    qvtest::RawPeer peer;
    qvtest::CameraRecord camera;
    // Presetting the information block lets a case begin with a frame and no information packet
    // before it. Cases that send that packet first leave these codes at zero and rely on the
    // parser to fill them in.
    camera.rec.cameraInfo.modelCode = k.model;
    camera.rec.cameraInfo.resolutionCode = k.resolution;
    camera.rec.cameraInfo.tvSystem = k.tv;
    // No slot is assigned yet. On the main road a frame then gives IRF_HANDLE_ERROR, unless an
    // information packet has taken a slot first.
    camera.rec.slotIndex = -1;
    camera.rec.frameCapacity = k.capacity;
    // The whole stream is written and closed before the first call, so a parser that asks for too
    // many bytes meets the close instead of waiting.
    peer.WriteThenClose(k.stream);
    IRF_HANDLE timer = nullptr;
    for (std::size_t i = 0; i < k.results.size(); ++i) {
        const IRF_RESULT_T r = k.legacy
                                   ? GetIRImages(peer.library(), &timer, &camera.rec)
                                   : QVSDK_GetIRImages(reinterpret_cast<void*>(peer.library()), &timer, &camera.rec);
        EXPECT_EQ(k.results[i], r) << k.what << " call " << i;
    }
    // Checked before the extra call below, which parses into the same record and could change the
    // kind.
    EXPECT_EQ(k.lastKind, camera.rec.packetKind) << k.what;
    // Calls that read their packet whole leave the stream in step: nothing is left but the close.
    const IRF_RESULT_T last = k.results.back();
    // Results such as IRF_PAYLOAD_SIZE_ERROR are left out because their cases make no promise
    // about the position in the stream. The extra call goes through GetIRImages for both roads.
    if (last == IRF_OK || last == IRF_NAK || last == IRF_NOT_SUPPORTED_PACKET || last == IRF_SMALL_FRAME_BUFFER) {
        EXPECT_EQ(IRF_CAMERA_DISCONNECTED, GetIRImages(peer.library(), &timer, &camera.rec)) << k.what;
    }
    // Closing releases the slot an information packet took for this socket.
    IRF_SOCKET sock = peer.library();
    CloseConnect(&sock, timer);
    // The descriptor has just been given to CloseConnect, so the peer must forget its number;
    // closing it again could hit an unrelated descriptor that has since reused it.
    peer.fds[0] = -1;
    ::shutdown(peer.fds[1], SHUT_RDWR);
}

// Ids no camera sends.
constexpr std::uint16_t kUnknownIds[2] = {0x99, 0x77};
// Both values are below 256, so their high bytes are written as plain zeros: 35, 0, 1, 0.
const Bytes kBadMagicNak = {static_cast<std::uint8_t>(wire::kBadMagicNakValue1), 0,
                            static_cast<std::uint8_t>(wire::kBadMagicNakValue2), 0};
// A valid packet that often follows another one in the streams below. It parses only if the packet
// before it was taken from the stream completely, down to the last payload byte.
const Bytes kAck = Packet(wire::packet::kAck, {1, 0, 2, 0});

// Googletest accepts only letters, digits and underscores in a parameter name, so "ack of 6 bytes"
// becomes ack_of_6_bytes. Descriptions must stay unique within a suite after this replacement.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}
// 384 x 289 = 110976 pixels, the frame size accepted for resolution code 0x20.
const std::size_t kSmall = 384 * 289;

// The main parser is strict about lengths: an ack of 6 bytes, an information block of 500, or
// system data of 60 is a payload size error. WZ models are refused, both in their information
// packet and by the preset model code. The resolution must be known and the slot taken before a
// frame is accepted, and the frame size must fit the announced resolution: after code 0x20, 640 x
// 481 pixels are refused. A frame too large for the buffer and an unknown id are still read to
// their end, which the ack behind them proves.
INSTANTIATE_TEST_SUITE_P(
    MainRoad, ParserCodes,
    ::testing::Values(
        Case{"ack", false, 0x21, 0x20, 0, kAck, {IRF_OK}, IRF_KIND_ACK},
        Case{"nak", false, 0x21, 0x20, 0, Packet(wire::packet::kNak, kBadMagicNak), {IRF_NAK}, IRF_KIND_NAK},
        Case{"ack of 6 bytes",
             false,
             0x21,
             0x20,
             0,
             Packet(wire::packet::kAck, {1, 0, 2, 0, 3, 0}),
             {IRF_PAYLOAD_SIZE_ERROR},
             IRF_KIND_NONE},
        Case{"length below the header",
             false,
             0x21,
             0x20,
             0,
             Bytes{0x02, 0x52, 0x54, 0x56, 8, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0},
             {IRF_PAYLOAD_SIZE_ERROR},
             IRF_KIND_NONE},
        Case{"information of 500 bytes",
             false,
             0x21,
             0x20,
             0,
             Packet(wire::packet::kCamData, Info(0x21, 0x20, 500)),
             {IRF_PAYLOAD_SIZE_ERROR},
             IRF_KIND_NONE},
        Case{"WZ information",
             false,
             0,
             0,
             0,
             Packet(wire::packet::kCamData, Info(0x1F, 0x01)),
             {IRF_NOT_SUPPORTED_MODEL},
             IRF_KIND_NONE},
        Case{"WZ frame",
             false,
             0x10,
             0,
             1,
             Packet(wire::packet::kFrame, Frame(110592)),
             {IRF_NOT_SUPPORTED_MODEL},
             IRF_KIND_NONE},
        Case{"unknown resolution",
             false,
             0x21,
             0x25,
             0,
             Packet(wire::packet::kFrame, Frame(16)),
             {IRF_INVALID_MODEL},
             IRF_KIND_NONE},
        Case{"frame without a slot",
             false,
             0x21,
             0x20,
             0,
             Packet(wire::packet::kFrame, Frame(kSmall)),
             {IRF_HANDLE_ERROR},
             IRF_KIND_NONE},
        Case{"frame of another resolution",
             false,
             0,
             0,
             0,
             Cat({Packet(wire::packet::kCamData, Info(0x21, 0x20)), Packet(wire::packet::kFrame, Frame(640 * 481))}),
             {IRF_OK, IRF_PAYLOAD_SIZE_ERROR},
             IRF_KIND_NONE},
        Case{"frame into a small buffer",
             false,
             0,
             0,
             0,
             Cat({Packet(wire::packet::kCamData, Info(0x21, 0x20)), Packet(wire::packet::kFrame, Frame(kSmall)), kAck}),
             {IRF_OK, IRF_SMALL_FRAME_BUFFER, IRF_OK},
             IRF_KIND_ACK,
             1000},
        Case{"information then frame",
             false,
             0,
             0,
             0,
             Cat({Packet(wire::packet::kCamData, Info(0x21, 0x20)), Packet(wire::packet::kFrame, Frame(kSmall))}),
             {IRF_OK, IRF_OK},
             IRF_KIND_IMAGE},
        Case{"unknown id is stepped over",
             false,
             0x21,
             0x20,
             0,
             Cat({Packet(kUnknownIds[0], Bytes(10, 0xEE)), kAck}),
             {IRF_NOT_SUPPORTED_PACKET, IRF_OK},
             IRF_KIND_ACK},
        Case{"system data of 60 bytes",
             false,
             0x21,
             0x20,
             0,
             Packet(wire::packet::kSystemData, Bytes(60)),
             {IRF_PAYLOAD_SIZE_ERROR},
             IRF_KIND_NONE},
        Case{"system data",
             false,
             0x21,
             0x20,
             0,
             Packet(wire::packet::kSystemData, Bytes(64, 1)),
             {IRF_OK},
             IRF_KIND_SYSTEM_DATA},
        Case{"reply 162 of 20 bytes",
             false,
             0x21,
             0x20,
             0,
             Packet(wire::packet::kReply162, Bytes(20)),
             {IRF_PAYLOAD_SIZE_ERROR},
             IRF_KIND_NONE},
        Case{"closed at once", false, 0x21, 0x20, 0, {}, {IRF_CAMERA_DISCONNECTED}, IRF_KIND_NONE},
        Case{"closed inside a header",
             false,
             0x21,
             0x20,
             0,
             Bytes{0x02, 0x52, 0x54},
             {IRF_CAMERA_DISCONNECTED},
             IRF_KIND_NONE}),
    CaseName);

// The older parser accepts acks of 2 or 6 bytes and system data of 12, where the main one insists
// on exact sizes. It also takes WZ frames: model 0x05 expects 320 x 240 = 76800 pixels, model 0x15
// with resolution 1 expects 307840. A size flag that contradicts the model, or TV code 3, is an
// invalid model. An 8-bit image has one byte per pixel, 110592 for TV code 1, and is stepped over
// on an RV camera. Model 0x21 needs a slot for its frame, model 0x20 does not.
INSTANTIATE_TEST_SUITE_P(
    OlderRoad, ParserCodes,
    ::testing::Values(
        Case{"ack of 6 bytes",
             true,
             0x10,
             0,
             0,
             Cat({Packet(wire::packet::kAck, {1, 0, 2, 0, 3, 0}), kAck}),
             {IRF_OK, IRF_OK},
             IRF_KIND_ACK},
        Case{"ack of 2 bytes", true, 0x10, 0, 0, Packet(wire::packet::kAck, {9, 0}), {IRF_OK}, IRF_KIND_ACK},
        Case{"WZ size flag mismatch",
             true,
             0x05,
             1,
             0,
             Packet(wire::packet::kFrame, Frame(76800)),
             {IRF_INVALID_MODEL},
             IRF_KIND_NONE},
        Case{"WZ TV code without a size",
             true,
             0x05,
             0,
             3,
             Packet(wire::packet::kFrame, Frame(76800)),
             {IRF_INVALID_MODEL},
             IRF_KIND_NONE},
        Case{"WZ 640 frame", true, 0x15, 1, 0, Packet(wire::packet::kFrame, Frame(307840)), {IRF_OK}, IRF_KIND_IMAGE},
        Case{"WZ 640 frame of a wrong size",
             true,
             0x15,
             1,
             0,
             Packet(wire::packet::kFrame, Frame(307839)),
             {IRF_PAYLOAD_SIZE_ERROR},
             IRF_KIND_NONE},
        Case{"WZ frame too big for the buffer",
             true,
             0x05,
             0,
             0,
             Cat({Packet(wire::packet::kFrame, Frame(76800)), kAck}),
             {IRF_SMALL_FRAME_BUFFER, IRF_OK},
             IRF_KIND_ACK,
             76799},
        Case{"8-bit image",
             true,
             0x05,
             0,
             1,
             Packet(wire::packet::kImage8, Bytes(110592, 7)),
             {IRF_OK},
             IRF_KIND_IMAGE_8BIT},
        Case{"8-bit image of a wrong size",
             true,
             0x05,
             0,
             1,
             Packet(wire::packet::kImage8, Bytes(1000, 7)),
             {IRF_PAYLOAD_SIZE_ERROR},
             IRF_KIND_NONE},
        Case{"8-bit image on an RV camera",
             true,
             0x21,
             0x20,
             0,
             Cat({Packet(wire::packet::kImage8, Bytes(100)), kAck}),
             {IRF_NOT_SUPPORTED_PACKET, IRF_OK},
             IRF_KIND_ACK},
        Case{"RV frame without a slot",
             true,
             0x21,
             0x20,
             0,
             Packet(wire::packet::kFrame, Frame(kSmall)),
             {IRF_HANDLE_ERROR},
             IRF_KIND_NONE},
        Case{"model 0x20 frame needs no slot",
             true,
             0x20,
             0x20,
             0,
             Packet(wire::packet::kFrame, Frame(kSmall)),
             {IRF_OK},
             IRF_KIND_IMAGE},
        Case{"system data of any length",
             true,
             0x10,
             0,
             0,
             Packet(wire::packet::kSystemData, Bytes(12, 2)),
             {IRF_OK},
             IRF_KIND_SYSTEM_DATA},
        Case{"unknown id",
             true,
             0x10,
             0,
             0,
             Cat({Packet(kUnknownIds[1], Bytes(3)), kAck}),
             {IRF_NOT_SUPPORTED_PACKET, IRF_OK},
             IRF_KIND_ACK}),
    CaseName);

TEST(ParserArguments, NullRecordTimerAndBuffers) {
    // Nothing is written to this peer, so the results below have to come from checks made before
    // the parser tries to receive.
    qvtest::RawPeer peer;
    qvtest::CameraRecord camera;
    IRF_HANDLE timer = nullptr;
    // The record is shared by both passes, so every field spoiled in the body must be put back
    // before the loop comes round.
    for (bool legacy : {false, true}) {
        auto parse = [&](IRF_HANDLE* t, IRF_IR_CAM_DATA_T* d) {
            return legacy ? GetIRImages(peer.library(), t, d)
                          : QVSDK_GetIRImages(reinterpret_cast<void*>(peer.library()), t, d);
        };
        // A missing record or timer pointer is an argument error, while missing buffers inside a
        // valid record are reported as an allocation error.
        EXPECT_EQ(IRF_INVALID_ARGUMENT, parse(&timer, nullptr));
        EXPECT_EQ(IRF_INVALID_ARGUMENT, parse(nullptr, &camera.rec));
        camera.rec.pFrame = nullptr;
        EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, parse(&timer, &camera.rec));
        // Restored before the next field is spoiled, so that one fault at a time is tested and the
        // result can be traced to it.
        camera.rec.pFrame = camera.frame.data();
        camera.rec.pStaging = nullptr;
        EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, parse(&timer, &camera.rec));
        camera.rec.pStaging = camera.staging.data();
        camera.rec.stagingPending = 9000; // counters that do not fit the staging buffer
        EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, parse(&timer, &camera.rec));
        camera.rec.stagingPending = 0;
    }
}

TEST(ParserArguments, SocketErrorWhileReceiving) {
    // A valid descriptor that is not a socket: receiving from it fails with an error, which must
    // be told apart from the orderly close that gives IRF_CAMERA_DISCONNECTED.
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    qvtest::CameraRecord camera;
    IRF_HANDLE timer = nullptr;
    EXPECT_EQ(IRF_SOCKET_RECV_ERROR, GetIRImages(fd, &timer, &camera.rec));
    // The main parser takes its socket as a void pointer holding the descriptor number, so the int
    // is widened to pointer size before the cast.
    EXPECT_EQ(IRF_SOCKET_RECV_ERROR,
              QVSDK_GetIRImages(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), &timer, &camera.rec));
    ::close(fd);
}

TEST(ParserMagic, BadMagicIsAnsweredOnceOnBothRoads) {
    for (bool legacy : {false, true}) {
        // A new peer for each road, so that the bytes read back below belong to this parser alone.
        qvtest::RawPeer peer;
        qvtest::CameraRecord camera;
        IRF_HANDLE timer = nullptr;
        // The first packet is a bare header with a wrong first word, and a valid ack follows
        // directly behind it.
        peer.Write(Cat({Packet(wire::packet::kFrame, {}, 0x11111111u), kAck}));
        const IRF_RESULT_T r = legacy ? GetIRImages(peer.library(), &timer, &camera.rec)
                                      : QVSDK_GetIRImages(reinterpret_cast<void*>(peer.library()), &timer, &camera.rec);
        EXPECT_EQ(IRF_PACKET_MAGIC_ERROR, r);
        // The negative acknowledgement 35, 1 went back; the keep-alive it restarted may follow it.
        const Bytes sent = peer.ReadSent();
        // A nak is 16 header bytes plus two 16-bit values, 20 in all. More may have arrived, so
        // the size is a lower bound and just the first 20 bytes are compared.
        ASSERT_GE(sent.size(), 20u);
        EXPECT_EQ(Packet(wire::packet::kNak, kBadMagicNak), Bytes(sent.begin(), sent.begin() + 20));
        // The ack parses normally, so the parser has consumed the bad header and the connection
        // remains usable after the error.
        EXPECT_EQ(IRF_OK, GetIRImages(peer.library(), &timer, &camera.rec));
        EXPECT_EQ(IRF_KIND_ACK, camera.rec.packetKind);
        // Without a socket pointer this call deals with the timer alone; the descriptor stays with
        // the peer.
        CloseConnect(nullptr, timer);
    }
}

// The standalone readers answer from a staging buffer of their own.
TEST(ReplyReaderCodes, ResultsOfEachReader) {
    // One reply stream for one reader. nakBytesSent is 20 where the reader must answer with a nak,
    // and 0 where it must send nothing at all.
    struct ReaderCase {
        const char* what;
        Bytes stream;
        std::function<IRF_RESULT_T(IRF_SOCKET, IRF_HANDLE*)> read;
        IRF_RESULT_T result;
        std::size_t nakBytesSent;
    };
    IRF_SYS_DATA_T sys{};
    IRF_UPDATE_DATA_T update{};
    IRF_FPGA_REG_DATA_T fpga{};
    auto tables = std::make_unique<IRF_TEMP_TABLE_DATA_T>();
    // RecvEEPROM gets a bare pointer without a length, so the buffer has to hold a complete image
    // even though the cases here end early.
    Bytes eeprom(IRF_EEPROM_SIZE);
    // The readers write into the objects declared above, which live across all cases; the check of
    // sys after the loop depends on that.
    auto sysRead = [&](IRF_SOCKET s, IRF_HANDLE* t) { return GetCamSysData(s, t, &sys); };
    auto updRead = [&](IRF_SOCKET s, IRF_HANDLE* t) { return GetUpdateData(s, t, &update); };
    auto fpgaRead = [&](IRF_SOCKET s, IRF_HANDLE* t) { return GetFpgaRegData(s, t, &fpga); };
    auto tabRead = [&](IRF_SOCKET s, IRF_HANDLE* t) { return GetCamTempTable(s, t, tables.get()); };
    // This reader works without a timer, so null is passed in place of the one the loop supplies.
    auto eeRead = [&](IRF_SOCKET s, IRF_HANDLE*) { return RecvEEPROM(s, nullptr, eeprom.data()); };
    // The id is that of system data, yet the fpga and EEPROM readers report the magic and not a
    // foreign id, so the magic must be checked before the id.
    const Bytes badMagic = Packet(wire::packet::kSystemData, Bytes(64), 0x22222222u);
    // The readers disagree about a packet with another id: those for system data and tables return
    // IRF_OK, while update, fpga and EEPROM return IRF_NOT_SUPPORTED_PACKET. A nak is recognised
    // even when its first word is wrong, so that test comes ahead of the magic check. The table
    // reader needs more than one packet, so a close after the first one is a disconnect and not a
    // success.
    const std::vector<ReaderCase> cases = {
        {"system: other id", Packet(wire::packet::kFrame, Bytes(8)), sysRead, IRF_OK, 0},
        {"system: ack", Packet(wire::packet::kAck, {4, 0, 5, 0}), sysRead, IRF_OK, 0},
        {"system: nak before the magic", Packet(wire::packet::kNak, {4, 0, 5, 0}, 0x33333333u), sysRead, IRF_NAK, 0},
        {"system: bad magic", badMagic, sysRead, IRF_PACKET_MAGIC_ERROR, 20},
        {"system: closed", {}, sysRead, IRF_CAMERA_DISCONNECTED, 0},
        {"update: other id", Packet(wire::packet::kFrame, Bytes(8)), updRead, IRF_NOT_SUPPORTED_PACKET, 0},
        {"fpga: other id", Packet(wire::packet::kFrame, Bytes(8)), fpgaRead, IRF_NOT_SUPPORTED_PACKET, 0},
        {"fpga: bad magic", badMagic, fpgaRead, IRF_PACKET_MAGIC_ERROR, 20},
        {"tables: other id", Packet(wire::packet::kFrame, Bytes(8)), tabRead, IRF_OK, 0},
        {"tables: the first then closed", Packet(wire::packet::kTempTable, Bytes(2056)), tabRead,
         IRF_CAMERA_DISCONNECTED, 0},
        {"eeprom: bad magic sends nothing", badMagic, eeRead, IRF_PACKET_MAGIC_ERROR, 0},
        {"eeprom: other id", Packet(wire::packet::kFrame, Bytes(8)), eeRead, IRF_NOT_SUPPORTED_PACKET, 0},
        {"eeprom: short image", Packet(wire::packet::kEepromData, Bytes(100)), eeRead, IRF_PAYLOAD_SIZE_ERROR, 0},
        {"eeprom: nak", Packet(wire::packet::kNak, {1, 0, 1, 0}), eeRead, IRF_NAK, 0},
    };
    for (const auto& k : cases) {
        qvtest::RawPeer peer;
        peer.Write(k.stream);
        // Ends the camera's stream behind the scripted bytes, so a reader that wants more gets a
        // close instead of waiting. What the library sent can still be collected afterwards.
        peer.CloseCamera();
        IRF_HANDLE timer = nullptr;
        EXPECT_EQ(k.result, k.read(peer.library(), &timer)) << k.what;
        const Bytes sent = peer.ReadSent();
        if (k.nakBytesSent) {
            // A restarted keep-alive may follow the nak, hence at least 20 bytes and not exactly
            // 20.
            ASSERT_GE(sent.size(), k.nakBytesSent) << k.what;
            EXPECT_EQ(Packet(wire::packet::kNak, kBadMagicNak), Bytes(sent.begin(), sent.begin() + 20)) << k.what;
        } else {
            // Neither a nak nor a keep-alive may have gone out, which also shows that these
            // results leave the connection silent.
            EXPECT_TRUE(sent.empty()) << k.what;
        }
        CloseConnect(nullptr, timer);
    }
    // The ack and the nak both carried 4 as their first value. The bad magic and closed cases that
    // ran after them must not have overwritten it.
    EXPECT_EQ(4, sys.ackValue1); // from the last system case that carried values
    // Descriptor 0 is standard input here, so the null checks in both calls have to come before
    // any attempt to receive. As with the parsers, a missing record is an argument error and a
    // missing buffer an allocation error.
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetCamSysData(0, nullptr, nullptr));
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, RecvEEPROM(0, nullptr, nullptr));
}

} // namespace
