#pragma once
// One load of posts for the home map: the point it was loaded around (a one-position trail) and
// the posts that came back. The reply goes to the post list manager's delegate, which stores it.
#include <memory>
#include <optional>
#include <vector>

class PostData;
class WayPoint;

// A map region: centre and span, in degrees.
struct MapRegion {
  double centerLatitude = 0;
  double centerLongitude = 0;
  double latitudeDelta = 0;
  double longitudeDelta = 0;
};

class SectionObject {
 public:
  static constexpr float kDeviceRange = 0.001f;

  std::shared_ptr<WayPoint> waypoint;
  std::optional<std::vector<std::shared_ptr<PostData>>> arrayPostData;

  // Loads around the device position with the range 0.001.
  void reqPostData();
  // Loads around the region's centre with its longitude span as the range.
  void reqPostDataFromCoord(const MapRegion& region);

  void setArrayPostData(std::optional<std::vector<std::shared_ptr<PostData>>> posts) {
    arrayPostData = std::move(posts);
  }
};
