/*
 * Turns one post object of a reply into a PostData, reading each field through json_helper, moving
 * its position by a small random offset and folding its tags into a bit mask. The draws come from
 * a replaceable source, with rand() as the fallback. Each post takes both draws before any
 * coordinate is read, so how many draws a reply consumes does not depend on its content.
 */
#include "Services/PostData.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "Platform/base/clock.h"
#include "Platform/base/context.h"
#include "Platform/base/format.h"
#include "Services/CommentData.h"
#include "Services/Coord2D.h"
#include "Services/JSONHelper.h"
#include "Services/UserData.h"

using nlohmann::json;

namespace {

// The source shared by setRandomSource, resetRandomSource and drawRandom; an empty function
// selects rand().
PostData::RandomSource& randomSource() {
  struct Tag;
  return platform::AppContextValue<Tag, PostData::RandomSource>();
}

int drawRandom() {
  auto& source = randomSource();
  return source ? source() : std::rand();
}

// The offset of one coordinate, in single precision as the service's clients compute it.
double jitter(int r) { return static_cast<double>(static_cast<float>(r % 100 - 50) / 200000.0f); }

// A coordinate: a JSON number or a numeric text; anything else (null included) fails. A missing
// key reads as 0.
bool readCoordinate(const json& obj, const char* key, double* out) {
  // A non-object and a missing key both read as 0 and count as success, so the post still gets a
  // position.
  if (!obj.is_object()) {
    *out = 0;
    return true;
  }
  auto it = obj.find(key);
  if (it == obj.end()) {
    *out = 0;
    return true;
  }
  if (it->is_number()) {
    *out = it->get<double>();
    return true;
  }
  if (it->is_string()) {
    auto v = platform::ParseDouble(it->get_ref<const std::string&>());
    if (v) {
      *out = *v;
      return true;
    }
  }
  // Null, booleans and unparsable text fail and leave *out untouched.
  return false;
}

// True for a non-empty list (or object); null and other values count as missing.
bool notEmpty(const json& obj, const char* key) {
  const json* m = json_helper::Member(obj, key);
  return m && (m->is_array() || m->is_object()) && !m->empty();
}

std::shared_ptr<json> jsonValue(const json& obj, const char* key) {
  const json* m = json_helper::Member(obj, key);
  return m ? std::make_shared<json>(*m) : nullptr;
}

// Keeps the low 32 bits with wrapping: 4294967297 (2^32 + 1) becomes 1 and 2147483648 becomes
// -2147483648.
std::int32_t int32Of(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

}  // namespace

void PostData::setRandomSource(RandomSource source) { randomSource() = std::move(source); }
void PostData::resetRandomSource() { randomSource() = nullptr; }

std::shared_ptr<PostData> PostData::makePostDataFromJSON(const json& j) {
  auto p = std::make_shared<PostData>();
  p->create_date = json_helper::Double(j, "created_unixtime");
  p->dataID = jsonValue(j, "id");
  p->coord = std::make_shared<Coord2D>();

  // Both draws come first, whatever the coordinates hold.
  const int r1 = drawRandom();
  const int r2 = drawRandom();
  double lat = 0, lng = 0;
  // Longitude is set only when latitude was read. For example, r1 = 1234 gives 1234 % 100 - 50 =
  // -16, and -16 / 200000 = -0.00008 degrees.
  if (readCoordinate(j, "lat", &lat)) {
    p->coord->setLatitude(lat + jitter(r1));
    if (readCoordinate(j, "lng", &lng)) p->coord->setLongitude(lng + jitter(r2));
  }

  p->comment = json_helper::Text(j, "body");
  p->imageURL = json_helper::Text(j, "image");
  p->thumbNailURL = json_helper::Text(j, "thumb");
  // The time of parsing, not of the post; create_date holds the latter.
  p->got_date = platform::Now();
  p->comment_count = int32Of(json_helper::Int(j, "comment_count"));
  p->volumeTotal = int32Of(json_helper::Int(j, "like_volume"));

  const json* likes = json_helper::Member(j, "likes");
  if (likes && likes->is_array() && !likes->empty()) {
    p->isLike = true;
    // Each entry overwrites the last, so only the volume of the final like is kept.
    for (const auto& like : *likes) p->volumeMine = int32Of(json_helper::Int(like, "volume"));
  } else {
    p->volumeMine = 0;
  }
  p->isFavorite = notEmpty(j, "favorites");

  const json* user = json_helper::Member(j, "user");
  if (user && user->is_object()) {
    p->userdata = std::make_shared<UserData>();
    p->userdata->makeUserFromDictionary(*user);
    // Taken from the parsed user first; a null "thumb" then replaces it with the empty text below.
    p->faceImageThumbURL = p->userdata->thumb;
    p->userID = jsonValue(*user, "id");
    p->name = json_helper::Text(*user, "name");
    // A null there becomes the empty text; a missing key stays absent.
    auto isNull = [&](const char* key) {
      auto it = user->find(key);
      return it != user->end() && it->is_null();
    };
    if (isNull("thumb")) p->faceImageThumbURL = std::string();
    if (isNull("name")) p->name = std::string();
    // A null id becomes a JSON empty text, not a null pointer.
    if (isNull("id")) p->userID = std::make_shared<json>("");
    p->isFollow = notEmpty(*user, "followers");
  }

  if (const json* tags = json_helper::Member(j, "tags"); tags && tags->is_array()) {
    std::vector<std::int64_t> ids;
    for (const auto& tag : *tags) {
      // Tags without an id are skipped.
      if (const json* id = json_helper::Member(tag, "id")) ids.push_back(json_helper::Int(*id));
    }
    for (std::int64_t t : ids) {
      // Ids 1 to 32 set bits 0 to 31, so tags 1 and 3 give 0b101 = 5; other ids are ignored, which
      // keeps the shift below 32.
      if (t >= 1 && t <= 32) p->cat_flag |= (1u << static_cast<unsigned>(t - 1));
    }
  }

  p->soundURL = json_helper::Text(j, "voice");
  p->post_url = json_helper::Text(j, "post_url");
  return p;
}

void PostData::addCommentToLast(std::shared_ptr<CommentData> comment) {
  if (!arrayComment) arrayComment.emplace();
  // Makes a page when the list exists but is empty, so back() always has one.
  if (arrayComment->empty()) arrayComment->emplace_back();
  arrayComment->back().push_back(std::move(comment));
  // The count grows for a comment added here even though no reply counted it.
  comment_count += 1;
}
