/*
 * Runs SQLite work over one connection, either at once on the caller's thread or through a queue
 * that a worker empties in order. ConnectionScope lets one thread at a time use the connection,
 * while m_queueLock guards the queue and the two counters by which a select knows that earlier
 * writes have run. Opening a file publishes its interface through an atomic pointer; until then
 * queued statements wait. Storage failures pass through OnStorage, which reports a spell of them
 * once.
 */
#include "framework/db/DBManager.h"

#include "common/DebugTrace.h"

#include "common/WinTypes.h"

#include <sqlite3.h>

#include <chrono>

CDBManager& CDBManager::GetInstance() {
    static CDBManager instance;
    return instance;
}

CDBManager::CDBManager() : m_worker(FormatString("[ %s ] DBQueryExecuteThread", "CDBManager::CDBManager")) {
    // The worker starts before any database is open and sleeps until Publish wakes it.
    if (!m_worker.IsRunning())
        m_worker.Run(this, &CDBManager::QueryExecuteThread);
}

CDBManager::~CDBManager() {
    {
        // Setting the flag under the lock keeps the worker from testing it and then falling asleep
        // after the notification has passed.
        qv::MutexLock lock(m_queueLock);
        m_stop = true;
    }
    m_workSignal.notify_all();
    // Waits without a time limit, because the worker's last drain still uses the connection that
    // is taken away below.
    m_worker.Stop(INFINITE);

    // Without a database nothing queued could run; say so instead of losing it silently.
    SqlStatement left;
    while (PopQueued(left))
        DebugTrace(">> [E] Sqlite3 Query dropped, database not open [%s]", left.text.c_str());

    // Cleared before the interface is destroyed, so Db() cannot hand out a dangling pointer.
    m_db.store(nullptr, std::memory_order_release);
    m_interface.reset();
}

int CDBManager::SetDBInfo(const std::filesystem::path& path) {
    qv::MutexLock lock(m_setLock);
    if (m_interface) {
        DebugTrace("[ %s ] Already Sqlite3DataBase Interface.", "CDBManager::SetDBInfo");
        return 0;
    }
    m_path = path;
    m_interface = OpenInterface(path);
    // An interface whose open failed stays in place: SetDBInfo does not try the file again, Reopen does.
    if (!m_interface->IsOpen()) {
        DebugTrace("[ %s ] [E] Sqlite3DataBase Interface Create Fail.", "CDBManager::SetDBInfo");
        OnStorage(StorageFailure::Kind::Open, m_interface->GetLastErrorCode(), m_interface->GetLastErrorText());
        return 0;
    }
    Publish(std::move(m_interface));
    DebugTrace("[ %s ] Sqlite3DataBase Interface Create.", "CDBManager::SetDBInfo");
    return 1;
}

int CDBManager::Reopen() {
    qv::MutexLock lock(m_setLock);
    if (!m_interface)
        return 0;
    if (IsOpen())
        return 1;
    // Only another program's lock ends by itself; a damaged or foreign file stays as it was told.
    if (!CSqlite3DataBase::IsLockFailure(m_interface->GetLastErrorCode())) {
        DebugTrace("[ %s ] Already Sqlite3DataBase Interface.", "CDBManager::Reopen");
        return 0;
    }
    // A new interface: the failed one was never published, so no reader holds it.
    std::unique_ptr<CSqlite3DataBase> opened = OpenInterface(m_path);
    if (!opened->IsOpen()) {
        DebugTrace("[ %s ] [E] Sqlite3DataBase Interface Reopen Fail.", "CDBManager::Reopen");
        OnStorage(StorageFailure::Kind::Open, opened->GetLastErrorCode(), opened->GetLastErrorText());
        // The newest failure is kept, since its code decides about the next Reopen: a lock may be
        // tried again, anything else ends the attempts.
        m_interface = std::move(opened);
        return 0;
    }
    // The open ends the spell of the failed one; a read-only file is a failure of its own.
    ResetStorageFailure();
    if (opened->IsReadOnly())
        OnStorage(StorageFailure::Kind::Write, SQLITE_READONLY, sqlite3_errstr(SQLITE_READONLY));
    Publish(std::move(opened));
    DebugTrace("[ %s ] Sqlite3DataBase Interface Reopen.", "CDBManager::Reopen");
    return 1;
}

