// Tells ThreadSanitizer what a queue's transfers do with host memory, which it cannot see itself.
//
// The OpenCL runtime copies between host memory and the device on threads of its own, inside a library
// without instrumentation whose accesses the suppressions leave unchecked (tests/tsan.supp). A host write
// to a buffer that a non-blocking transfer still reads, or a read of one that it still fills, would pass
// unseen. So a queue's transfers are recorded as the accesses of one fiber that stands for its device:
// each transfer touches its whole host range, after everything the issuing thread did before it; a
// blocking command or finish on the queue (an in-order queue, so it ends every earlier command) orders
// all the fiber did before what that thread does next. A queue is used by one thread at a time (its
// engine object's rule). Nothing in other builds.
#pragma once

#include "ClHeaders.h"

#include <cstddef>

#if defined(__SANITIZE_THREAD__)
#define QV_CL_TRANSFER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_CL_TRANSFER_TSAN 1
#endif
#endif

#ifdef QV_CL_TRANSFER_TSAN
extern "C" {
void __tsan_acquire(void* addr);
void __tsan_release(void* addr);
void __tsan_read_range(void* addr, unsigned long size);
void __tsan_write_range(void* addr, unsigned long size);
void* __tsan_get_current_fiber(void);
void* __tsan_create_fiber(unsigned flags);
void __tsan_destroy_fiber(void* fiber);
void __tsan_switch_to_fiber(void* fiber, unsigned flags);
void __tsan_set_fiber_name(void* fiber, const char* name);
}
#endif

namespace qvcl {

class TransferCheck {
public:
    TransferCheck() {
#ifdef QV_CL_TRANSFER_TSAN
        m_fiber = __tsan_create_fiber(0);
        __tsan_set_fiber_name(m_fiber, "OpenCL transfers");
#endif
    }
    ~TransferCheck() {
#ifdef QV_CL_TRANSFER_TSAN
        __tsan_destroy_fiber(m_fiber);
#endif
    }
    TransferCheck(const TransferCheck&) = delete;
    TransferCheck& operator=(const TransferCheck&) = delete;

    // A transfer was issued: the device reads `bytes` at `host` (a write to the device) or writes them.
    void Issued([[maybe_unused]] const void* host, [[maybe_unused]] std::size_t bytes,
                [[maybe_unused]] bool deviceWritesHost) {
#ifdef QV_CL_TRANSFER_TSAN
        if (!host || bytes == 0)
            return;
        __tsan_release(&m_issued);
        void* self = __tsan_get_current_fiber();
        __tsan_switch_to_fiber(m_fiber, kNoSync);
        __tsan_acquire(&m_issued);
        if (deviceWritesHost)
            __tsan_write_range(const_cast<void*>(host), bytes);
        else
            __tsan_read_range(const_cast<void*>(host), bytes);
        __tsan_switch_to_fiber(self, kNoSync);
#endif
    }

    // A blocking command on the queue returned: every transfer issued before it has ended.
    void Completed() {
#ifdef QV_CL_TRANSFER_TSAN
        void* self = __tsan_get_current_fiber();
        __tsan_switch_to_fiber(m_fiber, kNoSync);
        __tsan_release(&m_completed);
        __tsan_switch_to_fiber(self, kNoSync);
        __tsan_acquire(&m_completed);
#endif
    }

private:
#ifdef QV_CL_TRANSFER_TSAN
    static constexpr unsigned kNoSync = 1; // __tsan_switch_to_fiber_no_sync
    void* m_fiber = nullptr;
    char m_issued = 0;    // the address the issuing thread releases on
    char m_completed = 0; // the address the fiber releases on
#endif
};

// Transfers through a queue, told to its check (none: not recorded). Errors are thrown as cl::Error.
inline void EnqueueRead(cl::CommandQueue& queue, TransferCheck* check, const cl::Buffer& device, bool blocking,
                        std::size_t offset, std::size_t bytes, void* dst) {
    queue.enqueueReadBuffer(device, blocking ? CL_TRUE : CL_FALSE, offset, bytes, dst);
    if (check) {
        check->Issued(dst, bytes, true);
        if (blocking)
            check->Completed();
    }
}

inline void EnqueueWrite(cl::CommandQueue& queue, TransferCheck* check, const cl::Buffer& device, bool blocking,
                         std::size_t offset, std::size_t bytes, const void* src) {
    queue.enqueueWriteBuffer(device, blocking ? CL_TRUE : CL_FALSE, offset, bytes, src);
    if (check) {
        check->Issued(src, bytes, false);
        if (blocking)
            check->Completed();
    }
}

// Waits for every command of the queue.
inline void Finish(cl::CommandQueue& queue, TransferCheck* check) {
    queue.finish();
    if (check)
        check->Completed();
}

} // namespace qvcl
