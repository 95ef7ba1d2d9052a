// A small file system that fills up: a tmpfs of a few hundred kilobytes, mounted on a fresh folder
// in a mount namespace of the calling thread's own, so nothing outside the test sees it. Threads the
// calling thread starts afterwards see it as well. It needs root (CAP_SYS_ADMIN); without it,
// Path() is empty and Why() says what refused it.
#pragma once

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qvtest {

class SmallFileSystem {
public:
    explicit SmallFileSystem(std::size_t bytes) {
        // Once per thread: its mounts stop propagating to the namespace it came from.
        thread_local bool privateMounts = false;
        if (!privateMounts) {
            if (::unshare(CLONE_NEWNS) != 0) {
                Refused("unshare(CLONE_NEWNS)");
                return;
            }
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                Refused("making / private");
                return;
            }
            privateMounts = true;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "qv_small_fs_XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            Refused("mkdtemp");
            return;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        if (::mount("qv_small_fs", pattern.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            Refused("mount -t tmpfs");
            ::rmdir(pattern.c_str());
            return;
        }
        m_path = pattern;
    }
    ~SmallFileSystem() {
        if (m_path.empty())
            return;
        ::umount2(m_path.c_str(), MNT_DETACH);
        ::rmdir(m_path.c_str());
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    const std::string& Why() const { return m_why; }
    // Bytes still free on it.
    std::uint64_t FreeBytes() const {
        struct statvfs s {};
        return ::statvfs(m_path.c_str(), &s) == 0 ? std::uint64_t(s.f_bavail) * s.f_frsize : 0;
    }

private:
    void Refused(const char* what) {
        m_why = std::string(what) + ": " + std::error_code(errno, std::generic_category()).message() +
                " (a small tmpfs needs root in a mount namespace of its own)";
    }

    std::filesystem::path m_path;
    std::string m_why;
};

} // namespace qvtest
