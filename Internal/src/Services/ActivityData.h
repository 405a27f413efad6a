#pragma once
// One activity: something another user did that concerns the signed-in user (a like, a follow, a
// favourite, a comment). Made from an object of the service's reply or from a row of the activity
// store ("activity_data").
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace platform {
class ResultSet;
}

class ActivityData {
 public:
  // Texts; numbers of the reply keep their decimal text, a null or missing value is absent.
  std::optional<std::string> data_id;
  std::optional<std::string> type;  // "Like", "Follow", "Favorite" or "Comment"
  std::optional<std::string> from_user_id;
  std::optional<std::string> from_user_name;
  std::optional<std::string> thumb;  // URL of the acting user's face thumbnail
  bool is_read = false;
  std::optional<std::string> created;  // the service's UTC time text
  std::optional<std::string> path;     // "/posts/<id>.json" or "/users/<id>.json"

  // From one object of the reply's "data" list; never read.
  static std::shared_ptr<ActivityData> makeActivityDataFromDic(const nlohmann::json& dic);
  // From the current row of a query over "activity_data".
  static std::shared_ptr<ActivityData> makeActivityFromDBResult(const platform::ResultSet& rs);
};
