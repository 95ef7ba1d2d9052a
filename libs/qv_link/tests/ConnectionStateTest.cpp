// Every call that takes a connection, in every state of one: before it is made, made, streaming, after the
// camera dropped it and after it was closed. Each call either works or returns one of its own codes; none
// crashes or waits for a camera that cannot answer.
#include "linkkit/LinkTestSupport.h"

#include "qv_link/QvLinkImage.h"
#include "qv_link/QvLinkProtocol.h"
#include "qv_link/QvLinkTsq.h"
#include "testkit/WaitFor.h"

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace wire = qvlink::wire;

// The numeric value is used as an index: Row::codes is read at static_cast<std::size_t>(state). A
// new or moved enumerator therefore needs the same change in kStates and in the five-entry lists
// that Send, Receive and Query build.
enum class State { NotConnected, Connected, Streaming, Dropped, Closed };
constexpr State kStates[] = {State::NotConnected, State::Connected, State::Streaming, State::Dropped, State::Closed};

const char* StateName(State s) {
    switch (s) {
    case State::NotConnected: return "NotConnected";
    case State::Connected: return "Connected";
    case State::Streaming: return "Streaming";
    case State::Dropped: return "Dropped";
    case State::Closed: return "Closed";
    }
    return "?";
}

// What a call works on: the caller's two handles and record, the simulator's port.
struct Link {
    // Stays all ones until a connect call writes a handle here, so the NotConnected rows pass
    // exactly this value to the library.
    void* sock = reinterpret_cast<void*>(-1);
    void* timer = nullptr;
    qvtest::CameraRecord camera;
    std::uint16_t port = 0;

    // One group of calls takes the socket as an integer, the QVSDK_ group as a void*. The link
    // keeps the pointer form and converts here; rows whose call changes an integer socket must
    // write it back to sock.
    IRF_SOCKET Sock() const { return reinterpret_cast<std::intptr_t>(sock); }
    IRF_HANDLE* Timer() { return &timer; }
    // Runs in every state, also when nothing was opened or a row has already closed the link, so
    // it relies on a repeated disconnect being harmless. The body runs before the members are
    // destroyed, so the record still exists while the connection is shut down.
    ~Link() { QVSDK_Disconnect(&sock, &timer); }
};

// A float answer as a code: the queries' refusals (-1, -1000, 0) stay as they are, any other temperature
// counts as working (1).
int TempCode(float t) {
    // Exact comparison works because these are fixed return values that a float holds exactly. The
    // price is that a measured temperature of exactly 0.0 or -1.0 would be taken for a refusal.
    if (t == -1.0f || t == -1000.0f || t == 0.0f)
        return static_cast<int>(t);
    // NaN and infinity become 0x7FFF, which no row using TempCode accepts, so they fail the test.
    // For example 23.5 gives IRF_OK, -1000 stays -1000, and NaN gives 0x7FFF.
    return std::isfinite(t) ? IRF_OK : 0x7FFF;
}

using Codes = std::vector<int>;

// One call under test with its expectations. The test body picks a row by its position in Rows(),
// runs the call on a link already in the wanted state and looks the result up in that state's
// list.
struct Row {
    // Also the first half of the generated test name, so it must be unique and hold only letters,
    // digits and underscores. The test body compares it with "QVSDK_Connect2" as well, so renaming
    // that row changes what is expected of it.
    const char* name;
    std::function<int(Link&)> call;
    std::uint16_t sentId;       // the packet the camera must see when the call works on a live connection (0: none)
    std::array<Codes, 5> codes; // accepted results, by state in kStates' order
};

const Codes kOk = {IRF_OK};
// A send just after the camera has gone may or may not notice the loss, so both outcomes pass.
const Codes kSendAfterDrop = {IRF_OK, IRF_SOCKET_RECV_ERROR};
const Codes kNoSocket = {IRF_SOCKET_RECV_ERROR};
const Codes kPeerGone = {IRF_CAMERA_DISCONNECTED, IRF_SOCKET_RECV_ERROR};
// A reply reader on a streaming connection may start inside a frame (the record's staging holds the rest).
const Codes kReplyWhileStreaming = {IRF_OK, IRF_PACKET_MAGIC_ERROR, IRF_PAYLOAD_SIZE_ERROR, IRF_NOT_SUPPORTED_PACKET};

