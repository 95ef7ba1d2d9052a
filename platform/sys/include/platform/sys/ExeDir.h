// Folder of the running executable: files "beside the program" live there.
#pragma once

#include <filesystem>

namespace platform {

// The folder that holds the running program (from /proc/self/exe), never the working directory.
std::filesystem::path ExecutableDir();

// Tests point "beside the program" at a folder of their own; an empty path restores the real one.
void SetExecutableDirForTesting(const std::filesystem::path& dir);

} // namespace platform
