/*
 * Finds the running program's folder from the /proc/self/exe link, unless a test has set an
 * override, which a mutex guards.
 */
#include "platform/sys/ExeDir.h"
#include "platform/sys/ThreadSafety.h"

#include <mutex>
#include <system_error>

namespace platform {
namespace {
qv::Mutex g_exeDirLock;
// Empty means no override; ExecutableDir hands out a copy made under the lock.
std::filesystem::path g_override QV_GUARDED_BY(g_exeDirLock);
} // namespace

std::filesystem::path ExecutableDir() {
    {
        qv::MutexLock lock(g_exeDirLock);
        if (!g_override.empty())
            return g_override;
    }
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path();
    return exe.parent_path();
}

void SetExecutableDirForTesting(const std::filesystem::path& dir) {
    qv::MutexLock lock(g_exeDirLock);
    g_override = dir;
}

} // namespace platform
