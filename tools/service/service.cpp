/*
 * Holds the service's request core: it opens one SQLite database (a writer queue plus sixteen
 * read-only connections), creates the tables and the trigger-kept derived data, and answers HTTP
 * requests. admit judges a request from its head alone, refusing it or setting how many body bytes
 * may follow; handle then takes the whole request and sends it to bucket objects (path-style PUTs
 * checked with SigV4), map tiles, public share and notice pages, or the JSON API. An API request
 * is matched to a Route, its signature and body are checked, and any new password is hashed first.
 * The handler then runs in one transaction, on a reader for GET and on the writer otherwise. A
 * StorageError thrown through Check, a JSON error, or any reply of status 400 or more rolls that
 * transaction back.
 */
#include "service.h"

#include <openssl/evp.h>
#include <strings.h>

#include <condition_variable>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "Platform/base/crypto.h"
#include "Platform/base/log.h"
#include "Platform/foundation/file_util.h"
#include "Platform/foundation/sqlite.h"
#include "api_signature.h"
#include "login_throttle.h"
#include "objects.h"
#include "service_internal.h"
#include "sigv4.h"
#include "text_util.h"
#include "web_site.h"

namespace service {

using nlohmann::json;
using platform::Database;

const char* const kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  password_salt BLOB NOT NULL,
  password_hash BLOB NOT NULL,
  name TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  favorites_area TEXT NOT NULL DEFAULT '',
  image TEXT NOT NULL DEFAULT '',
  thumb TEXT NOT NULL DEFAULT '',
  tags TEXT NOT NULL DEFAULT '[]',
  object_id TEXT UNIQUE,
  created REAL NOT NULL);
CREATE TABLE IF NOT EXISTS sessions (
  token_digest TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  created REAL NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_user ON sessions (user_id);
CREATE TABLE IF NOT EXISTS posts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL,
  body TEXT NOT NULL DEFAULT '',
  image TEXT NOT NULL DEFAULT '',
  thumb TEXT NOT NULL DEFAULT '',
  voice TEXT NOT NULL DEFAULT '',
  sns_id TEXT NOT NULL DEFAULT '',
  lat REAL NOT NULL,
  lng REAL NOT NULL,
  created REAL NOT NULL);
CREATE INDEX IF NOT EXISTS posts_user ON posts (user_id, created);
CREATE INDEX IF NOT EXISTS posts_place ON posts (lat, lng);
CREATE INDEX IF NOT EXISTS posts_created ON posts (created);
CREATE TABLE IF NOT EXISTS post_tags (
  post_id INTEGER NOT NULL,
  tag INTEGER NOT NULL,
  PRIMARY KEY (post_id, tag)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS comments (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  post_id INTEGER NOT NULL,
  user_id TEXT NOT NULL,
  comment TEXT NOT NULL DEFAULT '',
  voice TEXT NOT NULL DEFAULT '',
  image TEXT NOT NULL DEFAULT '',
  thumb TEXT NOT NULL DEFAULT '',
  lat REAL NOT NULL DEFAULT 0,
  lng REAL NOT NULL DEFAULT 0,
  created REAL NOT NULL);
CREATE INDEX IF NOT EXISTS comments_post ON comments (post_id, created);
CREATE TABLE IF NOT EXISTS likes (
  post_id INTEGER NOT NULL,
  user_id TEXT NOT NULL,
  volume INTEGER NOT NULL,
  created REAL NOT NULL,
  PRIMARY KEY (post_id, user_id));
CREATE TABLE IF NOT EXISTS favorites (
  post_id INTEGER NOT NULL,
  user_id TEXT NOT NULL,
  created REAL NOT NULL,
  PRIMARY KEY (post_id, user_id));
CREATE INDEX IF NOT EXISTS favorites_user ON favorites (user_id);
CREATE TABLE IF NOT EXISTS follows (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  from_user_id TEXT NOT NULL,
  to_user_id TEXT NOT NULL,
  created REAL NOT NULL,
  UNIQUE (from_user_id, to_user_id));
CREATE INDEX IF NOT EXISTS follows_to ON follows (to_user_id);
CREATE TABLE IF NOT EXISTS reports (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  post_id INTEGER NOT NULL,
  user_id TEXT NOT NULL,
  created REAL NOT NULL);
CREATE TABLE IF NOT EXISTS activities (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL,
  from_user_id TEXT NOT NULL,
  type TEXT NOT NULL,
  path TEXT NOT NULL,
  created REAL NOT NULL);
CREATE INDEX IF NOT EXISTS activities_user ON activities (user_id, created);
CREATE TABLE IF NOT EXISTS notifications (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  created REAL NOT NULL);
CREATE TABLE IF NOT EXISTS objects (
  bucket TEXT NOT NULL,
  key TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  etag TEXT NOT NULL,
  created REAL NOT NULL,
  PRIMARY KEY (bucket, key));
)SQL";

