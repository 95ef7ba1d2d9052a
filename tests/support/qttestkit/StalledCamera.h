// A camera connection made to take no more (its camera stopped reading, or reads a trickle), and a
// measure of how long the GUI thread went without answering meanwhile.
#pragma once

#include "qttestkit/PumpUntil.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>

namespace qvtest {

// The longest the GUI thread may take over a click, and may go without answering, while a camera's
// connection is full. A window that waited for the camera would take a send's deadline (5 s);
// ThreadSanitizer's build runs every call several times slower, so its bounds are wider, still far
// below that deadline.
#if defined(__SANITIZE_THREAD__)
inline constexpr qint64 kClickAnswerMs = 1000;
inline constexpr qint64 kUnansweredMs = 2500;
#else
inline constexpr qint64 kClickAnswerMs = 100;
inline constexpr qint64 kUnansweredMs = 500;
#endif

// This process's connection to the port (the simulator's), -1 when there is none.
inline int ConnectionTo(std::uint16_t port) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 && peer.sin_family == AF_INET &&
            ntohs(peer.sin_port) == port)
            return fd;
    }
    return -1;
}

// Whole keep-alive packets on the connection until it has no room, and keeps none: the kernel moves
// what the socket holds on into the camera's receive buffer, which grows, until that is full too. A
// camera that reads them (a trickle) reads them as packets.
inline void FillConnection(int fd) {
    std::vector<std::uint8_t> alive(4096 * 16, 0);
    for (std::size_t at = 0; at < alive.size(); at += 16) {
        const std::uint8_t header[16] = {0x02, 'R', 'T', 'V', 16, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0};
        std::copy(std::begin(header), std::end(header), alive.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Full once a whole second takes nothing: on a loaded machine the kernel may hold what was sent
    // for a while before it moves it on to the camera and the socket has room again.
    for (int idle = 0; idle < 10;) {
        std::size_t took = 0;
        for (;;) {
            const ssize_t n = ::send(fd, alive.data(), alive.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n <= 0)
                break;
            took += static_cast<std::size_t>(n);
            // A packet begun is finished, waiting for room as long as it takes the camera to read it.
            for (std::size_t rest = (16 - static_cast<std::size_t>(n) % 16) % 16; rest > 0;) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, 5000) <= 0)
                    return;
                const ssize_t m = ::send(fd, alive.data() + (16 - rest), rest, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (m > 0)
                    rest -= static_cast<std::size_t>(m);
            }
        }
        idle = took == 0 ? idle + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// The longest the GUI thread went without answering, measured by a timer that should fire every 10 ms.
class GuiAnswer {
public:
    GuiAnswer() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_since.start();
        m_timer.start();
    }
    GuiAnswer(const GuiAnswer&) = delete;
    GuiAnswer& operator=(const GuiAnswer&) = delete;
    [[nodiscard]] qint64 LongestMs() const { return std::max(m_longest, m_since.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

// The longest of the calls it timed (a click is answered when its call returns).
class TimedCalls {
public:
    template <class Call>
    void operator()(Call&& call) {
        QElapsedTimer t;
        t.start();
        call();
        m_longest = std::max(m_longest, t.elapsed());
    }
    [[nodiscard]] qint64 LongestMs() const { return m_longest; }

private:
    qint64 m_longest = 0;
};

// Runs the GUI until `done` holds (false when `limit` passed first), calling `click` (a click
// elsewhere) every 50 ms meanwhile, timed; the count of clicks.
template <class Click, class Done>
bool ClickEvery50msUntil(TimedCalls& timed, int& clicks, Click&& click, Done&& done, std::chrono::milliseconds limit) {
    QElapsedTimer sinceClick;
    sinceClick.start();
    return PumpUntil(
        [&] {
            if (sinceClick.elapsed() >= 50) {
                timed(click);
                ++clicks;
                sinceClick.restart();
            }
            return done();
        },
        limit);
}

} // namespace qvtest
