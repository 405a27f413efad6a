// The activity and notification stores: what a fetch adds, read flags, reading newest first, and
// the files they keep. Both stores are twins; each typed test runs against both.
#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "Platform/base/format.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/sqlite.h"
#include "Services/ActivityData.h"
#include "Services/ActivityManager.h"
#include "Services/NotifyData.h"
#include "Services/NotifyManager.h"
#include "support/api_env.h"

namespace {

using nlohmann::json;
using testing_support::ApiEnv;

// A row reduced to comparable values; the defaulted == and <=> let tests compare vectors of rows
// and sort them.
struct Row {
  std::string id, text, created;
  bool read = false;
  bool operator==(const Row&) const = default;
  auto operator<=>(const Row&) const = default;
};

// gtest calls PrintTo to show rows in failure messages.
void PrintTo(const Row& row, std::ostream* os) {
  *os << "{" << row.id << " | " << row.text << " | " << row.created << " | "
      << (row.read ? "read" : "unread") << "}";
}

// Counts callbacks from either manager's delegate.
struct Recorder : ActivityManagerDelegate, NotifyManagerDelegate {
  int calls = 0;
  void callbackAddedActivity() override { ++calls; }
  void callbackAddedNotify() override { ++calls; }
};

// What the tests need of one store: its fetch, its reply objects and its rows as plain values.
// `text` is the user name of an activity and the title of a notification.
struct ActivityStore {
  using Manager = ActivityManager;
  // File in the documents folder that holds the activity table.
  static constexpr const char* kFile = "Activity.db";
  static constexpr const char* kTable = "activity_data";
  static constexpr const char* kFetchPath = "/activities/user-1.json";
  // The exact CREATE statement the store must have written, compared verbatim with the one in
  // sqlite_master.
  static constexpr const char* kCreate =
      "CREATE TABLE activity_data (id TEXT PRIMARY KEY, type TEXT, from_user_id TEXT, "
      "from_user_name TEXT, thumb TEXT, is_read BOOL, created TEXT,path TEXT)";
  // Column names in table order, each followed by a comma, matching how the launch test joins
  // them.
  static constexpr const char* kColumns =
      "id,type,from_user_id,from_user_name,thumb,is_read,"
      "created,path,";
  // Builds one service object with the given id, user name and created time; the id is json, so
  // tests can pass numbers, strings or null.
  static json object(const json& id, const std::string& text, const std::string& created) {
    return {{"id", id},
            {"type", "Like"},
            {"from_user", {{"id", "u2"}, {"name", text}, {"thumb", "https://x/t.jpg"}}},
            {"created", created},
            {"path", "/posts/9.json"}};
  }
  // Reads one place through the manager and copies its fields; absent optionals read as <absent>,
  // so an empty stored text and an absent one differ.
  static std::optional<Row> at(Manager& m, int index) {
    auto a = m.getActivityDataFromIndex(index);
    if (!a) return std::nullopt;
    return Row{a->data_id.value_or("<absent>"), a->from_user_name.value_or("<absent>"),
               a->created.value_or("<absent>"), a->is_read};
  }
  static int count(Manager& m) { return m.getActivityCount(); }
  // The activity manager counts unread rows itself.
  static int unread(Manager& m) { return m.getNotReadingCount(); }
  static void setDelegate(Manager& m, std::shared_ptr<Recorder> r) { m.delegate = r; }
};

struct NotifyStore {
  using Manager = NotifyManager;
  static constexpr const char* kFile = "Notify.db";
  static constexpr const char* kTable = "notify_data";
  static constexpr const char* kFetchPath = "/notifications.json";
  static constexpr const char* kCreate =
      "CREATE TABLE notify_data (id TEXT PRIMARY KEY, title TEXT, body TEXT, is_read BOOL, "
      "created TEXT)";
  static constexpr const char* kColumns = "id,title,body,is_read,created,";
  static json object(const json& id, const std::string& text, const std::string& created) {
    return {{"id", id}, {"title", text}, {"body", "https://x/n"}, {"created", created}};
  }
  static std::optional<Row> at(Manager& m, int index) {
    auto n = m.getNotifyDataFromIndex(index);
    if (!n) return std::nullopt;
    return Row{n->data_id.value_or("<absent>"), n->title.value_or("<absent>"),
               n->created.value_or("<absent>"), n->is_read};
  }
  static int count(Manager& m) { return m.getNotifyCount(); }
  // Counts unread notifications by reading every place through at() and adding those not read.
  static int unread(Manager& m) {
    int n = 0;
    for (int i = 0; i < count(m); ++i) n += !at(m, i)->read;
    return n;
  }
  static void setDelegate(Manager& m, std::shared_ptr<Recorder> r) { m.delegate = r; }
};

template <typename Store>
class StoreTest : public ::testing::Test {
 protected:
  using Manager = typename Store::Manager;

