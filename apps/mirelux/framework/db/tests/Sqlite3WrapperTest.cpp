// The SQLite wrapper on real files: results, bound values, result sets and broken files.
#include "framework/db/Sqlite3DataBase.h"
#include "mireluxkit/DbTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>

namespace {

// Gives each test its own scratch folder and a database with an empty table T. m_dir is declared
// before m_db, so the database object is destroyed first and the folder goes only afterwards.
class Sqlite3WrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_db.Open(m_dir / "w.db"), 1);
        ASSERT_EQ(m_db.Exec("CREATE TABLE 'T' ('A' INTEGER, 'B' TEXT)"), 0);
    }
    ScratchDir m_dir;
    CSqlite3DataBase m_db;
};

TEST_F(Sqlite3WrapperTest, ExecReportsChangedRowsPerStatement) {
    EXPECT_EQ(m_db.Exec({"INSERT INTO T (A, B) VALUES (?, ?)", {1, "x"}}), 1);
    EXPECT_EQ(m_db.Exec({"INSERT INTO T (A, B) VALUES (?, ?)", {2, "y"}}), 1);
    // An UPDATE that matches nothing is a success with no rows, not a failure.
    EXPECT_EQ(m_db.Exec({"UPDATE T SET B = ? WHERE A = ?", {"z", 99}}), 0);
    // Without a WHERE both rows are changed, so the count is 2. The result is the number of
    // changed rows, not a success flag.
    EXPECT_EQ(m_db.Exec({"UPDATE T SET B = ?", {"z"}}), 2);
    // A statement that changes no rows does not repeat the count of the one before.
    EXPECT_EQ(m_db.Exec("CREATE TABLE U (C INTEGER)"), 0);
    EXPECT_EQ(m_db.Exec("DELETE FROM T"), 2);
}

TEST_F(Sqlite3WrapperTest, ValuesAreBoundNeverPartOfTheText) {
    // Pasted between quotes, the leading x' would end the literal and the DROP would run as SQL.
    // Bound, the same characters are only data, which the lookup and the read below show by
    // finding the row and returning the text intact.
    const std::string hostile = "x'); DROP TABLE T; --";
    ASSERT_EQ(m_db.Exec({"INSERT INTO T (A, B) VALUES (?, ?)", {1, hostile}}), 1);
    auto q = m_db.Query({"SELECT B FROM T WHERE B = ?", {hostile}});
    ASSERT_TRUE(q);
    EXPECT_EQ(q->GetRowCount(), 1);
    EXPECT_EQ(q->GetField("B"), hostile);

    // UTF-8 text goes in and comes back unchanged.
    const std::string name = "Halle \xC3\xB6stlich \xE6\xB8\xA9\xE5\xBA\xA6";
    ASSERT_EQ(m_db.Exec({"UPDATE T SET B = ?", {name}}), 1);
    q = m_db.Query("SELECT B FROM T");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->GetField("B"), name);
}

// Runs every bad statement through both Exec and Query. The two write different trace texts, so
// one recorder can check both, and it is cleared per case so that an earlier message cannot
// satisfy a later check.
TEST_F(Sqlite3WrapperTest, MalformedStatementsAreRefusedWithATrace) {
    TraceRecorder trace;
    struct Case {
        const char* what;
        SqlStatement statement;
    };
    // Covers text SQLite cannot prepare, value counts that differ from the placeholders in either
    // direction, and text with more or less than one statement. For two statements the whole text
    // is refused: the valid INSERT in front must not run either, or the final count would be 1
    // instead of 0.
    const Case cases[] = {
        {"syntax error", SqlStatement("INSERT INTO T VALUES (")},
        {"missing table", SqlStatement("UPDATE NOPE SET A = 1")},
        {"two statements", SqlStatement("INSERT INTO T (A) VALUES (1); DROP TABLE T")},
        {"too few values", SqlStatement("INSERT INTO T (A, B) VALUES (?, ?)", {1})},
        {"too many values", SqlStatement("INSERT INTO T (A) VALUES (?)", {1, 2})},
        {"empty text", SqlStatement("")},
    };
    for (const auto& c : cases) {
        trace.Clear();
        EXPECT_EQ(m_db.Exec(c.statement), DB_RESULT_ERROR) << c.what;
        EXPECT_TRUE(trace.Contains(">> [E] Sqlite3 Update Failed, Query : ")) << c.what;
        EXPECT_FALSE(m_db.Query(c.statement)) << c.what;
        EXPECT_TRUE(trace.Contains(">> [E] Sqlite3 Query Err [")) << c.what;
    }
    // None of them touched the table.
    auto q = m_db.Query("SELECT count(*) AS N FROM T");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->GetField("N"), "0");
}

