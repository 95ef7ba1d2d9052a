// Registry of the engine objects.
#include "Registry.h"

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

namespace ispcpu {
namespace {

struct Entry {
    std::uint64_t handle;
    std::unique_ptr<ISPVAR> object;
};

std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

std::uint64_t g_lastHandle = 0;

std::uint64_t TickCountLow32() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms =
        static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return ms & 0xFFFFFFFFu;
}

} // namespace

std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

ISPVAR* FindObjectLocked(std::uint64_t handle) {
    for (auto& e : Entries())
        if (e.handle == handle)
            return e.object.get();
    return nullptr;
}

std::uint64_t RegisterObject(std::unique_ptr<ISPVAR> object) {
    std::lock_guard lock(RegistryLock());
    // Handles look like the tick count but never repeat: within one tick (or after the tick wraps)
    // the next handle is one past the last one issued, so a stale handle never names a new object.
    const std::uint64_t handle = std::max(TickCountLow32(), g_lastHandle + 1);
    g_lastHandle = handle;
    object->m_nHandle = handle;
    Entries().push_back(Entry{handle, std::move(object)});
    return handle;
}

bool UnregisterObject(std::uint64_t handle) {
    std::unique_ptr<ISPVAR> doomed;
    {
        std::lock_guard lock(RegistryLock());
        auto& entries = Entries();
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.handle == handle; });
        if (it == entries.end())
            return false;
        doomed = std::move(it->object);
        entries.erase(it);
    }
    return true;
}

} // namespace ispcpu
