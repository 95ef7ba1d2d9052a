#include "camsim/CamSim.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace camsim {
namespace {

constexpr std::uint32_t kMagic = 0x56545202u;
constexpr std::uint32_t kMagicB = 0x56545203u;
constexpr std::uint32_t kMaxIncoming = 1u << 20;

// Packet ids as the camera sees them.
enum : std::uint16_t {
    kAck = 6,
    kNak = 21,
    kKeepAlive = 32,
    kStreamOn = 33,
    kStreamOff = 34,
    kReqInfo = 36,
    kInfo = 37,
    kSetting = 39,
    kPalette = 40,
    kCmd41 = 41,
    kFrame = 35,
    kSystem = 48,
    kFirmware = 49,
    kMac = 50,
    kReqSystem = 51,
    kReqTables = 52,
    kImage8 = 53,
    kTable55 = 55,
    kOffsetTable = 56,
    kUpdate = 129,
    kUpdateReply = 130,
    kFpga = 145,
    kReq162 = 161,
    kReply162 = 162,
    kEepromWrite = 193,
    kEepromRead = 194,
    kEepromReply = 195,
};

void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    p[2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint16_t Get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] + 256 * p[1]);
}

std::uint32_t Get32(const std::uint8_t* p) {
    return p[0] + (p[1] << 8) + (p[2] << 16) + (static_cast<std::uint32_t>(p[3]) << 24);
}

// A packet to send: header with the magic, then the payload.
std::vector<std::uint8_t> Packet(std::uint16_t id, std::size_t payloadSize, std::uint32_t magic = kMagic) {
    std::vector<std::uint8_t> out(16 + payloadSize, 0);
    Put32(&out[0], magic);
    Put32(&out[4], static_cast<std::uint32_t>(out.size()));
    Put16(&out[8], id);
    return out;
}

std::vector<std::uint8_t> AckOrNak(std::uint16_t id, std::uint16_t a, std::uint16_t b) {
    auto p = Packet(id, 4);
    Put16(&p[16], a);
    Put16(&p[18], b);
    return p;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t count) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// Packets whose first header word is the sender's own value instead of the magic.
bool CarriesOwnWord(std::uint16_t id) {
    return id == kFirmware || id == kMac || id == kUpdate || id == kFpga || id == kCmd41;
}

