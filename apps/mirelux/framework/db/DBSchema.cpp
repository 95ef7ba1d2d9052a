/*
 * Holds the layout of the program's database tables as data and turns it into SQL text. One
 * constant list describes the tables with their columns, types, defaults and constraints; callers
 * read it whole or look up one table, then pass that layout to the builder for a CREATE TABLE
 * statement. Two further helpers quote column names for use in other statements. Nothing here
 * touches a database: the functions only return text or references into the list.
 */
#include "framework/db/DBSchema.h"

namespace {

// An entry gives the table name, its columns in the order they are created, and a constraint for
// the whole table or null. A column gives its name, its type and its default or null. A NOT NULL
// column with a null default, such as GROUP_NAME, must be given a value by every insert, since
// SQLite would otherwise put NULL there and refuse the row.
const std::vector<DbTableDef>& Layouts() {
    // Defaults are pieces of SQL and go into the statement unchanged, so text carries its own
    // single quotes: "'20.00'" stays 20.00, whereas a bare 20.00 would be read as a number and
    // stored in the TEXT column as 20.0. Spellings count as well: ALARM_ROI_COMBAINATION is the
    // name the created table gets, and altering it here would name a different column.
    static const std::vector<DbTableDef> tables = {
        {"SEQUENCE_INFO",
         {
             {"GROUP_SEQ", "INTEGER", "0"},
             {"CAMERA_SEQ", "INTEGER", "0"},
             {"ALARM_SEQ", "INTEGER", "0"},
             {"CONDITION_SEQ", "INTEGER", "0"},
         },
         nullptr},
        {"GROUP_INFO",
         {
             {"GROUP_ID", "TEXT NOT NULL", nullptr},
             {"GROUP_NAME", "TEXT NOT NULL", nullptr},
             {"GROUP_COLOR", "INTEGER", nullptr},
             {"REG_DATE", "TEXT NOT NULL", nullptr},
         },
         nullptr},
        {"CAMERA_INFO",
         {
             {"CAMERA_ID", "TEXT NOT NULL", nullptr},
             {"CAMERA_IP", "TEXT NOT NULL", nullptr},
             {"CAMERA_MAC", "TEXT", nullptr},
             {"CAMERA_NAME", "TEXT NOT NULL", nullptr},
             {"CAMERA_MODEL", "TEXT NOT NULL", nullptr},
             {"CAMERA_TYPE", "INTEGER", nullptr},
             {"CAMERA_SWVER", "TEXT", nullptr},
             {"CAMERA_FPGAVER", "TEXT", nullptr},
             {"CAMERA_OEM", "INTEGER", nullptr},
             {"CAMERA_ROM_MASK", "INTEGER", nullptr},
             {"CAMERA_ENG_MASK", "INTEGER", nullptr},
             {"CAMERA_TEMPMODE", "INTEGER", nullptr},
             {"CAMERA_SERIAL", "TEXT", nullptr},
             {"CAMERA_PORT", "INTEGER", nullptr},
         },
         nullptr},
        {"CAMERA_GROUP",
         {
             {"GROUP_ID", "TEXT NOT NULL", nullptr},
             {"CAMERA_ID", "TEXT NOT NULL", nullptr},
             {"CAMERA_ALIAS", "INTEGER", nullptr},
         },
         nullptr},
        {"CONFIG_INFO",
         {
             {"GROUP_ID", "TEXT NOT NULL", nullptr},
             {"CAMERA_ID", "TEXT NOT NULL", nullptr},
             {"SHOW_CURRENTTIME", "INTEGER", "0"},
             {"SHOW_MINMAX_TEMP", "INTEGER", "0"},
             {"SHOW_MINMAX", "INTEGER", "0"},
             {"PALETTE", "INTEGER", "1"},
             {"INVERT", "INTEGER", "0"},
             {"MIRROR", "INTEGER", "0"},
             {"FLIP", "INTEGER", "0"},
             {"BOX_BLUR", "INTEGER", "0"},
             {"SHARPEN_FILTER", "INTEGER", "0"},
             {"FRAME_RATE", "INTEGER", "0"},
             {"EMISSIVITY", "TEXT", "'0.95'"},
             {"ATM_TEMP", "TEXT", "'20.00'"},
             {"ATM_TRANS", "TEXT", "'1.00'"},
             {"ZERO_OFFSET", "INTEGER", "0"},
             {"ALARM", "INTEGER", "0"},
             {"AGC_MODE", "INTEGER", "2"},
             {"AGC_SCALE", "INTEGER", "2"},
             {"AGC_PLATEAU", "INTEGER", "1"},
             {"AGC_TDE", "INTEGER", "0"},
             {"AGC_MIN_TEMP", "TEXT", "'0'"},
             {"AGC_MAX_TEMP", "TEXT", "'0'"},
         },
         nullptr},
        {"ROI_INFO",
         {
             {"SEQ", "INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE", nullptr},
             {"GROUP_ID", "TEXT NOT NULL", nullptr},
             {"CAMERA_ID", "TEXT NOT NULL", nullptr},
             {"ROI_INDEX", "INTEGER NOT NULL", "0"},
             {"ROI_NAME", "TEXT", nullptr},
             {"ROI_SHOW_NAME", "INTEGER", "1"},
             {"ROI_SHOW_MINMAX", "INTEGER", "0"},
             {"ROI_SHOW_MINMAX_TEMP", "INTEGER", "1"},
             {"ROI_COLOR", "INTEGER", "0"},
             {"ROI_TYPE", "INTEGER", "2"},
             {"LEFT", "INTEGER", "0"},
             {"TOP", "INTEGER", "0"},
             {"RIGHT", "INTEGER", "0"},
             {"BOTTOM", "INTEGER", "0"},
             {"POINT_CNT", "INTEGER", "0"},
             {"POLYGON_POINT", "TEXT", nullptr},
             {"ROI_LOCAL_PARAM", "INTEGER", "0"},
             {"ROI_EMISSIVITY", "TEXT", "'0.95'"},
             {"ROI_ATM_TEMP", "TEXT", "'20.0'"},
             {"ROI_ATM_TRANS", "TEXT", "'1.0'"},
             {"ROI_ZERO_OFFSET", "INTEGER", "0"},
         },
         nullptr},
        {"ISOTHERM_INFO",
         {
             {"GROUP_ID", "TEXT NOT NULL", nullptr},
             {"CAMERA_ID", "TEXT NOT NULL", nullptr},
             {"ISO_INDEX", "INTEGER NOT NULL", "0"},
             {"ISO_COLOR", "INTEGER NOT NULL", "0"},
             {"ISO_TRACKBY", "INTEGER", "0"},
             {"ISO_TYPE", "INTEGER", "1"},
             {"ISO_MIN_TEMP", "TEXT", "'0'"},
             {"ISO_MAX_TEMP", "TEXT", "'0'"},
             {"ISO_MIN_VAL", "INTEGER", "0"},
             {"ISO_MAX_VAL", "INTEGER", "0"},
         },
         nullptr},
        {"ENVIRONMENT_INFO",
         {
             {"IDX", "INTEGER PRIMARY KEY AUTOINCREMENT", nullptr},
             {"GROUP_ID", "INTEGER NOT NULL", nullptr},
             {"CAMERA_ID", "INTEGER NOT NULL", nullptr},
             {"OUTPUT_PATH", "INTEGER", nullptr},
             {"OUTPUT_ROI_FILE_PATH", "INTEGER", nullptr},
             {"AUTOMATIC_FILENAME", "INTEGER", "1"},
             {"IMG_REALSIZE", "INTEGER", "0"},
             {"IMG_INC_COLORBAR", "INTEGER", "0"},
             {"IMG_SHOW_MINMAX", "INTEGER", "0"},
             {"IMG_SHOW_TEMP", "INTEGER", "0"},
             {"IMG_SHOW_ROI", "INTEGER", "0"},
             {"IMG_SHOW_ROI_NAME", "INTEGER", "0"},
             {"IMG_TIMESTAMP_ENABLE", "INTEGER", "0"},
             {"IMG_TIMESTAMP_DATE_TYPE", "INTEGER", "0"},
             {"IMG_TIMESTAMP_LOC", "INTEGER", "0"},
             {"IMG_TITLE_ENABLE", "INTEGER", "0"},
             {"IMG_TITLE_TEXT", "TEXT", nullptr},
             {"IMG_INTERVAL", "INTEGER", "1000"},
             {"CSV_INTERVAL", "INTEGER", "1000"},
             {"ROICSV_INTERVAL", "INTEGER", "1000"},
             {"ROISTATCSV_INTERVAL", "INTEGER", "1000"},
         },
         nullptr},
        {"TSQPLAYER_INFO",
         {
             {"TSQ_LOAD_PATH", "TEXT", nullptr},
             {"TSQ_OUTPUT_PATH", "TEXT", nullptr},
             {"TSQ_OUTPUT_ROI_FILE_PATH", "TEXT", nullptr},
         },
         nullptr},
        {"ALARM_SCHEDULE_INFO",
         {
             {"ALARM_ID", "TEXT NOT NULL", nullptr},
             {"GROUP_ID", "TEXT NOT NULL", nullptr},
             {"CAMERA_ID", "TEXT NOT NULL", nullptr},
             {"ALARM_IDX", "INTEGER NOT NULL", nullptr},
             {"ALARM_ENABLE", "INTEGER", "1"},
             {"ALARM_ALIAS", "TEXT", nullptr},
             {"ALARM_DISPLAY_ALARMINFO", "INTEGER", "1"},
             {"ALARM_ROI_COMBAINATION", "TEXT", nullptr},
             {"THRESHOLD_TIME", "INTEGER", "1000"},
             {"DELAY_TIME", "INTEGER", "1000"},
             {"INTERVAL_TIME", "INTEGER", "1000"},
             {"SCHEDULE_TYPE", "INTEGER", "0"},
             {"DATE_TIME_S", "TEXT", nullptr},
             {"DATE_TIME_E", "TEXT", nullptr},
             {"PATTERN_TYPE", "INTEGER", "0"},
             {"PATTERN_TIME1", "TEXT", nullptr},
             {"PATTERN_TIME2", "TEXT", nullptr},
             {"DAYOFWEEK", "INTEGER", "127"},
             {"ROI_NAME_EMPHASIS", "INTEGER", "1"},
             {"EMPHASIS_COLOR", "INTEGER", "255"},
             {"FILL_ROI", "INTEGER", "0"},
             {"FILL_ALPHA", "TEXT", "'0.5'"},
             {"LINE_WIDTH", "INTEGER", "5"},
             {"OUTPUT_SOUND_ENABLE", "INTEGER", "0"},
             {"OUTPUT_SOUND_FILE_PATH", "TEXT", nullptr},
             {"OUTPUT_DIGITAL_1", "INTEGER", "0"},
             {"OUTPUT_DIGITAL_2", "INTEGER", "0"},
             {"OUTPUT_RECORDING_ENABLE", "INTEGER", "0"},
             {"OUTPUT_CSV_ENABLE", "INTEGER", "0"},
             {"OUTPUT_ROI_CSV_ENABLE", "INTEGER", "0"},
             {"OUTPUT_IMG_ENABLE", "INTEGER", "0"},
             {"OUTPUT_STAT_ROI_CSV_ENABLE", "INTEGER", "0"},
         },
         nullptr},
        {"ALARM_ROI_CONDITION",
         {
             {"CONDITION_ID", "TEXT NOT NULL", nullptr},
             {"ALARM_ID", "TEXT NOT NULL", nullptr},
             {"ROI_INDEX", "INTEGER", nullptr},
             {"ROI_NAME", "TEXT", nullptr},
             {"TARGET", "INTEGER", nullptr},
             {"TYPE", "INTEGER", nullptr},
             {"TEMPERATURE", "TEXT", nullptr},
             {"TEMP_START", "TEXT", nullptr},
             {"TEMP_END", "TEXT", nullptr},
         },
         "PRIMARY KEY('CONDITION_ID')"},
    };
    // The list is built once, on the first call, and is constant afterwards, so references and
    // pointers into it stay valid while the program runs.
    return tables;
}

} // namespace

