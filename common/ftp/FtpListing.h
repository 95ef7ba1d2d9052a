// Parsers for the lines of a server folder listing (machine listing, Unix and DOS style listings).
#pragma once

#include "common/ftp/FTPMan.h"

#include <optional>
#include <string>
#include <string_view>

namespace ftp {

struct ListEntry {
    std::string name;
    bool folder = false;
    bool skip = false; // the folder itself or its parent ("cdir", "pdir")
    std::uint64_t size = 0;
    _ftp_time_ written;
    _ftp_time_ created;
};

// One line of a machine listing: "fact=value;...; name". Empty when the line is not one.
std::optional<ListEntry> ParseMachineListLine(std::string_view line);

// One line of a plain listing in Unix ("-rw-r--r-- 1 u g 2000 Dec 17 03:10 name") or DOS
// ("12-17-26  03:10AM  2000 name", "<DIR>" for folders) style. `currentYear` fills Unix lines that
// show a time instead of a year. Empty for lines such as "total 12".
std::optional<ListEntry> ParsePlainListLine(std::string_view line, int currentYear);

} // namespace ftp
