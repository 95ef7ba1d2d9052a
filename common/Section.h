// Recursive lock that spins briefly before it blocks: the program's standard ILock.
#pragma once

#include "common/Lock.h"

#include <mutex>

class CSection : public ILock {
public:
    static constexpr int kDefaultSpinCount = 2000;

    explicit CSection(int spinCount = kDefaultSpinCount) : m_spinCount(spinCount) {}
    ~CSection() override = default;

    void Lock() override { Enter(); }
    void Enter() override;
    void Leave() override { m_mutex.unlock(); }
    bool TryEnter() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
    int m_spinCount;
};
