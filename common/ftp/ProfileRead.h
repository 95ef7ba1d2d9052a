// Reading one value of a profile (INI) file with the Windows profile rules the update files rely on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace ftp {

// Sections and keys match case-insensitively, the first match wins, blanks around names and values and
// one pair of enclosing quotes are dropped; a missing file, section or key gives `def`. The value is cut
// to `maxChars` characters.
std::string ReadProfileString(const std::filesystem::path& file, const std::string& section, const std::string& key,
                              const std::string& def, std::size_t maxChars = 1023);

} // namespace ftp
