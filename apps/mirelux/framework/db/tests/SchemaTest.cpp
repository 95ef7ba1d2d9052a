// The group database file: a new file's tables, columns and first rows, older layouts, broken files.
#include "framework/db/DBManager.h"
#include "framework/db/GroupManager.h"
#include "mireluxkit/DbTestSupport.h"

#include "platform/sys/ExeDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

// The layout every file must end up with. One entry per column: "NAME TYPE [NN] [PK] [=default]".
const std::map<std::string, std::string> kExpectedLayout = {
    {"SEQUENCE_INFO", "GROUP_SEQ INTEGER =0|CAMERA_SEQ INTEGER =0|ALARM_SEQ INTEGER =0|CONDITION_SEQ INTEGER =0"},
    {"GROUP_INFO", "GROUP_ID TEXT NN|GROUP_NAME TEXT NN|GROUP_COLOR INTEGER|REG_DATE TEXT NN"},
    {"CAMERA_INFO",
     "CAMERA_ID TEXT NN|CAMERA_IP TEXT NN|CAMERA_MAC TEXT|CAMERA_NAME TEXT NN|CAMERA_MODEL TEXT NN|"
     "CAMERA_TYPE INTEGER|CAMERA_SWVER TEXT|CAMERA_FPGAVER TEXT|CAMERA_OEM INTEGER|CAMERA_ROM_MASK INTEGER|"
     "CAMERA_ENG_MASK INTEGER|CAMERA_TEMPMODE INTEGER|CAMERA_SERIAL TEXT|CAMERA_PORT INTEGER"},
    {"CAMERA_GROUP", "GROUP_ID TEXT NN|CAMERA_ID TEXT NN|CAMERA_ALIAS INTEGER"},
    {"CONFIG_INFO",
     "GROUP_ID TEXT NN|CAMERA_ID TEXT NN|SHOW_CURRENTTIME INTEGER =0|SHOW_MINMAX_TEMP INTEGER =0|"
     "SHOW_MINMAX INTEGER =0|PALETTE INTEGER =1|INVERT INTEGER =0|MIRROR INTEGER =0|FLIP INTEGER =0|"
     "BOX_BLUR INTEGER =0|SHARPEN_FILTER INTEGER =0|FRAME_RATE INTEGER =0|EMISSIVITY TEXT =0.95|"
     "ATM_TEMP TEXT =20.00|ATM_TRANS TEXT =1.00|ZERO_OFFSET INTEGER =0|ALARM INTEGER =0|AGC_MODE INTEGER =2|"
     "AGC_SCALE INTEGER =2|AGC_PLATEAU INTEGER =1|AGC_TDE INTEGER =0|AGC_MIN_TEMP TEXT =0|AGC_MAX_TEMP TEXT =0"},
    {"ROI_INFO",
     "SEQ INTEGER NN PK|GROUP_ID TEXT NN|CAMERA_ID TEXT NN|ROI_INDEX INTEGER NN =0|ROI_NAME TEXT|"
     "ROI_SHOW_NAME INTEGER =1|ROI_SHOW_MINMAX INTEGER =0|ROI_SHOW_MINMAX_TEMP INTEGER =1|ROI_COLOR INTEGER =0|"
     "ROI_TYPE INTEGER =2|LEFT INTEGER =0|TOP INTEGER =0|RIGHT INTEGER =0|BOTTOM INTEGER =0|POINT_CNT INTEGER =0|"
     "POLYGON_POINT TEXT|ROI_LOCAL_PARAM INTEGER =0|ROI_EMISSIVITY TEXT =0.95|ROI_ATM_TEMP TEXT =20.0|"
     "ROI_ATM_TRANS TEXT =1.0|ROI_ZERO_OFFSET INTEGER =0"},
    {"ISOTHERM_INFO", "GROUP_ID TEXT NN|CAMERA_ID TEXT NN|ISO_INDEX INTEGER NN =0|ISO_COLOR INTEGER NN =0|"
                      "ISO_TRACKBY INTEGER =0|ISO_TYPE INTEGER =1|ISO_MIN_TEMP TEXT =0|ISO_MAX_TEMP TEXT =0|"
                      "ISO_MIN_VAL INTEGER =0|ISO_MAX_VAL INTEGER =0"},
    {"ENVIRONMENT_INFO", "IDX INTEGER PK|GROUP_ID INTEGER NN|CAMERA_ID INTEGER NN|OUTPUT_PATH INTEGER|"
                         "OUTPUT_ROI_FILE_PATH INTEGER|AUTOMATIC_FILENAME INTEGER =1|IMG_REALSIZE INTEGER =0|"
                         "IMG_INC_COLORBAR INTEGER =0|IMG_SHOW_MINMAX INTEGER =0|IMG_SHOW_TEMP INTEGER =0|"
                         "IMG_SHOW_ROI INTEGER =0|IMG_SHOW_ROI_NAME INTEGER =0|IMG_TIMESTAMP_ENABLE INTEGER =0|"
                         "IMG_TIMESTAMP_DATE_TYPE INTEGER =0|IMG_TIMESTAMP_LOC INTEGER =0|IMG_TITLE_ENABLE INTEGER =0|"
                         "IMG_TITLE_TEXT TEXT|IMG_INTERVAL INTEGER =1000|CSV_INTERVAL INTEGER =1000|"
                         "ROICSV_INTERVAL INTEGER =1000|ROISTATCSV_INTERVAL INTEGER =1000"},
    {"TSQPLAYER_INFO", "TSQ_LOAD_PATH TEXT|TSQ_OUTPUT_PATH TEXT|TSQ_OUTPUT_ROI_FILE_PATH TEXT"},
    {"ALARM_SCHEDULE_INFO",
     "ALARM_ID TEXT NN|GROUP_ID TEXT NN|CAMERA_ID TEXT NN|ALARM_IDX INTEGER NN|ALARM_ENABLE INTEGER =1|ALARM_ALIAS "
     "TEXT|"
     "ALARM_DISPLAY_ALARMINFO INTEGER =1|ALARM_ROI_COMBAINATION TEXT|THRESHOLD_TIME INTEGER =1000|DELAY_TIME INTEGER "
     "=1000|"
     "INTERVAL_TIME INTEGER =1000|SCHEDULE_TYPE INTEGER =0|DATE_TIME_S TEXT|DATE_TIME_E TEXT|PATTERN_TYPE INTEGER =0|"
     "PATTERN_TIME1 TEXT|PATTERN_TIME2 TEXT|DAYOFWEEK INTEGER =127|ROI_NAME_EMPHASIS INTEGER =1|EMPHASIS_COLOR INTEGER "
     "=255|"
     "FILL_ROI INTEGER =0|FILL_ALPHA TEXT =0.5|LINE_WIDTH INTEGER =5|OUTPUT_SOUND_ENABLE INTEGER =0|"
     "OUTPUT_SOUND_FILE_PATH TEXT|OUTPUT_DIGITAL_1 INTEGER =0|OUTPUT_DIGITAL_2 INTEGER =0|OUTPUT_RECORDING_ENABLE "
     "INTEGER =0|"
     "OUTPUT_CSV_ENABLE INTEGER =0|OUTPUT_ROI_CSV_ENABLE INTEGER =0|OUTPUT_IMG_ENABLE INTEGER =0|"
     "OUTPUT_STAT_ROI_CSV_ENABLE INTEGER =0"},
    {"ALARM_ROI_CONDITION", "CONDITION_ID TEXT NN PK|ALARM_ID TEXT NN|ROI_INDEX INTEGER|ROI_NAME TEXT|TARGET INTEGER|"
                            "TYPE INTEGER|TEMPERATURE TEXT|TEMP_START TEXT|TEMP_END TEXT"},
};

