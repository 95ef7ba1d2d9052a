#include "common/ftp/UpdateInstall.h"

#include "common/IniFile.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

extern char** environ;

namespace ftp {

std::vector<std::string> SplitVersion(const std::string& version) {
    std::vector<std::string> parts;
    std::string rest = version;
    for (;;) {
        const auto dot = rest.find('.');
        if (dot == std::string::npos) {
            if (!rest.empty())
                parts.push_back(rest);
            break;
        }
        parts.push_back(rest.substr(0, dot));
        rest.erase(0, dot + 1);
    }
    return parts;
}

VersionOrder CompareVersion(const std::string& current, const std::string& newVersion) {
    const auto cur = SplitVersion(current);
    const auto upd = SplitVersion(newVersion);
    if (cur.size() != 4 || upd.size() != 4)
        return VersionOrder::BadFormat;
    // Each piece as the profile functions read numbers: its leading number, 0 when there is none.
    for (std::size_t i = 0; i < 4; ++i) {
        const int a = ini::ToInt(cur[i]);
        const int b = ini::ToInt(upd[i]);
        if (b > a)
            return VersionOrder::Newer;
        if (b < a)
            break;
    }
    return VersionOrder::NotNewer;
}

pid_t Spawn(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> all;
    all.push_back(program.string());
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int rc = program.empty() ? ENOENT : posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

bool InstallCopy(const std::filesystem::path& src, const std::filesystem::path& dst, mode_t mode) {
    std::ifstream in(src, std::ios::binary);
    if (!in)
        return false;
    std::string tmpl = (dst.parent_path() / ("." + dst.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    char buf[65536];
    while (ok && in) {
        in.read(buf, sizeof buf);
        std::streamsize n = in.gcount();
        const char* p = buf;
        while (ok && n > 0) {
            const ssize_t w = ::write(fd, p, static_cast<std::size_t>(n));
            ok = w > 0;
            p += w;
            n -= w;
        }
    }
    ok = ok && !in.bad() && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmpl.c_str(), dst.c_str()) == 0;
    if (!ok)
        ::unlink(tmpl.c_str());
    return ok;
}

bool IsRegularFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

void RemoveQuietly(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

} // namespace ftp
