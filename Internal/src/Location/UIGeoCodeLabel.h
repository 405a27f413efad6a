#pragma once
// A label that shows the district name of a position, followed by a suffix.
#include <memory>
#include <optional>
#include <string>

#include "Platform/ui/label.h"

class Coord2D;

class UIGeoCodeLabel : public platform::Label {
 public:
  using platform::Label::Label;

  std::optional<std::string> suffix;

  // Shows "findingGeoname" and asks the position for its name; the answer shows the name and the
  // suffix, or "cantfindGeoname" when there is no name. A failed lookup leaves "findingGeoname".
  void loadGeoCode(const std::shared_ptr<Coord2D>& coord, std::optional<std::string> suffix);
  void loadGeoCode(const std::shared_ptr<Coord2D>& coord);
};