// Gives callers the list itself, not a copy, with the tables in the order written above.
const std::vector<DbTableDef>& DbTableLayouts() {
    return Layouts();
}

// Returns a pointer into the shared list, which the caller must not delete, or null for a name
// that is not in it.
const DbTableDef* FindDbTableLayout(std::string_view table) {
    for (const auto& t : Layouts()) {
        // Compares characters exactly, upper and lower case included: "camera_info" finds nothing
        // here, although SQLite itself ignores case in table names.
        if (table == t.name)
            return &t;
    }
    return nullptr;
}

// The table name is a separate argument, so the same columns can be created under a name other
// than the layout's own. For CAMERA_GROUP under its own name the result is CREATE TABLE
// 'CAMERA_GROUP' ('GROUP_ID' TEXT NOT NULL, 'CAMERA_ID' TEXT NOT NULL, 'CAMERA_ALIAS' INTEGER).
// There is no IF NOT EXISTS, so running it for a table that already exists fails.
std::string BuildCreateTableSql(const DbTableDef& layout, std::string_view tableName) {
    // Names in single quotes as stored files have them; the migration reads this text back.
    std::string sql = "CREATE TABLE '";
    // Inserted as it is, without the doubling of quotes that QuoteIdentifier does, so the name has
    // to be free of single quotes.
    sql += tableName;
    sql += "' (";
    bool first = true;
    for (const auto& c : layout.columns) {
        if (!first)
            sql += ", ";
        first = false;
        sql += "'";
        sql += c.name;
        sql += "' ";
        // The type may bring column constraints with it, as SEQ in ROI_INFO does with its primary
        // key and AUTOINCREMENT; they need no handling of their own.
        sql += c.type;
        // Null means no DEFAULT clause at all, which is different from a default of 0 or of empty
        // text. With one, EMISSIVITY becomes 'EMISSIVITY' TEXT DEFAULT '0.95'.
        if (c.defaultValue) {
            sql += " DEFAULT ";
            sql += c.defaultValue;
        }
    }
    // SQLite accepts table constraints only after the last column, so this has to follow the loop.
    // ALARM_ROI_CONDITION ends in , PRIMARY KEY('CONDITION_ID')) this way.
    if (layout.tableConstraint) {
        sql += ", ";
        sql += layout.tableConstraint;
    }
    sql += ")";
    return sql;
}

// Double quotes make SQLite take the text as a name even where it is also a keyword, such as LEFT
// and RIGHT in ROI_INFO.
std::string QuoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char ch : name) {
        // A quote inside the name is doubled, or it would end the identifier early: a"b becomes
        // "a""b".
        if (ch == '"')
            out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

// Keeps the order and any duplicates of the input, so two lists built from the same vector match
// column by column. LEFT and TOP give "LEFT", "TOP"; an empty vector gives an empty string, which
// is no valid column list in SQL.
std::string QuotedColumnList(const std::vector<std::string>& columns) {
    std::string out;
    for (const auto& c : columns) {
        // Testing the output is enough to find the first column, because a quoted name is at least
        // two characters long, even for an empty name.
        if (!out.empty())
            out += ", ";
        out += QuoteIdentifier(c);
    }
    return out;
}
