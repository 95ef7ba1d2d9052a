/*
 * Reads the per-user update settings, applies them to an FTP connection and picks the folder
 * downloads go to. LoadUpdateSettings opens and judges the file before parsing it, then
 * CheckValues adds warnings without changing a value; SettingsReport turns both into log lines.
 * ConfigureConnection decides whether a host may be reached without TLS. UpdateDownloadFolder
 * tries the user's own folders through EnsurePrivateFolder and falls back to a temporary one,
 * which is remembered under a lock until RemoveFallbackDownloadFolder clears it.
 */
#include "common/ftp/UpdateSettings.h"

#include "common/IniFile.h"
#include "common/ftp/FTPMan.h"
#include "common/ftp/UpdateSignature.h"
#include "common/ThreadSafety.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace ftp {
namespace {

constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// A relative value counts as unset, since it would point to a different place with each working
// directory.
std::optional<std::filesystem::path> AbsoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    if (v && *v == '/')
        return std::filesystem::path(v);
    return std::nullopt;
}

// The lambda takes unsigned char because std::tolower is undefined for negative char values.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// REQUIRE_TLS as people write it; anything else is taken as on, the safe side, and said.
bool ReadSwitch(const std::string& text, const char* key, std::vector<std::string>& warnings) {
    // An empty value is off without a warning; "maybe" is on with one. Off alone does not permit
    // plain FTP, see ConfigureConnection.
    const std::string v = Lower(text);
    if (v.empty() || v == "0" || v == "no" || v == "false" || v == "off")
        return false;
    if (v != "1" && v != "yes" && v != "true" && v != "on")
        warnings.push_back(std::string(key) + " is not 1/yes/true/on or 0/no/false/off; it is taken as on");
    return true;
}

// Warns only: each value stays as read, and loading still succeeds.
void CheckValues(UpdateSettings& s) {
    auto& w = s.warnings;
    // One colon means a port, as in "host:21", and is refused; an IPv6 address such as "::1" has
    // at least two and passes.
    if (s.server.empty())
        w.emplace_back("SERVER is missing: there is no update server to ask");
    else if (s.server.find("://") != std::string::npos || s.server.find('/') != std::string::npos ||
             (s.server.find(':') != std::string::npos && std::count(s.server.begin(), s.server.end(), ':') == 1))
        w.emplace_back("SERVER must be a host name or address alone (no ftp://, no :port, no path)");
    // With loginRefused both values are empty on purpose and `problem` already says why, so a
    // second message would mislead.
    if (!s.loginRefused && (s.user.empty() || s.password.empty()))
        w.emplace_back("USER and PASSWORD are both needed for the update server");
    if (s.publicKey.find_first_not_of(" \t") == std::string::npos)
        w.emplace_back("PUBLIC_KEY is missing: no update can be verified or installed");
    else if (!IsUsablePublicKey(s.publicKey))
        w.emplace_back("PUBLIC_KEY is not an Ed25519 public key (base64 of 32 bytes or of its DER form, or PEM)");
    if (!s.caFile.empty() && ::access(s.caFile.c_str(), R_OK) != 0)
        w.emplace_back("CA_FILE cannot be read");
}

} // namespace

std::filesystem::path UpdateSettingsFile(const std::string& program) {
    std::filesystem::path base;
    if (auto xdg = AbsoluteEnv("XDG_CONFIG_HOME"))
        base = *xdg;
    else if (auto home = AbsoluteEnv("HOME"))
        base = *home / ".config";
    else
        return {};
    return base / program / "update.ini";
}

