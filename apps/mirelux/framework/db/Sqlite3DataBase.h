// One SQLite connection: open, run a statement with bound values, run a SELECT.
#pragma once

#include "db/SqlStatement.h"
#include "db/Sqlite3Query.h"

#include <filesystem>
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

    // Opens read-write, creating a missing file; 1 on success, 0 on failure (connection stays null).
    // A file that is not a readable database (corrupt, locked, foreign) counts as a failure.
    int Open(const std::filesystem::path& path);
    void Close();

    bool IsOpen() const { return m_connection != nullptr; }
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

    sqlite3* m_connection = nullptr;
    std::filesystem::path m_path;
    mutable std::mutex m_errorLock;
    int m_lastErrorCode = 0;
    std::string m_lastErrorText;
};
