// Accounts: creation, login (by id and password, or by the linked mobile-backend object id),
// reading, editing, linking and deletion.
#include <nlohmann/json.hpp>

#include "service_internal.h"

namespace service {

using nlohmann::json;
using platform::Database;
using platform::SqlBlob;

namespace {

bool UserExists(Database& db, const std::string& id) {
  return QueryInt(db, "SELECT 1 FROM users WHERE id = ?", id).has_value();
}

}  // namespace

HttpReply CreateUser(ApiContext& c) {
  bool bad = false;
  auto id = BodyText(c, "id", &bad);
  auto password = BodyText(c, "password", &bad);
  auto name = BodyText(c, "name", &bad);
  auto description = BodyText(c, "description", &bad);
  auto area = BodyText(c, "favorites_area", &bad);
  auto image = BodyText(c, "image", &bad);
  auto thumb = BodyText(c, "thumb", &bad);
  if (bad || !id || !password || !name) {
    return Failure(400, "\"id\", \"password\" and \"name\" are required texts");
  }
  // "login" would be shadowed by the login path /users/login.json.
  if (!ValidUserId(*id) || *id == "login") return Failure(400, "\"id\" is not a valid user id");
  if (password->empty()) return Failure(400, "\"password\" is empty");
  std::vector<int> tags;
  if (auto it = c.body->find("tag"); it != c.body->end() && !it->is_null()) {
    auto t = TagList(*it);
    if (!t) return Failure(400, "\"tag\" must be an array of category numbers");
    tags = *t;
  }
  if (UserExists(c.db, *id)) return Failure(409, "a user with this id exists");
  SqlBlob salt, hash;
  HashPassword(*password, &salt, &hash);
  Exec(c.db,
       "INSERT INTO users (id, password_salt, password_hash, name, description, favorites_area, "
       "image, thumb, tags, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
       *id, salt, hash, *name, description.value_or(""), area.value_or(""), image.value_or(""),
       thumb.value_or(""), json(tags).dump(), c.now);
  std::string token = NewSessionToken(c.db, *id, c.now);
  return Success({{"id", *id}, {"session_token", token}});
}

HttpReply Login(ApiContext& c) {
  bool bad = false;
  auto id = BodyText(c, "id", &bad);
  auto password = BodyText(c, "password", &bad);
  auto objectId = BodyText(c, "object_id", &bad);
  if (bad) return Failure(400, "\"id\", \"password\" and \"object_id\" must be texts");
  std::string user;
  if (id || password) {
    if (!id || !password) return Failure(400, "\"id\" and \"password\" go together");
    auto rs = c.db.executeQuery("SELECT password_salt, password_hash FROM users WHERE id = ?", *id);
    bool ok = rs.next() && PasswordMatches(*password, rs.blob(0), rs.blob(1));
    Check(rs.status());
    if (!ok) return Failure(401, "");
    user = *id;
  } else if (objectId && !objectId->empty()) {
    auto found = QueryText(c.db, "SELECT id FROM users WHERE object_id = ?", *objectId);
    if (!found) return Failure(401, "");
    user = *found;
  } else {
    return Failure(400, "give \"id\" and \"password\", or \"object_id\"");
  }
  std::string token = NewSessionToken(c.db, user, c.now);
  return Success({{"id", user}, {"session_token", token}});
}

HttpReply GetUser(ApiContext& c) {
  json u = UserJson(c.db, c.ids[0], c.viewer);
  if (u.is_null()) return Failure(404, "no such user");
  return Success(u);
}

HttpReply EditUser(ApiContext& c) {
  const std::string& id = c.ids[0];
  if (!UserExists(c.db, id)) return Failure(404, "no such user");
  if (id != c.viewer) return Failure(403, "only the user may change the account");
  if (auto it = c.body->find("id");
      it != c.body->end() && !(it->is_string() && it->get<std::string>() == id)) {
    return Failure(400, "\"id\" does not name this user");
  }
  bool bad = false;
  struct Field {
    const char* key;
    std::optional<std::string> value;
  };
  std::vector<Field> fields = {
      {"name", {}}, {"description", {}}, {"favorites_area", {}}, {"image", {}}, {"thumb", {}}};
  for (auto& f : fields) f.value = BodyText(c, f.key, &bad);
  auto password = BodyText(c, "password", &bad);
  auto objectId = BodyText(c, "object_id", &bad);
  if (bad) return Failure(400, "profile members must be texts");
  if (password && password->empty()) return Failure(400, "\"password\" is empty");
  if (objectId && objectId->empty()) return Failure(400, "\"object_id\" is empty");
  std::optional<std::vector<int>> tags;
  if (auto it = c.body->find("tag"); it != c.body->end() && !it->is_null()) {
    tags = TagList(*it);
    if (!tags) return Failure(400, "\"tag\" must be an array of category numbers");
  }

  if (objectId) {
    // One mobile-backend user per account and one account per mobile-backend user.
    auto holder = QueryText(c.db, "SELECT id FROM users WHERE object_id = ?", *objectId);
    auto current = QueryText(c.db, "SELECT object_id FROM users WHERE id = ?", id);
    if ((holder && *holder != id) || (current && *current != *objectId)) {
      return Failure(412, "already linked");
    }
    Exec(c.db, "UPDATE users SET object_id = ? WHERE id = ?", *objectId, id);
  }
  // Members left out keep their stored value.
  Exec(c.db,
       "UPDATE users SET name = COALESCE(?, name), description = COALESCE(?, description), "
       "favorites_area = COALESCE(?, favorites_area), image = COALESCE(?, image), "
       "thumb = COALESCE(?, thumb) WHERE id = ?",
       fields[0].value, fields[1].value, fields[2].value, fields[3].value, fields[4].value, id);
  if (tags) Exec(c.db, "UPDATE users SET tags = ? WHERE id = ?", json(*tags).dump(), id);
  if (password) {
    SqlBlob salt, hash;
    HashPassword(*password, &salt, &hash);
    Exec(c.db, "UPDATE users SET password_salt = ?, password_hash = ? WHERE id = ?", salt, hash,
         id);
    // A new password ends every other session of the account.
    Exec(c.db, "DELETE FROM sessions WHERE user_id = ? AND token_digest <> ?", id,
         TokenDigest(c.request.header("X-NCMB-Apps-Session-Token").value_or("")));
  }
  return Success(UserJson(c.db, id, c.viewer));
}

HttpReply DeleteUser(ApiContext& c) {
  const std::string& id = c.ids[0];
  if (!UserExists(c.db, id)) return Failure(404, "no such user");
  if (id != c.viewer) return Failure(403, "only the user may delete the account");
  std::vector<std::int64_t> posts;
  {
    auto rs = c.db.executeQuery("SELECT id FROM posts WHERE user_id = ?", id);
    while (rs.next()) posts.push_back(rs.int64(0));
    Check(rs.status());
  }
  for (auto p : posts) DeletePostRows(c.db, p);
  Exec(c.db, "DELETE FROM comments WHERE user_id = ?", id);
  Exec(c.db, "DELETE FROM likes WHERE user_id = ?", id);
  Exec(c.db, "DELETE FROM favorites WHERE user_id = ?", id);
  Exec(c.db, "DELETE FROM follows WHERE from_user_id = ? OR to_user_id = ?", id, id);
  Exec(c.db, "DELETE FROM reports WHERE user_id = ?", id);
  Exec(c.db, "DELETE FROM activities WHERE user_id = ? OR from_user_id = ? OR path = ?", id, id,
       UserPath(id));
  Exec(c.db, "DELETE FROM sessions WHERE user_id = ?", id);
  Exec(c.db, "DELETE FROM users WHERE id = ?", id);
  return Success({{"id", id}});
}

}  // namespace service