namespace {

// Kept beside the tables they summarise and maintained by triggers, so every writer (handlers,
// the seed, older builds of the service) keeps them right:
// - posts.tag_mask: bit (tag - 1) set for each category of the post, matched against a request's
//   categories in one test;
// - user_counts: each user's posts, followers, followed users and favourites.
// A database made before they existed is brought up to date once, in one transaction.
const char* const kDerivedTriggers = R"SQL(
CREATE TRIGGER IF NOT EXISTS post_tags_mask_add AFTER INSERT ON post_tags BEGIN
  UPDATE posts SET tag_mask = tag_mask | (1 << (NEW.tag - 1)) WHERE id = NEW.post_id;
END;
CREATE TRIGGER IF NOT EXISTS post_tags_mask_remove AFTER DELETE ON post_tags BEGIN
  UPDATE posts SET tag_mask = tag_mask & ~(1 << (OLD.tag - 1)) WHERE id = OLD.post_id;
END;
CREATE TRIGGER IF NOT EXISTS posts_count_add AFTER INSERT ON posts BEGIN
  INSERT INTO user_counts (user_id, posts) VALUES (NEW.user_id, 1)
    ON CONFLICT (user_id) DO UPDATE SET posts = posts + 1;
END;
CREATE TRIGGER IF NOT EXISTS posts_count_remove AFTER DELETE ON posts BEGIN
  UPDATE user_counts SET posts = posts - 1 WHERE user_id = OLD.user_id;
END;
CREATE TRIGGER IF NOT EXISTS follows_count_add AFTER INSERT ON follows BEGIN
  INSERT INTO user_counts (user_id, following) VALUES (NEW.from_user_id, 1)
    ON CONFLICT (user_id) DO UPDATE SET following = following + 1;
  INSERT INTO user_counts (user_id, followers) VALUES (NEW.to_user_id, 1)
    ON CONFLICT (user_id) DO UPDATE SET followers = followers + 1;
END;
CREATE TRIGGER IF NOT EXISTS follows_count_remove AFTER DELETE ON follows BEGIN
  UPDATE user_counts SET following = following - 1 WHERE user_id = OLD.from_user_id;
  UPDATE user_counts SET followers = followers - 1 WHERE user_id = OLD.to_user_id;
END;
CREATE TRIGGER IF NOT EXISTS favorites_count_add AFTER INSERT ON favorites BEGIN
  INSERT INTO user_counts (user_id, favorites) VALUES (NEW.user_id, 1)
    ON CONFLICT (user_id) DO UPDATE SET favorites = favorites + 1;
END;
CREATE TRIGGER IF NOT EXISTS favorites_count_remove AFTER DELETE ON favorites BEGIN
  UPDATE user_counts SET favorites = favorites - 1 WHERE user_id = OLD.user_id;
END;
)SQL";

// Fills the derived columns and tables from the rows of a database that lacked them.
const char* const kDerivedFill = R"SQL(
UPDATE posts SET tag_mask = COALESCE(
  (SELECT SUM(1 << (tag - 1)) FROM post_tags WHERE post_id = posts.id), 0);
DELETE FROM user_counts;
INSERT INTO user_counts (user_id)
  SELECT user_id FROM posts UNION SELECT from_user_id FROM follows
  UNION SELECT to_user_id FROM follows UNION SELECT user_id FROM favorites;
UPDATE user_counts SET
  posts = (SELECT COUNT(*) FROM posts WHERE user_id = user_counts.user_id),
  following = (SELECT COUNT(*) FROM follows WHERE from_user_id = user_counts.user_id),
  followers = (SELECT COUNT(*) FROM follows WHERE to_user_id = user_counts.user_id),
  favorites = (SELECT COUNT(*) FROM favorites WHERE user_id = user_counts.user_id);
)SQL";

// Everything runs in one transaction. It adds tag_mask when the column is missing, creates
// user_counts and the posts_recent index, and rebuilds all derived data when either part was
// missing. It then creates the triggers. Any failure rolls back the whole transaction and returns
// that first failure; success returns the commit's status.
platform::SqlStatus AddDerivedData(Database& db) {
  // Runs a one-value COUNT query; true only when a row comes back and its value is above zero.
  auto has = [&](const char* sql) {
    auto rs = db.executeQuery(sql);
    return rs.next() && rs.int64(0) > 0;
  };
  platform::SqlStatus st = db.beginTransaction();
  if (!st) return st;
  const bool hadMask =
      has("SELECT COUNT(*) FROM pragma_table_info('posts') WHERE name = 'tag_mask'");
  // favorites_count_remove is the last trigger kDerivedTriggers creates. That script runs inside a
  // transaction, so this one trigger stands for the whole set.
  const bool hadCounts =
      has("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = "
          "'favorites_count_remove'");
  if (!hadMask)
    st = db.executeScript("ALTER TABLE posts ADD COLUMN tag_mask INTEGER NOT NULL DEFAULT 0;");
  if (st) {
    st = db.executeScript(
        "CREATE TABLE IF NOT EXISTS user_counts (user_id TEXT PRIMARY KEY, "
        "posts INTEGER NOT NULL DEFAULT 0, followers INTEGER NOT NULL DEFAULT 0, "
        "following INTEGER NOT NULL DEFAULT 0, favorites INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;"
        "CREATE INDEX IF NOT EXISTS posts_recent ON posts (created, id, lat, lng, tag_mask);");
  }
  // kDerivedFill empties user_counts and recounts it from scratch. So a database that had the mask
  // but not the counts still gets a full rebuild, including a recomputed mask.
  if (st && (!hadMask || !hadCounts)) st = db.executeScript(kDerivedFill);
  // Runs on every open; IF NOT EXISTS leaves triggers that already exist untouched.
  if (st) st = db.executeScript(kDerivedTriggers);
  if (!st) {
    (void)db.rollback();  // the first failure is the one to tell
    return st;
  }
  return db.commit();
}

}  // namespace

// ---- replies ----

namespace {

HttpReply JsonReply(int status, const json& body) { return JsonTextReply(status, body.dump()); }

// Only the title is escaped. inner goes in as given, so callers must escape every text they put
// into it.
HttpReply HtmlPage(const std::string& title, const std::string& inner) {
  HttpReply r;
  r.contentType = "text/html; charset=utf-8";
  r.body = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title) +
           "</title></head><body>" + inner + "</body></html>\n";
  return r;
}

}  // namespace

// Takes JSON that is already serialised and sets the status and the JSON content type; nothing
// else is checked.
HttpReply JsonTextReply(int status, std::string text) {
  HttpReply r;
  r.status = status;
  r.contentType = "application/json; charset=utf-8";
  r.body = std::move(text);
  return r;
}

// The data is moved into the reply, never copied: a page of posts is a large tree.
HttpReply Success(json data) {
  json r = json::object();
  r["success"] = true;
  r["data"] = std::move(data);
  return JsonReply(200, r);
}

