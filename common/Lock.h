// Lock interface of the program's guarded lists, queues and record sets.
#pragma once

#include "common/ThreadSafety.h"
#include "common/UnCopyable.h"

// A lock the thread-safety analysis knows: hold it with qv::MutexLock, or Enter and Leave in one
// function.
class QV_CAPABILITY("mutex") ILock : private CUnCopyable {
public:
    virtual ~ILock() = default;
    virtual void Lock() QV_ACQUIRE() = 0; // same as Enter
    virtual void Enter() QV_ACQUIRE() = 0;
    virtual void Leave() QV_RELEASE() = 0;

    // So qv::MutexLock (and the standard guards) can hold any ILock.
    void lock() QV_ACQUIRE() { Enter(); }
    void unlock() QV_RELEASE() { Leave(); }
};