// SQLite reports a column default as the SQL text it was declared with, so a text default arrives
// with its quotes. '0.95' becomes 0.95, while a bare 0 passes through. The size test keeps a lone
// quote, which is both front and back, from being cut. After this step DEFAULT 0 and DEFAULT '0'
// look the same, so a layout comparison cannot tell them apart.
std::string Unquote(std::string s) {
    if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'')
        return s.substr(1, s.size() - 2);
    return s;
}

// The layout of a table as the file holds it, in the expectation's notation.
std::string StoredLayout(RawDb& raw, const std::string& table) {
    std::string out;
    // Rows come in column order, so a column in the wrong place fails the comparison just like a
    // missing one. The name notnull is quoted because it is also an SQLite keyword.
    for (const auto& r :
         raw.Rows("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + table + "')")) {
        if (!out.empty())
            out += "|";
        // The parts must be added in the order the expectations use: name, type, NN, PK, default.
        // A row EMISSIVITY, TEXT, 0, '0.95', 0 becomes "EMISSIVITY TEXT =0.95".
        out += r[0] + " " + r[1];
        if (r[2] == "1")
            out += " NN";
        // The pk field is the column's 1-based position within the primary key and 0 for columns
        // outside it, hence the test against 0 and not for 1.
        if (r[4] != "0")
            out += " PK";
        // A column declared without a default gets no "=" part, which keeps it distinct from one
        // whose default is 0.
        if (r[3] != "<null>")
            out += " =" + Unquote(r[3]);
    }
    return out;
}

// Everything a file holds, to see that a run changed nothing.
std::string Dump(const std::filesystem::path& path) {
    RawDb raw(path);
    std::ostringstream out;
    // Sorting by name makes the text independent of the order in which the tables were created.
    // The list includes sqlite_sequence, so a changed AUTOINCREMENT counter shows up too. Content
    // is compared, not file bytes.
    for (const auto& t : raw.Rows("SELECT name, sql FROM sqlite_master ORDER BY name")) {
        out << t[0] << ": " << t[1] << "\n";
        for (const auto& r : raw.Rows("SELECT * FROM \"" + t[0] + "\"")) {
            for (const auto& v : r)
                out << v << ";";
            out << "\n";
        }
    }
    return out.str();
}

// Points the program's own folder at a scratch directory, so that the plain name "groupdb.db"
// given to ConnectDB resolves there. GoogleTest builds a new fixture object for each test, so no
// file passes from one test to the next. Cases looped inside one test do share the directory and
// must replace the file themselves.
class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetExecutableDirForTesting(m_dir.Path()); }
    // Runs while m_dir still exists, since members are destroyed after TearDown, so the setting
    // does not outlive the directory it names.
    void TearDown() override { platform::SetExecutableDirForTesting({}); }

    std::filesystem::path DbPath() const { return m_dir / "groupdb.db"; }
    // The trailing slash is part of the value: the first TSQPLAYER_INFO row is compared with
    // exactly this text.
    std::string Folder() const { return m_dir.Path().string() + "/"; }

    // A current file, built by the program, then closed.
    void MakeCurrentFile() {
        // The manager is declared first because the group manager refers to it, and destruction
        // runs in reverse order. A failing ASSERT here leaves just this helper; the failure is
        // recorded, but the calling test goes on.
        CDBManager db;
        CGroupManager groups(db);
        ASSERT_EQ(groups.ConnectDB("groupdb.db"), 1);
    }

    // Connects a fresh program run to the file.
    int Connect() {
        // New objects on each call matter: a second ConnectDB on the same pair takes a shorter
        // path and would not look at the tables again. The result is 1 for success and 0 for
        // failure.
        CDBManager db;
        // Has to come before ConnectDB, because the lock is met during that call.
        db.SetBusyTimeout(200); // a lock held on purpose is not waited out
        CGroupManager groups(db);
        return groups.ConnectDB("groupdb.db");
    }

    ScratchDir m_dir;
};

