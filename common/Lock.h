// Lock interface of the program's guarded lists, queues and record sets.
#pragma once

#include "common/UnCopyable.h"

class ILock : private CUnCopyable {
public:
    virtual ~ILock() = default;
    virtual void Lock() = 0; // same as Enter
    virtual void Enter() = 0;
    virtual void Leave() = 0;

    // So std::lock_guard / std::unique_lock can hold any ILock.
    void lock() { Enter(); }
    void unlock() { Leave(); }
};
