// A statement text with parameter markers and the values bound to them, in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// One bound value: NULL, a whole number, a real or a UTF-8 text.
class SqlValue {
public:
    using Storage = std::variant<std::monostate, std::int64_t, double, std::string>;

    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(int v) : m_value(static_cast<std::int64_t>(v)) {}
    SqlValue(long v) : m_value(static_cast<std::int64_t>(v)) {}
    SqlValue(long long v) : m_value(static_cast<std::int64_t>(v)) {}
    SqlValue(unsigned v) : m_value(static_cast<std::int64_t>(v)) {}
    SqlValue(double v) : m_value(v) {}
    SqlValue(float v) : m_value(static_cast<double>(v)) {}
    SqlValue(std::string v) : m_value(std::move(v)) {}
    SqlValue(std::string_view v) : m_value(std::string(v)) {}
    SqlValue(const char* v) : m_value(std::string(v ? v : "")) {}
    SqlValue(bool) = delete; // a flag goes in as 0 or 1 explicitly

    const Storage& Get() const { return m_value; }
    bool IsNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool operator==(const SqlValue&) const = default;

private:
    Storage m_value;
};

// Values never become part of the text: the text holds '?' markers only.
struct SqlStatement {
    std::string text;
    std::vector<SqlValue> values;

    SqlStatement() = default;
    SqlStatement(std::string sql) : text(std::move(sql)) {}
    SqlStatement(const char* sql) : text(sql ? sql : "") {}
    SqlStatement(std::string sql, std::vector<SqlValue> params) : text(std::move(sql)), values(std::move(params)) {}
};

// "?, ?, ?" for an IN (...) list of n values; n must be above 0.
std::string SqlPlaceholders(std::size_t n);

// A real as stored in the TEXT columns ("%.2f" and the like), with a dot whatever the process locale.
std::string SqlRealText(double value, int decimals);
