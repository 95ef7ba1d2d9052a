// The folder of the running test program, where the build puts the programs, libraries and data files.
#pragma once

#include <filesystem>

namespace qvtest {

inline std::filesystem::path ExeDir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

} // namespace qvtest
