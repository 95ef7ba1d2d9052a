// A simulated camera of either family speaking the wire protocol on a loopback address, for tests and demos.
#pragma once

#include "qv_link/QvLinkProtocol.h"
#include "platform/sys/ThreadSafety.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace camsim {

struct Options {
    std::string address = "127.0.0.1";
    std::uint16_t port = qvlink::wire::kCameraPort; // 0: the system picks one (see Simulator::Port)
    std::uint8_t model = 0x21;                      // below 0x20 WZ, 0x20 RV with built-in ranges, 0x21 and up RV
    std::uint8_t resolution = 0x21;                 // RV: 0x20 384x288, 0x21 640x480, 0x22 1024x768
    std::uint8_t tvSystem = 1;                      // WZ up to model 16: 0 320x240, 1 384x288
    std::uint8_t rangeIndex = 0;                    // current dynamic range announced in the information block
    double fps = 30.0;
    std::string logPath;            // every received packet, one line each
    bool telemetryLayoutB = false;  // second telemetry-row layout (marker kMagicB)
    bool noTelemetryMarker = false; // a telemetry row without either marker
    std::int16_t levelOffset = 0;   // information bytes 118..119, 0.1 degC
    bool image8 = false;            // WZ: stream 8-bit images (packet 53)
    int prerender = 0;              // 0: render every frame; N: render N frames once and cycle through them
    // The first frame number of each connection (the telemetry row's counter and the scene's clock); near
    // 0xFFFFFFFF the counter wraps after a few frames. Left at 0, QV_CAMSIM_COUNTER_START sets it.
    std::uint32_t counterStart = 0;
    std::uint8_t focusMotor = 0; // RV information byte 341: not 0, the lens has a focus motor
    std::uint8_t zoomMotor = 0;  // RV information byte 342: not 0, a zoom motor
    bool movingSpot = true;      // the hot spot circling the centre
    bool gradientX = false;      // the gradient scene: 20 + 10 x / width degC, linear in x alone, no spots
    // A still spot of radius width / 16 at a quarter of the width and height, this many degC flat;
    // NaN: none. Changed through SetFaults it shows from the next rendered frame.
    double stillSpotPeak = std::numeric_limits<double>::quiet_NaN();

    // Faults
    int closeAfterFrames = -1;         // close the connection after this many frames
    bool closeMidFrame = false;        // ... sending half of the next frame first
    int badMagicAfterFrames = -1;      // the frame after this many frames carries a wrong magic (once)
    int unknownPacketAfterFrames = -1; // an unknown packet (id 0x7A7A) before the frame after this many (once)
    int splitWrites = 0;               // write every packet in pieces of this many bytes
    bool coalesce = false;             // write two frames in one write
    bool silent = false;               // read and record, never answer or stream
    // The answer to each setting leaves this many ms after the setting arrived (a slow link); the
    // frames keep flowing. Taken by the connections made after it is set.
    int answerDelayMs = 0;

    // Setup protocol
    std::vector<std::uint16_t> nakCodes; // setting codes answered with a refusal (id 21, code, 1)
    bool systemAfterBlock = false;       // a system message (id 48) after the first block of a connection
    std::uint32_t systemWord = 0x12345678u;
    bool resetInsteadOfBlock = false; // answer the block request by resetting the connection (RST)
    std::string statePath;            // the setup state, rewritten after every change (see WriteStateFile)
    int streamLimit = -1;             // frames sent after each stream start (-1: no limit)
    int firmwareStallAfter = -1;      // stop reading a connection after this many firmware blocks (until Stop)
    // Stop reading a connection once it has carried this many packets (0 or a count already passed: at
    // the next one), until it closes or the simulator stops; -1 never. The sender's buffers fill up.
    int stopReadingAfter = -1;
    // Read at most this many bytes a second of each connection (a camera that reads a trickle); 0 reads
    // as fast as the bytes come. The sender's buffers fill up whenever it sends faster.
    int trickleBytesPerSecond = 0;
};

// One packet the simulator received.
struct ReceivedPacket {
    std::uint32_t firstWord = 0;
    std::uint32_t length = 0;
    std::uint16_t id = 0;
    std::uint16_t code = 0; // setting packet: code, value, three extras
    std::uint16_t value = 0;
    std::uint32_t p1 = 0, p2 = 0, p3 = 0;
    std::chrono::steady_clock::time_point when;
    int framesBefore = 0;            // frames whose sending had begun on the connection when this packet arrived
    std::vector<std::uint8_t> bytes; // the whole packet as received
};

// Model constants the simulator announces (tests compare against them).
struct RangeSpec {
    const char* name;
    std::int16_t lowerTenth;
    std::int16_t upperTenth;
    std::uint16_t lowestRaw;
    std::uint16_t highestRaw;
};
constexpr RangeSpec kRanges[2] = {{"LOW", -200, 1500, 1000, 18000}, {"HIGH", 0, 6500, 2000, 15000}};
constexpr std::uint16_t kRangeMask = 0x0003;
constexpr std::uint32_t kSystemValue = 0x12345678u;
constexpr std::uint16_t kUnknownPacketId = 0x7A7A;
constexpr std::uint32_t kReply162Values[3] = {0xCAFEF00Du, 0x1234, 0x5678}; // the reply's three words
constexpr std::uint16_t kThermistorValue = 3000;                            // in every telemetry row

