// A process with no cache or runtime folder of the user's own (HOME is a regular file, so no ~/.cache can
// be made), as long as the object lives; the environment comes back when it goes, also when a test ends
// early. The updater then downloads into a private "fennrick-XXXXXX" folder in the temporary folder.
#pragma once

#include "testkit/SavedEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qvtest {

class NoUserDownloadFolders {
public:
    // notAFolder: where the regular file standing in for HOME is written.
    explicit NoUserDownloadFolders(const std::filesystem::path& notAFolder) {
        std::ofstream(notAFolder) << "a regular file";
        ::setenv("HOME", notAFolder.c_str(), 1);
        ::unsetenv("XDG_CACHE_HOME");
        ::unsetenv("XDG_RUNTIME_DIR");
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
    SavedEnvironment m_saved{"HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
};

} // namespace qvtest
