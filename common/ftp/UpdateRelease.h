// The signed release list: the version file names every file of its release with size and SHA-256, so
// a file is trusted only under the name and for the version the signer gave it.
#pragma once

#include "common/IniFile.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace ftp {

// The most a version file may hold before its signature is checked: it names a release in a few hundred
// bytes, so anything near this is not one.
inline constexpr std::uint64_t kMaxVersionFileBytes = 64 * 1024;

struct ReleaseFile {
    std::uint64_t size = 0;
    std::string sha256; // 64 lower-case hex digits
};

struct ReleaseList {
    std::string version;                      // the version file's VER
    std::map<std::string, ReleaseFile> files; // by file name, without a folder
};

// Section [RELEASE] of the version file: "<file name>=<size> <SHA-256 in hex>" per file of the release.
// False with the reason when the section is missing, empty, or a line is malformed or repeated.
bool ParseReleaseList(const ini::IniFile& versionFile, ReleaseList& out, std::string& problem);

// The file's SHA-256 in lower-case hex; empty when it cannot be read.
std::string FileSha256(const std::filesystem::path& file);

// The release list line of a file as the server's version file holds it, "<name>=<size> <SHA-256>".
std::string ReleaseLine(const std::string& name, const std::filesystem::path& file);

// Empty when `file` is the release's file `name` (listed, same size, same SHA-256); else why it is not.
std::string CheckReleaseFile(const ReleaseList& release, const std::string& name, const std::filesystem::path& file);

} // namespace ftp
