// Likes with a volume, favourites, follows and their lists, reports, activities and notifications.
#include <nlohmann/json.hpp>

#include "service_internal.h"
#include "text_util.h"

namespace service {

using nlohmann::json;
using platform::Database;

namespace {

// Most rows that ListActivities and ListNotifications return in one reply.
constexpr int kMaxNewsRows = 200;

// nullopt when no post has this id; callers also use it as the existence check for the post.
std::optional<std::string> PostAuthor(Database& db, std::int64_t post) {
  return QueryText(db, "SELECT user_id FROM posts WHERE id = ?", post);
}

// Sum of every user's volume for the post; COALESCE turns "no likes" into 0.
std::int64_t LikeVolume(Database& db, std::int64_t post) {
  return QueryInt(db, "SELECT COALESCE(SUM(volume), 0) FROM likes WHERE post_id = ?", post)
      .value_or(0);
}

// A "post_id" in the body, when there is one, must name the post of the path.
bool BodyNamesPost(const ApiContext& c, std::int64_t post) {
  auto it = c.body->find("post_id");
  if (it == c.body->end()) return true;
  auto id = JsonId(*it);
  return id && *id == post;
}

// A missing "after" gives 0.0, so every row created after time 0 qualifies. Text that won't parse
// sets *bad and returns nullopt, so callers must test bad before dereferencing.
std::optional<double> After(const ApiContext& c, bool* bad) {
  auto it = c.query.find("after");
  if (it == c.query.end()) return 0.0;
  auto v = ParseNumber(it->second);
  if (!v) *bad = true;
  return v;
}

// With following true it lists the follows made by user c.ids[0]; with false it lists the follows
// made to that user.
HttpReply FollowList(ApiContext& c, bool following) {
  const std::string& user = c.ids[0];
  if (!QueryInt(c.db, "SELECT 1 FROM users WHERE id = ?", user))
    return Failure(404, "no such user");
  int page, limit;
  if (!ReadPaging(c, 30, 100, &page, &limit)) return Failure(400, "bad \"page\" or \"limit\"");
  // It asks for limit + 1 rows so the extra row shows whether a next page exists. The offset is
  // computed in long long; page 3 with limit 30 skips 60 rows and fetches up to 31.
  auto rs = c.db.executeQuery(
      following
          ? "SELECT id, from_user_id, to_user_id, created FROM follows WHERE from_user_id = ? "
            "ORDER BY created DESC, id DESC LIMIT ? OFFSET ?"
          : "SELECT id, from_user_id, to_user_id, created FROM follows WHERE to_user_id = ? "
            "ORDER BY created DESC, id DESC LIMIT ? OFFSET ?",
      user, limit + 1, static_cast<long long>(page - 1) * limit);
  struct Row {
    std::int64_t id;
    std::string from, to;
    double created;
  };
  // Rows are copied out and the result set is closed before UserJson runs further queries on the
  // same database.
  std::vector<Row> rows;
  while (rs.next()) {
    rows.push_back({rs.int64(0), rs.text(1).value_or(""), rs.text(2).value_or(""), rs.real(3)});
  }
  Check(rs.status());
  rs.close();
  json data = json::array();
  // Only the first limit rows are sent; the extra row only signals that more exist.
  for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(limit); ++i) {
    const Row& r = rows[i];
    data.push_back({{"id", r.id},
                    {"from_user", UserJson(c.db, r.from, c.viewer)},
                    {"to_user", UserJson(c.db, r.to, c.viewer)},
                    {"created_unixtime", r.created},
                    {"created", UtcTimeText(r.created)}});
  }
  // Getting 31 rows back for a limit of 30 marks that another page follows.
  return SuccessPage(std::move(data), rows.size() > static_cast<size_t>(limit));
}

}  // namespace

