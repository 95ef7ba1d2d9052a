// Registry of the engine objects of this library: handle -> object, with a lock per object (the
// locking and the object lifetime are described in LiveTable.h).
#pragma once

#include "ISPVAR.h"
#include "LiveTable.h"
#include "qv_isp_object/IspTypes.h"

#include <cstdint>
#include <memory>

namespace ispcpu {

LiveTable<ISPVAR>& Registry();
// Registers the object under a fresh handle and returns that handle (never 0, never reused).
std::uint64_t RegisterObject(std::unique_ptr<ISPVAR> object);
// Unregisters the object; false when the handle is unknown. The object is freed here unless a call
// still runs on it, which frees it when it returns.
bool UnregisterObject(std::uint64_t handle);

// Runs work(object) under the object's own lock, the object held alive to the end of the work.
template <class Work>
__qv_camera_isp_sdk_error_code__ WithObject(std::uint64_t handle, Work&& work) {
    if (handle == 0)
        return INVALID_PARAM;
    const auto hold = Registry().Find(handle);
    if (!hold)
        return ISP_OBJECT_NOT_FOUND;
    return work(*hold);
}

} // namespace ispcpu
