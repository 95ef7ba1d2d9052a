// A simulated camera of either family speaking the wire protocol on a loopback address, for tests and demos.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace camsim {

struct Options {
    std::string address = "127.0.0.1";
    std::uint16_t port = 15001;     // 0: the system picks one (see Simulator::Port)
    std::uint8_t model = 0x21;      // below 0x20 WZ, 0x20 RV with built-in ranges, 0x21 and up RV
    std::uint8_t resolution = 0x21; // RV: 0x20 384x288, 0x21 640x480, 0x22 1024x768
    std::uint8_t tvSystem = 1;      // WZ up to model 16: 0 320x240, 1 384x288
    std::uint8_t rangeIndex = 0;    // current dynamic range announced in the information block
    double fps = 30.0;
    std::string logPath;            // every received packet, one line each
    bool telemetryLayoutB = false;  // second telemetry-row layout (marker 0x56545203)
    bool noTelemetryMarker = false; // a telemetry row without either marker
    std::int16_t levelOffset = 0;   // information bytes 118..119, 0.1 degC
    bool image8 = false;            // WZ: stream 8-bit images (packet 53)
    int prerender = 0;              // 0: render every frame; N: render N frames once and cycle through them

    // Faults
    int closeAfterFrames = -1;         // close the connection after this many frames
    bool closeMidFrame = false;        // ... sending half of the next frame first
    int badMagicAfterFrames = -1;      // the frame after this many frames carries a wrong magic (once)
    int unknownPacketAfterFrames = -1; // an unknown packet (id 0x7A7A) before the frame after this many (once)
    int splitWrites = 0;               // write every packet in pieces of this many bytes
    bool coalesce = false;             // write two frames in one write
    bool silent = false;               // read and record, never answer or stream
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

    // The information block this simulator sends (512 bytes, as sent on the wire).
    std::vector<std::uint8_t> InfoBlock() const;
    // The frame with the given number, as it is sent.
    std::vector<std::uint16_t> RenderFrame(std::uint32_t number) const;

private:
    struct Client;
    void AcceptLoop();
    void ServeClient(std::shared_ptr<Client> client);
    void StreamClient(std::shared_ptr<Client> client);
    void Handle(Client& client, const ReceivedPacket& packet);
    bool SendPacket(Client& client, const std::vector<std::uint8_t>& bytes);
    void Record(const ReceivedPacket& packet);
    Options Snapshot() const;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    Options m_options;
    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    std::vector<std::shared_ptr<Client>> m_clients;
    std::vector<ReceivedPacket> m_received;
    std::vector<std::vector<std::uint16_t>> m_sentFrames;
    std::atomic<int> m_framesSent{0};
    std::atomic<int> m_connections{0};
    std::vector<std::vector<std::uint16_t>> m_prerendered;
    std::vector<std::uint8_t> m_eeprom;
};

} // namespace camsim
