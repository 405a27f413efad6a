#include "Services/NETMessageGet.h"

#include <nlohmann/json.hpp>

#include "Location/WayPoint.h"
#include "Platform/base/crypto.h"
#include "Platform/base/dispatch.h"
#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/ui/alert_view.h"
#include "Services/JSONHelper.h"
#include "Services/PostData.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"

namespace {

constexpr const char* kPostsPath = "/posts.json";
constexpr int kTrailLimit = 30;

std::string idText(const nlohmann::json& id) { return json_helper::Text(id).value_or(""); }

// The signed-in user's categories as "1_2_3"; all 18 while none are chosen.
std::string ownTagsText() {
  auto manager = UserDataManager::Instance();
  auto mine = manager ? manager->mineData() : nullptr;
  if (mine && mine->userData) return mine->userData->getCategoriesString("_");
  return UserData::getCategoriesString(0, "_");
}

bool AlertStanding(const std::string& title, const std::string& message) {
  for (const auto& alert : platform::AlertView::visibleAlerts())
    if (alert && alert->title() == title && alert->message() == message) return true;
  return false;
}

}  // namespace

std::string NETMessageGet::UserQuery(const nlohmann::json& userId, int page, int limit) {
  return platform::Fmt("user=%@&limit=%d&page=%d", Escape(idText(userId)), limit, page + 1);
}

std::string NETMessageGet::PointQuery(float latitude, float longitude, float range,
                                      const std::string& tags, int page) {
  // "%f" of the single-precision values widened to double: 35.6812f goes out as 35.681198.
  return platform::Fmt("lat=%f&lng=%f&range=%f&tag=%@&page=%d", static_cast<double>(latitude),
                       static_cast<double>(longitude), static_cast<double>(range), tags, page + 1);
}

std::string NETMessageGet::TrailQuery(double time, const std::string& latLngText) {
  // Base64 in the standard alphabet, as the service reads it (not percent-escaped).
  return platform::Fmt("before=%lf&limit=%d", time, kTrailLimit) +
         "&latlng=" + platform::Base64Encode(latLngText);
}

void NETMessageGet::sendFailedAccess() {
  if (delegate) delegate->failedAccess();
}

void NETMessageGet::startOrFail(const SignatureRequest& request) {
  if (!startConnection(request)) sendFailedAccess();
}

void NETMessageGet::doAccessUserLimit(const nlohmann::json& userId, int page, int limit,
                                      std::shared_ptr<JSONDelegate> delegate) {
  this->delegate = std::move(delegate);
  startOrFail(MakeRequest("GET", kPostsPath, UserQuery(userId, page, limit)));
}

void NETMessageGet::doAccess(float latitude, float longitude, float range) {
  const std::string tags = ownTagsText();
  this->latitude = latitude;
  this->longitude = longitude;
  this->range = range;
  alertOnTransportFailure_ = true;
  auto request = MakeRequest("GET", kPostsPath, PointQuery(latitude, longitude, range, tags, page));
  // A connection that cannot be opened answers failedAccess, so that no caller waits for ever.
  if (startConnection(request)) {
    platform::Log("start loading");
  } else {
    sendFailedAccess();
  }
}

void NETMessageGet::doAccess(double time, const std::shared_ptr<WayPoint>& wayPoint) {
  timeBefore = time;
  alertOnTransportFailure_ = true;
  if (!wayPoint || !wayPoint->_coord || wayPoint->_coord->empty()) {
    sendFailedAccess();
    return;
  }
  startOrFail(MakeRequest("GET", kPostsPath, TrailQuery(time, wayPoint->getLatLngString())));
}

void NETMessageGet::requestDetail(const nlohmann::json& postId,
                                  std::shared_ptr<JSONDelegate> delegate) {
  this->delegate = std::move(delegate);
  detailMode = true;
  startOrFail(MakeRequest("GET", Path("posts", idText(postId))));
}

void NETMessageGet::connection_didFailWithError(
    const std::shared_ptr<platform::URLConnection>& conn, const platform::Error& error) {
  cancel();
  // The home map has no message of its own for a failed load: the user hears why from here,
  // unless a request sent with it (the activity fetch) already says the same.
  if (alertOnTransportFailure_ && !AlertStanding("Error", error.localizedDescription))
    ShowErrorAlert(error);
  sendFailedAccess();
}

void NETMessageGet::connectionDidFinishLoading(
    const std::shared_ptr<platform::URLConnection>& conn) {
  // The connection is over: keep this object alive until the callbacks below have run.
  auto keep = std::static_pointer_cast<NETMessageGet>(weak_from_this().lock());
  connection.reset();
  if (!delegate) return;
  if (!keep) {
    answer(ParseReply(data));
    return;
  }
  parseReplyThen([keep](const std::shared_ptr<nlohmann::json>& reply) { keep->answer(reply); });
}

void NETMessageGet::answer(const std::shared_ptr<nlohmann::json>& reply) {
  auto keep = weak_from_this().lock();
  if (!delegate) return;
  if (!reply || !IsSuccess(*reply)) {
    delegate->failedAccess();
    return;
  }
  static const nlohmann::json kNull;
  const nlohmann::json* payload = json_helper::Member(*reply, "data");
  const nlohmann::json& dataValue = payload ? *payload : kNull;
  const unsigned implemented = delegate->implementedCallbacks();
  if (implemented & JSONDelegate::kDoneOneParseJSONHasNextPage) {
    bool hasNext = false;
    if (const nlohmann::json* pagination = json_helper::Member(*reply, "pagination"))
      hasNext = json_helper::Bool(*pagination, "has_next_page");
    delegate->doneOneParseJSON_has_next_page(makePostDataArray(dataValue), hasNext);
  } else if (implemented & JSONDelegate::kDoneOneParseJSON) {
    if (detailMode) {
      // One post, even when "data" is missing (its fields then stay empty).
      static const nlohmann::json kEmptyObject = nlohmann::json::object();
      const nlohmann::json& one = dataValue.is_object() ? dataValue : kEmptyObject;
      delegate->doneOneParseJSON({PostData::makePostDataFromJSON(one)});
    } else {
      delegate->doneOneParseJSON(makePostDataArray(dataValue));
    }
  } else if (implemented & JSONDelegate::kDoneOneParseJSONTimeBefore) {
    delegate->doneOneParseJSON_timeBefore(data, timeBefore);
  }
}
