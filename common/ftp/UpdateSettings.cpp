#include "common/ftp/UpdateSettings.h"

#include "common/IniFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace ftp {

std::filesystem::path UpdateSettingsFile(const std::string& program) {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::filesystem::path(home) / ".config";
    else
        base = std::filesystem::temp_directory_path();
    return base / program / "update.ini";
}

UpdateSettings LoadUpdateSettings(const std::filesystem::path& file) {
    UpdateSettings s;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        s.problem = "no update settings file";
        return s;
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        s.problem = "the update settings file is not a file of this user; it is ignored";
        return s;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        s.problem = "others can change the update settings file; it is ignored";
        return s;
    }
    s.found = true;
    const ini::IniFile content = ini::IniFile::Load(file);
    auto get = [&](const char* key) { return content.GetString("UPDATE", key); };
    s.server = get("SERVER");
    s.requireTLS = ini::ToInt(get("REQUIRE_TLS")) != 0;
    s.caFile = get("CA_FILE");
    s.publicKey = get("PUBLIC_KEY");
    if (st.st_mode & (S_IRGRP | S_IROTH)) {
        s.loginRefused = true;
        s.problem = "others can read the update settings file; its FTP login is ignored (make it mode 600)";
        return s;
    }
    s.user = get("USER");
    s.password = get("PASSWORD");
    return s;
}

std::filesystem::path UpdateDownloadFolder() {
    return std::filesystem::temp_directory_path() / ("Fennrick-" + std::to_string(::geteuid()));
}

bool EnsurePrivateFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (!folder.parent_path().empty())
        std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace ftp
