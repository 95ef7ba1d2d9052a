// Connecting the group database, building a new file and bringing older files to the current layout.
#include "framework/db/GroupManager.h"

#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "framework/db/DBTransaction.h"
#include "common/DebugTrace.h"

#include "platform/sys/ExeDir.h"

#include <algorithm>
#include <system_error>

namespace {

// One column that older files may lack. MigrateTables runs the steps in array order and
// MigrateStep rebuilds the table around the column, so a file that lacks several is brought
// forward table by table.
struct MigrationStep {
    const char* table;
    // Must stand in the table's layout with the same spelling: the rebuilt table takes its columns
    // from there, and a column missing from it would be added and lost again at each connect.
    const char* column;
    // Goes into the ALTER TABLE text as it stands, after the quoted column name; its DEFAULT is
    // what rows already stored get.
    const char* typeAndDefault;
    // Exists only inside the step's transaction, renamed at its end, so two steps on one table can
    // share the name.
    const char* tempTable;
};

// Columns that older files lack; each step adds one and puts it in its place in the layout.
const MigrationStep kMigrationSteps[] = {
    {"CONFIG_INFO", "SHOW_MINMAX_TEMP", "INTEGER DEFAULT 0", "TEMP_CONFIG_INFO_TBL"},
    {"CONFIG_INFO", "SHOW_CURRENTTIME", "INTEGER DEFAULT 0", "TEMP_CONFIG_INFO_TBL"},
    {"ROI_INFO", "ROI_SHOW_MINMAX_TEMP", "INTEGER DEFAULT 1", "TEMP_ROI_INFO_TBL"},
    {"ALARM_SCHEDULE_INFO", "ALARM_DISPLAY_ALARMINFO", "INTEGER DEFAULT 1", "TEMP_ALARM_SCHEDULE_INFO_TBL"},
};

} // namespace

int CGroupManager::ConnectDB(const std::filesystem::path& path) {
    const std::filesystem::path file = path.is_relative() ? platform::ExecutableDir() / path : path;
    DebugTrace("[ %s ] Database Connect Try. [ %s ]", "CGroupManager::ConnectDB", file.c_str());
    // An open database stays as it is: the path is not compared, and neither creation nor
    // migration runs again.
    if (m_db.IsOpen())
        return 1;

    std::error_code ec;
    // Must be read before the open, which can create the file and make a new one look old. An
    // error reads as not there; CreateDBTable then adds only the tables that are missing.
    const bool existed = std::filesystem::exists(file, ec);
    // A file whose open failed before because another program held its lock is tried again.
    const int opened = m_db.GetPath().empty() ? m_db.SetDBInfo(file) : m_db.Reopen();
    if (opened == 0) {
        DebugTrace("[ %s ] [E] Database Connect Fail.", "CGroupManager::ConnectDB");
        return 0;
    }
    DebugTrace("[ %s ] Database Connect Succes.", "CGroupManager::ConnectDB");

    // A file without any table (left empty by an earlier failed start) is built like a new one.
    bool empty = false;
    if (existed) {
        // The count covers each table and index, so 0 means a file with nothing in it. When the
        // query fails, empty stays false and nothing is built.
        auto q = m_db.SelectQuery("SELECT COUNT(*) AS CNT FROM sqlite_master");
        empty = q && q->HasRow() && q->GetFieldInt("CNT") == 0;
    }
    if (!existed || empty)
        CreateDBTable();
    MigrateTables();
    return 1;
}

bool CGroupManager::CreateDBTable() {
    DebugTrace("[ %s ] DB Table Create.", "CGroupManager::CreateDBTable");
    if (!m_db.IsOpen())
        return false;

    // All tables or none: a half-built file would never be completed later.
    CDBTransaction tx(m_db);
    if (!tx.IsActive())
        return false;
    for (const auto& layout : DbTableLayouts()) {
        if (TableExists(layout.name))
            continue;
        // Leaving without Commit also undoes the tables created earlier in this loop, together
        // with their first rows.
        if (!CreateLayoutByName(layout.name, layout.name)) {
            DebugTrace("[ %s ] [E] DB Table Create Fail.", "CGroupManager::CreateDBTable");
            return false;
        }
    }
    return tx.Commit();
}

// A failed query gives the same false as a missing table.
bool CGroupManager::TableExists(const std::string& table) {
    auto q = m_db.SelectQuery({"SELECT COUNT(*) AS EXIST FROM sqlite_master WHERE Name = ?", {table}});
    return q && q->HasRow() && q->GetFieldInt("EXIST") != 0;
}

// Searches the stored text case-sensitively; a column added by ALTER TABLE is found too, because
// SQLite writes it into that text. False also stands for a missing table or a failed query, which
// MigrateStep has to tell apart.
bool CGroupManager::ColumnExists(const std::string& table, const std::string& column) {
    auto q = m_db.SelectQuery({"SELECT sql FROM sqlite_master WHERE NAME = ?", {table}});
    if (!q || !q->HasRow())
        return false;
    return q->GetField("sql").find(column) != std::string::npos;
}

