// The JSON of users, posts and comments as the service replies with them.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "json_writer.h"
#include "service_internal.h"
#include "text_util.h"

namespace service {

using nlohmann::json;
using platform::Database;

namespace {

// A JSON array of the values, for "IN (SELECT value FROM json_each(?))": one statement for a whole
// page instead of one for each post or user on it.
std::string IdList(const std::vector<std::int64_t>& ids) {
  // Builds the text for json_each: ids {3,17,42} give "[3,17,42]". A comma goes before every
  // element but the first. No ids give "[]", which matches no row.
  std::string out = "[";
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(ids[i]);
  }
  return out + "]";
}

// A user as replies show them, read with the viewer's follow.
struct UserRow {
  // tags holds the stored JSON text as read. UserTags parses it when a reply is written.
  std::string id, name, description, favoritesArea, image, thumb, tags;
  double created = 0;
  // Counts come from user_counts through a LEFT JOIN. A user with no row there gets 0 for each,
  // through COALESCE.
  std::int64_t followers = 0, following = 0, posts = 0, favorites = 0;
  // True only when the viewer follows this user. It drives both "is_followed" and the one-element
  // "followers" array.
  bool followed = false;
};

// The users of `ids` that exist, by id, in one statement.
std::unordered_map<std::string, UserRow> ReadUsers(Database& db,
                                                   const std::vector<std::string>& ids,
                                                   const std::string& viewer) {
  // Keyed by user id. Ids with no user row are simply absent, so callers test with find.
  std::unordered_map<std::string, UserRow> out;
  // No ids means no statement at all.
  if (ids.empty()) return out;
  // Texts are read clipped to their limits: a reply's size stays bounded whatever was stored.
  // Kept counts: a reply costs the same whatever the user's activity.
  static const std::string sql =
      "SELECT u.id, " + Clipped("u.name", kMaxNameChars, "name") + ", " +
      Clipped("u.description", kMaxProfileChars, "description") + ", " +
      Clipped("u.favorites_area", kMaxAreaChars, "favorites_area") + ", " +
      Clipped("u.image", kMaxURLChars, "image") + ", " + Clipped("u.thumb", kMaxURLChars, "thumb") +
      ", " + Clipped("u.tags", 200, "tags") +
      ", u.created, COALESCE(n.followers, 0), COALESCE(n.following, 0), COALESCE(n.posts, 0), "
      "COALESCE(n.favorites, 0), EXISTS (SELECT 1 FROM follows WHERE from_user_id = ?1 AND "
      "to_user_id = u.id) FROM users u LEFT JOIN user_counts n ON n.user_id = u.id "
      "WHERE u.id IN (SELECT value FROM json_each(?2))";
  // ?1 is the viewer and ?2 is the whole id list as one JSON text. IN only tests membership, so a
  // repeated id still yields one row.
  auto rs = db.executeQuery(sql, viewer, json(ids).dump());
  while (rs.next()) {
    UserRow u;
    // NULL columns become empty strings. Tags default to "[]" so that UserTags gives an empty
    // array.
    u.id = rs.text(0).value_or("");
    u.name = rs.text(1).value_or("");
    u.description = rs.text(2).value_or("");
    u.favoritesArea = rs.text(3).value_or("");
    u.image = rs.text(4).value_or("");
    u.thumb = rs.text(5).value_or("");
    u.tags = rs.text(6).value_or("[]");
    u.created = rs.real(7);
    u.followers = rs.int64(8);
    u.following = rs.int64(9);
    u.posts = rs.int64(10);
    u.favorites = rs.int64(11);
    // With an empty viewer, followed stays false whatever the follows table holds.
    u.followed = !viewer.empty() && rs.int64(12) != 0;
    // The key is copied first, so it does not depend on the order in which emplace's arguments are
    // moved from u.
    std::string id = u.id;
    out.emplace(std::move(id), std::move(u));
  }
  // The status is looked at only after next() returns false, a point that both the end of rows and
  // a failed read reach.
  Check(rs.status());
  return out;
}

json UserTags(const UserRow& u) {
  // Parsed without exceptions: broken text gives a discarded value. That value, like any object or
  // scalar, is replaced by an empty array.
  json tags = json::parse(u.tags, nullptr, false);
  if (!tags.is_array()) tags = json::array();
  return tags;
}

// Members in the order the replies have always had them (keys sorted).
void WriteUser(JsonWriter& w, const UserRow& u, const std::string& viewer) {
  // Streams the same members that UserJson builds, for the posts writer. It spares a json tree for
  // each author.
  w.beginObject();
  w.key("created_unixtime");
  w.real(u.created);
  w.key("description");
  w.string(u.description);
  w.key("favorite_count");
  w.integer(u.favorites);
  w.key("favorites_area");
  w.string(u.favoritesArea);
  // The viewer's own follow of this user, when there is one.
  w.key("followers");
  // Holds zero or one element. Other followers are never listed, only counted.
  w.beginArray();
  if (u.followed) {
    w.beginObject();
    w.key("from_user_id");
    w.string(viewer);
    w.key("to_user_id");
    w.string(u.id);
    w.endObject();
  }
  w.endArray();
  w.key("from_user_count");
  w.integer(u.following);
  w.key("id");
  w.string(u.id);
  w.key("image");
  w.string(u.image);
  w.key("is_followed");
  w.boolean(u.followed);
  w.key("name");
  w.string(u.name);
  w.key("post_count");
  w.integer(u.posts);
  w.key("tag");
  w.value(UserTags(u));
  w.key("thumb");
  w.string(u.thumb);
  // to_user_count carries the followers count and from_user_count the following count: each is
  // named from the other end of the follow.
  w.key("to_user_count");
  w.integer(u.followers);
  w.endObject();
}

}  // namespace

