#pragma once
// One notification of the service itself: a title and the web address of its page. Made from an
// object of the service's reply or from a row of the notification store ("notify_data").
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace platform {
class ResultSet;
}

class NotifyData {
 public:
  // Texts; numbers of the reply keep their decimal text, a null or missing value is absent.
  std::optional<std::string> data_id;
  std::optional<std::string> title;
  std::optional<std::string> body;  // the web address the notification screen opens
  bool is_read = false;
  std::optional<std::string> created;  // the service's UTC time text

  // From one object of the reply's "data" list; never read, whatever the object says.
  static std::shared_ptr<NotifyData> makeNotifyDataFromDic(const nlohmann::json& dic);
  // From the current row of a query over "notify_data".
  static std::shared_ptr<NotifyData> makeNotifyFromDBResult(const platform::ResultSet& rs);
};