  // Prepares the paths, signs in and resets the singleton so that each test opens its store fresh;
  // the destructor resets it again so no instance carries over.
  StoreTest() {
    EXPECT_TRUE(platform::Paths::current()->prepare());
    env.signIn("user-1");
    Manager::resetInstance();
  }
  ~StoreTest() override { Manager::resetInstance(); }

  std::shared_ptr<Manager> store() { return Manager::Instance(); }
  // One fetch answered with `reply`, run to its end.
  void fetch(platform::FakeReply reply) {
    // Routes the reply before reqUpdate so the fetch finds it; the loop then runs the fetch to its
    // end.
    env.route("GET", Store::kFetchPath, std::move(reply));
    store()->reqUpdate();
    env.loop.runFor(1);
  }
  void fetch(const json& objects) {
    // Wraps the objects in a successful reply.
    fetch(ApiEnv::Json(200, json{{"success", true}, {"data", objects}}.dump()));
  }
  std::vector<Row> rows() {
    std::vector<Row> out;
    // Reads places 0, 1, 2 and so on until the first empty answer.
    for (int i = 0; auto row = Store::at(*store(), i); ++i) out.push_back(*row);
    return out;
  }
  // Attaches a fresh recorder as the delegate and returns it; callbacks from before this call are
  // not counted.
  std::shared_ptr<Recorder> listen() {
    auto recorder = std::make_shared<Recorder>();
    Store::setDelegate(*store(), recorder);
    return recorder;
  }

  ApiEnv env;
};

using Stores = ::testing::Types<ActivityStore, NotifyStore>;
class StoreNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    // Names the typed instances Activity and Notify in test output.
    return std::is_same_v<T, ActivityStore> ? "Activity" : "Notify";
  }
};
TYPED_TEST_SUITE(StoreTest, Stores, StoreNames);

// Created times whose text order equals their time order; kDay3 carries half a second.
constexpr const char* kDay1 = "2014-12-01 10:00:00.0";
constexpr const char* kDay2 = "2014-12-02 08:00:00.0";
constexpr const char* kDay3 = "2014-12-03 09:30:00.5";

TYPED_TEST(StoreTest, FetchAddsOnlyNewIdsUnreadAndCallsBackOnce) {
  this->fetch(json::array({TypeParam::object(1, "first", kDay1)}));
  this->store()->setIsRead("1");
  auto recorder = this->listen();
  // The stored id comes again with another text: its row and read flag stay as they were.
  this->fetch(
      json::array({TypeParam::object(3, "third", kDay3), TypeParam::object(2, "second", kDay2),
                   TypeParam::object("1", "changed", kDay1)}));
  // Three objects in one fetch give one callback, and only the two new ids are added, both unread.
  EXPECT_EQ(recorder->calls, 1);
  // Newest created first; id "1" sent as text matches the row stored from the number 1.
  EXPECT_EQ(this->rows(), (std::vector<Row>{{"3", "third", kDay3, false},
                                            {"2", "second", kDay2, false},
                                            {"1", "first", kDay1, true}}));
  EXPECT_EQ(TypeParam::unread(*this->store()), 2);
}

TYPED_TEST(StoreTest, QuotesAndColumnNamesAreKeptAsValues) {
  // A value with quotes, commas and SQL words in it.
  const std::string quoted = R"(a"b", 0, "x"); DROP TABLE t; --)";
  this->fetch(json::array({TypeParam::object("id", quoted, kDay1),
                           TypeParam::object(quoted, "it's \"quoted\"", kDay2),
                           TypeParam::object("is_read", "plain", kDay3)}));
  ASSERT_EQ(TypeParam::count(*this->store()), 3);
  // An id equal to a column name marks its own row only.
  this->store()->setIsRead("id");
  this->store()->setIsRead(quoted);
  // Ordered by created, so kDay3 comes first; only the rows whose ids are "id" and quoted were
  // marked read.
  EXPECT_EQ(this->rows(), (std::vector<Row>{{"is_read", "plain", kDay3, false},
                                            {quoted, "it's \"quoted\"", kDay2, true},
                                            {"id", quoted, kDay1, true}}));
}

