/*
 * Draws a line between two stored points, with an optional width, dash pattern and colour set from
 * nib attributes. Every accessor takes the same mutex, so drawRect copies each value through its
 * getter and holds no lock while stroking. Width and pattern stay as nib text and are parsed at
 * draw time with JTCLayerSettings::ReadNumber, so the line view and the layer settings read
 * numbers the same way.
 */
#include "Interface/View/JTCLineView.h"

#include "Platform/graphics/drawing_context.h"

platform::Point JTCLineView::startingPoint() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return startingPoint_;
}
void JTCLineView::setStartingPoint(const platform::Point& p) {
  std::lock_guard<std::mutex> lock(mutex_);
  startingPoint_ = p;
}
platform::Point JTCLineView::endingPoint() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return endingPoint_;
}
void JTCLineView::setEndingPoint(const platform::Point& p) {
  std::lock_guard<std::mutex> lock(mutex_);
  endingPoint_ = p;
}
std::optional<std::string> JTCLineView::lineWidth() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lineWidth_;
}
void JTCLineView::setLineWidth(std::optional<std::string> w) {
  std::lock_guard<std::mutex> lock(mutex_);
  lineWidth_ = std::move(w);
}
std::optional<std::string> JTCLineView::linePattern() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return linePattern_;
}
void JTCLineView::setLinePattern(std::optional<std::string> p) {
  std::lock_guard<std::mutex> lock(mutex_);
  linePattern_ = std::move(p);
}
std::optional<platform::Color> JTCLineView::lineColor() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lineColor_;
}
void JTCLineView::setLineColor(std::optional<platform::Color> c) {
  std::lock_guard<std::mutex> lock(mutex_);
  lineColor_ = c;
}

// Splits the text on commas and reads each piece, counting a piece with no number as 0. For
// example, "10,10" gives {10, 10}, "10,,5" gives {10, 0, 5}, and an empty text gives {0}.
std::vector<double> JTCLineView::DashLengths(const std::string& pattern) {
  std::vector<double> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = pattern.find(',', start);
    const std::string piece =
        pattern.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    out.push_back(JTCLayerSettings::ReadNumber(piece));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// The base applies the layer settings first. The background is then cleared so that only the
// stroke shows, and clipping to bounds is turned off.
void JTCLineView::awakeFromNib() {
  JTCCustomizableView::awakeFromNib();
  setBackgroundColor(std::nullopt);
  setClipsToBounds(false);
}

// Each property is read once through its locking getter. The stroke runs inside save/restore, so
// the dash and width do not carry over into later drawing in the same context. Without a width the
// line is 1 point wide; a width text holding no number gives 0.
void JTCLineView::drawRect(platform::DrawingContext& ctx, const platform::Rect&) {
  const platform::Point from = startingPoint();
  const platform::Point to = endingPoint();
  const auto width = lineWidth();
  const auto pattern = linePattern();
  ctx.save();
  ctx.beginPath();
  ctx.moveTo(from.x, from.y);
  ctx.lineTo(to.x, to.y);
  ctx.setStrokeColor(lineColor().value_or(platform::Color::black()));
  ctx.setLineWidth(width ? JTCLayerSettings::ReadNumber(*width) : 1.0);
  // A pattern without a positive length draws a solid line (the context sees to it).
  if (pattern) ctx.setLineDash(0, DashLengths(*pattern));
  ctx.strokePath();
  ctx.restore();
}

// A missing or unreadable point falls back to the origin. Width and pattern keep the nib's text.
// Any other key goes to the layer settings and then to the base view.
bool JTCLineView::setValueForKey(const std::string& key, const platform::NibValue& value) {
  if (key == "startingPoint") {
    setStartingPoint(value.asPoint().value_or(platform::Point()));
  } else if (key == "endingPoint") {
    setEndingPoint(value.asPoint().value_or(platform::Point()));
  } else if (key == "lineWidth") {
    setLineWidth(value.asString());
  } else if (key == "linePattern") {
    setLinePattern(value.asString());
  } else if (key == "lineColor") {
    setLineColor(value.asColor());
  } else {
    return JTCCustomizableView::setValueForKey(key, value);
  }
  return true;
}