std::unique_ptr<CSqlite3DataBase> CDBManager::OpenInterface(const std::filesystem::path& path) {
    auto opened = std::make_unique<CSqlite3DataBase>();
    // Attached before Open, so what the interface reports while opening is heard too.
    opened->SetStorageObserver([this](int code, const std::string& message, bool read) {
        OnStorage(read ? StorageFailure::Kind::Read : StorageFailure::Kind::Write, code, message);
    });
    opened->Open(path, m_nBusyTimeoutMs);
    return opened;
}

void CDBManager::Publish(std::unique_ptr<CSqlite3DataBase> opened) {
    // The argument is taken by value, so SetDBInfo can pass m_interface itself: it is moved out
    // into the argument and back in here.
    m_interface = std::move(opened);
    {
        // Published under the queue lock so the worker cannot miss it between its check and its wait.
        qv::MutexLock queueLock(m_queueLock);
        // The release store pairs with the acquire load in Db(): a thread that sees the pointer
        // also sees the opened interface behind it.
        m_db.store(m_interface.get(), std::memory_order_release);
    }
    m_workSignal.notify_all(); // statements queued before the open may run now
}

bool CDBManager::IsOpen() const {
    CSqlite3DataBase* db = Db();
    return db && db->IsOpen();
}

CDBManager::ConnectionScope::ConnectionScope(CDBManager& owner, bool drainQueue) : m_owner(owner) {
    m_owner.m_connectionLock.lock();
    // The lock is recursive, so a nested scope on the same thread only raises the depth. At depth
    // 2 nothing is drained, whatever drainQueue says.
    if (++m_owner.m_connectionDepth == 1) {
        m_owner.m_connectionOwner = std::this_thread::get_id();
        if (drainQueue)
            m_owner.DrainQueueLocked();
    }
}

CDBManager::ConnectionScope::~ConnectionScope() {
    // Cleared while the lock is still held; after the unlock it could wipe out the id of the next
    // holder.
    if (--m_owner.m_connectionDepth == 0)
        m_owner.m_connectionOwner = std::thread::id();
    m_owner.m_connectionLock.unlock();
}

int CDBManager::ExecuteQuery(const SqlStatement& statement, bool sync) {
    if (!sync) {
        {
            qv::MutexLock lock(m_queueLock);
            // Queued and counted under one lock, so m_nQueued is the position of the newest
            // statement.
            m_queue.push_back(_db_query_info_{statement});
            ++m_nQueued;
        }
        m_workSignal.notify_one();
        return 0;
    }
    if (!IsOpen())
        return DB_RESULT_NOT_OPEN;
    // The scope drains the queue first, which puts this statement after those queued earlier.
    ConnectionScope scope(*this, true);
    return Db()->Exec(statement);
}

CSqlite3QueryPtr CDBManager::SelectQuery(const SqlStatement& statement) {
    if (!IsOpen())
        return {};
    // A thread that holds the connection must not wait for the worker, which needs that same
    // connection: both would stand still until the timeout.
    const bool ownsConnection = m_connectionOwner.load() == std::this_thread::get_id();
    const bool ran = !ownsConnection && WaitForQueuedRun();
    ConnectionScope scope(*this, !ran);
    return Db()->Query(statement);
}

bool CDBManager::WaitForQueuedRun() {
    qv::MutexLock lock(m_queueLock);
    // The ticket is fixed at entry. With 7 queued and 4 run, the wait ends when m_nRan reaches 7,
    // even if others queue an eighth meanwhile.
    const std::uint64_t ticket = m_nQueued;
    if (m_nRan >= ticket)
        return true;
    m_workSignal.notify_one();
    if (m_ranSignal.wait_for(lock, std::chrono::seconds(30),
                             [&]() QV_REQUIRES(m_queueLock) { return m_nRan >= ticket || m_stop; }) &&
        !m_stop)
        return true;
    DebugTrace(">> [W] Sqlite3 queued statements did not run within 30 s; the select runs them itself.");
    return false;
}

