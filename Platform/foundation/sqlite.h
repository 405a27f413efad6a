#pragma once
// A small RAII layer over the SQLite C API and the serial database queue built on it.
//
// - `Database` owns one connection. Statements are prepared once per SQL text and cached until the
//   database closes; every value is bound, never formatted into the SQL text.
// - Failures are values (`SqlStatus`: the SQLite result code and its message), never exceptions.
// - `DatabaseQueue` is the one serial queue of a database file: `inDatabase` runs one block at a
//   time while the caller waits.
// - The library is opened by the first `Database::open` of the process; when it cannot be, that
//   open fails (SQLITE_CANTOPEN) with the loader's reason.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// The library's functions, resolved when it is opened (sqlite.cpp).
struct SqliteLibrary;

struct SqlBlob {
  std::vector<std::uint8_t> bytes;
  bool operator==(const SqlBlob&) const = default;
};

// One value bound to or read from a statement: null, integer, real, text or blob.
class SqlValue {
 public:
  using Storage = std::variant<std::monostate, std::int64_t, double, std::string, SqlBlob>;

  SqlValue() = default;
  SqlValue(std::nullptr_t) {}
  SqlValue(bool b) : v_(std::int64_t(b ? 1 : 0)) {}
  SqlValue(int i) : v_(std::int64_t(i)) {}
  SqlValue(long i) : v_(std::int64_t(i)) {}
  SqlValue(long long i) : v_(std::int64_t(i)) {}
  SqlValue(unsigned i) : v_(std::int64_t(i)) {}
  SqlValue(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
  SqlValue(unsigned long long i) : v_(static_cast<std::int64_t>(i)) {}
  SqlValue(float d) : v_(double(d)) {}
  SqlValue(double d) : v_(d) {}
  // A null pointer binds SQL NULL.
  SqlValue(const char* s) {
    if (s) v_ = std::string(s);
  }
  SqlValue(std::string s) : v_(std::move(s)) {}
  SqlValue(std::string_view s) : v_(std::string(s)) {}
  SqlValue(SqlBlob b) : v_(std::move(b)) {}
  template <typename T>
  SqlValue(const std::optional<T>& o) {
    if (o) *this = SqlValue(*o);
  }

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  const Storage& storage() const { return v_; }
  bool operator==(const SqlValue&) const = default;

 private:
  Storage v_;
};

// The outcome of a call: ok, or the SQLite result code with its message.
class [[nodiscard]] SqlStatus {
 public:
  SqlStatus() = default;  // ok
  SqlStatus(int code, std::string message) : code_(code), message_(std::move(message)) {}
  static SqlStatus Ok() { return {}; }
  bool ok() const { return code_ == 0; }
  explicit operator bool() const { return ok(); }
  // The primary SQLite result code (SQLITE_FULL, SQLITE_CANTOPEN, SQLITE_CONSTRAINT ...); 0 when
  // ok.
  int code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  int code_ = 0;
  std::string message_;
};

class Database;

// One prepared statement. Owned by its `Database` (cached) or by a `ResultSet`.
class Statement {
 public:
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  const std::string& sql() const { return sql_; }
  int parameterCount() const;
  // Binds one value; `index` counts from 1 as in SQL.
  SqlStatus bind(int index, const SqlValue& value);
  // Clears earlier bindings and binds values 1..n; the count must match the statement's.
  SqlStatus bindAll(const std::vector<SqlValue>& values);

  enum class Step { Row, Done, Error };
  // On Error, `status()` tells why.
  Step step();
  const SqlStatus& status() const { return status_; }
  // Makes the statement ready to run again and drops its bindings.
  void reset();
  bool readOnly() const;

  int columnCount() const;
  std::string columnName(int column) const;
  // -1 when the statement has no column of that name (compared without regard to case).
  int columnIndex(std::string_view name) const;
  bool columnIsNull(int column) const;
  std::int64_t columnInt64(int column) const;
  double columnDouble(int column) const;
  // Absent for SQL NULL.
  std::optional<std::string> columnText(int column) const;
  SqlBlob columnBlob(int column) const;
  SqlValue columnValue(int column) const;

 private:
  friend class Database;
  friend class ResultSet;
  Statement(Database* db, sqlite3_stmt* stmt, std::string sql);
  const SqliteLibrary* api_;
  Database* db_;
  sqlite3_stmt* stmt_;
  std::string sql_;
  SqlStatus status_;
  bool inUse_ = false;
};

// The rows of one query, read one by one. Must not outlive its `Database` (use it inside the
// block that made it).
class ResultSet {
 public:
  ResultSet() = default;
  ResultSet(ResultSet&& other) noexcept;
  ResultSet& operator=(ResultSet&& other) noexcept;
  ~ResultSet();

  // Moves to the next row; false at the end or on a failure (then `status()` is not ok).
  bool next();
  const SqlStatus& status() const { return status_; }
  bool ok() const { return status_.ok(); }
  void close();

  int columnCount() const;
  std::string columnName(int column) const;
  int columnIndex(std::string_view name) const;

