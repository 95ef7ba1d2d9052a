// A folder mounted for a test and unmounted after it: a read-only view of an empty folder, a tiny
// memory drive filled to its last byte, or an empty memory drive of a given size. `why` tells why
// it could not be made (mounting needs root).
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace menutest {

class TestMount {
public:
    enum class Kind { ReadOnly, Full, Small };
    // `bytes` is the size of a Small drive.
    TestMount(const std::filesystem::path& base, Kind kind, std::size_t bytes = 0)
        : m_target(base / (kind == Kind::ReadOnly ? "ro"
                           : kind == Kind::Full   ? "full"
                                                  : "small")) {
        namespace fs = std::filesystem;
        if (::geteuid() != 0) {
            why = "mounting needs root";
            return;
        }
        fs::create_directories(m_target);
        if (kind == Kind::ReadOnly) {
            const fs::path source = base / "ro_source";
            fs::create_directories(source);
            if (::mount(source.c_str(), m_target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                why = std::string("bind mount: ") + std::strerror(errno);
                return;
            }
            m_mounted = true;
            if (::mount(nullptr, m_target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                why = std::string("read-only remount: ") + std::strerror(errno);
            return;
        }
        const std::string options = "size=" + std::to_string(kind == Kind::Full ? 64 * 1024 : bytes);
        if (::mount("tmpfs", m_target.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why = std::string("tmpfs mount: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
        if (kind == Kind::Full)
            Fill();
    }
    ~TestMount() {
        if (m_mounted)
            ::umount2(m_target.c_str(), MNT_DETACH);
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return m_target; }
    // The files a writer left, the filler aside.
    [[nodiscard]] std::vector<std::filesystem::path> Files() const {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(m_target))
            if (e.path().filename() != kFiller)
                out.push_back(e.path());
        return out;
    }
    // Something else takes every byte still free: the next byte any file takes is refused.
    void Fill() const {
        std::ofstream fill(m_target / kFiller, std::ios::binary | std::ios::app);
        const std::string block(4096, 'x');
        while (FreeBytes() > 0 && fill.write(block.data(), std::streamsize(block.size())).flush()) {}
    }
    // ... and lets them go again.
    void Unfill() const {
        std::error_code ec;
        std::filesystem::remove(m_target / kFiller, ec);
    }
    [[nodiscard]] std::uint64_t FreeBytes() const {
        struct statvfs s {};
        return ::statvfs(m_target.c_str(), &s) == 0 ? std::uint64_t(s.f_bavail) * s.f_frsize : 0;
    }
    std::string why;

private:
    static constexpr const char* kFiller = "filler";
    std::filesystem::path m_target;
    bool m_mounted = false;
};

} // namespace menutest
