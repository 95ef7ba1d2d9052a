/*
 * Looks up one INI value by reading the file from its start on each call, up to the first matching
 * key or the end of the section. Nothing is cached, so a changed file shows at the next call.
 */
#include "common/ftp/ProfileRead.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace ftp {
namespace {

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string ReadProfileString(const std::filesystem::path& file, const std::string& section, const std::string& key,
                              const std::string& def, std::size_t maxChars)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return def.substr(0, maxChars);
    bool inSection = false;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // A UTF-8 byte order mark would otherwise stand before the "[" and hide a header on the
        // first line.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        first = false;
        const std::string t = Trim(line);
        if (t.empty() || t[0] == ';')
            continue;
        if (t[0] == '[') {
            const auto close = t.find(']');
            if (inSection)
                break;  // only the first section of that name counts
            // "[ Setup ]" matches "setup"; a header without "]" matches no section, so the keys
            // below it are passed over.
            inSection = close != std::string::npos && SameName(Trim(t.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection)
            continue;
        // The first "=" splits the line, so a value may hold more of them.
        const auto eq = t.find('=');
        if (eq == std::string::npos || !SameName(Trim(t.substr(0, eq)), key))
            continue;
        std::string value = Trim(t.substr(eq + 1));
        // Blanks inside the quotes survive, as trimming came before. The size test keeps a lone
        // quote as it is.
        if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                                  (value.front() == '\'' && value.back() == '\'')))
            value = value.substr(1, value.size() - 2);
        return value.substr(0, maxChars);
    }
    return def.substr(0, maxChars);
}

} // namespace ftp
