#pragma once
// A straight line from startingPoint to endingPoint, optionally dashed ("10,10": dashes and gaps of
// 10 points). Black and 1 point wide unless told otherwise.
#include <mutex>
#include <optional>
#include <string>

#include "Interface/View/JTCCustomizableView.h"

class JTCLineView : public JTCCustomizableView {
 public:
  using JTCCustomizableView::JTCCustomizableView;

  platform::Point startingPoint() const;
  void setStartingPoint(const platform::Point& p);
  platform::Point endingPoint() const;
  void setEndingPoint(const platform::Point& p);
  std::optional<std::string> lineWidth() const;
  void setLineWidth(std::optional<std::string> w);
  std::optional<std::string> linePattern() const;
  void setLinePattern(std::optional<std::string> p);
  std::optional<platform::Color> lineColor() const;
  void setLineColor(std::optional<platform::Color> c);

  // The dash lengths of a pattern text.
  static std::vector<double> DashLengths(const std::string& pattern);

  void awakeFromNib() override;
  void drawRect(platform::DrawingContext& ctx, const platform::Rect& rect) override;
  bool setValueForKey(const std::string& key, const platform::NibValue& value) override;

 private:
  mutable std::mutex mutex_;
  platform::Point startingPoint_;
  platform::Point endingPoint_;
  std::optional<std::string> lineWidth_;
  std::optional<std::string> linePattern_;
  std::optional<platform::Color> lineColor_;
};
