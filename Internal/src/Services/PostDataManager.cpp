/*
 * Starts the map's post queries through NETMessageGet, with the manager itself as each request's
 * delegate, and passes the parsed posts, or nullopt on failure, to its own delegate. The history
 * database is opened once, at construction.
 */
#include "Services/PostDataManager.h"

#include <nlohmann/json.hpp>

#include "Platform/base/log.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/sqlite.h"
#include "Services/Coord2D.h"
#include "Services/NETMessageGet.h"
#include "Services/StoreStatements.h"

PostDataManager::PostDataManager() {
  // A failure here is not fatal: the manager works the same without the table.
  zentuDB = store_statements::OpenStore(
      platform::Paths::current()->documentsFile(kFileName),
      {"CREATE TABLE IF NOT EXISTS ZentuData (before REAL PRIMARY KEY,result BLOB);"},
      "SELECT before, result FROM ZentuData LIMIT 0;");
}

void PostDataManager::requestCoord(const std::shared_ptr<Coord2D>& coord, float range) {
  auto request = std::make_shared<NETMessageGet>();
  // shared_from_this needs the manager to be held by a shared_ptr already; the request keeps it as
  // its delegate.
  request->delegate = shared_from_this();
  // A null coordinate asks around latitude 0, longitude 0.
  const double latitude = coord ? coord->latitude() : 0;
  const double longitude = coord ? coord->longitude() : 0;
  // Narrowed to float, about seven significant digits, as the query takes them.
  request->doAccess(static_cast<float>(latitude), static_cast<float>(longitude), range);
}

void PostDataManager::requestBefore(double time, const std::shared_ptr<WayPoint>& wayPoint) {
  // Recorded before the request starts, so it is set even if the request fails.
  timeRequestedBefore = time;
  auto request = std::make_shared<NETMessageGet>();
  request->delegate = shared_from_this();
  request->doAccess(time, wayPoint);
}

void PostDataManager::doneOneParseJSON_timeBefore(const platform::Bytes& data, double timeBefore) {
  // An empty list still reaches the delegate as an empty vector, not nullopt, so no posts stays
  // distinct from a failed query.
  PostArray posts = NETMessageGet::makePostDataArrayFromReply(data);
  if (delegate) delegate->responsePostData(posts);
}

void PostDataManager::failedAccess() {
  if (delegate) delegate->responsePostData(std::nullopt);
}
