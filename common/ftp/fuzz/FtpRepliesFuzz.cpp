// libFuzzer entry for the server's control replies, as libcurl hands them over: the input is split into
// blocks (its first byte gives their size), each block into lines, and every line that ends a reply is
// asked for a passive data port. The lines must give back the input, and a port must be one a passive
// reply can name.
#include "common/ftp/FtpReplies.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t blockSize = std::size_t(data[0]) + 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string rejoined;
    std::string pending;
    for (std::size_t at = 0; at < text.size(); at += blockSize) {
        const std::string_view block = text.substr(at, blockSize);
        std::string lines;
        ftp::ForEachReplyLine(block, [&](std::string_view line) {
            if (line.empty() || line.find('\n') < line.size() - 1)
                std::abort(); // a line is never empty and holds its line end only at its end
            lines.append(line);
            pending.append(line);
            if (!ftp::EndsReply(line))
                return;
            for (int i = 0; i < 3; ++i)
                if (!std::isdigit(static_cast<unsigned char>(line[std::size_t(i)])))
                    std::abort();
            const int port = ftp::PassivePort(line);
            if (port < 0 || port > 65535)
                std::abort();
            if (port != 0 && line.substr(0, 4) != "229 " && line.substr(0, 4) != "227 ")
                std::abort();
            pending.clear();
        });
        if (lines != block)
            std::abort();
        rejoined.append(lines);
    }
    if (rejoined != text)
        std::abort();
    return 0;
}
