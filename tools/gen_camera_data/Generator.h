// Registry of the data-file generators; each generator source registers one entry.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gencam {

struct Generator {
    std::string name;        // what --only selects, e.g. "colormap"
    std::string description; // one line for --help
    // Writes the generator's files into dir; returns false and fills error on failure.
    std::function<bool(const std::filesystem::path& dir, std::string& error)> write;
};

std::vector<Generator>& Registry();

struct Register {
    explicit Register(Generator g) { Registry().push_back(std::move(g)); }
};

} // namespace gencam
