// libFuzzer entry for the updater's version file: the values it names, its release list, the version comparison and the
// local names the listed files would be downloaded under.
#include "FennrickDlg.h"

#include "common/IniFile.h"
#include "common/ftp/FTPMan.h"
#include "common/ftp/UpdateInstall.h"
#include "common/ftp/UpdateRelease.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ini::IniFile file = ini::IniFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    // The release list: a listed name never holds a folder, a hash is always 64 hex digits.
    ftp::ReleaseList release;
    std::string problem;
    if (ftp::ParseReleaseList(file, release, problem)) {
        for (const auto& [name, entry] : release.files)
            if (name.empty() || name.find('/') != std::string::npos || entry.sha256.size() != 64)
                std::abort();
    } else if (problem.empty()) {
        std::abort();
    }
    VersionList list;
    std::string missing;
    if (!CFennrickDlg::ParseVersionFile(file, "eng", list, missing)) {
        if (missing.empty())
            std::abort();
        return 0;
    }
    if (list.version.size() > 1023 || list.remoteFolder.size() > 1023)
        std::abort();
    (void)ftp::CompareVersion("1.2.3.4", list.version);
    for (const std::string& item : list.files) {
        const std::string name = CFTPMan::SafeLocalName(list.remoteFolder + item);
        if (!name.empty() && (name == "." || name == ".." || name.find('/') != std::string::npos))
            std::abort();
    }
    return 0;
}
