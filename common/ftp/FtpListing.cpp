/*
 * Turns one line of a server folder listing into a ListEntry, or into nothing when the line fits
 * no known form. Machine lines are read fact by fact up to the first blank; plain lines go by
 * their first character, a digit choosing the DOS form and anything else the Unix form. The
 * parsers share no state, so lines may come in any order. Names are handed on as the server sent
 * them, without a check for separators or "..", so a caller must vet them before building a path.
 */
#include "common/ftp/FtpListing.h"

#include <array>
#include <cctype>
#include <charconv>
#include <vector>

namespace ftp {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view TrimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

// True when the whole text is a number that fits T: "", "12a" and, for 16 bits, "70000" all fail.
// A false result may still have changed `out`, as "12a" stores 12.
template <typename T>
bool ToNumber(std::string_view s, T& out) {
    if (s.empty())
        return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

bool AllDigits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// "YYYYMMDDHHMMSS[.sss]"
_ftp_time_ ParseMachineTime(std::string_view v) {
    _ftp_time_ t;
    // Too short or not all digits gives the all-zero time; whatever follows the 14 digits is
    // ignored.
    if (v.size() < 14 || !AllDigits(v.substr(0, 14)))
        return t;
    auto num = [&](std::size_t pos, std::size_t len) {
        std::uint16_t n = 0;
        ToNumber(v.substr(pos, len), n);
        return n;
    };
    t.wYear = num(0, 4);
    t.wMonth = num(4, 2);
    t.wDay = num(6, 2);
    t.wHour = num(8, 2);
    t.wMinute = num(10, 2);
    t.wSecond = num(12, 2);
    return t;
}

// Cuts up to `maxFields` fields off the front and leaves what follows in `rest`: with 3, "a b c my
// file" gives a, b, c and "my file". The results are views into `s` and must not outlive its text.
std::vector<std::string_view> SplitBlanks(std::string_view s, std::size_t maxFields, std::string_view& rest) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (fields.size() < maxFields) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        if (i >= s.size())
            break;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ')
            ++j;
        fields.push_back(s.substr(i, j - i));
        i = j;
    }
    // The rest after exactly one separating blank run keeps inner and trailing blanks of a name.
    while (i < s.size() && s[i] == ' ')
        ++i;
    rest = i < s.size() ? s.substr(i) : std::string_view{};
    return fields;
}

int MonthNumber(std::string_view m) {
    static constexpr std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                            "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::string l = Lower(m);
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (l == kMonths[i])
            return static_cast<int>(i) + 1;
    return 0;
}

std::optional<ListEntry> ParseUnixLine(std::string_view line, int currentYear) {
    std::string_view rest;
    auto f = SplitBlanks(line, 8, rest);
    // Eight fields come before the name, and the first holds a type letter and nine permission
    // letters. "total 12" has two fields and drops out here.
    if (f.size() < 8 || rest.empty() || f[0].size() < 10)
        return std::nullopt;
    const char kind = f[0][0];
    if (std::string_view("-dlbcps").find(kind) == std::string_view::npos)
        return std::nullopt;

    ListEntry e;
    e.folder = kind == 'd';
    if (!ToNumber(f[4], e.size))
        return std::nullopt;
    const int month = MonthNumber(f[5]);
    std::uint16_t day = 0;
    if (month == 0 || !ToNumber(f[6], day))
        return std::nullopt;
    e.written.wMonth = static_cast<std::uint16_t>(month);
    e.written.wDay = day;
    const std::string_view yt = f[7];
    // "03:10" has a colon and gives hour 3, minute 10 in the caller's year; "2025" is the year
    // itself and leaves the clock time at 0. A clock time that does not convert does not reject
    // the line, a bad year does.
    if (const auto colon = yt.find(':'); colon != std::string_view::npos) {
        e.written.wYear = static_cast<std::uint16_t>(currentYear);
        ToNumber(yt.substr(0, colon), e.written.wHour);
        ToNumber(yt.substr(colon + 1), e.written.wMinute);
    } else if (!ToNumber(yt, e.written.wYear)) {
        return std::nullopt;
    }
    e.name = std::string(rest);
    // For a symbolic link "cur -> v2" the name is "cur"; the entry counts as a file, since just
    // 'd' marks a folder.
    if (kind == 'l')
        if (const auto arrow = e.name.find(" -> "); arrow != std::string::npos)
            e.name.resize(arrow);
    return e;
}