// Without a connection a send still answers IRF_OK, so the code alone cannot show whether anything
// left. The id closes that gap: the test looks for the packet in the simulator's log and expects
// none when the link was not live.
Row Send(const char* name, std::function<int(Link&)> call, std::uint16_t id) {
    return {name, std::move(call), id, {kOk, kOk, kOk, kSendAfterDrop, kOk}};
}
// The id is 0 because a good result already proves that the request arrived and was answered. Only
// the streaming list differs between readers, hence the parameter.
Row Receive(const char* name, std::function<int(Link&)> call, Codes streaming) {
    return {name, std::move(call), 0, {kNoSocket, kOk, std::move(streaming), kPeerGone, kNoSocket}};
}
// Queries of the record: without camera information they refuse with `none`; once the connection is closed
// its slot is no longer the record's, and they refuse with `released` (never a success with cleared tables).
Row Query(const char* name, std::function<int(Link&)> call, Codes none, Codes released) {
    // Dropped is listed as working: the queries read what the record already holds, and losing the
    // camera does not clear it. Only closing the connection does.
    return {name, std::move(call), 0, {std::move(none), kOk, kOk, kOk, std::move(released)}};
}

std::vector<std::uint8_t> Zeros(std::size_t n) {
    return std::vector<std::uint8_t>(n, 0);
}

