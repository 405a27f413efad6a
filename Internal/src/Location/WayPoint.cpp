/*
 * Reads pieces of the stored location trail into an ordered list of positions and formats them as
 * a bracketed latitude and longitude string. It also indexes and compares the posts attached to a
 * piece. Both loaders share readRows, which binds their bounds rounded the way the rows were
 * stored.
 */
#include "Location/WayPoint.h"

#include <nlohmann/json.hpp>

#include "Platform/base/clock.h"
#include "Platform/base/format.h"
#include "Platform/foundation/sqlite.h"
#include "Services/Coord2D.h"
#include "Services/PostData.h"

double WayPoint::RoundedForStore(double value) {
  // Formats with six decimals and parses the text back, so 35.12345678 becomes 35.123457; if
  // parsing fails, the value comes back unchanged.
  return platform::ParseDouble(platform::FormatDouble(value, 'f', 6)).value_or(value);
}

void WayPoint::readRows(const std::shared_ptr<platform::DatabaseQueue>& db, const std::string& sql,
                        double first, double second) {
  // Made before the database check, so even without a database the result holds an empty list.
  _coord.emplace();
  if (!db) return;
  db->inDatabase([&](platform::Database& d) {
    auto rows = d.executeQuery(sql, RoundedForStore(first), RoundedForStore(second));
    while (rows.next()) {
      auto c = std::make_shared<Coord2D>();
      c->setLatitude(rows.real("latitude"));
      c->setLongitude(rows.real("longitude"));
      _coord->push_back(std::move(c));
    }
  });
}

std::shared_ptr<WayPoint> WayPoint::initWithDB(int hours,
                                               const std::shared_ptr<platform::DatabaseQueue>& db) {
  auto w = std::make_shared<WayPoint>();
  // hours 2 gives start now-10800 and end now-7200; the product is computed in long long.
  const double end = platform::Now() - static_cast<double>(static_cast<long long>(hours) * 3600);
  const double start = end - 3600;
  w->readRows(db, "select * from WayPoint where ? <= time and ? > time;", start, end);
  return w;
}

std::shared_ptr<WayPoint> WayPoint::initWithDB(double upper, double lower,
                                               const std::shared_ptr<platform::DatabaseQueue>& db) {
  auto w = std::make_shared<WayPoint>();
  w->readRows(db, "select * from WayPoint where ? < time and ? >= time;", lower, upper);
  return w;
}

std::string WayPoint::getLatLngString() const {
  std::string text = "[";
  if (_coord) {
    bool first = true;
    for (const auto& c : *_coord) {
      if (!c) continue;
      // %lf prints six decimals. Null positions are skipped without adding a comma, and an empty
      // or absent list gives "[]".
      text += platform::Fmt(first ? "[%lf,%lf]" : ",[%lf,%lf]", c->latitude(), c->longitude());
      first = false;
    }
  }
  text += "]";
  return text;
}

void WayPoint::addLocation(std::shared_ptr<Coord2D> coord) {
  if (!_coord) _coord.emplace();
  _coord->push_back(std::move(coord));
}

std::shared_ptr<PostData> WayPoint::getPostData(int index) const {
  if (!_postArray || index < 0 || static_cast<std::size_t>(index) >= _postArray->size())
    return nullptr;
  // With three posts, index 0 returns the third and index 2 the first.
  return (*_postArray)[_postArray->size() - 1 - static_cast<std::size_t>(index)];
}

bool WayPoint::isConflictData(const PostData& post) const {
  if (!_postArray) return false;
  for (const auto& p : *_postArray) {
    if (!p) continue;
    // Posts without an id never conflict.
    if (p->dataID && post.dataID && *p->dataID == *post.dataID) return true;
  }
  return false;
}
