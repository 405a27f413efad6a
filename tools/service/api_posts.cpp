// Posts (by user, around a position, along a trail, one by id; add and delete) and comments.
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "Platform/base/crypto.h"
#include "json_writer.h"
#include "service_internal.h"
#include "text_util.h"

namespace service {

using nlohmann::json;
using platform::Database;

namespace {

// How close to a point of a trail a post must lie, in degrees in both directions.
constexpr double kTrailReach = 0.01;
// Caps the decoded trail. near() compares each candidate post against every point, so this bounds
// the work per row.
constexpr int kMaxTrailPoints = 1000;

// nullopt when the key is absent. Otherwise it returns whatever ParseNumber makes of the text.
std::optional<double> QueryNumber(const ApiContext& c, const char* key) {
  auto it = c.query.find(key);
  if (it == c.query.end()) return std::nullopt;
  return ParseNumber(it->second);
}

bool PostExists(Database& db, std::int64_t id) {
  return QueryInt(db, "SELECT 1 FROM posts WHERE id = ?", id).has_value();
}

// {"data": [posts...], "pagination": {"has_next_page": ...}, "success": true}, written as text.
HttpReply PostsPage(const ApiContext& c, std::vector<std::int64_t> ids, int limit) {
  // Callers fetch limit + 1 ids, and the extra one only signals a next page. With limit 30, 31 ids
  // write 30 posts and has_next_page true.
  const bool more = ids.size() > static_cast<size_t>(limit);
  if (more) ids.resize(static_cast<size_t>(limit));
  JsonWriter w;
  // Only a capacity guess: about 1 KiB per post plus one for the envelope.
  w.reserve(1024 * (ids.size() + 1));
  w.beginObject();
  w.key("data");
  WritePosts(w, c, ids);
  w.key("pagination");
  w.beginObject();
  w.key("has_next_page");
  w.boolean(more);
  w.endObject();
  w.key("success");
  w.boolean(true);
  w.endObject();
  return JsonTextReply(200, w.take());
}

// Collects column 0 of every row, in the query's order.
std::vector<std::int64_t> Ids(platform::ResultSet rs) {
  std::vector<std::int64_t> ids;
  while (rs.next()) ids.push_back(rs.int64(0));
  Check(rs.status());
  return ids;
}

// The ids (column 0) of one page of the rows `matches` takes, read newest first and stopping at
// the page's last post, so nothing is sorted and the cost follows the page. With a `budget`, the
// walk gives up (nullopt) after that many rows, when the matches are sparse among the rows read.
template <typename Matches>
std::optional<std::vector<std::int64_t>> PageOfMatches(
    platform::ResultSet rs, size_t skip, size_t want, Matches matches,
    size_t budget = std::numeric_limits<size_t>::max()) {
  std::vector<std::int64_t> ids;
  size_t scanned = 0, matched = 0;
  // Stops as soon as `want` ids are held, so rows past the page are never read.
  while (ids.size() < want && rs.next()) {
    // Rows read are counted whether they match or not. Past the budget the page is abandoned, even
    // with some matches already found.
    if (++scanned > budget) return std::nullopt;
    // `matched` grows only for matching rows, thanks to &&. With skip 30, the first 30 matches are
    // dropped and the 31st is the first one kept.
    if (matches(rs) && matched++ >= skip) ids.push_back(rs.int64(0));
  }
  Check(rs.status());
  return ids;
}

// How many rows a walk along the time index reads before it leaves a page to the place index.
size_t WalkBudget(size_t skip, size_t want) { return 4096 + 32 * (skip + want); }

HttpReply PostsOfUser(ApiContext& c, int page, int limit) {
  // ListPosts calls this only when "user" is in the query.
  const std::string& user = c.query["user"];
  if (!ValidUserId(user)) return Failure(400, "\"user\" is not a user id");
  if (!QueryInt(c.db, "SELECT 1 FROM users WHERE id = ?", user))
    return Failure(404, "no such user");
  // Ties on created are broken by id, so pages do not overlap or skip. The offset is computed in
  // long long, so (page - 1) * limit cannot overflow int.
  auto ids = Ids(c.db.executeQuery(
      "SELECT id FROM posts WHERE user_id = ? ORDER BY created DESC, id DESC LIMIT ? OFFSET ?",
      user, limit + 1, static_cast<long long>(page - 1) * limit));
  return PostsPage(c, ids, limit);
}

HttpReply PostsAround(ApiContext& c, int page, int limit) {
  auto lat = QueryNumber(c, "lat"), lng = QueryNumber(c, "lng"), range = QueryNumber(c, "range");
  // range must lie in (0, 180].
  if (!lat || !lng || !range || *range <= 0 || *range > 180) {
    return Failure(400, "\"lat\", \"lng\" and a positive \"range\" are required numbers");
  }
  std::int64_t mask = 0;  // the categories asked for, bit (tag - 1) each; 0 for any
  if (auto it = c.query.find("tag"); it != c.query.end()) {
    size_t start = 0;
    const std::string& text = it->second;
    // Splits on '_': "1_3" sets bits 0 and 2, so mask is 5. Because start may equal the size, a
    // trailing '_' leaves an empty last part, which goes through ParseInteger like the rest.
    while (start <= text.size()) {
      size_t p = text.find('_', start);
      if (p == std::string::npos) p = text.size();
      auto t = ParseInteger(text.substr(start, p - start));
      // Only 1 to 32 are taken, so the shift stays within bits 0 to 31.
      if (!t || *t < 1 || *t > 32)
        return Failure(400, "\"tag\" takes category numbers joined by _");
      mask |= std::int64_t{1} << (*t - 1);
      start = p + 1;
    }
  }
  // A square box in degrees around the point. It does not wrap at ±180.
  const double minLat = *lat - *range, maxLat = *lat + *range;
  const double minLng = *lng - *range, maxLng = *lng + *range;
  // skip is the rows of earlier pages, and want is one past the page for has_next_page.
  const size_t skip = static_cast<size_t>(page - 1) * limit;
  const size_t want = static_cast<size_t>(limit) + 1;
  // Newest first along the time index; when posts around are sparse among all posts, the place
  // index finds them instead.
  auto ids = PageOfMatches(
      c.db.executeQuery("SELECT id, lat, lng, tag_mask FROM posts INDEXED BY posts_recent "
                        "ORDER BY created DESC, id DESC"),
      skip, want,
      [&](platform::ResultSet& rs) {
        const double la = rs.real(1), ln = rs.real(2);
        // A post matches when it is in the box and, with a mask, shares at least one category bit
        // with it.
        return la >= minLat && la <= maxLat && ln >= minLng && ln <= maxLng &&
               (mask == 0 || (rs.int64(3) & mask) != 0);
      },
      WalkBudget(skip, want));
  // Reached only when the walk spent its budget. The place index applies the same filter and order
  // with LIMIT/OFFSET in SQL, so the page has the same posts the walk would have found.
  if (!ids) {
    ids = Ids(c.db.executeQuery(
        "SELECT id FROM posts INDEXED BY posts_place WHERE lat BETWEEN ? AND ? "
        "AND lng BETWEEN ? AND ? AND (? = 0 OR (tag_mask & ?) != 0) "
        "ORDER BY created DESC, id DESC LIMIT ? OFFSET ?",
        minLat, maxLat, minLng, maxLng, mask, mask, limit + 1, static_cast<long long>(skip)));
  }
  // Set either by the walk or by the fallback query.
  return PostsPage(c, std::move(*ids), limit);
}

HttpReply PostsAlongTrail(ApiContext& c, int page, int limit) {
  auto before = QueryNumber(c, "before");
  if (!before) return Failure(400, "\"before\" is a required number");
  // A missing key reads as empty text. A failed decode leaves trail null, and bad JSON leaves a
  // discarded value; neither is an array, so both end in 400.
  auto decoded = platform::Base64Decode(c.query["latlng"]);
  json trail = decoded ? json::parse(*decoded, nullptr, false) : json();
  if (!trail.is_array() || trail.size() > kMaxTrailPoints) {
    return Failure(400, "\"latlng\" is not a Base64 list of [lat,lng] pairs");
  }
  std::vector<std::pair<double, double>> points;
  for (auto& p : trail) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) {
      return Failure(400, "\"latlng\" is not a Base64 list of [lat,lng] pairs");
    }
    points.emplace_back(p[0].get<double>(), p[1].get<double>());
  }
  // An empty trail answers an empty page without querying.
  if (points.empty()) return SuccessPage(json::array(), false);
  // Bounds start at the opposite extremes, so the first point sets all four.
  double minLat = 90, maxLat = -90, minLng = 180, maxLng = -180;
  for (auto& [la, ln] : points) {
    minLat = std::min(minLat, la), maxLat = std::max(maxLat, la);
    minLng = std::min(minLng, ln), maxLng = std::max(maxLng, ln);
  }
  // The box around the trail, and each post in it near one of the trail's points.
  const double boxMinLat = minLat - kTrailReach, boxMaxLat = maxLat + kTrailReach;
  const double boxMinLng = minLng - kTrailReach, boxMaxLng = maxLng + kTrailReach;
  // The box test cheaply rejects far posts before the loop over points. Around point (35.0,
  // 139.0), a post at (35.005, 139.009) is near and one at (35.02, 139.0) is not.
  auto near = [&](double la, double ln) {
    if (la < boxMinLat || la > boxMaxLat || ln < boxMinLng || ln > boxMaxLng) return false;
    for (auto& [pla, pln] : points) {
      if (std::fabs(la - pla) <= kTrailReach && std::fabs(ln - pln) <= kTrailReach) return true;
    }
    return false;
  };
  const size_t skip = static_cast<size_t>(page - 1) * limit;
  const size_t want = static_cast<size_t>(limit) + 1;
  // As around a place: newest first along the time index from "before"; when the trail's posts
  // are sparse among all posts, the place index finds the few in the box.
  auto nearTrail = [&](platform::ResultSet& rs) { return near(rs.real(1), rs.real(2)); };
  auto ids = PageOfMatches(
      c.db.executeQuery("SELECT id, lat, lng FROM posts INDEXED BY posts_recent WHERE created < ? "
                        "ORDER BY created DESC, id DESC",
                        *before),
      skip, want, nearTrail, WalkBudget(skip, want));
  // No budget here: the SQL box is coarser than near(), so posts in the box but between points are
  // filtered in C++ until the page is full.
  if (!ids) {
    ids = PageOfMatches(
        c.db.executeQuery("SELECT id, lat, lng FROM posts INDEXED BY posts_place WHERE created < ? "
                          "AND lat BETWEEN ? AND ? AND lng BETWEEN ? AND ? "
                          "ORDER BY created DESC, id DESC",
                          *before, boxMinLat, boxMaxLat, boxMinLng, boxMaxLng),
        skip, want, nearTrail);
  }
  return PostsPage(c, std::move(*ids), limit);
}

}  // namespace

