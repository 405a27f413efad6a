/*
 * Starts one load of posts for the home map. Each request records its centre as a one-position
 * trail in `waypoint` and asks the post data manager for posts around that centre.
 */
#include "Location/SectionObject.h"

#include "Location/MyLocation.h"
#include "Location/WayPoint.h"
#include "Services/Coord2D.h"
#include "Services/PostDataManager.h"

namespace {

std::shared_ptr<WayPoint> onePointTrail(std::shared_ptr<Coord2D> point) {
  auto w = std::make_shared<WayPoint>();
  w->_coord.emplace();
  w->_coord->push_back(std::move(point));
  return w;
}

}  // namespace

void SectionObject::reqPostData() {
  auto location = MyLocation::Instance();
  // Two separate reads of the position; both give (0, 0) while no fix exists.
  waypoint = onePointTrail(location->getNowLocation());
  PostDataManager::Instance()->requestCoord(location->getNowLocation(), kDeviceRange);
}

void SectionObject::reqPostDataFromCoord(const MapRegion& region) {
  auto centre = std::make_shared<Coord2D>(
      platform::Coordinate{region.centerLatitude, region.centerLongitude});
  waypoint = onePointTrail(centre);
  PostDataManager::Instance()->requestCoord(centre, static_cast<float>(region.longitudeDelta));
}
