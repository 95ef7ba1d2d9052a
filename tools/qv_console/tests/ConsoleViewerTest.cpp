// The console viewer: connects to the pipe it is given, prints each record's line, ends when the pipe closes.
#include "processkit/ProcessWatch.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Builds a record as the viewer parses it: magic, length and colour in little-endian order, then
// the UTF-16LE text.
std::vector<unsigned char> Record(std::uint32_t magic, std::uint16_t colour, const std::u16string& line) {
    // The extra unit stands for a terminator that is counted but not appended: "ab\r\n" declares
    // 10 bytes and carries 8.
    const auto length = static_cast<std::uint16_t>((line.size() + 1) * 2);
    std::vector<unsigned char> r = {static_cast<unsigned char>(magic),       static_cast<unsigned char>(magic >> 8),
                                    static_cast<unsigned char>(magic >> 16), static_cast<unsigned char>(magic >> 24),
                                    static_cast<unsigned char>(length),      static_cast<unsigned char>(length >> 8),
                                    static_cast<unsigned char>(colour),      static_cast<unsigned char>(colour >> 8)};
    for (char16_t c : line) {
        r.push_back(static_cast<unsigned char>(c & 0xFF));
        r.push_back(static_cast<unsigned char>(c >> 8));
    }
    return r;
}

TEST(ConsoleViewer, PrintsEveryValidRecordAndEndsWithThePipe) {
    const qvtest::TempDir dir{"qv_console_test_"};
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = (dir / "qv_global").string();
    sockaddr_un addr{};
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    const int listener = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The socket must be listening before the viewer starts, or its connect would fail and it
    // would exit with 1.
    ASSERT_EQ(listen(listener, 1), 0);

    dbgtest::RunResult run;
    // The thread writes run, so the test reads it only after the join.
    std::thread viewer([&] { run = dbgtest::RunToEnd({QV_CONSOLE_VIEWER, path, "QV_DEBUG_MESSAGE", "GLOBAL"}); });
    pollfd p{listener, POLLIN, 0};
    // Waiting at most 20 seconds keeps accept from blocking forever if the viewer never connects.
    const bool connected = poll(&p, 1, 20000) == 1;
    const int fd = connected ? accept(listener, nullptr, nullptr) : -1;
    if (fd >= 0) {
        // The second record fails the magic check and the third is shorter than a header; the
        // valid ones around them show that the viewer skips both and carries on.
        const std::vector<std::vector<unsigned char>> records = {
            Record(0x00025156, 4, u"ab\r\n"),
            Record(0x12345678, 1, u"wrong magic\r\n"),
            {0x56, 0x51, 0x02},
            Record(0x00025156, 1, u"temp 25\u00B0C\r\n"),
            Record(0x00025156, 0, u"(ISPVAR::f::1) x\r\n\r\n"),
        };
        // With MSG_NOSIGNAL, a viewer that has already exited causes a failed expectation instead
        // of a SIGPIPE that kills the test process.
        for (const auto& r : records)
            EXPECT_EQ(send(fd, r.data(), r.size(), MSG_NOSIGNAL), static_cast<ssize_t>(r.size()));
        // Closing makes the viewer's recv return 0 and ends its loop, so this has to come before
        // the join.
        close(fd);
    }
    viewer.join();
    close(listener);
    // Fatal assertions wait until after the join, since returning early with a joinable thread
    // would call std::terminate.
    ASSERT_TRUE(connected);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    // Carriage returns are gone, and the last record's doubled line ending leaves one blank line.
    EXPECT_EQ(run.output, "QV_DEBUG_MESSAGE - GLOBAL\nab\ntemp 25\u00B0C\n(ISPVAR::f::1) x\n\n");
}

TEST(ConsoleViewer, MissingPipeEndsAtOnce) {
    // The socket's directory does not exist, so connect fails and the viewer returns 1 before
    // printing its title.
    const auto run = dbgtest::RunToEnd({QV_CONSOLE_VIEWER, "/nonexistent/qv_global", "QV_DEBUG_MESSAGE", "GLOBAL"});
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
}

} // namespace