HttpReply ListPosts(ApiContext& c) {
  int page, limit;
  // The first key present picks the mode: "user" wins over "lat"/"lng", which win over "latlng".
  // Each mode passes its own numbers to ReadPaging.
  if (c.query.count("user")) {
    if (!ReadPaging(c, 30, 100, &page, &limit)) return Failure(400, "bad \"page\" or \"limit\"");
    return PostsOfUser(c, page, limit);
  }
  // Either key alone enters PostsAround, which then reports what is missing.
  if (c.query.count("lat") || c.query.count("lng")) {
    if (!ReadPaging(c, 50, 100, &page, &limit)) return Failure(400, "bad \"page\" or \"limit\"");
    return PostsAround(c, page, limit);
  }
  if (c.query.count("latlng")) {
    if (!ReadPaging(c, 30, 100, &page, &limit)) return Failure(400, "bad \"page\" or \"limit\"");
    return PostsAlongTrail(c, page, limit);
  }
  return Failure(400, "ask by \"user\", by \"lat\"/\"lng\"/\"range\" or by \"latlng\"");
}

HttpReply AddPost(ApiContext& c) {
  // One flag is shared by all five reads, so a single test covers them. Absent fields are stored
  // as "".
  bool bad = false;
  auto body = BodyText(c, "body", &bad);
  auto image = BodyText(c, "image", &bad);
  auto thumb = BodyText(c, "thumb", &bad);
  auto voice = BodyText(c, "voice", &bad);
  auto sns = BodyText(c, "sns_id", &bad);
  if (bad)
    return Failure(400, "\"body\", \"image\", \"thumb\", \"voice\" and \"sns_id\" are texts");
  auto lat = c.body->find("lat"), lng = c.body->find("lng");
  if (lat == c.body->end() || lng == c.body->end() || !lat->is_number() || !lng->is_number()) {
    return Failure(400, "\"lat\" and \"lng\" are required numbers");
  }
  double la = lat->get<double>(), ln = lng->get<double>();
  // Rejects NaN, infinities and coordinates beyond ±90 latitude or ±180 longitude.
  if (!std::isfinite(la) || !std::isfinite(ln) || std::fabs(la) > 90 || std::fabs(ln) > 180) {
    return Failure(400, "\"lat\" or \"lng\" is out of range");
  }
  auto tagIt = c.body->find("tag");
  // A missing "tag", one TagList rejects, or an empty list all give 400.
  auto tags = tagIt == c.body->end() ? std::nullopt : TagList(*tagIt);
  if (!tags || tags->empty()) return Failure(400, "\"tag\" must name at least one category");
  Exec(c.db,
       "INSERT INTO posts (user_id, body, image, thumb, voice, sns_id, lat, lng, created) "
       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
       c.viewer, body.value_or(""), image.value_or(""), thumb.value_or(""), voice.value_or(""),
       sns.value_or(""), la, ln, c.now);
  // Read right after the post insert, before the tag inserts, which would change the last row id.
  std::int64_t id = c.db.lastInsertRowId();
  for (int t : *tags) Exec(c.db, "INSERT INTO post_tags (post_id, tag) VALUES (?, ?)", id, t);
  return Success(
      {{"id", id}, {"post_url", PostShareURL(c.baseURL, id)}, {"created_unixtime", c.now}});
}

