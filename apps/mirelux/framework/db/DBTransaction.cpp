/*
 * Runs a transaction on the manager's connection and holds the connection lock from the
 * constructor until it ends. The manager's transaction depth picks the form: level 1 is BEGIN
 * IMMEDIATE, level 2 is SAVEPOINT mirelux_sp2. Commit, Rollback and the destructor finish through
 * Release, which unlocks once. Nested levels must end innermost first, because each end sets the
 * depth to its own level minus one.
 */
#include "framework/db/DBTransaction.h"

#include "framework/db/DBManager.h"
#include "common/DebugTrace.h"

#include <sqlite3.h>

namespace {
std::string SavepointName(int level) {
    return "mirelux_sp" + std::to_string(level);
}
} // namespace

CDBTransaction::CDBTransaction(CDBManager& manager) : m_manager(manager) {
    if (!m_manager.IsOpen())
        return;
    m_manager.m_connectionLock.lock();
    m_locked = true;
    // Statements queued before the transaction run first, outside it.
    if (++m_manager.m_connectionDepth == 1) {
        m_manager.m_connectionOwner = std::this_thread::get_id();
        m_manager.DrainQueueLocked();
    }

    m_level = m_manager.m_transactionDepth + 1;
    // IMMEDIATE takes the write lock at once, so a read-then-write inside is not raced by another program.
    const std::string begin = m_level == 1 ? std::string("BEGIN IMMEDIATE") : "SAVEPOINT " + SavepointName(m_level);
    // The manager's depth is still unchanged here, so a failed begin has just the lock to give
    // back.
    if (m_manager.Db()->Exec(begin) < 0) {
        DebugTrace(">> [E] Sqlite3 Transaction Begin Failed [%s]", m_manager.GetLastErrorText().c_str());
        Release();
        return;
    }
    m_manager.m_transactionDepth = m_level;
    m_active = true;
}

CDBTransaction::~CDBTransaction() {
    if (m_active)
        Rollback();
    Release();
}

bool CDBTransaction::Commit() {
    if (!m_active)
        return false;
    const std::string end = m_level == 1 ? std::string("COMMIT") : "RELEASE " + SavepointName(m_level);
    if (m_manager.Db()->Exec(end) < 0) {
        DebugTrace(">> [E] Sqlite3 Transaction Commit Failed [%s]", m_manager.GetLastErrorText().c_str());
        Rollback();
        return false;
    }
    m_active = false;
    m_manager.m_transactionDepth = m_level - 1;
    Release();
    return true;
}

void CDBTransaction::Rollback() {
    if (!m_active)
        return;
    CSqlite3DataBase* db = m_manager.Db();
    // Some failures (a full disk, an I/O error) end the transaction inside SQLite already.
    if (!sqlite3_get_autocommit(db->GetHandle())) {
        if (m_level == 1) {
            db->Exec("ROLLBACK");
        } else {
            // ROLLBACK TO undoes the changes but leaves the savepoint on SQLite's stack; RELEASE
            // then removes it, and the outer transaction stays open.
            db->Exec("ROLLBACK TO " + SavepointName(m_level));
            db->Exec("RELEASE " + SavepointName(m_level));
        }
    }
    m_active = false;
    m_manager.m_transactionDepth = m_level - 1;
    Release();
}

void CDBTransaction::Release() {
    if (!m_locked)
        return;
    // Cleared first, so the destructor's later call returns at once after Commit or Rollback.
    m_locked = false;
    if (--m_manager.m_connectionDepth == 0)
        m_manager.m_connectionOwner = std::thread::id();
    m_manager.m_connectionLock.unlock();
}