// Like Success, plus a "pagination" object whose only member is has_next_page.
HttpReply SuccessPage(json data, bool hasNextPage) {
  json r = json::object();
  r["success"] = true;
  r["data"] = std::move(data);
  r["pagination"] = {{"has_next_page", hasNextPage}};
  return JsonReply(200, r);
}

// A 401 reply carries only "success": false. The message is dropped, so a refused client learns
// nothing of the cause.
HttpReply Failure(int status, const std::string& message) {
  if (status == 401) return JsonReply(401, {{"success", false}});
  return JsonReply(status, {{"success", false}, {"error", message}});
}

// ---- helpers ----

void Check(const platform::SqlStatus& status) {
  // Turns a failed SqlStatus into a StorageError. handleApi catches that error, answers 500 and
  // rolls the transaction back.
  if (!status.ok()) throw StorageError(status.message());
}

// Absent parameters keep the defaults. page must lie in 1..1000000, or the call returns false.
// limit must be at least 1 and is clipped, not refused, above maxLimit: limit=500 with maxLimit
// 100 gives 100, while limit=0 gives false.
bool ReadPaging(const ApiContext& c, int defaultLimit, int maxLimit, int* page, int* limit) {
  *page = 1;
  *limit = defaultLimit;
  if (auto it = c.query.find("page"); it != c.query.end()) {
    auto v = ParseInteger(it->second);
    if (!v || *v < 1 || *v > 1000000) return false;
    *page = static_cast<int>(*v);
  }
  if (auto it = c.query.find("limit"); it != c.query.end()) {
    auto v = ParseInteger(it->second);
    if (!v || *v < 1) return false;
    *limit = static_cast<int>(std::min<std::int64_t>(*v, maxLimit));
  }
  return true;
}

// Accepts a positive JSON integer, or a string made only of ASCII digits that parses to a positive
// value. "-1", "+5", "", 0 and 3.0 (not an integer type) all give nullopt.
std::optional<std::int64_t> JsonId(const json& value) {
  if (value.is_number_integer()) {
    auto v = value.get<std::int64_t>();
    if (v > 0) return v;
    return std::nullopt;
  }
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    auto v = ParseInteger(s);
    if (v && *v > 0) return v;
  }
  return std::nullopt;
}

// A missing or null member gives nullopt and leaves *bad untouched. A non-string member gives
// nullopt and sets *bad, so the caller must start it false. c.body must be non-null, which holds
// only for routes that take a body.
std::optional<std::string> BodyText(const ApiContext& c, const char* key, bool* bad) {
  auto it = c.body->find(key);
  if (it == c.body->end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    *bad = true;
    return std::nullopt;
  }
  return it->get<std::string>();
}

// Each element must be an integer from 1 to 32, so bit (tag - 1) fits the tag_mask tests; one bad
// element rejects the whole list. Duplicates are dropped and the result is sorted: [3, 1, 3] gives
// [1, 3].
std::optional<std::vector<int>> TagList(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<int> tags;
  for (auto& t : value) {
    if (!t.is_number_integer()) return std::nullopt;
    auto v = t.get<std::int64_t>();
    if (v < 1 || v > 32) return std::nullopt;
    if (std::find(tags.begin(), tags.end(), v) == tags.end()) tags.push_back(static_cast<int>(v));
  }
  std::sort(tags.begin(), tags.end());
  return tags;
}

// Accepts 1 to 64 characters, each a letter, a digit, '-' or '_'. The cast keeps bytes of 0x80 and
// above out of isalnum's undefined range.
bool ValidUserId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  }
  return true;
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which is one per code point.
// "é" is C3 A9, so it counts as 1.
size_t Utf8Length(std::string_view text) {
  size_t n = 0;
  for (char ch : text) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return n;
}

// Checks only the listed top-level members, and only when they are strings; other types are left
// to the handlers. The first member found over its limit, or holding U+0000, names the error.
std::optional<std::string> TextOverLimit(const json& body) {
  struct Limit {
    const char* member;
    size_t chars;
  };
  static const Limit limits[] = {
      {"name", kMaxNameChars},           {"description", kMaxProfileChars},
      {"favorites_area", kMaxAreaChars}, {"body", kMaxPostBodyChars},
      {"comment", kMaxCommentChars},     {"image", kMaxURLChars},
      {"thumb", kMaxURLChars},           {"voice", kMaxURLChars},
      {"sns_id", kMaxSnsIdChars},        {"password", kMaxPasswordChars},
      {"object_id", kMaxObjectIdChars},
  };
  if (!body.is_object()) return std::nullopt;
  for (const Limit& l : limits) {
    auto it = body.find(l.member);
    if (it == body.end() || !it->is_string()) continue;
    // SQLite's text functions end a text at U+0000: such a text is refused, never stored cut.
    if (it->get_ref<const std::string&>().find('\0') != std::string::npos)
      return "\"" + std::string(l.member) + "\" holds the character U+0000";
    if (Utf8Length(it->get_ref<const std::string&>()) > l.chars) {
      return "\"" + std::string(l.member) + "\" is longer than " + std::to_string(l.chars) +
             " characters";
    }
  }
  return std::nullopt;
}

// Builds a select expression. Clipped("p.body", 500, "body") gives "substr(p.body, 1, 500) AS
// body". column and name go into the SQL unquoted, so they must be identifiers chosen by the code.
std::string Clipped(const std::string& column, size_t chars, const std::string& name) {
  return "substr(" + column + ", 1, " + std::to_string(chars) + ") AS " + name;
}

// This path is also the activities.path value that DeletePostRows matches to remove a post's
// activities.
std::string PostPath(std::int64_t postId) { return "/posts/" + std::to_string(postId) + ".json"; }
std::string UserPath(const std::string& userId) { return "/users/" + userId + ".json"; }

std::string PostShareURL(const std::string& baseURL, std::int64_t postId) {
  return baseURL + "/share/" + std::to_string(postId);
}