// A firmware file arriving in block records (packet 49): block 1 starts an upload, the last block
// completes it and the file is checked.
struct FirmwareUpload {
    int blocksReceived = 0; // good blocks of the current upload
    bool complete = false;
    bool crcOk = false;   // CRC-32 of bytes 8.. equals bytes 4..7
    bool magicOk = false; // bytes 0..3 hold kMagicB
    std::uint32_t version = 0;
    std::uint32_t size = 0;
    std::uint16_t count = 0;
    std::vector<std::uint8_t> bytes; // the file so far; exactly `size` bytes once complete
};

// A user palette as the camera keeps it (packet 40, one of two slots).
struct UserPalette {
    bool received = false;
    std::vector<std::uint8_t> entries; // 1024 bytes: 256 entries of Cb, Y, 0, Cr
    std::uint32_t pngSize = 0;         // 0..1000
    std::vector<std::uint8_t> png;     // pngSize bytes
};
constexpr std::size_t kPaletteMessageSize = 9228;
constexpr std::uint32_t kPalettePngLimit = 1000;

// What the camera holds for the setup program: its information block in the common layout (the
// block a small WZ model sends is derived from it) and counters of what arrived.
struct SetupState {
    std::vector<std::uint8_t> block; // 512 bytes
    int blocksSent = 0;              // packets 37 on all connections
    int settingsApplied = 0;         // packets 39 answered with an ACK
    int settingsRefused = 0;         // packets 39 answered with a NAK
    int streamAcks = 0;              // packets 34 (type 4)
    int resets = 0;                  // reset settings (kSettingReset)
    FirmwareUpload firmware;
    std::array<UserPalette, 2> userPalettes;
    int palettesRefused = 0; // packets 40 answered with a NAK
    int nucRuns = 0;         // a NUC at once (kSettingNuc with kNucRunNow, kSettingRvNucNow)
};

// Factory values of the information block (common layout, tenths of a degree where a temperature).
namespace factory {
constexpr std::uint32_t kHeadWord = 0x00000100u; // bytes 0..3: not 0, first byte 0 (the small models' size flag)
constexpr std::uint8_t kCameraId = 7;            // byte 8
constexpr std::uint8_t kBaudIndex = 2;           // byte 9
constexpr std::int16_t kLevel = 300;             // bytes 10..11
constexpr std::uint16_t kSpan = 200;             // bytes 12..13
constexpr std::uint8_t kAgcMode = 1;             // byte 14
constexpr std::uint8_t kNucPeriodIndex = 1;      // bytes 28..29
constexpr std::uint32_t kAddress = 0xC0A80064u;  // 192.168.0.100, bytes 31..34 (first octet most significant)
constexpr std::uint32_t kSubnet = 0xFFFFFF00u;   // bytes 35..38
constexpr std::uint32_t kGateway = 0xC0A80001u;  // bytes 39..42
constexpr std::uint8_t kCorrectionUsed = 0;      // byte 130
constexpr std::uint8_t kEmissivity = 95;         // byte 131, hundredths
constexpr std::uint8_t kTransmission = 100;      // byte 132, hundredths
constexpr std::int16_t kAtmosphere = 200;        // bytes 133..134
constexpr int kSpotCount = 10;                   // 16-byte spot records from byte 135, all zero
constexpr std::uint32_t kIsoColour[2] = {0x000000FFu, 0x00FF0000u}; // isotherm records at 295 and 307
constexpr std::int16_t kIsoUpper[2] = {1000, 30000};
constexpr std::int16_t kIsoLower[2] = {500, 1500};
} // namespace factory

// Setting codes the simulator acts on beyond writing block bytes.
constexpr std::uint16_t kSettingReset = qvlink::wire::setting::kReset;
// WZ settings with more to them than one block byte.
constexpr std::uint16_t kSettingAddress = qvlink::wire::setting::kNetwork;  // DHCP; with 0 the three addresses
constexpr std::uint16_t kSettingTvMode = qvlink::wire::setting::kTvMode;    // from the next connection on (a reboot)
constexpr std::uint16_t kSettingNuc = qvlink::wire::setting::wz::kNuc;      // NUC period
constexpr std::uint16_t kNucRunNow = qvlink::wire::setting::wz::kNucRunNow; // ... or a NUC at once
constexpr std::uint16_t kSettingRange = qvlink::wire::setting::kTempRange;  // and the range streamed in
constexpr std::uint16_t kSettingIsotherm = qvlink::wire::setting::wz::kIsotherm; // isotherm (value >> 8)
constexpr std::uint16_t kSettingRvNucNow = qvlink::wire::setting::rv::kNucNow;   // RV: a NUC at once

