// The JSON of users, posts and comments as the service replies with them.
#include <nlohmann/json.hpp>

#include "service_internal.h"
#include "text_util.h"

namespace service {

using nlohmann::json;
using platform::Database;

json UserJson(Database& db, const std::string& userId, const std::string& viewer) {
  // Texts are read clipped to their limits: a reply's size stays bounded whatever was stored.
  static const std::string sql = "SELECT id, " + Clipped("name", kMaxNameChars, "name") + ", " +
                                 Clipped("description", kMaxProfileChars, "description") + ", " +
                                 Clipped("favorites_area", kMaxAreaChars, "favorites_area") + ", " +
                                 Clipped("image", kMaxURLChars, "image") + ", " +
                                 Clipped("thumb", kMaxURLChars, "thumb") + ", " +
                                 Clipped("tags", 200, "tags") + ", created FROM users WHERE id = ?";
  auto rs = db.executeQuery(sql, userId);
  if (!rs.next()) {
    Check(rs.status());
    return nullptr;
  }
  json tags = json::parse(rs.text("tags").value_or("[]"), nullptr, false);
  if (!tags.is_array()) tags = json::array();
  json u = {
      {"id", rs.text("id").value_or("")},
      {"name", rs.text("name").value_or("")},
      {"description", rs.text("description").value_or("")},
      {"favorites_area", rs.text("favorites_area").value_or("")},
      {"image", rs.text("image").value_or("")},
      {"thumb", rs.text("thumb").value_or("")},
      {"tag", tags},
      {"created_unixtime", rs.real("created")},
  };
  rs.close();
  // Kept counts: a reply costs the same whatever the user's activity.
  std::int64_t followers = 0, following = 0, posts = 0, favorites = 0;
  auto counts = db.executeQuery(
      "SELECT followers, following, posts, favorites FROM user_counts WHERE user_id = ?", userId);
  if (counts.next()) {
    followers = counts.int64(0), following = counts.int64(1);
    posts = counts.int64(2), favorites = counts.int64(3);
  }
  Check(counts.status());
  counts.close();
  u["to_user_count"] = followers;
  u["from_user_count"] = following;
  u["post_count"] = posts;
  u["favorite_count"] = favorites;
  bool followed = !viewer.empty() &&
                  QueryInt(db, "SELECT 1 FROM follows WHERE from_user_id = ? AND to_user_id = ?",
                           viewer, userId)
                      .has_value();
  u["is_followed"] = followed;
  // The viewer's own follow of this user, when there is one.
  u["followers"] =
      followed ? json::array({{{"from_user_id", viewer}, {"to_user_id", userId}}}) : json::array();
  return u;
}

json PostJson(const ApiContext& c, std::int64_t postId) {
  Database& db = c.db;
  static const std::string sql =
      "SELECT id, user_id, " + Clipped("body", kMaxPostBodyChars, "body") + ", " +
      Clipped("image", kMaxURLChars, "image") + ", " + Clipped("thumb", kMaxURLChars, "thumb") +
      ", " + Clipped("voice", kMaxURLChars, "voice") + ", " +
      Clipped("sns_id", kMaxSnsIdChars, "sns_id") + ", lat, lng, created FROM posts WHERE id = ?";
  auto rs = db.executeQuery(sql, postId);
  if (!rs.next()) {
    Check(rs.status());
    return nullptr;
  }
  const std::string author = rs.text("user_id").value_or("");
  const double created = rs.real("created");
  json p = {
      {"id", rs.int64("id")},
      {"body", rs.text("body").value_or("")},
      {"image", rs.text("image").value_or("")},
      {"thumb", rs.text("thumb").value_or("")},
      {"voice", rs.text("voice").value_or("")},
      {"sns_id", rs.text("sns_id").value_or("")},
      {"lat", rs.real("lat")},
      {"lng", rs.real("lng")},
      {"created_unixtime", created},
      {"created", UtcTimeText(created)},
      {"post_url", PostShareURL(c.baseURL, postId)},
  };
  rs.close();

  json tags = json::array();
  auto ts = db.executeQuery("SELECT tag FROM post_tags WHERE post_id = ? ORDER BY tag", postId);
  while (ts.next()) tags.push_back({{"id", ts.int64(0)}});
  Check(ts.status());
  ts.close();
  p["tags"] = tags;

  p["like_volume"] =
      QueryInt(db, "SELECT COALESCE(SUM(volume), 0) FROM likes WHERE post_id = ?", postId)
          .value_or(0);
  p["like_count"] =
      QueryInt(db, "SELECT COUNT(*) FROM likes WHERE post_id = ?", postId).value_or(0);
  p["comment_count"] =
      QueryInt(db, "SELECT COUNT(*) FROM comments WHERE post_id = ?", postId).value_or(0);

  // "likes" and "favorites" hold the viewer's own like and favourite, or are empty.
  json likes = json::array();
  if (auto v = QueryInt(db, "SELECT volume FROM likes WHERE post_id = ? AND user_id = ?", postId,
                        c.viewer)) {
    likes.push_back({{"user_id", c.viewer}, {"post_id", postId}, {"volume", *v}});
  }
  p["likes"] = likes;
  json favorites = json::array();
  if (QueryInt(db, "SELECT 1 FROM favorites WHERE post_id = ? AND user_id = ?", postId, c.viewer)) {
    favorites.push_back({{"user_id", c.viewer}, {"post_id", postId}});
  }
  p["favorites"] = favorites;
  p["user"] = UserJson(db, author, c.viewer);
  return p;
}

json CommentJson(const ApiContext& c, std::int64_t commentId) {
  static const std::string sql =
      "SELECT id, post_id, user_id, " + Clipped("comment", kMaxCommentChars, "comment") + ", " +
      Clipped("voice", kMaxURLChars, "voice") + ", " + Clipped("image", kMaxURLChars, "image") +
      ", " + Clipped("thumb", kMaxURLChars, "thumb") +
      ", lat, lng, created FROM comments WHERE id = ?";
  auto rs = c.db.executeQuery(sql, commentId);
  if (!rs.next()) {
    Check(rs.status());
    return nullptr;
  }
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
  rs.close();
  j["user"] = UserJson(c.db, author, c.viewer);
  return j;
}

}  // namespace service
