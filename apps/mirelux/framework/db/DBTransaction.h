// One transaction on the database manager's connection; rolled back unless committed.
#pragma once

#include "common/ThreadSafety.h"

#include <string>

class CDBManager;

// Holds the connection from begin to end, so statements of other threads (queued ones included)
// never mix into it. Nested transactions on the same thread become savepoints of the outer one.
class CDBTransaction {
public:
    explicit CDBTransaction(CDBManager& manager);
    ~CDBTransaction(); // rolls back when not committed
    CDBTransaction(const CDBTransaction&) = delete;
    CDBTransaction& operator=(const CDBTransaction&) = delete;

    // False when the database is not open or the transaction could not begin: run nothing then.
    bool IsActive() const { return m_active; }

    // The connection lock is held from the constructor to Release() (m_locked says whether): the
    // analysis does not follow a lock an object holds across its member functions, so these that
    // change the manager's depths under it are not checked.
    // True when the changes are kept; on failure everything since the begin is undone.
    [[nodiscard]] bool Commit() QV_NO_THREAD_SAFETY_ANALYSIS;
    void Rollback() QV_NO_THREAD_SAFETY_ANALYSIS;

private:
    void Release() QV_NO_THREAD_SAFETY_ANALYSIS;

    CDBManager& m_manager;
    bool m_locked = false;
    bool m_active = false;
    int m_level = 0; // 1 for the outermost transaction, more for savepoints
};