const std::vector<Row>& Rows() {
    // Built once on first use and never changed afterwards, so the indices from RowIndices, the
    // test names and the references held by test bodies all speak of the same rows.
    static const std::vector<Row> rows = [] {
        std::vector<Row> r;
        // Opening on a live connection replaces the caller's handles; the old connection is the caller's
        // to close, so the test closes it.
        auto reopen = [](Link& l, auto open) {
            // Both old handles are copied before the open call, which overwrites them in the link;
            // afterwards nothing else would still know the old connection.
            IRF_SOCKET old = l.Sock();
            IRF_HANDLE oldTimer = l.timer;
            const int result = open(l);
            // Nothing is closed if there was no earlier socket, or if the handle did not change.
            // In the second case the link still holds that socket, and closing it here would pull
            // it away from the link.
            if (old != IRF_INVALID_SOCKET && old != l.Sock())
                CloseConnect(&old, oldTimer);
            return result;
        };
        r.push_back({"OpenConnect",
                     [reopen](Link& l) {
                         return reopen(l, [](Link& k) {
                             IRF_SOCKET s = k.Sock();
                             const std::string port = std::to_string(k.port);
                             const int result = OpenConnect(&s, k.Timer(), "127.0.0.1", port.c_str(), 2, 1);
                             // Without writing the socket back, the link would keep the old handle
                             // and its destructor would never close the new connection.
                             k.sock = reinterpret_cast<void*>(static_cast<std::intptr_t>(s));
                             return result;
                         });
                     },
                     0,
                     {kOk, kOk, kOk, kOk, kOk}});
        r.push_back({"QVSDK_Connect2",
                     [reopen](Link& l) {
                         return reopen(l, [](Link& k) {
                             // The record is reused from the earlier state, and after streaming it
                             // may hold the rest of a frame. Those bytes belong to the old
                             // connection and must not be read as the start of the new one's
                             // reply.
                             k.camera.rec.stagingPending = k.camera.rec.stagingOffset = 0;
                             return QVSDK_Connect2(&k.sock, &k.timer, "127.0.0.1", k.port, &k.camera.rec);
                         });
                     },
                     wire::packet::kReqCamData,
                     {kOk, kOk, kOk, kOk, kOk}});
        r.push_back({"CloseConnect",
                     [](Link& l) {
                         IRF_SOCKET s = l.Sock();
                         const int result = CloseConnect(&s, l.timer);
                         // Whatever CloseConnect leaves in the local variable goes back to the
                         // link, since the destructor hands that handle to QVSDK_Disconnect.
                         l.sock = reinterpret_cast<void*>(static_cast<std::intptr_t>(s));
                         return result;
                     },
                     0,
                     {kOk, kOk, kOk, kOk, kOk}});
        // The link's destructor disconnects again after this call, and in the Closed state Reach
        // has done so before it. Here and below, int{...} compiles only while the return type
        // converts to int without narrowing.
        r.push_back({"QVSDK_Disconnect",
                     [](Link& l) { return int{QVSDK_Disconnect(&l.sock, &l.timer)}; },
                     0,
                     {kOk, kOk, kOk, kOk, kOk}});

        r.push_back(Send(
            "SendCameraMessage", [](Link& l) { return int{SendCameraMessage(l.Sock(), l.Timer(), _IRF_CMD_80, 0, 0)}; },
            wire::packet::kCmd80));
        r.push_back(Send(
            "SendMessageToCamera",
            [](Link& l) {
                return int{
                    SendMessageToCamera(l.Sock(), l.Timer(), _IRF_SET_CAM_DATA, wire::setting::kTempInfo, 0, 0, 0, 0)};
            },
            wire::packet::kSetCamData));
        r.push_back(Send(
            "QVSDK_SendCommand", [](Link& l) { return int{QVSDK_SendCommand(l.sock, &l.timer, _IRF_ALIVE)}; },
            wire::packet::kAlive));
        // The caller names only the setting, not a command, yet the camera must see the same
        // packet id as for SendMessageToCamera with _IRF_SET_CAM_DATA.
        r.push_back(Send(
            "QVSDK_SendCameraConfig",
            [](Link& l) {
                return int{QVSDK_SendCameraConfig(l.sock, &l.timer, wire::setting::rv::kNucNow, 0, 0, 0, 0)};
            },
            wire::packet::kSetCamData));
        r.push_back(Send(
            "SendPaletteMessage",
            [](Link& l) {
                // The call gets a bare pointer and no length, so the buffer must have the full
                // payload size from the wire constants. The same holds for the other message rows
                // below.
                const auto m = Zeros(wire::payload::kPalette);
                return int{SendPaletteMessage(l.Sock(), l.Timer(), m.data())};
            },
            wire::packet::kPalette));
        r.push_back(Send(
            "SendFirmwareMessage",
            [](Link& l) {
                const auto m = Zeros(wire::payload::kFirmware);
                return int{SendFirmwareMessage(l.Sock(), l.Timer(), 1, m.data())};
            },
            wire::packet::kFirmware));
        r.push_back(Send(
            "SendMacMessage",
            [](Link& l) {
                const auto m = Zeros(wire::payload::kMac);
                return int{SendMacMessage(l.Sock(), l.Timer(), 1, m.data())};
            },
            wire::packet::kMac));
        r.push_back(Send(
            "SendTempOffsetTableMessage",
            [](Link& l) {
                const auto m = Zeros(wire::payload::kTempTable);
                return int{SendTempOffsetTableMessage(l.Sock(), l.Timer(), m.data())};
            },
            wire::packet::kTempOffsetTable));
        r.push_back(Send(
            "SendUpdateMessage",
            [](Link& l) {
                const auto m = Zeros(wire::payload::kUpdate);
                return int{SendUpdateMessage(l.Sock(), l.Timer(), 1, m.data())};
            },
            wire::packet::kUpdate));
        r.push_back(Send(
            "SendFpgaRegMessage",
            [](Link& l) {
                const auto m = Zeros(wire::payload::kFpgaReg);
                return int{SendFpgaRegMessage(l.Sock(), l.Timer(), 1, m.data())};
            },
            wire::packet::kFpgaReg));
        r.push_back(Send(
            "SendSetEEPROM",
            [](Link& l) {
                const auto m = Zeros(wire::payload::kEeprom);
                return int{SendSetEEPROM(l.Sock(), l.Timer(), m.data())};
            },
            wire::packet::kSetEeprom));
        // Only the request is tested here and any answer stays unread; the RecvEEPROM row sends
        // the same request and reads the reply.
        r.push_back(Send(
            "SendGetEEPROM", [](Link& l) { return int{SendGetEEPROM(l.Sock(), l.Timer())}; },
            wire::packet::kGetEeprom));

        // The receiving calls, each after the request that makes the camera answer.
        r.push_back(Receive(
            "GetIRImages",
            [](Link& l) {
                // The send's own result is dropped on purpose. In NotConnected it would be IRF_OK
                // anyway, and only the reader's code is judged.
                SendMessageToCamera(l.Sock(), l.Timer(), _IRF_REQ_CAM_DATA, 0, 0, 0, 0, 0);
                return int{GetIRImages(l.Sock(), l.Timer(), &l.camera.rec)};
            },
            kOk));
        r.push_back(Receive(
            "QVSDK_GetIRImages",
            [](Link& l) {
                QVSDK_SendCommand(l.sock, &l.timer, _IRF_REQ_CAM_DATA);
                return int{QVSDK_GetIRImages(l.sock, &l.timer, &l.camera.rec)};
            },
            kOk));
        // Unlike the two image readers, this call does not get the record, so it cannot see frame
        // bytes staged there. That is why a streaming connection may give it a packet error
        // instead of the reply.
        r.push_back(Receive(
            "GetCamSysData",
            [](Link& l) {
                IRF_SYS_DATA_T out{};
                SendCameraMessage(l.Sock(), l.Timer(), _IRF_REQ_SYS_DATA, 0, 0);
                return int{GetCamSysData(l.Sock(), l.Timer(), &out)};
            },
            kReplyWhileStreaming));
        r.push_back(Receive(
            "GetCamTempTable",
            [](Link& l) {
                // Held on the heap and zeroed by make_unique, so the table takes no stack space
                // and is freed however the lambda ends.
                auto out = std::make_unique<IRF_TEMP_TABLE_DATA_T>();
                SendCameraMessage(l.Sock(), l.Timer(), _IRF_REQ_TEMP_TABLE, 0, 0);
                return int{GetCamTempTable(l.Sock(), l.Timer(), out.get())};
            },
            kReplyWhileStreaming));
        r.push_back(Receive(
            "GetUpdateData",
            [](Link& l) {
                IRF_UPDATE_DATA_T out{};
                const auto m = Zeros(wire::payload::kUpdate);
                SendUpdateMessage(l.Sock(), l.Timer(), 1, m.data());
                return int{GetUpdateData(l.Sock(), l.Timer(), &out)};
            },
            kReplyWhileStreaming));
        r.push_back(Receive(
            "GetFpgaRegData",
            [](Link& l) {
                IRF_FPGA_REG_DATA_T out{};
                const auto m = Zeros(wire::payload::kFpgaReg);
                SendFpgaRegMessage(l.Sock(), l.Timer(), 1, m.data());
                return int{GetFpgaRegData(l.Sock(), l.Timer(), &out)};
            },
            kReplyWhileStreaming));
        r.push_back(Receive(
            "RecvEEPROM",
            [](Link& l) {
                auto out = Zeros(wire::payload::kEeprom);
                SendGetEEPROM(l.Sock(), l.Timer());
                return int{RecvEEPROM(l.Sock(), l.timer, out.data())};
            },
            kReplyWhileStreaming));

        // Queries of the connection record.
        r.push_back(Query("QVSDK_GetTempRangeValue",
                          [](Link& l) {
                              float lower = 0, upper = 0;
                              std::uint16_t lo = 0, hi = 0;
                              const int result =
                                  QVSDK_GetTempRangeValue(&l.camera.rec, IRF_RANGE_0, lower, upper, lo, hi);
                              // Values are compared only on success, since the outputs mean
                              // nothing after a refusal. This catches an IRF_OK that comes with
                              // empty tables; the check is not fatal, so the code still reaches
                              // the test body.
                              if (result == IRF_OK) {
                                  EXPECT_EQ(camsim::kRanges[0].lowestRaw, lo);
                              }
                              return result;
                          },
                          {IRF_INVALID_ARGUMENT}, {IRF_INVALID_ARGUMENT}));
        r.push_back(Query("GetTempRangeValueRV",
                          [](Link& l) {
                              std::int16_t lower = 0, upper = 0;
                              const int result = GetTempRangeValueRV(&l.camera.rec, 0, &lower, &upper);
                              if (result == IRF_OK) {
                                  // The simulator describes the limit in tenths of a degree and
                                  // the call answers in whole degrees. The division is an integer
                                  // one, so 1505 tenths would be expected as 150.
                                  EXPECT_EQ(camsim::kRanges[0].upperTenth / 10, upper);
                              }
                              return result;
                          },
                          {IRF_INVALID_ARGUMENT}, {IRF_INVALID_ARGUMENT}));
        r.push_back(Query("GetTempMapTableRV",
                          [](Link& l) {
                              // One entry for each value a 16-bit count can have, 0 to 65535. The
                              // call is given no size, so a shorter vector would be written past
                              // its end.
                              std::vector<float> table(65536);
                              return int{GetTempMapTableRV(&l.camera.rec, table.data(), 0)};
                          },
                          {IRF_INVALID_MODEL}, {IRF_INVALID_ARGUMENT}));
        // Without camera information any refusal that TempCode passes through is accepted, but
        // after a close only 0 is.
        r.push_back(Query("ConvertRawToTempRV",
                          [](Link& l) {
                              IRF_CORRECTION_PARAM_T param{1.0f, 20.0f, 1.0f};
                              return TempCode(ConvertRawToTempRV(&l.camera.rec, &param, 9000));
                          },
                          {-1, -1000, 0}, {0}));
        r.push_back(Query("GetPointTempRV",
                          [](Link& l) {
                              IRF_CORRECTION_PARAM_T param{1.0f, 20.0f, 1.0f};
                              // Width and height travel in one integer. The shift binds tighter
                              // than the or, so 480 lands in the upper 16 bits and 640 in the
                              // lower: 480 * 65536 + 640 = 31457920, or 0x01E00280.
                              return TempCode(GetPointTempRV(&l.camera.rec, 640 | 480 << 16, &param, 100));
                          },
                          {-1}, {0}));
        r.push_back(Query("GetROITempRV",
                          [](Link& l) {
                              IRF_CORRECTION_PARAM_T param{1.0f, 20.0f, 1.0f};
                              std::int32_t region[4] = {0, 0, 64, 48};
                              float stats[4] = {};
                              std::int32_t minPos[2] = {}, maxPos[2] = {};
                              return int{
                                  GetROITempRV(&l.camera.rec, 640 | 480 << 16, &param, region, stats, minPos, maxPos)};
                          },
                          {IRF_HANDLE_ERROR}, {IRF_INVALID_ARGUMENT}));
        r.push_back(Query("GetRawToTempRV",
                          [](Link& l) {
                              IRF_CORRECTION_PARAM_T param{1.0f, 20.0f, 1.0f};
                              // One float per pixel, 307200 in all, matching the packed size
                              // passed below.
                              std::vector<float> out(640 * 480);
                              return int{GetRawToTempRV(&l.camera.rec, 640 | 480 << 16, &param, out.data())};
                          },
                          {IRF_HANDLE_ERROR}, {IRF_INVALID_ARGUMENT}));
        // The only query row that succeeds without camera information; it is handed a frame buffer
        // of the link's own. Once the connection is closed it refuses like the others.
        r.push_back(Query("LoadIRCamDataRV",
                          [](Link& l) { return int{LoadIRCamDataRV(&l.camera.rec, l.camera.frame.data())}; }, {IRF_OK},
                          {IRF_HANDLE_ERROR}));
        return r;
    }();
    return rows;
}

