/*
 * Reads the data port out of a passive reply and recognizes the line that closes a reply, from the
 * text alone.
 */
#include "common/ftp/FtpReplies.h"

#include <cctype>

namespace ftp {

int PassivePort(std::string_view reply) {
    // Gives -1 when no digit stands at `pos`, else moves `pos` past what it read. It stops once
    // the value reaches 100000, which prevents overflow and still exceeds both callers' bounds.
    auto number = [](std::string_view text, std::size_t& pos) {
        long value = -1;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && value < 100000)
            value = (value < 0 ? 0 : value * 10) + (text[pos++] - '0');
        return value;
    };
    if (reply.substr(0, 4) == "229 ") {
        const auto open = reply.find('(');
        if (open == std::string_view::npos || open + 4 >= reply.size())
            return 0;
        const char d = reply[open + 1];
        // The character after "(" serves as the separator, three times before the port and once
        // after: "(|||50000|)" gives 50000.
        if (reply[open + 2] != d || reply[open + 3] != d)
            return 0;
        std::size_t pos = open + 4;
        const long port = number(reply, pos);
        return pos < reply.size() && reply[pos] == d && port > 0 && port <= 65535 ? static_cast<int>(port) : 0;
    }
    if (reply.substr(0, 4) == "227 ") {
        // Looks for six comma-separated numbers up to 255, wherever they start:
        // "(10,0,0,5,195,80)" gives 195 * 256 + 80 = 50000.
        for (std::size_t start = 4; start < reply.size(); ++start) {
            if (!std::isdigit(static_cast<unsigned char>(reply[start])))
                continue;
            std::size_t pos = start;
            long parts[6] = {};
            int n = 0;
            for (; n < 6; ++n) {
                parts[n] = number(reply, pos);
                if (parts[n] < 0 || parts[n] > 255 || (n < 5 && (pos >= reply.size() || reply[pos++] != ',')))
                    break;
            }
            if (n == 6)
                return static_cast<int>(parts[4] * 256 + parts[5]);
            start = pos;
        }
    }
    return 0;
}

bool EndsReply(std::string_view line) {
    auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(line[i])) != 0; };
    // "220-Hello" fails on the "-", which announces further lines.
    return line.size() >= 3 && digit(0) && digit(1) && digit(2) &&
           (line.size() == 3 || line[3] == ' ' || line[3] == '\r' || line[3] == '\n');
}

} // namespace ftp