// The block as a small WZ model (model code up to 16) sends it, from the common layout, and the
// rewrite the setup program's library applies to what such a camera sends.
std::vector<std::uint8_t> ToSmallModelLayout(const std::vector<std::uint8_t>& common);
std::vector<std::uint8_t> FromSmallModelLayout(const std::vector<std::uint8_t>& sent);

// Frame size in pixels (width, height of the whole frame including any extra row).
bool FrameGeometry(const Options& o, int& width, int& imageHeight, int& rows);

class Simulator {
public:
    explicit Simulator(Options options);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds and starts accepting; false with error filled when the address cannot be used.
    bool Start(std::string& error);
    void Stop();
    std::uint16_t Port() const { return m_port; }

    // Stops or resumes answering and streaming on every connection.
    void SetSilent(bool silent);
    // Changes faults for the frames still to come.
    void SetFaults(const std::function<void(Options&)>& change);

    std::vector<ReceivedPacket> Received() const;
    void ClearReceived();
    // Waits until pred holds for the received packets, or the timeout passes; returns whether it held.
    bool WaitFor(const std::function<bool(const std::vector<ReceivedPacket>&)>& pred,
                 std::chrono::milliseconds timeout) const;
    // Frames sent on all connections so far, and a copy of the n-th frame sent (first 16 kept).
    int FramesSent() const { return m_framesSent.load(); }
    std::vector<std::uint16_t> SentFrame(int n) const;
    int Connections() const { return m_connections.load(); }
    // Connections whose reading has ended: every packet they carried is in Received().
    int ConnectionsEnded() const { return m_connectionsEnded.load(); }

    // The information block this simulator sends (512 bytes, as sent on the wire).
    std::vector<std::uint8_t> InfoBlock() const;
    // The setup state (block in the common layout, counters).
    SetupState State() const;
    // Overwrites block bytes from the offset on (common layout; cut at the block's end), as if the
    // camera's settings had been changed there.
    void PatchBlock(std::size_t offset, const std::vector<std::uint8_t>& bytes);
    // The factory block of the configured model (common layout).
    std::vector<std::uint8_t> FactoryBlock() const;
    // Writes State() to the file: "block=<1024 hex digits>" and "<counter>=<n>" lines, through a
    // temporary file renamed over it. False when it cannot be written.
    static bool WriteStateFile(const SetupState& state, const std::string& path);
    // Reads a file WriteStateFile wrote. False, with `error` naming the fault, when it cannot be
    // read or is not whole (a missing or unknown entry, a value out of its range or length).
    static bool ReadStateFile(const std::string& path, SetupState& state, std::string& error);
    // Takes a state read back as what the camera holds, before Start. False (nothing taken) when
    // its block is of another model or resolution than the options give.
    bool RestoreState(const SetupState& state, std::string& error);
    // The frame with the given number, as it is sent.
    std::vector<std::uint16_t> RenderFrame(std::uint32_t number) const;

private:
    struct Client;
    void AcceptLoop();
    void ServeClient(const std::shared_ptr<Client>& client);
    void StreamClient(std::shared_ptr<Client> client);
    // Sends the connection's held answers when they are due (answerDelayMs).
    void AnswerClient(std::shared_ptr<Client> client);
    // The answer to a setting: now, or held until its time.
    void SendAnswer(Client& client, std::vector<std::uint8_t> answer, std::chrono::steady_clock::time_point received);
    void Handle(Client& client, const ReceivedPacket& packet);
    void StopReading(Client& client);
    // Reads nothing of the connection for `pause` (or until it closes).
    void ReadPause(Client& client, std::chrono::milliseconds pause);
    bool SendPacket(Client& client, const std::vector<std::uint8_t>& bytes);
    void Record(const ReceivedPacket& packet);
    Options Snapshot() const;
    void ApplySetting(Client& client, const ReceivedPacket& packet);
    void ReceiveFirmware(Client& client, const ReceivedPacket& packet);
    void ReceivePalette(Client& client, const ReceivedPacket& packet);
    void StateChanged();

    mutable qv::Mutex m_lock;
    mutable std::condition_variable_any m_changed;
    Options m_options QV_GUARDED_BY(m_lock);
    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    std::vector<std::shared_ptr<Client>> m_clients QV_GUARDED_BY(m_lock);
    std::vector<ReceivedPacket> m_received QV_GUARDED_BY(m_lock);
    std::vector<std::vector<std::uint16_t>> m_sentFrames QV_GUARDED_BY(m_lock);
    std::atomic<int> m_framesSent{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_connectionsEnded{0};
    std::vector<std::vector<std::uint16_t>> m_prerendered;
    std::vector<std::uint8_t> m_eeprom QV_GUARDED_BY(m_lock);
    SetupState m_state QV_GUARDED_BY(m_lock);         // under m_lock
    int m_pendingTvSystem QV_GUARDED_BY(m_lock) = -1; // under m_lock: TV system taken at the next connection
};

} // namespace camsim
