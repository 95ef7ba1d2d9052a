// The OpenCL C++ wrapper as this library uses it: the 1.2 interface, errors thrown as cl::Error.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#define CL_HPP_TARGET_OPENCL_VERSION 120
#define CL_HPP_MINIMUM_OPENCL_VERSION 120
#define CL_HPP_ENABLE_EXCEPTIONS
#include <CL/opencl.hpp>

#include <utility>

namespace qvcl {

// A call that reports an error owns nothing: some runtimes hand back a handle together with the error,
// and releasing that handle aborts them. The wrapper takes a handle only from a call that succeeded
// (and then takes over the reference the call returned); an error is thrown as the wrapper would.
template <class Wrapper, class Handle>
void AdoptOrThrow(Wrapper& into, Handle handle, cl_int err, const char* call) {
    if (err != CL_SUCCESS || !handle)
        throw cl::Error(err != CL_SUCCESS ? err : CL_INVALID_VALUE, call);
    into = Wrapper(handle);
}

// Drops the wrapper's reference without throwing: assignment reports a failing release as cl::Error, the
// destructor of the moved-to temporary ignores it. For destructors and other paths that must not throw.
template <class Wrapper>
void ReleaseQuietly(Wrapper& held) noexcept {
    Wrapper gone(std::move(held));
}

} // namespace qvcl