// The layout name picks the column definitions, while name is what the table is called in the
// file; they differ when MigrateStep builds its temporary table. The member text serves the trace
// only.
bool CGroupManager::CreateLayout(const char* member, const char* layoutName, const std::string& name) {
    const DbTableDef* layout = FindDbTableLayout(layoutName);
    if (!layout || !m_db.IsOpen())
        return false;
    // The result is a count of changed rows, and 0 is normal for a CREATE, so only a negative
    // value is a failure.
    if (m_db.ExecuteQuery(BuildCreateTableSql(*layout, name), true) < 0) {
        DebugTrace("[ %s ] [E] Create Table %s Fail.", member, layoutName);
        return false;
    }
    DebugTrace("[ %s ] Create Table %s OK.", member, layoutName);
    return true;
}

bool CGroupManager::CreateTableSequenceInfo(const std::string& name) {
    if (!CreateLayout("CGroupManager::CreateTableSequenceInfo", "SEQUENCE_INFO", name))
        return false;
    // The counters share one row and start at 0, so the first GetNextGroupSeq gives 1, written as
    // GR0000000001.
    return Run({"INSERT INTO SEQUENCE_INFO (GROUP_SEQ, CAMERA_SEQ, ALARM_SEQ, CONDITION_SEQ) VALUES (?, ?, ?, ?)",
                {"0", "0", "0", "0"}});
}

bool CGroupManager::CreateTableGroupInfo(const std::string& name) {
    return CreateLayout("CGroupManager::CreateTableGroupInfo", "GROUP_INFO", name);
}

bool CGroupManager::CreateTableCameraInfo(const std::string& name) {
    return CreateLayout("CGroupManager::CreateTableCameraInfo", "CAMERA_INFO", name);
}

bool CGroupManager::CreateTableCameraGroup(const std::string& name) {
    return CreateLayout("CGroupManager::CreateTableCameraGroup", "CAMERA_GROUP", name);
}

bool CGroupManager::CreateTableConfigInfo(const std::string& name) {
    return CreateLayout("CGroupManager::CreateTableConfigInfo", "CONFIG_INFO", name);
}

bool CGroupManager::CreateTableROIInfo(const std::string& name) {
    return CreateLayout("CGroupManager::CreateTableROIInfo", "ROI_INFO", name);
}

bool CGroupManager::CreateTableISOThermInfo(const std::string& name) {
    return CreateLayout("CGroupManager::CreateTableISOThermInfo", "ISOTHERM_INFO", name);
}

bool CGroupManager::CreateTableEnvironmentInfo(const std::string& name) {
    return CreateLayout("CGroupManager::CreateTableEnvironmentInfo", "ENVIRONMENT_INFO", name);
}

bool CGroupManager::CreateTableTSQPlayerInfo(const std::string& name) {
    if (!CreateLayout("CGroupManager::CreateTableTSQPlayerInfo", "TSQPLAYER_INFO", name))
        return false;
    const std::string folder = GetExeFolder();
    // The table starts with one row whose three paths are all the program's folder.
    return Run(
        {"INSERT INTO TSQPLAYER_INFO (TSQ_LOAD_PATH, TSQ_OUTPUT_PATH, TSQ_OUTPUT_ROI_FILE_PATH) VALUES (?, ?, ?)",
         {folder, folder, folder}});
}

bool CGroupManager::CreateTableAlarmScheduleInfo(const std::string& name) {
    return CreateLayout("CGroupManager::CreateTableAlarmScheduleInfo", "ALARM_SCHEDULE_INFO", name);
}

bool CGroupManager::CreateTableAlarmROICondition(const std::string& name) {
    return CreateLayout("CGroupManager::CreateTableAlarmROICondition", "ALARM_ROI_CONDITION", name);
}

// Goes through the CreateTable members instead of straight to CreateLayout, so that tables with a
// starting row get it. A layout without an entry here returns false, which makes CreateDBTable
// give up the whole file; a new table needs both.
bool CGroupManager::CreateLayoutByName(const std::string& layout, const std::string& name) {
    using Creator = bool (CGroupManager::*)(const std::string&);
    static const std::pair<const char*, Creator> creators[] = {
        {"SEQUENCE_INFO", &CGroupManager::CreateTableSequenceInfo},
        {"GROUP_INFO", &CGroupManager::CreateTableGroupInfo},
        {"CAMERA_INFO", &CGroupManager::CreateTableCameraInfo},
        {"CAMERA_GROUP", &CGroupManager::CreateTableCameraGroup},
        {"CONFIG_INFO", &CGroupManager::CreateTableConfigInfo},
        {"ROI_INFO", &CGroupManager::CreateTableROIInfo},
        {"ISOTHERM_INFO", &CGroupManager::CreateTableISOThermInfo},
        {"ENVIRONMENT_INFO", &CGroupManager::CreateTableEnvironmentInfo},
        {"TSQPLAYER_INFO", &CGroupManager::CreateTableTSQPlayerInfo},
        {"ALARM_SCHEDULE_INFO", &CGroupManager::CreateTableAlarmScheduleInfo},
        {"ALARM_ROI_CONDITION", &CGroupManager::CreateTableAlarmROICondition},
    };
    for (const auto& [table, creator] : creators) {
        if (layout == table)
            return (this->*creator)(name);
    }
    return false;
}