// The parameter is a row index and a state. Each test starts its own simulator, so a dropped or
// closed connection cannot affect the next case.
class ConnectionState : public qvtest::SimulatorTest,
                        public ::testing::WithParamInterface<std::tuple<std::size_t, State>> {
protected:
    // Brings the link to the state against a simulator of its own.
    void Reach(State state, Link& link) {
        camsim::Options o;
        // At 200 frames a second a frame is due every 5 ms, which keeps the streaming cases short.
        o.fps = 200;
        // For Dropped the simulator hangs up after one frame: the first read below gets that image
        // and the second finds the camera gone.
        o.closeAfterFrames = state == State::Dropped ? 1 : -1;
        StartSim(o);
        // Set before the early return, because the two opening rows need the port in the
        // NotConnected state too.
        link.port = port();
        if (state == State::NotConnected)
            return;
        // A failed ASSERT leaves only Reach, not the test, so the caller has to wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(IRF_OK, QVSDK_Connect2(&link.sock, &link.timer, "127.0.0.1", port(), &link.camera.rec));
        if (state == State::Closed) {
            ASSERT_EQ(IRF_OK, QVSDK_Disconnect(&link.sock, &link.timer));
            // What the connection sent before it closed (its keep-alive too) is logged before the count
            // is taken, so a late entry is not read as a send after the close.
            qvtest::WaitFor([&] { return sim().ConnectionsEnded() >= 1; });
            // The wait's own result is ignored; this line fails the case if the wait ran out, or
            // if more than one connection ended.
            ASSERT_EQ(1, sim().ConnectionsEnded());
            return;
        }
        if (state == State::Connected)
            return;
        ASSERT_EQ(IRF_OK, QVSDK_SendCommand(link.sock, &link.timer, _IRF_STREAM_ON));
        // Reading one image proves that the stream is running before the row's call starts. It may
        // also leave part of the next frame staged in the record, which is the situation the
        // streaming lists allow for.
        ASSERT_EQ(IRF_OK, QVSDK_GetIRImages(link.sock, &link.timer, &link.camera.rec));
        ASSERT_EQ(IRF_KIND_IMAGE, link.camera.rec.packetKind);
        if (state == State::Dropped) {
            // The loss is met here first, so the row's call works on a connection already known to
            // be dead, while the link still holds its handles.
            const int r = QVSDK_GetIRImages(link.sock, &link.timer, &link.camera.rec);
            ASSERT_EQ(IRF_CAMERA_DISCONNECTED, r);
        }
    }
};

