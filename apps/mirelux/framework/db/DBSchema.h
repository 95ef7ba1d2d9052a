// Layouts of the eleven tables of the group database and the CREATE text built from them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct DbColumnDef {
    const char* name;
    const char* type;         // declared type and constraints, as stored files carry them
    const char* defaultValue; // SQL literal, or nullptr for no default
};

struct DbTableDef {
    const char* name;
    std::vector<DbColumnDef> columns;
    const char* tableConstraint; // after the last column, or nullptr
};

// The tables in the order a new file gets them.
const std::vector<DbTableDef>& DbTableLayouts();
const DbTableDef* FindDbTableLayout(std::string_view table);

// CREATE TABLE for a layout under the given name (its own, or a temporary one while migrating).
std::string BuildCreateTableSql(const DbTableDef& layout, std::string_view tableName);

// "A", "B", ... : a layout's column names quoted as identifiers, for INSERT ... SELECT lists.
std::string QuotedColumnList(const std::vector<std::string>& columns);
std::string QuoteIdentifier(std::string_view name);
