/*
 * Turns the [RELEASE] section of a parsed version file into a map from file name to size and
 * SHA-256, and later checks files on disk against it. ParseReleaseList accepts an entry only when
 * name, size and hash are all well formed. CheckReleaseFile then looks the name up, compares the
 * size and hashes the file. Failures come back as text or an empty hash.
 */
#include "common/ftp/UpdateRelease.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <memory>

namespace ftp {
namespace {

std::string TrimBlanks(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Lowers the digits in place as it checks them, so an accepted hash compares equal to what
// FileSha256 writes; after false the text may be partly lowered.
bool IsHex64(std::string& text) {
    if (text.size() != 64)
        return false;
    for (char& c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return true;
}

struct DigestFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

} // namespace

// On false, `out` may already hold the entries before the bad line, so it is usable only after
// true.
bool ParseReleaseList(const ini::IniFile& versionFile, ReleaseList& out, std::string& problem) {
    out = {};
    out.version = versionFile.GetString("VERSION", "VER");
    for (const auto& [rawName, value] : versionFile.Entries("RELEASE")) {
        const std::string name = TrimBlanks(rawName);
        const std::string text = TrimBlanks(value);
        const auto space = text.find_first_of(" \t");
        ReleaseFile entry;
        std::string hash = space == std::string::npos ? std::string() : TrimBlanks(text.substr(space));
        const char* end = text.data() + (space == std::string::npos ? text.size() : space);
        // The number must fill the whole first field: "120 <hash>" gives 120, while "12x <hash>"
        // stops at the x, so ptr != end refuses the line. A size beyond 64 bits fails through ec.
        const auto [ptr, ec] = std::from_chars(text.data(), end, entry.size);
        if (name.empty() || name.find('/') != std::string::npos || ec != std::errc() || ptr != end || !IsHex64(hash)) {
            problem = "malformed release list line '" + name + "'";
            return false;
        }
        entry.sha256 = hash;
        if (!out.files.emplace(name, entry).second) {
            problem = "'" + name + "' is listed twice in the release list";
            return false;
        }
    }
    if (out.files.empty()) {
        problem = "no release list in the version file";
        return false;
    }
    return true;
}

std::string FileSha256(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            break;
        // A read error ends the loop with ok false, so a partly read file never yields a hash.
        ok = n > 0 && EVP_DigestUpdate(ctx.get(), buf, static_cast<std::size_t>(n)) == 1;
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return {};
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xAF becomes "af".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string ReleaseLine(const std::string& name, const std::filesystem::path& file) {
    std::error_code ec;
    return name + "=" + std::to_string(std::filesystem::file_size(file, ec)) + " " + FileSha256(file);
}

std::string CheckReleaseFile(const ReleaseList& release, const std::string& name, const std::filesystem::path& file) {
    const auto it = release.files.find(name);
    if (it == release.files.end())
        return "not in the signed release list of version " + release.version;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
        return "file cannot be read";
    // The size needs no reading of the contents, so a file of another length is refused before the
    // costlier hash.
    if (size != it->second.size)
        return "size differs from the signed release list";
    if (FileSha256(file) != it->second.sha256)
        return "SHA-256 differs from the signed release list";
    return {};
}

} // namespace ftp
