// What the update check and the updater share once files are downloaded: the version comparison,
// starting a program, and copying a verified file into place.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ftp {

// The updater's program file, beside the main program and in the download folder.
inline constexpr const char* kUpdaterFileName = "fennrick";

// Pieces of a dotted version: the text between dots; a trailing dot adds nothing, two dots in a row
// give an empty piece.
std::vector<std::string> SplitVersion(const std::string& version);

enum class VersionOrder {
    BadFormat, // either version is not four pieces
    NotNewer,  // equal or older
    Newer,
};

// Compares the four numbers (each piece's leading digits, 0 when none) from the first to the fourth.
VersionOrder CompareVersion(const std::string& current, const std::string& newVersion);

// Starts a program with an argument vector, never through a shell, in a process group of its own so
// it outlives the caller; its process id, or -1.
pid_t Spawn(const std::filesystem::path& program, const std::vector<std::string>& args);

// Copies `src` over `dst` through a temporary file beside `dst` renamed at the end, so `dst` is either
// the old or the whole new file; the new file gets `mode`.
bool InstallCopy(const std::filesystem::path& src, const std::filesystem::path& dst, mode_t mode);

// Quiet file checks of the download and installation folders: no exceptions, failures are plain results.
bool IsRegularFile(const std::filesystem::path& p);
void RemoveQuietly(const std::filesystem::path& p);

} // namespace ftp