// "MM-DD-YY  HH:MMAM  <DIR>  name" or "... size name"
std::optional<ListEntry> ParseDosLine(std::string_view line) {
    std::string_view rest;
    auto f = SplitBlanks(line, 3, rest);
    if (f.size() < 3 || rest.empty())
        return std::nullopt;
    const std::string_view d = f[0];
    const std::string_view t = f[1];
    // The lengths are tested before the characters, so the fixed positions used here and below lie
    // inside both fields.
    if (d.size() < 8 || d[2] != '-' || d[5] != '-' || t.size() < 7 || t[2] != ':')
        return std::nullopt;

    ListEntry e;
    std::uint16_t yy = 0;
    if (!ToNumber(d.substr(0, 2), e.written.wMonth) || !ToNumber(d.substr(3, 2), e.written.wDay) ||
        !ToNumber(d.substr(6), yy))
        return std::nullopt;
    // Eight characters mean a two-digit year: 26 becomes 2026, 69 becomes 2069, 70 becomes 1970. A
    // longer date such as "12-17-2026" carries the full year.
    e.written.wYear = d.size() == 8 ? static_cast<std::uint16_t>(yy < 70 ? 2000 + yy : 1900 + yy) : yy;
    if (!ToNumber(t.substr(0, 2), e.written.wHour) || !ToNumber(t.substr(3, 2), e.written.wMinute))
        return std::nullopt;
    const std::string ampm = Lower(t.substr(5));
    // From the 12-hour clock: 03 PM becomes 15, 12 PM stays 12 and 12 AM becomes 0. Any other
    // suffix leaves the hour as read.
    if (ampm == "pm" && e.written.wHour < 12)
        e.written.wHour = static_cast<std::uint16_t>(e.written.wHour + 12);
    else if (ampm == "am" && e.written.wHour == 12)
        e.written.wHour = 0;

    if (f[2] == "<DIR>")
        e.folder = true;
    else if (!ToNumber(f[2], e.size))
        return std::nullopt;
    e.name = std::string(rest);
    return e;
}

} // namespace

std::optional<ListEntry> ParseMachineListLine(std::string_view line) {
    line = TrimLineEnd(line);
    const auto sp = line.find(' ');
    if (sp == std::string_view::npos || sp + 1 >= line.size())
        return std::nullopt;
    std::string_view facts = line.substr(0, sp);
    ListEntry e;
    // The name is everything after the first blank, so blanks inside it are kept.
    e.name = std::string(line.substr(sp + 1));
    bool typed = false;
    while (!facts.empty()) {
        const auto semi = facts.find(';');
        const std::string_view fact = facts.substr(0, semi);
        // Without a ";" the fact runs to the end of the text, and emptying `facts` ends the loop.
        facts = semi == std::string_view::npos ? std::string_view{} : facts.substr(semi + 1);
        const auto eq = fact.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string key = Lower(fact.substr(0, eq));
        const std::string_view value = fact.substr(eq + 1);
        if (key == "type") {
            const std::string v = Lower(value);
            typed = true;
            e.folder = v == "dir" || v == "cdir" || v == "pdir";
            e.skip = v == "cdir" || v == "pdir";
        } else if (key == "size" || key == "sizd") {
            ToNumber(value, e.size);
        } else if (key == "modify") {
            e.written = ParseMachineTime(value);
        } else if (key == "create") {
            e.created = ParseMachineTime(value);
        }
    }
    // The type fact is what marks a machine line: text such as "226 done" has a blank but no type,
    // and is turned away here.
    if (!typed)
        return std::nullopt;
    return e;
}

std::optional<ListEntry> ParsePlainListLine(std::string_view line, int currentYear) {
    line = TrimLineEnd(line);
    if (line.empty())
        return std::nullopt;
    if (std::isdigit(static_cast<unsigned char>(line[0])))
        return ParseDosLine(line);
    return ParseUnixLine(line, currentYear);
}

} // namespace ftp