std::vector<std::string> CGroupManager::TableColumns(const std::string& table) {
    std::vector<std::string> columns;
    auto q = m_db.SelectQuery({"SELECT name FROM pragma_table_info(?)", {table}});
    if (!q)
        return columns;
    for (; q->HasRow(); q->Next())
        columns.push_back(q->GetField("name"));
    return columns;
}

bool CGroupManager::MigrateTables() {
    bool ok = true;
    // The call stands left of && so that later steps still run after one has failed, while ok
    // stays false.
    for (const auto& step : kMigrationSteps)
        ok = MigrateStep(step.table, step.column, step.typeAndDefault, step.tempTable) && ok;
    return ok;
}

bool CGroupManager::MigrateStep(const char* table, const char* column, const char* typeAndDefault,
                                const char* tempTable) {
    // ColumnExists keeps this cheap on a current file. If CONFIG_INFO lacks both of its columns,
    // the step for SHOW_MINMAX_TEMP rebuilds it in the full layout, and the step for
    // SHOW_CURRENTTIME then returns here.
    if (!m_db.IsOpen() || ColumnExists(table, column))
        return true;
    const DbTableDef* layout = FindDbTableLayout(table);
    if (!layout)
        return false;

    // One transaction per step: a failure anywhere leaves the old table and its rows as they were.
    CDBTransaction tx(m_db);
    bool ok = tx.IsActive();
    if (ok && !TableExists(table)) {
        // A file without the table gets it empty in the current layout.
        ok = CreateLayoutByName(table, table);
    } else if (ok) {
        std::vector<std::string> old = TableColumns(table);
        // ColumnExists may have said false because its query failed, so the real column list
        // decides; SQLite refuses to add a column twice.
        if (std::find(old.begin(), old.end(), column) == old.end()) {
            ok = Run(std::string("ALTER TABLE ") + QuoteIdentifier(table) + " ADD COLUMN " + QuoteIdentifier(column) +
                     " " + typeAndDefault);
            old.push_back(column);
        }
        // Copy every column the old table has, by name and in layout order; a column that an older
        // file lacks besides this one takes its default instead of failing the copy.
        std::vector<std::string> copied;
        // An old column that the layout does not name is not copied and goes with the dropped
        // table.
        for (const auto& c : layout->columns) {
            if (std::find(old.begin(), old.end(), c.name) != old.end())
                copied.emplace_back(c.name);
        }
        const std::string list = QuotedColumnList(copied);
        // The drop takes the table's AUTOINCREMENT high-water mark with it; carry it over so keys of
        // deleted rows are not handed out again.
        int lastKey = 0;
        // SQLite creates sqlite_sequence with the first AUTOINCREMENT table; selecting from it
        // earlier would fail. A lastKey of 0 means there is no mark to carry.
        if (ok && TableExists("sqlite_sequence")) {
            auto q = m_db.SelectQuery({"SELECT seq FROM sqlite_sequence WHERE name = ?", {table}});
            lastKey = q && q->HasRow() ? q->GetFieldInt("seq") : 0;
        }
        ok = ok && CreateLayoutByName(table, tempTable);
        // ADD COLUMN can only append at the end, hence the copy into a table in layout order. The
        // same list on both sides pairs the values by name.
        ok = ok && Run("INSERT INTO " + QuoteIdentifier(tempTable) + " (" + list + ") SELECT " + list + " FROM " +
                       QuoteIdentifier(table));
        // The drop has to come first to free the name for the rename.
        ok = ok && Run("DROP TABLE " + QuoteIdentifier(table));
        ok = ok && Run("ALTER TABLE " + QuoteIdentifier(tempTable) + " RENAME TO " + QuoteIdentifier(table));
        if (ok && lastKey > 0) {
            // With a mark of 12 and 9 as the highest key left, the copy sets the new table's mark
            // to 9 and max() lifts it to 12, so the next key is 13. If no row matches, the mark is
            // inserted; a negative result fails the step.
            const int changed = m_db.ExecuteQuery(
                {"UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?", {lastKey, std::string(table)}}, true);
            ok = changed > 0 || (changed == 0 && Run({"INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)",
                                                      {std::string(table), lastKey}}));
        }
    }
    if (ok)
        ok = tx.Commit();
    if (!ok)
        DebugTrace("[ %s ] [E] Table %s : column %s not added, the table is left as it was.",
                   "CGroupManager::MigrateTables", table, column);
    return ok;
}
