// A process with no cache or runtime folder of the user's own (HOME is a regular file, so no ~/.cache can
// be made), as long as the object lives; the environment comes back when it goes, also when a test ends
// early. The updater then downloads into a private "fennrick-XXXXXX" folder in the temporary folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

class NoUserDownloadFolders {
public:
    // notAFolder: where the regular file standing in for HOME is written.
    explicit NoUserDownloadFolders(const std::filesystem::path& notAFolder) {
        Save("HOME", m_home);
        Save("XDG_CACHE_HOME", m_cache);
        Save("XDG_RUNTIME_DIR", m_runtime);
        std::ofstream(notAFolder) << "a regular file";
        ::setenv("HOME", notAFolder.c_str(), 1);
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    ~NoUserDownloadFolders() {
        Restore("HOME", m_home);
        Restore("XDG_CACHE_HOME", m_cache);
        Restore("XDG_RUNTIME_DIR", m_runtime);
    }
    NoUserDownloadFolders(const NoUserDownloadFolders&) = delete;
    NoUserDownloadFolders& operator=(const NoUserDownloadFolders&) = delete;

    // The private fallback folders now in the temporary folder `tmp`.
    static std::vector<std::filesystem::path> FallbackFolders(const std::filesystem::path& tmp) {
        std::vector<std::filesystem::path> found;
        for (const auto& e : std::filesystem::directory_iterator(tmp))
            if (e.path().filename().string().rfind("fennrick-", 0) == 0)
                found.push_back(e.path());
        return found;
    }

private:
    static void Save(const char* name, std::optional<std::string>& into) {
        if (const char* v = std::getenv(name))
            into = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }

    std::optional<std::string> m_home, m_cache, m_runtime;
};

} // namespace qvtest
