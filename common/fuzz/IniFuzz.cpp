// libFuzzer entry for profile (INI) files: parse, read, edit and write back. Writing back what was
// read, or what was edited, must give bytes that read and write back unchanged.
#include "common/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void ExpectStable(const std::string& written) {
    if (ini::IniFile::Parse(written).Serialize() != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ini::IniFile file = ini::IniFile::Parse(text);
    ExpectStable(file.Serialize());

    const auto sections = file.Sections();
    for (const auto& section : sections)
        for (const auto& [key, value] : file.Entries(section)) {
            (void)file.GetInt(section, key, -1);
            (void)file.GetFloat(section, key, -1.0);
            (void)value;
        }
    (void)ini::ToInt(text);
    (void)ini::ToFloat(text);

    // Edits with names and values taken from the input; refused ones must leave the content alone.
    const std::string_view head = text.substr(0, std::min<std::size_t>(text.size(), 24));
    const std::string_view tail = text.substr(head.size(), 24);
    const std::string before = file.Serialize();
    if (!file.Set(head, tail, text) && file.Serialize() != before)
        std::abort();
    if (!sections.empty()) {
        (void)file.Set(sections.front(), "KEY", tail);
        const auto keys = file.Keys(sections.front());
        if (!keys.empty())
            (void)file.RemoveKey(sections.front(), keys.back());
        (void)file.RemoveSection(sections.back());
    }
    ExpectStable(file.Serialize());
    return 0;
}
