// An update test's own temporary, download cache and install-lock folders below one base folder, as long as
// the object lives; the environment comes back when it goes, also when a test ends early.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace qvtest {

class UpdateTestFolders {
public:
    explicit UpdateTestFolders(const std::filesystem::path& base) : m_downloads(base / "cache" / "fennrick") {
        Save("TMPDIR", m_tmp);
        Save("XDG_CACHE_HOME", m_cache);
        Save("XDG_RUNTIME_DIR", m_runtime);
        std::filesystem::create_directories(base / "tmp");
        ::setenv("TMPDIR", (base / "tmp").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (base / "cache").c_str(), 1);
        // The install lock of this test alone, never one a program of the user's session holds.
        ::setenv("XDG_RUNTIME_DIR", (base / "run").c_str(), 1);
    }
    ~UpdateTestFolders() {
        Restore("TMPDIR", m_tmp);
        Restore("XDG_CACHE_HOME", m_cache);
        Restore("XDG_RUNTIME_DIR", m_runtime);
    }
    UpdateTestFolders(const UpdateTestFolders&) = delete;
    UpdateTestFolders& operator=(const UpdateTestFolders&) = delete;

    // Where the updater downloads to.
    const std::filesystem::path& Downloads() const { return m_downloads; }

private:
    static void Save(const char* name, std::optional<std::string>& into) {
        if (const char* v = std::getenv(name))
            into = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }

    std::filesystem::path m_downloads;
    std::optional<std::string> m_tmp, m_cache, m_runtime;
};

// Writes a file of an installation or a download with its mode, making its folders as needed.
inline void WriteFile(const std::filesystem::path& file, const std::string& bytes, mode_t mode = 0644) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(file.c_str(), mode);
}

} // namespace qvtest