  // Getters by column index (from 0) or by column name. A missing column reads as null.
  bool isNull(int column) const;
  bool isNull(std::string_view name) const;
  std::int64_t int64(int column) const;
  std::int64_t int64(std::string_view name) const;
  int integer(int column) const;
  int integer(std::string_view name) const;
  double real(int column) const;
  double real(std::string_view name) const;
  bool boolean(int column) const;
  bool boolean(std::string_view name) const;
  std::optional<std::string> text(int column) const;
  std::optional<std::string> text(std::string_view name) const;
  SqlBlob blob(int column) const;
  SqlBlob blob(std::string_view name) const;
  SqlValue value(int column) const;
  SqlValue value(std::string_view name) const;

 private:
  friend class Database;
  ResultSet(Statement* stmt, std::unique_ptr<Statement> owned, SqlStatus status);
  bool hasColumn(int column) const;
  Statement* stmt_ = nullptr;
  // The column names of this run, read once on its first row (a statement prepared again after
  // a change of the schema may name other columns, so they are not kept across runs).
  mutable std::vector<std::string> names_;
  std::unique_ptr<Statement> owned_;
  SqlStatus status_;
  bool onRow_ = false;
  bool done_ = false;
};

class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens the file read-write, creating it when missing. A failure is kept and returned by
  // every later call until a successful open.
  SqlStatus open(const std::string& path);
  void close();
  bool isOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }
  // Failures are written to the console log (default on). Off for callers that expect refusals.
  void setLogsErrors(bool on) { logsErrors_ = on; }

  // Runs statements without values, one after another (schema scripts); stops at the first failure.
  SqlStatus executeScript(const std::string& sql);

  // One statement, every value bound in order.
  SqlStatus executeUpdateWithValues(const std::string& sql, const std::vector<SqlValue>& values);
  template <typename... A>
  SqlStatus executeUpdate(const std::string& sql, A&&... args) {
    return executeUpdateWithValues(sql, std::vector<SqlValue>{SqlValue(std::forward<A>(args))...});
  }
  ResultSet executeQueryWithValues(const std::string& sql, const std::vector<SqlValue>& values);
  template <typename... A>
  ResultSet executeQuery(const std::string& sql, A&&... args) {
    return executeQueryWithValues(sql, std::vector<SqlValue>{SqlValue(std::forward<A>(args))...});
  }

  std::int64_t lastInsertRowId() const;
  // Rows changed by the last insert, update or delete.
  int changes() const;
  // Rows changed through this connection since it opened (no statement is run).
  std::int64_t totalChanges() const;
  // A number that changes whenever another connection commits a change to the file. For a
  // rollback-journal file it is the file's change counter, read without taking a lock (a writer
  // in the middle of its commit is seen after it); for a write-ahead log it is
  // PRAGMA data_version.
  std::int64_t otherChangesStamp();

  SqlStatus beginTransaction();
  SqlStatus commit();
  SqlStatus rollback();
  bool inTransaction() const;

  // The cached statement of this SQL text, prepared on first use. Null with `status` set on a
  // failure. The statement stays owned by the database.
  Statement* cachedStatement(const std::string& sql, SqlStatus* status);

 private:
  friend class Statement;
  SqlStatus fail(SqlStatus status, const std::string& sql);
  SqlStatus prepare(const std::string& sql, sqlite3_stmt** out, const char** tail = nullptr);
  SqlStatus closedStatus() const;
  SqlStatus stepToEnd(Statement& stmt);

  const SqliteLibrary* api_ = nullptr;  // set by the first open that found the library
  sqlite3* db_ = nullptr;
  std::string path_;
  SqlStatus openStatus_{21 /* SQLITE_MISUSE */, "database is not open"};
  bool logsErrors_ = true;
  std::string walChecked_;  // the path whose journal mode `wal_` tells
  bool wal_ = false;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

// The serial queue of one database file.
class DatabaseQueue {
 public:
  // Opens or creates the file. A failure does not stop the queue: every block then gets a
  // database whose calls return the open error (queries read no rows).
  explicit DatabaseQueue(std::string path);
  ~DatabaseQueue();
  DatabaseQueue(const DatabaseQueue&) = delete;
  DatabaseQueue& operator=(const DatabaseQueue&) = delete;

  const std::string& path() const { return path_; }
  SqlStatus openStatus();

  // Runs `block` with the database: one block at a time, the caller waits until it has run.
  // A block may call back into the same queue on its own thread; that runs at once.
  void inDatabase(const std::function<void(Database&)>& block);
  // Runs `block` inside a transaction: committed when it returns true, rolled back when it
  // returns false. The result is the first failure of begin, commit or rollback, or ok.
  SqlStatus inTransaction(const std::function<bool(Database&)>& block);
  void close();

 private:
  std::string path_;
  std::recursive_mutex mutex_;
  Database db_;
  SqlStatus openStatus_;
};

// Test hook: makes SQLite fail as it does when a file cannot be opened or the disk is full.
enum class SqlFault { None, CannotOpen, DiskFull };
// Process-wide until set back to None. CannotOpen fails every open; DiskFull fails every
// statement that writes.
void SetSqlFaultForTesting(SqlFault fault);

class ScopedSqlFault {
 public:
  explicit ScopedSqlFault(SqlFault fault) { SetSqlFaultForTesting(fault); }
  ~ScopedSqlFault() { SetSqlFaultForTesting(SqlFault::None); }
  ScopedSqlFault(const ScopedSqlFault&) = delete;
  ScopedSqlFault& operator=(const ScopedSqlFault&) = delete;
};

}  // namespace platform
