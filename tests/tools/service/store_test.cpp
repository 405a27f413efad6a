// The service's store in process: posts around a place, users' counts and stores made by earlier
// builds, checked against plain queries over the same rows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "Platform/base/crypto.h"
#include "Platform/foundation/sqlite.h"
#include "api_signature.h"
#include "service.h"
#include "service_internal.h"
#include "support/temp_dir.h"
#include "text_util.h"

namespace {

using nlohmann::json;
using platform::Database;

// Identity a request is sent as: Call puts `id` and `token` into the identity headers, and a
// default-constructed User sends both as empty strings.
struct User {
  std::string id, token;
};

// Each test gets a fresh temporary directory, and no service exists until Open, so a test can
// first build the store file itself and only then let the service open it.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() {
    settings_.applicationKey = "app-key";
    settings_.clientKey = "client-key";
    settings_.apiHost = "127.0.0.1";
    settings_.storage.bucket = "bucket";
  }

  // Builds a new Service over the same directory on every call, so calling it again after
  // `svc_.reset()` reopens the store file already there.
  void Open() {
    svc_ = std::make_unique<service::Service>(settings_, dir_.path());
    std::string error;
    ASSERT_TRUE(svc_->open(&error)) << error;
  }

  // Builds the request a client would send and hands it straight to `handle`, with no socket
  // involved: it signs the method, path, query and a fresh timestamp with the settings' keys and
  // attaches a body only when one is given.
  service::HttpReply Call(const std::string& method, const std::string& target,
                          const json& body = nullptr, const User& as = {}) {
    service::HttpRequest r;
    r.method = method;
    auto q = target.find('?');
    r.rawPath = target.substr(0, q);
    // The target is split at its first '?': "/posts.json?lat=35" gives path "/posts.json" and
    // query "lat=35". Without a '?', `substr(0, npos)` keeps the whole target and the query stays
    // empty.
    if (q != std::string::npos) r.rawQuery = target.substr(q + 1);
    const std::string ts = service::ApiTimestampText(service::NowSeconds());
    r.headers = {
        {"X-NCMB-Application-Key", settings_.applicationKey},
        {"X-NCMB-Object-Id", as.id},
        {"X-NCMB-Apps-Session-Token", as.token},
        {"X-NCMB-Signature", service::SignApiRequest(settings_, method, r.rawPath, r.rawQuery, ts)},
        {"X-NCMB-Timestamp", ts},
    };
    // A null body leaves the request body empty. GET and DELETE pass null, while POST passes an
    // empty object, which dumps as "{}".
    if (!body.is_null()) r.body = body.dump();
    return svc_->handle(r);
  }

  // Signs up a user whose id and name are both `id`, with password "pw", and returns the session
  // token from the reply. If the reply has no token, `value` yields an empty string instead of
  // throwing.
  User Account(const std::string& id) {
    auto r = Call("POST", "/users.json", {{"id", id}, {"password", "pw"}, {"name", id}});
    EXPECT_EQ(r.status, 200) << r.body;
    return {id, json::parse(r.body)["data"].value("session_token", "")};
  }

  // Runs `block` inside one transaction that always commits, so thousands of inserts go in as a
  // single write.
  void Write(const std::function<void(Database&)>& block) {
    ASSERT_TRUE(svc_->database().inTransaction([&](Database& db) {
      block(db);
      return true;
    }));
  }

  // A user's four counts as replied, and as counted from the rows.
  std::pair<json, json> Counts(const User& viewer, const std::string& id) {
    json u = json::parse(Call("GET", "/users/" + id + ".json", nullptr, viewer).body)["data"];
    // The order is followers, followed, posts, favourites, the same order as the four queries
    // below, so the two arrays compare element by element.
    json replied = {u["to_user_count"], u["from_user_count"], u["post_count"], u["favorite_count"]};
    json counted = json::array();
    svc_->database().inDatabase([&](Database& db) {
      for (const char* sql : {"SELECT COUNT(*) FROM follows WHERE to_user_id = ?",
                              "SELECT COUNT(*) FROM follows WHERE from_user_id = ?",
                              "SELECT COUNT(*) FROM posts WHERE user_id = ?",
                              "SELECT COUNT(*) FROM favorites WHERE user_id = ?"}) {
        // A failed query gives -1, which can never equal a count in the reply, so it shows up as a
        // mismatch.
        counted.push_back(service::QueryInt(db, sql, id).value_or(-1));
      }
    });
    return {replied, counted};
  }

  // Members are destroyed in reverse order: `svc_` goes first and `dir_` last, so the service is
  // closed before its directory is removed.
  testing_support::TempDir dir_;
  service::ServiceSettings settings_;
  std::unique_ptr<service::Service> svc_;
};

