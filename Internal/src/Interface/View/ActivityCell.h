#pragma once
// The row of the activity and notification lists ("ActivityCell"): by tag, 1 the acting user's
// face (a URL image view; activities only), 2 the text, 3 the time. A row that shows no face lays
// its texts out from the left edge.
#include <memory>
#include <optional>
#include <string>

#include "Platform/ui/table_view.h"

class URLImageView;
namespace platform {
class Label;
}

class ActivityCell : public platform::TableViewCell {
 public:
  static constexpr const char* kIdentifier = "ActivityCell";
  static constexpr int kTagImage = 1;
  static constexpr int kTagText = 2;
  static constexpr int kTagTime = 3;
  static constexpr double kRowHeight = 75;

  explicit ActivityCell(const std::string& reuseIdentifier = kIdentifier);
  // A service time ("yyyy-MM-dd HH:mm:ss.S", or without the tenth; UTC) in the device's time zone
  // as "yyyy-MM-dd HH:mm:ss"; "" when it is neither.
  static std::string TimeText(const std::optional<std::string>& created);
  // Registers the row's prototype with a table.
  static void registerWith(platform::TableView& table);

  std::shared_ptr<URLImageView> imageFace() const { return imageFace_; }
  std::shared_ptr<platform::Label> labelText() const { return labelText_; }
  std::shared_ptr<platform::Label> labelTime() const { return labelTime_; }
  // Shows `name` followed directly by `suffix`. When the two do not fit the text's lines, the
  // name is cut short with "…" (between characters as the user sees them) so that the suffix,
  // what the user did, stays whole.
  void setText(const std::string& name, const std::string& suffix);
  // Unread rows are tinted; read ones are white.
  void setRead(bool read);

  void layoutSubviews() override;

 private:
  std::shared_ptr<URLImageView> imageFace_;
  std::shared_ptr<platform::Label> labelText_;
  std::shared_ptr<platform::Label> labelTime_;
  std::string name_, suffix_;

  void fitText();
};
