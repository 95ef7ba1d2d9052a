// One SQLite connection: open, run a statement with bound values, run a SELECT.
#pragma once

#include "framework/db/SqlStatement.h"
#include "framework/db/Sqlite3Query.h"
#include "common/ThreadSafety.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// Results of statements besides a changed-row count (0 or more).
inline constexpr int DB_RESULT_ERROR = -1;    // SQLite refused or failed the statement
inline constexpr int DB_RESULT_NOT_OPEN = -2; // there is no open database

class CSqlite3DataBase {
public:
    CSqlite3DataBase() = default;
    ~CSqlite3DataBase(); // closes an open connection
    CSqlite3DataBase(const CSqlite3DataBase&) = delete;
    CSqlite3DataBase& operator=(const CSqlite3DataBase&) = delete;

    // How long a statement waits for another program's lock on the file (a backup, a second
    // instance) before it fails with SQLITE_BUSY.
    static constexpr int kBusyTimeoutMs = 5000;

    // Opens read-write, creating a missing file; 1 on success, 0 on failure (connection stays null).
    // A file that is not a whole readable database (damaged, cut short, foreign, locked by another
    // program past the busy timeout) counts as a failure. A file the process may only read opens
    // read-only (IsReadOnly).
    int Open(const std::filesystem::path& path, int busyTimeoutMs = kBusyTimeoutMs);
    void Close();

    bool IsOpen() const { return m_connection != nullptr; }
    bool IsReadOnly() const { return m_bReadOnly; }

    // A failure that lies in the file or its lock, not in the statement: read-only, locked, damaged,
    // disk full, I/O error. The program cannot mend it by itself; the user has to be told.
    [[nodiscard]] static bool IsStorageFailure(int code);
    // Of those, another connection's lock (SQLITE_BUSY, SQLITE_LOCKED): the file itself is sound.
    [[nodiscard]] static bool IsLockFailure(int code);

    // Told of every storage failure of a statement (its code, SQLite's message, and whether it was
    // a read) and of every statement that changed rows (code SQLITE_OK), on the thread that ran it,
    // possibly while the caller holds the connection: it may only copy and post.
    using StorageObserver = std::function<void(int code, const std::string& message, bool read)>;
    void SetStorageObserver(StorageObserver observer) { m_storageObserver = std::move(observer); }
    sqlite3* GetHandle() const { return m_connection; }
    const std::filesystem::path& GetPath() const { return m_path; }

    // Runs one statement; the changed-row count, DB_RESULT_ERROR or DB_RESULT_NOT_OPEN.
    int Exec(const SqlStatement& statement);

    // Runs one SELECT; empty when not open or when the statement fails.
    CSqlite3QueryPtr Query(const SqlStatement& statement);

    // SQLite's code and message of the last failure seen by this object.
    int GetLastErrorCode() const;
    std::string GetLastErrorText() const;

private:
    // Prepares exactly one statement and binds its values; null on failure (code and text kept).
    sqlite3_stmt* Prepare(const SqlStatement& statement);
    void KeepError(int code, std::string text);

    void TellStorage(int code, const std::string& message, bool read) const;

    sqlite3* m_connection = nullptr;
    std::filesystem::path m_path;
    bool m_bReadOnly = false;
    StorageObserver m_storageObserver; // set before the open, read by every statement
    mutable qv::Mutex m_errorLock;
    int m_lastErrorCode QV_GUARDED_BY(m_errorLock) = 0;
    std::string m_lastErrorText QV_GUARDED_BY(m_errorLock);
};