HttpReply GetPost(ApiContext& c) {
  const std::int64_t id = std::stoll(c.ids[0]);
  if (!PostExists(c.db, id)) return Failure(404, "no such post");
  JsonWriter w;
  w.beginObject();
  w.key("data");
  // With `array` false, "data" is the single post object, not a list.
  WritePosts(w, c, {id}, false);
  w.key("success");
  w.boolean(true);
  w.endObject();
  return JsonTextReply(200, w.take());
}

HttpReply DeletePost(ApiContext& c) {
  std::int64_t id = std::stoll(c.ids[0]);
  auto owner = QueryText(c.db, "SELECT user_id FROM posts WHERE id = ?", id);
  // Existence is checked before ownership, so an unknown id gives 404, never 403.
  if (!owner) return Failure(404, "no such post");
  if (*owner != c.viewer) return Failure(403, "only the author may delete a post");
  DeletePostRows(c.db, id);
  return Success({{"id", id}});
}

HttpReply ListComments(ApiContext& c) {
  std::int64_t post = std::stoll(c.ids[0]);
  if (!PostExists(c.db, post)) return Failure(404, "no such post");
  int page, limit;
  // The page size is read only after the post is found.
  if (!ReadPaging(c, 100, 100, &page, &limit)) return Failure(400, "bad \"page\" or \"limit\"");
  // Oldest first: pages follow the conversation.
  auto ids = Ids(c.db.executeQuery(
      "SELECT id FROM comments WHERE post_id = ? ORDER BY created ASC, id ASC LIMIT ? OFFSET ?",
      post, limit + 1, static_cast<long long>(page - 1) * limit));
  json data = json::array();
  // Writes at most `limit` comments. The extra fetched id only sets the next-page flag.
  for (size_t i = 0; i < ids.size() && i < static_cast<size_t>(limit); ++i) {
    // Each comment costs its own lookups: its row, then its author.
    data.push_back(CommentJson(c, ids[i]));
  }
  return SuccessPage(std::move(data), ids.size() > static_cast<size_t>(limit));
}

