// Registry of the engine objects of this library: handle -> object, one lock for all.
#pragma once

#include "ISPVAR.h"
#include "qv_isp_object/IspTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace ispcpu {

std::mutex& RegistryLock();
// Caller holds RegistryLock(). Null when the handle is not registered.
ISPVAR* FindObjectLocked(std::uint64_t handle);
// Registers the object under a fresh handle and returns that handle (never 0, never reused).
std::uint64_t RegisterObject(std::unique_ptr<ISPVAR> object);
// Unregisters and frees the object; false when the handle is unknown.
bool UnregisterObject(std::uint64_t handle);

// Runs work(object) with the registry lock held from the lookup to the end of the work, so a
// concurrent DeleteObject cannot free the object under it.
template <class Work>
__qv_camera_isp_sdk_error_code__ WithObject(std::uint64_t handle, Work&& work) {
    if (handle == 0)
        return INVALID_PARAM;
    std::lock_guard lock(RegistryLock());
    ISPVAR* object = FindObjectLocked(handle);
    if (!object)
        return ISP_OBJECT_NOT_FOUND;
    return work(*object);
}

} // namespace ispcpu