TEST_F(SchemaTest, NewFileGetsExactlyTheTablesColumnsAndFirstRows) {
    // Has to exist before the connect, since the table creation lines are written during it.
    TraceRecorder trace;
    ASSERT_EQ(Connect(), 1);
    ASSERT_TRUE(std::filesystem::exists(DbPath())) << "the file lies beside the program";
    EXPECT_TRUE(trace.Contains("[ CGroupManager::CreateTableSequenceInfo ] Create Table SEQUENCE_INFO OK."));
    EXPECT_TRUE(trace.Contains("[ CGroupManager::CreateTableAlarmROICondition ] Create Table ALARM_ROI_CONDITION OK."));

    RawDb raw(DbPath());
    std::vector<std::string> tables;
    for (const auto& r : raw.Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
        tables.push_back(r[0]);
    // The expected names are built from the layout map, so a table added there is checked here as
    // well. Comparing whole lists also catches a surplus table.
    std::vector<std::string> expected;
    for (const auto& [name, layout] : kExpectedLayout)
        expected.push_back(name);
    expected.push_back("sqlite_sequence"); // the two AUTOINCREMENT keys
    // Plain byte order matches SQLite's default ordering for names: upper-case letters come before
    // the lower-case sqlite_sequence.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tables, expected);

    for (const auto& [name, layout] : kExpectedLayout)
        EXPECT_EQ(StoredLayout(raw, name), layout) << name;

    // Names and types exactly as stored files carry them, and ROI keys unique.
    EXPECT_NE(raw.Scalar("SELECT sql FROM sqlite_master WHERE name = 'ROI_INFO'")
                  .find("'SEQ' INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE"),
              std::string::npos);
    EXPECT_NE(raw.Scalar("SELECT sql FROM sqlite_master WHERE name = 'ALARM_ROI_CONDITION'")
                  .find("PRIMARY KEY('CONDITION_ID')"),
              std::string::npos);

    // Values are compared as text here, so typeof is what shows that the counter is stored as a
    // number. Matching the whole result also demands exactly one row.
    EXPECT_EQ(raw.Rows("SELECT typeof(GROUP_SEQ), GROUP_SEQ, CAMERA_SEQ, ALARM_SEQ, CONDITION_SEQ FROM SEQUENCE_INFO"),
              (std::vector<std::vector<std::string>>{{"integer", "0", "0", "0", "0"}}));
    EXPECT_EQ(raw.Rows("SELECT * FROM TSQPLAYER_INFO"),
              (std::vector<std::vector<std::string>>{{Folder(), Folder(), Folder()}}));
    // These two tables start with one row each, checked above; the other tables have to start
    // empty.
    for (const auto& [name, layout] : kExpectedLayout) {
        if (name != "SEQUENCE_INFO" && name != "TSQPLAYER_INFO") {
            EXPECT_EQ(raw.Scalar("SELECT count(*) FROM " + name), "0") << name;
        }
    }
}

TEST_F(SchemaTest, CurrentFileIsLeftAsItIs) {
    MakeCurrentFile();
    {
        // The inner block ends this connection before the file is dumped and connected again.
        // PALETTE 7 differs from its default of 1, so a rebuild that lost stored values would show
        // in the dump.
        RawDb raw(DbPath());
        ASSERT_EQ(
            raw.Exec(
                "INSERT INTO GROUP_INFO VALUES ('GR0000000001', 'Hall', 255, '2024-01-01 10:00:00');"
                "INSERT INTO CONFIG_INFO (GROUP_ID, CAMERA_ID, PALETTE) VALUES ('GR0000000001', 'CA0000000001', 7);"
                "INSERT INTO ROI_INFO (GROUP_ID, CAMERA_ID, ROI_NAME) VALUES ('GR0000000001', 'CA0000000001', 'r');"),
            SQLITE_OK);
    }
    // Taken after the inserts, so the comparison covers the user rows as well as the first rows. A
    // connect that added its first rows a second time would fail here.
    const std::string before = Dump(DbPath());
    ASSERT_EQ(Connect(), 1);
    EXPECT_EQ(Dump(DbPath()), before);
}

TEST_F(SchemaTest, SecondConnectWhileOpenDoesNothingMore) {
    // Both connects go through this one pair of objects, unlike Connect(), which makes a new pair
    // for each call.
    CDBManager db;
    CGroupManager groups(db);
    ASSERT_EQ(groups.ConnectDB("groupdb.db"), 1);
    // Started after the first connect, so the lines counted below belong to the second one alone.
    TraceRecorder trace;
    EXPECT_EQ(groups.ConnectDB("groupdb.db"), 1);
    // Asserted, not just expected, because the next check reads element 0.
    ASSERT_EQ(trace.Lines().size(), 1u);
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // What follows the opening bracket is left unchecked.
    EXPECT_EQ(trace.Lines()[0].rfind("[ CGroupManager::ConnectDB ] Database Connect Try. [ ", 0), 0u);
}

TEST_F(SchemaTest, EmptyFileIsBuiltLikeANewOne) {
    // Creates a file of zero bytes, which SQLite accepts as an empty database. The mere existence
    // of the file therefore does not mean that its tables exist.
    std::ofstream(DbPath()).close();
    ASSERT_EQ(Connect(), 1);
    RawDb raw(DbPath());
    // The 11 tables of the expected layout plus sqlite_sequence make 12.
    EXPECT_EQ(raw.Scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "12");
    EXPECT_EQ(raw.Scalar("SELECT count(*) FROM SEQUENCE_INFO"), "1");
}

// An older layout of one table, with rows, in a file that is otherwise current.
struct OldLayoutCase {
    // Goes into SCOPED_TRACE, so a failure inside the loop names its case.
    const char* what;
    const char* table;
    // May be empty: the table is then dropped and not put back, which stands for a file from
    // before the table existed.
    const char* oldTableSql; // creates the old table and its rows
    const char* check;       // a query over the migrated table
    // The separators are not escaped. A polygon of "1,2;3,4" in the last column gives
    // "17,Pump,1,20,1,2;3,4", so the text can be compared but not split back into fields.
    const char* expected;    // its rows, "a,b;c,d"
};

// Stored values must survive and absent columns must take the current defaults: the alarm row
// keeps DAYOFWEEK 31 where the default is 127, and gains LINE_WIDTH 5. SHOW_MINMAX_TEMP belongs in
// the middle of CONFIG_INFO, so appending it at the end would fail the layout check, and copying
// by position would shift later values. The first config row holds 1, 1, 5 and must become 1, 0,
// 1, 5. The ROI keys 4 and 17 must keep their gap.
const OldLayoutCase kOldLayouts[] = {
    {"config without SHOW_MINMAX_TEMP", "CONFIG_INFO",
     "CREATE TABLE 'CONFIG_INFO' ('GROUP_ID' TEXT NOT NULL, 'CAMERA_ID' TEXT NOT NULL, 'SHOW_CURRENTTIME' INTEGER "
     "DEFAULT 0, "
     "'SHOW_MINMAX' INTEGER DEFAULT 0, 'PALETTE' INTEGER DEFAULT 1, 'INVERT' INTEGER DEFAULT 0, 'MIRROR' INTEGER "
     "DEFAULT 0, "
     "'FLIP' INTEGER DEFAULT 0, 'BOX_BLUR' INTEGER DEFAULT 0, 'SHARPEN_FILTER' INTEGER DEFAULT 0, 'FRAME_RATE' INTEGER "
     "DEFAULT 0, "
     "'EMISSIVITY' TEXT DEFAULT '0.95', 'ATM_TEMP' TEXT DEFAULT '20.00', 'ATM_TRANS' TEXT DEFAULT '1.00', "
     "'ZERO_OFFSET' INTEGER DEFAULT 0, 'ALARM' INTEGER DEFAULT 0, 'AGC_MODE' INTEGER DEFAULT 2, 'AGC_SCALE' INTEGER "
     "DEFAULT 2, "
     "'AGC_PLATEAU' INTEGER DEFAULT 1, 'AGC_TDE' INTEGER DEFAULT 0, 'AGC_MIN_TEMP' TEXT DEFAULT 0, 'AGC_MAX_TEMP' TEXT "
     "DEFAULT 0);"
     "INSERT INTO CONFIG_INFO (GROUP_ID, CAMERA_ID, SHOW_CURRENTTIME, SHOW_MINMAX, PALETTE, EMISSIVITY) "
     "VALUES ('GR1', 'CA1', 1, 1, 5, '0.80'), ('GR1', 'CA2', 0, 1, 9, '0.90');",
     "SELECT GROUP_ID, CAMERA_ID, SHOW_CURRENTTIME, SHOW_MINMAX_TEMP, SHOW_MINMAX, PALETTE, EMISSIVITY FROM "
     "CONFIG_INFO "
     "ORDER BY CAMERA_ID",
     "GR1,CA1,1,0,1,5,0.80;GR1,CA2,0,0,1,9,0.90"},
    {"config without both display columns", "CONFIG_INFO",
     "CREATE TABLE 'CONFIG_INFO' ('GROUP_ID' TEXT NOT NULL, 'CAMERA_ID' TEXT NOT NULL, 'SHOW_MINMAX' INTEGER DEFAULT "
     "0, "
     "'PALETTE' INTEGER DEFAULT 1, 'INVERT' INTEGER DEFAULT 0, 'MIRROR' INTEGER DEFAULT 0, 'FLIP' INTEGER DEFAULT 0, "
     "'BOX_BLUR' INTEGER DEFAULT 0, 'SHARPEN_FILTER' INTEGER DEFAULT 0, 'FRAME_RATE' INTEGER DEFAULT 0, "
     "'EMISSIVITY' TEXT DEFAULT '0.95', 'ATM_TEMP' TEXT DEFAULT '20.00', 'ATM_TRANS' TEXT DEFAULT '1.00', "
     "'ZERO_OFFSET' INTEGER DEFAULT 0, 'ALARM' INTEGER DEFAULT 0, 'AGC_MODE' INTEGER DEFAULT 2, 'AGC_SCALE' INTEGER "
     "DEFAULT 2, "
     "'AGC_PLATEAU' INTEGER DEFAULT 1, 'AGC_TDE' INTEGER DEFAULT 0, 'AGC_MIN_TEMP' TEXT DEFAULT 0, 'AGC_MAX_TEMP' TEXT "
     "DEFAULT 0);"
     "INSERT INTO CONFIG_INFO (GROUP_ID, CAMERA_ID, SHOW_MINMAX, PALETTE, ATM_TEMP) VALUES ('GR1', 'CA1', 1, 3, "
     "'25.50');",
     "SELECT CAMERA_ID, SHOW_CURRENTTIME, SHOW_MINMAX_TEMP, SHOW_MINMAX, PALETTE, ATM_TEMP FROM CONFIG_INFO",
     "CA1,0,0,1,3,25.50"},
    {"ROI without ROI_SHOW_MINMAX_TEMP", "ROI_INFO",
     "CREATE TABLE 'ROI_INFO' ('SEQ' INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE, 'GROUP_ID' TEXT NOT NULL, "
     "'CAMERA_ID' TEXT NOT NULL, 'ROI_INDEX' INTEGER NOT NULL DEFAULT 0, 'ROI_NAME' TEXT, 'ROI_SHOW_NAME' INTEGER "
     "DEFAULT 1, "
     "'ROI_SHOW_MINMAX' INTEGER DEFAULT 0, 'ROI_COLOR' INTEGER DEFAULT 0, 'ROI_TYPE' INTEGER DEFAULT 2, "
     "'LEFT' INTEGER DEFAULT 0, 'TOP' INTEGER DEFAULT 0, 'RIGHT' INTEGER DEFAULT 0, 'BOTTOM' INTEGER DEFAULT 0, "
     "'POINT_CNT' INTEGER DEFAULT 0, 'POLYGON_POINT' TEXT, 'ROI_LOCAL_PARAM' INTEGER DEFAULT 0, "
     "'ROI_EMISSIVITY' TEXT DEFAULT '0.95', 'ROI_ATM_TEMP' TEXT DEFAULT '20.0', 'ROI_ATM_TRANS' TEXT DEFAULT '1.0', "
     "'ROI_ZERO_OFFSET' INTEGER DEFAULT 0);"
     "INSERT INTO ROI_INFO (SEQ, GROUP_ID, CAMERA_ID, ROI_INDEX, ROI_NAME, LEFT, POLYGON_POINT) VALUES "
     "(4, 'GR1', 'CA1', 0, 'Motor', 10, ''), (17, 'GR1', 'CA1', 1, 'Pump', 20, '1,2;3,4');",
     "SELECT SEQ, ROI_NAME, ROI_SHOW_MINMAX_TEMP, LEFT, POLYGON_POINT FROM ROI_INFO ORDER BY SEQ",
     "4,Motor,1,10,;17,Pump,1,20,1,2;3,4"},
    {"alarm without ALARM_DISPLAY_ALARMINFO", "ALARM_SCHEDULE_INFO",
     "CREATE TABLE 'ALARM_SCHEDULE_INFO' ('ALARM_ID' TEXT NOT NULL, 'GROUP_ID' TEXT NOT NULL, 'CAMERA_ID' TEXT NOT "
     "NULL, "
     "'ALARM_IDX' INTEGER NOT NULL, 'ALARM_ENABLE' INTEGER DEFAULT 1, 'ALARM_ALIAS' TEXT, 'ALARM_ROI_COMBAINATION' "
     "TEXT, "
     "'THRESHOLD_TIME' INTEGER DEFAULT 1000, 'DAYOFWEEK' INTEGER DEFAULT 127);"
     "INSERT INTO ALARM_SCHEDULE_INFO (ALARM_ID, GROUP_ID, CAMERA_ID, ALARM_IDX, ALARM_ALIAS, DAYOFWEEK) "
     "VALUES ('AL0000000001', 'GR1', 'CA1', 0, 'Overheat', 31);",
     "SELECT ALARM_ID, ALARM_ALIAS, ALARM_DISPLAY_ALARMINFO, DAYOFWEEK, LINE_WIDTH FROM ALARM_SCHEDULE_INFO",
     "AL0000000001,Overheat,1,31,5"},
    {"file without the alarm table", "ALARM_SCHEDULE_INFO", "", "SELECT count(*) FROM ALARM_SCHEDULE_INFO", "0"},
};

TEST_F(SchemaTest, OlderLayoutsReachTheCurrentOneWithTheirRows) {
    for (const auto& c : kOldLayouts) {
        SCOPED_TRACE(c.what);
        // Each case needs a file free of the previous one's tables. Removing a file that is not
        // there yet, as in the first round, is no error.
        std::filesystem::remove(DbPath());
        MakeCurrentFile();
        {
            RawDb raw(DbPath());
            // Dropping a table also removes its row from sqlite_sequence, so an old ROI_INFO
            // counts its keys afresh.
            ASSERT_EQ(raw.Exec(std::string("DROP TABLE ") + c.table), SQLITE_OK);
            ASSERT_EQ(raw.Exec(c.oldTableSql), SQLITE_OK);
        }
        ASSERT_EQ(Connect(), 1);
        RawDb raw(DbPath());
        // Looking up with at() throws for a table name missing from the expectations, where
        // operator[] could not be used on a const map.
        EXPECT_EQ(StoredLayout(raw, c.table), kExpectedLayout.at(c.table));
        EXPECT_EQ(Flatten(raw.Rows(c.check)), c.expected);
        // A layout change must not leave its working table behind. In LIKE the underscore stands
        // for any one character, so this matches names that begin with TEMP and go on for at least
        // one more.
        EXPECT_EQ(raw.Scalar("SELECT count(*) FROM sqlite_master WHERE name LIKE 'TEMP_%'"), "0");
    }
}

TEST_F(SchemaTest, MigratedROIKeysGoOnFromTheOldOnes) {
    MakeCurrentFile();
    {
        RawDb raw(DbPath());
        // The three inserts get keys 1, 2 and 3. Deleting 'c' leaves the counter in
        // sqlite_sequence at 3, although the highest key still in the table is 2.
        ASSERT_EQ(raw.Exec("DROP TABLE ROI_INFO;"
                           "CREATE TABLE 'ROI_INFO' ('SEQ' INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE, "
                           "'GROUP_ID' TEXT NOT NULL, 'CAMERA_ID' TEXT NOT NULL, 'ROI_NAME' TEXT);"
                           "INSERT INTO ROI_INFO (GROUP_ID, CAMERA_ID, ROI_NAME) VALUES ('G', 'C', 'a'), ('G', 'C', "
                           "'b'), ('G', 'C', 'c');"
                           "DELETE FROM ROI_INFO WHERE ROI_NAME = 'c';"),
                  SQLITE_OK);
    }
    ASSERT_EQ(Connect(), 1);
    RawDb raw(DbPath());
    // The next key must be 4. A migration that copied just the rows would leave the counter at 2,
    // and 'd' would take key 3, which once belonged to the deleted 'c'.
    ASSERT_EQ(raw.Exec("INSERT INTO ROI_INFO (GROUP_ID, CAMERA_ID, ROI_NAME) VALUES ('G', 'C', 'd')"), SQLITE_OK);
    EXPECT_EQ(Flatten(raw.Rows("SELECT SEQ, ROI_NAME FROM ROI_INFO ORDER BY SEQ")), "1,a;2,b;4,d");
}

// Unlike a missing ALARM_SCHEDULE_INFO, which is created on connect, a missing ISOTHERM_INFO in an
// otherwise current file is left out, and the connect still succeeds.
TEST_F(SchemaTest, FileWithoutIsothermTableStaysWithoutIt) {
    MakeCurrentFile();
    {
        RawDb raw(DbPath());
        ASSERT_EQ(raw.Exec("DROP TABLE ISOTHERM_INFO"), SQLITE_OK);
    }
    ASSERT_EQ(Connect(), 1);
    RawDb raw(DbPath());
    EXPECT_EQ(raw.Scalar("SELECT count(*) FROM sqlite_master WHERE name = 'ISOTHERM_INFO'"), "0");
}

TEST_F(SchemaTest, FailedLayoutChangeKeepsTheOldTableAndRows) {
    struct Case {
        const char* what;
        // Tells which step breaks. When false, the working table is created and the copy then
        // fails on the NULL CAMERA_ID, which the current layout forbids. When true,
        // TEMP_CONFIG_INFO_TBL already exists, so the CREATE itself fails.
        bool createFails;
        const char* sql;
    };
    // Old rows that break a rule of the current layout, and a leftover table in the way.
    const Case cases[] = {
        {"row that the current layout refuses", false,
         "DROP TABLE CONFIG_INFO;"
         "CREATE TABLE 'CONFIG_INFO' ('GROUP_ID' TEXT, 'CAMERA_ID' TEXT, 'SHOW_CURRENTTIME' INTEGER DEFAULT 0, "
         "'PALETTE' INTEGER);"
         "INSERT INTO CONFIG_INFO (GROUP_ID, CAMERA_ID, PALETTE) VALUES ('GR1', NULL, 4), ('GR1', 'CA1', 6);"},
        {"temporary table already there", true,
         "DROP TABLE CONFIG_INFO;"
         "CREATE TABLE 'CONFIG_INFO' ('GROUP_ID' TEXT, 'CAMERA_ID' TEXT, 'SHOW_CURRENTTIME' INTEGER DEFAULT 0, "
         "'PALETTE' INTEGER);"
         "INSERT INTO CONFIG_INFO (GROUP_ID, CAMERA_ID, PALETTE) VALUES ('GR1', 'CA0', 4), ('GR1', 'CA1', 6);"
         "CREATE TABLE TEMP_CONFIG_INFO_TBL (X);"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(DbPath());
        MakeCurrentFile();
        {
            RawDb raw(DbPath());
            ASSERT_EQ(raw.Exec(c.sql), SQLITE_OK);
        }
        RawDb before(DbPath());
        // The old statement is kept word for word, so even a table rebuilt with the same columns
        // but different text would be noticed.
        const std::string oldSql = before.Scalar("SELECT sql FROM sqlite_master WHERE name = 'CONFIG_INFO'");
        // Both cases use the distinct PALETTE values 4 and 6, which gives the rows a fixed order
        // before and after.
        const std::string oldRows = Flatten(before.Rows("SELECT * FROM CONFIG_INFO ORDER BY PALETTE"));

        TraceRecorder trace;
        // A layout change that fails does not fail the connect: the program goes on with the old
        // table, and the trace is where the problem shows.
        ASSERT_EQ(Connect(), 1);
        EXPECT_TRUE(trace.Contains("[E] Table CONFIG_INFO : column SHOW_MINMAX_TEMP not added"));
        // a CREATE that failed is reported as such, never as done
        EXPECT_EQ(trace.Contains("[ CGroupManager::CreateTableConfigInfo ] [E] Create Table CONFIG_INFO Fail."),
                  c.createFails);
        // The two checks work as a pair. This one wants the OK line exactly when createFails is
        // false, the one above wants the Fail line exactly when it is true, so each case must log
        // one of them and not the other.
        EXPECT_NE(trace.Contains("[ CGroupManager::CreateTableConfigInfo ] Create Table CONFIG_INFO OK."),
                  c.createFails);
        RawDb raw(DbPath());
        EXPECT_EQ(raw.Scalar("SELECT sql FROM sqlite_master WHERE name = 'CONFIG_INFO'"), oldSql);
        // In the first case the row with CA1 would fit the current layout. Both rows must still be
        // in the old table, so a half-finished copy may not replace it.
        EXPECT_EQ(Flatten(raw.Rows("SELECT * FROM CONFIG_INFO ORDER BY PALETTE")), oldRows);
    }
}

TEST_F(SchemaTest, UnusableFilesFailToConnectAndAreNotTouched) {
    struct Case {
        const char* what;
        // A std::string and not a C string, because the truncated header contains a zero byte in
        // its middle.
        std::string content;
    };
    // The explicit length of 16 keeps the zero byte that ends SQLite's header text; without it the
    // constructor would stop at 15. With the 30 bytes after it the file has 46, fewer than the 100
    // of a full database header.
    const Case cases[] = {
        {"text file", "these are not the tables you are looking for\n"},
        {"binary noise", std::string(8192, '\x5a')},
        {"truncated header", std::string("SQLite format 3\0", 16) + std::string(30, '\x01')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Binary mode keeps line ends as they are, so the byte comparison at the end is fair,
            // and trunc replaces the previous case's file. The block closes the stream, and so
            // flushes it, before the connect.
            std::ofstream out(DbPath(), std::ios::binary | std::ios::trunc);
            out << c.content;
        }
        TraceRecorder trace;
        // Made anew for each case but kept for both tries, since the second try is about what the
        // same manager remembers.
        CDBManager db;
        CGroupManager groups(db);
        EXPECT_EQ(groups.ConnectDB("groupdb.db"), 0);
        EXPECT_TRUE(trace.Contains("[ CGroupManager::ConnectDB ] [E] Database Connect Fail."));
        // a second try in the same run answers the same, without opening the file again
        trace.Clear();
        // The trace was cleared just before, so the lines checked next must come from this second
        // call.
        EXPECT_EQ(groups.ConnectDB("groupdb.db"), 0);
        EXPECT_TRUE(trace.Contains("Already Sqlite3DataBase Interface."));
        EXPECT_TRUE(trace.Contains("[E] Database Connect Fail."));

        std::ifstream in(DbPath(), std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being read as a
        // function declaration.
        std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(after, c.content);
    }
}

TEST_F(SchemaTest, FileLockedByAnotherProgramFailsToConnect) {
    MakeCurrentFile();
    RawDb other(DbPath());
    // BEGIN EXCLUSIVE takes the lock at once, without waiting for the first write. The row is
    // never committed, so the file itself keeps its content.
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE; INSERT INTO GROUP_INFO VALUES ('GRx', 'x', 0, 'd');"), SQLITE_OK);
    TraceRecorder trace;
    EXPECT_EQ(Connect(), 0);
    // Result 5 is SQLITE_BUSY. It shows that the connect failed because of the lock and not
    // because of a damaged file.
    EXPECT_TRUE(trace.Contains("funName : sqlite3_open_v2(), Result : 5"));
    EXPECT_TRUE(trace.Contains("database is locked"));
    // Gives up the lock and discards the row. The connect that follows must then succeed, which
    // shows that the failed attempt left the file usable.
    ASSERT_EQ(other.Exec("ROLLBACK"), SQLITE_OK);
    EXPECT_EQ(Connect(), 1);
}

} // namespace
