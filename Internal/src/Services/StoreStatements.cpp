#include "Services/StoreStatements.h"

#include <sqlite3.h>

#include "Platform/base/log.h"

namespace store_statements {

void CreateTable(platform::DatabaseQueue& queue, const std::vector<std::string>& statements) {
  queue.inDatabase([&](platform::Database& db) {
    for (const auto& sql : statements)
      if (auto made = db.executeUpdate(sql); !made)
        platform::Log("SQLite: " + made.message() + " (" + db.path() + "; " + sql + ")");
  });
}

void InsertAll(platform::DatabaseQueue& queue, const std::string& sql,
               const std::vector<std::vector<platform::SqlValue>>& rows) {
  if (rows.empty()) return;
  auto stored = queue.inTransaction([&](platform::Database& db) {
    for (const auto& values : rows) {
      // Rows already stored come again with every fetch: their refusal is expected.
      db.setLogsErrors(false);
      platform::SqlStatus status = db.executeUpdateWithValues(sql, values);
      db.setLogsErrors(true);
      if (!status.ok() && status.code() != SQLITE_CONSTRAINT) {
        platform::Log("SQLite error " + std::to_string(status.code()) + ": " + status.message() +
                      " (" + db.path() + "; " + sql + ")");
      }
    }
    return true;
  });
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
    if (rs.next()) count = rs.integer(0);
  });
  return count;
}

}  // namespace store_statements
