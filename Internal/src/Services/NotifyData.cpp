/*
 * Builds a notification from a reply object or from a stored row with the same five fields; only
 * the row holds a read state.
 */
#include "Services/NotifyData.h"

#include <nlohmann/json.hpp>

#include "Platform/foundation/sqlite.h"
#include "Services/JSONHelper.h"

std::shared_ptr<NotifyData> NotifyData::makeNotifyDataFromDic(const nlohmann::json& dic) {
  auto notify = std::make_shared<NotifyData>();
  notify->data_id = json_helper::Text(dic, "id");
  notify->title = json_helper::Text(dic, "title");
  notify->body = json_helper::Text(dic, "body");
  // A reply carries no read state, so each notification starts unread until the store marks it.
  notify->is_read = false;
  notify->created = json_helper::Text(dic, "created");
  return notify;
}

std::shared_ptr<NotifyData> NotifyData::makeNotifyFromDBResult(const platform::ResultSet& rs) {
  auto notify = std::make_shared<NotifyData>();
  notify->data_id = rs.text("id");
  notify->title = rs.text("title");
  notify->body = rs.text("body");
  notify->is_read = rs.boolean("is_read");
  notify->created = rs.text("created");
  return notify;
}