// Nothing is recorded for an empty target user or for a user acting on their own content.
void AddActivity(Database& db, const std::string& toUser, const std::string& fromUser,
                 const char* type, const std::string& path, double now) {
  if (toUser.empty() || toUser == fromUser) return;
  Exec(db,
       "INSERT INTO activities (user_id, from_user_id, type, path, created) VALUES (?, ?, ?, ?, ?)",
       toUser, fromUser, type, path, now);
}

namespace {
constexpr int kPasswordRounds = 10000;
}

// Draws a fresh 16-byte salt on every call and derives a 32-byte PBKDF2-HMAC-SHA256 hash over
// kPasswordRounds rounds.
void HashPassword(const std::string& password, platform::SqlBlob* salt, platform::SqlBlob* hash) {
  salt->bytes = platform::RandomBytes(16);
  hash->bytes.assign(32, 0);
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt->bytes.data(),
                    static_cast<int>(salt->bytes.size()), kPasswordRounds, EVP_sha256(), 32,
                    hash->bytes.data());
}

// Re-derives the hash with the stored salt and the same rounds. A stored hash of any length other
// than 32 never matches, and equal lengths are compared through SafeEqual.
bool PasswordMatches(const std::string& password, const platform::SqlBlob& salt,
                     const platform::SqlBlob& hash) {
  std::vector<std::uint8_t> out(32, 0);
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.bytes.data(),
                    static_cast<int>(salt.bytes.size()), kPasswordRounds, EVP_sha256(), 32,
                    out.data());
  return hash.bytes.size() == out.size() &&
         platform::SafeEqual(
             std::string_view(reinterpret_cast<const char*>(out.data()), out.size()),
             std::string_view(reinterpret_cast<const char*>(hash.bytes.data()), hash.bytes.size()));
}

// Only this SHA-256 hex digest is stored in sessions; the token itself goes to the client alone.
std::string TokenDigest(const std::string& token) { return platform::Sha256HexLower(token); }

// The token is 24 random bytes, which makes 48 hex characters. The user's expired sessions go
// first, then the new one is added. Only the newest kMaxSessionsPerUser are then kept, with ties
// on created broken by rowid so the new session survives.
std::string NewSessionToken(Database& db, const std::string& userId, double now, double lifetime) {
  std::string token = platform::HexLower(platform::RandomBytes(24));
  Exec(db, "DELETE FROM sessions WHERE user_id = ? AND created <= ?", userId, now - lifetime);
  Exec(db, "INSERT INTO sessions (token_digest, user_id, created) VALUES (?, ?, ?)",
       TokenDigest(token), userId, now);
  Exec(db,
       "DELETE FROM sessions WHERE user_id = ? AND token_digest NOT IN (SELECT token_digest FROM "
       "sessions WHERE user_id = ? ORDER BY created DESC, rowid DESC LIMIT ?)",
       userId, userId, kMaxSessionsPerUser);
  return token;
}

// Dependent rows go before the post row. Deleting favorites and posts fires the count triggers
// that lower user_counts, and deleting post_tags fires the mask trigger. The function opens no
// transaction of its own; it relies on the caller's.
void DeletePostRows(Database& db, std::int64_t postId) {
  Exec(db, "DELETE FROM post_tags WHERE post_id = ?", postId);
  Exec(db, "DELETE FROM comments WHERE post_id = ?", postId);
  Exec(db, "DELETE FROM likes WHERE post_id = ?", postId);
  Exec(db, "DELETE FROM favorites WHERE post_id = ?", postId);
  Exec(db, "DELETE FROM reports WHERE post_id = ?", postId);
  Exec(db, "DELETE FROM activities WHERE path = ?", PostPath(postId));
  Exec(db, "DELETE FROM posts WHERE id = ?", postId);
}

// ---- the service ----

// Read-only connections for requests that only read, one per worker of the server.
struct Service::Readers {
  // One reader per concurrent GET; a seventeenth concurrent reader waits in read.
  static constexpr size_t kCount = 16;
  // Owns every reader connection for the life of the Service.
  std::vector<std::unique_ptr<platform::DatabaseQueue>> all;
  // Non-owning pointers into all, for readers not lent out; guarded by mutex.
  std::vector<platform::DatabaseQueue*> idle;
  std::mutex mutex;
  // Signalled each time a reader goes back into idle.
  std::condition_variable freed;
};

// Nothing is opened here; open must succeed before handle, admit or read are used.
Service::Service(ServiceSettings settings, std::string dataDir,
                 std::shared_ptr<const ServiceClock> clock)
    : settings_(std::move(settings)),
      dataDir_(std::move(dataDir)),
      clock_(std::move(clock)),
      throttle_(std::make_unique<LoginThrottle>()) {}

Service::~Service() = default;

bool Service::open(std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir_ + "/objects/" + settings_.storage.bucket, ec);
  if (ec) {
    *error = "cannot make the data folder " + dataDir_ + ": " + ec.message();
    return false;
  }
  db_ = std::make_unique<platform::DatabaseQueue>(dataDir_ + "/service.db");
  if (auto st = db_->openStatus(); !st) {
    *error = "cannot open " + dataDir_ + "/service.db: " + st.message();
    return false;
  }
  platform::SqlStatus st;
  db_->inDatabase([&](Database& db) {
    // WAL lets the reader connections read while the writer commits.
    st = db.executeScript("PRAGMA journal_mode = WAL;");
    if (st) st = db.executeScript("PRAGMA synchronous = NORMAL;");
    if (st) st = db.executeScript(kSchema);
    if (st) st = AddDerivedData(db);
    if (st) {
      // Sessions older than sessionLifetime are dropped at start-up; NewSessionToken keeps them
      // trimmed per user later.
      st = db.executeUpdate("DELETE FROM sessions WHERE created <= ?",
                            clock_->now() - settings_.sessionLifetime);
    }
  });
  if (!st) {
    *error = "cannot make the tables: " + st.message();
    return false;
  }
  objects_ =
      std::make_unique<ObjectStore>(dataDir_ + "/objects", settings_.storage.bucket, *db_, clock_);
  readers_ = std::make_unique<Readers>();
  for (size_t i = 0; i < Readers::kCount; ++i) {
    auto reader = std::make_unique<platform::DatabaseQueue>(dataDir_ + "/service.db");
    st = reader->openStatus();
    if (st)
      reader->inDatabase([&](Database& db) { st = db.executeScript("PRAGMA query_only = ON;"); });
    if (!st) {
      *error = "cannot open " + dataDir_ + "/service.db for reading: " + st.message();
      return false;
    }
    readers_->idle.push_back(reader.get());
    readers_->all.push_back(std::move(reader));
  }
  // What uploads cut short by a stop left behind goes.
  if (size_t n = objects_->removeOrphans(); n > 0) {
    platform::Log("tavri-service: removed " + std::to_string(n) +
                  " object files that no finished upload owns");
  }
  return true;
}