TYPED_TEST(StoreTest, ReadsNewestFirstByIndexAndNullPastTheEnd) {
  // b's evening on day 1 is older than a's morning on day 2, so the created text puts them in the
  // order a, b, c.
  this->fetch(json::array({TypeParam::object("b", "late evening", "2014-12-01 23:00:00.0"),
                           TypeParam::object("a", "morning", kDay2),
                           TypeParam::object("c", "earlier", kDay1)}));
  auto& store = *this->store();
  ASSERT_EQ(TypeParam::count(store), 3);
  EXPECT_EQ(TypeParam::at(store, 0)->id, "a");
  EXPECT_EQ(TypeParam::at(store, 1)->id, "b");
  EXPECT_EQ(TypeParam::at(store, 2)->id, "c");
  EXPECT_FALSE(TypeParam::at(store, 3));
  // A negative place answers empty too.
  EXPECT_FALSE(TypeParam::at(store, -1));
}

TYPED_TEST(StoreTest, MarkingReadCallsBackEveryTime) {
  this->fetch(json::array({TypeParam::object(1, "a", kDay1), TypeParam::object(2, "b", kDay2),
                           TypeParam::object(3, "c", kDay3)}));
  auto recorder = this->listen();
  auto& store = *this->store();
  EXPECT_EQ(TypeParam::unread(store), 3);
  store.setIsRead("2");
  EXPECT_EQ(TypeParam::unread(store), 2);
  // Marking an id that is already read, an unknown id or no id at all still calls back each time
  // without changing the count, which makes four calls.
  store.setIsRead("2");
  store.setIsRead("unknown");
  store.setIsRead(std::nullopt);
  EXPECT_EQ(TypeParam::unread(store), 2);
  EXPECT_EQ(recorder->calls, 4);
  // setIsReadAll marks every row, calls back once and keeps all three rows.
  store.setIsReadAll();
  EXPECT_EQ(TypeParam::unread(store), 0);
  EXPECT_EQ(TypeParam::count(store), 3);
  EXPECT_EQ(recorder->calls, 5);
}

TYPED_TEST(StoreTest, WithoutDelegateAFetchStillStores) {
  // No delegate is set in this test, yet the row is stored.
  this->fetch(json::array({TypeParam::object(1, "a", kDay1)}));
  EXPECT_EQ(TypeParam::count(*this->store()), 1);
}

TYPED_TEST(StoreTest, FailedFetchCallsBackAndKeepsTheRows) {
  this->fetch(json::array({TypeParam::object(1, "a", kDay1)}));
  auto recorder = this->listen();
  int expected = 0;
  // A false success, text that is not JSON, a 500 and no reply: each fetch calls back once and
  // removes nothing.
  for (auto reply : {ApiEnv::Json(200, R"({"success": false})"), ApiEnv::Json(200, "oops"),
                     ApiEnv::Json(500, ""), ApiEnv::NoReply()}) {
    this->fetch(reply);
    EXPECT_EQ(recorder->calls, ++expected);
  }
  EXPECT_EQ(TypeParam::count(*this->store()), 1);
}

TYPED_TEST(StoreTest, NullFieldsAreStoredEmptyAndObjectsWithoutIdSkipped) {
  // An object whose every field except id is null.
  json nulls = TypeParam::object(1, "", kDay1);
  for (auto& [key, value] : nulls.items()) {
    if (key != "id") value = nullptr;
  }
  // Only an id; the other fields are absent.
  json missing = {{"id", 2}};
  // Null, empty and absent ids: none of these three objects is stored.
  json noId = TypeParam::object(nullptr, "no id", kDay2);
  json emptyId = TypeParam::object("", "empty id", kDay2);
  json absentId = TypeParam::object(3, "absent id", kDay2);
  absentId.erase("id");
  this->fetch(json::array({nulls, missing, noId, emptyId, absentId}));
  // Equal `created` texts come in no fixed order.
  auto rows = this->rows();
  std::sort(rows.begin(), rows.end());
  // Null and absent fields are stored as empty text, not as absent, and neither row is read.
  EXPECT_EQ(rows, (std::vector<Row>{{"1", "", "", false}, {"2", "", "", false}}));
}

TYPED_TEST(StoreTest, KeepsItsTableInItsFileAcrossLaunches) {
  this->fetch(json::array({TypeParam::object(1, "a", kDay1)}));
  this->store()->setIsReadAll();
  // Drops the instance so that the next read opens the file again, as after a new launch.
  TypeParam::Manager::resetInstance();
  EXPECT_EQ(this->rows(), (std::vector<Row>{{"1", "a", kDay1, true}}));

  platform::Database db;
  ASSERT_TRUE(db.open(platform::Paths::current()->documentsFile(TypeParam::kFile)));
  // The file holds one table, whose CREATE text must match kCreate exactly.
  auto schema = db.executeQuery("SELECT sql FROM sqlite_master WHERE type = 'table'");
  ASSERT_TRUE(schema.next());
  EXPECT_EQ(schema.text(0), TypeParam::kCreate);
  auto all = db.executeQuery("SELECT * FROM " + std::string(TypeParam::kTable));
  ASSERT_TRUE(all.next());
  std::string columns;
  for (int i = 0; i < all.columnCount(); ++i) columns += all.columnName(i) + ",";
  EXPECT_EQ(columns, TypeParam::kColumns);
}

