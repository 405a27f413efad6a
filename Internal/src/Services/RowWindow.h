#pragma once
// Reads the rows of a store's table one by one in `created` order, newest first, the way a list
// asks for them: row 0, row 1, row 2 ... Reading the n-th row with OFFSET skips the n rows before
// it, so a whole list costs the square of its length. This reader keeps a window of rows read
// ahead instead and continues from the last row it read (by its key: `created`, then rowid), so
// every row costs the same however long the table is. The first row asked out of order reads the
// list's order once (the rowids alone, from the index); from then on any row is one seek by rowid,
// in any order. The window is dropped after the store's own writes (`invalidate`); the window and
// the order both are dropped whenever the database reports a change since they were read (the
// order outlives an `invalidate` that changed nothing, such as a fetch that brought no new row).
//
// A row of the window is handed to the caller itself, not copied: the caller owns it and may
// change it. The same place asked again is read again by its rowid.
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
        fromTop_("SELECT *, rowid AS window_rowid FROM " + table +
                 " ORDER BY created DESC, rowid DESC LIMIT ?;"),
        afterKey_("SELECT *, rowid AS window_rowid FROM " + table +
                  " WHERE (created, rowid) < (?, ?) ORDER BY created DESC, rowid DESC LIMIT ?;"),
        order_("SELECT rowid FROM " + table + " ORDER BY created DESC, rowid DESC;"),
        byRowid_("SELECT *, rowid AS window_rowid FROM " + table + " WHERE rowid = ?;") {}

  // The row at `index`, the caller's own; nullptr past the end or below 0.
  std::shared_ptr<Row> rowAt(platform::DatabaseQueue& queue, int index) {
    if (index < 0) return nullptr;
    std::shared_ptr<Row> row;
    queue.inDatabase([&](platform::Database& db) {
      const Stamp now = stamp(db);
      if (now != stamp_) {
        clear();
        clearOrder();
      } else if (!valid_) {
        clear();
      }
      stamp_ = now;
      valid_ = true;
      if (!holds(index)) load(db, index);
      if (!holds(index)) return;
      row = take(db, index);
      if (row) return;
      // The row is gone although the file reports no change (a writer in the middle of its
      // commit): everything is read afresh.
      clear();
      clearOrder();
      load(db, index);
      if (holds(index)) row = take(db, index);
      // After a read the table is as it was: only later changes count.
    });
    return row;
  }

  // The store changed the table itself.
  void invalidate() { valid_ = false; }

 private:
  static constexpr int kFirstWindow = 32;
  static constexpr int kJumpWindow = 4;
  static constexpr int kLargestWindow = 1024;

  struct Stamp {
    std::int64_t changes = -1;  // changes made through this connection
    std::int64_t version = -1;  // changes made through other connections
    bool operator==(const Stamp&) const = default;
  };

  static Stamp stamp(platform::Database& db) {
    Stamp s;
    s.changes = db.totalChanges();
    s.version = db.otherChangesStamp();
    return s;
  }

  bool holds(int index) const {
    return index >= first_ && index - first_ < static_cast<int>(rows_.size());
  }

  void clear() {
    rows_.clear();
    rowids_.clear();
    first_ = 0;
    size_ = kFirstWindow;
    keyed_ = false;
  }

  void clearOrder() {
    order_ids_.clear();
    ordered_ = false;
  }

  // The row at a place the window holds: the one read ahead when it is still there, else read
  // again. Null when it is no longer in the table.
  std::shared_ptr<Row> take(platform::Database& db, int index) {
    const auto at = static_cast<size_t>(index - first_);
    if (rows_[at]) return std::move(rows_[at]);
    return readOne(db, rowids_[at]);
  }

  std::shared_ptr<Row> readOne(platform::Database& db, std::int64_t rowid) {
    platform::ResultSet rs = db.executeQuery(byRowid_, rowid);
    return rs.next() ? make_(rs) : nullptr;
  }

  void load(platform::Database& db, int index) {
    const int end = first_ + static_cast<int>(rows_.size());
    const bool next = !rows_.empty() && index == end;
    const bool previous = !rows_.empty() && index == first_ - 1;
    // A list read in one direction asks for ever more: each window in a row is twice the last.
    // A jump reads a few rows around its place; from the top a screenful.
    size_ = next || previous ? std::min(size_ * 2, kLargestWindow)
            : index == 0     ? kFirstWindow
                             : kJumpWindow;
    if (!ordered_ && ((next && keyed_) || (index == 0 && rows_.empty()))) {
      loadByKey(next ? db.executeQuery(afterKey_, lastCreated_, lastRowid_, size_)
                     : db.executeQuery(fromTop_, size_),
                next ? end : 0);
      return;
    }
    if (!ordered_) {
      platform::ResultSet rs = db.executeQuery(order_);
      while (rs.next()) order_ids_.push_back(rs.int64(0));
      if (!rs.ok()) order_ids_.clear();
      ordered_ = rs.ok();
    }
    const int count = static_cast<int>(order_ids_.size());
    if (index >= count) return;
    // Upwards the window ends at the row asked for; otherwise it starts there.
    const int first = previous ? std::max(0, index - size_ + 1) : index;
    const int last = std::min(count, first + size_);
    // Each row one seek by its rowid, all in one read transaction: the file is locked and
    // checked once for the window, not once a row.
    const bool ownTransaction = !db.inTransaction() && db.beginTransaction().ok();
    std::vector<std::shared_ptr<Row>> rows;
    std::vector<std::int64_t> rowids;
    rows.reserve(static_cast<size_t>(last - first));
    rowids.reserve(static_cast<size_t>(last - first));
    for (int i = first; i < last; ++i) {
      const std::int64_t id = order_ids_[static_cast<size_t>(i)];
      auto row = readOne(db, id);
      // A row missing means the table is not as its order says: the window ends before it.
      if (!row) break;
      rows.push_back(std::move(row));
      rowids.push_back(id);
    }
    if (ownTransaction) (void)db.commit();
    rows_ = std::move(rows);
    rowids_ = std::move(rowids);
    first_ = first;
    keyed_ = false;
  }

  // A window read in order from the query's rows, starting at list place `first`.
  void loadByKey(platform::ResultSet rs, int first) {
    std::vector<std::shared_ptr<Row>> rows;
    std::vector<std::int64_t> rowids;
    rows.reserve(static_cast<size_t>(size_));
    rowids.reserve(static_cast<size_t>(size_));
    platform::SqlValue created;
    int rowidColumn = -1, createdColumn = -1;
    while (rs.next()) {
      if (rowidColumn < 0) {
        rowidColumn = rs.columnIndex("window_rowid");
        createdColumn = rs.columnIndex("created");
      }
      rows.push_back(make_(rs));
      rowids.push_back(rs.int64(rowidColumn));
      // Only a full window is continued by key, from its last row.
      if (static_cast<int>(rows.size()) == size_) created = rs.value(createdColumn);
    }
    if (!rs.ok()) {
      rows.clear();
      rowids.clear();
    }
    rows_ = std::move(rows);
    rowids_ = std::move(rowids);
    first_ = first;
    lastCreated_ = created;
    lastRowid_ = rowids_.empty() ? 0 : rowids_.back();
    // A row without a time cannot be continued from by key (nothing compares below null), and a
    // short window may have stopped before such rows: the next window reads the list's order.
    keyed_ = !rows_.empty() && !created.isNull() && static_cast<int>(rows_.size()) == size_;
  }

  Make make_;
  std::string fromTop_;
  std::string afterKey_;
  std::string order_;
  std::string byRowid_;
  // The rowids of the whole list in its order, once a row was asked out of order.
  std::vector<std::int64_t> order_ids_;
  bool ordered_ = false;
  bool valid_ = false;
  Stamp stamp_;
  int first_ = 0;
  int size_ = kFirstWindow;
  // The window: its rows not handed out yet (null once handed out) and the rowid of each.
  std::vector<std::shared_ptr<Row>> rows_;
  std::vector<std::int64_t> rowids_;
  bool keyed_ = false;
  platform::SqlValue lastCreated_;
  std::int64_t lastRowid_ = 0;
};

}  // namespace store_statements
