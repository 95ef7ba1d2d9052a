// The database manager: opening once, statements now and queued, their order, transactions and exit.
#include "framework/db/DBManager.h"
#include "framework/db/DBTransaction.h"
#include "mireluxkit/DbTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace {

// Starts each test with an open database holding one empty table T. Members are destroyed in
// reverse order, so m_db, declared last, goes before the path and the directory object.
class DBManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir / "m.db";
        ASSERT_EQ(m_db.SetDBInfo(m_path), 1);
        // CREATE TABLE changes no rows, so success is 0 here; a failure would be a negative
        // DB_RESULT code.
        ASSERT_EQ(m_db.ExecuteQuery("CREATE TABLE T (N INTEGER, V TEXT)", true), 0);
    }
    // Collects the first column of a result as text. A failed SELECT gives an empty list, just
    // like one without rows. The query already stands on its first row, so the loop tests HasRow()
    // before it calls Next().
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> out;
        auto q = m_db.SelectQuery(sql);
        if (!q)
            return out;
        for (; q->HasRow(); q->Next())
            out.push_back(q->GetFieldByIndex(0));
        return out;
    }
    ScratchDir m_dir;
    std::filesystem::path m_path;
    CDBManager m_db;
};

TEST_F(DBManagerTest, QueuedStatementsRunInArrivalOrder) {
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(m_db.ExecuteQuery({"INSERT INTO T (N) VALUES (?)", {i}}, false), 0);
    // Flush() returns once the queue has been worked off, so the count of 0 below holds without
    // any sleeping.
    m_db.Flush();
    EXPECT_EQ(m_db.GetQueuedCount(), 0u);
    // Nothing is deleted from T here, so rowid grows with each insert and shows the order in which
    // the statements ran.
    auto n = Column("SELECT N FROM T ORDER BY rowid");
    ASSERT_EQ(n.size(), 200u);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(n[static_cast<std::size_t>(i)], std::to_string(i));
}

TEST_F(DBManagerTest, ImmediateStatementsComeAfterEverythingQueuedBefore) {
    // queued insert, immediate update, queued update, immediate read: each sees the one before
    m_db.ExecuteQuery({"INSERT INTO T (N, V) VALUES (?, ?)", {1, "queued"}}, false);
    // The count of 1 proves that the queued insert ran first; without its row this UPDATE would
    // change 0 rows.
    EXPECT_EQ(m_db.ExecuteQuery({"UPDATE T SET V = ? WHERE N = ?", {"now", 1}}, true), 1);
    // The appended text pins the order. Run before the immediate UPDATE, this one would make
    // "queued+later" and then be overwritten by "now".
    m_db.ExecuteQuery({"UPDATE T SET V = V || ? WHERE N = ?", {"+later", 1}}, false);
    EXPECT_EQ(Column("SELECT V FROM T"), std::vector<std::string>{"now+later"});

    // and the other way round: a statement queued after an immediate one runs after it
    EXPECT_EQ(m_db.ExecuteQuery({"DELETE FROM T"}, true), 1);
    m_db.ExecuteQuery({"INSERT INTO T (N) VALUES (?)", {2}}, false);
    m_db.Flush();
    EXPECT_EQ(Column("SELECT N FROM T"), std::vector<std::string>{"2"});
}

TEST_F(DBManagerTest, FailedQueuedStatementIsReportedAndTheNextStillRuns) {
    TraceRecorder trace;
    std::vector<std::pair<std::string, int>> failures;
    std::mutex lock;
    // The handler may run on another thread than the test, so the list is filled under a lock.
    m_db.SetQueuedFailureHandler([&](const std::string& text, int code, const std::string&) {
        std::lock_guard l(lock);
        failures.emplace_back(text, code);
    });
    m_db.ExecuteQuery({"INSERT INTO NOPE (N) VALUES (?)", {1}}, false);
    // One statement names a missing table and this one does not parse. Both fail, and the valid
    // insert after them must still land.
    m_db.ExecuteQuery({"INSERT INTO T (N VALUES"}, false);
    m_db.ExecuteQuery({"INSERT INTO T (N) VALUES (?)", {7}}, false);
    m_db.Flush();

    EXPECT_EQ(Column("SELECT N FROM T"), std::vector<std::string>{"7"});
    ASSERT_EQ(failures.size(), 2u);
    // The reported text keeps its placeholder; the bound value 1 is not put into it. The code 1 is
    // SQLITE_ERROR.
    EXPECT_EQ(failures[0].first, "INSERT INTO NOPE (N) VALUES (?)");
    EXPECT_EQ(failures[0].second, 1);
    EXPECT_TRUE(trace.Contains(">> [E] Sqlite3 Update Failed, Query : 1 [INSERT INTO NOPE (N) VALUES (?)]"));
    EXPECT_TRUE(trace.Contains("no such table: NOPE"));
}

