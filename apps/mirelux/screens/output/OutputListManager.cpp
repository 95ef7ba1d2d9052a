/*
 * Guards the job list with one mutex, held by each method that touches the list. AddOutput never
 * reaches it: it returns false for any pointer and traces the kind unless the pointer is null.
 */
#include "OutputListManager.h"

#include "common/DebugTrace.h"

void COutputListManager::Initialize(_camera_info_*, int, QWidget*, CCameraDataInfo*, CColorBarCtrl*, void*, void*) {}

void COutputListManager::Close() {
    std::lock_guard lock(m_lock);
    m_jobs.clear();
}

bool COutputListManager::HasWork() const {
    std::lock_guard lock(m_lock);
    return !m_jobs.empty();
}

void COutputListManager::StartOutputWork() {}

bool COutputListManager::AddOutput(_output_data_info_* job) {
    if (!job)
        return false;
    DebugTrace("[ %d ] [ %s ] Output kind %d is not available.", m_nScreenIdx, "COutputListManager::AddOutput",
               job->m_nKind);
    return false;
}

void COutputListManager::StopOutput(_output_data_info_*, int, int) {}

// The list keeps ownership, so the returned raw pointers are good only until Close clears the
// jobs; the lock covers just the copying.
std::vector<_output_data_info_*> COutputListManager::Jobs() const {
    std::lock_guard lock(m_lock);
    std::vector<_output_data_info_*> out;
    for (const auto& j : m_jobs)
        out.push_back(j.get());
    return out;
}