// A list reads row 0, 1, 2 ... and jumps back and forth while scrolling; the rows are read ahead
// in windows. Whatever the path, every place answers what a query of that one place answers, and
// a change to the file made elsewhere between two reads shows at the next read.
TYPED_TEST(StoreTest, RowsReadAheadAnswerLikeEachPlaceAndSeeChanges) {
  // Many equal times (window edges fall among them) and, in the store's file, rows without one.
  json objects = json::array();
  // 300 rows whose created time cycles through seven days, so 42 or 43 rows share each time.
  for (int i = 0; i < 300; ++i) {
    objects.push_back(TypeParam::object(i, "row " + std::to_string(i),
                                        platform::Fmt("2014-12-%02d 10:00:00.0", 1 + i % 7)));
  }
  this->fetch(objects);
  platform::Database db;
  ASSERT_TRUE(db.open(platform::Paths::current()->documentsFile(TypeParam::kFile)));
  const std::string table = TypeParam::kTable;
  for (int i = 0; i < 5; ++i) {
    // Rows with a NULL created time, written by a second connection; in SQLite, ORDER BY created
    // DESC puts NULLs last.
    ASSERT_TRUE(db.executeUpdate("INSERT INTO " + table + " (id, created) VALUES (?, NULL)",
                                 "null-" + std::to_string(i)));
  }
  auto expected = [&] {
    std::vector<std::string> ids;
    // The reference order: created descending, with ties broken by newest rowid first.
    auto rs = db.executeQuery("SELECT id FROM " + table + " ORDER BY created DESC, rowid DESC");
    while (rs.next()) ids.push_back(*rs.text(0));
    return ids;
  };
  auto ids = expected();
  ASSERT_EQ(ids.size(), 305u);
  auto& store = *this->store();
  auto idAt = [&](int i) {
    auto row = TypeParam::at(store, i);
    return row ? row->id : std::string("<none>");
  };
  // Walks forward, then jumps about, then goes upward and down again, comparing each place with
  // the reference.
  for (int i = 0; i < 305; ++i) ASSERT_EQ(idAt(i), ids[i]) << "in order, place " << i;
  EXPECT_EQ(idAt(305), "<none>");
  for (int i : {304, 200, 31, 32, 0, 150, 149, 151, 299, 300}) {
    EXPECT_EQ(idAt(i), ids[i]) << "jumping, place " << i;
  }
  for (int i = 304; i >= 0; --i) ASSERT_EQ(idAt(i), ids[i]) << "upwards, place " << i;
  for (int i = 100; i < 305; ++i) ASSERT_EQ(idAt(i), ids[i]) << "down again, place " << i;

  // Another connection adds the newest row and marks one read.
  ASSERT_TRUE(db.executeUpdate("INSERT INTO " + table + " (id, created, is_read) VALUES (?, ?, 0)",
                               "newest", "2015-01-01 00:00:00.0"));
  ASSERT_TRUE(db.executeUpdate("UPDATE " + table + " SET is_read = 1 WHERE id = ?", ids[0]));
  // The inserted newest row moves every place down by one, and the read flag set through the other
  // connection must show at place 1.
  EXPECT_EQ(idAt(0), "newest");
  EXPECT_EQ(idAt(1), ids[0]);
  EXPECT_TRUE(TypeParam::at(store, 1)->read);
  // And the store's own writes show too: read flags, and a fetch that adds a newer row after
  // rows were read out of order.
  store.setIsReadAll();
  // setIsReadAll from the store itself also reaches rows that were already read ahead.
  EXPECT_TRUE(TypeParam::at(store, 2)->read);
  // Place 200 now holds what was ids[199], because of the one inserted row.
  EXPECT_EQ(idAt(200), ids[199]);
  this->fetch(json::array({TypeParam::object("newer", "newer", "2015-02-01 00:00:00.0")}));
  EXPECT_EQ(idAt(0), "newer");
  // After the newer fetched row everything is shifted by two: ids[199] sits at 201, and 307 rows
  // end the list.
  EXPECT_EQ(idAt(201), ids[199]);
  EXPECT_EQ(idAt(307), "<none>");

  // A row handed out is the caller's: changing it changes neither the store nor the row the
  // same place answers next.
  if constexpr (std::is_same_v<TypeParam, ActivityStore>) {
    // Place 52 holds ids[50] after the two inserted rows; the copy handed out is changed, then the
    // place is read again.
    store.getActivityDataFromIndex(52)->from_user_name = "changed";
  } else {
    store.getNotifyDataFromIndex(52)->title = "changed";
  }
  EXPECT_EQ(TypeParam::at(store, 52)->text, "row " + ids[50]);
}