TEST_F(StoreTest, PostsAroundPageAsThePlainNewestFirstQuery) {
  Open();
  User viewer = Account("viewer");
  // Half the posts near the point, half scattered far away; many share a time, so the id
  // decides their order; some have no category.
  std::mt19937 rng(11);
  // All 6000 rows go in through one transaction. Seed 11 makes every run insert the same rows.
  Write([&](Database& db) {
    for (int k = 0; k < 6000; ++k) {
      // Odd k scatter within ±5 degrees of (35, 139); even k stay within ±0.02, so about half the
      // posts fall inside the small ranges.
      const double spread = k % 2 ? 5.0 : 0.02;
      std::uniform_real_distribution<double> d(-spread, spread);
      service::Exec(db, "INSERT INTO posts (user_id, lat, lng, created) VALUES (?, ?, ?, ?)",
                    viewer.id, 35.0 + d(rng), 139.0 + d(rng), 1.7e9 + rng() % 3000);
      // The new post's id is needed for the tag rows that follow.
      const std::int64_t id = db.lastInsertRowId();
      // Draws 0 to 3 tags from 1..32. A repeated draw can produce the same (post, tag) pair again,
      // and OR IGNORE keeps such a row from failing the transaction.
      for (unsigned n = rng() % 4; n > 0; --n) {
        service::Exec(db, "INSERT OR IGNORE INTO post_tags (post_id, tag) VALUES (?, ?)", id,
                      1 + static_cast<int>(rng() % 32));
      }
    }
  });
  struct Case {
    double range;  // around 35, 139
    // Tag numbers joined with '_'. An empty string means no tag filter.
    std::string tags;
    int page, limit;
  };
  // The cases include a page deep past the matches (page 40 of 100 starts at offset 3900),
  // single-post pages, an 18-tag filter, and page 61 of 50, which starts at offset 3000, about the
  // number of near posts.
  const std::vector<Case> cases = {
      {0.01, "", 1, 50},
      {0.01, "", 3, 100},
      {6, "", 1, 50},
      {6, "", 40, 100},
      {6, "1_2_3_4_5_6_7_8_9_10_11_12_13_14_15_16_17_18", 2, 30},
      {6, "32", 1, 100},
      {0.001, "", 1, 50},
      {0.001, "5_31", 1, 1},
      {0.03, "7", 4, 20},
      {0.03, "", 61, 50},
  };
  for (const Case& c : cases) {
    // `json(c.range).dump()` writes the double as a JSON number, so 6 is sent as "6.0" and 0.01 as
    // "0.01".
    std::string q = "lat=35&lng=139&range=" + json(c.range).dump() +
                    "&page=" + std::to_string(c.page) + "&limit=" + std::to_string(c.limit);
    if (!c.tags.empty()) q += "&tag=" + c.tags;
    auto r = Call("GET", "/posts.json?" + q, nullptr, viewer);
    ASSERT_EQ(r.status, 200) << q << ": " << r.body;
    json reply = json::parse(r.body);
    std::vector<std::int64_t> got, expected;
    for (auto& p : reply["data"]) got.push_back(p["id"].get<std::int64_t>());
    json tags = json::array();
    // Splits "5_31" into [5, 31]. With s=0, e=1 gives 5; with s=2, `find` returns npos, which is
    // clamped to 4 and gives 31; then s=5 exceeds the size and the loop stops. An empty string
    // never enters the loop.
    for (size_t s = 0, e; s <= c.tags.size() && !c.tags.empty(); s = e + 1) {
      e = std::min(c.tags.find('_', s), c.tags.size());
      tags.push_back(std::stoi(c.tags.substr(s, e - s)));
    }
    svc_->database().inDatabase([&](Database& db) {
      // The reference query keeps a square box of ±range degrees and any-of tag matching, which
      // `tags.size()` = 0 switches off. It sorts newest first with the higher id breaking ties,
      // and reads limit+1 rows from offset (page−1)·limit; page 3 of 100 reads 101 rows from
      // offset 200.
      auto rs = db.executeQuery(
          "SELECT id FROM posts WHERE lat BETWEEN ? AND ? AND lng BETWEEN ? AND ? AND (? = 0 OR "
          "EXISTS (SELECT 1 FROM post_tags t WHERE t.post_id = posts.id AND t.tag IN (SELECT "
          "value FROM json_each(?)))) ORDER BY created DESC, id DESC LIMIT ? OFFSET ?",
          35 - c.range, 35 + c.range, 139 - c.range, 139 + c.range, tags.size(), tags.dump(),
          c.limit + 1, (c.page - 1) * c.limit);
      while (rs.next()) expected.push_back(rs.int64(0));
    });
    // The extra row only says whether another page exists; it is dropped before the ids are
    // compared.
    const bool more = expected.size() > static_cast<size_t>(c.limit);
    if (more) expected.pop_back();
    EXPECT_EQ(got, expected) << q;
    EXPECT_EQ(reply["pagination"]["has_next_page"], more) << q;
  }
}