// Takes an idle reader, blocking until one is free. Give puts it back and wakes one waiter when
// the scope ends, even when block throws.
void Service::read(const std::function<void(platform::DatabaseQueue&)>& block) {
  platform::DatabaseQueue* reader;
  {
    std::unique_lock<std::mutex> lock(readers_->mutex);
    readers_->freed.wait(lock, [&] { return !readers_->idle.empty(); });
    reader = readers_->idle.back();
    readers_->idle.pop_back();
  }
  struct Give {
    Readers& r;
    platform::DatabaseQueue* q;
    ~Give() {
      {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.idle.push_back(q);
      }
      r.freed.notify_one();
    }
  } give{*readers_, reader};
  block(*reader);
}

// baseURL_ is guarded by baseMutex_ because it can be set while requests read it.
void Service::setBaseURL(std::string url) {
  std::lock_guard<std::mutex> lock(baseMutex_);
  baseURL_ = std::move(url);
}

// Returns a copy, so the caller keeps a stable value after the lock is released.
std::string Service::baseURL() const {
  std::lock_guard<std::mutex> lock(baseMutex_);
  return baseURL_;
}

// Names are compared without regard to case. The first matching header wins; repeats of it are
// ignored.
std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (auto& [k, v] : headers) {
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), name.size()) == 0) return v;
  }
  return std::nullopt;
}

namespace {

struct Route {
  const char* method;
  std::vector<std::string> pattern;  // literal segments, ":user" or ":id"
  bool session;                      // needs the signed-in user's session token
  bool body;                         // takes a JSON object
  // nullptr marks the login route, which handleApi sends to Login outside any transaction.
  HttpReply (*handler)(ApiContext&);
  bool open = false;  // a public read: also answers a request without a session token
};

// Match takes the first route that fits, so order matters. POST users/login must stay ahead of
// POST users/:user: "login" is a valid user id and would otherwise reach EditUser.
const std::vector<Route>& Routes() {
  static const std::vector<Route> routes = {
      {"POST", {"users"}, false, true, CreateUser},
      {"POST", {"users", "login"}, false, true, nullptr},  // Login, outside the transaction
      {"GET", {"users", ":user"}, true, false, GetUser, true},
      {"POST", {"users", ":user"}, true, true, EditUser},
      {"DELETE", {"users", ":user"}, true, false, DeleteUser},
      {"GET", {"posts"}, true, false, ListPosts, true},
      {"POST", {"posts", "add"}, true, true, AddPost},
      {"GET", {"posts", ":id"}, true, false, GetPost, true},
      {"DELETE", {"posts", ":id"}, true, false, DeletePost},
      {"GET", {"comments", ":id"}, true, false, ListComments, true},
      {"POST", {"comments", ":id"}, true, true, AddComment},
      {"DELETE", {"comments", ":id"}, true, false, DeleteComment},
      {"POST", {"likes", ":id"}, true, true, AddLike},
      {"DELETE", {"likes", ":id"}, true, false, RemoveLike},
      {"POST", {"favorites", ":id"}, true, false, AddFavorite},
      {"DELETE", {"favorites", ":id"}, true, false, RemoveFavorite},
      {"POST", {"follows", ":user"}, true, false, Follow},
      {"DELETE", {"follows", ":user"}, true, false, Unfollow},
      {"GET", {"follows", "from", ":user"}, true, false, ListFollowing, true},
      {"GET", {"follows", "to", ":user"}, true, false, ListFollowers, true},
      {"POST", {"reports"}, true, true, AddReport},
      {"GET", {"activities", ":user"}, true, false, ListActivities},
      {"GET", {"notifications"}, true, false, ListNotifications},
  };
  return routes;
}

// Skips the first character, taken to be '/', then splits on '/' and keeps empty segments.
// "/posts/12" gives ["posts", "12"], "/a//b" gives ["a", "", "b"], and "/a/" gives ["a", ""].
std::vector<std::string> Segments(std::string_view path) {
  std::vector<std::string> out;
  size_t start = 1;
  while (start <= path.size()) {
    size_t p = path.find('/', start);
    if (p == std::string_view::npos) p = path.size();
    out.emplace_back(path.substr(start, p - start));
    start = p + 1;
  }
  return out;
}

// The path must start with '/' and end with ".json"; the query lives in rawQuery, not here. :user
// segments are percent-decoded and then checked. :id segments must be all digits and positive, and
// are stored back as to_string of the parsed value. GET "/follows/from/abc.json" matches
// ListFollowing with ids ["abc"].
const Route* Match(const std::string& method, const std::string& rawPath,
                   std::vector<std::string>* ids) {
  const std::string suffix = ".json";
  // At least one character must lie between '/' and ".json": "/.json" (six characters) is refused.
  if (rawPath.size() <= suffix.size() + 1 || rawPath[0] != '/' ||
      rawPath.compare(rawPath.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return nullptr;
  }
  auto segs = Segments(std::string_view(rawPath).substr(0, rawPath.size() - suffix.size()));
  for (const Route& r : Routes()) {
    if (method != r.method || segs.size() != r.pattern.size()) continue;
    std::vector<std::string> found;
    bool ok = true;
    for (size_t i = 0; ok && i < segs.size(); ++i) {
      const std::string& p = r.pattern[i];
      if (p == ":user") {
        std::string id = PercentDecode(segs[i]);
        ok = ValidUserId(id);
        if (ok) found.push_back(id);
      } else if (p == ":id") {
        auto v = segs[i].find_first_not_of("0123456789") == std::string::npos
                     ? ParseInteger(segs[i])
                     : std::nullopt;
        ok = v && *v > 0;
        if (ok) found.push_back(std::to_string(*v));
      } else {
        ok = segs[i] == p;
      }
    }
    if (ok) {
      *ids = std::move(found);
      return &r;
    }
  }
  return nullptr;
}

// "[::1]:8080" gives "::1" and "host:8080" gives "host". A '[' with no closing ']' comes back
// unchanged.
std::string HostWithoutPort(std::string host) {
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    return close == std::string::npos ? host : host.substr(1, close - 1);
  }
  return host.substr(0, host.find(':'));
}

}  // namespace

