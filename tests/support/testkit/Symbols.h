// What a shared library exports, for the tests that hold a library to its interface.
#pragma once

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace qvtest {

// The names `nm -D --defined-only` lists for the library. When nm cannot run or fails, the set holds
// one entry saying so, which no expected set of names matches.
inline std::set<std::string> DefinedDynamicSymbols(const std::filesystem::path& library) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + library.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {"<could not run: " + command + ">"};
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        const auto space = s.rfind(' ');
        if (space != std::string::npos)
            names.insert(s.substr(space + 1));
    }
    if (pclose(pipe) != 0)
        return {"<failed: " + command + ">"};
    return names;
}

} // namespace qvtest