TEST_F(DBManagerTest, SecondSetDBInfoIsRefused) {
    TraceRecorder trace;
    EXPECT_EQ(m_db.SetDBInfo(m_dir / "other.db"), 0);
    EXPECT_TRUE(trace.Contains("[ CDBManager::SetDBInfo ] Already Sqlite3DataBase Interface."));
    // Opening creates a missing file, so its absence shows that the call was refused before any
    // open was tried.
    EXPECT_FALSE(std::filesystem::exists(m_dir / "other.db"));
    EXPECT_TRUE(m_db.IsOpen());
}

TEST_F(DBManagerTest, TransactionsKeepAllOrNothing) {
    {
        // Both inserts report one changed row inside the transaction, so the empty table
        // afterwards comes from the rollback in the destructor, not from failed statements.
        CDBTransaction tx(m_db);
        ASSERT_TRUE(tx.IsActive());
        EXPECT_EQ(m_db.ExecuteQuery({"INSERT INTO T (N) VALUES (?)", {1}}, true), 1);
        EXPECT_EQ(m_db.ExecuteQuery({"INSERT INTO T (N) VALUES (?)", {2}}, true), 1);
    } // not committed
    EXPECT_TRUE(Column("SELECT N FROM T").empty());

    {
        // Row 2 is undone with the first inner transaction while row 1, written before it, stays.
        // Row 3 is kept by the second inner commit, but lasts only because the outer one commits
        // as well.
        CDBTransaction outer(m_db);
        ASSERT_TRUE(outer.IsActive());
        m_db.ExecuteQuery({"INSERT INTO T (N) VALUES (?)", {1}}, true);
        {
            CDBTransaction inner(m_db);
            ASSERT_TRUE(inner.IsActive());
            m_db.ExecuteQuery({"INSERT INTO T (N) VALUES (?)", {2}}, true);
        } // inner undone only
        {
            CDBTransaction inner(m_db);
            m_db.ExecuteQuery({"INSERT INTO T (N) VALUES (?)", {3}}, true);
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_TRUE(outer.Commit());
    }
    EXPECT_EQ(Column("SELECT N FROM T ORDER BY N"), (std::vector<std::string>{"1", "3"}));
}

TEST_F(DBManagerTest, QueuedStatementsOfOtherThreadsStayOutOfATransaction) {
    std::atomic<bool> queued{false};
    {
        CDBTransaction tx(m_db);
        ASSERT_TRUE(tx.IsActive());
        m_db.ExecuteQuery({"INSERT INTO T (N) VALUES (?)", {1}}, true);
        std::thread other([&] {
            m_db.ExecuteQuery({"INSERT INTO T (N) VALUES (?)", {2}}, false);
            queued = true;
        });
        // The join returns while the transaction is still open, so queuing a statement does not
        // wait for the connection.
        other.join();
        ASSERT_TRUE(queued);
        // the worker waits for the connection; reading inside sees only our own row
        EXPECT_EQ(Column("SELECT N FROM T"), std::vector<std::string>{"1"});
    } // rolled back
    m_db.Flush();
    // Had the queued insert slipped into the transaction, the rollback would have taken row 2
    // along with row 1.
    EXPECT_EQ(Column("SELECT N FROM T"), std::vector<std::string>{"2"});
}

TEST_F(DBManagerTest, ManyThreadsShareTheConnection) {
    std::vector<std::thread> threads;
    // Each thread writes rows with its own number t, so the other threads cannot raise its count.
    // After round i it has written 2 * (i + 1) rows, for example 2 after round 0.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 50; ++i) {
                m_db.ExecuteQuery({"INSERT INTO T (N, V) VALUES (?, ?)", {t, "q"}}, false);
                EXPECT_EQ(m_db.ExecuteQuery({"INSERT INTO T (N, V) VALUES (?, ?)", {t, "s"}}, true), 1);
                auto q = m_db.SelectQuery({"SELECT count(*) AS C FROM T WHERE N = ?", {t}});
                ASSERT_TRUE(q);
                EXPECT_GE(q->GetFieldInt("C"), 2 * (i + 1)) << "own queued and immediate rows are visible";
            }
        });
    }
    for (auto& th : threads)
        th.join();
    m_db.Flush();
    // 4 threads times 50 rounds times 2 inserts make 400 rows.
    EXPECT_EQ(Column("SELECT count(*) FROM T"), std::vector<std::string>{"400"});
}

