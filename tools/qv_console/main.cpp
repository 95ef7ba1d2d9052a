// qv_console PIPE TITLE NAME: shows the lines a debug-output pipe carries until the pipe closes.
#include "Utf8Append.h"
#include "qv_dbg/QvDbg.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// UTF-16LE bytes to UTF-8, dropping carriage returns (the terminal only needs the line feed).
std::string Utf16ToUtf8(const unsigned char* p, std::size_t bytes) {
    std::string out;
    // Integer division ignores an odd trailing byte, so each unit read below has both its bytes.
    const std::size_t units = bytes / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = static_cast<char32_t>(p[2 * i] | p[2 * i + 1] << 8);
        // A high surrogate is joined only when another unit follows, which keeps the look-ahead
        // inside the input. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            const char32_t low = static_cast<char32_t>(p[2 * i + 2] | p[2 * i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // Joined pairs are at least 0x10000 by now, so only unpaired surrogates are replaced here;
        // they have no valid UTF-8 form.
        if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c == '\r')
            continue;
        qvdbg::AppendUtf8(out, c);
    }
    return out;
}

// Terminal colours for the record's colour value (blue, green, red bits as a console attribute).
const char* ColourSequence(unsigned colour) {
    // Only the low three bits count. Red and blue trade places between the two schemes: 1 becomes
    // 34 and 4 becomes 31. Both 0 and 7 yield null, which leaves the terminal's default colour.
    switch (colour & 7) {
    case 1: return "\033[34m";
    case 2: return "\033[32m";
    case 3: return "\033[36m";
    case 4: return "\033[31m";
    case 5: return "\033[35m";
    case 6: return "\033[33m";
    default: return nullptr;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qv_console PIPE [TITLE] [NAME]\n");
        return 2;
    }
    const char* path = argv[1];
    const std::string title =
        std::string(argc > 2 ? argv[2] : "QV_DEBUG_MESSAGE") + (argc > 3 ? std::string(" - ") + argv[3] : "");
    const bool terminal = isatty(STDOUT_FILENO) != 0;

    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Rejecting equality as well keeps room for the terminating null that strcpy writes.
    if (std::strlen(path) >= sizeof addr.sun_path) {
        std::fprintf(stderr, "qv_console: pipe path too long\n");
        return 1;
    }
    std::strcpy(addr.sun_path, path);
    // SOCK_SEQPACKET preserves message boundaries, so one recv yields one record and the loop
    // needs no reassembly.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::fprintf(stderr, "qv_console: cannot connect to %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    // Escape sequences go to a terminal only, so redirected output stays plain text.
    if (terminal)
        std::printf("\033]0;%s\007", title.c_str());
    std::printf("%s\n", title.c_str());
    std::fflush(stdout);

    // Each record arrives as one message; a record longer than any the library writes is cut and skipped.
    static unsigned char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the library closed the pipe: we are done
        if (n < static_cast<ssize_t>(sizeof(QDBG_CONSOLE_RECORD_HEADER)))
            continue;
        // Bytes are assembled in little-endian order whatever the host. The top byte is widened
        // before its shift because a value of 0x80 or more would not fit a signed int.
        const std::uint32_t magic = static_cast<std::uint32_t>(buffer[0] | buffer[1] << 8 | buffer[2] << 16) |
                                    static_cast<std::uint32_t>(buffer[3]) << 24;
        const unsigned length = static_cast<unsigned>(buffer[4] | buffer[5] << 8);
        const unsigned colour = static_cast<unsigned>(buffer[6] | buffer[7] << 8);
        // The length counts a two-byte terminator; anything below 2 would make the subtraction
        // below wrap around.
        if (magic != QDBG_CONSOLE_MAGIC || length < 2)
            continue;
        std::size_t textBytes = static_cast<std::size_t>(n) - sizeof(QDBG_CONSOLE_RECORD_HEADER);
        // The text ends at the shorter of what arrived and what the header declares: length 10
        // allows 8 bytes.
        if (textBytes > length - 2u)
            textBytes = length - 2u;
        const std::string line = Utf16ToUtf8(buffer + sizeof(QDBG_CONSOLE_RECORD_HEADER), textBytes);
        const char* sequence = terminal ? ColourSequence(colour) : nullptr;
        if (sequence)
            std::printf("%s%s\033[0m", sequence, line.c_str());
        else
            std::fputs(line.c_str(), stdout);
        // Flushing per record shows a line at once even when stdout is a pipe and therefore
        // block-buffered.
        std::fflush(stdout);
    }
    close(fd);
    return 0;
}
