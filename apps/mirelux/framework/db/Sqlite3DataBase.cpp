#include "framework/db/Sqlite3DataBase.h"

#include "common/DebugTrace.h"

#include <sqlite3.h>

#include <cctype>
#include <type_traits>

namespace {

// Holds the connection's own mutex so that the step, the change count and the error text of one
// statement belong together while other threads use the same connection.
class ConnectionGuard {
public:
    explicit ConnectionGuard(sqlite3* db) : m_mutex(sqlite3_db_mutex(db)) {
        if (m_mutex)
            sqlite3_mutex_enter(m_mutex);
    }
    ~ConnectionGuard() {
        if (m_mutex)
            sqlite3_mutex_leave(m_mutex);
    }
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

private:
    sqlite3_mutex* m_mutex;
};

bool OnlyBlanks(const char* tail) {
    if (!tail)
        return true;
    for (; *tail; ++tail) {
        if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';')
            return false;
    }
    return true;
}

int BindValue(sqlite3_stmt* stmt, int index, const SqlValue& value) {
    return std::visit(
        [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return sqlite3_bind_null(stmt, index);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return sqlite3_bind_int64(stmt, index, v);
            else if constexpr (std::is_same_v<T, double>)
                return sqlite3_bind_double(stmt, index, v);
            else
                return sqlite3_bind_text64(stmt, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        },
        value.Get());
}

// The first row of PRAGMA quick_check: "ok" for a whole file, else the first damage found.
int QuickCheck(sqlite3* db, std::string& damage) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        const std::string first = text ? reinterpret_cast<const char*>(text) : "";
        rc = first == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
        if (rc != SQLITE_OK)
            damage = "database disk image is malformed (" + first + ")";
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

} // namespace

CSqlite3DataBase::~CSqlite3DataBase() {
    Close();
}

bool CSqlite3DataBase::IsStorageFailure(int code) {
    switch (code & 0xFF) {
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_NOTADB: return true;
    default: return false;
    }
}

bool CSqlite3DataBase::IsLockFailure(int code) {
    return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
}

void CSqlite3DataBase::TellStorage(int code, const std::string& message, bool read) const {
    if (m_storageObserver && (code == SQLITE_OK || IsStorageFailure(code)))
        m_storageObserver(code, message, read);
}

int CSqlite3DataBase::Open(const std::filesystem::path& path, int busyTimeoutMs) {
    Close();
    m_path = path;
    m_bReadOnly = false;
    sqlite3* db = nullptr;
    std::string damage;
    // Serialized mode: the one connection is shared by the UI threads and the query worker.
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        // Another program's lock (a backup, a second instance) is waited for, not failed at once.
        sqlite3_busy_timeout(db, busyTimeoutMs);
        // SQLite reads the file lazily: a file that is no database, one cut short or damaged, or
        // one locked by another program only shows when its pages are read. Read them all now so
        // such a file fails here, before the program takes its empty result for "no groups".
        rc = QuickCheck(db, damage);
    }
    if (rc != SQLITE_OK) {
        KeepError(rc, !damage.empty() ? damage : db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        DebugTrace(">> [E] Sqlite3 DB Connect Failed... funName : sqlite3_open_v2(), Result : %d", rc);
        DebugTrace(">> [E] Sqlite3 DB [%s] : %s", path.c_str(), GetLastErrorText().c_str());
        if (db)
            sqlite3_close_v2(db);
        m_connection = nullptr;
        return 0;
    }
    m_connection = db;
    // A file the process may not write opens read-only: it loads, but every change would fail.
    m_bReadOnly = sqlite3_db_readonly(db, "main") == 1;
    DebugTrace(">> [S] Sqlite3 DB Connect Ok!");
    if (m_bReadOnly) {
        DebugTrace(">> [E] Sqlite3 DB [%s] is read-only.", path.c_str());
        TellStorage(SQLITE_READONLY, sqlite3_errstr(SQLITE_READONLY), false);
    }
    return 1;
}

void CSqlite3DataBase::Close() {
    if (!m_connection)
        return;
    // close_v2 waits for result sets still held by readers before it lets the handle go.
    sqlite3_close_v2(m_connection);
    m_connection = nullptr;
    DebugTrace(">> [S] Sqlite3 DB Close... ");
}

