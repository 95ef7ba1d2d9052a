// Result set of one SELECT: counted rows, fields read by column name or index, stepped by the caller.
#pragma once

#include <map>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

class CSqlite3Query {
public:
    // Takes over a prepared statement with its values bound; counts the rows and stands on the first.
    // When walking the rows fails, GetCountResult() holds SQLite's error and the query has no row.
    CSqlite3Query(sqlite3_stmt* statement, sqlite3* connection);
    ~CSqlite3Query();
    CSqlite3Query(const CSqlite3Query&) = delete;
    CSqlite3Query& operator=(const CSqlite3Query&) = delete;

    // SQLite's result of walking the rows (101 when every row was read, else the error code).
    int GetCountResult() const { return m_countResult; }

    sqlite3_stmt* GetStatement() const { return m_statement; }
    sqlite3* GetConnection() const { return m_connection; }
    int GetColumnCount() const { return m_columnCount; }
    int GetRowCount() const { return m_rowCount; }

    // True while the query stands on a row.
    bool HasRow() const { return m_hasRow; }
    // Moves to the next row; false after the last one.
    bool Next();

    // Text of the current row's column; "" for an unknown name, NULL, or no current row.
    std::string GetField(const std::string& column) const;
    std::string GetFieldByIndex(int index) const;
    // The field as a whole number, read as decimal text (leading digits); 0 when empty or not a number.
    int GetFieldInt(const std::string& column) const;
    // The field as a real, always with a dot as decimal sign; 0 when empty or not a number.
    double GetFieldDouble(const std::string& column) const;

private:
    sqlite3_stmt* m_statement = nullptr;
    sqlite3* m_connection = nullptr;
    int m_columnCount = 0;
    int m_rowCount = 0;
    int m_countResult = 0;
    bool m_hasRow = false;
    std::map<std::string, int> m_columnsByName;
    std::map<int, std::string> m_namesByColumn;
};

using CSqlite3QueryPtr = std::shared_ptr<CSqlite3Query>;

// Decimal text to int the way stored integer columns are read: leading digits, else 0.
int DbTextToInt(const std::string& text);
// Decimal text to a real whatever the process locale says: "0.95" is 0.95 everywhere.
double DbTextToReal(const std::string& text);
