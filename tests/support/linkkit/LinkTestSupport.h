// Shared helpers of the qv_link tests: a connection record with its buffers, a simulator fixture and a raw peer.
#pragma once

#include "camsim/CamSim.h"

#include "qv_link/QvLink.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <filesystem>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qvtest {

// A zeroed connection record owning its frame and staging buffers.
struct CameraRecord {
    std::vector<std::uint16_t> frame;
    std::vector<std::uint8_t> staging;
    IRF_IR_CAM_DATA_T rec;

    explicit CameraRecord(std::size_t capacity = 1024 * 1024) : frame(capacity), staging(IRF_STAGING_SIZE) {
        std::memset(&rec, 0, sizeof rec);
        rec.pFrame = frame.data();
        rec.frameCapacity = static_cast<std::uint32_t>(capacity);
        rec.pStaging = staging.data();
    }
    CameraRecord(const CameraRecord&) = delete;
    CameraRecord& operator=(const CameraRecord&) = delete;
};

// A connection made by QVSDK_Connect2 and closed when the test ends.
struct Connection {
    void* sock = reinterpret_cast<void*>(-1);
    void* timer = nullptr;
    CameraRecord camera;
    IRF_RESULT_T Open(std::uint16_t port, const char* address = "127.0.0.1") {
        return QVSDK_Connect2(&sock, &timer, address, port, &camera.rec);
    }
    IRF_SOCKET Socket() const { return reinterpret_cast<std::intptr_t>(sock); }
    IRF_RESULT_T Next() { return QVSDK_GetIRImages(sock, &timer, &camera.rec); }
    ~Connection() { QVSDK_Disconnect(&sock, &timer); }
};

// A simulator on 127.0.0.1 with a free port.
class SimulatorTest : public ::testing::Test {
protected:
    void StartSim(camsim::Options options = {}) {
        options.address = "127.0.0.1";
        options.port = 0;
        m_sim = std::make_unique<camsim::Simulator>(std::move(options));
        std::string error;
        ASSERT_TRUE(m_sim->Start(error)) << error;
    }
    void TearDown() override {
        if (m_sim)
            m_sim->Stop();
    }
    camsim::Simulator& sim() { return *m_sim; }
    std::uint16_t port() const { return m_sim->Port(); }

    // Waits for a packet with the id received after the first `after` packets.
    bool WaitForId(std::uint16_t id, std::size_t after = 0, int ms = 5000) {
        return m_sim->WaitFor(
            [&](const std::vector<camsim::ReceivedPacket>& r) {
                for (std::size_t i = after; i < r.size(); ++i)
                    if (r[i].id == id)
                        return true;
                return false;
            },
            std::chrono::milliseconds(ms));
    }

    std::unique_ptr<camsim::Simulator> m_sim;
};

// A local socket pair: the library reads on `library`, the test writes what a camera would send on `camera`.
struct RawPeer {
    int fds[2] = {-1, -1};
    RawPeer() { EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds)); }
    ~RawPeer() {
        if (writer.joinable()) {
            ::shutdown(fds[1], SHUT_RDWR);
            writer.join();
        }
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    IRF_SOCKET library() const { return fds[0]; }
    void Write(const std::vector<std::uint8_t>& bytes) const {
        std::size_t at = 0;
        while (at < bytes.size()) {
            ssize_t n = ::send(fds[1], bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            at += static_cast<std::size_t>(n);
        }
    }
    void CloseCamera() { ::shutdown(fds[1], SHUT_WR); }
    // Writes from a thread of its own, for streams larger than the socket buffers, then closes the camera side.
    void WriteThenClose(std::vector<std::uint8_t> bytes) {
        writer = std::thread([this, bytes = std::move(bytes)] {
            std::size_t at = 0;
            while (at < bytes.size()) {
                ssize_t n = ::send(fds[1], bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                at += static_cast<std::size_t>(n);
            }
            ::shutdown(fds[1], SHUT_WR);
        });
    }
    std::thread writer;
    // Bytes the library sent to the camera so far (non-blocking).
    std::vector<std::uint8_t> ReadSent() const {
        std::vector<std::uint8_t> out;
        std::uint8_t buf[4096];
        for (;;) {
            ssize_t n = ::recv(fds[1], buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0)
                break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
};

// Packet bytes built by hand in the tests.
// The parts one after another.
inline std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::vector<std::uint8_t> Packet(std::uint16_t id, const std::vector<std::uint8_t>& payload = {},
                                        std::uint32_t magic = qvlink::wire::kPacketMagic) {
    const std::uint32_t total = static_cast<std::uint32_t>(qvlink::wire::kHeaderSize + payload.size());
    // Sized once and filled in place: growing a 16-byte vector by insert() makes g++ 12 at -O2 and
    // above warn about an out-of-bounds copy that cannot happen.
    std::vector<std::uint8_t> p(total, 0);
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(magic >> (8 * i));
        p[4 + i] = static_cast<std::uint8_t>(total >> (8 * i));
    }
    p[8] = static_cast<std::uint8_t>(id);
    p[9] = static_cast<std::uint8_t>(id >> 8);
    std::copy(payload.begin(), payload.end(), p.begin() + 16);
    return p;
}

} // namespace qvtest
