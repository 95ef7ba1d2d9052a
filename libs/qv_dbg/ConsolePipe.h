// A console pipe: a local socket that one console viewer, started by us, reads records from.
#pragma once

#include <string>
#include <sys/types.h>

namespace qvdbg {

class ConsolePipe {
public:
    ConsolePipe() = default;
    ~ConsolePipe() { Close(); }
    ConsolePipe(const ConsolePipe&) = delete;
    ConsolePipe& operator=(const ConsolePipe&) = delete;

    // Makes the pipe named pipeName, starts the viewer beside this library with (pipe path,
    // "QV_DEBUG_MESSAGE", viewerName) and waits a bounded time for it to connect. False leaves it closed.
    bool Open(const std::string& pipeName, const std::string& viewerName);
    bool IsOpen() const { return m_fd >= 0; }
    // One record, one write. Returns 0 or the system error.
    int Write(const void* data, std::size_t size);
    // Disconnects (the viewer then ends by itself) and reaps the viewer.
    void Close();

private:
    int m_fd = -1;
    pid_t m_viewer = -1;
};

// Folder of this library; the viewer is started from there, never looked up on PATH.
std::string LibraryDirectory();

} // namespace qvdbg