HttpReply AddLike(ApiContext& c) {
  std::int64_t post = std::stoll(c.ids[0]);
  auto author = PostAuthor(c.db, post);
  if (!author) return Failure(404, "no such post");
  if (!BodyNamesPost(c, post)) return Failure(400, "\"post_id\" does not name this post");
  // Volume must be a JSON integer from 1 to 100; 50.0, "50" and 0 are all refused.
  auto v = c.body->find("volume");
  if (v == c.body->end() || !v->is_number_integer() || v->get<std::int64_t>() < 1 ||
      v->get<std::int64_t>() > 100) {
    return Failure(400, "\"volume\" is a required integer from 1 to 100");
  }
  const std::int64_t volume = v->get<std::int64_t>();
  // A user has at most one like per post: liking again replaces the volume and time, and only the
  // first like creates an activity.
  bool liked =
      QueryInt(c.db, "SELECT 1 FROM likes WHERE post_id = ? AND user_id = ?", post, c.viewer)
          .has_value();
  if (liked) {
    Exec(c.db, "UPDATE likes SET volume = ?, created = ? WHERE post_id = ? AND user_id = ?", volume,
         c.now, post, c.viewer);
  } else {
    Exec(c.db, "INSERT INTO likes (post_id, user_id, volume, created) VALUES (?, ?, ?, ?)", post,
         c.viewer, volume, c.now);
    // The activity goes to the post's author, with the liker as sender.
    AddActivity(c.db, *author, c.viewer, "Like", PostPath(post), c.now);
  }
  return Success({{"post_id", post}, {"volume", volume}, {"like_volume", LikeVolume(c.db, post)}});
}

HttpReply RemoveLike(ApiContext& c) {
  std::int64_t post = std::stoll(c.ids[0]);
  if (!PostAuthor(c.db, post)) return Failure(404, "no such post");
  Exec(c.db, "DELETE FROM likes WHERE post_id = ? AND user_id = ?", post, c.viewer);
  // A volume of 0 tells the viewer they no longer like the post; removing a like that isn't there
  // still succeeds.
  return Success({{"post_id", post}, {"volume", 0}, {"like_volume", LikeVolume(c.db, post)}});
}

HttpReply AddFavorite(ApiContext& c) {
  std::int64_t post = std::stoll(c.ids[0]);
  auto author = PostAuthor(c.db, post);
  if (!author) return Failure(404, "no such post");
  // INSERT OR IGNORE leaves changes() at 0 for a repeat favourite, so the author gets at most one
  // activity while the reply stays the same.
  Exec(c.db, "INSERT OR IGNORE INTO favorites (post_id, user_id, created) VALUES (?, ?, ?)", post,
       c.viewer, c.now);
  if (c.db.changes() > 0) AddActivity(c.db, *author, c.viewer, "Favorite", PostPath(post), c.now);
  return Success({{"post_id", post}, {"is_favorite", true}});
}

HttpReply RemoveFavorite(ApiContext& c) {
  std::int64_t post = std::stoll(c.ids[0]);
  if (!PostAuthor(c.db, post)) return Failure(404, "no such post");
  Exec(c.db, "DELETE FROM favorites WHERE post_id = ? AND user_id = ?", post, c.viewer);
  return Success({{"post_id", post}, {"is_favorite", false}});
}

HttpReply Follow(ApiContext& c) {
  const std::string& target = c.ids[0];
  if (!QueryInt(c.db, "SELECT 1 FROM users WHERE id = ?", target))
    return Failure(404, "no such user");
  if (target == c.viewer) return Failure(400, "a user cannot follow themselves");
  Exec(c.db, "INSERT OR IGNORE INTO follows (from_user_id, to_user_id, created) VALUES (?, ?, ?)",
       c.viewer, target, c.now);
  // The followed user receives the activity, and its path points to the follower's page; a repeat
  // follow changes nothing and sends none.
  if (c.db.changes() > 0) AddActivity(c.db, target, c.viewer, "Follow", UserPath(c.viewer), c.now);
  return Success(UserJson(c.db, target, c.viewer));
}

