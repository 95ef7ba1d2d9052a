#include "common/Subject.h"

#include <algorithm>
#include <mutex>

CSubject::~CSubject() {
    qv::MutexLock lock(m_lock);
    m_observers.clear();
}

void CSubject::Attach(IObserver* observer, const std::string& name) {
    if (!observer)
        return;
    qv::MutexLock lock(m_lock);
    observer->m_strName = name;
    m_observers.push_back(observer);
}

void CSubject::Detach(IObserver* observer) {
    qv::MutexLock lock(m_lock);
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void CSubject::Notify(int code, WPARAM wParam, LPARAM lParam) {
    // The list is read only under the lock: another thread may be attaching right now.
    qv::MutexLock lock(m_lock);
    // Indexed so that an observer that detaches itself (same thread, the lock is recursive)
    // cannot invalidate the walk.
    for (std::size_t i = 0; i < m_observers.size(); ++i)
        m_observers[i]->Update(this, code, wParam, lParam);
}

void CSubject::DetachAll() {
    qv::MutexLock lock(m_lock);
    m_observers.clear();
}

std::size_t CSubject::ObserverCount() {
    qv::MutexLock lock(m_lock);
    return m_observers.size();
}