TEST_F(StoreTest, TrailAndUserPagesAsThePlainNewestFirstQuery) {
  Open();
  User viewer = Account("viewer"), other = Account("other");
  // Dense near 35, 139, sparse far around; few distinct times, so the id decides most orders and
  // page boundaries fall between posts of the same time.
  std::mt19937 rng(7);
  // Two posts in three lie within ±0.03 and every third within ±4; every fourth post belongs to
  // "other". Times span only 400 seconds, so ties are frequent.
  Write([&](Database& db) {
    for (int k = 0; k < 6000; ++k) {
      const double spread = k % 3 ? 0.03 : 4.0;
      std::uniform_real_distribution<double> d(-spread, spread);
      service::Exec(db, "INSERT INTO posts (user_id, lat, lng, created) VALUES (?, ?, ?, ?)",
                    k % 4 ? viewer.id : other.id, 35.0 + d(rng), 139.0 + d(rng),
                    1.7e9 + rng() % 400);
    }
  });
  // A trail through a few far posts among the oldest: its posts are sparse among all posts.
  json farTrail = json::array();
  // Picks the three oldest posts lying more than 1 degree of latitude from 35, with id breaking
  // ties, as the trail's points.
  svc_->database().inDatabase([&](Database& db) {
    auto rs = db.executeQuery(
        "SELECT lat, lng FROM posts WHERE abs(lat - 35) > 1 ORDER BY created, id LIMIT 3");
    while (rs.next()) farTrail.push_back({rs.real(0), rs.real(1)});
  });
  ASSERT_EQ(farTrail.size(), 3u);
  struct Case {
    json trail;
    double before;
    int page, limit;
  };
  // "before" is exclusive. 1.0 lies before every post, so that case expects an empty page with
  // has_next_page false. (37.9, 141.9) lies near the edge of the ±4 scatter.
  const std::vector<Case> cases = {
      {{{35.0, 139.0}}, 1.8e9, 1, 30},
      {{{35.0, 139.0}, {35.02, 139.01}}, 1.8e9, 3, 30},
      {{{35.0, 139.0}, {35.01, 139.0}}, 1.7e9 + 200, 2, 7},  // "before" in the middle of ties
      {{{35.0, 139.0}}, 1.7e9 + 37, 1, 100},
      {farTrail, 1.8e9, 1, 30},
      {farTrail, 1.8e9, 1, 1},
      {farTrail, 1.8e9, 3, 1},
      {{{37.9, 141.9}}, 1.8e9, 1, 30},
      {{{35.0, 139.0}}, 1.0, 1, 30},  // nothing before
  };
  for (const Case& c : cases) {
    // The trail is sent as base64 of a JSON array of [lat, lng] pairs.
    const std::string q = "latlng=" + platform::Base64Encode(c.trail.dump()) +
                          "&before=" + json(c.before).dump() + "&page=" + std::to_string(c.page) +
                          "&limit=" + std::to_string(c.limit);
    auto r = Call("GET", "/posts.json?" + q, nullptr, viewer);
    ASSERT_EQ(r.status, 200) << q << ": " << r.body;
    json reply = json::parse(r.body);
    std::vector<std::int64_t> got, expected;
    for (auto& p : reply["data"]) got.push_back(p["id"].get<std::int64_t>());
    svc_->database().inDatabase([&](Database& db) {
      // A post matches when it is strictly older than `before` and lies within 0.01 degrees in
      // both lat and lng of at least one trail point. This is a square around each point, and `->>
      // 0` and `->> 1` pick the pair's lat and lng.
      auto rs = db.executeQuery(
          "SELECT id FROM posts WHERE created < ? AND EXISTS (SELECT 1 FROM json_each(?) t WHERE "
          "abs(lat - (t.value ->> 0)) <= 0.01 AND abs(lng - (t.value ->> 1)) <= 0.01) "
          "ORDER BY created DESC, id DESC LIMIT ? OFFSET ?",
          c.before, c.trail.dump(), c.limit + 1, (c.page - 1) * c.limit);
      while (rs.next()) expected.push_back(rs.int64(0));
    });
    const bool more = expected.size() > static_cast<size_t>(c.limit);
    if (more) expected.pop_back();
    EXPECT_EQ(got, expected) << c.trail.dump() << " " << q;
    EXPECT_EQ(reply["pagination"]["has_next_page"], more) << q;
  }

  // A user's pages, one after another, are the user's posts newest first, each once.
  std::vector<std::int64_t> all, paged;
  svc_->database().inDatabase([&](Database& db) {
    auto rs = db.executeQuery(
        "SELECT id FROM posts WHERE user_id = ? ORDER BY created DESC, id DESC", other.id);
    while (rs.next()) all.push_back(rs.int64(0));
  });
  // Walks pages of 97. has_next_page must stay true exactly while fewer ids have been collected
  // than the user has, and the check `page > 100` ends the loop even if it never turns false.
  for (int page = 1;; ++page) {
    auto r = Call("GET", "/posts.json?user=other&limit=97&page=" + std::to_string(page), nullptr,
                  viewer);
    ASSERT_EQ(r.status, 200) << r.body;
    json reply = json::parse(r.body);
    for (auto& p : reply["data"]) paged.push_back(p["id"].get<std::int64_t>());
    const bool more = reply["pagination"]["has_next_page"].get<bool>();
    EXPECT_EQ(more, paged.size() < all.size()) << "page " << page;
    if (!more || page > 100) break;
  }
  // Pages laid end to end must equal the full ordered list, so no post is repeated or skipped at a
  // boundary, even between posts with the same time.
  EXPECT_EQ(paged, all);
}

