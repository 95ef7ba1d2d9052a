/*
 * Opens a path for reading only if it is a regular file, and reads it within a byte limit given by
 * the caller. Open hands back either an object owning a descriptor or one without a descriptor
 * whose error text says why. ReadAll and ReadHead both pass through Fill, which keeps that text
 * when nothing is open, so ReadUserFile can go straight from Open to reading. Reads continue from
 * the descriptor's position and do not rewind. The helpers at the end judge a folder and word a
 * byte count.
 */
#include "platform/sys/UserFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {
namespace {

std::string NotAFile(mode_t mode) {
    if (S_ISDIR(mode))
        return "It is a folder, not a file.";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "It is a device, not a file.";
    if (S_ISFIFO(mode))
        return "It is a pipe, not a file.";
    if (S_ISSOCK(mode))
        return "It is a socket, not a file.";
    return "It is not a file.";
}

std::string CannotOpen(int error) {
    return std::string("The file cannot be opened: ") + std::strerror(error) + ".";
}

} // namespace

UserFile UserFile::Open(const std::filesystem::path& path) {
    UserFile file;
    struct stat st {};
    // A device or a pipe is refused by its name, before anything opens it.
    if (::stat(path.c_str(), &st) != 0) {
        file.m_error = CannotOpen(errno);
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.m_error = NotAFile(st.st_mode);
        return file;
    }
    // Not blocking, in case the name now stands for a pipe; no terminal becomes ours.
    int fd = -1;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        file.m_error = CannotOpen(errno);
        return file;
    }
    if (::fstat(fd, &st) != 0) {
        // The text is made before close, which may change errno.
        file.m_error = CannotOpen(errno);
        ::close(fd);
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.m_error = NotAFile(st.st_mode);
        ::close(fd);
        return file;
    }
    // O_NONBLOCK was wanted for the open alone; the other status flags are kept as they are.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        file.m_error = CannotOpen(errno);
        ::close(fd);
        return file;
    }
    file.m_fd = fd;
    file.m_size = static_cast<std::uint64_t>(st.st_size);
    return file;
}

UserFile::UserFile(UserFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_size(other.m_size), m_error(std::move(other.m_error)) {}

UserFile& UserFile::operator=(UserFile&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
        m_error = std::move(other.m_error);
    }
    return *this;
}

UserFile::~UserFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int UserFile::Release() {
    return std::exchange(m_fd, -1);
}

bool UserFile::Fill(std::string& bytes, std::size_t& got) {
    if (m_fd < 0) {
        if (m_error.empty())
            m_error = "The file is not open.";
        return false;
    }
    while (got < bytes.size()) {
        // read may return fewer bytes than asked, so got moves on until the buffer is full or a
        // read of 0 marks the end.
        const ssize_t n = ::read(m_fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_error = std::string("The file cannot be read: ") + std::strerror(errno) + ".";
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> UserFile::ReadAll(std::uint64_t limit) {
    if (m_fd >= 0 && m_size > limit) {
        m_error = "The file is larger than " + BytesText(limit) + ".";
        return std::nullopt;
    }
    // One byte beyond the size it had: a file that grew meanwhile is read on, never past the limit.
    std::string bytes(static_cast<std::size_t>(m_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (!Fill(bytes, got))
            return std::nullopt;
        // Room left over means the end was reached. A full buffer may hide more: 100 bytes at open
        // with a limit of 1000 gives a buffer of 101, and if that fills, the next size is the
        // smaller of 1001 and 4298.
        if (got < bytes.size() || got > limit)
            break;
        bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, 2 * got + 4096)));
    }
    if (got > limit) {
        m_error = "The file is larger than " + BytesText(limit) + ".";
        return std::nullopt;
    }
    bytes.resize(got);
    return bytes;
}

std::optional<std::string> UserFile::ReadHead(std::uint64_t limit) {
    std::string bytes(static_cast<std::size_t>(std::min(limit, m_size)), '\0');
    std::size_t got = 0;
    if (!Fill(bytes, got))
        return std::nullopt;
    // A file that shrank since the open gives fewer bytes than its recorded size.
    bytes.resize(got);
    return bytes;
}

std::optional<std::string> ReadUserFile(const std::filesystem::path& path, std::uint64_t limit, std::string* why) {
    UserFile file = UserFile::Open(path);
    std::optional<std::string> bytes = file.ReadAll(limit);
    if (!bytes && why)
        *why = file.Error();
    return bytes;
}

std::FILE* OpenUserFileStream(const std::filesystem::path& path) {
    UserFile file = UserFile::Open(path);
    if (!file.IsOpen())
        return nullptr;
    std::FILE* stream = ::fdopen(file.Fd(), "rb");
    // On success the stream owns the descriptor and fclose closes it; on failure file still owns
    // it, and its destructor closes it.
    if (stream)
        file.Release();
    return stream;
}

int FolderFault(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path at = std::filesystem::absolute(folder, ec).lexically_normal();
    // For /data/a/b with only /data present, this climbs to /data and the checks below judge that.
    // The root is its own parent, which ends the climb.
    while (!at.empty() && !std::filesystem::exists(at, ec)) {
        const std::filesystem::path up = at.parent_path();
        if (up == at)
            break;
        at = up;
    }
    if (at.empty() || !std::filesystem::exists(at, ec))
        return ENOENT;
    if (!std::filesystem::is_directory(at, ec))
        return ENOTDIR;
    return ::access(at.c_str(), W_OK) == 0 ? 0 : EACCES;
}

std::string BytesText(std::uint64_t bytes) {
    // Only exact multiples get a larger unit: 1572864 is 1.5 MiB and so reads 1536 KiB, while 1500
    // stays in bytes.
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

} // namespace platform
