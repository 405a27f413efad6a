#pragma once
// The post queries: one user's posts page by page, the posts around a point, the posts along a
// piece of the location trail before a time, and one post by id. Every reply becomes PostData and
// goes to a JSONDelegate.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "Services/JSONDelegate.h"
#include "Services/NETBase.h"

class WayPoint;

class NETMessageGet : public NETBase {
 public:
  // Page index of the point query (0-based; the point query always asks for the first page).
  std::int32_t page = 0;
  float latitude = 0;
  float longitude = 0;
  float range = 0;
  double timeBefore = 0;
  // The reply's "data" is one post, not a list.
  bool detailMode = false;
  std::shared_ptr<JSONDelegate> delegate;

  // GET /posts.json?user=<id>&limit=<limit>&page=<page + 1>.
  void doAccessUserLimit(const nlohmann::json& userId, int page, int limit,
                         std::shared_ptr<JSONDelegate> delegate);
  // GET /posts.json?lat=&lng=&range=&tag=<own categories>&page=1; the delegate is set beforehand.
  void doAccess(float latitude, float longitude, float range);
  // GET /posts.json?before=<time>&limit=30&latlng=<Base64 of the trail text>; the delegate is set
  // beforehand. A trail without positions fails at once without a request.
  void doAccess(double time, const std::shared_ptr<WayPoint>& wayPoint);
  // GET /posts/<id>.json.
  void requestDetail(const nlohmann::json& postId, std::shared_ptr<JSONDelegate> delegate);

  void connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) override;
  // A transport failure answers failedAccess; the point and trail queries (the home map's, whose
  // screen has no message of its own) show "Error" with the failure's description first.
  void connection_didFailWithError(const std::shared_ptr<platform::URLConnection>& conn,
                                   const platform::Error& error) override;

  // The query texts, as sent (exposed for the tests).
  static std::string UserQuery(const nlohmann::json& userId, int page, int limit);
  static std::string PointQuery(float latitude, float longitude, float range,
                                const std::string& tags, int page);
  static std::string TrailQuery(double time, const std::string& latLngText);

  // One PostData for each element of a reply's "data" list that is an object, in reply order.
  static JSONDelegate::PostArray makePostDataArray(const nlohmann::json& data);
  // The same, read straight from a reply's bytes: each post is made as soon as its object has been
  // read and is then dropped from the parsed tree, so memory and time per post stay flat however
  // long the list is. Empty when the bytes are not JSON.
  static JSONDelegate::PostArray makePostDataArrayFromReply(const platform::Bytes& reply);

 private:
  // Tells the delegate what the parsed reply holds (null: not JSON).
  void answer(const std::shared_ptr<nlohmann::json>& reply);
  void sendFailedAccess();
  void startOrFail(const SignatureRequest& request);

  bool alertOnTransportFailure_ = false;
};