TEST_F(StoreTest, UsersCountsFollowEveryChange) {
  Open();
  std::vector<User> users = {Account("a"), Account("b"), Account("c")};
  // Creates a post at (35, 139) with tag 1 as `u` and returns its id.
  auto post = [&](const User& u) {
    auto r = Call("POST", "/posts/add.json", {{"tag", {1}}, {"lat", 35.0}, {"lng", 139.0}}, u);
    return json::parse(r.body)["data"]["id"].get<std::int64_t>();
  };
  // "a" owns p1 and "b" owns p2 plus one more post, so b's post count starts at 2.
  const std::int64_t p1 = post(users[0]), p2 = post(users[1]);
  post(users[1]);
  struct Step {
    const char* method;
    std::string target;
    int as;
  };
  // Repeated follows and unfollows must still answer 200, and the counts must not move.
  const std::vector<Step> steps = {
      {"POST", "/follows/b.json", 0},
      {"POST", "/follows/b.json", 0},  // again: nothing changes
      {"POST", "/follows/a.json", 2},
      {"POST", "/favorites/" + std::to_string(p2) + ".json", 0},
      {"POST", "/favorites/" + std::to_string(p2) + ".json", 2},
      {"POST", "/favorites/" + std::to_string(p1) + ".json", 2},
      {"DELETE", "/follows/b.json", 0},
      {"DELETE", "/follows/b.json", 0},
      {"DELETE", "/favorites/" + std::to_string(p1) + ".json", 2},
      {"DELETE", "/posts/" + std::to_string(p2) + ".json", 1},  // takes its favourites along
      {"POST", "/follows/c.json", 1},
      {"DELETE", "/users/c.json", 2},  // takes its follows and favourites along
  };
  for (const Step& s : steps) {
    // POST steps send an empty object and DELETE steps send no body.
    auto r = Call(s.method, s.target, s.method == std::string("POST") ? json::object() : json(),
                  users[static_cast<size_t>(s.as)]);
    ASSERT_EQ(r.status, 200) << s.method << " " << s.target << ": " << r.body;
    for (const User& u : users) {
      // Once "c" is deleted its own page is no longer compared; the remaining users' counts still
      // are.
      if (u.id == "c" && s.target == "/users/c.json") continue;
      // Counts are always read as "a", so after every step both the reply and the rows are checked
      // for all users.
      auto [replied, counted] = Counts(users[0], u.id);
      EXPECT_EQ(replied, counted) << "user " << u.id << " after " << s.method << " " << s.target;
    }
  }
}

