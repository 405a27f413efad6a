#pragma once
// A piece of the location trail: an ordered list of positions, with the trail string that the
// post query sends ("[[lat,lng],[lat,lng]]", six decimals each).
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Coord2D;
class PostData;

namespace platform {
class DatabaseQueue;
}

class WayPoint {
 public:
  // Posts along this piece of trail.
  std::optional<std::vector<std::shared_ptr<PostData>>> _postArray;
  // The positions, in the order read.
  std::optional<std::vector<std::shared_ptr<Coord2D>>> _coord;

  // The positions of the one-hour window that ends `hours` hours before now.
  static std::shared_ptr<WayPoint> initWithDB(int hours,
                                              const std::shared_ptr<platform::DatabaseQueue>& db);
  // The positions with lower < time <= upper.
  static std::shared_ptr<WayPoint> initWithDB(double upper, double lower,
                                              const std::shared_ptr<platform::DatabaseQueue>& db);

  std::string getLatLngString() const;
  void addLocation(std::shared_ptr<Coord2D> coord);
  // The post at `index` counted from the end (0 is the last); null when there is none.
  std::shared_ptr<PostData> getPostData(int index) const;
  // True when a post with an equal id is already held.
  bool isConflictData(const PostData& post) const;

  // The value that the trail table's statements store for a time or a coordinate: rounded to
  // six decimals, as its text form would be.
  static double RoundedForStore(double value);

 private:
  void readRows(const std::shared_ptr<platform::DatabaseQueue>& db, const std::string& sql,
                double first, double second);
};