// Rows without a time come last, also when the rows with one end exactly where a window read
// ahead ends (nothing continues from a key into them).
TYPED_TEST(StoreTest, RowsWithoutTimeAfterAFullWindowAreListed) {
  // Two counts of timed rows; each run starts with no instance and no file.
  for (int timed : {32, 96}) {
    SCOPED_TRACE(timed);
    TypeParam::Manager::resetInstance();
    std::filesystem::remove(platform::Paths::current()->documentsFile(TypeParam::kFile));
    json objects = json::array();
    for (int i = 0; i < timed; ++i) {
      // The times differ by one minute each, so no two timed rows share a time.
      objects.push_back(TypeParam::object(i, "row", platform::Fmt("2014-12-01 10:%02d:00.0", i)));
    }
    this->fetch(objects);
    platform::Database db;
    ASSERT_TRUE(db.open(platform::Paths::current()->documentsFile(TypeParam::kFile)));
    for (const char* id : {"null-a", "null-b"}) {
      ASSERT_TRUE(db.executeUpdate(
          "INSERT INTO " + std::string(TypeParam::kTable) + " (id, created) VALUES (?, NULL)", id));
    }
    auto rows = this->rows();
    ASSERT_EQ(rows.size(), static_cast<size_t>(timed + 2));
    // The null rows follow newest rowid first: null-b, then null-a.
    EXPECT_EQ(rows[timed].id, "null-b");
    EXPECT_EQ(rows[timed + 1].id, "null-a");
  }
}

TEST(ActivityStoreFetch, AsksForActivitiesSinceTheLastNotifyAndNotificationsSinceTheNewestStored) {
  ApiEnv env;
  ASSERT_TRUE(platform::Paths::current()->prepare());
  env.signIn("user-1");
  // Last-notify time, which the activity fetch sends as its after value.
  env.mine()->latestNotify = 12.25;
  env.route("GET", "/activities/user-1.json", ApiEnv::Json(500, ""));
  env.route("GET", "/notifications.json", ApiEnv::Json(500, ""));
  auto notifications = NotifyManager::Instance();
  // With the store empty, the first notification fetch asks for after 0.
  ActivityManager::Instance()->reqUpdate();
  notifications->reqUpdate();
  env.loop.runFor(1);
  // The newest stored notification, with or without a tenth of a second, not the last-notify time.
  auto add = [&](const char* id, const char* created) {
    auto n = std::make_shared<NotifyData>();
    n->data_id = id;
    n->created = created;
    // Each notification is stored directly, then a fetch is made whose after value comes from the
    // newest created text.
    notifications->addData({n});
    notifications->reqUpdate();
    env.loop.runFor(1);
  };
  add("1", "2014-12-01 10:00:00");
  add("2", "2014-12-03 09:30:00.5");
  add("3", "2014-12-02 08:00:00.0");
  add("4", "not a time");
  auto sent = env.requests();
  ASSERT_EQ(sent.size(), 6u);
  const std::string base = ApiEnv::kBaseURL;
  EXPECT_EQ(sent[0].url, base + "/activities/user-1.json?after=12.250000");
  EXPECT_EQ(sent[1].url, base + "/notifications.json?after=0.000000");
  // "2014-12-01 10:00:00" read as UTC gives 1417428000 seconds.
  EXPECT_EQ(sent[2].url, base + "/notifications.json?after=1417428000.000000");
  // "2014-12-03 09:30:00.5" gives 1417599000.5; adding the older "3" leaves it newest, so requests
  // 3 and 4 agree.
  for (int i : {3, 4}) EXPECT_EQ(sent[i].url, base + "/notifications.json?after=1417599000.500000");
  // Text orders after digits: an unreadable newest time asks for everything again.
  EXPECT_EQ(sent[5].url, base + "/notifications.json?after=0.000000");
  // Only the notification fetches show the status alert.
  ASSERT_EQ(env.shown.size(), 5u);
  // Six requests, five of them notification fetches answered with 500, so five alerts, the first
  // titled error.
  EXPECT_EQ(env.shown[0].title, "error");
  ActivityManager::resetInstance();
  NotifyManager::resetInstance();
}

}  // namespace
