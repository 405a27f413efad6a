// Accounts: creation, login (by id and password, or by the linked mobile-backend object id),
// reading, editing, linking and deletion.
#include <cmath>
#include <nlohmann/json.hpp>

#include "login_throttle.h"
#include "service_internal.h"

namespace service {

using nlohmann::json;
using platform::Database;
using platform::SqlBlob;

namespace {

// Existence check only; it ignores every column.
bool UserExists(Database& db, const std::string& id) {
  return QueryInt(db, "SELECT 1 FROM users WHERE id = ?", id).has_value();
}

}  // namespace

// BodyText sets bad for a member that is present but not text. The optional profile members are
// stored as "" when left out.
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
  // An absent or null "tag" stores an empty list, written as "[]".
  if (auto it = c.body->find("tag"); it != c.body->end() && !it->is_null()) {
    auto t = TagList(*it);
    if (!t) return Failure(400, "\"tag\" must be an array of category numbers");
    tags = *t;
  }
  // Checked after every member is validated, so a malformed request gets 400 even when the id is
  // taken.
  if (UserExists(c.db, *id)) return Failure(409, "a user with this id exists");
  SqlBlob salt, hash;
  // When the context carries a salt and hash, they are stored as they are and the password text is
  // not hashed here.
  if (c.password) {
    salt = c.password->salt;
    hash = c.password->hash;
  } else {
    HashPassword(*password, &salt, &hash);
  }
  Exec(c.db,
       "INSERT INTO users (id, password_salt, password_hash, name, description, favorites_area, "
       "image, thumb, tags, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
       *id, salt, hash, *name, description.value_or(""), area.value_or(""), image.value_or(""),
       thumb.value_or(""), json(tags).dump(), c.now);
  // The new account gets a session straight away, so the client is signed in with the returned
  // token.
  std::string token = NewSessionToken(c.db, *id, c.now, c.settings.sessionLifetime);
  return Success({{"id", *id}, {"session_token", token}});
}

namespace {

// Retry-After holds whole seconds rounded up: a wait of 2.1 gives "3".
HttpReply TooManyAttempts(double wait) {
  HttpReply r = Failure(429, "too many failed logins; try again later");
  r.headers.emplace_back("Retry-After", std::to_string(static_cast<long long>(std::ceil(wait))));
  return r;
}

// Compared against when the id is unknown, so that an unknown id takes as long as a known one.
const PasswordDigest& DecoyDigest() {
  // Hashed once, on first use, and shared by every later login with an unknown id.
  static const PasswordDigest decoy = [] {
    PasswordDigest d;
    HashPassword("decoy", &d.salt, &d.hash);
    return d;
  }();
  return decoy;
}

}  // namespace

