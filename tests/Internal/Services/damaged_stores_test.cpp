// Local stores found damaged are set aside beside themselves and made afresh, with a log line;
// a healthy store is kept as it is.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Location/WayPointManager.h"
#include "Platform/base/log.h"
#include "Platform/foundation/sqlite.h"
#include "Services/ActivityManager.h"
#include "Services/NotifyManager.h"
#include "Services/PostDataManager.h"
#include "Services/StoreStatements.h"
#include "support/app_env.h"

namespace {

namespace fs = std::filesystem;
using testing_support::AppEnv;

// Reads the whole file as bytes, so the set-aside copy can be compared byte for byte with the file
// as damaged.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Being void lets this helper use ASSERT, which stops only this helper and reports SQLite's
// message.
void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << message;
}

// A real store of the test's shape, with rows over many pages.
void MakeStore(const std::string& path, const std::string& create) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  Exec(db, create);
  // The 200 inserts of 500-byte values are committed in one transaction.
  Exec(db, "BEGIN");
  for (int i = 0; i < 200; ++i)
    Exec(db, "INSERT INTO t VALUES ('" + std::to_string(i) + "', '" + std::string(500, 'x') + "')");
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

// Collects files whose names begin with the store's name followed by ".corrupt-"; rfind at
// position 0 works as a starts-with test.
std::vector<std::string> SetAside(const std::string& folder, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind(name + ".corrupt-", 0) == 0)
      out.push_back(e.path().string());
  return out;
}

// Gives -1 when the count query yields no row, so a failed count differs from an empty table.
int Rows(platform::DatabaseQueue& queue, const std::string& table) {
  int n = -1;
  queue.inDatabase([&](platform::Database& db) {
    auto rs = db.executeQuery("SELECT COUNT(*) FROM " + table);
    if (rs.next()) n = static_cast<int>(rs.int64(0));
  });
  return n;
}

TEST(DamagedStores, ADamagedStoreIsSetAsideAndMadeAfresh) {
  AppEnv env;
  const std::string path = env.documents("Test.db");
  const std::vector<std::string> schema = {"CREATE TABLE IF NOT EXISTS t (a TEXT, b TEXT)"};
  // The probe names both expected columns with LIMIT 0, so a table with column c instead of b
  // fails it without reading rows.
  const std::string probe = "SELECT a, b FROM t LIMIT 0";
  struct Case {
    const char* name;
    std::function<void()> damage;  // leaves the file at `path` as the case has it
    bool damaged;
  };
  // locker holds an exclusive transaction for the locked case and is closed only after OpenStore
  // returns, so the store meets the lock throughout.
  sqlite3* locker = nullptr;
  const std::vector<Case> cases = {
      {"healthy", [&] { MakeStore(path, "CREATE TABLE t (a TEXT, b TEXT)"); }, false},
      {"garbage", [&] { std::ofstream(path, std::ios::binary) << std::string(8192, 'Z'); }, true},
      {"truncated",
       [&] {
         MakeStore(path, "CREATE TABLE t (a TEXT, b TEXT)");
         // Keeps half the file plus 100 bytes, cutting through the pages MakeStore wrote.
         fs::resize_file(path, fs::file_size(path) / 2 + 100);
       },
       true},
      {"wrong schema", [&] { MakeStore(path, "CREATE TABLE t (a TEXT, c TEXT)"); }, true},
      {"locked by another",
       [&] {
         MakeStore(path, "CREATE TABLE t (a TEXT, b TEXT)");
         ASSERT_EQ(sqlite3_open(path.c_str(), &locker), SQLITE_OK);
         Exec(locker, "BEGIN EXCLUSIVE");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier set-aside copies and the store are removed so each case starts with only what its
    // damage makes.
    for (const auto& old : SetAside(env.documents(), "Test.db")) fs::remove(old);
    fs::remove(path);
    c.damage();
    // Read before opening, so the copy set aside can be compared with the file exactly as damaged.
    const std::string before = ReadAll(path);
    platform::LogCapture log;
    auto store = store_statements::OpenStore(path, schema, probe);
    // OpenStore must return a working queue in every case, damaged or healthy.
    ASSERT_TRUE(store);
    if (locker) {
      sqlite3_close(locker);
      locker = nullptr;
    }
    const auto aside = SetAside(env.documents(), "Test.db");
    if (!c.damaged) {
      EXPECT_TRUE(aside.empty());
      EXPECT_EQ(Rows(*store, "t"), 200);
      EXPECT_FALSE(log.contains("damaged"));
      continue;
    }
    // Each damaged case sets aside exactly one file.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadAll(aside[0]), before) << "the damaged store is kept whole beside";
    EXPECT_TRUE(log.contains("Store Test.db was damaged")) << c.name;
    EXPECT_TRUE(log.contains("made afresh"));
    // The new store works.
    store->inDatabase([](platform::Database& db) {
      EXPECT_TRUE(db.executeUpdate("INSERT INTO t VALUES ('new', 'row')").ok());
    });
    // The fresh store starts empty, so the count is just the one new row.
    EXPECT_EQ(Rows(*store, "t"), 1);
  }
}

// Each of the four stores of the application takes the same way out of a damaged file.
TEST(DamagedStores, EveryLocalStoreRecoversFromGarbage) {
  AppEnv env;
  struct Store {
    const char* file;
    const char* table;
    std::function<void()> open;
  };
  // Each entry names the store's file, a table in it, and the call that opens it through its
  // Instance.
  const std::vector<Store> stores = {
      {ActivityManager::kFileName, "activity_data", [] { ActivityManager::Instance(); }},
      {NotifyManager::kFileName, "notify_data", [] { NotifyManager::Instance(); }},
      {PostDataManager::kFileName, "ZentuData", [] { PostDataManager::Instance(); }},
      {WayPointManager::kFileName, "WayPoint", [] { WayPointManager::Instance(); }},
  };
  for (const Store& s : stores) {
    SCOPED_TRACE(s.file);
    // Fills the file with 4096 bytes that do not form a SQLite store before the manager first
    // opens it.
    std::ofstream(env.documents(s.file), std::ios::binary) << std::string(4096, '\x7f');
    s.open();
    EXPECT_EQ(SetAside(env.documents(), s.file).size(), 1u);
    platform::DatabaseQueue check(env.documents(s.file));
    // Opening the file directly shows the remade store has its table and no rows.
    EXPECT_EQ(Rows(check, s.table), 0);
  }
}

}  // namespace
