#pragma once
// One user as the service's API returns it; also the signed-in user's profile inside the own-user
// record, archived under keys that begin with "my_".
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Platform/foundation/keyed_archive.h"

class UserData : public platform::Archivable {
 public:
  std::optional<std::string> user_id;
  std::optional<std::string> name;
  std::int32_t to_user_count = 0;    // follows made to this user (followers)
  std::int32_t from_user_count = 0;  // follows made by this user
  std::optional<std::string> image;
  std::optional<std::string> thumb;
  std::optional<std::string> description;
  std::optional<std::string> favorites_area;
  std::int32_t sns_type = 0;
  std::int32_t category = 0;  // bit t-1 set means category t; 0 means all
  bool isFollow = false;
  std::int32_t post_count = 0;
  std::int32_t favorite_count = 0;

  // Fills the fields the API sends from one user object; does nothing for an absent (null) one.
  // `sns_type` and `category` are never taken from the API.
  void makeUserFromDictionary(const nlohmann::json* dic);
  void makeUserFromDictionary(const nlohmann::json& dic) { makeUserFromDictionary(&dic); }

  // The numbers i + 1 of the set bits i = 0..17, ascending.
  static std::vector<int> getCategories(std::int32_t mask);
  // The same numbers joined by `split_char`; a mask of 0 counts as all 18 categories.
  static std::string getCategoriesString(std::int32_t mask, const std::string& split_char);
  std::string getCategoriesString(const std::string& split_char) const {
    return getCategoriesString(category, split_char);
  }

  static constexpr const char* kClassName = "UserData";
  std::string className() const override { return kClassName; }
  std::vector<std::string> classHierarchy() const override { return {kClassName, "NSObject"}; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;
  void initWithCoder(platform::KeyedUnarchiver& coder);
  // Makes the class known to the unarchiver (done by the own-user record).
  static void registerForArchiving();
};

// The reply of the login and account endpoints; the caller adds the password it sent.
class AccountResult {
 public:
  std::optional<std::string> user_id;
  std::optional<std::string> password;
  std::optional<std::string> session_token;

  // From the "data" object of a login or account reply.
  static std::shared_ptr<AccountResult> makeAccountResult(const nlohmann::json& data);
};