TEST_F(StoreTest, StoreOfAnEarlierBuildOpensWithItsCountsAndCategories) {
  {
    // The tables as earlier builds made them, with rows in them.
    Database db;
    // Writes the store file the service will later open, using the schema script and rows added
    // without the service. The block closes this connection before Open.
    ASSERT_TRUE(db.open(dir_ / "service.db"));
    ASSERT_TRUE(db.executeScript(service::kSchema));
    // "old" owns posts 1 and 2 and "fan" owns post 3. Post 1 has tag 3, post 2 has tag 4, post 3
    // has tags 3 and 32. "fan" follows "old" and favourited posts 1 and 2.
    ASSERT_TRUE(db.executeScript(
        "INSERT INTO users (id, password_salt, password_hash, name, created) VALUES "
        "('old', x'00', x'00', 'Old', 1), ('fan', x'00', x'00', 'Fan', 1);"
        "INSERT INTO posts (id, user_id, lat, lng, created) VALUES (1, 'old', 35, 139, 10), "
        "(2, 'old', 35, 139, 20), (3, 'fan', 35, 139, 30);"
        "INSERT INTO post_tags VALUES (1, 3), (2, 4), (3, 3), (3, 32);"
        "INSERT INTO follows (from_user_id, to_user_id, created) VALUES ('fan', 'old', 1);"
        "INSERT INTO favorites VALUES (1, 'fan', 1), (2, 'fan', 1);"));
  }
  Open();
  User viewer = Account("viewer");
  // Counts for rows that never went through the service must still match plain counts of those
  // rows.
  for (const char* id : {"old", "fan"}) {
    auto [replied, counted] = Counts(viewer, id);
    EXPECT_EQ(replied, counted) << id;
  }
  struct Case {
    const char* tags;
    std::vector<std::int64_t> ids;
  };
  // Tag "3" matches posts 3 and 1 and "4_32" matches posts 3 and 2, newest first; "5" matches
  // none.
  for (const Case& c : std::vector<Case>{{"3", {3, 1}}, {"4_32", {3, 2}}, {"5", {}}}) {
    auto r = Call("GET", std::string("/posts.json?lat=35&lng=139&range=1&tag=") + c.tags, nullptr,
                  viewer);
    const json reply = json::parse(r.body);
    std::vector<std::int64_t> got;
    for (auto& p : reply["data"]) got.push_back(p["id"].get<std::int64_t>());
    EXPECT_EQ(got, c.ids) << c.tags;
  }
  // Opening it again changes nothing.
  svc_.reset();
  // A second Service over the same file must not alter the counts or the data.
  Open();
  // In the order followers, followed, posts, favourites: nobody follows "fan", it follows 1 user,
  // owns 1 post and has 2 favourites.
  EXPECT_EQ(Counts(viewer, "fan").first, json({0, 1, 1, 2}));
}

}  // namespace