void CSqlite3DataBase::KeepError(int code, std::string text) {
    qv::MutexLock lock(m_errorLock);
    m_lastErrorCode = code;
    m_lastErrorText = std::move(text);
}

int CSqlite3DataBase::GetLastErrorCode() const {
    qv::MutexLock lock(m_errorLock);
    return m_lastErrorCode;
}

std::string CSqlite3DataBase::GetLastErrorText() const {
    qv::MutexLock lock(m_errorLock);
    return m_lastErrorText;
}

sqlite3_stmt* CSqlite3DataBase::Prepare(const SqlStatement& statement) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_connection, statement.text.c_str(), static_cast<int>(statement.text.size()) + 1,
                                &stmt, &tail);
    if (rc != SQLITE_OK) {
        KeepError(rc, sqlite3_errmsg(m_connection));
        return nullptr;
    }
    if (!stmt) {
        KeepError(SQLITE_MISUSE, "empty statement");
        return nullptr;
    }
    // One statement per call: a second one in the text would run unseen or not at all.
    if (!OnlyBlanks(tail)) {
        sqlite3_finalize(stmt);
        KeepError(SQLITE_MISUSE, "more than one statement in the text");
        return nullptr;
    }
    const int markers = sqlite3_bind_parameter_count(stmt);
    if (markers != static_cast<int>(statement.values.size())) {
        sqlite3_finalize(stmt);
        KeepError(SQLITE_RANGE, "statement has " + std::to_string(markers) + " parameter markers but " +
                                    std::to_string(statement.values.size()) + " values");
        return nullptr;
    }
    for (int i = 0; i < markers; ++i) {
        rc = BindValue(stmt, i + 1, statement.values[static_cast<std::size_t>(i)]);
        if (rc != SQLITE_OK) {
            KeepError(rc, sqlite3_errmsg(m_connection));
            sqlite3_finalize(stmt);
            return nullptr;
        }
    }
    return stmt;
}

int CSqlite3DataBase::Exec(const SqlStatement& statement) {
    if (!m_connection)
        return DB_RESULT_NOT_OPEN;

    int rc;
    int changed = 0;
    bool wrote = false;
    {
        ConnectionGuard guard(m_connection);
        sqlite3_stmt* stmt = Prepare(statement);
        if (!stmt) {
            rc = GetLastErrorCode();
        } else {
            const sqlite3_int64 before = sqlite3_total_changes64(m_connection);
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
            if (rc == SQLITE_DONE) {
                changed = static_cast<int>(sqlite3_total_changes64(m_connection) - before);
                // A change that matched no row proves nothing about the file.
                wrote = changed > 0;
            } else {
                KeepError(rc, sqlite3_errmsg(m_connection));
            }
            sqlite3_finalize(stmt);
        }
    }
    if (wrote)
        TellStorage(SQLITE_OK, {}, false);
    if (rc != SQLITE_DONE) {
        TellStorage(rc, GetLastErrorText(), false);
        DebugTrace(">> [E] Sqlite3 Update Failed, Query : %d [%s]", rc, statement.text.c_str());
        DebugTrace(">> [E] Sqlite3 Error : %s", GetLastErrorText().c_str());
        return DB_RESULT_ERROR;
    }
    return changed;
}

CSqlite3QueryPtr CSqlite3DataBase::Query(const SqlStatement& statement) {
    if (!m_connection)
        return {};

    CSqlite3QueryPtr query;
    int rc = SQLITE_OK;
    {
        ConnectionGuard guard(m_connection);
        sqlite3_stmt* stmt = Prepare(statement);
        if (!stmt) {
            rc = GetLastErrorCode();
        } else {
            query = std::make_shared<CSqlite3Query>(stmt, m_connection);
            if (query->GetCountResult() != SQLITE_DONE) {
                rc = query->GetCountResult();
                KeepError(rc, sqlite3_errmsg(m_connection));
                query.reset();
            }
        }
    }
    if (!query) {
        TellStorage(rc, GetLastErrorText(), true);
        DebugTrace(">> [E] Sqlite3 Query Err [%d][%s][%s]", rc, statement.text.c_str(), GetLastErrorText().c_str());
        return {};
    }
    return query;
}
