// The server's control replies as the client reads them from libcurl's header data: the lines, the
// line that ends a reply, and the data port of a passive reply.
#pragma once

#include <cstddef>
#include <string_view>

namespace ftp {

// The data port a passive reply gives: "229 ... (|||port|)" or "227 ... (h1,h2,h3,h4,p1,p2)"; 0 when it
// gives none.
int PassivePort(std::string_view reply);

// True for the last line of a reply: three digits, then a space, a line end or nothing.
bool EndsReply(std::string_view line);

// Calls `onLine` for each line of a block of header data, its line end kept; the last may have none.
template <class OnLine>
void ForEachReplyLine(std::string_view block, OnLine&& onLine) {
    while (!block.empty()) {
        const std::size_t nl = block.find('\n');
        const std::string_view line = nl == std::string_view::npos ? block : block.substr(0, nl + 1);
        onLine(line);
        block.remove_prefix(line.size());
    }
}

} // namespace ftp
