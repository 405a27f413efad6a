#pragma once
// Reads the rows of a store's table one by one in `created` order, newest first, the way a list
// asks for them: row 0, row 1, row 2 ... Reading the n-th row with OFFSET skips the n rows before
// it, so a whole list costs the square of its length. This reader keeps a window of rows read
// ahead instead and continues from the last row it read (by its key: `created`, then rowid), so
// every row costs the same however long the table is. The first row asked out of order reads the
// list's order once (the rowids alone, from the index); from then on any row is one seek by rowid,
// in any order. The window and the order are dropped whenever the table may have changed: after
// the store's own writes (`invalidate`) and whenever the database reports a change since they were
// read.
//
// Rows with the same `created` come newest-inserted first (rowid descending), as the index on
// `created` hands them.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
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
        byRowids_("SELECT *, rowid AS window_rowid FROM " + table +
                  " WHERE rowid IN (SELECT value FROM json_each(?));") {}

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
    first_ = 0;
    size_ = kFirstWindow;
    keyed_ = false;
    order_ids_.clear();
    ordered_ = false;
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
    // One statement for the window: its rows by rowid, put back in the list's order.
    std::string list = "[";
    std::unordered_map<std::int64_t, size_t> place;
    for (int i = first; i < last; ++i) {
      const std::int64_t id = order_ids_[static_cast<size_t>(i)];
      if (i > first) list += ',';
      list += std::to_string(id);
      place.emplace(id, static_cast<size_t>(i - first));
    }
    list += ']';
    std::vector<std::shared_ptr<Row>> rows(static_cast<size_t>(last - first));
    platform::ResultSet rs = db.executeQuery(byRowids_, list);
    while (rs.next()) {
      auto at = place.find(rs.int64("window_rowid"));
      if (at != place.end()) rows[at->second] = make_(rs);
    }
    // A row missing means the table is not as its order says: the window ends before it.
    auto missing = std::find(rows.begin(), rows.end(), nullptr);
    rows.erase(missing, rows.end());
    rows_ = std::move(rows);
    first_ = first;
    keyed_ = false;
  }

  // A window read in order from the query's rows, starting at list place `first`.
  void loadByKey(platform::ResultSet rs, int first) {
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
    // short window may have stopped before such rows: the next window reads the list's order.
    keyed_ = !rows_.empty() && !created.isNull() && static_cast<int>(rows_.size()) == size_;
  }

  Make make_;
  std::string fromTop_;
  std::string afterKey_;
  std::string order_;
  std::string byRowids_;
  // The rowids of the whole list in its order, once a row was asked out of order.
  std::vector<std::int64_t> order_ids_;
  bool ordered_ = false;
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
