// The lines of the fake DNS-SD library's services file, as the tests that browse through it write them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace fakedns {

// A TXT record: each item after its length byte.
inline std::vector<unsigned char> Txt(const std::vector<std::string>& items) {
    std::vector<unsigned char> out;
    for (const auto& item : items) {
        out.push_back(static_cast<unsigned char>(item.size()));
        out.insert(out.end(), item.begin(), item.end());
    }
    return out;
}

// Bytes as the file holds them: two hex digits each.
inline std::string Hex(const std::vector<unsigned char>& bytes) {
    std::string out;
    char b[3];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// A service that is there, with its TXT record and, when given, the full name its resolve answers.
inline std::string Add(const std::string& instance, const std::vector<std::string>& items,
                       const std::string& full = "") {
    return "add " + instance + " " + Hex(Txt(items)) + (full.empty() ? "" : " " + full);
}

// The browse's processing fails with `error` at this point, as when the system's service goes away.
inline std::string End(int error) {
    return "end " + std::to_string(error);
}

} // namespace fakedns