// A returned reply refuses the request; nullopt lets it go on with *bodyLimit bytes of body.
// Object reads and unmatched GET or HEAD requests get a limit of 0. A path-style PUT has its
// signature checked from the head (final argument false) and gets kMaxObjectBytes. A matched API
// request must pass VerifyApiSignature and gets kMaxApiBody.
std::optional<HttpReply> Service::admit(const HttpRequest& head, size_t* bodyLimit) {
  *bodyLimit = 0;
  const std::string& bucket = settings_.storage.bucket;
  // Objects are read by their public host name; nothing there takes a body.
  if (auto host = head.header("Host"); host && HostWithoutPort(*host) == bucket) return {};
  const std::string prefix = "/" + bucket + "/";
  if (head.rawPath.rfind(prefix, 0) == 0) {
    if (head.method != "PUT") return {};
    S3Request s3{head.method, head.rawPath, head.rawQuery, head.headers, {}, nullptr};
    if (auto failure = VerifySigV4(s3, settings_.storage, clock_->now(), false)) {
      platform::Log("tavri-service: refused PUT " + head.rawPath + ": " + failure->code);
      return HttpReply{failure->status, "application/xml", S3ErrorXML(*failure), {}};
    }
    *bodyLimit = kMaxObjectBytes;
    return {};
  }
  std::vector<std::string> ids;
  if (!Match(head.method, head.rawPath, &ids)) {
    // Pages, tiles and unknown resources are read without a body.
    if (head.method == "GET" || head.method == "HEAD") return {};
    return Failure(404, "unknown resource");
  }
  ApiHeaders h{head.header("X-NCMB-Application-Key"), head.header("X-NCMB-Object-Id"),
               head.header("X-NCMB-Apps-Session-Token"), head.header("X-NCMB-Signature"),
               head.header("X-NCMB-Timestamp")};
  AuthFailure auth =
      VerifyApiSignature(settings_, head.method, head.rawPath, head.rawQuery, h, clock_->now());
  if (auth != AuthFailure::None) {
    platform::Log("tavri-service: refused " + head.method + " " + head.rawPath + ": " +
                  AuthFailureText(auth));
    return Failure(401, "");
  }
  *bodyLimit = kMaxApiBody;
  return {};
}

// Order: objects addressed by host name, path-style objects, the bare bucket path, public pages,
// tiles, and finally the API.
HttpReply Service::handle(const HttpRequest& request) {
  const std::string& bucket = settings_.storage.bucket;
  auto host = request.header("Host");
  const bool isGet = request.method == "GET" || request.method == "HEAD";

  // Objects addressed with the bucket as the host name.
  if (host && HostWithoutPort(*host) == bucket) {
    if (!isGet) return Failure(405, "objects are read here; write them path-style");
    // The request target may lack the leading slash ("GET ?a=b").
    const std::string& raw = request.rawPath;
    // The leading slash is stripped when present, so "/a/b" and "a/b" read the same key.
    auto o = objects_->get(PercentDecode(raw.empty() || raw[0] != '/' ? raw : raw.substr(1)));
    if (!o)
      return {404,
              "application/xml",
              S3ErrorXML({404, "NoSuchKey", "The specified key does not exist."}),
              {}};
    return {200, o->contentType, std::move(o->data), {{"ETag", o->etag}}};
  }
  // Objects addressed path-style: /<bucket>/<key>.
  const std::string prefix = "/" + bucket + "/";
  if (request.rawPath.rfind(prefix, 0) == 0) {
    std::string key = PercentDecode(request.rawPath.substr(prefix.size()));
    if (isGet) {
      auto o = objects_->get(key);
      if (!o) {
        return {404,
                "application/xml",
                S3ErrorXML({404, "NoSuchKey", "The specified key does not exist."}),
                {}};
      }
      return {200, o->contentType, std::move(o->data), {{"ETag", o->etag}}};
    }
    if (request.method != "PUT") {
      return {405,
              "application/xml",
              S3ErrorXML({405, "MethodNotAllowed", "The specified method is not allowed."}),
              {}};
    }
    const SpooledBody* spooled = request.spooled;
    // A body spooled to a file is measured by its recorded size rather than the empty in-memory
    // body.
    if ((spooled ? spooled->size : request.body.size()) > kMaxObjectBytes) {
      return {413, "application/xml", S3ErrorXML({413, "EntityTooLarge", "Object too large."}), {}};
    }
    S3Request s3{request.method,  request.rawPath, request.rawQuery,
                 request.headers, request.body,    spooled ? &spooled->sha256 : nullptr};
    if (auto failure = VerifySigV4(s3, settings_.storage, clock_->now())) {
      platform::Log("tavri-service: refused PUT " + request.rawPath + ": " + failure->code);
      return {failure->status, "application/xml", S3ErrorXML(*failure), {}};
    }
    if (!ObjectStore::ValidKey(key)) {
      return {400,
              "application/xml",
              S3ErrorXML(
                  {400, "InvalidArgument", "Keys must lie in the folders icon, photo or voice."}),
              {}};
    }
    // A key cannot be both an object and a folder of objects.
    if (objects_->conflicts(key)) {
      return {409,
              "application/xml",
              S3ErrorXML({409, "KeyConflict",
                          "The key or one of its folders is already taken by another object."}),
              {}};
    }
    std::string etag, error;
    std::string type = request.header("Content-Type").value_or("application/octet-stream");
    if (!(spooled ? objects_->putFile(key, *spooled, type, &etag, &error)
                  : objects_->put(key, request.body, type, &etag, &error))) {
      platform::Log("tavri-service: " + error);
      return {500,
              "application/xml",
              S3ErrorXML({500, "InternalError", "We encountered an internal error."}),
              {}};
    }
    return {200, "", "", {{"ETag", etag}}};
  }
  // Matches only a path that is exactly "/" followed by the bucket name, with no key after it.
  if (request.rawPath.rfind("/" + bucket, 0) == 0 && request.rawPath.size() == bucket.size() + 1) {
    return {404, "application/xml", S3ErrorXML({404, "NoSuchKey", "No key given."}), {}};
  }
  // Each stage sets handled when the path is its own. A handled page or tile reply is returned
  // even when it is an error.
  bool handled = false;
  HttpReply page = handlePublicPage(request, &handled);
  if (handled) return page;
  HttpReply tile = handleTile(request, &handled);
  if (handled) return tile;
  return handleApi(request);
}