HttpReply AddComment(ApiContext& c) {
  std::int64_t post = std::stoll(c.ids[0]);
  auto author = QueryText(c.db, "SELECT user_id FROM posts WHERE id = ?", post);
  if (!author) return Failure(404, "no such post");
  bool bad = false;
  auto text = BodyText(c, "comment", &bad);
  auto voice = BodyText(c, "voice", &bad);
  auto image = BodyText(c, "image", &bad);
  auto thumb = BodyText(c, "thumb", &bad);
  if (bad) return Failure(400, "\"comment\", \"voice\", \"image\" and \"thumb\" are texts");
  // lat and lng are optional. Absent or null, they stay 0.
  double at[2] = {0, 0};
  const char* keys[2] = {"lat", "lng"};
  for (int i = 0; i < 2; ++i) {
    auto it = c.body->find(keys[i]);
    if (it == c.body->end() || it->is_null()) continue;
    if (!it->is_number() || !std::isfinite(it->get<double>())) {
      return Failure(400, "\"lat\" and \"lng\" are numbers");
    }
    at[i] = it->get<double>();
  }
  Exec(c.db,
       "INSERT INTO comments (post_id, user_id, comment, voice, image, thumb, lat, lng, created) "
       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
       post, c.viewer, text.value_or(""), voice.value_or(""), image.value_or(""),
       thumb.value_or(""), at[0], at[1], c.now);
  // Read before AddActivity, whose writes could change the last row id.
  std::int64_t id = c.db.lastInsertRowId();
  // The post's author, the commenter and the post's path are recorded with the same time as the
  // comment.
  AddActivity(c.db, *author, c.viewer, "Comment", PostPath(post), c.now);
  // The reply is the comment read back as stored, with its texts clipped and its author attached.
  return Success(CommentJson(c, id));
}

HttpReply DeleteComment(ApiContext& c) {
  std::int64_t id = std::stoll(c.ids[0]);
  auto owner = QueryText(c.db, "SELECT user_id FROM comments WHERE id = ?", id);
  if (!owner) return Failure(404, "no such comment");
  // Only the comment's own author may delete it. The post's author may not.
  if (*owner != c.viewer) return Failure(403, "only the author may delete a comment");
  Exec(c.db, "DELETE FROM comments WHERE id = ?", id);
  return Success({{"id", id}});
}

}  // namespace service
