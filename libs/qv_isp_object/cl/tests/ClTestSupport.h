// Shared pieces of the OpenCL engine's tests: one context and queue a process, captured diagnostics.
#pragma once

#include "ClContextRegistry.h"
#include "ClDiag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace qvcl::test {

// Collects every diagnostic line while alive.
class DiagCapture {
public:
    DiagCapture() {
        SetDiagSink([this](unsigned, const std::string& line) {
            std::lock_guard lock(m_lock);
            m_lines.push_back(line);
        });
    }
    ~DiagCapture() { SetDiagSink(nullptr); }
    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_lock);
        return m_lines;
    }
    bool Has(const std::string& part) const {
        const auto lines = Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    int CountOf(const std::string& part) const {
        const auto lines = Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// The CPU context of the portable runtime with the kernel program, built once for the process,
// and an in-order queue on its first device.
inline __cl_context_info__& SharedEntry() {
    static __cl_context_info__ entry = [] {
        const __qv_camera_isp_cl_context_configuration__ key{0, 0};
        __cl_context_info__ e;
        if (InitOpenCLContext(&key) != SUCCESS)
            return e;
        // The copy holds its own references; the registration goes again, so the process's table is
        // left as it was for the tests of the table itself, whichever order they run in.
        const bool copied = CopyContextEntry(0, 0, e);
        DestroyOpenCLContext(&key);
        if (!copied)
            return e;
        e.queue = cl::CommandQueue(e.context, e.devices.front());
        return e;
    }();
    return entry;
}

inline cl::Kernel MakeKernel(const char* name) {
    return cl::Kernel(SharedEntry().program, name);
}

template <typename T>
cl::Buffer DeviceBuffer(const std::vector<T>& host) {
    auto& e = SharedEntry();
    cl::Buffer b(e.context, CL_MEM_READ_WRITE, std::max<std::size_t>(1, host.size()) * sizeof(T));
    if (!host.empty())
        e.queue.enqueueWriteBuffer(b, CL_TRUE, 0, host.size() * sizeof(T), host.data());
    return b;
}

template <typename T>
std::vector<T> ReadBack(const cl::Buffer& b, std::size_t n) {
    std::vector<T> out(n);
    if (n)
        SharedEntry().queue.enqueueReadBuffer(b, CL_TRUE, 0, n * sizeof(T), out.data());
    return out;
}

template <typename... Args>
void SetArgs(cl::Kernel& k, const Args&... args) {
    cl_uint i = 0;
    (k.setArg(i++, args), ...);
}

inline void Launch(cl::Kernel& k, const cl::NDRange& global, const cl::NDRange& local = cl::NullRange,
                   const cl::NDRange& offset = cl::NullRange) {
    SharedEntry().queue.enqueueNDRangeKernel(k, offset, global, local);
    SharedEntry().queue.finish();
}

} // namespace qvcl::test