// Tiles are served only when tilesDir_ is set and the path starts with "/tiles/".
HttpReply Service::handleTile(const HttpRequest& request, bool* handled) {
  *handled = false;
  const std::string prefix = "/tiles/";
  if (tilesDir_.empty() || request.rawPath.rfind(prefix, 0) != 0) return {};
  *handled = true;
  if (request.method != "GET" && request.method != "HEAD") return Failure(405, "tiles are read");
  // Exactly three small numbers: nothing else of the path ever reaches the file system.
  std::string rest = request.rawPath.substr(prefix.size());
  static const std::regex pattern("([0-9]{1,2})/([0-9]{1,7})/([0-9]{1,7})\\.(png|jpg)");
  std::smatch m;
  if (!std::regex_match(rest, m, pattern)) return Failure(404, "no such tile");
  int z = std::stoi(m[1]);
  long x = std::stol(m[2]), y = std::stol(m[3]);
  // x and y must be below 2^z. For z = 3 they range over 0..7, so "3/8/0.png" gives 404. Capping z
  // at 22 keeps 1L << z well inside a long.
  if (z > 22 || x >= (1L << z) || y >= (1L << z)) return Failure(404, "no such tile");
  std::string path = tilesDir_ + "/" + std::to_string(z) + "/" + std::to_string(x) + "/" +
                     std::to_string(y) + "." + m[4].str();
  if (!platform::IsRegularFile(path)) return Failure(404, "no such tile");
  auto data = platform::ReadFileBytes(path);
  // Unreadable files and files over 4 MiB answer 404, like missing ones.
  if (!data || data->size() > (4u << 20)) return Failure(404, "no such tile");
  return {200,
          m[4] == "png" ? "image/png" : "image/jpeg",
          std::string(data->begin(), data->end()),
          {{"Cache-Control", "max-age=86400"}}};
}

// Only GET and HEAD are considered. Site pages from WebSitePage come first, then "/share/<id>" for
// posts and "/notices/<id>" for notifications. A missing row, or an id that is not all digits,
// gives 404.
HttpReply Service::handlePublicPage(const HttpRequest& request, bool* handled) {
  *handled = false;
  if (request.method != "GET" && request.method != "HEAD") return {};
  if (auto site = WebSitePage(request)) {
    *handled = true;
    return *site;
  }
  const std::string share = "/share/", notice = "/notices/";
  bool isShare = request.rawPath.rfind(share, 0) == 0;
  bool isNotice = request.rawPath.rfind(notice, 0) == 0;
  if (!isShare && !isNotice) return {};
  *handled = true;
  std::string idText = request.rawPath.substr((isShare ? share : notice).size());
  auto id = idText.find_first_not_of("0123456789") == std::string::npos ? ParseInteger(idText)
                                                                        : std::nullopt;
  if (!id) return Failure(404, "unknown page");
  std::optional<HttpReply> reply;
  read([&](platform::DatabaseQueue& queue) {
    queue.inDatabase([&](Database& db) {
      if (isShare) {
        // Columns come back in the order body, voice, image, name, which the rs.text indexes below
        // rely on.
        auto rs =
            db.executeQuery("SELECT " + Clipped("p.body", kMaxPostBodyChars, "body") + ", " +
                                Clipped("p.voice", kMaxURLChars, "voice") + ", " +
                                Clipped("p.image", kMaxURLChars, "image") + ", " +
                                Clipped("u.name", kMaxNameChars, "name") +
                                " FROM posts p JOIN users u ON u.id = p.user_id WHERE p.id = ?",
                            *id);
        if (!rs.next()) return;
        std::string name = rs.text(3).value_or(""), body = rs.text(0).value_or("");
        std::string inner = "<h1>" + HtmlEscape(name) + "</h1><p>" + HtmlEscape(body) + "</p>";
        if (auto img = rs.text(2); img && !img->empty()) {
          inner += "<img src=\"" + HtmlEscape(*img) + "\" alt=\"\">";
        }
        if (auto voice = rs.text(1); voice && !voice->empty()) {
          inner += "<audio controls src=\"" + HtmlEscape(*voice) + "\"></audio>";
        }
        // Every database text is escaped before going into inner, which HtmlPage inserts as is.
        reply = HtmlPage("TAVRI - " + name, inner);
      } else {
        auto rs = db.executeQuery("SELECT " + Clipped("title", kMaxNoticeTitleChars, "title") +
                                      ", created FROM notifications WHERE id = ?",
                                  *id);
        if (!rs.next()) return;
        std::string title = rs.text(0).value_or("");
        // A person reads the time to the second.
        std::string when = UtcTimeText(rs.real(1));
        // Drops everything from the first '.', so fractions of a second are not shown.
        when = when.substr(0, when.find('.'));
        reply = NoticePage(title, when, PrefersJapanese(request));
      }
    });
  });
  return reply ? *reply : Failure(404, "unknown page");
}