// Every early return leaves `found` false and the values at their defaults, with the reason in
// `problem`.
UpdateSettings LoadUpdateSettings(const std::filesystem::path& file) {
    UpdateSettings s;
    // One open, no symbolic link followed; every check is of the file that was opened, so a swap of
    // the path between a check and the read changes nothing.
    const int fd = file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        s.problem = file.empty()     ? "no update settings file (neither XDG_CONFIG_HOME nor HOME is set)"
                    : errno == ELOOP ? "the update settings file is a symbolic link; it is ignored"
                                     : "no update settings file";
        return s;
    }
    struct stat st {};
    std::string text;
    // O_NONBLOCK kept the open from waiting on a FIFO; here anything but a regular file of the
    // effective user is turned down before a byte is read.
    bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    if (usable && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        char buf[4096];
        // Stops once the text passes the limit, so a huge file costs at most one 4096-byte block
        // more than 64 KiB. Exactly 65536 bytes is still accepted, because both tests look for
        // more than the limit.
        for (ssize_t n; text.size() <= kMaxSettingsBytes && (n = ::read(fd, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!usable) {
        s.problem = "the update settings file is not a file of this user; it is ignored";
        return s;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        s.problem = "others can change the update settings file; it is ignored";
        return s;
    }
    if (text.size() > kMaxSettingsBytes) {
        s.problem = "the update settings file is too large; it is ignored";
        return s;
    }
    // From here the file counts as used, even if its login is refused below; `problem` can
    // therefore be set while `found` is true.
    s.found = true;
    const ini::IniFile content = ini::IniFile::Parse(text);
    auto get = [&](const char* key) { return content.GetString("UPDATE", key); };
    s.server = get("SERVER");
    s.requireTLS = ReadSwitch(get("REQUIRE_TLS"), "REQUIRE_TLS", s.warnings);
    s.allowPlainFtp = get("ALLOW_PLAIN_FTP");
    s.caFile = get("CA_FILE");
    s.publicKey = get("PUBLIC_KEY");
    // Mode 0640 or 0644 lands here: the server, key and TLS values stay, but user and password
    // remain empty, so Configured() is false.
    if (st.st_mode & (S_IRGRP | S_IROTH)) {
        s.loginRefused = true;
        s.problem = "others can read the update settings file; its FTP login is ignored (make it mode 600)";
    } else {
        s.user = get("USER");
        s.password = get("PASSWORD");
    }
    CheckValues(s);
    return s;
}

// TLS stays required even with REQUIRE_TLS off, unless ALLOW_PLAIN_FTP equals `host` exactly,
// letter case included. REQUIRE_TLS on overrides that exception. The test uses the host passed in,
// not settings.server, so permission for one server does not carry over to another.
bool ConfigureConnection(CFTPMan& ftp, const UpdateSettings& settings, const std::string& host, std::uint32_t port) {
    const bool plain = !settings.requireTLS && !settings.allowPlainFtp.empty() && settings.allowPlainFtp == host;
    ftp.SetHost(host);
    ftp.SetUser(settings.user);
    ftp.SetPassword(settings.password);
    ftp.SetPort(port);
    ftp.SetUTF8Names(1);
    ftp.SetPassive(1);
    ftp.SetRequireTLS(!plain);
    ftp.SetCAFile(settings.caFile);
    return plain;
}

std::vector<std::string> SettingsReport(const std::filesystem::path& file, const UpdateSettings& settings) {
    std::vector<std::string> lines;
    const std::string name = file.empty() ? std::string("update.ini") : file.string();
    std::vector<std::string> reasons = settings.warnings;
    // The problem goes first, as it explains why values the warnings call missing may be empty.
    if (!settings.problem.empty())
        reasons.insert(reasons.begin(), settings.problem);
    for (const std::string& reason : reasons)
        lines.push_back(std::string(name).append(": ").append(reason));
    return lines;
}

std::string PlainFtpNotice(const std::string& host) {
    return "Plain FTP to " + host + " as update.ini allows (ALLOW_PLAIN_FTP): the login and files travel unencrypted.";
}

std::string TlsRefusedNotice(const std::string& host) {
    return host + " did not take up TLS: the login was not sent. Plain FTP is used only for the server "
                  "ALLOW_PLAIN_FTP names in update.ini.";
}

std::string ServerRefusalText(int code) {
    const std::string reply = " (reply " + std::to_string(code) + ").";
    if (code == 530)
        return "The update server refused the login" + reply;
    return "The update server refused the connection" + reply;
}

namespace {
// The private folder made in the temporary folder when no folder of the user's own can be had.
qv::Mutex g_fallbackLock;
// Empty until a fallback is needed, and again after RemoveFallbackDownloadFolder.
std::filesystem::path g_fallbackFolder QV_GUARDED_BY(g_fallbackLock);
} // namespace

// XDG_CACHE_HOME replaces ~/.cache rather than preceding it: if its folder is unusable, the next
// try is XDG_RUNTIME_DIR. Trying a candidate also creates it, since EnsurePrivateFolder makes what
// is missing.
std::filesystem::path UpdateDownloadFolder() {
    std::vector<std::filesystem::path> candidates;
    if (auto cache = AbsoluteEnv("XDG_CACHE_HOME"))
        candidates.push_back(*cache / "fennrick");
    else if (auto home = AbsoluteEnv("HOME"))
        candidates.push_back(*home / ".cache" / "fennrick");
    if (auto runtime = AbsoluteEnv("XDG_RUNTIME_DIR"))
        candidates.push_back(*runtime / "fennrick");
    for (const auto& folder : candidates)
        if (EnsurePrivateFolder(folder))
            return folder;
    // A folder taken by another account is never used: this process gets a fresh one of its own.
    qv::MutexLock guard(g_fallbackLock);
    std::filesystem::path& fresh = g_fallbackFolder;
    // The remembered folder is reused while it lies directly in the current temporary folder and
    // is still private; if it was deleted, EnsurePrivateFolder makes it again under the same name.
    // Otherwise a new one is made.
    if (fresh.empty() || fresh.parent_path() != std::filesystem::temp_directory_path() || !EnsurePrivateFolder(fresh)) {
        std::string pattern = (std::filesystem::temp_directory_path() / "fennrick-XXXXXX").string();
        // mkdtemp replaces the six X in `pattern` itself and creates the folder with mode 0700, so
        // the string is the final path only after success.
        if (::mkdtemp(pattern.data()) != nullptr)
            fresh = pattern;
    }
    return fresh;
}

void RemoveFallbackDownloadFolder() {
    qv::MutexLock guard(g_fallbackLock);
    if (g_fallbackFolder.empty())
        return;
    // Only the folder this process made, and only while it is still its own private one.
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link put in its place is not taken for the
    // folder.
    if (::lstat(g_fallbackFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
        std::error_code ec;
        std::filesystem::remove_all(g_fallbackFolder, ec);
    }
    // Forgotten even when nothing was removed, so a later UpdateDownloadFolder call that needs a
    // fallback starts afresh.
    g_fallbackFolder.clear();
}

// Parents get the default mode; only the last folder is made private. An error creating them is
// not checked here because the mkdir below then fails as well.
bool EnsurePrivateFolder(const std::filesystem::path& folder) {
    if (folder.empty())
        return false;
    std::error_code ec;
    if (!folder.parent_path().empty())
        std::filesystem::create_directories(folder.parent_path(), ec);
    // EEXIST is no failure yet: the checks below decide whether what stands there may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // Someone's earlier 0755 folder has 055 left after the mask and is tightened to 0700; one just
    // made has 0 and needs no chmod.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

} // namespace ftp
