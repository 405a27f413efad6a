/*
 * Tests WayPoint on its own, without a database: the latitude-first trail string and looking up
 * and matching posts.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Location/WayPoint.h"
#include "Services/Coord2D.h"
#include "Services/PostData.h"

namespace {

std::shared_ptr<Coord2D> at(double lat, double lng) {
  return std::make_shared<Coord2D>(platform::Coordinate{lat, lng});
}

TEST(WayPointTest, TrailStringWritesLatitudeFirstWithSixDecimals) {
  WayPoint none;
  // A WayPoint with no list and one with an empty list both print "[]".
  EXPECT_EQ(none.getLatLngString(), "[]");
  none._coord.emplace();
  EXPECT_EQ(none.getLatLngString(), "[]");

  WayPoint one;
  one.addLocation(at(-33.8688, 151.2093));
  EXPECT_EQ(one.getLatLngString(), "[[-33.868800,151.209300]]");

  WayPoint two;
  two.addLocation(at(35.6812, 139.7671));
  two.addLocation(at(35.69, 139.7));
  EXPECT_EQ(two.getLatLngString(), "[[35.681200,139.767100],[35.690000,139.700000]]");
}

// getPostData(i) counts from the end: 0 is the last post, 2 the first. Indexes out of range and
// negative indexes give null. Ids are compared as JSON values, so the string "2" does not match
// the number 2.
TEST(WayPointTest, PostsAreCountedFromTheEndAndMatchedById) {
  auto post = [](nlohmann::json id) {
    auto p = std::make_shared<PostData>();
    p->dataID = std::make_shared<nlohmann::json>(std::move(id));
    return p;
  };
  WayPoint w;
  EXPECT_FALSE(w.getPostData(0));
  w._postArray = std::vector<std::shared_ptr<PostData>>{post(1), post("2"), post(3)};
  EXPECT_EQ(*w.getPostData(0)->dataID, nlohmann::json(3));
  EXPECT_EQ(*w.getPostData(2)->dataID, nlohmann::json(1));
  EXPECT_FALSE(w.getPostData(3));
  EXPECT_FALSE(w.getPostData(-1));
  EXPECT_TRUE(w.isConflictData(*post("2")));
  EXPECT_FALSE(w.isConflictData(*post(2)));  // the id's JSON type counts
  // A post without an id matches nothing.
  EXPECT_FALSE(w.isConflictData(PostData{}));
}

}  // namespace
