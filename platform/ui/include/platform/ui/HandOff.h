// Tells ThreadSanitizer about a hand-off it cannot see: Qt's event queue locks with futex calls
// inside an uninstrumented library, so a poster's writes and the GUI thread's reads of what was
// posted look unordered. The poster releases on an address owned by the posted item once it has
// written everything; the receiver acquires on it before reading. Nothing in other builds.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define QV_HANDOFF_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_HANDOFF_TSAN 1
#endif
#endif

#include <cstddef>

#ifdef QV_HANDOFF_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
extern "C" void __tsan_read_range(void* addr, unsigned long size);
#endif

namespace platform::ui {

inline void HandOffRelease([[maybe_unused]] const void* item) {
#ifdef QV_HANDOFF_TSAN
    __tsan_release(const_cast<void*>(item));
#endif
}

inline void HandOffAcquire([[maybe_unused]] const void* item) {
#ifdef QV_HANDOFF_TSAN
    __tsan_acquire(const_cast<void*>(item));
#endif
}

// A buffer another thread wrote, about to be read inside Qt (a frame drawn through a QImage over it, a
// copy made by Qt): Qt's libraries are not instrumented and their copies are not checked
// (tests/tsan.supp), so the reader tells ThreadSanitizer here that it reads the whole buffer. A write
// of the buffer not ordered before this, or one while the reader still holds the buffer, is reported.
inline void HandOffCheckRead([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t size) {
#ifdef QV_HANDOFF_TSAN
    if (data && size)
        __tsan_read_range(const_cast<void*>(data), size);
#endif
}

} // namespace platform::ui
