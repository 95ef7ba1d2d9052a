// Profile (INI) files read and written by the rules of the classic private-profile functions:
// sections and keys match without regard to case, the first match wins, a missing file, section
// or key gives the caller's default, and every write rewrites the whole file through a temporary
// file that is renamed over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ini {

// Numbers as the profile functions read them: the leading number of the text, 0 when there is
// none ("12abc" -> 12, "abc" -> 0); integers are clamped to the int range. Locale-independent.
int ToInt(std::string_view text);
double ToFloat(std::string_view text);

// One file's content, kept line by line so a write changes only the line it concerns.
class IniFile {
public:
    IniFile() = default;

    // A missing or unreadable file gives an empty content (as the profile functions see it).
    static IniFile Load(const std::filesystem::path& file);
    // No profile comes near this size; a larger file is not read.
    static constexpr std::uint64_t kLargestFile = 16u << 20;
    // Empty when the file exists but cannot be read (a device, a pipe, a file past `limit` bytes),
    // `why` telling the reason; a missing file gives an empty content.
    static std::optional<IniFile> TryLoad(const std::filesystem::path& file, std::string* why = nullptr,
                                          std::uint64_t limit = kLargestFile);
    static IniFile Parse(std::string_view text);

    // The value of the first matching key in the first matching section; surrounding blanks
    // and one pair of matching quotes are removed. Empty when the section or key is missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    std::string GetString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    int GetInt(std::string_view section, std::string_view key, int def) const;
    double GetFloat(std::string_view section, std::string_view key, double def) const;

    // Section names in file order; key names (or key/value pairs) of the first matching section.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;
    std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;

    // Replaces the first matching key's value, or adds the key at the end of the section, or the
    // section at the end of the file. Refuses (false) names and values that would break the
    // file's structure: line breaks anywhere, '=' or a leading '[' or ';' in a key, ']' in a
    // section name, empty names.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    bool RemoveKey(std::string_view section, std::string_view key);
    bool RemoveSection(std::string_view section);

    std::string Serialize() const;
    // Writes a temporary file beside the target and renames it over; the target keeps its
    // permissions. False (and the target untouched) when anything fails, with errno saying why.
    bool Save(const std::filesystem::path& file) const;

private:
    struct Line {
        std::string text;
        enum Kind { Other, Section, Key } kind = Other;
        std::string name;  // section or key name, trimmed
        std::string value; // key value, as read
        bool crlf = false; // the line ends with CR LF, else LF
    };
    static Line Classify(std::string text);
    // Index of the first matching section header, or npos.
    std::size_t FindSection(std::string_view section) const;
    // End of the section that starts at header index h (index of the next header or size).
    std::size_t SectionEnd(std::size_t h) const;
    std::size_t FindKey(std::size_t h, std::string_view key) const;

    std::vector<Line> m_lines;
    bool m_crlf = false;
    bool m_bom = false;
};

// One-call forms: each reads the file afresh; writes take a process-wide lock so two threads
// updating one file do not lose each other's change.
std::optional<std::string> Read(const std::filesystem::path& file, std::string_view section, std::string_view key);
std::string ReadString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                       std::string_view def = {});
int ReadInt(const std::filesystem::path& file, std::string_view section, std::string_view key, int def);
double ReadFloat(const std::filesystem::path& file, std::string_view section, std::string_view key, double def);
std::vector<std::string> SectionNames(const std::filesystem::path& file);
std::vector<std::string> KeyNames(const std::filesystem::path& file, std::string_view section);

bool WriteString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                 std::string_view value);
bool DeleteKey(const std::filesystem::path& file, std::string_view section, std::string_view key);
bool DeleteSection(const std::filesystem::path& file, std::string_view section);

} // namespace ini