TEST_P(ConnectionState, CallWorksOrGivesItsOwnCode) {
    const auto [index, state] = GetParam();
    const Row& row = Rows()[index];
    Link link;
    ASSERT_NO_FATAL_FAILURE(Reach(state, link));
    // Counted after Reach, so packets sent while connecting or starting the stream are not taken
    // for the row's own.
    const std::size_t before = sim().Received().size();
    const int result = row.call(link);
    const Codes& codes = row.codes[static_cast<std::size_t>(state)];
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), result))
        << row.name << " in " << StateName(state) << " returned " << result;
    const bool live = state == State::Connected || state == State::Streaming;
    // Dropped is left out: a send may report IRF_OK there although the camera can no longer
    // receive, so neither arrival nor absence could be demanded.
    if (row.sentId && result == IRF_OK && (live || state == State::NotConnected || state == State::Closed)) {
        // On a live connection the packet reaches the camera; without one nothing leaves.
        const bool arrived = WaitForId(row.sentId, before, live ? 5000 : 0);
        // QVSDK_Connect2 makes its own connection, so its request must arrive even from
        // NotConnected or Closed. SendMacMessage in Closed, by contrast, expects no arrival, and
        // in Connected it expects one.
        EXPECT_EQ(live || std::string(row.name) == "QVSDK_Connect2", arrived) << row.name << " in " << StateName(state);
    }
}

// Indices serve as parameters instead of rows, so the test framework has only plain numbers to
// copy and print.
std::vector<std::size_t> RowIndices() {
    std::vector<std::size_t> v(Rows().size());
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = i;
    return v;
}

// Every row is paired with every state: 31 rows and 5 states give 155 tests. A row added to Rows()
// joins in without a change here.
INSTANTIATE_TEST_SUITE_P(EveryCallInEveryState, ConnectionState,
                         ::testing::Combine(::testing::ValuesIn(RowIndices()), ::testing::ValuesIn(kStates)),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, State>>& info) {
                             // Gives names such as SendMacMessage_Dropped, so a failure shows the
                             // call and the state without looking up an index.
                             return std::string(Rows()[std::get<0>(info.param)].name) + "_" +
                                    StateName(std::get<1>(info.param));
                         });

} // namespace