// Reuses the batch reader with a single id, so single and paged replies share one query and one
// set of text limits.
json UserJson(Database& db, const std::string& userId, const std::string& viewer) {
  auto users = ReadUsers(db, {userId}, viewer);
  auto it = users.find(userId);
  // An unknown user gives JSON null, not a failure. A comment whose author is gone thus shows
  // "user": null.
  if (it == users.end()) return nullptr;
  const UserRow& r = it->second;
  json u = {
      {"id", r.id},
      {"name", r.name},
      {"description", r.description},
      {"favorites_area", r.favoritesArea},
      {"image", r.image},
      {"thumb", r.thumb},
      {"tag", UserTags(r)},
      {"created_unixtime", r.created},
      {"to_user_count", r.followers},
      {"from_user_count", r.following},
      {"post_count", r.posts},
      {"favorite_count", r.favorites},
      {"is_followed", r.followed},
  };
  // The viewer's own follow of this user, when there is one.
  u["followers"] =
      r.followed ? json::array({{{"from_user_id", viewer}, {"to_user_id", r.id}}}) : json::array();
  return u;
}

// Reads every post of `ids` in one statement, their tags in a second, and their distinct authors
// in a third. It then writes in the order of `ids`. With `array` false nothing wraps the output,
// which suits a single post.
void WritePosts(JsonWriter& w, const ApiContext& c, const std::vector<std::int64_t>& ids,
                bool array) {
  Database& db = c.db;
  if (array) w.beginArray();
  // Empty ids write "[]", or nothing at all when `array` is false, and run no query.
  if (ids.empty()) {
    if (array) w.endArray();
    return;
  }
  struct PostRow {
    std::string author, body, image, thumb, voice, snsId;
    double lat = 0, lng = 0, created = 0;
    std::int64_t likeVolume = 0, likeCount = 0, commentCount = 0;
    // Set only when the viewer has a like on the post, so that a like of volume 0 still shows.
    std::optional<std::int64_t> ownLike;
    bool ownFavorite = false;
    std::vector<std::int64_t> tags;
  };
  // Built once and bound to both the post and the tag query.
  const std::string list = IdList(ids);
  // "likes" and "favorites" hold the viewer's own like and favourite, or are empty.
  static const std::string sql =
      "SELECT p.id, p.user_id, " + Clipped("p.body", kMaxPostBodyChars, "body") + ", " +
      Clipped("p.image", kMaxURLChars, "image") + ", " + Clipped("p.thumb", kMaxURLChars, "thumb") +
      ", " + Clipped("p.voice", kMaxURLChars, "voice") + ", " +
      Clipped("p.sns_id", kMaxSnsIdChars, "sns_id") +
      ", p.lat, p.lng, p.created, "
      "(SELECT COALESCE(SUM(volume), 0) FROM likes WHERE post_id = p.id), "
      "(SELECT COUNT(*) FROM likes WHERE post_id = p.id), "
      "(SELECT COUNT(*) FROM comments WHERE post_id = p.id), "
      "(SELECT volume FROM likes WHERE post_id = p.id AND user_id = ?1), "
      "EXISTS (SELECT 1 FROM favorites WHERE post_id = p.id AND user_id = ?1) "
      "FROM posts p WHERE p.id IN (SELECT value FROM json_each(?2))";
  // Posts keyed by id. authors gets one entry per post read, repeats included until the dedup
  // below.
  std::unordered_map<std::int64_t, PostRow> posts;
  std::vector<std::string> authors;
  {
    auto rs = db.executeQuery(sql, c.viewer, list);
    while (rs.next()) {
      PostRow p;
      p.author = rs.text(1).value_or("");
      p.body = rs.text(2).value_or("");
      p.image = rs.text(3).value_or("");
      p.thumb = rs.text(4).value_or("");
      p.voice = rs.text(5).value_or("");
      p.snsId = rs.text(6).value_or("");
      p.lat = rs.real(7);
      p.lng = rs.real(8);
      p.created = rs.real(9);
      p.likeVolume = rs.int64(10);
      p.likeCount = rs.int64(11);
      p.commentCount = rs.int64(12);
      // Column 13 is NULL when the viewer has no like. The NULL test keeps that apart from a
      // stored volume of 0.
      if (!rs.isNull(13)) p.ownLike = rs.int64(13);
      p.ownFavorite = rs.int64(14) != 0;
      authors.push_back(p.author);
      posts.emplace(rs.int64(0), std::move(p));
    }
    Check(rs.status());
  }
  {
    // ORDER BY post_id, tag gives each post its tag ids in ascending order.
    auto ts = db.executeQuery(
        "SELECT post_id, tag FROM post_tags WHERE post_id IN (SELECT value FROM json_each(?)) "
        "ORDER BY post_id, tag",
        list);
    while (ts.next()) {
      // The find guards against tag rows whose post was not read.
      if (auto it = posts.find(ts.int64(0)); it != posts.end()) {
        it->second.tags.push_back(ts.int64(1));
      }
    }
    Check(ts.status());
  }
  // Sorting and unique drop repeated authors, e.g. {"b","a","b"} becomes {"a","b"}, so each is
  // bound once.
  std::sort(authors.begin(), authors.end());
  authors.erase(std::unique(authors.begin(), authors.end()), authors.end());
  const auto users = ReadUsers(db, authors, c.viewer);

  // Members in the order the replies have always had them (keys sorted).
  for (std::int64_t id : ids) {
    auto found = posts.find(id);
    if (found == posts.end()) {
      w.null();
      continue;
    }
    const PostRow& p = found->second;
    w.beginObject();
    w.key("body");
    w.string(p.body);
    w.key("comment_count");
    w.integer(p.commentCount);
    w.key("created");
    // The time goes out twice: as UTC text and as the raw unix number.
    w.string(UtcTimeText(p.created));
    w.key("created_unixtime");
    w.real(p.created);
    w.key("favorites");
    w.beginArray();
    if (p.ownFavorite) {
      w.beginObject();
      w.key("post_id");
      w.integer(id);
      w.key("user_id");
      w.string(c.viewer);
      w.endObject();
    }
    w.endArray();
    w.key("id");
    w.integer(id);
    w.key("image");
    w.string(p.image);
    w.key("lat");
    w.real(p.lat);
    w.key("like_count");
    w.integer(p.likeCount);
    w.key("like_volume");
    w.integer(p.likeVolume);
    w.key("likes");
    w.beginArray();
    if (p.ownLike) {
      w.beginObject();
      w.key("post_id");
      w.integer(id);
      w.key("user_id");
      w.string(c.viewer);
      w.key("volume");
      w.integer(*p.ownLike);
      w.endObject();
    }
    w.endArray();
    w.key("lng");
    w.real(p.lng);
    w.key("post_url");
    w.string(PostShareURL(c.baseURL, id));
    w.key("sns_id");
    w.string(p.snsId);
    w.key("tags");
    w.beginArray();
    for (std::int64_t t : p.tags) {
      w.beginObject();
      w.key("id");
      w.integer(t);
      w.endObject();
    }
    w.endArray();
    w.key("thumb");
    w.string(p.thumb);
    w.key("user");
    // An author with no user row writes "user": null.
    if (auto u = users.find(p.author); u != users.end()) {
      WriteUser(w, u->second, c.viewer);
    } else {
      w.null();
    }
    w.key("voice");
    w.string(p.voice);
    w.endObject();
  }
  if (array) w.endArray();
}

