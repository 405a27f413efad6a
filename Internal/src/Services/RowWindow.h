#pragma once
// Reads the rows of a store's table one by one in `created` order, newest first, the way a list
// asks for them: row 0, row 1, row 2 ... Reading the n-th row with OFFSET skips the n rows before
// it, so a whole list costs the square of its length. This reader keeps a window of rows read
// ahead instead and continues from the last row it read (by its key: `created`, then rowid), so
// every row costs the same however long the table is. Rows asked out of order are read from their
// place with OFFSET. The window is dropped whenever the table may have changed: after the store's
// own writes (`invalidate`) and whenever the database reports a change since it was read.
//
// Rows with the same `created` come newest-inserted first (rowid descending), as the index on
// `created` hands them.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/foundation/sqlite.h"

namespace store_statements {

template <class Row>
class RowWindow {
 public:
  using Make = std::function<std::shared_ptr<Row>(const platform::ResultSet&)>;

  RowWindow(const std::string& table, Make make)
      : make_(std::move(make)),
        fromPlace_("SELECT *, rowid AS window_rowid FROM " + table +
                   " ORDER BY created DESC, rowid DESC LIMIT ? OFFSET ?;"),
        afterKey_("SELECT *, rowid AS window_rowid FROM " + table +
                  " WHERE (created, rowid) < (?, ?) ORDER BY created DESC, rowid DESC LIMIT ?;") {}

  // The row at `index` (a copy the caller may change); nullptr past the end or below 0.
  std::shared_ptr<Row> rowAt(platform::DatabaseQueue& queue, int index) {
    if (index < 0) return nullptr;
    std::shared_ptr<Row> row;
    queue.inDatabase([&](platform::Database& db) {
      const Stamp now = stamp(db);
      if (!valid_ || now != stamp_) clear();
      stamp_ = now;
      valid_ = true;
      if (!holds(index)) load(db, index);
      if (holds(index)) row = std::make_shared<Row>(*rows_[index - first_]);
      // After a read the table is as it was: only later changes count.
    });
    return row;
  }

  // The store changed the table itself.
  void invalidate() { valid_ = false; }

 private:
  static constexpr int kFirstWindow = 32;
  static constexpr int kLargestWindow = 1024;

  struct Stamp {
    std::int64_t changes = -1;  // changes made through this connection
    std::int64_t version = -1;  // changes made through other connections
    bool operator==(const Stamp&) const = default;
  };

  static Stamp stamp(platform::Database& db) {
    Stamp s;
    platform::ResultSet rs = db.executeQuery("SELECT total_changes();");
    if (rs.next()) s.changes = rs.int64(0);
    rs.close();
    platform::ResultSet version = db.executeQuery("PRAGMA data_version;");
    if (version.next()) s.version = version.int64(0);
    return s;
  }

  bool holds(int index) const {
    return index >= first_ && index - first_ < static_cast<int>(rows_.size());
  }

  void clear() {
    rows_.clear();
    first_ = 0;
    size_ = kFirstWindow;
    keyed_ = false;
  }

  void load(platform::Database& db, int index) {
    const bool next = keyed_ && !rows_.empty() && index == first_ + static_cast<int>(rows_.size());
    // A list read in order asks for ever more: each window in a row is twice the last.
    size_ = next ? std::min(size_ * 2, kLargestWindow) : kFirstWindow;
    platform::ResultSet rs = next ? db.executeQuery(afterKey_, lastCreated_, lastRowid_, size_)
                                  : db.executeQuery(fromPlace_, size_, index);
    const int first = next ? first_ + static_cast<int>(rows_.size()) : index;
    std::vector<std::shared_ptr<Row>> rows;
    platform::SqlValue created;
    std::int64_t rowid = 0;
    while (rs.next()) {
      rows.push_back(make_(rs));
      created = rs.value("created");
      rowid = rs.int64("window_rowid");
    }
    if (!rs.ok()) rows.clear();
    rows_ = std::move(rows);
    first_ = first;
    lastCreated_ = created;
    lastRowid_ = rowid;
    // A row without a time cannot be continued from by key (nothing compares below null), and a
    // short window may have stopped before such rows: the next window starts again by place.
    keyed_ = !rows_.empty() && !created.isNull() && static_cast<int>(rows_.size()) == size_;
  }

  Make make_;
  std::string fromPlace_;
  std::string afterKey_;
  bool valid_ = false;
  Stamp stamp_;
  int first_ = 0;
  int size_ = kFirstWindow;
  std::vector<std::shared_ptr<Row>> rows_;
  bool keyed_ = false;
  platform::SqlValue lastCreated_;
  std::int64_t lastRowid_ = 0;
};

}  // namespace store_statements
