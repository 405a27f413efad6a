#pragma once
// The home map's source of posts: asks for the posts around a coordinate (or along a trail) and
// answers its one delegate with the posts, or with null when the query failed. Owns the post-list
// history database "ZentuHistory.db".
#include <memory>
#include <optional>
#include <vector>

#include "Platform/base/singleton.h"
#include "Services/JSONDelegate.h"

class Coord2D;
class PostData;
class WayPoint;

namespace platform {
class DatabaseQueue;
}

class PostDataManagerDelegate {
 public:
  virtual ~PostDataManagerDelegate() = default;
  // The posts of a reply (possibly none), or nullopt when the query failed.
  virtual void responsePostData(const std::optional<JSONDelegate::PostArray>& posts) = 0;
};

class PostDataManager : public platform::Singleton<PostDataManager>,
                        public JSONDelegate,
                        public std::enable_shared_from_this<PostDataManager> {
 public:
  static constexpr const char* kFileName = "ZentuHistory.db";

  // Opens or creates "ZentuHistory.db" in the Documents folder and its table.
  PostDataManager();

  // Starts the point query around `coord` (narrowed to single precision); returns at once.
  void requestCoord(const std::shared_ptr<Coord2D>& coord, float range);
  // Starts the trail query before `time`; returns at once.
  void requestBefore(double time, const std::shared_ptr<WayPoint>& wayPoint);

  unsigned implementedCallbacks() const override { return kDoneOneParseJSONTimeBefore; }
  void doneOneParseJSON_timeBefore(const platform::Bytes& data, double timeBefore) override;
  void failedAccess() override;

  std::shared_ptr<platform::DatabaseQueue> zentuDB;
  std::shared_ptr<PostDataManagerDelegate> delegate;
  double timeRequestedBefore = 0;
};