TEST_F(Sqlite3WrapperTest, ResultSetCountsRowsAndReadsByNameAndIndex) {
    // A default SqlValue binds NULL, so row 2 has no text in B while rows 1 and 3 have some.
    const SqlValue texts[] = {SqlValue("v1"), SqlValue(), SqlValue("v3")};
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(m_db.Exec({"INSERT INTO T (A, B) VALUES (?, ?)", {i, texts[i - 1]}}), 1);

    // For the first row this yields A = 1, B = v1 and a second B = 1 + 10 = 11. The name lookup
    // therefore gives 11, and the first B can be reached only by index 1.
    auto q = m_db.Query("SELECT A, B, A + 10 AS B FROM T ORDER BY A");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->GetRowCount(), 3);
    EXPECT_EQ(q->GetColumnCount(), 3);
    ASSERT_TRUE(q->HasRow());
    // Two columns of one name: the later one answers to the name.
    EXPECT_EQ(q->GetField("B"), "11");
    EXPECT_EQ(q->GetFieldByIndex(1), "v1");
    // Indexes start at 0, so three columns end at 2. An index beyond either end reads as empty
    // text instead of failing.
    EXPECT_EQ(q->GetFieldByIndex(3), "");
    EXPECT_EQ(q->GetFieldByIndex(-1), "");
    EXPECT_EQ(q->GetField("b"), "") << "names are exact";
    // A fresh result set already stands on its first row, so Next is called only to reach the
    // second.
    ASSERT_TRUE(q->Next());
    EXPECT_EQ(q->GetFieldByIndex(1), "") << "NULL reads as empty text";
    EXPECT_EQ(q->GetFieldInt("A"), 2);
    ASSERT_TRUE(q->Next());
    EXPECT_EQ(q->GetField("A"), "3");
    EXPECT_FALSE(q->Next());
    EXPECT_EQ(q->GetField("A"), "") << "past the last row";

    auto none = m_db.Query({"SELECT A, B FROM T WHERE A > ?", {100}});
    // A query that matches nothing still gives a result set, with no rows. A null pointer is kept
    // for a statement that failed, so callers can tell the two apart.
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetRowCount(), 0);
    EXPECT_FALSE(none->HasRow());
    EXPECT_EQ(none->GetField("A"), "");
    EXPECT_EQ(none->GetField("B"), "");
}

