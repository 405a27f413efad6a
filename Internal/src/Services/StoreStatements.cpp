/*
 * Opens the SQLite stores with a damage check and runs their simple statements on a DatabaseQueue.
 * OpenStore asks DamageOf for a verdict, which also runs the schema. On damage it closes and drops
 * the queue, renames the file and its journals aside, and opens a new queue at the same path. When
 * the rename worked, it checks that new store once more. The other functions each run one block on
 * the queue and log failures instead of returning them.
 */
#include "Services/StoreStatements.h"

#include <sqlite3.h>

#include <cstdio>
#include <optional>

#include "Platform/base/log.h"
#include "Platform/foundation/file_util.h"

namespace store_statements {

namespace {

// Corrupt or non-database files and busy or locked databases count as damage; other failures, such
// as a full disk or a file that cannot be opened, do not.
bool IsDamage(int code) {
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_BUSY ||
         code == SQLITE_LOCKED;
}

// What is wrong with the store, or empty when it is usable (or cannot be judged: a store that
// cannot be opened or written is not damaged for that). Makes its tables on the way.
std::string DamageOf(platform::DatabaseQueue& queue, const std::vector<std::string>& schema,
                     const std::string& probe) {
  // A store that did not open gives an empty verdict, so OpenStore leaves it where it is.
  if (!queue.openStatus()) return {};
  std::string damage;
  queue.inDatabase([&](platform::Database& db) {
    // Errors are expected while probing, so logging is off and a damaged file does not flood the
    // log.
    db.setLogsErrors(false);
    {
      platform::ResultSet rs = db.executeQuery("PRAGMA quick_check;");
      // quick_check gives the single row "ok" for a sound file; otherwise rows name the problems
      // and only the first is kept.
      const std::string verdict = rs.next() ? rs.text(0).value_or("") : "";
      const platform::SqlStatus status = rs.status();
      // A failed check counts only when its code is a damage code; any other error leaves the
      // store judged usable.
      if (!status.ok()) {
        if (IsDamage(status.code())) damage = status.message();
      } else if (verdict != "ok") {
        damage = verdict;
      }
    }
    if (damage.empty()) {
      bool judged = true;
      // Logging is on while the schema runs, so its real errors are shown.
      db.setLogsErrors(true);
      for (const auto& sql : schema) {
        const platform::SqlStatus status = db.executeUpdate(sql);
        if (IsDamage(status.code())) damage = status.message();
        // A store that cannot be written now (a full disk) says nothing of its shape.
        if (!status.ok() && status.code() != SQLITE_ERROR) judged = false;
      }
      db.setLogsErrors(false);
      platform::SqlStatus status;
      // The probe only has to prepare: a table or column that it names but the store lacks makes
      // preparation fail.
      if (damage.empty() && judged && !db.cachedStatement(probe, &status)) {
        damage = "tables of another shape: " + status.message();
      }
    }
    // Logging is restored on every path out of the block.
    db.setLogsErrors(true);
  });
  return damage;
}

// Moves the file and its journals aside; the new name of the file, or nullopt.
std::optional<std::string> SetAside(const std::string& path) {
  std::string error;
  auto aside = platform::RenameAside(path, &error);
  if (!aside) {
    platform::Log("Store " + path + " cannot be set aside: " + error);
    return std::nullopt;
  }
  // These are SQLite's rollback journal, write-ahead log and shared-memory files; each one present
  // moves with the same suffix beside the renamed file.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    const std::string from = path + suffix;
    if (platform::FileExists(from) && std::rename(from.c_str(), (*aside + suffix).c_str()) != 0) {
      // A journal left behind would be played into the new store: it goes.
      if (!platform::RemoveFile(from)) platform::Log("Store journal " + from + " stays");
    }
  }
  return aside;
}

}  // namespace

std::shared_ptr<platform::DatabaseQueue> OpenStore(const std::string& path,
                                                   const std::vector<std::string>& schema,
                                                   const std::string& probe) {
  auto queue = std::make_shared<platform::DatabaseQueue>(path);
  const std::string damage = DamageOf(*queue, schema, probe);
  if (damage.empty()) return queue;
  // Closed and released before the rename, so no open handle keeps using the old file.
  queue->close();
  queue.reset();
  auto aside = SetAside(path);
  // When setting aside fails, the damaged file stays and the new queue opens it again with no
  // second check.
  if (aside) {
    platform::Log("Store " + platform::LastPathComponent(path) + " was damaged (" + damage +
                  "): set aside as " + platform::LastPathComponent(*aside) + " and made afresh");
  }
  queue = std::make_shared<platform::DatabaseQueue>(path);
  if (aside) {
    // This second check also runs the schema into the fresh file; damage still found is only
    // logged, and the queue is returned anyway.
    const std::string again = DamageOf(*queue, schema, probe);
    if (!again.empty()) platform::Log("Store " + path + " is still unusable: " + again);
  }
  return queue;
}

void CreateTable(platform::DatabaseQueue& queue, const std::vector<std::string>& statements) {
  queue.inDatabase([&](platform::Database& db) {
    // Every statement runs even after one fails; each failure is logged with the database path.
    for (const auto& sql : statements)
      if (auto made = db.executeUpdate(sql); !made)
        platform::Log("SQLite: " + made.message() + " (" + db.path() + "; " + sql + ")");
  });
}

void InsertAll(platform::DatabaseQueue& queue, const std::string& sql,
               const std::vector<std::vector<platform::SqlValue>>& rows) {
  // With no rows, no transaction is opened.
  if (rows.empty()) return;
  auto stored = queue.inTransaction([&](platform::Database& db) {
    for (const auto& values : rows) {
      // Rows already stored come again with every fetch: their refusal is expected.
      db.setLogsErrors(false);
      platform::SqlStatus status = db.executeUpdateWithValues(sql, values);
      db.setLogsErrors(true);
      // Every constraint failure is passed over unlogged, and the loop goes on to the next row.
      if (!status.ok() && status.code() != SQLITE_CONSTRAINT) {
        platform::Log("SQLite error " + std::to_string(status.code()) + ": " + status.message() +
                      " (" + db.path() + "; " + sql + ")");
      }
    }
    return true;
  });
  // `stored` is the status of the transaction itself, apart from each row's own result.
  if (!stored) platform::Log("SQLite: rows not stored: " + stored.message() + " (" + sql + ")");
}

void Update(platform::DatabaseQueue& queue, const std::string& sql,
            const std::vector<platform::SqlValue>& values) {
  queue.inDatabase([&](platform::Database& db) {
    if (auto updated = db.executeUpdateWithValues(sql, values); !updated)
      platform::Log("SQLite: " + updated.message() + " (" + db.path() + "; " + sql + ")");
  });
}

int Count(platform::DatabaseQueue& queue, const std::string& sql) {
  int count = 0;
  queue.inDatabase([&](platform::Database& db) {
    platform::ResultSet rs = db.executeQuery(sql);
    // With no row, count stays 0, the same as a real count of zero.
    if (rs.next()) count = rs.integer(0);
  });
  return count;
}

}  // namespace store_statements
