/*
 * Builds ActivityData records from two sources: one object of the service's JSON reply, or the
 * current row of a database result. Both fill the same fields. The JSON path reads the acting
 * user's id, name and thumb from a nested "from_user" object, while a stored row keeps them flat
 * in their own columns.
 */
#include "Services/ActivityData.h"

#include <nlohmann/json.hpp>

#include "Platform/foundation/sqlite.h"
#include "Services/JSONHelper.h"

std::shared_ptr<ActivityData> ActivityData::makeActivityDataFromDic(const nlohmann::json& dic) {
  auto activity = std::make_shared<ActivityData>();
  activity->data_id = json_helper::Text(dic, "id");
  activity->type = json_helper::Text(dic, "type");
  // With no "from_user" member, the three user fields stay absent.
  if (const nlohmann::json* from = json_helper::Member(dic, "from_user")) {
    activity->from_user_id = json_helper::Text(*from, "id");
    activity->from_user_name = json_helper::Text(*from, "name");
    activity->thumb = json_helper::Text(*from, "thumb");
  }
  // A fetched activity always starts unread; only a stored row carries a read flag.
  activity->is_read = false;
  activity->created = json_helper::Text(dic, "created");
  activity->path = json_helper::Text(dic, "path");
  return activity;
}

std::shared_ptr<ActivityData> ActivityData::makeActivityFromDBResult(
    const platform::ResultSet& rs) {
  auto activity = std::make_shared<ActivityData>();
  activity->data_id = rs.text("id");
  activity->type = rs.text("type");
  activity->from_user_id = rs.text("from_user_id");
  activity->from_user_name = rs.text("from_user_name");
  activity->thumb = rs.text("thumb");
  activity->is_read = rs.boolean("is_read");
  activity->created = rs.text("created");
  activity->path = rs.text("path");
  return activity;
}
