// An update test's own temporary, download cache and install-lock folders below one base folder, as long as
// the object lives; the environment comes back when it goes, also when a test ends early.
#pragma once

#include "testkit/SavedEnvironment.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qvtest {

class UpdateTestFolders {
public:
    explicit UpdateTestFolders(const std::filesystem::path& base) : m_downloads(base / "cache" / "fennrick") {
        std::filesystem::create_directories(base / "tmp");
        ::setenv("TMPDIR", (base / "tmp").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (base / "cache").c_str(), 1);
        // The install lock of this test alone, never one a program of the user's session holds.
        ::setenv("XDG_RUNTIME_DIR", (base / "run").c_str(), 1);
    }
    UpdateTestFolders(const UpdateTestFolders&) = delete;
    UpdateTestFolders& operator=(const UpdateTestFolders&) = delete;

    // Where the updater downloads to.
    const std::filesystem::path& Downloads() const { return m_downloads; }

private:
    SavedEnvironment m_saved{"TMPDIR", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
    std::filesystem::path m_downloads;
};

// Writes a file of an installation or a download with its mode, making its folders as needed.
inline void WriteFile(const std::filesystem::path& file, const std::string& bytes, mode_t mode = 0644) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(file.c_str(), mode);
}

} // namespace qvtest