bool ReadFull(int fd, std::uint8_t* dest, std::size_t length, const std::atomic<bool>& stopping) {
    std::size_t got = 0;
    while (got < length) {
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, 100);
        if (stopping)
            return false;
        if (ready == 0)
            continue;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        ssize_t n = ::recv(fd, dest + got, length - got, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteFull(int fd, const std::uint8_t* data, std::size_t length) {
    std::size_t sent = 0;
    while (sent < length) {
        ssize_t n = ::send(fd, data + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Temperature of the synthetic scene at a point: a warm gradient with a hot spot circling the centre,
// and a still spot where asked.
double SceneTemperature(int x, int y, int w, int h, double t, bool movingSpot, double stillPeak) {
    double temp = 20.0 + 10.0 * x / w + 4.0 * y / h;
    if (!std::isnan(stillPeak)) {
        const double sx = x - w / 4.0, sy = y - h / 4.0, sr = w / 16.0;
        if (sx * sx + sy * sy <= sr * sr)
            return stillPeak;
    }
    if (!movingSpot)
        return temp;
    const double cx = w / 2.0 + w / 4.0 * std::cos(t);
    const double cy = h / 2.0 + h / 4.0 * std::sin(t);
    const double r = w / 16.0;
    const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
    if (d2 < 9 * r * r)
        temp += 60.0 * std::exp(-d2 / (2 * r * r));
    return temp;
}

// Temperature of the gradient scene: linear in x, the same down every column.
double GradientTemperature(int x, int w) {
    return 20.0 + 10.0 * x / w;
}

// One row of the setting table: a setting code of the camera lines that know it and the block bytes
// it writes with the setting's 16-bit value. The two lines share most of the layout; their rows are
// listed once.
enum Family : unsigned { kWz = 1u, kRv = 2u, kBothLines = kWz | kRv };
struct SettingRow {
    unsigned families; // Family bits
    std::uint16_t code;
    int offset;
    int size; // 1 or 2 bytes, little-endian
};
constexpr SettingRow kSettingRows[] = {
    {kBothLines, 0x101, 14, 1}, // AGC mode
    {kBothLines, 0x105, 23, 1}, // palette (RV: video palette)
    {kBothLines, 0x106, 15, 1}, // colour invert (RV: video invert)
    {kBothLines, 0x109, 25, 1}, // zoom
    {kBothLines, 0x10A, 27, 1}, // image filter (RV: noise filter)
    {kBothLines, 0x201, 18, 1}, // colour bar
    {kBothLines, 0x202, 19, 1}, // temperature information
    {kBothLines, 0x203, 20, 1}, // min/max indicator
    {kBothLines, 0x204, 21, 1}, // temperature unit (RV: temperature type)
    {kBothLines, 0x205, 24, 1}, // overlay transparency
    {kBothLines, 0x206, 56, 1}, // centre indicator (RV: centre marker)
    {kBothLines, 0x207, 57, 1}, // spot indicator (RV: ROI drawing)
    {kBothLines, 0x208, 58, 1}, // correction information
    {kBothLines, 0x301, 22, 1}, // DHCP (the addresses: ApplySetting; RV: ApplyRvSpread)
    {kBothLines, 0x306, 8, 1},  // camera ID
    {kBothLines, 0x307, 9, 1},  // baud-rate index
    {kBothLines, 0x503, 7, 1},  // temperature range (WZ: also the streamed range, ApplySetting)
    {kWz, 0x102, 10, 2},        // level
    {kWz, 0x103, 12, 2},        // span
    {kWz, 0x107, 16, 1},        // mirror
    {kWz, 0x108, 17, 1},        // flip
    {kWz, 0x502, 28, 2},        // NUC period index (7 runs a NUC: ApplySetting)
    {kWz, 0x401, 47, 1},        // alarm 1 function
    {kWz, 0x402, 48, 1},        // alarm 1 condition
    {kWz, 0x403, 49, 2},        // alarm 1 value, tenths
    {kWz, 0x404, 51, 1},        // alarm 2 function
    {kWz, 0x405, 52, 1},        // alarm 2 condition
    {kWz, 0x406, 53, 2},        // alarm 2 value, tenths
    {kWz, 0x407, 60, 1},        // alarm 1 duration
    {kWz, 0x408, 61, 1},        // alarm 2 duration
    {kRv, 0x102, 81, 1},        // brightness (signed byte)
    {kRv, 0x103, 82, 1},        // contrast (signed byte)
    {kRv, 0x10B, 83, 1},        // edge filter
    {kRv, 0x10C, 122, 1},       // NR1 strength
    {kRv, 0x10D, 123, 1},       // NR2 strength
    {kRv, 0x10E, 124, 1},       // EE strength
    {kRv, 0x209, 80, 1},        // display icon
    {kRv, 0x305, 92, 1},        // protocol
    {kRv, 0x463, 88, 2},        // manual maximum, raw count
    {kRv, 0x464, 90, 2},        // manual minimum, raw count
    {kRv, 0x471, 109, 1},       // HDMI mode
    {kRv, 0x501, 6, 1},         // TV mode
};

// RV settings that spread their words over several block bytes (the packet's value, p1, p2, p3).
bool ApplyRvSpread(std::vector<std::uint8_t>& block, const ReceivedPacket& packet) {
    const std::uint16_t value = packet.value;
    const std::uint32_t p1 = packet.p1, p2 = packet.p2, p3 = packet.p3;
    auto byte = [](std::uint32_t word, int shift) { return static_cast<std::uint8_t>((word >> shift) & 0xFF); };
    switch (packet.code) {
    case 0x301: // DHCP and the three addresses
        block[22] = static_cast<std::uint8_t>(value);
        Put32(&block[31], p1);
        Put32(&block[35], p2);
        Put32(&block[39], p3);
        return true;
    case 0x411: { // alarm output 1 or 2: type, mode, duration, remote control
        if (value > 1)
            return true;
        std::uint8_t* at = &block[110 + 4u * value];
        for (int i = 0; i < 4; ++i)
            at[i] = byte(p1, 24 - 8 * i);
        return true;
    }
    case 0x421: { // temperature alarm: 0..3 image alarms, 11..20 ROI 1..10
        const int index = value <= 3 ? value : (value >= 11 && value <= 20 ? value - 7 : -1);
        if (index < 0)
            return true;
        std::uint8_t* at = &block[384 + 8 * static_cast<std::size_t>(index)];
        at[0] = byte(p1, 24);
        at[1] = byte(p1, 16);
        at[2] = byte(p1, 8);
        Put16(at + 4, static_cast<std::uint16_t>(p2));
        Put16(at + 6, static_cast<std::uint16_t>(p2 >> 16));
        return true;
    }
    case 0x422:   // ROI geometry: (ROI + 10) << 8 | mode; x << 16 | y; width << 16 | height
    case 0x423: { // ROI correction: (ROI + 10) << 8 | used; e << 24 | t << 16 | atmosphere; alarm mode
        const int roi = (value >> 8) - 10;
        if (roi < 1 || roi > 10)
            return true;
        std::uint8_t* at = &block[135 + 16 * static_cast<std::size_t>(roi - 1)];
        if (packet.code == 0x422) {
            at[0] = static_cast<std::uint8_t>(value);
            Put16(at + 2, static_cast<std::uint16_t>(p1 >> 16));
            Put16(at + 4, static_cast<std::uint16_t>(p1));
            Put16(at + 6, static_cast<std::uint16_t>(p2 >> 16));
            Put16(at + 8, static_cast<std::uint16_t>(p2));
        } else {
            at[10] = static_cast<std::uint8_t>(value);
            at[11] = byte(p1, 24);
            at[12] = byte(p1, 16);
            Put16(at + 13, static_cast<std::uint16_t>(p1));
            at[1] = static_cast<std::uint8_t>(p2);
        }
        return true;
    }
    case 0x431: // NUC mode, time, threshold
        block[84] = static_cast<std::uint8_t>(value);
        block[85] = byte(p1, 16);
        block[86] = byte(p1, 0);
        return true;
    case 0x441:   // TV margins: horizontal in p1's halves, vertical in p2's
    case 0x442: { // HDMI margins
        const std::size_t at = packet.code == 0x441 ? 93 : 101;
        Put16(&block[at], static_cast<std::uint16_t>(p1));
        Put16(&block[at + 2], static_cast<std::uint16_t>(p1 >> 16));
        Put16(&block[at + 4], static_cast<std::uint16_t>(p2));
        Put16(&block[at + 6], static_cast<std::uint16_t>(p2 >> 16));
        return true;
    }
    case 0x451: // rotation: mirror and flip
        block[16] = static_cast<std::uint8_t>(value & 1);
        block[17] = static_cast<std::uint8_t>((value >> 1) & 1);
        return true;
    case 0x461: // manual maximum or minimum moved by a signed step
    case 0x462: {
        const std::size_t at = packet.code == 0x461 ? 88 : 90;
        const int moved = Get16(&block[at]) + static_cast<std::int16_t>(value);
        Put16(&block[at], static_cast<std::uint16_t>(std::clamp(moved, 0, 16383)));
        return true;
    }
    case 0x481: // isotherm mode bits, transparency bits, maximum, minimum
        block[295] = byte(p1, 0);
        block[296] = byte(p1, 8);
        Put16(&block[297], static_cast<std::uint16_t>(p2));
        Put16(&block[299], static_cast<std::uint16_t>(p3));
        return true;
    case 0x482: // isotherm colours above, below, interval
        Put32(&block[301], p1);
        Put32(&block[305], p2);
        Put32(&block[309], p3);
        return true;
    case 0xB01: // correction: used, emissivity and transmission, atmosphere, distance, zero offset
        block[130] = static_cast<std::uint8_t>(value);
        block[131] = byte(p1, 24);
        block[132] = byte(p1, 16);
        Put16(&block[133], static_cast<std::uint16_t>(p1));
        Put16(&block[118], static_cast<std::uint16_t>(p2));
        Put16(&block[120], static_cast<std::uint16_t>(p2 >> 16));
        return true;
    default: return false;
    }
}

// WZ settings that spread their words over several block bytes: the alarm areas (0x409, 0x40A:
// flags at 62 or 71, the four bytes as u16 from 63 or 72, in units of two pixels), the correction
// (0xB01: 131 emissivity, 132 transmission, 133 atmospheric temperature) and the spots (0xB02:
// spot n's record at 135 + 16 (n - 1)).
bool ApplyWzSpread(std::vector<std::uint8_t>& block, std::uint16_t code, std::uint16_t value, std::uint32_t p1,
                   std::uint32_t p2) {
    if (code == 0x409 || code == 0x40A) {
        const std::size_t at = code == 0x409 ? 62 : 71;
        block[at] = static_cast<std::uint8_t>(value);
        for (std::size_t i = 0; i < 4; ++i)
            Put16(&block[at + 1 + 2 * i], static_cast<std::uint16_t>((p1 >> (8 * i)) & 0xFF));
        return true;
    }
    if (code == 0xB01) {
        block[131] = static_cast<std::uint8_t>(p1 >> 24);
        block[132] = static_cast<std::uint8_t>(p1 >> 16);
        Put16(&block[133], static_cast<std::uint16_t>(p1));
        return true;
    }
    if (code == 0xB02) {
        const int n = value >> 8;
        if (n < 1 || n > 10)
            return true;
        std::uint8_t* r = &block[static_cast<std::size_t>(135 + 16 * (n - 1))];
        r[0] = static_cast<std::uint8_t>(value & 1);
        Put16(r + 1, static_cast<std::uint16_t>(p2));
        Put16(r + 3, static_cast<std::uint16_t>(p2 >> 16));
        r[5] = static_cast<std::uint8_t>((value >> 1) & 1);
        r[6] = static_cast<std::uint8_t>(p1 >> 24);
        r[7] = static_cast<std::uint8_t>(p1 >> 16);
        Put16(r + 8, static_cast<std::uint16_t>(p1));
        return true;
    }
    return false;
}

const SettingRow* FindSettingRow(Family family, std::uint16_t code) {
    for (const SettingRow& row : kSettingRows)
        if ((row.families & family) != 0 && row.code == code)
            return &row;
    return nullptr;
}

// Block bytes that the small models' rewrite moves: destination (common layout) from source (sent).
struct Move {
    int to;
    int from;
    int count;
};
constexpr Move kSmallModelMoves[] = {
    {5, 0, 1},    {6, 11, 1},   {7, 52, 1},  {8, 5, 2},   {10, 7, 4},
    {14, 12, 16}, {31, 28, 24}, {55, 53, 7}, {62, 60, 1}, {71, 65, 1},
};
// Bytes widened to little-endian u16: destination from source.
constexpr Move kSmallModelWidened[] = {{63, 61, 4}, {72, 66, 4}};

} // namespace

std::vector<std::uint8_t> FromSmallModelLayout(const std::vector<std::uint8_t>& s) {
    std::vector<std::uint8_t> d = s;
    d.resize(512, 0);
    if (s.size() < 512)
        return d;
    for (const Move& m : kSmallModelMoves)
        std::memcpy(&d[static_cast<std::size_t>(m.to)], &s[static_cast<std::size_t>(m.from)],
                    static_cast<std::size_t>(m.count));
    for (const Move& m : kSmallModelWidened)
        for (int i = 0; i < m.count; ++i)
            Put16(&d[static_cast<std::size_t>(m.to + 2 * i)], s[static_cast<std::size_t>(m.from + i)]);
    if (s[4] <= 10) {
        Put16(&d[128], 256);
        d[7] = 0;
    }
    return d;
}

std::vector<std::uint8_t> ToSmallModelLayout(const std::vector<std::uint8_t>& d) {
    std::vector<std::uint8_t> s = d;
    s.resize(512, 0);
    if (d.size() < 512)
        return s;
    for (const Move& m : kSmallModelMoves)
        std::memcpy(&s[static_cast<std::size_t>(m.from)], &d[static_cast<std::size_t>(m.to)],
                    static_cast<std::size_t>(m.count));
    for (const Move& m : kSmallModelWidened)
        for (int i = 0; i < m.count; ++i)
            s[static_cast<std::size_t>(m.from + i)] = d[static_cast<std::size_t>(m.to + 2 * i)];
    return s;
}

bool FrameGeometry(const Options& o, int& width, int& imageHeight, int& rows) {
    if (o.model >= 0x20) {
        switch (o.resolution) {
        case 0x20:
            width = 384;
            imageHeight = 288;
            break;
        case 0x21:
            width = 640;
            imageHeight = 480;
            break;
        case 0x22:
            width = 1024;
            imageHeight = 768;
            break;
        default: return false;
        }
        rows = imageHeight + 1;
        return true;
    }
    if (o.model >= 17) {
        width = 640;
        imageHeight = 480;
        rows = 481;
        return true;
    }
    if (o.tvSystem == 0) {
        width = 320;
        imageHeight = 240;
    } else {
        width = 384;
        imageHeight = 288;
    }
    rows = imageHeight;
    return true;
}

struct Simulator::Client {
    int fd = -1;
    std::mutex writeLock;
    std::mutex stateLock;
    std::condition_variable wake;
    bool streaming = false;
    bool closed = false;
    std::uint32_t frameNumber = 0;
    int blocksSent = 0;
    int firmwareBlocks = 0;           // reader thread only
    std::atomic<int> framesSent{0};   // on this connection
    int framesSinceStreamOn = 0;      // streamer thread only
    std::atomic<int> streamStarts{0}; // counts stream starts, so the streamer sees a new one
    std::thread reader;
    std::thread streamer;
};

Simulator::Simulator(Options options) : m_options(std::move(options)) {
    m_eeprom.resize(8194);
    for (std::size_t i = 0; i < m_eeprom.size(); ++i)
        m_eeprom[i] = static_cast<std::uint8_t>(i * 7 + 3);
    m_state.block = FactoryBlock();
}

Simulator::~Simulator() {
    Stop();
}

bool Simulator::Start(std::string& error) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_options.port);
    if (inet_pton(AF_INET, m_options.address.c_str(), &addr.sin_addr) != 1) {
        error = "not an IPv4 address: " + m_options.address;
        ::close(fd);
        return false;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        error = std::string("cannot listen on ") + m_options.address + ":" + std::to_string(m_options.port) + ": " +
                std::strerror(errno);
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_listenFd = fd;
    for (int i = 0; i < m_options.prerender; ++i)
        m_prerendered.push_back(RenderFrame(static_cast<std::uint32_t>(i)));
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

void Simulator::Stop() {
    if (m_stopping.exchange(true))
        return;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    std::vector<std::shared_ptr<Client>> clients;
    {
        std::lock_guard lock(m_lock);
        clients.swap(m_clients);
    }
    for (auto& c : clients) {
        {
            std::lock_guard lock(c->stateLock);
            c->closed = true;
        }
        c->wake.notify_all();
        ::shutdown(c->fd, SHUT_RDWR);
        if (c->reader.joinable())
            c->reader.join();
        if (c->streamer.joinable())
            c->streamer.join();
        ::close(c->fd);
    }
}

void Simulator::AcceptLoop() {
    while (!m_stopping) {
        pollfd p{m_listenFd, POLLIN, 0};
        int ready = ::poll(&p, 1, 100);
        if (ready <= 0)
            continue;
        int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto client = std::make_shared<Client>();
        client->fd = fd;
        ++m_connections;
        bool rebooted = false;
        {
            std::lock_guard lock(m_lock);
            m_clients.push_back(client);
            if (m_pendingTvSystem >= 0) {
                m_state.block[6] = static_cast<std::uint8_t>(m_pendingTvSystem);
                m_pendingTvSystem = -1;
                rebooted = true;
            }
        }
        if (rebooted)
            StateChanged();
        client->reader = std::thread([this, client] { ServeClient(client); });
        client->streamer = std::thread([this, client] { StreamClient(client); });
    }
}

Options Simulator::Snapshot() const {
    std::lock_guard lock(m_lock);
    return m_options;
}

void Simulator::SetSilent(bool silent) {
    SetFaults([silent](Options& o) { o.silent = silent; });
}

void Simulator::SetFaults(const std::function<void(Options&)>& change) {
    std::vector<std::shared_ptr<Client>> clients;
    {
        std::lock_guard lock(m_lock);
        change(m_options);
        clients = m_clients;
    }
    for (auto& c : clients)
        c->wake.notify_all();
}

void Simulator::Record(const ReceivedPacket& packet) {
    std::string path;
    {
        std::lock_guard lock(m_lock);
        m_received.push_back(packet);
        path = m_options.logPath;
    }
    m_changed.notify_all();
    if (path.empty())
        return;
    if (std::FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "id=%u len=%u word=0x%08X code=0x%04X value=%u p1=%u p2=%u p3=%u\n", packet.id, packet.length,
                     packet.firstWord, packet.code, packet.value, packet.p1, packet.p2, packet.p3);
        std::fclose(f);
    }
}

std::vector<ReceivedPacket> Simulator::Received() const {
    std::lock_guard lock(m_lock);
    return m_received;
}

void Simulator::ClearReceived() {
    std::lock_guard lock(m_lock);
    m_received.clear();
}

bool Simulator::WaitFor(const std::function<bool(const std::vector<ReceivedPacket>&)>& pred,
                        std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] { return pred(m_received); });
}

std::vector<std::uint16_t> Simulator::SentFrame(int n) const {
    std::lock_guard lock(m_lock);
    if (n < 0 || n >= static_cast<int>(m_sentFrames.size()))
        return {};
    return m_sentFrames[static_cast<std::size_t>(n)];
}

std::vector<std::uint8_t> Simulator::FactoryBlock() const {
    const Options o = Snapshot();
    std::vector<std::uint8_t> b(512, 0);
    Put32(&b[0], factory::kHeadWord);
    b[4] = o.model;
    b[5] = o.model >= 0x20 ? o.resolution : (o.model >= 17 ? 1 : 0);
    b[6] = o.tvSystem;
    b[7] = o.rangeIndex;
    b[8] = factory::kCameraId;
    b[9] = factory::kBaudIndex;
    Put16(&b[10], static_cast<std::uint16_t>(factory::kLevel));
    Put16(&b[12], factory::kSpan);
    b[14] = factory::kAgcMode;
    Put16(&b[28], factory::kNucPeriodIndex);
    Put32(&b[31], factory::kAddress);
    Put32(&b[35], factory::kSubnet);
    Put32(&b[39], factory::kGateway);
    b[130] = factory::kCorrectionUsed;
    b[131] = factory::kEmissivity;
    b[132] = factory::kTransmission;
    Put16(&b[133], static_cast<std::uint16_t>(factory::kAtmosphere));
    for (int k = 0; k < 2; ++k) {
        std::uint8_t* iso = &b[static_cast<std::size_t>(295 + 12 * k)];
        iso[0] = 0;
        Put32(iso + 1, factory::kIsoColour[k]);
        Put16(iso + 5, static_cast<std::uint16_t>(factory::kIsoUpper[k]));
        Put16(iso + 7, static_cast<std::uint16_t>(factory::kIsoLower[k]));
    }
    if (o.model <= 16)
        return FromSmallModelLayout(ToSmallModelLayout(b));
    Put16(&b[118], static_cast<std::uint16_t>(o.levelOffset));
    b[341] = o.focusMotor;
    b[342] = o.zoomMotor;
    if (o.model > 0x20) {
        Put16(&b[339], kRangeMask);
        for (int k = 0; k < 2; ++k) {
            Put16(&b[347 + 4 * k], static_cast<std::uint16_t>(kRanges[k].lowerTenth));
            Put16(&b[349 + 4 * k], static_cast<std::uint16_t>(kRanges[k].upperTenth));
            Put16(&b[355 + 4 * k], kRanges[k].lowestRaw);
            Put16(&b[357 + 4 * k], kRanges[k].highestRaw);
            std::memcpy(&b[363 + 10 * k], kRanges[k].name, std::strlen(kRanges[k].name));
        }
    }
    return b;
}

std::vector<std::uint8_t> Simulator::InfoBlock() const {
    const Options o = Snapshot();
    std::vector<std::uint8_t> block;
    {
        std::lock_guard lock(m_lock);
        block = m_state.block;
    }
    if (o.model > 16)
        return block;
    // The small WZ models send their own layout; up to model 10 the library drops the range, so the
    // block cannot hold it and the configured one is sent.
    auto wire = ToSmallModelLayout(block);
    if (o.model <= 10)
        wire[52] = o.rangeIndex;
    return wire;
}

void Simulator::PatchBlock(std::size_t offset, const std::vector<std::uint8_t>& bytes) {
    {
        std::lock_guard lock(m_lock);
        for (std::size_t i = 0; i < bytes.size() && offset + i < m_state.block.size(); ++i)
            m_state.block[offset + i] = bytes[i];
    }
    StateChanged();
}

SetupState Simulator::State() const {
    std::lock_guard lock(m_lock);
    return m_state;
}

bool Simulator::WriteStateFile(const SetupState& state, const std::string& path) {
    static const char kHex[] = "0123456789abcdef";
    std::string text = "block=";
    for (std::uint8_t byte : state.block) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    text += "\nblocks_sent=" + std::to_string(state.blocksSent) +
            "\nsettings_applied=" + std::to_string(state.settingsApplied) +
            "\nsettings_refused=" + std::to_string(state.settingsRefused) +
            "\nstream_acks=" + std::to_string(state.streamAcks) + "\nresets=" + std::to_string(state.resets) +
            "\nnuc_runs=" + std::to_string(state.nucRuns) + "\n";
    const FirmwareUpload& fw = state.firmware;
    text += "firmware_blocks=" + std::to_string(fw.blocksReceived) +
            "\nfirmware_complete=" + std::to_string(fw.complete ? 1 : 0) +
            "\nfirmware_crc_ok=" + std::to_string(fw.crcOk ? 1 : 0) +
            "\nfirmware_magic_ok=" + std::to_string(fw.magicOk ? 1 : 0) +
            "\nfirmware_version=" + std::to_string(fw.version) + "\nfirmware_size=" + std::to_string(fw.size) + "\n";
    text += "palettes_refused=" + std::to_string(state.palettesRefused) + "\n";
    for (std::size_t i = 0; i < state.userPalettes.size(); ++i) {
        const UserPalette& pal = state.userPalettes[i];
        if (!pal.received)
            continue;
        const std::string key = "user_palette" + std::to_string(i + 1);
        text += key;
        text += "_png_size=" + std::to_string(pal.pngSize) + "\n";
        text += key;
        text += "_entries=";
        for (std::uint8_t byte : pal.entries) {
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
        text += "\n";
        text += key;
        text += "_png=";
        for (std::uint8_t byte : pal.png) {
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
        text += "\n";
    }
    // The file itself once it is whole (a partial upload would rewrite megabytes for every block).
    if (fw.complete) {
        text += "firmware=";
        for (std::uint8_t byte : fw.bytes) {
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
        text += "\n";
    }
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out || !(out << text) || !out.flush())
            return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

void Simulator::StateChanged() {
    SetupState state;
    std::string path;
    {
        std::lock_guard lock(m_lock);
        state = m_state;
        path = m_options.statePath;
    }
    m_changed.notify_all();
    if (!path.empty() && !WriteStateFile(state, path))
        std::fprintf(stderr, "camsim: cannot write the state file %s\n", path.c_str());
}

void Simulator::ApplySetting(Client& client, const ReceivedPacket& packet) {
    const Options o = Snapshot();
    if (std::find(o.nakCodes.begin(), o.nakCodes.end(), packet.code) != o.nakCodes.end()) {
        {
            std::lock_guard lock(m_lock);
            ++m_state.settingsRefused;
        }
        StateChanged();
        SendPacket(client, AckOrNak(kNak, packet.code, 1));
        return;
    }
    const std::vector<std::uint8_t> fresh = packet.code == kSettingReset ? FactoryBlock() : std::vector<std::uint8_t>{};
    {
        std::lock_guard lock(m_lock);
        ++m_state.settingsApplied;
        if (packet.code == kSettingReset) {
            m_state.block = fresh;
            ++m_state.resets;
        } else if ((o.model < 0x20 && packet.code == kSettingNuc && packet.value == kNucRunNow) ||
                   (o.model >= 0x20 && packet.code == kSettingRvNucNow)) {
            ++m_state.nucRuns;
        } else if (o.model < 0x20 && packet.code == kSettingTvMode) {
            m_pendingTvSystem = packet.value & 0xFF; // the camera reboots into it
        } else if (o.model < 0x20 && packet.code == kSettingIsotherm) {
            const int number = packet.value >> 8;
            if (number == 1 || number == 2) {
                std::uint8_t* iso = &m_state.block[static_cast<std::size_t>(295 + 12 * (number - 1))];
                iso[0] = static_cast<std::uint8_t>(packet.value & 0xFF);
                Put32(iso + 1, packet.p1);
                Put32(iso + 5, packet.p2); // upper bound, then lower bound
            }
        } else if (o.model >= 0x20 && ApplyRvSpread(m_state.block, packet)) {
            // written over its bytes
        } else if (o.model < 0x20 && ApplyWzSpread(m_state.block, packet.code, packet.value, packet.p1, packet.p2)) {
            if (o.model <= 16)
                m_state.block = FromSmallModelLayout(ToSmallModelLayout(m_state.block));
        } else if (const SettingRow* row = FindSettingRow(o.model >= 0x20 ? kRv : kWz, packet.code)) {
            std::uint8_t* at = &m_state.block[static_cast<std::size_t>(row->offset)];
            if (row->size == 2)
                Put16(at, packet.value);
            else
                *at = static_cast<std::uint8_t>(packet.value);
            if (o.model < 0x20 && packet.code == kSettingAddress && packet.value == 0) {
                Put32(&m_state.block[31], packet.p1);
                Put32(&m_state.block[35], packet.p2);
                Put32(&m_state.block[39], packet.p3);
            }
            if (packet.code == kSettingRange)
                m_options.rangeIndex = static_cast<std::uint8_t>(packet.value);
            if (o.model <= 16) // what such a camera can carry in its own layout
                m_state.block = FromSmallModelLayout(ToSmallModelLayout(m_state.block));
        }
    }
    StateChanged();
    SendPacket(client, AckOrNak(kAck, packet.code, 0));
}

// The slot (body byte 7) must be 0 or 1 and the PNG count at most 1000; anything else is refused.
void Simulator::ReceivePalette(Client& client, const ReceivedPacket& packet) {
    bool good = packet.bytes.size() == 16 + kPaletteMessageSize;
    if (good) {
        const std::uint8_t* m = &packet.bytes[16];
        const std::uint8_t slot = m[7];
        const std::uint32_t count = Get32(m + 1032);
        good = slot <= 1 && count <= kPalettePngLimit;
        std::lock_guard lock(m_lock);
        if (good) {
            UserPalette& pal = m_state.userPalettes[slot];
            pal.received = true;
            pal.entries.assign(m + 8, m + 8 + 1024);
            pal.pngSize = count;
            pal.png.assign(m + 1036, m + 1036 + count);
        } else {
            ++m_state.palettesRefused;
        }
    } else {
        std::lock_guard lock(m_lock);
        ++m_state.palettesRefused;
    }
    StateChanged();
    SendPacket(client, good ? AckOrNak(kAck, kPalette, 0) : AckOrNak(kNak, kPalette, 1));
}

void Simulator::ReceiveFirmware(Client& client, const ReceivedPacket& packet) {
    constexpr std::size_t kRecord = 1036, kData = 1024;
    bool good = packet.bytes.size() == 16 + kRecord;
    if (good) {
        const std::uint8_t* r = &packet.bytes[16];
        const std::uint32_t version = Get32(r), size = Get32(r + 4);
        const std::uint16_t count = Get16(r + 8), number = Get16(r + 10);
        std::lock_guard lock(m_lock);
        FirmwareUpload& up = m_state.firmware;
        good = size > 0 && count == (size + kData - 1) / kData && number >= 1 && number <= count;
        if (good && number == 1) {
            up = FirmwareUpload{};
            up.version = version;
            up.size = size;
            up.count = count;
            up.bytes.assign(static_cast<std::size_t>(count) * kData, 0);
        } else if (good) {
            good = !up.complete && number == up.blocksReceived + 1 && version == up.version && size == up.size &&
                   count == up.count;
        }
        if (good) {
            std::memcpy(&up.bytes[(number - 1u) * kData], r + 12, kData);
            ++up.blocksReceived;
            if (number == count) {
                up.complete = true;
                up.bytes.resize(size);
                up.magicOk = size >= 4 && Get32(up.bytes.data()) == 0x56545203u;
                up.crcOk = size >= 8 && Get32(&up.bytes[4]) == Crc32(up.bytes.data() + 8, size - 8);
            }
        }
    }
    StateChanged();
    SendPacket(client, good ? AckOrNak(kAck, kFirmware, 0) : AckOrNak(kNak, kFirmware, 1));
}

std::vector<std::uint16_t> Simulator::RenderFrame(std::uint32_t number) const {
    const Options o = Snapshot();
    int w, h, rows;
    if (!FrameGeometry(o, w, h, rows))
        return {};
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(w) * rows, 0);
    const double t = number / std::max(o.fps, 1.0) * 1.5;
    // Raw count of a temperature in this camera's current range.
    auto toRaw = [&](double temp) -> std::uint16_t {
        double raw;
        if (o.model > 0x20) {
            const RangeSpec& r = kRanges[o.rangeIndex == 1 ? 1 : 0];
            const double slope = (r.upperTenth - r.lowerTenth) / 10.0 / (r.highestRaw - r.lowestRaw);
            raw = r.lowestRaw + (temp - r.lowerTenth / 10.0) / slope;
        } else if (o.model == 0x20) {
            raw = o.rangeIndex == 1 ? 2000 + (temp + 10.0) / 0.055833332 : 2000 + (temp + 30.0) / 0.013333334;
        } else if (o.model >= 17) {
            raw = o.rangeIndex == 1 ? (temp + 30.0) * 100.0 : (temp + 30.0) * 10.0;
        } else {
            raw = (temp + 40.0) * 250.0;
        }
        return static_cast<std::uint16_t>(std::clamp(raw + 0.5, 0.0, 65535.0));
    };
    std::uint16_t lo = 65535, hi = 0;
    std::uint32_t sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint16_t v = toRaw(o.gradientX ? GradientTemperature(x, w)
                                                      : SceneTemperature(x, y, w, h, t, o.movingSpot, o.stillSpotPeak));
            frame[static_cast<std::size_t>(y) * w + x] = v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
        }
    if (o.model >= 0x20) {
        std::uint8_t* row = reinterpret_cast<std::uint8_t*>(&frame[static_cast<std::size_t>(h) * w]);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * 2, 0);
        const int s = o.telemetryLayoutB ? 44 : 0;
        Put32(&bytes[0], o.noTelemetryMarker ? 0u : (o.telemetryLayoutB ? kMagicB : kMagic));
        Put32(&bytes[4], number);
        // Region 0 covers the whole image as well.
        for (int at : {108 + s, 148 + s}) {
            Put16(&bytes[static_cast<std::size_t>(at)], lo);
            Put16(&bytes[static_cast<std::size_t>(at) + 2], hi);
        }
        Put32(&bytes[static_cast<std::size_t>(152 + s)], sum);
        Put32(&bytes[static_cast<std::size_t>(192 + s)], sum);
        Put32(&bytes[static_cast<std::size_t>(196 + s)], static_cast<std::uint32_t>(w * h));
        Put32(&bytes[static_cast<std::size_t>(236 + s)], static_cast<std::uint32_t>(w * h));
        Put16(&bytes[static_cast<std::size_t>(240 + s)], static_cast<std::uint16_t>((lo + hi) / 2));
        Put16(&bytes[650], 3000);
        std::memcpy(row, bytes.data(), bytes.size());
    }
    return frame;
}

bool Simulator::SendPacket(Client& client, const std::vector<std::uint8_t>& bytes) {
    const Options o = Snapshot();
    std::lock_guard lock(client.writeLock);
    if (o.splitWrites > 0) {
        for (std::size_t at = 0; at < bytes.size(); at += static_cast<std::size_t>(o.splitWrites)) {
            const std::size_t n = std::min(bytes.size() - at, static_cast<std::size_t>(o.splitWrites));
            if (!WriteFull(client.fd, bytes.data() + at, n))
                return false;
        }
        return true;
    }
    return WriteFull(client.fd, bytes.data(), bytes.size());
}

void Simulator::ServeClient(std::shared_ptr<Client> client) {
    for (;;) {
        std::uint8_t header[16];
        if (!ReadFull(client->fd, header, 16, m_stopping))
            break;
        ReceivedPacket packet;
        packet.firstWord = Get32(header);
        packet.length = Get32(header + 4);
        packet.id = Get16(header + 8);
        packet.when = std::chrono::steady_clock::now();
        packet.framesBefore = client->framesSent.load();
        if (packet.length < 16 || packet.length > kMaxIncoming) {
            Record(packet);
            break; // out of step: a real camera would drop the connection too
        }
        packet.bytes.assign(header, header + 16);
        packet.bytes.resize(packet.length);
        if (packet.length > 16 && !ReadFull(client->fd, packet.bytes.data() + 16, packet.length - 16, m_stopping))
            break;
        if (packet.id == kSetting && packet.length >= 32) {
            packet.code = Get16(&packet.bytes[16]);
            packet.value = Get16(&packet.bytes[18]);
            packet.p1 = Get32(&packet.bytes[20]);
            packet.p2 = Get32(&packet.bytes[24]);
            packet.p3 = Get32(&packet.bytes[28]);
        } else if ((packet.id == kAck || packet.id == kNak) && packet.length >= 20) {
            packet.code = Get16(&packet.bytes[16]);
            packet.value = Get16(&packet.bytes[18]);
        }
        Record(packet);
        if (Snapshot().silent)
            continue;
        Handle(*client, packet);
        if (packet.id == kFirmware && ++client->firmwareBlocks == Snapshot().firmwareStallAfter) {
            // A camera that stops reading: the sender's buffers fill up until the connection ends.
            std::unique_lock lock(client->stateLock);
            client->wake.wait(lock, [&] { return client->closed || m_stopping.load(); });
        }
    }
    {
        std::lock_guard lock(client->stateLock);
        client->closed = true;
    }
    client->wake.notify_all();
}

void Simulator::Handle(Client& client, const ReceivedPacket& packet) {
    if (packet.firstWord != kMagic && !CarriesOwnWord(packet.id)) {
        SendPacket(client, AckOrNak(kNak, 35, 1));
        return;
    }
    const Options o = Snapshot();
    const bool rv = o.model >= 0x20;
    switch (packet.id) {
    case kKeepAlive:
    case kAck:
    case kNak:
    case kCmd41: break;
    case kReqInfo: {
        if (o.resetInsteadOfBlock) {
            // Linger 0 makes the close a reset; the descriptor number stays valid (now an unconnected
            // socket) until Stop closes it, so the other thread of this connection never writes to a
            // reused descriptor.
            linger hard{1, 0};
            ::setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            const int spare = ::socket(AF_INET, SOCK_STREAM, 0);
            if (spare >= 0) {
                ::dup2(spare, client.fd);
                ::close(spare);
            }
            break;
        }
        auto p = Packet(kInfo, 512);
        const auto block = InfoBlock();
        std::memcpy(&p[16], block.data(), block.size());
        SendPacket(client, p);
        {
            std::lock_guard lock(m_lock);
            ++m_state.blocksSent;
        }
        StateChanged();
        if (o.systemAfterBlock && client.blocksSent == 0) {
            auto sys = Packet(kSystem, 64);
            Put32(&sys[16 + 6], o.systemWord);
            SendPacket(client, sys);
        }
        ++client.blocksSent;
        break;
    }
    case kStreamOn: {
        std::lock_guard lock(client.stateLock);
        client.streaming = true;
        ++client.streamStarts;
        client.wake.notify_all();
        break;
    }
    case kStreamOff: {
        std::lock_guard lock(m_lock);
        ++m_state.streamAcks;
    }
        StateChanged();
        if (rv) {
            std::lock_guard lock(client.stateLock);
            client.streaming = false;
        }
        break;
    case kSetting: ApplySetting(client, packet); break;
    case kFirmware: ReceiveFirmware(client, packet); break;
    case kPalette: ReceivePalette(client, packet); break;
    case kMac:
    case kOffsetTable: SendPacket(client, AckOrNak(kAck, packet.id, 0)); break;
    case kEepromWrite:
        if (packet.bytes.size() == 16 + 8194u) {
            std::lock_guard lock(m_lock);
            m_eeprom.assign(packet.bytes.begin() + 16, packet.bytes.end());
        }
        SendPacket(client, AckOrNak(kAck, packet.id, 0));
        break;
    case kEepromRead: {
        auto p = Packet(kEepromReply, 8194);
        {
            std::lock_guard lock(m_lock);
            std::memcpy(&p[16], m_eeprom.data(), 8194);
        }
        SendPacket(client, p);
        break;
    }
    case kReqSystem: {
        auto p = Packet(kSystem, 64);
        for (int i = 0; i < 64; ++i)
            p[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        Put32(&p[16 + 6], kSystemValue);
        SendPacket(client, p);
        break;
    }
    case kReqTables: {
        for (std::uint16_t id : {kTable55, kOffsetTable}) {
            auto p = Packet(id, 2056);
            for (int i = 0; i < 2056; ++i)
                p[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + id);
            SendPacket(client, p);
        }
        break;
    }
    case kReq162: {
        auto p = Packet(kReply162, 24);
        Put32(&p[16], 0xCAFEF00Du);
        Put16(&p[20], 0x1234);
        Put16(&p[22], 0x5678);
        SendPacket(client, p);
        break;
    }
    case kUpdate: {
        auto p = Packet(kUpdateReply, 16);
        std::memcpy(&p[16], &packet.bytes[16], std::min<std::size_t>(16, packet.bytes.size() - 16));
        SendPacket(client, p);
        break;
    }
    case kFpga: {
        auto p = Packet(kFpga, 8);
        if (packet.bytes.size() >= 24)
            std::memcpy(&p[16], &packet.bytes[16], 8);
        SendPacket(client, p);
        break;
    }
    default: SendPacket(client, AckOrNak(kNak, packet.id, 1)); break;
    }
}

void Simulator::StreamClient(std::shared_ptr<Client> client) {
    auto next = std::chrono::steady_clock::now();
    int sentOnConnection = 0;
    bool badMagicDone = false, unknownDone = false;
    for (;;) {
        {
            std::unique_lock lock(client->stateLock);
            client->wake.wait(lock, [&] { return client->closed || (client->streaming && !Snapshot().silent); });
            if (client->closed)
                break;
        }
        const Options o = Snapshot();
        int width, height, rows;
        if (!FrameGeometry(o, width, height, rows)) {
            // A resolution code without a frame size: the camera announces it but streams nothing.
            std::unique_lock lock(client->stateLock);
            client->wake.wait(lock, [&] { return client->closed; });
            break;
        }
        if (client->streamStarts.exchange(0) > 0)
            client->framesSinceStreamOn = 0;
        if (o.streamLimit >= 0 && client->framesSinceStreamOn >= o.streamLimit) {
            // Done with this stream start: wait for the next one.
            std::unique_lock lock(client->stateLock);
            client->wake.wait(lock, [&] { return client->closed || client->streamStarts.load() > 0; });
            if (client->closed)
                break;
            continue;
        }
        next += std::chrono::microseconds(static_cast<long long>(1e6 / std::max(o.fps, 0.1)));
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now;
        {
            std::unique_lock lock(client->stateLock);
            client->wake.wait_until(lock, next, [&] { return client->closed; });
            if (client->closed)
                break;
        }
        const bool wz8 = o.image8 && o.model < 0x20;
        auto makeFrame = [&]() {
            const std::uint32_t number = client->frameNumber++;
            const auto frame = o.prerender > 0 ? m_prerendered[number % m_prerendered.size()] : RenderFrame(number);
            std::vector<std::uint8_t> p;
            if (wz8) {
                p = Packet(kImage8, frame.size());
                for (std::size_t i = 0; i < frame.size(); ++i)
                    p[16 + i] = static_cast<std::uint8_t>(frame[i] >> 8);
            } else {
                p = Packet(kFrame, frame.size() * 2);
                for (std::size_t i = 0; i < frame.size(); ++i)
                    Put16(&p[16 + 2 * i], frame[i]);
            }
            {
                std::lock_guard lock(m_lock);
                if (m_sentFrames.size() < 16)
                    m_sentFrames.push_back(frame);
            }
            return p;
        };

        if (o.closeAfterFrames >= 0 && sentOnConnection >= o.closeAfterFrames) {
            if (o.closeMidFrame) {
                auto p = makeFrame();
                std::lock_guard lock(client->writeLock);
                WriteFull(client->fd, p.data(), p.size() / 2);
            }
            ::shutdown(client->fd, SHUT_RDWR);
            break;
        }
        if (o.unknownPacketAfterFrames >= 0 && !unknownDone && sentOnConnection >= o.unknownPacketAfterFrames) {
            unknownDone = true;
            auto p = Packet(kUnknownPacketId, 10);
            std::memset(&p[16], 0x5A, 10);
            SendPacket(*client, p);
        }
        if (o.badMagicAfterFrames >= 0 && !badMagicDone && sentOnConnection >= o.badMagicAfterFrames) {
            // A header-only packet with a wrong magic; the frames go on after it.
            badMagicDone = true;
            if (!SendPacket(*client, Packet(kFrame, 0, 0xDEADBEEFu)))
                break;
            continue;
        }
        std::vector<std::uint8_t> out = makeFrame();
        if (o.coalesce) {
            auto second = makeFrame();
            out.insert(out.end(), second.begin(), second.end());
            ++sentOnConnection;
            ++m_framesSent;
        }
        // Counted before the write: an answer to this frame can arrive before the write returns.
        ++client->framesSent;
        if (!SendPacket(*client, out))
            break;
        ++sentOnConnection;
        ++m_framesSent;
        ++client->framesSinceStreamOn;
    }
}

} // namespace camsim
