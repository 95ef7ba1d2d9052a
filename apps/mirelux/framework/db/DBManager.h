// The program's one access point to its SQLite database: statements now or queued, selects, transactions.
#pragma once

#include "framework/db/SqlStatement.h"
#include "framework/db/Sqlite3DataBase.h"
#include "framework/db/Sqlite3Query.h"

#include "common/ThreadEx.h"
#include "common/ThreadSafety.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CDBTransaction;

// One queued statement.
struct _db_query_info_ {
    SqlStatement statement;
};

class CDBManager {
public:
    // The process-wide manager, built on first use.
    static CDBManager& GetInstance();

    // Tests build managers of their own; the program uses GetInstance().
    CDBManager();
    ~CDBManager(); // runs what is still queued, stops the worker, closes the database
    CDBManager(const CDBManager&) = delete;
    CDBManager& operator=(const CDBManager&) = delete;

    // Creates the interface once and opens the file: 1 created and open, 0 otherwise (also on a second call).
    int SetDBInfo(const std::filesystem::path& path);
    // Opens the file of SetDBInfo again after its open failed because another program held its lock:
    // 1 when the database is open now. A failure of the same spell is not told again; a file that
    // failed for another reason (damaged, foreign) is not tried again, as with SetDBInfo.
    int Reopen();

    // The interface exists and its handle is open.
    bool IsOpen() const;

    // sync: runs now, after every statement queued before it; the changed-row count, DB_RESULT_ERROR,
    // or DB_RESULT_NOT_OPEN without a database. Not sync: queues it for the worker and returns 0.
    int ExecuteQuery(const SqlStatement& statement, bool sync);

    // Runs a SELECT, after every statement queued before it; empty without a database or on failure.
    // The queued statements run on the worker while the caller waits for them (a caller that holds
    // the connection itself, inside a transaction, runs them), so a read sees every write queued
    // before it without the caller's thread doing the writes.
    CSqlite3QueryPtr SelectQuery(const SqlStatement& statement);

    // Runs every statement queued so far before it returns (nothing without a database).
    void Flush();

    // Number of statements waiting for the worker.
    std::size_t GetQueuedCount() const;

    // Told of every queued statement that fails (on the thread that ran it): text, SQLite code, message.
    using FailureHandler = std::function<void(const std::string& text, int code, const std::string& message)>;
    void SetQueuedFailureHandler(FailureHandler handler);

    // SQLite's message for the last failure on this database ("" without one).
    std::string GetLastErrorText() const;

    // The database cannot be used as the program needs it, for a reason in the file or its lock
    // (read-only, locked by another program, damaged, disk full), never in a statement.
    struct StorageFailure {
        enum class Kind { Open, Read, Write };
        Kind kind = Kind::Open;
        std::filesystem::path file;
        int code = 0;        // SQLite's result code
        std::string message; // SQLite's words for it
    };
    // Told when the file cannot be opened, opens read-only, or a statement fails for a storage
    // reason. A spell of failures is told once: the next report comes after a change has been
    // written again. Called on the thread that met the failure, possibly while the connection is
    // held: the handler only copies and posts. Set it before SetDBInfo to hear of the open.
    using StorageFailureHandler = std::function<void(const StorageFailure&)>;
    void SetStorageFailureHandler(StorageFailureHandler handler);

    // How long statements wait for another program's lock; before SetDBInfo (tests shorten it).
    void SetBusyTimeout(int ms) { m_nBusyTimeoutMs = ms; }

    // The database file, once SetDBInfo was called.
    std::filesystem::path GetPath() const;
    // Open, but the file may only be read: every change fails.
    bool IsReadOnly() const;
    // A change failed for a storage reason (disk full, read-only, locked) and none has been written
    // since: further changes are expected to fail alike.
    bool IsWriteFailing() const { return m_bWriteFailing.load(); }
    // Forgets the failures told so far: the next change is tried as on a sound file and a failure
    // of it is told again (the user says the cause has been mended).
    void ResetStorageFailure();

private:
    friend class CDBTransaction;

    // Holds the connection for one unit of work; the outermost holder first runs what was queued.
    class ConnectionScope {
    public:
        ConnectionScope(CDBManager& owner, bool drainQueue);
        ~ConnectionScope();
        ConnectionScope(const ConnectionScope&) = delete;
        ConnectionScope& operator=(const ConnectionScope&) = delete;

    private:
        CDBManager& m_owner;
    };

    int QueryExecuteThread();
    bool PopQueued(SqlStatement& out);
    void RunQueued(const SqlStatement& statement);
    void DrainQueueLocked();
    // Waits until the worker has run every statement queued so far; false when it did not within
    // the bound (the caller then runs them itself).
    bool WaitForQueuedRun();
    CSqlite3DataBase* Db() const { return m_db.load(std::memory_order_acquire); }

    // Makes an interface for the file, tells the manager of its storage failures and opens it.
    std::unique_ptr<CSqlite3DataBase> OpenInterface(const std::filesystem::path& path);
    // Publishes an open interface to every thread (under m_setLock).
    void Publish(std::unique_ptr<CSqlite3DataBase> opened) QV_REQUIRES(m_setLock);

    std::unique_ptr<CSqlite3DataBase> m_interface QV_GUARDED_BY(m_setLock);
    std::filesystem::path m_path; // set once by SetDBInfo
    std::atomic<CSqlite3DataBase*> m_db{nullptr};
    qv::Mutex m_setLock; // SetDBInfo

    // Whole units of work on the connection (a statement, a drain, a transaction) one at a time.
    qv::RecursiveMutex m_connectionLock;
    int m_connectionDepth QV_GUARDED_BY(m_connectionLock) = 0;  // guarded by m_connectionLock
    int m_transactionDepth QV_GUARDED_BY(m_connectionLock) = 0; // guarded by m_connectionLock
    std::atomic<std::thread::id> m_connectionOwner{};

    mutable qv::Mutex m_queueLock;
    std::condition_variable_any m_workSignal;
    std::deque<_db_query_info_> m_queue QV_GUARDED_BY(m_queueLock);
    std::condition_variable_any m_ranSignal;
    std::uint64_t m_nQueued QV_GUARDED_BY(m_queueLock) = 0; // statements ever queued, guarded by m_queueLock
    std::uint64_t m_nRan QV_GUARDED_BY(m_queueLock) = 0;    // of those, run (in queue order), guarded by m_queueLock
    bool m_stop QV_GUARDED_BY(m_queueLock) = false;

    void OnStorage(StorageFailure::Kind kind, int code, const std::string& message);

    qv::Mutex m_handlerLock;
    FailureHandler m_failureHandler QV_GUARDED_BY(m_handlerLock);
    StorageFailureHandler m_storageHandler QV_GUARDED_BY(m_handlerLock); // guarded by m_handlerLock
    std::atomic<bool> m_bStorageFailing{false};
    std::atomic<bool> m_bWriteFailing{false};
    int m_nBusyTimeoutMs = CSqlite3DataBase::kBusyTimeoutMs;

    // Last member: built after the state it works on, stopped by the destructor before that goes.
    CThreadEx<CDBManager> m_worker;
};
