#pragma once
// The data of one post's pin on the home map: the post's text, its author's face URL, the post's
// index in the list the map was given, and its position.
#include <optional>
#include <string>

#include "Platform/location/map_view.h"

class CustomAnnotation : public platform::MapAnnotation {
 public:
  // The post's text.
  std::optional<std::string> title() const override { return title_; }
  void setTitle(std::optional<std::string> t) { title_ = std::move(t); }
  std::optional<std::string> subtitle() const override { return subtitle_; }
  void setSubtitle(std::optional<std::string> t) { subtitle_ = std::move(t); }
  platform::Coordinate coordinate() const override { return coordinate_; }
  void setCoordinate(platform::Coordinate c) { coordinate_ = c; }

  // URL of the author's face thumbnail, or empty.
  std::string imageName;
  // Index of the post in the list given to the map.
  int row = 0;
  unsigned pin_flag = 0;

 private:
  std::optional<std::string> title_;
  std::optional<std::string> subtitle_;
  platform::Coordinate coordinate_;
};
