// Counts a camera's frame notices (code 0) and measures the process's CPU time: the frame-rate probes
// of the live tests and the benchmarks.
#pragma once

#include "common/Observer.h"
#include "common/Subject.h"

#include <atomic>
#include <ctime>

namespace qvtest {

class FrameCounter : public IObserver {
public:
    FrameCounter() = default;
    explicit FrameCounter(CSubject* subject) { Watch(subject); }
    ~FrameCounter() override { Stop(); }
    FrameCounter(const FrameCounter&) = delete;
    FrameCounter& operator=(const FrameCounter&) = delete;

    // Attaches to `subject` until Stop or destruction.
    void Watch(CSubject* subject) {
        m_subject = subject;
        subject->Attach(this, "test");
    }
    void Stop() {
        if (m_subject)
            m_subject->Detach(this);
        m_subject = nullptr;
    }
    void Update(CSubject*, int code, WPARAM, LPARAM) override {
        if (code == 0)
            ++frames;
    }
    std::atomic<int> frames{0};

private:
    CSubject* m_subject = nullptr;
};

// CPU seconds this process has used so far, all threads together.
inline double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

} // namespace qvtest
