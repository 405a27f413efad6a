#pragma once
// Shared pieces of the service's request handlers (not for use outside tools/service).
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/foundation/sqlite.h"
#include "http_types.h"
#include "service_settings.h"

namespace service {

class ObjectStore;

// A database failure inside a handler; the request then answers 500 and nothing it did is kept.
struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- lengths of stored texts, in characters (UTF-8 code points) ----
constexpr size_t kMaxNameChars = 64;          // a user's name
constexpr size_t kMaxProfileChars = 500;      // "description": four lines of profile text
constexpr size_t kMaxAreaChars = 200;         // "favorites_area"
constexpr size_t kMaxPostBodyChars = 1000;    // a post's "body"
constexpr size_t kMaxCommentChars = 500;      // a comment's text
constexpr size_t kMaxURLChars = 1024;         // "image", "thumb", "voice"
constexpr size_t kMaxSnsIdChars = 128;        // "sns_id"
constexpr size_t kMaxPasswordChars = 256;     // "password"
constexpr size_t kMaxObjectIdChars = 128;     // the mobile backend's "object_id"
constexpr size_t kMaxNoticeTitleChars = 200;  // a notification's title
constexpr size_t kMaxNoticeBodyChars = 1024;  // a notification's body (a URL or a path)

// The first body member whose text is longer than its limit or holds U+0000, with the message
// to answer.
std::optional<std::string> TextOverLimit(const nlohmann::json& body);
size_t Utf8Length(std::string_view text);
// "substr(column, 1, n) AS name": what replies read of a stored text, so that a reply stays
// bounded whatever rows were stored before the limits.
std::string Clipped(const std::string& column, size_t chars, const std::string& name);

struct PasswordDigest {
  platform::SqlBlob salt, hash;
};

struct ApiContext {
  platform::Database& db;
  const HttpRequest& request;
  const ServiceSettings& settings;
  const std::string& baseURL;
  ObjectStore& objects;
  double now;
  std::string viewer;  // the signed-in user; empty for account creation and login
  std::map<std::string, std::string> query;  // decoded query parameters
  std::vector<std::string> ids;              // ids taken from the path, in order
  const nlohmann::json* body = nullptr;      // the request's JSON object, for routes that take one
  // The body's "password", hashed before the database was taken (hashing is slow).
  const PasswordDigest* password = nullptr;
};

// ---- replies ----
HttpReply Success(nlohmann::json data);
HttpReply SuccessPage(nlohmann::json data, bool hasNextPage);
// A reply of JSON text already written.
HttpReply JsonTextReply(int status, std::string text);
// {"success": false, "error": message}; 401 answers exactly {"success": false}.
HttpReply Failure(int status, const std::string& message);

// ---- database helpers: throw StorageError on a failure ----
void Check(const platform::SqlStatus& status);
template <typename... A>
void Exec(platform::Database& db, const std::string& sql, A&&... args) {
  Check(db.executeUpdate(sql, std::forward<A>(args)...));
}
// The first column of the first row, or nullopt when there is no row.
template <typename... A>
std::optional<std::int64_t> QueryInt(platform::Database& db, const std::string& sql, A&&... args) {
  platform::ResultSet rs = db.executeQuery(sql, std::forward<A>(args)...);
  std::optional<std::int64_t> v;
  if (rs.next()) v = rs.int64(0);
  Check(rs.status());
  return v;
}
template <typename... A>
std::optional<std::string> QueryText(platform::Database& db, const std::string& sql, A&&... args) {
  platform::ResultSet rs = db.executeQuery(sql, std::forward<A>(args)...);
  std::optional<std::string> v;
  if (rs.next()) v = rs.text(0);
  Check(rs.status());
  return v;
}

// ---- request reading ----
// Page (from 1) and limit from the query; nullopt for a value that is not a number in range.
bool ReadPaging(const ApiContext& c, int defaultLimit, int maxLimit, int* page, int* limit);
// An id sent in a body: a JSON integer or a text of digits.
std::optional<std::int64_t> JsonId(const nlohmann::json& value);
// The text member `key` of the body: absent when missing; `bad` set when present but not a text.
std::optional<std::string> BodyText(const ApiContext& c, const char* key, bool* bad);
// The categories 1..32 of a "tag" array; nullopt when it is not an array of such integers.
std::optional<std::vector<int>> TagList(const nlohmann::json& value);
bool ValidUserId(const std::string& id);

// ---- JSON of stored things, as clients read them ----
// Null when the user does not exist. `viewer` decides "is_followed" and "followers".
nlohmann::json UserJson(platform::Database& db, const std::string& userId,
                        const std::string& viewer);
class JsonWriter;
// The posts in the order given as a JSON array (null for one that does not exist), read with a
// few statements whatever their number; without `array`, the posts one after another (one post
// alone as a value).
void WritePosts(JsonWriter& w, const ApiContext& c, const std::vector<std::int64_t>& ids,
                bool array = true);
nlohmann::json CommentJson(const ApiContext& c, std::int64_t commentId);
std::string PostShareURL(const std::string& baseURL, std::int64_t postId);

// ---- actions shared by the handlers and the seed ----
// Records an activity for `toUser` unless the actor is that user.
void AddActivity(platform::Database& db, const std::string& toUser, const std::string& fromUser,
                 const char* type, const std::string& path, double now);
std::string PostPath(std::int64_t postId);
std::string UserPath(const std::string& userId);
// Salted PBKDF2 of a password.
void HashPassword(const std::string& password, platform::SqlBlob* salt, platform::SqlBlob* hash);
bool PasswordMatches(const std::string& password, const platform::SqlBlob& salt,
                     const platform::SqlBlob& hash);
// A new random session token; the database keeps only its digest. The user's expired sessions
// go, and only the newest kMaxSessionsPerUser stay.
constexpr int kMaxSessionsPerUser = 10;
std::string NewSessionToken(platform::Database& db, const std::string& userId, double now,
                            double lifetime);
std::string TokenDigest(const std::string& token);
// Removes a post with its tags, comments, likes, favourites, reports and activities.
void DeletePostRows(platform::Database& db, std::int64_t postId);

// ---- handlers ----
HttpReply CreateUser(ApiContext& c);
HttpReply GetUser(ApiContext& c);
HttpReply EditUser(ApiContext& c);
HttpReply DeleteUser(ApiContext& c);
HttpReply ListPosts(ApiContext& c);
HttpReply AddPost(ApiContext& c);
HttpReply GetPost(ApiContext& c);
HttpReply DeletePost(ApiContext& c);
HttpReply ListComments(ApiContext& c);
HttpReply AddComment(ApiContext& c);
HttpReply DeleteComment(ApiContext& c);
HttpReply AddLike(ApiContext& c);
HttpReply RemoveLike(ApiContext& c);
HttpReply AddFavorite(ApiContext& c);
HttpReply RemoveFavorite(ApiContext& c);
HttpReply Follow(ApiContext& c);
HttpReply Unfollow(ApiContext& c);
HttpReply ListFollowing(ApiContext& c);
HttpReply ListFollowers(ApiContext& c);
HttpReply AddReport(ApiContext& c);
HttpReply ListActivities(ApiContext& c);
HttpReply ListNotifications(ApiContext& c);

class LoginThrottle;
// Login by id and password or by the linked object id. It runs outside the request transaction:
// the password is compared without holding the database, and a throttled client or account is
// answered 429 with Retry-After before anything is looked up.
HttpReply Login(platform::DatabaseQueue& queue, const ServiceSettings& settings,
                LoginThrottle& throttle, const nlohmann::json& body, const std::string& peer,
                double now);

// The database schema.
extern const char* const kSchema;

}  // namespace service
