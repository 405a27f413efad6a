// Seeding a fresh service with a small living neighbourhood around a point.
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "Platform/base/crypto.h"
#include "Platform/base/uuid.h"
#include "Platform/foundation/sqlite.h"
#include "media.h"
#include "objects.h"
#include "service.h"
#include "service_internal.h"
#include "text_util.h"

namespace service {

using nlohmann::json;
using platform::Database;

namespace {

// id, image and thumb start empty and are filled by makeUser in seed.
struct SeedUser {
  const char* name;
  const char* profile;
  const char* area;
  std::uint32_t colour;
  std::string id, image, thumb;
};

struct SeedPost {
  const char* body;
  // Added to the seed point's latitude and longitude when the post is inserted.
  double dLat, dLng;  // offset from the point, degrees
  // Each value becomes one post_tags row for the post.
  std::vector<int> tags;
  // Passed to ToneMP3 to make the post's voice clip.
  std::vector<double> notes;
  // Whether a scene picture and its thumbnail are stored for the post.
  bool photo;
};

// folder/yyyy-MM-dd/<md5 of a new UUID>, as the application names its uploads.
std::string NewStem(const char* folder, double now) {
  // The date part is taken in UTC from `now`, so the folder follows the service's clock, including
  // a moved one.
  std::time_t t = static_cast<std::time_t>(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
  return std::string(folder) + "/" + date + "/" + platform::Md5HexLower(platform::NewUUIDString());
}

// The regions the home map shows on a first visit, before it is asked to find the device: a
// few neighbours live there too, so that a first look finds voices. Two posts were made at
// exactly one spot, as a user who posts twice from home makes them.
struct FirstVisitRegion {
  double lat, lng;
  SeedUser users[2];
  struct {
    const char* body;
    double dLat, dLng;
    // Index into this region's two users, 0 or 1.
    int user;
    std::vector<double> notes;
    bool photo;
  } posts[5];
};

// Two regions, each with two users and five posts; in each region the last two posts share their
// offsets and their user.
std::vector<FirstVisitRegion> FirstVisitRegions() {
  return {
      {40.75876,
       -73.984754,
       {{"Maya", "Sirens, buskers and the subway.", "Midtown", 0xF6B26B, {}, {}, {}},
        {"Leo", "Jazz on the corner every night.", "Theater district", 0x76A5AF, {}, {}, {}}},
       {{"Subway rumble under the square", 0.0001, 0.00015, 0, {196, 220, 196}, true},
        {"Saxophone on the corner", -0.0002, 0.00005, 1, {440, 523, 587, 523}, false},
        {"Taxi horns at the crossing", 0.00025, -0.0002, 0, {659, 659, 587}, true},
        {"Hot dog cart bell", -0.0001, -0.00025, 1, {1047, 1319}, false},
        {"The same corner, later", -0.0001, -0.00025, 1, {523, 440, 392}, false}}},
      {34.704734,
       135.510386,
       {{"Yui", "Takoyaki and trains.", "Umeda", 0xC27BA0, {}, {}, {}},
        {"Taro", "Every station melody, recorded.", "Kita", 0x6FA8DC, {}, {}, {}}},
       {{"Departure melody", 0.0001, 0.0002, 1, {784, 659, 523, 659}, true},
        {"Street stall calling out", -0.0002, 0.0001, 0, {330, 392, 330}, false},
        {"Rain on the covered walkway", 0.0002, -0.00015, 0, {262, 247, 220}, true},
        {"Escalator announcement", -0.00015, -0.0002, 1, {587, 587, 494}, false},
        {"Same platform, next train", -0.00015, -0.0002, 1, {698, 587, 494}, false}}},
  };
}

}  // namespace

// Stores every picture and voice clip first, then writes every row in one transaction, with the
// meta 'seeded' row last. The marker is committed only together with the rest, so a failed seed
// leaves none and a later call starts over. Once the marker exists, any call returns true at once,
// whatever point it is given.
bool Service::seed(double lat, double lng, std::string* error) {
  bool done = false;
  db_->inDatabase([&](Database& db) {
    auto rs = db.executeQuery("SELECT value FROM meta WHERE key = 'seeded'");
    done = rs.next();
  });
  if (done) return true;

  auto putObject = [&](const std::string& key, const std::string& data, const char* type) {
    std::string etag;
    // The etag the store reports is not used.
    return objects_->put(key, data, type, &etag, error);
  };
  auto picture = [&](const Picture& p, const std::string& key) {
    auto jpeg = EncodeJPEG(p, 80, error);
    return jpeg && putObject(key, *jpeg, "image/jpeg");
  };
  auto voice = [&](const std::vector<double>& notes, std::string* url) {
    auto mp3 = ToneMP3(notes, 0.3, error);
    // The stem's date comes from the clock at this moment, so clips made across midnight can land
    // in two date folders.
    std::string key = NewStem("voice", clock_->now()) + ".mp3";
    if (!mp3 || !putObject(key, *mp3, "audio/mpeg")) return false;
    *url = objects_->publicURL(key);
    return true;
  };

  // Order matters: the user indexes in comments, likes, favorites and follows below refer to these
  // four, which stay at positions 0 to 3.
  std::vector<SeedUser> users = {
      {"Aoi", "Coffee, bells and morning walks.", "Station square", 0xE06666, {}, {}, {}},
      {"Ren", "Street musician. Say hi!", "Harbour", 0x3D85C6, {}, {}, {}},
      {"Mika", "I collect the sounds of the city.", "Old town", 0x93C47D, {}, {}, {}},
      {"Sora", "Birds, trains and rain.", "Riverside", 0x8E7CC3, {}, {}, {}},
  };
  // A user's id and face (a picture and its thumbnail in the store).
  auto makeUser = [&](SeedUser& u) {
    u.id = platform::NewUUIDString();
    std::string stem = NewStem("icon", clock_->now());
    // Picture and thumbnail share one stem; the thumbnail's key adds ":thumb". The face is drawn
    // at 128 and at 64 from the user's colour.
    if (!picture(FacePicture(128, u.colour), stem + ".jpg") ||
        !picture(FacePicture(64, u.colour), stem + ".jpg:thumb")) {
      return false;
    }
    u.image = objects_->publicURL(stem + ".jpg");
    u.thumb = objects_->publicURL(stem + ".jpg:thumb");
    return true;
  };
  for (auto& u : users)
    if (!makeUser(u)) return false;

  const std::vector<SeedPost> posts = {
      {"Morning bells by the station", 0.0002, 0.0003, {1, 2}, {523, 659, 784, 1047}, true},
      {"Rain on the arcade roof", -0.0004, 0.0001, {3}, {392, 330, 262}, false},
      {"Street piano, anyone?", 0.0006, -0.0005, {2, 5, 9}, {440, 494, 523, 587, 659}, true},
      {"Crows arguing over lunch", -0.0001, -0.0007, {7}, {880, 784, 880}, false},
      {"The ferry horn at noon", 0.0007, 0.0006, {4, 12}, {196, 196, 262}, true},
      {"Quiet corner of the park", -0.0006, 0.0005, {6, 18}, {349, 440, 523}, false},
      {"Festival drums warming up", 0.0003, -0.0002, {8, 10}, {147, 196, 147, 196}, true},
      {"Late train announcement", -0.0003, 0.0007, {11}, {659, 523, 659, 523}, false},
      {"Cicadas in the shrine trees", 0.0005, 0.0000, {13, 14}, {1175, 1319, 1175}, true},
      {"Market stall calling out", -0.0007, -0.0003, {15}, {294, 370, 440}, false},
      {"Wind chimes on the balcony", 0.0001, 0.0008, {16, 17}, {1568, 1319, 1568, 1760}, true},
      {"Evening skateboards", -0.0002, -0.0001, {1, 18}, {220, 262, 330}, false},
  };
  // made[i] belongs to posts[i]; both are later indexed by the same comment, like and favorite
  // numbers.
  struct Made {
    std::string author, voice, image, thumb;
  };
  std::vector<Made> made;
  for (size_t i = 0; i < posts.size(); ++i) {
    Made m;
    // Authors go round the four users: post 5 gets users[1], post 11 gets users[3].
    m.author = users[i % users.size()].id;
    if (!voice(posts[i].notes, &m.voice)) return false;
    if (posts[i].photo) {
      std::string stem = NewStem("photo", clock_->now());
      if (!picture(ScenePicture(640, 480, static_cast<int>(i)), stem + ".jpg") ||
          !picture(ScenePicture(320, 240, static_cast<int>(i)), stem + ".jpg:thumb")) {
        return false;
      }
      m.image = objects_->publicURL(stem + ".jpg");
      m.thumb = objects_->publicURL(stem + ".jpg:thumb");
    }
    made.push_back(m);
  }
  struct SeedComment {
    // `post` indexes posts, made and postIds; `user` indexes users, one of the first four.
    size_t post, user;
    const char* text;
    std::vector<double> notes;
  };
  const std::vector<SeedComment> comments = {
      {0, 1, "Lovely!", {784, 988}},
      {0, 2, "I hear them every day", {523, 587}},
      {2, 0, "Played it yesterday", {440, 554}},
      {4, 3, "So loud from the bridge", {262, 330}},
      {6, 2, "See you there", {392, 494}},
      {8, 1, "Summer sound", {1047, 1175}},
  };
  // commentVoices[i] belongs to comments[i].
  std::vector<std::string> commentVoices;
  for (auto& c : comments) {
    std::string url;
    if (!voice(c.notes, &url)) return false;
    commentVoices.push_back(url);
  }

  auto regions = FirstVisitRegions();
  struct RegionPost {
    std::string author, voice, image, thumb;
    double lat, lng;
    const char* body;
  };
  std::vector<RegionPost> regionPosts;
  for (auto& r : regions) {
    for (auto& u : r.users) {
      if (!makeUser(u)) return false;
      // Region users are appended after the four neighbours, as users[4] to users[7].
      users.push_back(u);
    }
    for (const auto& p : r.posts) {
      // Unlike SeedPost, the position is stored as absolute coordinates, because each region has
      // its own centre.
      RegionPost m{r.users[p.user].id, {}, {}, {}, r.lat + p.dLat, r.lng + p.dLng, p.body};
      if (!voice(p.notes, &m.voice)) return false;
      if (p.photo) {
        std::string stem = NewStem("photo", clock_->now());
        // The count of region posts so far, across both regions, so the variants run from 0 to 9.
        const int variant = static_cast<int>(regionPosts.size());
        if (!picture(ScenePicture(640, 480, variant), stem + ".jpg") ||
            !picture(ScenePicture(320, 240, variant), stem + ".jpg:thumb")) {
          return false;
        }
        m.image = objects_->publicURL(stem + ".jpg");
        m.thumb = objects_->publicURL(stem + ".jpg:thumb");
      }
      regionPosts.push_back(m);
    }
  }

  // Read once, so every timestamp below is an offset from the same instant.
  const double now = clock_->now();
  bool failed = false;
  platform::SqlStatus st = db_->inTransaction([&](Database& db) {
    try {
      // With four neighbours and two regions of two users: 8 - 4 = 4, so users 0 to 3 count as
      // neighbours.
      const size_t neighbours = users.size() - 2 * regions.size();
      for (size_t i = 0; i < users.size(); ++i) {
        const SeedUser& u = users[i];
        // The first-visit regions' users joined later: the neighbourhood's come first.
        const double joined = now - (i < neighbours ? 86400 : 43200);
        platform::SqlBlob salt, hash;
        // Each account gets a hash of a random password that this function neither returns nor
        // keeps.
        HashPassword(platform::Base64Encode(platform::RandomBytes(33)), &salt, &hash);
        Exec(db,
             "INSERT INTO users (id, password_salt, password_hash, name, description, "
             "favorites_area, image, thumb, tags, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             u.id, salt, hash, u.name, u.profile, u.area, u.image, u.thumb, "[]", joined);
      }
      std::vector<std::int64_t> postIds;
      for (size_t i = 0; i < posts.size(); ++i) {
        // Ten minutes or less apart, newest first: post 0 at now - 3600, post 11 at now - 3600 -
        // 4620 = now - 8220.
        const double created = now - 3600 - 420.0 * static_cast<double>(i);
        Exec(db,
             "INSERT INTO posts (user_id, body, image, thumb, voice, sns_id, lat, lng, created) "
             "VALUES (?, ?, ?, ?, ?, '', ?, ?, ?)",
             made[i].author, posts[i].body, made[i].image, made[i].thumb, made[i].voice,
             lat + posts[i].dLat, lng + posts[i].dLng, created);
        // Saved before the tag inserts, since each of them would change the last row id.
        std::int64_t id = db.lastInsertRowId();
        postIds.push_back(id);
        for (int t : posts[i].tags) {
          Exec(db, "INSERT INTO post_tags (post_id, tag) VALUES (?, ?)", id, t);
        }
      }
      for (size_t i = 0; i < regionPosts.size(); ++i) {
        const auto& p = regionPosts[i];
        Exec(db,
             "INSERT INTO posts (user_id, body, image, thumb, voice, sns_id, lat, lng, created) "
             "VALUES (?, ?, ?, ?, ?, '', ?, ?, ?)",
             p.author, p.body, p.image, p.thumb, p.voice, p.lat, p.lng,
             now - 5400 - 600.0 * static_cast<double>(i));
        // The row id is read as an argument before this insert runs, so it is the post's. Tags
        // cycle from 1: region post 9 gets 10.
        Exec(db, "INSERT INTO post_tags (post_id, tag) VALUES (?, ?)", db.lastInsertRowId(),
             static_cast<int>(i % 18) + 1);
      }
      for (size_t i = 0; i < comments.size(); ++i) {
        const auto& c = comments[i];
        // Comments come after the posts and in order: comment 0 at now - 1800, comment 5 at now -
        // 1500.
        const double created = now - 1800 + 60.0 * static_cast<double>(i);
        Exec(db,
             "INSERT INTO comments (post_id, user_id, comment, voice, lat, lng, created) "
             "VALUES (?, ?, ?, ?, ?, ?, ?)",
             postIds[c.post], users[c.user].id, c.text, commentVoices[i], lat, lng, created);
        // An activity row goes with the post's author and the commenter; likes and favorites below
        // do the same.
        AddActivity(db, made[c.post].author, users[c.user].id, "Comment", PostPath(postIds[c.post]),
                    created);
      }
      const struct {
        size_t post, user;
        int volume;
      } likes[] = {{0, 1, 80}, {0, 2, 45}, {0, 3, 100}, {2, 0, 60}, {2, 3, 30},
                   {4, 0, 90}, {5, 1, 15}, {6, 3, 70},  {8, 0, 55}, {10, 2, 25}};
      for (auto& l : likes) {
        Exec(db, "INSERT INTO likes (post_id, user_id, volume, created) VALUES (?, ?, ?, ?)",
             postIds[l.post], users[l.user].id, l.volume, now - 1200);
        AddActivity(db, made[l.post].author, users[l.user].id, "Like", PostPath(postIds[l.post]),
                    now - 1200);
      }
      // Pairs are {post, user}.
      const size_t favorites[][2] = {{0, 2}, {2, 1}, {6, 0}};
      for (auto& f : favorites) {
        Exec(db, "INSERT INTO favorites (post_id, user_id, created) VALUES (?, ?, ?)",
             postIds[f[0]], users[f[1]].id, now - 900);
        AddActivity(db, made[f[0]].author, users[f[1]].id, "Favorite", PostPath(postIds[f[0]]),
                    now - 900);
      }
      // Pairs are {follower, followed}; the activity goes with the followed user, naming the
      // follower's path.
      const size_t follows[][2] = {{0, 1}, {1, 0}, {2, 0}, {3, 2}, {1, 2}, {3, 0}};
      for (auto& f : follows) {
        Exec(db, "INSERT INTO follows (from_user_id, to_user_id, created) VALUES (?, ?, ?)",
             users[f[0]].id, users[f[1]].id, now - 600);
        AddActivity(db, users[f[1]].id, users[f[0]].id, "Follow", UserPath(users[f[0]].id),
                    now - 600);
      }
      const char* notices[] = {"Welcome to TAVRI", "Share the sounds of your town"};
      for (int i = 0; i < 2; ++i) {
        // The body is set only after the insert, because it names the new row's id, for example
        // "/notices/7".
        Exec(db, "INSERT INTO notifications (title, body, created) VALUES (?, '', ?)", notices[i],
             now - 300 + i);
        std::int64_t id = db.lastInsertRowId();
        Exec(db, "UPDATE notifications SET body = ? WHERE id = ?", "/notices/" + std::to_string(id),
             id);
      }
      // The seed point is kept as a JSON array [lat, lng].
      Exec(db, "INSERT INTO meta (key, value) VALUES ('seeded', ?)",
           json::array({lat, lng}).dump());
      return true;
    } catch (const StorageError& e) {
      *error = e.what();
      failed = true;
      return false;
    }
  });
  // A failure of the transaction itself, such as its commit, is reported from `st`.
  if (!st) {
    *error = st.message();
    return false;
  }
  return !failed;
}

}  // namespace service
