/*
 * Collects a post's values, builds its JSON body and sends it asynchronously, reporting the
 * outcome to the delegate as donePost or errorPost. makePostInterface only stores the values.
 * postToServer refuses a post with no category, fills absent URLs with empty text, builds the body
 * through makeBody and starts the connection. A finished reply that says success becomes a
 * PostDataResult. A reply that cannot be parsed or does not say success, and a transport failure,
 * each end in errorPost.
 */
#include "Services/NETMessagePost.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "Services/JSONHelper.h"
#include "Services/PostDataResult.h"
#include "Services/UserData.h"

using nlohmann::json;

namespace {

// Texts handed to errorPost without any reply: the first when no category is chosen, the second
// when the connection cannot be started.
constexpr const char* kNoCategory = "カテゴリが選択されていません";
constexpr const char* kCannotConnect = "接続エラー";

// The single-precision value as a JSON number, written with the shortest digits that give back
// the same float (35.6812f goes out as 35.6812, not as its widened double 35.68120193481445).
json FloatNumber(float value) {
  char buffer[32];
  // to_chars of a float writes the shortest digits that read back as the same float; parsing those
  // digits as a double gives the double nearest that decimal, and nlohmann prints it again as
  // those short digits. If either step fails, the plain widened value is used.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return static_cast<double>(value);
  double shortest = 0;
  auto parsed = std::from_chars(buffer, end, shortest);
  if (parsed.ec != std::errc()) return static_cast<double>(value);
  return shortest;
}

}  // namespace

NETMessagePost::~NETMessagePost() { cancel(); }

void NETMessagePost::makePostInterface(const std::optional<std::string>& mes, std::int32_t category,
                                       float latitude, float longitude,
                                       const std::optional<std::string>& imageURL,
                                       const std::optional<std::string>& thumbnailURL,
                                       const std::optional<std::string>& twitterDataID,
                                       const std::optional<std::string>& soundURL) {
  this->mes = mes;
  cat = category;
  this->latitude = latitude;
  this->longitude = longitude;
  this->imageURL = imageURL;
  this->thumbnailURL = thumbnailURL;
  // An absent id becomes the empty text, so the body never carries a bare "twitter-" prefix.
  this->twitterDataID = twitterDataID ? "twitter-" + *twitterDataID : std::string();
  this->soundURL = soundURL;
}

json NETMessagePost::makeBody() const {
  json tags = json::array();
  for (int n : UserData::getCategories(cat)) tags.push_back(n);
  return json{{"body", mes.value_or("")},       {"tag", std::move(tags)},
              {"lat", FloatNumber(latitude)},   {"lng", FloatNumber(longitude)},
              {"image", imageURL.value_or("")}, {"thumb", thumbnailURL.value_or("")},
              {"sns_id", twitterDataID},        {"voice", soundURL.value_or("")}};
}

void NETMessagePost::postToServer() {
  // With no category bit set there is nothing to put in "tag", so the delegate hears the error at
  // once and no request is made.
  if (cat == 0) {
    if (delegate) delegate->errorPost(kNoCategory);
    return;
  }
  if (!imageURL) imageURL = "";
  if (!thumbnailURL) thumbnailURL = "";
  if (!soundURL) soundURL = "";
  const json body = makeBody();
  if (!startConnection(MakeRequest("POST", kPath, std::nullopt, &body))) {
    if (delegate) delegate->errorPost(kCannotConnect);
  }
}

void NETMessagePost::connectionDidFinishLoading(
    const std::shared_ptr<platform::URLConnection>& conn) {
  // The copy keeps the delegate alive through the callbacks below even if the field is reset
  // meanwhile.
  auto target = delegate;
  if (!target) return;
  auto reply = ParseReply(data);
  if (!reply || !IsSuccess(*reply)) {
    target->errorPost(Localized("FailedSendMessage"));
    return;
  }
  // A reply without a "data" object gives a result with empty fields.
  const json* payload = json_helper::Member(*reply, "data");
  static const json kEmpty = json::object();
  target->donePost(
      PostDataResult::makePostDataResult(payload && payload->is_object() ? *payload : kEmpty));
}

void NETMessagePost::connection_didFailWithError(
    const std::shared_ptr<platform::URLConnection>& conn, const platform::Error& error) {
  cancel();
  if (delegate) delegate->errorPost(error.localizedDescription);
}
