/*
 * Walks one prepared SELECT on behalf of a caller. The constructor steps through the whole result
 * once to count it, then rewinds and stands on the first row. Next() moves on from there, and the
 * field readers return the current row's text, which the two free functions turn into numbers
 * without throwing on bad input. The statement belongs to the object, which finalizes it in its
 * destructor.
 */
#include "framework/db/Sqlite3Query.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>

CSqlite3Query::CSqlite3Query(sqlite3_stmt* statement, sqlite3* connection)
    : m_statement(statement), m_connection(connection) {
    if (!m_statement)
        return;
    m_columnCount = sqlite3_column_count(m_statement);
    for (int i = 0; i < m_columnCount; ++i) {
        const char* name = sqlite3_column_name(m_statement, i);
        std::string key = name ? name : "";
        m_columnsByName[key] = i; // a later column of the same name wins
        m_namesByColumn[i] = key;
    }
    int rc;
    while ((rc = sqlite3_step(m_statement)) == SQLITE_ROW)
        ++m_rowCount;
    m_countResult = rc;
    // The reset keeps the bound values, so the step below runs the same SELECT again from its
    // start. A result of three rows takes four steps to count and a fifth to stand on row one.
    sqlite3_reset(m_statement);
    if (rc != SQLITE_DONE) {
        m_rowCount = 0;
        return;
    }
    m_hasRow = sqlite3_step(m_statement) == SQLITE_ROW;
}

CSqlite3Query::~CSqlite3Query() {
    if (m_statement)
        sqlite3_finalize(m_statement);
}

bool CSqlite3Query::Next() {
    if (!m_statement || !m_hasRow)
        return false;
    m_hasRow = sqlite3_step(m_statement) == SQLITE_ROW;
    return m_hasRow;
}

std::string CSqlite3Query::GetField(const std::string& column) const {
    auto it = m_columnsByName.find(column);
    if (it == m_columnsByName.end())
        return {};
    return GetFieldByIndex(it->second);
}

std::string CSqlite3Query::GetFieldByIndex(int index) const {
    if (!m_statement || !m_hasRow || index < 0 || index >= m_columnCount)
        return {};
    // The text is fetched before its byte count: this call converts a number to UTF-8 first, and
    // the count then fits the converted text.
    const unsigned char* text = sqlite3_column_text(m_statement, index);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(m_statement, index)));
}

int CSqlite3Query::GetFieldInt(const std::string& column) const {
    return DbTextToInt(GetField(column));
}

double CSqlite3Query::GetFieldDouble(const std::string& column) const {
    return DbTextToReal(GetField(column));
}

double DbTextToReal(const std::string& text) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    while (begin != end && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    // std::from_chars takes a leading minus but no plus, so "+1.5" would read as 0 without this
    // step.
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0.0;
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() ? value : 0.0;
}

int DbTextToInt(const std::string& text) {
    if (text.empty())
        return 0;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str())
        return 0;
    // strtoll itself stops at the limits of long long, so longer digit strings are clamped here
    // too: "3000000000" gives 2147483647.
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}