// One comment by id, with texts clipped like the other replies. It is null when no row has that
// id.
json CommentJson(const ApiContext& c, std::int64_t commentId) {
  static const std::string sql =
      "SELECT id, post_id, user_id, " + Clipped("comment", kMaxCommentChars, "comment") + ", " +
      Clipped("voice", kMaxURLChars, "voice") + ", " + Clipped("image", kMaxURLChars, "image") +
      ", " + Clipped("thumb", kMaxURLChars, "thumb") +
      ", lat, lng, created FROM comments WHERE id = ?";
  auto rs = c.db.executeQuery(sql, commentId);
  if (!rs.next()) {
    // A missing row and a failed read both end the loop, so the status is checked before answering
    // null.
    Check(rs.status());
    return nullptr;
  }
  // Columns are read by name, so their order in the SELECT does not matter.
  const double created = rs.real("created");
  const std::string author = rs.text("user_id").value_or("");
  json j = {
      {"id", rs.int64("id")},
      {"post_id", rs.int64("post_id")},
      {"comment", rs.text("comment").value_or("")},
      {"voice", rs.text("voice").value_or("")},
      {"image", rs.text("image").value_or("")},
      {"thumb", rs.text("thumb").value_or("")},
      {"lat", rs.real("lat")},
      {"lng", rs.real("lng")},
      {"created_unixtime", created},
      {"created", UtcTimeText(created)},
  };
  // Closed before UserJson runs its own statement on the same database.
  rs.close();
  // The author is attached separately and may be null.
  j["user"] = UserJson(c.db, author, c.viewer);
  return j;
}

}  // namespace service