TEST(DbTextToIntTest, ReadsLeadingDecimalDigits) {
    // Reading stops at the first character that is no digit, so 12abc gives 12, and text without
    // leading digits gives 0. A number too large for an int stops at its maximum, 2147483647,
    // instead of wrapping.
    const std::pair<const char*, int> cases[] = {
        {"", 0}, {"abc", 0}, {"42", 42}, {"-7", -7}, {"007", 7}, {"12abc", 12}, {" 5", 5}, {"99999999999", 2147483647},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(DbTextToInt(text), value) << text;
}

TEST(DbTextToRealTest, RealsIgnoreTheProcessLocale) {
    // a GUI toolkit may switch the numeric locale to one with a decimal comma
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the buffer the returned pointer
    // refers to.
    const std::string saved = old ? old : "C";
    // If the locale is missing, setlocale changes nothing and the checks run under the old one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // when installed
    const std::pair<const char*, double> cases[] = {
        {"0.95", 0.95}, {"20.00", 20.0}, {"-3.5", -3.5}, {"+1.0", 1.0},
        {"", 0.0},      {"x", 0.0},      {"7", 7.0},     {"1.5e2", 150.0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_DOUBLE_EQ(DbTextToReal(text), value) << text;
    // The second argument is the number of decimals, so 20 with 2 becomes 20.00. The separator
    // must stay a dot under any locale.
    EXPECT_EQ(SqlRealText(0.95, 2), "0.95");
    EXPECT_EQ(SqlRealText(20, 2), "20.00");
    EXPECT_EQ(SqlRealText(-0.5, 1), "-0.5");
    // The locale belongs to the whole process, so it is put back for later tests. The checks above
    // use EXPECT, which lets the test reach this line after a failure.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Sqlite3WrapperClosedTest, NothingRunsWithoutAConnection) {
    TraceRecorder trace;
    CSqlite3DataBase db;
    EXPECT_FALSE(db.IsOpen());
    // A closed database has its own result code, distinct from DB_RESULT_ERROR, and leaves no
    // trace line.
    EXPECT_EQ(db.Exec("SELECT 1"), DB_RESULT_NOT_OPEN);
    EXPECT_FALSE(db.Query("SELECT 1"));
    EXPECT_TRUE(trace.Lines().empty());
}

TEST(Sqlite3WrapperOpenTest, UnusableFilesFailToOpenAndStayUntouched) {
    ScratchDir dir;
    TraceRecorder trace;

    // Not a database at all.
    const auto garbage = dir / "garbage.db";
    {
        std::ofstream out(garbage, std::ios::binary);
        // The bytes run 3, 10, 17 and so on, so the file does not start with the header text
        // SQLite looks for.
        for (int i = 0; i < 4096; ++i)
            out.put(static_cast<char>(i * 7 + 3));
    }
    const auto sizeBefore = std::filesystem::file_size(garbage);
    CSqlite3DataBase db;
    EXPECT_EQ(db.Open(garbage), 0);
    EXPECT_FALSE(db.IsOpen());
    // SQLite may report an extended code whose low byte is the primary one. Masking with 0xff
    // compares only the primary code, so a more detailed variant still matches.
    EXPECT_EQ(db.GetLastErrorCode() & 0xff, SQLITE_NOTADB);
    EXPECT_TRUE(trace.Contains(">> [E] Sqlite3 DB Connect Failed... funName : sqlite3_open_v2(), Result : 26"));
    EXPECT_EQ(std::filesystem::file_size(garbage), sizeBefore);
    EXPECT_EQ(db.Exec("CREATE TABLE X (A)"), DB_RESULT_NOT_OPEN);

    // A database whose header was damaged.
    const auto damaged = dir / "damaged.db";
    {
        RawDb raw(damaged);
        raw.Exec("CREATE TABLE T (A); INSERT INTO T VALUES (1);");
    }
    {
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        // Exactly 16 bytes, the length of SQLite's header string. The stream is opened for reading
        // and writing without truncation, so the rest of the file keeps its content.
        f.write("NOT A DATABASE!!", 16);
    }
    CSqlite3DataBase db2;
    EXPECT_EQ(db2.Open(damaged), 0);

    // A folder that does not exist.
    CSqlite3DataBase db3;
    // SQLite can create a missing file but not the folders above it.
    EXPECT_EQ(db3.Open(dir / "no" / "such" / "folder.db"), 0);
    EXPECT_EQ(db3.GetLastErrorCode() & 0xff, SQLITE_CANTOPEN);
}

// The schema page and the table's root stay readable, the rows behind them do not: the open reads
// every page, so the file is refused there instead of looking like a database without rows.
TEST(Sqlite3WrapperOpenTest, DamagedPagesAreRefusedAtTheOpenAndLeftAsTheyAre) {
    ScratchDir dir;
    const auto path = dir / "pages.db";
    {
        RawDb raw(path);
        // 2000 rows of 100 digits come to at least 200000 bytes of text, which spreads the table
        // over many pages.
        ASSERT_EQ(raw.Exec("CREATE TABLE T (A INTEGER, B TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                           "INSERT INTO T SELECT i, printf('%0100d', i) FROM n;"),
                  SQLITE_OK);
    }
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(0, std::ios::end);
        const auto size = static_cast<std::size_t>(f.tellg());
        ASSERT_GT(size, 3u * 4096u);
        // With pages of 4096 bytes, offset 8192 is the start of the third page. The first two stay
        // intact, and everything from there to the end is overwritten without changing the file's
        // length.
        f.seekp(2 * 4096);
        std::string junk(size - 2 * 4096, '\x7f');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    // Taken after the damage, so the comparison at the end shows that the refused open neither
    // repaired nor rewrote anything.
    const std::string before = FileBytes(path);
    TraceRecorder trace;
    CSqlite3DataBase db;
    EXPECT_EQ(db.Open(path), 0);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.GetLastErrorCode() & 0xff, SQLITE_CORRUPT);
    EXPECT_TRUE(trace.Contains(">> [E] Sqlite3 DB Connect Failed... funName : sqlite3_open_v2(), Result : 11"));
    EXPECT_EQ(db.Exec({"UPDATE T SET B = ? WHERE A > ?", {"x", 0}}), DB_RESULT_NOT_OPEN);
    EXPECT_EQ(FileBytes(path), before);
}

TEST(Sqlite3WrapperOpenTest, FileLockedByAnotherProgramGivesAClearError) {
    ScratchDir dir;
    const auto path = dir / "locked.db";
    CSqlite3DataBase db;
    ASSERT_EQ(db.Open(path, 200), 1);
    ASSERT_EQ(db.Exec("CREATE TABLE T (A INTEGER)"), 0);
    std::vector<std::pair<int, bool>> told;
    // Keeps the primary code and whether a read was under way, in the order the calls arrive.
    db.SetStorageObserver([&](int code, const std::string&, bool read) { told.emplace_back(code & 0xff, read); });

    RawDb other(path);
    // The transaction stays open until the COMMIT below, so the other connection holds the file
    // through all the calls in between.
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE; INSERT INTO T VALUES (5);"), SQLITE_OK);

    TraceRecorder trace;
    EXPECT_EQ(db.Exec({"INSERT INTO T VALUES (?)", {1}}), DB_RESULT_ERROR);
    EXPECT_EQ(db.GetLastErrorCode() & 0xff, SQLITE_BUSY);
    EXPECT_TRUE(trace.Contains(">> [E] Sqlite3 Update Failed, Query : 5 "));
    EXPECT_FALSE(db.Query("SELECT A FROM T"));

    CSqlite3DataBase late;
    EXPECT_EQ(late.Open(path, 200), 0) << "a file nobody can read now is not taken as open";

    ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
    EXPECT_EQ(db.Exec({"INSERT INTO T VALUES (?)", {1}}), 1);
    // The lock is the file's state, not the statement's fault: the observer hears of both
    // failures and of the change that landed afterwards; a statement's own error is not its business.
    EXPECT_EQ(db.Exec("INSERT INTO NO_SUCH_TABLE VALUES (1)"), DB_RESULT_ERROR);
    // The late open adds no entry because the observer is set on db alone, and the missing table
    // adds none because that error lies in the statement.
    EXPECT_EQ(told, (std::vector<std::pair<int, bool>>{{SQLITE_BUSY, false}, {SQLITE_BUSY, true}, {SQLITE_OK, false}}));
}

TEST(Sqlite3WrapperOpenTest, ResultSetOutlivesTheConnectionObject) {
    ScratchDir dir;
    CSqlite3QueryPtr q;
    {
        CSqlite3DataBase db;
        ASSERT_EQ(db.Open(dir / "a.db"), 1);
        // The pointer lives outside the block, so the row is read, and the result set released,
        // after the database object is gone.
        q = db.Query("SELECT 1 AS ONE");
        ASSERT_TRUE(q);
    }
    EXPECT_EQ(q->GetField("ONE"), "1");
    q.reset();
}

} // namespace
