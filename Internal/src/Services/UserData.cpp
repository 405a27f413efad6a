/*
 * Fills a user from the service's JSON, clamping counts to 32 bits, turns the category bit mask
 * into category numbers or joined text, and writes and reads the profile under "my_" keys of a
 * keyed archive. AccountResult takes the id and session token from a login or account reply.
 */
#include "Services/UserData.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "Services/JSONHelper.h"

namespace {
// Clamps instead of wrapping: a count of 3000000000 becomes 2147483647, not a negative number.
std::int32_t ToInt32(std::int64_t v) {
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}
}  // namespace

void UserData::makeUserFromDictionary(const nlohmann::json* dic) {
  if (!dic || dic->is_null()) return;
  const nlohmann::json& d = *dic;
  // Each text field is assigned the helper's result, so an entry missing from this object clears
  // the value held before.
  image = json_helper::Text(d, "image");
  thumb = json_helper::Text(d, "thumb");
  description = json_helper::Text(d, "description");
  favorites_area = json_helper::Text(d, "favorites_area");
  to_user_count = ToInt32(json_helper::Int(d, "to_user_count"));
  from_user_count = ToInt32(json_helper::Int(d, "from_user_count"));
  post_count = ToInt32(json_helper::Int(d, "post_count"));
  favorite_count = ToInt32(json_helper::Int(d, "favorite_count"));
  name = json_helper::Text(d, "name");
  user_id = json_helper::Text(d, "id");
  isFollow = json_helper::Bool(d, "is_followed");
}

std::vector<int> UserData::getCategories(std::int32_t mask) {
  std::vector<int> out;
  // Cast to unsigned so shifts and tests stay well defined; only bits 0 to 17 are read, so higher
  // bits are ignored. A mask of 5 (bits 0 and 2) gives {1, 3}.
  const auto bits = static_cast<std::uint32_t>(mask);
  for (int i = 0; i < 18; ++i)
    if (bits & (1u << i)) out.push_back(i + 1);
  return out;
}

std::string UserData::getCategoriesString(std::int32_t mask, const std::string& split_char) {
  // 0x3FFFF has bits 0 to 17 set, so a mask of 0 with "," gives "1,2,3,...,18".
  const std::int32_t effective = mask == 0 ? 0x3FFFF : mask;
  std::string out;
  for (int n : getCategories(effective)) {
    if (!out.empty()) out += split_char;
    out += std::to_string(n);
  }
  return out;
}

// The keys must match initWithCoder's; renaming one makes records already saved lose that field.
void UserData::encodeWithCoder(platform::KeyedArchiver& coder) const {
  coder.encodeString("my_id", user_id);
  coder.encodeString("my_name", name);
  coder.encodeInt32("my_follow_to_count", to_user_count);
  coder.encodeInt32("my_follow_from_count", from_user_count);
  coder.encodeString("my_face", image);
  coder.encodeString("my_thumb", thumb);
  coder.encodeString("my_profile", description);
  coder.encodeString("my_area", favorites_area);
  coder.encodeInt32("my_sns", sns_type);
  coder.encodeInt32("my_category", category);
  coder.encodeBool("my_is_follow", isFollow);
  coder.encodeInt32("my_post_count", post_count);
  coder.encodeInt32("my_favorite_count", favorite_count);
}

void UserData::initWithCoder(platform::KeyedUnarchiver& coder) {
  user_id = coder.decodeString("my_id");
  name = coder.decodeString("my_name");
  to_user_count = coder.decodeInt32("my_follow_to_count");
  from_user_count = coder.decodeInt32("my_follow_from_count");
  image = coder.decodeString("my_face");
  thumb = coder.decodeString("my_thumb");
  description = coder.decodeString("my_profile");
  favorites_area = coder.decodeString("my_area");
  sns_type = coder.decodeInt32("my_sns");
  category = coder.decodeInt32("my_category");
  isFollow = coder.decodeBool("my_is_follow");
  post_count = coder.decodeInt32("my_post_count");
  favorite_count = coder.decodeInt32("my_favorite_count");
}

// The unarchiver can rebuild a UserData only once the class is registered under kClassName.
void UserData::registerForArchiving() { platform::RegisterArchivableClass<UserData>(kClassName); }

// The password is left unset here; the caller adds the one it sent.
std::shared_ptr<AccountResult> AccountResult::makeAccountResult(const nlohmann::json& data) {
  auto r = std::make_shared<AccountResult>();
  r->user_id = json_helper::Text(data, "id");
  r->session_token = json_helper::Text(data, "session_token");
  return r;
}