void CDBManager::Flush() {
    if (!IsOpen())
        return;
    // The scope's constructor does the work by draining the queue; nothing else is needed here.
    ConnectionScope scope(*this, true);
}

std::size_t CDBManager::GetQueuedCount() const {
    qv::MutexLock lock(m_queueLock);
    return m_queue.size();
}

void CDBManager::SetQueuedFailureHandler(FailureHandler handler) {
    qv::MutexLock lock(m_handlerLock);
    m_failureHandler = std::move(handler);
}

std::string CDBManager::GetLastErrorText() const {
    CSqlite3DataBase* db = Db();
    return db ? db->GetLastErrorText() : std::string();
}

void CDBManager::SetStorageFailureHandler(StorageFailureHandler handler) {
    qv::MutexLock lock(m_handlerLock);
    m_storageHandler = std::move(handler);
}

std::filesystem::path CDBManager::GetPath() const {
    return m_path;
}

bool CDBManager::IsReadOnly() const {
    CSqlite3DataBase* db = Db();
    return db && db->IsReadOnly();
}

void CDBManager::ResetStorageFailure() {
    m_bStorageFailing = false;
    m_bWriteFailing = false;
}

void CDBManager::OnStorage(StorageFailure::Kind kind, int code, const std::string& message) {
    if (code == SQLITE_OK) {
        m_bStorageFailing = false;
        m_bWriteFailing = false;
        return;
    }
    if (kind == StorageFailure::Kind::Write)
        m_bWriteFailing = true;
    // The exchange lets one thread through when several fail together; the others find the flag
    // already set and return.
    if (m_bStorageFailing.exchange(true))
        return;
    StorageFailureHandler handler;
    {
        qv::MutexLock lock(m_handlerLock);
        // Copied so that the handler runs without m_handlerLock. SetDBInfo and Reopen come here
        // holding m_setLock, so a handler must not call them.
        handler = m_storageHandler;
    }
    if (handler)
        handler(StorageFailure{kind, m_path, code, message});
}

bool CDBManager::PopQueued(SqlStatement& out) {
    qv::MutexLock lock(m_queueLock);
    if (m_queue.empty())
        return false;
    out = std::move(m_queue.front().statement);
    m_queue.pop_front();
    return true;
}

void CDBManager::RunQueued(const SqlStatement& statement) {
    // Exec traces a failure with its code and text; the handler lets the program log it as well.
    CSqlite3DataBase* db = Db();
    const int result = db->Exec(statement);
    {
        // Counted for a failed statement as well, otherwise a select waiting for its ticket would
        // sit out the full 30 seconds.
        qv::MutexLock lock(m_queueLock);
        ++m_nRan;
    }
    m_ranSignal.notify_all();
    if (result >= 0)
        return;
    FailureHandler handler;
    {
        qv::MutexLock lock(m_handlerLock);
        handler = m_failureHandler;
    }
    if (handler)
        handler(statement.text, db->GetLastErrorCode(), db->GetLastErrorText());
}

// Needs the connection lock held, which keeps the order of execution, but not m_queueLock, which
// PopQueued takes itself.
void CDBManager::DrainQueueLocked() {
    SqlStatement statement;
    while (PopQueued(statement))
        RunQueued(statement);
}

int CDBManager::QueryExecuteThread() {
    for (;;) {
        {
            qv::MutexLock lock(m_queueLock);
            // Statements wait while no database is open instead of waking the worker again and again.
            m_workSignal.wait(lock,
                              [this]() QV_REQUIRES(m_queueLock) { return m_stop || (!m_queue.empty() && IsOpen()); });
            if (m_stop)
                break;
        }
        // The statement is popped only after the connection is held, so no later one can overtake
        // it. Another thread may have drained the queue meanwhile, hence the check on PopQueued.
        // One statement per scope gives other threads a turn in between.
        ConnectionScope scope(*this, false);
        SqlStatement statement;
        if (PopQueued(statement))
            RunQueued(statement);
    }
    // At exit what is queued still runs, in order, before the database closes.
    if (IsOpen()) {
        ConnectionScope scope(*this, true);
    }
    return 1;
}
