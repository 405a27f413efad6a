/*
 * Builds the activity row in code: a round face image and two labels in the content view, tagged 1
 * to 3. layoutSubviews lays them out from the content view's current size. setText stores the name
 * and suffix and asks for layout. layoutSubviews then sizes the labels and calls fitText, which
 * needs the text label's final width to decide where to cut the name. TimeText turns a UTC service
 * time into local display text.
 */
#include "Interface/View/ActivityCell.h"

#include <vector>

#include "Interface/View/URLImageView.h"
#include "Platform/base/date.h"
#include "Platform/graphics/font.h"
#include "Platform/graphics/text.h"
#include "Platform/ui/label.h"

namespace {

constexpr double kFace = 50;
constexpr double kMargin = 12;

}  // namespace

ActivityCell::ActivityCell(const std::string& reuseIdentifier)
    : platform::TableViewCell(Style::Default, reuseIdentifier) {
  // A starting frame only; layoutSubviews places the views from the content view's actual bounds.
  setFrame(platform::Rect(0, 0, 320, kRowHeight));
  setOpaque(true);
  setSelectionStyle(SelectionStyle::Gray);
  auto content = contentView();

  // A y of 12.5 centres the 50-point face in the 75-point row; layoutSubviews recomputes it as (h
  // - 50) / 2.
  imageFace_ = std::make_shared<URLImageView>(platform::Rect(kMargin, 12.5, kFace, kFace));
  imageFace_->setTag(kTagImage);
  imageFace_->setContentMode(platform::ContentMode::ScaleAspectFill);
  imageFace_->setClipsToBounds(true);
  // A radius of half the side makes the face a circle.
  imageFace_->layer().cornerRadius = kFace / 2;
  imageFace_->setBackgroundColor(platform::Color::white(0.9));
  content->addSubview(imageFace_);

  labelText_ = std::make_shared<platform::Label>(platform::Rect());
  labelText_->setTag(kTagText);
  labelText_->setFont(platform::Font::systemFont(14));
  labelText_->setTextColor(platform::Color::white(0.15));
  labelText_->setNumberOfLines(2);
  labelText_->setLineBreakMode(platform::LineBreakMode::TruncateTail);
  content->addSubview(labelText_);

  labelTime_ = std::make_shared<platform::Label>(platform::Rect());
  labelTime_->setTag(kTagTime);
  labelTime_->setFont(platform::Font::systemFont(11));
  labelTime_->setTextColor(platform::Color::white(0.55));
  content->addSubview(labelTime_);
  // New and reused rows start white, as read.
  setRead(true);
}

std::string ActivityCell::TimeText(const std::optional<std::string>& created) {
  if (!created) return "";
  // The display formatter is built once and reused; it shows times in the device's time zone.
  static const platform::DateFormatter kShown("yyyy-MM-dd HH:mm:ss", platform::TimeZone::local());
  // The pattern with the tenth of a second is tried first; a string that matches neither pattern
  // gives "".
  for (const char* pattern : {"yyyy-MM-dd HH:mm:ss.S", "yyyy-MM-dd HH:mm:ss"}) {
    if (auto time =
            platform::DateFormatter(pattern, platform::TimeZone::utc()).dateFromString(*created)) {
      return kShown.stringFromDate(*time);
    }
  }
  return "";
}

void ActivityCell::registerWith(platform::TableView& table) {
  table.registerCellClass(
      kIdentifier, [](const std::string& reuse) { return std::make_shared<ActivityCell>(reuse); });
}

void ActivityCell::setRead(bool read) {
  const platform::Color color =
      read ? platform::Color::white() : platform::Color(1.0, 1.0, 0.9, 1.0);
  setBackgroundColor(color);
  contentView()->setBackgroundColor(color);
}

void ActivityCell::layoutSubviews() {
  platform::TableViewCell::layoutSubviews();
  const double w = contentView()->bounds().width();
  const double h = contentView()->bounds().height();
  // With the face shown, the texts start at 12 + 50 + 10 = 72; in a 320-point content view the
  // text is then 320 - 72 - 12 = 236 wide. With the face hidden, the texts start at 12.
  const double left = imageFace_->isHidden() ? kMargin : kMargin + kFace + 10;
  imageFace_->setFrame(platform::Rect(kMargin, (h - kFace) / 2, kFace, kFace));
  labelText_->setFrame(platform::Rect(left, 10, w - left - kMargin, 38));
  // The time sits 24 points above the bottom, at y 51 in a 75-point row.
  labelTime_->setFrame(platform::Rect(left, h - 24, w - left - kMargin, 14));
  fitText();
}

void ActivityCell::setText(const std::string& name, const std::string& suffix) {
  name_ = name;
  suffix_ = suffix;
  labelText_->setText(name + suffix);
  setNeedsLayout();
}

void ActivityCell::fitText() {
  const double width = labelText_->bounds().width();
  std::string text = name_ + suffix_;
  // With no suffix, or before the label has a width, the whole text is set and the label's own
  // tail truncation applies.
  if (!suffix_.empty() && width > 0) {
    platform::TextStyle shown;
    shown.font = labelText_->font();
    shown.numberOfLines = labelText_->numberOfLines();
    shown.lineBreak = platform::LineBreakMode::WordWrap;
    platform::TextStyle whole = shown;
    whole.numberOfLines = 0;
    // A text fits when its height with unlimited lines is no more than its height at the label's
    // two lines, so nothing would be cut.
    auto fits = [&](const std::string& t) {
      return platform::MeasureText(t, whole, width).height <=
             platform::MeasureText(t, shown, width).height;
    };
    if (!fits(text)) {
      // The longest start of the name, whole characters only, that fits with the ellipsis.
      std::vector<std::size_t> ends = platform::CursorPositions(name_);
      ends.erase(ends.begin());  // the name's start: no character before it
      // Binary search for the largest lo whose cut fits; it relies on a longer cut never fitting
      // when a shorter one does not.
      std::size_t lo = 0, hi = ends.size();  // ends[lo - 1] fits (none when lo is 0)
      while (lo < hi) {
        // Rounds up so that lo always moves when mid fits: for lo 0 and hi 1, mid is 1, and the
        // loop ends with lo 1 if that cut fits, else with hi 0.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (fits(name_.substr(0, ends[mid - 1]) + "\u2026" + suffix_))
          lo = mid;
        else
          hi = mid - 1;
      }
      // A lo of 0 means not even one character fits, so the text is "…" followed by the suffix.
      text = (lo ? name_.substr(0, ends[lo - 1]) : std::string()) + "\u2026" + suffix_;
    }
  }
  // Compared first, so a text that has not changed is not set again on each layout pass.
  if (labelText_->text() != text) labelText_->setText(text);
}
