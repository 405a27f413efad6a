/*
 * Tests the SQLite wrapper: Database opens a file, runs scripts, updates and queries with bound
 * values, and reports failures as SqlStatus values carrying the SQLite code and message. ResultSet
 * steps through rows and reads columns by index or by name without regard to case, while Database
 * keeps prepared statements in a cache keyed by SQL text. DatabaseQueue runs blocks one at a time
 * on a single connection and wraps transactions that commit or roll back by the block's answer.
 * ScopedSqlFault injects open and disk-full failures while the guard lives, and each test works in
 * a fresh temporary folder made in SetUp and removed in TearDown.
 */
#include "Platform/foundation/sqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <limits>
#include <thread>

namespace {

using platform::Database;
using platform::DatabaseQueue;
using platform::ResultSet;
using platform::SqlBlob;
using platform::SqlFault;
using platform::SqlStatus;
using platform::SqlValue;

// mkdtemp replaces the trailing XXXXXX in place, so the template is passed as writable data; a
// failed assertion in SetUp stops the test before it runs.
class SqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sqlite_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Builds a path for the given file name inside this test's own folder.
  std::string file(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST_F(SqliteTest, EveryValueKindIsBoundAndReadBackUnchanged) {
  Database db;
  ASSERT_TRUE(db.open(file("a.db")).ok());
  ASSERT_TRUE(db.executeScript("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n TEXT);"
                               "CREATE INDEX t_i ON t(i);")
                  .ok());
  // Texts that would break a statement built by formatting stay plain values.
  const std::string text = "a \"quoted\" 'x'); DROP TABLE t;--\xE3\x81\x82";
  // The blob holds zero bytes, so its length cannot come from a terminator and must be read back
  // exactly.
  const SqlBlob blob{{0, 1, 0, 255}};
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  ASSERT_TRUE(
      db.executeUpdate("INSERT INTO t VALUES (?, ?, ?, ?, ?)", big, 2.5, text, blob, nullptr).ok());
  EXPECT_EQ(db.changes(), 1);
  // The table is new, so the one inserted row has row id 1.
  EXPECT_EQ(db.lastInsertRowId(), 1);

  ResultSet rs = db.executeQuery("SELECT i, r, s, b, n FROM t WHERE s = ?", text);
  ASSERT_TRUE(rs.next());
  EXPECT_EQ(rs.int64(0), big);
  EXPECT_EQ(rs.real("r"), 2.5);
  EXPECT_EQ(rs.text("S"), text);  // names compare without regard to case
  EXPECT_EQ(rs.blob(3), blob);
  EXPECT_TRUE(rs.isNull("n"));
  EXPECT_EQ(rs.text("n"), std::nullopt);
  EXPECT_EQ(rs.value(1), SqlValue(2.5));
  // An unknown column name reads as null and as 0 rather than failing the result set.
  EXPECT_TRUE(rs.isNull("no_such_column"));
  EXPECT_EQ(rs.int64("no_such_column"), 0);
  // Running past the last row returns false without turning the status into an error.
  EXPECT_FALSE(rs.next());
  EXPECT_TRUE(rs.ok());
  rs.close();

  // An empty optional is bound as NULL; the first row has text in s, so only this row is counted
  // and the count is 1.
  std::optional<std::string> absent;
  ASSERT_TRUE(db.executeUpdate("INSERT INTO t (i, s) VALUES (?, ?)", 7, absent).ok());
  ResultSet count = db.executeQuery("SELECT COUNT(*) FROM t WHERE s IS NULL");
  ASSERT_TRUE(count.next());
  EXPECT_EQ(count.integer(0), 1);
}

TEST_F(SqliteTest, StatementsArePreparedOnceAndSameTextQueriesCanNest) {
  Database db;
  ASSERT_TRUE(db.open(file("a.db")).ok());
  ASSERT_TRUE(db.executeScript("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2);").ok());
  SqlStatus st;
  const std::string sql = "SELECT v FROM t ORDER BY v";
  // The same SQL text returns the same cached statement pointer.
  auto* first = db.cachedStatement(sql, &st);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(db.cachedStatement(sql, &st), first);

  // The same text run again while a result set still reads it gets a private statement.
  std::vector<std::pair<int, int>> pairs;
  // While the outer result set still holds the cached statement, the inner query of the same text
  // gets its own statement, so the two rows of each give the four pairs below.
  ResultSet outer = db.executeQuery(sql);
  while (outer.next()) {
    ResultSet inner = db.executeQuery(sql);
    while (inner.next()) pairs.emplace_back(outer.integer(0), inner.integer(0));
  }
  EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
  outer.close();
  // Reused after the result set is closed: bindings of the earlier run are gone.
  ResultSet again = db.executeQuery("SELECT v FROM t WHERE v = ?", 2);
  ASSERT_TRUE(again.next());
  EXPECT_EQ(again.integer(0), 2);
  again.close();

  // Columns read by name follow the table when a kept statement is prepared again for a new
  // shape of it.
  const std::string all = "SELECT * FROM t ORDER BY v";
  ResultSet before = db.executeQuery(all);
  ASSERT_TRUE(before.next());
  EXPECT_EQ(before.integer("v"), 1);
  before.close();
  // The table is rebuilt with v moved to the second column, so "SELECT *" must be prepared again
  // and name lookup must follow: v reads 3 and w reads 10.
  ASSERT_TRUE(db.executeScript("DROP TABLE t; CREATE TABLE t (w INTEGER, v INTEGER);"
                               "INSERT INTO t VALUES (10, 3);")
                  .ok());
  ResultSet after = db.executeQuery(all);
  ASSERT_TRUE(after.next());
  EXPECT_EQ(after.integer("v"), 3);
  EXPECT_EQ(after.integer("w"), 10);
}

// Errors from SQL text, constraints, too few bound values, missing tables and unopenable files
// each come back with their SQLite code and a message naming the cause.
TEST_F(SqliteTest, FailuresComeBackAsValuesWithTheMessage) {
  Database db;
  // Logging is turned off so the expected failures do not fill the test output.
  db.setLogsErrors(false);
  // Not open yet.
  EXPECT_FALSE(db.executeUpdate("CREATE TABLE t (v)").ok());
  ASSERT_TRUE(db.open(file("a.db")).ok());
  ASSERT_TRUE(db.executeScript("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT NOT NULL)").ok());

  struct Case {
    std::string sql;
    std::vector<SqlValue> values;
    int code;
    std::string inMessage;
  };
  // The SQLITE_RANGE case binds one value to two parameters, and the message states both counts.
  const std::vector<Case> cases = {
      {"SELEC v FROM t", {}, SQLITE_ERROR, "syntax error"},
      {"INSERT INTO t VALUES (?, ?)", {1, nullptr}, SQLITE_CONSTRAINT, "NOT NULL"},
      {"INSERT INTO t VALUES (?, ?)", {1}, SQLITE_RANGE, "2 values, 1 given"},
      {"INSERT INTO nowhere VALUES (1)", {}, SQLITE_ERROR, "no such table"},
  };
  for (const auto& c : cases) {
    SqlStatus st = db.executeUpdateWithValues(c.sql, c.values);
    EXPECT_EQ(st.code(), c.code) << c.sql;
    EXPECT_NE(st.message().find(c.inMessage), std::string::npos) << st.message();
  }
  ASSERT_TRUE(db.executeUpdate("INSERT INTO t VALUES (1, 'a')").ok());
  // The second insert reuses primary key 1, so it fails with a constraint error.
  EXPECT_EQ(db.executeUpdate("INSERT INTO t VALUES (1, 'b')").code(), SQLITE_CONSTRAINT);

  // A query that fails to prepare yields a ResultSet whose next is false and whose status carries
  // the error.
  ResultSet bad = db.executeQuery("SELECT nothing FROM t");
  EXPECT_FALSE(bad.next());
  EXPECT_EQ(bad.status().code(), SQLITE_ERROR);

  Database nowhere;
  nowhere.setLogsErrors(false);
  // The folder does not exist, so opening fails with SQLITE_CANTOPEN, and later calls on that
  // Database return the same code.
  SqlStatus st = nowhere.open(file("missing-folder/a.db"));
  EXPECT_EQ(st.code(), SQLITE_CANTOPEN);
  EXPECT_EQ(nowhere.executeUpdate("SELECT 1").code(), SQLITE_CANTOPEN);
}

// An inTransaction block commits when it returns true and rolls back when it returns false; both
// give an ok status when nothing failed, so only the first row stays.
TEST_F(SqliteTest, QueueTransactionsCommitOrRollBack) {
  DatabaseQueue q(file("q.db"));
  ASSERT_TRUE(q.openStatus().ok());
  q.inDatabase([](Database& db) { ASSERT_TRUE(db.executeScript("CREATE TABLE t (v)").ok()); });
  EXPECT_TRUE(q.inTransaction([](Database& db) {
                 return db.executeUpdate("INSERT INTO t VALUES (?)", 1).ok();
               }).ok());
  EXPECT_TRUE(q.inTransaction([](Database& db) {
                 EXPECT_TRUE(db.executeUpdate("INSERT INTO t VALUES (?)", 2).ok());
                 return false;
               }).ok());
  int rows = -1;
  q.inDatabase([&](Database& db) {
    // After inTransaction returns, the connection is no longer inside a transaction.
    EXPECT_FALSE(db.inTransaction());
    ResultSet rs = db.executeQuery("SELECT COUNT(*) FROM t");
    if (rs.next()) rows = rs.integer(0);
    // A block may use its own queue again on the same thread.
    q.inDatabase([](Database& inner) { EXPECT_TRUE(inner.isOpen()); });
  });
  EXPECT_EQ(rows, 1);
}

// Six threads each run forty blocks that read a counter and write it back plus one; if two blocks
// ever overlapped, an update would be lost and the final count would be below 240.
TEST_F(SqliteTest, QueueRunsOneBlockAtATimeWhileCallersWait) {
  DatabaseQueue q(file("q.db"));
  q.inDatabase([](Database& db) {
    // Durability is not what this test is about: keep the many commits cheap.
    ASSERT_TRUE(
        db.executeScript(
              "PRAGMA synchronous = OFF; CREATE TABLE c (n INTEGER); INSERT INTO c VALUES (0);")
            .ok());
  });
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  constexpr int kThreads = 6, kRounds = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        q.inDatabase([&](Database& db) {
          // fetch_add returns the count before this block entered, so anything but 0 means another
          // block was running at the same time.
          if (inside.fetch_add(1) != 0) overlapped = true;
          // Read, then write: a second block running in between would lose an update.
          ResultSet rs = db.executeQuery("SELECT n FROM c");
          int n = rs.next() ? rs.integer(0) : -1;
          rs.close();
          if (!db.executeUpdate("UPDATE c SET n = ?", n + 1).ok()) ADD_FAILURE() << "update failed";
          inside.fetch_sub(1);
        });
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(overlapped);
  int n = 0;
  q.inDatabase([&](Database& db) {
    ResultSet rs = db.executeQuery("SELECT n FROM c");
    if (rs.next()) n = rs.integer(0);
  });
  EXPECT_EQ(n, kThreads * kRounds);
}

// Run for both journal modes: otherChangesStamp must change when another connection commits and
// stay put when nothing happens, while totalChanges counts only this connection's own changes.
TEST_F(SqliteTest, ChangeStampsTellOwnAndOtherConnectionsCommits) {
  for (const char* mode : {"DELETE", "WAL"}) {
    SCOPED_TRACE(mode);
    const std::string path = file(std::string("stamps-") + mode + ".db");
    Database reader, writer;
    // A SqlStatus is tested directly as a boolean here, meaning success.
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.executeScript(std::string("PRAGMA journal_mode = ") + mode +
                                     "; CREATE TABLE t (v INTEGER);"));
    ASSERT_TRUE(reader.open(path));
    const auto own = reader.totalChanges();
    const auto other = reader.otherChangesStamp();
    EXPECT_EQ(reader.otherChangesStamp(), other) << "nothing happened";
    ASSERT_TRUE(writer.executeUpdate("INSERT INTO t VALUES (1)"));
    EXPECT_NE(reader.otherChangesStamp(), other) << "the other connection committed";
    EXPECT_EQ(reader.totalChanges(), own);
    ASSERT_TRUE(reader.executeUpdate("INSERT INTO t VALUES (2)"));
    EXPECT_EQ(reader.totalChanges(), own + 1);
  }
}

// The fault is active only while the queue is built, yet the open failure it causes is kept and
// returned by every later call of that queue.
TEST_F(SqliteTest, InjectedCannotOpenFailsEveryCallOfTheQueue) {
  std::optional<DatabaseQueue> q;
  {
    platform::ScopedSqlFault fault(SqlFault::CannotOpen);
    q.emplace(file("q.db"));
  }
  EXPECT_EQ(q->openStatus().code(), SQLITE_CANTOPEN);
  q->inDatabase([](Database& db) {
    db.setLogsErrors(false);
    EXPECT_EQ(db.executeUpdate("CREATE TABLE t (v)").code(), SQLITE_CANTOPEN);
    ResultSet rs = db.executeQuery("SELECT 1");
    EXPECT_FALSE(rs.next());
    EXPECT_EQ(rs.status().code(), SQLITE_CANTOPEN);
  });
  EXPECT_EQ(q->inTransaction([](Database&) { return true; }).code(), SQLITE_CANTOPEN);
}

// While DiskFull is injected, writes fail with SQLITE_FULL and reads still return what was stored;
// after the guard ends, writes work again.
TEST_F(SqliteTest, InjectedDiskFullFailsWritesAndKeepsWhatWasStored) {
  DatabaseQueue q(file("q.db"));
  q.inDatabase([](Database& db) {
    db.setLogsErrors(false);
    ASSERT_TRUE(db.executeScript("CREATE TABLE t (v); INSERT INTO t VALUES (1);").ok());
  });
  {
    platform::ScopedSqlFault fault(SqlFault::DiskFull);
    q.inDatabase([](Database& db) {
      SqlStatus st = db.executeUpdate("INSERT INTO t VALUES (?)", 2);
      EXPECT_EQ(st.code(), SQLITE_FULL);
      EXPECT_EQ(st.message(), "database or disk is full");
      ResultSet rs = db.executeQuery("SELECT COUNT(*) FROM t");  // reads still work
      ASSERT_TRUE(rs.next());
      EXPECT_EQ(rs.integer(0), 1);
    });
    // A transaction whose write fails is rolled back as a whole.
    SqlStatus st = q.inTransaction(
        [](Database& db) { return db.executeUpdate("INSERT INTO t VALUES (?)", 3).ok(); });
    EXPECT_TRUE(st.ok());
  }
  int rows = 0;
  q.inDatabase([&](Database& db) {
    EXPECT_FALSE(db.inTransaction());
    EXPECT_TRUE(db.executeUpdate("INSERT INTO t VALUES (?)", 4).ok());
    ResultSet rs = db.executeQuery("SELECT COUNT(*) FROM t");
    if (rs.next()) rows = rs.integer(0);
  });
  // Row 1 from before the fault and row 4 from after it are the only rows, so the count is 2.
  EXPECT_EQ(rows, 2);
}

}  // namespace
