/*
 * Wraps the SQLite library, loaded at run time, in three layers. Database owns one connection and
 * a cache of prepared Statements keyed by SQL text. ResultSet walks the rows of one query and
 * borrows a cached Statement, or owns a private copy when the cached one is busy. DatabaseQueue
 * serialises every use of one Database behind a recursive mutex and adds commit-or-rollback
 * transactions. Every failure goes through Database::fail, which may log it and hands the
 * SqlStatus back. A process-wide test fault can make opens or writing steps fail.
 */
#include "Platform/foundation/sqlite.h"

#include <sqlite3.h>
#include <strings.h>

#include "Platform/base/context.h"
#include "Platform/base/log.h"
#include "Platform/base/shared_library.h"

namespace platform {

namespace {

// Holds the fault set by SetSqlFaultForTesting. Database::open reads it for CannotOpen and
// Statement::step reads it for DiskFull. It is atomic, so a test thread can change it while other
// threads read it without a lock.
std::atomic<SqlFault>& FaultSlot() {
  struct Tag;
  return PlatformValue<Tag, std::atomic<SqlFault>>();
}

}  // namespace

// One function pointer per SQLite call this file makes; every call goes through these. A new call
// needs a field here and a bind line in Sqlite().
struct SqliteLibrary {
  decltype(&::sqlite3_config) config;
  decltype(&::sqlite3_open_v2) open_v2;
  decltype(&::sqlite3_close) close;
  decltype(&::sqlite3_close_v2) close_v2;
  decltype(&::sqlite3_busy_timeout) busy_timeout;
  decltype(&::sqlite3_errmsg) errmsg;
  decltype(&::sqlite3_errstr) errstr;
  decltype(&::sqlite3_prepare_v2) prepare_v2;
  decltype(&::sqlite3_finalize) finalize;
  decltype(&::sqlite3_reset) reset;
  decltype(&::sqlite3_clear_bindings) clear_bindings;
  decltype(&::sqlite3_step) step;
  decltype(&::sqlite3_stmt_readonly) stmt_readonly;
  decltype(&::sqlite3_bind_parameter_count) bind_parameter_count;
  decltype(&::sqlite3_bind_null) bind_null;
  decltype(&::sqlite3_bind_int64) bind_int64;
  decltype(&::sqlite3_bind_double) bind_double;
  decltype(&::sqlite3_bind_text64) bind_text64;
  decltype(&::sqlite3_bind_blob64) bind_blob64;
  decltype(&::sqlite3_column_count) column_count;
  decltype(&::sqlite3_column_name) column_name;
  decltype(&::sqlite3_column_type) column_type;
  decltype(&::sqlite3_column_int64) column_int64;
  decltype(&::sqlite3_column_double) column_double;
  decltype(&::sqlite3_column_text) column_text;
  decltype(&::sqlite3_column_blob) column_blob;
  decltype(&::sqlite3_column_bytes) column_bytes;
  decltype(&::sqlite3_last_insert_rowid) last_insert_rowid;
  decltype(&::sqlite3_changes) changes;
  decltype(&::sqlite3_total_changes64) total_changes64;
  decltype(&::sqlite3_get_autocommit) get_autocommit;
  decltype(&::sqlite3_file_control) file_control;
};

namespace {

// The library is opened by the first database of the process; nullptr and the loader's reason
// when it cannot be.
const SqliteLibrary* Sqlite(std::string* error) {
  // Being a function-local static, it is built once per process, even when several threads open
  // databases at the same time.
  static LazyLibrary<SqliteLibrary> library(
      "libsqlite3.so.0",
      [](SymbolBinder& bind, SqliteLibrary& t) {
        bind(t.config, "sqlite3_config");
        bind(t.open_v2, "sqlite3_open_v2");
        bind(t.close, "sqlite3_close");
        bind(t.close_v2, "sqlite3_close_v2");
        bind(t.busy_timeout, "sqlite3_busy_timeout");
        bind(t.errmsg, "sqlite3_errmsg");
        bind(t.errstr, "sqlite3_errstr");
        bind(t.prepare_v2, "sqlite3_prepare_v2");
        bind(t.finalize, "sqlite3_finalize");
        bind(t.reset, "sqlite3_reset");
        bind(t.clear_bindings, "sqlite3_clear_bindings");
        bind(t.step, "sqlite3_step");
        bind(t.stmt_readonly, "sqlite3_stmt_readonly");
        bind(t.bind_parameter_count, "sqlite3_bind_parameter_count");
        bind(t.bind_null, "sqlite3_bind_null");
        bind(t.bind_int64, "sqlite3_bind_int64");
        bind(t.bind_double, "sqlite3_bind_double");
        bind(t.bind_text64, "sqlite3_bind_text64");
        bind(t.bind_blob64, "sqlite3_bind_blob64");
        bind(t.column_count, "sqlite3_column_count");
        bind(t.column_name, "sqlite3_column_name");
        bind(t.column_type, "sqlite3_column_type");
        bind(t.column_int64, "sqlite3_column_int64");
        bind(t.column_double, "sqlite3_column_double");
        bind(t.column_text, "sqlite3_column_text");
        bind(t.column_blob, "sqlite3_column_blob");
        bind(t.column_bytes, "sqlite3_column_bytes");
        bind(t.last_insert_rowid, "sqlite3_last_insert_rowid");
        bind(t.changes, "sqlite3_changes");
        bind(t.total_changes64, "sqlite3_total_changes64");
        bind(t.get_autocommit, "sqlite3_get_autocommit");
        bind(t.file_control, "sqlite3_file_control");
      },
      // The library's memory statistics take one process-wide lock around every allocation,
      // which makes connections on different threads wait for each other. Nothing here reads
      // them: turned off before anything else is asked of the library.
      [](const SqliteLibrary& t) { t.config(SQLITE_CONFIG_MEMSTATUS, 0); });
  return library.get(error);
}

// With a connection, it takes that connection's last error message; without one, the generic text
// for rc. The mask keeps the primary result code, so an extended code such as
// SQLITE_IOERR_SHORT_READ (522) is reported as SQLITE_IOERR (10).
SqlStatus StatusOf(const SqliteLibrary& api, sqlite3* db, int rc) {
  const char* msg = db ? api.errmsg(db) : api.errstr(rc);
  return SqlStatus(rc & 0xff, msg ? msg : "unknown error");
}

}  // namespace

void SetSqlFaultForTesting(SqlFault fault) { FaultSlot().store(fault); }

// ---- Statement ----

Statement::Statement(Database* db, sqlite3_stmt* stmt, std::string sql)
    : api_(db->api_), db_(db), stmt_(stmt), sql_(std::move(sql)) {}

// The statement handle belongs to this object. Cached statements are finalised when
// Database::close clears the cache.
Statement::~Statement() { api_->finalize(stmt_); }

int Statement::parameterCount() const { return api_->bind_parameter_count(stmt_); }

// The index is one-based. SQLITE_TRANSIENT makes SQLite copy text and blob bytes, so the SqlValue
// may be destroyed right after the call. A failure is logged and also kept in status_.
SqlStatus Statement::bind(int index, const SqlValue& value) {
  int rc = SQLITE_OK;
  const auto& v = value.storage();
  if (std::holds_alternative<std::monostate>(v)) {
    rc = api_->bind_null(stmt_, index);
  } else if (auto i = std::get_if<std::int64_t>(&v)) {
    rc = api_->bind_int64(stmt_, index, *i);
  } else if (auto d = std::get_if<double>(&v)) {
    rc = api_->bind_double(stmt_, index, *d);
  } else if (auto s = std::get_if<std::string>(&v)) {
    rc = api_->bind_text64(stmt_, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else if (auto b = std::get_if<SqlBlob>(&v)) {
    rc = api_->bind_blob64(stmt_, index, b->bytes.data(), b->bytes.size(), SQLITE_TRANSIENT);
  }
  if (rc != SQLITE_OK) {
    status_ = db_->fail(StatusOf(*api_, db_->db_, rc), sql_);
    return status_;
  }
  return {};
}

// Resetting and clearing first lets a cached statement that ran before start fresh. A count
// mismatch fails before anything is bound, e.g. "statement takes 2 values, 3 given". Binding stops
// at the first value that fails.
SqlStatus Statement::bindAll(const std::vector<SqlValue>& values) {
  api_->reset(stmt_);
  api_->clear_bindings(stmt_);
  status_ = {};
  if (static_cast<int>(values.size()) != parameterCount()) {
    status_ = db_->fail(
        SqlStatus(SQLITE_RANGE, "statement takes " + std::to_string(parameterCount()) +
                                    " values, " + std::to_string(values.size()) + " given"),
        sql_);
    return status_;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    if (auto st = bind(static_cast<int>(i) + 1, values[i]); !st) return st;
  }
  return {};
}

Statement::Step Statement::step() {
  // The injected disk-full fault hits only statements that write, so reads keep working while
  // writes fail with SQLITE_FULL.
  if (!readOnly() && FaultSlot().load() == SqlFault::DiskFull) {
    status_ = db_->fail(SqlStatus(SQLITE_FULL, api_->errstr(SQLITE_FULL)), sql_);
    return Step::Error;
  }
  int rc = api_->step(stmt_);
  if (rc == SQLITE_ROW) return Step::Row;
  if (rc == SQLITE_DONE) return Step::Done;
  status_ = db_->fail(StatusOf(*api_, db_->db_, rc), sql_);
  return Step::Error;
}

// Also clears the bindings, so values from the last run do not leak into the next one.
void Statement::reset() {
  api_->reset(stmt_);
  api_->clear_bindings(stmt_);
}

bool Statement::readOnly() const { return api_->stmt_readonly(stmt_) != 0; }

int Statement::columnCount() const { return api_->column_count(stmt_); }

std::string Statement::columnName(int column) const {
  const char* n = api_->column_name(stmt_, column);
  return n ? n : "";
}

// Names must match in full length and ignore case; the first match wins, and -1 means none. Each
// call walks every column again; ResultSet keeps the names instead.
int Statement::columnIndex(std::string_view name) const {
  int n = columnCount();
  for (int i = 0; i < n; ++i) {
    const char* c = api_->column_name(stmt_, i);
    if (c && std::string_view(c).size() == name.size() &&
        strncasecmp(c, name.data(), name.size()) == 0) {
      return i;
    }
  }
  return -1;
}

bool Statement::columnIsNull(int column) const {
  return api_->column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::columnInt64(int column) const { return api_->column_int64(stmt_, column); }

double Statement::columnDouble(int column) const { return api_->column_double(stmt_, column); }

std::optional<std::string> Statement::columnText(int column) const {
  // column_text is called before column_bytes, so the byte count is the one for the text form.
  // Taking the length from that count keeps embedded zero bytes. A NULL column gives nullopt.
  auto p = reinterpret_cast<const char*>(api_->column_text(stmt_, column));
  if (!p) return std::nullopt;
  return std::string(p, static_cast<size_t>(api_->column_bytes(stmt_, column)));
}

// NULL and zero-length blobs both come back as an empty SqlBlob.
SqlBlob Statement::columnBlob(int column) const {
  auto p = static_cast<const std::uint8_t*>(api_->column_blob(stmt_, column));
  int n = api_->column_bytes(stmt_, column);
  SqlBlob b;
  if (p && n > 0) b.bytes.assign(p, p + n);
  return b;
}

// Converts by the stored type of this row's value. NULL, and any type not listed, gives a default
// SqlValue.
SqlValue Statement::columnValue(int column) const {
  switch (api_->column_type(stmt_, column)) {
    case SQLITE_INTEGER:
      return SqlValue(static_cast<long long>(columnInt64(column)));
    case SQLITE_FLOAT:
      return SqlValue(columnDouble(column));
    case SQLITE_TEXT:
      return SqlValue(*columnText(column));
    case SQLITE_BLOB:
      return SqlValue(columnBlob(column));
    default:
      return SqlValue();
  }
}

// ---- ResultSet ----

ResultSet::ResultSet(Statement* stmt, std::unique_ptr<Statement> owned, SqlStatus status)
    : stmt_(stmt), owned_(std::move(owned)), status_(std::move(status)) {
  // A result set born with a failed status never steps, so next() returns false at once.
  if (!status_.ok()) done_ = true;
}

ResultSet::ResultSet(ResultSet&& other) noexcept { *this = std::move(other); }

// The source is left done and without a statement, so its destructor releases nothing.
ResultSet& ResultSet::operator=(ResultSet&& other) noexcept {
  if (this != &other) {
    close();
    stmt_ = std::exchange(other.stmt_, nullptr);
    owned_ = std::move(other.owned_);
    status_ = std::move(other.status_);
    names_ = std::move(other.names_);
    other.names_.clear();
    onRow_ = std::exchange(other.onRow_, false);
    done_ = std::exchange(other.done_, true);
  }
  return *this;
}

ResultSet::~ResultSet() { close(); }

// Resetting the borrowed statement releases its read and bindings, and clearing inUse_ lets the
// cache hand it out again. A private copy held in owned_ is destroyed here. Calling close twice is
// harmless.
void ResultSet::close() {
  if (stmt_) {
    stmt_->reset();
    stmt_->inUse_ = false;
  }
  stmt_ = nullptr;
  owned_.reset();
  names_.clear();
  onRow_ = false;
  done_ = true;
}

bool ResultSet::next() {
  // onRow_ is cleared first, so column reads after the last row or after an error return the
  // defaults.
  onRow_ = false;
  if (done_ || !stmt_) return false;
  switch (stmt_->step()) {
    case Statement::Step::Row:
      onRow_ = true;
      return true;
    case Statement::Step::Done:
      done_ = true;
      return false;
    case Statement::Step::Error:
      status_ = stmt_->status();
      done_ = true;
      return false;
  }
  return false;
}

int ResultSet::columnCount() const { return stmt_ ? stmt_->columnCount() : 0; }

std::string ResultSet::columnName(int column) const {
  return hasColumn(column) ? stmt_->columnName(column) : std::string();
}

// Before any row it asks the statement. On a row it fills names_ once on the first call, and close
// and move clear it again.
int ResultSet::columnIndex(std::string_view name) const {
  if (!stmt_) return -1;
  if (!onRow_) return stmt_->columnIndex(name);
  if (names_.empty()) {
    const int n = stmt_->columnCount();
    names_.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) names_.push_back(stmt_->columnName(i));
  }
  for (size_t i = 0; i < names_.size(); ++i) {
    const std::string& c = names_[i];
    if (c.size() != name.size()) continue;
    // Most names of one size differ in their first letter.
    if (c.empty() || ((c[0] | 0x20) == (name[0] | 0x20) &&
                      strncasecmp(c.data(), name.data(), name.size()) == 0)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Reads outside a row or out of range fall back to defaults: isNull true, numbers 0, text nullopt,
// an empty blob, a null value.
bool ResultSet::hasColumn(int column) const {
  return stmt_ && onRow_ && column >= 0 && column < stmt_->columnCount();
}

bool ResultSet::isNull(int column) const {
  return !hasColumn(column) || stmt_->columnIsNull(column);
}
bool ResultSet::isNull(std::string_view name) const { return isNull(columnIndex(name)); }

std::int64_t ResultSet::int64(int column) const {
  return hasColumn(column) ? stmt_->columnInt64(column) : 0;
}
std::int64_t ResultSet::int64(std::string_view name) const { return int64(columnIndex(name)); }

// static_cast keeps only what fits in an int, so 64-bit values outside that range do not survive.
int ResultSet::integer(int column) const { return static_cast<int>(int64(column)); }
int ResultSet::integer(std::string_view name) const { return integer(columnIndex(name)); }

double ResultSet::real(int column) const {
  return hasColumn(column) ? stmt_->columnDouble(column) : 0.0;
}
double ResultSet::real(std::string_view name) const { return real(columnIndex(name)); }

bool ResultSet::boolean(int column) const { return int64(column) != 0; }
bool ResultSet::boolean(std::string_view name) const { return boolean(columnIndex(name)); }

std::optional<std::string> ResultSet::text(int column) const {
  return hasColumn(column) ? stmt_->columnText(column) : std::nullopt;
}
std::optional<std::string> ResultSet::text(std::string_view name) const {
  return text(columnIndex(name));
}

SqlBlob ResultSet::blob(int column) const {
  return hasColumn(column) ? stmt_->columnBlob(column) : SqlBlob{};
}
SqlBlob ResultSet::blob(std::string_view name) const { return blob(columnIndex(name)); }

SqlValue ResultSet::value(int column) const {
  return hasColumn(column) ? stmt_->columnValue(column) : SqlValue();
}
SqlValue ResultSet::value(std::string_view name) const { return value(columnIndex(name)); }

// ---- Database ----

Database::~Database() { close(); }

// Any earlier connection is closed first. Each failure is kept in openStatus_, so later calls on
// the closed database report why it never opened. The flags open read-write, create a missing file
// and serialise use of the connection across threads.
SqlStatus Database::open(const std::string& path) {
  close();
  path_ = path;
  std::string why;
  api_ = Sqlite(&why);
  if (!api_) {
    openStatus_ = SqlStatus(SQLITE_CANTOPEN, why);
    return fail(openStatus_, "open " + path);
  }
  if (FaultSlot().load() == SqlFault::CannotOpen) {
    openStatus_ = SqlStatus(SQLITE_CANTOPEN, api_->errstr(SQLITE_CANTOPEN));
    return fail(openStatus_, "open " + path);
  }
  sqlite3* db = nullptr;
  int rc =
      api_->open_v2(path.c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    openStatus_ = StatusOf(*api_, db, rc);
    // open_v2 can return a handle even when it fails; it is closed so nothing leaks.
    api_->close(db);
    return fail(openStatus_, "open " + path);
  }
  // For up to 5000 ms, the connection waits on locks held by other connections before failing with
  // SQLITE_BUSY.
  api_->busy_timeout(db, 5000);
  db_ = db;
  openStatus_ = {};
  return {};
}

void Database::close() {
  // Clearing the cache finalises every cached statement before close_v2. Clearing walChecked_
  // makes the next open ask the journal mode again.
  cache_.clear();
  walChecked_.clear();
  if (db_) {
    api_->close_v2(db_);
    db_ = nullptr;
    // From here on, every call reports this misuse status through closedStatus().
    openStatus_ = SqlStatus(SQLITE_MISUSE, "database is closed");
  }
}

SqlStatus Database::closedStatus() const { return openStatus_; }

// The status is returned unchanged, so callers can write return fail(...). Logging happens only
// when logsErrors_ is set.
SqlStatus Database::fail(SqlStatus status, const std::string& sql) {
  if (logsErrors_) {
    Log("SQLite error " + std::to_string(status.code()) + ": " + status.message() + " (" +
        (path_.empty() ? std::string("no file") : path_) + "; " + sql + ")");
  }
  return status;
}

SqlStatus Database::prepare(const std::string& sql, sqlite3_stmt** out, const char** tail) {
  *out = nullptr;
  if (!db_) return closedStatus();
  // The length passed counts the terminating zero of c_str(). Text that holds only white space or
  // comments gives SQLITE_OK with *out left null.
  int rc = api_->prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()) + 1, out, tail);
  if (rc != SQLITE_OK) {
    api_->finalize(*out);
    *out = nullptr;
    return fail(StatusOf(*api_, db_, rc), sql);
  }
  return {};
}

// There is one statement per exact SQL text; the pointer stays owned by cache_ until close(). Text
// with no statement fails with SQLITE_MISUSE. Only the first statement of the text is prepared.
Statement* Database::cachedStatement(const std::string& sql, SqlStatus* status) {
  if (auto it = cache_.find(sql); it != cache_.end()) return it->second.get();
  sqlite3_stmt* raw = nullptr;
  SqlStatus st = prepare(sql, &raw);
  if (status) *status = st;
  if (!st) return nullptr;
  if (!raw) {
    if (status) *status = fail(SqlStatus(SQLITE_MISUSE, "no statement in the text"), sql);
    return nullptr;
  }
  auto stmt = std::unique_ptr<Statement>(new Statement(this, raw, sql));
  Statement* p = stmt.get();
  cache_.emplace(sql, std::move(stmt));
  return p;
}

// Rows are thrown away; only the final status matters.
SqlStatus Database::stepToEnd(Statement& stmt) {
  for (;;) {
    switch (stmt.step()) {
      case Statement::Step::Row:
        continue;
      case Statement::Step::Done:
        return {};
      case Statement::Step::Error:
        return stmt.status();
    }
  }
}

// Prepares and runs one statement at a time, none of them cached; each is finalised when its
// Statement goes out of scope. piece is that statement's own text, used in the log. The script
// stops at the first failure, and statements that already ran stay applied.
SqlStatus Database::executeScript(const std::string& sql) {
  if (!db_) return fail(closedStatus(), sql);
  const char* rest = sql.c_str();
  const char* end = rest + sql.size();
  while (rest < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = api_->prepare_v2(db_, rest, static_cast<int>(end - rest), &raw, &tail);
    std::string piece(rest,
                      tail ? static_cast<size_t>(tail - rest) : static_cast<size_t>(end - rest));
    if (rc != SQLITE_OK) {
      api_->finalize(raw);
      return fail(StatusOf(*api_, db_, rc), piece);
    }
    if (!raw) break;  // only white space or comments left
    Statement stmt(this, raw, piece);
    if (auto st = stepToEnd(stmt); !st) return st;
    // When tail has not moved past rest, nothing was used up; stopping here avoids an endless
    // loop.
    if (!tail || tail == rest) break;
    rest = tail;
  }
  return {};
}

SqlStatus Database::executeUpdateWithValues(const std::string& sql,
                                            const std::vector<SqlValue>& values) {
  if (!db_) return fail(closedStatus(), sql);
  SqlStatus st;
  std::unique_ptr<Statement> owned;
  Statement* stmt = cachedStatement(sql, &st);
  if (!stmt) return st;
  // A statement held by an open ResultSet cannot be reset under it, so a private copy runs and is
  // finalised on return.
  if (stmt->inUse_) {
    // The cached one is held by an open result set: run a private copy.
    sqlite3_stmt* raw = nullptr;
    if (st = prepare(sql, &raw); !st) return st;
    owned.reset(new Statement(this, raw, sql));
    stmt = owned.get();
  }
  st = stmt->bindAll(values);
  if (st) st = stepToEnd(*stmt);
  // Resetting on both success and failure leaves the cached statement without bindings or an open
  // step for its next caller.
  stmt->reset();
  return st;
}

ResultSet Database::executeQueryWithValues(const std::string& sql,
                                           const std::vector<SqlValue>& values) {
  if (!db_) return ResultSet(nullptr, nullptr, fail(closedStatus(), sql));
  SqlStatus st;
  std::unique_ptr<Statement> owned;
  Statement* stmt = cachedStatement(sql, &st);
  if (!stmt) return ResultSet(nullptr, nullptr, st);
  if (stmt->inUse_) {
    sqlite3_stmt* raw = nullptr;
    if (st = prepare(sql, &raw); !st) return ResultSet(nullptr, nullptr, st);
    owned.reset(new Statement(this, raw, sql));
    stmt = owned.get();
  }
  st = stmt->bindAll(values);
  if (!st) {
    stmt->reset();
    return ResultSet(nullptr, nullptr, st);
  }
  // Only the cached statement is marked busy. It stays busy until the ResultSet closes, so a
  // second query on the same text meanwhile gets a private copy, which the ResultSet then owns.
  if (!owned) stmt->inUse_ = true;
  return ResultSet(stmt, std::move(owned), st);
}

std::int64_t Database::lastInsertRowId() const { return db_ ? api_->last_insert_rowid(db_) : 0; }

int Database::changes() const { return db_ ? api_->changes(db_) : 0; }

std::int64_t Database::totalChanges() const { return db_ ? api_->total_changes64(db_) : 0; }

std::int64_t Database::otherChangesStamp() {
  if (!db_) return 0;
  if (walChecked_ != path_) {
    // The journal mode of a file is set by whoever made it: asked once per path.
    ResultSet rs = executeQuery("PRAGMA journal_mode;");
    wal_ = rs.next() && rs.text(0).value_or("") == "wal";
    walChecked_ = path_;
  }
  if (!wal_) {
    sqlite3_file* file = nullptr;
    if (api_->file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
        file->pMethods) {
      // The buffer starts at zero, so a short read of a new, empty file yields 0 instead of an
      // error.
      unsigned char counter[4] = {0, 0, 0, 0};
      const int rc = file->pMethods->xRead(file, counter, 4, 24);
      if (rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ) {
        return std::int64_t(counter[0]) << 24 | std::int64_t(counter[1]) << 16 |
               std::int64_t(counter[2]) << 8 | counter[3];
      }
    }
  }
  ResultSet rs = executeQuery("PRAGMA data_version;");
  return rs.next() ? rs.int64(0) : -1;
}

// These run as plain cached updates. inTransaction() is true while autocommit is off.
SqlStatus Database::beginTransaction() { return executeUpdate("BEGIN"); }
SqlStatus Database::commit() { return executeUpdate("COMMIT"); }
SqlStatus Database::rollback() { return executeUpdate("ROLLBACK"); }
bool Database::inTransaction() const { return db_ && api_->get_autocommit(db_) == 0; }

// ---- DatabaseQueue ----

DatabaseQueue::DatabaseQueue(std::string path) : path_(std::move(path)) {
  // Opens at once. A failure is kept in openStatus_ rather than thrown, and the queue still holds
  // the closed database.
  openStatus_ = db_.open(path_);
}

DatabaseQueue::~DatabaseQueue() { close(); }

SqlStatus DatabaseQueue::openStatus() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return openStatus_;
}

// The mutex is recursive, so the block may call back into this queue on the same thread without
// deadlock. Other threads wait until it returns.
void DatabaseQueue::inDatabase(const std::function<void(Database&)>& block) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  block(db_);
}

// The block returns true to commit and false to roll back. A nested call from inside the block
// fails at BEGIN, because SQLite refuses to start a transaction inside another one.
SqlStatus DatabaseQueue::inTransaction(const std::function<bool(Database&)>& block) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (auto st = db_.beginTransaction(); !st) return st;
  bool keep = false;
  try {
    keep = block(db_);
  } catch (...) {
    (void)db_.rollback();  // the exception is what the caller hears
    throw;
  }
  if (!keep) return db_.rollback();
  if (auto st = db_.commit(); !st) {
    (void)db_.rollback();  // the commit's failure is what the caller hears
    return st;
  }
  return {};
}

// Taking the lock means close waits for any block running on another thread.
void DatabaseQueue::close() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  db_.close();
}

}  // namespace platform