HttpReply Unfollow(ApiContext& c) {
  const std::string& target = c.ids[0];
  if (!QueryInt(c.db, "SELECT 1 FROM users WHERE id = ?", target))
    return Failure(404, "no such user");
  Exec(c.db, "DELETE FROM follows WHERE from_user_id = ? AND to_user_id = ?", c.viewer, target);
  return Success(UserJson(c.db, target, c.viewer));
}

HttpReply ListFollowing(ApiContext& c) { return FollowList(c, true); }
HttpReply ListFollowers(ApiContext& c) { return FollowList(c, false); }

// Unlike likes, reports are not merged: each call adds a new row and returns its id.
HttpReply AddReport(ApiContext& c) {
  auto it = c.body->find("post_id");
  auto post = it == c.body->end() ? std::nullopt : JsonId(*it);
  if (!post) return Failure(400, "\"post_id\" is required");
  if (!PostAuthor(c.db, *post)) return Failure(404, "no such post");
  Exec(c.db, "INSERT INTO reports (post_id, user_id, created) VALUES (?, ?, ?)", *post, c.viewer,
       c.now);
  return Success({{"id", c.db.lastInsertRowId()}, {"post_id", *post}});
}

HttpReply ListActivities(ApiContext& c) {
  // Users may read only their own activities; this 403 comes before "after" is parsed.
  if (c.ids[0] != c.viewer) return Failure(403, "activities are read by their own user only");
  bool bad = false;
  auto after = After(c, &bad);
  if (bad) return Failure(400, "\"after\" is a number");
  // Built once. LEFT JOIN keeps activities whose sender no longer exists, and those give an empty
  // name and thumb through value_or.
  static const std::string sql =
      "SELECT a.id, a.type, a.path, a.created, a.from_user_id, " +
      Clipped("u.name", kMaxNameChars, "name") + ", " + Clipped("u.thumb", kMaxURLChars, "thumb") +
      " FROM activities a LEFT JOIN users u ON u.id = a.from_user_id "
      "WHERE a.user_id = ? AND a.created > ? ORDER BY a.created DESC, a.id DESC LIMIT ?";
  // Newest first, strictly after "after", and at most kMaxNewsRows.
  auto rs = c.db.executeQuery(sql, c.viewer, *after, kMaxNewsRows);
  json data = json::array();
  while (rs.next()) {
    data.push_back({{"id", rs.int64(0)},
                    {"type", rs.text(1).value_or("")},
                    {"path", rs.text(2).value_or("")},
                    {"created", UtcTimeText(rs.real(3))},
                    {"created_unixtime", rs.real(3)},
                    {"from_user",
                     {{"id", rs.text(4).value_or("")},
                      {"name", rs.text(5).value_or("")},
                      {"thumb", rs.text(6).value_or("")}}}});
  }
  Check(rs.status());
  return Success(std::move(data));
}

// Notifications are shared by all users: the query doesn't filter by viewer.
HttpReply ListNotifications(ApiContext& c) {
  bool bad = false;
  auto after = After(c, &bad);
  if (bad) return Failure(400, "\"after\" is a number");
  static const std::string sql =
      "SELECT id, " + Clipped("title", kMaxNoticeTitleChars, "title") + ", " +
      Clipped("body", kMaxNoticeBodyChars, "body") +
      ", created FROM notifications WHERE created > ? ORDER BY created DESC, id DESC LIMIT ?";
  auto rs = c.db.executeQuery(sql, *after, kMaxNewsRows);
  json data = json::array();
  while (rs.next()) {
    std::string body = rs.text(2).value_or("");
    // Pages of the service itself are stored by path.
    if (!body.empty() && body[0] == '/') body = c.baseURL + body;
    data.push_back({{"id", rs.int64(0)},
                    {"title", rs.text(1).value_or("")},
                    {"body", body},
                    {"created", UtcTimeText(rs.real(3))},
                    {"created_unixtime", rs.real(3)}});
  }
  Check(rs.status());
  return Success(std::move(data));
}

}  // namespace service