// Runs outside any ApiContext and takes the database through the queue only for short steps, so
// the slow password comparison holds no database access.
HttpReply Login(platform::DatabaseQueue& queue, const ServiceSettings& settings,
                LoginThrottle& throttle, const json& body, const std::string& peer, double now) {
  // Absent and null both give nullopt; a present non-text value sets *bad.
  auto text = [&](const char* key, bool* bad) -> std::optional<std::string> {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) {
      *bad = true;
      return std::nullopt;
    }
    return it->get<std::string>();
  };
  bool bad = false;
  auto id = text("id", &bad);
  auto password = text("password", &bad);
  auto objectId = text("object_id", &bad);
  if (bad) return Failure(400, "\"id\", \"password\" and \"object_id\" must be texts");
  std::string account;
  // Two modes: id with password, or a non-empty object_id alone; mixing half of the first mode is
  // refused.
  if (id || password) {
    if (!id || !password) return Failure(400, "\"id\" and \"password\" go together");
    // Checked before the throttle keeps anything of it.
    if (!ValidUserId(*id)) return Failure(400, "\"id\" is not a valid user id");
    // The throttle key carries a prefix, so an id and an object id with the same text, such as
    // "id:x" and "object:x", count separately.
    account = "id:" + *id;
  } else if (objectId && !objectId->empty()) {
    account = "object:" + *objectId;
  } else {
    return Failure(400, "give \"id\" and \"password\", or \"object_id\"");
  }
  // The attempt is counted before the slow comparison, so concurrent guesses are held back too.
  if (double wait = throttle.begin(account, peer, now); wait > 0) return TooManyAttempts(wait);

  std::optional<std::string> user;
  bool storageFailed = false;
  if (id) {
    std::optional<PasswordDigest> stored;
    queue.inDatabase([&](Database& db) {
      auto rs = db.executeQuery("SELECT password_salt, password_hash FROM users WHERE id = ?", *id);
      if (rs.next()) stored = PasswordDigest{rs.blob(0), rs.blob(1)};
      storageFailed = !rs.status();
    });
    // The slow comparison, with the database free for everyone else.
    const PasswordDigest& digest = stored ? *stored : DecoyDigest();
    // PasswordMatches runs before "&& stored", so the comparison happens even for an unknown id;
    // the decoy can never let a login through.
    bool ok = PasswordMatches(*password, digest.salt, digest.hash) && stored;
    if (ok) user = *id;
  } else {
    queue.inDatabase([&](Database& db) {
      auto rs = db.executeQuery("SELECT id FROM users WHERE object_id = ?", *objectId);
      if (rs.next()) user = rs.text(0);
      storageFailed = !rs.status();
    });
  }
  // The attempt begun above goes back to the throttle through undone, then a 500 is returned.
  if (storageFailed) {
    throttle.undone(account, peer);
    return Failure(500, "storage failure");
  }
  // Unknown id, wrong password and unlinked object id all give the same empty 401, and the attempt
  // stays counted.
  if (!user) return Failure(401, "");
  throttle.succeeded(account, peer);

  std::string token;
  HttpReply reply;
  // StorageError is caught inside the lambda, so reply always holds a 500 or 401 whenever the
  // lambda returns false.
  platform::SqlStatus st = queue.inTransaction([&](Database& db) {
    try {
      // The account may have gone while the password was compared.
      if (!UserExists(db, *user)) {
        reply = Failure(401, "");
        return false;
      }
      token = NewSessionToken(db, *user, now, settings.sessionLifetime);
      reply = Success({{"id", *user}, {"session_token", token}});
      return true;
    } catch (const StorageError&) {
      reply = Failure(500, "storage failure");
      return false;
    }
  });
  // A failed transaction after a successful reply means the session may not be stored, so the
  // token is dropped and 500 sent instead.
  if (!st && reply.status < 400) return Failure(500, "storage failure");
  return reply;
}

HttpReply GetUser(ApiContext& c) {
  // UserJson gives null for an unknown id.
  json u = UserJson(c.db, c.ids[0], c.viewer);
  if (u.is_null()) return Failure(404, "no such user");
  return Success(std::move(u));
}

HttpReply EditUser(ApiContext& c) {
  const std::string& id = c.ids[0];
  if (!UserExists(c.db, id)) return Failure(404, "no such user");
  // Existence is checked before ownership, so an unknown id gets 404 rather than 403.
  if (id != c.viewer) return Failure(403, "only the user may change the account");
  // A body "id" may only repeat the path's id; a non-text id is refused as well.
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
  // Members left out stay nullopt, and the COALESCE update below then keeps the stored value.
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
    // Editing "alice" with an object id held by "bob" gives 412, as does asking for X while alice
    // is linked to Y; linking the same pair again passes.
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
    if (c.password) {
      salt = c.password->salt;
      hash = c.password->hash;
    } else {
      HashPassword(*password, &salt, &hash);
    }
    Exec(c.db, "UPDATE users SET password_salt = ?, password_hash = ? WHERE id = ?", salt, hash,
         id);
    // A new password ends every other session of the account.
    Exec(c.db, "DELETE FROM sessions WHERE user_id = ? AND token_digest <> ?", id,
         TokenDigest(c.request.header("X-NCMB-Apps-Session-Token").value_or("")));
  }
  return Success(UserJson(c.db, id, c.viewer));
}

// Each post's rows go first through DeletePostRows. The user's comments, likes, favourites,
// follows, reports and activities follow, and the sessions and the user row come last.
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
  // This removes activities addressed to the user, sent by the user, or pointing at the user's
  // page, such as follow activities.
  Exec(c.db, "DELETE FROM activities WHERE user_id = ? OR from_user_id = ? OR path = ?", id, id,
       UserPath(id));
  Exec(c.db, "DELETE FROM sessions WHERE user_id = ?", id);
  Exec(c.db, "DELETE FROM users WHERE id = ?", id);
  return Success({{"id", id}});
}

}  // namespace service
