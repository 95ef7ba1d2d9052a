// Recursive lock that spins briefly before it blocks: the program's standard ILock.
#pragma once

#include "common/Lock.h"

#include <mutex>

class CSection : public ILock {
public:
    static constexpr int kDefaultSpinCount = 2000;

    explicit CSection(int spinCount = kDefaultSpinCount) : m_spinCount(spinCount) {}
    ~CSection() override = default;

    void Lock() override QV_ACQUIRE() { Enter(); }
    void Enter() override QV_ACQUIRE();
    void Leave() override QV_RELEASE() { m_mutex.unlock(); }
    bool TryEnter() QV_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    // The section itself is the lock the analysis sees; this is its implementation.
    std::recursive_mutex m_mutex;
    int m_spinCount;
};