TEST(DBManagerLifetimeTest, QueuedStatementsRunBeforeTheDatabaseCloses) {
    ScratchDir dir;
    TraceRecorder trace;
    {
        CDBManager db;
        ASSERT_EQ(db.SetDBInfo(dir / "exit.db"), 1);
        ASSERT_EQ(db.ExecuteQuery("CREATE TABLE T (N INTEGER)", true), 0);
        CDBTransaction hold(db); // keeps the worker from running anything yet
        for (int i = 0; i < 100; ++i)
            db.ExecuteQuery({"INSERT INTO T (N) VALUES (?)", {i}}, false);
        db.ExecuteQuery({"INSERT INTO GONE (N) VALUES (?)", {1}}, false);
        // The commit lets the worker go on, and the end of the block destroys the manager right
        // after it. Statements still waiting at that moment have to run before the close.
        EXPECT_TRUE(hold.Commit());
    }
    RawDb raw(dir / "exit.db");
    EXPECT_EQ(raw.Scalar("SELECT count(*) FROM T"), "100");
    EXPECT_TRUE(trace.Contains("[INSERT INTO GONE (N) VALUES (?)]"));
    EXPECT_TRUE(trace.Contains(">> [S] Sqlite3 DB Close... "));
}

TEST(DBManagerLifetimeTest, WithoutADatabase) {
    ScratchDir dir;
    const auto bad = dir / "bad.db";
    {
        std::ofstream out(bad, std::ios::binary);
        // These bytes are no SQLite header, so the open has to refuse the file. The size check at
        // the end shows that it was not replaced by a new database.
        out << std::string(2048, 'x');
    }
    TraceRecorder trace;
    {
        CDBManager db;
        EXPECT_FALSE(db.IsOpen());
        // a closed database is not mistaken for "no rows changed"
        EXPECT_EQ(db.ExecuteQuery("UPDATE T SET N = 1", true), DB_RESULT_NOT_OPEN);
        trace.Clear();
        EXPECT_FALSE(db.SelectQuery("SELECT 1"));
        EXPECT_TRUE(trace.Lines().empty());

        EXPECT_EQ(db.SetDBInfo(bad), 0);
        EXPECT_TRUE(trace.Contains("[ CDBManager::SetDBInfo ] [E] Sqlite3DataBase Interface Create Fail."));
        // A sound path is refused too: after the failed open of the damaged file this manager
        // takes no second one, although nothing is open.
        EXPECT_EQ(db.SetDBInfo(dir / "good.db"), 0);
        EXPECT_TRUE(trace.Contains("[ CDBManager::SetDBInfo ] Already Sqlite3DataBase Interface."));
        EXPECT_FALSE(db.IsOpen());

        EXPECT_EQ(db.ExecuteQuery({"INSERT INTO T (N) VALUES (?)", {1}}, false), 0);
        // With no database to run against, Flush() has to return with the statement still queued
        // instead of waiting for an empty queue.
        db.Flush();
        EXPECT_EQ(db.GetQueuedCount(), 1u) << "kept, not run and not spun on";
        trace.Clear();
    }
    EXPECT_TRUE(trace.Contains(">> [E] Sqlite3 Query dropped, database not open [INSERT INTO T (N) VALUES (?)]"));
    EXPECT_EQ(std::filesystem::file_size(bad), 2048u);
}

TEST_F(DBManagerTest, SelectSeesEarlierQueuedWritesThatTheWorkerRan) {
    // A failing statement tells which thread ran it.
    std::atomic<bool> ranHere{false};
    const auto caller = std::this_thread::get_id();
    // The handler runs on the thread that ran the failing statement, so comparing thread ids shows
    // whether the SELECT worked off the queue on the caller's thread.
    m_db.SetQueuedFailureHandler(
        [&](const std::string&, int, const std::string&) { ranHere = std::this_thread::get_id() == caller; });
    for (int i = 0; i < 50; ++i)
        m_db.ExecuteQuery({"INSERT INTO T (N) VALUES (?)", {i}}, false);
    m_db.ExecuteQuery("INSERT INTO Missing (N) VALUES (1)", false);
    // Row 49 comes from the last of the 50 inserts. Finding "last" in it shows that the SELECT
    // waited for the end of the queue, past the failed statement.
    m_db.ExecuteQuery({"UPDATE T SET V = ? WHERE N = ?", {std::string("last"), 49}}, false);
    EXPECT_EQ(Column("SELECT V FROM T WHERE N = 49"), std::vector<std::string>{"last"});
    EXPECT_EQ(Column("SELECT count(*) FROM T"), std::vector<std::string>{"50"});
    EXPECT_FALSE(ranHere.load());
}

TEST(DBManagerLifetimeTest, StatementsQueuedBeforeTheOpenRunAfterIt) {
    ScratchDir dir;
    CDBManager db;
    db.ExecuteQuery("CREATE TABLE T (N INTEGER)", false);
    db.ExecuteQuery({"INSERT INTO T (N) VALUES (?)", {5}}, false);
    ASSERT_EQ(db.SetDBInfo(dir / "late.db"), 1);
    // The SELECT needs both the queued table and its row, so it works only if the open starts the
    // queue and the read waits for it.
    auto q = db.SelectQuery("SELECT N FROM T");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->GetField("N"), "5");
}

} // namespace
