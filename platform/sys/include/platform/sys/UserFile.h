// Files that a user picks (in a dialog or a field) opened for reading: the one road every program
// takes, so a device, a pipe or a socket given a file's name can neither block the program in its
// open nor feed it bytes without end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// A regular file open for reading. Anything else is refused with its reason and never waited on:
// the name is looked at before it is opened, the open does not block, and the opened file is
// looked at again (the name may have changed in between).
class UserFile {
public:
    static UserFile Open(const std::filesystem::path& path);

    UserFile() = default;
    UserFile(UserFile&& other) noexcept;
    UserFile& operator=(UserFile&& other) noexcept;
    UserFile(const UserFile&) = delete;
    UserFile& operator=(const UserFile&) = delete;
    ~UserFile();

    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    // Why the file was refused or could not be read, a sentence; empty while all went well.
    [[nodiscard]] const std::string& Error() const { return m_error; }
    [[nodiscard]] int Fd() const { return m_fd; }
    // The size when it was opened.
    [[nodiscard]] std::uint64_t Size() const { return m_size; }
    // The descriptor passes to the caller, who closes it.
    int Release();

    // The whole file when it holds at most `limit` bytes; otherwise nothing, and Error() says why.
    // Never reads more than `limit` + 1 bytes, however the file grows meanwhile.
    std::optional<std::string> ReadAll(std::uint64_t limit);
    // The file's first `limit` bytes (all of a shorter file), for a reader that uses only its head.
    std::optional<std::string> ReadHead(std::uint64_t limit);

private:
    // Reads into `bytes` from `got` on until it is full or the file ends; false with Error() set.
    bool Fill(std::string& bytes, std::size_t& got);

    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::string m_error;
};

// Opens and reads a whole file of at most `limit` bytes; `why` gets the reason of a refusal.
std::optional<std::string> ReadUserFile(const std::filesystem::path& path, std::uint64_t limit,
                                        std::string* why = nullptr);

// The file as a stream for reading ("rb"), or null when it is no regular file or cannot be opened.
std::FILE* OpenUserFileStream(const std::filesystem::path& path);

// Why no file can be made in `folder`, judged by the nearest part of its path that is there (the
// folders below it may still be made): ENOTDIR when that part is a file, EACCES when it cannot be
// written, ENOENT when nothing of the path is there, 0 otherwise.
int FolderFault(const std::filesystem::path& folder);

// "1 MiB", "640 KiB" or "1500 bytes": a bound as a refusal names it.
std::string BytesText(std::uint64_t bytes);

} // namespace platform