// The route is matched and the body size and signature checked before any body is parsed. Login
// then leaves early; for other routes a new password is hashed, and the handler runs in one
// transaction with the session checked inside it.
HttpReply Service::handleApi(const HttpRequest& request) {
  std::vector<std::string> ids;
  const Route* route = Match(request.method, request.rawPath, &ids);
  if (!route) return Failure(404, "unknown resource");
  // Checked again here because handle can be reached without the limit admit set.
  if (request.body.size() > kMaxApiBody) return Failure(413, "request body too large");

  const double now = clock_->now();
  ApiHeaders h{request.header("X-NCMB-Application-Key"), request.header("X-NCMB-Object-Id"),
               request.header("X-NCMB-Apps-Session-Token"), request.header("X-NCMB-Signature"),
               request.header("X-NCMB-Timestamp")};
  AuthFailure auth =
      VerifyApiSignature(settings_, request.method, request.rawPath, request.rawQuery, h, now);
  if (auth != AuthFailure::None) {
    platform::Log("tavri-service: refused " + request.method + " " + request.rawPath + ": " +
                  AuthFailureText(auth));
    return Failure(401, "");
  }

  json body;
  if (route->body) {
    body = json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
      return Failure(400, "the body is not a JSON object");
    }
    if (auto tooLong = TextOverLimit(body)) return Failure(400, *tooLong);
  }
  // Login gets the parsed body and the client's peer address, and works on the writer queue
  // outside the transaction below.
  if (!route->handler) return Login(*db_, settings_, *throttle_, body, request.peer, now);

  // A session is checked against the tokens that have not expired.
  auto validSession = [&](Database& db) {
    const std::string user = h.objectId.value_or("");
    const std::string token = h.sessionToken.value_or("");
    return !user.empty() && !token.empty() &&
           QueryInt(db,
                    "SELECT 1 FROM sessions WHERE token_digest = ? AND user_id = ? AND created > ?",
                    TokenDigest(token), user, now - settings_.sessionLifetime)
               .has_value();
  };
  // A new password is hashed before the database is taken: hashing is slow. Only a request that
  // may set it pays for it.
  std::optional<PasswordDigest> password;
  // Only a non-empty string password in a body route is hashed. For session routes it is hashed
  // only after a short separate session check, where a storage error counts as refused. When it is
  // not hashed, the handler gets a null password.
  if (auto it = body.find("password"); route->body && it != body.end() && it->is_string() &&
                                       !it->get_ref<const std::string&>().empty()) {
    bool allowed = !route->session;
    if (route->session) {
      db_->inDatabase([&](Database& db) {
        try {
          allowed = validSession(db);
        } catch (const StorageError&) {
          allowed = false;
        }
      });
    }
    if (allowed) {
      password.emplace();
      HashPassword(it->get<std::string>(), &password->salt, &password->hash);
    }
  }

  // Read once, so the whole request sees one base URL even if it changes meanwhile.
  const std::string base = baseURL();
  HttpReply reply;
  platform::SqlStatus st;
  // Its result decides commit or rollback. An auth failure, a caught exception, or any reply of
  // status 400 or more returns false, so a handler's writes go with its error.
  auto run = [&](Database& db) {
    ApiContext c{db,
                 request,
                 settings_,
                 base,
                 *objects_,
                 now,
                 "",
                 QueryParams(request.rawQuery),
                 ids,
                 route->body ? &body : nullptr,
                 password ? &*password : nullptr};
    try {
      // Public reads answer someone without an account (no session token) as nobody; a token
      // that is given must be valid, so an ended session is still told so.
      const bool anonymous = route->open && h.sessionToken.value_or("").empty();
      if (route->session && !anonymous) {
        const std::string user = h.objectId.value_or("");
        // Checked again inside the transaction, so the session that allowed hashing must still be
        // valid here.
        if (!validSession(db)) {
          platform::Log("tavri-service: refused " + request.method + " " + request.rawPath +
                        ": no valid session for the user");
          reply = Failure(401, "");
          return false;
        }
        c.viewer = user;
      }
      reply = route->handler(c);
    } catch (const StorageError& e) {
      platform::Log("tavri-service: storage failure on " + request.method + " " + request.rawPath +
                    ": " + e.what());
      reply = Failure(500, "storage failure");
      return false;
    } catch (const json::exception& e) {
      reply = Failure(400, std::string("malformed request: ") + e.what());
      return false;
    }
    return reply.status < 400;
  };
  // Requests that only read run on a reader, in a transaction for one consistent view.
  if (request.method == "GET") {
    // Readers are query_only, so only GET routes may run on them. Every other method runs on the
    // writer.
    read([&](platform::DatabaseQueue& reader) { st = reader.inTransaction(run); });
  } else {
    st = db_->inTransaction(run);
  }
  // A success reply whose commit failed becomes 500. When the reply is already an error, the
  // rollback's status is not looked at and the error is returned as it is.
  if (!st && reply.status < 400) {
    platform::Log("tavri-service: cannot commit " + request.method + " " + request.rawPath + ": " +
                  st.message());
    return Failure(500, "storage failure");
  }
  return reply;
}

}  // namespace service
