// Data source that notifies its attached observers with a code and two values.
#pragma once

#include "common/Observer.h"
#include "common/Section.h"

#include <string>
#include <vector>

class CSubject {
public:
    CSubject() = default;
    virtual ~CSubject(); // forgets the observers without calling them
    CSubject(const CSubject&) = delete;
    CSubject& operator=(const CSubject&) = delete;

    // Appends the observer after naming it; attaching twice lists it twice.
    virtual void Attach(IObserver* observer, const std::string& name);
    // Removes every entry of the observer.
    virtual void Detach(IObserver* observer);
    // Calls each observer's Update in attach order, on this thread, under the lock.
    virtual void Notify(int code, WPARAM wParam, LPARAM lParam);
    virtual void DetachAll();

    // Entries listed now (an observer attached twice counts twice).
    std::size_t ObserverCount();

protected:
    CSection m_lock;

private:
    std::vector<IObserver*> m_observers QV_GUARDED_BY(m_lock);
};
