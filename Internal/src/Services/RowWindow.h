#pragma once
// Reads the rows of a store's table one by one in `created` order, newest first, the way a list
// asks for them: row 0, row 1, row 2 ... Reading the n-th row with OFFSET skips the n rows before
// it, so a whole list costs the square of its length. This reader keeps a window of rows read
// ahead instead and continues from the edge of the last window by its key (`created`, then
// rowid), downwards or upwards, so every row costs the same however long the table is. The first
// row asked out of order reads the list's order once (the rowids alone, from the index); from
// then on any row is one seek by rowid, in any order. The window is dropped after the store's own
// writes (`invalidate`); the window and the order both are dropped whenever the database reports
// a change since they were read (the order outlives an `invalidate` that changed nothing, such as
// a fetch that brought no new row).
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
        beforeKey_("SELECT *, rowid AS window_rowid FROM " + table +
                   " WHERE (created, rowid) > (?, ?) ORDER BY created ASC, rowid ASC LIMIT ?;"),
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
  static constexpr int kJumpWindow = 1;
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
    firstCreated_ = {};
    lastCreated_ = {};
    downKeyed_ = false;
    upKeyed_ = false;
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
    // A jump reads the row asked for; from the top a screenful.
    size_ = next || previous ? std::min(size_ * 2, kLargestWindow)
            : index == 0     ? kFirstWindow
                             : kJumpWindow;
    // A window next to the last one continues from its edge by key. A short answer downwards
    // may have stopped before rows without a time (nothing compares below null): then the
    // list's order tells.
    if (next && downKeyed_) {
      readByKey(db.executeQuery(afterKey_, lastCreated_, rowids_.back(), size_), end, size_, false);
      if (holds(index)) return;
    } else if (previous && upKeyed_) {
      const int want = std::min(size_, first_);
      readByKey(db.executeQuery(beforeKey_, firstCreated_, rowids_.front(), want), first_ - want,
                want, true);
      if (static_cast<int>(rows_.size()) == want) return;
    } else if (index == 0) {
      // Every row comes from the top, those without a time last.
      readByKey(db.executeQuery(fromTop_, size_), 0, size_, false);
      return;
    }
    if (!ordered_) {
      platform::ResultSet rs = db.executeQuery(order_);
      while (rs.next()) order_ids_.push_back(rs.int64(0));
      if (!rs.ok()) order_ids_.clear();
      ordered_ = rs.ok();
    }
    clear();
    const int count = static_cast<int>(order_ids_.size());
    if (index >= count) return;
    // Upwards the window ends at the row asked for; otherwise it starts there.
    const int first = previous ? std::max(0, index - size_ + 1) : index;
    const int last = std::min(count, first + size_);
    // Each row one seek by its rowid, all in one read transaction: the file is locked and
    // checked once for the window, not once a row.
    const bool ownTransaction =
        last - first > 1 && !db.inTransaction() && db.beginTransaction().ok();
    rows_.reserve(static_cast<size_t>(last - first));
    rowids_.reserve(static_cast<size_t>(last - first));
    for (int i = first; i < last; ++i) {
      const std::int64_t id = order_ids_[static_cast<size_t>(i)];
      platform::ResultSet rs = db.executeQuery(byRowid_, id);
      // A row missing means the table is not as its order says: the window ends before it.
      if (!rs.next()) break;
      rows_.push_back(make_(rs));
      rowids_.push_back(id);
      if (i == first) firstCreated_ = rs.value("created");
      if (i == last - 1) lastCreated_ = rs.value("created");
    }
    if (ownTransaction) (void)db.commit();
    first_ = first;
    edgesRead();
  }

  // A window from the rows of a query by key (at most `limit`), starting at list place `first`;
  // `upwards` when the query reads the list backwards.
  void readByKey(platform::ResultSet rs, int first, int limit, bool upwards) {
    clear();
    rows_.reserve(static_cast<size_t>(limit));
    rowids_.reserve(static_cast<size_t>(limit));
    // The times of the query's first row and of its last when it reads all it may: a shorter
    // answer has no row beyond it to continue to by key.
    platform::SqlValue head, tail;
    int n = 0;
    while (rs.next()) {
      ++n;
      rows_.push_back(make_(rs));
      rowids_.push_back(rs.int64("window_rowid"));
      if (n == 1) head = rs.value("created");
      if (n == limit) tail = rs.value("created");
    }
    if (!rs.ok()) {
      clear();
      return;
    }
    if (upwards) {
      std::reverse(rows_.begin(), rows_.end());
      std::reverse(rowids_.begin(), rowids_.end());
      firstCreated_ = std::move(tail);
      lastCreated_ = std::move(head);
    } else {
      firstCreated_ = std::move(head);
      lastCreated_ = std::move(tail);
    }
    first_ = first;
    edgesRead();
  }

  // Whether the windows above and below this one can be read by key.
  void edgesRead() {
    downKeyed_ = !rows_.empty() && !lastCreated_.isNull();
    upKeyed_ = !rows_.empty() && first_ > 0 && !firstCreated_.isNull();
  }

  Make make_;
  std::string fromTop_;
  std::string afterKey_;
  std::string beforeKey_;
  std::string order_;
  std::string byRowid_;
  // The rowids of the whole list in its order, once a row was asked out of order.
  std::vector<std::int64_t> order_ids_;
  bool ordered_ = false;
  bool valid_ = false;
  Stamp stamp_;
  int first_ = 0;
  int size_ = kFirstWindow;
  // The window: its rows not handed out yet (null once handed out), the rowid of each, and the
  // times of its first and last rows.
  std::vector<std::shared_ptr<Row>> rows_;
  std::vector<std::int64_t> rowids_;
  platform::SqlValue firstCreated_;
  platform::SqlValue lastCreated_;
  bool downKeyed_ = false;
  bool upKeyed_ = false;
};

}  // namespace store_statements
