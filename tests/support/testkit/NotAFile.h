// Names that look like files but stand for something else: a link to /dev/zero (bytes without end),
// a FIFO (an open for reading waits for a writer), a listening socket. And a watch that frees a
// thread stuck opening such a FIFO, so a test that meets the fault fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

struct NotAFile {
    const char* kind;
    std::filesystem::path path;
    const char* why; // what the program's refusal says about it
};

// Makes "<stem>-zero<ext>" (a link to /dev/zero), "<stem>-fifo<ext>" and "<stem>-socket<ext>" in `dir`.
// The socket is left bound (its descriptor closed, its name kept), which is all a name check meets.
inline std::vector<NotAFile> MakeNotFiles(const std::filesystem::path& dir, const std::string& stem,
                                          const std::string& ext) {
    std::vector<NotAFile> made;
    std::error_code ec;
    const auto zero = dir / (stem + "-zero" + ext);
    std::filesystem::create_symlink("/dev/zero", zero, ec);
    if (!ec)
        made.push_back({"device", zero, "It is a device, not a file."});
    const auto fifo = dir / (stem + "-fifo" + ext);
    if (::mkfifo(fifo.c_str(), 0600) == 0)
        made.push_back({"pipe", fifo, "It is a pipe, not a file."});
    const auto sock = dir / (stem + "-socket" + ext);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (sock.native().size() < sizeof addr.sun_path) {
        std::memcpy(addr.sun_path, sock.c_str(), sock.native().size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            made.push_back({"socket", sock, "It is a socket, not a file."});
        if (fd >= 0)
            ::close(fd);
    }
    return made;
}

// While it lives, anyone stuck opening one of `fifos` for reading, once `limit` has passed, is let go (the
// watch opens the writing end and closes it, so the reader sees an empty file); Freed() tells whether
// that was needed, which means the program waited on the pipe.
class FifoWatch {
public:
    explicit FifoWatch(std::vector<std::filesystem::path> fifos,
                       std::chrono::milliseconds limit = std::chrono::seconds(10))
        : m_fifos(std::move(fifos)), m_thread([this, limit] { Run(limit); }) {}
    explicit FifoWatch(const std::vector<NotAFile>& made, std::chrono::milliseconds limit = std::chrono::seconds(10))
        : FifoWatch(PathsOf(made), limit) {}
    ~FifoWatch() {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    [[nodiscard]] bool Freed() const { return m_freed; }

private:
    static std::vector<std::filesystem::path> PathsOf(const std::vector<NotAFile>& made) {
        std::vector<std::filesystem::path> paths;
        for (const NotAFile& n : made)
            paths.push_back(n.path);
        return paths;
    }
    void Run(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_lock);
        if (m_wake.wait_for(lock, limit, [this] { return m_stop; }))
            return;
        // A writer that opens without waiting finds a reader only when one is stuck in its open.
        do
            for (const auto& fifo : m_fifos)
                if (const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                    m_freed = true;
                    ::close(fd);
                }
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; }));
    }

    std::vector<std::filesystem::path> m_fifos;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<bool> m_freed{false};
    std::thread m_thread;
};

} // namespace qvtest
